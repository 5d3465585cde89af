// The date and time functions of scripts. A TDateTime is a Double: whole days
// since 1899-12-30 and the time of day as the fraction, which stays the time
// of day for dates before 1899-12-30 too (-1.25 is 1899-12-29 06:00).
// Differences and increments work on the continuous time line.

#include <cmath>
#include <cstdio>

#include "core/base/date_time_format.h"
#include "script/script_engine.h"
#include "script/script_stdlib_dates.h"
#include "script/script_nodes.h"

namespace korvandi {

namespace {

constexpr double kHalfMillisecond = 0.5 / 86400000.0;
constexpr double kDaysPerMonth = 30.4375;
constexpr double kDaysPerYear = 365.25;

[[noreturn]] void ConvertError(const std::string& iText)
{
    ThrowScript(StandardClasses().EConvertError, iText);
}

// The value on the continuous time line, and back.
double Linear(double iValue)
{
    return iValue >= 0 ? iValue : 2 * std::trunc(iValue) - iValue;
}

double FromLinear(double iValue)
{
    if (iValue >= 0)
        return iValue;
    double day = std::floor(iValue);
    return day - (iValue - day);
}

double Span(double a, double b)
{
    return std::fabs(Linear(a) - Linear(b));
}

// The whole units between two times: a time a half millisecond short of a unit counts as the unit.
int64_t UnitsBetween(double a, double b, double iUnitsPerDay)
{
    double units = (Span(a, b) + kHalfMillisecond) * iUnitsPerDay;
    return std::isfinite(units) && units < 9e18 ? int64_t(units) : INT64_MAX;
}

double TimeOfDay(double iValue)
{
    return std::fabs(iValue - std::trunc(iValue));
}

// A date with a time of day, in the convention for dates before 1899-12-30.
double WithTime(double iDate, double iTime)
{
    return iDate >= 0 ? iDate + iTime : iDate - iTime;
}

// Values outside the years 1 to 9999 cannot be decoded.
void CheckRange(double iValue)
{
    if (!(iValue > -693594 && iValue < 2958466))
        ConvertError("Invalid date value: " + std::to_string(iValue));
}

TDateTimeParts Decode(double iValue)
{
    CheckRange(iValue);
    return DecodeDateTime(iValue);
}

double EncodeDate(int64_t y, int64_t m, int64_t d)
{
    std::optional<TDateTime> value;
    if (y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31)
        value = TryEncodeDateTime(int(y), int(m), int(d));
    if (!value)
        ConvertError(std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d) + " is not a valid date");
    return *value;
}

double EncodeTime(int64_t h, int64_t n, int64_t s, int64_t ms)
{
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        ConvertError(std::to_string(h) + ":" + std::to_string(n) + ":" + std::to_string(s) + "." + std::to_string(ms) +
                     " is not a valid time");
    return double(((h * 60 + n) * 60 + s) * 1000 + ms) / 86400000.0;
}

bool IsLeapYear(int64_t y)
{
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int DaysInAMonth(int64_t y, int64_t m)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12)
        ConvertError("Invalid month: " + std::to_string(m));
    return kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
}

double IncMonth(double iValue, int64_t iMonths)
{
    TDateTimeParts parts = Decode(iValue);
    if (iMonths > 120000 || iMonths < -120000)
        ConvertError("Invalid argument to IncMonth: " + std::to_string(iMonths));
    int64_t months = int64_t(parts.Year) * 12 + (parts.Month - 1) + iMonths;
    int64_t year = months / 12, month = months % 12 + 1;
    if (year < 1 || year > 9999)
        ConvertError("Invalid date after adding " + std::to_string(iMonths) + " months");
    int day = std::min(parts.Day, DaysInAMonth(year, month));
    return WithTime(EncodeDate(year, month, day), TimeOfDay(iValue));
}

// The value moved by a time on the continuous line.
double IncTime(double iValue, double iDays)
{
    return FromLinear(Linear(iValue) + iDays);
}

int Sign(double iValue)
{
    return iValue < 0 ? -1 : iValue > 0 ? 1 : 0;
}

// Compares on the millisecond: values less than one apart are the same time.
int CompareMilliseconds(double a, double b)
{
    double difference = std::round(Linear(a) * 86400000.0) - std::round(Linear(b) * 86400000.0);
    return Sign(difference);
}

} // namespace

// --- The functions scripts call, bound by the declaration file of the date import ---

double TDateUtils::Now() { return korvandi::Now(); }
double TDateUtils::Date() { return std::trunc(korvandi::Now()); }
double TDateUtils::Time() { return TimeOfDay(korvandi::Now()); }
double TDateUtils::EncodeDate(int Year, int Month, int Day) { return korvandi::EncodeDate(Year, Month, Day); }
double TDateUtils::EncodeTime(int Hour, int Min, int Sec, int MSec) { return korvandi::EncodeTime(Hour, Min, Sec, MSec); }

double TDateUtils::EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MilliSecond)
{
    double date = 0, time = 0;
    try {
        date = korvandi::EncodeDate(Year, Month, Day);
        time = korvandi::EncodeTime(Hour, Minute, Second, MilliSecond);
    } catch (const TScriptThrow&) {
        char text[96];
        std::snprintf(text, sizeof text, "Invalid date/timestamp : \"%04d-%02d-%02d %02d:%02d:%02d.%03d\"", Year, Month, Day, Hour, Minute,
                      Second, MilliSecond);
        ConvertError(text);
    }
    return WithTime(date, time);
}

void TDateUtils::DecodeDate(double DateTime, int& Year, int& Month, int& Day)
{
    TDateTimeParts parts = Decode(DateTime);
    Year = parts.Year;
    Month = parts.Month;
    Day = parts.Day;
}

void TDateUtils::DecodeTime(double DateTime, int& Hour, int& Min, int& Sec, int& MSec)
{
    TDateTimeParts parts = Decode(DateTime);
    Hour = parts.Hour;
    Min = parts.Minute;
    Sec = parts.Second;
    MSec = parts.Millisecond;
}

void TDateUtils::DecodeDateTime(double AValue, int& Year, int& Month, int& Day, int& Hour, int& Minute, int& Second, int& MilliSecond)
{
    DecodeDate(AValue, Year, Month, Day);
    DecodeTime(AValue, Hour, Minute, Second, MilliSecond);
}

// Days of the week: 1 (Sunday) to 7 for DayOfWeek, 1 (Monday) to 7 for DayOfTheWeek.
int TDateUtils::DayOfWeek(double DateTime) { return Decode(DateTime).DayOfWeek; }
int TDateUtils::DayOfTheWeek(double AValue) { return (Decode(AValue).DayOfWeek + 5) % 7 + 1; }
int TDateUtils::YearOf(double AValue) { return Decode(AValue).Year; }
int TDateUtils::MonthOf(double AValue) { return Decode(AValue).Month; }
int TDateUtils::DayOf(double AValue) { return Decode(AValue).Day; }
int TDateUtils::HourOf(double AValue) { return Decode(AValue).Hour; }
int TDateUtils::MinuteOf(double AValue) { return Decode(AValue).Minute; }
int TDateUtils::SecondOf(double AValue) { return Decode(AValue).Second; }
int TDateUtils::MilliSecondOf(double AValue) { return Decode(AValue).Millisecond; }

int TDateUtils::DaysInMonth(double AValue)
{
    TDateTimeParts parts = Decode(AValue);
    return korvandi::DaysInAMonth(parts.Year, parts.Month);
}

int TDateUtils::WeekOf(double AValue)
{
    CheckRange(AValue);
    return ISOWeek(AValue);
}

bool TDateUtils::IsLeapYear(int Year) { return korvandi::IsLeapYear(Year); }
int TDateUtils::DaysInAMonth(int AYear, int AMonth) { return korvandi::DaysInAMonth(AYear, AMonth); }
double TDateUtils::DateOf(double AValue) { return std::trunc(AValue); }
double TDateUtils::TimeOf(double AValue) { return TimeOfDay(AValue); }
double TDateUtils::StartOfTheDay(double AValue) { return std::trunc(AValue); }
double TDateUtils::EndOfTheDay(double AValue) { return WithTime(std::trunc(AValue), 86399999.0 / 86400000.0); }

// Increments.
double TDateUtils::IncMonth(double DateTime, int NumberOfMonths) { return korvandi::IncMonth(DateTime, NumberOfMonths); }
double TDateUtils::IncYear(double AValue, int ANumberOfYears) { return korvandi::IncMonth(AValue, int64_t(ANumberOfYears) * 12); }
double TDateUtils::IncWeek(double AValue, int ANumberOfWeeks) { return IncTime(AValue, double(ANumberOfWeeks) * 7); }
double TDateUtils::IncDay(double AValue, int ANumberOfDays) { return IncTime(AValue, double(ANumberOfDays)); }
double TDateUtils::IncHour(double AValue, int64_t ANumberOfHours) { return IncTime(AValue, double(ANumberOfHours) / 24); }
double TDateUtils::IncMinute(double AValue, int64_t ANumberOfMinutes) { return IncTime(AValue, double(ANumberOfMinutes) / 1440); }
double TDateUtils::IncSecond(double AValue, int64_t ANumberOfSeconds) { return IncTime(AValue, double(ANumberOfSeconds) / 86400); }
double TDateUtils::IncMilliSecond(double AValue, int64_t ANumberOfMilliSeconds)
{
    return IncTime(AValue, double(ANumberOfMilliSeconds) / 86400000);
}

// Differences: whole units between two times, whichever comes first.
int TDateUtils::YearsBetween(double ANow, double AThen) { return int(UnitsBetween(ANow, AThen, 1 / kDaysPerYear)); }
int TDateUtils::MonthsBetween(double ANow, double AThen) { return int(UnitsBetween(ANow, AThen, 1 / kDaysPerMonth)); }
int TDateUtils::WeeksBetween(double ANow, double AThen) { return int(UnitsBetween(ANow, AThen, 1.0 / 7)); }
int TDateUtils::DaysBetween(double ANow, double AThen) { return int(UnitsBetween(ANow, AThen, 1)); }
int64_t TDateUtils::HoursBetween(double ANow, double AThen) { return UnitsBetween(ANow, AThen, 24); }
int64_t TDateUtils::MinutesBetween(double ANow, double AThen) { return UnitsBetween(ANow, AThen, 1440); }
int64_t TDateUtils::SecondsBetween(double ANow, double AThen) { return UnitsBetween(ANow, AThen, 86400); }
int64_t TDateUtils::MilliSecondsBetween(double ANow, double AThen) { return UnitsBetween(ANow, AThen, 86400000); }
double TDateUtils::DaySpan(double ANow, double AThen) { return Span(ANow, AThen); }

// Comparisons: -1, 0 or 1.
int TDateUtils::CompareDateTime(double A, double B) { return CompareMilliseconds(A, B); }
int TDateUtils::CompareDate(double A, double B) { return Sign(std::trunc(A) - std::trunc(B)); }
int TDateUtils::CompareTime(double A, double B) { return CompareMilliseconds(TimeOfDay(A), TimeOfDay(B)); }
bool TDateUtils::SameDate(double A, double B) { return std::trunc(A) == std::trunc(B); }
bool TDateUtils::SameDateTime(double A, double B) { return CompareMilliseconds(A, B) == 0; }

// Text, in the user's conventions.
std::string TDateUtils::FormatDateTime(const std::string& Format, double DateTime)
{
    CheckRange(DateTime);
    return korvandi::FormatDateTime(Format, DateTime);
}

std::string TDateUtils::DateToStr(double DateTime) { return FormatDateTime("ddddd", DateTime); }
std::string TDateUtils::TimeToStr(double DateTime) { return FormatDateTime("tt", DateTime); }
std::string TDateUtils::DateTimeToStr(double DateTime) { return FormatDateTime("c", DateTime); }

double TDateUtils::StrToDateTime(const std::string& S)
{
    try {
        return korvandi::StrToDateTime(S);
    } catch (const std::exception& error) {
        ConvertError(error.what());
    }
}

} // namespace korvandi
