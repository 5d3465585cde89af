// The peak analyzer's cost: the whole of a four-minute 44.1 kHz stereo MP3 at
// 192 kbit/s (made with our own encoder when the benchmark starts) decoded
// into the 4096 peaks of level 0 on one thread, as the first waveform of an
// item needs. Reports how many times faster than real time that runs.

#include <benchmark/benchmark.h>

#include "audio/tools/peak_decoder.h"
#include "four_minute_mp3.h"

namespace {

using namespace korvandi;

void BM_PeakAnalysisMP3(benchmark::State& state) {
    const std::string& file = bench::FourMinuteMP3();
    TPeakData peaks{};
    for (auto _ : state) {
        TPeakDecoder decoder(file);
        decoder.ComputeChunk(0, 0, peaks, [] { return false; });
        benchmark::DoNotOptimize(peaks.data());
    }
    state.counters["realtime_x"] = benchmark::Counter(
        bench::kMP3Seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PeakAnalysisMP3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
