// The instance's part in the message traffic: the fields whose changes it
// announces, the on-air state and the pre-listening count with their action
// lists, code run on its message thread, its own commands and the list of
// every command the system offers.

#include <fmt/format.h>

#include "core/base/enums_item.h"
#include "core/base/korvandi_reg_expr.h"
#include "core/base/strings_adapter.h"
#include "core/config/remote_controller.h"
#include "core/contracts/playout_contracts.h"
#include "core/instance/korvandi_instance.h"
#include "core/instance/logger.h"
#include "core/instance/standard_action_list.h"
#include "core/object/client_list.h"
#include "core/object/message_dispatcher.h"
#include "core/object/message_queue.h"
#include "core/object/module.h"

namespace korvandi {

void TInstanceData::SetAnnounced(std::string& ioField, const std::string& iValue, const char* iMessageType) {
    TWriteLock lock(*fLock);
    if (ioField == iValue) return;
    ioField = iValue;
    SendInstanceMessage(iMessageType);
}

void TInstanceData::SetName(const std::string& iValue) {
    SetAnnounced(fName, iValue, kMsgInstanceChange);
}

void TInstanceData::SetDescription(const std::string& iValue) {
    SetAnnounced(fDescription, iValue, kMsgInstanceChange);
}

std::string TInstanceData::GetRuntimeData(const std::string& iKey) {
    TReadLock lock(*fLock);
    return fRuntimeData.Value(iKey);
}

void TInstanceData::SetRuntimeData(const std::string& iKey, const std::string& iValue) {
    TWriteLock lock(*fLock);
    if (fRuntimeData.Value(iKey) == iValue) return;
    fRuntimeData.SetValue(iKey, iValue);
    SendInstanceMessage(kMsgRuntimeDataChange, {iKey, iValue});
}

bool TInstanceData::GetOnAir() {
    return ReadField(fOnAir);
}

// Called after the instance lock was let go, under fStateChangeOrder. The list
// only hands a copy of itself to the message thread, so no action runs here.
// A list that cannot be made is reported; the change of state it belongs to
// stands.
void TInstanceData::StartStandardActionList(TStandardActionList iList) {
    try {
        LoadStandardActionList(*this, iList)->ExecuteAsync(0, 0);
    } catch (const std::exception& e) {
        WriteSystemLog(lcError, e.what());
    }
}

// The message goes out under the instance lock; the action list is made and
// started after it, still under fStateChangeOrder, so two changes cannot
// overtake each other and nothing is loaded or logged under the instance lock.
void TInstanceData::SetOnAir(bool iValue) {
    std::lock_guard order(fStateChangeOrder);
    {
        TWriteLock lock(*fLock);
        if (fOnAir == iValue) return;
        fOnAir = iValue;
        SendInstanceMessage(kMsgInstanceOnAirChange, {iValue});
    }
    StartStandardActionList(iValue ? salOnAir : salOffAir);
}

int TInstanceData::IncPFLCount() {
    std::lock_guard order(fStateChangeOrder);
    int count;
    {
        TWriteLock lock(*fLock);
        count = ++fPFLCount;
        if (count == 1) SendInstanceMessage(kMsgInstancePFLOn);
    }
    if (count == 1) StartStandardActionList(salPFLOn);
    return count;
}

// The count stops at 0: an end without a start would otherwise keep the next
// start from announcing itself, and the pre-listening lists would stay silent
// for the rest of the run.
int TInstanceData::DecPFLCount() {
    std::lock_guard order(fStateChangeOrder);
    int count;
    {
        TWriteLock lock(*fLock);
        if (fPFLCount == 0) return 0;
        count = --fPFLCount;
        if (count == 0) SendInstanceMessage(kMsgInstancePFLOff);
    }
    if (count == 0) StartStandardActionList(salPFLOff);
    return count;
}

void TInstanceData::Startup(TRunMode iRunMode) {
    SendInstanceMessage(kMsgInstanceStartup, {static_cast<int32_t>(iRunMode)});
}

void TInstanceData::Shutdown() {
    SendInstanceMessage(kMsgInstanceShutdown);
}

// Messages of one queue are handled one at a time in posting order, so the
// code runs strictly one after the other, never on the GUI thread. After
// Finalize there is no queue and the code is dropped.
void TInstanceData::ExecuteAsync(const TRef<IRunnable>& iCode) {
    TMessageHandle handle = 0;
    {
        TReadLock lock(*fLock);
        if (fThreadQueue) handle = fThreadQueue->GetHandle();
    }
    if (handle)
        GetMessageDispatcher()->PostMessage(handle,
                                            TBaseMessage::CreateWithData(kMsgExecuteAsync, {iCode}, 0));
}

void TInstanceData::HandleThreadMessage(const TRef<IBaseMessage>& iMessage) {
    if (iMessage->GetMessageType() != kMsgExecuteAsync || iMessage->GetDataCount() < 1) return;
    if (const TRef<IRunnable> code = Supports<IRunnable>(iMessage->GetData(0).AsInterface())) code->Run();
}

// --- Commands ------------------------------------------------------------------

// Words are compared exactly: "on air" or "ON AIR " are someone else's.
void TInstanceData::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    if (iMessage->GetMessageType() != kMsgExecute || iMessage->GetDataCount() < 1) return;
    const std::string command = iMessage->GetData(0).AsString();
    if (command == kCommandOnAir) {
        SetOnAir(true);
    } else if (command == kCommandOffAir) {
        SetOnAir(false);
    } else if (command == kCommandOnOffAir) {
        SetOnAir(!GetOnAir());
    } else {
        TKorvandiRegExpr systemLog(kCommandSystemLogPattern);
        if (systemLog.Exec(command)) WriteSystemLog(lcInfo, systemLog.Match(1));
    }
}

namespace {

// The cart players' options that commands can switch.
constexpr TPlayerControlOption kCartPlayerCommandOptions[] = {poLoopAudio, poHookMode, poResetLoop,
                                                              poResetHook};

std::string UpperASCII(std::string iText) {
    for (char& c : iText)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return iText;
}

template <class... A> void AddFormatted(IStrings& ioList, fmt::format_string<A...> iFormat, A&&... iArgs) {
    ioList.Add(fmt::format(iFormat, std::forward<A>(iArgs)...));
}

// "... OPTION x ON", "... OFF" and "... ON/OFF" after the given prefix.
void AddOptionCommands(IStrings& ioList, const std::string& iPrefix, const std::string& iOption) {
    for (const char* state : {"ON", "OFF", "ON/OFF"})
        AddFormatted(ioList, "{} OPTION {} {}", iPrefix, iOption, state);
}

void AddPlayerCommands(IStrings& ioList, int iPlaylists, IEngineInfo& iEngine) {
    for (int p = 1; p <= iPlaylists; ++p) {
        const int players = iEngine.GetPlayerCount(p - 1);
        for (int n = 1; n <= players; ++n) {
            const std::string prefix = fmt::format("PLAYER {}-{}", p, n);
            for (int c = pcStart; c <= pcClose; ++c)
                AddFormatted(ioList, "{} {}", prefix,
                             PlayerCommandToDisplayName(static_cast<TPlayerCommand>(c)));
            AddFormatted(ioList, "{} VOLUME", prefix);
            for (int o = 0; o < EnumCount<TPlayerControlOption>; ++o)
                AddOptionCommands(ioList, prefix,
                                  PlayerControlOptionToStr(static_cast<TPlayerControlOption>(o)));
        }
    }
    ioList.Add("ALL PLAYERS START");
    ioList.Add("ALL PLAYERS STOP");
}

void AddAutomationCommands(IStrings& ioList, int iPlaylists) {
    for (int p = 1; p <= iPlaylists; ++p)
        for (const char* word : {"ON", "OFF", "ON/OFF", "PLAY", "NEXT", "FORCENEXT", "STOP", "BREAK"})
            AddFormatted(ioList, "AUTOMATION {} {}", p, word);
}

void AddPFLCommands(IStrings& ioList) {
    for (const char* command : {"PFL PLAY", "PFL 0", "PFL PAUSE", "PFL END MON"})
        ioList.Add(command);
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t) {
        const std::string position = UpperASCII(CuePositionTypeToStr(static_cast<TCuePositionType>(t)));
        for (const char* word : {"PLUS", "MINUS", "SET", "TEST", "DELETE"})
            AddFormatted(ioList, "PFL {} {}", position, word);
    }
    for (const char* command : {"EXTRAPFL SAVE", "EXTRAPFL SAVE DATABASE", "EXTRAPFL SAVE TAG",
                                "EXTRAPFL SAVE KMD", "EXTRAPFL CLOSE"})
        ioList.Add(command);
}

void AddCartwallCommands(IStrings& ioList, int iCartPlayers) {
    if (iCartPlayers <= 0) return;
    for (const char* command :
         {"CARTWALL NEXT SET", "CARTWALL PREVIOUS SET", "CARTWALL LOAD SET ", "CARTWALL CLOSE ALL",
          "CARTWALL SHOW", "CARTWALL HIDE", "CARTWALL SHOW/HIDE", "CARTWALL STOP ALL", "CARTWALL PFL ON",
          "CARTWALL PFL OFF", "CARTWALL PFL ON/OFF", "CARTWALL VOLUME xxx"})
        ioList.Add(command);
    for (int c = 1; c <= iCartPlayers; ++c) {
        const std::string prefix = fmt::format("CARTWALL {}", c);
        for (int command = pcStart; command <= pcPrevious; ++command)
            AddFormatted(ioList, "{} {}", prefix,
                         PlayerCommandToDisplayName(static_cast<TPlayerCommand>(command)));
        AddFormatted(ioList, "{} VOLUME xxx", prefix);
        for (TPlayerControlOption option : kCartPlayerCommandOptions)
            AddOptionCommands(ioList, prefix, PlayerControlOptionToStr(option));
    }
}

void AddPlaylistCommands(IStrings& ioList, int iPlaylists, IEngineInfo& iEngine) {
    for (int p = 1; p <= iPlaylists; ++p) {
        const std::string prefix = fmt::format("PLAYLIST {}", p);
        for (const char* word : {"NEXT", "CURSOR UP", "CURSOR DOWN", "MOVE UP", "MOVE DOWN", "EXTRAPFL ON",
                                 "EXTRAPFL OFF", "EXTRAPFL ON/OFF", "EDIT", "DELETE", "CHECK"})
            AddFormatted(ioList, "{} {}", prefix, word);
        const int players = iEngine.GetPlayerCount(p - 1);
        for (int a = 1; a <= players; ++a)
            for (int b = a + 1; b <= players; ++b)
                AddFormatted(ioList, "{} SWAP {} {}", prefix, a, b);
        for (const char* word : {"RECYCLE", "RECYCLE ALL", "MARKASPLAYED", "SKIPTOHERE", "EVENTS",
                                 "MIXEDITOR SELECTION", "MIXEDITOR PREVIOUS", "MIXEDITOR NEXT"})
            AddFormatted(ioList, "{} {}", prefix, word);
        // The first option (automation allowed) is not switched by command.
        for (int o = plcoAllowAutomation + 1; o < EnumCount<TPlaybackControlOption>; ++o)
            AddOptionCommands(ioList, prefix,
                              PlaybackControlOptionToStr(static_cast<TPlaybackControlOption>(o)));
    }
}

} // namespace

TRef<IStrings> TInstanceData::GetCommandList() {
    TRef<IStrings> list = TStringsAdapter::CreateEmpty();
    list->SetSorted(true);
    // The engine and the modules are asked without the instance's lock.
    const TRef<IEngineInfo> engine = GetEngineInfo();
    const int playlists = engine->GetPlaybackControlCount();
    AddPlayerCommands(*list, playlists, *engine);
    AddAutomationCommands(*list, playlists);
    AddPFLCommands(*list);
    AddCartwallCommands(*list, engine->GetCartPlayerCount());
    AddPlaylistCommands(*list, playlists, *engine);
    for (const char* command : {kCommandOnAir, kCommandOffAir, kCommandOnOffAir})
        list->Add(command);
    if (const TRef<IModuleList> modules = ReadField(fModules)) {
        for (int m = 0; m < modules->GetCount(); ++m) {
            const TRef<IStrings> commands = modules->GetItem(m)->GetCommandList();
            for (int i = 0; commands && i < commands->GetCount(); ++i)
                list->Add(commands->GetItem(i));
        }
    }
    return list;
}

} // namespace korvandi
