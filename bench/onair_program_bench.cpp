// The on-air program as a station runs it: the `korvandi` executable on an X
// server (Xvfb, started here), four playlists of four players, all players on
// JACK's dummy driver (48 kHz, 256-frame periods, server started here)
// through the ASIO output, a REST remote for the commands. A JACK client of
// the benchmark listens to the program's first output port.
//
// BM_OnAirProgram_TransitionLateness: the lateness run of transition_bench.cpp
// with the on-air window open: 500 items alternating between two files of
// constant value (160 ms each, start-next point at 120 ms) in the first
// playlist, automation switched on through the REST remote. Every rise of the
// listened value is the first frame of an item; lateness = first frame of
// the next item - (first frame of the current item + 5,760). Targets as
// without the window: median within one period, 99th percentile within two.
//
// BM_OnAirProgram_Soak, registered only when KORVANDI_PROGRAM_SOAK=<minutes>
// is set: the program as a station plays for that long, its memory noted
// each minute. One playlist of two players on JACK, items of 7.5 s back to
// back in automation (the history clean-up as the program starts it: played
// items go to the recycle bin), a 2 s cart started every 4 s through the
// REST remote, and an MP3 stream (128 kbit/s) to a real Icecast on loopback
// with one listener (curl) taking it. Reported: the resident set after the
// first minute and at the end, its growth per minute over the second half of
// the run, the starts of items and of the cart (counted in the system log's
// file, whose errors, warnings and encoder lines are printed) and the bytes
// the listener received. With
// KORVANDI_PROGRAM_SOAK_KEEP_HISTORY set the clean-up is off, so every played
// item stays in the playlist: what one costs.
//
// BM_OnAirProgram_IdleCpu: the window open for 60 s with nothing playing.
// Target: at most 5 % of one core (user + system time of the process / wall).
// BM_OnAirProgram_PlayingCpu: four players playing (one long tone in each of
// the four playlists, automation on in all four) for 60 s. Target: 15 %.

#include <benchmark/benchmark.h>

#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound/wave_writer.h"
#include "program_rig.h"
#include "streaming/icecast_server.h"
#include "support/child_process.h"
#include "support/jack_server.h"

namespace {

using namespace korvandi;
using namespace korvandi::bench;
using namespace korvandi::test;

constexpr int kPeriod = 256;
constexpr int kRate = 48000;
constexpr int kPlaylists = 4;
constexpr int kPlayersPerPlaylist = 4;

// Listens to one port and notes, without allocating or locking, the first
// frame of every rise of its value.
class TJackListener {
public:
    bool Connect() { return fInput.Connect(); }
    std::vector<int64_t> Rises() const {
        const size_t n = fCount.load(std::memory_order_acquire);
        return {fRises.begin(), fRises.begin() + static_cast<std::ptrdiff_t>(n)};
    }

private:
    static int Process(jack_nframes_t iFrames, void* iSelf) {
        auto& self = *static_cast<TJackListener*>(iSelf);
        const float* samples = self.fInput.Samples(iFrames);
        for (jack_nframes_t i = 0; i < iFrames; ++i) {
            if (samples[i] > self.fLast) {
                const size_t n = self.fCount.load(std::memory_order_relaxed);
                if (n < self.fRises.size()) {
                    self.fRises[n] = self.fFrame + i;
                    self.fCount.store(n + 1, std::memory_order_release);
                }
            }
            self.fLast = samples[i];
        }
        self.fFrame += iFrames;
        return 0;
    }

    std::array<int64_t, 1 << 14> fRises{};
    std::atomic<size_t> fCount{0};
    int64_t fFrame = 0;
    float fLast = 0;
    TJackInput fInput{"KorvandiListener", &Process, this};
};

double At(std::vector<double> iSorted, double iShare) {
    std::sort(iSorted.begin(), iSorted.end());
    return iSorted[std::min(iSorted.size() - 1, static_cast<size_t>(iSorted.size() * iShare))];
}

void BM_OnAirProgram_TransitionLateness(benchmark::State& state) {
    constexpr int kItems = 500;
    constexpr int64_t kStartNext = 5760; // 120 ms
    for (auto _ : state) {
        TJackServer jack(2, kPeriod, kRate);
        if (!jack.Ready()) throw std::runtime_error("jackd -d dummy did not start");
        TXvfb x;
        const int port = FreePort();
        std::vector<std::vector<TItemSpec>> playlists(1);
        TTempFolder tones;
        auto tone = [&](const std::string& iName, float iValue) {
            const std::string name = tones.Path() + iName;
            TWaveWriter writer(name, TAudioFormat{kRate, 2}, TWaveSampleFormat::Float32);
            std::vector<float> samples(7680 * 2, iValue);
            writer.Write(samples.data(), 7680);
            writer.Close();
            return name;
        };
        const std::string a = tone("x.wav", 0.25f), b = tone("y.wav", 0.5f);
        for (int i = 0; i < kItems; ++i)
            playlists[0].push_back({i % 2 ? b : a, 0.16, 0.12});
        TProgramFolder folder(port, {kPlaylists, kPlayersPerPlaylist, "BASSASIO:0:0", playlists, {}});
        TProgram program(folder, x, port);
        TJackListener listener;
        const double cpu0 = program.CpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        program.Execute("AUTOMATION 1 ON");
        program.Execute("AUTOMATION 1 PLAY");
        bool connected = false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kItems / 4 + 30);
        while (std::chrono::steady_clock::now() < limit && listener.Rises().size() < kItems) {
            if (!connected) connected = listener.Connect();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const double cpu = program.CpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const std::vector<int64_t> firsts = listener.Rises();
        std::vector<double> late;
        for (size_t i = 2; i < firsts.size(); ++i)
            late.push_back(static_cast<double>(firsts[i] - (firsts[i - 1] + kStartNext)));
        if (late.size() < 100) {
            // Where it stopped: what was heard and what the program shows.
            std::fprintf(stderr, "listener %s, %zu rises; on air: %s\n%.2000s\n",
                         connected ? "connected" : "not connected", firsts.size(),
                         program.Get("/status/onair").c_str(), program.Get("/playlist/0/content").c_str());
            state.SkipWithError("fewer than 100 transitions heard");
            return;
        }
        const double ms = 1000.0 / kRate;
        state.counters["transitions"] = static_cast<double>(late.size());
        state.counters["median_frames"] = At(late, 0.5);
        state.counters["p99_frames"] = At(late, 0.99);
        state.counters["max_frames"] = At(late, 1.0);
        state.counters["min_frames"] = *std::min_element(late.begin(), late.end());
        state.counters["median_ms"] = At(late, 0.5) * ms;
        state.counters["p99_ms"] = At(late, 0.99) * ms;
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
    }
}
BENCHMARK(BM_OnAirProgram_TransitionLateness)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void RunCpu(benchmark::State& state, bool iPlaying) {
    constexpr int kSeconds = 60;
    for (auto _ : state) {
        TJackServer jack(2, kPeriod, kRate);
        if (!jack.Ready()) throw std::runtime_error("jackd -d dummy did not start");
        TXvfb x;
        const int port = FreePort();
        TTempFolder tones;
        std::vector<std::vector<TItemSpec>> playlists;
        if (iPlaying) {
            const std::string name = tones.Path() + "long.wav";
            TWaveWriter writer(name, TAudioFormat{kRate, 2}, TWaveSampleFormat::Float32);
            std::vector<float> second(static_cast<size_t>(kRate) * 2, 0.1f);
            for (int s = 0; s < kSeconds + 30; ++s)
                writer.Write(second.data(), kRate);
            writer.Close();
            playlists.assign(kPlaylists, {{name, kSeconds + 30.0, 0}});
        }
        TProgramFolder folder(port, {kPlaylists, kPlayersPerPlaylist, "BASSASIO:0:0", playlists, {}});
        TProgram program(folder, x, port);
        if (iPlaying)
            for (int p = 1; p <= kPlaylists; ++p) {
                program.Execute("AUTOMATION " + std::to_string(p) + " ON");
                program.Execute("AUTOMATION " + std::to_string(p) + " PLAY");
            }
        // Past the start: the splash, the first layout and the prebuffering.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double cpu0 = program.CpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        const double cpu = program.CpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["seconds"] = wall;
    }
}

void BM_OnAirProgram_IdleCpu(benchmark::State& state) {
    RunCpu(state, false);
}
BENCHMARK(BM_OnAirProgram_IdleCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_OnAirProgram_PlayingCpu(benchmark::State& state) {
    RunCpu(state, true);
}
BENCHMARK(BM_OnAirProgram_PlayingCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The resident set of a process in kB (VmRSS), 0 once it is gone.
long ResidentOf(pid_t iPid) {
    std::ifstream status("/proc/" + std::to_string(iPid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void BM_OnAirProgram_Soak(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    constexpr double kItemSeconds = 7.5;
    for (auto _ : state) {
        TJackServer jack(2, kPeriod, kRate);
        if (!jack.Ready()) throw std::runtime_error("jackd -d dummy did not start");
        TXvfb x;
        const int port = FreePort();
        TTempFolder tones;
        // The server drops root for its own user, who has to reach its folder.
        std::filesystem::permissions(tones.Path(), std::filesystem::perms::all);
        std::unique_ptr<TIcecastServer> server;
        for (int attempt = 0; attempt < 5 && !server; ++attempt) {
            server = std::make_unique<TIcecastServer>(tones.Path() + "icecast", FreePort());
            if (!server->Start()) server.reset();
        }
        if (!server) {
            state.SkipWithError("Icecast did not start");
            return;
        }
        auto tone = [&](const std::string& iName, double iSeconds, float iValue) {
            const std::string name = tones.Path() + iName;
            TWaveWriter writer(name, TAudioFormat{kRate, 2}, TWaveSampleFormat::Float32);
            const int frames = static_cast<int>(iSeconds * kRate);
            std::vector<float> samples(static_cast<size_t>(frames) * 2, iValue);
            writer.Write(samples.data(), frames);
            writer.Close();
            return name;
        };
        const std::string a = tone("a.wav", kItemSeconds, 0.25f), b = tone("b.wav", kItemSeconds, 0.5f);
        std::vector<std::vector<TItemSpec>> playlists(1);
        const int items = static_cast<int>(minutes * 60 / kItemSeconds) + 20;
        for (int i = 0; i < items; ++i)
            playlists[0].push_back({i % 2 ? b : a, kItemSeconds, 0});
        TProgramSetup setup{1, 2, "BASSASIO:0:0", playlists, {}};
        // The system log goes to a file too, where the cart's starts are counted.
        const std::string logFile = tones.Path() + "system.log";
        const bool keepHistory = std::getenv("KORVANDI_PROGRAM_SOAK_KEEP_HISTORY") != nullptr;
        const int serverPort = server->Port();
        setup.Configure = [&](const std::string& iConfig) {
            std::ofstream(iConfig + "Korvandi.ini")
                << "[General]\nPlaylistCount=1\n[Playlist0]\nPlayerCount=2\n"
                << (keepHistory ? "CleanUpHistory=Off\n" : "") << "[SystemLogFile]\nFilename=" << logFile << "\n";
            WriteIcecastEncoder(iConfig, serverPort, "soak");
        };
        setup.Cart = {{tone("cart.wav", 2, 0.125f), 2, 0}};
        TProgramFolder folder(port, setup);
        TProgram program(folder, x, port);
        program.Execute("ENCODER CONNECT");
        program.Execute("AUTOMATION 1 ON");
        program.Execute("AUTOMATION 1 PLAY");
        // The listener, once the stream is there.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const std::string heard = tones.Path() + "heard";
        const pid_t listener = SpawnDyingWithCaller(
            {"curl", "-s", "-o", heard, "http://127.0.0.1:" + std::to_string(serverPort) + "/soak"});
        const auto begin = std::chrono::steady_clock::now();
        std::vector<long> rss;
        for (int second = 0; second < minutes * 60; second += 4) {
            program.Execute("CARTWALL 1 START");
            std::this_thread::sleep_until(begin + std::chrono::seconds(second + 4));
            if ((second + 4) % 60 == 0) {
                rss.push_back(ResidentOf(program.Pid()));
                std::fprintf(stderr, "minute %3zu: %ld kB\n", rss.size(), rss.back());
            }
        }
        if (rss.size() < 2 || rss.back() == 0) {
            state.SkipWithError("the program ended during the soak");
            return;
        }
        const std::string content = program.Get("/playlist/0/content");
        std::fprintf(stderr, "on air: %.300s\nplaylist: %zu bytes, begins %.300s\n",
                     program.Get("/status/onair").c_str(), content.size(), content.c_str());
        kill(listener, SIGKILL);
        waitpid(listener, nullptr, 0);
        std::error_code error;
        state.counters["stream_heard_kB"] = static_cast<double>(std::filesystem::file_size(heard, error) / 1024);
        int cartStarts = 0, itemStarts = 0;
        std::ifstream log(logFile);
        for (std::string line; std::getline(log, line);) {
            // What went wrong, and what the stream did.
            if (line.find("\tError\t") != std::string::npos || line.find("\tWarning\t") != std::string::npos ||
                line.find("Encoder") != std::string::npos)
                std::fprintf(stderr, "%s\n", line.c_str());
            if (line.find("Start: ") == std::string::npos) continue;
            if (line.find("cart.wav") != std::string::npos) ++cartStarts;
            else ++itemStarts;
        }
        state.counters["cart_starts"] = cartStarts;
        state.counters["item_starts"] = itemStarts;
        const size_t half = (rss.size() - 1) / 2;
        state.counters["rss_minute1_kB"] = static_cast<double>(rss.front());
        state.counters["rss_end_kB"] = static_cast<double>(rss.back());
        state.counters["growth_second_half_kB_per_min"] =
            static_cast<double>(rss.back() - rss[half]) / static_cast<double>(rss.size() - 1 - half);
    }
}
const bool kSoakRegistered = [] {
    if (const char* minutes = std::getenv("KORVANDI_PROGRAM_SOAK"))
        benchmark::RegisterBenchmark("BM_OnAirProgram_Soak", BM_OnAirProgram_Soak)
            ->Arg(std::max(2, std::atoi(minutes)))
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    return true;
}();

} // namespace
