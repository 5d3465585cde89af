/*
 * Turns a TDateTime into text and converts between it and its parts. A value first becomes a stamp
 * of day number and milliseconds of the day, from which the date, time and week-date parts are
 * taken. Format runs a TFormatter over the pattern: Append reads it from left to right, adds to
 * one result string and calls itself for the locale's formats. FormatDateTimeEx rewrites the
 * pattern first and then takes the same path.
 */
#include "core/base/date_time_format.h"

#include <charconv>
#include <cmath>

#include "core/base/date_time_stamp.h"
#include "core/base/text.h"

namespace korvandi {

using namespace date_time_detail;

namespace {

// Changes ASCII letters only, so the bytes of UTF-8 text pass through unchanged.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Pads with zeros up to iDigits but never cuts: 7 with two digits gives 07, 123 with two digits
// stays 123.
void AppendNumber(std::string& ioText, int64_t iNumber, size_t iDigits) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, iNumber).ptr;
    const size_t length = static_cast<size_t>(end - buffer);
    if (length < iDigits) ioText.append(iDigits - length, '0');
    ioText.append(buffer, length);
}

// One formatting run over a decoded value. Locale formats (ddddd, t, c ...)
// are formatted by a nested run; like the classic formatter it goes at most
// one level deep, so a locale format that names itself cannot recurse forever.
class TFormatter {
public:
    TFormatter(TDateTime iValue, const TFormatSettings& iSettings, std::string& oText)
        : fStamp(ToStamp(iValue)), fParts(PartsOf(fStamp)), fSettings(iSettings), fText(oText) {}

    const TDateTimeParts& Parts() const { return fParts; }

    void Append(std::string_view iPattern, int iLevel) {
        // Level 0 is the caller's pattern, level 1 a locale format it names; a format named from
        // within level 1 adds nothing.
        if (iLevel >= 2) return;
        // Both belong to this run alone: a nested locale format starts afresh and leaves the outer
        // run's hour state as it was.
        char lastToken = ' ';
        bool use12Hour = false;
        size_t i = 0;
        while (i < iPattern.size()) {
            const char starter = iPattern[i++];
            char token = Upper(starter);
            // Runs of the same letter; the week-date letters count either case.
            auto runLength = [&](bool iAnyCase) {
                // The starter is already consumed, so counting begins at 1; afterwards i stands
                // behind the run.
                size_t count = 1;
                while (i < iPattern.size() &&
                       (iAnyCase ? Upper(iPattern[i]) == token : iPattern[i] == starter)) {
                    ++i;
                    ++count;
                }
                return count;
            };
            // The week-date letters belong to the pattern given, not to the
            // locale's formats, and stand outside the m-after-h rule.
            if (iLevel == 0 && (token == 'I' || token == 'W' || token == 'E' || token == 'F')) {
                AppendWeekDate(token, runLength(true));
                continue;
            }
            if (token >= 'A' && token <= 'Z') {
                // Separators and quoted text leave lastToken alone, so the mm in "hh:mm" is
                // minutes. It then becomes N, and a second mm is the month: "hh:mm mm" at 14:05 in
                // March gives 14:05 03.
                if (token == 'M' && lastToken == 'H') token = 'N';
                lastToken = token;
            }
            switch (token) {
            case 'Y': {
                const size_t count = runLength(false);
                // 2007 shows as 07 for one or two letters and as 2007 for three or more.
                if (count <= 2)
                    AppendNumber(fText, fParts.Year % 100, 2);
                else
                    AppendNumber(fText, fParts.Year, 4);
                break;
            }
            case 'M': {
                const size_t count = runLength(false);
                if (count <= 2)
                    AppendNumber(fText, fParts.Month, count);
                else
                    fText +=
                        (count == 3 ? fSettings.ShortMonthNames : fSettings.LongMonthNames)[fParts.Month - 1];
                break;
            }
            case 'D': {
                const size_t count = runLength(false);
                if (count <= 2)
                    AppendNumber(fText, fParts.Day, count);
                else if (count <= 4)
                    fText +=
                        (count == 3 ? fSettings.ShortDayNames : fSettings.LongDayNames)[fParts.DayOfWeek - 1];
                else
                    Append(count == 5 ? fSettings.ShortDateFormat : fSettings.LongDateFormat, iLevel + 1);
                break;
            }
            case 'H': {
                const size_t count = runLength(false);
                // Looks ahead because the marker usually stands behind the hour. Once set, the
                // 12-hour clock holds for the later hours of this run.
                use12Hour = use12Hour || MarkerFollows(iPattern.substr(i));
                int hour = fParts.Hour;
                // Hour 0 shows as 12, 12 stays 12 and 13 becomes 1.
                if (use12Hour) hour = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
                AppendNumber(fText, hour, std::min<size_t>(count, 2));
                break;
            }
            case 'N':
                AppendNumber(fText, fParts.Minute, std::min<size_t>(runLength(false), 2));
                break;
            case 'S':
                AppendNumber(fText, fParts.Second, std::min<size_t>(runLength(false), 2));
                break;
            case 'Z':
                AppendNumber(fText, fParts.Millisecond, std::min<size_t>(runLength(false), 3));
                break;
            case 'T':
                Append(runLength(false) == 1 ? fSettings.ShortTimeFormat : fSettings.LongTimeFormat,
                       iLevel + 1);
                break;
            case 'A':
                // i is already past the a, so the view steps back one to show the whole marker. A
                // marker ahead of the hour also switches the hours after it to the 12-hour clock.
                if (AppendMarker(iPattern.substr(i - 1), i)) use12Hour = true;
                break;
            case 'C':
                // Consumes repeated letters, so "ccc" gives the date and time once.
                runLength(false);
                Append(fSettings.ShortDateFormat, iLevel + 1);
                // At midnight the date stands alone. Milliseconds are not looked at, so
                // 00:00:00.500 also shows no time.
                if (fParts.Hour != 0 || fParts.Minute != 0 || fParts.Second != 0) {
                    fText += ' ';
                    Append(fSettings.LongTimeFormat, iLevel + 1);
                }
                break;
            case '/':
                fText += fSettings.DateSeparator;
                break;
            case ':':
                fText += fSettings.TimeSeparator;
                break;
            case '\'':
            case '"': {
                // Only the same kind of quote closes the text, so the other kind can stand inside
                // it. Without a closing quote the rest of the pattern is literal.
                const size_t close = iPattern.find(starter, i);
                const size_t end = close == std::string_view::npos ? iPattern.size() : close;
                fText.append(iPattern.substr(i, end - i));
                i = close == std::string_view::npos ? end : end + 1;
                break;
            }
            default:
                // Copies the character as written, not its upper-case token. An unknown letter has
                // still replaced lastToken, so the m in "hxm" is the month.
                fText += starter;
            }
        }
    }

private:
    // Whether an am/pm marker comes before the next hour letter, so that
    // the hour is shown on the 12-hour clock.
    static bool MarkerFollows(std::string_view iRest) {
        bool quoted = false;
        for (size_t p = 0; p < iRest.size(); ++p) {
            const char c = Upper(iRest[p]);
            // The first unquoted a decides: when it begins no marker, the search ends there.
            if (c == 'A' && !quoted) {
                const std::string_view at = iRest.substr(p);
                return StartsTextIgnoreCase(at, "AM/PM") || StartsTextIgnoreCase(at, "A/P") ||
                       StartsTextIgnoreCase(at, "AMPM");
            }
            if (c == 'H') return false;
            if (c == '\'' || c == '"') quoted = !quoted;
        }
        return false;
    }

    // am/pm and a/p copy the pattern's own letters for the half of the day;
    // ampm gives the locale's texts. Returns whether a marker was found and
    // moves ioNext past it.
    bool AppendMarker(std::string_view iAt, size_t& ioNext) {
        const bool afternoon = fParts.Hour >= 12;
        if (StartsTextIgnoreCase(iAt, "AM/PM")) {
            fText.append(iAt.substr(afternoon ? 3 : 0, 2));
            // The caller has already consumed the first letter, so each branch adds the marker's
            // length less one: 4 for am/pm, 2 for a/p, 3 for ampm.
            ioNext += 4;
        } else if (StartsTextIgnoreCase(iAt, "A/P")) {
            fText.append(iAt.substr(afternoon ? 2 : 0, 1));
            ioNext += 2;
        } else if (StartsTextIgnoreCase(iAt, "AMPM")) {
            fText += afternoon ? fSettings.TimePMString : fSettings.TimeAMString;
            ioNext += 3;
        } else {
            fText += iAt.front();
            return false;
        }
        return true;
    }

    // The week-date year can differ from the calendar year: 2021-01-01 lies in week 53 of 2020, so
    // i gives 2020 where yyyy gives 2021.
    void AppendWeekDate(char iLetter, size_t iCount) {
        const TWeekDate week = WeekDateOf(fStamp.Days);
        switch (iLetter) {
        case 'I':
            // Only ii shortens the year to two digits; i and iii both write it in full.
            if (iCount == 2)
                AppendNumber(fText, week.Year % 100, 2);
            else
                AppendNumber(fText, week.Year, 1);
            break;
        case 'W':
            AppendNumber(fText, week.Week, std::min<size_t>(iCount, 2));
            break;
        case 'E':
            AppendNumber(fText, week.DayOfWeek, 1);
            break;
        default:
            AppendNumber(fText, DayOfYear(fStamp.Days), std::min<size_t>(iCount, 3));
        }
    }

    // fParts is initialised from fStamp, so fStamp must stay declared before it. The settings and
    // the text are only referenced and must outlive the formatter.
    TStamp fStamp;
    TDateTimeParts fParts;
    const TFormatSettings& fSettings;
    std::string& fText;
};

std::string Format(std::string_view iPattern, TDateTime iValue, const TFormatSettings& iSettings) {
    std::string text;
    text.reserve(32);
    TFormatter(iValue, iSettings, text).Append(iPattern.empty() ? std::string_view("c") : iPattern, 0);
    return text;
}

} // namespace

const TFormatSettings& InvariantFormatSettings() {
    static const TFormatSettings settings;
    return settings;
}

TDateTimeParts DecodeDateTime(TDateTime iValue) {
    return PartsOf(ToStamp(iValue));
}

std::optional<TDateTime> TryEncodeDateTime(int iYear, int iMonth, int iDay, int iHour, int iMinute,
                                           int iSecond, int iMillisecond) {
    // The order matters: DaysInMonth is reached only once year and month are known to be in range.
    if (iYear < 1 || iYear > 9999 || iMonth < 1 || iMonth > 12 || iDay < 1 ||
        iDay > DaysInMonth(iYear, iMonth) || iHour < 0 || iHour > 23 || iMinute < 0 || iMinute > 59 ||
        iSecond < 0 || iSecond > 59 || iMillisecond < 0 || iMillisecond > 999)
        return std::nullopt;
    // 14:00:00.000 becomes 14 * 60 * 60 * 1000 = 50,400,000.
    const int64_t msOfDay = ((int64_t{iHour} * 60 + iMinute) * 60 + iSecond) * 1000 + iMillisecond;
    return FromStamp({DaysFromCivil(iYear, iMonth, iDay), msOfDay});
}

std::string FormatDateTime(std::string_view iPattern, TDateTime iValue, const TFormatSettings& iSettings) {
    return Format(iPattern, iValue, iSettings);
}

std::string FormatDateTimeEx(std::string_view iPattern, TDateTime iValue, const TFormatSettings& iSettings) {
    if (iPattern.find_first_of("uv") == std::string_view::npos) return Format(iPattern, iValue, iSettings);
    // Plain text replacement, quoted text included.
    const int millisecond = PartsOf(ToStamp(iValue)).Millisecond;
    // The digits are cut, not rounded: 678 milliseconds give 6 for u and 67 for v. The formatter
    // then copies them as plain characters.
    const char tenths = static_cast<char>('0' + millisecond / 100);
    const char hundredths[2] = {tenths, static_cast<char>('0' + millisecond / 10 % 10)};
    std::string pattern;
    pattern.reserve(iPattern.size() + 8);
    for (char c : iPattern) {
        if (c == 'u')
            pattern += tenths;
        else if (c == 'v')
            pattern.append(hundredths, 2);
        else
            pattern += c;
    }
    return Format(pattern, iValue, iSettings);
}

TDateTime TruncToHour(TDateTime iValue) {
    TStamp stamp = ToStamp(iValue);
    // Takes off what exceeds the full hour: 14:35 loses 35 minutes and becomes 14:00.
    stamp.MsOfDay -= stamp.MsOfDay % kMillisecondsPerHour;
    // The sign is handed over separately because 0.25 and -0.25 both mean 06:00 on day zero.
    return FromStamp(stamp, std::signbit(iValue));
}

int ISOWeek(TDateTime iValue) {
    return WeekDateOf(ToStamp(iValue).Days).Week;
}

std::string DateTimeToISOStr(TDateTime iValue) {
    return Format("yyyy-mm-dd hh:nn:ss", iValue, InvariantFormatSettings());
}

} // namespace korvandi
