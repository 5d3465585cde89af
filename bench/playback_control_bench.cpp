// An on-air playlist at its working size, and at 100,000 items. Target: recalculating a 1,000-item
// playlist with 4 players after one change (a move in the middle, with the
// backtiming passes, the assist steps and the change messages) under 5 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/instance/audio_device_config.h"
#include "platform/clock.h"
#include "core/instance/instance_factory.h"
#include "core/object/message_dispatcher.h"
#include "playlist/items/cueable_playlist_item.h"
#include "playlist/playlist.h"
#include "playout/playback_control.h"
#include "support/null_instance.h"
#include "support/one_device_config.h"
#include "support/stub_audio.h"
#include "support/stub_file_item.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

class TBenchSource final : public TStubAudioSource {
public:
    static const TClassInfo ClassInfo;
    using TStubAudioSource::TStubAudioSource;
};
const TClassInfo TBenchSource::ClassInfo = TClassInfo::Of<TBenchSource>("TBenchSource");

class TBenchDevice final : public TStubAudioDevice {
public:
    static const TClassInfo ClassInfo;
    using TStubAudioDevice::TStubAudioDevice;
};
const TClassInfo TBenchDevice::ClassInfo = TClassInfo::Of<TBenchDevice>("TBenchDevice");

// A file item that plays on a stub source.
class TBenchItem final : public TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
    // Ignores the device arguments and makes a new stub source on each call, so no audio file is
    // opened.
    TRef<IAudioSource> BuildSource(const TRef<IAudioDevice>&, const TRef<IAudioDeviceList>&) override {
        return CreateObject<TBenchSource>(GetInstance());
    }
};
const TClassInfo TBenchItem::ClassInfo = PlaylistItemClassInfo<TBenchItem>("TBenchItem", "File", "File");

// Supplies the dispatcher, factory and device config that the playback control works with. The
// factory and the config receive this while the instance is still under construction, and members
// are made in the order declared, so the dispatcher has to stay above them.
class TBenchInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    TRef<IAudioDeviceConfig> GetDeviceConfig() override { return fDevices; }

    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
    TRef<TOneDeviceConfig<TBenchDevice>> fDevices = MakeRef<TOneDeviceConfig<TBenchDevice>>(this);
};

struct TBench {
    TRef<TBenchInstance> Instance = MakeRef<TBenchInstance>();
    TRef<TPlaybackControl> Control;

    // 1,000 items of about 85 s, every 42nd with a hard fixed time; four
    // players, the first two loaded with the first two items.
    explicit TBench(int iItems = 1000) {
        Control = TPlaybackControl::Create(Instance, 0);
        Control->SetPlayerCount(4);
        // The bracket lasts to the end of the constructor, so all the adds and the option changes
        // below fall within one update.
        TUpdateBracket bracket(*Control);
        // Times of day are fractions of a day: this is one minute past midnight.
        Control->SetBaseTime(1.0 / 24 / 60);
        for (int i = 0; i < iItems; ++i) {
            auto item = CreateObject<TBenchItem>(Instance);
            item->SetTitle("Title of the song " + std::to_string(i));
            // Durations run from 85 to 91 s, so the fade-out cue at 80 s lies inside even the
            // shortest item.
            item->SetDuration(85 + i % 7);
            item->SetCuePosition(ptFadeOut, 80);
            item->SetOptions({pioNoPrebuffering});
            if (i % 42 == 41) {
                item->SetTiming(timHard);
                // Item 41 gets 1/24 (01:00), item 83 gets 2/24, and item 1007 wraps round to 0.
                // The 42 items up to each fixed time last 3,696 s, slightly more than the hour
                // between two of them.
                item->SetFixTime(((i / 42 + 1) % 24) / 24.0);
            }
            Control->Add(item);
        }
        // Players 2 and 3 lose poAutoLoad, which leaves players 0 and 1, the two that WaitLoaded
        // polls.
        for (int i = 2; i < 4; ++i) {
            TRef<IPlaylistPlayerControl> player = Control->GetPlayer(i);
            player->SetOptions(player->GetOptions() - TPlayerControlOptions{poAutoLoad});
        }
    }
    // Waits until the players have their items.
    void WaitLoaded() {
        // Gives up silently after ten seconds, so a caller has to check the player state itself.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((Control->GetPlayer(0)->GetState() != psLoaded ||
                Control->GetPlayer(1)->GetState() != psLoaded) &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TBench() {
        // The control is released before the wait, while Instance is still held for work that is
        // finishing.
        Control.Reset();
        WaitUntilIdle(TVirtualClock::kIdleLimit);
    }
};

void BM_PlaybackControl_RecalculateAfterAMove(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    TBench bench(items);
    bench.WaitLoaded();
    if (bench.Control->GetPlayer(1)->GetState() != psLoaded) state.SkipWithError("players not loaded");
    // The indices are fixed, so each pass moves whichever item then stands in the middle, from 500
    // to 501 with 1,000 items.
    for (auto _ : state)
        bench.Control->Move(items / 2, items / 2 + 1);
    // Counts playlist items, not moves: if the cost is linear, the rate is about the same for both
    // sizes.
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_PlaybackControl_RecalculateAfterAMove)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
