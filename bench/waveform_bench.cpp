// The waveform display and its peak cache at a station's sizes: a display of
// 1920 x 240 pixels showing a one-hour file whose peaks are in the cache.
//   BM_WaveformFirstFrame    SetItem to the first frame drawn from real peaks
//                            (the analyzer made, the cache loaded, the file opened)
//   BM_WaveformPositionRedraw  the play position moved by a pixel: drawn again
//   BM_WaveformZoomStep      one zoom step with the level's peaks in memory
//   BM_PeakCacheReadChunk    a chunk read with the touch of its file's rows
//   BM_PeakCacheWriteChunk   a chunk written
//   BM_PeakCachePurge        the write that purges 100,000 expired rows

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <memory>

#include "audio/sound/wave_writer.h"
#include "audio/tools/peak_analyzer.h"
#include "core/base/main_thread.h"
#include "core/object/module.h"
#include "editors/graphical_cueing_module.h"
#include "editors/waveform_display.h"
#include "gui/qt_main_thread.h"
#include "gui_application.h"
#include "peak_cache_instance.h"
#include "playlist/items/cueable_playlist_item.h"
#include "support/fake_instance.h"
#include "support/stub_file_item.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;

constexpr int kWidth = 1920;
constexpr int kHeight = 240;
constexpr int kRate = 8000;
constexpr int kSeconds = 3600;

// One hour of 8 kHz mono, its level changing every second, and the
// instance whose cache holds its coarse peaks.
struct TRig {
    std::unique_ptr<TQtMainThreadLoopGuard> Loop;
    TRef<bench::TPeakCacheInstance> Instance = MakeRef<bench::TPeakCacheInstance>();
    TRef<TGraphicalCueingModule> Cache;
    std::string File;

    TRig() {
        bench::GuiApplication();
        Loop = InstallQtMainThreadLoop();
        Cache = CreateObject<TGraphicalCueingModule>(TRef<IInstanceData>(Instance));
        Instance->Modules->Add(TRef<IModule>(Cache));
        Instance->GetFactory()->RegisterClass(IPeakAnalyzer::IID, TBassPeakAnalyzer::ClassInfo.GetFactoryClass(), 0);
        File = Instance->Folder.File("hour.wav");
        TWaveWriter writer(File, {kRate, 1}, TWaveSampleFormat::Int16);
        std::vector<float> second(kRate);
        for (int s = 0; s < kSeconds; ++s) {
            const float level = 0.1f + 0.8f * static_cast<float>((s * 37) % 100) / 100.0f;
            for (int i = 0; i < kRate; ++i)
                second[static_cast<size_t>(i)] = (i % 2 ? -level : level);
            writer.Write(second.data(), kRate);
        }
        writer.Close();
        // Decoded once: the display's first look fills the cache.
        auto display = MakeDisplay();
        WaitForFrame(*display);
    }
    TRef<IPlaylistItem> Item() {
        auto item = CreateObject<bench::TBenchFileItem>(TRef<IInstanceData>(Instance));
        item->SetFilename(File);
        item->SetDuration(kSeconds);
        return TRef<IPlaylistItem>(item);
    }
    std::unique_ptr<TWaveformDisplay> MakeDisplay() {
        auto display = std::make_unique<TWaveformDisplay>(nullptr, TRef<IInstanceData>(Instance));
        display->SetOptions(kDefaultWaveformOptions - TWaveformOptions{woScrollbar, woTimeline});
        display->resize(kWidth, kHeight);
        display->SetItem(Item());
        return display;
    }
    // Until a frame drawn from the analyzer's own peaks: the thread's
    // announcement is an event of the GUI loop, waited for.
    static void WaitForFrame(TWaveformDisplay& ioDisplay) {
        while (ioDisplay.UpdateFrame())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

TRig& Rig() {
    static TRig rig;
    return rig;
}

void BM_WaveformFirstFrame(benchmark::State& state) {
    TRig& rig = Rig();
    for (auto _ : state) {
        state.PauseTiming();
        auto display = std::make_unique<TWaveformDisplay>(nullptr, TRef<IInstanceData>(rig.Instance));
        display->SetOptions(kDefaultWaveformOptions - TWaveformOptions{woScrollbar, woTimeline});
        display->resize(kWidth, kHeight);
        TRef<IPlaylistItem> item = rig.Item();
        state.ResumeTiming();
        display->SetItem(item);
        TRig::WaitForFrame(*display);
        state.PauseTiming();
        display.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WaveformFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WaveformPositionRedraw(benchmark::State& state) {
    TRig& rig = Rig();
    auto display = rig.MakeDisplay();
    double position = 0;
    display->SetOnGetPosition([&](TWaveformDisplay&) { return position; });
    TRig::WaitForFrame(*display);
    for (auto _ : state) {
        // Two seconds a pixel at this width.
        position = position >= kSeconds - 2 ? 0 : position + 2;
        display->PositionTick();
        display->UpdateFrame();
        benchmark::DoNotOptimize(display->WaveformImage().constBits());
    }
}
BENCHMARK(BM_WaveformPositionRedraw)->Unit(benchmark::kMillisecond);

void BM_WaveformZoomStep(benchmark::State& state) {
    TRig& rig = Rig();
    auto display = rig.MakeDisplay();
    TRig::WaitForFrame(*display);
    bool in = true;
    for (auto _ : state) {
        if (in)
            display->ZoomIn(-1);
        else
            display->ZoomOut(-1);
        in = !in;
        if (display->UpdateFrame()) state.SkipWithError("the zoomed level was not in memory");
        benchmark::DoNotOptimize(display->WaveformImage().constBits());
    }
}
BENCHMARK(BM_WaveformZoomStep)->Unit(benchmark::kMillisecond);

TPeakData BenchChunk() {
    TPeakData data{};
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f;
    return data;
}

void BM_PeakCacheReadChunk(benchmark::State& state) {
    TRig& rig = Rig();
    rig.Cache->WritePeakChunk("file:///bench/read.wav", 3, BenchChunk(), 5);
    TPeakData data{};
    for (auto _ : state)
        if (!rig.Cache->ReadPeakChunk("file:///bench/read.wav", 3, 5, 0, data)) state.SkipWithError("no chunk");
}
BENCHMARK(BM_PeakCacheReadChunk)->Unit(benchmark::kMillisecond);

void BM_PeakCacheWriteChunk(benchmark::State& state) {
    TRig& rig = Rig();
    const TPeakData data = BenchChunk();
    int index = 0;
    for (auto _ : state)
        rig.Cache->WritePeakChunk("file:///bench/write.wav", 4, data, index++ % 16);
}
BENCHMARK(BM_PeakCacheWriteChunk)->Unit(benchmark::kMillisecond);

// Each run: 100,000 rows untouched for a month, and a module of a new run,
// whose first write purges.
void BM_PeakCachePurge(benchmark::State& state) {
    TRig& rig = Rig();
    const TPeakData data = BenchChunk();
    const std::string file = rig.Instance->GetRootFolder() + kPeakCacheFileName;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO peakdata VALUES (?, 0, 0, '2000-01-01 00:00:00', 'x')", -1,
                           &insert, nullptr);
        for (int i = 0; i < 100000; ++i) {
            const std::string url = "file:///old/" + std::to_string(i);
            sqlite3_bind_text(insert, 1, url.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        auto module = CreateObject<TGraphicalCueingModule>(TRef<IInstanceData>(rig.Instance));
        state.ResumeTiming();
        module->WritePeakChunk("file:///bench/purge.wav", 0, data, 0);
        state.PauseTiming();
        module->Finalize();
        module.Reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PeakCachePurge)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
