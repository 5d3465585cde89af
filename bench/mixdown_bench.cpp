// The mixdown's speed: a playlist of N four-minute 44.1 kHz stereo MP3 items
// (made with our own encoder when the benchmark starts; N = 15 is one hour)
// decoded, mixed with their fades and encoded to a 128 kbit/s MP3 file on the
// mixdown's thread. Reports how many times faster than real time that runs.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "audio/tools/mixdown.h"
#include "platform/clock.h"
#include "core/object/factory.h"
#include "four_minute_mp3.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/playlist.h"
#include "support/fake_instance.h"

namespace {

using namespace korvandi;

void BM_MixdownToMP3(benchmark::State& state) {
    const std::string& file = bench::FourMinuteMP3();
    const auto count = static_cast<int>(state.range(0));
    const std::string output =
        (std::filesystem::temp_directory_path() / "korvandi-mixdown-bench.mp3").string();
    TRef<test::TFakeInstance> instance = test::TFakeInstance::Create();
    {
        TRef<IPlaylist> list = instance->GetFactory()->CreatePlaylist();
        for (int i = 0; i < count; ++i) {
            TRef<TFilePlaylistItem> item = CreateObject<TFilePlaylistItem>(instance);
            item->SetFilename(file);
            item->SetTitle("Item " + std::to_string(i));
            item->SetDuration(bench::kMP3Seconds);
            item->SetFadeDuration(2);
            item->SetCuePosition(ptFadeOut, bench::kMP3Seconds - 3);
            list->Add(TRef<IInterface>(item));
        }
        TMixdown mixdown(TRef<IInstanceData>(instance), list);
        mixdown.EncoderSettings()->SetAudioFormat(effMP3);
        mixdown.EncoderSettings()->SetBitrate(128);
        mixdown.SetFileName(output);
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
        bool success = false;
        mixdown.SetOnEnd([&](bool iSuccess, const std::string&) {
            std::lock_guard lock(mutex);
            ended = true;
            success = iSuccess;
            changed.notify_all();
        });
        for (auto _ : state) {
            {
                std::lock_guard lock(mutex);
                ended = false;
            }
            mixdown.Start();
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return ended; });
            if (!success) state.SkipWithError("mixdown failed");
        }
        state.counters["realtime_x"] = benchmark::Counter(
            mixdown.GetDuration() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    std::filesystem::remove(output);
    WaitUntilIdle(TVirtualClock::kIdleLimit);
}
BENCHMARK(BM_MixdownToMP3)->Arg(15)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
