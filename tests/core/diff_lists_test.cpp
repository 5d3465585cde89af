/*
 * Checks a longest common subsequence routine and a lookup that creates objects by class ID.
 * DiffLists is held against fixed answers, against the table-based TableLCS on random input, and
 * against long lists where only general properties or the length are checked. Several subsequences
 * can share the greatest length, so TableLCS must break ties as DiffLists does for their results
 * to be equal.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "core/base/class_lookup.h"
#include "core/base/diff_lists.h"
#include "platform/exception.h"

namespace korvandi {
namespace {

using V = std::vector<char>;

V Chars(const std::string& iText) {
    return V(iText.begin(), iText.end());
}

// The full-table computation, with its tie rule: on equal values j moves first.
V TableLCS(V a, V b) {
    V prefix, middle, suffix;
    if (a.empty() || b.empty()) return {};
    // Equal heads and tails can be taken off first, since some longest common subsequence contains
    // them. Only the differing middle then needs a table.
    while (!a.empty() && !b.empty() && a.front() == b.front()) {
        prefix.push_back(a.front());
        a.erase(a.begin());
        b.erase(b.begin());
    }
    while (!a.empty() && !b.empty() && a.back() == b.back()) {
        suffix.insert(suffix.begin(), a.back());
        a.pop_back();
        b.pop_back();
    }
    if (!a.empty() && !b.empty()) {
        // L[i][j] is the best length for the first i items of a and the first j of b. Row and
        // column 0 stay zero for the empty lists.
        std::vector<std::vector<int>> L(a.size() + 1, std::vector<int>(b.size() + 1));
        for (size_t i = 1; i <= a.size(); ++i)
            for (size_t j = 1; j <= b.size(); ++j)
                L[i][j] = a[i - 1] == b[j - 1] ? L[i - 1][j - 1] + 1 : std::max(L[i - 1][j], L[i][j - 1]);
        // Walks back from the far corner, so matches are inserted at the front. For "ab" and "ba"
        // both neighbours hold 1; the tie moves j, which then meets b, so the result is "b" and
        // not "a".
        for (size_t i = a.size(), j = b.size(); i >= 1 && j >= 1;) {
            if (a[i - 1] == b[j - 1]) {
                middle.insert(middle.begin(), a[i - 1]);
                --i;
                --j;
            } else if (L[i][j - 1] < L[i - 1][j]) {
                --i;
            } else {
                --j;
            }
        }
    }
    prefix.insert(prefix.end(), middle.begin(), middle.end());
    prefix.insert(prefix.end(), suffix.begin(), suffix.end());
    return prefix;
}

// Greedy matching is enough: k moves on at the first item that fits. An empty iPart counts as
// contained.
bool IsSubsequence(const std::vector<int>& iPart, const std::vector<int>& iWhole) {
    size_t k = 0;
    for (size_t i = 0; i < iWhole.size() && k < iPart.size(); ++i)
        if (iWhole[i] == iPart[k]) ++k;
    return k == iPart.size();
}

TEST(DiffLists, KnownCases) {
    // "abcbdab" and "bdcaba" share several subsequences of length four; the expected "bdab"
    // depends on the tie rule.
    const struct {
        const char* a;
        const char* b;
        const char* lcs;
    } cases[] = {
        {"xyz", "xz", "xz"}, {"ab", "ba", "b"},  {"abcd", "abcd", "abcd"}, {"", "abc", ""},
        {"abc", "", ""},     {"abc", "def", ""}, {"axbyc", "abc", "abc"},  {"abcbdab", "bdcaba", "bdab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiffLists(Chars(c.a), Chars(c.b)), Chars(c.lcs)) << c.a << " / " << c.b;
}

TEST(DiffLists, MatchesTheFullTableOnRandomLists) {
    // The fixed seed repeats the same lists on each run. Lengths run from 0 to 24, which includes
    // empty lists, and one to five letters make ties frequent.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        V a(random() % 25), b(random() % 25);
        const int alphabet = 1 + random() % 5;
        for (char& c : a)
            c = static_cast<char>('a' + random() % alphabet);
        for (char& c : b)
            c = static_cast<char>('a' + random() % alphabet);
        ASSERT_EQ(DiffLists(a, b), TableLCS(a, b))
            << std::string(a.begin(), a.end()) << " / " << std::string(b.begin(), b.end());
    }
}

TEST(DiffLists, ComparesByIdentityOrByAnyEquality) {
    auto x = std::make_shared<int>(1), y = std::make_shared<int>(1), z = std::make_shared<int>(2);
    using P = std::vector<std::shared_ptr<int>>;
    EXPECT_EQ(DiffLists(P{x, z}, P{y, z}), (P{z})); // equal values, different objects
    // With a comparison by value x matches y, and the item returned is the one from the first
    // list.
    EXPECT_EQ(DiffLists(P{x, z}, P{y, z}, [](const auto& a, const auto& b) { return *a == *b; }), (P{x, z}));

    const std::vector<int> a{5, 6, 7}, b{7, 5, 6};
    // Pairs hold the index in a, then in b. The 7 also occurs in both, but matching 2 with 0 would
    // cross the other pairs.
    const auto pairs = DiffListIndexes(a.size(), b.size(), [&](size_t i, size_t j) { return a[i] == b[j]; });
    EXPECT_EQ(pairs, (std::vector<std::pair<size_t, size_t>>{{0, 1}, {1, 2}}));
}

// A full table for these lists would need 10,001 by 10,001 entries.
TEST(DiffLists, LongListsNeedNoQuadraticMemory) {
    constexpr int kCount = 10000;
    std::vector<int> a(kCount), b(kCount);
    for (int i = 0; i < kCount; ++i) {
        a[i] = i;
        b[i] = kCount + i;
    }
    EXPECT_TRUE(DiffLists(a, b).empty());

    // Shuffled overlap: whatever is found must be common to both.
    std::mt19937 random(7);
    // Values reach up to 19,999, so about half of them occur in a, some more than once.
    for (int i = 0; i < kCount; ++i)
        b[i] = static_cast<int>(random() % (2 * kCount));
    const auto common = DiffLists(a, b);
    EXPECT_FALSE(common.empty());
    EXPECT_TRUE(IsSubsequence(common, a));
    EXPECT_TRUE(IsSubsequence(common, b));

    // A few changes in a long list keep everything else.
    b = a;
    b.erase(b.begin() + 5000);
    b.insert(b.begin() + 100, -1);
    std::swap(b[200], b[9000]);
    // The erased item costs one match and the two swapped items one each, while the inserted -1
    // costs none: 10,000 - 3 = 9,997.
    EXPECT_EQ(DiffLists(a, b).size(), static_cast<size_t>(kCount - 3));
}

// Two instances may share an id; tag shows which of them was picked.
struct TFakeClass {
    std::string id;
    int tag;
    std::string GetClassID() const { return id; }
};

TEST(ClassLookup, FirstExactMatchCreates) {
    const TFakeClass first{"TFileItem", 1}, second{"TFileItem", 2}, other{"TBreakItem", 3};
    const std::vector<const TFakeClass*> classes{&other, &first, &second};
    const auto create = [](const TFakeClass* iClass) { return iClass->tag; };
    EXPECT_EQ(CreateObjectByClassID(classes, "TFileItem", create), 1);
    EXPECT_EQ(CreateObjectByClassID(classes, "TBreakItem", create), 3);
    try {
        // The lookup respects letter case, so the lower-case name is unknown.
        CreateObjectByClassID(classes, "tfileitem", create);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unknown class: tfileitem");
    }
}

} // namespace
} // namespace korvandi
