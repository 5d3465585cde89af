// The music database on a local SQLite file. Targets: loading an item with
// two artists, three attributes, three cue markers and a track point at most
// 100 us; saving it (an update of every table it touches, in one transaction)
// at most 1 ms with synchronous OFF; the figure with FULL is reported.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "database/korvandi_db_lite.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/file_playlist_item.h"
#include "support/music_database.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

struct TMusicBench {
    explicit TMusicBench(const std::string& iSynchronous) {
        std::filesystem::create_directory(Folder.Path() + kConfigFolderName);
        Instance = TKorvandiInstance::Create(Folder.Path());
        CreateMusicDatabaseFile(Folder.File("music.db"));
        IConfiguration& config = *Instance->GetConfig();
        config.WriteString("database", "Bench", kFilenameKey, Folder.File("music.db"));
        config.WriteString("database", "Bench", kDatabaseIDKey, kMusicDatabaseID);
        config.WriteString("database", "Bench", kSynchronousKey, iSynchronous);
        Database = CreateObject<TKorvandiDBLite>(Instance);
        // Loaded from the configuration, the connection runs its own transactions.
        Database->LoadConfig("database", "Bench");
        Database->SetActiveSync();
        Database->GetConnection()->CreateStatement()->Execute(
            "INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/audio/music')");
        Database->UpdateStorages();

        TRef<TFilePlaylistItem> item = CreateObject<TFilePlaylistItem>(Instance);
        item->SetFilename("/audio/music/artist/song.mp3");
        item->SetTitle("A song of the library");
        item->GetArtists()->Add("First Artist");
        item->GetArtists()->Add("Second Artist");
        item->GetAttributes()->Add("BPM=120");
        item->GetAttributes()->Add("Mood=calm");
        item->GetAttributes()->Add("Year=1999");
        item->SetDuration(215.5);
        item->SetCuePosition(ptCueIn, 0.5);
        item->SetCuePosition(ptRamp1, 12.25);
        item->SetCuePosition(ptFadeOut, 210);
        TRef<TTrackCueDataItem> track = CreateObject<TTrackCueDataItem>(Instance);
        track->SetPosition(95);
        track->SetTitle("Second part");
        item->GetCueData()->Add(TRef<IInterface>(static_cast<ICueDataItem*>(track.Get())));
        Database->SavePlaylistItemEx(TRef<IPlaylistItem>(item), {soAddItem}, 0);
        ID = item->GetDatabaseID();
    }
    ~TMusicBench() {
        Database.Reset();
        Instance->Finalize();
        TInstanceData::Release(std::move(Instance));
    }

    TTempFolder Folder;
    TRef<TKorvandiInstance> Instance;
    TRef<TKorvandiDBLite> Database;
    std::string ID;
};

void BM_MusicDBLoadItem(benchmark::State& state) {
    TMusicBench bench("OFF");
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Database->CreatePlaylistItem(bench.ID));
}
BENCHMARK(BM_MusicDBLoadItem)->Unit(benchmark::kMicrosecond);

void BM_MusicDBSaveItem(benchmark::State& state, const char* iSynchronous) {
    TMusicBench bench(iSynchronous);
    TRef<IPlaylistItem> item = bench.Database->CreatePlaylistItem(bench.ID);
    int round = 0;
    for (auto _ : state) {
        item->SetTitle("A song of the library " + std::to_string(++round));
        bench.Database->SavePlaylistItem(item);
    }
}
BENCHMARK_CAPTURE(BM_MusicDBSaveItem, SynchronousOff, "OFF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MusicDBSaveItem, SynchronousFull, "FULL")->Unit(benchmark::kMicrosecond);

} // namespace
