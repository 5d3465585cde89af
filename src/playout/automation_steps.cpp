// The automation's steps inside the recalculation, as the automation planner
// decides them (automation_steps.h).

#include <fmt/printf.h>

#include <algorithm>

#include "audio/audio_source.h"
#include "core/base/date_time_format.h"
#include "core/base/system_log.h"
#include "core/config/remote_controller.h"
#include "playlist/items/silence_playlist_item.h"
#include "playout/automation_steps.h"
#include "playout/playback_control.h"

namespace korvandi {

namespace {

constexpr const char* kWaitTimeFormat = "hh:nn:ss.zzz";

// Every item type but weather reports (536870895).
constexpr TPlaylistItemTypes kAutomationItemTypes = TPlaylistItemTypes::FromMask(0x1FFFFFEF);

} // namespace

bool TAutomationSteps::ReleaseFinishedPlayers() {
    bool result = false;
    for (const TRef<TOrdinaryPlayerControl>& player : fControl.fPlayers) {
        if (!fControl.fAutomationPlanner.ReleasesPlayer(fControl.PlayerView(*player))) continue;
        fControl.SetItemState(player->GetItem(), pisHistory);
        player->DoStop();
        player->DoClose();
        result = true;
    }
    return result;
}

void TAutomationSteps::ForgetJump() {
    JumpItem.Reset();
    JumpStartAt = -1;
    JumpUnder = false;
}

bool TAutomationSteps::HandsOverBy(TDateTime iMoment) {
    return fControl.fAutomationPlanner.HandsOverBy(fControl.Snapshot(TPlaybackControl::TSnapshotParts::spPlayers), iMoment);
}

void TAutomationSteps::FadeOutOthers(const TRef<IPlaylistItem>& iItem) {
    if (!iItem || !iItem->GetOptions().Contains(pioFadeOutAll)) return;
    for (const TRef<TOrdinaryPlayerControl>& player : fControl.fPlayers)
        if (player->GetState() == psPlaying && player->GetItem() != iItem) player->FadeOut();
    fControl.fLiquidator->FadeOutAll();
}

void TAutomationSteps::AutomationAutoLoad() {
    TPlaybackControl::TItemFilter filter;
    filter.ExcludedStatus = {pisfOverflow};
    filter.ExcludedOptions = {pioSkipInAutomation};
    filter.Capabilities = {picPlayable};
    filter.Types = kAutomationItemTypes;
    for (int index :
         fControl.fAutomationPlanner.LoadAheadOrder(fControl.Snapshot(TPlaybackControl::TSnapshotParts::spPlayers), fControl.AutomationState())) {
        TOrdinaryPlayerControl& player = *fControl.fPlayers[static_cast<size_t>(index)];
        // The same player tries the next item while one fails.
        for (;;) {
            TRef<IPlaylistItem> item = fControl.FindNextItem(filter);
            if (!item) break;
            player.OpenWithSource(item, false, fControl.PrebufferedOf(item));
            if (player.GetState() != psError) break;
            SystemLog(lcWarning,
                      fmt::sprintf(kSkippingErroneousItem, item->GetTitle(), player.GetErrorMessage()));
            player.DoClose();
            fControl.SetItemState(item, pisHistory);
        }
    }
}

void TAutomationSteps::AutomationLoadLoop() {
    do {
        AutomationAutoLoad();
    } while (ReleaseFinishedPlayers());
}

bool TAutomationSteps::AutomationStep() {
    WaitUntil = -1;
    // A jump item that has left the running order (played, deleted) waits no more.
    if (JumpItem) {
        const int at = fControl.IndexOf(JumpItem);
        if (at < 0 || fControl.MetadataUnlocked(at).GetState() != pisNormal) ForgetJump();
    }
    bool result = false;
    // The fixed-time item a filler was put in for in this step.
    TRef<IPlaylistItem> fillerFor;
    for (;;) {
        TPlaybackSnapshot snapshot = fControl.Snapshot();
        snapshot.Playing = fControl.IsPlaying();
        const TDateTime now = fControl.GetInstance()->FakeNow();
        const TAutomationPass pass = fControl.fAutomationPlanner.Pass(snapshot, fControl.AutomationState(), now);
        if (pass.Move == TAutomationMove::amDone) return result;
        result = true;
        const int index = pass.Item;
        TRef<IPlaylistItem> candidate(index >= 0 ? &fControl.ItemUnlocked(index) : nullptr);
        switch (pass.Move) {
        case TAutomationMove::amDone:
        case TAutomationMove::amWaitForLoad:
        case TAutomationMove::amHold:
        case TAutomationMove::amWaitWithoutFiller:
            return false;
        case TAutomationMove::amRanEmpty:
            fControl.ReportRanEmpty();
            return false;
        case TAutomationMove::amWait:
            WaitUntil = pass.At;
            return false;
        case TAutomationMove::amSkip:
            if (pass.Holder >= 0) fControl.fPlayers[static_cast<size_t>(pass.Holder)]->DoClose();
            fControl.MetadataUnlocked(index).SetState(pisHistory);
            continue;
        case TAutomationMove::amBreak:
            fControl.fAutomationPlaying = false;
            FadeOutOthers(candidate);
            fControl.MetadataUnlocked(index).SetState(pisHistory);
            return true;
        case TAutomationMove::amCommand:
            if (TRef<IRemoteController> remote = fControl.GetInstance()->GetRemoteController())
                remote->ExecuteCommand(Supports<ICommandPlaylistItem>(candidate)->GetCommand());
            FadeOutOthers(candidate);
            fControl.MetadataUnlocked(index).SetState(pisHistory);
            continue;
        case TAutomationMove::amPassOver:
            fControl.MetadataUnlocked(index).SetState(pisHistory);
            continue;
        case TAutomationMove::amFiller: {
            fillerFor = candidate;
            SystemLog(lcDebug,
                      fmt::sprintf(kInfiniteWait,
                                   FormatDateTime(kWaitTimeFormat,
                                                  fControl.MetadataUnlocked(index).GetStartTime(sttCalculated)),
                                   FormatDateTime(kWaitTimeFormat, now)));
            TRef<IPlaylistItem> silence = CreateObject<TInfiniteSilencePlaylistItem>(fControl.GetInstance());
            fControl.Insert(index, silence);
            candidate = silence;
            // Inserting may have unloaded players.
            snapshot = fControl.Snapshot();
            break;
        }
        case TAutomationMove::amPlay:
            break;
        }

        // The player that takes it; what the player held sounds on in the liquidator.
        const TAutomationLoad load = fControl.fAutomationPlanner.ChoosePlayer(snapshot, fControl.AutomationState(), index);
        if (load.Player < 0) throw Exception(kDidNotFindPlayer);
        TOrdinaryPlayerControl* player = fControl.fPlayers[static_cast<size_t>(load.Player)].Get();
        if (load.Load) {
            if (TRef<IPlaylistItem> old = player->GetItem()) {
                if (load.RetireOld) fControl.SetItemState(old, pisHistory);
                if (load.Liquidate) fControl.fLiquidator->AddFromPlayer(TRef<IPlayerControl>(player));
            }
            player->DoClose();
            player->OpenWithSource(candidate, false, fControl.PrebufferedOf(candidate));
        }

        // Starting.
        const TAutomationStart start =
            fControl.fAutomationPlanner.Start(player->GetState(), pass.At, fControl.GetInstance()->FakeNow(),
                                     static_cast<bool>(Supports<IScheduledStartSource>(player->GetSource())));
        switch (start.Kind) {
        case TAutomationStartKind::askWaitForTime:
            WaitUntil = start.At;
            return false;
        case TAutomationStartKind::askStart: {
            if (!player->DoStart(start.At < 0 ? 0 : MicroTickCount() + start.DelayMicros)) return false;
            if (candidate == JumpItem) ForgetJump();
            // When it sounds: the scheduled moment, or now where the source could not wait for it.
            TDateTime startedAt = start.At;
            if (startedAt >= 0)
                if (TRef<ISourceControl> control = player->GetOnAirSourceControl())
                    startedAt = control->GetStartTime();
            fControl.MarkItemStarted(fControl.IndexOf(candidate), startedAt);
            FadeOutOthers(candidate);
            return true;
        }
        case TAutomationStartKind::askFailed:
            if (fillerFor && Supports<IInfiniteSilencePlaylistItem>(candidate)) NoFillerFor = fillerFor;
            SystemLog(lcWarning,
                      fmt::sprintf(kSkippingErroneousItem, candidate->GetTitle(), player->GetErrorMessage()));
            fControl.SetItemState(candidate, pisHistory);
            player->DoClose();
            continue;
        case TAutomationStartKind::askNotLoaded:
            // The next recalculation looks again.
            return false;
        }
    }
}

void TAutomationSteps::UpdateChainedStart() {
    const TAutomationState state = fControl.AutomationState();
    const TChainPlan plan =
        fControl.fAutomationPlanner.ArmsChains(state) ? fControl.fAutomationPlanner.Chain(fControl.Snapshot(), state) : TChainPlan{};
    TChainedStart want;
    TRef<IAudioSource> leaderSource, followerSource;
    if (plan.Follower >= 0) {
        leaderSource = fControl.fPlayers[static_cast<size_t>(plan.Leader)]->GetSource();
        followerSource = fControl.fPlayers[static_cast<size_t>(plan.Follower)]->GetSource();
        if (leaderSource && followerSource)
            want = {fControl.fPlayers[static_cast<size_t>(plan.Follower)].Get(), followerSource.Get(),
                    leaderSource.Get(), plan.At};
    }
    const bool same = want.Player == fChain.Player && want.Source == fChain.Source &&
                      want.Leader == fChain.Leader && want.At == fChain.At;
    if (same) return;
    if (fChain.Player && std::any_of(fControl.fPlayers.begin(), fControl.fPlayers.end(),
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
