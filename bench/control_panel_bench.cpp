// The control panel (offscreen) on a started instance of the program with
// every runtime page the program registers: the window made, shown and
// painted once, as the on-air window's "Control Panel" opens it.
// Target: open within 150 ms.

#include <benchmark/benchmark.h>

#include "started_instance.h"

#include <filesystem>
#include <memory>

#include "core/base/main_thread.h"
#include "core/instance/korvandi_instance.h"
#include "gui/control_panel.h"
#include "gui/qt_main_thread.h"
#include "platform/thread_registry.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;

struct TPanelRig : bench::TStartedInstance {
    ~TPanelRig() override { panel.reset(); }
    std::unique_ptr<TControlPanelForm> panel;
};

void BM_ControlPanelOpen(benchmark::State& ioState) {
    TPanelRig rig;
    for (auto _ : ioState) {
        rig.panel = std::make_unique<TControlPanelForm>(nullptr, TRef<IInstanceData>(rig.instance));
        bench::ShowExposed(*rig.panel);
        rig.panel->repaint();
        ioState.PauseTiming();
        ioState.counters["pages"] = static_cast<double>(rig.panel->Pages().size());
        rig.panel.reset();
        rig.Settle();
        ioState.ResumeTiming();
    }
}
BENCHMARK(BM_ControlPanelOpen)->Unit(benchmark::kMillisecond);

} // namespace
