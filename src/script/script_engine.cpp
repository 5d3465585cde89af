/*
 * Takes the host's declarations, compiles a script against them and runs it within limits of steps
 * and time. The Add methods go through Declare, which checks one declaration and leaves an
 * accepted one in the engine's lists. Compile hands those lists to a new checker, so a declaration
 * added later reaches a script only when it is compiled again. Execute then builds a fresh runtime
 * from the compiled program and runs the main block under a clock. CheckLimits, CheckTime and
 * Sleep end a run by throwing TScriptAbort, which Execute turns into EScriptRuntimeError.
 */
#include "script/script_engine.h"

#include "script/script_compiler.h"
#include "core/base/text.h"
#include "script/script_declaration_cache.h"
#include "script/script_folder.h"
#include "script/script_parser.h"
#include "script/script_stack.h"
#include "platform/clock.h"

namespace korvandi {

struct TScriptEngine::THostConstant {
    std::string Lower;
    TSymbol Symbol;
};

// Both are defaulted here and not in the header, where the types held by unique_ptr are incomplete
// and could not be destroyed.
TScriptEngine::TScriptEngine() = default;
TScriptEngine::~TScriptEngine() = default;

// Declarations are compiled in a program of their own that lives as long as the
// engine; the built-in types are shared, the host's types are visible by name.
void TScriptEngine::DeclareHostNames(TCompiler& ioCompiler) const
{
    for (auto& [name, type] : fTypes)
        ioCompiler.DeclareType(name, type);
    for (auto& [name, cls] : fClasses)
        ioCompiler.DeclareClass(name, cls);
    for (const THostConstant& constant : fConstants)
        ioCompiler.DeclareConstant(constant.Lower, constant.Symbol);
}

// Runs one declaration against a checker kept between calls. A refusal must be thrown as
// TScriptSyntaxError, which becomes false here; other exceptions pass through to the host. The
// callbacks append to a list only after their last check, so a refused declaration adds no entry.
template <class TDeclare>
bool TScriptEngine::Declare(TDeclare&& iDeclare)
{
    try {
        if (!fDeclarations)
            fDeclarations = std::make_unique<TCompiledProgram>();
        if (!fDeclarer) {
            fDeclarer = std::make_unique<TCompiler>(*fDeclarations, fNoNatives);
            DeclareHostNames(*fDeclarer);
        }
        // The sizes mark where new entries begin: with three types known and one added, the loop
        // below declares index 3 alone. The checker knows the earlier ones from DeclareHostNames
        // or a previous call.
        size_t types = fTypes.size(), constants = fConstants.size(), classes = fClasses.size();
        iDeclare(*fDeclarer);
        for (size_t i = types; i < fTypes.size(); ++i)
            fDeclarer->DeclareType(fTypes[i].first, fTypes[i].second);
        for (size_t i = classes; i < fClasses.size(); ++i)
            fDeclarer->DeclareClass(fClasses[i].first, fClasses[i].second);
        for (size_t i = constants; i < fConstants.size(); ++i)
            fDeclarer->DeclareConstant(fConstants[i].Lower, fConstants[i].Symbol);
        return true;
    } catch (const TScriptSyntaxError&) {
        // The checker may hold part of the refused declaration, so it is dropped and the next call
        // makes a new one from the lists. fDeclarations stays, because types already handed out
        // belong to it.
        fDeclarer.reset();
        return false;
    }
}

bool TScriptEngine::AddFunction(const std::string& iDeclaration, TNativeFunction iCall)
{
    return Declare([&](TCompiler& ioCompiler) {
        std::shared_ptr<const TAst> header = ParsedRoutineHeader(iDeclaration);
        auto native = std::make_unique<TNative>();
        native->Name = header->OrigName;
        native->Signature = ioCompiler.CompileSignature(*header);
        native->Call = std::move(iCall);
        fNatives.push_back(std::move(native));
    });
}

bool TScriptEngine::AddType(const std::string& iName, const std::string& iText)
{
    return Declare([&](TCompiler& ioCompiler) {
        std::shared_ptr<const TAst> ast = ParsedTypeText(iText);
        std::string lower = LowerCase(iName);
        for (auto& [name, type] : fTypes)
            if (name == lower)
                throw TScriptSyntaxError{ast->Pos, "Duplicate identifier '" + iName + "'"};
        fTypes.emplace_back(lower, ioCompiler.HostType(iName, *ast));
    });
}

bool TScriptEngine::AddInterface(const std::string& iName, const std::string& iAncestor, const std::string& iGuid)
{
    return Declare([&](TCompiler& ioCompiler) {
        // IUnknown in any letter case is passed on as an empty ancestor.
        TType* type = ioCompiler.DeclareInterface({"declaration", 1, 1}, iName, LowerCase(iAncestor) == "iunknown" ? "" : iAncestor, iGuid);
        std::string lower = LowerCase(iName);
        for (auto& [name, known] : fTypes)
            if (name == lower) {
                // The same type object means that an earlier declaration was completed; its name
                // is listed already, so no second entry is made.
                if (known != type)
                    throw TScriptSyntaxError{{}, "Duplicate identifier '" + iName + "'"};
                return;
            }
        fTypes.emplace_back(lower, type);
    });
}

bool TScriptEngine::AddInterfaceMethod(const std::string& iInterface, const std::string& iDeclaration)
{
    return Declare([&](TCompiler& ioCompiler) {
        std::string lower = LowerCase(iInterface);
        for (auto& [name, type] : fTypes)
            if (name == lower && type->Kind == TTypeKind::Interface) {
                ioCompiler.AddInterfaceMethod(type, *ParsedRoutineHeader(iDeclaration));
                return;
            }
        throw TScriptSyntaxError{{}, "Unknown interface '" + iInterface + "'"};
    });
}

bool TScriptEngine::AddInterfaceProperty(const std::string& iInterface, const std::string& iDeclaration)
{
    return Declare([&](TCompiler& ioCompiler) {
        std::string lower = LowerCase(iInterface);
        for (auto& [name, type] : fTypes)
            if (name == lower && type->Kind == TTypeKind::Interface) {
                ioCompiler.AddInterfaceProperty(type, *ParsedPropertyText(iDeclaration));
                return;
            }
        throw TScriptSyntaxError{{}, "Unknown interface '" + iInterface + "'"};
    });
}

bool TScriptEngine::AddConstant(const std::string& iName, const std::string& iType, const std::string& iValue)
{
    return Declare([&](TCompiler& ioCompiler) {
        // The parts are joined into one text, so "MIN_DB", "LongInt" and "-999" parse as "MIN_DB:
        // LongInt = -999".
        std::shared_ptr<const TAst> ast = ParsedConstantText(iName + ": " + iType + " = " + iValue);
        fConstants.push_back({LowerCase(iName), ioCompiler.HostConstant(*ast)});
    });
}

bool TScriptEngine::AddClass(const TScriptClass& iClass)
{
    return Declare([&](TCompiler&) {
        std::string lower = LowerCase(iClass.Name);
        // Looks through standard and host classes. iLower must be lower case already, as only the
        // stored side is lowered here.
        auto known = [&](const std::string& iLower) {
            for (const TScriptClass* cls : StandardClasses().All())
                if (LowerCase(cls->Name) == iLower)
                    return true;
            for (auto& [name, cls] : fClasses)
                if (name == iLower)
                    return true;
            return false;
        };
        if (known(lower))
            throw TScriptSyntaxError{{}, "Duplicate identifier '" + iClass.Name + "'"};
        for (auto& [name, type] : fTypes)
            if (name == lower)
                throw TScriptSyntaxError{{}, "Duplicate identifier '" + iClass.Name + "'"};
        // The parent is looked up by name, so a parent has to be added before its children; a
        // class without a parent is refused.
        if (!iClass.Parent || !known(LowerCase(iClass.Parent->Name)))
            throw TScriptSyntaxError{{}, "Unknown parent class of '" + iClass.Name + "'"};
        fClasses.emplace_back(lower, &iClass);
    });
}

bool TScriptEngine::AddConstructor(const std::string& iType, const std::string& iDeclaration, TNativeFunction iCall)
{
    return Declare([&](TCompiler& ioCompiler) {
        std::shared_ptr<const TAst> header = ParsedRoutineHeader(iDeclaration);
        std::string lower = LowerCase(iType);
        TType* type = nullptr;
        for (auto& [name, known] : fTypes)
            if (name == lower)
                type = known;
        if (!type)
            throw TScriptSyntaxError{header->Pos, "Unknown type '" + iType + "'"};
        auto native = std::make_unique<TNative>();
        // The qualified name, such as "TStringList.Create", keeps constructors of the same name on
        // different types apart.
        native->Name = iType + "." + header->OrigName;
        native->Signature = ioCompiler.CompileSignature(*header);
        if (native->Signature.Result != type)
            throw TScriptSyntaxError{header->Pos, "A constructor of '" + iType + "' returns that type"};
        native->Call = std::move(iCall);
        fNatives.push_back(std::move(native));
    });
}

void TScriptEngine::Compile(const std::string& iText)
{
    // Built aside and moved into fProgram as the last step, so a text that fails to compile leaves
    // the earlier program in place.
    auto program = std::make_unique<TCompiledProgram>();
    try {
        TPreprocessor preprocessor(FileIncludeReader(fRootFolder, fScriptFile), PreprocessorLimits);
        for (const std::string& name : fDefines)
            preprocessor.Define(name);
        TParser parser(preprocessor.Run(fScriptFile, iText));
        TAstPtr ast = parser.ParseProgram();
        TCompiler compiler(*program, fNatives);
        DeclareHostNames(compiler);
        // The checker returns its errors as a list, whereas an error thrown by the preprocessor or
        // parser is reported alone by the handler below.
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
    fCancel->Raise();
}

void TScriptCancel::Raise()
{
    if (!fRaised.exchange(true, std::memory_order_relaxed))
        fGiven.Set();
}

// Waits for a cancel until the tick count iDeadline and returns whether one came. At tick 5000 a
// deadline of 5200 waits at most 200 ms; a deadline already reached only reads the flag.
bool TScriptCancel::WaitUntil(uint64_t iDeadline)
{
    const uint64_t now = TickCount();
    if (iDeadline <= now)
        return Raised();
    return fGiven.WaitFor(iDeadline == kNoDeadline ? TEvent::kInfinite : iDeadline - now);
}

void TRuntime::ThrowCancelled()
{
    throw TScriptAbort{"Script cancelled", {}, false};
}

void TRuntime::Sleep(uint64_t iMilliseconds)
{
    const uint64_t now = TickCount();
    // Compared by subtraction because now + iMilliseconds could wrap round for a huge value; such
    // a sleep gets kNoDeadline instead. WaitDeadline then caps either result.
    const uint64_t until = std::min(iMilliseconds >= kNoDeadline - now ? kNoDeadline : now + iMilliseconds, WaitDeadline());
    if (Cancel->WaitUntil(until))
        ThrowCancelled();
    // The wait may have ended at the run's time limit, which is raised here without waiting for
    // the next step check.
    CheckTime();
}

// Needs a compiled program. The previous runtime and its globals are destroyed here. The cancel
// object is shared and not renewed, so a new run still sees an earlier cancel.
TRuntime& TScriptEngine::NewRuntime()
{
    fRuntime = std::make_unique<TRuntime>(RuntimeLimits);
    fRuntime->Cancel = fCancel;
    fRuntime->Globals.resize(fProgram->GlobalTypes.size());
    for (size_t i = 0; i < fProgram->GlobalTypes.size(); ++i)
        InitCell(fProgram->GlobalTypes[i], fRuntime->Globals[i]);
    return *fRuntime;
}

// Sets the deadline as a tick count, 0 for none, and the step count of the next check. With
// MaxSteps 1000 and no deadline that is 1001, the first step over the limit; with a deadline it is
// at most kStepsPerClockRead steps away, which spares a clock read at each step.
void TRuntime::SetDeadline(uint64_t iTicks)
{
    Deadline = iTicks;
    uint64_t next = Limits.MaxSteps ? Limits.MaxSteps + 1 : std::numeric_limits<uint64_t>::max();
    if (Deadline)
        next = std::min(next, Steps + kStepsPerClockRead);
    fNextCheck = next;
}

void TRuntime::CheckLimits()
{
    if (Limits.MaxSteps && Steps > Limits.MaxSteps)
        throw TScriptAbort{"Step limit reached", {}, false};
    CheckTime();
    // Moves the next check on from the current step count, with the deadline unchanged.
    SetDeadline(Deadline);
}

void TRuntime::CheckTime()
{
    if (!Deadline || TickCount() < Deadline) [[likely]]
        return;
    const uint64_t limit = Limits.MaxRunMilliseconds;
    // Whole seconds are shown as such: 2000 gives "2 s", 1500 gives "1500 ms".
    const std::string shown = limit % 1000 ? std::to_string(limit) + " ms" : std::to_string(limit / 1000) + " s";
    throw TScriptAbort{"Time limit reached: the script ran longer than " + shown, {}, false};
}

// Starts the clock only when a limit is set and no deadline runs yet. A nested run on the same
// runtime thus shares the outer run's remaining time and does not clear its deadline on exit.
TRunClock::TRunClock(TRuntime& ioRuntime)
    : fRuntime(ioRuntime), fOwner(!ioRuntime.Deadline && ioRuntime.Limits.MaxRunMilliseconds)
{
    if (fOwner)
        fRuntime.SetDeadline(TickCount() + fRuntime.Limits.MaxRunMilliseconds);
}

TRunClock::~TRunClock()
{
    if (fOwner)
        fRuntime.SetDeadline(0);
}

// Stops the clock for its own lifetime and keeps the time left: a deadline of 9000 paused at 7000
// keeps 2000 ms, and resuming at 12000 sets 14000. With a null runtime or no deadline it does
// nothing.
TRunClockPause::TRunClockPause(TRuntime* ioRuntime) : fRuntime(ioRuntime)
{
    if (!fRuntime || !fRuntime->Deadline)
        return;
    const uint64_t now = TickCount();
    fLeft = fRuntime->Deadline > now ? fRuntime->Deadline - now : 0;
    fPaused = true;
    fRuntime->SetDeadline(0);
}

TRunClockPause::~TRunClockPause()
{
    // A deadline already reached stays reached: the run ends at its next step.
    if (fPaused)
        fRuntime->SetDeadline(fLeft ? TickCount() + fLeft : 1);
}

// Has to come before Compile, which resolves includes by the file, and before Execute, which
// enters the folder.
void TScriptEngine::SetScriptFile(const std::string& iFile)
{
    fScriptFile = iFile;
    fScriptFolder = ScriptFolderOf(iFile);
}

void TScriptEngine::Execute()
{
    if (!fProgram)
        throw Exception("The script is not compiled");
    const TScriptFolderScope folder(fScriptFolder);
    // NewRuntime must run before the next two lines, since the memory scope and the clock use the
    // fRuntime it sets.
    TFrame frame(nullptr, &NewRuntime());
    TScriptMemoryScope memory(&fRuntime->Memory);
    const TRunClock clock(*fRuntime);
    try {
        RunOnScriptStack([&] { RunStatement(*fProgram->Main, frame); });
    } catch (const TScriptThrow& error) {
        // A script exception that no handler in the script took arrives here; its message is read
        // from the exception object.
        throw EScriptRuntimeError(error.Pos, static_cast<TExceptionObject*>(error.Exception.Get())->Message);
    } catch (const TScriptAbort& abort) {
        throw EScriptRuntimeError(abort.Pos, abort.Text);
    }
}

} // namespace korvandi
