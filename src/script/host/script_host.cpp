/*
 * Hosts one script from set-up to tear-down: the constructor reads the limits and gathers the
 * plug-ins, CompileOrRaise lets them declare their functions and compiles the text, and
 * ExecuteOrRaise runs it. Native code then calls single routines through TScriptProc, and
 * dispatchers call them through message queues. Compiling, running and calling hold fLock, which a
 * thread may take again while it has it, so a script can call back into its own host. Queues add a
 * gate that is taken before fLock, which lets the destructor wait for their calls before the host
 * goes away.
 */
#include "script/host/script_host.h"

#include <fmt/format.h>

#include <algorithm>
#include <shared_mutex>

#include "core/base/system_log.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "core/object/factory_class.h"
#include "core/object/message_dispatcher.h"
#include "script/host/script_core_objects.h"
#include "script/host/script_plugins.h"
#include "script/script_interfaces.h"
#include "script/script_runtime.h"

namespace korvandi {

TKorvandiScript::TKorvandiScript(TRef<IInstanceData> iInstance) : fInstance(std::move(iInstance))
{
    // The memory a script's strings and arrays may hold: past it the script
    // fails with "Out of memory"; and the time a run may take.
    if (TRef<IConfiguration> config = fInstance ? fInstance->GetConfig() : nullptr) {
        int32_t megabytes = config->ReadInteger(kScriptLimitsCategory, kScriptLimitsSection, kScriptMemoryKey, kDefaultScriptMemoryMB);
        // Zero and negative settings fall back to the default. The shift turns megabytes into
        // bytes: 64 gives 67108864.
        fEngine.RuntimeLimits.MaxMemory = size_t(megabytes > 0 ? megabytes : kDefaultScriptMemoryMB) << 20;
        int32_t seconds = config->ReadInteger(kScriptLimitsCategory, kScriptLimitsSection, kScriptRunTimeKey, kDefaultScriptRunSeconds);
        // Unlike the memory limit, a setting of 0 is kept and handed on as 0; only negative values
        // fall back. The product is formed in 64 bits, so a large number of seconds does not
        // overflow.
        fEngine.RuntimeLimits.MaxRunMilliseconds = uint64_t(seconds >= 0 ? seconds : kDefaultScriptRunSeconds) * 1000;
    }
    // C++ does not run the destructor of an object whose constructor throws, so the clean-up has
    // to be done here.
    try {
        RegisterPlugins();
    } catch (...) {
        // The plug-ins attached so far are let go as the destructor would.
        for (const TRef<IScriptPlugin>& plugin : fPlugins)
            plugin->Detach();
        throw;
    }
}

void TKorvandiScript::RegisterPlugins()
{
    auto attach = [this](TRef<IScriptPlugin> iPlugin) {
        iPlugin->AddImportPlugins(*this);
        fPlugins.push_back(std::move(iPlugin));
    };
    // The core plug-in is attached first. CompileOrRaise walks the plug-ins in this order, so the
    // core functions are declared before those of the plug-ins from the factory.
    attach(CreateObject<TCoreScriptPlugin>(fInstance));
    if (IFactory* factory = fInstance ? fInstance->GetFactory() : nullptr)
        for (const TRef<IFactoryClass>& plugin : factory->GetClasses(IScriptPlugin::IID))
            attach(Required<IScriptPlugin>(plugin->CreateInstance(fInstance)));
}

namespace {

// The host whose lock this thread holds, innermost.
thread_local TKorvandiScript* tCurrentHost = nullptr;

} // namespace

void TScriptHostLock::lock()
{
    // The depth and the owner change only while the mutex is held. Just the outermost lock of a
    // thread records them: if a script of host A calls into host B on the same thread, B becomes
    // current and A is remembered in B's fPrevious until B is unlocked.
    fMutex.lock();
    if (fDepth++ == 0) {
        fOwner = std::this_thread::get_id();
        fPrevious = std::exchange(tCurrentHost, fHost);
    }
}

void TScriptHostLock::unlock()
{
    // The fields are put back before the mutex is released, because another thread may own them
    // right after. At depth 2 the first unlock only counts down, and the host stays current.
    if (--fDepth == 0) {
        tCurrentHost = fPrevious;
        fPrevious = nullptr;
        fOwner = std::thread::id();
    }
    fMutex.unlock();
}

// Lets native code that runs inside a script find its host without being handed it. Null on a
// thread that holds no host's lock.
TKorvandiScript* TKorvandiScript::Current()
{
    return tCurrentHost;
}

TKorvandiScript::~TKorvandiScript()
{
    // A script still running on another thread ends at its next loop turn or
    // call; its thread lets go of the lock as the run unwinds.
    fEngine.Cancel();
    // Must come before fLock is taken. It waits for queue calls that hold their gate and may
    // themselves be waiting for fLock, so holding that lock here would block both sides for good.
    ReleaseMessageQueues();
    std::lock_guard lock(fLock);
    // Each plug-in leaves the list before its Detach, so the list holds no detached plug-in while
    // that code runs. They go in the order they were attached.
    while (!fPlugins.empty()) {
        TRef<IScriptPlugin> plugin = std::move(fPlugins.front());
        fPlugins.erase(fPlugins.begin());
        plugin->Detach();
    }
    while (!fImportPlugins.empty())
        fImportPlugins.erase(fImportPlugins.begin());
}

bool TKorvandiScript::AddMethod(void* iSelf, TNativeMethodPointer iCode, const std::string& iDeclaration)
{
    if (!iCode)
        return false;
    // Only the bare pointer is captured, so iSelf must outlive every call the script can make.
    return AddFunction([iSelf, iCode](TNativeArgs& ioArgs) { iCode(iSelf, ioArgs); }, iDeclaration);
}

bool TKorvandiScript::AddFunction(TNativeFunction iCode, const std::string& iDeclaration)
{
    std::lock_guard lock(fLock);
    // Declarations are taken only while CompileOrRaise collects them. Earlier or later calls
    // return false without an exception, and the script does not get to know the function.
    if (!fCompiling || !iCode)
        return false;
    return fEngine.AddFunction(iDeclaration, std::move(iCode));
}

// A null plug-in is ignored. Imports are run once, in CompileOrRaise, so one added after that has
// no effect on the script.
void TKorvandiScript::AddImportPlugin(std::unique_ptr<TScriptImportPlugin> iPlugin)
{
    std::lock_guard lock(fLock);
    if (iPlugin)
        fImportPlugins.push_back(std::move(iPlugin));
}

void TKorvandiScript::CompileOrRaise()
{
    std::lock_guard lock(fLock);
    // The natives a compile declares stay with the engine, so a host compiles once.
    if (fCompileStarted)
        throw Exception("The script host has already compiled its script");
    // Set before the work starts, so a compile that fails counts as well and a second attempt
    // raises.
    fCompileStarted = true;
    fEngine.SetScriptFile(fScriptFilename.empty() ? std::string("main") : fScriptFilename);
    std::string root = fInstance ? fInstance->GetRootFolder() : std::string();
    // The root gets a closing separator: "/data" becomes "/data/". An empty root stays empty, as a
    // lone slash would mean the root of the file system.
    if (!root.empty() && root.back() != '/' && root.back() != '\\')
        root += '/';
    fEngine.SetRootFolder(root);
    fCompiling = true;
    try {
        // The order matters: the library and the imports declare types that the function
        // declarations of the plug-ins name, so they have to be known first.
        AddStandardLibrary(fEngine);
        for (const auto& import : fImportPlugins)
            import->CompileImport(fEngine);
        for (const TRef<IScriptPlugin>& plugin : fPlugins)
            plugin->RegisterFunctions(*this);
        CompileStage();
    } catch (...) {
        fCompiling = false;
        throw;
    }
    // Closed before the script's own text is compiled, so the set of native functions is fixed
    // from here on.
    fCompiling = false;
    fEngine.Compile(fScript);
}

void TKorvandiScript::ExecuteOrRaise()
{
    // Held for the whole run: calls from other threads, those of message queues included, wait
    // until the run ends.
    std::lock_guard lock(fLock);
    fEngine.Execute();
}

// An unknown name or an external routine gives an empty TScriptProc, whose Invoke raises. A filled
// one points to this host and its routine without owning them, so it must not be used after the
// host is gone.
TScriptProc TKorvandiScript::GetProcMethod(const std::string& iName)
{
    std::lock_guard lock(fLock);
    const TRoutine* routine = fEngine.FindRoutine(iName);
    return routine && !routine->External ? TScriptProc(this, routine) : TScriptProc();
}

const TRoutine* TKorvandiScript::FindScriptRoutine(const std::string& iName)
{
    std::lock_guard lock(fLock);
    // Before a successful compile this answers null instead of searching the engine, so it can be
    // asked at any time.
    const TRoutine* routine = fEngine.Compiled() ? fEngine.FindRoutine(iName) : nullptr;
    return routine && !routine->External ? routine : nullptr;
}

// The routine's result is dropped. Arguments are not checked here as Invoke does it, so the cells
// must already fit the signature.
void TKorvandiScript::CallRoutineCells(const TRoutine& iRoutine, std::vector<TCell>& ioArgs)
{
    TCell result;
    std::lock_guard lock(fLock);
    fEngine.CallRoutine(iRoutine, ioArgs, result);
}

// --- Calls of script routines -------------------------------------------------------

namespace {

const char* KindName(TScriptProc::TKind iKind)
{
    switch (iKind) {
    case TScriptProc::TKind::Integer: return "an integer";
    case TScriptProc::TKind::Boolean: return "a Boolean";
    case TScriptProc::TKind::Float: return "a floating point number";
    case TScriptProc::TKind::String: return "a string";
    case TScriptProc::TKind::Interface: return "an interface";
    case TScriptProc::TKind::Set: return "a set";
    default: return "nothing";
    }
}

// The kind of native value a script type takes; None for types native callers cannot pass.
TScriptProc::TKind KindOfType(const TType* iType)
{
    switch (iType->Kind) {
    case TTypeKind::Integer:
    case TTypeKind::Char:
    case TTypeKind::Enum: return TScriptProc::TKind::Integer;
    case TTypeKind::Boolean: return TScriptProc::TKind::Boolean;
    case TTypeKind::Float: return TScriptProc::TKind::Float;
    case TTypeKind::String: return TScriptProc::TKind::String;
    case TTypeKind::Interface: return TScriptProc::TKind::Interface;
    case TTypeKind::Set: return TScriptProc::TKind::Set;
    default: return TScriptProc::TKind::None;
    }
}

// Whether a value of kind iGiven may be passed for a parameter of kind iWanted:
// integers widen to floating point as in the language.
bool Passes(TScriptProc::TKind iGiven, TScriptProc::TKind iWanted, bool iByReference)
{
    // Equal kinds pass. An integer also passes for a floating point value parameter, 3 becoming
    // 3.0, but not by reference, because the result would have to go back into the caller's
    // integer variable.
    return iGiven == iWanted ||
           (!iByReference && iGiven == TScriptProc::TKind::Integer && iWanted == TScriptProc::TKind::Float);
}

void WriteBack(const TScriptProc::TArgument& iArgument, const TCell& iCell)
{
    switch (iArgument.Kind) {
    case TScriptProc::TKind::Boolean: *static_cast<bool*>(iArgument.Target) = iCell.I != 0; break;
    case TScriptProc::TKind::Float: *static_cast<double*>(iArgument.Target) = iCell.D; break;
    case TScriptProc::TKind::String: *static_cast<std::string*>(iArgument.Target) = CellString(iCell); break;
    case TScriptProc::TKind::Integer:
        // The store must have the width of the caller's variable, or it would overwrite what lies
        // next to it. Narrowing keeps the low bits: 300 written to an 8-bit variable arrives as
        // 44.
        if (iArgument.TargetBits == 64)
            *static_cast<int64_t*>(iArgument.Target) = iCell.I;
        else if (iArgument.TargetBits == 32)
            *static_cast<int32_t*>(iArgument.Target) = int32_t(iCell.I);
        else if (iArgument.TargetBits == 16)
            *static_cast<int16_t*>(iArgument.Target) = int16_t(iCell.I);
        else
            *static_cast<int8_t*>(iArgument.Target) = int8_t(iCell.I);
        break;
    default: break;
    }
}

} // namespace

const std::string& TScriptProc::GetName() const
{
    // The name is returned by reference, so an empty proc needs a string that outlives the call.
    static const std::string kNone;
    return fRoutine ? fRoutine->Name : kNone;
}

const TSignature& TScriptProc::GetSignature() const
{
    static const TSignature kNone;
    return fRoutine ? fRoutine->Signature : kNone;
}

// Checks and converts every argument before the host is locked, so a mismatch raises before any
// script code has run. The routine works on copies in cells, and var parameters are copied back
// only after it returned: if it throws, the caller's variables keep their values.
void TScriptProc::Invoke(std::vector<TArgument>& ioArguments, TKind iResult, TCell& oResult) const
{
    if (!fRoutine)
        throw Exception("Call of a script routine that does not exist");
    const TSignature& signature = fRoutine->Signature;
    const std::string& name = fRoutine->Name;
    if (ioArguments.size() != signature.Params.size())
        throw Exception("'" + name + "' takes " + std::to_string(signature.Params.size()) + " arguments, not " +
                        std::to_string(ioArguments.size()));
    std::vector<TCell> cells(ioArguments.size());
    for (size_t i = 0; i < ioArguments.size(); ++i) {
        const TParamInfo& param = signature.Params[i];
        TArgument& argument = ioArguments[i];
        bool byReference = param.Mode == TParamMode::Var || param.Mode == TParamMode::Out;
        TKind wanted = KindOfType(param.Type);
        std::string where = "Argument " + std::to_string(i + 1) + " of '" + name + "'";
        if (wanted == TKind::None)
            throw Exception(where + " is of type " + param.Type->Describe() + ", which native code cannot pass");
        if (!Passes(argument.Kind, wanted, byReference))
            throw Exception(where + " must be " + KindName(wanted) + ", not " + KindName(argument.Kind));
        if (byReference && !argument.Target)
            throw Exception(where + " is a var parameter: pass a variable");
        if (!byReference)
            argument.Target = nullptr; // a value parameter leaves the caller's variable alone
        // WriteBack has no case for these two kinds, so a changed value could not be returned to
        // the caller.
        if ((wanted == TKind::Interface || wanted == TKind::Set) && byReference)
            throw Exception(where + " is a var parameter of type " + param.Type->Describe() +
                            ", which native code cannot pass");
        // The routine reads a floating point parameter from D, while the caller's integer is in I,
        // so the number has to be converted and not just copied.
        if (argument.Kind == TKind::Integer && wanted == TKind::Float)
            cells[i].D = double(argument.Value.I);
        else
            cells[i] = argument.Value;
        // A nil interface skips the lookup and is passed as nil.
        if (wanted == TKind::Interface && cells[i].R) {
            // The script sees the object through the parameter's interface.
            cells[i].M = static_cast<TNativeObject*>(cells[i].R.Get())->FindInterface(param.Type->Guid);
            if (!cells[i].M)
                throw Exception(where + ": the object does not support " + param.Type->Describe());
        }
    }
    // A caller that wants no result accepts any routine. A procedure has the kind None, so asking
    // it for a value raises with "returns nothing".
    TKind result = signature.Result ? KindOfType(signature.Result) : TKind::None;
    if (iResult != TKind::None && !Passes(result, iResult, false))
        throw Exception("'" + name + "' returns " + KindName(result) + ", not " + KindName(iResult));
    {
        // Only the call itself needs the host. Copying back afterwards touches just the local
        // cells and the caller's variables.
        std::lock_guard lock(fHost->fLock);
        fHost->fEngine.CallRoutine(*fRoutine, cells, oResult);
    }
    for (size_t i = 0; i < ioArguments.size(); ++i)
        if (ioArguments[i].Target)
            WriteBack(ioArguments[i], cells[i]);
    // The check above let an integer result through for a floating point one, so 7 is turned into
    // 7.0 here.
    if (iResult == TKind::Float && result == TKind::Integer)
        oResult.D = double(oResult.I);
}

// --- Message queues of scripts ------------------------------------------------------

struct TKorvandiScript::TMessageQueue {
    // Shared by every call of the procedure, exclusive while the host lets the
    // queue go: the host is not touched once that has happened.
    std::shared_mutex Gate;
    // Cleared when the queue is deleted; read again under the host's lock.
    std::atomic<bool> Alive{true};
    // Not owned. It may be followed while Gate is held and Alive is true, because the host clears
    // Alive under the exclusive gate before it goes away.
    TKorvandiScript* Host = nullptr;
    TScriptProcedure Proc;
    IMessageDispatcher* Dispatcher = nullptr;
    TMessageHandle Handle = 0;
};

TMessageHandle TKorvandiScript::CreateMessageQueue(IMessageDispatcher& iDispatcher, const TScriptProcedure& iProc,
                                                   bool iDirect)
{
    if (!iProc)
        throw Exception("A message procedure is needed, not nil");
    // Checked once at creation, so that CallQueueProcedure can use the first parameter and its
    // type without testing them on each message.
    const TSignature& signature = iProc.Routine()->Signature;
    if (signature.Result || signature.Params.size() != 1 || !signature.Params[0].Type ||
        signature.Params[0].Type->Kind != TTypeKind::Interface)
        throw Exception("'" + iProc.Routine()->Name + "' must be a procedure taking one message");
    // Shared between the host's list and the dispatcher's closures, so a call still on its way
    // finds a valid queue even after the host has dropped it.
    auto queue = std::make_shared<TMessageQueue>();
    queue->Host = this;
    queue->Proc = iProc;
    queue->Dispatcher = &iDispatcher;
    TMessageProc proc;
    if (iDirect) {
        proc = [queue](const TRef<IBaseMessage>& iMessage) {
            if (!queue->Alive)
                return;
            // Posted by the script itself: it already holds the host, so the
            // call happens at once, in its order.
            if (queue->Host->fLock.HeldByThisThread()) {
                // Takes the lock one level deeper. Unlike in CallQueue, an exception is not logged
                // here but leaves this function.
                std::lock_guard lock(queue->Host->fLock);
                if (queue->Alive)
                    queue->Host->CallQueueProcedure(*queue, iMessage);
                return;
            }
            // Any other thread hands the message over and returns, so whoever posts it does not
            // wait for a script that is busy.
            queue->Dispatcher->RunOnDispatchThread([queue, iMessage] { CallQueue(queue, iMessage); });
        };
    } else {
        proc = [queue](const TRef<IBaseMessage>& iMessage) { CallQueue(queue, iMessage); };
    }
    // Messages may arrive before the handle is stored. The call path does not read it, so they are
    // treated no differently.
    queue->Handle = iDispatcher.CreateQueue(std::move(proc), iDirect);
    std::lock_guard lock(fQueuesLock);
    fQueues.push_back(std::move(queue));
    return fQueues.back()->Handle;
}

// Returns false for a handle this host does not know or has already deleted. It does not wait for
// a call of the procedure that is under way.
bool TKorvandiScript::DeleteMessageQueue(TMessageHandle iHandle)
{
    std::shared_ptr<TMessageQueue> queue;
    {
        std::lock_guard lock(fQueuesLock);
        auto it = std::find_if(fQueues.begin(), fQueues.end(),
                               [&](const std::shared_ptr<TMessageQueue>& iQueue) { return iQueue->Handle == iHandle; });
        if (it == fQueues.end())
            return false;
        queue = std::move(*it);
        fQueues.erase(it);
    }
    // A call waiting for the host sees the flag once it has the lock. The
    // dispatcher's record goes from the dispatch thread, which waits for
    // nobody: a script holding its host must not wait for a call that
    // waits for that host.
    queue->Alive = false;
    IMessageDispatcher* dispatcher = queue->Dispatcher;
    // Captures the dispatcher and the handle but neither queue nor host, so it does not depend on
    // the host still being there when it runs.
    dispatcher->RunOnDispatchThread([dispatcher, iHandle] { dispatcher->DeleteQueue(iHandle); });
    return true;
}

void TKorvandiScript::ReleaseMessageQueues()
{
    // The list is emptied under its lock, and the waiting is done outside it. A script that is
    // just ending can therefore still create or delete a queue without blocking on fQueuesLock.
    std::vector<std::shared_ptr<TMessageQueue>> queues;
    {
        std::lock_guard lock(fQueuesLock);
        queues.swap(fQueues);
    }
    for (const std::shared_ptr<TMessageQueue>& queue : queues) {
        {
            // Waits for calls under way (the script is cancelled, so they end).
            std::unique_lock gate(queue->Gate);
            queue->Alive = false;
        }
        // The gate is already open again, so a call that was waiting for it can go on, find Alive
        // false and return without touching the host.
        queue->Dispatcher->DeleteQueue(queue->Handle);
    }
}

void TKorvandiScript::CallQueue(const std::shared_ptr<TMessageQueue>& iQueue, const TRef<IBaseMessage>& iMessage)
{
    // Held for the whole call, log messages included, since it is what keeps the host in
    // existence. Being shared, it does not keep calls apart; fLock does that. Alive is tested
    // twice because DeleteMessageQueue clears it without the gate, possibly while this call waits
    // for fLock.
    std::shared_lock gate(iQueue->Gate);
    if (!iQueue->Alive)
        return;
    TKorvandiScript& host = *iQueue->Host;
    try {
        std::lock_guard lock(host.fLock);
        if (iQueue->Alive)
            host.CallQueueProcedure(*iQueue, iMessage);
    } catch (const std::exception& e) {
        // Errors end here and do not reach the dispatcher. The lock is released by now, but the
        // gate still protects the host's file name.
        SystemLog(lcError, fmt::format("Error in message procedure '{}' of script {}: {}", iQueue->Proc.Routine()->Name,
                                       host.fScriptFilename.empty() ? std::string("main") : host.fScriptFilename,
                                       e.what()));
    } catch (...) {
        SystemLog(lcError, fmt::format("Error in message procedure '{}' of script {}", iQueue->Proc.Routine()->Name,
                                       host.fScriptFilename.empty() ? std::string("main") : host.fScriptFilename));
    }
}

// The caller must hold fLock. The message is stored as the interface type that the procedure's
// parameter declares, and the result cell stays unused because the procedure has none.
void TKorvandiScript::CallQueueProcedure(TMessageQueue& iQueue, const TRef<IBaseMessage>& iMessage)
{
    const TRoutine& routine = *iQueue.Proc.Routine();
    std::vector<TCell> args(1);
    StoreInterface(*routine.Signature.Params[0].Type, ScriptObjectOf(iMessage), args[0]);
    TCell result;
    fEngine.CallRoutine(routine, args, result);
}

} // namespace korvandi
