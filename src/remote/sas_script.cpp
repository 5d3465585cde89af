/*
 * Lets notification scripts work with SAS remotes. Two functions supply the declarations for
 * scripts: a table of interfaces, and a text of constants and types. The plug-in carries the
 * events: BindEvents keeps the routines the script has, GetMessageTypes derives the message types
 * from them, and ReceiveMessage has SASScriptEvent turn a message into a procedure name with
 * arguments and calls the routine of that name. The last two work from the list that BindEvents
 * fills, so before binding they yield nothing.
 */
#include "remote/sas_script.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/config/remote_controller.h"
#include "core/object/base_list.h"
#include "core/object/instance_data.h"
#include "core/object/observable.h"
#include "platform/exception.h"
#include "remote/sas_protocol.h"

namespace korvandi {

const TClassInfo TSASNotificationScriptPlugin::ClassInfo =
    TClassInfo::Of<TSASNotificationScriptPlugin>("TSASNotificationScriptPlugin").Queue(TQueueKind::qkNone);

// Each row holds a name, the parent interface, the GUID and the methods in Pascal syntax. Within
// the table a parent stands before the interfaces derived from it, and an empty method list means
// that the interface adds none of its own. The table is built on the first call and shared by
// reference afterwards.
const std::vector<TScriptInterfaceDeclaration>& SASInterfaceDeclarations() {
    static const std::vector<TScriptInterfaceDeclaration> kDeclarations = {
        {"ISASRemote",
         "IUNKNOWN",
         "{4D68E450-4D2D-4159-999F-B197B4B045FB}",
         {"Function GetPlayerSourceName( iPlaylist, iPlayer : integer) : string",
          "Procedure SetPlayerSourceName( iPlaylist, iPlayer : integer; iValue : string)",
          "Function GetPlayerGPI( iPlaylist, iPlayer : integer) : byte",
          "Procedure SetPlayerGPI( iPlaylist, iPlayer : integer; iValue : byte)",
          "Function GetPlayerOptions( iPlaylist, iPlayer : integer) : TSASPlayerOptions",
          "Procedure SetPlayerOptions( iPlaylist, iPlayer : integer; iValue : TSASPlayerOptions)",
          "Function GetGPIOnCommand( iIndex : integer) : string",
          "Procedure SetGPIOnCommand( iIndex : integer; iValue : string)",
          "Function GetGPIOffCommand( iIndex : integer) : string",
          "Procedure SetGPIOffCommand( iIndex : integer; iValue : string)",
          "Function GetOtherSources : IStrings",
          "Procedure SetOtherSources( iValue : IStrings)",
          "Procedure SendCommand( iCommand : byte; iData : AnsiString)",
          "Function GetFader( iSourceName : string) : byte",
          "Function GetAllSources : IStrings",
          "Procedure SetFaderInputGain( iSourceName : string; iLevel : ShortInt)",
          "Procedure SetFaderLevel( iSourceName : string; iLevel : ShortInt; iFadeTime : word)",
          "Procedure SetPrelisten1On( iSourceName : string)",
          "Procedure SetPrelisten1Off( iSourceName : string)",
          "Procedure SetGPI( iNumber, iValue : byte)",
          "Procedure SetFaderStart( iSourceName : string; iStatus : byte)",
          "Procedure FetchFaderStatus( iSourceName : string)",
          "Function GetFaderStatus( iSourceName : string) : byte",
          "Procedure FetchFaderLevel( iSourceName : string)",
          "Function GetFaderLevel( iSourceName : string) : ShortInt"}},
        {"ISerialSASRemote",
         "ISASRemote",
         "{5AFDB5EA-3A10-44D3-BD85-CF196BE14FF0}",
         {"Function GetPort : string", "Procedure SetPort( iValue : string)"}},
        {"IIPSASRemote",
         "ISASRemote",
         "{9ED31702-B9B4-4EFE-A4D9-A64189F703C4}",
         {"Function GetHost : string", "Procedure SetHost( iValue : string)", "Function GetPort : integer",
          "Procedure SetPort( iValue : integer)"}},
        {"ISASAction", "IRemoteAction", "{5C225645-D3C2-4422-864C-DAA76AA13AA7}", {}},
        {"ISASSourceAction",
         "ISASAction",
         "{FA56E612-4453-4B89-8EA4-DB54CC32DAE0}",
         {"Function GetSourceName : string", "Procedure SetSourceName( iValue : string)"}},
        {"ISASSourceLevelAction",
         "ISASSourceAction",
         "{99BA79EA-ACC0-4B8F-8289-935B451B178B}",
         {"Function GetLevel : ShortInt", "Procedure SetLevel( iValue : ShortInt)"}},
        {"ISASSetFaderLevelAction",
         "ISASSourceLevelAction",
         "{3E1C192C-35CF-4ECD-987E-60CDA3F5B1BB}",
         {"Function GetFadeTime : word", "Procedure SetFadeTime( iValue : word)"}},
        {"ISASSetFaderInputGainAction", "ISASSourceLevelAction", "{6F0928BD-3CC8-4C51-AA68-9736D4AB8B76}", {}},
        {"ISASSetPFLOnAction", "ISASSourceAction", "{F251BBB8-DFCB-4BFF-B8A1-FF56D31302BD}", {}},
        {"ISASSetPFLOffAction", "ISASSourceAction", "{515BA2A4-5EAB-43E1-8BC2-69F1E74C778A}", {}},
        {"ISASSetFaderStartOnAction", "ISASSourceAction", "{975E7EA8-95B5-4747-8AD1-7D3B1E548D5B}", {}},
        {"ISASSetFaderStartOffAction", "ISASSourceAction", "{96259C73-EFA5-4A5F-9330-4103A858D9BE}", {}},
        {"ISASSetGPIAction",
         "ISASAction",
         "{4BDF7DC2-FE1B-4E49-8F7A-F283E4C5C301}",
         {"Function GetNumber : byte", "Procedure SetNumber( iValue : byte)"}},
        {"ISASSetGPIOnAction", "ISASSetGPIAction", "{8A1F1200-B24F-4D2A-B944-37444C26228C}", {}},
        {"ISASSetGPIOffAction", "ISASSetGPIAction", "{782935AE-1156-40A3-A299-762217473B91}", {}},
    };
    return kDeclarations;
}

std::string SASTypesDeclaration() {
    std::string text = fmt::format("const SAS_MAX_GPI: LongInt = {};\n", sas::kMaxGPI);
    // The casts to int make fmt write the code as a number, where a char would be written as the
    // character itself. Pascal reads "#" and a number as the character of that code, so 65 would
    // give "#65", the letter A.
    text += fmt::format("const SAS_STX: Char = #{};\nconst SAS_ACK: Char = #{};\nconst SAS_NAK: Char = #{};\n",
                        int(sas::kSTX), int(sas::kACK), int(sas::kNAK));
    for (const sas::TCommandName& command : sas::CommandNames())
        text += fmt::format("const {}: LongWord = {};\n", command.Name, command.Code);
    text += "type TSASPlayerOption = ( spoPFL, spoUsePause );\n";
    text += "type TSASPlayerOptions = set of TSASPlayerOption;\n";
    // The default options are passed as a bit mask in a LongInt, not as a value of the set type
    // declared above.
    text += fmt::format("const DefaultSASPlayerOptions: LongInt = {};\n", kDefaultSASPlayerOptions.Mask());
    return text;
}

namespace {

// The SAS remotes of the controller in its order; iMatch picks one.
TRef<ISASRemote> FindSASRemote(IInstanceData& iInstance, const std::function<bool(int, ISASRemote&)>& iMatch) {
    const TRef<IRemoteController> controller = iInstance.GetRemoteController();
    if (!controller) return nullptr;
    TReadBracket lock(*controller);
    int found = 0;
    for (int i = 0; i < controller->GetCount(); ++i) {
        TRef<ISASRemote> remote = Supports<ISASRemote>(controller->GetItem(i));
        if (remote && iMatch(found++, *remote)) return remote;
    }
    return nullptr;
}

} // namespace

TRef<ISASRemote> SASRemote(IInstanceData& iInstance, int iIndex) {
    TRef<ISASRemote> remote = FindSASRemote(iInstance, [&](int iFound, ISASRemote&) { return iFound == iIndex; });
    // Reached for a negative index, one past the last SAS remote, or an instance without a
    // controller, so callers get a remote or an exception and need no null test.
    if (!remote) throw Exception(fmt::sprintf(kNoSuchRemote, iIndex));
    return remote;
}

// Turns a message into the script procedure to call and its arguments. An unknown message type, or
// data that does not fit the event, gives nullopt.
std::optional<TSASScriptEvent> SASScriptEvent(IInstanceData& iInstance, const TRef<IBaseMessage>& iMessage) {
    const std::string type = iMessage->GetMessageType();
    const char* procedure = type == kMsgSASCommand         ? kOnSASCommand
                            : type == kMsgSASPrelisten1On  ? kOnSASPFLOn
                            : type == kMsgSASPrelisten1Off ? kOnSASPFLOff
                            : type == kMsgSASGPIOn         ? kOnSASGPIOn
                            : type == kMsgSASGPIOff        ? kOnSASGPIOff
                                                           : nullptr;
    const int needed = type == kMsgSASCommand ? 2 : 1;
    if (!procedure) return std::nullopt;
    // Data of other kinds or fewer values than the event takes call nothing.
    using enum TEventParamKind;
    const bool fits = type == kMsgSASCommand ? MessageDataFit(*iMessage, {{0, epOrdinal}, {1, epString}})
                      : type == kMsgSASGPIOn || type == kMsgSASGPIOff ? MessageDataFit(*iMessage, {{0, epOrdinal}})
                                                                      : MessageDataFit(*iMessage, {{0, epString}});
    if (!fits) return std::nullopt;
    // The sender is known by its object ID alone, so the remotes are searched for the one that
    // carries it; a remote without IObservable cannot match. If none matches, the event is still
    // built, with a null interface as its first argument.
    const TObjectID sender = iMessage->GetSender();
    TRef<ISASRemote> remote = FindSASRemote(iInstance, [&](int, ISASRemote& iRemote) {
        auto* object = dynamic_cast<IObservable*>(&iRemote);
        return object && object->GetObjectID() == sender;
    });
    // The remote comes first, then the message data in order: a command message with the data 5
    // and "AB" gives the arguments remote, 5, "AB".
    TSASScriptEvent event{procedure, {TVariant(TRef<IInterface>(remote))}};
    for (int i = 0; i < needed; ++i) event.Arguments.push_back(iMessage->GetData(i));
    return event;
}

// Starts from an empty list, so binding again replaces the routines of the earlier script. Events
// for which the host returns no routine are left out and cost nothing later.
void TSASNotificationScriptPlugin::BindEvents(INotificationScriptHost& iScript) {
    using enum TEventParamKind;
    fEvents.clear();
    // The parameter kinds must agree with the arguments that SASScriptEvent builds, in number and
    // order, with the interface in front.
    const std::pair<const char*, TEventParams> events[] = {
        {kOnSASCommand, {epInterface, epOrdinal, epString}}, {kOnSASPFLOn, {epInterface, epString}},
        {kOnSASPFLOff, {epInterface, epString}},             {kOnSASGPIOn, {epInterface, epOrdinal}},
        {kOnSASGPIOff, {epInterface, epOrdinal}}};
    for (const auto& [name, params] : events)
        if (auto routine = iScript.GetEventRoutine(name, params)) fEvents.emplace_back(name, std::move(routine));
}

// The reverse of the mapping in SASScriptEvent. The last branch takes any name not tested before
// it, which is right while kOnSASGPIOff is the one left over; a new event needs a branch here as
// well as entries in BindEvents and SASScriptEvent.
std::vector<std::string> TSASNotificationScriptPlugin::GetMessageTypes() {
    std::vector<std::string> types;
    for (const auto& [name, routine] : fEvents) {
        const std::string procedure = name;
        types.emplace_back(procedure == kOnSASCommand ? kMsgSASCommand
                           : procedure == kOnSASPFLOn ? kMsgSASPrelisten1On
                           : procedure == kOnSASPFLOff ? kMsgSASPrelisten1Off
                           : procedure == kOnSASGPIOn  ? kMsgSASGPIOn
                                                       : kMsgSASGPIOff);
    }
    return types;
}

void TSASNotificationScriptPlugin::ReceiveMessage(const TRef<IBaseMessage>& iMessage) {
    // Leaves before SASScriptEvent would search the controller's remotes under its read bracket,
    // as there is no routine to call.
    if (fEvents.empty()) return;
    std::optional<TSASScriptEvent> event = SASScriptEvent(*GetInstance(), iMessage);
    if (!event) return;
    for (auto& [name, routine] : fEvents)
        if (name == event->Procedure) routine(event->Arguments);
}

} // namespace korvandi
