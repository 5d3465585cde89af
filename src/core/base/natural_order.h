#pragma once

// Natural order: texts compare as people read them. White space (characters
// 1 to 32) is skipped, digit runs compare by value ("2" before "10") unless
// one of them starts with a zero, in which case they compare digit by digit
// and the shorter run is smaller; other characters compare by code point.

#include <string>
#include <string_view>

namespace korvandi {

namespace natural_order_detail {

// The character at a position as the comparison sees it, 0 past the end.
template <class TText, class TMap> char32_t At(const TText& iText, size_t iPosition, TMap& iMap) {
    return iPosition < static_cast<size_t>(iText.size()) ? iMap(iText[iPosition]) : 0;
}

inline bool IsDigit(char32_t iChar) {
    return iChar >= U'0' && iChar <= U'9';
}

// Digit runs compared digit by digit from the left: the first differing digit
// decides, and the run that ends first is smaller.
template <class TText, class TMap>
int CompareLeftAligned(const TText& iA, size_t iPosA, const TText& iB, size_t iPosB, TMap& iMap) {
    for (;; ++iPosA, ++iPosB) {
        const char32_t a = At(iA, iPosA, iMap), b = At(iB, iPosB, iMap);
        const bool digitA = IsDigit(a), digitB = IsDigit(b);
        if (!digitA && !digitB) return 0;
        if (!digitA) return -1;
        if (!digitB) return 1;
        if (a < b) return -1;
        if (a > b) return 1;
    }
}

// Digit runs compared by length: the longer run is larger; runs of equal
// length answer 0 and are then decided digit by digit.
template <class TText, class TMap>
int CompareRightAligned(const TText& iA, size_t iPosA, const TText& iB, size_t iPosB, TMap& iMap) {
    for (;; ++iPosA, ++iPosB) {
        const bool digitA = IsDigit(At(iA, iPosA, iMap)), digitB = IsDigit(At(iB, iPosB, iMap));
        if (!digitA && !digitB) return 0;
        if (!digitA) return -1;
        if (!digitB) return 1;
    }
}

} // namespace natural_order_detail

// -1, 0 or 1 for two texts of any indexable kind; iMap turns one of their
// characters into the code point compared (mapping letter case as the caller
// wants). A character mapped to 0 ends a text.
template <class TText, class TMap> int NaturalCompare(const TText& iA, const TText& iB, TMap iMap) {
    using namespace natural_order_detail;
    size_t posA = 0, posB = 0;
    for (;; ++posA, ++posB) {
        char32_t a = At(iA, posA, iMap);
        char32_t b = At(iB, posB, iMap);
        while (a >= 1 && a <= 32)
            a = At(iA, ++posA, iMap);
        while (b >= 1 && b <= 32)
            b = At(iB, ++posB, iMap);
        if (IsDigit(a) && IsDigit(b)) {
            const int result = (a == U'0' || b == U'0') ? CompareLeftAligned(iA, posA, iB, posB, iMap)
                                                        : CompareRightAligned(iA, posA, iB, posB, iMap);
            if (result != 0) return result;
        }
        if (a == 0 && b == 0) return 0;
        if (a < b) return -1;
        if (a > b) return 1;
    }
}

// The same for texts given as code points already mapped for letter case.
inline int NaturalCompare(std::u32string_view iA, std::u32string_view iB) {
    return NaturalCompare(iA, iB, [](char32_t iChar) { return iChar; });
}

// The one letter-case rule of every natural order the program shows (trees,
// lists, their row caches): a letter compares as its upper-case form (Latin,
// Greek and Cyrillic), so "_" and "[" sort after the letters, as in "Ads"
// before "_Jingles"; other characters compare as they are.
char32_t NaturalOrderCase(char32_t iChar);

// The same for UTF-8 texts without regard to letter case.
int NaturalCompareUTF8(std::string_view iA, std::string_view iB);
// A key whose plain order is that natural order (equal keys for texts that
// compare equal), made once per row for sorting.
std::u32string NaturalSortKey(std::string_view iText);

} // namespace korvandi
