#pragma once

// The script host: holds one script, compiles it together with every script
// plug-in of the instance and runs it. Plug-ins (IScriptPlugin) attach import
// plug-ins, which declare what scripts may use to the compiler, and declare
// their native functions by text while the host compiles.
//
// A host runs on one thread at a time: compiling, running the main block and
// every call of a script routine (TScriptProc) hold the host's lock, which a
// call from another thread waits for. Callers hold no object lock when they
// call into a host (docs/threads.md). Destroying a host ends a script still
// running on another thread at its next loop turn or call (at once from a
// Sleep), then waits for it.

#include <atomic>
#include <bitset>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/base/guid.h"
#include "core/base/interface.h"
#include "core/base/interfaced_object.h"
#include "core/object/base_message.h"
#include "core/object/instance_data.h"
#include "script/script_engine.h"
#include "script/script_nodes.h"

namespace korvandi {

// The bound of a script's memory (its strings and arrays together), in MiB:
// category "scripting", section "Scripts", key "MaxMemoryMB"; and of the time
// one run of a script takes (its main block, or one call of a routine such as
// a notification script's event), in seconds, key "MaxRunSeconds" (0: none).
inline constexpr const char* kScriptLimitsCategory = "scripting";
inline constexpr const char* kScriptLimitsSection = "Scripts";
inline constexpr const char* kScriptMemoryKey = "MaxMemoryMB";
inline constexpr int32_t kDefaultScriptMemoryMB = 1024;
inline constexpr const char* kScriptRunTimeKey = "MaxRunSeconds";
inline constexpr int32_t kDefaultScriptRunSeconds = 600;

class IKorvandiScript;
class TKorvandiScript;

// An import plug-in: declares types, constants and functions to the compiler
// of every script of its host. The host owns it.
class TScriptImportPlugin {
public:
    virtual ~TScriptImportPlugin() = default;
    virtual std::string GetName() const = 0;
    // Called at the start of every compile of the host's script.
    virtual void CompileImport(TScriptEngine& ioEngine) = 0;
};

// A script plug-in, and the factory category its classes are registered under.
class IScriptPlugin : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{3E7D1010-5A3B-420D-87B4-AE41B911ECCF}");
    // Once, while the host is created: hands its import plug-ins to iScript.AddImportPlugin.
    virtual void AddImportPlugins(IKorvandiScript& iScript) = 0;
    // At every compile: declares the plug-in's functions with AddMethod or AddFunction.
    virtual void RegisterFunctions(IKorvandiScript& iScript) = 0;
    // Once, while the host is destroyed: lets go of what it holds for the host.
    virtual void Detach() = 0;
};

// A native routine bound to an object: the object comes back as iSelf.
using TNativeMethodPointer = void (*)(void* iSelf, TNativeArgs& ioArgs);

// A compiled script routine, callable from native code with typed arguments:
// integers, Boolean, double and std::string by value, and for var and out
// parameters a variable of the parameter's kind (int32_t, int64_t, bool,
// double, std::string); interfaces as TNativeRef (nil for none; the object
// must support the parameter's interface) and sets as std::bitset<256>, both
// by value. The arguments and the result are checked against the
// routine's signature at the call; a mismatch raises before anything runs.
// Empty when the script has no routine of the name asked for. Valid as long
// as its host.
class TScriptProc {
public:
    TScriptProc() = default;
    TScriptProc(TKorvandiScript* iHost, const TRoutine* iRoutine) : fHost(iHost), fRoutine(iRoutine) {}
    explicit operator bool() const { return fRoutine != nullptr; }
    const std::string& GetName() const;
    const TSignature& GetSignature() const;

    template <class TResult = void, class... TArgs>
    TResult Call(TArgs&&... iArgs) const
    {
        std::vector<TArgument> arguments;
        arguments.reserve(sizeof...(TArgs));
        (arguments.push_back(Argument(std::forward<TArgs>(iArgs))), ...);
        TCell result;
        Invoke(arguments, KindOf<TResult>(), result);
        if constexpr (!std::is_void_v<TResult>)
            return FromCell<TResult>(result);
    }

    // What native code can pass and receive.
    enum class TKind { None, Integer, Boolean, Float, String, Interface, Set };
    struct TArgument {
        TKind Kind = TKind::None;
        TCell Value;
        void* Target = nullptr; // the caller's variable for a var or out parameter
        int TargetBits = 64;    // of an integer target
    };

private:
    template <class T>
    static constexpr TKind KindOf()
    {
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_void_v<U>)
            return TKind::None;
        else if constexpr (std::is_same_v<U, bool>)
            return TKind::Boolean;
        else if constexpr (std::is_same_v<U, TNativeRef>)
            return TKind::Interface;
        else if constexpr (std::is_same_v<U, std::bitset<256>>)
            return TKind::Set;
        else if constexpr (std::is_integral_v<U>)
            return TKind::Integer;
        else if constexpr (std::is_floating_point_v<U>)
            return TKind::Float;
        else if constexpr (std::is_convertible_v<U, std::string>)
            return TKind::String;
        else
            static_assert(sizeof(U) == 0, "script routines take integers, Boolean, floating point and strings");
    }

    template <class T>
    static TArgument Argument(T&& iValue)
    {
        using U = std::remove_cvref_t<T>;
        TArgument argument;
        argument.Kind = KindOf<U>();
        if constexpr (std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>> &&
                      (std::is_arithmetic_v<U> || std::is_same_v<U, std::string>)) {
            argument.Target = &iValue;
            if constexpr (std::is_integral_v<U>)
                argument.TargetBits = int(sizeof(U) * 8);
        }
        if constexpr (std::is_same_v<U, TNativeRef>)
            argument.Value.R = TObjectRef(iValue.Get());
        else if constexpr (std::is_same_v<U, std::bitset<256>>) {
            auto* set = new TSetObject;
            set->Bits = iValue;
            argument.Value.R = TObjectRef(set);
        } else if constexpr (std::is_same_v<U, bool>)
            argument.Value.I = iValue;
        else if constexpr (std::is_integral_v<U>)
            argument.Value.I = int64_t(iValue);
        else if constexpr (std::is_floating_point_v<U>)
            argument.Value.D = double(iValue);
        else
            SetCellString(argument.Value, std::string(iValue));
        return argument;
    }

    template <class T>
    static T FromCell(const TCell& iCell)
    {
        if constexpr (std::is_same_v<T, TNativeRef>)
            return TNativeRef(static_cast<TNativeObject*>(iCell.R.Get()));
        else if constexpr (std::is_same_v<T, std::bitset<256>>)
            return iCell.R ? static_cast<const TSetObject*>(iCell.R.Get())->Bits : std::bitset<256>();
        else if constexpr (std::is_same_v<T, bool>)
            return iCell.I != 0;
        else if constexpr (std::is_integral_v<T>)
            return T(iCell.I);
        else if constexpr (std::is_floating_point_v<T>)
            return T(iCell.D);
        else
            return T(CellString(iCell));
    }

    void Invoke(std::vector<TArgument>& ioArguments, TKind iResult, TCell& oResult) const;

    TKorvandiScript* fHost = nullptr;
    const TRoutine* fRoutine = nullptr;
};

// What a host offers its plug-ins. Not counted: references do not keep the
// host alive; its creator destroys it.
class IKorvandiScript : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{62E14A86-ACFD-47B6-A4A7-203C2867E603}");
    // Declares a native routine bound to iSelf under a declaration such as
    // "procedure SystemLog(iMessage: string);". False when the declaration
    // does not compile or when called outside the compile stage.
    virtual bool AddMethod(void* iSelf, TNativeMethodPointer iCode, const std::string& iDeclaration) = 0;
    // The same for a plain native function.
    virtual bool AddFunction(TNativeFunction iCode, const std::string& iDeclaration) = 0;
    // The compiled routine of that name; empty when the script has none.
    virtual TScriptProc GetProcMethod(const std::string& iName) = 0;
    // Appends an import plug-in; the host owns it from then on.
    virtual void AddImportPlugin(std::unique_ptr<TScriptImportPlugin> iPlugin) = 0;
    // Compiles the script or raises EScriptCompileError with every message.
    virtual void CompileOrRaise() = 0;
    // Runs the main block or raises EScriptRuntimeError "Runtime error: (row,col) text".
    virtual void ExecuteOrRaise() = 0;

    // AddMethod for a member function: AddMethodOf<&TPlugin::Log>(this, "procedure Log(s: string);").
    template <auto Method, class TObject>
    bool AddMethodOf(TObject* iSelf, const std::string& iDeclaration)
    {
        return AddMethod(iSelf, [](void* iObject, TNativeArgs& ioArgs) { (static_cast<TObject*>(iObject)->*Method)(ioArgs); },
                         iDeclaration);
    }
};

class IMessageDispatcher;

// The host's lock: re-entrant; while a thread holds it, the host is that
// thread's current host (TKorvandiScript::Current).
class TScriptHostLock {
public:
    explicit TScriptHostLock(TKorvandiScript* iHost) : fHost(iHost) {}
    void lock();
    void unlock();
    bool HeldByThisThread() const { return fOwner.load() == std::this_thread::get_id(); }

private:
    std::recursive_mutex fMutex;
    TKorvandiScript* const fHost;
    std::atomic<std::thread::id> fOwner{};
    int fDepth = 0;
    TKorvandiScript* fPrevious = nullptr; // the thread's current host before this one
};

class TKorvandiScript : public TSemiInterfacedObject, public virtual IKorvandiScript {
public:
    // Creates the host for the instance and attaches its plug-ins: the core
    // plug-in first, then one of every class the factory holds under
    // IScriptPlugin, in the factory's order. A class whose object is no
    // IScriptPlugin raises EIntfCastError.
    explicit TKorvandiScript(TRef<IInstanceData> iInstance);
    ~TKorvandiScript() override;

    // The main script's file: relative include names are relative to its folder.
    void SetScriptFilename(const std::string& iFilename) { fScriptFilename = iFilename; }
    const std::string& GetScriptFilename() const { return fScriptFilename; }
    void SetScript(std::string iText) { fScript = std::move(iText); }
    TScriptEngine& Engine() { return fEngine; }
    const std::vector<TRef<IScriptPlugin>>& GetScriptPlugins() const { return fPlugins; }
    const std::vector<std::unique_ptr<TScriptImportPlugin>>& GetImportPlugins() const { return fImportPlugins; }

    bool AddMethod(void* iSelf, TNativeMethodPointer iCode, const std::string& iDeclaration) override;
    bool AddFunction(TNativeFunction iCode, const std::string& iDeclaration) override;
    TScriptProc GetProcMethod(const std::string& iName) override;
    void AddImportPlugin(std::unique_ptr<TScriptImportPlugin> iPlugin) override;
    void CompileOrRaise() override;
    void ExecuteOrRaise() override;

    // The compiled routine of that name (any letter case) that the script
    // itself defines; null when it has none.
    const TRoutine* FindScriptRoutine(const std::string& iName);
    // Calls a routine of the compiled script under the host's lock with one
    // cell per parameter, already of the parameter's kind.
    void CallRoutineCells(const TRoutine& iRoutine, std::vector<TCell>& ioArgs);

    // The host whose lock the calling thread holds (the innermost one), null
    // when none: the script that runs on this thread now.
    static TKorvandiScript* Current();
    // A message queue of the script at iDispatcher: each message to its
    // handle calls iProc (a procedure of one interface parameter) with the
    // message, under the host's lock. A queued one (not iDirect) is called on
    // the dispatch thread. A direct one is called at once when the script
    // posts to it itself; from other threads the call cannot wait for the
    // host inside the dispatcher's lock, so it goes to the dispatch thread
    // too. A failure there goes to the system log. The queues go with the
    // host: afterwards nothing of the script is called.
    TMessageHandle CreateMessageQueue(IMessageDispatcher& iDispatcher, const TScriptProcedure& iProc, bool iDirect);
    // Deletes one of the host's queues: no call starts after it. False when
    // the handle is none of the host's.
    bool DeleteMessageQueue(TMessageHandle iHandle);

protected:
    // Runs during the compile stage, after every plug-in declared its
    // functions: hosts of a special kind declare theirs here.
    virtual void CompileStage() {}

private:
    friend class TScriptProc;
    void RegisterPlugins();

    struct TMessageQueue;
    static void CallQueue(const std::shared_ptr<TMessageQueue>& iQueue, const TRef<IBaseMessage>& iMessage);
    void CallQueueProcedure(TMessageQueue& iQueue, const TRef<IBaseMessage>& iMessage);
    void ReleaseMessageQueues();

    TScriptHostLock fLock{this}; // the host's lock: one thread at a time
    std::mutex fQueuesLock;      // guards fQueues only
    std::vector<std::shared_ptr<TMessageQueue>> fQueues;
    TRef<IInstanceData> fInstance;
    TScriptEngine fEngine;
    std::vector<TRef<IScriptPlugin>> fPlugins;
    std::vector<std::unique_ptr<TScriptImportPlugin>> fImportPlugins;
    std::string fScriptFilename;
    std::string fScript;
    bool fCompiling = false;
    bool fCompileStarted = false;
};

} // namespace korvandi
