#include <gtest/gtest.h>

#include <cctype>

#include "playout/history_planner.h"

using namespace korvandi;

namespace {

// A list from one letter per item: "N" waiting, "H" played, "B" played and
// held by a player in psPlaying, "L" played and held by a player in psLoaded.
TPlaybackSnapshot List(const std::string& iItems) {
    TPlaybackSnapshot result;
    for (int i = 0; i < static_cast<int>(iItems.size()); ++i) {
        const char c = iItems[static_cast<size_t>(i)];
        TItemView item;
        item.State = c == 'N' ? pisNormal : pisHistory;
        item.Playable = true;
        result.Items.push_back(item);
        if (c == 'B' || c == 'L') {
            TPlayerView player;
            player.State = c == 'B' ? psPlaying : psLoaded;
            player.Item = i;
            result.Players.push_back(player);
        }
    }
    return result;
}

TEST(HistoryPlannerTest, CleanUpOffersPlayedItemsFromTheTopUntilTheKeptCountRemains) {
    struct TCase {
        std::string Items;
        int MaxHistoryCount;
        bool TopOnly;
        std::vector<int> Offered;
    };
    const std::vector<TCase> cases = {
        {"", 0, false, {}},
        {"HHHHH", 0, true, {0, 1, 2, 3, 4}},
        // Five played, three kept: the first two go.
        {"HHHHH", 3, true, {0, 1}},
        {"HHHHH", 5, true, {}},
        {"HHHHH", 7, false, {}},
        // From the top only: a played item below a waiting one stays.
        {"HNH", 0, true, {0}},
        {"HNH", 0, false, {0, 2}},
        {"NHH", 0, true, {}},
        {"NHNH", 1, false, {1}},
        // A busy player refuses: its item is offered, stays and still counts.
        {"BHH", 0, true, {0, 1, 2}},
        {"BHH", 1, true, {0, 1, 2}},
        {"BHH", 2, true, {0, 1}},
        {"HBH", 1, false, {0, 1, 2}},
        // An idle player lets its item go.
        {"LHH", 2, true, {0}},
    };
    const THistoryPlanner planner;
    for (const TCase& c : cases)
        EXPECT_EQ(planner.CleanUpHistory(List(c.Items), c.MaxHistoryCount, c.TopOnly), c.Offered)
            << c.Items << " keep " << c.MaxHistoryCount << (c.TopOnly ? " top" : "");
}

TEST(HistoryPlannerTest, EveryPlaceOfAnItemABusyPlayerHoldsIsKept) {
    // One played item at 0 and 1 in a fading player, two more played items.
    TPlaybackSnapshot snapshot = List("HHHH");
    snapshot.Items[1].First = 0;
    TPlayerView player;
    player.State = psFading;
    player.Item = 0;
    snapshot.Players.push_back(player);
    // Both places stay and count: the last two go to leave two.
    EXPECT_EQ(THistoryPlanner().CleanUpHistory(snapshot, 2, true), (std::vector<int>{0, 1, 2, 3}));
}

TEST(HistoryPlannerTest, NonPlayablesBelowThePlayedTopAreRetiredUpToThePlayableOne) {
    // One letter per item: "p" playable, "x" plays nothing, "d" plays
    // nothing and must not move to the history; upper case: played.
    auto list = [](const std::string& iItems) {
        TPlaybackSnapshot result;
        for (char c : iItems) {
            TItemView item;
            item.State = std::isupper(static_cast<unsigned char>(c)) ? pisHistory : pisNormal;
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            item.Playable = c == 'p';
            if (c == 'd') item.Options = {pioDontMoveToHistory};
            result.Items.push_back(item);
        }
        return result;
    };
    struct TCase {
        std::string Items;
        std::vector<int> Retired;
    };
    const std::vector<TCase> cases = {
        {"", {}},           {"xxp", {0, 1}}, {"PXxpx", {2}},     {"XPxxp", {2, 3}},
        {"xdXxpx", {0, 3}}, {"pxx", {}},     {"xxx", {0, 1, 2}}, {"PP", {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(THistoryPlanner().NonPlayablesToRetire(list(c.Items)), c.Retired) << c.Items;
}

} // namespace
