// The library exchange in the CSV format on a local SQLite file. Targets: the
// export of a library of 150,000 file items (each loaded with its artist, its
// file and two cue markers) within 30 s; the import of 10,000 lines, each
// stored at once, within 15 s with synchronous NORMAL; the figures with FULL
// and, to tell the file system's syncs from the work of the import, OFF are
// reported.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "database/exchange/csv_db_filters.h"
#include "database/korvandi_db_lite.h"
#include "support/music_database.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

// A temporary music library of iItems file items, opened through a real instance. The constructor
// writes the configuration, activates the database and fills the tables with plain SQL; the
// destructor takes everything down in reverse. Both benchmarks build one before their timed loop,
// so none of this is measured.
struct TExchangeBench {
    TExchangeBench(const std::string& iSynchronous, int iItems) {
        std::filesystem::create_directory(Folder.Path() + kConfigFolderName);
        Instance = TKorvandiInstance::Create(Folder.Path());
        CreateMusicDatabaseFile(Folder.File("music.db"));
        IConfiguration& config = *Instance->GetConfig();
        // These entries have to be written before LoadConfig below, which is given the same
        // "database", "Bench" pair. The synchronous mode under test reaches the database this way.
        config.WriteString("database", "Bench", kFilenameKey, Folder.File("music.db"));
        config.WriteString("database", "Bench", kDatabaseIDKey, kMusicDatabaseID);
        config.WriteString("database", "Bench", kSynchronousKey, iSynchronous);
        Database = CreateObject<TKorvandiDBLite>(Instance);
        Database->LoadConfig("database", "Bench");
        Database->SetActiveSync();
        TRef<ISQLConnection> connection = Database->GetConnection();
        TRef<ISQLStatement> statement = connection->CreateStatement();
        statement->Execute("INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/audio/music/')");
        // One transaction around all rows. Each item takes five inserts (item, artist, file, two
        // cue markers), so 150,000 items would otherwise mean 750,000 separate commits.
        statement->Execute("BEGIN");
        TRef<ISQLPreparedStatement> item = connection->PrepareStatement(
            "INSERT INTO items (idx, externalid, title, artists, duration, xmltype) VALUES (?,?,?,?,215.5,'File')");
        TRef<ISQLPreparedStatement> artist =
            connection->PrepareStatement("INSERT INTO item_artists (item, pos, artist) VALUES (?,0,?)");
        TRef<ISQLPreparedStatement> file =
            connection->PrepareStatement("INSERT INTO item_filenames (item, storage, filename) VALUES (?,1,?)");
        TRef<ISQLPreparedStatement> cue =
            connection->PrepareStatement("INSERT INTO item_cuemarkers (item, type, value) VALUES (?,?,?)");
        for (int i = 1; i <= iItems; ++i) {
            // The names repeat after 5000 items: item 5001 is by "Artist 1" again, so 150,000
            // items give 30 to each artist.
            const std::string name = "Artist " + std::to_string(i % 5000);
            // The index starts at 1 and has no gaps; the import benchmark relies on this to
            // address items by number.
            item->SetInt(1, i);
            item->SetString(2, "EXT" + std::to_string(i));
            item->SetString(3, "A song of the library " + std::to_string(i));
            item->SetString(4, name);
            item->ExecuteUpdate();
            artist->SetInt(1, i);
            artist->SetString(2, name);
            artist->ExecuteUpdate();
            file->SetInt(1, i);
            // The name belongs to storage 1, inserted above. Only the row is written; no audio
            // file is made for it.
            file->SetString(2, "artist/song " + std::to_string(i) + ".mp3");
            file->ExecuteUpdate();
            for (const auto& [type, value] : {std::pair<const char*, double>{"CueIn", 0.5}, {"FadeOut", 210}}) {
                cue->SetInt(1, i);
                cue->SetString(2, type);
                cue->SetFloat(3, static_cast<float>(value));
                cue->ExecuteUpdate();
            }
        }
        statement->Execute("COMMIT");
        // The storage row went in by plain SQL after the database had been activated, so this call
        // has to follow the inserts.
        Database->UpdateStorages();
    }
    // The database reference goes first, while its instance still works; then the instance is
    // finalized and given up.
    ~TExchangeBench() {
        Database.Reset();
        Instance->Finalize();
        TInstanceData::Release(std::move(Instance));
    }

    // Declared first and therefore destroyed last, so the database file outlives the objects that
    // use it.
    TTempFolder Folder;
    TRef<TKorvandiInstance> Instance;
    TRef<TKorvandiDBLite> Database;
};

void BM_CSVExportLibrary(benchmark::State& state) {
    // Filling the library happens here, outside the time reported below.
    TExchangeBench bench("OFF", 150'000);
    const std::string file = bench.Folder.File("library.csv");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CreateObject<TCSVDBExporter>(bench.Instance)->ExportAll(bench.Database, file, nullptr);
        // With UseManualTime this value is the only time that counts, so each iteration has to set
        // it, in seconds.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    }
}
BENCHMARK(BM_CSVExportLibrary)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// 10,000 lines that change the title of every item, found by database id.
void BM_CSVImportLines(benchmark::State& state, const char* iSynchronous) {
    // Serves as both the library's size and the number of lines, so every id in the file has an
    // item.
    constexpr int kLines = 10'000;
    TExchangeBench bench(iSynchronous, kLines);
    std::vector<std::string> lines;
    for (int i = 1; i <= kLines; ++i) {
        // All columns start out as "unchanged"; only column 0, the id, and column 3, the title,
        // get values of their own.
        std::vector<std::string> fields(kCSVColumnCount, kUnchangedField);
        fields[0] = std::to_string(i);
        fields[3] = "Imported title " + std::to_string(i);
        lines.push_back(JoinFieldList(fields));
    }
    const std::string file = bench.Folder.File("import.csv");
    WriteTextFileLines(file, lines);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A second run would find the new titles already stored, so the registrations below fix
        // the count at one iteration.
        CreateObject<TCSVDBImporter>(bench.Instance)->ImportFile(bench.Database, file, nullptr);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Looks at the item of the last line: its title was "A song of the library 10000" and must now
    // be "Imported title 10000". An import that stopped early fails here.
    if (bench.Database->CreatePlaylistItem(std::to_string(kLines))->GetTitle() !=
        "Imported title " + std::to_string(kLines))
        state.SkipWithError("the import did not store the titles");
}
// The string after the case name is passed as iSynchronous; the three registrations differ in
// nothing else.
BENCHMARK_CAPTURE(BM_CSVImportLines, SynchronousNormal, "NORMAL")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CSVImportLines, SynchronousFull, "FULL")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_CSVImportLines, SynchronousOff, "OFF")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
