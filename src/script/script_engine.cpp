#include "script/script_engine.h"

#include "script/script_compiler.h"
#include "script/script_parser.h"

namespace korvandi {

TScriptEngine::TScriptEngine() = default;
TScriptEngine::~TScriptEngine() = default;

bool TScriptEngine::AddFunction(const std::string& iDeclaration, TNativeFunction iCall)
{
    try {
        TPreprocessor preprocessor(nullptr);
        TParser parser(preprocessor.Run("declaration", iDeclaration));
        TAstPtr header = parser.ParseRoutineHeader();
        // The declaration's types live in a program of their own: the built-in types are shared by name.
        if (!fDeclarations)
            fDeclarations = std::make_unique<TCompiledProgram>();
        std::vector<std::unique_ptr<TNative>> none;
        TCompiler compiler(*fDeclarations, none);
        auto native = std::make_unique<TNative>();
        native->Name = header->OrigName;
        native->Signature = compiler.CompileSignature(*header);
        native->Call = std::move(iCall);
        fNatives.push_back(std::move(native));
        return true;
    } catch (const TScriptSyntaxError&) {
        return false;
    }
}

void TScriptEngine::Compile(const std::string& iText)
{
    auto program = std::make_unique<TCompiledProgram>();
    try {
        TPreprocessor preprocessor(fIncludeReader ? fIncludeReader : FileIncludeReader(fRootFolder, fScriptFile), PreprocessorLimits);
        for (const std::string& name : fDefines)
            preprocessor.Define(name);
        TParser parser(preprocessor.Run(fScriptFile, iText));
        TAstPtr ast = parser.ParseProgram();
        TCompiler compiler(*program, fNatives);
        std::vector<TScriptMessage> messages = compiler.CompileProgram(*ast);
        if (!ExternalRoutines)
            for (const auto& routine : program->Routines)
                if (routine->External)
                    messages.push_back({routine->Pos, "External routines are not available: '" + routine->Name + "'"});
        if (!messages.empty())
            throw EScriptCompileError(std::move(messages));
    } catch (const TScriptSyntaxError& error) {
        throw EScriptCompileError({{error.Pos, error.Text}});
    }
    fProgram = std::move(program);
}

void TScriptEngine::Cancel()
{
    // relaxed: the flag carries no data; the running thread only has to see it eventually.
    fCancel->store(true, std::memory_order_relaxed);
}

TRuntime& TScriptEngine::NewRuntime()
{
    fRuntime = std::make_unique<TRuntime>(RuntimeLimits);
    fRuntime->Cancel = fCancel;
    fRuntime->Globals.resize(fProgram->GlobalTypes.size());
    for (size_t i = 0; i < fProgram->GlobalTypes.size(); ++i)
        InitCell(fProgram->GlobalTypes[i], fRuntime->Globals[i]);
    return *fRuntime;
}

void TScriptEngine::Execute()
{
    if (!fProgram)
        throw Exception("The script is not compiled");
    TFrame frame(nullptr, &NewRuntime());
    try {
        RunStatement(*fProgram->Main, frame);
    } catch (const TScriptThrow& error) {
        throw EScriptRuntimeError(error.Pos, static_cast<TExceptionObject*>(error.Exception.Get())->Message);
    } catch (const TScriptAbort& abort) {
        throw EScriptRuntimeError(abort.Pos, abort.Text);
    }
}

} // namespace korvandi
