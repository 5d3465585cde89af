// The JACK output under load: a JACK server with its dummy driver at 48 kHz
// and a 256-frame period (started here), one stereo group playing a mixer
// with 16 decoding streams of the four-minute MP3, each with its own volume
// and pan. Counts, over the run, the periods that finished after their
// deadline because our processing took longer than a period, apart from the
// periods that finished late because the server woke us late and from the
// xruns the server reported, and the longest processing as a share of the
// period.
//
// BM_JackOutput runs 20 s. The 10-minute soak run is registered only when
// KORVANDI_JACK_SOAK is set: KORVANDI_JACK_SOAK=1 korvandi_bench
// --benchmark_filter=JackOutputSoak

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "audio/sound/channel.h"
#include "audio/sound/decoder.h"
#include "audio/sound/decoding_stream.h"
#include "audio/sound/jack_client.h"
#include "audio/sound/mixer.h"
#include "four_minute_mp3.h"
#include "support/jack_server.h"

namespace {

using namespace korvandi;

constexpr int kPeriod = 256;
constexpr int kSources = 16;
constexpr TAudioFormat kFormat{48000, 2};

void RunJackOutput(benchmark::State& state, int iSeconds) {
    const std::string& file = bench::FourMinuteMP3();
    for (auto _ : state) {
        test::TJackServer server(2, kPeriod, kFormat.SampleRate);
        if (!server.Ready()) throw std::runtime_error("jackd -d dummy did not start");
        auto mixer = TMixer::Create(kFormat);
        std::vector<std::shared_ptr<TChannel>> channels;
        for (int i = 0; i < kSources; ++i) {
            auto decoder = TDecoder::OpenFile(file, {kFormat.SampleRate, 2});
            // Each starts at another place, as sources in a running programme do.
            decoder->Seek(static_cast<TFrames>(i) * 7 * kFormat.SampleRate);
            auto stream = std::make_shared<TDecodingStream>(std::move(decoder));
            stream->WaitReady();
            auto channel = mixer->AddChannel(stream);
            channel->SetVolume(0.05f + 0.01f * i);
            channel->SetPan(-1.0f + 2.0f * i / (kSources - 1));
            channel->Play();
            channels.push_back(std::move(channel));
        }
        TJackClient client("", "KorvandiBench");
        client.AddGroup(mixer, 0, 2);
        client.Start();
        std::this_thread::sleep_for(std::chrono::seconds(iSeconds));
        client.Stop();
        const TJackStats stats = client.Stats();
        state.counters["periods"] = static_cast<double>(stats.Blocks);
        state.counters["late_blocks"] = static_cast<double>(stats.LateBlocks);
        state.counters["late_wakeups"] = static_cast<double>(stats.LateWakeups);
        state.counters["server_xruns"] = static_cast<double>(stats.ServerXruns);
        state.counters["read_failures"] = static_cast<double>(stats.ReadFailures);
        state.counters["max_load"] = stats.MaxLoad;
        state.counters["underruns"] = static_cast<double>(mixer->Underruns());
        channels.clear();
    }
}

void BM_JackOutput(benchmark::State& state) {
    RunJackOutput(state, 20);
}
BENCHMARK(BM_JackOutput)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_JackOutputSoak(benchmark::State& state) {
    RunJackOutput(state, 600);
}
const bool kSoakRegistered = [] {
    if (std::getenv("KORVANDI_JACK_SOAK"))
        benchmark::RegisterBenchmark("BM_JackOutputSoak", BM_JackOutputSoak)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    return true;
}();

} // namespace
