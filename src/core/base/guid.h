/*
 * Turns a GUID literal into a TGUID while the program is compiled. GUID checks braces, dashes and
 * length, then cuts the text into fields at fixed offsets, and the helpers in detail turn the hex
 * digits into numbers; a throw reached on the way stops the compilation.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/interface.h"

namespace korvandi {

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits in either case).
std::optional<TGUID> ParseGUID(std::string_view iText);
// Parses a GUID literal at compile time; a malformed literal does not compile.
consteval TGUID GUID(const char* iText);
// Upper-case text with braces.
std::string GUIDToString(const TGUID& iGuid);

namespace detail {
consteval int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw "not a hexadecimal digit";
}
consteval uint64_t HexField(const char* iText, int iFrom, int iCount) {
    uint64_t value = 0;
    for (int i = 0; i < iCount; ++i)
        value = value * 16 + HexDigit(iText[iFrom + i]);
    return value;
}
} // namespace detail

consteval TGUID GUID(const char* iText) {
    // A shorter literal fails as well, since reading beyond its end is no constant expression.
    // Index 38 must hold the terminating zero, so nothing may follow the closing brace.
    if (iText[0] != '{' || iText[9] != '-' || iText[14] != '-' || iText[19] != '-' || iText[24] != '-' ||
        iText[37] != '}' || iText[38] != 0)
        throw "malformed GUID";
    TGUID g;
    g.D1 = static_cast<uint32_t>(detail::HexField(iText, 1, 8));
    g.D2 = static_cast<uint16_t>(detail::HexField(iText, 10, 4));
    g.D3 = static_cast<uint16_t>(detail::HexField(iText, 15, 4));
    g.D4[0] = static_cast<uint8_t>(detail::HexField(iText, 20, 2));
    g.D4[1] = static_cast<uint8_t>(detail::HexField(iText, 22, 2));
    // The six bytes after the last dash start at offsets 25, 27 and so on up to 35.
    for (int i = 0; i < 6; ++i)
        g.D4[2 + i] = static_cast<uint8_t>(detail::HexField(iText, 25 + 2 * i, 2));
    return g;
}

} // namespace korvandi
