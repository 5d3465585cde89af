/*
 * Gives scripts access to the SAS remotes of an instance and turns messages from those remotes
 * into calls of script event procedures. Script calls and events both find their remote through
 * one search over the remote controller's list. For events, binding first stores the routines a
 * script has, the message types are then derived from that stored list, and each arriving message
 * is translated into a procedure name with arguments and handed to the matching routine. Binding
 * therefore has to come before the message types are asked for.
 */
#include "remote/consoles/sas_script.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/config/remote_controller.h"
#include "core/object/base_list.h"
#include "core/object/instance_data.h"
#include "core/object/observable.h"
#include "platform/exception.h"
#include "remote/consoles/sas_protocol.h"
#include "script/script_runtime.h"
#include "script/host/script_answer_lists.h"
#include "script_bindings/KorvandiInterfaces.h"
#include "script_bindings/SAS.h"
#include "script_bindings/SASInterface.h"
#include "script_bindings/SASInterfaceAnswers.h"
#include "script_bindings/SASTypes.h"

namespace korvandi {

const TClassInfo TSASScriptPlugin::ClassInfo = ScriptPluginClassInfo<TSASScriptPlugin>("TSASScriptPlugin");
const TClassInfo TSASNotificationScriptPlugin::ClassInfo =
    TClassInfo::Of<TSASNotificationScriptPlugin>("TSASNotificationScriptPlugin").Queue(TQueueKind::qkNone);

namespace {

// The SAS remotes of the controller in its order; iMatch picks one.
TRef<ISASRemote> FindSASRemote(IInstanceData& iInstance, const std::function<bool(int, ISASRemote&)>& iMatch) {
    // Without a controller the result is null, just as when nothing matches; SASRemote turns that
    // into an exception, SASScriptEvent into an empty first argument.
    const TRef<IRemoteController> controller = iInstance.GetRemoteController();
    if (!controller) return nullptr;
    // Held for the whole scan, so the count and the items belong together. iMatch runs under this
    // lock too and should stay brief.
    TReadBracket lock(*controller);
    int found = 0;
    for (int i = 0; i < controller->GetCount(); ++i) {
        TRef<ISASRemote> remote = Supports<ISASRemote>(controller->GetItem(i));
        // The counter advances for SAS remotes only. With the list other, SAS A, other, SAS B,
        // index 1 yields SAS B, although it is item 3 of the controller.
        if (remote && iMatch(found++, *remote)) return remote;
    }
    return nullptr;
}

} // namespace

TRef<ISASRemote> SASRemote(IInstanceData& iInstance, int iIndex) {
    // A negative index equals no counted position, so it ends in the same exception as one that is
    // too large.
    TRef<ISASRemote> remote = FindSASRemote(iInstance, [&](int iFound, ISASRemote&) { return iFound == iIndex; });
    if (!remote) throw Exception(fmt::sprintf(kNoSuchRemote, iIndex));
    return remote;
}

std::optional<TSASScriptEvent> SASScriptEvent(IInstanceData& iInstance, const TRef<IBaseMessage>& iMessage) {
    const std::string type = iMessage->GetMessageType();
    const char* procedure = type == kMsgSASCommand         ? kOnSASCommand
                            : type == kMsgSASPrelisten1On  ? kOnSASPFLOn
                            : type == kMsgSASPrelisten1Off ? kOnSASPFLOff
                            : type == kMsgSASGPIOn         ? kOnSASGPIOn
                            : type == kMsgSASGPIOff        ? kOnSASGPIOff
                                                           : nullptr;
    // Must agree with the kinds checked below: the loop at the end reads exactly this many values,
    // and the check is what guarantees they are there.
    const int needed = type == kMsgSASCommand ? 2 : 1;
    if (!procedure) return std::nullopt;
    // Data of other kinds or fewer values than the event takes call nothing.
    using enum TEventParamKind;
    const bool fits = type == kMsgSASCommand ? MessageDataFit(*iMessage, {{0, epOrdinal}, {1, epString}})
                      : type == kMsgSASGPIOn || type == kMsgSASGPIOff ? MessageDataFit(*iMessage, {{0, epOrdinal}})
                                                                      : MessageDataFit(*iMessage, {{0, epString}});
    if (!fits) return std::nullopt;
    const TObjectID sender = iMessage->GetSender();
    // Compares object ids, not positions. A remote that does not offer IObservable cannot match.
    TRef<ISASRemote> remote = FindSASRemote(iInstance, [&](int, ISASRemote& iRemote) {
        auto* object = dynamic_cast<IObservable*>(&iRemote);
        return object && object->GetObjectID() == sender;
    });
    // The remote goes first, then the data in message order: a command message holding 5 and "x"
    // becomes the arguments remote, 5, "x". BindEvents asks for routines with this same layout, so
    // change both together.
    TSASScriptEvent event{procedure, {TVariant(TRef<IInterface>(remote))}};
    for (int i = 0; i < needed; ++i) event.Arguments.push_back(iMessage->GetData(i));
    return event;
}

// --- The script plug-in ----------------------------------------------------------------

void TSASScriptPlugin::AddImportPlugins(IKorvandiScript& iScript) {
    iScript.AddImportPlugin(std::make_unique<TPSImport_SASTypes>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_SASInterface>());
}

void TSASScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    bindings::SAS::Declare(CompilingEngine(iScript), this);
}

TNativeRef TSASScriptPlugin::SASRemote(int32_t iIndex) {
    // The namespace qualifier is needed: a plain SASRemote would find this method instead of the
    // free function.
    return ScriptObjectOf(korvandi::SASRemote(*GetInstance(), iIndex));
}

void TPSImport_SASTypes::CompileImport(TScriptEngine& ioEngine) {
    bindings::SASTypes::Declare(ioEngine);
}

void TPSImport_SASInterface::CompileImport(TScriptEngine& ioEngine) {
    bindings::SASInterface::Declare(ioEngine);
}

// --- Adapters ---------------------------------------------------------------------------

// The adapter of the first declared interface the object has, derived before
// base, answering every interface of that adapter the object has (generated
// from the declarations and SASInterface.map): every action is a remote action.
TNativeRef SASScriptObjectOf(const TRef<IInterface>& iObject) {
    KORVANDI_SAS_ADAPTERS(KORVANDI_SCRIPT_ADAPTER_IF_HAS)
    return {};
}

void TScriptSASRemote::SetOtherSources(const TNativeRef& iValue) {
    TRef<IStrings> sources = NativeOf<IStrings>(iValue);
    // Stops here with a script exception, so the remote is not handed a null list.
    if (!sources)
        ThrowScript(StandardClasses().Exception, "SetOtherSources needs a list, not nil");
    R().SetOtherSources(sources.Get());
}

// --- Notification events ----------------------------------------------------------------

void TSASNotificationScriptPlugin::BindEvents(INotificationScriptHost& iScript) {
    using enum TEventParamKind;
    // Binding again replaces the earlier routines; otherwise an event would be called twice.
    fEvents.clear();
    const std::pair<const char*, TEventParams> events[] = {
        {kOnSASCommand, {epInterface, epOrdinal, epString}}, {kOnSASPFLOn, {epInterface, epString}},
        {kOnSASPFLOff, {epInterface, epString}},             {kOnSASGPIOn, {epInterface, epOrdinal}},
        {kOnSASGPIOff, {epInterface, epOrdinal}}};
    for (const auto& [name, params] : events)
        if (auto routine = iScript.GetEventRoutine(name, params)) fEvents.emplace_back(name, std::move(routine));
}

std::vector<std::string> TSASNotificationScriptPlugin::GetMessageTypes() {
    std::vector<std::string> types;
    for (const auto& [name, routine] : fEvents) {
        const std::string procedure = name;
        // The last branch takes whatever name is left, so a further event needs its own branch
        // here.
        types.emplace_back(procedure == kOnSASCommand ? kMsgSASCommand
                           : procedure == kOnSASPFLOn ? kMsgSASPrelisten1On
                           : procedure == kOnSASPFLOff ? kMsgSASPrelisten1Off
                           : procedure == kOnSASGPIOn  ? kMsgSASGPIOn
                                                       : kMsgSASGPIOff);
    }
    return types;
}

void TSASNotificationScriptPlugin::ReceiveMessage(const TRef<IBaseMessage>& iMessage) {
    // Spares the search through the controller when the script handles no SAS event.
    if (fEvents.empty()) return;
    std::optional<TSASScriptEvent> event = SASScriptEvent(*GetInstance(), iMessage);
    if (!event) return;
    // This compares pointers, not text. It works because both sides hold the same kOnSAS
    // constants; a name built at run time would not match.
    for (auto& [name, routine] : fEvents)
        if (name == event->Procedure) routine(event->Arguments);
}

} // namespace korvandi
