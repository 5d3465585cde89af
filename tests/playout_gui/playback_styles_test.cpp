/*
 * Checks how skin keys turn into styles for playlist rows, fonts and columns, with plain values
 * and no window. A key's text before the property name is parsed into a condition, the conditions
 * form lists of rules, and a row's state, type, category and level pick the rules that apply.
 * Later rules override earlier ones, so the order of the lines matters. Malformed values are
 * reported through a callback that the tests collect as text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playout/gui/playback_styles.h"

using namespace korvandi;

namespace {

// Rows that must not parse leave Expected at its default, which is not looked at then.
struct TConditionCase {
    std::string Text;
    bool FontCategories;
    bool Parses;
    TPlaybackStyleCondition Expected{};
};

// The defaults stand for the fields that no word of the text has set, so a case names only what it
// expects.
TPlaybackStyleCondition Condition(TPlaybackStyleConditionFlags iFlags, TPlayerState iState = psEmpty,
                                  TPlaylistItemType iType = pitUnknown,
                                  TPlaylistItemCategory iCategory = picFile,
                                  TPlaylistFontCategory iFont = plfcPlayerName, int iLevel = 0) {
    return {iFlags, iState, iType, iCategory, iFont, iLevel};
}

TEST(PlaybackStyles, ConditionsStripTheirWordsInOrderCaseSensitively) {
    const std::vector<TConditionCase> cases = {
        {"", false, true, Condition({})},
        {"Playing", false, true, Condition({pscState}, psPlaying)},
        {"AlternateHistory", false, true, Condition({pscOdd, pscState}, psHistory)},
        {"FlashEOF", false, true, Condition({pscState}, psFlashEOF)},
        // Item types come before categories: "Stream" is the type, "File" only a category.
        {"Stream", false, true, Condition({pscItemType}, psEmpty, pitStream)},
        {"File", false, true, Condition({pscCategory}, psEmpty, pitUnknown, picFile)},
        {"PlayingMusicFile", false, true,
         Condition({pscState, pscItemType, pscCategory}, psPlaying, pitMusic, picFile)},
        {"HistoryTitle", true, true,
         Condition({pscState, pscFontCategory}, psHistory, pitUnknown, picFile, plfcTitle)},
        // Font categories only where the rule is a font rule.
        {"HistoryTitle", false, false},
        {"Music2", false, true,
         Condition({pscItemType, pscLevel}, psEmpty, pitMusic, picFile, plfcPlayerName, 2)},
        {"playing", false, false},
        {"PlayingPlaying", false, false},
        {"AlternateAlternate", false, false},
        {"Music2x", false, false},
    };
    // The words come off the front in a fixed order: Alternate, state, item type, category, font
    // category, level. "PlayingMusicFile" loses Playing, Music and File and nothing is left, so it
    // parses. In "PlayingPlaying" the second word finds no place and remains, which makes the
    // whole text fail.
    for (const TConditionCase& c : cases) {
        SCOPED_TRACE(c.Text + (c.FontCategories ? " (fonts)" : ""));
        TPlaybackStyleCondition condition;
        ASSERT_EQ(ParseStyleCondition(c.Text, condition, c.FontCategories), c.Parses);
        if (c.Parses) {
            EXPECT_EQ(condition, c.Expected);
        }
    }
}

TEST(PlaybackStyles, SkinKeysBecomeRulesAndTheLastMatchWins) {
    TPlaybackStyleRules rules;
    std::vector<std::string> errors;
    const TStyleErrorProc error = [&](const std::string& iKey, const std::string& iValue) {
        errors.push_back(iKey + ": " + iValue);
    };
    // Values with # are read as red, green, blue but kept with blue highest, so #0000FF becomes
    // 0xFF0000; values with $ are taken as they stand.
    rules.AddLines({"RowColor=255", "AlternateRowColor=#00FF00", "PlayingRowColor=#0000FF",
                    "RowColor1=$123456", "StreamRowColor=1", "FileRowColor=2",
                    "HistoryTitleFontColor=#FF0000", "TitleFontSize=20", "FontStyle=x",
                    "PlayingFontName=Courier", "ProgressBarHeight=12", "WeirdRowColor=3",
                    "HistoryRowColor=#12"},
                   error);
    EXPECT_EQ(errors, (std::vector<std::string>{"FontStyle: x", "HistoryRowColor: #12"}));
    // WeirdRowColor is neither a rule nor an error, as its condition does not parse.
    // HistoryRowColor is both: the bad value is reported and the rule still counts as the seventh.
    ASSERT_EQ(rules.RowColors.size(), 7u);

    TPlaybackStyleInputs row;
    row.Category = picFile;
    row.ItemType = pitMusic;
    // RowColor and FileRowColor apply; the last one wins.
    EXPECT_EQ(ResolveRowColor(rules, 0xFFFFFF, row), 2);
    row.Category = picStream;
    row.ItemType = pitStream;
    EXPECT_EQ(ResolveRowColor(rules, 0xFFFFFF, row), 1);
    row.Category = picOther;
    row.ItemType = pitUnknown;
    EXPECT_EQ(ResolveRowColor(rules, 0xFFFFFF, row), 255);
    row.Odd = true;
    EXPECT_EQ(ResolveRowColor(rules, 0xFFFFFF, row), 0x00FF00);
    // Odd is still set, so RowColor, AlternateRowColor and PlayingRowColor all match, and the last
    // of them decides.
    row.State = psPlaying;
    EXPECT_EQ(ResolveRowColor(rules, 0xFFFFFF, row), 0xFF0000);
    row = {};
    // Keeps FileRowColor from matching: it stands after RowColor1 and would win.
    row.Category = picOther;
    row.Level = 1;
    EXPECT_EQ(ResolveRowColor(rules, 0xFFFFFF, row), 0x123456);
    // A malformed colour gives black.
    row = {};
    row.Category = picOther;
    row.State = psHistory;
    // Leaves only the last rule, HistoryRowColor. The base colour is 0xFFFFFF, so a result of 0
    // can come only from that rule.
    rules.RowColors.erase(rules.RowColors.begin(), rules.RowColors.end() - 1);
    EXPECT_EQ(ResolveRowColor(rules, 0xFFFFFF, row), 0);
}

TEST(PlaybackStyles, DefaultFontsFollowStateLevelAndCategoryThenTheRules) {
    TPlaybackStyleRules rules;
    TPlaybackStyleInputs in;
    in.State = psHistory;
    in.FontCategory = plfcTitle;
    EXPECT_EQ(ResolveDefaultFont(rules, in), (TPlaybackFont{"Arial", 16, 0x808080, 0}));
    in.State = psUnderrun;
    in.FontCategory = plfcBacktiming;
    EXPECT_EQ(ResolveDefaultFont(rules, in), (TPlaybackFont{"Arial", 12, 0xFFFFFF, kStyleBold}));
    in.State = psEmpty;
    in.FontCategory = plfcArtist;
    // Items inside a container have a smaller artist font: 12 here, against 16 at level 0 at the
    // end of this test.
    in.Level = 1;
    EXPECT_EQ(ResolveDefaultFont(rules, in), (TPlaybackFont{"Arial", 12, 0, 0}));

    rules.AddLines(
        {"HistoryTitleFontColor=#FF0000", "TitleFontSize=20", "TitleFontStyle=3", "FontName=Courier"}, {});
    in = {};
    // Each rule replaces one attribute. Size and style come from the title rules and the name from
    // FontName, while the colour stays at the default 0 because the history rule does not match
    // yet.
    in.FontCategory = plfcTitle;
    EXPECT_EQ(ResolveDefaultFont(rules, in), (TPlaybackFont{"Courier", 20, 0, 3}));
    in.State = psHistory;
    EXPECT_EQ(ResolveDefaultFont(rules, in).Color, 0x0000FF);
    // The title rules no longer match, so only the name changes and the default size and grey of a
    // history row return.
    in.FontCategory = plfcArtist;
    EXPECT_EQ(ResolveDefaultFont(rules, in), (TPlaybackFont{"Courier", 16, 0x808080, 0}));
}

TEST(PlaybackStyles, SkinListsSplitAtCommasWithBlanks) {
    // Blanks around an entry are dropped, and an empty text gives no entries instead of one empty
    // entry.
    EXPECT_EQ(SplitSkinList("*, 0 ,12"), (std::vector<std::string>{"*", "0", "12"}));
    EXPECT_TRUE(SplitSkinList("").empty());
}

} // namespace

namespace {

TEST(PlaybackStyles, ColumnKeysGiveWidthsHiddenColumnsAndOrder) {
    std::vector<std::string> errors;
    const TStyleErrorProc error = [&](const std::string& iKey, const std::string& iValue) {
        errors.push_back(iKey + ": " + iValue);
    };
    // "*" and 0: the Time column takes the rest, Title/Artist is hidden.
    TPlaybackColumnLayout layout = ParseColumnLayout("*, 0", "", "", 6, error);
    EXPECT_TRUE(layout.WidthsSet);
    EXPECT_EQ(layout.AutoSizeColumn, 0);
    // Columns beyond the end of the list have no width of their own, which differs from a width of
    // 0.
    EXPECT_EQ(layout.Widths, (std::vector<std::optional<int>>{std::nullopt, 0, std::nullopt, std::nullopt,
                                                              std::nullopt, std::nullopt}));

    // With six columns, the widths 3 and 4 at the end are dropped, as are the column numbers 9, -1
    // and 7. The width -5 counts as not given. None of these is an error; only the entries that
    // are no numbers are reported.
    layout = ParseColumnLayout("80,-5,x,40,1,2,3,4", "5, 9, -1, y", "2,0,7,z", 6, error);
    EXPECT_EQ(layout.AutoSizeColumn, -1);
    EXPECT_EQ(layout.Widths, (std::vector<std::optional<int>>{80, std::nullopt, std::nullopt, 40, 1, 2}));
    EXPECT_EQ(layout.Hidden, (std::vector<bool>{false, false, false, false, false, true}));
    // Each pair is a column and its new position: column 2 goes to place 0, then column 0 to place
    // 1.
    EXPECT_EQ(layout.Moves, (std::vector<std::pair<int, int>>{{2, 0}, {0, 1}}));
    EXPECT_EQ(errors, (std::vector<std::string>{"ColWidths: x", "HideColumns: y", "ColumnOrder: z"}));

    EXPECT_FALSE(ParseColumnLayout("", "", "", 6, error).WidthsSet);
}

} // namespace
