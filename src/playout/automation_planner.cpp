#include "playout/automation_planner.h"

#include <algorithm>
#include <cmath>

#include "platform/day_constants.h"

namespace korvandi {

// The difference of two dates near today carries an error of about a
// nanosecond, so it is rounded to whole microseconds first: 2970 ms ahead
// must not read as 2971.
double WholeMsUntil(TDateTime iMoment, TDateTime iNow) {
    return std::ceil(static_cast<double>(std::llround((iMoment - iNow) * kMicrosecondsPerDay)) / 1000.0);
}

namespace {

// A fixed-time item this close waits for its moment; further ahead it waits
// behind an endless silence that the fixed-time jump ends.
constexpr double kShortWaitSeconds = 0.5;
// A hand-over this close after a fixed time counts as at it: the sums of
// start times and positions in days are exact to microseconds, not to frames.
constexpr double kHandOverToleranceMs = 1;

const TPlayerView& PlayerAt(const TPlaybackSnapshot& iSnapshot, int iPlayer) {
    return iSnapshot.Players[static_cast<size_t>(iPlayer)];
}

const TItemView& ItemAt(const TPlaybackSnapshot& iSnapshot, int iItem) {
    return iSnapshot.Item(iItem);
}

// Whether the item at iItem is the one named by its first place iFirst.
bool IsItem(const TPlaybackSnapshot& iSnapshot, int iItem, int iFirst) {
    return iItem >= 0 && iFirst >= 0 && iSnapshot.FirstOf(iItem) == iFirst;
}

bool WaitsForFixedTime(const TItemView& iItem) {
    return iItem.Status.Contains(pisfFixedStart) && iItem.Status.Contains(pisfFixedStartWait);
}

bool SkippedByAutomation(const TItemView& iItem) {
    return iItem.Status.Contains(pisfOverflow) || iItem.Options.Contains(pioSkipInAutomation);
}

// Seconds an item still plays in its player; 0 when it cannot be positioned.
TTimeValue RemainingTime(const TPlayerView& iPlayer) {
    if (!iPlayer.HasItem || !iPlayer.HasSource || !iPlayer.Cueable) return 0;
    return iPlayer.End - iPlayer.Position;
}

} // namespace

TAutomationPass TAutomationPlanner::Pass(const TPlaybackSnapshot& iSnapshot, const TAutomationState& iState,
                                         TDateTime iNow) const {
    const bool anyAutomationPlayer =
        std::any_of(iSnapshot.Players.begin(), iSnapshot.Players.end(),
                    [](const TPlayerView& iPlayer) { return iPlayer.Options.Contains(poUseInAutomation); });
    if (!anyAutomationPlayer || !iState.Playing || !(iState.JumpUnder || !iSnapshot.Playing) ||
        iSnapshot.Count() == 0)
        return {};
    // 1. A load still under way: its result comes back as a player change.
    for (const TPlayerView& player : iSnapshot.Players)
        if (player.State == psLoading) return {TAutomationMove::amWaitForLoad};

    // 2. The first waiting item that no player holds or that waits in an idle player.
    int index = -1;
    int holder = -1;
    for (int i = 0; i < iSnapshot.Count() && index < 0; ++i) {
        if (ItemAt(iSnapshot, i).State != pisNormal) continue;
        const int player = iSnapshot.HolderOf(i);
        if (player < 0 || IsOneOf(PlayerAt(iSnapshot, player).State, {psLoaded, psPaused})) {
            index = i;
            holder = player;
        }
    }
    const bool jumpItem = IsItem(iSnapshot, index, iState.JumpItem);
    // Under what plays only the jump item starts, nothing before it.
    if (iState.JumpUnder && !jumpItem && iSnapshot.Playing) return {TAutomationMove::amHold};
    // 9. Nothing left to play.
    if (index < 0) return {TAutomationMove::amRanEmpty};
    const TItemView& item = ItemAt(iSnapshot, index);

    // 3. Items automation skips.
    if (SkippedByAutomation(item)) return {TAutomationMove::amSkip, index, holder};

    // 4. Items that play nothing act by their kind.
    if (!item.Playable) {
        switch (item.Kind) {
        case TItemKind::ikBreak:
            return {TAutomationMove::amBreak, index, holder};
        case TItemKind::ikCommand:
            return {TAutomationMove::amCommand, index, holder};
        case TItemKind::ikOther:
            break;
        }
        return {TAutomationMove::amPassOver, index, holder};
    }

    // 5. A fixed start time to wait for. The item starts a lead time ahead,
    // scheduled for the frame of its time.
    TDateTime startAt = jumpItem ? iState.JumpStartAt : -1;
    if (!iState.ForceNext && WaitsForFixedTime(item)) {
        const double wait = (item.Start - iNow) * kSecondsPerDay;
        if (wait > 0 && wait < kShortWaitSeconds) {
            // The same sum as the update thread's test, so its wake-up
            // always finds the wait within the lead.
            const TDateTime wakeAt =
                item.Start - static_cast<double>(kFixedStartLeadMs) / kMillisecondsPerDay;
            // The lock is not held meanwhile.
            if (iNow < wakeAt) return {TAutomationMove::amWait, index, holder, wakeAt};
            startAt = item.Start;
        } else if (wait >= kShortWaitSeconds) {
            // A filler that could not play is not put in again for the
            // same item: it waits without one (the jump still starts it)
            // instead of the recalculation inserting fillers without end.
            if (IsItem(iSnapshot, index, iState.NoFillerFor))
                return {TAutomationMove::amWaitWithoutFiller, index, holder};
            return {TAutomationMove::amFiller, index, holder, startAt};
        }
    }
    return {TAutomationMove::amPlay, index, holder, startAt};
}

TAutomationLoad TAutomationPlanner::ChoosePlayer(const TPlaybackSnapshot& iSnapshot,
                                                 const TAutomationState& iState, int iItem) const {
    const int count = static_cast<int>(iSnapshot.Players.size());
    const int holder = iSnapshot.HolderOf(iItem);
    int player = holder;
    if (player < 0 && iState.AutomationPlayer >= 0 && iState.AutomationPlayer < count)
        player = iState.AutomationPlayer;
    for (int p = 0; player < 0 && p < count; ++p)
        if (PlayerAt(iSnapshot, p).Options.Contains(poUseInAutomation) &&
            PlayerAt(iSnapshot, p).State == psEmpty)
            player = p;
    if (player < 0) {
        // The player of the first item that is done or about to be.
        int best = -1;
        for (int p = 0; p < count; ++p) {
            const TPlayerView& view = PlayerAt(iSnapshot, p);
            if (!IsOneOf(view.State, {psFading, psEOF, psError, psPaused}) &&
                !(view.State == psPlaying && view.AfterStartNext))
                continue;
            if (view.Item >= 0 && (best < 0 || view.Item < best)) {
                best = view.Item;
                player = p;
            }
        }
    }
    if (player < 0) {
        // The player of the last item that waits.
        int best = -1;
        for (int p = 0; p < count; ++p) {
            const TPlayerView& view = PlayerAt(iSnapshot, p);
            if (!IsOneOf(view.State, {psLoaded, psPaused})) continue;
            if (view.Item > best) {
                best = view.Item;
                player = p;
            }
        }
    }
    TAutomationLoad result;
    result.Player = player;
    if (player < 0 || player == holder) return result;
    const TPlayerView& view = PlayerAt(iSnapshot, player);
    result.Load = true;
    result.RetireOld = view.HasItem && view.State != psLoaded;
    result.Liquidate = view.HasItem && IsOneOf(view.State, {psPlaying, psFading});
    return result;
}

TAutomationStart TAutomationPlanner::Start(TPlayerState iState, TDateTime iStartAt, TDateTime iNow,
                                           bool iSchedulable) const {
    if (iState == psError) return {TAutomationStartKind::askFailed};
    if (iState != psLoaded && iState != psPaused) return {TAutomationStartKind::askNotLoaded};
    const TDateTime startAt = iStartAt <= iNow ? -1 : iStartAt;
    if (startAt < 0) return {TAutomationStartKind::askStart};
    if (!iSchedulable) return {TAutomationStartKind::askWaitForTime, startAt};
    return {TAutomationStartKind::askStart, startAt,
            static_cast<uint64_t>(std::llround((startAt - iNow) * kMicrosecondsPerDay))};
}

bool TAutomationPlanner::ReleasesPlayer(const TPlayerView& iPlayer) const {
    return IsOneOf(iPlayer.State, {psEOF, psError, psStopped});
}

std::vector<int> TAutomationPlanner::PassedByJump(const TPlaybackSnapshot& iSnapshot, int iTarget) const {
    std::vector<int> result;
    for (int i = 0; i < iTarget && i < iSnapshot.Count(); ++i)
        if (ItemAt(iSnapshot, i).State != pisHistory) result.push_back(i);
    return result;
}

std::vector<int> TAutomationPlanner::LoadAheadOrder(const TPlaybackSnapshot& iSnapshot,
                                                    const TAutomationState& iState) const {
    std::vector<int> result;
    for (int p = 0, count = static_cast<int>(iSnapshot.Players.size()); p < count; ++p) {
        const TPlayerView& player = PlayerAt(iSnapshot, p);
        if (player.Options.Contains(poUseInAutomation) && player.State == psEmpty &&
            (iState.AutomationPlayer < 0 || iState.AutomationPlayer == p))
            result.push_back(p);
    }
    return result;
}

TFixedTimeStep TAutomationPlanner::FixedTimeStep(const TAutomationState& iState, const TFixedTime& iFixed,
                                                 TDateTime iNow) const {
    // The item that waited for its fixed time starts now, in the
    // recalculation; a jump this cycle would fade out what plays.
    if (iState.WaitUntil >= 0 && iNow >= iState.WaitUntil) return {TFixedTimeMove::ftmEndWait};
    if (!iState.On || !iFixed.Handle || !iFixed.HasItem) return {};
    // Jumped already, its start waits for the time (a source that cannot
    // schedule it): not again before then.
    if (iFixed.IsJumpItem && iNow < iFixed.Due) return {};
    if (iNow < iFixed.Due - static_cast<double>(kFixedStartLeadMs) / kMillisecondsPerDay) return {};
    return {TFixedTimeMove::ftmJump, iFixed.Due > iNow ? iFixed.Due : -1};
}

uint64_t TAutomationPlanner::WakeUpIn(const TAutomationState& iState, const TFixedTime& iFixed,
                                      TDateTime iNow) const {
    uint64_t result = kUpdateIdleMs;
    // A short fixed-time wait ends at its own moment, in assist too.
    if (iState.WaitUntil >= 0) {
        const double ms = WholeMsUntil(iState.WaitUntil, iNow);
        result = ms <= 0 ? 0 : std::min<uint64_t>(result, static_cast<uint64_t>(ms));
    }
    if (!iState.On || !iFixed.Handle || !iFixed.HasItem) return result;
    // The jump is made a lead time ahead, its start scheduled for the fixed time.
    const double ms = WholeMsUntil(iFixed.Due, iNow) - static_cast<double>(kFixedStartLeadMs);
    // Due already: the jump ran or failed this cycle; try again at the interval.
    if (ms <= 0) return std::min(result, kUpdateIntervalMs);
    return std::min<uint64_t>(result, static_cast<uint64_t>(ms));
}

bool TAutomationPlanner::HandsOverBy(const TPlaybackSnapshot& iSnapshot, TDateTime iMoment) const {
    for (const TPlayerView& player : iSnapshot.Players) {
        if (player.State != psPlaying || player.AfterStartNext) continue;
        if (!player.HasItem || !player.OnAir || !player.Cueable || player.Options.Contains(poHookMode) ||
            player.Options.Contains(poLoopAudio))
            return false;
        // Where it hands over: its start-next point, fade-out point or end.
        const TDateTime handOver = player.StartTime + (player.End - player.StartPosition) / kSecondsPerDay;
        if (handOver > iMoment + kHandOverToleranceMs / kMillisecondsPerDay) return false;
    }
    return true;
}

bool TAutomationPlanner::ArmsChains(const TAutomationState& iState) const {
    return iState.On && iState.Playing && !iState.ForceNext && iState.AutomationPlayer < 0;
}

TChainPlan TAutomationPlanner::Chain(const TPlaybackSnapshot& iSnapshot,
                                     const TAutomationState& iState) const {
    if (!ArmsChains(iState)) return {};
    // The one item whose hand-over starts the next.
    int leader = -1;
    for (int p = 0, count = static_cast<int>(iSnapshot.Players.size()); p < count; ++p) {
        const TPlayerView& player = PlayerAt(iSnapshot, p);
        if (player.State != psPlaying || player.AfterStartNext) continue;
        if (leader >= 0) return {};
        leader = p;
    }
    if (leader < 0) return {};
    const TPlayerView& playing = PlayerAt(iSnapshot, leader);
    if (!playing.HasItem || !playing.Cueable || playing.Options.Contains(poHookMode) ||
        playing.Options.Contains(poLoopAudio))
        return {};
    const TTimeValue at = playing.StartNext > 0 ? playing.StartNext : playing.End;
    // A fade or cue-out before it hands over by a message of its own.
    for (TTimeValue point : {playing.FadeOut, playing.CueOut})
        if (point > 0 && point < at) return {};
    // The item the automation starts next, waiting in a loaded player.
    for (int i = 0; i < iSnapshot.Count(); ++i) {
        const TItemView& next = ItemAt(iSnapshot, i);
        if (next.State != pisNormal) continue;
        const int follower = iSnapshot.HolderOf(i);
        if (follower < 0) return {};
        const TPlayerView& waiting = PlayerAt(iSnapshot, follower);
        if (follower == leader || waiting.State != psLoaded || !waiting.Options.Contains(poUseInAutomation) ||
            !next.Playable || SkippedByAutomation(next) || WaitsForFixedTime(next))
            return {};
        if (!playing.HasSource || !waiting.HasSource) return {};
        return {leader, follower, at};
    }
    return {};
}

bool TAutomationPlanner::EndsPFL(const TPlayerView& iPlayer) const {
    return iPlayer.PFL && !iPlayer.Options.Contains(poIndependentPFL);
}

TSwitchRelease TAutomationPlanner::SwitchRelease(const TPlayerView& iPlayer) const {
    if (iPlayer.HasItem && IsOneOf(iPlayer.State, {psEOF, psError})) return TSwitchRelease::srRetire;
    if (iPlayer.State == psLoaded) return TSwitchRelease::srClose;
    return TSwitchRelease::srKeep;
}

TAutomationSwitch TAutomationPlanner::Switch(const TPlaybackSnapshot& iSnapshot, bool iOn,
                                             bool iSinglePlayer) const {
    TAutomationSwitch result;
    const int count = static_cast<int>(iSnapshot.Players.size());
    for (int p = 0; iOn && p < count; ++p) {
        const TPlayerView& player = PlayerAt(iSnapshot, p);
        if (player.State != psPlaying) continue;
        result.Playing = true;
        if (iSinglePlayer &&
            (result.AutomationPlayer < 0 ||
             RemainingTime(player) > RemainingTime(PlayerAt(iSnapshot, result.AutomationPlayer))))
            result.AutomationPlayer = p;
    }
    for (int p = 0; iSinglePlayer && result.AutomationPlayer < 0 && p < count; ++p)
        if (PlayerAt(iSnapshot, p).Options.Contains(poUseInAutomation)) result.AutomationPlayer = p;
    return result;
}

} // namespace korvandi
