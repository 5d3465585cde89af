/*
 * Turns messages into calls of the procedures a notification script declares, and gives the script
 * a timer. One table holds the procedure names, message types and parameter kinds in the order of
 * the event enum, so one index serves both the table and the bound routines. BindEvents has to run
 * before GetMessageTypes, which lists just the messages that bound procedures need. HandleMessage
 * then checks a message's data, orders the arguments and passes them to Raise. Timer messages,
 * which the plug-in posts to the script's own queue, take the same path.
 */
#include "script/scripting/notification_events.h"

#include <algorithm>

#include "core/config/remote_controller.h"
#include "core/contracts/playout_contracts.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/message_dispatcher.h"
#include "core/object/observable.h"
#include "playlist/playlist.h"
#include "playout/playback_control.h"
#include "playout/player_control.h"
#include "playout/source_control.h"
#include "script/host/script_host.h"
#include "script/script_nodes.h"

namespace korvandi {

const TClassInfo TCoreNotificationScriptPlugin::ClassInfo =
    TClassInfo::Of<TCoreNotificationScriptPlugin>("TCoreNotificationScriptPlugin");

namespace {

using enum TEventParamKind;
// Change flag of a playlist's content, in data 0 of "PLAYLIST_CHANGE".
constexpr int64_t kContentChanged = 1;

} // namespace

// Entry i belongs to enum value i, so a new event goes to the same place in both: ONPLAYERSTART is
// entry 7 and nePlayerStart is 7. Where entries share a message type, HandleMessage tells them
// apart by the data.
const std::array<TCoreNotificationEventInfo, neCount>& CoreNotificationEvents() {
    static const std::array<TCoreNotificationEventInfo, neCount> events = {{
        {"ONTIMER", kMsgScriptTimer, {}},
        {"ONSTARTUP", nullptr, {}},
        {"ONSHUTDOWN", nullptr, {}},
        {"ONONAIR", kMsgInstanceOnAirChange, {}},
        {"ONOFFAIR", kMsgInstanceOnAirChange, {}},
        {"ONAUTOMATIONON", kMsgPlaybackControlAutomationOn, {epOrdinal}},
        {"ONAUTOMATIONOFF", kMsgPlaybackControlAutomationOff, {epOrdinal}},
        {"ONPLAYERSTART", kMsgPlayerControlStart, {epOrdinal, epOrdinal, epInterface}},
        {"ONPLAYERSTOP", kMsgPlayerControlStop, {epOrdinal, epOrdinal, epFloat, epInterface}},
        {"ONPLAYEREOFWARNING", kMsgPlayerControlEOFWarning, {epOrdinal, epOrdinal}},
        {"ONPLAYERSTATECHANGE", kMsgPlayerControlStateChange, {epOrdinal, epOrdinal, epOrdinal, epOrdinal}},
        {"ONPLAYERPFLON", kMsgPlayerControlPFLOn, {epOrdinal, epOrdinal, epOrdinal}},
        {"ONPLAYERPFLOFF", kMsgPlayerControlPFLOff, {epOrdinal, epOrdinal, epOrdinal}},
        {"ONCARTPLAYERSTART", kMsgPlayerControlStart, {epOrdinal, epInterface}},
        {"ONCARTPLAYERSTOP", kMsgPlayerControlStop, {epOrdinal, epInterface, epFloat}},
        {"ONCARTPLAYEREOFWARNING", kMsgPlayerControlEOFWarning, {epOrdinal}},
        {"ONCARTPLAYERSTATECHANGE", kMsgPlayerControlStateChange, {epOrdinal, epOrdinal, epOrdinal}},
        {"ONCARTPLAYERPFLON", kMsgPlayerControlPFLOn, {epOrdinal, epOrdinal}},
        {"ONCARTPLAYERPFLOFF", kMsgPlayerControlPFLOff, {epOrdinal, epOrdinal}},
        {"ONPLAYLISTCHANGE", kMsgPlaylistChange, {epOrdinal}},
        {"ONPFLON", kMsgPFLSourceControlStart, {epInterface, epOrdinal}},
        {"ONPFLOFF", kMsgPFLSourceControlStop, {epInterface, epOrdinal}},
        {"ONPLAYLISTEMPTY", kMsgPlaybackControlPlaylistEmpty, {epOrdinal}},
        {"ONEXECUTECOMMAND", kMsgExecute, {epString}},
        {"ONRUNTIMEDATACHANGE", kMsgRuntimeDataChange, {epString, epString}},
    }};
    return events;
}

void TCoreNotificationScriptPlugin::RegisterFunctions(INotificationScriptHost& iScript) {
    // The timer procedures need the wider script interface; a host without it gets neither of
    // them, and no error.
    auto* script = dynamic_cast<IKorvandiScript*>(&iScript);
    if (!script) return;
    using T = TCoreNotificationScriptPlugin;
    script->AddMethodOf<&T::EnableTimerMethod>(this, "procedure EnableTimer(iInterval: integer);");
    script->AddMethodOf<&T::DisableTimerMethod>(this, "procedure DisableTimer;");
}

// Fills every slot, so binding again replaces the earlier routines. A slot is left empty where the
// script has no fitting procedure.
void TCoreNotificationScriptPlugin::BindEvents(INotificationScriptHost& iScript) {
    const auto& events = CoreNotificationEvents();
    for (size_t i = 0; i < events.size(); ++i)
        fRoutines[i] = iScript.GetEventRoutine(events[i].Procedure, events[i].Params);
}

// Lists the types of the bound events without repeats: a script with both ONPLAYERSTART and
// ONCARTPLAYERSTART yields their common type once. Before BindEvents the list is empty.
std::vector<std::string> TCoreNotificationScriptPlugin::GetMessageTypes() {
    std::vector<std::string> types;
    const auto& events = CoreNotificationEvents();
    for (size_t i = 0; i < events.size(); ++i)
        if (fRoutines[i] && events[i].MessageType &&
            std::find(types.begin(), types.end(), events[i].MessageType) == types.end())
            types.emplace_back(events[i].MessageType);
    return types;
}

void TCoreNotificationScriptPlugin::EnableTimerMethod(TNativeArgs& ioArgs) {
    EnableTimer(static_cast<int32_t>(ioArgs.Int(0)));
}

void TCoreNotificationScriptPlugin::DisableTimerMethod(TNativeArgs&) {
    DisableTimer();
}

// Arms the timer, or restarts a running one, as the raised generation makes a waiting message
// stale: with 3 pending, the call posts 4 and HandleMessage drops 3 on arrival. Flag and interval
// are stored before the post, since the re-arming after ONTIMER reads them.
void TCoreNotificationScriptPlugin::EnableTimer(int32_t iInterval) {
    fTimerEnabled = true;
    fTimerInterval = iInterval;
    PostTimer(++fTimerGeneration, iInterval);
}

// A message already posted is not taken back; the raised generation is what makes HandleMessage
// ignore it.
void TCoreNotificationScriptPlugin::DisableTimer() {
    fTimerEnabled = false;
    ++fTimerGeneration;
}

void TCoreNotificationScriptPlugin::PostTimer(int32_t iGeneration, int32_t iInterval) {
    if (!fMessageHandle) return;
    // A negative interval fires at once rather than never.
    GetInstance()->GetMessageDispatcher()->PostMessageDelayed(
        fMessageHandle, std::max(iInterval, 0), TBaseMessage::CreateWithData(kMsgScriptTimer, {iGeneration}, 0));
}

bool TCoreNotificationScriptPlugin::Raise(TCoreNotificationEvent iEvent, const TVariantArray& iArguments) {
    if (!fRoutines[iEvent]) return false;
    // Errors of the procedure are not caught here; they travel up through HandleMessage.
    fRoutines[iEvent](iArguments);
    return true;
}

int TCoreNotificationScriptPlugin::PFLCount() {
    const TRef<IRemoteController> controller = GetInstance()->GetRemoteController();
    return controller ? controller->GetPFLCount() : 0;
}

int TCoreNotificationScriptPlugin::PlaylistIndexOf(TObjectID iSender) {
    const TRef<IEngine> engine = GetInstance()->GetEngine();
    if (!engine) return -1;
    const int count = engine->GetPlaybackControlCount();
    for (int i = 0; i < count; ++i) {
        // A control without IObservable cannot match, but still counts in the index.
        const TRef<IObservable> control = Supports<IObservable>(TRef<IInterface>(engine->GetPlaybackControl(i)));
        if (control && control->GetObjectID() == iSender) return i;
    }
    return -1;
}

// Each message type is tested in the order of the event table; data of other
// kinds than an event takes, or too few of them, raise nothing.
void TCoreNotificationScriptPlugin::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TInstanceObject::HandleMessage(iMessage);
    IBaseMessage& m = *iMessage;
    const std::string type = m.GetMessageType();
    const auto d = [&](int iIndex) { return m.GetData(iIndex); };
    const auto fits = [&](std::initializer_list<std::pair<int, TEventParamKind>> iWanted) {
        return MessageDataFit(m, iWanted);
    };

    if (type == kMsgInstanceOnAirChange) {
        if (!fits({{0, epOrdinal}})) return;
        if (d(0).AsInteger() != 0)
            Raise(neOnAir, {});
        else
            Raise(neOffAir, {});
        return;
    }
    if (type == kMsgPlaybackControlAutomationOn || type == kMsgPlaybackControlAutomationOff) {
        if (fits({{0, epOrdinal}})) Raise(type == kMsgPlaybackControlAutomationOn ? neAutomationOn : neAutomationOff, {d(0)});
        return;
    }
    const bool start = type == kMsgPlayerControlStart, stop = type == kMsgPlayerControlStop,
               eof = type == kMsgPlayerControlEOFWarning, state = type == kMsgPlayerControlStateChange,
               pflOn = type == kMsgPlayerControlPFLOn, pflOff = type == kMsgPlayerControlPFLOff;
    if (start || stop || eof || state || pflOn || pflOff) {
        if (!fits({{0, epOrdinal}})) return;
        // Data 0 selects the family: 0 raises the ONPLAYER events from data 1 onwards, 1 raises
        // the ONCARTPLAYER events from data 2 onwards, and other values raise nothing.
        const int64_t kind = d(0).AsInteger();
        if (kind == 0) {
            if (!fits({{1, epOrdinal}, {2, epOrdinal}})) return;
            if (start) {
                if (fits({{3, epInterface}})) Raise(nePlayerStart, {d(1), d(2), d(3)});
            } else if (stop) {
                if (fits({{3, epFloat}, {4, epInterface}})) Raise(nePlayerStop, {d(1), d(2), d(3), d(4)});
            } else if (eof) {
                Raise(nePlayerEOFWarning, {d(1), d(2)});
            } else if (state) {
                if (fits({{3, epOrdinal}, {4, epOrdinal}})) Raise(nePlayerStateChange, {d(1), d(2), d(3), d(4)});
            } else if (fRoutines[pflOn ? nePlayerPFLOn : nePlayerPFLOff]) {
                // The routine is tested before this call, so the remote controller is asked for
                // its count only when a procedure will receive it.
                Raise(pflOn ? nePlayerPFLOn : nePlayerPFLOff, {d(1), d(2), PFLCount()});
            }
        } else if (kind == 1) {
            if (!fits({{2, epOrdinal}})) return;
            if (start) {
                if (fits({{3, epInterface}})) Raise(neCartPlayerStart, {d(2), d(3)});
            } else if (stop) {
                // The message has the float in data 3 and the interface in data 4, while
                // ONCARTPLAYERSTOP takes the interface first, hence the swap.
                if (fits({{3, epFloat}, {4, epInterface}})) Raise(neCartPlayerStop, {d(2), d(4), d(3)});
            } else if (eof) {
                Raise(neCartPlayerEOFWarning, {d(2)});
            } else if (state) {
                if (fits({{3, epOrdinal}, {4, epOrdinal}})) Raise(neCartPlayerStateChange, {d(2), d(3), d(4)});
            } else if (fRoutines[pflOn ? neCartPlayerPFLOn : neCartPlayerPFLOff]) {
                Raise(pflOn ? neCartPlayerPFLOn : neCartPlayerPFLOff, {d(2), PFLCount()});
            }
        }
        return;
    }
    if (type == kMsgPFLSourceControlStart || type == kMsgPFLSourceControlStop) {
        if (fits({{0, epInterface}, {1, epOrdinal}}))
            Raise(type == kMsgPFLSourceControlStart ? nePFLOn : nePFLOff, {d(0), d(1)});
        return;
    }
    if (type == kMsgPlaybackControlPlaylistEmpty) {
        if (fits({{0, epOrdinal}})) Raise(nePlaylistEmpty, {d(0)});
        return;
    }
    if (type == kMsgExecute) {
        if (fits({{0, epString}})) Raise(neExecuteCommand, {d(0)});
        return;
    }
    if (type == kMsgPlaylistChange) {
        // The flag is a bit: a data 0 of 3 passes, 2 does not. Testing the routine first saves the
        // search through the playlists when no procedure is bound.
        if (!fRoutines[nePlaylistChange] || !fits({{0, epOrdinal}}) || (d(0).AsInteger() & kContentChanged) == 0) return;
        // The playlist is found by the message's sender; a sender that is no playlist of the
        // engine gives -1 and raises nothing.
        const int index = PlaylistIndexOf(m.GetSender());
        if (index >= 0) Raise(nePlaylistChange, {index});
        return;
    }
    if (type == kMsgScriptTimer) {
        // A message of an earlier arming, or of a timer switched off since, is ignored.
        if (!fits({{0, epOrdinal}}) || d(0).AsInteger() != fTimerGeneration.load()) return;
        // Armed again after the call: the period is the interval plus the run
        // time. A run-time error in ONTIMER is logged by the script's handler
        // and does not end the timer.
        struct TRearm {
            TCoreNotificationScriptPlugin& Plugin;
            // Runs whether ONTIMER returned or threw. If ONTIMER called DisableTimer, the flag is
            // off and nothing is posted. If it called EnableTimer during generation 5, that posted
            // 6; this posts 7 with the new interval, and 6 is dropped as stale.
            ~TRearm() {
                if (Plugin.fTimerEnabled.load()) Plugin.PostTimer(++Plugin.fTimerGeneration, Plugin.fTimerInterval.load());
            }
        } rearm{*this};
        Raise(neTimer, {});
        return;
    }
    if (type == kMsgRuntimeDataChange) {
        if (fits({{0, epString}, {1, epString}})) Raise(neRuntimeDataChange, {d(0), d(1)});
    }
}

} // namespace korvandi
