// The date and time functions of scripts. A TDateTime is a Double: whole days
// since 1899-12-30 and the time of day as the fraction, which stays the time
// of day for dates before 1899-12-30 too (-1.25 is 1899-12-29 06:00).
// Differences and increments work on the continuous time line.

#include <cmath>
#include <cstdio>

#include "core/base/date_time_format.h"
#include "script/script_engine.h"
#include "script/script_nodes.h"

namespace korvandi {

namespace {

// Half a millisecond in days, the unit of a TDateTime. UnitsBetween adds it to absorb the rounding
// of binary fractions.
constexpr double kHalfMillisecond = 0.5 / 86400000.0;
// Mean lengths: 365.25 days a year, and a twelfth of that, 30.4375, a month. MonthsBetween and
// YearsBetween divide by them and do not look at the calendar.
constexpr double kDaysPerMonth = 30.4375;
constexpr double kDaysPerYear = 365.25;

// Does not return, so callers need no fallback path after it. Range and argument errors of these
// functions pass through here, which gives scripts one exception class to catch.
[[noreturn]] void ConvertError(const std::string& iText)
{
    ThrowScript(StandardClasses().EConvertError, iText);
}

// The value on the continuous time line, and back.
double Linear(double iValue)
{
    // Below zero the fraction counts backwards in a TDateTime, so it is mirrored around the whole
    // day: -1.25 gives 2 * -1 + 1.25 = -0.75, a quarter of a day after -1.
    return iValue >= 0 ? iValue : 2 * std::trunc(iValue) - iValue;
}

// The inverse of Linear. Results between -1 and 0 on the line belong to the day -1, so the day
// must come from floor; trunc would give day 0.
double FromLinear(double iValue)
{
    if (iValue >= 0)
        return iValue;
    // For -0.75 the day is -1 and the time 0.25, which gives -1 - 0.25 = -1.25 again.
    double day = std::floor(iValue);
    return day - (iValue - day);
}

// The distance in days, never negative. Subtracting the raw doubles goes wrong across day zero:
// -1.25 and 0.25 are one day apart, but their plain difference is 1.5.
double Span(double a, double b)
{
    return std::fabs(Linear(a) - Linear(b));
}

// The whole units between two times: a time a half millisecond short of a unit counts as the unit.
int64_t UnitsBetween(double a, double b, double iUnitsPerDay)
{
    // The allowance is added in days, before scaling, so it is the same half millisecond for each
    // unit. Without it a full hour stored as slightly less than 1/24 would be cut to 0 hours.
    double units = (Span(a, b) + kHalfMillisecond) * iUnitsPerDay;
    // Converting a double that int64_t cannot hold is undefined behaviour, so NaN, infinities and
    // anything from 9e18 up give INT64_MAX instead.
    return std::isfinite(units) && units < 9e18 ? int64_t(units) : INT64_MAX;
}

// The result lies from 0 up to, but not including, 1, whatever the sign of the date.
double TimeOfDay(double iValue)
{
    // trunc cuts towards zero, so for -1.25 it leaves -0.25, and the absolute value is 06:00.
    return std::fabs(iValue - std::trunc(iValue));
}

// A date with a time of day, in the convention for dates before 1899-12-30.
double WithTime(double iDate, double iTime)
{
    // Expects a whole day and a time that is not negative. Day -1 at 06:00 is -1 - 0.25 = -1.25;
    // adding the time there would give -0.75, which is another day.
    return iDate >= 0 ? iDate + iTime : iDate - iTime;
}

// Values outside the years 1 to 9999 cannot be decoded.
void CheckRange(double iValue)
{
    // The test is negated so that NaN, for which both comparisons are false, is refused too. The
    // limits are exclusive: -693593 is the first day of year 1, and 2958465 plus any time of day
    // is still the last day of 9999.
    if (!(iValue > -693594 && iValue < 2958466))
        ConvertError("Invalid date value: " + std::to_string(iValue));
}

// The way to the calendar parts for the functions here. The range check comes first, so
// DecodeDateTime sees no value outside the supported years.
TDateTimeParts Decode(double iValue)
{
    CheckRange(iValue);
    return DecodeDateTime(iValue);
}

// Takes 64-bit numbers as scripts pass them and gives a whole day without a time.
double EncodeDate(int64_t y, int64_t m, int64_t d)
{
    std::optional<TDateTime> value;
    // The limits are tested before the casts. Otherwise a large number such as 4294967297 could be
    // narrowed to 1 and pass as a valid part.
    if (y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31)
        value = TryEncodeDateTime(int(y), int(m), int(d));
    // Reached both when a part is out of its limits and when TryEncodeDateTime gives no value.
    if (!value)
        ConvertError(std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d) + " is not a valid date");
    // The value is present here, since ConvertError does not return.
    return *value;
}

// Gives a fraction of a day below 1. Hour 24 and second 60 are refused, so a time cannot spill
// into the next day.
double EncodeTime(int64_t h, int64_t n, int64_t s, int64_t ms)
{
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        ConvertError(std::to_string(h) + ":" + std::to_string(n) + ":" + std::to_string(s) + "." + std::to_string(ms) +
                     " is not a valid time");
    // The sum is made in whole milliseconds and divided once, which keeps rounding to one step.
    // 18:30 is 66600000 / 86400000, about 0.7708.
    return double(((h * 60 + n) * 60 + s) * 1000 + ms) / 86400000.0;
}

// 2024 and 2000 are leap years, 1900 is not. The year is not range-checked.
bool IsLeapYear(int64_t y)
{
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// Checks the month before it is used as an index, since scripts can call this with any number.
int DaysInAMonth(int64_t y, int64_t m)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12)
        ConvertError("Invalid month: " + std::to_string(m));
    return kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
}

// Moves by calendar months and keeps the time of day. A day the target month lacks becomes its
// last day, so going forward and back again may not return to the start.
double IncMonth(double iValue, int64_t iMonths)
{
    TDateTimeParts parts = Decode(iValue);
    // 120000 months are 10000 years, more than the supported range spans, so no reachable date is
    // lost and the sum below cannot overflow.
    if (iMonths > 120000 || iMonths < -120000)
        ConvertError("Invalid argument to IncMonth: " + std::to_string(iMonths));
    // Counts months from January of year 0, with January as 0. 31 January 2023 plus one month is
    // 2023 * 12 + 0 + 1 = 24277, which splits into year 2023 and month 2.
    int64_t months = int64_t(parts.Year) * 12 + (parts.Month - 1) + iMonths;
    int64_t year = months / 12, month = months % 12 + 1;
    // Must come before the month is used: with a negative total the remainder is negative or zero,
    // and so the month can fall below 1. Such totals have a year below 1 and end here.
    if (year < 1 || year > 9999)
        ConvertError("Invalid date after adding " + std::to_string(iMonths) + " months");
    // 31 January 2023 plus one month becomes 28 February, in 2024 it would be the 29th.
    int day = std::min(parts.Day, DaysInAMonth(year, month));
    return WithTime(EncodeDate(year, month, day), TimeOfDay(iValue));
}

// The value moved by a time on the continuous line.
double IncTime(double iValue, double iDays)
{
    // Adding to the raw double would go wrong before day zero. -1.25 plus twelve hours is -0.75 +
    // 0.5 = -0.25 on the line, which turns back into -1.75, 18:00 of the same day.
    return FromLinear(Linear(iValue) + iDays);
}

// NaN gives 0, as neither comparison holds.
int Sign(double iValue)
{
    return iValue < 0 ? -1 : iValue > 0 ? 1 : 0;
}

// Compares on the millisecond: values less than one apart are the same time.
int CompareMilliseconds(double a, double b)
{
    // Each side is rounded to whole milliseconds before the subtraction, so 9.6 ms and 10.4 ms
    // both become 10 and compare as equal. Rounding noise in the doubles therefore does not decide
    // the order.
    double difference = std::round(Linear(a) * 86400000.0) - std::round(Linear(b) * 86400000.0);
    return Sign(difference);
}

} // namespace

// Registers each function as a Pascal declaration with a native call. The calls read arguments by
// their position in the declaration, from 0, and write var and out parameters under the same
// positions, so a change to a parameter list must be made in both places.
void AddDateLibrary(TScriptEngine& ioEngine)
{
    auto add = [&](const char* iDeclaration, TNativeFunction iCall) { ioEngine.AddFunction(iDeclaration, std::move(iCall)); };

    add("function Now: TDateTime", [](TNativeArgs& a) { a.ResultFloat(Now()); });
    add("function Date: TDateTime", [](TNativeArgs& a) { a.ResultFloat(std::trunc(Now())); });
    add("function Time: TDateTime", [](TNativeArgs& a) { a.ResultFloat(TimeOfDay(Now())); });

    add("function EncodeDate(Year, Month, Day: Word): TDateTime",
        [](TNativeArgs& a) { a.ResultFloat(EncodeDate(a.Int(0), a.Int(1), a.Int(2))); });
    add("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime",
        [](TNativeArgs& a) { a.ResultFloat(EncodeTime(a.Int(0), a.Int(1), a.Int(2), a.Int(3))); });
    // Date and time are encoded separately and joined with WithTime, because plain addition is
    // wrong for dates before day zero.
    add("function EncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond: Word): TDateTime", [](TNativeArgs& a) {
        double date = 0, time = 0;
        try {
            date = EncodeDate(a.Int(0), a.Int(1), a.Int(2));
            time = EncodeTime(a.Int(3), a.Int(4), a.Int(5), a.Int(6));
        } catch (const TScriptThrow&) {
            char text[96];
            // snprintf stops at the end of the buffer, so very long numbers shorten the message
            // and cannot overrun it.
            std::snprintf(text, sizeof text, "Invalid date/timestamp : \"%04d-%02d-%02d %02d:%02d:%02d.%03d\"", int(a.Int(0)),
                          int(a.Int(1)), int(a.Int(2)), int(a.Int(3)), int(a.Int(4)), int(a.Int(5)), int(a.Int(6)));
            ConvertError(text);
        }
        a.ResultFloat(WithTime(date, time));
    });
    add("procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word)", [](TNativeArgs& a) {
        TDateTimeParts parts = Decode(a.Float(0));
        a.SetInt(1, parts.Year);
        a.SetInt(2, parts.Month);
        a.SetInt(3, parts.Day);
    });
    add("procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word)", [](TNativeArgs& a) {
        TDateTimeParts parts = Decode(a.Float(0));
        a.SetInt(1, parts.Hour);
        a.SetInt(2, parts.Minute);
        a.SetInt(3, parts.Second);
        a.SetInt(4, parts.Millisecond);
    });
    add("procedure DecodeDateTime(const AValue: TDateTime; out Year, Month, Day, Hour, Minute, Second, MilliSecond: Word)",
        [](TNativeArgs& a) {
            TDateTimeParts parts = Decode(a.Float(0));
            int values[] = {parts.Year, parts.Month, parts.Day, parts.Hour, parts.Minute, parts.Second, parts.Millisecond};
            // Parameter 0 is the date itself, so the parts go to positions 1 to 7.
            for (size_t i = 0; i < 7; ++i)
                a.SetInt(i + 1, values[i]);
        });

    // The parts of a date: 1 (Sunday) to 7 for DayOfWeek, 1 (Monday) to 7 for DayOfTheWeek.
    using TPart = int (*)(const TDateTimeParts&);
    // Each entry takes one number from the decoded parts. DayOfTheWeek turns the week around:
    // Sunday, 1, becomes (1 + 5) % 7 + 1 = 7, and Monday, 2, becomes 7 % 7 + 1 = 1.
    static const std::pair<const char*, TPart> kParts[] = {
        {"function DayOfWeek(const DateTime: TDateTime): Integer", [](const TDateTimeParts& p) { return p.DayOfWeek; }},
        {"function DayOfTheWeek(const AValue: TDateTime): Word", [](const TDateTimeParts& p) { return (p.DayOfWeek + 5) % 7 + 1; }},
        {"function YearOf(const AValue: TDateTime): Word", [](const TDateTimeParts& p) { return p.Year; }},
        {"function MonthOf(const AValue: TDateTime): Word", [](const TDateTimeParts& p) { return p.Month; }},
        {"function DayOf(const AValue: TDateTime): Word", [](const TDateTimeParts& p) { return p.Day; }},
        {"function HourOf(const AValue: TDateTime): Word", [](const TDateTimeParts& p) { return p.Hour; }},
        {"function MinuteOf(const AValue: TDateTime): Word", [](const TDateTimeParts& p) { return p.Minute; }},
        {"function SecondOf(const AValue: TDateTime): Word", [](const TDateTimeParts& p) { return p.Second; }},
        {"function MilliSecondOf(const AValue: TDateTime): Word", [](const TDateTimeParts& p) { return p.Millisecond; }},
        {"function DaysInMonth(const AValue: TDateTime): Word", [](const TDateTimeParts& p) { return DaysInAMonth(p.Year, p.Month); }},
    };
    // The captures copy the table's pointer into the call, since it runs long after this loop has
    // ended.
    for (const auto& [declaration, part] : kParts)
        add(declaration, [part = part](TNativeArgs& a) { a.ResultInt(part(Decode(a.Float(0)))); });
    // Works from the double and not through Decode, so it needs its own range check.
    add("function WeekOf(const AValue: TDateTime): Word", [](TNativeArgs& a) {
        CheckRange(a.Float(0));
        a.ResultInt(ISOWeek(a.Float(0)));
    });
    add("function IsLeapYear(Year: Word): Boolean", [](TNativeArgs& a) { a.ResultBool(IsLeapYear(a.Int(0))); });
    add("function DaysInAMonth(const AYear, AMonth: Word): Word", [](TNativeArgs& a) { a.ResultInt(DaysInAMonth(a.Int(0), a.Int(1))); });
    add("function DateOf(const AValue: TDateTime): TDateTime", [](TNativeArgs& a) { a.ResultFloat(std::trunc(a.Float(0))); });
    add("function TimeOf(const AValue: TDateTime): TDateTime", [](TNativeArgs& a) { a.ResultFloat(TimeOfDay(a.Float(0))); });
    add("function StartOfTheDay(const AValue: TDateTime): TDateTime", [](TNativeArgs& a) { a.ResultFloat(std::trunc(a.Float(0))); });
    // The last millisecond of the day, 23:59:59.999. WithTime puts it on the right side for
    // negative days as well.
    add("function EndOfTheDay(const AValue: TDateTime): TDateTime",
        [](TNativeArgs& a) { a.ResultFloat(WithTime(std::trunc(a.Float(0)), 86399999.0 / 86400000.0)); });

    // Increments.
    add("function IncMonth(const DateTime: TDateTime; NumberOfMonths: Integer = 1): TDateTime",
        [](TNativeArgs& a) { a.ResultFloat(IncMonth(a.Float(0), a.Int(1))); });
    // A year is twelve months for IncMonth, so 29 February 2024 plus one year is 28 February 2025,
    // and its limits hold here too.
    add("function IncYear(const AValue: TDateTime; const ANumberOfYears: Integer = 1): TDateTime",
        [](TNativeArgs& a) { a.ResultFloat(IncMonth(a.Float(0), a.Int(1) * 12)); });
    static const std::pair<const char*, double> kIncrements[] = {
        {"function IncWeek(const AValue: TDateTime; const ANumberOfWeeks: Integer = 1): TDateTime", 1.0 / 7},
        {"function IncDay(const AValue: TDateTime; const ANumberOfDays: Integer = 1): TDateTime", 1},
        {"function IncHour(const AValue: TDateTime; const ANumberOfHours: Int64 = 1): TDateTime", 24},
        {"function IncMinute(const AValue: TDateTime; const ANumberOfMinutes: Int64 = 1): TDateTime", 1440},
        {"function IncSecond(const AValue: TDateTime; const ANumberOfSeconds: Int64 = 1): TDateTime", 86400},
        {"function IncMilliSecond(const AValue: TDateTime; const ANumberOfMilliSeconds: Int64 = 1): TDateTime", 86400000},
    };
    // The table holds units per day, so the count is divided by it: 36 hours are 36 / 24 = 1.5
    // days. A negative count moves back in time.
    for (const auto& [declaration, perDay] : kIncrements)
        add(declaration, [perDay = perDay](TNativeArgs& a) { a.ResultFloat(IncTime(a.Float(0), double(a.Int(1)) / perDay)); });

    // Differences: whole units between two times, whichever comes first.
    static const std::pair<const char*, double> kBetween[] = {
        {"function YearsBetween(const ANow, AThen: TDateTime): Integer", 1 / kDaysPerYear},
        {"function MonthsBetween(const ANow, AThen: TDateTime): Integer", 1 / kDaysPerMonth},
        {"function WeeksBetween(const ANow, AThen: TDateTime): Integer", 1.0 / 7},
        {"function DaysBetween(const ANow, AThen: TDateTime): Integer", 1},
        {"function HoursBetween(const ANow, AThen: TDateTime): Int64", 24},
        {"function MinutesBetween(const ANow, AThen: TDateTime): Int64", 1440},
        {"function SecondsBetween(const ANow, AThen: TDateTime): Int64", 86400},
        {"function MilliSecondsBetween(const ANow, AThen: TDateTime): Int64", 86400000},
    };
    // Here the factor multiplies the span. As years and months use mean lengths, 365 days are 0
    // years and 366 are 1; 30 days are 0 months and 31 are 1.
    for (const auto& [declaration, perDay] : kBetween)
        add(declaration, [perDay = perDay](TNativeArgs& a) { a.ResultInt(UnitsBetween(a.Float(0), a.Float(1), perDay)); });
    add("function DaySpan(const ANow, AThen: TDateTime): Double", [](TNativeArgs& a) { a.ResultFloat(Span(a.Float(0), a.Float(1))); });

    // Comparisons: -1, 0 or 1.
    add("function CompareDateTime(const A, B: TDateTime): Integer",
        [](TNativeArgs& a) { a.ResultInt(CompareMilliseconds(a.Float(0), a.Float(1))); });
    // Compares whole days only. trunc removes the time on both sides of day zero, as the fraction
    // points away from zero.
    add("function CompareDate(const A, B: TDateTime): Integer",
        [](TNativeArgs& a) { a.ResultInt(Sign(std::trunc(a.Float(0)) - std::trunc(a.Float(1)))); });
    // TimeOfDay drops the day and its sign first, so 06:00 on day -1 equals 06:00 on any later
    // day.
    add("function CompareTime(const A, B: TDateTime): Integer",
        [](TNativeArgs& a) { a.ResultInt(CompareMilliseconds(TimeOfDay(a.Float(0)), TimeOfDay(a.Float(1)))); });
    add("function SameDate(const A, B: TDateTime): Boolean",
        [](TNativeArgs& a) { a.ResultBool(std::trunc(a.Float(0)) == std::trunc(a.Float(1))); });
    add("function SameDateTime(const A, B: TDateTime): Boolean",
        [](TNativeArgs& a) { a.ResultBool(CompareMilliseconds(a.Float(0), a.Float(1)) == 0); });

    // Text, in the user's conventions.
    add("function FormatDateTime(const Format: string; DateTime: TDateTime): string", [](TNativeArgs& a) {
        CheckRange(a.Float(1));
        a.ResultStr(FormatDateTime(a.Str(0), a.Float(1)));
    });
    static const std::pair<const char*, const char*> kTexts[] = {
        {"function DateToStr(const DateTime: TDateTime): string", "ddddd"},
        {"function TimeToStr(const DateTime: TDateTime): string", "tt"},
        {"function DateTimeToStr(const DateTime: TDateTime): string", "c"},
    };
    for (const auto& [declaration, pattern] : kTexts)
        add(declaration, [pattern = pattern](TNativeArgs& a) {
            // Refuses values without a calendar date before they reach the formatter, as
            // FormatDateTime for scripts does above.
            CheckRange(a.Float(0));
            a.ResultStr(FormatDateTime(pattern, a.Float(0)));
        });
    add("function StrToDateTime(const S: string): TDateTime", [](TNativeArgs& a) {
        // Errors of the parser are C++ exceptions; they are turned into EConvertError with the
        // same message, so that scripts can handle them.
        try {
            a.ResultFloat(StrToDateTime(a.Str(0)));
        } catch (const std::exception& error) {
            ConvertError(error.what());
        }
    });
}

} // namespace korvandi
