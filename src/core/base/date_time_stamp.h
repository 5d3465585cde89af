#pragma once

// Whole-millisecond arithmetic behind the date and time texts: a TDateTime as
// a day number and a millisecond of the day, and the civil calendar.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/base/date_time_format.h"
#include "platform/day_constants.h"

namespace korvandi::date_time_detail {

// 0001-01-01 and the last millisecond of 9999-12-31, as days since 1899-12-30.
inline constexpr double kMinDateTime = -693593.0;
inline constexpr double kMaxDateTime = 2958465.99999999;

struct TStamp {
    // Days since 1899-12-30, rounded toward zero.
    int64_t Days = 0;
    // The magnitude of the fraction: the time of day.
    int64_t MsOfDay = 0;
};

inline TStamp ToStamp(TDateTime iValue) {
    if (std::isnan(iValue)) iValue = 0;
    iValue = iValue < kMinDateTime ? kMinDateTime : iValue > kMaxDateTime ? kMaxDateTime : iValue;
    // Round to nearest, ties to even, as the date library of old files did.
    const auto total =
        static_cast<int64_t>(std::nearbyint(iValue * static_cast<double>(kMillisecondsPerDay)));
    return {total / kMillisecondsPerDay, std::llabs(total) % kMillisecondsPerDay};
}

// A day before 1899-12-30, or a negative value on that day, holds its time of
// day as a negative fraction.
inline TDateTime FromStamp(const TStamp& iStamp, bool iNegative) {
    const double time = static_cast<double>(iStamp.MsOfDay) / static_cast<double>(kMillisecondsPerDay);
    const auto days = static_cast<double>(iStamp.Days);
    return iNegative ? days - time : days + time;
}
inline TDateTime FromStamp(const TStamp& iStamp) {
    return FromStamp(iStamp, iStamp.Days < 0);
}

// Days since 1899-12-30 of a civil date (proleptic Gregorian).
constexpr int64_t DaysFromCivil(int64_t iYear, int iMonth, int iDay) {
    const int64_t y = iMonth <= 2 ? iYear - 1 : iYear;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (iMonth > 2 ? iMonth - 3 : iMonth + 9) + 2) / 5 + iDay - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468 + kUnixEpochDays;
}

struct TCivilDate {
    int Year;
    int Month;
    int Day;
};

constexpr TCivilDate CivilFromDays(int64_t iDays) {
    const int64_t z = iDays - kUnixEpochDays + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

constexpr bool IsLeapYear(int iYear) {
    return iYear % 4 == 0 && (iYear % 100 != 0 || iYear % 400 == 0);
}

constexpr int DaysInMonth(int iYear, int iMonth) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return iMonth == 2 && IsLeapYear(iYear) ? 29 : kDays[iMonth - 1];
}

// 0 for Sunday; 1899-12-30 was a Saturday.
constexpr int WeekDayFromSunday(int64_t iDays) {
    return static_cast<int>(((iDays + 6) % 7 + 7) % 7);
}

inline TDateTimeParts PartsOf(const TStamp& iStamp) {
    const TCivilDate date = CivilFromDays(iStamp.Days);
    const auto ms = static_cast<int>(iStamp.MsOfDay);
    return {date.Year,        date.Month,     date.Day,  ms / 3'600'000,
            ms / 60'000 % 60, ms / 1000 % 60, ms % 1000, WeekDayFromSunday(iStamp.Days) + 1};
}

constexpr int DayOfYear(int64_t iDays) {
    return static_cast<int>(iDays - DaysFromCivil(CivilFromDays(iDays).Year, 1, 1) + 1);
}

struct TWeekDate {
    int Year;
    int Week;
    // 1 for Monday to 7 for Sunday.
    int DayOfWeek;
};

// The ISO 8601 week date: weeks start on Monday, and week 1 holds the year's
// first Thursday.
constexpr TWeekDate WeekDateOf(int64_t iDays) {
    const int dayOfWeek = (WeekDayFromSunday(iDays) + 6) % 7 + 1;
    const int64_t thursday = iDays - (dayOfWeek - 1) + 3;
    const int year = CivilFromDays(thursday).Year;
    return {year, static_cast<int>((thursday - DaysFromCivil(year, 1, 1)) / 7 + 1), dayOfWeek};
}

} // namespace korvandi::date_time_detail
