// Command traffic and the system log: a command text split and delivered to
// many observers, and one system log entry written to its file.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "core/config/configuration.h"
#include "platform/clock.h"
#include "core/config/remote_controller.h"
#include "core/instance/logger.h"
#include "core/object/message_queue.h"
#include "percentiles.h"
#include "support/fake_instance.h"
#include "support/services_instance.h"

namespace {

using namespace korvandi;
using korvandi::test::TFakeInstance;
using korvandi::test::TServicesInstance;

constexpr int kObservers = 50;
constexpr const char* kTenParts =
    "ON AIR;OFF AIR;PLAYER 1-1 START;PLAYER 1-2 STOP;AUTOMATION 1 ON;"
    "PFL PLAY;CARTWALL 3 START;PLAYLIST 1 NEXT;SYSTEMLOG hello;ALL PLAYERS STOP";

// ExecuteCommand: the text split and every part posted to every observer.
// The observers' handling on the dispatch thread is waited for untimed.
// On a busy machine the scheduler may hand this thread's processor to the
// dispatch thread it has just woken, and the wall time of the call then holds
// that thread's work: so the median and the 99th percentile of the wall time
// are reported, with the calling thread's processor time (the cost of the
// path itself).
void BM_Command_TenPartsToFiftyDefaultQueues(benchmark::State& state) {
    using TWallClock = std::chrono::steady_clock;
    const auto threadCPUTime = [] {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
    };
    auto instance = TFakeInstance::Create();
    {
        TRef<TRemoteController> controller = CreateObject<TRemoteController>(instance);
        std::atomic<int64_t> handled{0};
        std::vector<std::unique_ptr<TDefaultMessageQueue>> queues;
        for (int i = 0; i < kObservers; ++i) {
            queues.push_back(std::make_unique<TDefaultMessageQueue>(instance, "TBench"));
            queues.back()->SetOnMessage(
                [&](const TRef<IBaseMessage>&) { handled.fetch_add(1, std::memory_order_release); });
            queues.back()->Subscribe(controller.Get());
        }
        std::vector<double> wall, cpu;
        // Context switches of this thread during the calls: involuntary ones
        // are the scheduler's, voluntary ones waits for a lock.
        int64_t preempted = 0, blocked = 0;
        const auto switches = [] {
            rusage usage;
            getrusage(RUSAGE_THREAD, &usage);
            return std::pair<int64_t, int64_t>(usage.ru_nivcsw, usage.ru_nvcsw);
        };
        int64_t target = 0;
        for (auto _ : state) {
            const auto switchesBefore = switches();
            const double cpuStart = threadCPUTime();
            const auto wallStart = TWallClock::now();
            controller->ExecuteCommand(kTenParts);
            const std::chrono::duration<double, std::micro> elapsed = TWallClock::now() - wallStart;
            cpu.push_back(threadCPUTime() - cpuStart);
            const auto switchesAfter = switches();
            preempted += switchesAfter.first - switchesBefore.first;
            blocked += switchesAfter.second - switchesBefore.second;
            wall.push_back(elapsed.count());
            state.SetIterationTime(elapsed.count() / 1e6);
            target += 10 * kObservers;
            while (handled.load(std::memory_order_acquire) < target)
                std::this_thread::yield();
        }
        state.SetItemsProcessed(state.iterations() * 10 * kObservers);
        bench::ReportPercentiles(state, "", std::move(wall));
        bench::ReportPercentiles(state, "cpu_", std::move(cpu));
        state.counters["preempted"] =
            benchmark::Counter(static_cast<double>(preempted), benchmark::Counter::kAvgIterations);
        state.counters["blocked"] =
            benchmark::Counter(static_cast<double>(blocked), benchmark::Counter::kAvgIterations);
        for (auto& queue : queues)
            queue->Unsubscribe(controller.Get());
        queues.clear();
    }
    WaitUntilIdle(TVirtualClock::kIdleLimit);
}
BENCHMARK(BM_Command_TenPartsToFiftyDefaultQueues)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One entry: kept in memory, announced, and appended to the log file.
void BM_SystemLog_EntryWithLogFile(benchmark::State& state) {
    auto instance = TServicesInstance::Create();
    {
        const std::string file = "/tmp/korvandi_bench_" + std::to_string(::getpid()) + ".log";
        instance->Config().WriteString(ccMain, kLogFileSection, kLogFileNameKey, file);
        TRef<TLogger> logger = CreateObject<TLogger>(instance);
        for (auto _ : state)
            logger->SystemLog(lcInfo, "Loading module Events...");
        std::remove(file.c_str());
    }
    instance->Finalize();
    WaitUntilIdle(TVirtualClock::kIdleLimit);
}
BENCHMARK(BM_SystemLog_EntryWithLogFile);

} // namespace
