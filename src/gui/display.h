#pragma once

// Whether the windows of a mode can open here. Qt ends the process when its
// platform cannot start (no X server to connect to), so a GUI mode asks first
// and ends with one line for the user instead.

#include <string>

#include "platform/exception.h"

namespace korvandi {

inline constexpr const char* kNoDisplayText = "no display: set DISPLAY, or run `-mode dbserver`";

// A GUI mode that cannot start its windows (kNoDisplayText).
class ENoDisplay : public Exception {
public:
    ENoDisplay() : Exception(kNoDisplayText) {}
};

// Whether Qt can start its windows: on a platform without a display of its
// own (offscreen, minimal, ...) always; on X when the X server DISPLAY names
// takes a connection; on Wayland when WAYLAND_DISPLAY is set.
bool DisplayReachable();
// Whether windows are seen by anyone: not on the offscreen or minimal
// platforms, and not without a display that DisplayReachable finds.
bool DisplayAvailable();
// Raises ENoDisplay unless DisplayReachable.
void RequireDisplay();
// A check that reached an X server keeps its connection until this call,
// made once Qt has connected itself (or will not).
void ReleaseDisplayProbe();

} // namespace korvandi
