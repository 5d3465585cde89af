// The mix editor's waveforms at a station's sizes: 20 four-minute items on a
// 1920 x 1000 editor, their peaks in the cache.
//   BM_MixEditorFirstFrame  SetPlaylist to the first full frame drawn from real
//                           peaks (twenty analyzers made, the cache read)
//   BM_MixEditorDragStep    one mouse move while an item is dragged: the items
//                           after it placed again, fetched and drawn

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include <memory>

#include "audio/sound/wave_writer.h"
#include "audio/tools/peak_analyzer.h"
#include "core/object/module.h"
#include "editors/graphical_cueing_module.h"
#include "editors/multi_waveform_editor.h"
#include "gui/qt_main_thread.h"
#include "gui_application.h"
#include "peak_cache_instance.h"
#include "playlist/items/cueable_playlist_item.h"
#include "playlist/playlist.h"
#include "support/fake_instance.h"
#include "support/stub_file_item.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;

// Times waveform drawing over one set of generated sound files that both benchmarks share. The rig
// is built on first use: it writes the files, then draws one editor to a complete frame, so the
// timed editors find their peaks already cached. Each benchmark then gives an editor a fresh
// playlist over those files and pumps Qt events until no part of the frame is outstanding.
constexpr int kWidth = 1920;
constexpr int kHeight = 1000;
constexpr int kItems = 20;
constexpr int kRate = 8000;
constexpr int kSeconds = 240;

struct TMixRig {
    // Declared first and so destroyed last, after the instance and the cache module below.
    std::unique_ptr<TQtMainThreadLoopGuard> Loop;
    TRef<bench::TPeakCacheInstance> Instance = MakeRef<bench::TPeakCacheInstance>();
    TRef<TGraphicalCueingModule> Cache;
    std::vector<std::string> Files;

    TMixRig() {
        // Qt needs its application object before a widget is made, so this comes ahead of
        // everything else.
        bench::GuiApplication();
        Loop = InstallQtMainThreadLoop();
        Cache = CreateObject<TGraphicalCueingModule>(TRef<IInstanceData>(Instance));
        Instance->Modules->Add(TRef<IModule>(Cache));
        Instance->GetFactory()->RegisterClass(IPeakAnalyzer::IID, TBassPeakAnalyzer::ClassInfo.GetFactoryClass(), 0);
        std::vector<float> second(kRate);
        for (int f = 0; f < kItems; ++f) {
            Files.push_back(Instance->Folder.File("song" + std::to_string(f) + ".wav"));
            TWaveWriter writer(Files.back(), {kRate, 1}, TWaveSampleFormat::Int16);
            for (int s = 0; s < kSeconds; ++s) {
                // Gives each second its own loudness, from 0.1 to 0.892, shifted from file to
                // file. In file 0, second 0 gets 0.1 and second 1 gets 0.1 + 0.8 * 0.37 = 0.396.
                // The sign flips on every sample below, so the wave reaches both +level and
                // -level.
                const float level = 0.1f + 0.8f * static_cast<float>((s * 37 + f * 11) % 100) / 100.0f;
                for (int i = 0; i < kRate; ++i)
                    second[static_cast<size_t>(i)] = (i % 2 ? -level : level);
                writer.Write(second.data(), kRate);
            }
            writer.Close();
        }
        // Decoded once: the editor's first look fills the cache.
        auto editor = MakeEditor();
        editor->SetPlaylist(Playlist());
        WaitForFrame(*editor);
    }
    // The items overlap by ten seconds.
    TRef<IPlaylist> Playlist() {
        // Each call makes new items over the same files, so moving an item in one playlist leaves
        // the items of another alone.
        TRef<TPlaylist> playlist = CreateObject<TPlaylist>(TRef<IInstanceData>(Instance));
        for (const std::string& file : Files) {
            auto item = CreateObject<bench::TBenchFileItem>(TRef<IInstanceData>(Instance));
            item->SetFilename(file);
            item->SetDuration(kSeconds);
            item->SetCuePosition(ptStartNext, kSeconds - 10);
            playlist->Add(TRef<IInterface>(item));
        }
        return TRef<IPlaylist>(playlist);
    }
    std::unique_ptr<TMultiWaveformEditor> MakeEditor() {
        auto editor = std::make_unique<TMultiWaveformEditor>(nullptr, TRef<IInstanceData>(Instance));
        editor->resize(kWidth, kHeight);
        return editor;
    }
    static void WaitForFrame(TMultiWaveformEditor& ioEditor) {
        // A true result means the frame is still incomplete. The wait blocks instead of spinning,
        // so progress depends on an event arriving; a frame complete at the first call processes
        // none.
        while (ioEditor.UpdateFrame())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(ioEditor.Frame().constBits());
    }
};

TMixRig& MixRig() {
    static TMixRig rig;
    return rig;
}

void BM_MixEditorFirstFrame(benchmark::State& state) {
    TMixRig& rig = MixRig();
    for (auto _ : state) {
        // Making the editor and its playlist stays off the clock, as does destroying the editor
        // below.
        state.PauseTiming();
        auto editor = rig.MakeEditor();
        const TRef<IPlaylist> playlist = rig.Playlist();
        state.ResumeTiming();
        editor->SetPlaylist(playlist);
        TMixRig::WaitForFrame(*editor);
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
// Wall-clock time, because the loop sleeps while it waits for events and CPU time would miss that.
BENCHMARK(BM_MixEditorFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MixEditorDragStep(benchmark::State& state) {
    TMixRig& rig = MixRig();
    auto editor = rig.MakeEditor();
    editor->SetPlaylist(rig.Playlist());
    TMixRig::WaitForFrame(*editor);
    // The tenth item, grabbed in its middle, moved to and fro by a pixel.
    const TWaveformInfo& info = editor->Info(kItems / 2);
    // Computed once, 120 s into the item, and kept as a copy, so the moves stay relative to the
    // original grab point.
    const QPoint from(editor->TimeToX(info.Start + kSeconds / 2), info.StripRect.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, from, editor->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Starts the drag; no release follows, so the button counts as held throughout the loop.
    QCoreApplication::sendEvent(editor.get(), &press);
    int step = 0;
    for (auto _ : state) {
        // Step 0 goes to +1 and step 1 to -1, so consecutive positions always differ.
        const QPoint to = from + QPoint(step++ % 2 ? -1 : 1, 0);
        QMouseEvent move(QEvent::MouseMove, to, editor->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(editor.get(), &move);
        TMixRig::WaitForFrame(*editor);
    }
}
BENCHMARK(BM_MixEditorDragStep)->Unit(benchmark::kMillisecond);

} // namespace
