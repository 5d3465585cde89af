// The peak analyzer's cost: the whole of a four-minute 44.1 kHz stereo MP3 at
// 192 kbit/s (made with our own encoder when the benchmark starts) decoded
// into the 4096 peaks of level 0 on one thread, as the first waveform of an
// item needs. Reports how many times faster than real time that runs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "audio/tools/file_encoders.h"
#include "audio/tools/peak_decoder.h"

namespace {

using namespace korvandi;

constexpr int kRate = 44100;
constexpr double kSeconds = 240;

const std::string& MP3File() {
    static const std::string file = [] {
        const std::string name =
            (std::filesystem::temp_directory_path() / "korvandi-peak-bench.mp3").string();
        TEncoderSetup setup;
        setup.Stream = {kRate, 2};
        setup.FileName = name;
        setup.Bitrate = 192;
        auto encoder = CreateMP3Encoder(setup);
        std::vector<float> block(2 * 4410);
        for (int at = 0; at < kRate * kSeconds; at += 4410) {
            for (int i = 0; i < 4410; ++i) {
                const double t = static_cast<double>(at + i) / kRate;
                const float v =
                    static_cast<float>(0.4 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(t)));
                block[2 * i] = v;
                block[2 * i + 1] = -v;
            }
            encoder->Write(block.data(), 4410);
        }
        encoder->Stop();
        return name;
    }();
    return file;
}

void BM_PeakAnalysisMP3(benchmark::State& state) {
    const std::string& file = MP3File();
    TPeakData peaks{};
    for (auto _ : state) {
        TPeakDecoder decoder(file);
        decoder.ComputeChunk(0, 0, peaks, [] { return false; });
        benchmark::DoNotOptimize(peaks.data());
    }
    state.counters["realtime_x"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PeakAnalysisMP3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
