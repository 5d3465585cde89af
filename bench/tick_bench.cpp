#include <benchmark/benchmark.h>

#include "platform/clock.h"
#include "platform/platform.h"

namespace {

void BM_GetTickCount64(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(korvandi::GetTickCount64());
}
BENCHMARK(BM_GetTickCount64)->Threads(1)->Threads(2);

// Now() through the process clock, which is the system clock here: a
// real-time clock read plus the local-time conversion.
void BM_Now(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(korvandi::Now());
}
BENCHMARK(BM_Now)->Threads(1)->Threads(2);

} // namespace
