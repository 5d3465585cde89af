/*
 * Turns the kernel's load figures and this process's usable cores into one clamped factor, kept
 * for the process's life.
 */
#include "platform/machine_load.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace korvandi {

double MachineLoad() {
    static const double load = [] {
        double minute = 0;
        std::string tasks;
        // The third read leaves the fourth field: "9/512" gives 9 through atof, so 8 others; an
        // unreadable file ends as load 1.
        std::ifstream("/proc/loadavg") >> minute >> tasks >> tasks >> tasks;
        // "running/all"; this process's own thread is one of the running.
        const double running = std::max(std::atof(tasks.c_str()) - 1, 0.0);
        cpu_set_t cores;
        CPU_ZERO(&cores);
        const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
        // With minute 6, running 8 and 4 cores: 8 / 4 = 2.
        return std::clamp(std::max(minute, running) / std::max(count, 1), 1.0, kMostMachineLoad);
    }();
    return load;
}

} // namespace korvandi
