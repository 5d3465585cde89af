/*
 * Turns day-number date-times and floats into SQL text, and reads date and time text back. The
 * formatters write fixed-width fields down to the millisecond; the parsers also take shorter forms
 * and give nullopt for malformed text. Both parsers leave the clock part to one reader that counts
 * whole milliseconds, and divide by the length of a day only at the end.
 */
#include "database/sql_values.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

#include "core/base/date_time_stamp.h"

namespace korvandi {

namespace {

// Reads exactly iDigits digits at ioPos.
bool ReadDigits(std::string_view iText, size_t& ioPos, size_t iDigits, int& oValue) {
    // ioPos moves only on success, while oValue may be left with part of a number on failure.
    if (ioPos + iDigits > iText.size()) return false;
    oValue = 0;
    for (size_t i = 0; i < iDigits; ++i) {
        const char c = iText[ioPos + i];
        if (c < '0' || c > '9') return false;
        oValue = oValue * 10 + (c - '0');
    }
    ioPos += iDigits;
    return true;
}

// "HH:MM[:SS[.fraction]]" from ioPos to the end, as milliseconds of the day
// (a fraction that rounds up to the next second is carried).
std::optional<int64_t> ReadTimeOfDay(std::string_view iText, size_t iPos) {
    int hour = 0, minute = 0, second = 0;
    // The order of the tests guards the reads: each separator is looked at only after the position
    // is known to be inside the text.
    if (!ReadDigits(iText, iPos, 2, hour) || iPos >= iText.size() || iText[iPos++] != ':' ||
        !ReadDigits(iText, iPos, 2, minute))
        return std::nullopt;
    int64_t ms = 0;
    if (iPos < iText.size()) {
        if (iText[iPos++] != ':' || !ReadDigits(iText, iPos, 2, second)) return std::nullopt;
        if (iPos < iText.size()) {
            if (iText[iPos++] != '.' || iPos >= iText.size()) return std::nullopt;
            double fraction = 0, scale = 0.1;
            for (; iPos < iText.size(); ++iPos, scale /= 10) {
                const char c = iText[iPos];
                if (c < '0' || c > '9') return std::nullopt;
                fraction += (c - '0') * scale;
            }
            // ".25" gives 2 * 0.1 + 5 * 0.01, so 250 ms; ".9996" rounds to 1000 ms, which makes
            // 00:00:59.9996 come out as 60000.
            ms = std::llround(fraction * 1000);
        }
    }
    // Two digits can reach 99, so the ranges are checked here; a leap second of 60 is refused.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return ((hour * 60 + minute) * 60 + second) * int64_t{1000} + ms;
}

} // namespace

std::string FormatSQLTimestamp(TDateTime iValue) {
    const TDateTimeParts p = DecodeDateTime(iValue);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                       p.Second, p.Millisecond);
}

std::string FormatSQLTime(TDateTime iValue) {
    const TDateTimeParts p = DecodeDateTime(iValue);
    return fmt::format("{:02}:{:02}:{:02}.{:03}", p.Hour, p.Minute, p.Second, p.Millisecond);
}

std::optional<TDateTime> ParseSQLTimestamp(std::string_view iText) {
    size_t pos = 0;
    int year = 0, month = 0, day = 0;
    if (!ReadDigits(iText, pos, 4, year) || pos >= iText.size() || iText[pos++] != '-' ||
        !ReadDigits(iText, pos, 2, month) || pos >= iText.size() || iText[pos++] != '-' ||
        !ReadDigits(iText, pos, 2, day))
        return std::nullopt;
    const std::optional<TDateTime> date = TryEncodeDateTime(year, month, day);
    if (!date) return std::nullopt;
    // A date alone is accepted and means its midnight.
    if (pos == iText.size()) return date;
    if (iText[pos] != ' ' && iText[pos] != 'T') return std::nullopt;
    const std::optional<int64_t> ms = ReadTimeOfDay(iText, pos + 1);
    if (!ms) return std::nullopt;
    // Whole milliseconds from the day number, so the result rounds back to the text.
    return *date + static_cast<double>(*ms) / static_cast<double>(kMillisecondsPerDay);
}

std::optional<TDateTime> ParseSQLTime(std::string_view iText) {
    // A dash as the fifth character marks a full timestamp, since a time such as "12:30" has a
    // digit there.
    if (iText.size() >= 10 && iText[4] == '-') {
        const std::optional<TDateTime> stamp = ParseSQLTimestamp(iText);
        if (!stamp) return std::nullopt;
        // floor rounds down for negative day numbers too, so -1.25 gives 0.75 and the time stays
        // positive.
        return *stamp - std::floor(*stamp);
    }
    const std::optional<int64_t> ms = ReadTimeOfDay(iText, 0);
    if (!ms) return std::nullopt;
    return static_cast<double>(*ms) / static_cast<double>(kMillisecondsPerDay);
}

std::string FormatSQLFloat(float iValue) {
    char buffer[32];
    // Writes the shortest text that reads back as the same float, whatever the locale: 0.1f
    // becomes "0.1". No terminating zero is written, so the string is built from the end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, iValue);
    return std::string(buffer, result.ptr);
}

} // namespace korvandi
