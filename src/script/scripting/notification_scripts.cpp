/*
 * Loads notification scripts and feeds them messages from a queue, which runs on a thread of its
 * own or on the main thread. DoActivate compiles the file, publishes the script under fScriptLock
 * and sets the queue filter to the message types its procedures need. A message then goes from the
 * queue through HandleScriptMessage to the plug-ins that listed its type, and from there into a
 * routine that converts the arguments and calls the script. The list of scripts switches itself on
 * and off with the instance's start-up and shutdown messages.
 */
#include "script/scripting/notification_scripts.h"

#include <fmt/printf.h>

#include <thread>

#include "core/base/enums_system.h"
#include "core/base/main_thread.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/factory.h"
#include "core/object/factory_class.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "platform/crash_reporter.h"
#include "platform/platform.h"
#include "script/host/script_core_objects.h"
#include "script/script_error.h"
#include "script/script_interfaces.h"
#include "script/script_nodes.h"
#include "script/script_runtime.h"
#include "script/script_types.h"
#include "script/scripting/notification_events.h"
#include "script/scripting/scripting_module.h"

namespace korvandi {

const TClassInfo TNotificationScript::ClassInfo =
    TClassInfo::Of<TNotificationScript>("TNotificationScript").ClassID("").Description(kNotificationScriptDescription);
const TClassInfo TNotificationScriptList::ClassInfo = ListClassInfo<TNotificationScriptList>("TNotificationScriptList");

namespace {

const char* ParamKindName(TEventParamKind iKind) {
    switch (iKind) {
    case TEventParamKind::epOrdinal: return "ordinal";
    case TEventParamKind::epFloat: return "float";
    case TEventParamKind::epString: return "string";
    case TEventParamKind::epInterface: return "interface";
    }
    return "?";
}

std::string DescribeParams(const TEventParams& iParams) {
    std::string text;
    for (TEventParamKind kind : iParams) {
        if (!text.empty()) text += ", ";
        text += ParamKindName(kind);
    }
    return text;
}

// No conversion is considered: an ordinal parameter does not fit an event that passes a float, nor
// the other way round.
bool TypeFits(const TType& iType, TEventParamKind iKind) {
    switch (iKind) {
    case TEventParamKind::epOrdinal: return iType.IsOrdinal();
    case TEventParamKind::epFloat: return iType.Kind == TTypeKind::Float;
    case TEventParamKind::epString: return iType.Kind == TTypeKind::String;
    case TEventParamKind::epInterface: return iType.Kind == TTypeKind::Interface;
    }
    return false;
}

// Whether the routine is a procedure whose value parameters match the kinds in order.
bool SignatureFits(const TSignature& iSignature, const TEventParams& iParams) {
    if (iSignature.Result || iSignature.Params.size() != iParams.size()) return false;
    for (size_t i = 0; i < iParams.size(); ++i) {
        const TParamInfo& param = iSignature.Params[i];
        // Arguments are passed in temporary cells, so a var or out parameter would have nothing to
        // write back to.
        if (param.Mode == TParamMode::Var || param.Mode == TParamMode::Out) return false;
        if (!param.Type || !TypeFits(*param.Type, iParams[i])) return false;
    }
    return true;
}

// The queue of a notification script with "Threading" off: its messages are
// handled on the main thread. The entries are made while the modules start,
// before the windows install the main thread's loop on their toolkit, so the
// queue follows the loop: when the main thread delivers a message (a direct
// receiver runs in the sender's thread; the on-air window announces the
// start-up from it) while another loop is installed than the one its window
// belongs to, it makes a window of that loop, which drains what waits.
class TScriptMainThreadQueue final : public TMessageQueue {
public:
    TScriptMainThreadQueue(TRef<IInstanceData> iInstance, std::string iOwnerClassName)
        : TMessageQueue(std::move(iInstance), std::move(iOwnerClassName)), fMainThread(std::this_thread::get_id()) {
        // The window comes before the registration, since Deliver posts to it without testing for
        // null.
        MakeWindow();
        Register(true);
    }
    ~TScriptMainThreadQueue() override {
        // Unregistering comes before the windows go, as Deliver needs one to post to.
        Unregister();
        *fAlive = false;
        std::lock_guard lock(fWindowLock);
        fWindow.reset();
        fOldWindows.clear();
    }

protected:
    void Deliver(const TRef<IBaseMessage>& iMessage) override {
        if (Destroying()) return;
        AppendPending(iMessage);
        std::lock_guard lock(fWindowLock);
        // Only the main thread changes windows. A message from another thread is still posted to
        // the old window, and the move waits for the next delivery from the main thread.
        if (fLoop != &MainThreadLoop() && std::this_thread::get_id() == fMainThread) MakeWindow();
        fWindow->Post();
    }

private:
    // Under fWindowLock or in the constructor, on the main thread. A replaced
    // window is kept: its procedure may be running.
    void MakeWindow() {
        if (fWindow) fOldWindows.push_back(std::move(fWindow));
        fLoop = &MainThreadLoop();
        fWindow = fLoop->CreateWindow([this, alive = fAlive] { WindowProc(alive); }, 0);
    }
    // Handles one message per turn. If messages are left and another post is waiting, that post
    // takes over; if none is waiting, the loop goes on itself, as no post would come for the rest.
    // The flag is tested ahead of Destroying because it is held outside the queue object.
    void WindowProc(const std::shared_ptr<std::atomic<bool>>& iAlive) {
        while (*iAlive && !Destroying()) {
            TRef<IBaseMessage> message;
            TOnMessage handler;
            const int left = TakePending(message, handler);
            if (message && handler) Handle(handler, message);
            if (left == 0 || !*iAlive) return;
            // A waiting post resumes the draining, so the event loop runs in between.
            std::lock_guard lock(fWindowLock);
            if (fWindow->PostPending()) return;
        }
    }

    const std::thread::id fMainThread;
    std::shared_ptr<std::atomic<bool>> fAlive = std::make_shared<std::atomic<bool>>(true);
    std::mutex fWindowLock;
    IMainThreadLoop* fLoop = nullptr;
    std::unique_ptr<IMainThreadWindow> fWindow;
    std::vector<std::unique_ptr<IMainThreadWindow>> fOldWindows;
};

} // namespace

// --- TKorvandiNotificationScript --------------------------------------------------------

TKorvandiNotificationScript::TKorvandiNotificationScript(TRef<IInstanceData> iInstance, TMessageHandle iMessageHandle)
    : TKorvandiScript(iInstance), fInstance(std::move(iInstance)), fMessageHandle(iMessageHandle) {
    // The core plug-in is first in the list and needs no factory; those the factory offers follow.
    // CompileOrRaise and ReceiveMessage match this list to fPluginTypes by index, so its order
    // must not change in between.
    TRef<TCoreNotificationScriptPlugin> core = CreateObject<TCoreNotificationScriptPlugin>(fInstance);
    core->SetMessageHandle(fMessageHandle);
    fNotificationPlugins.push_back(core);
    if (IFactory* factory = fInstance ? fInstance->GetFactory() : nullptr)
        for (const TRef<IFactoryClass>& plugin : factory->GetClasses(INotificationScriptPlugin::IID))
            fNotificationPlugins.push_back(Required<INotificationScriptPlugin>(plugin->CreateInstance(fInstance)));
}

TKorvandiNotificationScript::~TKorvandiNotificationScript() {
    // The plug-ins hold routines of this host: they go first.
    fMessageTypes.clear();
    fPluginTypes.clear();
    fNotificationPlugins.clear();
}

void TKorvandiNotificationScript::CompileStage() {
    for (const TRef<INotificationScriptPlugin>& plugin : fNotificationPlugins)
        plugin->RegisterFunctions(*this);
}

// Binding follows the compile, because GetEventRoutine looks up the script's routines. Each
// plug-in gets its own set of message types at its own index, while fMessageTypes is the union of
// them. A failed compile raises before the sets are touched.
void TKorvandiNotificationScript::CompileOrRaise() {
    TKorvandiScript::CompileOrRaise();
    fPluginTypes.clear();
    fMessageTypes.clear();
    for (const TRef<INotificationScriptPlugin>& plugin : fNotificationPlugins) {
        plugin->BindEvents(*this);
        std::unordered_set<std::string> types;
        for (std::string& type : plugin->GetMessageTypes()) {
            // Copied first, because the next line moves the text out.
            fMessageTypes.insert(type);
            types.insert(std::move(type));
        }
        fPluginTypes.push_back(std::move(types));
    }
}

// Wraps a script procedure as a callable. The result is empty when the script has no such
// procedure, which passes silently, or when its parameters do not fit, which is logged. The
// callable keeps bare pointers to this host and the routine, so it must not outlive either.
INotificationScriptHost::TEventRoutine TKorvandiNotificationScript::GetEventRoutine(const std::string& iName,
                                                                                    const TEventParams& iParams) {
    const TRoutine* routine = FindScriptRoutine(iName);
    if (!routine) return {};
    if (!SignatureFits(routine->Signature, iParams)) {
        SystemLog(lcWarning,
                  fmt::sprintf(_(kEventProcedureMismatch), GetScriptFilename(), routine->Name, DescribeParams(iParams)));
        return {};
    }
    return [this, routine, iParams](const TVariantArray& iArguments) {
        if (iArguments.size() != iParams.size())
            throw Exception("'" + routine->Name + "' takes " + std::to_string(iParams.size()) + " arguments");
        std::vector<TCell> cells(iArguments.size());
        for (size_t i = 0; i < iArguments.size(); ++i) {
            const TVariant& value = iArguments[i];
            if (!VariantFitsParam(value, iParams[i]))
                throw Exception("Argument " + std::to_string(i + 1) + " of '" + routine->Name + "' must be " +
                                ParamKindName(iParams[i]));
            const TType& type = *routine->Signature.Params[i].Type;
            switch (iParams[i]) {
            case TEventParamKind::epOrdinal: {
                // A Boolean variant becomes 0 or 1. A Boolean parameter reduces other numbers too:
                // 5 is stored as 1, whereas an integer parameter gets 5.
                const int64_t ordinal = value.Kind() == TVariant::TKind::vkBoolean ? value.AsBoolean() : value.AsInteger();
                cells[i].I = type.Kind == TTypeKind::Boolean ? ordinal != 0 : ordinal;
                break;
            }
            case TEventParamKind::epFloat: cells[i].D = value.AsDouble(); break;
            case TEventParamKind::epString: SetCellString(cells[i], value.AsString()); break;
            case TEventParamKind::epInterface:
                try {
                    // An object that does not fit the parameter's interface type ends as an error
                    // that names the argument, counted from 1.
                    StoreInterface(type, ScriptObjectOf(value.AsInterface()), cells[i]);
                } catch (const TScriptThrow&) {
                    throw Exception("Argument " + std::to_string(i + 1) + " of '" + routine->Name + "' is no " +
                                    type.Describe());
                }
                break;
            }
        }
        CallRoutineCells(*routine, cells);
    };
}

// Passes the message to those plug-ins that listed its type. The size test covers the time before
// CompileOrRaise has filled the sets, when nothing is passed on.
void TKorvandiNotificationScript::ReceiveMessage(const TRef<IBaseMessage>& iMessage) {
    const std::string type = iMessage->GetMessageType();
    for (size_t i = 0; i < fNotificationPlugins.size(); ++i)
        if (i < fPluginTypes.size() && fPluginTypes[i].contains(type)) fNotificationPlugins[i]->ReceiveMessage(iMessage);
}

// --- TNotificationScript ----------------------------------------------------------------

TNotificationScript::TNotificationScript(const TCreateArgs& iArgs) : TConfigObject(iArgs) {
    // The choice of thread is read once: a changed setting applies to entries made later.
    fThreaded = Config().ReadOnOff(kScriptingCategory, kNotificationScriptsSection, kNotificationThreadingKey, true);
    // Without threading, the entry has to be created on the main thread, since that queue records
    // the creating thread as the main one.
    if (fThreaded)
        fQueue = std::make_unique<TThreadMessageQueue>(GetInstance(), ClassInfo.GetClassName(), true);
    else
        fQueue = std::make_unique<TScriptMainThreadQueue>(GetInstance(), ClassInfo.GetClassName());
}

void TNotificationScript::AfterConstruction() {
    TConfigObject::AfterConstruction();
    // Handler and filter are in place before catch-all is turned on and the thread starts, so the
    // first message meets both.
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleScriptMessage(iMessage); });
    SetQueueFilter({});
    fQueue->SetCatchAll(true);
    if (auto* thread = dynamic_cast<TThreadMessageQueue*>(fQueue.get())) thread->Start();
}

void TNotificationScript::BeforeDestruction() {
    // The queue goes first: no message reaches a script that is being unloaded.
    fQueue.reset();
    TConfigObject::BeforeDestruction();
    // Does nothing if the script was unloaded already. Otherwise the unload procedure runs on the
    // destroying thread, and SetQueueFilter finds no queue to change.
    UnloadScript();
}

uint64_t TNotificationScript::GetQueuedMessageCount() const {
    return fQueue ? fQueue->GetPendingCount() : 0;
}

void TNotificationScript::SetQueueFilter(const std::unordered_set<std::string>& iTypes) {
    // The set is copied into a new constant object, so a later change replaces the filter whole
    // and does not alter one already handed over.
    if (fQueue) fQueue->SetCatchAllFilter(std::make_shared<const TMessageTypeFilter>(iTypes));
}

TMessageHandle TNotificationScript::GetScriptQueueHandle() const {
    return fQueue ? fQueue->GetHandle() : 0;
}

bool TNotificationScript::HasScript() {
    std::lock_guard lock(fScriptLock);
    return fScript != nullptr;
}

std::string TNotificationScript::GetFilename() {
    TReadBracket bracket(*this);
    return fFilename;
}

void TNotificationScript::SetFilename(const std::string& iValue) {
    TUpdateBracket bracket(*this);
    // A new file of a running script reloads it.
    SetStringChanged(fFilename, iValue, 0x1000 | cdCORestartCritical);
}

void TNotificationScript::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoLoadConfig(iCategory, iSection);
    SetFilename(Config().ReadString(iCategory, iSection, kNotificationFilenameKey, fFilename));
}

void TNotificationScript::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, kNotificationFilenameKey, fFilename);
}

// Loads the file afresh. The previous script is unloaded first, so a file that fails to load
// leaves the entry without a script; the failure is logged and not passed to the caller.
void TNotificationScript::DoActivate() {
    TConfigObject::DoActivate();
    UnloadScript();
    const std::string filename = fFilename;
    std::shared_ptr<TKorvandiNotificationScript> script;
    try {
        if (filename.empty()) throw Exception(_(kFileNameNotSpecified));
        // The timer uses this queue handle to post its messages back to the script.
        script = std::make_shared<TKorvandiNotificationScript>(GetInstance(), GetScriptQueueHandle());
        script->SetScriptFilename(filename);
        // The file holds declarations only; the empty main block makes it a
        // program. The block is never run.
        script->SetScript(ReadScriptText(filename) + " begin end.");
        script->CompileOrRaise();
    } catch (const std::exception& e) {
        SystemLog(lcError, fmt::sprintf(_(kErrorLoadingNotificationScript), filename, e.what()));
        return;
    }
    SystemLog(lcInfo, fmt::sprintf(_(kLoadedNotificationScript), filename));
    {
        // The script is published only once it has compiled, and before the filter is set to its
        // message types, so that those messages find it.
        std::lock_guard lock(fScriptLock);
        fScript = script;
    }
    SetQueueFilter(script->GetMessageTypes());
    // The load procedure is optional and runs here on the activating thread, not through the
    // queue. An error in it is logged and the script stays loaded.
    if (auto onLoad = script->GetEventRoutine(kOnLoadProcedure, {})) {
        try {
            onLoad({});
        } catch (const std::exception& e) {
            SystemLog(lcError, e.what());
        }
    }
}

void TNotificationScript::DoDeactivate() {
    TConfigObject::DoDeactivate();
    UnloadScript();
}

// Takes the script out under the lock, so a second caller finds nothing and the unload procedure
// runs at most once per load. The lock is free while that procedure runs, as HandleScriptMessage
// needs it for each message.
void TNotificationScript::UnloadScript() {
    std::shared_ptr<TKorvandiNotificationScript> script;
    {
        std::lock_guard lock(fScriptLock);
        script = std::move(fScript);
    }
    if (!script) return;
    SetQueueFilter({});
    if (auto onUnload = script->GetEventRoutine(kOnUnloadProcedure, {})) {
        try {
            onUnload({});
        } catch (const std::exception& e) {
            SystemLog(lcError, e.what());
        }
    }
    // A message being handled on the script's thread keeps its own reference.
}

void TNotificationScript::HandleScriptMessage(const TRef<IBaseMessage>& iMessage) {
    if (fThreaded) {
        // The script's thread runs one step below normal priority.
        thread_local bool lowered = false;
        // The exchange returns the former value, so the priority is lowered on a thread's first
        // message and not again.
        if (!std::exchange(lowered, true)) LowerThreadPriority(1);
    }
    std::shared_ptr<TKorvandiNotificationScript> script;
    {
        // The lock covers the copy alone, so a long-running procedure does not hold up HasScript
        // or UnloadScript.
        std::lock_guard lock(fScriptLock);
        script = fScript;
    }
    if (!script) return;
    // Script errors end here: they are logged, with a bug report in debug mode, and the queue can
    // go on to the next message.
    const auto report = [&](const std::string& iText) {
        SystemLog(lcError, iText);
        if (GetInstance()->GetOptions().Contains(goDebugMode)) SaveBugReport(iText);
    };
    try {
        script->ReceiveMessage(iMessage);
    } catch (const EScriptRuntimeError& e) {
        // This error knows its place in the script, so row and column go into the text; the
        // general handler below has none to give.
        report(fmt::sprintf(_(kNotificationRuntimeErrorAt), e.ErrorText(), script->GetScriptFilename(), e.Pos().Row,
                            e.Pos().Col, iMessage->GetInfo()));
    } catch (const std::exception& e) {
        report(fmt::sprintf(_(kNotificationRuntimeError), e.what(), script->GetScriptFilename(), iMessage->GetInfo()));
    }
}

// --- TNotificationScriptList ------------------------------------------------------------

void TNotificationScriptList::AfterConstruction() {
    TConfigObjectList::AfterConstruction();
    // Observing the instance is how its start-up and shutdown messages reach HandleMessage; an
    // instance without IObservable is passed over.
    if (TRef<IObservable> instance = Supports<IObservable>(GetInstance())) instance->AddObserver(GetMessageHandle());
}

void TNotificationScriptList::BeforeDestruction() {
    if (TRef<IObservable> instance = Supports<IObservable>(GetInstance()))
        instance->RemoveObserver(GetMessageHandle());
    TConfigObjectList::BeforeDestruction();
}

void TNotificationScriptList::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TConfigObjectList::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    // A start-up message without data, or whose first value is no ordinal, is ignored. The count
    // is tested before the value is read.
    if (type == kMsgInstanceStartup) {
        // Only the on-air program runs notification scripts.
        if (iMessage->GetDataCount() > 0 && VariantFitsParam(iMessage->GetData(0), TEventParamKind::epOrdinal) &&
            iMessage->GetData(0).AsInteger() == rmPlayout)
            SetActive(true);
    } else if (type == kMsgInstanceShutdown) {
        // Unlike the start-up, this does not depend on the message's data.
        SetActive(false);
    }
}

void RegisterNotificationScriptClass(IFactory& iFactory) {
    iFactory.RegisterClass(INotificationScript::IID, TNotificationScript::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
