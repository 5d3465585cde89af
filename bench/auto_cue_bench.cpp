// Automatic cueing of a four-minute MP3 (the peak benchmark's file) on one
// thread: cue-in, fade-out and cue-out at the default levels. Reports how
// many times faster than real time that runs.

#include <benchmark/benchmark.h>

#include "audio/tools/auto_cue_engine.h"
#include "four_minute_mp3.h"

namespace {

using namespace korvandi;

void BM_AutoCueMP3(benchmark::State& state) {
    const std::string& file = bench::FourMinuteMP3();
    const TAutoCueSearch search{true, true, true};
    for (auto _ : state) {
        const TAutoCuePoints points = FindAutoCuePoints(file, search);
        benchmark::DoNotOptimize(points);
    }
    state.counters["realtime_x"] = benchmark::Counter(
        bench::kMP3Seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AutoCueMP3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
