#include "core/base/natural_order.h"

#include "core/base/text.h"

namespace korvandi {

namespace {

bool IsBlank(char32_t iChar) {
    return iChar >= 1 && iChar <= 32;
}

// A text's code points with ASCII letters upper-cased and other letters folded.
std::u32string CaseKey(std::string_view iText) {
    std::u32string key;
    key.reserve(iText.size());
    for (size_t pos = 0; pos < iText.size();) {
        const auto byte = static_cast<unsigned char>(iText[pos]);
        if (byte < 0x80) {
            key.push_back(byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
            ++pos;
        } else {
            key.push_back(FoldCase(NextCodePoint(iText, pos)));
        }
    }
    return key;
}

} // namespace

int NaturalCompareUTF8(std::string_view iA, std::string_view iB) {
    return NaturalCompare(CaseKey(iA), CaseKey(iB));
}

std::u32string NaturalSortKey(std::string_view iText) {
    const std::u32string text = CaseKey(iText);
    std::u32string key;
    key.reserve(text.size() + 8);
    for (size_t pos = 0; pos < text.size();) {
        const char32_t c = text[pos];
        if (IsBlank(c)) {
            ++pos;
            continue;
        }
        if (!natural_order_detail::IsDigit(c)) {
            key.push_back(c);
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < text.size() && natural_order_detail::IsDigit(text[end]))
            ++end;
        // A digit run sorts where digits sort among other characters.
        key.push_back(U'0');
        if (c == U'0') {
            // Digit by digit, ended below every digit: the shorter run is smaller.
            key.push_back(0);
            key.append(text, pos, end - pos);
            key.push_back(1);
        } else {
            // By value: the longer run is larger, equal lengths by their digits.
            key.push_back(static_cast<char32_t>(end - pos + 1));
            key.append(text, pos, end - pos);
        }
        pos = end;
    }
    return key;
}

} // namespace korvandi
