// The music database on a local SQLite file. Targets: loading an item with
// two artists, three attributes, three cue markers and a track point at most
// 100 us; saving it (an update of every table it touches, in one transaction)
// at most 1 ms with synchronous OFF; the figure with FULL is reported. Over
// 150,000 items a search's first 10 hits reach the result playlist within
// 50 ms and a search of 20,000 hits is done within 2 s; a folder of 30,000
// items fills the browse tree within 100 ms. 24 hour playlists generated from
// a 15-slot template over five folders of 30,000 items, and saved, within 2 s.
// The search and the generation are each set against the sqlite3 program on
// the same file, run right after them: the search against the same rows read
// in six set-based statements, the generation against its own statements
// replayed; the counter "vs_cli" is the ratio, at most 1.5.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/xml_document.h"
#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "database/db_playlist_generator.h"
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

// The seconds the sqlite3 program takes to run the statements of a script on a
// file, its output thrown away; a negative figure when it did not run.
double CLISeconds(const std::string& iFile, const std::string& iScript) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(("sqlite3 '" + iFile + "' < '" + iScript + "' > /dev/null").c_str());
    const auto done = std::chrono::steady_clock::now();
    return status == 0 ? std::chrono::duration<double>(done - start).count() : -1;
}

// The statements every SQLite connection opened after InstallStatementTrace
// runs, with their values filled in, while a capture is on.
std::mutex gTraceLock;
std::vector<std::string>* gTraceCapture = nullptr;

int TraceStatement(unsigned iType, void*, void* iStatement, void*) {
    if (iType != SQLITE_TRACE_STMT) return 0;
    std::lock_guard lock(gTraceLock);
    if (!gTraceCapture) return 0;
    if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(iStatement))) {
        gTraceCapture->emplace_back(sql);
        sqlite3_free(sql);
    }
    return 0;
}

int TraceConnection(sqlite3* iDB, const char**, const struct sqlite3_api_routines*) {
    sqlite3_trace_v2(iDB, SQLITE_TRACE_STMT, &TraceStatement, nullptr);
    return SQLITE_OK;
}

void InstallStatementTrace() {
    static const bool installed = [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&TraceConnection));
        return true;
    }();
    (void)installed;
}

} // namespace

namespace {

// 150,000 items written straight into the file in one transaction: every
// 7th holds "love" in its title (21,429 hits), the first 30,000 lie in one folder.
struct TLibraryBench : TMusicBench {
    static constexpr int kItems = 150'000;
    static constexpr int kFolderItems = 30'000;
    TLibraryBench() : TMusicBench("OFF") {
        TRef<ISQLConnection> connection = Database->GetConnection();
        TRef<ISQLStatement> statement = connection->CreateStatement();
        statement->Execute("BEGIN");
        statement->Execute("INSERT INTO folders (idx, name) VALUES (1, 'Big')");
        TRef<ISQLPreparedStatement> item = connection->PrepareStatement(
            "INSERT INTO items (title, artists, duration, xmltype) VALUES (?,?,?,'File')");
        TRef<ISQLPreparedStatement> folder = connection->PrepareStatement(
            "INSERT INTO item_folders (item, folder) VALUES (last_insert_rowid(), 1)");
        for (int i = 0; i < kItems; ++i) {
            item->SetString(1, (i % 7 == 0 ? "A love song " : "A song ") + std::to_string(i));
            item->SetString(2, "Artist " + std::to_string(i % 5000));
            item->SetFloat(3, 180.5f);
            item->ExecuteUpdate();
            if (i < kFolderItems) folder->ExecuteUpdate();
        }
        statement->Execute("COMMIT");
    }
};

// Counts the nodes a browse adds.
class TCountingTree final : public TInterfacedObject, public IDatabaseTree {
public:
    void AddNode(uint32_t, const TRef<IDatabase>&, TDatabaseTreeNodeType, const std::string&, bool, double,
                 const std::string&) override {
        ++Count;
    }
    TDatabaseNodeData GetDataOfNode(uint32_t) override { return {}; }
    int Count = 0;
};

// Until the first batch of 10 hits reaches the result playlist, and until the
// whole search is done.
// The statements one search runs, counted on a search before the timed ones.
int SearchStatements(TLibraryBench& ioBench) {
    std::vector<std::string> statements;
    {
        std::lock_guard lock(gTraceLock);
        gTraceCapture = &statements;
    }
    TRef<IPlaylist> result = ioBench.Instance->GetFactory()->CreateTemporaryPlaylist();
    TRef<IDatabaseSearchHandler> handler = ioBench.Database->SearchItems("love", result);
    while (handler->IsActive())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard lock(gTraceLock);
    gTraceCapture = nullptr;
    return static_cast<int>(statements.size());
}

void BM_MusicDBSearch(benchmark::State& state) {
    InstallStatementTrace();
    TLibraryBench library;
    TLibraryBench* bench = &library;
    state.counters["statements"] = SearchStatements(library);
    // The same hits with what loading an item reads, one statement per table.
    const std::string hits = "SELECT idx FROM items WHERE title LIKE '%love%' OR artists LIKE '%love%'";
    const std::string script = bench->Folder.File("search.sql");
    std::ofstream(script) << "SELECT idx, title, artists, duration FROM items WHERE title LIKE '%love%' OR "
                             "artists LIKE '%love%';\n"
                             "SELECT i.xmldata, i.title, ifn.storage, ifn.filename, i.totalduration, "
                             "i.comment, i.xmltype, i.type, i.artists, i.fadeduration, i.endtype, i.color, "
                             "i.iconfilename, i.icondata, i.amplification, i.pitch, i.tempo, i.externalid, "
                             "i.idx FROM items i LEFT JOIN item_filenames ifn ON ifn.item=i.idx WHERE i.idx IN ("
                          << hits << ");\n"
                          << "SELECT item, artist FROM item_artists WHERE item IN (" << hits
                          << ") ORDER BY item, pos, artist;\n"
                          << "SELECT item, name, value FROM item_attributes WHERE item IN (" << hits
                          << ") ORDER BY item, name, value;\n"
                          << "SELECT item, type, value FROM item_cuemarkers WHERE item IN (" << hits << ");\n"
                          << "SELECT item, class, xmldata FROM item_cuedata WHERE item IN (" << hits << ");\n";
    for (auto _ : state) {
        // A plain playlist works out start times on every batch; a scratch one does not.
        TRef<IPlaylist> result = state.range(0) ? bench->Instance->GetFactory()->CreateTemporaryPlaylist()
                                                : bench->Instance->GetFactory()->CreatePlaylist();
        const auto start = std::chrono::steady_clock::now();
        TRef<IDatabaseSearchHandler> handler = bench->Database->SearchItems("love", result);
        while (result->GetCount() < 10)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const auto first = std::chrono::steady_clock::now();
        while (handler->IsActive())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto done = std::chrono::steady_clock::now();
        const double ours = std::chrono::duration<double>(done - start).count();
        state.SetIterationTime(ours);
        state.counters["first10_ms"] = std::chrono::duration<double, std::milli>(first - start).count();
        state.counters["hits"] = result->GetCount();
        handler.Reset();
        result.Reset();
        const double cli = CLISeconds(bench->Folder.File("music.db"), script);
        state.counters["cli_ms"] = cli * 1000;
        state.counters["vs_cli"] = cli > 0 ? ours / cli : 0;
    }
}
BENCHMARK(BM_MusicDBSearch)
    ->ArgName("scratch")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_MusicDBBrowseFolder(benchmark::State& state) {
    TLibraryBench library;
    TLibraryBench* bench = &library;
    TDatabaseNodeData folder;
    folder.NodeType = ntFolder;
    folder.Data = "1";
    for (auto _ : state) {
        TRef<TCountingTree> tree = MakeRef<TCountingTree>();
        bench->Database->FillDatabaseTree(TRef<IDatabaseTree>(tree), 0, folder);
        state.counters["nodes"] = tree->Count;
    }
}
BENCHMARK(BM_MusicDBBrowseFolder)->Unit(benchmark::kMillisecond)->Iterations(10);

// Five folders of 30,000 items, each item with one of 3,000 artists, and a
// template of 15 random slots, three of each folder.
struct TSchedulerBench : TMusicBench {
    static constexpr int kFolders = 5;
    static constexpr int kFolderItems = 30'000;
    TSchedulerBench() : TMusicBench("OFF") {
        TRef<ISQLConnection> connection = Database->GetConnection();
        TRef<ISQLStatement> statement = connection->CreateStatement();
        statement->Execute("BEGIN");
        TRef<ISQLPreparedStatement> item = connection->PrepareStatement(
            "INSERT INTO items (title, artists, type, duration, xmltype) VALUES (?,?,'Music',?,'File')");
        TRef<ISQLPreparedStatement> artist = connection->PrepareStatement(
            "INSERT INTO item_artists (item, pos, artist) VALUES (last_insert_rowid(), 0, ?)");
        TRef<ISQLPreparedStatement> folder = connection->PrepareStatement(
            "INSERT INTO item_folders (item, folder) VALUES (last_insert_rowid(), ?)");
        for (int f = 1; f <= kFolders; ++f) {
            statement->Execute("INSERT INTO folders (idx, name) VALUES (" + std::to_string(f) +
                               ", 'Folder')");
            for (int i = 0; i < kFolderItems; ++i) {
                const std::string artistName = "Artist " + std::to_string((f * kFolderItems + i) % 3000);
                item->SetString(1, "Song " + std::to_string(f) + "-" + std::to_string(i));
                item->SetString(2, artistName);
                item->SetFloat(3, 200.0f);
                item->ExecuteUpdate();
                artist->SetString(1, artistName);
                artist->ExecuteUpdate();
                folder->SetInt(1, f);
                folder->ExecuteUpdate();
            }
        }
        statement->Execute("COMMIT");
        std::string slotXml;
        for (int slot = 0; slot < 15; ++slot)
            slotXml += "<DBTemplateItem Folder=\"" + std::to_string(slot % kFolders + 1) + "\"/>";
        TRef<IDBTemplate> hour = Database->CreateTemplate();
        hour->LoadFromXML(LoadXMLFromString("<DBTemplate>" + slotXml + "</DBTemplate>")->GetDocumentElement());
        TemplateID = Database->SaveTemplate(0, hour);
    }
    int TemplateID = 0;
};

int GenerateDay(TSchedulerBench& ioBench, TDateTime iDay) {
    TDBPlaylistGenerator generator(ioBench.Instance, iDay, ioBench.Database);
    int items = 0;
    for (int hour = 0; hour < 24; ++hour) {
        TRef<IStrings> warnings;
        TRef<IPlaylist> list = generator.GeneratePlaylist(ioBench.TemplateID, warnings, iDay + hour / 24.0, 3600);
        items += list->GetCount();
        ioBench.Database->SavePlaylist(iDay + hour / 24.0, 0, list);
    }
    return items;
}

void BM_MusicDBGenerateDay(benchmark::State& state) {
    InstallStatementTrace();
    TSchedulerBench bench;
    const TDateTime day = 46368;
    // The statements of one generation, replayed by the sqlite3 program on a
    // copy of the file with the connection's setting.
    const std::string copy = bench.Folder.File("replay.db");
    std::filesystem::copy_file(bench.Folder.File("music.db"), copy);
    std::vector<std::string> statements;
    {
        std::lock_guard lock(gTraceLock);
        gTraceCapture = &statements;
    }
    GenerateDay(bench, day);
    {
        std::lock_guard lock(gTraceLock);
        gTraceCapture = nullptr;
    }
    const std::string script = bench.Folder.File("replay.sql");
    {
        std::ofstream out(script);
        out << "PRAGMA synchronous=OFF;\n";
        for (const std::string& statement : statements)
            out << statement << ";\n";
    }
    state.counters["statements"] = static_cast<double>(statements.size());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int items = GenerateDay(bench, day);
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ours);
        state.counters["items"] = items;
        const double cli = CLISeconds(copy, script);
        state.counters["cli_ms"] = cli * 1000;
        state.counters["vs_cli"] = cli > 0 ? ours / cli : 0;
    }
}
BENCHMARK(BM_MusicDBGenerateDay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
