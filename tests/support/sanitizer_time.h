#pragma once

// Real-time limits on waits for another process (the korvandi binary, a
// server) grow with the sanitizer builds, where the instrumented program
// starts, draws and ends several times slower, and with the machine's load,
// where other work takes the cores the process would run on. A fault such a
// limit is there to show (a hang) still shows as the limit passing.

#include <algorithm>
#include <chrono>

#include "platform/machine_load.h"

namespace korvandi::test {

#if defined(__SANITIZE_THREAD__)
inline constexpr int kRealTimeScale = 8;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kRealTimeScale = 4;
#else
inline constexpr int kRealTimeScale = 1;
#endif

// Whether this is a sanitizer build.
inline constexpr bool kSanitizerBuild = kRealTimeScale > 1;

// The longest a scaled limit may be. CTest ends a test after 300 s (the
// TIMEOUT that cmake/KorvandiBuild.cmake gives every test it finds; the 600 s
// of scripts/run-tests.sh only serve tests without one): a limit stays well
// below that, so a hang fails the test with what it waited for rather than
// being cut off by CTest without a word.
inline constexpr std::chrono::seconds kLongestScaledLimit{240};

// iLimit grown with the build and the machine's load, at most kLongestScaledLimit
// (and never less than iLimit).
template <class Rep, class Period>
std::chrono::duration<Rep, Period> ScaledLimit(std::chrono::duration<Rep, Period> iLimit) {
    const auto scaled = std::chrono::duration_cast<std::chrono::duration<Rep, Period>>(
        iLimit * (kRealTimeScale * MachineLoad()));
    return std::max(iLimit,
                    std::min(scaled, std::chrono::duration_cast<std::chrono::duration<Rep, Period>>(kLongestScaledLimit)));
}

// The same for poll() and its kind: iMilliseconds, scaled.
inline int ScaledPollLimit(int iMilliseconds) {
    return static_cast<int>(ScaledLimit(std::chrono::milliseconds(iMilliseconds)).count());
}

} // namespace korvandi::test
