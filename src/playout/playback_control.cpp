#include "playout/playback_control.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <fmt/printf.h>

#include "core/base/system_log.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/config/remote_controller.h"
#include "core/instance/audio_device_config.h"
#include "core/instance/standard_action_list.h"
#include "core/object/base_message.h"
#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/platform.h"

namespace korvandi {

namespace {

inline constexpr const char* kKeyMaxHistoryCount = "MaxHistoryCount";
inline constexpr const char* kKeyGracePeriod = "GracePeriod";
inline constexpr const char* kKeyPlayerCount = "PlayerCount";
inline constexpr const char* kUpdateThreadName = "TPlaybackControl UpdateThread %d";
// To the object's own queue: run the "playlist empty" action list there,
// outside the bracket that found the list empty.
inline constexpr const char* kMsgRunPlaylistEmpty = "PLAYBACKCONTROL_RUNPLAYLISTEMPTY";
// To the object's own queue: the end of a burst of changes.
inline constexpr const char* kMsgRecalculate = "PLAYBACKCONTROL_RECALCULATE";
inline constexpr const char* kFileReadThreadName = "PlaylistRead %d";
// Live backtiming moves the start times on once a second.
inline constexpr uint64_t kLiveBacktimingMs = 1000;

// Playlist message threads run just below normal priority, so the audio and
// dispatch threads win over a long recalculation.
void LowerCurrentThreadPriority() {
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    LowerThreadPriority(1);
}

// A message of the playback control to its own queue, behind what is there.
void PostToSelf(TPlaybackControl& iControl, const char* iType) {
    iControl.GetInstance()->GetMessageDispatcher()->PostMessage(iControl.GetMessageHandle(),
                                                                TBaseMessage::Create(iType, 0));
}

// The same once the DispatchThread has delivered what waits for it: the
// players' own messages (an item's end among them) that came while a long
// bracket held the lock they share take it before the next such bracket.
void PostToSelfAfterDeliveries(TPlaybackControl& iControl, const char* iType) {
    IMessageDispatcher* dispatcher = iControl.GetInstance()->GetMessageDispatcher();
    dispatcher->RunOnDispatchThread([dispatcher, handle = iControl.GetMessageHandle(), type = std::string(iType)] {
        dispatcher->PostMessage(handle, TBaseMessage::Create(type, 0));
    });
}

} // namespace

const TClassInfo TPlaybackControl::ClassInfo =
    TClassInfo::Of<TPlaybackControl>("TPlaybackControl").Queue(TQueueKind::qkThread);

TPlaybackControl::TPlaybackControl(const TCreateArgs& iArgs)
    : TBasePlaybackControl(iArgs), fLiquidator(std::make_unique<TSourceLiquidator>(GetInstance())) {
    fLink->Owner.store(this, std::memory_order_release);
}

TPlaybackControl::~TPlaybackControl() = default;

TRef<TPlaybackControl> TPlaybackControl::Create(const TRef<IInstanceData>& iInstance, int iIndex) {
    TRef<TPlaybackControl> result = CreateObject<TPlaybackControl>(iInstance);
    result->Setup(iIndex);
    return result;
}

void TPlaybackControl::Setup(int iIndex) {
    {
        TUpdateBracket bracket(*this);
        fIndex = iIndex;
        fCommandParser = TPlaybackCommandParser(iIndex);
        if (IFactory* factory = GetInstance()->GetFactory()) {
            fRecycleCollector = factory->CreateTemporaryPlaylist();
        }
        fLastCorrection = GetInstance()->GetTimeCorrection();
        LoadConfig();
    }
    if (TRef<IRemoteController> remote = GetInstance()->GetRemoteController()) {
        fRemoteHandle = GetMessageHandle();
        remote->AddObserver(fRemoteHandle);
    }
    SetupEventList();
    fFileReader = std::make_unique<TPlaylistFileReader>(
        GetInstance(), fmt::sprintf(kFileReadThreadName, iIndex),
        [dispatcher = GetInstance()->GetMessageDispatcher(), handle = GetMessageHandle()] {
            dispatcher->PostMessage(handle, TBaseMessage::Create(kMsgFileRead, 0));
        });
    fUpdateThread = std::make_unique<TSimpleThread>(
        true, [this] { UpdateLoop(); }, fmt::sprintf(kUpdateThreadName, iIndex), "TPlaybackControl");
    fUpdateThread->Start();
}

void TPlaybackControl::LoadConfig() {
    TPlaybackControlOptions options = kDefaultPlaybackControlOptions;
    int playerCount = kDefaultPlayerCount;
    if (TRef<IConfiguration> config = GetInstance()->GetConfig()) {
        const std::string section = fmt::sprintf(kPlaylistSectionFormat, fIndex);
        options = ReadPlaybackControlOptions(*config, ccMain, section, kDefaultPlaybackControlOptions);
        fMaxHistoryCount = config->ReadInteger(ccMain, section, kKeyMaxHistoryCount, 0);
        fGracePeriod = config->ReadInteger(ccMain, section, kKeyGracePeriod, 0);
        playerCount = config->ReadInteger(ccMain, section, kKeyPlayerCount, kDefaultPlayerCount);
    }
    fOptions.store(options.Mask(), std::memory_order_release);
    SetPlayerCount(playerCount);
}

void TPlaybackControl::BeforeDestruction() {
    // From here on the hooks and the threads leave the object alone.
    StopFileReads();
    StopPrebuffering();
    StopThread(fUpdateThread);
    Clear();
    if (fRemoteHandle)
        if (TRef<IRemoteController> remote = GetInstance()->GetRemoteController())
            remote->RemoveObserver(fRemoteHandle);
    fLiquidator.reset();
    std::vector<TRef<TOrdinaryPlayerControl>> players;
    {
        TUpdateBracket bracket(*this);
        fLink->Owner.store(nullptr, std::memory_order_release);
        RemovePlayers(0);
        players.swap(fPlayers);
    }
    // Players go outside the lock: their queues wait for the dispatch thread.
    players.clear();
    if (fEventList) fEventList->RemoveObserver(GetMessageHandle());
    fEventList.Reset();
    TBasePlaybackControl::BeforeDestruction();
}

void TPlaybackControl::CancelFileReads() {
    if (fFileReader) fFileReader->Cancel();
}

void TPlaybackControl::StopFileReads() {
    if (fFileReader) fFileReader->Stop();
}

// --- players ---------------------------------------------------------------

int TPlaybackControl::GetPlayerCount() {
    TReadLock lock(*GetLock());
    return static_cast<int>(fPlayers.size());
}

void TPlaybackControl::RemovePlayers(int iFrom) {
    for (size_t i = static_cast<size_t>(iFrom); i < fPlayers.size(); ++i)
        fPlayers[i]->RemoveObserver(GetMessageHandle());
}

TPlaybackControl* TPlaybackControl::OwnerOf(const std::shared_ptr<TOwnerLink>& iLink,
                                            TPlayerControl& iPlayer) {
    TPlaybackControl* owner = iLink->Owner.load(std::memory_order_acquire);
    if (!owner) return nullptr;
    for (const TRef<TOrdinaryPlayerControl>& player : owner->fPlayers)
        if (player.Get() == &iPlayer) return owner;
    return nullptr;
}

void TPlaybackControl::SetPlayerCount(int iValue) {
    iValue = std::max(iValue, 0);
    std::vector<TRef<TOrdinaryPlayerControl>> removed;
    {
        TUpdateBracket bracket(*this);
        const int count = static_cast<int>(fPlayers.size());
        if (iValue == count) return;
        if (iValue < count) {
            RemovePlayers(iValue);
            removed.assign(fPlayers.begin() + iValue, fPlayers.end());
            fPlayers.resize(static_cast<size_t>(iValue));
        }
        for (int i = count; i < iValue; ++i) {
            TRef<TOrdinaryPlayerControl> player =
                TOrdinaryPlayerControl::Create(GetInstance(), GetLock(), i, fIndex);
            // The handlers hold the lock the player shares with us while
            // they look for their owner, so neither a removed player nor
            // one that outlives the playlist reaches into it.
            player->SetOnCommand([link = fLink](TPlayerControl& p, TPlayerCommand c) {
                TUpdateBracket bracket(p);
                if (TPlaybackControl* owner = OwnerOf(link, p)) owner->DoPlayerCommand(p, c);
            });
            player->SetOnCanOpen(
                [link = fLink](TPlayerControl& p, const TRef<IPlaylistItem>& item, bool& accept) {
                    TUpdateBracket bracket(p);
                    if (TPlaybackControl* owner = OwnerOf(link, p)) owner->DoPlayerCanOpen(p, item, accept);
                });
            player->SetOnOpen([link = fLink](TPlayerControl& p, const TRef<IPlaylistItem>& item,
                                             const TRef<ISourceControl>& control) {
                TUpdateBracket bracket(p);
                if (TPlaybackControl* owner = OwnerOf(link, p)) owner->DoPlayerOpen(p, item, control);
            });
            player->AddObserver(GetMessageHandle());
            fPlayers.push_back(player);
        }
        AddChangeFlags(cdPCPlayerCount);
    }
    removed.clear();
}

TRef<IPlaylistPlayerControl> TPlaybackControl::GetPlayer(int iIndex) {
    TReadLock lock(*GetLock());
    if (iIndex < 0 || iIndex >= static_cast<int>(fPlayers.size()))
        throw ERangeError(fmt::sprintf(kPlayerIndexOutOfRange, iIndex));
    return fPlayers[static_cast<size_t>(iIndex)];
}

int TPlaybackControl::PlayerOfItemUnlocked(const IPlaylistItem* iItem) const {
    if (!iItem) return -1;
    for (size_t i = 0; i < fPlayers.size(); ++i)
        if (fPlayers[i]->ItemUnderLock() == iItem) return static_cast<int>(i);
    return -1;
}

int TPlaybackControl::GetPlayerOfItem(const TRef<IPlaylistItem>& iItem) {
    TReadLock lock(*GetLock());
    return PlayerOfItemUnlocked(iItem.Get());
}

bool TPlaybackControl::IsPlaying() {
    TReadLock lock(*GetLock());
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers)
        if (player->GetState() == psPlaying && !player->IsAfterStartNext()) return true;
    return false;
}

void TPlaybackControl::GetItemPlaybackState(int iIndex, TPlaybackState& oState, int& oPlayerIndex,
                                            TTimeValue& oPosition) {
    TReadLock lock(*GetLock());
    oPlayerIndex = PlayerOfItemUnlocked(&ItemUnlocked(iIndex));
    oState = pbsNone;
    oPosition = -1;
    if (oPlayerIndex < 0) return;
    TOrdinaryPlayerControl& player = *fPlayers[static_cast<size_t>(oPlayerIndex)];
    switch (player.GetState()) {
    case psLoaded:
    case psStopped:
        oState = pbsBuffered;
        break;
    case psPlaying:
        oState = pbsPlaying;
        break;
    case psPaused:
        oState = pbsPaused;
        break;
    case psFading:
        oState = pbsFading;
        break;
    case psEOF:
        oState = pbsEOF;
        break;
    case psError:
        oState = pbsError;
        break;
    default:
        break;
    }
    if (TRef<IAudioSource> source = player.GetSource(); source && source->IsCueable())
        oPosition = source->GetPosition();
}

void TPlaybackControl::ReleaseBackgroundSources() {
    TUpdateBracket bracket(*this);
    fLiquidator->Clear();
}

void TPlaybackControl::SetOptions(TPlaybackControlOptions iValue) {
    TUpdateBracket bracket(*this);
    fOptions.store(iValue.Mask(), std::memory_order_release);
    AddChangeFlags(cdPCOptions);
}

TRef<ISourceControl> TPlaybackControl::CreateSourceControl(const TRef<IPlaylistItem>& iItem) {
    int player = 0;
    int index = 0;
    {
        TReadLock lock(*GetLock());
        if (GetAutomation() && fAutomationPlayer >= 0) player = fAutomationPlayer;
        index = fIndex;
    }
    TRef<IAudioDeviceConfig> devices = DeviceConfigOf(*GetInstance());
    return TOnAirSourceControl::Create(GetInstance(), iItem,
                                       devices->BuildDevice(ptOrdinaryPlayer, index, player, 0, false),
                                       devices->BuildRegionDevices(ptOrdinaryPlayer, index, player, false));
}

// --- running empty ---------------------------------------------------------

void TPlaybackControl::ReportRanEmpty() {
    TUpdateBracket bracket(*this);
    if (fRanEmpty) return;
    SystemLog(lcWarning, fmt::sprintf(kPlaylistRanEmpty, fIndex));
    fRanEmpty = true;
    NotifyWithData(kMsgPlaybackControlPlaylistEmpty, {TVariant(fIndex)});
    // Handed to the message thread when the outermost bracket closes: an
    // action may lock another playlist, which must not happen under ours.
    fPlaylistEmptyPending = true;
    if (!fRecalculating) Invalidate();
}

void TPlaybackControl::RunPlaylistEmptyActions() {
    try {
        if (TRef<IActionList> actions = LoadStandardActionList(*GetInstance(), salPlaylistEmpty))
            actions->ExecuteAsync(fIndex, 0);
    } catch (const std::exception& e) {
        SystemLogError(e.what());
    }
}

// --- recalculation and threads -----------------------------------------------

void TPlaybackControl::IncUpdateState() {
    if (BeingDestroyed()) {
        TBasePlaybackControl::IncUpdateState();
        return;
    }
    if (fDeferral.Defer([this] { PostToSelf(*this, kMsgRecalculate); })) return;
    // The playlist's own pass first: the steps read the start times it sets.
    TBasePlaybackControl::IncUpdateState();
    fRecalculating = true;
    try {
        Recalculate();
    } catch (...) {
        fRecalculating = false;
        throw;
    }
    fRecalculating = false;
    if (fPlaylistEmptyPending) {
        fPlaylistEmptyPending = false;
        PostToSelf(*this, kMsgRunPlaylistEmpty);
    }
    // The update thread may have to wake sooner for a new next fixed time.
    if (fUpdateThread && !fUpdateThread->IsCurrentThread()) fUpdateThread->WakeUp();
}

uint64_t TPlaybackControl::UpdateWaitMs() {
    TReadLock lock(*GetLock());
    uint64_t wait = fAutomationPlanner.WakeUpIn(AutomationState(), FixedTime(), GetInstance()->FakeNow());
    if (GetOptions().Contains(plcoLiveBacktiming)) {
        const uint64_t now = Clock().Ticks();
        const uint64_t next = fNextBacktiming.load(std::memory_order_relaxed);
        wait = std::min(wait, next > now ? next - now : 0);
    }
    return wait;
}

void TPlaybackControl::UpdateLoop() {
    while (!fUpdateThread->Terminated()) {
        // A recalculation that fails when this bracket closes must not end
        // the thread (nor the program): it is logged, the next cycle goes on.
        try {
            TUpdateBracket bracket(*this);
            const TDateTime correction = GetInstance()->GetTimeCorrection();
            const TPlaybackControlOptions options = GetOptions();
            if (correction != fLastCorrection) {
                fLastCorrection = correction;
                Invalidate();
            } else {
                const TDateTime now = GetInstance()->FakeNow();
                const TFixedTime fixed = FixedTime();
                const TFixedTimeStep step = fAutomationPlanner.FixedTimeStep(AutomationState(), fixed, now);
                if (step.Move == TFixedTimeMove::ftmEndWait) {
                    // The item that waited for its fixed time starts now, in
                    // the recalculation.
                    fAutomationSteps.WaitUntil = -1;
                    Invalidate();
                } else if (step.Move == TFixedTimeMove::ftmJump) {
                    JumpToFixedTime(fixed.Due, step.At);
                }
            }
            if (options.Contains(plcoLiveBacktiming)) {
                const uint64_t now = Clock().Ticks();
                const uint64_t next = fNextBacktiming.load(std::memory_order_relaxed);
                if (now >= next) {
                    // The first pass with the option only sets the beat.
                    if (next != 0) Invalidate();
                    fNextBacktiming.store(now + kLiveBacktimingMs, std::memory_order_relaxed);
                }
            } else {
                fNextBacktiming.store(0, std::memory_order_relaxed);
            }
        } catch (const std::exception& e) {
            SystemLogError(e.what());
        } catch (...) {
            SystemLogError(kUnknownError);
        }
        fUpdateThread->Sleep(UpdateWaitMs());
    }
}

void TPlaybackControl::JumpToFixedTime(TDateTime iDue, TDateTime iStartAt) {
    std::string failure;
    try {
        // The recalculation starts the item scheduled for its time. When
        // what plays hands over by then, automation would start it there
        // anyway: it starts under what plays and nothing is cut (an outro
        // plays on under it). Otherwise what plays fades from here.
        TRef<IPlaylistItem> fixed = GetNextFixItem();
        fAutomationSteps.JumpItem = fixed;
        fAutomationSteps.JumpStartAt = iStartAt;
        fAutomationSteps.JumpUnder = fAutomationSteps.HandsOverBy(iDue);
        JumpToItem(fixed, fAutomationSteps.JumpUnder);
        if (fAutomationSteps.JumpUnder && !fAutomationPlaying) {
            // The jump starts automation again, as a cutting one does.
            fAutomationPlaying = true;
            AddChangeFlags(cdPCAutomationPlaying);
        }
        Invalidate();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = kUnknownError;
    }
    if (!failure.empty()) {
        // The next cycle tries again while the conditions hold.
        fAutomationSteps.ForgetJump();
        SystemLogError(failure);
    }
}

void TPlaybackControl::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    LowerCurrentThreadPriority();
    const std::string type = iMessage->GetMessageType();
    // The recalculation put off for a burst of changes runs before any
    // message but those that tell of a change (recalculation_deferral.h).
    const bool change = type == kMsgPlayerControlChange || type == kMsgPlayerControlStateChange ||
                        type == kMsgPlayerControlStart || type == kMsgPlayerControlStop || type == kMsgChange ||
                        type == kMsgMetadataChange;
    if (!change && fDeferral.TakeDue(type == kMsgRecalculate)) {
        TUpdateBracket bracket(*this);
        Invalidate();
    }
    if (type == kMsgRecalculate) return;
    if (type == kMsgRunPlaylistEmpty) {
        RunPlaylistEmptyActions();
        return;
    }
    // The finished file reads join outside the bracket; the rest of a huge
    // one after what came meanwhile, the players' messages among it.
    if (type == kMsgFileRead) {
        if (!fFileReader->JoinFinished(*this)) PostToSelfAfterDeliveries(*this, kMsgFileRead);
        return;
    }
    // Commands take the bracket themselves: those that read files do so
    // before they lock the playlist and its players.
    if (type == kMsgExecute) {
        if (iMessage->GetDataCount() > 0) ExecuteCommand(iMessage->GetData(0).AsString());
        return;
    }
    // An event's actions are copied for the action runner outside the
    // bracket: the runner holds the copy while its actions take the playlist.
    if (type == kMsgEventListEvent) {
        RunEvent(iMessage);
        return;
    }
    std::optional<TRecalculationDeferral::TScope> deferring;
    if (change) deferring.emplace(fDeferral);
    TUpdateBracket bracket(*this);
    if (type == kMsgPlayerControlChange)
        Invalidate();
    else
        TBasePlaybackControl::HandleMessage(iMessage);
}

// --- backtiming ----------------------------------------------------------------

TItemPlayerInfo TPlaybackControl::GetItemPlayerInfo(int iIndex) {
    const int index = PlayerOfItemUnlocked(&ItemUnlocked(iIndex));
    return index < 0 ? TItemPlayerInfo{} : PlayerInfo(*fPlayers[static_cast<size_t>(index)]);
}

TItemPlayerInfo TPlaybackControl::PlayerInfo(TOrdinaryPlayerControl& iPlayer) {
    TItemPlayerInfo info;
    // The pass runs under the write lock, which the players share.
    const TPlayerState state = iPlayer.GetState();
    if (state == psLoaded) fAutomationSteps.ChainedStartSounds(iPlayer, info);
    if (state != psPlaying && state != psFading) return info;
    info.InPlayer = true;
    if (TRef<IAudioSource> source = iPlayer.GetSource(); source && source->IsCueable())
        info.Position = source->GetPosition();
    if (TRef<ISourceControl> control = iPlayer.GetOnAirSourceControl()) {
        info.StartPosition = control->GetStartPosition();
        info.StartTime = control->GetStartTime();
    }
    return info;
}

std::vector<TPlayerBacktimingKey> TPlaybackControl::GetPlayersBacktimingKey() {
    std::vector<TPlayerBacktimingKey> key;
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers) {
        const TItemPlayerInfo info = PlayerInfo(*player);
        key.push_back({player->ItemUnderLock(), info.InPlayer, info.StartPosition});
    }
    return key;
}

TBacktimingOptions TPlaybackControl::GetBacktimingOptions() {
    const TPlaybackControlOptions options = GetOptions();
    TBacktimingOptions result;
    if (options.Contains(plcoFixedTimeWaitHard)) result.Include(btoWaitHard);
    if (options.Contains(plcoFixedTimeWaitSoft)) result.Include(btoWaitSoft);
    if (options.Contains(plcoLiveBacktiming)) result.Include(btoLive);
    return result;
}

TDateTime TPlaybackControl::GetBacktimingReferenceTime() {
    // Without live backtiming the pass starts from the playlist's base time.
    return GetOptions().Contains(plcoLiveBacktiming) ? GetInstance()->FakeNow()
                                                     : TBasePlaybackControl::GetBacktimingReferenceTime();
}

} // namespace korvandi
