// Automation: switching the mode, the automation operations, the jump to an
// item, and the steps the recalculation runs in automation (releasing
// finished players, starting the next item, keeping players loaded).

#include <fmt/printf.h>

#include <algorithm>

#include "audio/audio_source.h"
#include "core/base/date_time_format.h"
#include "core/base/system_log.h"
#include "core/config/remote_controller.h"
#include "playlist/items/silence_playlist_item.h"
#include "playout/playback_control.h"

namespace korvandi {

namespace {

constexpr const char* kWaitTimeFormat = "hh:nn:ss.zzz";

// Every item type but weather reports (536870895).
constexpr TPlaylistItemTypes kAutomationItemTypes = TPlaylistItemTypes::FromMask(0x1FFFFFEF);

} // namespace

// --- the mode and the operations ---------------------------------------------------

void TPlaybackControl::SetAutomation(bool iValue) {
    TUpdateBracket bracket(*this);
    const TPlaybackControlOptions options = GetOptions();
    if (!options.Contains(plcoAllowAutomation) || iValue == GetAutomation()) return;
    fAutomation.store(iValue, std::memory_order_release);
    fWaitUntil = -1;
    ForgetJump();
    fNoFillerFor.Reset();
    for (const TRef<TOrdinaryPlayerControl>& held : fPlayers) {
        TOrdinaryPlayerControl& player = *held;
        if (fAutomationPlanner.EndsPFL(PlayerView(player))) player.SwitchPFL(false);
        // In automation every item fades out by itself at its fade-out point.
        player.SetAutoFadeOut(iValue);
        switch (fAutomationPlanner.SwitchRelease(PlayerView(player))) {
        case TSwitchRelease::srRetire: {
            TRef<IPlaylistItem> item = player.GetItem();
            if (player.GetState() == psError)
                SystemLog(lcWarning,
                          fmt::sprintf(kSkippingErroneousItem, item->GetSummary(), player.GetErrorMessage()));
            SetItemState(item, pisHistory);
            player.DoClose();
            break;
        }
        case TSwitchRelease::srClose:
            player.DoClose();
            break;
        case TSwitchRelease::srKeep:
            break;
        }
    }
    // Automation carries on from what plays.
    const TAutomationSwitch change = fAutomationPlanner.Switch(Snapshot(TSnapshotParts::spPlayers), iValue,
                                                               options.Contains(plcoAutomationSinglePlayer));
    fAutomationPlaying = change.Playing;
    fAutomationPlayer = change.AutomationPlayer;
    AddChangeFlags(cdPCAutomation);
    NotifyWithData(iValue ? kMsgPlaybackControlAutomationOn : kMsgPlaybackControlAutomationOff,
                   {TVariant(fIndex)});
}

void TPlaybackControl::AutomationPlay() {
    TUpdateBracket bracket(*this);
    if (!GetAutomation()) return;
    fAutomationPlaying = true;
    AddChangeFlags(cdPCAutomationPlaying);
}

void TPlaybackControl::AutomationStop() {
    TUpdateBracket bracket(*this);
    if (!GetAutomation()) return;
    fAutomationPlaying = false;
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers)
        if (player->GetState() == psPlaying) player->FadeOut();
    fLiquidator->FadeOutAll();
    AddChangeFlags(cdPCAutomationPlaying);
}

void TPlaybackControl::AutomationNext() {
    TUpdateBracket bracket(*this);
    if (!GetAutomation()) return;
    AutomationStop();
    fAutomationPlaying = true;
}

void TPlaybackControl::AutomationForceNext() {
    TUpdateBracket bracket(*this);
    fForceNext = true;
    AutomationNext();
}

void TPlaybackControl::AutomationBreak() {
    TUpdateBracket bracket(*this);
    fAutomationPlaying = false;
}

void TPlaybackControl::AutomationJump(const TRef<IPlaylistItem>& iItem) {
    JumpToItem(iItem, false);
}

void TPlaybackControl::AutomationJumpSoft(const TRef<IPlaylistItem>& iItem) {
    JumpToItem(iItem, true);
}

void TPlaybackControl::JumpToItem(const TRef<IPlaylistItem>& iItem, bool iSoft) {
    TUpdateBracket bracket(*this);
    if (!GetAutomation()) return;
    const int index = iItem ? IndexOf(iItem) : -1;
    if (index < 0) throw Exception(kAutomationJumpInvalidItem);
    for (int passed : fAutomationPlanner.PassedByJump(Snapshot(TSnapshotParts::spItems), index))
        RetireItem(passed);
    if (!iSoft) AutomationNext();
}

// --- steps -------------------------------------------------------------------------

bool TPlaybackControl::ReleaseFinishedPlayers() {
    bool result = false;
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers) {
        if (!fAutomationPlanner.ReleasesPlayer(PlayerView(*player))) continue;
        SetItemState(player->GetItem(), pisHistory);
        player->DoStop();
        player->DoClose();
        result = true;
    }
    return result;
}

void TPlaybackControl::ForgetJump() {
    fJumpItem.Reset();
    fJumpStartAt = -1;
    fJumpUnder = false;
}

bool TPlaybackControl::HandsOverBy(TDateTime iMoment) {
    return fAutomationPlanner.HandsOverBy(Snapshot(TSnapshotParts::spPlayers), iMoment);
}

void TPlaybackControl::FadeOutOthers(const TRef<IPlaylistItem>& iItem) {
    if (!iItem || !iItem->GetOptions().Contains(pioFadeOutAll)) return;
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers)
        if (player->GetState() == psPlaying && player->GetItem() != iItem) player->FadeOut();
    fLiquidator->FadeOutAll();
}

void TPlaybackControl::AutomationAutoLoad() {
    TItemFilter filter;
    filter.ExcludedStatus = {pisfOverflow};
    filter.ExcludedOptions = {pioSkipInAutomation};
    filter.Capabilities = {picPlayable};
    filter.Types = kAutomationItemTypes;
    for (int index :
         fAutomationPlanner.LoadAheadOrder(Snapshot(TSnapshotParts::spPlayers), AutomationState())) {
        TOrdinaryPlayerControl& player = *fPlayers[static_cast<size_t>(index)];
        // The same player tries the next item while one fails.
        for (;;) {
            TRef<IPlaylistItem> item = FindNextItem(filter);
            if (!item) break;
            player.OpenWithSource(item, false, PrebufferedOf(item));
            if (player.GetState() != psError) break;
            SystemLog(lcWarning,
                      fmt::sprintf(kSkippingErroneousItem, item->GetTitle(), player.GetErrorMessage()));
            player.DoClose();
            SetItemState(item, pisHistory);
        }
    }
}

void TPlaybackControl::AutomationLoadLoop() {
    do {
        AutomationAutoLoad();
    } while (ReleaseFinishedPlayers());
}

bool TPlaybackControl::AutomationStep() {
    fWaitUntil = -1;
    // A jump item that has left the running order (played, deleted) waits no more.
    if (fJumpItem) {
        const int at = IndexOf(fJumpItem);
        if (at < 0 || MetadataUnlocked(at).GetState() != pisNormal) ForgetJump();
    }
    bool result = false;
    // The fixed-time item a filler was put in for in this step.
    TRef<IPlaylistItem> fillerFor;
    for (;;) {
        TPlaybackSnapshot snapshot = Snapshot();
        snapshot.Playing = IsPlaying();
        const TDateTime now = GetInstance()->FakeNow();
        const TAutomationPass pass = fAutomationPlanner.Pass(snapshot, AutomationState(), now);
        if (pass.Move == TAutomationMove::amDone) return result;
        result = true;
        const int index = pass.Item;
        TRef<IPlaylistItem> candidate(index >= 0 ? &ItemUnlocked(index) : nullptr);
        switch (pass.Move) {
        case TAutomationMove::amDone:
        case TAutomationMove::amWaitForLoad:
        case TAutomationMove::amHold:
        case TAutomationMove::amWaitWithoutFiller:
            return false;
        case TAutomationMove::amRanEmpty:
            ReportRanEmpty();
            return false;
        case TAutomationMove::amWait:
            fWaitUntil = pass.At;
            return false;
        case TAutomationMove::amSkip:
            if (pass.Holder >= 0) fPlayers[static_cast<size_t>(pass.Holder)]->DoClose();
            MetadataUnlocked(index).SetState(pisHistory);
            continue;
        case TAutomationMove::amBreak:
            fAutomationPlaying = false;
            FadeOutOthers(candidate);
            MetadataUnlocked(index).SetState(pisHistory);
            return true;
        case TAutomationMove::amCommand:
            if (TRef<IRemoteController> remote = GetInstance()->GetRemoteController())
                remote->ExecuteCommand(Supports<ICommandPlaylistItem>(candidate)->GetCommand());
            FadeOutOthers(candidate);
            MetadataUnlocked(index).SetState(pisHistory);
            continue;
        case TAutomationMove::amPassOver:
            MetadataUnlocked(index).SetState(pisHistory);
            continue;
        case TAutomationMove::amFiller: {
            fillerFor = candidate;
            SystemLog(lcDebug,
                      fmt::sprintf(kInfiniteWait,
                                   FormatDateTime(kWaitTimeFormat,
                                                  MetadataUnlocked(index).GetStartTime(sttCalculated)),
                                   FormatDateTime(kWaitTimeFormat, now)));
            TRef<IPlaylistItem> silence = CreateObject<TInfiniteSilencePlaylistItem>(GetInstance());
            Insert(index, silence);
            candidate = silence;
            // Inserting may have unloaded players.
            snapshot = Snapshot();
            break;
        }
        case TAutomationMove::amPlay:
            break;
        }

        // The player that takes it; what the player held sounds on in the liquidator.
        const TAutomationLoad load = fAutomationPlanner.ChoosePlayer(snapshot, AutomationState(), index);
        if (load.Player < 0) throw Exception(kDidNotFindPlayer);
        TOrdinaryPlayerControl* player = fPlayers[static_cast<size_t>(load.Player)].Get();
        if (load.Load) {
            if (TRef<IPlaylistItem> old = player->GetItem()) {
                if (load.RetireOld) SetItemState(old, pisHistory);
                if (load.Liquidate) fLiquidator->AddFromPlayer(TRef<IPlayerControl>(player));
            }
            player->DoClose();
            player->OpenWithSource(candidate, false, PrebufferedOf(candidate));
        }

        // Starting.
        const TAutomationStart start =
            fAutomationPlanner.Start(player->GetState(), pass.At, GetInstance()->FakeNow(),
                                     static_cast<bool>(Supports<IScheduledStartSource>(player->GetSource())));
        switch (start.Kind) {
        case TAutomationStartKind::askWaitForTime:
            fWaitUntil = start.At;
            return false;
        case TAutomationStartKind::askStart: {
            if (!player->DoStart(start.At < 0 ? 0 : MicroTickCount() + start.DelayMicros)) return false;
            if (candidate == fJumpItem) ForgetJump();
            // When it sounds: the scheduled moment, or now where the source could not wait for it.
            TDateTime startedAt = start.At;
            if (startedAt >= 0)
                if (TRef<ISourceControl> control = player->GetOnAirSourceControl())
                    startedAt = control->GetStartTime();
            MarkItemStarted(IndexOf(candidate), startedAt);
            FadeOutOthers(candidate);
            return true;
        }
        case TAutomationStartKind::askFailed:
            if (fillerFor && Supports<IInfiniteSilencePlaylistItem>(candidate)) fNoFillerFor = fillerFor;
            SystemLog(lcWarning,
                      fmt::sprintf(kSkippingErroneousItem, candidate->GetTitle(), player->GetErrorMessage()));
            SetItemState(candidate, pisHistory);
            player->DoClose();
            continue;
        case TAutomationStartKind::askNotLoaded:
            // The next recalculation looks again.
            return false;
        }
    }
}

void TPlaybackControl::UpdateChainedStart() {
    const TAutomationState state = AutomationState();
    const TChainPlan plan =
        fAutomationPlanner.ArmsChains(state) ? fAutomationPlanner.Chain(Snapshot(), state) : TChainPlan{};
    TChainedStart want;
    TRef<IAudioSource> leaderSource, followerSource;
    if (plan.Follower >= 0) {
        leaderSource = fPlayers[static_cast<size_t>(plan.Leader)]->GetSource();
        followerSource = fPlayers[static_cast<size_t>(plan.Follower)]->GetSource();
        if (leaderSource && followerSource)
            want = {fPlayers[static_cast<size_t>(plan.Follower)].Get(), followerSource.Get(),
                    leaderSource.Get(), plan.At};
    }
    const bool same = want.Player == fChain.Player && want.Source == fChain.Source &&
                      want.Leader == fChain.Leader && want.At == fChain.At;
    if (same) return;
    if (fChain.Player && std::any_of(fPlayers.begin(), fPlayers.end(),
                                     [&](const auto& p) { return p.Get() == fChain.Player; })) {
        TRef<IAudioSource> armed = fChain.Player->GetSource();
        if (armed.Get() == fChain.Source)
            if (TRef<IChainedStart> chained = Supports<IChainedStart>(armed)) chained->CancelStartAfter();
    }
    fChain = {};
    if (!want.Player) return;
    if (TRef<IChainedStart> chained = Supports<IChainedStart>(followerSource))
        if (chained->StartAfter(leaderSource, want.At)) fChain = want;
}

} // namespace korvandi
