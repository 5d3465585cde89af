/*
 * Converts between TGUID values and their 38-character text in braces. Parsing takes hex digits in
 * either case and gives no value on any other deviation; writing uses capitals, so lower-case text
 * comes back in upper case.
 */
#include "core/base/guid.h"

#include <cstdio>

namespace korvandi {

namespace {
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes the highest digit first, so "1A" becomes 1 * 16 + 10 = 26. It checks no bounds and relies
// on ParseGUID having checked the length.
bool Field(std::string_view iText, size_t iFrom, size_t iCount, uint64_t& oValue) {
    oValue = 0;
    for (size_t i = 0; i < iCount; ++i) {
        int d = Hex(iText[iFrom + i]);
        if (d < 0) return false;
        oValue = oValue * 16 + static_cast<uint64_t>(d);
    }
    return true;
}
} // namespace

std::optional<TGUID> ParseGUID(std::string_view iText) {
    if (iText.size() != 38 || iText[0] != '{' || iText[9] != '-' || iText[14] != '-' || iText[19] != '-' ||
        iText[24] != '-' || iText[37] != '}')
        return std::nullopt;
    TGUID g;
    uint64_t v = 0;
    if (!Field(iText, 1, 8, v)) return std::nullopt;
    g.D1 = static_cast<uint32_t>(v);
    if (!Field(iText, 10, 4, v)) return std::nullopt;
    g.D2 = static_cast<uint16_t>(v);
    if (!Field(iText, 15, 4, v)) return std::nullopt;
    g.D3 = static_cast<uint16_t>(v);
    for (size_t i = 0; i < 8; ++i) {
        // Steps over the dash at 24: i = 1 reads at 22, i = 2 at 25 and i = 7 at 35.
        size_t at = i < 2 ? 20 + 2 * i : 25 + 2 * (i - 2);
        if (!Field(iText, at, 2, v)) return std::nullopt;
        g.D4[i] = static_cast<uint8_t>(v);
    }
    return g;
}

std::string GUIDToString(const TGUID& iGuid) {
    // By hand rather than through printf: playlists make one for every item.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Prefilled with dashes, so each bare ++at below leaves one in place.
    std::string result(38, '-');
    size_t at = 0;
    auto put = [&](uint64_t iValue, int iDigits) {
        for (int shift = 4 * (iDigits - 1); shift >= 0; shift -= 4)
            result[at++] = kDigits[(iValue >> shift) & 0xF];
    };
    result[at++] = '{';
    put(iGuid.D1, 8);
    ++at;
    put(iGuid.D2, 4);
    ++at;
    put(iGuid.D3, 4);
    ++at;
    put(iGuid.D4[0], 2);
    put(iGuid.D4[1], 2);
    ++at;
    for (size_t i = 2; i < 8; ++i)
        put(iGuid.D4[i], 2);
    result[at] = '}';
    return result;
}

} // namespace korvandi
