#pragma once

// Runs a peer program (ffmpeg, oggenc) for a figure beside ours.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace korvandi::bench {

// Runs a program with its output discarded; returns the child's CPU seconds.
inline double RunForCpu(std::vector<std::string> iArguments) {
    double cpu = 0.0;
    const std::string program = iArguments.front();
    if (test::Spawn(std::move(iArguments), nullptr, &cpu) != 0) throw std::runtime_error(program + " failed");
    return cpu;
}

} // namespace korvandi::bench
