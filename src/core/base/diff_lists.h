#pragma once

// The longest common subsequence of two lists: what lists, tree views and the
// playlist comparison use to keep unchanged entries. Common ends are taken
// first, so a few changes in long lists cost little; the rest is solved by
// divide and conquer (Hirschberg), whose memory grows with the lists' length,
// not with the product of their lengths.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvandi {

namespace detail {

template <class TSame> class TLCSSolver {
public:
    TLCSSolver(TSame& iSame, std::vector<std::pair<size_t, size_t>>& oPairs) : fSame(iSame), fPairs(oPairs) {}

    void Solve(size_t iALow, size_t iAHigh, size_t iBLow, size_t iBHigh) {
        while (iALow < iAHigh && iBLow < iBHigh && fSame(iALow, iBLow))
            fPairs.emplace_back(iALow++, iBLow++);
        size_t suffix = 0;
        while (iALow < iAHigh - suffix && iBLow < iBHigh - suffix &&
               fSame(iAHigh - suffix - 1, iBHigh - suffix - 1))
            ++suffix;
        iAHigh -= suffix;
        iBHigh -= suffix;

        if (iALow < iAHigh && iBLow < iBHigh) {
            if (iAHigh - iALow == 1) {
                // One entry left in A: it pairs with its last occurrence in B.
                for (size_t j = iBHigh; j-- > iBLow;)
                    if (fSame(iALow, j)) {
                        fPairs.emplace_back(iALow, j);
                        break;
                    }
            } else {
                const size_t middle = iALow + (iAHigh - iALow) / 2;
                const size_t split = Split(iALow, middle, iAHigh, iBLow, iBHigh);
                Solve(iALow, middle, iBLow, split);
                Solve(middle, iAHigh, split, iBHigh);
            }
        }
        for (size_t k = suffix; k > 0; --k)
            fPairs.emplace_back(iAHigh + suffix - k, iBHigh + suffix - k);
    }

private:
    // The position in B where an optimal subsequence passes from the upper
    // half of A to the lower half; the first such position on a tie.
    size_t Split(size_t iALow, size_t iMiddle, size_t iAHigh, size_t iBLow, size_t iBHigh) {
        const size_t width = iBHigh - iBLow;
        fForward.assign(width + 1, 0);
        fBackward.assign(width + 1, 0);
        // fForward[j]: LCS of A[iALow, iMiddle) and B[iBLow, iBLow + j).
        for (size_t i = iALow; i < iMiddle; ++i) {
            uint32_t diagonal = 0;
            for (size_t j = 1; j <= width; ++j) {
                const uint32_t above = fForward[j];
                fForward[j] = fSame(i, iBLow + j - 1) ? diagonal + 1 : std::max(above, fForward[j - 1]);
                diagonal = above;
            }
        }
        // fBackward[j]: LCS of A[iMiddle, iAHigh) and B[iBLow + j, iBHigh).
        for (size_t i = iAHigh; i-- > iMiddle;) {
            uint32_t diagonal = 0;
            for (size_t j = width; j-- > 0;) {
                const uint32_t below = fBackward[j];
                fBackward[j] = fSame(i, iBLow + j) ? diagonal + 1 : std::max(below, fBackward[j + 1]);
                diagonal = below;
            }
        }
        size_t best = 0;
        for (size_t j = 1; j <= width; ++j)
            if (fForward[j] + fBackward[j] > fForward[best] + fBackward[best]) best = j;
        return iBLow + best;
    }

    TSame& fSame;
    std::vector<std::pair<size_t, size_t>>& fPairs;
    std::vector<uint32_t> fForward, fBackward; // reused at every level
};

} // namespace detail

// A longest common subsequence of two lists given by their lengths and an
// equality on positions (iSame(i, j): entry i of A equals entry j of B). The
// result holds the matched (i, j) pairs in increasing order.
template <class TSame>
std::vector<std::pair<size_t, size_t>> DiffListIndexes(size_t iCountA, size_t iCountB, TSame&& iSame) {
    std::vector<std::pair<size_t, size_t>> pairs;
    if (iCountA == 0 || iCountB == 0) return pairs;
    pairs.reserve(std::max(iCountA, iCountB));
    detail::TLCSSolver<std::remove_reference_t<TSame>> solver(iSame, pairs);
    solver.Solve(0, iCountA, 0, iCountB);
    return pairs;
}

// The longest common subsequence of two lists, entries compared with iEqual
// (for references: the same object).
template <class TList, class TEqual = std::equal_to<>>
std::vector<typename TList::value_type> DiffLists(const TList& iA, const TList& iB, TEqual iEqual = {}) {
    const auto pairs =
        DiffListIndexes(iA.size(), iB.size(), [&](size_t i, size_t j) { return iEqual(iA[i], iB[j]); });
    std::vector<typename TList::value_type> result;
    result.reserve(pairs.size());
    for (const auto& pair : pairs)
        result.push_back(iA[pair.first]);
    return result;
}

} // namespace korvandi
