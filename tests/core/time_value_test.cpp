#include <gtest/gtest.h>

#include "core/base/time_value.h"
#include "core/base/value_conversions.h"
#include "platform/exception.h"

using namespace korvandi;

namespace {

class TCompatMode {
public:
    explicit TCompatMode(bool iOn) : fSaved(IsCompat3xMode()) { SetCompat3xMode(iOn); }
    ~TCompatMode() { SetCompat3xMode(fSaved); }

private:
    bool fSaved;
};

} // namespace

TEST(TimeValue, DocumentTextInBothModes) {
    {
        TCompatMode mode(false);
        EXPECT_EQ(TimeValueToXMLStr(1.5), "1.500");
        EXPECT_EQ(TimeValueToXMLStr(0.0004), "0.000");
        EXPECT_EQ(TimeValueToXMLStr(-2.25), "-2.250");
    }
    TCompatMode mode(true);
    EXPECT_EQ(TimeValueToXMLStr(1.5), "15000000");
    EXPECT_EQ(TimeValueToXMLStr(0.043), "430000");
    EXPECT_EQ(FloatToStrDot3(1234.5678), "1234.568");
}

TEST(TimeValue, CompatibilityTextsSurviveRepeatedSaves) {
    // Seconds read from a unit count are often a hair below it; a save must
    // write the same count back, not one unit less.
    TCompatMode mode(true);
    for (int64_t units = 10001; units < 2'000'000; units += 7919) {
        const std::string text = std::to_string(units);
        EXPECT_EQ(TimeValueToXMLStr(StrToTimeValue(text)), text);
    }
}

TEST(TimeValue, ReadingTexts) {
    struct TCase {
        const char* Text;
        double Normal;
        double Compat;
    };
    const TCase cases[] = {
        {"1.500", 1.5, 1.5},
        {"15000000", 1.5, 1.5},
        {"10000", 10000, 0.001},
        {"10001", 0.0010001, 0.0010001},
        {"0", 0, 0},
        {"1:02:03.456", 3723.456, 3723.456},
        {"1:2:03", 3723, 3723},
        {"90:00", 5400, 5400},
        {"0007:05", 425, 425},
        {"1:02:3", 0, 0},  // one digit of seconds: no clock form, no number
        {"2:03.45", 0, 0}, // two digits of milliseconds
        {"12,5", 12.5, 12.5},
        {" 12.5 ", 12.5, 12.5},
        {"-3", -3, -3},
        {"+4", 4, 4},
        {"abc", 0, 0},
        {"", 0, 0},
        {"inf", 0, 0},
        {"1e2", 100, 100},
        {"99999999999:00:00", 0, 0},    // an unreadable hours group counts as 0
        {"99999999999999999999", 0, 0}, // a digit text beyond 64 bits reads as 0
    };
    for (bool compat : {false, true}) {
        TCompatMode mode(compat);
        for (const TCase& c : cases)
            EXPECT_DOUBLE_EQ(StrToTimeValue(c.Text), compat ? c.Compat : c.Normal)
                << c.Text << " compat " << compat;
    }
}

TEST(TimeValue, ClockFormOutOfRangeFails) {
    try {
        StrToTimeValue("99999999999:00");
        FAIL() << "no conversion error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'99999999999' is not a valid integer value");
    }
    EXPECT_THROW(StrToTimeValue("600000:00:00"), EIntOverflow);
    EXPECT_DOUBLE_EQ(StrToTimeValue("596523:14:07"), 2147483647.0);
}

TEST(TimeValue, WholeSeconds) {
    struct TCase {
        const char* Text;
        int32_t Seconds;
    };
    const TCase cases[] = {{"75", 75}, {"1:75", 135}, {"1:00:00", 3600}, {"01:02:03", 3723}, {"1:2:3:4", 0},
                           {"1.5", 0}, {"", 0},       {"1:", 0},         {":5", 0},          {"x", 0}};
    for (const TCase& c : cases)
        EXPECT_EQ(StrToSeconds(c.Text), c.Seconds) << c.Text;
    EXPECT_THROW(StrToSeconds("3000000000"), EConvertError);
    EXPECT_THROW(StrToSeconds("1:3000000000"), EConvertError);
    EXPECT_THROW(StrToSeconds("600000:00:00"), EIntOverflow);
}

TEST(TimeValue, DurationTexts) {
    struct TCase {
        const char* Pattern;
        bool Strip;
        double Seconds;
        const char* Text;
    };
    const TCase cases[] = {
        {"hh:nn:ss", true, 65, "0:01:05"},
        {"hh:nn:ss", false, 3600, "01:00:00"},
        {"hh:nn:ss", true, 3600, "1:00:00"},
        {"hh:nn:ss", true, 0, "0:00:00"},
        {"hh:nn:!ss", true, 65, "1:05"},
        {"hh:nn:!ss", true, 5, "05"},
        {"hh:nn:!ss", true, 0, "00"},
        {"hh:nn:!ss", false, 5, "00:00:05"},
        {"!hh:nn:ss", true, 65, "00:01:05"},
        {"nn:!ss.u", true, 61.96, "1:01.9"},
        {"nn:ss.v", false, 61.96, "01:01.96"},
        {"hh:nn:ss", true, -65, "0:01:05"},       // a negative duration shows its magnitude
        {"hh:nn:ss", true, 25 * 3600, "1:00:00"}, // hours wrap at a day
        {"hh:nn:ss.zzz", false, 50399.9996, "14:00:00.000"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatTimeValue(c.Pattern, c.Strip, c.Seconds), c.Text) << c.Pattern << " " << c.Seconds;
    EXPECT_DOUBLE_EQ(TimeValueToDateTime(43200), 0.5);
    EXPECT_DOUBLE_EQ(DateTimeToTimeValue(0.25), 21600);
}
