/*
 * Drives a playback control in automation against a fake clock and compares the item starts and
 * stops, written as text with their moments, with hand-computed lists. Most cases are scenarios
 * passed to Run, which builds a new control, fills its playlist, starts automation and steps the
 * clock, firing actions on the way. Tests that begin in assist, or that look at the control
 * between steps, call Make and Step themselves. Log recorders opened before the runs collect lines
 * across all of them, so their counts are totals for the whole test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "playback_fixture.h"
#include "playlist/items/silence_playlist_item.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Scenario lambdas are built before Run makes the control, so they reach it through C() when they
// run. Holding a reference from an earlier Make would tie them to the control that Reset releases.
class AutomationTest : public PlaybackTest {
protected:
    // The flag goes on to the base fixture; a derived fixture passes false to test without the
    // audio engine.
    explicit AutomationTest(bool iAudioEngine = true) : PlaybackTest(iAudioEngine) {}
    using TAction = std::function<void()>;
    struct TScenario {
        std::string Name;
        // Runs inside one update bracket with automation already on but not yet playing. Options
        // of items and players are set here too, because the control does not exist earlier.
        std::function<void()> Setup;
        // Run at the millisecond given.
        std::map<uint64_t, TAction> Actions;
        // Milliseconds from the scenario's own origin. An action at exactly this moment still
        // runs, but no clock step follows it.
        uint64_t Duration = 0;
        // Each entry is "title/player@ms", in order of starting. The list is compared even when
        // empty, so an empty one demands that nothing starts, and an item left out must not have
        // started.
        std::vector<std::string> Starts;
        // Each entry is "title@ms". An empty list means that the stops are not checked, not that
        // there are none.
        std::vector<std::string> Stops{};
        TPlaybackControlOptions Options = kDefaultPlaybackControlOptions;
        int Players = 2;
    };

    // Builds the playlist, switches automation on and plays, then runs the
    // clock with the actions at their moments.
    void Run(const TScenario& iScenario) {
        // Puts the scenario's name into failure messages, which would otherwise all point at the
        // same lines of Run.
        SCOPED_TRACE(iScenario.Name);
        Reset();
        TSyncedPlaybackControl& control = Make(iScenario.Players, iScenario.Options);
        control.SetAutomation(true);
        {
            // Groups the scenario's changes into one update. The bracket closes at the end of this
            // block, before AutomationPlay, so play begins with the complete list.
            TUpdateBracket bracket(control);
            iScenario.Setup();
        }
        control.AutomationPlay();
        for (uint64_t t = 0; t <= iScenario.Duration; t += TSilenceAudioSource::kStepMs) {
            // Matches the moment exactly: an action whose key is not a multiple of kStepMs is
            // silently left out. The action comes before the step, so one at 1000 acts when the
            // clock stands at 1000.
            if (auto action = iScenario.Actions.find(t); action != iScenario.Actions.end()) action->second();
            if (t < iScenario.Duration) Step(TSilenceAudioSource::kStepMs);
        }
        ExpectExact(Starts(), iScenario.Starts, false);
        if (!iScenario.Stops.empty()) ExpectExact(Stops(), iScenario.Stops, true);
    }
    // Equal to the millisecond: each thread wakes at its own deadline, and
    // threads due at the same moment one after the other. A silence source
    // sees its end on its first 5 ms step after it, and what follows an end
    // comes then. Stops that fall together are compared as a set.
    static void ExpectExact(std::vector<std::string> iActual, std::vector<std::string> iExpected,
                            bool iAnyOrder) {
        // Sorting gives up the order alone. Each text carries its moment, so a wrong time, a
        // missing stop or a doubled one still fails.
        if (iAnyOrder) {
            std::sort(iActual.begin(), iActual.end());
            std::sort(iExpected.begin(), iExpected.end());
        }
        EXPECT_EQ(iActual, iExpected);
    }
    // A new playback control and a new time origin.
    void Reset() {
        // The old control goes before the clock moves and the origin is taken, so each scenario in
        // a table counts from 0 however long the ones before it ran.
        ReleaseControl();
        Step(5);
        fT0 = fInstance->FakeNow();
    }
    TSyncedPlaybackControl& C() { return *fControl; }
};

TEST_F(AutomationTest, PlaysItsItemsInOrderAndOnTime) {
    TLogRecorder log;
    std::string liquidated;
    const std::vector<TScenario> scenarios = {
        {"start-next points",
         [&] {
             // A's start-next point at 1.5 s starts B at 1500 while A sounds on to 2005. B has no
             // such point: its two seconds end at 3500, are seen at 3505, and C starts then in
             // player 0, which A has left.
             C().Add(Item("A", 2, {{ptStartNext, 1.5}}));
             C().Add(Item("B", 2));
             C().Add(Item("C", 1));
         },
         {},
         5000,
         {"A/0@0", "B/1@1500", "C/0@3505"},
         {"A@2005", "B@3505", "C@4510"}},
        {"an item fades out by itself at its fade-out point and the next starts",
         [&] {
             C().Add(Item("A", 4, {{ptFadeOut, 1}}));
             C().Add(Item("B", 1));
         },
         {},
         2500,
         {"A/0@0", "B/1@1000"},
         {"A@2005", "B@2005"}},
        {"an item that fades out all cuts the one before short",
         [&] {
             // A would last until 4000. B starts at A's start-next point, 1000, and its option
             // fades A out from there, so A stops at 2005.
             C().Add(Item("A", 4, {{ptStartNext, 1}}));
             TRef<TToneItem> b = Item("B", 2);
             b->SetOptions({pioFadeOutAll});
             C().Add(b);
         },
         {},
         3500,
         {"A/0@0", "B/1@1000"},
         {"A@2005", "B@3005"}},
        {"a hard fixed time 0.3 s ahead waits exactly",
         [&] {
             // A's start-next point comes at 1000, but F holds back until 1300. The gap gets no
             // filler silence, which would show up in the starts.
             C().Add(Item("A", 2, {{ptStartNext, 1}}));
             C().Add(Fixed("F", 1, 1.3));
         },
         {},
         2500,
         {"A/0@0", "F/1@1300"},
         {"A@2005", "F@2305"}},
        {"a hard fixed time far ahead waits behind an endless silence, which the jump ends",
         [&] {
             // A ends at 1005, two seconds before F is due. F keeps player 1, so the silence goes
             // into player 0.
             C().Add(Item("A", 1));
             C().Add(Fixed("F", 1, 3));
         },
         {},
         4500,
         {"A/0@0", "Silence (infinite)/0@1005", "F/1@3000"},
         // The jump comes a lead time ahead (the item's start waits for its
         // time), so the silence fades from then.
         {"A@1005", "Silence (infinite)@3970", "F@4005"}},
        {"a hard fixed time passed while an item plays: the jump fades it out",
         [&] {
             C().Add(Item("A", 4));
             C().Add(Fixed("F", 1, 1));
         },
         {},
         2500,
         {"A/0@0", "F/1@1000"},
         // The fade begins with the jump, a lead time ahead.
         {"F@2005", "A@1965"}},
        {"a hard fixed time on the boundary starts at once",
         [&] {
             C().Add(Item("A", 2, {{ptStartNext, 1}}));
             C().Add(Fixed("F", 1, 1));
         },
         {},
         1500,
         {"A/0@0", "F/1@1000"}},
        {"a soft fixed time does not wait without its option",
         [&] {
             // The same list as in the next scenario, which adds the waiting option: here S starts
             // at A's start-next point, 1000, there at its own time, 1300.
             C().Add(Item("A", 2, {{ptStartNext, 1}}));
             C().Add(Fixed("S", 1, 1.3, timSoft));
         },
         {},
         1500,
         {"A/0@0", "S/1@1000"}},
        {"a soft fixed time waits with its option",
         [&] {
             C().Add(Item("A", 2, {{ptStartNext, 1}}));
             C().Add(Fixed("S", 1, 1.3, timSoft));
         },
         {},
         1500,
         {"A/0@0", "S/1@1300"},
         {},
         kDefaultPlaybackControlOptions | TPlaybackControlOptions{plcoFixedTimeWaitSoft}},
        {"a break stops automation after the item before it; play goes on after it",
         [&] {
             C().Add(Item("A", 1));
             C().Add(Break());
             C().Add(Item("B", 1));
         },
         {{1500, [&] { EXPECT_FALSE(C().GetAutomationPlaying()); }}, {2000, [&] { C().AutomationPlay(); }}},
         2500,
         {"A/0@0", "B/1@2000"}},
        {"an item that fails to load is skipped",
         [&] {
             C().Add(Item("A", 1));
             TRef<TToneItem> bad = Item("Bad", 1);
             // Makes the build of this item fail. B starts at 1005, as if the item were not in the
             // list; the log check after the loop expects its title and this text.
             bad->fBuild.Error = "No such file";
             C().Add(bad);
             C().Add(Item("B", 1));
         },
         {},
         1500,
         {"A/0@0", "B/1@1005"}},
        {"ForceNext starts a fixed-time item at once",
         [&] {
             C().Add(Item("A", 1));
             C().Add(Fixed("F", 1, 3));
         },
         {{1500, [&] { C().AutomationForceNext(); }}},
         2000,
         {"A/0@0", "Silence (infinite)/0@1005", "F/1@1500"}},
        {"Stop fades out what plays and starts nothing",
         [&] {
             C().Add(Item("A", 4));
             C().Add(Item("B", 1));
         },
         {{1000, [&] { C().AutomationStop(); }}},
         2500,
         {"A/0@0"},
         {"A@2005"}},
        {"Next fades out what plays and starts the next item",
         [&] {
             C().Add(Item("A", 4));
             C().Add(Item("B", 1));
         },
         {{1000, [&] { C().AutomationNext(); }}},
         2500,
         {"A/0@0", "B/1@1000"},
         {"A@2005", "B@2005"}},
        {"a jump passes the items before its target",
         [&] {
             C().Add(Item("A", 4));
             C().Add(Item("B", 1));
             C().Add(Item("C", 1));
         },
         {{1000, [&] { C().AutomationJump(C().GetItem(2)); }}},
         2500,
         {"A/0@0", "C/1@1000"},
         {"A@2005", "C@2005"}},
        {"a soft jump lets the item play to its start-next point",
         [&] {
             C().Add(Item("A", 2));
             C().Add(Item("B", 1));
             C().Add(Item("C", 1));
         },
         {{1000, [&] { C().AutomationJumpSoft(C().GetItem(2)); }}},
         3500,
         {"A/0@0", "C/1@2005"},
         {"A@2005", "C@3010"}},
        {"a single player plays every item; the one before sounds on in the liquidator",
         [&] {
             C().Add(Item("A", 2, {{ptStartNext, 1}}));
             C().Add(Item("B", 2, {{ptStartNext, 1.5}}));
             C().Add(Item("D", 1));
         },
         {{1500, [&] { liquidated += std::to_string(C().Liquidator().Count()); }},
          {2200, [&] { liquidated += std::to_string(C().Liquidator().Count()); }}},
         3600,
         {"A/0@0", "B/0@1000", "D/0@2500"},
         {"D@3505"},
         kDefaultPlaybackControlOptions | TPlaybackControlOptions{plcoAutomationSinglePlayer}},
        {"without the fixed-time jump, Next replaces the silence before the fixed time and starts the item "
         "after it",
         [&] {
             C().Add(Item("A", 1));
             C().Add(Fixed("F", 1, 3));
         },
         {{1500, [&] { C().AutomationNext(); }}, {3500, [&] { C().AutomationNext(); }}},
         4000,
         {"A/0@0", "Silence (infinite)/0@1005", "Silence (infinite)/1@1500", "F/0@3500"},
         {},
         kDefaultPlaybackControlOptions - TPlaybackControlOptions{plcoHandleFixedTime}},
        {"a weather report is not loaded ahead but played when its turn comes",
         [&] {
             C().Add(Item("A", 1));
             TRef<TToneItem> weather = Item("W", 1);
             weather->SetItemType(pitWeather);
             C().Add(weather);
         },
         {{500, [&] { EXPECT_EQ(Player(1).GetState(), psEmpty); }}},
         1500,
         {"A/0@0", "W/0@1005"}},
        {"no player takes part in automation: nothing starts, nothing is reported",
         [&] {
             for (int i = 0; i < 2; ++i)
                 SetPlayerOptions(i, {}, {poUseInAutomation});
             C().Add(Item("A", 1));
         },
         {},
         500,
         {}},
    };
    for (const TScenario& scenario : scenarios)
        Run(scenario);
    // The two liquidator counts, one after the other: 1 and then 0.
    EXPECT_EQ(liquidated, "10");
    const std::vector<std::string> skipped = log.Lines("Skipping erroneous item");
    EXPECT_EQ(skipped, std::vector<std::string>{"Skipping erroneous item \"Bad\": No such file"});
    // Equals the number of endless silences started above: one for the time far ahead, one for
    // ForceNext and two without the fixed-time jump. A new scenario with such a wait changes this
    // total.
    EXPECT_EQ(log.Lines("Infinite wait: ").size(), 4u);
}

// W takes player 1, which held C. B follows from player 0 at 1005 and C from player 1 at 2010, so
// C is neither lost nor moved ahead.
TEST_F(AutomationTest, ItemWaitingInAPlayerThatIsTakenForAnEarlierOneStaysInTheRunningOrder) {
    // Weather reports are not loaded ahead: both players hold later items
    // when the report's turn comes, and one of them gives its item back.
    Run({"taken player",
         [&] {
             TRef<TToneItem> weather = Item("W", 1);
             weather->SetItemType(pitWeather);
             C().Add(weather);
             C().Add(Item("B", 1));
             C().Add(Item("C", 1));
         },
         {},
         2500,
         {"W/1@0", "B/0@1005", "C/1@2010"}});
}

TEST_F(AutomationTest, CommandItemRunsItsCommandOnceAndTheNextItemStartsAtOnce) {
    TMessageLog remote(Dispatcher());
    fInstance->fRemote->AddObserver(remote.Handle());
    Run({"command",
         [&] {
             C().Add(Item("A", 1));
             // The command takes up no time: B starts at 1005, the step on which A's end is seen.
             C().Add(Command("PLAYLIST 9 NEXT"));
             C().Add(Item("B", 1));
         },
         {},
         1500,
         {"A/0@0", "B/1@1005"}});
    const auto executed = remote.Of(kMsgExecute);
    // Stops the test here if the count is wrong, since the next line reads the first element.
    ASSERT_EQ(executed.size(), 1u);
    EXPECT_EQ(executed[0]->GetData(0).AsString(), "PLAYLIST 9 NEXT");
    fInstance->fRemote->RemoveObserver(remote.Handle());
}

TEST_F(AutomationTest, RunningEmptyIsReportedOnceUntilAnInsertion) {
    TLogRecorder log;
    Run({"empty",
         [&] { C().Add(Item("A", 1)); },
         {{1500, [&] { C().Add(Item("B", 1)); }}},
         3000,
         {"A/0@0", "B/0@1500"}});
    EXPECT_EQ(log.Lines("Playlist 0 ran empty.").size(), 2u);
    EXPECT_EQ(fLog.Of(kMsgPlaybackControlPlaylistEmpty).size(), 2u);
    // Played items were cleaned up: nothing was reported for the empty list.
    EXPECT_EQ(C().GetCount(), 0);
}

TEST_F(AutomationTest, SwitchingOnWhilePlayingCarriesOnAndReloads) {
    TSyncedPlaybackControl& control = Make();
    control.Add(Item("A", 2, {{ptStartNext, 1}}));
    control.Add(Item("B", 1));
    control.Add(Item("C", 1));
    // Assist: the presenter starts the first player; the second holds B.
    RunUntilIdle();
    ASSERT_EQ(Player(1).GetState(), psLoaded);
    Player(0).Start();
    Step(500);
    control.SetAutomation(true);
    EXPECT_TRUE(control.GetAutomationPlaying());
    // Manual commands are for the playlist now.
    Player(1).Start();
    Step(1000);
    EXPECT_EQ(Starts(), (std::vector<std::string>{"A/0@0", "B/1@1000"}));
    // In automation every player fades out by itself.
    EXPECT_TRUE(Player(0).GetAutoFadeOut());
}

TEST_F(AutomationTest, JumpToAnItemOfAnotherListIsRefused) {
    TSyncedPlaybackControl& control = Make();
    control.Add(Item("A", 1));
    control.SetAutomation(true);
    // The item is new and in no playlist, so the jump has no target in this one.
    EXPECT_THAT([&] { control.AutomationJump(Item("X", 1)); },
                testing::ThrowsMessage<Exception>(testing::StrEq("AutomationJump: Invalid item")));
    // In assist a jump does nothing.
    control.SetAutomation(false);
    EXPECT_NO_THROW(control.AutomationJump(Item("X", 1)));
}

TEST_F(AutomationTest, InsertingAboveALoadedPlayerReloadsIt) {
    TSyncedPlaybackControl& control = Make();
    control.Add(Item("A", 2));
    control.Add(Item("B", 1));
    control.SetAutomation(true);
    control.AutomationPlay();
    Step(100);
    ASSERT_EQ(PlayerTitle(1), "B");
    // Goes in between A, which is playing, and B, which player 1 has already loaded.
    control.Insert(1, Item("N", 1));
    Step(5);
    EXPECT_EQ(PlayerTitle(1), "N");
    EXPECT_TRUE(Player(1).GetIsNext());
    // Brings the clock to 2105: past A's end, where N starts, but before N's own end, so B is not
    // among the starts.
    Step(2000);
    ExpectExact(Starts(), {"A/0@0", "N/1@2005"}, false);
}

TEST_F(AutomationTest, FailedRecalculationOnTheUpdateThreadIsLoggedAndTheThreadGoesOn) {
    TLogRecorder log;
    TSyncedPlaybackControl& control = Make();
    // The second pass shows that the thread survived the first failure.
    for (int i = 1; i <= 2; ++i) {
        // A new clock correction is the update thread's to pass on, at its
        // next look.
        control.fFailNext = true;
        // One second, then two, as fractions of a day. The value differs in each pass; repeating
        // it would be no new correction.
        fInstance->SetTimeCorrection(i / 86400.0);
        Step(kUpdateIdleMs);
        EXPECT_FALSE(control.fFailNext);
    }
    EXPECT_EQ(log.Lines("Recalculation failed").size(), 2u);
}

TEST_F(AutomationTest, MetadataOfADeletedItemDoesNotHoldItsPlaylist) {
    TSyncedPlaybackControl& control = Make();
    control.SetAutomation(true);
    control.Add(Item("A", 1));
    // Held to the end of the test, past the control's destruction. Released earlier, it could not
    // show whether metadata keeps its playlist alive.
    TRef<IPlaylistItemMetadata> metadata = control.GetMetadata(0);
    control.Delete(0);
    fControl->RemoveObserver(fLog.Handle());
    for (int i = 0; i < 2; ++i)
        Player(i).RemoveObserver(fLog.Handle());
    // The counter is static and may already have been raised by other controls, so the test
    // compares the difference.
    const int destroyed = TSyncedPlaybackControl::sDestroyed;
    // From here on the reference named control must not be used, as the object behind it is
    // expected to be gone.
    fControl.Reset();
    RunUntilIdle();
    EXPECT_EQ(TSyncedPlaybackControl::sDestroyed, destroyed + 1);
    // It reports to no one.
    metadata->SetState(pisHistory);
    EXPECT_EQ(metadata->GetState(), pisHistory);
}

// Without the audio engine's sources the endless silence cannot play.
class AutomationWithoutFillerTest : public AutomationTest {
protected:
    AutomationWithoutFillerTest() : AutomationTest(false) {}
};

TEST_F(AutomationWithoutFillerTest, FixedTimeItemWaitsWithoutAFillerThatCannotPlay) {
    TLogRecorder log;
    // F starts at 2000 and not at A's end, 1005, so the wait holds even with nothing to play
    // during it.
    Run({"no filler",
         [&] {
             C().Add(Item("A", 1));
             C().Add(Fixed("F", 1, 2));
         },
         {},
         2500,
         {"A/0@0", "F/0@2000"}});
    // One line for the whole wait: the filler is given up after its first failure and not tried
    // again on every cycle until 2000.
    EXPECT_EQ(log.Lines("Skipping erroneous item").size(), 1u);
}

TEST_F(AutomationTest, AFixedTimeJumpThatFailsIsLoggedAndTriedAgain) {
    TLogRecorder log;
    Run({"failing jumps",
         [&] {
             C().Add(Item("A", 4));
             C().Add(Fixed("F", 1, 1));
             // Two attempts fail and the third succeeds. A lasts until 4000, so F's start at 1171
             // comes from the jump and not from A's end.
             C().fFailJumps = 2;
         },
         {},
         1500,
         // Tried the lead before 1000 and again each cycle: the third try,
         // past the time, starts F at once.
         {"A/0@0", "F/1@1171"}});
    // The two failures are logged with different texts, one line each.
    EXPECT_EQ(log.Lines("Jump failed").size(), 1u);
    EXPECT_EQ(log.Lines("Unknown error").size(), 1u);
}

} // namespace
