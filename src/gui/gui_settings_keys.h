#pragma once

// Configuration keys of the "gui" category that windows of several libraries read.

namespace korvandi {

inline constexpr const char* kGuiCategory = "gui";
inline constexpr const char* kGuiGeneralSection = "General";
// The clock format of time columns and of the status bar's clock.
inline constexpr const char* kClockFormatKey = "ClockFormat";
inline constexpr const char* kDefaultClockFormat = "tt";

} // namespace korvandi
