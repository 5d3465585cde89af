// The REST server under load, over loopback: GET /status/onair with Basic
// credentials on 16 keep-alive connections and with a new connection per
// request, the JSON of a 500-item on-air playlist (with the longest wait of
// the playlist's own writer meanwhile), the time from POST /execute to the
// "EXECUTE" a default-queue observer handles, and how late a render-like
// thread wakes with and without that load.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "percentiles.h"
#include "remote/rest_routes.h"
#include "remote/rest_server.h"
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
        for (const TClassInfo* info : {&TExecuteCommandRESTPlugin::ClassInfo, &TGeneralReadRESTPlugin::ClassInfo,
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

// iConnections threads each make iRequests GETs of iPath, on one kept
// connection each or a new one per request.
void GetLoad(benchmark::State& state, const std::string& iPath, int iConnections, int iRequests, bool iKeepAlive,
             int iItems = 0, const std::function<void(IActivePlaylist*)>& iStarted = {}) {
    TServerRig server(iItems);
    if (iStarted) iStarted(&server.Rig.Control());
    const std::string url = server.URL(iPath);
    std::vector<double> samples;
    int64_t total = 0;
    for (auto _ : state) {
        std::vector<std::vector<double>> perThread(static_cast<size_t>(iConnections));
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < iConnections; ++t)
            threads.emplace_back([&, t] {
                // The load runs at the server's priority.
                setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
                std::string body;
                CURL* curl = NewHandle(url, body);
                for (int i = 0; i < iRequests; ++i) {
                    if (!iKeepAlive && i > 0) {
                        curl_easy_cleanup(curl);
                        curl = NewHandle(url, body);
                    }
                    body.clear();
                    const auto start = std::chrono::steady_clock::now();
                    long code = 0;
                    if (curl_easy_perform(curl) != CURLE_OK) ++failures;
                    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
                    if (code != 200) ++failures;
                    perThread[static_cast<size_t>(t)].push_back(
                        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
                }
                curl_easy_cleanup(curl);
            });
        for (std::thread& thread : threads)
            thread.join();
        if (failures > 0) state.SkipWithError("a request failed");
        for (const auto& list : perThread)
            samples.insert(samples.end(), list.begin(), list.end());
        total += static_cast<int64_t>(iConnections) * iRequests;
    }
    state.SetItemsProcessed(total);
    bench::ReportPercentiles(state, "", samples);
    if (iStarted) iStarted(nullptr);
}

void BM_REST_OnAir_16KeepAlive(benchmark::State& state) {
    GetLoad(state, "/status/onair", 16, 2000, true);
}
BENCHMARK(BM_REST_OnAir_16KeepAlive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_REST_OnAir_NewConnectionEach(benchmark::State& state) {
    GetLoad(state, "/status/onair", 16, 300, false);
}
BENCHMARK(BM_REST_OnAir_NewConnectionEach)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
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
        const double late = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - next).count();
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
