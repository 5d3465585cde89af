#include "core/base/time_value.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/base/date_time_format.h"
#include "core/base/text.h"
#include "core/base/value_conversions.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

// Nothing is published through the flag, so relaxed order is enough.
std::atomic<bool> gCompat3xMode{false};

constexpr double kUnitsPerSecond = 10'000'000.0;
// Digit-only texts above this are counts of 100-ns units, not seconds.
constexpr int64_t kLargestSecondsText = 10000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view iText) {
    if (iText.empty()) return false;
    for (char c : iText)
        if (!IsDigit(c)) return false;
    return true;
}

// Splits "a:b:c" into at most N groups of digits; false when the text has
// another shape.
template <size_t N>
bool SplitDigitGroups(std::string_view iText, std::array<std::string_view, N>& oGroups, size_t& oCount) {
    oCount = 0;
    for (;;) {
        const size_t colon = iText.find(':');
        const std::string_view group = iText.substr(0, colon);
        if (oCount == N || !AllDigits(group)) return false;
        oGroups[oCount++] = group;
        if (colon == std::string_view::npos) return true;
        iText.remove_prefix(colon + 1);
    }
}

int32_t CheckedSeconds(int64_t iHours, int64_t iMinutes, int64_t iSeconds) {
    const int64_t total = iHours * 3600 + iMinutes * 60 + iSeconds;
    if (total > std::numeric_limits<int32_t>::max()) throw EIntOverflow();
    return static_cast<int32_t>(total);
}

// [h:]m:ss[.zzz]
std::optional<TTimeValue> ReadClockForm(std::string_view iText) {
    int milliseconds = 0;
    if (iText.size() > 4 && iText[iText.size() - 4] == '.') {
        const std::string_view fraction = iText.substr(iText.size() - 3);
        if (!AllDigits(fraction)) return std::nullopt;
        milliseconds = StrToIntSafe(fraction, 0);
        iText.remove_suffix(4);
    }
    std::array<std::string_view, 3> groups;
    size_t count = 0;
    if (!SplitDigitGroups(iText, groups, count) || count < 2 || groups[count - 1].size() != 2)
        return std::nullopt;
    const int64_t hours = count == 3 ? StrToIntSafe(groups[0], 0) : 0;
    const int32_t minutes = StrToInt(groups[count - 2]);
    const int32_t seconds = StrToInt(groups[count - 1]);
    return CheckedSeconds(hours, minutes, seconds) + milliseconds / 1000.0;
}

} // namespace

void SetCompat3xMode(bool iOn) {
    gCompat3xMode.store(iOn, std::memory_order_relaxed);
}

bool IsCompat3xMode() {
    return gCompat3xMode.load(std::memory_order_relaxed);
}

std::string FloatToStrDot3(double iValue) {
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, iValue, std::chars_format::fixed, 3).ptr;
    std::string result(buffer, end);
    // A value that rounds to zero has no sign: "-0.000" would read back as a
    // zero that writes without one.
    if (result == "-0.000") result.erase(0, 1);
    return result;
}

std::string TimeValueToXMLStr(TTimeValue iSeconds) {
    if (!IsCompat3xMode()) return FloatToStrDot3(iSeconds);
    // Rounded, not truncated: seconds that came from such a text (n / 10^7) are
    // often a hair below n units, and truncating would lose a unit on every save.
    double units = std::nearbyint(iSeconds * kUnitsPerSecond);
    if (!(std::fabs(units) < 9.2e18)) units = std::isnan(units) ? 0 : std::copysign(9.2e18, units);
    return std::to_string(static_cast<int64_t>(units));
}

TTimeValue StrToTimeValue(std::string_view iText) {
    if (const auto clock = ReadClockForm(iText)) return *clock;
    if (AllDigits(iText)) {
        const int64_t number = StrToInt64Safe(iText);
        if (number > kLargestSecondsText || IsCompat3xMode())
            return static_cast<double>(number) / kUnitsPerSecond;
        return static_cast<double>(number);
    }
    return StrToFloatSafe(iText, 0);
}

int32_t StrToSeconds(std::string_view iText) {
    std::array<std::string_view, 3> groups;
    size_t count = 0;
    if (!SplitDigitGroups(iText, groups, count)) return 0;
    std::array<int32_t, 3> parts{}; // hours, minutes, seconds, filled from the right
    for (size_t i = 0; i < count; ++i)
        parts[3 - count + i] = StrToInt(groups[i]);
    return CheckedSeconds(parts[0], parts[1], parts[2]);
}

std::string FormatTimeValue(std::string_view iPattern, bool iStrip, TTimeValue iSeconds) {
    size_t markLength = 0;
    std::string pattern(iPattern);
    if (const size_t mark = pattern.find('!'); mark != std::string::npos) {
        markLength = UTF8Length(pattern.substr(mark + 1));
        std::erase(pattern, '!');
    }
    std::string text = FormatDateTimeEx(pattern, TimeValueToDateTime(iSeconds));
    if (!iStrip) return text;
    // Only ASCII characters are stripped, so the length falls by one per step.
    size_t from = 0;
    size_t length = UTF8Length(text);
    if (markLength > 0) {
        while (length > markLength && (text[from] == '0' || text[from] == ':' || text[from] == '.'))
            ++from, --length;
    } else {
        while (from + 1 < text.size() && text[from] == '0' && IsDigit(text[from + 1]))
            ++from;
    }
    return text.substr(from);
}

} // namespace korvandi
