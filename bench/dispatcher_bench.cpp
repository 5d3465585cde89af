// Throughput of the message queues and the latency of an idle default queue.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/object/message_queue.h"
#include "percentiles.h"
#include "support/fake_instance.h"

namespace {

using namespace korvandi;
using korvandi::test::TFakeInstance;

// One iteration sends 4 * 50000 = 200000 messages.
constexpr int kPosters = 4;
constexpr int kPerPoster = 50000;

// Returns only once iTarget is reached, so a message that was never handled would keep the
// benchmark here for good. The acquire load pairs with the release increment in the handlers.
void WaitFor(const std::atomic<int64_t>& iCount, int64_t iTarget) {
    while (iCount.load(std::memory_order_acquire) < iTarget)
        std::this_thread::yield();
}

// Four threads post freshly made messages, each to a queue of its own; the
// time runs until every message has been handled.
template <class TQueue> void PostFromFourThreads(benchmark::State& state) {
    auto instance = TFakeInstance::Create();
    // Declared before the queues because their handlers hold a reference to it.
    std::atomic<int64_t> handled{0};
    std::vector<std::unique_ptr<TQueue>> queues;
    for (int i = 0; i < kPosters; ++i) {
        queues.push_back(std::make_unique<TQueue>(instance, "TBench"));
        queues.back()->SetOnMessage(
            [&](const TRef<IBaseMessage>&) { handled.fetch_add(1, std::memory_order_release); });
    }
    IMessageDispatcher& dispatcher = *instance->GetMessageDispatcher();
    // The counter is never reset, so the target grows with it: 200000 after the first iteration,
    // 400000 after the second.
    int64_t target = 0;
    for (auto _ : state) {
        std::vector<std::thread> posters;
        for (int p = 0; p < kPosters; ++p)
            posters.emplace_back([&, p] {
                // p is captured by value, as the loop changes it while the threads start.
                const TMessageHandle handle = queues[p]->GetHandle();
                for (int i = 0; i < kPerPoster; ++i)
                    dispatcher.PostMessage(handle, TBaseMessage::CreateWithData("BENCH", {i}, p));
            });
        for (auto& t : posters)
            t.join();
        // The joins only show that everything was posted; handlers may still be running, hence the
        // wait.
        target += kPosters * kPerPoster;
        WaitFor(handled, target);
    }
    state.SetItemsProcessed(state.iterations() * kPosters * kPerPoster);
    // Ends the queues while the counter and the instance they use still exist.
    queues.clear();
}

void BM_DefaultQueues_FourPosters(benchmark::State& state) {
    PostFromFourThreads<TDefaultMessageQueue>(state);
}
// Real time, because the posting and handling happen on threads whose CPU time the benchmark's own
// thread does not show.
BENCHMARK(BM_DefaultQueues_FourPosters)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ThreadQueues_FourPosters(benchmark::State& state) {
    PostFromFourThreads<TThreadMessageQueue>(state);
}
BENCHMARK(BM_ThreadQueues_FourPosters)->UseRealTime()->Unit(benchmark::kMillisecond);

// One message at a time to an idle default queue: from PostMessage to the
// handler, the DispatchThread having gone to sleep in between.
void BM_DefaultQueue_IdleLatency(benchmark::State& state) {
    auto instance = TFakeInstance::Create();
    TDefaultMessageQueue queue(instance, "TBench");
    using TClock = std::chrono::steady_clock;
    // Zero stands for "not handled yet".
    std::atomic<int64_t> handledAt{0};
    queue.SetOnMessage([&](const TRef<IBaseMessage>&) {
        handledAt.store(TClock::now().time_since_epoch().count(), std::memory_order_release);
    });
    IMessageDispatcher& dispatcher = *instance->GetMessageDispatcher();
    std::vector<double> latencies;
    for (auto _ : state) {
        // Let the DispatchThread fall asleep again.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Must come before the post, or the loop below would accept the previous message's time.
        handledAt.store(0);
        auto message = TBaseMessage::Create("BENCH", 1);
        state.ResumeTiming();
        const auto posted = TClock::now();
        dispatcher.PostMessage(queue.GetHandle(), message);
        int64_t at;
        // The handler takes the time itself, so the speed of this loop does not enter the latency.
        while ((at = handledAt.load(std::memory_order_acquire)) == 0) {
        }
        // With nanosecond ticks, a difference of 12500 becomes 12.5 microseconds.
        latencies.push_back((at - posted.time_since_epoch().count()) / 1000.0);
    }
    bench::ReportPercentiles(state, "", std::move(latencies));
}
BENCHMARK(BM_DefaultQueue_IdleLatency)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
