// CPU time of the `korvandi` executable as a station runs it: on an X server
// (Xvfb, started here) on the null output (no sound card and no JACK server,
// so the program plays to its own clocked null device), four playlists of four
// players, twenty items of a four-minute MP3 (five per playlist). Each figure
// is the user + system time of the process over 60 s of wall time after a
// start of 5 s, in percent of one core. The busiest threads of the run go to
// standard error.
//
// BM_ProgramCpu_Idle: nothing plays. Target: at most 1 %.
// BM_ProgramCpu_AutomationPlaying: automation plays the first playlist.
// Target: at most 3 %. Both report the main (GUI) thread's share apart.
// BM_ProgramCpu_StreamingMP3: the first playlist plays on the encoder, which
// streams one 128 kbit/s MP3 (lame) to a real Icecast on loopback; the
// program's and its encoder child's time together, beside what ffmpeg
// (decoding the same MP3, encoding with libmp3lame at 128 kbit/s, -re) and
// Liquidsoap (the same, when installed) spend streaming it to the same server
// in the same seconds, each as CPU seconds per stream-hour. Target: the
// program with its child at most the lower of the two (program_per_ffmpeg at
// most 1). It is measured twice: with the window on the screen, then with the
// program's windows unmapped as a window manager does when it minimises them;
// the main thread's share of each apart (targets: 0.3 % of a core shown,
// 0.1 % hidden).

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "four_minute_mp3.h"
#include "program_rig.h"
#include "streaming/icecast_server.h"

namespace {

using namespace korvandi;
using namespace korvandi::bench;

constexpr int kSeconds = 60;
constexpr int kSettleSeconds = 5;
constexpr const char* kMount = "program";

std::vector<std::vector<TItemSpec>> TwentyItems() {
    std::vector<std::vector<TItemSpec>> items(4);
    for (auto& playlist : items)
        for (int i = 0; i < 5; ++i)
            playlist.push_back({FourMinuteMP3(), kMP3Seconds, 0});
    return items;
}

// CPU time per thread name of a process so far.
std::map<std::string, double> ThreadCpuSeconds(pid_t iPid) {
    std::map<std::string, double> threads;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(iPid) + "/task", error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        threads[name] += StatCpuSeconds((task.path() / "stat").string());
    }
    return threads;
}

// Writes the threads that used the most time between two readings.
void ReportThreads(const std::string& iRun, const std::map<std::string, double>& iBefore,
                   const std::map<std::string, double>& iAfter, double iWall) {
    std::vector<std::pair<double, std::string>> used;
    for (const auto& [name, seconds] : iAfter) {
        const auto before = iBefore.find(name);
        used.emplace_back(seconds - (before == iBefore.end() ? 0.0 : before->second), name);
    }
    std::sort(used.rbegin(), used.rend());
    std::fprintf(stderr, "%s, threads by CPU (%% of one core):", iRun.c_str());
    for (size_t i = 0; i < std::min<size_t>(used.size(), 8); ++i)
        std::fprintf(stderr, " %s %.2f;", used[i].second.c_str(), 100.0 * used[i].first / iWall);
    std::fprintf(stderr, "\n");
}

// Process time of iPid and of its children over iSeconds of wall time, in
// seconds per second; of the process's main (GUI) thread apart.
struct TCpuShare {
    double Program = 0;
    double Children = 0;
    double MainThread = 0;
};

// The main thread's time so far: its task has the process's id. Read in
// nanoseconds from the scheduler's figures: the clock ticks of /proc/.../stat
// (10 ms) are a sixth of the target's whole budget over a minute.
double MainThreadCpuSeconds(pid_t iPid) {
    const std::string task = "/proc/" + std::to_string(iPid) + "/task/" + std::to_string(iPid);
    std::ifstream schedstat(task + "/schedstat");
    if (double nanoseconds = 0; schedstat >> nanoseconds) return nanoseconds / 1e9;
    return StatCpuSeconds(task + "/stat");
}

// Takes the program's windows off the screen as a window manager does when it
// minimises them (it unmaps them); answers the windows taken off.
std::vector<std::string> HideWindows(pid_t iPid) {
    std::vector<std::string> windows;
    const std::string search = "xdotool search --onlyvisible --pid " + std::to_string(iPid) + " 2>/dev/null";
    FILE* pipe = popen(search.c_str(), "r");
    if (!pipe) return windows;
    char line[64];
    while (std::fgets(line, sizeof line, pipe))
        windows.emplace_back(line, std::strcspn(line, "\n"));
    pclose(pipe);
    for (const std::string& window : windows)
        std::system(("xdotool windowunmap --sync " + window + " >/dev/null 2>&1").c_str());
    return windows;
}

// What a process has used so far: its own time, its children's, its main
// thread's and each thread's by name.
struct TCpuReading {
    double Program = 0;
    double Children = 0;
    double MainThread = 0;
    std::map<std::string, double> Threads;
};

TCpuReading ReadCpu(pid_t iPid) {
    TCpuReading reading;
    reading.Threads = ThreadCpuSeconds(iPid);
    reading.Program = ProcessCpuSeconds(iPid);
    for (pid_t child : ChildrenOf(iPid))
        reading.Children += ProcessCpuSeconds(child);
    reading.MainThread = MainThreadCpuSeconds(iPid);
    return reading;
}

// The shares of the processes (id and name of the run) over the same
// kSeconds of wall time, in their order: a figure compared with another
// measured in the same seconds is not moved by what the machine did between.
std::vector<TCpuShare> MeasureCpu(const std::vector<std::pair<pid_t, std::string>>& iProcesses) {
    std::vector<TCpuReading> before;
    for (const auto& process : iProcesses)
        before.push_back(ReadCpu(process.first));
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    std::vector<TCpuReading> after;
    for (const auto& process : iProcesses)
        after.push_back(ReadCpu(process.first));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::vector<TCpuShare> shares;
    for (size_t i = 0; i < iProcesses.size(); ++i) {
        ReportThreads(iProcesses[i].second, before[i].Threads, after[i].Threads, wall);
        shares.push_back({(after[i].Program - before[i].Program) / wall,
                          (after[i].Children - before[i].Children) / wall,
                          (after[i].MainThread - before[i].MainThread) / wall});
    }
    return shares;
}

TCpuShare MeasureCpu(pid_t iPid, const std::string& iRun) {
    return MeasureCpu({{iPid, iRun}}).front();
}

void RunNullOutput(benchmark::State& state, bool iPlaying) {
    for (auto _ : state) {
        TXvfb x;
        const int port = FreePort();
        TProgramFolder folder(port, {4, 4, "", TwentyItems(), {}});
        TProgram program(folder, x, port);
        if (iPlaying) {
            program.Execute("AUTOMATION 1 ON");
            program.Execute("AUTOMATION 1 PLAY");
        }
        // Past the start: the splash, the first layout and the prebuffering.
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        const TCpuShare share = MeasureCpu(program.Pid(), iPlaying ? "playing" : "idle");
        std::fprintf(stderr, "on air: %.300s\n", program.Get("/status/onair").c_str());
        state.counters["cpu_percent"] = 100.0 * share.Program;
        state.counters["main_thread_cpu_percent"] = 100.0 * share.MainThread;
    }
}

void BM_ProgramCpu_Idle(benchmark::State& state) {
    RunNullOutput(state, false);
}
BENCHMARK(BM_ProgramCpu_Idle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ProgramCpu_AutomationPlaying(benchmark::State& state) {
    RunNullOutput(state, true);
}
BENCHMARK(BM_ProgramCpu_AutomationPlaying)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A reference streamer, started for the run and stopped (with its children)
// when it ends; Pid() is -1 when it could not start.
class TReference {
public:
    TReference(const std::vector<std::string>& iCommand, std::string iName) : fName(std::move(iName)) {
        if (test::Spawn(iCommand, &fPid) != 0) fPid = -1;
    }
    ~TReference() {
        if (fPid <= 0) return;
        kill(fPid, SIGTERM);
        int status = 0;
        waitpid(fPid, &status, 0);
    }
    pid_t Pid() const { return fPid; }
    const std::string& Name() const { return fName; }

private:
    pid_t fPid = -1;
    std::string fName;
};

bool OnPath(const std::string& iProgram) {
    return std::system(("command -v " + iProgram + " >/dev/null 2>&1").c_str()) == 0;
}

void BM_ProgramCpu_StreamingMP3(benchmark::State& state) {
    for (auto _ : state) {
        test::TTempFolder folder;
        // The server drops root for its own user, who has to reach its folder.
        std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
        std::unique_ptr<test::TIcecastServer> server;
        for (int attempt = 0; attempt < 5 && !server; ++attempt) {
            server = std::make_unique<test::TIcecastServer>(folder.Path() + "icecast", FreePort());
            if (!server->Start()) server.reset();
        }
        if (!server) {
            state.SkipWithError("Icecast did not start");
            return;
        }
        const int serverPort = server->Port();
        const std::string mp3 = FourMinuteMP3();

        TXvfb x;
        const int port = FreePort();
        TProgramSetup setup{4, 4, "Encoder", TwentyItems(), {}};
        setup.Configure = [&](const std::string& iConfig) {
            WriteIcecastEncoder(iConfig, serverPort, kMount, "jointstereo");
        };
        TProgramFolder programFolder(port, setup);
        const std::string target = "icecast://source:" + std::string(test::TIcecastServer::kSourcePassword) +
                                   "@127.0.0.1:" + std::to_string(serverPort) + "/";
        // The reference streamers run in the same seconds as the program, each
        // to its own mount of the same server.
        std::vector<std::unique_ptr<TReference>> references;
        if (OnPath("ffmpeg"))
            references.push_back(std::make_unique<TReference>(
                std::vector<std::string>{"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-i", mp3, "-c:a",
                                         "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3",
                                         target + "ffmpeg"},
                "ffmpeg"));
        if (OnPath("liquidsoap")) {
            const std::string script =
                "settings.log.stdout.set(false)\nsettings.log.file.set(false)\n"
                "settings.init.allow_root.set(true)\n"
                "output.icecast(%mp3(bitrate=128), host=\"127.0.0.1\", port=" +
                std::to_string(serverPort) + ", password=\"" + test::TIcecastServer::kSourcePassword +
                "\", mount=\"liquidsoap\", fallible=true, single(\"" + mp3 + "\"))\n";
            const std::string file = folder.Path() + "stream.liq";
            std::ofstream(file) << script;
            references.push_back(std::make_unique<TReference>(std::vector<std::string>{"liquidsoap", file},
                                                              "liquidsoap"));
        }
        TCpuShare program;
        TCpuShare hidden;
        std::map<std::string, double> referenceShown;
        std::map<std::string, double> referenceHidden;
        {
            TProgram korvandi(programFolder, x, port);
            korvandi.Execute("ENCODER CONNECT");
            korvandi.Execute("AUTOMATION 1 ON");
            korvandi.Execute("AUTOMATION 1 PLAY");
            std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
            if (ChildrenOf(korvandi.Pid()).empty()) {
                state.SkipWithError("the program started no encoder");
                return;
            }
            // The program and the references that run, measured together.
            const auto measure = [&](const std::string& iRun, TCpuShare& oProgram,
                                     std::map<std::string, double>& oReferences) {
                std::vector<std::pair<pid_t, std::string>> processes{{korvandi.Pid(), iRun}};
                for (const auto& reference : references)
                    if (reference->Pid() > 0 && waitpid(reference->Pid(), nullptr, WNOHANG) == 0)
                        processes.emplace_back(reference->Pid(), reference->Name() + ", " + iRun);
                const std::vector<TCpuShare> shares = MeasureCpu(processes);
                oProgram = shares[0];
                for (size_t i = 1; i < shares.size(); ++i)
                    oReferences[processes[i].second.substr(0, processes[i].second.find(','))] =
                        shares[i].Program + shares[i].Children;
            };
            measure("streaming", program, referenceShown);
            std::fprintf(stderr, "on air: %.300s\n", korvandi.Get("/status/onair").c_str());
            // The same with the windows off the screen (minimised); xdotool finds them.
            if (!HideWindows(korvandi.Pid()).empty()) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                measure("streaming, windows hidden", hidden, referenceHidden);
                std::fprintf(stderr, "on air: %.300s\n", korvandi.Get("/status/onair").c_str());
            } else {
                std::fprintf(stderr, "the program's windows were not found: no figures hidden\n");
                hidden = {-1, 0, -1};
            }
        }
        references.clear();
        const auto reference = [](const std::map<std::string, double>& iShares, const std::string& iName) {
            const auto found = iShares.find(iName);
            return found == iShares.end() ? 0.0 : found->second;
        };
        constexpr double kHour = 3600;
        const double shown = program.Program + program.Children;
        const double ffmpeg = reference(referenceShown, "ffmpeg");
        state.counters["program_s_per_hour"] = kHour * program.Program;
        state.counters["encoder_child_s_per_hour"] = kHour * program.Children;
        state.counters["program_and_child_s_per_hour"] = kHour * shown;
        state.counters["main_thread_pct"] = 100 * program.MainThread;
        state.counters["ffmpeg_s_per_hour"] = kHour * ffmpeg;
        state.counters["liquidsoap_s_per_hour"] = kHour * reference(referenceShown, "liquidsoap");
        state.counters["program_per_ffmpeg"] = ffmpeg > 0 ? shown / ffmpeg : 0;
        state.counters["hidden_program_and_child_s_per_hour"] = kHour * (hidden.Program + hidden.Children);
        state.counters["hidden_main_thread_pct"] = 100 * hidden.MainThread;
        state.counters["hidden_ffmpeg_s_per_hour"] = kHour * reference(referenceHidden, "ffmpeg");
    }
}
BENCHMARK(BM_ProgramCpu_StreamingMP3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
