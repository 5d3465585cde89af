// The REST server under load, over loopback: GET /status/onair with Basic
// credentials on 1, 16 and 64 keep-alive connections and with a new
// connection per request, the JSON of a 500-item on-air playlist (with the
// longest wait of the playlist's own writer meanwhile), the time from POST
// /execute to the "EXECUTE" a default-queue observer handles, and how late a
// render-like thread wakes with and without that load.
// For the status load every thread of the server's instance runs on one core,
// the last the benchmark may use, and the clients on the others; the same
// clients then ask Python's http.server (HTTP/1.1, kept connections) and
// nginx, when installed, for the same answer as a file, each whole process
// pinned to that core with taskset. Run it on a few quiet cores
// (taskset -c 4-7).
// Measured in one run (taskset -c 4-7, Release, a shared 8-core machine at a
// load of about 20, nginx not installed), requests per second at 1 / 16 / 64
// kept connections: ours 485 / 10,588 / 15,019 (median 0.23 / 0.38 / 1.7 ms,
// p99 24 / 13 / 16 ms), before the thread pool 229 / 704 / 769; Python's
// http.server 20 / 320 / 1,045 (it writes head and body apart, so each answer
// waits for the client's delayed acknowledgement: median 48 ms).

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "percentiles.h"
#include "remote/rest/rest_routes.h"
#include "remote/rest/rest_server.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/long_run_rig.h"

namespace {

using namespace korvandi;
using korvandi::test::longrun::TLongRunRig;

size_t Discard(char*, size_t iSize, size_t iCount, void* iBody) {
    static_cast<std::string*>(iBody)->append(iSize * iCount, ' ');
    return iSize * iCount;
}

// Answers GET "/bench/playlist" with the rig's playlist in JSON.
class TBenchPlaylistRESTPlugin final : public TBaseRESTPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TBenchPlaylistRESTPlugin(const TCreateArgs& iArgs) : TBaseRESTPlugin(iArgs) {}
    static inline IActivePlaylist* sPlaylist = nullptr;

protected:
    void DoHandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override {
        if (iRequest.Path == "/bench/playlist") SetResponseJSON(ioResponse, PlaylistToJSON(*sPlaylist));
    }
};
const TClassInfo TBenchPlaylistRESTPlugin::ClassInfo =
    TBaseRESTPlugin::PluginClassInfo<TBenchPlaylistRESTPlugin>("TBenchPlaylistRESTPlugin", "Bench");

// A rig with a REST remote on a free loopback port, its routes and an
// observer of the remote controller.
struct TServerRig {
    explicit TServerRig(int iItems = 0) : Rig(10) {
        IFactory& factory = *Rig.RigInstance().GetFactory();
        for (const TClassInfo* info :
             {&TExecuteCommandRESTPlugin::ClassInfo, &TGeneralReadRESTPlugin::ClassInfo,
              &TBenchPlaylistRESTPlugin::ClassInfo})
            factory.RegisterClass(IRESTPlugin::IID, info->GetFactoryClass(), 0);
        if (iItems > 0) {
            TUpdateBracket bracket(Rig.Control());
            for (int i = 0; i < iItems; ++i)
                Rig.Control().Add(Rig.Silence("Item " + std::to_string(i), 180));
        }
        TBenchPlaylistRESTPlugin::sPlaylist = &Rig.Control();
        Remote = CreateObject<TRESTRemote>(Rig.Instance());
        Remote->SetBindAddress("127.0.0.1");
        Remote->SetPort(0);
        Remote->GetUsers()->Add("bench=" + RESTPasswordHash("bench", "pw"));
        Remote->SetActive(true);
    }
    ~TServerRig() {
        Remote->SetActive(false);
        Remote.Reset();
        Rig.Close();
    }
    std::string URL(const std::string& iPath) const {
        return "http://127.0.0.1:" + std::to_string(Remote->GetListeningPort()) + iPath;
    }
    TLongRunRig Rig;
    TRef<TRESTRemote> Remote;
};

CURL* NewHandle(const std::string& iURL, std::string& oBody) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, iURL.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_USERPWD, "bench:pw");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &oBody);
    return curl;
}

// The cores the benchmark may use: the server's (the last) and the clients'.
struct TCores {
    TCores() {
        cpu_set_t all;
        CPU_ZERO(&all);
        sched_getaffinity(0, sizeof(all), &all);
        CPU_ZERO(&Clients);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) Server = cpu;
        for (int cpu = 0; cpu < Server; ++cpu)
            if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &Clients);
        if (CPU_COUNT(&Clients) == 0) CPU_SET(Server, &Clients);
    }
    int Server = 0;
    cpu_set_t Clients;
};

const TCores& Cores() {
    static const TCores cores;
    return cores;
}

// A server rig whose threads all run on the server's core: threads inherit
// their maker's cores, so every thread the instance starts stays there.
std::unique_ptr<TServerRig> PinnedServer() {
    cpu_set_t before, server;
    sched_getaffinity(0, sizeof(before), &before);
    CPU_ZERO(&server);
    CPU_SET(Cores().Server, &server);
    sched_setaffinity(0, sizeof(server), &server);
    auto rig = std::make_unique<TServerRig>();
    sched_setaffinity(0, sizeof(before), &before);
    return rig;
}

struct TLoadResult {
    std::vector<double> Samples;
    int Failures = 0;
};

// iConnections threads on the clients' cores each make iRequests GETs of
// iURL, on one kept connection each or a new one per request.
TLoadResult Load(const std::string& iURL, int iConnections, int iRequests, bool iKeepAlive) {
    std::vector<std::vector<double>> perThread(static_cast<size_t>(iConnections));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < iConnections; ++t)
        threads.emplace_back([&, t] {
            sched_setaffinity(0, sizeof(cpu_set_t), &Cores().Clients);
            // The load runs at the server's priority.
            setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
            std::string body;
            CURL* curl = NewHandle(iURL, body);
            for (int i = 0; i < iRequests; ++i) {
                if (!iKeepAlive && i > 0) {
                    curl_easy_cleanup(curl);
                    curl = NewHandle(iURL, body);
                }
                body.clear();
                const auto start = std::chrono::steady_clock::now();
                long code = 0;
                if (curl_easy_perform(curl) != CURLE_OK) ++failures;
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
                if (code != 200) ++failures;
                perThread[static_cast<size_t>(t)].push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                        .count());
            }
            curl_easy_cleanup(curl);
        });
    for (std::thread& thread : threads)
        thread.join();
    TLoadResult result;
    result.Failures = failures;
    for (const auto& list : perThread)
        result.Samples.insert(result.Samples.end(), list.begin(), list.end());
    return result;
}

// The load once per iteration: requests per second and the spread of the
// requests' times.
void MeasureLoad(benchmark::State& state, const std::string& iURL, int iConnections, int iRequests,
                 bool iKeepAlive) {
    std::vector<double> samples;
    int64_t total = 0;
    for (auto _ : state) {
        TLoadResult result = Load(iURL, iConnections, iRequests, iKeepAlive);
        if (result.Failures > 0) state.SkipWithError("a request failed");
        samples.insert(samples.end(), result.Samples.begin(), result.Samples.end());
        total += static_cast<int64_t>(iConnections) * iRequests;
    }
    state.SetItemsProcessed(total);
    bench::ReportPercentiles(state, "", samples);
}

void GetLoad(benchmark::State& state, const std::string& iPath, int iConnections, int iRequests,
             bool iKeepAlive, int iItems = 0, const std::function<void(IActivePlaylist*)>& iStarted = {}) {
    TServerRig server(iItems);
    if (iStarted) iStarted(&server.Rig.Control());
    MeasureLoad(state, server.URL(iPath), iConnections, iRequests, iKeepAlive);
    if (iStarted) iStarted(nullptr);
}

// 2,000 requests on one connection, 16,000 in all on more.
int RequestsPerClient(int iClients) {
    return iClients == 1 ? 2000 : 16000 / iClients;
}

// 1, 16 and 64 clients, three runs each.
void KeepAliveRuns(benchmark::internal::Benchmark* ioBenchmark) {
    ioBenchmark->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

void BM_REST_OnAir_KeepAlive(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    const std::unique_ptr<TServerRig> server = PinnedServer();
    MeasureLoad(state, server->URL("/status/onair"), clients, RequestsPerClient(clients), true);
}
BENCHMARK(BM_REST_OnAir_KeepAlive)->Apply(KeepAliveRuns);

void BM_REST_OnAir_NewConnectionEach(benchmark::State& state) {
    const std::unique_ptr<TServerRig> server = PinnedServer();
    MeasureLoad(state, server->URL("/status/onair"), 16, 300, false);
}
BENCHMARK(BM_REST_OnAir_NewConnectionEach)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A peer program on the server's core, serving our /status/onair answer as a
// file; stopped when it goes.
class TPeerServer {
public:
    // iCommand: the program's command line for the folder it serves and its port.
    using TCommand = std::function<std::vector<std::string>(const std::string&, int)>;

    explicit TPeerServer(const TCommand& iCommand) {
        {
            const std::unique_ptr<TServerRig> server = PinnedServer();
            std::string body;
            CURL* curl = NewHandle(server->URL("/status/onair"), body);
            curl_easy_perform(curl);
            curl_easy_cleanup(curl);
            std::filesystem::create_directories(fFolder / "status");
            std::ofstream(fFolder / "status" / "onair", std::ios::binary) << body;
        }
        fPort = test::FreePort();
        std::vector<std::string> command = {"taskset", "-c", std::to_string(Cores().Server)};
        for (std::string& word : iCommand(fFolder.string(), fPort))
            command.push_back(std::move(word));
        if (test::Spawn(command, &fChild) != 0) return;
        // A real process: ask until it answers, for 10 s at most.
        std::string body;
        CURL* curl = NewHandle(URL(), body);
        for (int attempt = 0; attempt < 200 && !fReady; ++attempt) {
            long code = 0;
            fReady = curl_easy_perform(curl) == CURLE_OK &&
                     curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code == 200;
            if (!fReady) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        curl_easy_cleanup(curl);
    }
    ~TPeerServer() {
        if (fChild > 0) {
            kill(fChild, SIGTERM);
            waitpid(fChild, nullptr, 0);
        }
        std::filesystem::remove_all(fFolder);
    }
    TPeerServer(const TPeerServer&) = delete;
    TPeerServer& operator=(const TPeerServer&) = delete;

    bool Ready() const { return fReady; }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(fPort) + "/status/onair"; }

private:
    const std::filesystem::path fFolder =
        std::filesystem::temp_directory_path() / ("korvandi-rest-peer-" + std::to_string(getpid()));
    int fPort = 0;
    pid_t fChild = -1;
    bool fReady = false;
};

void PeerLoad(benchmark::State& state, const std::string& iProgram, const TPeerServer::TCommand& iCommand) {
    const int clients = static_cast<int>(state.range(0));
    TPeerServer peer(iCommand);
    if (!peer.Ready()) {
        state.SkipWithError((iProgram + " is not installed or did not start").c_str());
        return;
    }
    MeasureLoad(state, peer.URL(), clients, RequestsPerClient(clients), true);
}

void BM_REST_OnAir_KeepAlive_PythonHTTPServer(benchmark::State& state) {
    PeerLoad(state, "python3", [](const std::string& iFolder, int iPort) {
        return std::vector<std::string>{
            "python3", "-m",        "http.server", "--protocol", "HTTP/1.1",
            "--bind",  "127.0.0.1", "--directory", iFolder,      std::to_string(iPort)};
    });
}
BENCHMARK(BM_REST_OnAir_KeepAlive_PythonHTTPServer)->Apply(KeepAliveRuns);

// One process without a master, as a comparison on one core asks.
void BM_REST_OnAir_KeepAlive_Nginx(benchmark::State& state) {
    PeerLoad(state, "nginx", [](const std::string& iFolder, int iPort) {
        const std::string config = iFolder + "/nginx.conf";
        std::ofstream(config) << "daemon off; master_process off; worker_processes 1;\n"
                              << "pid " << iFolder << "/nginx.pid; error_log /dev/null;\n"
                              << "events { worker_connections 1024; }\n"
                              << "http { access_log off; keepalive_requests 1000000;\n"
                              << "  server { listen 127.0.0.1:" << iPort << "; root " << iFolder
                              << "; default_type application/json; } }\n";
        return std::vector<std::string>{"nginx", "-p", iFolder, "-c", config};
    });
}
BENCHMARK(BM_REST_OnAir_KeepAlive_Nginx)->Apply(KeepAliveRuns);

// Also the longest the playlist's writer (what the engine does when an item
// starts) waits for its lock while the answers are rendered.
void BM_REST_Playlist500_JSON(benchmark::State& state) {
    std::atomic<bool> stop{false};
    std::atomic<IActivePlaylist*> playlist{nullptr};
    double longest = 0;
    std::thread writer([&] {
        while (!stop.load()) {
            if (IActivePlaylist* list = playlist.load()) {
                const auto start = std::chrono::steady_clock::now();
                list->BeginUpdate();
                const double waited =
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                        .count();
                list->EndUpdate();
                longest = std::max(longest, waited);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Called with the rig's playlist, and with none before the rig goes.
    GetLoad(state, "/bench/playlist", 4, 100, true, 500, [&](IActivePlaylist* iList) {
        playlist = iList;
        if (!iList) {
            stop = true;
            writer.join();
        }
    });
    state.counters["writer_longest_wait_us"] = longest;
}
BENCHMARK(BM_REST_Playlist500_JSON)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// From the POST to the moment an observer of the remote controller handles
// the "EXECUTE" on the DispatchThread.
void BM_REST_ExecuteToObserver(benchmark::State& state) {
    TServerRig server;
    std::mutex lock;
    std::condition_variable heard;
    std::chrono::steady_clock::time_point at;
    int64_t count = 0;
    IMessageDispatcher& dispatcher = *server.Rig.Instance()->GetMessageDispatcher();
    const TMessageHandle observer = dispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>& m) {
            if (m->GetMessageType() != kMsgExecute) return;
            std::lock_guard guard(lock);
            at = std::chrono::steady_clock::now();
            ++count;
            heard.notify_all();
        },
        true);
    server.Rig.RigInstance().GetRemoteController()->AddObserver(observer);
    std::string body;
    CURL* curl = NewHandle(server.URL("/execute"), body);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "command=EXECUTE%20BENCH");
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        curl_easy_perform(curl);
        std::unique_lock guard(lock);
        const int64_t want = static_cast<int64_t>(samples.size()) + 1;
        heard.wait(guard, [&] { return count >= want; });
        samples.push_back(std::chrono::duration<double, std::micro>(at - start).count());
    }
    curl_easy_cleanup(curl);
    server.Rig.RigInstance().GetRemoteController()->RemoveObserver(observer);
    WaitUntilIdle(TVirtualClock::kIdleLimit);
    dispatcher.DeleteQueue(observer);
    bench::ReportPercentiles(state, "", samples);
}
BENCHMARK(BM_REST_ExecuteToObserver)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

// A stand-in for the render thread: wakes every 5.3 ms (a 256-frame block at
// 48 kHz) on absolute deadlines for 2 s, at normal priority, and records how
// late each wake-up came. Five runs idle and five while 16 keep-alive
// clients at nice 19 ask for the on-air status; run the benchmark pinned to
// two cores (taskset -c 6,7) so the load and the probe share them.
struct TProbeRun {
    double P99Us = 0;
    int Missed = 0;
};

TProbeRun RenderProbe() {
    constexpr auto kPeriod = std::chrono::microseconds(5333);
    constexpr int kWakes = 375;
    std::vector<double> lateness;
    int missed = 0;
    auto next = std::chrono::steady_clock::now() + kPeriod;
    for (int i = 0; i < kWakes; ++i) {
        std::this_thread::sleep_until(next);
        const double late =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - next).count();
        lateness.push_back(late);
        if (late > static_cast<double>(kPeriod.count())) ++missed;
        next += kPeriod;
    }
    std::sort(lateness.begin(), lateness.end());
    return {lateness[lateness.size() * 99 / 100], missed};
}

void ProbeRuns(benchmark::State& state, bool iLoad) {
    TServerRig server;
    const std::string url = server.URL("/status/onair");
    std::vector<double> p99s;
    int missed = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> load;
        if (iLoad)
            for (int t = 0; t < 16; ++t)
                load.emplace_back([&] {
                    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
                    std::string body;
                    CURL* curl = NewHandle(url, body);
                    while (!stop.load(std::memory_order_relaxed)) {
                        body.clear();
                        curl_easy_perform(curl);
                    }
                    curl_easy_cleanup(curl);
                });
        const TProbeRun run = RenderProbe();
        stop = true;
        for (std::thread& thread : load)
            thread.join();
        p99s.push_back(run.P99Us);
        missed += run.Missed;
    }
    std::sort(p99s.begin(), p99s.end());
    state.counters["p99_late_us_median_of_runs"] = p99s[p99s.size() / 2];
    state.counters["missed_periods"] = missed;
}

void BM_REST_RenderProbe_Idle(benchmark::State& state) {
    ProbeRuns(state, false);
}
BENCHMARK(BM_REST_RenderProbe_Idle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_REST_RenderProbe_UnderLoad(benchmark::State& state) {
    ProbeRuns(state, true);
}
BENCHMARK(BM_REST_RenderProbe_UnderLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
