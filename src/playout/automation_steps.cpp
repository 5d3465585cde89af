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

// The item is marked played before DoStop and DoClose, while the player can still name it. The
// result tells AutomationLoadLoop whether players came free, which earns another loading round.
bool TAutomationSteps::ReleaseFinishedPlayers() {
    bool result = false;
    for (const TRef<TOrdinaryPlayerControl>& player : fLinks.Players) {
        if (!fLinks.Planner.ReleasesPlayer(fLinks.PlayerView(*player))) continue;
        fLinks.SetItemState(player->GetItem(), pisHistory);
        player->DoStop();
        player->DoClose();
        result = true;
    }
    return result;
}

// The three fields are reset together: a start time or JumpUnder left behind would otherwise apply
// to the next jump item.
void TAutomationSteps::ForgetJump() {
    JumpItem.Reset();
    JumpStartAt = -1;
    JumpUnder = false;
}

// The answer rests on the players alone, so the snapshot leaves the list items out.
bool TAutomationSteps::HandsOverBy(TDateTime iMoment) {
    return fLinks.Planner.HandsOverBy(fLinks.Snapshot(TSnapshotParts::spPlayers), iMoment);
}

// A null item or one without pioFadeOutAll changes nothing. The player holding iItem is spared, so
// this can be called after its start without fading the new item itself.
void TAutomationSteps::FadeOutOthers(const TRef<IPlaylistItem>& iItem) {
    if (!iItem || !iItem->GetOptions().Contains(pioFadeOutAll)) return;
    for (const TRef<TOrdinaryPlayerControl>& player : fLinks.Players)
        if (player->GetState() == psPlaying && player->GetItem() != iItem) player->FadeOut();
    fLinks.Liquidator->FadeOutAll();
}

// The planner names the empty players once, from a snapshot taken before the first load. Each of
// them then opens the first item the filter admits.
void TAutomationSteps::AutomationAutoLoad() {
    TItemFilter filter;
    filter.ExcludedStatus = {pisfOverflow};
    filter.ExcludedOptions = {pioSkipInAutomation};
    filter.Capabilities = {picPlayable};
    filter.Types = kAutomationItemTypes;
    for (int index :
         fLinks.Planner.LoadAheadOrder(fLinks.Snapshot(TSnapshotParts::spPlayers), fLinks.AutomationState())) {
        TOrdinaryPlayerControl& player = *fLinks.Players[static_cast<size_t>(index)];
        // The same player tries the next item while one fails.
        for (;;) {
            // The filter leaves AdmitPlayed false, so an item that failed and was marked
            // pisHistory below is not found again. This is what moves the loop on and ends it.
            TRef<IPlaylistItem> item = fLinks.FindNextItem(filter);
            if (!item) break;
            player.OpenWithSource(item, false, fLinks.PrebufferedOf(item));
            // Any state but psError ends the tries for this player, a load still in progress
            // included.
            if (player.GetState() != psError) break;
            SystemLog(lcWarning,
                      fmt::sprintf(kSkippingErroneousItem, item->GetTitle(), player.GetErrorMessage()));
            player.DoClose();
            fLinks.SetItemState(item, pisHistory);
        }
    }
}

// Releasing a player empties it for another item, so loading runs again after each release and
// ends with the round that releases nobody.
void TAutomationSteps::AutomationLoadLoop() {
    do {
        AutomationAutoLoad();
    } while (ReleaseFinishedPlayers());
}

// Each pass asks the planner afresh and carries out one move. Moves that dispose of an item mark
// it played and go round again, so the next pass meets a different item; a start, a break or a
// wait ends the step. With amDone the result tells whether an earlier pass did anything.
bool TAutomationSteps::AutomationStep() {
    // A wait holds for one step: it is dropped here and set again below if the planner still asks
    // for it.
    WaitUntil = -1;
    // A jump item that has left the running order (played, deleted) waits no more.
    if (JumpItem) {
        // The index is tested first because Metadata needs a valid place, and IndexOf gives a
        // negative one for an item no longer listed.
        const int at = fLinks.Control.IndexOf(JumpItem);
        if (at < 0 || fLinks.Metadata(at).GetState() != pisNormal) ForgetJump();
    }
    bool result = false;
    // The fixed-time item a filler was put in for in this step.
    TRef<IPlaylistItem> fillerFor;
    for (;;) {
        // Taken anew in each pass, since the one before may have closed players, changed item
        // states or inserted a filler.
        TPlaybackSnapshot snapshot = fLinks.Snapshot(TSnapshotParts::spAll);
        snapshot.Playing = fLinks.Control.IsPlaying();
        const TDateTime now = fLinks.Control.GetInstance()->FakeNow();
        const TAutomationPass pass = fLinks.Planner.Pass(snapshot, fLinks.AutomationState(), now);
        if (pass.Move == TAutomationMove::amDone) return result;
        result = true;
        const int index = pass.Item;
        // The reference keeps naming the item when an insertion shifts the indexes; moves without
        // an item (-1) leave it null.
        TRef<IPlaylistItem> candidate(index >= 0 ? &fLinks.Item(index) : nullptr);
        switch (pass.Move) {
        case TAutomationMove::amDone:
        case TAutomationMove::amWaitForLoad:
        case TAutomationMove::amHold:
        case TAutomationMove::amWaitWithoutFiller:
            return false;
        case TAutomationMove::amRanEmpty:
            fLinks.ReportRanEmpty();
            return false;
        case TAutomationMove::amWait:
            WaitUntil = pass.At;
            return false;
        case TAutomationMove::amSkip:
            if (pass.Holder >= 0) fLinks.Players[static_cast<size_t>(pass.Holder)]->DoClose();
            fLinks.Metadata(index).SetState(pisHistory);
            continue;
        case TAutomationMove::amBreak:
            fLinks.AutomationPlaying = false;
            FadeOutOthers(candidate);
            fLinks.Metadata(index).SetState(pisHistory);
            return true;
        case TAutomationMove::amCommand:
            // Without a remote controller the command is not run, yet the item is still marked
            // played below, so the list does not stall on it.
            if (TRef<IRemoteController> remote = fLinks.Control.GetInstance()->GetRemoteController())
                remote->ExecuteCommand(Supports<ICommandPlaylistItem>(candidate)->GetCommand());
            FadeOutOthers(candidate);
            fLinks.Metadata(index).SetState(pisHistory);
            continue;
        case TAutomationMove::amPassOver:
            fLinks.Metadata(index).SetState(pisHistory);
            continue;
        case TAutomationMove::amFiller: {
            // Remembered for the case that the silence fails to load, when candidate no longer
            // names the waiting item.
            fillerFor = candidate;
            SystemLog(lcDebug,
                      fmt::sprintf(kInfiniteWait,
                                   FormatDateTime(kWaitTimeFormat,
                                                  fLinks.Metadata(index).GetStartTime(sttCalculated)),
                                   FormatDateTime(kWaitTimeFormat, now)));
            TRef<IPlaylistItem> silence = CreateObject<TInfiniteSilencePlaylistItem>(fLinks.Control.GetInstance());
            // The silence takes over the index and the waiting item moves down: with the item at
            // 4, the silence becomes 4 and the item 5. ChoosePlayer below therefore gets the
            // silence under the same index, and the start time had to be logged before.
            fLinks.Control.Insert(index, silence);
            candidate = silence;
            // Inserting may have unloaded players.
            snapshot = fLinks.Snapshot(TSnapshotParts::spAll);
            break;
        }
        case TAutomationMove::amPlay:
            break;
        }

        // The player that takes it; what the player held sounds on in the liquidator.
        const TAutomationLoad load = fLinks.Planner.ChoosePlayer(snapshot, fLinks.AutomationState(), index);
        if (load.Player < 0) throw Exception(kDidNotFindPlayer);
        TOrdinaryPlayerControl* player = fLinks.Players[static_cast<size_t>(load.Player)].Get();
        if (load.Load) {
            // The old item is marked and its sound passed on before DoClose, as the player must
            // still hold both at that point.
            if (TRef<IPlaylistItem> old = player->GetItem()) {
                if (load.RetireOld) fLinks.SetItemState(old, pisHistory);
                if (load.Liquidate) fLinks.Liquidator->AddFromPlayer(TRef<IPlayerControl>(player));
            }
            player->DoClose();
            player->OpenWithSource(candidate, false, fLinks.PrebufferedOf(candidate));
        }

        // Starting.
        const TAutomationStart start =
            fLinks.Planner.Start(player->GetState(), pass.At, fLinks.Control.GetInstance()->FakeNow(),
                                     static_cast<bool>(Supports<IScheduledStartSource>(player->GetSource())));
        // Start was given a fresh FakeNow instead of the pass's now, because opening the item may
        // have taken time that DelayMicros must not include.
        switch (start.Kind) {
        case TAutomationStartKind::askWaitForTime:
            WaitUntil = start.At;
            return false;
        case TAutomationStartKind::askStart: {
            // A gapless start that fired already started it when the item before handed over.
            TItemPlayerInfo chained;
            const bool sounded = ChainedStartSounds(*player, chained);
            // DoStart takes 0 for at once, otherwise an absolute tick: with DelayMicros at 30000
            // the item is due at the current MicroTickCount plus 30000.
            if (!player->DoStart(start.At < 0 ? 0 : MicroTickCount() + start.DelayMicros)) return false;
            if (candidate == JumpItem) ForgetJump();
            // When it sounds: the scheduled moment, or now where the source could not wait for it.
            TDateTime startedAt = start.At;
            if (TRef<ISourceControl> control = player->GetOnAirSourceControl(); control && sounded) {
                control->SoundedSince(chained.StartTime, chained.StartPosition);
                startedAt = chained.StartTime;
            } else if (startedAt >= 0 && control) {
                startedAt = control->GetStartTime();
            }
            fLinks.MarkItemStarted(fLinks.Control.IndexOf(candidate), startedAt);
            FadeOutOthers(candidate);
            return true;
        }
        case TAutomationStartKind::askFailed:
            // With NoFillerFor set the planner can answer amWaitWithoutFiller in the next pass;
            // otherwise it would put in one failing silence after another.
            if (fillerFor && Supports<IInfiniteSilencePlaylistItem>(candidate)) NoFillerFor = fillerFor;
            SystemLog(lcWarning,
                      fmt::sprintf(kSkippingErroneousItem, candidate->GetTitle(), player->GetErrorMessage()));
            fLinks.SetItemState(candidate, pisHistory);
            player->DoClose();
            continue;
        case TAutomationStartKind::askNotLoaded:
            // The next recalculation looks again.
            return false;
        }
    }
}

// Works out the wanted start, compares it with the armed one, and on a difference cancels the old
// before arming the new. An empty plan leaves want empty, which disarms.
void TAutomationSteps::UpdateChainedStart() {
    const TAutomationState state = fLinks.AutomationState();
    const TChainPlan plan =
        fLinks.Planner.ArmsChains(state) ? fLinks.Planner.Chain(fLinks.Snapshot(TSnapshotParts::spAll), state) : TChainPlan{};
    TChainedStart want;
    TRef<IAudioSource> leaderSource, followerSource;
    if (plan.Follower >= 0) {
        leaderSource = fLinks.Players[static_cast<size_t>(plan.Leader)]->GetSource();
        followerSource = fLinks.Players[static_cast<size_t>(plan.Follower)]->GetSource();
        if (leaderSource && followerSource) {
            const TPlayerView leader = fLinks.PlayerView(*fLinks.Players[static_cast<size_t>(plan.Leader)]);
            // The hand-over time counts from where the leader began: started at position 5 with At
            // at 65, it comes 60 seconds after StartTime, divided by kSecondsPerDay to give days.
            // A leader not on air gives -1.
            want = {fLinks.Players[static_cast<size_t>(plan.Follower)].Get(), followerSource.Get(),
                    leaderSource.Get(), plan.At,
                    leader.OnAir ? leader.StartTime + (plan.At - leader.StartPosition) / kSecondsPerDay : -1,
                    followerSource->GetPosition()};
        }
    }
    // HandOverAt and From are left out of the comparison: they may shift while the same start
    // stays armed, and are then just refreshed.
    const bool same = want.Player == fChain.Player && want.Source == fChain.Source &&
                      want.Leader == fChain.Leader && want.At == fChain.At;
    if (same) {
        fChain.HandOverAt = want.HandOverAt;
        fChain.From = want.From;
        return;
    }
    // fChain.Player is a bare pointer, so it is looked up among the current players before it is
    // used. The source is compared as well, since the player may have opened another item since.
    if (fChain.Player && std::any_of(fLinks.Players.begin(), fLinks.Players.end(),
                                     [&](const auto& p) { return p.Get() == fChain.Player; })) {
        TRef<IAudioSource> armed = fChain.Player->GetSource();
        if (armed.Get() == fChain.Source)
            if (TRef<IChainedStart> chained = Supports<IChainedStart>(armed)) chained->CancelStartAfter();
    }
    // Cleared before arming, so a follower that cannot chain or a refused StartAfter leaves
    // nothing recorded and the next call tries again.
    fChain = {};
    if (!want.Player) return;
    if (TRef<IChainedStart> chained = Supports<IChainedStart>(followerSource))
        if (chained->StartAfter(leaderSource, want.At)) fChain = want;
}

// With an unknown hand-over time the answer is false even if the start fired, as StartTime could
// not be told. ioInfo is written only when the result is true.
bool TAutomationSteps::ChainedStartSounds(TOrdinaryPlayerControl& iPlayer, TItemPlayerInfo& ioInfo) {
    if (fChain.Player != &iPlayer || fChain.HandOverAt < 0) return false;
    TRef<IAudioSource> source = iPlayer.GetSource();
    TRef<IChainedStart> chained = Supports<IChainedStart>(source);
    if (source.Get() != fChain.Source || !chained || !chained->StartedByChain()) return false;
    ioInfo.InPlayer = true;
    ioInfo.Sounding = true;
    ioInfo.Position = source->GetPosition();
    ioInfo.StartPosition = fChain.From;
    ioInfo.StartTime = fChain.HandOverAt;
    return true;
}

} // namespace korvandi
