// The GUI queue on Qt's event loop: throughput from a sending thread through
// the dispatcher to one GUI queue, and the latency from a post to the handler
// while the GUI thread is idle. Runs offscreen.

#include <benchmark/benchmark.h>

#include "gui_application.h"
#include "input_probe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/object/message_queue.h"
#include "gui/qt_main_thread.h"
#include "percentiles.h"
#include "support/fake_instance.h"

namespace {

using namespace korvandi;
using korvandi::test::TFakeInstance;
using korvandi::bench::TInputProbe;
using TClock = std::chrono::steady_clock;

void RunEventsUntil(const std::atomic<int64_t>& iCount, int64_t iTarget) {
    while (iCount.load(std::memory_order_acquire) < iTarget)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

constexpr int kBurst = 100000;

// One thread posts a burst while the GUI thread handles it; the time runs
// until the last message has been handled. The longest time input would have
// waited meanwhile is max_input_gap_ms.
void BM_GuiQueue_Throughput(benchmark::State& state) {
    bench::GuiApplication();
    auto guard = InstallQtMainThreadLoop();
    auto instance = TFakeInstance::Create();
    auto queue = std::make_unique<TVCLMessageQueue>(instance, "TBench");
    std::atomic<int64_t> handled{0};
    queue->SetOnMessage([&](const TRef<IBaseMessage>&) { handled.fetch_add(1, std::memory_order_release); });
    IMessageDispatcher& dispatcher = *instance->GetMessageDispatcher();
    int64_t target = 0;
    TInputProbe probe;
    probe.Start();
    for (auto _ : state) {
        std::thread poster([&] {
            for (int i = 0; i < kBurst; ++i)
                dispatcher.PostMessage(queue->GetHandle(), TBaseMessage::CreateWithData("BENCH", {i}, 1));
        });
        target += kBurst;
        RunEventsUntil(handled, target);
        poster.join();
    }
    probe.Stop();
    QCoreApplication::sendPostedEvents(&probe);
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.counters["max_input_gap_ms"] = probe.LongestGapMs();
    queue.reset();
}
BENCHMARK(BM_GuiQueue_Throughput)->UseRealTime()->Unit(benchmark::kMillisecond);

// One message at a time from another thread to the idle GUI thread, which
// waits in its event loop.
void BM_GuiQueue_IdleLatency(benchmark::State& state) {
    bench::GuiApplication();
    auto guard = InstallQtMainThreadLoop();
    auto instance = TFakeInstance::Create();
    auto queue = std::make_unique<TVCLMessageQueue>(instance, "TBench");
    std::atomic<int64_t> handled{0};
    std::atomic<int64_t> postedAt{0};
    std::vector<double> latencies;
    queue->SetOnMessage([&](const TRef<IBaseMessage>&) {
        latencies.push_back((TClock::now().time_since_epoch().count() - postedAt.load()) / 1000.0);
        handled.fetch_add(1, std::memory_order_release);
    });
    IMessageDispatcher& dispatcher = *instance->GetMessageDispatcher();
    int64_t target = 0;
    for (auto _ : state) {
        ++target;
        std::thread poster([&] {
            // The GUI thread goes back to waiting for events meanwhile.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            auto message = TBaseMessage::Create("BENCH", 1);
            postedAt.store(TClock::now().time_since_epoch().count());
            dispatcher.PostMessage(queue->GetHandle(), message);
        });
        RunEventsUntil(handled, target);
        poster.join();
    }
    bench::ReportPercentiles(state, "", std::move(latencies));
    queue.reset();
}
BENCHMARK(BM_GuiQueue_IdleLatency)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
