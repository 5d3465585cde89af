// The database program's item list and main window over the local music
// database (a real SQLite file). Targets: a folder of 30,000 items shown in
// the item list (read, sorted by title and painted) within 300 ms; sorting
// 150,000 rows by title within 300 ms; the main window from its creation to
// the first shown slot on a library of 150,000 items within 1 s. Runs
// offscreen.

#include <benchmark/benchmark.h>

#include <QHeaderView>

#include <memory>
#include <string>

#include "core/base/date_time_format.h"
#include "core/instance/database_list.h"
#include "dbadmin/gui/base_db_main_form.h"
#include "dbadmin/gui/db_item_tree_view.h"
#include "dbadmin/gui/db_main_form_variants.h"
#include "gui_application.h"
#include "started_instance.h"
#include "support/music_database.h"

namespace {

using namespace korvandi;

// An instance with one music database of iItems items, the first iInFolder
// of them in folder 1; titles "Song n" with numbers out of order.
struct TItemListBench : bench::TStartedInstance {
    // Fills the tables first and only then adds the database to the instance's list and activates
    // it. iInFolder may be 0, which leaves the folder empty.
    TItemListBench(int iItems, int iInFolder) {
        music = test::ConnectMusicDatabase(instance, folder.File("music.db"));
        music->SetCustomCaption("Music");
        music->ExecuteSQL("INSERT INTO folders (idx, parent, name) VALUES (1, NULL, 'All')");
        // 7919 shares no factor with the item counts used here, so the titles are scattered but
        // all different. With 30,000 items, items 1 to 4 become "Song 7919", "Song 15838", "Song
        // 23757" and "Song 1676".
        music->ExecuteSQL(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(iItems) +
            ") INSERT INTO items (idx, externalid, title, artists, type, duration, color, xmltype) "
            "SELECT i, 'X' || i, 'Song ' || ((i * 7919) % " +
            std::to_string(iItems) +
            "), 'Artist ' || (i % 97), 'Music', 180 + i % 60, "
            "CASE WHEN i % 5 = 0 THEN '#FFCC00' END, 'Dummy' FROM n");
        music->ExecuteSQL("INSERT INTO item_folders (item, folder) SELECT idx, 1 FROM items WHERE idx <= " +
                          std::to_string(iInFolder));
        instance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(music.Get())));
        music->SetActiveSync();
    }
    // Takes the database out of the instance's list before dropping the rig's own reference. The
    // instance belongs to the base class and so outlives both steps.
    ~TItemListBench() override {
        instance->GetDatabases()->Clear();
        music.Reset();
    }
    TRef<IInstanceData> Instance() const { return TRef<IInstanceData>(instance.Get()); }
    // Prepares a new statement on each call, inside a read bracket, and leaves running it to the
    // receiver. There is no ORDER BY, so SQLite promises no order and the sorting is left to the
    // list. The two NULLs keep the last two columns in place without any value for them.
    TRef<ISQLPreparedStatement> FolderQuery() {
        music->BeginRead();
        TRef<ISQLPreparedStatement> statement = music->GetConnection()->PrepareStatement(
            "SELECT i.idx, i.externalid, i.title, i.artists, i.type, i.duration, i.color, NULL, NULL "
            "FROM items i JOIN item_folders f ON f.item=i.idx WHERE f.folder=1");
        music->EndRead();
        return statement;
    }

    TRef<TKorvandiDBLite> music;
};

void BM_DBItemList_ShowFolderOf30000(benchmark::State& state) {
    TItemListBench rig(30000, 30000);
    // Declared after the rig, so the list is destroyed before the database and the instance it was
    // given.
    TDBItemTreeView list(nullptr, TRef<IKorvandiDB>(rig.music), rig.Instance());
    list.resize(900, 600);
    bench::ShowExposed(list);
    for (auto _ : state) {
        // Preparing the statement is part of the measured time here, along with reading, sorting
        // and painting.
        list.SetQuery(rig.FolderQuery());
        list.repaint();
        state.PauseTiming();
        if (list.Model().rowCount() != 30000) state.SkipWithError("the folder did not fill");
        // Drops the rows while the timer is paused, so that the next pass fills the list anew and
        // the clearing is not counted.
        list.SetQuery(nullptr);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 30000);
}
BENCHMARK(BM_DBItemList_ShowFolderOf30000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DBItemList_Sort150000ByTitle(benchmark::State& state) {
    TItemListBench rig(150000, 150000);
    TDBItemTreeView list(nullptr, TRef<IKorvandiDB>(rig.music), rig.Instance());
    list.resize(900, 600);
    bench::ShowExposed(list);
    list.SetQuery(rig.FolderQuery());
    // An error reported before the loop keeps the loop from running at all, so a partly filled
    // list gives no timing.
    if (list.Model().rowCount() != 150000) state.SkipWithError("the list did not fill");
    // Flipped after each pass, so that no pass asks for the order the one before it has just set.
    // The first pass sorts descending.
    bool ascending = false;
    for (auto _ : state) {
        list.SetSort(icTitle, ascending);
        list.repaint();
        ascending = !ascending;
    }
    state.SetItemsProcessed(state.iterations() * 150000);
}
BENCHMARK(BM_DBItemList_Sort150000ByTitle)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DBMainForm_StartToFirstSlotOn150000(benchmark::State& state) {
    // The library is large but its folder is empty: this benchmark is about the slot, not the item
    // list.
    TItemListBench rig(150000, 0);
    // The slot is stored under the full hour of the instance's own clock, not the computer's, once
    // for all passes.
    const TDateTime hour = TruncToHour(rig.instance->FakeNow());
    std::vector<std::string> titles;
    for (int i = 0; i < 12; ++i)
        titles.push_back("Hour item " + std::to_string(i));
    test::StoreHour(*rig.music, rig.Instance(), hour, 0, titles);
    for (auto _ : state) {
        std::unique_ptr<TBaseDBMainForm> form(CreateDBMainForm(TRef<IKorvandiDB>(rig.music), rig.Instance()));
        form->resize(1100, 720);
        form->show();
        // Switches to the second tab inside the timed part. No events are processed before the
        // count is checked below, so the twelve items must be in the playlist by the time repaint
        // returns.
        form->Tabs().setCurrentIndex(1);
        form->repaint();
        state.PauseTiming();
        if (form->Playlist().GetCategoryPlaylist(0)->GetCount() != 12) state.SkipWithError("the slot was not shown");
        // Destroys the window while the timer is paused. Left to the end of the loop body, its
        // destruction would count as start-up time.
        form.reset();
        rig.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DBMainForm_StartToFirstSlotOn150000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The row cache's order alone, without the view: 150,000 rows by title.
void BM_DBItemRows_SortOrder150000ByTitle(benchmark::State& state) {
    // Only the ID and the title are filled in; the other fields keep their defaults, as the sort
    // is by title.
    std::vector<TDBItemCacheObject> rows(150000);
    for (int i = 0; i < 150000; ++i) {
        rows[static_cast<size_t>(i)].ID = i + 1;
        // The largest product, 149,999 * 7919, is about 1.19 billion and still fits an int; a much
        // larger row count would overflow it. Row 18 gets "Song 142542" and row 19 "Song 461".
        rows[static_cast<size_t>(i)].Title = "Song " + std::to_string((i * 7919) % 150000);
    }
    bool ascending = false;
    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from dropping a sort whose result nobody reads.
        benchmark::DoNotOptimize(SortedItemOrder(rows, icTitle, ascending));
        ascending = !ascending;
    }
}
BENCHMARK(BM_DBItemRows_SortOrder150000ByTitle)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The same folder shown in the main window, which reports the loading on its status bar.
void BM_DBMainForm_ShowFolderOf30000(benchmark::State& state) {
    TItemListBench rig(30000, 30000);
    std::unique_ptr<TBaseDBMainForm> form(CreateDBMainForm(TRef<IKorvandiDB>(rig.music), rig.Instance()));
    form->resize(1100, 720);
    bench::ShowExposed(*form);
    for (auto _ : state) {
        form->Library().ShowItemQuery(rig.FolderQuery(), nullptr);
        form->repaint();
        state.PauseTiming();
        if (form->Library().ItemList().Model().rowCount() != 30000) state.SkipWithError("the folder did not fill");
        // Empties the list untimed, so that every pass starts from a list without a query.
        form->Library().ShowItemQuery(nullptr, nullptr);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DBMainForm_ShowFolderOf30000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
