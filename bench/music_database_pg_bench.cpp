// The music database in network mode on a throwaway PostgreSQL cluster over
// loopback. Targets: a search over 150,000 items within 50 ms with the
// trigram indexes the connection creates (the figure without them is
// reported); 24 hour playlists generated from a 15-slot template over five
// folders of 30,000 items, and saved, within 3 s; a refresh of the 24-hour
// playlist cache within 1 s.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "core/base/date_time_format.h"
#include "core/base/xml_document.h"
#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "database/database_resources.h"
#include "database/db_playlist_generator.h"
#include "database/korvandi_db_pro.h"
#include "platform/clock.h"
#include "support/music_database.h"
#include "support/postgres_cluster.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

// A connected PostgreSQL music database filled by iFill (statements run by the superuser).
struct TPGBench {
    explicit TPGBench(const std::vector<std::string>& iFill) {
        std::filesystem::create_directory(Folder.Path() + kConfigFolderName);
        Instance = TKorvandiInstance::Create(Folder.Path());
        if (!Cluster.Running()) throw std::runtime_error("the PostgreSQL cluster did not start");
        Cluster.Connect()->CreateStatement()->Execute("CREATE DATABASE music");
        TRef<ISQLStatement> statement = Cluster.Connect("music")->CreateStatement();
        statement->Execute(std::string(*FindDatabaseResource(kSchemaProResource)));
        statement->Execute("INSERT INTO config (name, value) VALUES ('schemaversion', '18')");
        statement->Execute(std::string("INSERT INTO config (name, value) VALUES ('dbid', '") + kMusicDatabaseID + "')");
        statement->Execute("INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/audio/music')");
        for (const std::string& sql : iFill)
            statement->Execute(sql);
        statement->Execute("ANALYZE");
        Database = CreateObject<TKorvandiDBProPG>(Instance);
        Database->SetHost(Cluster.Host());
        Database->SetDatabase("music");
        Database->SetUser("postgres");
        Database->SetDatabaseID(kMusicDatabaseID);
        Database->SetActiveSync();
    }
    ~TPGBench() {
        Database.Reset();
        Instance->Finalize();
        TInstanceData::Release(std::move(Instance));
    }

    TTempFolder Folder;
    TPostgresCluster Cluster;
    TRef<TKorvandiInstance> Instance;
    TRef<TKorvandiDBProPG> Database;
};

// 150,000 items, every 7th with "love" in its title (21,429 hits).
const std::vector<std::string> kLibrary = {
    "INSERT INTO items (title, artists, duration, xmltype) SELECT CASE WHEN i % 7 = 0 THEN 'A love song ' "
    "ELSE 'A song ' END || i, 'Artist ' || (i % 5000), 180.5, 'File' FROM generate_series(0, 149999) i"};

// The search query until the result is in (its rows are fetched whole when
// the query runs; the items load afterwards on the search thread), for a
// broad search and one without a hit; with and without the trigram indexes.
void BM_MusicDBPGSearch(benchmark::State& state) {
    TPGBench bench(kLibrary);
    if (state.range(0) == 0)
        bench.Cluster.Connect("music")->CreateStatement()->Execute(
            "DROP INDEX items_title_trgm; DROP INDEX items_artists_trgm");
    const char* text = state.range(1) ? "love" : "no such title";
    for (auto _ : state) {
        TRef<IPlaylist> result = bench.Instance->GetFactory()->CreateTemporaryPlaylist();
        const auto start = std::chrono::steady_clock::now();
        TRef<IDatabaseSearchHandler> handler = bench.Database->SearchItems(text, result);
        const auto queried = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(queried - start).count());
        handler.Reset();
    }
}
BENCHMARK(BM_MusicDBPGSearch)
    ->ArgNames({"trigram", "broad"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Five folders of 30,000 items with 3,000 artists and a template of 15 random
// slots, three of each folder.
std::vector<std::string> SchedulerLibrary() {
    return {"INSERT INTO folders (idx, name) SELECT f, 'Folder' FROM generate_series(1, 5) f",
            "INSERT INTO items (idx, title, artists, type, duration, xmltype) SELECT i, 'Song ' || i, "
            "'Artist ' || (i % 3000), 'Music', 200, 'File' FROM generate_series(1, 150000) i",
            "SELECT setval('items_idx_seq', 150000)",
            "INSERT INTO item_artists (item, pos, artist) SELECT i, 0, 'Artist ' || (i % 3000) FROM "
            "generate_series(1, 150000) i",
            "INSERT INTO item_folders (item, folder) SELECT i, 1 + (i - 1) / 30000 FROM generate_series(1, 150000) i"};
}

void BM_MusicDBPGGenerateDay(benchmark::State& state) {
    TPGBench bench(SchedulerLibrary());
    std::string slotXml;
    for (int slot = 0; slot < 15; ++slot)
        slotXml += "<DBTemplateItem Folder=\"" + std::to_string(slot % 5 + 1) + "\"/>";
    TRef<IDBTemplate> hour = bench.Database->CreateTemplate();
    hour->LoadFromXML(LoadXMLFromString("<DBTemplate>" + slotXml + "</DBTemplate>")->GetDocumentElement());
    const int templateID = bench.Database->SaveTemplate(0, hour);
    const TDateTime day = 46368;
    for (auto _ : state) {
        TDBPlaylistGenerator generator(bench.Instance, day, bench.Database);
        int items = 0;
        for (int h = 0; h < 24; ++h) {
            TRef<IStrings> warnings;
            TRef<IPlaylist> list = generator.GeneratePlaylist(templateID, warnings, day + h / 24.0, 3600);
            items += list->GetCount();
            bench.Database->SavePlaylist(day + h / 24.0, 0, list);
        }
        state.counters["items"] = items;
    }
}
BENCHMARK(BM_MusicDBPGGenerateDay)->Unit(benchmark::kMillisecond)->Iterations(3);

// 24 hours of 15 items each from the server into the cache files.
void BM_MusicDBPGCacheRefresh(benchmark::State& state) {
    TPGBench bench(SchedulerLibrary());
    bench.Instance->SetPlayoutMode(true);
    const TDateTime hour = TruncToHour(Now());
    for (int h = 0; h < 24; ++h) {
        TRef<IPlaylist> list = bench.Instance->GetFactory()->CreatePlaylist();
        for (int i = 1; i <= 15; ++i)
            list->Add(bench.Database->CreatePlaylistItem(std::to_string(h * 1000 + i)));
        bench.Database->SavePlaylist(TruncToHour(hour + (h + 0.5) / 24.0), 0, list);
    }
    for (auto _ : state)
        bench.Database->RefreshPlaylistCache();
    state.counters["files"] = static_cast<double>(std::distance(
        std::filesystem::directory_iterator(std::filesystem::path(bench.Database->PlaylistCacheFile(hour)).parent_path()),
        std::filesystem::directory_iterator()));
}
BENCHMARK(BM_MusicDBPGCacheRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
