/*
 * Puts questions to the assist planner on hand-made snapshots and compares its answers with
 * tables, without a playlist, audio or a clock. Items() turns a string into the list, Player()
 * describes one player, and Snapshot() joins them. Numbers in the tables are positions counted
 * from 0, either in the item string or in the list of players, and -1 stands for none. A new
 * planner is made for each row, so no row depends on the one before. The checks do not stop the
 * loop: a wrong row is reported and the next ones still run.
 */
#include <gtest/gtest.h>

#include "playout/assist_planner.h"

using namespace korvandi;

namespace {

using R = TAssistRelease;

// A list from one letter per item: "n" waiting, "l" waiting and linked,
// "L" linked and linked before, "u" waiting and linked before (no longer
// linked), "h" played, "k" played and linked, "x" waiting but playing nothing.
std::deque<TItemView> Items(const std::string& iItems) {
    // A letter that is not listed gives a waiting, playable, unlinked item, the same as "n".
    std::deque<TItemView> result;
    for (char c : iItems) {
        TItemView item;
        item.State = c == 'h' || c == 'k' ? pisHistory : pisNormal;
        item.Playable = c != 'x';
        // Options hold the link as it is now and WasLinked as it was before; the planner finds
        // changes from the difference. "l" has only the first and is a new link, "u" has only the
        // second and is a broken one, "L" has both and is no change.
        if (c == 'l' || c == 'L' || c == 'k') item.Options = {pioLinked};
        item.WasLinked = c == 'L' || c == 'u';
        result.push_back(item);
    }
    return result;
}

// Left at -1, the item index means an empty player. The rows about an item not in the list pass -1
// too, so for them HasItem is false although the state says loaded or playing.
TPlayerView Player(TPlayerState iState, int iItem = -1, TPlayerControlOptions iOptions = {}) {
    TPlayerView result;
    result.State = iState;
    result.Item = iItem;
    result.HasItem = iItem >= 0;
    result.Options = iOptions;
    return result;
}

TPlaybackSnapshot Snapshot(const std::string& iItems, std::vector<TPlayerView> iPlayers) {
    TPlaybackSnapshot result;
    result.Items = Items(iItems);
    result.Players = std::move(iPlayers);
    return result;
}

// Two answers are checked together: whether the player may go on with its linked item, and how it
// is let go. A playing one goes on only after its start-next point, a fading one or one at its end
// at once. At the end of file unloading wins over resetting when both options are set, and
// poAutoUnloadSTOP has no say there; it decides between unload and reset for stopped and paused
// players.
TEST(AssistPlannerTest, APlayerIsLetGoByItsStateAndOptions) {
    struct TCase {
        TPlayerState State;
        bool AfterStartNext;
        TPlayerControlOptions Options;
        bool Playing;
        TAssistPlayerAction Expected;
    };
    const TPlayerControlOptions release{poAutoReleasePause};
    // Also given to loaded, empty, failed and loading players below, to show that these options do
    // nothing in such states.
    const TPlayerControlOptions releaseUnload{poAutoReleasePause, poAutoUnloadSTOP};
    const std::vector<TCase> cases = {
        {psPlaying, false, {}, true, {false, R::arNone}},
        {psPlaying, true, {poAutoUnloadEOF}, false, {true, R::arNone}},
        {psFading, false, {}, false, {true, R::arNone}},
        {psEOF, false, {}, false, {true, R::arNone}},
        {psEOF, false, {poAutoUnloadEOF}, false, {true, R::arUnload}},
        {psEOF, false, {poAutoStopOnEOF}, false, {true, R::arReset}},
        {psEOF, false, {poAutoUnloadEOF, poAutoStopOnEOF}, false, {true, R::arUnload}},
        {psEOF, false, {poAutoUnloadSTOP}, false, {true, R::arNone}},
        // A paused player is let go only while another plays.
        {psPaused, false, release, true, {false, R::arReset}},
        {psPaused, false, releaseUnload, true, {false, R::arUnload}},
        {psPaused, false, release, false, {false, R::arNone}},
        {psPaused, false, {}, true, {false, R::arNone}},
        {psStopped, false, {}, false, {false, R::arReset}},
        {psStopped, false, {poAutoUnloadSTOP}, false, {false, R::arUnload}},
        {psLoaded, false, releaseUnload, true, {}},
        {psEmpty, false, releaseUnload, true, {}},
        {psError, false, releaseUnload, true, {}},
        {psLoading, false, releaseUnload, true, {}},
    };
    for (const TCase& c : cases) {
        // The item index is 0 in all rows, so the expected differences come from state and options
        // alone.
        TPlayerView player = Player(c.State, 0, c.Options);
        player.AfterStartNext = c.AfterStartNext;
        const TAssistPlayerAction action = TAssistPlanner().PlayerAction(player, c.Playing);
        EXPECT_EQ(action, c.Expected)
            << PlayerStateToStr(c.State) << " options " << c.Options.Mask() << (c.Playing ? " playing" : "")
            << ": got " << action.LinkedNext << "/" << static_cast<int>(action.Release);
    }
}

// Expected lists the item, the item after it, the player to close because it already holds that
// next item, and whether the old sound must play out elsewhere. In "lhxn" item 1 is played and
// item 2 is not playable, so the chain goes from 0 to 3. Liquidate is false at the end of file,
// where nothing is left to sound. If the next item is playing, paused or loading in another player
// there is no plan at all.
TEST(AssistPlannerTest, ALinkChainGoesOnInItsPlayerWithTheNextActiveItem) {
    struct TCase {
        std::string Name;
        std::string Items;
        std::vector<TPlayerView> Players;
        TLinkedNext Expected;
    };
    const std::vector<TCase> cases = {
        {"playing linked item", "ln", {Player(psPlaying, 0)}, {0, 1, -1, true}},
        {"fading linked item", "ln", {Player(psFading, 0)}, {0, 1, -1, true}},
        {"linked item at its end", "ln", {Player(psEOF, 0)}, {0, 1, -1, false}},
        {"played and unplayable items passed", "lhxn", {Player(psPlaying, 0)}, {0, 3, -1, true}},
        {"a linked item later in the list", "nln", {Player(psPlaying, 1)}, {1, 2, -1, true}},
        {"not linked", "nn", {Player(psPlaying, 0)}, {}},
        {"nothing after it", "lhx", {Player(psPlaying, 0)}, {}},
        {"an item not in the list", "ln", {Player(psPlaying, -1)}, {}},
        {"next loaded elsewhere", "ln", {Player(psPlaying, 0), Player(psLoaded, 1)}, {0, 1, 1, true}},
        {"next at its end elsewhere", "ln", {Player(psPlaying, 0), Player(psEOF, 1)}, {0, 1, 1, true}},
        {"next failed elsewhere", "ln", {Player(psPlaying, 0), Player(psError, 1)}, {0, 1, 1, true}},
        {"next playing elsewhere", "ln", {Player(psPlaying, 0), Player(psPlaying, 1)}, {}},
        {"next paused elsewhere", "ln", {Player(psPlaying, 0), Player(psPaused, 1)}, {}},
        {"next loading elsewhere", "ln", {Player(psPlaying, 0), Player(psLoading, 1)}, {}},
    };
    for (const TCase& c : cases) {
        // The question is put for player 0; the others matter only as possible holders of the next
        // item.
        const TLinkedNext plan = TAssistPlanner().LinkedNext(Snapshot(c.Items, c.Players), 0);
        EXPECT_EQ(plan, c.Expected) << c.Name << ": got " << plan.Item << "," << plan.Next << ","
                                    << plan.Close << "," << plan.Liquidate;
    }
}

// Close lists players by number, while AutoFadeOut has one entry per player: true if its item is
// linked, false if not, and no value for a player that is closed or holds no item. A new link
// closes the loaded player holding the following item even without poAutoLoad, as in "hln"; a
// broken link closes only auto-loaded ones. In "nunn" these are players 0 and 4: player 1 was
// filled by hand, 2 holds an item before the link, 3 is paused and 5 holds nothing.
TEST(AssistPlannerTest, LinksMadeOrBrokenCloseThePlayersThatMustLoadAgain) {
    const TPlayerControlOptions autoLoad{poAutoLoad};
    struct TCase {
        std::string Name;
        std::string Items;
        std::vector<TPlayerView> Players;
        TLinkChanges Expected;
    };
    const std::vector<TCase> cases = {
        {"newly linked: the chain loads the item after it itself",
         "ln",
         {Player(psPlaying, 0), Player(psLoaded, 1, autoLoad)},
         {true, {1}, {true, std::nullopt}}},
        {"newly linked, the item after it in no player", "lxn", {Player(psPlaying, 0)}, {true, {}, {true}}},
        {"newly linked, the item after it playing", "ln", {Player(psPlaying, 1)}, {true, {}, {false}}},
        {"linked before", "Ln", {Player(psPlaying, 0), Player(psLoaded, 1)}, {false, {}, {true, false}}},
        {"a played item is passed over", "hln", {Player(psLoaded, 2)}, {true, {0}, {std::nullopt}}},
        {"linked and played", "kn", {Player(psLoaded, 1)}, {false, {}, {false}}},
        {"no longer linked: auto-loaded players after it load again",
         "nunn",
         {Player(psLoaded, 2, autoLoad), Player(psLoaded, 3), Player(psLoaded, 0, autoLoad),
          Player(psPaused, 3, autoLoad), Player(psLoaded, 3, autoLoad), Player(psLoaded, -1, autoLoad)},
         {false, {0, 4}, {std::nullopt, false, false, false, std::nullopt, std::nullopt}}},
        // The first place of the item after the linked one is in the player
        // the broken link closed: the next player holding it is the one
        // the new link closes.
        {"a closed player is passed over",
         "uln",
         {Player(psLoaded, 2, autoLoad), Player(psLoaded, 2)},
         {true, {0, 1}, {std::nullopt, std::nullopt}}},
    };
    // The three parts are compared one by one, so a failure shows which of them is wrong.
    for (const TCase& c : cases) {
        const TLinkChanges changes = TAssistPlanner().LinkChanges(Snapshot(c.Items, c.Players));
        EXPECT_EQ(changes.NewlyLinked, c.Expected.NewlyLinked) << c.Name;
        EXPECT_EQ(changes.Close, c.Expected.Close) << c.Name;
        EXPECT_EQ(changes.AutoFadeOut, c.Expected.AutoFadeOut) << c.Name;
    }
}

// The answer has one entry per item. What counts is the link of the item before, not the item's
// own: in "lnln" items 0 and 2 are linked but start their chains, so only 1 and 3 are in one. In
// "llnn" item 1 is both linked and in the chain, which carries on to item 2.
TEST(AssistPlannerTest, AnItemFollowingALinkedOneIsInItsChain) {
    struct TCase {
        std::string Items;
        std::vector<bool> Chain;
    };
    const std::vector<TCase> cases = {
        {"", {}},
        {"lnln", {false, true, false, true}},
        {"llnn", {false, true, true, false}},
        // Played items between them do not count, and are in none.
        {"lhhn", {false, false, false, true}},
        {"hl", {false, false}},
        {"xln", {false, false, true}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TAssistPlanner().LinkChain(Snapshot(c.Items, {})), c.Chain) << c.Items;
}

// The snapshot has a single item, yet two players can be listed: the answer is an order of
// players, not a match of players to items.
TEST(AssistPlannerTest, EmptyAutoLoadingPlayersLoadInTheirOrder) {
    const TPlayerControlOptions autoLoad{poAutoLoad};
    // The single option is set together with poAutoLoad. Such a player waits while another
    // auto-loading player is loaded or loading, but neither a playing one nor a player loaded by
    // hand holds it back.
    const TPlayerControlOptions single{poAutoLoad, poAutoLoadSingle};
    struct TCase {
        std::string Name;
        std::vector<TPlayerView> Players;
        std::vector<int> Order;
    };
    const std::vector<TCase> cases = {
        {"both", {Player(psEmpty, -1, autoLoad), Player(psEmpty, -1, autoLoad)}, {0, 1}},
        {"only empty auto-loading ones",
         {Player(psLoaded, 0, autoLoad), Player(psEmpty), Player(psEmpty, -1, autoLoad)},
         {2}},
        {"single while another holds one", {Player(psEmpty, -1, single), Player(psLoaded, 0, autoLoad)}, {}},
        {"single while another loads one",
         {Player(psLoading, 0, autoLoad), Player(psEmpty, -1, single), Player(psEmpty, -1, autoLoad)},
         {2}},
        {"single while another plays", {Player(psPlaying, 0, autoLoad), Player(psEmpty, -1, single)}, {1}},
        {"single beside a loaded manual player", {Player(psEmpty, -1, single), Player(psLoaded, 0)}, {0}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TAssistPlanner().AutoLoadOrder(Snapshot("n", c.Players)), c.Order) << c.Name;
}

// The result is a player's number, not an item's. With items 3 and 1 loaded in players 0 and 1,
// player 1 is next because its item comes first in the list; the player on item 0 is already
// playing and does not count. When two players hold the same item, the lower number wins.
TEST(AssistPlannerTest, TheNextPlayerHoldsTheFirstLoadedItem) {
    struct TCase {
        std::string Name;
        std::vector<TPlayerView> Players;
        int Next;
    };
    const std::vector<TCase> cases = {
        {"none", {}, -1},
        {"earliest item", {Player(psLoaded, 3), Player(psLoaded, 1), Player(psPlaying, 0)}, 1},
        {"only loaded ones", {Player(psPaused, 0), Player(psStopped, 1), Player(psLoaded, 2)}, 2},
        {"an item not in the list", {Player(psLoaded, -1)}, -1},
        {"one item in two players: the first", {Player(psLoaded, 2), Player(psLoaded, 2)}, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TAssistPlanner().NextPlayer(Snapshot("nnnn", c.Players)), c.Next) << c.Name;
}

} // namespace
