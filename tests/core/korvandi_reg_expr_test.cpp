#include <gtest/gtest.h>

#include "core/base/korvandi_reg_expr.h"

namespace korvandi {
namespace {

struct TMatchCase {
    const char* pattern;
    const char* input;
    bool matches;
};

TEST(KorvandiRegExpr, MatchingRulesAreFixed) {
    const TMatchCase cases[] = {
        {"a.b", "a\nb", true},   // "." takes line breaks
        {"^b$", "a\nb", false},  // "^" only at the start of the whole input
        {"^a$", "a\n", false},   // "$" only at the very end
        {"^a\\s$", "a\n", true}, //
        {"abc", "ABC", false},   // letter case matters
        {"^\\s$", "\v", false},  // vertical tab is not white space here
        {"^\\s+$", " \t\n\r\f", true},
        {"^[\\s]+$", " \t\n\r\f", true},
        {"^[^\\s]$", "\v", true},
        {"^\\S$", "\v", true},
        {"^[x\\S]+$", "a\vb", true},
        {"^[\\S]$", " ", false},
        {"^\\d$", "\xD9\xA3", false}, // Arabic-Indic three is no digit
        {"\\Q\\s\\E", "\\s", true},   // quoted text is left alone
        {"^[]\\s]+$", "] ", true},    // "]" first in a class is literal
        {"^[[:alpha:]\\s]+$", "ab c", true},
        {"^.$", "\xC3\xA4", true}, // one character, two bytes
    };
    for (const auto& c : cases) {
        TKorvandiRegExpr regExpr;
        EXPECT_EQ(MatchRegExpr(regExpr, c.pattern, c.input), c.matches) << c.pattern << " on " << c.input;
    }
}

TEST(KorvandiRegExpr, GroupsAndModifiers) {
    TKorvandiRegExpr regExpr;
    ASSERT_TRUE(MatchRegExpr(regExpr, "^T(.*)Module", "TCoreModule"));
    EXPECT_EQ(regExpr.Match(1), "Core");
    EXPECT_EQ(regExpr.Match(0), "TCoreModule");

    ASSERT_TRUE(MatchRegExpr(regExpr, "^((\\d+):)?(\\d+):(\\d\\d)$", "90:00"));
    EXPECT_EQ(regExpr.SubExprMatchCount(), 4);
    EXPECT_EQ(regExpr.Match(2), ""); // took no part
    EXPECT_EQ(regExpr.MatchPos(2), std::string::npos);
    EXPECT_EQ(regExpr.Match(3), "90");
    EXPECT_EQ(regExpr.MatchPos(4), 3u);
    EXPECT_EQ(regExpr.Match(17), "");

    ASSERT_TRUE(MatchRegExpr(regExpr, "(a+)(a*)", "aaa"));
    EXPECT_EQ(regExpr.Match(1), "aaa"); // greedy
    ASSERT_TRUE(MatchRegExpr(regExpr, "(a+?)(a*)", "aaa"));
    EXPECT_EQ(regExpr.Match(1), "a");
    regExpr.SetModifierG(false);
    ASSERT_TRUE(MatchRegExpr(regExpr, "(a+)(a*)", "aaa"));
    EXPECT_EQ(regExpr.Match(1), "a");

    regExpr.SetModifierG(true);
    regExpr.SetModifierI(true);
    EXPECT_TRUE(MatchRegExpr(regExpr, "^runscript", "RUNSCRIPT x"));

    regExpr.SetInputString("x=1 y=22");
    ASSERT_TRUE(ExecRegExpr(regExpr, "(\\w)=(\\d+)"));
    EXPECT_EQ(regExpr.Match(2), "1");
    ASSERT_TRUE(regExpr.ExecNext());
    EXPECT_EQ(regExpr.Match(2), "22");
    EXPECT_FALSE(regExpr.ExecNext());

    EXPECT_TRUE(ExecRegExpr("JUMP ((-?)\\d+)", "JUMP -500"));
}

TEST(KorvandiRegExpr, SplitAndReplace) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitRegExpr("\\s*;\\s*", "a ; b;c"), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitRegExpr(";", ";a;"), (V{"", "a", ""}));
    EXPECT_EQ(SplitRegExpr(";", "abc"), (V{"abc"}));

    // Tag cleaning: all leading white space, one trailing character.
    EXPECT_EQ(ReplaceRegExpr("(^\\s+|\\s$)", "  ab  ", ""), "ab ");
    EXPECT_EQ(ReplaceRegExpr("(\\d+)-(\\d+)", "1-2 and 3-4", "$2..$1", true), "2..1 and 4..3");
    EXPECT_EQ(ReplaceRegExpr("b", "abc", "[$&\\$${1}]", true), "a[b$]c");
    EXPECT_EQ(ReplaceRegExpr("b", "abc", "$1", false), "a$1c");
}

TEST(KorvandiRegExpr, BadPatternAndInputFailCleanly) {
    TKorvandiRegExpr regExpr;
    EXPECT_THROW(MatchRegExpr(regExpr, "(a", "a"), ERegExpr);
    // Malformed UTF-8 in the input is matched around, never a crash.
    EXPECT_TRUE(MatchRegExpr(regExpr, "b",
                             "a\xFF\xFE"
                             "b"));
    EXPECT_NO_THROW(MatchRegExpr(regExpr, "^a.b$",
                                 "a\xFF\xFE"
                                 "b"));
}

} // namespace
} // namespace korvandi
