/*
 * Turns skin lines into style rules, resolves a row's colour and default font from them, and reads
 * the skin's column settings. AddLines splits each line and hands it to AddRule, which finds the
 * property by pattern and lets ParseStyleCondition read the rest of the key as enumeration words.
 * The resolvers start from a default and run the rules over it through Matches, so the order in
 * which lines were added decides between competing rules. The word tables, built on first use, are
 * the only state kept here.
 */
#include "playout/gui/playback_styles.h"

#include <algorithm>
#include <array>

#include "core/base/enum_text.h"
#include "core/base/korvandi_reg_expr.h"

namespace korvandi {

namespace {

// The name of an enumeration value without its lower-case prefix ("psPlaying" -> "Playing").
template <class E> std::string WordOf(E iValue) {
    const std::string name = EnumToStr(iValue);
    // A name made up only of lower-case letters gives an empty word, which StripWord passes over.
    size_t start = 0;
    while (start < name.size() && name[start] >= 'a' && name[start] <= 'z')
        ++start;
    return name.substr(start);
}

// The words of every value of E in enumeration order, made once.
template <class E> const std::vector<std::string>& WordsOf() {
    // One table per enumeration; C++ makes the initialisation of a local static safe across
    // threads.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> result;
        // Relies on the values of E running from 0 to EnumCount - 1 without gaps.
        for (int i = 0; i < EnumCount<E>; ++i)
            result.push_back(WordOf(static_cast<E>(i)));
        return result;
    }();
    return words;
}

// Takes the first word of E that begins ioText off its front.
template <class E> bool StripWord(std::string_view& ioText, E& oValue) {
    const std::vector<std::string>& words = WordsOf<E>();
    for (size_t i = 0; i < words.size(); ++i) {
        // An empty word would begin every text and match without consuming anything. Enumeration
        // order decides, not length, and oValue is untouched when nothing matches.
        if (!words[i].empty() && ioText.starts_with(words[i])) {
            oValue = static_cast<E>(i);
            ioText.remove_prefix(words[i].size());
            return true;
        }
    }
    return false;
}

// The values index kRulePatterns and select the case in AddRule, so both must keep the same order.
enum TRulePattern : uint8_t { rpRowColor, rpFontColor, rpFontSize, rpFontName, rpFontStyle, rpCount };

// Group 1 is the condition and group 2 the trailing digits: "AlternateMusicRowColor1" gives
// "AlternateMusic" and "1". The anchors demand the whole key, so a key with a blank in its
// condition is no match.
constexpr std::array<const char*, rpCount> kRulePatterns = {
    "^(\\S*)RowColor(\\d*)$", "^(\\S*)FontColor(\\d*)$", "^(\\S*)FontSize(\\d*)$",
    "^(\\S*)FontName(\\d*)$", "^(\\S*)FontStyle(\\d*)$",
};

// Does not stop at the first hit: each later match overwrites ioValue, and without a match it
// keeps the value the caller put in.
template <class V>
bool Matches(const std::vector<TPlaybackStyleRule<V>>& iRules, const TPlaybackStyleInputs& iInputs,
             V& ioValue) {
    bool any = false;
    for (const TPlaybackStyleRule<V>& rule : iRules) {
        if (MatchStyleRule(rule.Condition, iInputs)) {
            ioValue = rule.Value;
            any = true;
        }
    }
    return any;
}

} // namespace

// The words are accepted in this fixed order only. "MusicAlternate" fails, since "Alternate" is
// looked for at the front alone and what is left over is no number.
bool ParseStyleCondition(std::string_view iText, TPlaybackStyleCondition& oCondition,
                         bool iWithFontCategory) {
    // Filled locally, so oCondition stays unchanged when the parse fails.
    TPlaybackStyleCondition condition;
    std::string_view rest = iText;
    if (rest.starts_with("Alternate")) {
        // 9 is the length of "Alternate".
        rest.remove_prefix(9);
        condition.Flags.Include(pscOdd);
    }
    if (StripWord(rest, condition.State)) condition.Flags.Include(pscState);
    if (StripWord(rest, condition.ItemType)) condition.Flags.Include(pscItemType);
    if (StripWord(rest, condition.Category)) condition.Flags.Include(pscCategory);
    if (iWithFontCategory && StripWord(rest, condition.FontCategory))
        condition.Flags.Include(pscFontCategory);
    if (!rest.empty()) {
        int32_t level = 0;
        if (!TryStrToInt(rest, level)) return false;
        condition.Level = level;
        condition.Flags.Include(pscLevel);
    }
    oCondition = condition;
    return true;
}

// Fields without their flag are ignored and the flagged ones must all agree, so a condition with
// no flags matches each row.
bool MatchStyleRule(const TPlaybackStyleCondition& iCondition, const TPlaybackStyleInputs& iInputs) {
    const TPlaybackStyleConditionFlags flags = iCondition.Flags;
    if (flags.Contains(pscOdd) && !iInputs.Odd) return false;
    if (flags.Contains(pscState) && iCondition.State != iInputs.State) return false;
    if (flags.Contains(pscItemType) && iCondition.ItemType != iInputs.ItemType) return false;
    if (flags.Contains(pscCategory) && iCondition.Category != iInputs.Category) return false;
    if (flags.Contains(pscFontCategory) && iCondition.FontCategory != iInputs.FontCategory) return false;
    if (flags.Contains(pscLevel) && iCondition.Level != iInputs.Level) return false;
    return true;
}

bool TPlaybackStyleRules::AddRule(std::string_view iKey, std::string_view iValue,
                                  const TStyleErrorProc& iError) {
    TKorvandiRegExpr expression;
    for (int pattern = 0; pattern < rpCount; ++pattern) {
        if (!MatchRegExpr(expression, kRulePatterns[pattern], iKey)) continue;
        TPlaybackStyleCondition condition;
        // A condition that does not parse moves on to the next pattern instead of rejecting the
        // key. Row colour keys may not name a font category.
        if (!ParseStyleCondition(expression.Match(1), condition, pattern != rpRowColor)) continue;
        // Digits after the property name override a level inside the condition: "Music1RowColor2"
        // ends up with level 2. Digits that do not convert leave the condition as it was.
        const std::string digits = expression.Match(2);
        if (!digits.empty()) {
            int32_t level = 0;
            if (TryStrToInt(digits, level)) {
                condition.Level = level;
                condition.Flags.Include(pscLevel);
            }
        }
        const std::string key(iKey);
        switch (pattern) {
        case rpRowColor:
        case rpFontColor: {
            // A colour that throws is reported, but its rule is still added with 0, so it can
            // override earlier matches.
            TColor color = 0;
            try {
                color = StrToColorSafe(iValue, 0);
            } catch (const Exception&) {
                if (iError) iError(key, std::string(iValue));
            }
            (pattern == rpRowColor ? RowColors : FontColors).push_back({condition, color});
            break;
        }
        case rpFontSize:
        case rpFontStyle: {
            int32_t number = 0;
            if (!TryStrToInt(iValue, number)) {
                if (iError) iError(key, std::string(iValue));
                // True although no rule was added: the key was recognised and only its value was
                // bad.
                return true;
            }
            (pattern == rpFontSize ? FontSizes : FontStyles).push_back({condition, number});
            break;
        }
        default:
            FontNames.push_back({condition, std::string(iValue)});
            break;
        }
        return true;
    }
    return false;
}

void TPlaybackStyleRules::AddLines(const std::vector<std::string>& iLines, const TStyleErrorProc& iError) {
    for (const std::string& line : iLines) {
        // Splits at the first equals sign, so a value may contain more of them. Lines without one
        // are skipped with no report.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string_view value = std::string_view(line).substr(equals + 1);
        // Values held in quotes read without them, as the store's readers do.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The result is ignored, so lines that are no style rule pass silently. The views point
        // into line; AddRule copies what it keeps.
        AddRule(std::string_view(line).substr(0, equals), value, iError);
    }
}

TColor ResolveRowColor(const TPlaybackStyleRules& iRules, TColor iBase, const TPlaybackStyleInputs& iInputs) {
    TColor color = iBase;
    Matches(iRules.RowColors, iInputs, color);
    return color;
}

TPlaybackFont ResolveDefaultFont(const TPlaybackStyleRules& iRules, const TPlaybackStyleInputs& iInputs) {
    TPlaybackFont font;
    font.Name = "Arial";
    // These are starting values that the rules below may replace. A title at level 0 starts at 16
    // points and regular, a start time at the same level at 12 and bold.
    font.Color = iInputs.State == psHistory ? 0x808080 : iInputs.State == psUnderrun ? 0xFFFFFF : 0;
    if (iInputs.FontCategory == plfcBacktiming || iInputs.FontCategory == plfcComment)
        font.Size = 12;
    else
        font.Size = iInputs.Level == 0 ? 16 : 12;
    font.Style =
        (iInputs.FontCategory == plfcPlayerName || iInputs.FontCategory == plfcBacktiming) ? kStyleBold : 0;
    // The four lists work independently: a matching size rule leaves name, colour and style alone.
    Matches(iRules.FontNames, iInputs, font.Name);
    Matches(iRules.FontSizes, iInputs, font.Size);
    Matches(iRules.FontColors, iInputs, font.Color);
    Matches(iRules.FontStyles, iInputs, font.Style);
    return font;
}

std::vector<std::string> SplitSkinList(std::string_view iText) {
    std::vector<std::string> result;
    // An empty text gives no entries, which ParseColumnLayout takes as a setting that was not
    // given.
    if (iText.empty()) return result;
    // Only blanks next to a comma are removed; those at the very start or end of the text stay in
    // the entry.
    TKorvandiRegExpr expression("\\s*,\\s*");
    return expression.Split(iText);
}

TPlaybackColumnLayout ParseColumnLayout(std::string_view iColWidths, std::string_view iHideColumns,
                                        std::string_view iColumnOrder, int iColumnCount,
                                        const TStyleErrorProc& iError) {
    TPlaybackColumnLayout layout;
    // A negative count becomes 0 before the cast, which would otherwise wrap to a huge size.
    const size_t count = static_cast<size_t>(std::max(iColumnCount, 0));
    layout.Widths.resize(count);
    layout.Hidden.resize(count);
    // Leaves oValue alone on failure, and reports the entry under its skin key if there is a
    // handler.
    const auto integer = [&](const char* iKey, const std::string& iEntry, int& oValue) {
        int32_t value = 0;
        if (TryStrToInt(iEntry, value)) {
            oValue = value;
            return true;
        }
        if (iError) iError(iKey, iEntry);
        return false;
    };
    const std::vector<std::string> widths = SplitSkinList(iColWidths);
    if (!widths.empty()) {
        layout.WidthsSet = true;
        for (size_t column = 0; column < std::min(widths.size(), count); ++column) {
            // The star sets no width for its column, and with several stars the last one wins.
            if (widths[column] == "*") {
                layout.AutoSizeColumn = static_cast<int>(column);
                continue;
            }
            int width = 0;
            // For four columns, "40,*,0,-1" gives 40, no width with column 1 as AutoSizeColumn, 0
            // for hidden, and no width for the last.
            if (integer("ColWidths", widths[column], width) && width >= 0) layout.Widths[column] = width;
        }
    }
    for (const std::string& entry : SplitSkinList(iHideColumns)) {
        int column = 0;
        // The sign is tested before the cast, so a negative index cannot pass as a large unsigned
        // one.
        if (integer("HideColumns", entry, column) && column >= 0 && static_cast<size_t>(column) < count)
            layout.Hidden[column] = true;
    }
    const std::vector<std::string> order = SplitSkinList(iColumnOrder);
    // "2,0,1" gives the moves (2,0), (0,1) and (1,2). A skipped entry still uses up its position,
    // and repeated columns are kept.
    for (size_t position = 0; position < std::min(order.size(), count); ++position) {
        int column = 0;
        if (integer("ColumnOrder", order[position], column) && column >= 0 &&
            static_cast<size_t>(column) < count)
            layout.Moves.emplace_back(column, static_cast<int>(position));
    }
    return layout;
}

} // namespace korvandi
