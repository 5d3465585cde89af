// The configuration program's window (offscreen) on a started instance of the
// program with every module page it registers: the window made, shown and
// painted once, on a fresh data folder and on a set-up of 10 playlists of 10
// players with 8 regions and a 4 x 4 cart wall; Save on that set-up (the
// files flushed); the device tree rebuilt for it (about 2,300 rows).
// Targets: first frame within 300 ms (fresh) and 400 ms (large), Save within
// 100 ms, the tree within 20 ms.

#include <benchmark/benchmark.h>

#include "started_instance.h"
#include <QTreeWidgetItemIterator>

#include <filesystem>
#include <memory>
#include <string>

#include "config_gui/config_form.h"
#include "config_gui/device_config_tree.h"
#include "core/base/main_thread.h"
#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "gui/qt_main_thread.h"
#include "platform/thread_registry.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;

std::string LargeSetup() {
    std::string main = "[General]\nPlaylistCount=10\n[Cartwall]\nPlayerCountX=4\nPlayerCountY=4\n[Regions]\n";
    for (int r = 1; r <= 8; ++r)
        main += "Item" + std::to_string(r) + "=Region " + std::to_string(r) + "\n";
    for (int p = 0; p < 10; ++p)
        main += "[Playlist" + std::to_string(p) + "]\nPlayerCount=10\n";
    return main;
}

struct TRig : bench::TStartedInstance {
    explicit TRig(bool iLarge) : TStartedInstance(iLarge ? LargeSetup() : std::string()) {}
    ~TRig() override { form.reset(); }
    void Open() {
        form = std::make_unique<TConfigForm>(TRef<IInstanceData>(instance));
        form->resize(1280, 800);
        bench::ShowExposed(*form);
        form->repaint();
    }
    std::unique_ptr<TConfigForm> form;
};

void BM_ConfigWindowFirstFrame(benchmark::State& ioState) {
    TRig rig(ioState.range(0) != 0);
    for (auto _ : ioState) {
        rig.Open();
        ioState.PauseTiming();
        rig.form.reset();
        rig.Settle();
        ioState.ResumeTiming();
    }
}
BENCHMARK(BM_ConfigWindowFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ConfigWindowSave(benchmark::State& ioState) {
    TRig rig(true);
    for (auto _ : ioState) {
        ioState.PauseTiming();
        rig.Open();
        ioState.ResumeTiming();
        rig.form->Save();
        rig.instance->GetConfig()->Flush();
        ioState.PauseTiming();
        rig.form.reset();
        rig.Settle();
        ioState.ResumeTiming();
    }
}
BENCHMARK(BM_ConfigWindowSave)->Unit(benchmark::kMillisecond);

void BM_DeviceTreeRebuild(benchmark::State& ioState) {
    TRig rig(true);
    rig.Open();
    TDeviceConfigTreeView& tree = *rig.form->DeviceTree();
    for (auto _ : ioState)
        tree.Rebuild();
    int rows = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        ++rows;
    ioState.counters["rows"] = rows;
}
BENCHMARK(BM_DeviceTreeRebuild)->Unit(benchmark::kMillisecond);

} // namespace
