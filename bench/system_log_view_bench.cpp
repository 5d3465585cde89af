// The system log view at 1280 x 800 (offscreen) over a logger holding its
// 10,000-entry limit: one entry logged, the oldest dropped, the change
// message, the sorted view following (newest first) and the repaint of the
// visible rows. Target: within 8 ms.

#include <benchmark/benchmark.h>

#include "gui_application.h"

#include <memory>
#include <string>

#include "core/base/main_thread.h"
#include "core/instance/logger.h"
#include "gui/system_log_viewer.h"
#include "platform/clock.h"
#include "support/services_instance.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

class TLogInstance final : public TServicesInstance {
public:
    TRef<ILogger> GetLogger() override { return logger; }
    std::string GetName() override { return "Bench"; }
    TRef<ILogger> logger;
};

// A shown log view on a logger at its limit.
struct TLogRig {
    TLogRig() {
        bench::GuiApplication();
        instance->logger = CreateObject<TLogger>(TRef<IInstanceData>(instance));
        for (int i = 0; i < kDefaultLogLimit; ++i)
            Log(i);
        Settle();
        view = std::make_unique<TSystemLogTreeView>(nullptr, instance);
        view->resize(1280, 800);
        bench::ShowExposed(*view);
        Settle();
    }
    ~TLogRig() {
        view.reset();
        instance->logger.Reset();
        instance->Finalize();
        Settle();
    }
    void Log(int iNumber) {
        instance->logger->SystemLog(lcInfo, "Playlist 1: started \"Artist " + std::to_string(iNumber) +
                                                " - Title of the song\" on player 2");
    }
    // The change message reaches the view, which follows and repaints.
    void Settle() {
        do
            WaitUntilAllThreadsWait(std::chrono::seconds(10));
        while (ProcessMainThreadMessages() > 0);
        if (view) view->viewport()->repaint();
    }

    TRef<TLogInstance> instance = MakeRef<TLogInstance>();
    std::unique_ptr<TSystemLogTreeView> view;
};

void BM_SystemLogView_OneInOldestOut(benchmark::State& state) {
    TLogRig rig;
    int number = kDefaultLogLimit;
    for (auto _ : state) {
        rig.Log(number++);
        rig.Settle();
    }
    state.counters["rows"] = rig.view->Model().rowCount();
}
BENCHMARK(BM_SystemLogView_OneInOldestOut)->Unit(benchmark::kMillisecond);

} // namespace
