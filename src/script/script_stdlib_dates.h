/*
 * Offers the date functions as static members over plain doubles, ints and strings, so they can be
 * called without an object. A date travels through them as a double: the encoding and parsing
 * members return one, the increments take one and return another, and the remaining members turn
 * it into numbers, flags or text. The struct has no fields, so it keeps no state between calls.
 */
#pragma once

// The date and time functions of scripts (Now, EncodeDate, FormatDateTime,
// IncDay, DaysBetween ...). The date import declares them from its
// declaration file and binds each to the member of the same name. A
// TDateTime is a Double; failures raise the script's EConvertError.

#include <cstdint>
#include <string>

namespace korvandi {

// The int parameters can carry numbers that no date has, such as month 13 or a negative hour.
struct TDateUtils {
    static double Now();
    static double Date();
    static double Time();
    static double EncodeDate(int Year, int Month, int Day);
    static double EncodeTime(int Hour, int Min, int Sec, int MSec);
    static double EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MilliSecond);
    // The parts come back through references, so a caller must supply an int for each, even for
    // those it does not need.
    static void DecodeDate(double DateTime, int& Year, int& Month, int& Day);
    static void DecodeTime(double DateTime, int& Hour, int& Min, int& Sec, int& MSec);
    static void DecodeDateTime(double AValue, int& Year, int& Month, int& Day, int& Hour, int& Minute, int& Second, int& MilliSecond);
    static int DayOfWeek(double DateTime);
    static int DayOfTheWeek(double AValue);
    static int YearOf(double AValue);
    static int MonthOf(double AValue);
    static int DayOf(double AValue);
    static int HourOf(double AValue);
    static int MinuteOf(double AValue);
    static int SecondOf(double AValue);
    static int MilliSecondOf(double AValue);
    static int DaysInMonth(double AValue);
    static int WeekOf(double AValue);
    static bool IsLeapYear(int Year);
    static int DaysInAMonth(int AYear, int AMonth);
    static double DateOf(double AValue);
    static double TimeOf(double AValue);
    static double StartOfTheDay(double AValue);
    static double EndOfTheDay(double AValue);
    // The step has no default value in C++, so callers must pass it even for a single month.
    static double IncMonth(double DateTime, int NumberOfMonths);
    static double IncYear(double AValue, int ANumberOfYears);
    static double IncWeek(double AValue, int ANumberOfWeeks);
    static double IncDay(double AValue, int ANumberOfDays);
    // From hours down the count has 64 bits: in milliseconds an int would reach less than 25 days.
    static double IncHour(double AValue, int64_t ANumberOfHours);
    static double IncMinute(double AValue, int64_t ANumberOfMinutes);
    static double IncSecond(double AValue, int64_t ANumberOfSeconds);
    static double IncMilliSecond(double AValue, int64_t ANumberOfMilliSeconds);
    static int YearsBetween(double ANow, double AThen);
    static int MonthsBetween(double ANow, double AThen);
    static int WeeksBetween(double ANow, double AThen);
    static int DaysBetween(double ANow, double AThen);
    // Hours and smaller units return 64 bits, as 30 days are already 2592000000 milliseconds, more
    // than an int holds.
    static int64_t HoursBetween(double ANow, double AThen);
    static int64_t MinutesBetween(double ANow, double AThen);
    static int64_t SecondsBetween(double ANow, double AThen);
    static int64_t MilliSecondsBetween(double ANow, double AThen);
    static double DaySpan(double ANow, double AThen);
    static int CompareDateTime(double A, double B);
    static int CompareDate(double A, double B);
    static int CompareTime(double A, double B);
    static bool SameDate(double A, double B);
    static bool SameDateTime(double A, double B);
    static std::string FormatDateTime(const std::string& Format, double DateTime);
    static std::string DateToStr(double DateTime);
    static std::string TimeToStr(double DateTime);
    static std::string DateTimeToStr(double DateTime);
    static double StrToDateTime(const std::string& S);
};

} // namespace korvandi
