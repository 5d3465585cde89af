// The REST remote's HTTP layer against nginx under wrk: both answer GET /one
// with the same 1-byte body on kept connections, both pinned to the same N
// cores (the last N the benchmark may use), wrk on the others. Each case
// (N = 1 or 2 cores, 16 or 64 connections) runs both several rounds in turn
// and reports the medians: requests per second, the 99th percentile of the
// request time, our share of nginx's requests per second, and the processor
// time each server spent per request (less swayed by a loaded machine); the
// machine's load at each round goes to standard error with the round's
// figures.
// nginx runs with one worker per core. Needs wrk and nginx on the PATH; run
// it on a few cores (taskset -c 2-7), Release.
// Measured (taskset -c 2-7, Release, a shared 8-core machine at a load of
// 4-6, medians of 5 rounds of 3 s), ours / nginx requests per second, ratio,
// p99: 1 core, 16 connections 116k / 102k, 1.15, 0.19 / 0.25 ms; 1 core, 64
// connections 143k / 101k, 1.43, 0.78 / 1.04 ms; 2 cores, 16 connections
// 160k / 188k, 0.85, 3.6 / 1.0 ms; 2 cores, 64 connections 158k / 165k,
// 0.93, 0.64 / 0.80 ms. Before (one listener thread reading every head, the
// pool at nice 19): 0.27-0.49 of nginx on two cores, p99 34-40 ms.

#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "remote/rest/http_server.h"
#include "support/child_process.h"
#include "support/free_port.h"

namespace {

using namespace korvandi;

constexpr int kRounds = 5;
constexpr int kRoundSeconds = 3;

// The server's cores (the last iCount of the benchmark's) and wrk's (the rest).
struct TWrkCores {
    explicit TWrkCores(int iCount) {
        cpu_set_t all;
        CPU_ZERO(&all);
        sched_getaffinity(0, sizeof(all), &all);
        std::vector<int> cpus;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
        CPU_ZERO(&Server);
        const size_t split = cpus.size() > static_cast<size_t>(iCount) ? cpus.size() - iCount : 0;
        for (size_t i = 0; i < cpus.size(); ++i) {
            std::string& list = i >= split ? ServerList : ClientList;
            list += (list.empty() ? "" : ",") + std::to_string(cpus[i]);
            if (i >= split) CPU_SET(cpus[i], &Server);
        }
        if (ClientList.empty()) ClientList = ServerList;
        ClientCount = static_cast<int>(split);
    }
    cpu_set_t Server;
    std::string ServerList;
    std::string ClientList;
    int ClientCount = 0;
};

// Our HTTP layer answering every request with one byte, its threads on the
// server's cores: threads inherit their maker's cores.
std::unique_ptr<THTTPServer> OurServer(const TWrkCores& iCores) {
    THTTPServer::THandler handler;
    handler.Delay = [](const THTTPRequest&) {
        return std::optional<THTTPServer::TClock::time_point>(THTTPServer::TClock::now());
    };
    handler.Admit = [](const THTTPRequest&, THTTPAnswer&) { return true; };
    handler.Serve = [](const THTTPRequest&) {
        THTTPAnswer answer;
        answer.ContentType = "text/plain";
        answer.Body = "x";
        return answer;
    };
    cpu_set_t before;
    sched_getaffinity(0, sizeof(before), &before);
    sched_setaffinity(0, sizeof(iCores.Server), &iCores.Server);
    auto server = std::make_unique<THTTPServer>("127.0.0.1", 0, std::move(handler));
    sched_setaffinity(0, sizeof(before), &before);
    return server;
}

// User and system time of a process from /proc.
double ProcessCpuSeconds(pid_t iProcess) {
    std::ifstream file("/proc/" + std::to_string(iProcess) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis; utime and stime
    // are the 12th and 13th of them.
    std::istringstream fields(text.substr(std::min(text.rfind(')') + 2, text.size())));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double OwnCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// nginx with one worker per server core serving the same byte as a file.
class TNginx {
public:
    TNginx(const TWrkCores& iCores, int iWorkers) {
        std::filesystem::create_directories(fFolder);
        std::ofstream(fFolder / "one", std::ios::binary) << "x";
        fPort = test::FreePort();
        const std::string folder = fFolder.string();
        std::ofstream(fFolder / "nginx.conf")
            << "daemon off; master_process on; worker_processes " << iWorkers << ";\n"
            << "pid " << folder << "/nginx.pid; error_log /dev/null;\n"
            << "events { worker_connections 1024; }\n"
            << "http { access_log off; keepalive_requests 1000000; default_type text/plain;\n"
            << "  client_body_temp_path " << folder << "/body; proxy_temp_path " << folder << "/proxy;\n"
            << "  fastcgi_temp_path " << folder << "/fastcgi; uwsgi_temp_path " << folder << "/uwsgi;\n"
            << "  scgi_temp_path " << folder << "/scgi;\n"
            << "  server { listen 127.0.0.1:" << fPort << "; root " << folder << "; } }\n";
        fChild = test::SpawnDyingWithCaller(
            {"taskset", "-c", iCores.ServerList, "nginx", "-p", folder, "-c", folder + "/nginx.conf"});
    }
    ~TNginx() {
        if (fChild > 0) {
            kill(fChild, SIGTERM);
            waitpid(fChild, nullptr, 0);
        }
        std::filesystem::remove_all(fFolder);
    }
    TNginx(const TNginx&) = delete;
    TNginx& operator=(const TNginx&) = delete;

    bool Started() const { return fChild > 0; }
    int Port() const { return fPort; }
    // Processor seconds of the master and its workers so far.
    double CpuSeconds() const {
        double seconds = ProcessCpuSeconds(fChild);
        std::ifstream children("/proc/" + std::to_string(fChild) + "/task/" + std::to_string(fChild) + "/children");
        for (pid_t child = 0; children >> child;)
            seconds += ProcessCpuSeconds(child);
        return seconds;
    }

private:
    const std::filesystem::path fFolder =
        std::filesystem::temp_directory_path() / ("korvandi-wrk-nginx-" + std::to_string(getpid()));
    int fPort = 0;
    pid_t fChild = -1;
};

struct TWrkRun {
    double Requests = 0;
    double RequestsPerSecond = 0;
    double P99Ms = 0;
    long Errors = 0;
};

// "1.23ms", "456.00us", "1.02s" in milliseconds.
double Milliseconds(const std::string& iText) {
    const double value = std::stod(iText);
    if (iText.ends_with("us")) return value / 1000;
    if (iText.ends_with("ms")) return value;
    if (iText.ends_with("s")) return value * 1000;
    return value;
}

std::optional<TWrkRun> RunWrk(const TWrkCores& iCores, int iPort, int iConnections, int iSeconds) {
    const int threads = std::clamp(iCores.ClientCount, 1, 4);
    const std::string command = "taskset -c " + iCores.ClientList + " wrk -t" + std::to_string(threads) +
                                " -c" + std::to_string(iConnections) + " -d" + std::to_string(iSeconds) +
                                "s --latency http://127.0.0.1:" + std::to_string(iPort) + "/one 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string output;
    char chunk[4096];
    while (const size_t read = fread(chunk, 1, sizeof(chunk), pipe))
        output.append(chunk, read);
    if (pclose(pipe) != 0) return std::nullopt;
    TWrkRun run;
    bool rate = false, p99 = false;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (second == "requests") {
            run.Requests = std::stod(first);
        } else if (first == "Requests/sec:") {
            run.RequestsPerSecond = std::stod(second);
            rate = true;
        } else if (first == "99%") {
            run.P99Ms = Milliseconds(second);
            p99 = true;
        } else if (first == "Non-2xx" || first == "Socket") {
            run.Errors += 1;
        }
    }
    if (!rate || !p99) return std::nullopt;
    return run;
}

double Load() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

double Median(std::vector<double> iValues) {
    std::sort(iValues.begin(), iValues.end());
    return iValues.empty() ? 0 : iValues[iValues.size() / 2];
}

// Arguments: server cores, connections.
void BM_HTTP_Wrk_OursAgainstNginx(benchmark::State& state) {
    const int cores = static_cast<int>(state.range(0));
    const int connections = static_cast<int>(state.range(1));
    const TWrkCores pinned(cores);
    const std::unique_ptr<THTTPServer> ours = OurServer(pinned);
    TNginx nginx(pinned, cores);
    if (!nginx.Started()) {
        state.SkipWithError("nginx did not start");
        return;
    }
    // nginx takes a moment to listen.
    for (int attempt = 0; attempt < 100 && !RunWrk(pinned, nginx.Port(), 1, 1); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<double> ourRates, nginxRates, ourP99s, nginxP99s, ratios, loads, ourCpuUs, nginxCpuUs;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const double load = Load();
            // Who goes first changes each round.
            std::optional<TWrkRun> mine, theirs;
            double ourCpu = 0, nginxCpu = 0;
            const auto runOurs = [&] {
                const double start = OwnCpuSeconds();
                mine = RunWrk(pinned, ours->Port(), connections, kRoundSeconds);
                ourCpu = OwnCpuSeconds() - start;
            };
            const auto runNginx = [&] {
                const double start = nginx.CpuSeconds();
                theirs = RunWrk(pinned, nginx.Port(), connections, kRoundSeconds);
                nginxCpu = nginx.CpuSeconds() - start;
            };
            if (round % 2 == 0) {
                runOurs();
                runNginx();
            } else {
                runNginx();
                runOurs();
            }
            if (!mine || !theirs || mine->Errors || theirs->Errors) {
                state.SkipWithError("wrk failed or saw errors");
                return;
            }
            ourRates.push_back(mine->RequestsPerSecond);
            nginxRates.push_back(theirs->RequestsPerSecond);
            ourP99s.push_back(mine->P99Ms);
            nginxP99s.push_back(theirs->P99Ms);
            ratios.push_back(mine->RequestsPerSecond / theirs->RequestsPerSecond);
            loads.push_back(load);
            ourCpuUs.push_back(ourCpu * 1e6 / std::max(mine->Requests, 1.0));
            nginxCpuUs.push_back(nginxCpu * 1e6 / std::max(theirs->Requests, 1.0));
            std::fprintf(stderr,
                         "cores %d, %d connections, round %d, load %.1f: ours %.0f req/s p99 %.2f ms %.1f us cpu/req, "
                         "nginx %.0f req/s p99 %.2f ms %.1f us cpu/req, ratio %.2f\n",
                         cores, connections, round, load, mine->RequestsPerSecond, mine->P99Ms, ourCpuUs.back(),
                         theirs->RequestsPerSecond, theirs->P99Ms, nginxCpuUs.back(), ratios.back());
        }
    }
    state.counters["ours_rps"] = Median(ourRates);
    state.counters["nginx_rps"] = Median(nginxRates);
    state.counters["ratio"] = Median(ratios);
    state.counters["ours_p99_ms"] = Median(ourP99s);
    state.counters["nginx_p99_ms"] = Median(nginxP99s);
    state.counters["load"] = Median(loads);
    state.counters["ours_cpu_us_per_request"] = Median(ourCpuUs);
    state.counters["nginx_cpu_us_per_request"] = Median(nginxCpuUs);
}
BENCHMARK(BM_HTTP_Wrk_OursAgainstNginx)
    ->ArgsProduct({{1, 2}, {16, 64}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
