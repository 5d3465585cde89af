#pragma once

// Real-time limits on waits for another process (the korvandi binary, a
// server) grow with the sanitizer builds: the instrumented program starts,
// draws and ends several times slower there, while a fault it would hide
// (a hang) still shows as the limit passing.

#include <chrono>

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

template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> ScaledLimit(std::chrono::duration<Rep, Period> iLimit) {
    return iLimit * kRealTimeScale;
}

} // namespace korvandi::test
