#pragma once

// A compiled script and the means to run it: the text goes through the
// preprocessor, the parser and the checker; native functions are added by
// their declaration text before compiling. One engine runs on one thread at
// a time; Cancel may be called from any thread and ends a running script at
// its next loop turn or call, or at once from a wait (TScriptCancel).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/script_preprocessor.h"
#include "script/script_runtime.h"

namespace korvandi {

struct TCompiledProgram;
struct TType;
class TCompiler;
struct TNative;
struct TRoutine;
class TNativeArgs;

using TNativeFunction = std::function<void(TNativeArgs&)>;

class TScriptEngine {
public:
    TScriptEngine();
    ~TScriptEngine();
    TScriptEngine(const TScriptEngine&) = delete;
    TScriptEngine& operator=(const TScriptEngine&) = delete;

    // Declares a native routine by its text, such as
    // "function Foo(A: Integer; var B: string): Boolean;". False when the text
    // does not compile; the routine is then unknown to scripts.
    bool AddFunction(const std::string& iDeclaration, TNativeFunction iCall);

    // Declares a type by its text, such as AddType("TTimeValue", "Double")
    // or AddType("TMessageProc", "procedure(iMessage: IBaseMessage)").
    // False when the text does not compile.
    bool AddType(const std::string& iName, const std::string& iText);
    // Declares an interface with its ancestor (empty: IUnknown) and GUID, or
    // completes the earlier declaration of that name and GUID that has no
    // methods yet (a forward declaration). Its methods follow one by one in
    // slot order with AddInterfaceMethod ("function GetTitle: string").
    bool AddInterface(const std::string& iName, const std::string& iAncestor, const std::string& iGuid);
    bool AddInterfaceMethod(const std::string& iInterface, const std::string& iDeclaration);
    // Declares a property of an interface after the methods it names:
    // "property Caption: string read GetCaption write SetCaption".
    bool AddInterfaceProperty(const std::string& iInterface, const std::string& iDeclaration);
    // Declares a constant of a declared type, such as
    // AddConstant("MIN_DB", "LongInt", "-999") or
    // AddConstant("DefaultGlobalOptions", "TGlobalOptions", "[goStartOnAir]").
    bool AddConstant(const std::string& iName, const std::string& iType, const std::string& iValue);
    // Declares an exception class that scripts name in "on E: TheClass do",
    // test with "is" and raise with TheClass.Create(message). Its parent must
    // be Exception or a class declared before; the class must outlive the
    // engine (native failures map to it with MapNativeException).
    bool AddClass(const TScriptClass& iClass);
    // Declares a constructor of a native type that scripts call as
    // "TStringList.Create": iDeclaration is a function that returns the type,
    // such as "function Create: TStringList".
    bool AddConstructor(const std::string& iType, const std::string& iDeclaration, TNativeFunction iCall);

    // The main script's file name: the base of relative include names.
    // The main script's file: includes and, while it runs, the relative file
    // names its functions take (ScriptPath) resolve against its folder.
    void SetScriptFile(const std::string& iFile);
    // The folder that "$rootfolder\" include names start from.
    void SetRootFolder(const std::string& iFolder) { fRootFolder = iFolder; }
    void Define(const std::string& iName) { fDefines.push_back(iName); }
    TPreprocessorLimits PreprocessorLimits;
    TRuntimeLimits RuntimeLimits;
    // Whether routines declared "external" (functions of libraries) compile.
    // They never run: library code is not loaded into the process, so calling
    // one is a run-time error.
    bool ExternalRoutines = false;

    // Compiles the text or raises EScriptCompileError.
    void Compile(const std::string& iText);
    // Runs the main block or raises EScriptRuntimeError.
    void Execute();
    // Ends a running script from any thread; the run raises "Script cancelled".
    // A script cancelled once stays cancelled.
    void Cancel();
    bool Compiled() const { return fProgram != nullptr; }
    // The run time of the running or the last run; null before the first.
    TRuntime* Runtime() const { return fRuntime.get(); }

    // The compiled script's routine of that name (any letter case), or null.
    const TRoutine* FindRoutine(const std::string& iName) const;
    // Runs a routine of the compiled script with one cell per parameter, in
    // order; var and out parameters are written back into their cells. The
    // globals are those the main block left, or new ones when it has not
    // run. Raises EScriptRuntimeError. Callable from a native function of
    // the running script (the call nests).
    void CallRoutine(const TRoutine& iRoutine, std::vector<TCell>& ioArgs, TCell& oResult);

private:
    TRuntime& NewRuntime();

    std::unique_ptr<TCompiledProgram> fDeclarations; // the types of native declarations
    std::vector<std::unique_ptr<TNative>> fNatives;
    std::vector<std::pair<std::string, TType*>> fTypes; // declared by the host, lower-case names
    std::vector<std::pair<std::string, const TScriptClass*>> fClasses; // lower-case names
    struct THostConstant;
    std::vector<THostConstant> fConstants;
    void DeclareHostNames(TCompiler& ioCompiler) const;
    // Checks the declarations, which see the names declared before them; made
    // again after a refused declaration, so that nothing of it stays.
    std::vector<std::unique_ptr<TNative>> fNoNatives;
    std::unique_ptr<TCompiler> fDeclarer;
    template <class TDeclare>
    bool Declare(TDeclare&& iDeclare);
    std::unique_ptr<TCompiledProgram> fProgram;
    std::unique_ptr<TRuntime> fRuntime;
    std::shared_ptr<TScriptCancel> fCancel = std::make_shared<TScriptCancel>();
    std::string fScriptFile = "main";
    std::string fScriptFolder;
    std::string fRootFolder;
    std::vector<std::string> fDefines;
};

} // namespace korvandi
