#pragma once

// The skin's style rules of the on-air playlist view. A skin key such as
// "PlayingRowColor", "AlternateMusicRowColor1" or "HistoryTitleFontColor"
// names a condition (a row state, item type or category, font category, odd
// rows, tree level) and the property it sets; the rules are tried in the
// order the skin lists them and the last one that matches a row wins.
//
// Row colours and default fonts of rows are resolved here from the rules and
// a row's facts, without any window, so the parser and the resolution can be
// tested and fuzzed on their own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/enum_set.h"
#include "core/base/enums_item.h"
#include "core/base/enums_player.h"
#include "core/base/value_conversions.h"
#include "gui/gui_options.h"

namespace korvandi {

// Which fields of a condition take part.
enum TPlaybackStyleConditionFlag : uint8_t {
    pscOdd,
    pscState,
    pscItemType,
    pscCategory,
    pscFontCategory,
    pscLevel
};
template <> inline constexpr int EnumCount<TPlaybackStyleConditionFlag> = pscLevel + 1;
using TPlaybackStyleConditionFlags = TSet<TPlaybackStyleConditionFlag, 8>;

struct TPlaybackStyleCondition {
    TPlaybackStyleConditionFlags Flags;
    TPlayerState State = psEmpty;
    TPlaylistItemType ItemType = pitUnknown;
    TPlaylistItemCategory Category = picFile;
    TPlaylistFontCategory FontCategory = plfcPlayerName;
    int Level = 0;

    friend bool operator==(const TPlaybackStyleCondition&, const TPlaybackStyleCondition&) = default;
};

template <class V> struct TPlaybackStyleRule {
    TPlaybackStyleCondition Condition;
    V Value{};
};

// The facts of one row a rule is matched against.
struct TPlaybackStyleInputs {
    // The row's item stands at an odd index of the playback control.
    bool Odd = false;
    TPlayerState State = psEmpty;
    int Level = 0;
    TPlaylistFontCategory FontCategory = plfcTitle;
    TPlaylistItemCategory Category = picOther;
    TPlaylistItemType ItemType = pitUnknown;
};

// Font style bits of the skin's "FontStyle" values.
inline constexpr int kStyleBold = 1;
inline constexpr int kStyleItalic = 2;
inline constexpr int kStyleUnderline = 4;
inline constexpr int kStyleStrikeOut = 8;

struct TPlaybackFont {
    std::string Name = "Arial";
    int Size = 16; // points
    TColor Color = 0;
    int Style = 0;

    friend bool operator==(const TPlaybackFont&, const TPlaybackFont&) = default;
};

// Strips the known words from the front of iText, case-sensitively and each
// at most once: "Alternate", a player state, an item type, an item category,
// with iWithFontCategory a font category, then an integer level. True when
// nothing is left (an empty text is a condition that holds for every row).
bool ParseStyleCondition(std::string_view iText, TPlaybackStyleCondition& oCondition, bool iWithFontCategory);

bool MatchStyleRule(const TPlaybackStyleCondition& iCondition, const TPlaybackStyleInputs& iInputs);

// A skin line whose value is not of its rule's kind: the key and the value.
using TStyleErrorProc = std::function<void(const std::string& iKey, const std::string& iValue)>;

// The five rule lists, each in the order the skin returns its entries.
struct TPlaybackStyleRules {
    std::vector<TPlaybackStyleRule<TColor>> RowColors;
    std::vector<TPlaybackStyleRule<TColor>> FontColors;
    std::vector<TPlaybackStyleRule<int>> FontSizes;
    std::vector<TPlaybackStyleRule<std::string>> FontNames;
    std::vector<TPlaybackStyleRule<int>> FontStyles;

    // Appends the rule of one skin key, trying the patterns "RowColor",
    // "FontColor", "FontSize", "FontName" and "FontStyle" in this order; the
    // first one whose condition part parses takes the key. False for a key
    // that is no rule. A value that is not of the rule's kind goes to iError
    // and adds no rule (a malformed colour gives black, as a colour that is
    // no number does).
    bool AddRule(std::string_view iKey, std::string_view iValue, const TStyleErrorProc& iError);
    // AddRule for every "key=value" line.
    void AddLines(const std::vector<std::string>& iLines, const TStyleErrorProc& iError);
};

// The colour of a row: iBase (the item's own colour or white), replaced by
// every matching row colour rule.
TColor ResolveRowColor(const TPlaybackStyleRules& iRules, TColor iBase, const TPlaybackStyleInputs& iInputs);

// The default font of a row: Arial, grey for played rows, white for underrun
// rows, black otherwise; 12 points for start times and comments, else 16 at
// the top level and 12 below; bold player names and start times. Then the
// name, size, colour and style rules, each list in order.
TPlaybackFont ResolveDefaultFont(const TPlaybackStyleRules& iRules, const TPlaybackStyleInputs& iInputs);

// The column keys of the skin: "ColWidths" (a width per column, "*" for the
// column that takes the rest, 0 hides, a negative width changes nothing),
// "HideColumns" (column indices) and "ColumnOrder" (the column for each
// position). Entries past the column count are not looked at; indices out of
// range are ignored; an entry that is no integer goes to iError and is skipped.
struct TPlaybackColumnLayout {
    // "ColWidths" was given: the widths are the skin's.
    bool WidthsSet = false;
    // Per column: the width (> 0), 0 for hidden, or none (unchanged).
    std::vector<std::optional<int>> Widths;
    // The column that takes the rest of the width, or -1.
    int AutoSizeColumn = -1;
    std::vector<bool> Hidden;
    // (column, position) in the order to apply.
    std::vector<std::pair<int, int>> Moves;
};
TPlaybackColumnLayout ParseColumnLayout(std::string_view iColWidths, std::string_view iHideColumns,
                                        std::string_view iColumnOrder, int iColumnCount,
                                        const TStyleErrorProc& iError);

// A comma list of the skin ("1, 2 ,3"): the entries with the blanks around
// the commas taken off; none for an empty text.
std::vector<std::string> SplitSkinList(std::string_view iText);

} // namespace korvandi
