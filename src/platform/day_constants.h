#pragma once

// The length of a day and the epoch of TDateTime (days since 1899-12-30, the
// time of day as the fraction), for every layer that converts between days
// and clock units. Whole numbers: a double divided by them stays a double,
// but an integer count must be made a double first or the quotient truncates.

#include <cstdint>

namespace korvandi {

inline constexpr int64_t kSecondsPerDay = 86'400;
inline constexpr int64_t kMillisecondsPerDay = 86'400'000;
inline constexpr int64_t kMicrosecondsPerDay = 86'400'000'000;
inline constexpr int64_t kMillisecondsPerHour = 3'600'000;
// Days from 1899-12-30 to 1970-01-01.
inline constexpr int64_t kUnixEpochDays = 25569;

} // namespace korvandi
