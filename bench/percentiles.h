#pragma once

// Spread of per-call figures, for benchmarks whose mean a busy machine's
// scheduler distorts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvandi::bench {

// Sets <iName>median_us and <iName>p99_us from microsecond samples.
inline void ReportPercentiles(benchmark::State& ioState, const std::string& iName,
                              std::vector<double> iSamples) {
    std::sort(iSamples.begin(), iSamples.end());
    const auto at = [&](size_t iPerMille) {
        return iSamples.empty() ? 0.0
                                : iSamples[std::min(iSamples.size() - 1, iSamples.size() * iPerMille / 1000)];
    };
    ioState.counters[iName + "median_us"] = at(500);
    ioState.counters[iName + "p99_us"] = at(990);
}

} // namespace korvandi::bench
