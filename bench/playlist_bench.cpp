// Playlists at on-air sizes. Targets: backtiming 1,000 items with 24 hard
// fixed times under 1 ms when no start time changes and under 3 ms when all
// do; loading and saving a 5,000-item document under 100 ms each; inserting
// one item into the middle of 1,000 items, with the recalculation and the
// change messages, under 2 ms.

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "playlist/items/cueable_playlist_item.h"
#include "platform/clock.h"
#include "playlist/playlist.h"
#include "support/fake_instance.h"
#include "support/stub_file_item.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

class TBenchFileItem final : public korvandi::test::TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
};
const TClassInfo TBenchFileItem::ClassInfo =
    PlaylistItemClassInfo<TBenchFileItem>("TBenchFileItem", "File", "File");

TRef<IPlaylistItem> MakeItem(const TRef<TFakeInstance>& iInstance, int iNumber) {
    auto item = CreateObject<TBenchFileItem>(iInstance);
    item->SetTitle("Title of the song " + std::to_string(iNumber));
    item->GetArtists()->Add("Artist " + std::to_string(iNumber));
    item->SetDuration(85 + iNumber % 7);
    item->SetCuePosition(ptFadeOut, 80);
    return item;
}

// n items of about 85 s; every 42nd has a hard fixed time at the next full
// hour, 24 of them in 1,000 items.
TRef<TPlaylist> MakeList(const TRef<TFakeInstance>& iInstance, int iCount) {
    auto list = CreateObject<TPlaylist>(iInstance);
    TUpdateBracket bracket(*list);
    list->SetBaseTime(1.0 / 24 / 60); // 00:01
    for (int i = 0; i < iCount; ++i) {
        TRef<IPlaylistItem> item = MakeItem(iInstance, i);
        if (i % 42 == 41) {
            item->SetTiming(timHard);
            item->SetFixTime(((i / 42 + 1) % 24) / 24.0);
        }
        list->Add(item);
    }
    return list;
}

struct TBench {
    TRef<TFakeInstance> Instance = TFakeInstance::Create();
    TRef<TPlaylist> List;
    std::atomic<int> Messages{0};
    TMessageHandle Observer = 0;

    explicit TBench(int iCount) {
        Instance->GetFactory()->RegisterClass(IPlaylistItem::IID, TBenchFileItem::ClassInfo.GetFactoryClass(),
                                              0);
        List = MakeList(Instance, iCount);
        // An observer that hears every change message where it is sent.
        Observer =
            Instance->Dispatcher().CreateQueue([this](const TRef<IBaseMessage>&) { ++Messages; }, true);
        List->AddObserver(Observer);
    }
    ~TBench() {
        List->RemoveObserver(Observer);
        Instance->Dispatcher().DeleteQueue(Observer);
        List.Reset();
        WaitUntilIdle(TVirtualClock::kIdleLimit);
    }
};

void BM_Playlist_BacktimingUnchanged(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TBench bench(count);
    for (auto _ : state)
        bench.List->Invalidate();
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Playlist_BacktimingUnchanged)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The base time moves by a minute each time: every start time changes.
void BM_Playlist_BacktimingAllChange(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TBench bench(count);
    bool odd = false;
    for (auto _ : state) {
        bench.List->SetBaseTime((odd ? 2.0 : 1.0) / 24 / 60);
        odd = !odd;
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Playlist_BacktimingAllChange)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_Playlist_InsertInTheMiddle(benchmark::State& state) {
    TBench bench(1000);
    TRef<IPlaylistItem> item = MakeItem(bench.Instance, 5000);
    for (auto _ : state) {
        bench.List->Insert(500, item);
        state.PauseTiming();
        bench.List->Delete(500);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(bench.Messages.load());
}
BENCHMARK(BM_Playlist_InsertInTheMiddle)->Unit(benchmark::kMicrosecond);

void BM_Playlist_LoadDocument(benchmark::State& state) {
    TBench bench(5000);
    const std::string xml = bench.List->GetXMLUTF8(ofIndent, true);
    auto list = CreateObject<TPlaylist>(bench.Instance);
    for (auto _ : state) {
        list->LoadFromXML(LoadXMLFromString(xml)->GetDocumentElement());
        benchmark::DoNotOptimize(list->GetCount());
    }
    state.SetItemsProcessed(state.iterations() * 5000);
    list.Reset();
}
BENCHMARK(BM_Playlist_LoadDocument)->Unit(benchmark::kMillisecond);

void BM_Playlist_SaveDocument(benchmark::State& state) {
    TBench bench(5000);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.List->GetXMLUTF8(ofIndent, true));
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_Playlist_SaveDocument)->Unit(benchmark::kMillisecond);

} // namespace
