// The on-air browser's folder list over a folder of 5,000 audio files.
// Targets: the list shows every file within 500 ms of the pane being made;
// while the Duration column fills in (files read on the duration worker, never
// while painting) and the user pages through the list, the GUI thread never
// keeps input waiting more than 50 ms (max_input_gap_ms). Runs offscreen.

#include <benchmark/benchmark.h>

#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <QScrollBar>
#include <QTreeView>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound/wave_writer.h"
#include "core/config/configuration.h"
#include "gui_application.h"
#include "input_probe.h"
#include "playout/gui/directory_duration_model.h"
#include "playout/gui/file_browsers.h"
#include "started_instance.h"

namespace {

using namespace korvandi;

constexpr int kFiles = 5000;

// A started instance with the Duration column on and a folder of kFiles
// short WAVE files.
struct TFolderBench : bench::TStartedInstance {
    TFolderBench() {
        instance->GetConfig()->WriteOnOff("gui", "Browser", "FileDuration", true);
        std::filesystem::create_directory(folder.Path() + "music");
        const std::vector<float> silence(8000); // a second each
        for (int i = 0; i < kFiles; ++i) {
            TWaveWriter writer(folder.Path() + "music/song " + std::to_string(i) + ".wav", {8000, 1},
                               TWaveSampleFormat::Int16);
            writer.Write(silence.data(), silence.size());
            writer.Close();
        }
    }
    TRef<IInstanceData> Instance() const { return TRef<IInstanceData>(instance.Get()); }
};

void BM_FolderList_5000Files(benchmark::State& state) {
    TFolderBench rig;
    double longest = 0, listed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<TBaseBrowserForm> pane(TDirectoryBrowserForm::Class.CreateForDirectory(
            nullptr, rig.folder.Path() + "music", {}, rig.Instance()));
        auto& list = static_cast<TDirectoryBrowserForm&>(*pane);
        pane->resize(320, 600);
        bench::ShowExposed(*pane);
        QFileSystemModel& files = *list.FileSystem();
        const QModelIndex root = files.index(QString::fromStdString(rig.folder.Path() + "music"));
        while (files.rowCount(root) < kFiles || files.canFetchMore(root))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        list.Tree()->repaint();
        listed = std::max(listed, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());

        // Paging through the list while the worker reads the durations of the rows shown.
        bench::TInputProbe probe;
        probe.Start();
        QScrollBar& bar = *list.Tree()->verticalScrollBar();
        for (int page = 0; page <= 40; ++page) {
            bar.setValue(bar.maximum() * page / 40);
            const auto shown = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - shown < std::chrono::milliseconds(25))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        probe.Stop();
        QCoreApplication::sendPostedEvents(&probe);
        longest = std::max(longest, probe.LongestGapMs());
        state.counters["durations_read"] = static_cast<double>(list.Durations()->Cache().size());
        pane.reset();
        rig.Settle();
    }
    state.counters["list_ms"] = listed;
    state.counters["max_input_gap_ms"] = longest;
}
BENCHMARK(BM_FolderList_5000Files)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
