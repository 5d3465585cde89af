// Command traffic and the system log: a command text split and delivered to
// many observers, and one system log entry written to its file.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "../tests/core/fake_instance.h"
#include "../tests/core/services_instance.h"
#include "core/configuration.h"
#include "core/logger.h"
#include "core/message_queue.h"
#include "core/remote_controller.h"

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
void BM_Command_TenPartsToFiftyDefaultQueues(benchmark::State& state) {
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
        int64_t target = 0;
        for (auto _ : state) {
            controller->ExecuteCommand(kTenParts);
            state.PauseTiming();
            target += 10 * kObservers;
            while (handled.load(std::memory_order_acquire) < target)
                std::this_thread::yield();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * 10 * kObservers);
        for (auto& queue : queues)
            queue->Unsubscribe(controller.Get());
        queues.clear();
    }
    instance->WaitUntilSoleOwner();
}
BENCHMARK(BM_Command_TenPartsToFiftyDefaultQueues)->UseRealTime();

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
    instance->WaitUntilSoleOwner();
}
BENCHMARK(BM_SystemLog_EntryWithLogFile);

} // namespace
