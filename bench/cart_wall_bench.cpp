// The cart wall window over the engine without sound (offscreen). Targets: an
// 8 × 6 wall built and shown within 1 s; a 48-cart set, one file item per
// cart, loaded within 300 ms (the carts' prebuffering not counted: the load
// ends when the reader returns).

#include <benchmark/benchmark.h>

#include "gui_application.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/base/main_thread.h"
#include "platform/thread_registry.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/cart_wall_control.h"
#include "playout/gui/cart_wall_form.h"
#include "playout/playback_engine.h"
#include "support/headless_engine.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

// Both benchmarks drive a cart wall control taken from an initialized engine, with a window on
// top. One makes and destroys the window in each pass; the other keeps one window and loads the
// same saved set again and again. Settling between passes runs with the timer paused, so work left
// over from one pass is not charged to the next.
constexpr int kColumns = 8;
constexpr int kRows = 6;

struct TRig {
    TRig() {
        bench::GuiApplication();
        // A function-local static, so the preparation runs once per process however many rigs are
        // made.
        static const bool prepared = (THeadlessInstance::Prepare(), true);
        (void)prepared;
        instance = MakeRef<THeadlessInstance>();
        // The size is written before the engine is created, so 8 by 6 is already configured when
        // it initializes.
        instance->fConfig->WriteInteger(ccMain, "Cartwall", "PlayerCountX", kColumns);
        instance->fConfig->WriteInteger(ccMain, "Cartwall", "PlayerCountY", kRows);
        engine = TPlaybackEngine::Create(instance);
        engine->Initialize();
        wall = engine->GetCartwallControl();
        Settle();
    }
    // Users go before what they use: the window, the wall reference, then the engine.
    ~TRig() {
        form.reset();
        wall.Reset();
        engine->Finalize();
        engine.Reset();
        Settle();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A count of 1 is the rig's own reference. Others may be released a little later on other
        // threads, so this yields until they are gone, for ten seconds at most so that teardown
        // cannot hang.
        while (instance->RefCount() > 1 && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
    }
    void MakeForm() {
        form = std::make_unique<TCartWallForm>(nullptr, true, wall, instance);
        form->resize(1280, 800);
        bench::ShowExposed(*form);
        // Paints at once instead of queueing a paint event, so the first frame falls within the
        // timed call.
        form->repaint();
    }
    void Settle() {
        // Repeats until a round finds no message, as handling one can start more work on the
        // threads.
        do
            WaitUntilAllThreadsWait(std::chrono::seconds(10));
        while (ProcessMainThreadMessages() > 0);
        QCoreApplication::processEvents();
    }

    TRef<THeadlessInstance> instance;
    TRef<TPlaybackEngine> engine;
    TRef<ICartWallControl> wall;
    std::unique_ptr<TCartWallForm> form;
};

void BM_CartWall_BuildAndShow8x6(benchmark::State& state) {
    TRig rig;
    for (auto _ : state) {
        rig.MakeForm();
        state.PauseTiming();
        if (rig.form->Carts().size() != kColumns * kRows) state.SkipWithError("carts missing");
        rig.form.reset();
        rig.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CartWall_BuildAndShow8x6)->Unit(benchmark::kMillisecond);

void BM_CartWall_Load48CartSet(benchmark::State& state) {
    TRig rig;
    rig.MakeForm();
    IFactory& factory = *rig.instance->GetFactory();
    for (int i = 0; i < kColumns * kRows; ++i) {
        TRef<IFilePlaylistItem> item =
            factory.CreateFilePlaylistItem("/music/jingle" + std::to_string(i) + ".mp3", {});
        item->SetTitle("Jingle " + std::to_string(i));
        // Durations cycle from 5 to 14; the last cart, i = 47, gets 12.
        item->SetDuration(5 + i % 10);
        rig.wall->GetPlayer(i)->GetStack()->Add(item);
    }
    rig.Settle();
    const std::string file = std::filesystem::temp_directory_path().string() + "/korvandi_bench_48.kvc";
    // Saved once, outside the timed loop; the carts still hold their items when the first load
    // begins.
    rig.form->SaveCartSet(file);
    for (auto _ : state) {
        rig.form->LoadCartSet(file);
        state.PauseTiming();
        // Checks the last cart, player 47, for exactly one item: a load that added to the old
        // content would leave two.
        if (rig.wall->GetPlayer(kColumns * kRows - 1)->GetStack()->GetCount() != 1)
            state.SkipWithError("the set did not load");
        rig.Settle();
        state.ResumeTiming();
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_CartWall_Load48CartSet)->Unit(benchmark::kMillisecond);

} // namespace
