#pragma once

// How stored values look as text: the one place that turns points in time,
// times of day and floats into what the databases keep, and back. Points in
// time are local wall-clock time rounded to whole milliseconds and written as
// fixed, sortable text "YYYY-MM-DD HH:MM:SS.SSS", so comparing the texts
// compares the times; times of day as "HH:MM:SS.SSS".

#include <optional>
#include <string>
#include <string_view>

#include "core/base/date_time_format.h"

namespace korvandi {

std::string FormatSQLTimestamp(TDateTime iValue);
// The time of day of the value (its fraction).
std::string FormatSQLTime(TDateTime iValue);
// Reads "YYYY-MM-DD", optionally followed by " " or "T" and a time of day;
// digits of the second past milliseconds are rounded off. Nothing for any
// other text.
std::optional<TDateTime> ParseSQLTimestamp(std::string_view iText);
// Reads "HH:MM[:SS[.fff]]" (hours up to 23), or a timestamp's time of day.
std::optional<TDateTime> ParseSQLTime(std::string_view iText);
// A single-precision value written so that it reads back exactly.
std::string FormatSQLFloat(float iValue);

} // namespace korvandi
