// The mixer's cost: 64 stereo sources at 48 kHz, pre-decoded at the device
// rate, mixed on one thread in device-sized blocks while they fade, loop and
// fire position syncs, with and without volume envelopes. Reports nanoseconds per source frame and how many
// times faster than real time the mix runs.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/sound/channel.h"
#include "audio/sound/memory_source.h"
#include "audio/sound/mixer.h"

namespace {

using namespace korvandi;

constexpr int kRate = 48000;
constexpr int kSources = 64;
constexpr int kBlock = 512;

std::shared_ptr<TMemorySource> Tone(int iIndex) {
    std::vector<float> samples;
    samples.reserve(2 * kRate);
    const double frequency = 110.0 + 7.0 * iIndex;
    for (int i = 0; i < kRate; ++i) {
        const float value = 0.1f * static_cast<float>(std::sin(2 * M_PI * frequency * i / kRate));
        samples.push_back(value);
        samples.push_back(-value);
    }
    return std::make_shared<TMemorySource>(TAudioFormat{kRate, 2}, std::move(samples));
}

void Mix(benchmark::State& state, bool iSliding, bool iEnvelopes = false) {
    auto mixer = TMixer::Create({kRate, 2});
    std::atomic<long> syncs{0};
    std::vector<std::shared_ptr<TChannel>> channels;
    for (int i = 0; i < kSources; ++i) {
        auto channel = mixer->AddChannel(Tone(i));
        channel->SetLoop(0, kRate); // the one-second source plays round and round
        for (TFrames at : {kRate / 8, kRate / 3, kRate / 2, kRate * 9 / 10})
            channel->SetSync(TSyncKind::Position, at + i, [&syncs](const TSyncEvent&) { ++syncs; });
        // An envelope that bends every tenth of a second, as a mix's fades do.
        if (iEnvelopes) {
            std::vector<TEnvelopePoint> points;
            for (int p = 0; p <= 10; ++p)
                points.push_back({p * kRate / 10 + i, p % 2 ? 0.6f : 1.0f});
            channel->SetEnvelope(points);
        }
        channel->Play(i * 17);
        channels.push_back(channel);
    }
    std::vector<float> out(2 * kBlock);
    long blocks = 0;
    for (auto _ : state) {
        // Every tenth of a second each source starts a new half-second fade.
        if (iSliding && blocks % (kRate / 10 / kBlock) == 0)
            for (size_t i = 0; i < channels.size(); ++i)
                channels[i]->SlideVolume((blocks / 10 + i) % 2 ? 0.2f : 1.0f, kRate / 2);
        mixer->Render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        ++blocks;
    }
    const double frames = static_cast<double>(blocks) * kBlock;
    state.SetItemsProcessed(static_cast<int64_t>(frames * kSources));
    // An inverted rate scaled by 1e-9: nanoseconds per source frame (the
    // library prints it with an "s").
    state.counters["ns_per_source_frame"] = benchmark::Counter(
        frames * kSources * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
    state.counters["syncs"] = static_cast<double>(syncs.load());
}

void BM_Mix64SourcesSlidingWithSyncs(benchmark::State& state) {
    Mix(state, true);
}
BENCHMARK(BM_Mix64SourcesSlidingWithSyncs)->UseRealTime();

void BM_Mix64SourcesSlidingWithEnvelopesAndSyncs(benchmark::State& state) {
    Mix(state, true, true);
}
BENCHMARK(BM_Mix64SourcesSlidingWithEnvelopesAndSyncs)->UseRealTime();

void BM_Mix64SourcesSteadyWithSyncs(benchmark::State& state) {
    Mix(state, false);
}
BENCHMARK(BM_Mix64SourcesSteadyWithSyncs)->UseRealTime();

} // namespace
