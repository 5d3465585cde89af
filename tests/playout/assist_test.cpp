/*
 * Plays whole scenes on a playback control and checks what the assist does by itself: filling free
 * players, flagging the next one, following links, cleaning up played items and refusing commands
 * that would disturb a busy player. A test makes the control, sets options, adds items, and then
 * moves time on with Step() or lets loads finish with Loaded(). Options come before the items
 * where auto-loading would otherwise fill a player too early. Some reactions come only when an
 * update bracket closes or when the control recalculates, so several tests look at the state both
 * before and after that.
 */
#include <gtest/gtest.h>

#include "core/base/errors.h"
#include "core/config/configuration.h"
#include "core/config/ini_file_configuration.h"
#include "playback_fixture.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

using TStrings = std::vector<std::string>;

class AssistTest : public PlaybackTest {
protected:
    // Players the presenter fills by hand.
    void ManualPlayers() {
        // The last argument is the set of options taken away; the player's other options stay as
        // they are.
        for (int i = 0; i < fControl->GetPlayerCount(); ++i)
            SetPlayerOptions(i, {}, {poAutoLoad});
    }
    // Whether the player has loaded the item once its build thread is done.
    bool Loaded(int iPlayer, const std::string& iTitle) {
        // Waits first, because loading ends on another thread. The title is compared as well,
        // since a player that should reload may still be loaded with its former item.
        RunUntilIdle();
        return Player(iPlayer).GetState() == psLoaded && PlayerTitle(iPlayer) == iTitle;
    }
    TStrings BinTitles() {
        TStrings result;
        for (int i = 0; i < fInstance->fRecycleBin->GetCount(); ++i)
            result.push_back(fInstance->fRecycleBin->GetItem(i)->GetTitle());
        return result;
    }
    // The letter at position i sets item i, so the string must not be longer than the list; a
    // letter other than H or P means waiting. One bracket holds all the changes, so the control
    // reacts to the finished set and not to each state in turn.
    void SetStates(const std::string& iStates) {
        TUpdateBracket bracket(*fControl);
        for (size_t i = 0; i < iStates.size(); ++i)
            fControl->GetMetadata(static_cast<int>(i))
                ->SetState(iStates[i] == 'H'   ? pisHistory
                           : iStates[i] == 'P' ? pisPlaying
                                               : pisNormal);
    }
    // Gives the text of the exception that refused the opening, or an empty string if the item was
    // accepted.
    std::string OpenError(int iPlayer, const TRef<IPlaylistItem>& iItem) {
        try {
            Player(iPlayer).Open(iItem, nullptr);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(AssistTest, FreePlayersAreLoadedOneAfterTheOtherAndTheFirstIsNext) {
    TSyncedPlaybackControl& control = Make(3);
    // Set before the items are added, so that C finds no player willing to load it and player 2
    // stays empty.
    SetPlayerOptions(2, {}, {poAutoLoad});
    control.Add(Item("A", 1));
    control.Add(Item("B", 1));
    control.Add(Item("C", 1));
    ASSERT_TRUE(Loaded(0, "A"));
    ASSERT_TRUE(Loaded(1, "B"));
    EXPECT_EQ(Player(2).GetState(), psEmpty);
    // The flag follows with the recalculation the loads set off.
    RunUntilIdle();
    EXPECT_TRUE(Player(0).GetIsNext());
    EXPECT_FALSE(Player(1).GetIsNext());
    // New items go before the item of the player that plays next.
    EXPECT_EQ(control.GetNextIndex(), 0);
}

// Both players carry the option, so whichever fills first holds the other back. B must stay
// unloaded until player 0 goes from loaded to playing.
TEST_F(AssistTest, SingleAutoLoadWaitsWhileAnotherPlayerHoldsAnItem) {
    TSyncedPlaybackControl& control = Make();
    for (int i = 0; i < 2; ++i)
        SetPlayerOptions(i, {poAutoLoadSingle});
    control.Add(Item("A", 1));
    control.Add(Item("B", 1));
    ASSERT_TRUE(Loaded(0, "A"));
    // Gives player 1 the time to load B if it were wrongly allowed to; checking at once could pass
    // by mere luck.
    Step(50);
    EXPECT_EQ(Player(1).GetState(), psEmpty);
    // Once the first plays, it no longer holds the other back.
    Player(0).Start();
    EXPECT_TRUE(Loaded(1, "B"));
}

// No player is filled beforehand, so Start() itself has to fetch an item. Bad fails while it is
// being built, the player goes on to B and plays it within the same start, and exactly one log
// line names the item and the reason.
TEST_F(AssistTest, AnItemThatFailsToLoadOnDemandIsReportedAndPassedOver) {
    TLogRecorder log;
    TSyncedPlaybackControl& control = Make();
    ManualPlayers();
    SetPlayerOptions(0, {poAutoLoadOnDemand});
    TRef<TToneItem> bad = Item("Bad", 1);
    // Makes the build of this item fail with the given text, which must turn up unchanged in the
    // log.
    bad->fBuild.Error = "No such file";
    control.Add(bad);
    control.Add(Item("B", 1));
    RunUntilIdle();
    Player(0).Start();
    Step(10);
    EXPECT_EQ(PlayerTitle(0), "B");
    EXPECT_EQ(Player(0).GetState(), psPlaying);
    EXPECT_EQ(log.Lines("Skipping erroneous item"),
              TStrings{"Skipping erroneous item \"Bad\": No such file"});
}

TEST_F(AssistTest, PlayedItemGoesToTheRecycleBinAndItsPlayerIsRefilled) {
    fInstance->fRecycleBin = New<TRecycleBinPlaylist>();
    // An item already in the bin shows where new ones go: the played A ends up before it.
    fInstance->fRecycleBin->Add(Item("Older", 1));
    TSyncedPlaybackControl& control = Make();
    control.Add(Item("A", 1));
    control.Add(Item("B", 1));
    control.Add(Item("C", 1));
    ASSERT_TRUE(Loaded(0, "A"));
    ASSERT_TRUE(Loaded(1, "B"));
    Player(0).Start();
    // A lasts one second, so 1100 ms take it past its end with some time for the clean-up.
    Step(1100);
    // End of file: played, unloaded, cleaned up, and the player takes the next one.
    EXPECT_EQ(Titles(), (TStrings{"B", "C"}));
    EXPECT_TRUE(Loaded(0, "C"));
    // B stands before C in the list, so player 1 is next although player 0 has the lower number.
    EXPECT_TRUE(Player(1).GetIsNext());
    EXPECT_FALSE(Player(0).GetIsNext());
    EXPECT_EQ(BinTitles(), (TStrings{"A", "Older"}));
}

// Deletions are collected while the bracket is open and reach the bin when it closes. From A to E
// the first two calls remove A and B, the third takes out C, and inserting C at 1 gives D, C, E.
// Only A and B are then really gone, and they lie in the bin in list order before the older item.
TEST_F(AssistTest, DeletedItemsReachTheRecycleBinOnceInTheirOrder) {
    fInstance->fRecycleBin = New<TRecycleBinPlaylist>();
    fInstance->fRecycleBin->Add(Item("Older", 1));
    TSyncedPlaybackControl& control = Make();
    ManualPlayers();
    for (const char* title : {"A", "B", "C", "D", "E"})
        control.Add(Item(title, 1));
    {
        TUpdateBracket bracket(control);
        // Keeps a reference to C, so the same object can be put back after it has left the list.
        TRef<IPlaylistItem> c = control.GetItem(2);
        control.Delete(0);
        control.Delete(0);
        // Taken out and put back in one change: not deleted.
        control.Delete(0);
        control.Insert(1, c);
        EXPECT_EQ(BinTitles(), TStrings{"Older"});
    }
    EXPECT_EQ(Titles(), (TStrings{"D", "C", "E"}));
    EXPECT_EQ(BinTitles(), (TStrings{"A", "B", "Older"}));
    // Clearing the list is not deleting items one by one.
    control.Clear();
    EXPECT_EQ(BinTitles(), (TStrings{"A", "B", "Older"}));
    // Without the option nothing goes there.
    control.SetOptions(control.GetOptions() - TPlaybackControlOptions{plcoUseRecycleBin});
    // F is deleted without the option, so the bin still holds its three items.
    control.Add(Item("F", 1));
    control.Delete(0);
    EXPECT_EQ(BinTitles().size(), 3u);
}

// The limit is the number of played items that may stay, and the first ones in the list go first.
// "HHHHHN" has five played and keeps three, so items 0 and 1 go. With the top rule only played
// items before the first unplayed one can go: "HHNH" with a limit of 0 loses 0 and 1 but keeps 3,
// which lies below the waiting item 2.
TEST_F(AssistTest, HistoryCleanUpKeepsItsCountAndTheTopRule) {
    struct TCase {
        const char* Name;
        std::string States;
        int MaxHistory;
        bool Top;
        TStrings Left;
    };
    const std::vector<TCase> cases = {
        {"three of five played kept", "HHHHHN", 3, true, {"2", "3", "4", "5"}},
        {"none kept", "HHNH", 0, true, {"2", "3"}},
        {"played below an unplayed one stays with the top rule", "NHH", 0, true, {"0", "1", "2"}},
        {"played anywhere goes without it", "NHNH", 0, false, {"0", "2"}},
        {"enough kept already", "HHN", 2, false, {"0", "1", "2"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSyncedPlaybackControl& control = Make();
        ManualPlayers();
        // The clean-up is off while the list is built and its states are set; otherwise items
        // would go before the limit and the top rule of the row are in force.
        TPlaybackControlOptions options = control.GetOptions() - TPlaybackControlOptions{plcoCleanUpHistory};
        control.SetOptions(options);
        for (size_t i = 0; i < c.States.size(); ++i)
            control.Add(Item(std::to_string(i), 1));
        SetStates(c.States);
        control.SetMaxHistoryCount(c.MaxHistory);
        options.Include(plcoCleanUpHistory);
        c.Top ? options.Include(plcoCleanUpHistoryTop) : options.Exclude(plcoCleanUpHistoryTop);
        // Switching the option on is what sets off the clean-up that the row checks.
        control.SetOptions(options);
        EXPECT_EQ(Titles(), c.Left);
    }
}

TEST_F(AssistTest, PlayedItemOfAStoppedPlayerStaysUntilThePlayerLetsItGo) {
    TSyncedPlaybackControl& control = Make();
    ManualPlayers();
    SetPlayerOptions(0, {}, {poAutoUnloadSTOP});
    control.Add(Item("A", 4));
    control.Add(Item("B", 1));
    Player(0).Open(control.GetItem(0), nullptr);
    ASSERT_TRUE(Loaded(0, "A"));
    Player(0).Start();
    Step(100);
    {
        // The bracket holds back the reaction to the stop, so the player can still be seen as
        // stopped and holding its item. That is why the deletion is refused here, while the same
        // item goes once the bracket has closed.
        TUpdateBracket bracket(control);
        Player(0).Stop();
        ASSERT_EQ(Player(0).GetState(), psStopped);
        EXPECT_FALSE(control.Delete(0));
        control.GetMetadata(0)->SetState(pisHistory);
    }
    // Without auto-unload the stopped player is rewound when the change
    // closes; an idle player lets the played item go to the clean-up.
    EXPECT_EQ(Titles(), (TStrings{"B"}));
    EXPECT_EQ(Player(0).GetState(), psEmpty);
}

// Closing a paused player makes its item played; the history clean-up then
// deletes the item and its metadata only once the close is done with them.
TEST_F(AssistTest, ClosingAPausedPlayerLetsTheCleanUpTakeItsItem) {
    TSyncedPlaybackControl& control = Make();
    ManualPlayers();
    // This option makes closing a paused player count as having played its item; without it A
    // would go back to waiting and stay in the list.
    SetPlayerOptions(0, {poHistoryOnClose});
    control.Add(Item("A", 4));
    control.Add(Item("B", 1));
    Player(0).Open(control.GetItem(0), nullptr);
    ASSERT_TRUE(Loaded(0, "A"));
    Player(0).Start();
    Step(100);
    Player(0).Pause();
    Step(20);
    ASSERT_EQ(Player(0).GetState(), psPaused);
    Player(0).Close();
    RunUntilIdle();
    EXPECT_EQ(Player(0).GetState(), psEmpty);
    EXPECT_EQ(Titles(), (TStrings{"B"}));
}

// The grace period is two seconds. A stop after 500 ms falls within it, so A is rewound, loaded
// again and still waiting; a stop after 2500 ms is a real one, and A is marked played and cleaned
// up. A lasts five seconds, so neither stop can be mistaken for its end.
TEST_F(AssistTest, StopWithinTheGracePeriodRewindsInsteadOfStopping) {
    TTempFolder folder;
    fInstance->fConfig = MakeRef<TIniFileConfiguration>(folder.Path());
    // Written before the control is made, and the check after Make() confirms that the control has
    // picked the value up.
    fInstance->fConfig->WriteInteger(ccMain, "Playlist0", "GracePeriod", 2);
    TSyncedPlaybackControl& control = Make();
    ASSERT_EQ(control.GetGracePeriod(), 2);
    control.Add(Item("A", 5));
    control.Add(Item("B", 1));
    ASSERT_TRUE(Loaded(0, "A"));
    Player(0).Start();
    Step(500);
    Player(0).Stop();
    Step(20);
    EXPECT_EQ(Player(0).GetState(), psLoaded);
    EXPECT_EQ(Player(0).GetPosition(), 0);
    // Not played, and waiting again: what follows is timed from now.
    EXPECT_EQ(States(), "NN");
    // Later a stop is a stop: the item is played and goes.
    Player(0).Start();
    Step(2500);
    Player(0).Stop();
    Step(20);
    EXPECT_EQ(Titles(), TStrings{"B"});
    // The folder is local to this test while the instance belongs to the fixture, so the instance
    // lets go of the configuration before its folder is removed.
    fInstance->fConfig.Reset();
}

// Two options decide: poHistoryOnCloseLoaded for a player that was only loaded, poHistoryOnClose
// for one that was started and paused. The rows set or remove the one that matters for their case.
TEST_F(AssistTest, ClosingMarksPlayedByTheHistoryOptions) {
    struct TCase {
        const char* Name;
        TPlayerControlOptions Add, Remove;
        bool Start;
        std::string States;
    };
    const std::vector<TCase> cases = {
        {"loaded, without the option", {}, {poHistoryOnCloseLoaded}, false, "NN"},
        {"loaded, with it", {poHistoryOnCloseLoaded}, {}, false, "HN"},
        {"paused, with the option", {}, {}, true, "HN"},
        {"paused, without it", {}, {poHistoryOnClose}, true, "NN"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSyncedPlaybackControl& control = Make();
        ManualPlayers();
        // With the clean-up on, a played item would leave the list and its H could not be read
        // from States().
        control.SetOptions(control.GetOptions() - TPlaybackControlOptions{plcoCleanUpHistory});
        SetPlayerOptions(0, c.Add, c.Remove);
        control.Add(Item("A", 4));
        control.Add(Item("B", 4));
        Player(0).Open(control.GetItem(0), nullptr);
        ASSERT_TRUE(Loaded(0, "A"));
        if (c.Start) {
            Player(0).Start();
            Step(100);
            Player(0).Pause();
            // Pausing alone decides nothing: the item counts as waiting again, and only the close
            // may mark it played.
            EXPECT_EQ(States(), "NN");
        }
        Player(0).Close();
        EXPECT_EQ(Player(0).GetState(), psEmpty);
        EXPECT_EQ(States(), c.States);
    }
}

TEST_F(AssistTest, SwapMovesItemsBetweenIdlePlayersOnly) {
    TSyncedPlaybackControl& control = Make(3);
    ManualPlayers();
    control.Add(Item("A", 4));
    control.Add(Item("B", 4));
    Player(0).Open(control.GetItem(0), nullptr);
    ASSERT_TRUE(Loaded(0, "A"));
    control.SwapPlayers(0, 1);
    EXPECT_EQ(Player(0).GetState(), psEmpty);
    EXPECT_EQ(PlayerTitle(1), "A");
    EXPECT_EQ(Player(1).GetState(), psLoaded);
    // Swapping a player with itself, or with number 3 where the last is 2, changes nothing and
    // throws nothing.
    control.SwapPlayers(1, 1);
    control.SwapPlayers(1, 3);
    EXPECT_EQ(PlayerTitle(1), "A");
    Player(1).Start();
    Player(2).Open(control.GetItem(1), nullptr);
    ASSERT_TRUE(Loaded(2, "B"));
    // Player 2 is idle but player 1 is playing: one busy player is enough to refuse the swap,
    // whichever place it has in the call.
    control.SwapPlayers(2, 1);
    EXPECT_EQ(PlayerTitle(1), "A");
    EXPECT_EQ(PlayerTitle(2), "B");
    EXPECT_EQ(Player(1).GetState(), psPlaying);
    // A fading player still sounds: it is not cut off either.
    Player(1).FadeOut();
    ASSERT_EQ(Player(1).GetState(), psFading);
    control.SwapPlayers(1, 2);
    EXPECT_EQ(PlayerTitle(1), "A");
    EXPECT_EQ(Player(1).GetState(), psFading);
}

// A refused opening throws, and each check leaves just one reason for it. Player 0 is empty when
// it is offered the break, so the item is at fault; in automation the same empty player is offered
// a playable item, so the mode is.
TEST_F(AssistTest, OpeningFollowsTheCanOpenRules) {
    TSyncedPlaybackControl& control = Make();
    ManualPlayers();
    control.Add(Item("A", 4));
    control.Add(Item("B", 4));
    Player(0).Open(control.GetItem(0), nullptr);
    ASSERT_TRUE(Loaded(0, "A"));
    // The item moves out of the player that held it.
    Player(1).Open(control.GetItem(0), nullptr);
    ASSERT_TRUE(Loaded(1, "A"));
    EXPECT_EQ(Player(0).GetState(), psEmpty);
    // Not a second time into its own player, nor what no player can play.
    EXPECT_EQ(OpenError(1, control.GetItem(0)), "Cannot open item.");
    EXPECT_EQ(OpenError(0, Break()), "Cannot open item.");
    // A playing player takes nothing.
    Player(1).Start();
    EXPECT_EQ(OpenError(1, control.GetItem(1)), "Cannot open item.");
    // Nor any player in automation.
    control.SetAutomation(true);
    EXPECT_EQ(OpenError(0, Item("X", 1)), "Cannot open item.");
}

// Player 0 holds B and is next, so the insert position is B's index, 1. The copy of X goes there
// and gives A, X, B, which also makes player 1 the next one, as its item now comes first.
TEST_F(AssistTest, ForeignItemIsCopiedToTheInsertPosition) {
    TSyncedPlaybackControl& control = Make();
    ManualPlayers();
    control.Add(Item("A", 4));
    control.Add(Item("B", 4));
    Player(0).Open(control.GetItem(1), nullptr);
    ASSERT_TRUE(Loaded(0, "B"));
    // The flag follows with the recalculation the load sets off.
    RunUntilIdle();
    ASSERT_TRUE(Player(0).GetIsNext());
    TRef<TToneItem> foreign = Item("X", 1);
    Player(1).Open(foreign, nullptr);
    ASSERT_TRUE(Loaded(1, "X"));
    RunUntilIdle();
    ASSERT_TRUE(Player(1).GetIsNext());
    EXPECT_EQ(Titles(), (TStrings{"A", "X", "B"}));
    // The player must hold the copy in the list and not the object that was passed in, which stays
    // outside this playlist.
    EXPECT_NE(Player(1).GetItem(), TRef<IPlaylistItem>(foreign));
    EXPECT_EQ(Player(1).GetItem(), control.GetItem(1));
    {
        // The player flagged next lost its item: there is no insert position,
        // and the copy goes to the top.
        TUpdateBracket bracket(control);
        // Inside the bracket the flag has not been worked out again, so player 1 is still flagged
        // although its item is about to go.
        ASSERT_TRUE(Player(1).GetIsNext());
        control.Delete(1);
        EXPECT_EQ(control.GetNextIndex(), -1);
        Player(0).Open(Item("Y", 1), nullptr);
        EXPECT_EQ(control.GetItem(0)->GetTitle(), "Y");
    }
}

// Player 0 plays A, player 1 was stopped and rewound on B, player 2 has C loaded, and D is in no
// player. Delete() reports the refusal for A by returning false; Clear() just leaves A in place
// and takes the other three.
TEST_F(AssistTest, DeletionIsRefusedWhileABusyPlayerHoldsTheItem) {
    TSyncedPlaybackControl& control = Make(3);
    control.Add(Item("A", 4));
    control.Add(Item("B", 4));
    control.Add(Item("C", 4));
    control.Add(Item("D", 4));
    ASSERT_TRUE(Loaded(0, "A"));
    ASSERT_TRUE(Loaded(1, "B"));
    // Player 1 is rewound by its stop, not unloaded: set before the stop,
    // whose handling runs on the playlist's thread and would load D there.
    SetPlayerOptions(1, {}, {poAutoUnloadSTOP});
    Player(0).Start();
    Player(1).Start();
    Player(1).Stop();
    ASSERT_TRUE(Loaded(2, "C"));
    EXPECT_FALSE(control.Delete(0));
    control.Clear();
    // The playing one stays; the loaded and the rewound ones let theirs go.
    EXPECT_EQ(Titles(), (TStrings{"A"}));
    EXPECT_EQ(Player(2).GetState(), psEmpty);
}

// Auto-loaded players follow the list order. With N inserted the list is A, N, B, so player 1
// gives up B for N; moving N behind B gives A, B, N, and the player takes B back.
TEST_F(AssistTest, InsertingAboveAnAutoLoadedPlayerReloadsIt) {
    TSyncedPlaybackControl& control = Make();
    control.Add(Item("A", 4));
    control.Add(Item("B", 4));
    ASSERT_TRUE(Loaded(0, "A"));
    ASSERT_TRUE(Loaded(1, "B"));
    control.Insert(1, Item("N", 1));
    EXPECT_TRUE(Loaded(1, "N"));
    // A move past a loaded player reloads it too.
    control.Move(1, 2);
    EXPECT_TRUE(Loaded(1, "B"));
}

// A lasts two seconds and starts the next item after one, so B starts in player 0 at 1000 ms while
// the rest of A still sounds. That rest is handed to the liquidator, which holds one entry at 1200
// ms and none at 2100 ms, when A has ended and has left the list.
TEST_F(AssistTest, LinkedItemStartsTheNextInItsOwnPlayer) {
    TSyncedPlaybackControl& control = Make();
    TRef<TToneItem> a = Item("A", 2, {{ptStartNext, 1}});
    // Linked before it is added, so that player 1 never gets to load B as an ordinary next item.
    a->SetOptions({pioLinked});
    control.Add(a);
    control.Add(Item("B", 2));
    control.Add(Item("C", 2));
    // B belongs to A's chain: the other player takes C, and nobody B.
    ASSERT_TRUE(Loaded(1, "C"));
    ASSERT_TRUE(Loaded(0, "A"));
    EXPECT_TRUE(control.GetMetadata(1)->GetStatusFlags().Contains(pisfInLinkChain));
    EXPECT_EQ(OpenError(1, control.GetItem(1)), "Cannot open item.");
    Player(0).Start();
    Step(1200);
    // An entry reads title, player and start time in milliseconds: B started in player 0, the same
    // one as A.
    EXPECT_EQ(Starts(), (TStrings{"A/0@0", "B/0@1000"}));
    EXPECT_EQ(control.Liquidator().Count(), 1);
    Step(900);
    EXPECT_EQ(control.Liquidator().Count(), 0);
    EXPECT_EQ(Titles(), (TStrings{"B", "C"}));
}

// The link is changed while both players are already loaded. Linking A puts B in its chain, so
// player 1 has to drop B for C; unlinking frees B, which comes before C, and the player must go
// back to it.
TEST_F(AssistTest, LinkingAndUnlinkingReloadThePlayersAfterTheLink) {
    TSyncedPlaybackControl& control = Make();
    control.Add(Item("A", 2));
    control.Add(Item("B", 2));
    control.Add(Item("C", 2));
    ASSERT_TRUE(Loaded(0, "A"));
    ASSERT_TRUE(Loaded(1, "B"));
    control.GetItem(0)->SetOptions({pioLinked});
    EXPECT_TRUE(Loaded(1, "C"));
    control.GetItem(0)->SetOptions({});
    EXPECT_TRUE(Loaded(1, "B"));
    EXPECT_FALSE(control.GetMetadata(1)->GetStatusFlags().Contains(pisfInLinkChain));
}

TEST_F(AssistTest, NextStartsTheFirstLoadedPlayerAndFadesThePlayingOne) {
    TSyncedPlaybackControl& control = Make();
    control.Add(Item("A", 4));
    control.Add(Item("B", 4));
    ASSERT_TRUE(Loaded(0, "A"));
    ASSERT_TRUE(Loaded(1, "B"));
    // Nothing is playing yet, so the first call only starts A. The second starts B in the other
    // player and fades A out.
    control.AssistNext();
    Step(100);
    control.AssistNext();
    Step(100);
    EXPECT_EQ(Starts(), (TStrings{"A/0@0", "B/1@100"}));
    EXPECT_EQ(Player(0).GetState(), psFading);
    // A fading item still counts as playing, so both show P.
    EXPECT_EQ(States(), "PP");
}

TEST_F(AssistTest, ManualCommandsInAutomationAndPreListening) {
    TSyncedPlaybackControl& control = Make();
    control.Add(Item("A", 4));
    control.Add(Item("B", 4));
    ASSERT_TRUE(Loaded(0, "A"));
    ASSERT_TRUE(Loaded(1, "B"));
    control.SetAutomation(true);
    Step(10);
    // In automation a start by hand is ignored without an exception, and so is pre-listening,
    // until the player has poIndependentPFL.
    Player(1).Start();
    Player(1).SetPFL(true);
    EXPECT_EQ(Player(1).GetState(), psLoaded);
    EXPECT_FALSE(Player(1).GetPFL());
    SetPlayerOptions(1, {poIndependentPFL});
    Player(1).SetPFL(true);
    EXPECT_TRUE(Player(1).GetPFL());
    Player(1).SetPFL(false);
    // Covers the whole test: neither the manual start nor the pre-listening has put an item on
    // air.
    EXPECT_TRUE(Starts().empty());
}

// Skipping to D marks the waiting items before it as played, A and C, but not B, which is playing.
// After that C is taken back to waiting and D is marked by hand, while the same command on B has
// no effect as long as its player is playing it.
TEST_F(AssistTest, ItemsAreMarkedAndSkippedByHand) {
    TSyncedPlaybackControl& control = Make();
    ManualPlayers();
    // Played items have to stay in the list, or the positions used below would shift.
    control.SetOptions(control.GetOptions() - TPlaybackControlOptions{plcoCleanUpHistory});
    for (const char* title : {"A", "B", "C", "D"})
        control.Add(Item(title, 2));
    Player(0).Open(control.GetItem(1), nullptr);
    ASSERT_TRUE(Loaded(0, "B"));
    Player(0).Start();
    control.SkipTo(control.GetItem(3));
    // The playing item keeps its state: its player refuses.
    EXPECT_EQ(States(), "HPHN");
    control.RecycleFromHistory(control.GetItem(2));
    control.MoveToHistory(control.GetItem(3));
    EXPECT_EQ(States(), "HPNH");
    control.MoveToHistory(control.GetItem(1));
    EXPECT_EQ(States(), "HPNH");
}

// A is the next playable item, so the break and the command before it are marked played. The
// second break is spared by pioDontMoveToHistory, and the last one because it comes after A.
// Cleaning up the history is off, so that the marked items can still be seen.
TEST_F(AssistTest, NonPlayablesAheadOfTheNextItemAreMarkedPlayed) {
    TSyncedPlaybackControl& control = Make();
    ManualPlayers();
    control.SetOptions((control.GetOptions() | TPlaybackControlOptions{plcoCleanUpNonPlayables}) -
                       TPlaybackControlOptions{plcoCleanUpHistory});
    TRef<IPlaylistItem> kept = Break();
    kept->SetOptions({pioDontMoveToHistory});
    {
        // All five are added as one change, so the control judges the complete list and not a list
        // in which A is still missing.
        TUpdateBracket bracket(control);
        control.Add(Break());
        control.Add(kept);
        control.Add(Command("X"));
        control.Add(Item("A", 1));
        control.Add(Break());
    }
    EXPECT_EQ(States(), "HNHNN");
}

// The item is in no player and not in the list; the liquidator alone holds it until it has ended,
// one second later. A break cannot be played this way and throws, and the count of one afterwards
// shows that it left nothing behind.
TEST_F(AssistTest, DetachedItemPlaysToItsEndOutsideEveryPlayer) {
    TSyncedPlaybackControl& control = Make();
    TRef<IAudioDevice> device = fInstance->fDeviceConfig->BuildDevice(ptOrdinaryPlayer, 0, 0, 0, false);
    EXPECT_THROW(control.PlayItemDetached(Break(), device), Exception);
    control.PlayItemDetached(Item("A", 1), device);
    EXPECT_EQ(control.Liquidator().Count(), 1);
    Step(1100);
    EXPECT_EQ(control.Liquidator().Count(), 0);
}

} // namespace
