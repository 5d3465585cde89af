#pragma once

// Real-time limits on waits for another process (the korvandi binary, a
// server) grow with the sanitizer builds, where the instrumented program
// starts, draws and ends several times slower, and with the machine's load,
// where other work takes the cores the process would run on. A fault such a
// limit is there to show (a hang) still shows as the limit passing.

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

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

// How many times over the machine's cores are wanted, at least 1: read once,
// from the load of the last minute or the tasks that run right now, whichever
// is more (the minute's average follows a load that just began only slowly).
inline double MachineLoad() {
    static const double load = [] {
        double minute = 0;
        std::string tasks;
        std::ifstream("/proc/loadavg") >> minute >> tasks >> tasks >> tasks;
        // "running/all"; this process's own thread is one of the running.
        const double running = std::max(std::atof(tasks.c_str()) - 1, 0.0);
        cpu_set_t cores;
        CPU_ZERO(&cores);
        const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
        return std::max(1.0, std::max(minute, running) / std::max(count, 1));
    }();
    return load;
}

template <class Rep, class Period>
std::chrono::duration<Rep, Period> ScaledLimit(std::chrono::duration<Rep, Period> iLimit) {
    return std::chrono::duration_cast<std::chrono::duration<Rep, Period>>(iLimit *
                                                                          (kRealTimeScale * MachineLoad()));
}

// The same for poll() and its kind: iMilliseconds, scaled.
inline int ScaledPollLimit(int iMilliseconds) {
    return static_cast<int>(ScaledLimit(std::chrono::milliseconds(iMilliseconds)).count());
}

} // namespace korvandi::test
