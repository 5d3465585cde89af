// The mini scheduler over a week: 7 days x 24 hours generated from a 15-slot
// template assigned to every hour, over 150,000 items in five folders, each
// hour saved, on a local SQLite file with synchronous NORMAL. Target: 10 s.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/base/xml_document.h"
#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "database/korvandi_db_lite.h"
#include "dbadmin/mini_scheduler.h"
#include "support/music_database.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

// Does all the preparation in its constructor, outside the timed loop. The order matters:
// configuration, database, items, template, assignments, and the grid last, since it reads what
// was stored before.
struct TWeekBench {
    static constexpr int kFolders = 5;
    static constexpr int kFolderItems = 30'000;

    TWeekBench() {
        std::filesystem::create_directory(Folder.Path() + kConfigFolderName);
        Instance = TKorvandiInstance::Create(Folder.Path());
        CreateMusicDatabaseFile(Folder.File("music.db"));
        IConfiguration& config = *Instance->GetConfig();
        // LoadConfig below is given the same "database" and "Bench", so these entries have to be
        // written before it is called.
        config.WriteString("database", "Bench", kFilenameKey, Folder.File("music.db"));
        config.WriteString("database", "Bench", kDatabaseIDKey, kMusicDatabaseID);
        config.WriteString("database", "Bench", kSynchronousKey, "NORMAL");
        Database = CreateObject<TKorvandiDBLite>(Instance);
        Database->LoadConfig("database", "Bench");
        Database->SetActiveSync();

        TRef<ISQLConnection> connection = Database->GetConnection();
        TRef<ISQLStatement> statement = connection->CreateStatement();
        // One transaction around 150,000 items with an artist and a folder row each. Without it
        // SQLite would commit each of these 450,000 inserts on its own.
        statement->Execute("BEGIN");
        TRef<ISQLPreparedStatement> item = connection->PrepareStatement(
            "INSERT INTO items (title, artists, type, duration, xmltype) VALUES (?,?,'Music',?,'File')");
        TRef<ISQLPreparedStatement> artist = connection->PrepareStatement(
            "INSERT INTO item_artists (item, pos, artist) VALUES (last_insert_rowid(), 0, ?)");
        TRef<ISQLPreparedStatement> folder = connection->PrepareStatement(
            "INSERT INTO item_folders (item, folder) VALUES (last_insert_rowid(), ?)");
        for (int f = 1; f <= kFolders; ++f) {
            statement->Execute("INSERT INTO folders (idx, name) VALUES (" + std::to_string(f) + ", 'Folder')");
            for (int i = 0; i < kFolderItems; ++i) {
                // kFolderItems is a multiple of 3000, so the folder drops out: f = 2, i = 3001
                // gives 63001 % 3000, "Artist 1". Each folder thus has the same 3000 artists with
                // ten songs each.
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
        // Has to come before the next BEGIN, as SQLite refuses one inside an open transaction on
        // the same connection.
        statement->Execute("COMMIT");
        std::string slotXml;
        // Slots 0 to 14 go through folders 1 to 5 three times; the + 1 matches the folder idx,
        // which starts at 1.
        for (int slot = 0; slot < 15; ++slot)
            slotXml += "<DBTemplateItem Folder=\"" + std::to_string(slot % kFolders + 1) + "\"/>";
        TRef<IDBTemplate> hour = Database->CreateTemplate();
        hour->LoadFromXML(LoadXMLFromString("<DBTemplate>" + slotXml + "</DBTemplate>")->GetDocumentElement());
        hour->SetName("Hour");
        const int id = Database->SaveTemplate(0, hour);
        statement->Execute("BEGIN");
        // 7 x 24 = 168 rows, all with the one template and category 0, the category the job and
        // its week use as well.
        for (int weekday = 1; weekday <= 7; ++weekday)
            for (int h = 0; h < 24; ++h)
                statement->Execute("INSERT INTO template_assignment (station, category, weekday, hour, template) "
                                   "VALUES (1, 0, " + std::to_string(weekday) + ", " + std::to_string(h) + ", " +
                                   std::to_string(id) + ")");
        statement->Execute("COMMIT");
        Grid.Load(*Database);
    }
    ~TWeekBench() {
        // The database was created on the instance, so its reference is dropped before the
        // instance is finalized and handed over for release.
        Database.Reset();
        Instance->Finalize();
        TInstanceData::Release(std::move(Instance));
    }

    // Declared first and so destroyed last, after the members that work with files in it.
    TTempFolder Folder;
    TRef<TKorvandiInstance> Instance;
    TRef<TKorvandiDBLite> Database;
    TTemplateAssignmentGrid Grid;
};

void BM_MiniSchedulerWeek(benchmark::State& state) {
    TWeekBench bench;
    TMiniSchedulerJob job;
    job.FirstDay = 46370;
    // Both ends count: FirstDay + 6 makes seven days.
    job.LastDay = job.FirstDay + 6;
    job.Hours.set();
    job.Category = 0;
    // Fifteen songs of 200 make 3000, which is 600 short of this target.
    job.TargetDuration = 3600;
    job.Week = bench.Grid.Week(0);
    job.Templates = bench.Grid.Templates();
    for (auto _ : state) {
        // The scheduler is new in each iteration but the database is not: the second run meets the
        // hours the first one saved.
        TMiniScheduler scheduler(bench.Instance, bench.Database);
        int processed = 0;
        const TMiniSchedulerEnd end = scheduler.Run(job, [&](const TMiniSchedulerEvent& iEvent) {
            if (iEvent.Kind == TMiniSchedulerEvent::Preview) ++processed;
        });
        if (end != TMiniSchedulerEnd::Finished) state.SkipWithError("the run did not finish");
        state.counters["hours"] = processed;
    }
}
BENCHMARK(BM_MiniSchedulerWeek)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
