/*
 * Turns frames from a mixing console into player actions, messages and commands, and turns
 * requests by source name into frames for the console. Received bytes are cut and answered first.
 * Each good frame then updates the tables under the remote's lock and leaves a list of effects,
 * which is carried out once the lock is released. Outgoing requests go the other way: the name is
 * looked up in the source map under the lock, and the fader number found goes into a frame sent
 * without it. That map is filled by the console's own selection reports, so a source must have
 * been selected before its fader can be addressed. Binding to the engine's players runs
 * separately, from messages the remote handles.
 */
#include "remote/consoles/sas_remote.h"

#include <fmt/printf.h>

#include <exception>
#include <optional>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/contracts/playout_contracts.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/base_list.h"
#include "core/object/base_message.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"
#include "platform/exception.h"
#include "playout/playback_control.h"
#include "playout/player_control.h"
#include "playout/playlist_player_control.h"

namespace korvandi {

namespace {

// Posted to the remote itself by its activation and deactivation.
constexpr const char* kMsgSASSyncPlayers = "SAS_SYNCPLAYERS";

} // namespace

using namespace sas;

namespace {

// Playlist, player and other-source numbers in the keys count from 0, GPI numbers from 1. The
// second player of the first playlist has "Player_0_1_GPI" and "Player_0_1_PFL", while the first
// GPI has "GPI_1_On".
constexpr const char* kPlayerSourceNameKey = "Player_%d_%d_SourceName";
constexpr const char* kPlayerGPIKey = "Player_%d_%d_GPI";
constexpr const char* kPlayerOptionKey = "Player_%d_%d_%s";
constexpr const char* kOtherSourceKey = "OtherSource%d";
constexpr const char* kGPIOnKey = "GPI_%d_On";
constexpr const char* kGPIOffKey = "GPI_%d_Off";

// Built with an explicit length of one, so a zero byte stays in the frame data instead of ending
// the string.
std::string Byte(uint8_t iValue) {
    return std::string(1, static_cast<char>(iValue));
}

} // namespace

// The result is part of a configuration key, so changing a text here makes settings already stored
// under the old key unreadable. It must stay untranslated.
const char* SASPlayerOptionName(TSASPlayerOption iOption) {
    return iOption == spoPFL ? "PFL" : "UsePause";
}

const char* SASPlayerOptionCaption(TSASPlayerOption iOption) {
    return iOption == spoPFL ? "Automatic PFL switch" : "Use PAUSE/STOP";
}

// ProcessCommand fills this under the remote's lock and RunEffects carries it out afterwards.
// Anything that sends, calls a player or runs a command belongs here and not in the switch.
struct TBaseSASRemote::TFrameEffects {
    std::vector<std::pair<uint8_t, std::string>> Frames;
    std::vector<std::pair<TLogCategory, std::string>> Log;
    // A player of the table, and what it is to do.
    std::pair<int, int> Player{-1, -1};
    TPlayerCommand PlayerCommand = pcNone;
    // Three states: empty leaves the player's PFL alone, false switches it off, true switches it
    // on.
    std::optional<bool> PFL;
    std::vector<std::pair<const char*, TVariantArray>> Notes;
    std::string Command;
};

// Loading the configuration shapes the player table again, but the table already has the engine's
// shape before that, so entries can be addressed from creation on.
TBaseSASRemote::TBaseSASRemote(const TCreateArgs& iArgs) : TBaseRemote(iArgs) {
    ClearFaderTable();
    BuildPlayerTable();
}

// --- the tables -------------------------------------------------------------------

TBaseSASRemote::TPlayerShape TBaseSASRemote::ReadEngineShape() {
    const TRef<IInstanceData>& instance = GetInstance();
    TRef<IEngineInfo> info = instance ? instance->GetEngineInfo() : nullptr;
    // An instance that leaves the shape to its engine.
    if (!info && instance) info = Supports<IEngineInfo>(instance->GetEngine());
    // With neither source of counts the shape is empty, so the loop below never touches the null
    // info. Negative counts are taken as 0, because they become vector sizes.
    TPlayerShape shape(std::max(info ? info->GetPlaybackControlCount() : 0, 0));
    for (int i = 0; i < static_cast<int>(shape.size()); ++i) shape[i] = std::max(info->GetPlayerCount(i), 0);
    return shape;
}

// Entries inside both the old and the new shape keep their settings, new ones start with defaults
// and those outside are dropped. A shape of {2, 1} gives two playlists, with two players and one.
// References into the table do not survive a resize.
void TBaseSASRemote::ApplyPlayerShape(const TPlayerShape& iShape) {
    fPlayers.resize(iShape.size());
    for (size_t i = 0; i < iShape.size(); ++i) fPlayers[i].resize(static_cast<size_t>(iShape[i]));
}

void TBaseSASRemote::BuildPlayerTable() {
    ApplyPlayerShape(ReadEngineShape());
}

// The map leads from name to fader and the array from fader to name, so they are emptied together.
// Clearing only one would leave names pointing at faders that no longer know them.
void TBaseSASRemote::ClearFaderTable() {
    fSourceMap.Clear();
    fFaders.fill(TSASFaderInfo{});
}

// Raises on an index outside the table. The reference is good only while the caller holds the
// lock, since a reset or a configuration load can resize the table.
TSASPlayerConfig& TBaseSASRemote::Player(int32_t iPlaylist, int32_t iPlayer) {
    if (iPlaylist < 0 || iPlaylist >= static_cast<int>(fPlayers.size()) || iPlayer < 0 ||
        iPlayer >= static_cast<int>(fPlayers[iPlaylist].size()))
        throw ERangeError(kRangeCheckError);
    return fPlayers[iPlaylist][iPlayer];
}

// The index counts from 1: 1 is the first array element and kMaxGPI the last. Anything outside
// that range raises.
std::string& TBaseSASRemote::GPICommand(std::array<std::string, kMaxGPI>& ioCommands, int32_t iIndex) {
    if (iIndex < 1 || iIndex > kMaxGPI) throw ERangeError(kRangeCheckError);
    return ioCommands[iIndex - 1];
}

// 0 means that the source sits on no fader. It cannot be mistaken for a real entry, because a
// selection report with fader 0 is never put in the map.
uint8_t TBaseSASRemote::FindFader(const std::string& iName) const {
    const int index = fSourceMap.IndexOfName(iName);
    if (index < 0) return 0;
    return static_cast<uint8_t>(std::stoi(fSourceMap.ValueFromIndex(index)));
}

// The raising form of FindFader, for operations that make no sense without a fader. The caller
// holds the lock.
uint8_t TBaseSASRemote::FaderOfSource(const std::string& iName) const {
    const uint8_t fader = FindFader(iName);
    if (fader == 0) throw Exception(fmt::sprintf(kSASUnknownSource, iName));
    return fader;
}

// The bracket ends with the return, so the caller can build and send its frame without holding the
// lock.
uint8_t TBaseSASRemote::LockedFaderOfSource(const std::string& iName) {
    TReadBracket lock(*this);
    return FaderOfSource(iName);
}

// A GPI above 0 selects by GPI and ignores the name; otherwise the name must match exactly,
// including case.
std::pair<int, int> TBaseSASRemote::FindPlayer(const std::string& iSourceName, int iGPI) const {
    std::pair<int, int> found{-1, -1};
    for (int i = 0; i < static_cast<int>(fPlayers.size()); ++i) {
        for (int j = 0; j < static_cast<int>(fPlayers[i].size()); ++j) {
            const TSASPlayerConfig& player = fPlayers[i][j];
            // An entry without a source name does not answer to a GPI, even when one is configured
            // for it.
            const bool match = iGPI > 0 ? !player.SourceName.empty() && player.GPI == iGPI
                                        : player.SourceName == iSourceName;
            if (match) {
                found = {i, j};
                // Leaves the inner loop only, so later playlists are still searched. With matches
                // at (0, 2), (1, 0) and (1, 3) the result is (1, 0): the last playlist, but the
                // first match within it.
                break;
            }
        }
    }
    return found;
}

// Goes to the engine, so it must be called without the remote's lock. The result is null while
// there is no engine, and callers have to test for it.
TRef<IPlayerControl> TBaseSASRemote::EnginePlayer(int iPlaylist, int iPlayer) {
    const TRef<IEngine> engine = GetInstance()->GetEngine();
    if (!engine) return nullptr;
    return engine->GetPlaybackControl(iPlaylist)->GetPlayer(iPlayer);
}

// --- ISASRemote -------------------------------------------------------------------

std::string TBaseSASRemote::GetPlayerSourceName(int32_t iPlaylist, int32_t iPlayer) {
    TReadBracket lock(*this);
    return Player(iPlaylist, iPlayer).SourceName;
}

// An unchanged value returns before the change flag is set, so writing the same name again does
// not count as a change. An index outside the table raises. The new name alone binds no player:
// that happens when SyncPlayers next runs.
void TBaseSASRemote::SetPlayerSourceName(int32_t iPlaylist, int32_t iPlayer, const std::string& iValue) {
    TUpdateBracket bracket(*this);
    std::string& field = Player(iPlaylist, iPlayer).SourceName;
    if (field == iValue) return;
    field = iValue;
    AddChangeFlags(cdRemoteSetting);
}

uint8_t TBaseSASRemote::GetPlayerGPI(int32_t iPlaylist, int32_t iPlayer) {
    TReadBracket lock(*this);
    return Player(iPlaylist, iPlayer).GPI;
}

void TBaseSASRemote::SetPlayerGPI(int32_t iPlaylist, int32_t iPlayer, uint8_t iValue) {
    TUpdateBracket bracket(*this);
    uint8_t& field = Player(iPlaylist, iPlayer).GPI;
    if (field == iValue) return;
    field = iValue;
    AddChangeFlags(cdRemoteSetting);
}

TSASPlayerOptions TBaseSASRemote::GetPlayerOptions(int32_t iPlaylist, int32_t iPlayer) {
    TReadBracket lock(*this);
    return Player(iPlaylist, iPlayer).Options;
}

void TBaseSASRemote::SetPlayerOptions(int32_t iPlaylist, int32_t iPlayer, TSASPlayerOptions iValue) {
    TUpdateBracket bracket(*this);
    TSASPlayerOptions& field = Player(iPlaylist, iPlayer).Options;
    if (field == iValue) return;
    field = iValue;
    AddChangeFlags(cdRemoteSetting);
}

// The index counts from 1 up to kMaxGPI and raises outside it.
std::string TBaseSASRemote::GetGPIOnCommand(int32_t iIndex) {
    TReadBracket lock(*this);
    return GPICommand(fGPIOnCommands, iIndex);
}

void TBaseSASRemote::SetGPIOnCommand(int32_t iIndex, const std::string& iValue) {
    TUpdateBracket bracket(*this);
    std::string& field = GPICommand(fGPIOnCommands, iIndex);
    if (field == iValue) return;
    field = iValue;
    AddChangeFlags(cdForceUpdate);
}

std::string TBaseSASRemote::GetGPIOffCommand(int32_t iIndex) {
    TReadBracket lock(*this);
    return GPICommand(fGPIOffCommands, iIndex);
}

void TBaseSASRemote::SetGPIOffCommand(int32_t iIndex, const std::string& iValue) {
    TUpdateBracket bracket(*this);
    std::string& field = GPICommand(fGPIOffCommands, iIndex);
    if (field == iValue) return;
    field = iValue;
    AddChangeFlags(cdForceUpdate);
}

TRef<IStrings> TBaseSASRemote::GetOtherSources() {
    TReadBracket lock(*this);
    return TStringsAdapter::CreateCopy(fOtherSources);
}

void TBaseSASRemote::SetOtherSources(IStrings* iValue) {
    TStringList lines;
    // The caller's list is read before the bracket is opened, so its code does not run under the
    // remote's lock. A null list counts as an empty one.
    if (iValue) lines.SetText(iValue->GetText());
    TUpdateBracket bracket(*this);
    if (lines.Entries() == fOtherSources.Entries()) return;
    fOtherSources = std::move(lines);
    AddChangeFlags(cdRemoteSetting);
}

// Passes any command byte and data on as given. The tables do not change here, only when the
// console reports something back.
void TBaseSASRemote::SendCommand(uint8_t iCommand, const std::string& iData) {
    SendFrame(iCommand, iData);
}

// Returns 0 for a source on no fader, where the sending operations raise.
uint8_t TBaseSASRemote::GetFader(const std::string& iSourceName) {
    TReadBracket lock(*this);
    return FindFader(iSourceName);
}

TRef<IStrings> TBaseSASRemote::GetAllSources() {
    TStringList all;
    {
        TReadBracket lock(*this);
        all = fOtherSources;
        // Adds each configured name once, after the other sources. Other sources "News" and "CD"
        // with players on "CD" and "Air" give three names, since "CD" is already there.
        for (const auto& playlist : fPlayers)
            for (const TSASPlayerConfig& player : playlist)
                if (!player.SourceName.empty() && all.IndexOf(player.SourceName) < 0) all.Add(player.SourceName);
    }
    all.SetSorted(true);
    return TStringsAdapter::CreateCopy(all);
}

// The sending operations resolve the fader under the lock and send after
// letting it go: the link's lock may be held by a thread waiting for ours.
void TBaseSASRemote::SetFaderInputGain(const std::string& iSourceName, int8_t iLevel) {
    const uint8_t fader = LockedFaderOfSource(iSourceName);
    // The signed level travels as its two's complement byte: -10 is sent as 0xF6. ProcessCommand
    // turns it back with the opposite cast.
    SendFrame(SAS_SET_FADER_INPUT_GAIN, Byte(fader) + Byte(static_cast<uint8_t>(iLevel)));
    // Asks for the value just set. The fader table is filled from the console's report only, so
    // without this request it would keep the old gain.
    SendFrame(SAS_GET_FADER_INPUT_GAIN, Byte(fader));
}

void TBaseSASRemote::SetFaderLevel(const std::string& iSourceName, int8_t iLevel, uint16_t iFadeTime) {
    const uint8_t fader = LockedFaderOfSource(iSourceName);
    // The fade time goes out high byte first: 1000 is 0x03E8 and is sent as 0x03, 0xE8.
    SendFrame(SAS_SET_FADER_LEVEL, Byte(fader) + Byte(static_cast<uint8_t>(iLevel)) + Byte(iFadeTime >> 8) +
                                       Byte(iFadeTime & 0xFF));
    // As with the gain, the stored level follows from the report this asks for, not from the value
    // sent.
    SendFrame(SAS_GET_FADER_LEVEL, Byte(fader));
}

// Only sends. A player with the PFL option is switched when the console reports prelisten itself.
void TBaseSASRemote::SetPrelisten1On(const std::string& iSourceName) {
    SendFrame(SAS_SET_PRELISTEN1_ON, Byte(LockedFaderOfSource(iSourceName)));
}

void TBaseSASRemote::SetPrelisten1Off(const std::string& iSourceName) {
    SendFrame(SAS_SET_PRELISTEN1_OFF, Byte(LockedFaderOfSource(iSourceName)));
}

void TBaseSASRemote::SetGPI(uint8_t iNumber, uint8_t iValue) {
    // Callers count GPIs from 1 and the console from 0, so GPI 5 is sent as 4. ProcessCommand adds
    // the 1 again for events coming in.
    SendFrame(SAS_SET_GPI, Byte(static_cast<uint8_t>(iNumber - 1)) + Byte(iValue));
}

void TBaseSASRemote::SetFaderStart(const std::string& iSourceName, uint8_t iStatus) {
    SendFrame(SAS_SET_FADER_START, Byte(LockedFaderOfSource(iSourceName)) + Byte(iStatus));
}

// Returns without waiting for an answer. The status arrives later as a SAS_FADERSTATUS frame, and
// GetFaderStatus reads what that frame stored.
void TBaseSASRemote::FetchFaderStatus(const std::string& iSourceName) {
    SendFrame(SAS_GET_FADERSTATUS, Byte(LockedFaderOfSource(iSourceName)));
}

// The last status reported, without asking the console. It is 0 until a first report has come in,
// and an unknown source raises.
uint8_t TBaseSASRemote::GetFaderStatus(const std::string& iSourceName) {
    TReadBracket lock(*this);
    return fFaders[FaderOfSource(iSourceName)].Status;
}

void TBaseSASRemote::FetchFaderLevel(const std::string& iSourceName) {
    SendFrame(SAS_GET_FADER_LEVEL, Byte(LockedFaderOfSource(iSourceName)));
}

// Reads the stored level only; FetchFaderLevel asks for a fresh one. 0 may simply mean that no
// level has been reported yet.
int8_t TBaseSASRemote::GetFaderLevel(const std::string& iSourceName) {
    TReadBracket lock(*this);
    return fFaders[FaderOfSource(iSourceName)].Level;
}

// --- the link ---------------------------------------------------------------------

void TBaseSASRemote::SendFrame(uint8_t iCommand, std::string_view iData) {
    // SendData raises when the link cannot take the bytes, and that reaches every caller. It may
    // also take the transport's socket lock, so the remote's lock must not be held here.
    SendData(BuildFrame(iCommand, iData));
}

void TBaseSASRemote::SendReset() {
    SendFrame(SAS_RESET, {});
}

// The name is padded to the fixed length of the frame's name field. The source counts as assigned
// only when SAS_SOURCE_SELECTED comes back with a fader.
void TBaseSASRemote::SelectSource(const std::string& iName) {
    SendFrame(SAS_SELECT_SOURCE, PaddedSourceName(iName));
}

void TBaseSASRemote::ClearFaders() {
    {
        TUpdateBracket bracket(*this);
        ClearFaderTable();
    }
    // The two locks are taken one after the other and never nested here, so emptying the tables
    // does not hold up the receiving thread while it cuts frames.
    std::lock_guard lock(fReceiveMutex);
    fReader.Clear();
}

std::string TBaseSASRemote::PendingBytes() {
    std::lock_guard lock(fReceiveMutex);
    return fReader.Pending();
}

void TBaseSASRemote::ResetConsole() {
    // The argument is evaluated before the other overload takes any lock, which keeps the engine
    // ahead of the remote in the lock order.
    ResetConsole(ReadEngineShape());
}

void TBaseSASRemote::ResetConsole(const TPlayerShape& iShape) {
    // Sent before anything is cleared: if the link refuses it, the exception leaves the tables as
    // they were.
    SendReset();
    // Names are copied under the lock and sent after it is released, because SelectSource writes
    // to the link.
    std::vector<std::string> names;
    {
        TUpdateBracket bracket(*this);
        ClearFaderTable();
        ApplyPlayerShape(iShape);
        for (const auto& playlist : fPlayers)
            for (const TSASPlayerConfig& player : playlist)
                if (!player.SourceName.empty()) names.push_back(player.SourceName);
        for (const TStringList::TEntry& entry : fOtherSources.Entries()) names.push_back(entry.Text);
    }
    {
        // Bytes left from before the reset are dropped before the first selection goes out.
        // Otherwise half an old frame could run together with the answers to the selections.
        std::lock_guard lock(fReceiveMutex);
        fReader.Clear();
    }
    for (const std::string& name : names) SelectSource(name);
}

void TBaseSASRemote::ReceiveData(std::string_view iBytes) {
    const TAnswered answered = AnswerFrames(iBytes, [this](const std::string& iAnswer) { SendData(iAnswer); });
    // Frames already answered are handled even when a later answer failed, because the console has
    // been told they arrived. The link's failure is raised only after that.
    HandleFrames(answered.Frames);
    if (answered.Failure) std::rethrow_exception(answered.Failure);
}

TBaseSASRemote::TAnswered TBaseSASRemote::AnswerFrames(std::string_view iBytes,
                                                       const std::function<void(const std::string&)>& iAnswer) {
    TAnswered answered;
    {
        std::lock_guard lock(fReceiveMutex);
        fReader.Append(iBytes);
    }
    for (;;) {
        std::optional<TFrame> frame;
        {
            // The mutex is held for cutting one frame and released before the answer is written,
            // so a slow link does not block ClearFaders or PendingBytes.
            std::lock_guard lock(fReceiveMutex);
            frame = fReader.Next();
        }
        if (!frame) break;
        try {
            // A damaged frame is answered with NAK and goes no further; only good ones are
            // collected for handling.
            iAnswer(std::string(1, frame->Good ? kACK : kNAK));
        } catch (...) {
            // The link is gone.
            answered.Failure = std::current_exception();
            // Leaves before the frame is added to the result, so a frame whose answer could not be
            // sent is not handled.
            break;
        }
        if (frame->Good) answered.Frames.push_back(std::move(*frame));
    }
    return answered;
}

void TBaseSASRemote::HandleFrames(const std::vector<TFrame>& iFrames) {
    std::exception_ptr failure;
    for (const TFrame& frame : iFrames) {
        try {
            ProcessCommand(frame.Command, frame.Data);
        } catch (...) {
            // Only the first failure is kept, and later frames still get their turn.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// Takes the counts from the table itself and does not call the engine, unlike ReadEngineShape.
TBaseSASRemote::TPlayerShape TBaseSASRemote::TableShape() {
    TReadBracket lock(*this);
    TPlayerShape shape;
    for (const auto& playlist : fPlayers) shape.push_back(static_cast<int>(playlist.size()));
    return shape;
}

void TBaseSASRemote::ProcessCommand(uint8_t iCommand, const std::string& iData) {
    // Announced before the tables are touched and for every command, including those the switch
    // below does not know or rejects for their length.
    NotifyWithData(kMsgSASCommand, {TVariant(static_cast<int32_t>(iCommand)), TVariant(iData)});
    // The cast keeps bytes from 0x80 up positive where char is signed, so they can index the 256
    // faders. There is no length check in here: each case tests the size of the data first.
    auto at = [&](size_t i) { return static_cast<uint8_t>(iData[i]); };
    TFrameEffects effects;
    {
        TUpdateBracket bracket(*this);
        switch (iCommand) {
            case SAS_FADERSTATUS:
                if (iData.size() != 2 || at(0) == 0 || at(1) == 0xFF) break;
                fFaders[at(0)].Status = at(1);
                // The status is stored in any case but announced only for a fader whose source is
                // known, since the message names the source.
                if (!fFaders[at(0)].SourceName.empty())
                    effects.Notes.push_back(
                        {kMsgSASFaderStatus, {TVariant(fFaders[at(0)].SourceName), TVariant(static_cast<int32_t>(at(1)))}});
                break;
            case SAS_SOURCE_SELECTED: {
                // Eight bytes of padded name followed by the fader: "CD1" with five spaces and a 5
                // puts CD1 on fader 5.
                if (iData.size() != 9) break;
                const std::string name = TrimmedSourceName(std::string_view(iData).substr(0, kSourceNameLength));
                const uint8_t fader = at(8);
                // The console reports fader 0 when it could not select the source. Nothing is
                // stored, which keeps 0 free to mean "no fader".
                if (fader == 0) {
                    effects.Log.push_back({lcError, fmt::sprintf(kSASErrorSelecting, name)});
                    break;
                }
                // A source moved to another fader leaves the old one.
                fSourceMap.SetValue(name, std::to_string(fader));
                fFaders[fader].SourceName = name;
                effects.Log.push_back({lcDebug, fmt::sprintf(kSASSourceAssigned, name, fader)});
                // The selection report carries neither level nor gain, so both are requested.
                // Their answers arrive as frames of their own and fill the entry.
                effects.Frames.push_back({SAS_GET_FADER_LEVEL, Byte(fader)});
                effects.Frames.push_back({SAS_GET_FADER_INPUT_GAIN, Byte(fader)});
                break;
            }
            case SAS_SOURCE_DESELECTED: {
                if (iData.size() != 1 || at(0) == 0) break;
                TSASFaderInfo& fader = fFaders[at(0)];
                // The map entry is found through the name held by the fader, so it has to go
                // before the fader's entry is reset below.
                if (!fader.SourceName.empty()) {
                    const int index = fSourceMap.IndexOfName(fader.SourceName);
                    if (index >= 0) fSourceMap.Delete(index);
                }
                fader = TSASFaderInfo{};
                break;
            }
            case SAS_SET_PRELISTEN1_ON:
            case SAS_SET_PRELISTEN1_OFF: {
                // The codes that switch prelisten when sent also report it when received.
                if (iData.size() != 1) break;
                const std::string name = fFaders[at(0)].SourceName;
                if (name.empty()) break;
                const bool on = iCommand == SAS_SET_PRELISTEN1_ON;
                const auto [playlist, player] = FindPlayer(name, 0);
                // The same option governs both directions: here the player follows the console,
                // and in HandleMessage the console follows the player.
                if (playlist >= 0 && fPlayers[playlist][player].Options.Contains(spoPFL)) {
                    effects.Player = {playlist, player};
                    effects.PFL = on;
                }
                // Announced for any source known on the fader, even when no player is configured
                // for it.
                effects.Notes.push_back({on ? kMsgSASPrelisten1On : kMsgSASPrelisten1Off, {TVariant(name)}});
                break;
            }
            case SAS_FADER_LEVEL:
                if (iData.size() == 2) fFaders[at(0)].Level = static_cast<int8_t>(at(1));
                break;
            case SAS_FADER_INPUT_GAIN:
                if (iData.size() == 2) fFaders[at(0)].InputGain = static_cast<int8_t>(at(1));
                break;
            case SAS_GPI_EVENT: {
                // The console counts GPIs from 0, while configuration, messages and commands count
                // from 1: byte 0 is GPI 1. Testing against kMaxGPI also keeps the index into the
                // command arrays in range.
                if (iData.size() != 2 || at(0) >= kMaxGPI) break;
                const int gpi = at(0) + 1;
                // Only the value 1 means on; every other value is handled as off.
                const bool on = at(1) == 1;
                const auto [playlist, player] = FindPlayer({}, gpi);
                if (playlist >= 0) {
                    effects.Player = {playlist, player};
                    // On starts the player. Off sends pause/stop when the player has the UsePause
                    // option and a plain stop otherwise.
                    effects.PlayerCommand =
                        on ? pcStart : fPlayers[playlist][player].Options.Contains(spoUsePause) ? pcPauseStop : pcStop;
                }
                effects.Notes.push_back({on ? kMsgSASGPIOn : kMsgSASGPIOff, {TVariant(static_cast<int32_t>(gpi))}});
                // The configured command is taken whether or not a player answers to this GPI.
                effects.Command = (on ? fGPIOnCommands : fGPIOffCommands)[gpi - 1];
                break;
            }
            default:
                break;
        }
    }
    // The bracket has closed by now, so players and commands may call back into the remote.
    RunEffects(effects);
}

// In the order the console's report asks for: log, answers, the player, the announcement, the command.
void TBaseSASRemote::RunEffects(TFrameEffects& ioEffects) {
    for (const auto& [category, text] : ioEffects.Log) SystemLog(category, text);
    // A failed send raises here and skips the remaining effects of this frame.
    for (const auto& [command, data] : ioEffects.Frames) SendFrame(command, data);
    if (ioEffects.Player.first >= 0) {
        // The table may name a player the engine does not have at the moment; the announcement and
        // the command still follow.
        if (const TRef<IPlayerControl> player = EnginePlayer(ioEffects.Player.first, ioEffects.Player.second)) {
            if (ioEffects.PFL) player->SetPFL(*ioEffects.PFL);
            if (ioEffects.PlayerCommand != pcNone) player->ExecutePlayerCommand(ioEffects.PlayerCommand);
        }
    }
    // The data is moved out, so a set of effects can be run only once.
    for (auto& [type, data] : ioEffects.Notes) NotifyWithData(type, std::move(data));
    ExecuteCommand(ioEffects.Command);
}

// --- messages, configuration, activation -------------------------------------------

void TBaseSASRemote::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseRemote::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    // The on-air window made the engine after the remotes were activated.
    if (type == kMsgSASSyncPlayers || type == kMsgInstanceStartup) {
        SyncPlayers();
        return;
    }
    const bool on = type == kMsgPlayerControlPFLOn;
    // PFL messages carry three values: the first must be 0 for the remote to follow, then come
    // playlist and player.
    if ((!on && type != kMsgPlayerControlPFLOff) || iMessage->GetDataCount() < 3) return;
    if (iMessage->GetData(0).AsInteger() != 0) return;
    uint8_t fader = 0;
    {
        TReadBracket lock(*this);
        // Kept at 64 bits until the range is checked, so an oversized number cannot wrap into a
        // valid index.
        const int64_t playlist = iMessage->GetData(1).AsInteger();
        const int64_t player = iMessage->GetData(2).AsInteger();
        if (playlist < 0 || playlist >= static_cast<int64_t>(fPlayers.size()) || player < 0 ||
            player >= static_cast<int64_t>(fPlayers[playlist].size()))
            return;
        const TSASPlayerConfig& entry = fPlayers[playlist][player];
        // A player still heard after the remote let it go is not followed.
        if (!entry.PlayerControl || !entry.Options.Contains(spoPFL)) return;
        fader = FindFader(entry.SourceName);
    }
    // The frame goes out after the lock is released. Fader 0 means that the console has not
    // assigned the source, so there is nothing to switch.
    if (fader != 0) SendFrame(on ? SAS_SET_PRELISTEN1_ON : SAS_SET_PRELISTEN1_OFF, Byte(fader));
}

void TBaseSASRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    fOtherSources.Clear();
    // The table needs the engine's shape before the loop runs, because only players that exist in
    // it are read.
    BuildPlayerTable();
    for (int i = 0; i < static_cast<int>(fPlayers.size()); ++i) {
        for (int j = 0; j < static_cast<int>(fPlayers[i].size()); ++j) {
            TSASPlayerConfig& player = fPlayers[i][j];
            player.SourceName = config.ReadString(iCategory, iSection, fmt::sprintf(kPlayerSourceNameKey, i, j), "");
            const int32_t gpi = config.ReadInteger(iCategory, iSection, fmt::sprintf(kPlayerGPIKey, i, j), 0);
            // Raises instead of narrowing: 256 would become 0 and silently turn the GPI off.
            if (gpi < 0 || gpi > 255) throw ERangeError(kRangeCheckError);
            player.GPI = static_cast<uint8_t>(gpi);
            player.Options = {};
            // A missing key counts as on, so a player with no stored options gets both.
            for (TSASPlayerOption option : {spoPFL, spoUsePause})
                if (config.ReadOnOff(iCategory, iSection,
                                     fmt::sprintf(kPlayerOptionKey, i, j, SASPlayerOptionName(option)), true))
                    player.Options.Include(option);
        }
    }
    // Reading ends at the first missing or empty entry: with OtherSource0, 1 and 3 stored, the
    // last is not read.
    for (int n = 0;; ++n) {
        const std::string source = config.ReadString(iCategory, iSection, fmt::sprintf(kOtherSourceKey, n), "");
        if (source.empty()) break;
        fOtherSources.Add(source);
    }
    for (int n = 1; n <= kMaxGPI; ++n) {
        fGPIOnCommands[n - 1] = config.ReadString(iCategory, iSection, fmt::sprintf(kGPIOnKey, n), "");
        fGPIOffCommands[n - 1] = config.ReadString(iCategory, iSection, fmt::sprintf(kGPIOffKey, n), "");
    }
}

void TBaseSASRemote::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    // Saved under the read lock: the table is written as it stands.
    for (int i = 0; i < static_cast<int>(fPlayers.size()); ++i) {
        for (int j = 0; j < static_cast<int>(fPlayers[i].size()); ++j) {
            const TSASPlayerConfig& player = fPlayers[i][j];
            if (!player.SourceName.empty())
                config.WriteString(iCategory, iSection, fmt::sprintf(kPlayerSourceNameKey, i, j), player.SourceName);
            if (player.GPI > 0) config.WriteInteger(iCategory, iSection, fmt::sprintf(kPlayerGPIKey, i, j), player.GPI);
            if (player.SourceName.empty() || player.GPI == 0) continue;
            // Options that are off are written too, since a missing key would be loaded as on.
            for (TSASPlayerOption option : {spoPFL, spoUsePause})
                config.WriteOnOff(iCategory, iSection, fmt::sprintf(kPlayerOptionKey, i, j, SASPlayerOptionName(option)),
                                  player.Options.Contains(option));
        }
    }
    // Numbered from 0 without gaps, as loading stops at the first missing number.
    for (int n = 0; n < fOtherSources.Count(); ++n)
        config.WriteString(iCategory, iSection, fmt::sprintf(kOtherSourceKey, n), fOtherSources.Item(n));
    for (int n = 1; n <= kMaxGPI; ++n) {
        // Empty commands are left out; a missing key loads as an empty command.
        if (!fGPIOnCommands[n - 1].empty())
            config.WriteString(iCategory, iSection, fmt::sprintf(kGPIOnKey, n), fGPIOnCommands[n - 1]);
        if (!fGPIOffCommands[n - 1].empty())
            config.WriteString(iCategory, iSection, fmt::sprintf(kGPIOffKey, n), fGPIOffCommands[n - 1]);
    }
}

void TBaseSASRemote::DoActivate() {
    TBaseRemote::DoActivate();
    // Activation runs under the remote's bracket (and under its list's), where
    // the engine and its players may not be taken: the remote's queue binds them.
    GetInstance()->GetMessageDispatcher()->PostMessage(GetMessageHandle(),
                                                       TBaseMessage::Create(kMsgSASSyncPlayers, GetObjectID()));
}

void TBaseSASRemote::DoDeactivate() {
    // Posts the same message as activation. SyncPlayers looks at the remote's state when it runs,
    // so after a quick off and on both messages act on the final state.
    TBaseRemote::DoDeactivate();
    GetInstance()->GetMessageDispatcher()->PostMessage(GetMessageHandle(),
                                                       TBaseMessage::Create(kMsgSASSyncPlayers, GetObjectID()));
}

// Works in three steps so that no player is called under the lock: decide under the lock, call the
// engine and its players without it, then store the results under the lock again.
void TBaseSASRemote::SyncPlayers() {
    struct TBinding {
        int Playlist, Player;
        TRef<IPlayerControl> Control;
    };
    std::vector<TBinding> wanted;
    std::vector<TRef<IPlayerControl>> release;
    {
        TUpdateBracket lock(*this);
        const bool bind = GetActive() && GetEnabled();
        for (int i = 0; i < static_cast<int>(fPlayers.size()); ++i) {
            for (int j = 0; j < static_cast<int>(fPlayers[i].size()); ++j) {
                TSASPlayerConfig& entry = fPlayers[i][j];
                if (!bind || entry.SourceName.empty()) {
                    if (entry.PlayerControl) release.push_back(std::move(entry.PlayerControl));
                } else if (!entry.PlayerControl) {
                    // Entries already bound are passed over, so running this again does not
                    // observe their players twice.
                    wanted.push_back({i, j, nullptr});
                }
            }
        }
    }
    // Comes before the engine is asked for, so players are let go even when there is no engine.
    for (const TRef<IPlayerControl>& player : release)
        player->RemoveObserver(GetMessageHandle());
    const TRef<IEngine> engine = GetInstance()->GetEngine();
    if (wanted.empty() || !engine) return;
    for (TBinding& binding : wanted) {
        // The engine may have fewer playlists now than when the table was shaped.
        if (binding.Playlist >= engine->GetPlaybackControlCount()) continue;
        binding.Control = engine->GetPlaybackControl(binding.Playlist)->GetPlayer(binding.Player);
        if (binding.Control) binding.Control->AddObserver(GetMessageHandle());
    }
    // The remote may have been switched off (or its table rebuilt) meanwhile:
    // what is not taken is let go again.
    {
        TUpdateBracket lock(*this);
        const bool bind = GetActive() && GetEnabled();
        for (TBinding& binding : wanted) {
            if (!binding.Control || !bind || binding.Playlist >= static_cast<int>(fPlayers.size()) ||
                binding.Player >= static_cast<int>(fPlayers[binding.Playlist].size()))
                continue;
            TSASPlayerConfig& entry = fPlayers[binding.Playlist][binding.Player];
            // Taken only if the entry is still free and still has a source. Moving the reference
            // empties the binding, which tells the loop below that this player is to stay
            // observed.
            if (!entry.PlayerControl && !entry.SourceName.empty()) entry.PlayerControl = std::move(binding.Control);
        }
    }
    for (const TBinding& binding : wanted)
        if (binding.Control) binding.Control->RemoveObserver(GetMessageHandle());
}

} // namespace korvandi
