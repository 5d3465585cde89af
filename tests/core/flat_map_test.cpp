#include "core/base/flat_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

namespace korvandi {
namespace {

// Erasing moves entries back over the hole, across the end of the table too:
// after any mix of insertions and erasures every key must still be found with
// its own value, and no erased key.
TEST(FlatMapTest, StaysInStepWithAMapThroughInsertsAndErasures) {
    std::mt19937 random(7);
    // Few distinct keys, so probe chains collide, wrap and shrink often.
    std::uniform_int_distribution<int> key(0, 300);
    TFlatMap<long, std::string> map;
    std::unordered_map<long, std::string> expected;
    for (int step = 0; step < 20000; ++step) {
        const long k = key(random);
        if (random() % 3 == 0) {
            EXPECT_EQ(map.erase(k), expected.erase(k) == 1) << step;
        } else {
            auto [value, added] = map.try_emplace(k, std::to_string(step));
            auto [it, expectedAdded] = expected.try_emplace(k, std::to_string(step));
            ASSERT_EQ(added, expectedAdded) << step;
            EXPECT_EQ(*value, it->second) << step;
        }
        ASSERT_EQ(map.size(), expected.size()) << step;
    }
    for (long k = 0; k <= 300; ++k) {
        const std::string* value = map.find(k);
        auto it = expected.find(k);
        ASSERT_EQ(value != nullptr, it != expected.end()) << k;
        if (value) {
            EXPECT_EQ(*value, it->second) << k;
        }
    }
    map[5] = "five";
    EXPECT_EQ(*map.find(5), "five");
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(map.contains(5));
}

} // namespace
} // namespace korvandi
