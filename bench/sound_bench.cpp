// The audio layer's figures besides the mixer's cost (mixer_bench.cpp):
// - decoding an MP3 to float against the ffmpeg program doing the same, CPU
//   time of one thread each;
// - how soon a Start reaches the output and a sync the relay, in frames;
// - resident memory per playing decoded source.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound/channel.h"
#include "audio/sound/clocked_device.h"
#include "audio/sound/decoder.h"
#include "audio/sound/decoding_stream.h"
#include "audio/sound/memory_source.h"
#include "audio/sound/mixer.h"
#include "peer_program.h"

namespace {

using namespace korvandi;

constexpr int kRate = 44100;
constexpr int kSeconds = 300;

using bench::RunForCpu;

// Five minutes of a stereo tone at 192 kbit/s, made once by the ffmpeg program.
const std::string& Mp3File() {
    static const std::string file = [] {
        const auto path = std::filesystem::temp_directory_path() / "korvandi-bench-tone.mp3";
        if (!std::filesystem::exists(path))
            RunForCpu({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:duration=" + std::to_string(kSeconds) +
                           ":sample_rate=" + std::to_string(kRate),
                       "-ac", "2", "-b:a", "192k", path.string()});
        return path.string();
    }();
    return file;
}

// CPU time is the benchmark library's default measure: ours on this thread.
void BM_DecodeMp3ToFloat(benchmark::State& state) {
    const std::string& file = Mp3File();
    std::vector<float> buffer(4096 * 2);
    TFrames frames = 0;
    for (auto _ : state) {
        auto decoder = TDecoder::OpenFile(file);
        for (int got; (got = decoder->Read(buffer.data(), 4096)) > 0;)
            frames += got;
    }
    state.counters["audio_seconds_per_cpu_second"] =
        benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMp3ToFloat)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same work by the ffmpeg program on one thread, its CPU time as measured
// by the kernel (process start-up included).
void BM_DecodeMp3ToFloatFFmpegProgram(benchmark::State& state) {
    const std::string& file = Mp3File();
    for (auto _ : state) {
        const double cpu = RunForCpu({"ffmpeg", "-nostdin", "-threads", "1", "-i", file, "-f", "f32le", "-ar",
                                      std::to_string(kRate), "-y", "/dev/null"});
        state.SetIterationTime(cpu);
    }
    state.counters["audio_seconds_per_cpu_second"] =
        benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMp3ToFloatFFmpegProgram)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

constexpr int kDeviceRate = 48000;
constexpr int kPeriod = 480;

// Start on a primed source: frames from the call to the first frame of the
// source in the output, on the null device rendering in real time.
void BM_StartLatencyFrames(benchmark::State& state) {
    TNullDevice device({{kDeviceRate, 2}, kPeriod, 0}, kDeviceRate * 20);
    device.Start();
    TFrames worst = 0, sum = 0, trials = 0;
    for (auto _ : state) {
        auto channel = device.Mixer()->AddChannel(
            std::make_shared<TMemorySource>(TAudioFormat{kDeviceRate, 2}, std::vector<float>(2 * 100, 1.0f)));
        std::this_thread::sleep_for(std::chrono::microseconds(3000 + 1700 * (trials % 7)));
        const TFrames called = device.RenderedFrames();
        channel->Play();
        while (channel->State() != TChannelState::Ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::vector<float> out = device.Captured();
        TFrames first = called;
        while (static_cast<size_t>(first * 2) < out.size() && out[static_cast<size_t>(first * 2)] == 0.0f)
            ++first;
        worst = std::max(worst, first - called);
        sum += first - called;
        ++trials;
    }
    device.Stop();
    state.counters["period_frames"] = kPeriod;
    state.counters["worst_frames"] = static_cast<double>(worst);
    state.counters["mean_frames"] = static_cast<double>(sum) / std::max<TFrames>(trials, 1);
}
BENCHMARK(BM_StartLatencyFrames)->Iterations(40)->Unit(benchmark::kMillisecond);

// A position sync: frames the output renders after the period that holds the
// sync's frame before the relay calls back. With the null device (which wakes the relay after
// each block) and with a free-running render thread that, like a sound
// card's callback, never wakes anyone (the relay then finds it by polling).
void SyncDelay(benchmark::State& state, bool iWakes) {
    auto source = [] {
        return std::make_shared<TMemorySource>(TAudioFormat{kDeviceRate, 2},
                                               std::vector<float>(2 * 20000, 0.5f));
    };
    std::unique_ptr<TNullDevice> device;
    std::shared_ptr<TMixer> mixer;
    std::atomic<bool> stop{false};
    std::atomic<TFrames> rendered{0};
    std::thread card;
    if (iWakes) {
        device = std::make_unique<TNullDevice>(TClockedDeviceOptions{{kDeviceRate, 2}, kPeriod, 0});
        device->Start();
        mixer = device->Mixer();
    } else {
        mixer = TMixer::Create({kDeviceRate, 2});
        card = std::thread([&] {
            std::vector<float> out(2 * kPeriod);
            auto next = std::chrono::steady_clock::now();
            while (!stop) {
                mixer->Render(out.data(), kPeriod);
                rendered = mixer->RenderedFrames();
                next += std::chrono::microseconds(1000000LL * kPeriod / kDeviceRate);
                std::this_thread::sleep_until(next);
            }
        });
    }
    auto renderedNow = [&] { return iWakes ? device->RenderedFrames() : rendered.load(); };
    TFrames worst = 0, sum = 0, trials = 0;
    for (auto _ : state) {
        std::atomic<TFrames> delay{-1};
        auto channel = mixer->AddChannel(source());
        channel->SetSync(TSyncKind::Position, 4321, [&](const TSyncEvent& iEvent) {
            // Frames rendered after the period that holds the sync's frame:
            // 0 when the callback came before the next period was rendered.
            const TFrames periodEnd = (iEvent.MixerFrame / kPeriod + 1) * kPeriod;
            delay = std::max<TFrames>(renderedNow() - periodEnd, 0);
        });
        channel->Play();
        while (delay < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        worst = std::max(worst, delay.load());
        sum += delay;
        ++trials;
    }
    stop = true;
    if (card.joinable()) card.join();
    if (device) device->Stop();
    state.counters["period_frames"] = kPeriod;
    state.counters["worst_frames"] = static_cast<double>(worst);
    state.counters["mean_frames"] = static_cast<double>(sum) / std::max<TFrames>(trials, 1);
}

void BM_SyncDelayFramesNullDevice(benchmark::State& state) {
    SyncDelay(state, true);
}
BENCHMARK(BM_SyncDelayFramesNullDevice)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_SyncDelayFramesCardCallback(benchmark::State& state) {
    SyncDelay(state, false);
}
BENCHMARK(BM_SyncDelayFramesCardCallback)->Iterations(20)->Unit(benchmark::kMillisecond);

size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// 64 decoding streams over the MP3, each playing in the mixer with its
// decoder thread and read-ahead buffer, mixed for a few seconds.
void BM_ResidentMemoryOf64PlayingSources(benchmark::State& state) {
    const std::string& file = Mp3File();
    for (auto _ : state) {
        const size_t before = ResidentBytes();
        auto mixer = TMixer::Create({kRate, 2});
        std::vector<std::shared_ptr<TChannel>> channels;
        std::vector<std::shared_ptr<TDecodingStream>> streams;
        for (int i = 0; i < 64; ++i) {
            auto stream = std::make_shared<TDecodingStream>(TDecoder::OpenFile(file));
            stream->WaitReady();
            channels.push_back(mixer->AddChannel(stream));
            channels.back()->Play();
            streams.push_back(stream);
        }
        std::vector<float> out(2 * 1024);
        for (int block = 0; block < 3 * kRate / 1024; ++block)
            mixer->Render(out.data(), 1024);
        for (auto& stream : streams)
            stream->WaitReady();
        const size_t after = ResidentBytes();
        state.counters["resident_mb"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
        state.counters["bytes_per_source"] = static_cast<double>(after - before) / 64.0;
    }
}
BENCHMARK(BM_ResidentMemoryOf64PlayingSources)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
