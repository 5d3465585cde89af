// The upgrade of a local music database from schema version 16 to 18: a file
// of 150,000 items (two artists, three attributes of two stations, a file name
// and a folder each), 20,000 stored playlist rows and 50 templates of 12
// slots. Target: within 30 s.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "database/sql_connection.h"
#include "dbadmin/schema_script.h"
#include "dbadmin/schema_setup.h"
#include "support/old_music_schemas.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

// Measures a full schema upgrade on a realistically filled database. A pristine file is built
// once: the first layout is created, upgraded to version 16 and filled with rows. Each iteration
// then copies that file and times UpgradeSchema on the copy alone, so every run starts from the
// same state. The version is checked once, after the loop.
constexpr int kItems = 150000;

// Each call makes a new connection. With autocommit on, a single statement takes effect by itself,
// and a caller that wants one transaction must issue BEGIN and COMMIT.
TRef<ISQLConnection> Open(const std::string& iFile) {
    TRef<ISQLConnection> connection = SQLConnect(SQLiteSetupURL(iFile));
    connection->SetAutoCommit(true);
    return connection;
}

// The version-16 file, made once from the first layout and filled.
void MakeVersion16File(const TRef<IInstanceData>& iInstance, const std::string& iFile) {
    {
        // The block drops this function's references to the connection and statement before the
        // upgrade opens its own through Connect.
        TRef<ISQLConnection> connection = Open(iFile);
        TRef<ISQLStatement> statement = connection->CreateStatement();
        for (const std::string& sql : SplitSQLScript(kSQLiteVersion1Schema))
            statement->Execute(sql);
    }
    TSchemaUpgrade upgrade;
    upgrade.Connect = [iFile] { return Open(iFile); };
    upgrade.Suffix = kLiteSuffix;
    upgrade.Instance = iInstance;
    // Stops the upgrade at 16. The benchmark sets no target and expects to arrive at 18.
    upgrade.TargetVersion = 16;
    UpgradeSchema(upgrade);

    TRef<ISQLConnection> connection = Open(iFile);
    TRef<ISQLStatement> statement = connection->CreateStatement();
    // One transaction holds all the inserts. Each item alone makes 11 rows (1 item, 2 artists, 6
    // attributes, 1 file name, 1 folder), 1.65 million in total, and under autocommit each would
    // be a transaction of its own.
    statement->Execute("BEGIN");
    TRef<ISQLPreparedStatement> item = connection->PrepareStatement(
        "INSERT INTO items (idx, title, artists, type, duration, xmltype, created, externalid) "
        "VALUES (?, ?, ?, 'Music', 200.5, 'File', '2020-01-01 00:00:00', ?)");
    TRef<ISQLPreparedStatement> artist =
        connection->PrepareStatement("INSERT INTO item_artists (item, pos, artist) VALUES (?, ?, ?)");
    TRef<ISQLPreparedStatement> attribute =
        connection->PrepareStatement("INSERT INTO item_attributes (item, station, name, value) VALUES (?, ?, ?, ?)");
    TRef<ISQLPreparedStatement> file =
        connection->PrepareStatement("INSERT INTO item_filenames (item, storage, filename) VALUES (?, 2, ?)");
    TRef<ISQLPreparedStatement> folder =
        connection->PrepareStatement("INSERT INTO item_folders (item, station, folder) VALUES (?, 1, 1)");
    // Item numbers run from 1000 to 150999. The playlist rows below refer to them by number, so
    // the two ranges must stay in step.
    for (int i = 1000; i < 1000 + kItems; ++i) {
        item->SetInt(1, i);
        item->SetString(2, "Title " + std::to_string(i));
        // The combined text matches the two artist rows below: item 6001 gets "Artist 1001/Guest",
        // then "Artist 1001" at position 0 and "Guest" at position 1. Each numbered artist is
        // shared by 30 items.
        item->SetString(3, "Artist " + std::to_string(i % 5000) + "/Guest");
        item->SetString(4, "EXT" + std::to_string(i));
        item->ExecuteUpdate();
        for (int pos = 0; pos < 2; ++pos) {
            artist->SetInt(1, i);
            artist->SetInt(2, pos);
            artist->SetString(3, pos == 0 ? "Artist " + std::to_string(i % 5000) : "Guest");
            artist->ExecuteUpdate();
        }
        for (const char* name : {"Mood", "Tempo", "Year"})
            for (int station : {1, 3}) {
                attribute->SetInt(1, i);
                attribute->SetInt(2, station);
                attribute->SetString(3, name);
                // Values cycle through 0 to 6, so about one item in seven has the Mood '3' that
                // the template filters name; item 1004 is the first.
                attribute->SetString(4, std::to_string(i % 7));
                attribute->ExecuteUpdate();
            }
        file->SetInt(1, i);
        file->SetString(2, "music/" + std::to_string(i) + ".mp3");
        file->ExecuteUpdate();
        folder->SetInt(1, i);
        folder->ExecuteUpdate();
    }
    TRef<ISQLPreparedStatement> row = connection->PrepareStatement(
        "INSERT INTO playlist (station, slot, pos, item, duration) VALUES (1, ?, ?, ?, 200.5)");
    for (int i = 0; i < 20000; ++i) {
        // The day moves on every 1000 rows and the hour every 20, wrapping after 24. Row 19999
        // gives day 1 + 19 = 20 and hour 999 % 24 = 15, so "2020-01-20 15:00".
        row->SetString(1, "2020-01-" + std::to_string(1 + i / 1000 % 28) + " " + std::to_string(i / 20 % 24) + ":00");
        row->SetInt(2, i);
        // Playlist items are 1000 to 20999, all inserted above.
        row->SetInt(3, 1000 + i);
        row->ExecuteUpdate();
    }
    TRef<ISQLPreparedStatement> hour =
        connection->PrepareStatement("INSERT INTO templates (idx, name, description) VALUES (?, ?, '')");
    TRef<ISQLPreparedStatement> slot = connection->PrepareStatement(
        "INSERT INTO templateitems (template, pos, folder, fixed, itemtype, optional) VALUES (?, ?, 1, 0, 'Music', 0)");
    TRef<ISQLPreparedStatement> filter = connection->PrepareStatement(
        "INSERT INTO templateitem_attributes (template, pos, name, value) VALUES (?, ?, 'Mood', '3')");
    for (int t = 1; t <= 50; ++t) {
        hour->SetInt(1, t);
        hour->SetString(2, "Hour " + std::to_string(t));
        hour->ExecuteUpdate();
        // Every slot gets exactly one attribute filter, which makes 600 slots and 600 filters.
        for (int pos = 0; pos < 12; ++pos) {
            slot->SetInt(1, t);
            slot->SetInt(2, pos);
            slot->ExecuteUpdate();
            filter->SetInt(1, t);
            filter->SetInt(2, pos);
            filter->ExecuteUpdate();
        }
    }
    // The rows must be committed before the caller copies the file, as the copy is to contain
    // them.
    statement->Execute("COMMIT");
}

void BM_SchemaUpgrade16To18(benchmark::State& state) {
    TTempFolder folder;
    std::filesystem::create_directory(folder.Path() + kConfigFolderName);
    TRef<TKorvandiInstance> instance = TKorvandiInstance::Create(folder.Path());
    const std::string pristine = folder.File("version16.db");
    MakeVersion16File(instance, pristine);
    const std::string file = folder.File("upgraded.db");
    for (auto _ : state) {
        // Replacing the file is kept out of the timing. A fresh copy is needed each time because
        // the previous pass left this one upgraded.
        state.PauseTiming();
        std::filesystem::remove(file);
        std::filesystem::copy_file(pristine, file);
        state.ResumeTiming();
        TSchemaUpgrade upgrade;
        upgrade.Connect = [file] { return Open(file); };
        upgrade.Suffix = kLiteSuffix;
        upgrade.Instance = instance;
        UpgradeSchema(upgrade);
    }
    // Checks the copy left by the last iteration.
    if (GetSchemaVersion(*Open(file)) != 18) state.SkipWithError("the upgrade did not reach 18");
    state.counters["items"] = kItems;
    instance->Finalize();
    TInstanceData::Release(std::move(instance));
}
BENCHMARK(BM_SchemaUpgrade16To18)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
