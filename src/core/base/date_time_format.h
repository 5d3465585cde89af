#pragma once

// Clock times and dates as text: the date/time pattern language with its ISO
// week-date letters, the ISO date text of stored schedules, and decoding a
// TDateTime into its parts. Everything is computed in whole milliseconds, so a
// value meant as 14:00:00.000 never shows as 13:59:59 through rounding.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace korvandi {

// The locale-dependent parts of the pattern language. Formats are written in
// the pattern language itself; "/" and ":" in them stand for the separators.
struct TFormatSettings {
    std::string DateSeparator = "/";
    std::string TimeSeparator = ":";
    std::string ShortDateFormat = "mm/dd/yyyy";
    std::string LongDateFormat = "dddd, dd mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    // The separator of the fraction in numbers shown to the user.
    char DecimalSeparator = '.';
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
    // Sunday first.
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
};

// English names with "/" and ":"; used for texts that are stored.
const TFormatSettings& InvariantFormatSettings();
// The user's date and time conventions: the POSIX locale's unless others were handed over (date_time_locale.h).
const TFormatSettings& LocaleFormatSettings();

struct TDateTimeParts {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
    // 1 for Sunday to 7 for Saturday.
    int DayOfWeek = 0;
};

// The value rounded to whole milliseconds. The fraction is the time of day
// whatever the sign (-1.25 is 1899-12-29 06:00). Values outside the years
// 1..9999 are held at the nearest end of that range.
TDateTimeParts DecodeDateTime(TDateTime iValue);
// Nothing when a part is out of range (month 13, February 30, hour 24 ...).
std::optional<TDateTime> TryEncodeDateTime(int iYear, int iMonth, int iDay, int iHour = 0, int iMinute = 0,
                                           int iSecond = 0, int iMillisecond = 0);

// The pattern language: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes
// after h), yy yyyy, h hh, n nn, s ss, z zzz, t tt, am/pm a/p ampm, c, "/" ":",
// quoted text; and first the ISO week-date letters i ii iii, w ww, e, f ff fff.
// An empty pattern means "c".
std::string FormatDateTime(std::string_view iPattern, TDateTime iValue,
                           const TFormatSettings& iSettings = LocaleFormatSettings());
// FormatDateTime after every "u" of the pattern became the tenths and every "v"
// the hundredths of the value's second.
std::string FormatDateTimeEx(std::string_view iPattern, TDateTime iValue,
                             const TFormatSettings& iSettings = LocaleFormatSettings());

// The same date and hour with minutes, seconds and milliseconds 0.
TDateTime TruncToHour(TDateTime iValue);
// The ISO 8601 week number, 1 to 53.
int ISOWeek(TDateTime iValue);

// "yyyy-mm-dd hh:nn:ss" whatever the locale.
std::string DateTimeToISOStr(TDateTime iValue);
// Reads the ISO text, else the text in the locale's date and time format;
// EConvertError when neither reads.
TDateTime ISOStrToDateTime(std::string_view iText, const TFormatSettings& iSettings = LocaleFormatSettings());
// A date, a date and a time, or a time alone in the given conventions (the
// order of day, month and year taken from the short date format); EConvertError
// otherwise.
TDateTime StrToDateTime(std::string_view iText, const TFormatSettings& iSettings = LocaleFormatSettings());

inline constexpr const char* kInvalidDateTimeText = "'%s' is not a valid date and time";

} // namespace korvandi
