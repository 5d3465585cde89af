// Foreign libraries read as databases. Targets: an iTunes library of 20,000
// tracks connects within 2 s and takes under 200 MB; an eldoDB search over
// 100,000 songs on a throwaway MariaDB server has its first results (the
// query and the first batch of ten items) within 100 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "database/foreign/foreign_sql_databases.h"
#include "database/foreign/itunes_database.h"
#include "support/mariadb_server.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

// The resident set of the process in MB.
double ResidentMB() {
    // A line such as "VmRSS:   204800 kB" is cut after its six-character label; stod skips the
    // blanks, stops before "kB" and gives 204800, which is 200 MB.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    // Reached when the file cannot be opened or has no such line.
    return 0;
}

// A fresh instance on a temporary folder of its own, so neither benchmark sees the configuration
// or files of the other.
struct TInstanceBench {
    TInstanceBench() {
        std::filesystem::create_directory(Folder.Path() + kConfigFolderName);
        Instance = TKorvandiInstance::Create(Folder.Path());
    }
    // Finalize comes before the last reference is given up. The folder goes after this body has
    // run, being the first member and so the last destroyed.
    ~TInstanceBench() {
        Instance->Finalize();
        TInstanceData::Release(std::move(Instance));
    }
    TTempFolder Folder;
    TRef<TKorvandiInstance> Instance;
};

// 20,000 tracks of 500 artists in 2,000 albums and 20 genres, and 50
// playlists of 100 tracks each.
std::string LargeLibrary() {
    // Builds the whole document in memory: a dictionary of tracks keyed by their id, then an array
    // of playlists that refer to those ids.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                      "\t<key>Major Version</key><integer>1</integer>\n\t<key>Tracks</key>\n\t<dict>\n";
    for (int i = 1; i <= 20000; ++i) {
        // Track 501, for example, gets artist 1, album 501, genre 1, a total time of 180501 and
        // track number 10. As 500 divides 2000, the ten tracks of an album all have the same
        // artist.
        xml += fmt::format(
            "\t\t<key>{0}</key>\n\t\t<dict>\n\t\t\t<key>Track ID</key><integer>{0}</integer>\n"
            "\t\t\t<key>Name</key><string>Song number {0}</string>\n"
            "\t\t\t<key>Artist</key><string>Artist {1}</string>\n\t\t\t<key>Album</key><string>Album {2}</string>\n"
            "\t\t\t<key>Genre</key><string>Genre {3}</string>\n\t\t\t<key>Kind</key><string>MPEG audio file</string>\n"
            "\t\t\t<key>Size</key><integer>5242880</integer>\n\t\t\t<key>Total Time</key><integer>{4}</integer>\n"
            "\t\t\t<key>Track Number</key><integer>{5}</integer>\n"
            "\t\t\t<key>Date Added</key><date>2009-03-15T14:00:00Z</date>\n"
            "\t\t\t<key>Play Count</key><integer>3</integer>\n"
            "\t\t\t<key>Location</key><string>file://localhost/C:/Music/Artist%20{1}/Album%20{2}/{0}.mp3</string>\n"
            "\t\t</dict>\n",
            i, i % 500, i % 2000, i % 20, 180000 + i, i % 12 + 1);
    }
    xml += "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n";
    for (int p = 0; p < 50; ++p) {
        // The name ends in two counters, the first from 1 and the second from 0 to 23, so all
        // fifty names differ: p = 49 gives 03-01.
        xml += fmt::format("\t\t<dict>\n\t\t\t<key>Name</key><string>Korvandi-2026-12-{:02}-{:02}</string>\n"
                           "\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n",
                           p / 24 + 1, p % 24);
        // Playlist 0 holds tracks 1 to 100 and playlist 49 holds 4901 to 5000, so every reference
        // has a track; those above 5000 are in no playlist.
        for (int t = 0; t < 100; ++t)
            xml += fmt::format("\t\t\t\t<dict><key>Track ID</key><integer>{}</integer></dict>\n", p * 100 + t + 1);
        xml += "\t\t\t</array>\n\t\t</dict>\n";
    }
    return xml + "\t</array>\n</dict>\n</plist>\n";
}

void BM_iTunesConnect(benchmark::State& state) {
    TInstanceBench bench;
    const std::string file = bench.Folder.WriteFile("iTunes Music Library.xml", LargeLibrary());
    double grown = 0;
    for (auto _ : state) {
        // Taken before the database object exists, so that the growth includes the object and all
        // it loads.
        const double before = ResidentMB();
        TRef<TiTunesDatabase> db = CreateObject<TiTunesDatabase>(bench.Instance);
        db->SetMusicLibrary(file);
        const auto start = std::chrono::steady_clock::now();
        // Only the activation is timed; making the object and naming the file are not.
        db->SetActiveSync();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Keeps the largest growth of the iterations, since a later one may reuse memory the
        // process already holds and appear to need less.
        grown = std::max(grown, ResidentMB() - before);
        // A partial read would look fast, so the count has to match the library's 20000 tracks.
        if (db->TrackCount() != 20000) state.SkipWithError("not every track was read");
    }
    state.counters["library_mb"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    state.counters["rss_growth_mb"] = grown;
    // Read after the loop, when the last database object has gone out of scope, so this is what
    // the process still holds.
    state.counters["rss_mb"] = ResidentMB();
}
BENCHMARK(BM_iTunesConnect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// 100,000 songs of 5,000 artists, every 7th with "love" in its title.
void BM_EldoDBSearch(benchmark::State& state) {
    TInstanceBench bench;
    TMariaDBServer server;
    // Without a server there is nothing to measure; the benchmark is reported as skipped and
    // returns before the loop.
    if (!server.Running()) {
        state.SkipWithError("the MariaDB server did not start");
        return;
    }
    const std::string name = server.CreateDatabase("eldo");
    TRef<ISQLStatement> statement = server.Connect(name)->CreateStatement();
    // The statements run in this order because the inserts need their tables. The seq_1_to_N
    // tables come from MariaDB's sequence engine and produce the numbers on the server, so no rows
    // are sent. Song 14 becomes "A love song 14", lasts 194 and belongs to artist 15. ANALYZE
    // comes last so that the optimizer's statistics describe the filled tables.
    for (const char* sql : {
             "CREATE TABLE artists (idx INT PRIMARY KEY, name VARCHAR(200))",
             "CREATE TABLE songs (idx INT PRIMARY KEY, title VARCHAR(200), filename VARCHAR(255), duration INT, "
             "comment TEXT, artist INT, rotation INT, KEY (artist), KEY (rotation))",
             "CREATE TABLE songData (songId INT, attribute VARCHAR(32), value VARCHAR(200), KEY (songId))",
             "INSERT INTO artists SELECT seq, CONCAT('Artist ', seq) FROM seq_1_to_5000",
             "INSERT INTO songs SELECT seq, CONCAT(IF(seq % 7 = 0, 'A love song ', 'A song '), seq), "
             "CONCAT('music/', seq, '.mp3'), 180 + seq % 60, '', 1 + seq % 5000, NULL FROM seq_1_to_100000",
             "INSERT INTO songData SELECT seq, 'CUE', '15000000' FROM seq_1_to_100000",
             "ANALYZE TABLE artists, songs, songData",
         })
        statement->Execute(sql);
    // Declared after the server and so destroyed before it, which lets the connection end while
    // the server still runs.
    TRef<TEldoDBDatabase> db = CreateObject<TEldoDBDatabase>(bench.Instance);
    db->SetProtocol("mariadb");
    db->SetHost(server.Host());
    db->SetDatabase(name);
    db->SetUser("root");
    db->SetBaseDir("/srv/eldo/");
    // The connection settings above have to be in place before this call.
    db->SetActiveSync();
    // "love" is in 14,285 titles. The other text matches no title and no artist, so the server
    // searches everything and no item is loaded.
    const char* text = state.range(0) ? "love" : "no such title";
    for (auto _ : state) {
        TRef<IPlaylist> result = bench.Instance->GetFactory()->CreateTemporaryPlaylist();
        // The connection's bracket, as the database's own search holds it.
        TUpdateBracket bracket(*db);
        // The playlist and the bracket are made before the clock starts.
        const auto start = std::chrono::steady_clock::now();
        // The query with its ids fetched; the handler's thread then loads the
        // items, ten in its first batch: the same ten are loaded here.
        TRef<ISQLPreparedStatement> query = db->GetConnection()->PrepareStatement(
            "SELECT songs.idx FROM songs LEFT JOIN artists ON songs.artist=artists.idx WHERE artists.name LIKE ? "
            "OR songs.title LIKE ? ORDER BY songs.title, artists.name");
        // The leading % allows a match anywhere in the text, which rules out an ordinary index
        // look-up; the time therefore grows with the number of songs.
        query->SetString(1, std::string("%") + text + "%");
        query->SetString(2, std::string("%") + text + "%");
        TRef<ISQLResultSet> rows = query->ExecuteQuery();
        // The count is tested before Next, so no row beyond the batch is fetched; a shorter result
        // ends the loop early.
        for (int i = 0; i < TSQLDatabaseSearchHandler::kBatchSize && rows->Next(); ++i)
            result->Add(db->CreatePlaylistItem(rows->GetString(1)));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Shows whether the run found anything: a full batch for "love", 0 for the other text.
        state.counters["first_batch"] = result->GetCount();
    }
}
// Argument 1 selects the text with many matches, 0 the one with none.
BENCHMARK(BM_EldoDBSearch)->ArgNames({"broad"})->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
