// The library search of the database program's main window on a local music
// database (a real SQLite file) of 150,000 items with a play history: the
// search statement run and its rows shown in the item list. Targets: a term
// with 1,000 hits within 50 ms, one with 20,000 hits within 150 ms. Runs
// offscreen.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/instance/database_list.h"
#include "dbadmin/gui/base_db_main_form.h"
#include "dbadmin/gui/db_item_tree_view.h"
#include "dbadmin/gui/db_main_form_variants.h"
#include "gui_application.h"
#include "started_instance.h"
#include "support/music_database.h"

namespace {

using namespace korvandi;

constexpr int kItems = 150000;

// Titles "Song n", 1,000 of them with " Rare" and 20,000 with " Common"
// appended; 50,000 playlist rows of station 1 around now.
struct TSearchBench : bench::TStartedInstance {
    TSearchBench() {
        music = test::ConnectMusicDatabase(instance, folder.File("music.db"));
        music->SetCustomCaption("Music");
        music->ExecuteSQL(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kItems) +
            ") INSERT INTO items (idx, externalid, title, artists, type, duration, color, xmltype) "
            "SELECT i, 'X' || i, 'Song ' || i || CASE WHEN i % 150 = 0 THEN ' Rare' "
            "WHEN i % 15 IN (1, 2) THEN ' Common' ELSE '' END, 'Artist ' || (i % 97), 'Music', 180 + i % 60, "
            "CASE WHEN i % 5 = 0 THEN '#FFCC00' END, 'Dummy' FROM n");
        music->ExecuteSQL(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
            "INSERT INTO playlist (station, category, slot, pos, item) "
            "SELECT 1, 0, datetime('2026-12-01 00:00:00', '+' || (i / 12) || ' hours'), i % 12, "
            "(i * 7919) % " + std::to_string(kItems) + " + 1 FROM n");
        instance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(music.Get())));
        music->SetActiveSync();
    }
    ~TSearchBench() override {
        instance->GetDatabases()->Clear();
        music.Reset();
    }
    TRef<IInstanceData> Instance() const { return TRef<IInstanceData>(instance.Get()); }

    TRef<TKorvandiDBLite> music;
};

void SearchList(benchmark::State& state, const std::string& iTerm, int iHits) {
    TSearchBench rig;
    std::unique_ptr<TBaseDBMainForm> form(CreateDBMainForm(TRef<IKorvandiDB>(rig.music), rig.Instance()));
    form->resize(1100, 720);
    bench::ShowExposed(*form);
    for (auto _ : state) {
        form->Library().Search(iTerm);
        form->repaint();
        state.PauseTiming();
        if (form->Library().ItemList().Model().rowCount() != iHits) state.SkipWithError("the search found other rows");
        form->Library().ShowItemQuery(nullptr, nullptr);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * iHits);
}

void BM_DBLibrarySearch_1000HitsOf150000(benchmark::State& state) {
    SearchList(state, "Rare", 1000);
}
BENCHMARK(BM_DBLibrarySearch_1000HitsOf150000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DBLibrarySearch_20000HitsOf150000(benchmark::State& state) {
    SearchList(state, "Common", 20000);
}
BENCHMARK(BM_DBLibrarySearch_20000HitsOf150000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
