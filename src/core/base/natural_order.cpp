#include "core/base/natural_order.h"

#include "core/base/text.h"

namespace korvandi {

namespace {

bool IsBlank(char32_t iChar) {
    return iChar >= 1 && iChar <= 32;
}

// A text's code points in the letter case of the natural order.
std::u32string CaseKey(std::string_view iText) {
    std::u32string key;
    key.reserve(iText.size());
    for (size_t pos = 0; pos < iText.size();) {
        const auto byte = static_cast<unsigned char>(iText[pos]);
        if (byte < 0x80) {
            key.push_back(byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
            ++pos;
        } else {
            key.push_back(NaturalOrderCase(NextCodePoint(iText, pos)));
        }
    }
    return key;
}

} // namespace

char32_t NaturalOrderCase(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32; // Latin-1 letters
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) { // Latin Extended-A: pairs of upper and lower case
        if (c == 0x131) return 'I';
        if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x178 || c == 0x17F) return c;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
        return (c & 1) ? c - 1 : c;
    }
    if (c == 0x3C2) return 0x3A3;                              // final sigma
    if (c >= 0x3B1 && c <= 0x3C9) return c - 32;               // Greek
    if (c >= 0x430 && c <= 0x44F) return c - 32;               // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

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
