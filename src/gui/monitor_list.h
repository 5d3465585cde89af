#pragma once

// The "Window position:" list of the configuration pages that place a
// window: "Default", then "Maximize on monitor %d" for each monitor of the
// computer (1, 2, ...). The stored value is the list index.

class QComboBox;

namespace korvandi {

inline constexpr const char* kDefaultPositionText = "Default";
inline constexpr const char* kMaximizeOnMonitorText = "Maximize on monitor %d";

// Clears the box and fills it with the entries.
void FillMonitorList(QComboBox& ioBox);
// Selects the entry of a stored index: one beyond the list selects the last
// entry (the window was placed on a machine with more monitors), a negative
// one "Default".
void SelectMonitor(QComboBox& ioBox, int iStored);

} // namespace korvandi
