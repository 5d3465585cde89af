/*
 * Cuts one argument at a time off the front of a view; SplitCommandLine repeats this until none is
 * left.
 */
#include "core/base/command_line_split.h"

namespace korvandi {

namespace {

bool IsBlankOrControl(char c) {
    // Without the cast, UTF-8 bytes above 127 could be negative and count as blanks.
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace

bool GetNextParam(std::string_view& ioCursor, std::string* oParam) {
    const std::string_view text = ioCursor.substr(0, ioCursor.find('\0'));
    size_t i = 0;
    while (i < text.size() && IsBlankOrControl(text[i]))
        ++i;
    if (i == text.size()) {
        ioCursor.remove_prefix(i);
        return false;
    }
    std::string param;
    // Quotes only switch whether blanks separate: a"b c"d is the one argument ab cd, a lone "" is
    // an empty argument, and an unclosed quote runs to the end.
    bool inQuotes = false;
    while (i < text.size()) {
        const char c = text[i];
        if (!inQuotes && IsBlankOrControl(c)) break; // the separator is not consumed
        if (c == '\\') {
            size_t count = 0;
            while (i < text.size() && text[i] == '\\')
                ++count, ++i;
            // Three backslashes before a quote give one backslash and a literal quote; two give
            // one backslash, and the quote then switches quoting.
            if (i < text.size() && text[i] == '"') {
                // Backslashes escape each other; an odd one out escapes the quote.
                // After an even run the quote is read next as a quote.
                param.append(count / 2, '\\');
                if (count % 2 != 0) {
                    param += '"';
                    ++i;
                }
            } else {
                param.append(count, '\\');
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
            ++i;
        } else {
            param += c;
            ++i;
        }
    }
    ioCursor.remove_prefix(i);
    if (oParam) *oParam = std::move(param);
    return true;
}

std::vector<std::string> SplitCommandLine(std::string_view iText) {
    std::vector<std::string> result;
    std::string param;
    while (GetNextParam(iText, &param))
        result.push_back(std::move(param));
    return result;
}

} // namespace korvandi
