#include <benchmark/benchmark.h>

#include "platform/clock.h"
#include "platform/platform.h"

namespace {

void BM_GetTickCount64(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(korvandi::GetTickCount64());
}
BENCHMARK(BM_GetTickCount64)->Threads(1)->Threads(2);

} // namespace
