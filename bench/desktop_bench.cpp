// Saving and loading a desktop of four playlists of 500 items each with a
// full cart wall (8 x 6 carts, one item each). Target: each under 100 ms.
// Loading is timed up to the point where every playlist holds its items; the
// prebuffering and the cart loads that follow run on their own threads.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "playlist/items/file_playlist_item.h"
#include "playout/playback_engine.h"
#include "support/headless_engine.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

constexpr int kPlaylists = 4;
constexpr int kItems = 500;
constexpr int kCartsX = 8;
constexpr int kCartsY = 6;

TRef<IPlaylistItem> MakeItem(IFactory& iFactory, int iNumber) {
    TRef<IFilePlaylistItem> item = iFactory.CreateFilePlaylistItem(
        "/music/artist" + std::to_string(iNumber % 97) + "/track" + std::to_string(iNumber) + ".mp3", {});
    item->SetTitle("Title of the song " + std::to_string(iNumber));
    item->GetArtists()->Add("Artist " + std::to_string(iNumber % 97));
    item->SetDuration(180 + iNumber % 60);
    item->SetCuePosition(ptCueIn, 0.5);
    item->SetCuePosition(ptStartNext, 175);
    return item;
}

struct TDesktop {
    TRef<THeadlessInstance> Instance;
    TRef<TPlaybackEngine> Engine;
    std::string Filename;

    TDesktop() {
        static const bool prepared = (THeadlessInstance::Prepare(), true);
        (void)prepared;
        Instance = MakeRef<THeadlessInstance>();
        IConfiguration& config = *Instance->fConfig;
        config.WriteInteger(ccMain, "General", "PlaylistCount", kPlaylists);
        config.WriteInteger(ccMain, "Cartwall", "PlayerCountX", kCartsX);
        config.WriteInteger(ccMain, "Cartwall", "PlayerCountY", kCartsY);
        config.WriteOnOff(ccMain, "Cartwall", "SaveWithDesktop", true);
        for (int p = 0; p < kPlaylists; ++p)
            config.WriteOnOff(ccMain, "Playlist" + std::to_string(p), "CleanUpHistory", false);
        Engine = TPlaybackEngine::Create(Instance);
        Engine->Initialize();
        IFactory& factory = *Instance->GetFactory();
        for (int p = 0; p < kPlaylists; ++p) {
            TRef<IPlaybackControl> control = Engine->GetPlaybackControl(p);
            TUpdateBracket bracket(*control);
            for (int i = 0; i < kItems; ++i)
                control->Add(MakeItem(factory, p * kItems + i));
            for (int i = 0; i < kItems / 4; ++i)
                control->GetMetadata(i)->SetState(pisHistory);
        }
        TRef<ICartWallControl> wall = Engine->GetCartwallControl();
        for (int c = 0; c < wall->GetPlayerCount(); ++c)
            wall->GetPlayer(c)->GetStack()->Add(MakeItem(factory, 10000 + c));
        Filename = Instance->fFolder.Path() + "bench.kvd";
        Engine->SaveDesktopAs(Filename);
    }
    ~TDesktop() {
        Engine->Finalize();
        Engine.Reset();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Instance->RefCount() > 1 && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
    }
};

// Building the document of every playlist and the cart wall and writing it indented.
void BM_Desktop_Save(benchmark::State& state) {
    TDesktop desktop;
    for (auto _ : state)
        desktop.Engine->SaveDesktopAs(desktop.Filename);
    state.SetItemsProcessed(state.iterations() * kPlaylists * kItems);
}
BENCHMARK(BM_Desktop_Save)->Unit(benchmark::kMillisecond);

// Waits, untimed, until every playlist has prebuffered its next items and
// every cart has loaded, so that the next load does not share the processor
// with that work.
void WaitUntilSettled(TPlaybackEngine& iEngine) {
    auto settled = [&] {
        for (int p = 0; p < kPlaylists; ++p) {
            TRef<IPlaybackControl> control = iEngine.GetPlaybackControl(p);
            // The first items after the played quarter.
            for (int i = kItems / 4; i < kItems / 4 + TBasePlaybackControl::kPrebufferCount; ++i)
                if (!control->GetSourceControl(i)) return false;
        }
        TRef<ICartWallControl> wall = iEngine.GetCartwallControl();
        for (int c = 0; c < wall->GetPlayerCount(); ++c)
            if (wall->GetPlayer(c)->GetState() != psLoaded) return false;
        return true;
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!settled() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Reading the file and replacing every playlist's items and every cart's stack.
void BM_Desktop_Load(benchmark::State& state) {
    TDesktop desktop;
    for (auto _ : state) {
        state.PauseTiming();
        WaitUntilSettled(*desktop.Engine);
        state.ResumeTiming();
        desktop.Engine->LoadDesktop(desktop.Filename);
        benchmark::DoNotOptimize(desktop.Engine->GetPlaybackControl(kPlaylists - 1)->GetCount());
    }
    state.SetItemsProcessed(state.iterations() * kPlaylists * kItems);
}
BENCHMARK(BM_Desktop_Load)->Unit(benchmark::kMillisecond);

} // namespace
