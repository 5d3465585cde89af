// Reading dates and times: the ISO text of stored schedules, and dates and
// times typed in the user's conventions.

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/date_time_stamp.h"
#include "core/base/text.h"
#include "core/base/value_conversions.h"
#include "platform/exception.h"

namespace korvandi {

using namespace date_time_detail;

namespace {

// Two-digit years fall into the hundred years that start 50 years ago.
constexpr int kTwoDigitYearWindow = 50;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

enum class TDateOrder { MDY, DMY, YMD };

// The order of the first of the day, month and year letters of a date format.
TDateOrder DateOrderOf(std::string_view iFormat) {
    for (char c : iFormat) {
        switch (FoldCase(c)) {
        case 'd':
            return TDateOrder::DMY;
        case 'm':
            return TDateOrder::MDY;
        case 'y':
        case 'e':
            return TDateOrder::YMD;
        }
    }
    return TDateOrder::MDY;
}

// A cursor over the text with the scanning steps of the date and time readers.
class TScanner {
public:
    explicit TScanner(std::string_view iText) : fText(iText) {}

    // Trailing blanks count as unread text here, which is why both ScanDate and ScanTime skip
    // blanks before they succeed.
    bool AtEnd() const { return fPos >= fText.size(); }
    size_t Position() const { return fPos; }
    void SetPosition(size_t iPosition) { fPos = iPosition; }

    void SkipBlanks() {
        while (fPos < fText.size() && fText[fPos] == ' ')
            ++fPos;
    }
    // Up to four digits after blanks; oDigits says how many there were.
    bool Number(int& oValue, int* oDigits = nullptr) {
        SkipBlanks();
        const size_t start = fPos;
        int value = 0;
        // Stops once the value reaches 1000, so 12345 yields 1234 and leaves the 5 for the next
        // step. This also keeps the int far from overflow.
        while (fPos < fText.size() && IsDigit(fText[fPos]) && value < 1000)
            value = value * 10 + (fText[fPos++] - '0');
        if (fPos == start) return false;
        oValue = value;
        if (oDigits) *oDigits = static_cast<int>(fPos - start);
        return true;
    }
    // A separator after blanks (letter case ignored for words).
    bool Literal(std::string_view iWord) {
        SkipBlanks();
        // An empty word is refused, since it would match anywhere; a locale without AM and PM
        // texts thus falls through to the English markers. On failure only blanks have been
        // consumed.
        if (iWord.empty() || !StartsTextIgnoreCase(fText.substr(fPos), iWord)) return false;
        fPos += iWord.size();
        return true;
    }

private:
    std::string_view fText;
    size_t fPos = 0;
};

// Reads two or three numbers parted by the date separator and assigns them by the order of the
// short date format. oDate is written only on success, but the cursor stays where a failed scan
// stopped, so the caller must reset it.
bool ScanDate(TScanner& ioScan, const TFormatSettings& iSettings, TDateTime& oDate) {
    int n1 = 0, n2 = 0, n3 = 0, digits1 = 0, digits3 = 0;
    if (!ioScan.Number(n1, &digits1) || !ioScan.Literal(iSettings.DateSeparator) || !ioScan.Number(n2))
        return false;
    const TDateOrder order = DateOrderOf(iSettings.ShortDateFormat);
    int year = 0, month = 0, day = 0;
    if (ioScan.Literal(iSettings.DateSeparator)) {
        if (!ioScan.Number(n3, &digits3)) return false;
        int yearDigits = digits3;
        switch (order) {
        case TDateOrder::MDY:
            year = n3, month = n1, day = n2;
            break;
        case TDateOrder::DMY:
            year = n3, month = n2, day = n1;
            break;
        case TDateOrder::YMD:
            year = n1, month = n2, day = n3, yearDigits = digits1;
            break;
        }
        // The count of typed digits decides, not the value, so 0080 stays the year 80. With 2025
        // as the current year the window starts at 1975: 80 becomes 1980, while 30 first becomes
        // 1930, lies before the window and moves to 2030.
        if (yearDigits <= 2) {
            const int windowStart = DecodeDateTime(Now()).Year - kTwoDigitYearWindow;
            year += windowStart / 100 * 100;
            if (year < windowStart) year += 100;
        }
    } else {
        // Without a third number the date falls in the current year, and YMD reads the two numbers
        // as month and day, just as MDY does.
        year = DecodeDateTime(Now()).Year;
        if (order == TDateOrder::DMY)
            day = n1, month = n2;
        else
            month = n1, day = n2;
    }
    // A full date may end in one more separator, as in "24.12.2024." where the separator is a
    // point.
    ioScan.Literal(iSettings.DateSeparator);
    ioScan.SkipBlanks();
    const auto date = TryEncodeDateTime(year, month, day);
    if (!date) return false;
    oDate = *date;
    return true;
}

bool ScanTime(TScanner& ioScan, const TFormatSettings& iSettings, TDateTime& oTime) {
    // Leaves oBaseHour alone when no marker follows, so -1 keeps meaning a 24-hour time.
    auto scanMarker = [&](int& oBaseHour) {
        if (ioScan.Literal(iSettings.TimeAMString) || ioScan.Literal("AM"))
            oBaseHour = 0;
        else if (ioScan.Literal(iSettings.TimePMString) || ioScan.Literal("PM"))
            oBaseHour = 12;
    };
    int baseHour = -1;
    scanMarker(baseHour);
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!ioScan.Number(hour)) return false;
    if (ioScan.Literal(iSettings.TimeSeparator)) {
        if (!ioScan.Number(minute)) return false;
        if (ioScan.Literal(iSettings.TimeSeparator)) {
            if (!ioScan.Number(second)) return false;
            if (ioScan.Literal(".") && !ioScan.Number(millisecond)) return false;
        }
    }
    // The marker may stand before or after the time; the second place is tried only if the first
    // had none.
    if (baseHour < 0) scanMarker(baseHour);
    if (baseHour >= 0) {
        if (hour == 0 || hour > 12) return false;
        // The remainder turns 12 into 0 before the base is added: 12 AM gives 0, 12 PM gives 12
        // and 3 PM gives 15.
        hour = hour % 12 + baseHour;
    }
    ioScan.SkipBlanks();
    // 1899-12-30 is day 0, so the result is the bare time of day, ready to be combined with a
    // date.
    const auto time = TryEncodeDateTime(1899, 12, 30, hour, minute, second, millisecond);
    if (!time) return false;
    oTime = *time;
    return true;
}

std::optional<TDateTime> TryStrToDateTime(std::string_view iText, const TFormatSettings& iSettings) {
    TScanner scan(iText);
    TDateTime date = 0, time = 0;
    // Accepts a date alone or a date with a time, and only if the whole text is used up. Otherwise
    // the text is read again from the start as a time alone.
    if (ScanDate(scan, iSettings, date) && (scan.AtEnd() || ScanTime(scan, iSettings, time)) && scan.AtEnd())
        return date >= 0 ? date + time : date - time;
    scan.SetPosition(0);
    if (ScanTime(scan, iSettings, time) && scan.AtEnd()) return time;
    return std::nullopt;
}

// "yyyy-mm-dd hh:nn:ss" exactly.
std::optional<TDateTime> TryISOStrToDateTime(std::string_view iText) {
    constexpr std::string_view kShape = "0000-00-00 00:00:00";
    if (iText.size() != kShape.size()) return std::nullopt;
    // A 0 in the shape stands for any digit; the other characters must match as they are. The
    // number lambda below relies on this and does no checks of its own.
    for (size_t i = 0; i < kShape.size(); ++i)
        if (kShape[i] == '0' ? !IsDigit(iText[i]) : iText[i] != kShape[i]) return std::nullopt;
    auto number = [&](size_t iFrom, size_t iCount) {
        int value = 0;
        for (size_t i = iFrom; i < iFrom + iCount; ++i)
            value = value * 10 + (iText[i] - '0');
        return value;
    };
    return TryEncodeDateTime(number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2),
                             number(17, 2));
}

[[noreturn]] void RaiseInvalidDateTime(std::string_view iText) {
    throw EConvertError(fmt::sprintf(kInvalidDateTimeText, iText));
}

} // namespace

TDateTime StrToDateTime(std::string_view iText, const TFormatSettings& iSettings) {
    if (const auto value = TryStrToDateTime(iText, iSettings)) return *value;
    RaiseInvalidDateTime(iText);
}

// The stored form is tried first, so its meaning does not depend on the user's settings. Text that
// fails it, by shape or by an impossible date, is read by the user's conventions, and
// EConvertError is thrown if that fails too.
TDateTime ISOStrToDateTime(std::string_view iText, const TFormatSettings& iSettings) {
    if (const auto value = TryISOStrToDateTime(iText)) return *value;
    return StrToDateTime(iText, iSettings);
}

} // namespace korvandi
