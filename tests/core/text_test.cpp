#include <gtest/gtest.h>

#include "core/base/text.h"

namespace korvandi {
namespace {

TEST(Text, UTF8Validation) {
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
    EXPECT_EQ(HashTextIgnoreCase("\xC3\x84x"), HashTextIgnoreCase("\xC3\xA4X"));
    EXPECT_TRUE(StartsTextIgnoreCase("HTTP://x", "http:"));
    EXPECT_FALSE(StartsTextIgnoreCase("htt", "http:"));
    EXPECT_EQ(TrimControl("\t a b \r\n"), "a b");
    EXPECT_EQ(TrimControl(" \x01 "), "");
}

} // namespace
} // namespace korvandi
