// The in-process Ogg Vorbis file encoder (aircheck, mixdown) beside the
// oggenc program: two minutes of 44.1 kHz stereo music-like sound (chords of
// harmonics that change every half second, a swell, a little noise) encoded
// at 128 kbit/s, given as a 16-bit WAV file to oggenc and as the same samples
// in float to ours. CPU seconds of one thread each: ours on the benchmark's
// thread, oggenc's as the kernel counts its process (start-up and reading the
// WAV file included). Run it pinned to one core (taskset -c 6) so both share
// the same one.
// Measured (Release, taskset -c 6): ours 1.13 s, oggenc -b 128 1.19 s, both
// 121.7 kbit/s; with the bit rate manager on, as before, ours took 4.93 s.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "audio/tools/file_encoders.h"
#include "peer_program.h"

namespace {

using namespace korvandi;

constexpr int kRate = 44100;
constexpr int kSeconds = 120;
constexpr int kBitrate = 128;

// The sound as 16-bit samples, interleaved.
const std::vector<int16_t>& Sound() {
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> result(static_cast<size_t>(kRate) * kSeconds * 2);
        std::mt19937 random(45);
        std::uniform_real_distribution<double> noise(-1, 1);
        const double roots[] = {110, 146.8, 164.8, 130.8, 98, 174.6};
        for (size_t f = 0; f < result.size() / 2; ++f) {
            const double t = static_cast<double>(f) / kRate;
            const double root = roots[static_cast<size_t>(t * 2) % std::size(roots)];
            double left = 0, right = 0;
            for (const double ratio : {1.0, 1.25, 1.5, 2.0}) {
                for (int harmonic = 1; harmonic <= 6; ++harmonic) {
                    const double tone = std::sin(2 * M_PI * root * ratio * harmonic * t) / harmonic;
                    left += tone * ratio;
                    right += tone / ratio;
                }
            }
            const double swell = 0.6 + 0.4 * std::sin(0.7 * t);
            left = 0.08 * swell * left + 0.02 * noise(random);
            right = 0.08 * swell * right + 0.02 * noise(random);
            result[2 * f] = static_cast<int16_t>(std::lround(std::clamp(left, -1.0, 1.0) * 32767));
            result[2 * f + 1] = static_cast<int16_t>(std::lround(std::clamp(right, -1.0, 1.0) * 32767));
        }
        return result;
    }();
    return samples;
}

std::string TempFile(const char* iName) {
    return (std::filesystem::temp_directory_path() / iName).string();
}

// The sound as a WAV file.
std::string SoundWAV() {
    const std::string file = TempFile("korvandi-encoder-bench.wav");
    const std::vector<int16_t>& samples = Sound();
    const auto bytes = static_cast<uint32_t>(samples.size() * 2);
    std::ofstream out(file, std::ios::binary);
    auto put = [&](auto iValue) { out.write(reinterpret_cast<const char*>(&iValue), sizeof(iValue)); };
    out.write("RIFF", 4);
    put(uint32_t{36 + bytes});
    out.write("WAVEfmt ", 8);
    put(uint32_t{16});
    put(uint16_t{1});
    put(uint16_t{2});
    put(uint32_t{kRate});
    put(uint32_t{kRate * 4});
    put(uint16_t{4});
    put(uint16_t{16});
    out.write("data", 4);
    put(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
    return file;
}

// CPU time is the benchmark library's default measure: ours on this thread.
void BM_OggVorbisEncode128(benchmark::State& state) {
    const std::vector<int16_t>& sound = Sound();
    std::vector<float> samples(sound.size());
    for (size_t i = 0; i < sound.size(); ++i)
        samples[i] = static_cast<float>(sound[i]) / 32768.0f;
    const std::string file = TempFile("korvandi-encoder-bench.ogg");
    constexpr int kBlock = 4096;
    for (auto _ : state) {
        TEncoderSetup setup;
        setup.Stream = {kRate, 2};
        setup.FileName = file;
        setup.Bitrate = kBitrate;
        auto encoder = CreateOggVorbisEncoder(setup);
        const int frames = static_cast<int>(samples.size() / 2);
        for (int at = 0; at < frames; at += kBlock)
            encoder->Write(samples.data() + static_cast<size_t>(at) * 2, std::min(kBlock, frames - at));
        encoder->Stop();
    }
    state.counters["kbit_per_s"] =
        static_cast<double>(std::filesystem::file_size(file)) * 8 / 1000 / kSeconds;
    state.counters["audio_seconds_per_cpu_second"] =
        benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
    std::filesystem::remove(file);
}
BENCHMARK(BM_OggVorbisEncode128)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same work by oggenc with the same bit rate, its CPU time as the kernel
// measured it.
void BM_OggVorbisEncode128OggencProgram(benchmark::State& state) {
    const std::string input = SoundWAV();
    const std::string file = TempFile("korvandi-encoder-bench-oggenc.ogg");
    for (auto _ : state)
        state.SetIterationTime(
            bench::RunForCpu({"oggenc", "-Q", "-b", std::to_string(kBitrate), "-o", file, input}));
    state.counters["kbit_per_s"] =
        static_cast<double>(std::filesystem::file_size(file)) * 8 / 1000 / kSeconds;
    state.counters["audio_seconds_per_cpu_second"] =
        benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
    std::filesystem::remove(file);
    std::filesystem::remove(input);
}
BENCHMARK(BM_OggVorbisEncode128OggencProgram)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace
