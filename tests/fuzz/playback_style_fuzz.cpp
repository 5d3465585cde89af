// Feeds arbitrary skin lines to the on-air playlist view's style rules and
// column keys. A rule that loads must match a row that has exactly the facts
// its condition names, and the column layout stays within the columns.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "playout/gui/playback_styles.h"

using namespace korvandi;

namespace {

// Splits the input into lines and hands the same lines to the style rule loader, the condition
// parser and, for the first three, the column layout parser. After loading, CheckRules goes
// through the five rule lists: it builds inputs from each rule's own condition, with Odd set for
// every rule, and aborts unless they match. The parsed conditions and the resolved color and font
// are dropped, so those calls only have to return.
template <class V> void CheckRules(const std::vector<TPlaybackStyleRule<V>>& iRules) {
    for (const TPlaybackStyleRule<V>& rule : iRules) {
        const TPlaybackStyleCondition& c = rule.Condition;
        TPlaybackStyleInputs inputs;
        inputs.Odd = true;
        inputs.State = c.State;
        inputs.ItemType = c.ItemType;
        inputs.Category = c.Category;
        inputs.FontCategory = c.FontCategory;
        inputs.Level = c.Level;
        if (!MatchStyleRule(c, inputs)) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    std::vector<std::string> lines;
    size_t start = 0;
    // The bound is inclusive so that what follows the last newline counts as a line even when
    // empty: "ab\n" gives "ab" and "", and an empty input gives one empty line.
    while (start <= bytes.size()) {
        const size_t end = bytes.find('\n', start);
        lines.emplace_back(
            bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    TPlaybackStyleRules rules;
    rules.AddLines(lines, [](const std::string&, const std::string&) {});
    CheckRules(rules.RowColors);
    CheckRules(rules.FontColors);
    CheckRules(rules.FontSizes);
    CheckRules(rules.FontNames);
    CheckRules(rules.FontStyles);
    for (const std::string& line : lines) {
        TPlaybackStyleCondition condition;
        ParseStyleCondition(line, condition, true);
    }
    TPlaybackStyleInputs any;
    ResolveRowColor(rules, 0xFFFFFF, any);
    ResolveDefaultFont(rules, any);

    // These views point into lines, which must stay unchanged until the layout is parsed. A line
    // the input lacks becomes an empty view.
    const std::string_view first = lines.size() > 0 ? std::string_view(lines[0]) : std::string_view();
    const std::string_view second = lines.size() > 1 ? std::string_view(lines[1]) : std::string_view();
    const std::string_view third = lines.size() > 2 ? std::string_view(lines[2]) : std::string_view();
    const TPlaybackColumnLayout layout = ParseColumnLayout(first, second, third, 6, {});
    if (layout.Widths.size() != 6 || layout.Hidden.size() != 6 || layout.AutoSizeColumn >= 6) std::abort();
    for (const auto& [column, position] : layout.Moves)
        if (column < 0 || column >= 6 || position < 0 || position >= 6) std::abort();
    // A column may have no width; one that is set must be zero or more.
    for (const auto& width : layout.Widths)
        if (width && *width < 0) std::abort();
    return 0;
}
