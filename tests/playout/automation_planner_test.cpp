/*
 * Checks the automation planner's decisions as plain values: what to play next, in which player,
 * when to start it, when to wake up and what a mode switch does. The helpers turn a string of
 * letters and a few player views into a TPlaybackSnapshot, and Running() supplies the
 * TAutomationState that goes with it. Most tests are tables whose rows pair such input with an
 * expected result, and a loop hands them to a newly built planner, so no row depends on an earlier
 * one. Time is passed in as kNow, so no clock is read. The last test swaps the ready-made list for
 * a source that fills it on demand, and measures how far the planners read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "playout/automation_planner.h"
#include "playout/history_planner.h"

using namespace korvandi;

namespace {

using M = TAutomationMove;
using SK = TAutomationStartKind;
using FM = TFixedTimeMove;

// The moment the cases play at, and a moment iMs milliseconds from it
// (FakeNow days). Times that must come out exact are fractions of a day
// by powers of two.
constexpr TDateTime kNow = 1.0;
// TDateTime counts days, and a day has 86,400,000 ms. The sum is rounded to the nearest double, so
// an expected time from Ms() matches only a value the planner passes on unchanged or rounds
// afterwards.
TDateTime Ms(double iMs) {
    return kNow + iMs / 86400000.0;
}
// Near 1.0 a double resolves steps of 2^-52 day or finer, so adding or subtracting a fraction such
// as 2^-20 loses nothing, and taking kNow away again gives back exactly that fraction.
TDateTime Days(double iDays) {
    return kNow + iDays;
}

// A list from one letter per item: "n" waiting, "h" played, "p" started,
// "s" skipped by its options, "o" skipped by its overflow, "b" a break,
// "c" a command, "x" plays nothing, "f" waits for its fixed time.
std::deque<TItemView> Items(const std::string& iItems) {
    std::deque<TItemView> result;
    for (char c : iItems) {
        TItemView item;
        // Letters other than "h" and "p" give a normal state, so skipped items, breaks, commands
        // and items waiting for a fixed time all count as not yet played.
        item.State = c == 'h' ? pisHistory : c == 'p' ? pisPlaying : pisNormal;
        // "s", "o" and "f" stay playable. A row that uses them therefore tests the option or the
        // status flag, not the lack of something to play.
        item.Playable = c != 'b' && c != 'c' && c != 'x';
        if (c == 'b') item.Kind = TItemKind::ikBreak;
        if (c == 'c') item.Kind = TItemKind::ikCommand;
        if (c == 's') item.Options = {pioSkipInAutomation};
        if (c == 'o') item.Status = {pisfOverflow};
        // Only the flags are set here. The time itself has to be put into Start by the test, as
        // the fixed lambda does further down.
        if (c == 'f') item.Status = {pisfFixedStart, pisfFixedStartWait};
        result.push_back(item);
    }
    return result;
}

// An automation player in iState holding the item at iItem.
TPlayerView Player(TPlayerState iState, int iItem = -1,
                   TPlayerControlOptions iOptions = TPlayerControlOptions{poUseInAutomation}) {
    // The item index drives HasItem and HasSource together: -1 gives a player with neither. A case
    // that needs them to disagree, such as a player with an item outside the list, changes the
    // field afterwards. Passing {} as options makes a player that automation does not use.
    TPlayerView result;
    result.State = iState;
    result.Item = iItem;
    result.HasItem = iItem >= 0;
    result.HasSource = iItem >= 0;
    result.Options = iOptions;
    return result;
}

// iPlaying is independent of the player states: a row may hold a psPlaying player while Playing is
// false. Pass goes on to the next item in that situation, whereas with Playing true it does
// nothing unless a jump under what plays is set.
TPlaybackSnapshot Snapshot(const std::string& iItems, std::vector<TPlayerView> iPlayers,
                           bool iPlaying = false) {
    TPlaybackSnapshot result;
    result.Items = Items(iItems);
    result.Players = std::move(iPlayers);
    result.Playing = iPlaying;
    return result;
}

// The common starting point for the rows. Tests change single fields from here, so the fields left
// alone keep their defaults, which mean no wait, no jump and no single automation player.
TAutomationState Running() {
    TAutomationState result;
    result.On = true;
    result.Playing = true;
    return result;
}

// A negative At stands for "no moment" and is printed as -1 instead of being converted to an
// offset from kNow. Other times are rounded to whole milliseconds, so two passes that differ by
// less than that can print alike although they compare unequal.
std::string Describe(const TAutomationPass& iPass) {
    return "move " + std::to_string(static_cast<int>(iPass.Move)) + " item " + std::to_string(iPass.Item) +
           " holder " + std::to_string(iPass.Holder) + " at " +
           (iPass.At < 0 ? std::string("-1")
                         : std::to_string(std::lround((iPass.At - kNow) * 86400000.0)) + " ms");
}

// Pass looks for the first item that still waits and is not in a busy player, then decides by that
// item alone. The rows follow this order: conditions that stop the step, choice of the candidate,
// items that don't play, fixed times, and last the jump.
TEST(AutomationPlannerTest, EachPassStartsSkipsOrWaitsForTheFirstWaitingItem) {
    const TPlayerView free = Player(psEmpty);
    const TDateTime p17 = std::ldexp(1.0, -17), p18 = std::ldexp(1.0, -18);
    struct TCase {
        std::string Name;
        TPlaybackSnapshot Snapshot;
        TAutomationState State;
        // The values are the move, the item's index, the index of the player already holding it
        // and the start moment; -1 means none. {M::amPlay, 0, 1, -1} plays item 0 from player 1 at
        // once.
        TAutomationPass Expected;
    };
    TAutomationState stopped = Running();
    stopped.Playing = false;
    TAutomationState forced = Running();
    forced.ForceNext = true;
    TAutomationState noFiller = Running();
    // Names the item whose filler failed, not a general ban. Item 0 then waits without a filler,
    // while item 1 under the same state still gets one.
    noFiller.NoFillerFor = 0;
    TAutomationState jump = Running();
    // The jump aims at item 1, to start 20 ms from kNow. Item 0, if it still waits, is played
    // first and at once, without taking over the jump's moment.
    jump.JumpItem = 1;
    jump.JumpStartAt = Ms(20);
    TAutomationState jumpUnder = jump;
    // With JumpUnder set, Pass acts although something plays, but only for the jump's item;
    // another candidate, or none, gives amHold. Once nothing plays the flag has no effect, and
    // item 0 starts as usual.
    jumpUnder.JumpUnder = true;
    TAutomationState jumpFirst = Running();
    jumpFirst.JumpItem = 0;
    jumpFirst.JumpStartAt = Ms(20);
    // Sets Start without touching the flags, so the letter decides whether the time counts. With
    // "nn" and a start 330 ms ahead the item plays at once, because it lacks the fixed-time flags
    // that "f" would give it.
    auto fixed = [&](const std::string& iItems, int iItem, TDateTime iStart, bool iPlaying = false) {
        TPlaybackSnapshot result = Snapshot(iItems, {free}, iPlaying);
        result.Items[static_cast<size_t>(iItem)].Start = iStart;
        return result;
    };
    // Places 0 and 2 are the same item, since First of place 2 points to 0, and player 0 is busy
    // with it. With place 1 marked as played only place 2 still waits, and it must be passed over
    // as well: the result is amRanEmpty, not a second start of an item on air.
    TPlaybackSnapshot twice = Snapshot("hnn", {Player(psPlaying, 0), free});
    twice.Items[2].First = 0;
    twice.Items[1].State = pisHistory;
    twice.Items[2].State = pisNormal;
    // The fixed-time rows bracket the limit between waiting and filling: 2^-18 day (329.6 ms)
    // gives amWait, 2^-17 day (659.2 ms) gives amFiller. The wait ends kFixedStartLeadMs before
    // the start, which leaves time to schedule the item. Where both a jump moment and the item's
    // own fixed time apply, the item's own wins: a jump at 20 ms and a start at 10 ms give 10 ms.
    const std::vector<TCase> cases = {
        // The step's condition.
        {"automation stopped", Snapshot("n", {free}), stopped, {}},
        {"no automation player", Snapshot("n", {Player(psEmpty, -1, {})}), Running(), {}},
        {"something plays before its start-next point", Snapshot("n", {free}, true), Running(), {}},
        {"an empty list", Snapshot("", {free}), Running(), {}},
        {"a player loads", Snapshot("n", {free, Player(psLoading, 0)}), Running(), {M::amWaitForLoad}},
        {"all played", Snapshot("hp", {free}), Running(), {M::amRanEmpty}},

        // The candidate.
        {"the first waiting item", Snapshot("hpnn", {free}), Running(), {M::amPlay, 2, -1, -1}},
        {"one in a busy player is passed",
         Snapshot("nn", {Player(psPlaying, 0), free}),
         Running(),
         {M::amPlay, 1, -1, -1}},
        {"one in a loaded player",
         Snapshot("nn", {free, Player(psLoaded, 0)}),
         Running(),
         {M::amPlay, 0, 1, -1}},
        {"one in a paused player", Snapshot("n", {Player(psPaused, 0)}), Running(), {M::amPlay, 0, 0, -1}},
        {"every place of an item in a busy player is passed", twice, Running(), {M::amRanEmpty}},

        // Items that are skipped or play nothing.
        {"skipped by its options", Snapshot("sn", {free}), Running(), {M::amSkip, 0, -1, -1}},
        {"skipped by its overflow, loaded",
         Snapshot("on", {Player(psLoaded, 0)}),
         Running(),
         {M::amSkip, 0, 0, -1}},
        {"a break", Snapshot("bn", {free}), Running(), {M::amBreak, 0, -1, -1}},
        {"a command", Snapshot("hcn", {free}), Running(), {M::amCommand, 1, -1, -1}},
        {"an item that plays nothing", Snapshot("xn", {free}), Running(), {M::amPassOver, 0, -1, -1}},

        // Fixed times: a short wait wakes the update thread a lead time
        // ahead, which then starts the item scheduled for its time; a long
        // one waits behind a filler. 2^-18 day: 330 ms; 2^-17: 659 ms.
        {"fixed 330 ms ahead",
         fixed("fn", 0, Days(p18)),
         Running(),
         {M::amWait, 0, -1, Days(p18) - kFixedStartLeadMs / 86400000.0}},
        {"fixed within the lead", fixed("fn", 0, Ms(20)), Running(), {M::amPlay, 0, -1, Ms(20)}},
        {"fixed 659 ms ahead", fixed("fn", 0, Days(p17)), Running(), {M::amFiller, 0, -1, -1}},
        {"fixed far ahead", fixed("hfn", 1, Days(0.5)), Running(), {M::amFiller, 1, -1, -1}},
        {"fixed now", fixed("fn", 0, kNow), Running(), {M::amPlay, 0, -1, -1}},
        {"fixed passed", fixed("fn", 0, Ms(-1000)), Running(), {M::amPlay, 0, -1, -1}},
        {"fixed, forced", fixed("fn", 0, Days(p18)), forced, {M::amPlay, 0, -1, -1}},
        {"fixed, its filler could not play",
         fixed("fn", 0, Days(p17)),
         noFiller,
         {M::amWaitWithoutFiller, 0, -1, -1}},
        {"fixed, another's filler could not play",
         fixed("hf", 1, Days(p17)),
         noFiller,
         {M::amFiller, 1, -1, -1}},
        {"waiting without the fixed-time flags",
         fixed("nn", 0, Days(p18)),
         Running(),
         {M::amPlay, 0, -1, -1}},

        // The fixed-time jump: its item starts at the jump's moment, and
        // under what plays only it starts.
        {"the jump item", Snapshot("hn", {free}), jump, {M::amPlay, 1, -1, Ms(20)}},
        {"the jump item, fixed within the lead", fixed("hf", 1, Ms(10)), jump, {M::amPlay, 1, -1, Ms(10)}},
        {"an item before the jump item", Snapshot("nn", {free}), jump, {M::amPlay, 0, -1, -1}},
        {"the jump item under what plays",
         fixed("hf", 1, Ms(20), true),
         jumpUnder,
         {M::amPlay, 1, -1, Ms(20)}},
        {"an item before the jump item under what plays",
         Snapshot("nn", {free}, true),
         jumpUnder,
         {M::amHold}},
        {"nothing waits under what plays", Snapshot("h", {free}, true), jumpUnder, {M::amHold}},
        {"under nothing that plays", Snapshot("nn", {free}), jumpUnder, {M::amPlay, 0, -1, -1}},
        {"the jump item by its first place",
         [] {
             TPlaybackSnapshot result = Snapshot("hhn", {Player(psEmpty)});
             // The jump names item 0, whose first place has been played already. Place 2 repeats
             // it, so comparing First with JumpItem is what lets place 2 get the jump's start at
             // 20 ms; comparing the plain index 2 would miss it.
             result.Items[2].First = 0;
             return result;
         }(),
         jumpFirst,
         {M::amPlay, 2, -1, Ms(20)}},
    };
    for (const TCase& c : cases) {
        const TAutomationPass pass = TAutomationPlanner().Pass(c.Snapshot, c.State, kNow);
        EXPECT_EQ(pass, c.Expected) << c.Name << "\n  got      " << Describe(pass) << "\n  expected "
                                    << Describe(c.Expected);
    }
}

// ChoosePlayer tries its choices in a fixed order: the player already holding the item, the single
// automation player, the first empty one, the one whose item is done or about to be, and last a
// loaded one whose item can wait longest. With none of these the result is -1.
TEST(AutomationPlannerTest, ThePlayerThatTakesTheItem) {
    // Default options lack poUseInAutomation, so a player with them is not picked even when it is
    // empty.
    const TPlayerControlOptions manual;
    struct TCase {
        std::string Name;
        std::vector<TPlayerView> Players;
        int AutomationPlayer;
        // The values are the player, whether the item has to be loaded, whether the old item is
        // retired and whether it is liquidated. A row that lists fewer expects false for the rest,
        // so {1} means player 1 already holds the item.
        TAutomationLoad Expected;
    };
    // Among finished players the lowest item wins, not the lowest player: with items 3 and 2 done
    // in players 1 and 2, player 2 is taken. Among loaded ones the highest item gives way, so
    // items 2 and 4 give up the player with 4, and that item is not retired because it has yet to
    // play. A paused player is retired but not liquidated.
    const std::vector<TCase> cases = {
        {"the one holding it", {Player(psEmpty), Player(psLoaded, 0)}, -1, {1, false, false, false}},
        {"the one holding it before the automation player", {Player(psEmpty), Player(psPaused, 0)}, 0, {1}},
        {"the automation player", {Player(psEmpty), Player(psPlaying, 3)}, 1, {1, true, true, true}},
        {"an automation player out of range", {Player(psEmpty, -1, manual), Player(psEmpty)}, 2, {1, true}},
        {"the first empty automation player",
         {Player(psPlaying, 2), Player(psEmpty, -1, manual), Player(psEmpty)},
         -1,
         {2, true}},
        {"the player of the first item done or about to be",
         {Player(psPlaying, 1), Player(psEOF, 3), Player(psFading, 2), Player(psLoaded, 4)},
         -1,
         {2, true, true, true}},
        {"past its start-next point",
         [] {
             std::vector<TPlayerView> result = {Player(psError, 3), Player(psPlaying, 2)};
             // Turns a playing player into one that may be taken. Its item 2 comes before item 3
             // of the failed player, so player 1 is chosen although player 0 comes first.
             result[1].AfterStartNext = true;
             return result;
         }(),
         -1,
         {1, true, true, true}},
        {"a paused one among those done",
         {Player(psEOF, 3), Player(psPaused, 2)},
         -1,
         {1, true, true, false}},
        {"done with an item not in the list", {Player(psEOF, -1), Player(psLoaded, 4)}, -1, {1, true}},
        {"the player of the last item that waits",
         {Player(psLoaded, 2), Player(psLoaded, 4), Player(psPlaying, 1)},
         -1,
         {1, true, false, false}},
        {"of two holding the last item the first, never one outside the list",
         {Player(psLoaded, -1), Player(psLoaded, 2), Player(psLoaded, 2)},
         -1,
         {1, true, false, false}},
        {"none", {Player(psPlaying, 1), Player(psLoading, 2), Player(psEmpty, -1, manual)}, -1, {-1}},
    };
    for (const TCase& c : cases) {
        TPlaybackSnapshot snapshot = Snapshot("nnnnn", c.Players);
        TAutomationState state = Running();
        state.AutomationPlayer = c.AutomationPlayer;
        // The item to place is item 0, so a row tests the "already holding it" choice exactly when
        // one of its players holds item 0.
        const TAutomationLoad load = TAutomationPlanner().ChoosePlayer(snapshot, state, 0);
        EXPECT_EQ(load, c.Expected) << c.Name << ": got " << load.Player << " " << load.Load << load.RetireOld
                                    << load.Liquidate;
    }
}

// Start first looks at the player's state, then at the moment. A failed player is reported as
// failed even with a start time ahead, and a moment that is absent, past or equal to now starts at
// once, whether or not the source can be scheduled.
TEST(AutomationPlannerTest, ALoadedPlayerStartsAtOnceOrScheduledForItsMoment) {
    struct TCase {
        std::string Name;
        TPlayerState State;
        TDateTime StartAt;
        bool Schedulable;
        TAutomationStart Expected;
    };
    // For a start 25 ms ahead the delay is 25000 microseconds. Ms(25) is not exact in a double, so
    // the conversion has to round: cutting off the fraction could give 24999. A source that cannot
    // be scheduled gets the moment but no delay, and the start waits for the time instead.
    const std::vector<TCase> cases = {
        {"at once", psLoaded, -1, true, {SK::askStart}},
        {"paused", psPaused, -1, false, {SK::askStart}},
        {"its moment passed", psLoaded, Ms(-1), true, {SK::askStart}},
        {"its moment now", psLoaded, kNow, false, {SK::askStart}},
        {"scheduled", psLoaded, Ms(25), true, {SK::askStart, Ms(25), 25000}},
        {"a source that cannot wait", psLoaded, Ms(25), false, {SK::askWaitForTime, Ms(25)}},
        {"failed", psError, Ms(25), true, {SK::askFailed}},
        {"still loading", psLoading, -1, true, {SK::askNotLoaded}},
        {"gone", psEmpty, -1, true, {SK::askNotLoaded}},
    };
    for (const TCase& c : cases) {
        const TAutomationStart start = TAutomationPlanner().Start(c.State, c.StartAt, kNow, c.Schedulable);
        EXPECT_EQ(start, c.Expected) << c.Name << ": got " << static_cast<int>(start.Kind) << " "
                                     << (start.At - kNow) * 86400000.0 << " ms " << start.DelayMicros;
    }
}

// Only empty players that automation uses are filled ahead, in player order. Naming a single
// automation player narrows the choice to that one, and it still has to be empty and in use.
TEST(AutomationPlannerTest, EmptyAutomationPlayersLoadAhead) {
    const std::vector<TPlayerView> players = {Player(psEmpty), Player(psLoaded, 0), Player(psEmpty, -1, {}),
                                              Player(psEmpty)};
    struct TCase {
        int AutomationPlayer;
        std::vector<int> Order;
    };
    // With no single player, 0 and 3 qualify. Player 1 is loaded and player 2 is not used in
    // automation, so naming either of them gives an empty order and not a fallback to another
    // player.
    for (const TCase& c : std::vector<TCase>{{-1, {0, 3}}, {3, {3}}, {1, {}}, {2, {}}}) {
        TAutomationState state = Running();
        state.AutomationPlayer = c.AutomationPlayer;
        EXPECT_EQ(TAutomationPlanner().LoadAheadOrder(Snapshot("n", players), state), c.Order)
            << "automation player " << c.AutomationPlayer;
    }
}

// FixedTimeStep says what to do now and WakeUpIn how long to sleep, and both must agree on the
// same state. A wait is ended even in assist, while a fixed-time jump is made only with automation
// on.
TEST(AutomationPlannerTest, TheUpdateThreadEndsWaitsJumpsALeadAheadAndWakesInTime) {
    // 2^-20 day: 82.397 ms; 2^-21: 41.199 ms; 2^-22: 20.599 ms.
    const TDateTime p20 = std::ldexp(1.0, -20), p21 = std::ldexp(1.0, -21), p22 = std::ldexp(1.0, -22);
    struct TCase {
        std::string Name;
        bool On;
        TDateTime WaitUntil;
        TFixedTime Fixed;
        TFixedTimeStep Step;
        // Milliseconds, rounded up so that the thread does not wake before the moment: 82.397 ms
        // gives 83.
        uint64_t WakeUpIn;
    };
    // The four values are whether fixed-time jumps are on, whether there is a fixed item, whether
    // the jump to it has been made, and its due time. The last two rows switch off one of the
    // first two and expect no jump, although the item is due within the lead.
    const TFixedTime none{true, false, false, -1};
    auto due = [](TDateTime iDue, bool iJumpItem = false) { return TFixedTime{true, true, iJumpItem, iDue}; };
    // The earlier event sets the sleep. With a wait of 83 ms and a jump due in 41.199 ms, the jump
    // counts as 42 less a lead of 30 ms, which gives 12; that row holds the plain number, so it
    // has to follow a change of kFixedStartLeadMs. In assist the same jump is ignored and 83
    // remains. Far-off events are capped at kUpdateIdleMs: 64 times 82.397 ms is over five
    // seconds.
    const std::vector<TCase> cases = {
        {"idle", true, -1, none, {}, kUpdateIdleMs},
        {"assist", false, -1, due(Days(p22)), {}, kUpdateIdleMs},
        {"a wait ends", true, Days(-p20), none, {FM::ftmEndWait}, 0},
        {"a wait ends in assist", false, Days(-p20), none, {FM::ftmEndWait}, 0},
        {"a wait goes on", true, Days(p20), none, {}, 83},
        {"a wait goes on in assist", false, Days(p20), due(Days(p21)), {}, 83},
        {"a wait before a jump", true, Days(p20), due(Days(p21)), {}, 12},
        {"the jump is far ahead", true, -1, due(Days(p20)), {}, 83 - kFixedStartLeadMs},
        {"the jump is further ahead", true, -1, due(Days(2 * p20)), {}, 165 - kFixedStartLeadMs},
        {"the jump is seconds ahead", true, -1, due(Days(64 * p20)), {}, kUpdateIdleMs},
        {"the jump within the lead", true, -1, due(Days(p22)), {FM::ftmJump, Days(p22)}, kUpdateIntervalMs},
        {"the jump at its time", true, -1, due(kNow), {FM::ftmJump, -1}, kUpdateIntervalMs},
        {"the jump late", true, -1, due(Days(-p20)), {FM::ftmJump, -1}, kUpdateIntervalMs},
        {"jumped, waiting for its time", true, -1, due(Days(p22), true), {}, kUpdateIntervalMs},
        {"jumped, its time passed", true, -1, due(Days(-p22), true), {FM::ftmJump, -1}, kUpdateIntervalMs},
        {"no fixed-time jump", true, -1, {false, true, false, Days(p22)}, {}, kUpdateIdleMs},
        {"no fixed item", true, -1, {true, false, false, Days(p22)}, {}, kUpdateIdleMs},
    };
    for (const TCase& c : cases) {
        TAutomationState state = Running();
        state.On = c.On;
        state.WaitUntil = c.WaitUntil;
        // A jump made ahead of its time carries the due moment, so that the start can be
        // scheduled; one at or after its time carries -1 and starts at once. After an early jump
        // nothing more happens until the time has passed, and then the jump is repeated.
        const TFixedTimeStep step = TAutomationPlanner().FixedTimeStep(state, c.Fixed, kNow);
        EXPECT_EQ(step, c.Step) << c.Name << ": got " << static_cast<int>(step.Move) << " at " << step.At;
        // Gets the state as it was before the step is carried out. An ended wait therefore gives
        // 0, so the thread goes round again without sleeping.
        EXPECT_EQ(TAutomationPlanner().WakeUpIn(state, c.Fixed, kNow), c.WakeUpIn) << c.Name;
    }
}

// HandsOverBy looks only at players in psPlaying, and one that cannot tell its end makes the
// answer false. With none playing there is nothing to wait for, so the answer is true.
TEST(AutomationPlannerTest, WhatPlaysHandsOverByAMomentWhenEachPlayingItemEndsByIt) {
    // 2^-16 day: 1.318359375 s; 2^-26 day: 1.3 ms; 2^-28 day: 0.3 ms.
    const TDateTime p16 = std::ldexp(1.0, -16);
    // Started p16 ago at 10 s into its item: it hands over now.
    auto playing = [&](TTimeValue iLate = 0) {
        TPlayerView result = Player(psPlaying, 0);
        result.Cueable = true;
        result.OnAir = true;
        result.StartTime = kNow - p16;
        result.StartPosition = 10;
        // The position now is 10 s plus the 1.318359375 s since the start, so with iLate at 0 the
        // end lies exactly at kNow. A positive iLate moves the end past the moment, a negative one
        // before it.
        result.End = 10 + p16 * 86400 + iLate;
        return result;
    };
    // Changes one thing in a player that would otherwise hand over right now, so a false result
    // can come only from that change.
    auto with = [&](std::function<void(TPlayerView&)> iChange) {
        TPlayerView result = playing();
        iChange(result);
        return result;
    };
    // In seconds, about 0.32 ms and 1.29 ms. The planner's tolerance must lie between them: small
    // enough to notice the second, large enough to overlook the first.
    const TTimeValue tolerated = std::ldexp(1.0, -28) * 86400, late = std::ldexp(1.0, -26) * 86400;
    struct TCase {
        std::string Name;
        std::vector<TPlayerView> Players;
        bool Expected;
    };
    const std::vector<TCase> cases = {
        {"nothing plays", {Player(psLoaded, 0), Player(psFading, 1)}, true},
        {"ends now", {playing()}, true},
        {"ends a fraction of a millisecond later", {playing(tolerated)}, true},
        {"ends later", {playing(late)}, false},
        {"ends earlier", {playing(-1)}, true},
        {"one of two ends later", {playing(), playing(1)}, false},
        {"past its start-next point",
         {with([](TPlayerView& p) { p.AfterStartNext = true; }), playing()},
         true},
        {"cannot be positioned", {with([](TPlayerView& p) { p.Cueable = false; })}, false},
        {"without an on-air source", {with([](TPlayerView& p) { p.OnAir = false; })}, false},
        {"without an item", {with([](TPlayerView& p) { p.HasItem = false; })}, false},
        {"in hook mode", {with([](TPlayerView& p) { p.Options.Include(poHookMode); })}, false},
        {"looping", {with([](TPlayerView& p) { p.Options.Include(poLoopAudio); })}, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TAutomationPlanner().HandsOverBy(Snapshot("n", c.Players), kNow), c.Expected) << c.Name;
}

// Chain gives a plan only when exactly one item plays with a known end and the next waiting item
// sits ready in another automation player. A doubt on either side gives the empty plan.
TEST(AutomationPlannerTest, TheNextItemInALoadedPlayerIsArmedToStartWhereTheOnePlayingHandsOver) {
    // The item playing in player 0 hands over at its start-next point or
    // end; the next one waits in player 1.
    auto leader = [](std::function<void(TPlayerView&)> iChange = nullptr) {
        TPlayerView result = Player(psPlaying, 0);
        result.Cueable = true;
        // The hand-over is at End unless StartNext is set: 175 replaces 180. A fade-out at 170 or
        // a cue-out at 179 would come before the hand-over at 180 and rules the plan out; a
        // fade-out at 185 does not matter.
        result.End = 180;
        // Calling an empty std::function throws, so the default without a change has to be tested
        // for first.
        if (iChange) iChange(result);
        return result;
    };
    auto follower = [](std::function<void(TPlayerView&)> iChange = nullptr) {
        TPlayerView result = Player(psLoaded, 1);
        if (iChange) iChange(result);
        return result;
    };
    struct TCase {
        std::string Name;
        std::string Items;
        std::vector<TPlayerView> Players;
        TAutomationState State;
        TChainPlan Expected;
    };
    // The single automation player is the follower's own, number 1, and still there is no plan,
    // because the item that plays is in player 0.
    TAutomationState forced = Running(), single = Running(), stopped = Running(), assist = Running();
    forced.ForceNext = true;
    single.AutomationPlayer = 1;
    stopped.Playing = false;
    assist.On = false;
    // The plan holds the leader's player, the follower's player and the position in the leader's
    // item, in seconds. In "phn" the follower is player 1 although its item is 2. The next item is
    // not searched beyond the first one waiting: if item 1 is in no player, item 2 being loaded
    // does not help. In "np" that first item is the leader's own, so a player is not chained to
    // itself.
    const std::vector<TCase> cases = {
        {"at its end", "pn", {leader(), follower()}, Running(), {0, 1, 180}},
        {"at its start-next point",
         "pn",
         {leader([](TPlayerView& p) { p.StartNext = 175; }), follower()},
         Running(),
         {0, 1, 175}},
        {"a fade-out after it",
         "pn",
         {leader([](TPlayerView& p) { p.FadeOut = 185; }), follower()},
         Running(),
         {0, 1, 180}},
        {"played items between", "phn", {leader(), Player(psLoaded, 2)}, Running(), {0, 1, 180}},
        {"a fade-out before it",
         "pn",
         {leader([](TPlayerView& p) { p.FadeOut = 170; }), follower()},
         Running(),
         {}},
        {"a cue-out before it",
         "pn",
         {leader([](TPlayerView& p) { p.CueOut = 179; }), follower()},
         Running(),
         {}},
        {"force next", "pn", {leader(), follower()}, forced, {}},
        {"a single automation player", "pn", {leader(), follower()}, single, {}},
        {"automation stopped", "pn", {leader(), follower()}, stopped, {}},
        {"assist", "pn", {leader(), follower()}, assist, {}},
        {"nothing plays", "pn", {Player(psFading, 0), follower()}, Running(), {}},
        {"two play", "pnn", {leader(), follower(), Player(psPlaying, 2)}, Running(), {}},
        {"past its start-next point",
         "pn",
         {leader([](TPlayerView& p) { p.AfterStartNext = true; }), follower()},
         Running(),
         {}},
        {"cannot be positioned",
         "pn",
         {leader([](TPlayerView& p) { p.Cueable = false; }), follower()},
         Running(),
         {}},
        {"in hook mode",
         "pn",
         {leader([](TPlayerView& p) { p.Options.Include(poHookMode); }), follower()},
         Running(),
         {}},
        {"looping",
         "pn",
         {leader([](TPlayerView& p) { p.Options.Include(poLoopAudio); }), follower()},
         Running(),
         {}},
        {"without a source",
         "pn",
         {leader([](TPlayerView& p) { p.HasSource = false; }), follower()},
         Running(),
         {}},
        {"the next item in no player", "pnn", {leader(), Player(psLoaded, 2)}, Running(), {}},
        {"the next item still loading",
         "pn",
         {leader(), follower([](TPlayerView& p) { p.State = psLoading; })},
         Running(),
         {}},
        {"the next item in a manual player",
         "pn",
         {leader(), follower([](TPlayerView& p) { p.Options = {}; })},
         Running(),
         {}},
        {"the next item without a source",
         "pn",
         {leader(), follower([](TPlayerView& p) { p.HasSource = false; })},
         Running(),
         {}},
        {"the next item skipped", "ps", {leader(), follower()}, Running(), {}},
        {"the next item plays nothing", "px", {leader(), follower()}, Running(), {}},
        {"the next item waits for its fixed time", "pf", {leader(), follower()}, Running(), {}},
        {"the next item is the one playing", "np", {leader(), follower()}, Running(), {}},
    };
    for (const TCase& c : cases) {
        // Snapshot() leaves Playing at false in all rows, even with a leader on air, so the plan
        // has to be drawn from the players' states.
        const TChainPlan plan = TAutomationPlanner().Chain(Snapshot(c.Items, c.Players), c.State);
        EXPECT_EQ(plan, c.Expected) << c.Name << ": got " << plan.Leader << "," << plan.Follower << " at "
                                    << plan.At;
    }
}

TEST(AutomationPlannerTest, PlayersThatAreDoneAreReleasedAndAJumpPassesWhatWaitsBeforeItsTarget) {
    // Runs through the whole enum, so a state added to it later is checked too and expected not to
    // release its player unless it joins the list below. The cast relies on the values running
    // from 0 without gaps.
    for (int s = 0; s < EnumCount<TPlayerState>; ++s) {
        const auto state = static_cast<TPlayerState>(s);
        EXPECT_EQ(TAutomationPlanner().ReleasesPlayer(Player(state, 0)),
                  IsOneOf(state, {psEOF, psError, psStopped}))
            << PlayerStateToStr(state);
    }
    struct TCase {
        std::string Items;
        int Target;
        std::vector<int> Passed;
    };
    // Everything before the target that is not yet history is passed, in list order, and the
    // target itself is not. In "hpnhn" with target 4 these are 1 and 2: the started item counts as
    // well. Skipped items, breaks and items that play nothing are included, since they would
    // otherwise still wait above the target.
    for (const TCase& c : std::vector<TCase>{{"nnnn", 0, {}},
                                             {"nnnn", 3, {0, 1, 2}},
                                             {"hpnhn", 4, {1, 2}},
                                             {"hhn", 2, {}},
                                             {"sbxn", 3, {0, 1, 2}}})
        EXPECT_EQ(TAutomationPlanner().PassedByJump(Snapshot(c.Items, {}), c.Target), c.Passed)
            << c.Items << " to " << c.Target;
}

TEST(AutomationPlannerTest, SwitchingTheModeEndsPreListeningAndLetsGoOfFinishedAndLoadedPlayers) {
    auto pfl = [](TPlayerControlOptions iOptions) {
        TPlayerView result = Player(psLoaded, 0, iOptions);
        result.PFL = true;
        return result;
    };
    // Pre-listening ends only if it is on and the player does not have poIndependentPFL; the next
    // two checks take away one condition at a time.
    EXPECT_TRUE(TAutomationPlanner().EndsPFL(pfl({poUseInAutomation})));
    EXPECT_FALSE(TAutomationPlanner().EndsPFL(pfl({poUseInAutomation, poIndependentPFL})));
    EXPECT_FALSE(TAutomationPlanner().EndsPFL(Player(psLoaded, 0)));

    using SR = TSwitchRelease;
    struct TCase {
        TPlayerView Player;
        SR Release;
    };
    // The item is no longer in the list, so its index is -1, yet the player still has it. It must
    // be retired all the same, which shows that the decision goes by HasItem and not by Item. The
    // failed player without an item is kept.
    TPlayerView outside = Player(psEOF, -1);
    outside.HasItem = true;
    // A stopped player is kept here, unlike in ReleasesPlayer, which lets go of psStopped too. The
    // two rules are separate and must not be merged. A loaded player is closed rather than
    // retired, as its item has not been played.
    const std::vector<TCase> cases = {
        {Player(psEOF, 0), SR::srRetire},
        {Player(psError, 0), SR::srRetire},
        {outside, SR::srRetire},
        {Player(psError), SR::srKeep},
        {Player(psLoaded, 0), SR::srClose},
        {Player(psPlaying, 0), SR::srKeep},
        {Player(psPaused, 0), SR::srKeep},
        {Player(psStopped, 0), SR::srKeep},
        {Player(psFading, 0), SR::srKeep},
        {Player(psLoading, 0), SR::srKeep},
        {Player(psEmpty), SR::srKeep},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TAutomationPlanner().SwitchRelease(c.Player), c.Release)
            << PlayerStateToStr(c.Player.State) << (c.Player.HasItem ? " with an item" : "");
}

TEST(AutomationPlannerTest, SwitchingTheModeCarriesOnFromWhatPlays) {
    // A playing item with iLeft seconds to go.
    auto playing = [](TTimeValue iLeft, TPlayerControlOptions iOptions = {poUseInAutomation}) {
        TPlayerView result = Player(psPlaying, 0, iOptions);
        result.Cueable = true;
        result.End = 100;
        // Time left is End less Position, so playing(30) stands at 70 of 100 seconds.
        result.Position = 100 - iLeft;
        return result;
    };
    // Plays without Cueable, End or Position being set, so no time left can be worked out for it.
    // It loses even to an item with one second to go.
    TPlayerView stream = Player(psPlaying, 0);
    const TPlayerControlOptions manual;
    struct TCase {
        std::string Name;
        std::vector<TPlayerView> Players;
        bool On;
        bool Single;
        TAutomationSwitch Expected;
    };
    // The result is whether automation goes on playing, then the single automation player or -1.
    // In single mode the playing player with most time left is taken even if it is a manual one:
    // of 10, 30 and 20 seconds it is player 2 with 30. Equal times keep the first, so the
    // comparison has to be strict. With nothing playing the first player used in automation is
    // taken.
    const std::vector<TCase> cases = {
        {"on, nothing plays", {Player(psLoaded, 0)}, true, false, {false, -1}},
        {"on while playing", {Player(psEmpty), playing(10)}, true, false, {true, -1}},
        {"off while playing", {playing(10)}, false, false, {false, -1}},
        {"single: the playing one with most time left",
         {playing(10), Player(psLoaded, 1), playing(30, manual), playing(20)},
         true,
         true,
         {true, 2}},
        {"single: of equals the first", {playing(10), playing(10)}, true, true, {true, 0}},
        {"single: one that cannot be positioned has none left", {stream, playing(1)}, true, true, {true, 1}},
        {"single: nothing plays", {Player(psEmpty, -1, manual), Player(psEmpty)}, true, true, {false, 1}},
        {"single: switched off", {Player(psEmpty, -1, manual), playing(10)}, false, true, {false, 1}},
        {"single: no automation player", {Player(psEmpty, -1, manual)}, true, true, {false, -1}},
    };
    for (const TCase& c : cases) {
        const TAutomationSwitch result =
            TAutomationPlanner().Switch(Snapshot("n", c.Players), c.On, c.Single);
        EXPECT_EQ(result, c.Expected)
            << c.Name << ": got " << result.Playing << " " << result.AutomationPlayer;
    }
}

} // namespace

namespace {

// A list of iCount items read as the planners come to them: iHistory played
// items at the top, then waiting ones; counts what was read.
class TCountingItems final : public TItemViewSource {
public:
    TCountingItems(int iCount, int iHistory) : fCount(iCount), fHistory(iHistory) {}
    int Count() const override { return fCount; }
    void Read(std::deque<TItemView>& ioItems, int iIndex) override {
        // Fills the list from its present end up to iIndex and leaves items already read as they
        // are, so asking again for a lower index adds nothing. The size of the list thus records
        // the furthest index asked for.
        while (static_cast<int>(ioItems.size()) <= iIndex) {
            TItemView item;
            item.Playable = true;
            // The size before the push is the index of the item being made, so with iHistory at 3
            // items 0 to 2 are played and 3 is the first one waiting.
            if (static_cast<int>(ioItems.size()) < fHistory) item.State = pisHistory;
            ioItems.push_back(item);
        }
    }
    int HistoryCount() override {
        // Counting the calls lets the test tell a planner that asks the source for the number of
        // played items from one that finds it by reading the list.
        ++HistoryCounts;
        return fHistory;
    }
    int HistoryCounts = 0;

private:
    const int fCount, fHistory;
};

} // namespace

// Hours of items below the players: a decision near the top reads the list
// only as far as it decides, and the history count comes from the list.
TEST(AutomationPlannerTest, PlannersReadALongListOnlyAsFarAsTheyDecide) {
    TPlaybackSnapshot snapshot;
    // The test keeps its own pointer to the concrete type, because the counter is not part of the
    // TItemViewSource interface the snapshot sees.
    auto items = std::make_shared<TCountingItems>(1000000, 3);
    snapshot.Source = items;
    // Items 0 to 2 are played and item 3 is in a busy player, so Pass has to settle on item 4.
    snapshot.Players = {Player(psPlaying, 3), Player(psEmpty)};
    snapshot.Playing = false;
    EXPECT_EQ(Describe(TAutomationPlanner().Pass(snapshot, Running(), kNow)),
              Describe({M::amPlay, 4, -1, -1}));
    // Of three played items one is kept, the latest, so 0 and 1 are to go.
    EXPECT_EQ(THistoryPlanner().CleanUpHistory(snapshot, 1, true), (std::vector<int>{0, 1}));
    EXPECT_EQ(items->HistoryCounts, 1);
    EXPECT_EQ(snapshot.Count(), 1000000);
    // Checked after all the calls, since the list only grows. Reaching item 4 takes five items, 0
    // to 4; one more would mean that a planner read past its decision.
    EXPECT_LE(snapshot.Items.size(), 5u);
}
