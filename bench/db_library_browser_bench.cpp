// The database program's library browser over a real SQLite library of
// 150,000 items by 20,000 artists. Target: opening "Artists" (the distinct
// artists read, put into natural order, laid out and painted) within 200 ms.
// Runs offscreen.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "dbadmin/gui/db_library_browser.h"
#include "percentiles.h"
#include "started_instance.h"
#include "support/music_database.h"

namespace {

using namespace korvandi;

// Fills a library database, opens a browser on it and times how long one tree node takes to expand
// and paint. The rig builds the data and the shown browser before the timed loop. Each pass then
// expands the node, records its own sample and, with the timer paused, checks the rows and
// collapses the node again. The samples end up as percentile counters beside the usual mean.
constexpr int kItems = 150000;
constexpr int kArtists = 20000;

struct TLibraryBrowserBench : bench::TStartedInstance {
    TLibraryBrowserBench() {
        music = test::ConnectMusicDatabase(TRef<IInstanceData>(instance.Get()), folder.File("music.db"));
        music->ExecuteSQL(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kItems) +
            ") INSERT INTO items (idx, title, artists, duration, xmltype) SELECT i, 'Song ' || i, "
            "'Artist ' || (i % " +
            std::to_string(kArtists) + "), 180 + i % 60, 'Dummy' FROM n");
        // Gives each item one artist row at position 0, copied from its artists text. The modulo
        // above yields "Artist 0" to "Artist 19999", so the distinct names number exactly
        // kArtists.
        music->ExecuteSQL("INSERT INTO item_artists (item, pos, artist) SELECT idx, 0, artists FROM items");
        browser = std::make_unique<TDBLibraryBrowser>(*music);
        browser->resize(320, 700);
        bench::ShowExposed(*browser);
    }
    // The browser was built on a reference to the database, so it goes first, and pending events
    // run before the database is released.
    ~TLibraryBrowserBench() override {
        browser.reset();
        QCoreApplication::processEvents();
        music.Reset();
    }

    TRef<TKorvandiDBLite> music;
    std::unique_ptr<TDBLibraryBrowser> browser;
};

void BM_LibraryBrowser_Expand20000Artists(benchmark::State& state) {
    TLibraryBrowserBench rig;
    TDBBrowserModel& model = *rig.browser->Model();
    QTreeView& tree = *rig.browser->Tree();
    const QModelIndex root = model.index(0, 0);
    tree.expand(root);
    QModelIndex artists;
    // Looks the node up by its kind, so the benchmark does not depend on where it stands among the
    // root's children.
    for (int row = 0; row < model.rowCount(root); ++row)
        if (model.Node(model.index(row, 0, root))->Data.Kind == bnArtistRoot)
            artists = model.index(row, 0, root);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tree.expand(artists);
        tree.repaint();
        samples.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        if (model.rowCount(artists) != kArtists) state.SkipWithError("the artists did not fill");
        // Expanding an expanded node does nothing in Qt, so each pass must end collapsed.
        tree.collapse(artists);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kArtists);
    bench::ReportPercentiles(state, "expand_", samples);
}
BENCHMARK(BM_LibraryBrowser_Expand20000Artists)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
