#pragma once

// Shared text helpers. Strings are UTF-8 throughout; these are the few places
// that look at characters rather than bytes, decode foreign encodings, or
// compare without regard to letter case.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvandi {

// --- UTF-8 ---------------------------------------------------------------

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUTF8(std::string_view iText);

// Decodes the code point starting at ioPos and moves ioPos past it. A malformed
// byte decodes as U+FFFD and advances by one byte, so loops always progress.
char32_t NextCodePoint(std::string_view iText, size_t& ioPos);

// Appends the UTF-8 form of a code point.
void AppendUTF8(std::string& ioText, char32_t iCodePoint);

// Number of code points (characters) in the text.
size_t UTF8Length(std::string_view iText);

// Text in Windows-1252 (the code page the settings files of older installations
// were written in) converted to UTF-8.
std::string Windows1252ToUTF8(std::string_view iText);

// The content of a text file as UTF-8: a UTF-8 signature is dropped, and bytes
// that are not valid UTF-8 are taken as Windows-1252.
std::string TextFileBytesToUTF8(std::string_view iBytes);

std::u16string UTF8ToUTF16(std::string_view iText);
std::string UTF16ToUTF8(std::u16string_view iText);

// --- Letter case -----------------------------------------------------------
// Case-insensitive helpers fold Latin, Greek and Cyrillic letters. Use them
// only where a comparison is meant to ignore case (INI sections and keys,
// category names); class ids and commands compare exactly.

// The lower-case form used for comparisons without regard to case.
char32_t FoldCase(char32_t iCodePoint);

// <0, 0 or >0, like strcmp, ignoring letter case.
int CompareTextIgnoreCase(std::string_view iA, std::string_view iB);
// Equal ignoring letter case.
bool SameText(std::string_view iA, std::string_view iB);
// Whether iText begins with iPrefix, ignoring letter case.
bool StartsTextIgnoreCase(std::string_view iText, std::string_view iPrefix);
// A hash consistent with SameText.
size_t HashTextIgnoreCase(std::string_view iText);
// The text with every letter in that lower-case form.
std::string LowerCase(std::string_view iText);

// Function objects for containers keyed without regard to case.
struct TTextIgnoreCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view iText) const { return HashTextIgnoreCase(iText); }
};
struct TTextIgnoreCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view iA, std::string_view iB) const { return SameText(iA, iB); }
};

// --- Trimming ----------------------------------------------------------------

// The text without leading and trailing characters of code 32 or below.
std::string_view TrimControl(std::string_view iText);

// The text on one line, with nothing a terminal or a log reader would act
// on: CR, LF and tab become "\r", "\n" and "\t", other control bytes
// (NUL, ESC, DEL ...) and bytes that are not UTF-8 become "\x" and two hex
// digits, and the C1 controls and the line and paragraph separators become
// "\u" and four. Printable UTF-8 and backslashes stay as they are.
std::string EscapeControlCharacters(std::string_view iText);

} // namespace korvandi
