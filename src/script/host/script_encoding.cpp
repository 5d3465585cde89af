/*
 * Turns Base64 text back into bytes: blanks are dropped, then each four digits are gathered into
 * 24 bits and split into up to three bytes.
 */
#include "script/host/script_encoding.h"

#include <cstdint>

namespace korvandi {

bool DecodeBase64Strict(std::string_view iText, std::string& oBytes)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string digits;
    for (char c : iText)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            digits += c;
    // Text without digits passes this test and decodes to no bytes.
    if (digits.size() % 4 != 0)
        return false;
    std::string out;
    for (size_t i = 0; i < digits.size(); i += 4) {
        bool last = i + 4 == digits.size();
        int padding = 0;
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            char c = digits[i + k];
            // Padding is accepted only in the last two places of the last group, and no digit may
            // follow it: "TQ==" has two and gives the single byte "M".
            if (c == '=' && last && k >= 2) {
                ++padding;
                group <<= 6;
                continue;
            }
            int v = value(c);
            if (v < 0 || padding)
                return false;
            group = (group << 6) | uint32_t(v);
        }
        out += char((group >> 16) & 255);
        if (padding < 2)
            out += char((group >> 8) & 255);
        if (padding < 1)
            out += char(group & 255);
    }
    oBytes = std::move(out);
    return true;
}

} // namespace korvandi
