/*
 * Pins down the text functions with short byte strings: UTF-8 checking, decoding of text files,
 * UTF-16 conversion, comparison without case and escaping onto one line. Malformed input stands
 * beside well-formed input, since the answer differs by function: refusal, a fallback encoding,
 * U+FFFD or an escape.
 */
#include <gtest/gtest.h>

#include "core/base/text.h"

namespace korvandi {
namespace {

TEST(Text, UTF8Validation) {
    // The refused cases are, in order: a lead byte alone, two overlong forms of "/", a surrogate,
    // a value above U+10FFFF, a cut-off sequence and a lone continuation byte.
    const struct {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"\xC3\xA4", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x8E\xB5", true},
        {"\xE4", false},
        {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xC3", false},
        {"\x80", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUTF8(c.bytes), c.valid) << c.bytes;
}

TEST(Text, FilesFallBackToWindows1252) {
    EXPECT_EQ(TextFileBytesToUTF8("\xEF\xBB\xBFK\xC3\xB6ln"), "K\xC3\xB6ln"); // signature dropped
    EXPECT_EQ(TextFileBytesToUTF8("K\xF6ln \x80"), "K\xC3\xB6ln \xE2\x82\xAC");
    EXPECT_EQ(UTF8Length("K\xC3\xB6ln"), 4u);
    size_t pos = 0;
    // An invalid byte gives U+FFFD and moves on by one byte, so the "a" is not swallowed. The
    // literal is split because "\xFFa" would be read as a single escape.
    EXPECT_EQ(NextCodePoint("\xFF"
                            "a",
                            pos),
              U'\xFFFD');
    EXPECT_EQ(pos, 1u);
}

TEST(Text, UTF16RoundTrip) {
    const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB5";
    const std::u16string wide = UTF8ToUTF16(text);
    EXPECT_EQ(wide.size(), 5u); // the note needs a surrogate pair
    EXPECT_EQ(UTF16ToUTF8(wide), text);
    // A high surrogate without its partner becomes U+FFFD, and the "x" after it survives.
    EXPECT_EQ(UTF16ToUTF8(u"\xD800x"), "\xEF\xBF\xBDx");
}

TEST(Text, IgnoringCase) {
    EXPECT_TRUE(SameText("Options", "OPTIONS"));
    EXPECT_TRUE(SameText("\xC3\x84rger", "\xC3\xA4RGER"));                         // Ärger
    EXPECT_TRUE(SameText("\xD0\x9C\xD0\xB8\xD1\x80", "\xD0\xBC\xD0\x98\xD0\xA0")); // Мир
    EXPECT_FALSE(SameText("Option", "Options"));
    EXPECT_FALSE(SameText("a", "b"));
    EXPECT_LT(CompareTextIgnoreCase("abc", "ABD"), 0);
    EXPECT_GT(CompareTextIgnoreCase("abcd", "ABC"), 0);
    // Texts that are equal without case must hash alike, or a hash table would miss them.
    EXPECT_EQ(HashTextIgnoreCase("\xC3\x84x"), HashTextIgnoreCase("\xC3\xA4X"));
    EXPECT_TRUE(StartsTextIgnoreCase("HTTP://x", "http:"));
    EXPECT_FALSE(StartsTextIgnoreCase("htt", "http:"));
    EXPECT_EQ(TrimControl("\t a b \r\n"), "a b");
    EXPECT_EQ(TrimControl(" \x01 "), "");
}

TEST(Text, ControlCharactersAreEscapedOntoOneLine) {
    const struct {
        std::string text, escaped;
    } cases[] = {
        {"K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x8E\xB5 C:\\Music\\a.mp3", // printable UTF-8 and backslashes
         "K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x8E\xB5 C:\\Music\\a.mp3"},
        {"ok\r\n2026-03-04 05:06:07\tError\tforged", "ok\\r\\n2026-03-04 05:06:07\\tError\\tforged"},
        {std::string("cut\0here", 8), "cut\\x00here"},
        {"\x1B]0;title\x07\x1B[2J\x1B[31mred", "\\x1b]0;title\\x07\\x1b[2J\\x1b[31mred"},
        {"bs\b\x7F del", "bs\\x08\\x7f del"},
        {"csi \xC2\x9B"
         "2J nel \xC2\x85",
         "csi \\u009b2J nel \\u0085"},
        {"ls \xE2\x80\xA8 ps \xE2\x80\xA9", "ls \\u2028 ps \\u2029"},
        {"latin \xE9 \x9B lone \xC3", "latin \\xe9 \\x9b lone \\xc3"},
        {"overlong \xC0\x8A", "overlong \\xc0\\x8a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeControlCharacters(c.text), c.escaped) << c.escaped;
}

} // namespace
} // namespace korvandi
