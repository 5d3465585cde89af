/*
 * Pins down how TDateTime values turn into text and back. A value counts days from 1899-12-30 and
 * holds the time of day in its fraction. Most tests build a value with At, format it through
 * Invariant and compare it with a table of pattern and text pairs; the parsing test goes the other
 * way, from text to value. Two tests depend on process-wide state, the time zone and the current
 * clock, and replace it only through scoped objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "core/base/date_time_format.h"
#include "core/base/time_value.h"
#include "core/base/value_conversions.h"
#include "platform/exception.h"

using namespace korvandi;

namespace {

// An impossible date records a non-fatal failure that names it and yields 0, so the calling test
// goes on with day zero instead of stopping.
TDateTime At(int iYear, int iMonth, int iDay, int iHour = 0, int iMinute = 0, int iSecond = 0, int iMs = 0) {
    const auto value = TryEncodeDateTime(iYear, iMonth, iDay, iHour, iMinute, iSecond, iMs);
    EXPECT_TRUE(value) << iYear << "-" << iMonth << "-" << iDay;
    return value.value_or(0);
}

std::string Invariant(std::string_view iPattern, TDateTime iValue) {
    return FormatDateTime(iPattern, iValue, InvariantFormatSettings());
}

// Sets TZ for a scope; restores the previous zone afterwards.
class TTimeZone {
public:
    explicit TTimeZone(const char* iZone) {
        // The text is copied before setenv runs, because the pointer from getenv may no longer be
        // valid once the variable changes.
        if (const char* old = std::getenv("TZ")) fSaved = old;
        setenv("TZ", iZone, 1);
        // The C library keeps the zone it has already read, so a changed TZ needs tzset to take
        // effect.
        tzset();
    }
    // An empty fSaved means TZ was not set at all. It is then removed again, since an empty TZ
    // would not select the system's default zone.
    ~TTimeZone() {
        if (fSaved)
            setenv("TZ", fSaved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> fSaved;
};

struct TPatternCase {
    const char* Pattern;
    const char* Text;
};

} // namespace

TEST(DateTimeFormat, PatternLetters) {
    // Tuesday 2024-03-05, ISO week 10, day 65 of the year.
    const TDateTime value = At(2024, 3, 5, 14, 7, 9, 45);
    // Each row isolates one rule. The letter m means minutes only when h is the last field before
    // it: "hh:mm" gives 14:07, but in "hh d mm" the day comes between, so mm is month 03. An empty
    // pattern acts like "c", an unclosed quote runs to the end, and letters without a meaning,
    // such as x and g, are copied.
    const TPatternCase cases[] = {
        {"d", "5"},
        {"dd", "05"},
        {"ddd", "Tue"},
        {"dddd", "Tuesday"},
        {"ddddd", "03/05/2024"},
        {"dddddd", "Tuesday, 05 March 2024"},
        {"m", "3"},
        {"mm", "03"},
        {"mmm", "Mar"},
        {"mmmm", "March"},
        {"y", "24"},
        {"yy", "24"},
        {"yyy", "2024"},
        {"yyyy", "2024"},
        {"h", "14"},
        {"hh", "14"},
        {"h:m", "14:7"},
        {"hh:mm", "14:07"},   // m after h is minutes
        {"hh'x'mm", "14x07"}, // ... across quoted text
        {"hh d mm", "14 5 03"},
        {"n", "7"},
        {"nn", "07"},
        {"s", "9"},
        {"ss", "09"},
        {"z", "45"},
        {"zzz", "045"},
        {"zzzz", "045"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"c", "03/05/2024 14:07:09"},
        {"", "03/05/2024 14:07:09"},
        {"h am/pm", "2 pm"},
        {"hh AM/PM", "02 PM"},
        {"h a/p", "2 p"},
        {"hh ampm", "02 PM"},
        {"hh 'am/pm'", "14 am/pm"}, // a quoted marker keeps the 24-hour clock
        {"'dd' \"mm\" dd", "dd mm 05"},
        {"'open", "open"},
        {"i", "2024"},
        {"ii", "24"},
        {"iii", "2024"},
        {"w", "10"},
        {"W", "10"},
        {"ww", "10"},
        {"e", "2"},
        {"f", "65"},
        {"fff", "065"},
        {"'i w e f'", "i w e f"},
        {"x-g", "x-g"},
    };
    for (const TPatternCase& c : cases)
        EXPECT_EQ(Invariant(c.Pattern, value), c.Text) << c.Pattern;
}

// The ISO year follows the week, not the calendar: a week belongs to the year that holds its
// Thursday. Sunday 2021-01-03 closes the week of Thursday 2020-12-31, hence 2020-53-7. The day
// number from ff still counts in the calendar year and is padded to two digits but not cut, so 365
// stays whole.
TEST(DateTimeFormat, WeekDatesAtYearEnds) {
    struct TCase {
        TDateTime Value;
        const char* Text; // "i-ww-e ff"
    };
    const TCase cases[] = {
        {At(2021, 1, 3), "2020-53-7 03"},    // Sunday: still the last week of 2020
        {At(2024, 12, 30), "2025-01-1 365"}, // Monday: already week 1 of 2025
        {At(2024, 1, 1), "2024-01-1 01"},    {At(2026, 12, 31), "2026-53-4 365"},
        {At(2027, 1, 1), "2026-53-5 01"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Invariant("i-ww-e ff", c.Value), c.Text) << c.Text;
    EXPECT_EQ(ISOWeek(At(2021, 1, 3)), 53);
    EXPECT_EQ(ISOWeek(At(2024, 12, 30)), 1);
    EXPECT_EQ(ISOWeek(At(2024, 3, 5, 23, 59)), 10);
}

TEST(DateTimeFormat, TimeOfDayIsTakenInWholeMilliseconds) {
    const TDateTime day = At(2024, 3, 5);
    const TPatternCase cases[] = {{"hh:nn:ss.zzz", "00:00:00.000"}, {"h", "0"}, {"h am/pm", "12 am"}};
    for (const TPatternCase& c : cases)
        EXPECT_EQ(Invariant(c.Pattern, day), c.Text);
    // Most values of hour / 24.0 have no exact binary form, so cutting the fraction instead of
    // rounding it could show 12:59:59.999 for 13:00.
    for (int hour = 0; hour < 24; ++hour) {
        // Sums of days and fractions land a hair either side of the hour.
        const TDateTime value = day + hour / 24.0;
        EXPECT_EQ(Invariant("hh:nn:ss.zzz", value),
                  (hour < 10 ? "0" : "") + std::to_string(hour) + ":00:00.000");
        // The comparison is exact, so TruncToHour must return the same double for both inputs, not
        // merely a close one.
        EXPECT_EQ(TruncToHour(value + 59.0 / 1440), TruncToHour(value));
        // Lies 0.4 ms before the hour, which rounds up to it. For hour 0 this crosses midnight and
        // must read as 0, not as 23 or 24.
        EXPECT_EQ(DecodeDateTime(value - 0.4 / 86'400'000).Hour, hour);
    }
    // 13:59:59.9996 rounds to the next hour.
    EXPECT_EQ(Invariant("hh:nn:ss.zzz", day + 50399.9996 / 86400), "14:00:00.000");
}

TEST(DateTimeFormat, NegativeAndLongValues) {
    // For negative values the whole part counts days back while the fraction still runs forward:
    // -1.25 is one day before day zero, 1899-12-29, at 0.25 of a day, 06:00.
    const TPatternCase negative[] = {{"yyyy-mm-dd hh:nn", "1899-12-29 06:00"}, {"ddd", "Fri"}};
    for (const TPatternCase& c : negative)
        EXPECT_EQ(Invariant(c.Pattern, -1.25), c.Text);
    // Minus 65 seconds has a whole part of zero, so the date stays on day zero and the time reads
    // as 65 seconds forward.
    EXPECT_EQ(Invariant("yyyy-mm-dd hh:nn:ss", TimeValueToDateTime(-65)), "1899-12-30 00:01:05");
    // 90061.5 seconds are one day, one hour, one minute and 1.5 seconds, so the day moves from 30
    // to 31.
    EXPECT_EQ(Invariant("d hh:nn:ss.zzz", TimeValueToDateTime(90061.5)), "31 01:01:01.500");
    // Hours are cut towards zero: 0.26 of a day is 6.24 hours, which leaves 6, or 0.25.
    EXPECT_DOUBLE_EQ(TruncToHour(-1.26), -1.25);
    EXPECT_DOUBLE_EQ(TruncToHour(-0.3), -7.0 / 24);
    // Out of the calendar's range: held at its ends, never undefined.
    EXPECT_EQ(Invariant("yyyy-mm-dd", 1e300), "9999-12-31");
    EXPECT_EQ(Invariant("yyyy-mm-dd", -1e300), "0001-01-01");
    // NaN falls back to day zero, not to either end of the calendar.
    EXPECT_EQ(Invariant("yyyy-mm-dd", std::nan("")), "1899-12-30");
}

// The value is 1 minute and 1.96 seconds. Tenths are cut, not rounded, so u gives 9. Both letters
// are replaced even inside quotes, which is why "uv" in quotes becomes 9 followed by 96.
TEST(DateTimeFormat, TenthsAndHundredthsReplaceThePatternText) {
    const TDateTime value = TimeValueToDateTime(61.96);
    const TPatternCase cases[] = {
        {"nn:ss.u", "01:01.9"}, {"nn:ss.v", "01:01.96"}, {"'u'", "9"}, {"\"uv\"", "996"}};
    for (const TPatternCase& c : cases)
        EXPECT_EQ(FormatDateTimeEx(c.Pattern, value, InvariantFormatSettings()), c.Text) << c.Pattern;
}

TEST(DateTimeFormat, LocaleSettingsFillSeparatorsNamesAndFormats) {
    TFormatSettings german;
    german.DateSeparator = ".";
    german.TimeSeparator = ".";
    german.ShortDateFormat = "dd/mm/yyyy";
    german.LongTimeFormat = "hh:nn:ss";
    // Index 2 is Tuesday, the weekday of the value below.
    german.LongDayNames[2] = "Dienstag";
    const TDateTime value = At(2024, 3, 5, 14, 7, 9);
    const TPatternCase cases[] = {
        {"ddddd", "05.03.2024"}, {"hh:nn", "14.07"}, {"dddd", "Dienstag"}, {"c", "05.03.2024 14.07.09"}};
    for (const TPatternCase& c : cases)
        EXPECT_EQ(FormatDateTime(c.Pattern, value, german), c.Text) << c.Pattern;
    // Stored texts keep their colons.
    EXPECT_EQ(DateTimeToISOStr(value), "2024-03-05 14:07:09");
    // A locale format naming itself cannot recurse without end.
    TFormatSettings looping;
    looping.ShortDateFormat = "ddddd";
    EXPECT_EQ(FormatDateTime("ddddd", value, looping), "");
}

TEST(DateTimeFormat, ISOTextRoundTripsOnDaylightSavingDays) {
    // The texts are wall-clock arithmetic: no hour of a day on which the
    // clocks change may shift or vanish.
    TTimeZone zone("Europe/Berlin");
    for (const int month : {3, 10}) {
        // In 2024 Berlin changes its clocks on 31 March and 27 October. Local time 02:30 does not
        // exist on the first day and occurs twice on the second, so any detour through local time
        // would show up here.
        const int day = month == 3 ? 31 : 27;
        for (int hour = 0; hour < 24; ++hour) {
            const TDateTime value = At(2024, month, day, hour, 30);
            const std::string text = DateTimeToISOStr(value);
            EXPECT_EQ(Invariant("hh:nn", value), (hour < 10 ? "0" : "") + std::to_string(hour) + ":30");
            EXPECT_DOUBLE_EQ(ISOStrToDateTime(text, InvariantFormatSettings()), value) << text;
            EXPECT_DOUBLE_EQ(TruncToHour(value), At(2024, month, day, hour)) << text;
            EXPECT_EQ(Invariant("dddd", value), "Sunday");
        }
    }
}

TEST(DateTimeParse, ISOAndLocaleTexts) {
    // The fixed date decides what incomplete dates mean. "3/5" takes the year 2025, and two-digit
    // years fall between 1975 and 2074, so 24 becomes 2024 and 80 becomes 1980.
    TVirtualClock clock(1000, At(2025, 6, 1, 12));
    TScopedClock scoped(clock);
    TFormatSettings german;
    german.DateSeparator = ".";
    german.ShortDateFormat = "dd/mm/yyyy";
    struct TCase {
        const char* Text;
        // Held by reference, so the settings must outlive the table.
        const TFormatSettings& Settings;
        TDateTime Value;
    };
    const TFormatSettings& us = InvariantFormatSettings();
    const TCase cases[] = {
        {"2024-03-05 14:07:09", us, At(2024, 3, 5, 14, 7, 9)},
        {"03/05/2024 14:07", us, At(2024, 3, 5, 14, 7)},
        {"3/5/24", us, At(2024, 3, 5)},
        {"3/5/80", us, At(1980, 3, 5)}, // two-digit years: the century starting 50 years back
        {"3/5", us, At(2025, 3, 5)},
        {" 2:07 PM ", us, At(1899, 12, 30, 14, 7)},
        {"12:00:01.250 am", us, At(1899, 12, 30, 0, 0, 1, 250)},
        {"05.03.2024 14:07:09", german, At(2024, 3, 5, 14, 7, 9)},
    };
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(ISOStrToDateTime(c.Text, c.Settings), c.Value) << c.Text;

    // In order: a day February lacks, an hour too large for PM, an ISO date without a time,
    // trailing text, no text, and an hour past 23.
    for (const char* bad : {"2024-02-30 00:00:00", "13:00 PM", "2024-03-05", "3/5/2024 x", "", "24:00"}) {
        // Caught by hand because the message is checked too: it must quote the rejected text.
        try {
            ISOStrToDateTime(bad, us);
            ADD_FAILURE() << "read " << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(bad) + "' is not a valid date and time");
        }
    }
}
