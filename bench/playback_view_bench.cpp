// The on-air playlist view of a 1,000-item playlist played by four players
// (the engine without sound, 1280 x 800 offscreen). Targets: the first build
// of the rows within 200 ms; one inserted item reaches the view within 20 ms
// (the list's change message, the difference and the repaint); the 50 ms pass
// within 3 ms, of which the copy under the playback control's bracket within
// 0.5 ms at the 99th percentile.
//
// Large playlists, at 10,000 and 100,000 items, where every step must stay
// linear in the rows: BM_PlaybackView_AppendReachesTheView appends that many
// items in one change (as APPEND does) to a playlist of 1,000 shown in the
// view, until the view has every row and has painted;
// BM_PlaybackView_ShutdownWork is what the program's end does to a playlist
// of that many items shown in the view: the view goes, the engine is
// finalised and the playlist is released.

#include <benchmark/benchmark.h>

#include "gui_application.h"
#include "percentiles.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/main_thread.h"
#include "platform/thread_registry.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/playback_engine.h"
#include "support/headless_engine.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

constexpr int kItems = 1000;

TRef<IPlaylistItem> MakeItem(IFactory& iFactory, int iNumber) {
    TRef<IFilePlaylistItem> item =
        iFactory.CreateFilePlaylistItem("/music/track" + std::to_string(iNumber) + ".mp3", {});
    item->SetTitle("Title of the song number " + std::to_string(iNumber));
    item->GetArtists()->Add("Artist " + std::to_string(iNumber % 37));
    item->SetDuration(180 + iNumber % 60);
    item->SetCuePosition(ptRamp1, 12);
    return item;
}

struct TRig {
    explicit TRig(bool iPlaying, int iItems = kItems) {
        bench::GuiApplication();
        static const bool prepared = (THeadlessInstance::Prepare(), true);
        (void)prepared;
        instance = MakeRef<THeadlessInstance>();
        instance->fConfig->WriteInteger(ccMain, "Playlist0", "PlayerCount", 4);
        engine = TPlaybackEngine::Create(instance);
        engine->Initialize();
        control = engine->GetPlaybackControl(0);
        {
            TUpdateBracket bracket(*control);
            for (int i = 0; i < iItems; ++i)
                control->Add(MakeItem(*instance->GetFactory(), i));
        }
        if (iPlaying) {
            control->SetAutomation(true);
            control->AutomationPlay();
        }
        Settle();
    }
    ~TRig() {
        Shutdown();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (instance->RefCount() > 1 && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
    }
    // What the program's end does to the playlist and its view.
    void Shutdown() {
        if (!engine) return;
        view.reset();
        engine->Finalize();
        engine.Reset();
        control.Reset();
        Settle();
    }
    void MakeView() {
        view = std::make_unique<TPlaybackTreeView>(nullptr, control, instance);
        view->resize(1280, 800);
        bench::ShowExposed(*view);
    }
    void Settle() {
        do
            WaitUntilAllThreadsWait(std::chrono::seconds(10));
        while (ProcessMainThreadMessages() > 0);
        QCoreApplication::processEvents();
        if (view) view->viewport()->repaint();
    }

    TRef<THeadlessInstance> instance;
    TRef<TPlaybackEngine> engine;
    TRef<IPlaybackControl> control;
    std::unique_ptr<TPlaybackTreeView> view;
};

void BM_PlaybackView_FirstBuild(benchmark::State& state) {
    TRig rig(false);
    for (auto _ : state) {
        rig.MakeView();
        rig.view->viewport()->repaint();
        state.PauseTiming();
        if (rig.view->Model().Root()->Children.size() != kItems) state.SkipWithError("rows missing");
        rig.view.reset();
        rig.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlaybackView_FirstBuild)->Unit(benchmark::kMillisecond);

void BM_PlaybackView_OneItemReachesTheView(benchmark::State& state) {
    TRig rig(false);
    rig.MakeView();
    rig.Settle();
    IFactory& factory = *rig.instance->GetFactory();
    for (auto _ : state) {
        rig.control->Insert(500, MakeItem(factory, -1));
        rig.Settle();
        state.PauseTiming();
        if (rig.view->Model().Root()->Children.size() != kItems + 1)
            state.SkipWithError("the row did not come");
        rig.control->Delete(500);
        rig.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlaybackView_OneItemReachesTheView)->Unit(benchmark::kMillisecond);

void BM_PlaybackView_TimerPass(benchmark::State& state) {
    TRig rig(true);
    rig.MakeView();
    rig.Settle();
    std::vector<double> copies;
    std::vector<double> passes;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rig.view->CopyPlayers();
        const auto copied = std::chrono::steady_clock::now();
        rig.view->TimerTick();
        // The cells it marked are painted.
        QCoreApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        copies.push_back(std::chrono::duration<double, std::micro>(copied - start).count());
        passes.push_back(std::chrono::duration<double, std::micro>(end - copied).count());
    }
    if (rig.view->OverlayText().isEmpty()) state.SkipWithError("nothing plays");
    bench::ReportPercentiles(state, "bracket_", copies);
    bench::ReportPercentiles(state, "pass_", passes);
}
BENCHMARK(BM_PlaybackView_TimerPass)->Unit(benchmark::kMicrosecond);

// A playlist of iItems items, made outside the timing.
TRef<IPlaylist> MakePlaylist(IFactory& iFactory, int iItems) {
    TRef<IPlaylist> items = iFactory.CreatePlaylist();
    TUpdateBracket bracket(*items);
    for (int i = 0; i < iItems; ++i)
        items->Add(MakeItem(iFactory, kItems + i));
    return items;
}

// Each runs once: the rig is made before and taken down after the timing.
void BM_PlaybackView_AppendReachesTheView(benchmark::State& state) {
    const int appended = static_cast<int>(state.range(0));
    TRig rig(false);
    rig.MakeView();
    rig.Settle();
    const TRef<IPlaylist> items = MakePlaylist(*rig.instance->GetFactory(), appended);
    for (auto _ : state) {
        rig.control->Append(items, true);
        rig.Settle();
    }
    const auto& rows = rig.view->Model().Root()->Children;
    if (rows.size() != static_cast<size_t>(kItems + appended)) state.SkipWithError("rows missing");
    // The last row's place as the view shows it.
    else if (TPlaybackTreeView::DataOf(rows.back().get()).Odd != ((kItems + appended - 1) % 2 == 1))
        state.SkipWithError("the last row's place is wrong");
}
BENCHMARK(BM_PlaybackView_AppendReachesTheView)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PlaybackView_ShutdownWork(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TRig rig(false, count);
    rig.MakeView();
    rig.Settle();
    if (rig.view->Model().Root()->Children.size() != static_cast<size_t>(count))
        state.SkipWithError("rows missing");
    for (auto _ : state)
        rig.Shutdown();
}
BENCHMARK(BM_PlaybackView_ShutdownWork)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
