#pragma once

// What automation does, decided from a snapshot of the list and the players,
// the playback control's automation fields and the time: each pass of the
// automation step (what to start next, a fixed-time wait, a filler or a
// skip), the player that takes the item and how it starts, the fixed-time
// jump of the update thread and when that thread wakes, whether what plays
// hands over by a moment, the armed gapless start, which players are done,
// what a jump passes, and what switching the mode does to the players and
// which one a single-player playlist uses. The playback control carries the
// decisions out under its bracket.

#include <cstdint>
#include <vector>

#include "playout/playback_snapshot.h"

namespace korvandi {

inline constexpr uint64_t kUpdateIntervalMs = 100;
// The longest the update thread sleeps with no step ahead: time corrections
// and steps of the system's clock come without a message.
inline constexpr uint64_t kUpdateIdleMs = 1000;

// Milliseconds from iNow until iMoment, rounded up (0 or less when passed).
double WholeMsUntil(TDateTime iMoment, TDateTime iNow);
// How long before a fixed start time the update thread wakes to start the
// item, scheduled for the exact frame of its time. It covers the thread's
// wake-up delay and one card block for the command to reach the renderer
// before that frame (10 ms on the null card, 5-20 ms on sound cards). Timed
// waits measured on a busy 8-core machine (load 5-6) woke a median 0.14 ms
// late and 99 % of them within 20 ms (38 ms at worst measured); when the
// wake-up comes later than the lead the item starts at once, as it did
// without a lead. Only the silence before a fixed-time item, or a jump's
// fade, begins this much earlier.
inline constexpr uint64_t kFixedStartLeadMs = 30;

// The playback control's automation fields. Items are named by their first
// place in the list; times are FakeNow days.
struct TAutomationState {
    // The mode, and whether automation plays.
    bool On = false;
    bool Playing = false;
    // The next start ignores a fixed-time wait.
    bool ForceNext = false;
    // The one player automation uses, -1 for any.
    int AutomationPlayer = -1;
    // When a short fixed-time wait ends; -1 for none.
    TDateTime WaitUntil = -1;
    // The fixed-time item the update thread jumped to (-1: none), the moment
    // it starts (-1: at once), and whether it starts under what plays.
    int JumpItem = -1;
    TDateTime JumpStartAt = -1;
    bool JumpUnder = false;
    // The fixed-time item whose endless silence could not play; -1 for none.
    int NoFillerFor = -1;
};

// The next fixed-time item as the playlist's backtiming pass found it.
struct TFixedTime {
    // The fixed-time jump is on (plcoHandleFixedTime).
    bool Handle = false;
    // There is a next fixed item, and it is the jump item.
    bool HasItem = false;
    bool IsJumpItem = false;
    // Its time (FakeNow days).
    TDateTime Due = -1;
};

enum class TAutomationMove : uint8_t {
    // The step's condition does not hold (automation stopped, something
    // plays, no automation player, an empty list): it ends with what it did.
    amDone,
    // A player is loading: the step waits for its result.
    amWaitForLoad,
    // The jump item starts under what plays, and nothing before it.
    amHold,
    // Nothing left to play.
    amRanEmpty,
    // Item is skipped: its Holder (if any) is closed, it is marked played.
    amSkip,
    // Item is a break: automation stops, it fades out the others when it
    // says so, and is marked played; the step ends.
    amBreak,
    // Item is a command: it runs, fades out the others when it says so,
    // and is marked played.
    amCommand,
    // Item plays nothing: it is marked played.
    amPassOver,
    // Item waits for its fixed time: the update thread wakes At.
    amWait,
    // Item waits for its fixed time without the filler that could not play.
    amWaitWithoutFiller,
    // Item waits for its fixed time behind an endless silence, inserted at
    // its place, which starts in its stead (At as for amPlay).
    amFiller,
    // Item starts, scheduled for At (-1: at once).
    amPlay,
};

struct TAutomationPass {
    TAutomationMove Move = TAutomationMove::amDone;
    int Item = -1;
    // The player holding Item, -1 for none.
    int Holder = -1;
    TDateTime At = -1;

    bool operator==(const TAutomationPass&) const = default;
};

// The player that takes the item.
struct TAutomationLoad {
    // -1: no player can take it.
    int Player = -1;
    // The player does not hold the item yet: it is closed and loads it.
    bool Load = false;
    // What the player holds is marked played (an item waiting unplayed in
    // it stays in the running order), and when it still sounds it passes to
    // the liquidator.
    bool RetireOld = false;
    bool Liquidate = false;

    bool operator==(const TAutomationLoad&) const = default;
};

enum class TAutomationStartKind : uint8_t {
    // The player starts, at once or scheduled.
    askStart,
    // Its source cannot wait for the moment: it starts when the update
    // thread wakes then.
    askWaitForTime,
    // The load failed: the item is skipped.
    askFailed,
    // Not loaded yet: the next recalculation looks again.
    askNotLoaded,
};

struct TAutomationStart {
    TAutomationStartKind Kind = TAutomationStartKind::askNotLoaded;
    // When it sounds (FakeNow days), -1 for at once; for askWaitForTime the
    // moment the update thread wakes.
    TDateTime At = -1;
    // How far ahead of now the scheduled start lies.
    uint64_t DelayMicros = 0;

    bool operator==(const TAutomationStart&) const = default;
};

// The fixed-time step of the update thread.
enum class TFixedTimeMove : uint8_t {
    ftmNone,
    // The short wait is over: the recalculation starts the item.
    ftmEndWait,
    // The jump to the next fixed item, which starts at At (-1: at once).
    ftmJump,
};

struct TFixedTimeStep {
    TFixedTimeMove Move = TFixedTimeMove::ftmNone;
    TDateTime At = -1;

    bool operator==(const TFixedTimeStep&) const = default;
};

// The gapless start to arm: the follower's source starts where the
// leader's item hands over, At seconds into it.
struct TChainPlan {
    int Leader = -1;
    int Follower = -1;
    TTimeValue At = 0;

    bool operator==(const TChainPlan&) const = default;
};

// What switching the mode does to a player.
enum class TSwitchRelease : uint8_t {
    srKeep,
    // Its item, finished or failed, is marked played and the player closed.
    srRetire,
    // Loaded, it is closed and loaded again by the new mode's rules.
    srClose,
};

// Automation after switching the mode.
struct TAutomationSwitch {
    // Automation carries on from what plays.
    bool Playing = false;
    int AutomationPlayer = -1;

    bool operator==(const TAutomationSwitch&) const = default;
};

class TAutomationPlanner {
public:
    // One pass of the automation step; the snapshot's Playing counts.
    TAutomationPass Pass(const TPlaybackSnapshot& iSnapshot, const TAutomationState& iState,
                         TDateTime iNow) const;
    // The player that takes the item at iItem: the one holding it; else the
    // automation player; else the first empty automation player; else the
    // player of the first item that is done or about to be; else that of
    // the last item waiting in a player.
    TAutomationLoad ChoosePlayer(const TPlaybackSnapshot& iSnapshot, const TAutomationState& iState,
                                 int iItem) const;
    // How a player in iState starts the item planned for iStartAt;
    // iSchedulable: its source can wait for a moment.
    TAutomationStart Start(TPlayerState iState, TDateTime iStartAt, TDateTime iNow, bool iSchedulable) const;
    // Whether a player is done with its item (at its end, failed or
    // stopped): the item is marked played and the player closed.
    bool ReleasesPlayer(const TPlayerView& iPlayer) const;
    // The items a jump to iTarget passes: those before it not yet played,
    // offered to be marked played.
    std::vector<int> PassedByJump(const TPlaybackSnapshot& iSnapshot, int iTarget) const;
    // The empty automation players that load the next items ahead, in order.
    std::vector<int> LoadAheadOrder(const TPlaybackSnapshot& iSnapshot, const TAutomationState& iState) const;

    // The update thread's fixed-time step.
    TFixedTimeStep FixedTimeStep(const TAutomationState& iState, const TFixedTime& iFixed,
                                 TDateTime iNow) const;
    // Milliseconds the update thread may sleep: the interval, or less when a
    // wait ends or the next fixed-time jump is due sooner.
    uint64_t WakeUpIn(const TAutomationState& iState, const TFixedTime& iFixed, TDateTime iNow) const;
    // Whether every player that plays before its start-next point hands
    // over by iMoment, as the backtiming counts it, so that automation
    // would start the next item then anyway. False when one of them cannot
    // tell when (a stream, a filler, a loop).
    bool HandsOverBy(const TPlaybackSnapshot& iSnapshot, TDateTime iMoment) const;

    // Whether automation arms gapless starts at all: it plays, with any
    // player, and no forced start is due.
    bool ArmsChains(const TAutomationState& iState) const;
    // The gapless start automation arms: the next item, waiting in a loaded
    // automation player, starts where the one item playing hands over.
    TChainPlan Chain(const TPlaybackSnapshot& iSnapshot, const TAutomationState& iState) const;
    // Switching the mode ends a player's pre-listening unless that is
    // independent of the mode; then the player lets its item go as
    // SwitchRelease says.
    bool EndsPFL(const TPlayerView& iPlayer) const;
    TSwitchRelease SwitchRelease(const TPlayerView& iPlayer) const;
    // Switching automation on (iOn) or off, once the players were switched:
    // whether it plays on from what
    // plays, and with iSinglePlayer the automation player: the playing one
    // with the most time left, else the first automation player.
    TAutomationSwitch Switch(const TPlaybackSnapshot& iSnapshot, bool iOn, bool iSinglePlayer) const;
};

} // namespace korvandi
