// The on-air browser's database panes over the local music database (a real
// SQLite file). Targets: opening a folder of 10,000 items in the database
// tree, read from the database and laid out, within 300 ms; a search of 1,000
// hits arriving in the search pane in chunks never keeps the GUI thread from
// input for more than 50 ms (max_input_gap_ms). Runs offscreen.

#include <benchmark/benchmark.h>

#include <QComboBox>

#include <memory>
#include <string>

#include "core/instance/database_list.h"
#include "gui_application.h"
#include "input_probe.h"
#include "playout/gui/database_browser.h"
#include "playout/gui/database_list_browsers.h"
#include "started_instance.h"
#include "support/music_database.h"

namespace {

using namespace korvandi;

// An instance with one music database of iItems items in folder 1, each
// titled "Song n".
struct TBrowserBench : bench::TStartedInstance {
    explicit TBrowserBench(int iItems) {
        music = test::ConnectMusicDatabase(instance, folder.File("music.db"));
        music->SetCustomCaption("Music");
        music->ExecuteSQL("INSERT INTO folders (idx, parent, name) VALUES (1, NULL, 'All')");
        music->ExecuteSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(iItems) +
                          ") INSERT INTO items (idx, title, artists, duration, xmltype) "
                          "SELECT i, 'Song ' || i, 'Artist ' || (i % 97), 180 + i % 60, 'Dummy' FROM n");
        music->ExecuteSQL("INSERT INTO item_folders (item, folder) SELECT idx, 1 FROM items");
        instance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(music.Get())));
        music->SetActiveSync();
    }
    ~TBrowserBench() override {
        instance->GetDatabases()->Clear();
        music.Reset();
    }
    TRef<IInstanceData> Instance() const { return TRef<IInstanceData>(instance.Get()); }

    TRef<TKorvandiDBLite> music;
};

void BM_DatabaseTree_OpenFolderOf10000(benchmark::State& state) {
    TBrowserBench rig(10000);
    std::unique_ptr<TBaseBrowserForm> pane(
        TDatabaseBrowserForm::Class.CreateBrowser(nullptr, rig.Instance()));
    pane->resize(320, 600);
    bench::ShowExposed(*pane);
    TDatabaseTreeView& tree = *static_cast<TDatabaseBrowserForm&>(*pane).DatabaseTree();
    TDatabaseTreeModel& model = *tree.Model();
    const QModelIndex root = model.index(0, 0);
    tree.expand(root);
    const QModelIndex folders = model.index(0, 0, root);
    tree.expand(folders);
    const QModelIndex all = model.index(0, 0, folders);
    for (auto _ : state) {
        tree.expand(all);
        tree.repaint();
        state.PauseTiming();
        if (model.rowCount(all) != 10000) state.SkipWithError("the folder did not fill");
        tree.collapse(all);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DatabaseTree_OpenFolderOf10000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DatabaseSearch_1000Hits(benchmark::State& state) {
    TBrowserBench rig(1000);
    std::unique_ptr<TBaseBrowserForm> pane(
        TDatabaseSearchBrowserForm::Class.CreateBrowser(nullptr, rig.Instance()));
    pane->resize(320, 600);
    bench::ShowExposed(*pane);
    auto& search = static_cast<TDatabaseSearchBrowserForm&>(*pane);
    double longest = 0;
    for (auto _ : state) {
        bench::TInputProbe probe;
        probe.Start();
        search.RequestCombo()->setEditText("Song");
        search.StartSearch();
        // Until the search said it is done and the view has shown every hit.
        while (search.Searching() || search.Playlist()->GetCount() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        probe.Stop();
        QCoreApplication::sendPostedEvents(&probe);
        longest = std::max(longest, probe.LongestGapMs());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["max_input_gap_ms"] = longest;
}
BENCHMARK(BM_DatabaseSearch_1000Hits)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
