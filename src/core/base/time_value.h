#pragma once

// Positions and durations of audio as seconds, and their texts: the form
// written to documents (with the integer form of the 3.x compatibility mode),
// the forms read back, and durations shown to the user.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/day_constants.h"

namespace korvandi {

// Seconds; 0 means "not set" for cue positions.
using TTimeValue = double;

// The 3.x compatibility mode (the global option Compat3x). The instance sets
// it whenever its options change; every write and read of a time value text
// looks at it, so a change takes effect at once.
void SetCompat3xMode(bool iOn);
bool IsCompat3xMode();

constexpr TDateTime TimeValueToDateTime(TTimeValue iSeconds) {
    return iSeconds / kSecondsPerDay;
}
constexpr TTimeValue DateTimeToTimeValue(TDateTime iDays) {
    return iDays * kSecondsPerDay;
}

// "%.3f" with "." whatever the locale.
std::string FloatToStrDot3(double iValue);

// The document text of a time value: "%.3f" seconds, or in compatibility mode
// the whole number of 100-nanosecond units (1.5 s gives 15000000).
std::string TimeValueToXMLStr(TTimeValue iSeconds);

// Reads a time value text: the clock form [h:]m:ss[.zzz]; digits only (above
// 10000, or in compatibility mode, a count of 100-nanosecond units, else
// seconds); else a decimal number with "." or ",", 0 when it is none.
// EConvertError when a minutes group is beyond the 32-bit range, EIntOverflow
// when the whole seconds are.
TTimeValue StrToTimeValue(std::string_view iText);

// Whole seconds from s, m:s or h:m:s (groups of any length); 0 for other text.
// EConvertError for a group beyond the 32-bit range, EIntOverflow for a total.
int32_t StrToSeconds(std::string_view iText);

// A duration by a date/time pattern (FormatDateTimeEx). With iStrip, leading
// zeros go: up to the first "!" mark of the pattern every leading "0", ":" and
// "." while the text is longer than the part after the mark; without a mark a
// "0" before another digit.
std::string FormatTimeValue(std::string_view iPattern, bool iStrip, TTimeValue iSeconds);

inline constexpr const char* kInvalidIntegerText = "'%s' is not a valid integer value";

} // namespace korvandi
