// Reading M3U playlists through the import filter as the program registers
// it. Targets: 10,000 directive lines (no file lines) under 30 ms; 10,000
// lines naming files that do not exist under 200 ms (each still becomes a
// file item through the full file import). The directive lines that make
// items are dominated by making and inserting the items; the marker lines
// show what the reading itself costs.

#include <benchmark/benchmark.h>

#include <string>

#include "../tests/support/temp_folder.h"
#include "platform/clock.h"
#include "core/contracts/database_contracts.h"
#include "core/contracts/progress_indicator.h"
#include "playlist/formats/m3u_playlist_filter.h"
#include "playlist/formats/mp3_file_type_handler.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/playlist_item_classes.h"
#include "playlist/playlist.h"
#include "support/fake_instance.h"

namespace {

using namespace korvandi;

constexpr int kLines = 10000;

struct TM3UBench {
    TRef<test::TFakeInstance> Instance = test::TFakeInstance::Create();
    test::TTempFolder Folder;

    TM3UBench() {
        IFactory& factory = *Instance->GetFactory();
        RegisterPlaylistItemClasses(factory);
        RegisterFilePlaylistItemClass(factory);
        RegisterAudioFileTypeHandlers(factory);
        RegisterPlaylistFilters(factory);
    }
    ~TM3UBench() { WaitUntilIdle(TVirtualClock::kIdleLimit); }

    void Run(benchmark::State& ioState, const std::string& iFile, int iExpected) {
        for (auto _ : ioState) {
            auto importer = CreateObject<TM3UPlaylistImporter>(Instance);
            TRef<IPlaylist> list = importer->LoadPlaylist(iFile, nullptr, nullptr);
            if (list->GetCount() != iExpected) ioState.SkipWithError("wrong item count");
            benchmark::DoNotOptimize(list);
        }
    }
};

void BM_M3U_DirectiveLines(benchmark::State& state) {
    TM3UBench bench;
    // Every kind of directive that makes or marks an item, in turn.
    const char* lines[] = {
        "#Korvandi TYPE Jingle",
        "#Korvandi COLOR #FF8000",
        "#Korvandi DUMMY 1:30 Station ID",
        "#Korvandi SILENCE 5 Pause",
        "#Korvandi BREAK Top of the hour",
        "#Korvandi COMMAND [Start] PLAYER 1-1 START",
        "#Korvandi STREAM - [Live] http://host/live",
        "#EXTINF:123,Artist - Title",
        "#Korvandi FIXTIME 14:00:00",
        "#Korvandi DUMMY 10 Jingle",
    };
    std::string text;
    int items = 0;
    for (int i = 0; i < kLines; ++i) {
        const std::string line = lines[i % std::size(lines)];
        text += line + "\r\n";
        if (line.find("TYPE") == std::string::npos && line.find("COLOR") == std::string::npos &&
            line.find("FIXTIME") == std::string::npos && line.find("EXTINF") == std::string::npos)
            ++items;
    }
    bench.Run(state, bench.Folder.WriteFile("directives.m3u", text), items);
}
BENCHMARK(BM_M3U_DirectiveLines)->Unit(benchmark::kMillisecond);

// Lines that only mark the next item or are comments: the reading itself,
// without the cost of making and inserting items.
void BM_M3U_MarkerLines(benchmark::State& state) {
    TM3UBench bench;
    const char* lines[] = {"#Korvandi TYPE Jingle", "#Korvandi COLOR #FF8000", "#Korvandi FIXTIME 14:00:00",
                           "#EXTINF:123,Artist - Title", "#korvandi DUMMY in lower case"};
    std::string text;
    for (int i = 0; i < kLines; ++i)
        text += std::string(lines[i % std::size(lines)]) + "\r\n";
    bench.Run(state, bench.Folder.WriteFile("markers.m3u", text), 0);
}
BENCHMARK(BM_M3U_MarkerLines)->Unit(benchmark::kMillisecond);

void BM_M3U_MissingFiles(benchmark::State& state) {
    TM3UBench bench;
    std::string text;
    for (int i = 0; i < kLines; ++i)
        text += "music/Artist " + std::to_string(i) + " - Title~12.5.mp3\r\n";
    bench.Run(state, bench.Folder.WriteFile("missing.m3u", text), kLines);
}
BENCHMARK(BM_M3U_MissingFiles)->Unit(benchmark::kMillisecond);

} // namespace
