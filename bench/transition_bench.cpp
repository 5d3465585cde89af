// The on-air playlist in automation, end to end.
//
// BM_LongRunDay, BM_LongRunHour: the day pattern of the long-run test (tones
// from real WAVE files, silences, commands) through the audio module on a
// null card at 1000 Hz under the virtual clock, one card block at a time
// (each block is rendered, its syncs delivered and every message chain run
// to its end before the next). Targets: the day under 30 s, the hour under
// 10 s of real time. The run is checked as the test checks it (every start
// in order and in its block); a failed check fails the benchmark.
//
// BM_StationDay: the same day with a station around the playlist, with
// the program's own bounds: the logger (10,000 entries kept), the recycle
// bin (100 items), the history clean-up (5 played items kept in the list)
// handing played items to the bin, and a 2 s cart started every 4 s.
// Printed: the live heap, the resident set and what the bounded stores hold
// at the end of each hour. Target: once the log and the bin are full (the
// sixth hour), the heap grows by under 16 kB an hour.
//
// BM_TransitionLateness: JACK's dummy driver at 48 kHz with a 256-frame
// period (server started here), the module's card on a JACK client. 1,000
// transitions between prebuffered items that alternate between two files,
// one of constant 0.25, the other of constant 0.5 (160 ms each, start-next
// point at 120 ms). The card's mixer is read through a tap that watches the
// left channel of what JACK is handed: every frame where the value rises
// (0 -> 0.25, 0.25 -> 0.75, 0.5 -> 0.75: the next item joins) is the first
// frame of an item. Lateness of a transition = first frame of the next item
// - (first frame of the current item + 5,760, its start-next frame). The
// first transition is left out (its item was not prebuffered). Reported:
// median, 99th percentile and maximum in frames and ms. Targets: median
// within one period (256 frames), 99th percentile within two, maximum under
// 20 ms.
//
// BM_FixedTimeLateness: the same rig; 20 hard fixed-time items, 0.5 s
// apart, each 0.3 s of constant value, so the playlist waits behind its
// endless silence before each (a short lead item plays first, at another
// value). The tap notes the system time of each JACK
// callback; the first frame of each item is dated callback time + its
// offset in the period / rate, and compared with the item's fixed time.
// Target: within one period (5.33 ms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "audio/sound/jack_client.h"
#include "audio/sound/mixer.h"
#include "support/jack_server.h"
#include "support/long_run_rig.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;
using namespace korvandi::test::longrun;

// ---- the virtual-clock runs ----

void RunDay(benchmark::State& state, int iHours) {
    // Blocks of one second: a day is 86,400 steps.
    constexpr int kBlock = 1000;
    for (auto _ : state) {
        TLongRunRig rig(kBlock);
        const auto begin = std::chrono::steady_clock::now();
        const TLongRunResult result = RunProgramme(rig, iHours);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const std::string check = CheckStarts(result, kBlock);
        if (!check.empty()) state.SkipWithError(check.c_str());
        if (result.Underruns != 0) state.SkipWithError("the card played blocks without a source's audio");
        state.counters["run_s"] = seconds;
        state.counters["starts"] = static_cast<double>(result.Starts.size());
        state.counters["underruns"] = static_cast<double>(result.Underruns);
        state.counters["commands"] = result.Executed;
        state.counters["refs_first_hour"] = result.InstanceRefs.front();
        state.counters["refs_last_hour"] = result.InstanceRefs.back();
        state.counters["rss_growth_kB"] =
            static_cast<double>(result.ResidentKB.back() - result.ResidentKB.front());
        state.counters["heap_growth_kB"] = static_cast<double>(result.HeapKB.back() - result.HeapKB.front());
        rig.Close();
        if (rig.RefsLeftAfterClose() != 1) state.SkipWithError("references to the instance left behind");
    }
}

void BM_LongRunDay(benchmark::State& state) {
    RunDay(state, 24);
}
BENCHMARK(BM_LongRunDay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LongRunHour(benchmark::State& state) {
    RunDay(state, 1);
}
BENCHMARK(BM_LongRunHour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_StationDay(benchmark::State& state) {
    constexpr int kBlock = 1000;
    constexpr int kHours = 24;
    for (auto _ : state) {
        TLongRunRig rig(kBlock);
        MakeStation(rig, {});
        const TLongRunResult result = RunProgramme(rig, kHours, {.HistoryCleanUp = true, .CartEveryMs = 4000});
        for (size_t h = 0; h < result.HeapKB.size(); ++h)
            std::fprintf(stderr, "hour %2zu: heap %6ld kB, resident %6ld kB, list %3d, log %5d, bin %3d\n", h + 1,
                         result.HeapKB[h], result.ResidentKB[h], result.ListItems[h], result.LogEntries[h],
                         result.BinItems[h]);
        const std::string check = CheckStarts(result, kBlock);
        if (!check.empty()) state.SkipWithError(check.c_str());
        state.counters["starts"] = static_cast<double>(result.Starts.size());
        state.counters["cart_fires"] = result.CartFires;
        state.counters["heap_hour1_kB"] = static_cast<double>(result.HeapKB.front());
        state.counters["heap_hour6_kB"] = static_cast<double>(result.HeapKB[5]);
        state.counters["heap_end_kB"] = static_cast<double>(result.HeapKB.back());
        const double perHour = static_cast<double>(result.HeapKB.back() - result.HeapKB[5]) / (kHours - 6);
        state.counters["heap_growth_after_hour6_kB_per_h"] = perHour;
        if (perHour >= 16) state.SkipWithError("the heap grows after the bounds are full");
        rig.Close();
        if (rig.RefsLeftAfterClose() != 1) state.SkipWithError("references to the instance left behind");
    }
}
BENCHMARK(BM_StationDay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- the JACK runs ----

constexpr int kPeriod = 256;
constexpr TAudioFormat kJackFormat{48000, 2};

// Passes the mixer on to JACK and notes, without allocating or locking,
// every frame where the left channel's value changes, with the system time
// of the callback that rendered it.
class TTap final : public ISampleSource {
public:
    struct TChange {
        TFrames Frame;
        float From, To;
        int64_t CallbackNs; // system_clock, of the callback's start
        int Offset;         // the frame's place in its period
    };
    explicit TTap(std::shared_ptr<TMixer> iMixer) : fMixer(std::move(iMixer)) {}
    TAudioFormat Format() const override { return fMixer->Format(); }
    TFrames Length() const override { return kNoFrame; }
    bool Seek(TFrames) override { return true; }
    TReadResult Read(float* oSamples, int iFrames) override {
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        const TReadResult result = fMixer->Read(oSamples, iFrames);
        const int channels = Format().Channels;
        for (int i = 0; i < result.Frames; ++i) {
            const float v = oSamples[static_cast<size_t>(i) * channels];
            if (v != fLast) {
                const size_t n = fCount.load(std::memory_order_relaxed);
                if (n < fChanges.size()) {
                    fChanges[n] = {fFrame + i, fLast, v, now, i};
                    fCount.store(n + 1, std::memory_order_release);
                }
                fLast = v;
            }
        }
        fFrame += result.Frames;
        return result;
    }
    std::vector<TChange> Changes() const {
        const size_t n = fCount.load(std::memory_order_acquire);
        return {fChanges.begin(), fChanges.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    // Items started so far: the rises.
    size_t Rises() const {
        size_t rises = 0;
        for (const TChange& c : Changes())
            if (c.To > c.From) ++rises;
        return rises;
    }

private:
    std::shared_ptr<TMixer> fMixer;
    std::array<TChange, 1 << 14> fChanges{};
    std::atomic<size_t> fCount{0};
    TFrames fFrame = 0;
    float fLast = 0;
};

// The module's card on a JACK client, played through the tap.
class TJackCard final : public IOutputDevice {
public:
    explicit TJackCard(TAudioFormat iFormat)
        : fMixer(TMixer::Create(iFormat)), fTap(std::make_shared<TTap>(fMixer)),
          fClient("", "KorvandiTransition") {
        fClient.AddGroup(fTap, 0, iFormat.Channels);
    }
    ~TJackCard() override { Stop(); }
    const std::string& Name() const override { return fName; }
    TAudioFormat Format() const override { return fMixer->Format(); }
    const std::shared_ptr<TMixer>& Mixer() const override { return fMixer; }
    void Start() override {
        if (!fClient.IsRunning()) fClient.Start();
    }
    void Stop() override {
        if (fClient.IsRunning()) fClient.Stop();
    }
    bool IsRunning() const override { return fClient.IsRunning(); }
    TFrames Latency() const override { return fClient.IsRunning() ? fClient.Latency(0) : 0; }
    TTap& Tap() { return *fTap; }
    TJackStats Stats() const { return fClient.Stats(); }

private:
    std::string fName = "null";
    std::shared_ptr<TMixer> fMixer;
    std::shared_ptr<TTap> fTap;
    TJackClient fClient;
};

struct TJackRig {
    TJackServer Server{2, kPeriod, kJackFormat.SampleRate};
    TJackCard* Card = nullptr;
    std::unique_ptr<TLongRunRig> Rig;
    TJackRig() {
        if (!Server.Ready()) throw std::runtime_error("jackd -d dummy did not start");
        Rig = std::make_unique<TLongRunRig>(
            [this](TAudioFormat iFormat) -> std::unique_ptr<IOutputDevice> {
                auto card = std::make_unique<TJackCard>(iFormat);
                card->Start();
                Card = card.get();
                return card;
            },
            kJackFormat);
    }
    ~TJackRig() { Rig.reset(); }
};

double At(std::vector<double> iSorted, double iShare) {
    std::sort(iSorted.begin(), iSorted.end());
    return iSorted[std::min(iSorted.size() - 1, static_cast<size_t>(iSorted.size() * iShare))];
}

void BM_TransitionLateness(benchmark::State& state) {
    constexpr int kTransitions = 1000;
    constexpr TFrames kStartNext = 5760; // 120 ms
    for (auto _ : state) {
        TJackRig jack;
        TLongRunRig& rig = *jack.Rig;
        const std::string x = rig.ToneFile("x.wav", 7680, 0.25f);
        const std::string y = rig.ToneFile("y.wav", 7680, 0.5f);
        int added = 0;
        const auto feed = [&] {
            rig.DropPlayed(2);
            TUpdateBracket bracket(rig.Control());
            while (rig.Pending() < 6 && added <= kTransitions) {
                rig.Control().Add(rig.Tone(std::to_string(added), added % 2 ? y : x, 0.16, 0.12));
                ++added;
            }
        };
        feed();
        rig.Play();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kTransitions / 4);
        while (std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            feed();
            if (jack.Card && jack.Card->Tap().Rises() > kTransitions) break;
        }
        std::vector<TFrames> firsts;
        size_t odd = 0;
        for (const TTap::TChange& c : jack.Card->Tap().Changes()) {
            if (c.To > c.From) firsts.push_back(c.Frame);
            if (c.To != 0 && c.To != 0.25f && c.To != 0.5f && c.To != 0.75f) ++odd;
        }
        std::vector<double> late;
        for (size_t i = 2; i < firsts.size(); ++i)
            late.push_back(static_cast<double>(firsts[i] - (firsts[i - 1] + kStartNext)));
        state.counters["items_added"] = added;
        state.counters["player_starts"] = static_cast<double>(rig.StartCount());
        if (late.size() < kTransitions - 1) {
            // Where it stopped: the playlist's items and states, the players.
            std::string where;
            for (int i = 0; i < rig.Control().GetCount(); ++i)
                where += rig.Control().GetItem(i)->GetTitle() + ":" +
                         std::to_string(rig.Control().GetMetadata(i)->GetState()) + " ";
            for (int i = 0; i < rig.Control().GetPlayerCount(); ++i) {
                TRef<IPlaylistItem> item = rig.Control().GetPlayer(i)->GetItem();
                where += "[" + (item ? item->GetTitle() : std::string("-")) + " " +
                         std::to_string(rig.Control().GetPlayer(i)->GetState()) + "]";
            }
            std::fprintf(stderr, "stopped after %zu transitions: %s\n", late.size(), where.c_str());
        }
        if (late.size() < 100) state.SkipWithError("fewer than 100 transitions");
        if (late.empty()) return;
        const double ms = 1000.0 / kJackFormat.SampleRate;
        state.counters["transitions"] = static_cast<double>(late.size());
        state.counters["median_frames"] = At(late, 0.5);
        state.counters["p99_frames"] = At(late, 0.99);
        state.counters["max_frames"] = At(late, 1.0);
        state.counters["min_frames"] = *std::min_element(late.begin(), late.end());
        state.counters["median_ms"] = At(late, 0.5) * ms;
        state.counters["p99_ms"] = At(late, 0.99) * ms;
        state.counters["max_ms"] = At(late, 1.0) * ms;
        state.counters["odd_values"] = static_cast<double>(odd);
        state.counters["underruns"] = static_cast<double>(jack.Card->Mixer()->Underruns());
        const TJackStats stats = jack.Card->Stats();
        state.counters["late_periods"] = static_cast<double>(stats.LateBlocks + stats.LateWakeups);
        state.counters["server_xruns"] = static_cast<double>(stats.ServerXruns);
        rig.Close();
    }
}
BENCHMARK(BM_TransitionLateness)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_FixedTimeLateness(benchmark::State& state) {
    constexpr int kItems = 20;
    for (auto _ : state) {
        TJackRig jack;
        TLongRunRig& rig = *jack.Rig;
        const std::string x = rig.ToneFile("x.wav", 14400, 0.25f);
        const std::string y = rig.ToneFile("y.wav", 14400, 0.5f);
        // The fixed times on the local clock the playlist reads, and the same on the system clock.
        const TDateTime local0 = Now();
        const int64_t system0 = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
        std::vector<int64_t> due;
        {
            TUpdateBracket bracket(rig.Control());
            // Something plays before the first fixed time (at 0.125: not counted).
            rig.Control().Add(rig.Tone("lead", rig.ToneFile("lead.wav", 9600, 0.125f), 0.2));
            for (int i = 0; i < kItems; ++i) {
                const double offset = 2.0 + 0.5 * i;
                TRef<IPlaylistItem> item = rig.Tone("F" + std::to_string(i), i % 2 ? y : x, 0.3);
                item->SetTiming(timHard);
                const TDateTime at = local0 + offset / 86400;
                item->SetFixTime(at - std::floor(at));
                rig.Control().Add(item);
                due.push_back(system0 + static_cast<int64_t>(std::llround((at - local0) * 86400e9)));
            }
        }
        rig.Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(2500 + 500 * kItems));
        std::vector<double> late;
        for (const TTap::TChange& c : jack.Card->Tap().Changes())
            if (c.From == 0 && (c.To == 0.25f || c.To == 0.5f) && late.size() < due.size()) {
                const double frameNs = c.CallbackNs + c.Offset * 1e9 / kJackFormat.SampleRate;
                late.push_back((frameNs - static_cast<double>(due[late.size()])) / 1e6);
            }
        if (late.size() != due.size()) state.SkipWithError("not every fixed-time item started");
        if (late.empty()) return;
        state.counters["items"] = static_cast<double>(late.size());
        state.counters["median_ms"] = At(late, 0.5);
        state.counters["max_ms"] = At(late, 1.0);
        state.counters["min_ms"] = *std::min_element(late.begin(), late.end());
        state.counters["period_ms"] = 1000.0 * kPeriod / kJackFormat.SampleRate;
        state.counters["over_one_period"] = static_cast<double>(
            std::count_if(late.begin(), late.end(), [](double ms) { return ms > 1000.0 * kPeriod / 48000; }));
        // The server's own stalls date late whatever it plays then.
        const TJackStats stats = jack.Card->Stats();
        state.counters["late_periods"] = static_cast<double>(stats.LateBlocks + stats.LateWakeups);
        state.counters["server_xruns"] = static_cast<double>(stats.ServerXruns);
        rig.Close();
    }
}
BENCHMARK(BM_FixedTimeLateness)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
