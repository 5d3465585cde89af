// The music database in network mode on a real throwaway PostgreSQL cluster:
// connections made from the "database" configuration, the dialect (new row
// numbers, temporary tables, case-insensitive search with trigram indexes,
// portable config rows), user levels from login roles, a serialization
// conflict between two studios, per-computer storage folders, and the hour
// playlist cache written by the on-air program and read while the server is
// down. The SQL Server dialect is checked without a server.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/base/date_time_format.h"
#include "core/object/factory.h"
#include "database/database_resources.h"
#include "database/korvandi_db_pro.h"
#include "music_db_fixture.h"
#include "playlist/items/file_playlist_item.h"
#include "support/postgres_cluster.h"
#include "support/music_database.h"

using namespace korvandi;
using namespace korvandi::test;

namespace fs = std::filesystem;

namespace {

// Runs one statement on the connection.
void RunSQL(const TRef<ISQLConnection>& iConnection, const std::string& iSQL) {
    iConnection->CreateStatement()->Execute(iSQL);
}

// The first column of the first row, "<none>" without a row.
std::string Query(const TRef<ISQLConnection>& iConnection, const std::string& iSQL) {
    TRef<ISQLResultSet> rows = iConnection->CreateStatement()->ExecuteQuery(iSQL);
    return rows->Next() ? rows->GetString(1) : "<none>";
}

class KorvandiDBProTest : public MusicDBFixture {
protected:
    KorvandiDBProTest() { EXPECT_TRUE(fCluster.Running()) << "the PostgreSQL cluster did not start"; }

    TRef<TKorvandiDBProPG> NewPG(const std::string& iDatabase, const std::string& iUser = "postgres",
                                 const TPostgresCluster* iCluster = nullptr) {
        return NewPostgresDatabase(iDatabase, iUser, iCluster ? *iCluster : fCluster);
    }
    std::vector<std::string> Titles(const TRef<IPlaylist>& iList) {
        std::vector<std::string> titles;
        for (int i = 0; i < iList->GetCount(); ++i)
            titles.push_back(iList->GetItem(i)->GetTitle());
        return titles;
    }
    TRef<IPlaylistItem> FileItem(const std::string& iFilename, const std::string& iTitle) {
        TRef<IFilePlaylistItem> item =
            fInstance->GetFactory()->CreateFilePlaylistItem(iFilename, TFileImportTasks());
        item->SetTitle(iTitle);
        return item;
    }

    TPostgresCluster& fCluster = TPostgresCluster::Shared();
};

TEST_F(KorvandiDBProTest, TheStationsConfigurationMakesAPostgreSQLConnectionThroughTheModule) {
    ASSERT_TRUE(fCluster.Running());
    const std::string name = CreatePostgresMusicDatabase(fCluster);
    IConfiguration& config = *fInstance->GetConfig();
    config.WriteString("database", "Database0", "Type", "KorvandiDBPro");
    config.WriteString("database", "Database0", "Host", fCluster.Host());
    config.WriteString("database", "Database0", "Database", name);
    config.WriteString("database", "Database0", "User", "postgres");
    config.WriteString("database", "Database0", "DatabaseID", kTestDatabaseID);
    config.WriteString("database", "Database0", "Encoding", "WIN1253");
    config.WriteString("database", "Database0", "PlaylistCacheHours", "6");
    config.WriteString("KorvandiDB", std::string("Storages ") + kTestDatabaseID, "1", "/mnt/music");
    TRef<IDatabaseList> databases = fInstance->GetDatabases();
    databases->LoadConfig("database", "Database%d");
    ASSERT_EQ(databases->GetCount(), 1);
    databases->ConnectAllSync();
    TRef<IDatabase> db = databases->FindByUniqueID(std::string("KorvandiDB:") + kTestDatabaseID);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetState(), dsConnected) << db->GetErrorMessage();
    auto pro = Supports<IKorvandiDBProPG>(db);
    ASSERT_NE(pro, nullptr);
    EXPECT_EQ(pro->GetPlaylistCacheHours(), 6);
    EXPECT_EQ(pro->GetPlaylistCacheInterval(), 5);
    EXPECT_EQ(pro->GetProtocol(), "postgresql-7");
    EXPECT_EQ(pro->GetOverrideLocation(1), "/mnt/music");
    EXPECT_EQ(pro->GetUserLevel(), ulAdmin);
    // The text travels as UTF-8 whatever encoding is configured.
    pro->SetConfigValue("greeting", "Καλημέρα");
    EXPECT_EQ(pro->GetConfigValue("greeting", ""), "Καλημέρα");
    // Saved back: the protocol always, the encoding kept, the overrides per computer.
    pro->SetOverrideLocation(1, "");
    pro->SetOverrideLocation(3, "/srv/jingles");
    databases->SaveConfig("database", "Database%d");
    EXPECT_EQ(config.ReadString("database", "Database0", "Protocol", ""), "postgresql-7");
    EXPECT_EQ(config.ReadString("database", "Database0", "Encoding", ""), "WIN1253");
    EXPECT_EQ(config.ReadSectionValues("KorvandiDB", std::string("Storages ") + kTestDatabaseID),
              (std::vector<std::string>{"3=/srv/jingles"}));
    databases->Clear();
}

TEST_F(KorvandiDBProTest, TheDialectNumbersRowsSearchesCaseInsensitivelyAndWritesConfigRowsPortably) {
    ASSERT_TRUE(fCluster.Running());
    const std::string name = CreatePostgresMusicDatabase(fCluster);
    RunSQL(fCluster.Connect(name), "INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Audio', '/audio')");
    TRef<TKorvandiDBProPG> db = NewPG(name);
    db->SetActiveSync();
    // New row numbers come back from the insert itself.
    const int parent = db->CreateFolder(0, "Pop");
    EXPECT_EQ(db->CreateFolder(parent, "80s"), parent + 1);
    // The first write inserts the row, the second updates it.
    db->SetConfigValue("generator", "a");
    db->SetConfigValue("generator", "b");
    EXPECT_EQ(Query(fCluster.Connect(name), "SELECT COUNT(*) || value FROM config WHERE name='generator' GROUP BY value"),
              "1b");
    // The search ignores letter case, on the trigram indexes made at the connect.
    for (const char* title : {"abc", "xABCx", "other"})
        db->SavePlaylistItemEx(FileItem(std::string("/audio/") + title + ".mp3", title), {soAddItem}, 0);
    EXPECT_EQ(Query(fCluster.Connect(name),
                    "SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes WHERE indexname LIKE "
                    "'%trgm'"),
              "items_artists_trgm,items_title_trgm");
    TRef<IPlaylist> found = fInstance->GetFactory()->CreatePlaylist();
    TRef<IDatabaseSearchHandler> search = db->SearchItems("ABC", found);
    RunUntilIdle();
    EXPECT_EQ(Titles(found), (std::vector<std::string>{"abc", "xABCx"}));
    search.Reset();
    // Deleting in bulk goes through a temporary table of ids.
    TRef<IStrings> files;
    db->DeleteItemsByID({1, 2}, files);
    EXPECT_EQ(files->GetCount(), 2);
    EXPECT_EQ(Query(fCluster.Connect(name), "SELECT string_agg(title, ',') FROM items"), "other");
    // Hour playlists go in and come back.
    const TDateTime slot = *TryEncodeDateTime(2026, 12, 12, 10);
    StoreHour(*db, fInstance, slot, 0, {"One", "Two"});
    EXPECT_EQ(Titles(db->GetPlaylist(slot, 0)), (std::vector<std::string>{"One", "Two"}));
}

TEST_F(KorvandiDBProTest, TheUserLevelIsTheHighestRoleAndTheServerRefusesAReadOnlyUsersWrites) {
    struct TCase {
        std::vector<std::string> Roles;
        TDBUserLevel Level;
    };
    const TCase cases[] = {
        {{}, ulAdmin},
        {{"korvandi_dj", "korvandi_manager"}, ulManager},
        {{"KORVANDI_Studio"}, ulStudio},
        {{"other", "korvandi_readonly"}, ulReadOnly},
        {{"korvandi_readonly", "korvandi_admin"}, ulAdmin},
        {{"korvandi_"}, ulAdmin},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(UserLevelFromRoles(c.Roles), c.Level) << ::testing::PrintToString(c.Roles);

    ASSERT_TRUE(fCluster.Running());
    const std::string name = CreatePostgresMusicDatabase(fCluster);
    TRef<ISQLConnection> admin = fCluster.Connect(name);
    for (int level = ulReadOnly; level <= ulAdmin; ++level)
        RunSQL(admin, "DO $$BEGIN CREATE ROLE " + UserLevelRole(static_cast<TDBUserLevel>(level)) +
                       "; EXCEPTION WHEN duplicate_object THEN NULL; END$$");
    RunSQL(admin, "GRANT SELECT ON ALL TABLES IN SCHEMA public TO PUBLIC");
    RunSQL(admin, "GRANT ALL ON ALL TABLES IN SCHEMA public TO korvandi_manager");
    RunSQL(admin, "GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO korvandi_manager");
    const struct {
        const char* User;
        const char* Roles;
        TDBUserLevel Level;
    } logins[] = {{"studio_both", "korvandi_dj, korvandi_manager", ulManager},
                  {"studio_none", "", ulAdmin},
                  {"studio_ro", "korvandi_readonly", ulReadOnly}};
    for (const auto& login : logins) {
        RunSQL(admin, std::string("DO $$BEGIN CREATE ROLE ") + login.User +
                       " LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$");
        if (*login.Roles) RunSQL(admin, std::string("GRANT ") + login.Roles + " TO " + login.User);
        TRef<TKorvandiDBProPG> db = NewPG(name, login.User);
        db->SetActiveSync();
        EXPECT_EQ(db->GetUserLevel(), login.Level) << login.User;
        EXPECT_EQ(db->GetCapabilities().Contains(dcUpdateItem), login.Level >= ulManager) << login.User;
    }
    // The read-only user is refused by the server itself.
    TRef<TKorvandiDBProPG> readOnly = NewPG(name, "studio_ro");
    readOnly->SetActiveSync();
    try {
        readOnly->SetConfigValue("x", "y");
        ADD_FAILURE() << "no exception";
    } catch (const ESQLError& e) {
        EXPECT_NE(std::string(e.what()).find("permission denied"), std::string::npos) << e.what();
    }
    TRef<TKorvandiDBProPG> manager = NewPG(name, "studio_both");
    manager->SetActiveSync();
    manager->SetConfigValue("x", "y");
    EXPECT_EQ(readOnly->GetConfigValue("x", ""), "y");
}

// Two studios read what the other writes in serializable transactions: the
// second to commit fails with the server's error, after its rollback, and its
// connection goes on.
TEST_F(KorvandiDBProTest, ASerializationConflictFailsTheSecondWriterAfterItsRollback) {
    ASSERT_TRUE(fCluster.Running());
    const std::string name = CreatePostgresMusicDatabase(fCluster);
    TRef<TKorvandiDBProPG> first = NewPG(name);
    TRef<TKorvandiDBProPG> second = NewPG(name);
    first->SetActiveSync();
    second->SetActiveSync();
    first->SetConfigValue("a", "0");
    first->SetConfigValue("b", "0");
    const auto readThenWrite = [](TKorvandiDBProPG& iDB, const char* iRead, const char* iWrite) {
        TRef<ISQLConnection> connection = iDB.GetConnection();
        Query(connection, std::string("SELECT value FROM config WHERE name='") + iRead + "'");
        RunSQL(connection, std::string("UPDATE config SET value='1' WHERE name='") + iWrite + "'");
    };
    first->BeginTransaction();
    second->BeginTransaction();
    readThenWrite(*first, "a", "b");
    readThenWrite(*second, "b", "a");
    first->CommitTransaction();
    try {
        second->CommitTransaction();
        ADD_FAILURE() << "no serialization failure";
    } catch (const ESQLError& e) {
        EXPECT_NE(std::string(e.what()).find("could not serialize"), std::string::npos) << e.what();
    }
    second->RollbackTransaction();
    EXPECT_EQ(second->GetConfigValue("a", ""), "0");
    EXPECT_EQ(second->GetConfigValue("b", ""), "1");
    EXPECT_EQ(second->CreateFolder(0, "next"), 1);
}

// A connection the server dropped is made again in the connect thread's next
// cycle, and the statements it prepared on the old session are not reused.
TEST_F(KorvandiDBProTest, ADroppedSessionReconnectsWithStatementsOfTheNewSession) {
    ASSERT_TRUE(fCluster.Running());
    const std::string name = CreatePostgresMusicDatabase(fCluster);
    TRef<TKorvandiDBProPG> db = NewPG(name);
    RunUntilIdle();
    db->SetActive(true);
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    ASSERT_EQ(db->GetState(), dsConnected);
    const TDateTime slot = *TryEncodeDateTime(2026, 12, 12, 10);
    StoreHour(*db, fInstance, slot, 0, {"Before"});
    EXPECT_EQ(Titles(db->GetPlaylist(slot, 0)), (std::vector<std::string>{"Before"}));
    RunSQL(fCluster.Connect(name), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname='" + name +
                                       "' AND pid<>pg_backend_pid()");
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    EXPECT_EQ(db->GetState(), dsConnected);
    EXPECT_EQ(Titles(db->GetPlaylist(slot, 0)), (std::vector<std::string>{"Before"}));
    StoreHour(*db, fInstance, slot, 0, {"After"});
    EXPECT_EQ(Titles(db->GetPlaylist(slot, 0)), (std::vector<std::string>{"After"}));
    RunUntilIdle();
    const std::vector<std::string> log = fLog.Items();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const std::string& iLine) { return iLine.starts_with("Lost connection to Database: "); }));
    db->SetActive(false);
    RunUntilIdle();
}

// The database program's login: a failure is kept as the error message and
// leaves the connection disconnected; a good login connects without
// activating the connection, and a lost connection comes back with that
// login, not with the settings' user (who here does not exist).
TEST_F(KorvandiDBProTest, ConnectWithLoginConnectsNowOrKeepsTheError) {
    ASSERT_TRUE(fCluster.Running());
    const std::string name = CreatePostgresMusicDatabase(fCluster);
    TRef<TKorvandiDBProPG> db = NewPG(name, "nobody");
    EXPECT_THROW(db->ConnectWithLogin("no_such_user", "x"), ESQLError);
    EXPECT_EQ(db->GetState(), dsDisconnected);
    EXPECT_NE(db->GetErrorMessage().find("no_such_user"), std::string::npos) << db->GetErrorMessage();
    db->ConnectWithLogin("postgres", "");
    EXPECT_EQ(db->GetState(), dsConnected);
    EXPECT_FALSE(db->GetActive());
    EXPECT_EQ(db->GetConfigValue("dbid", ""), kTestDatabaseID);

    RunSQL(fCluster.Connect(name), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname='" + name +
                                       "' AND pid<>pg_backend_pid()");
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    EXPECT_EQ(db->GetState(), dsConnected);
    EXPECT_EQ(db->GetConfigValue("dbid", ""), kTestDatabaseID);
    RunUntilIdle();
    const std::vector<std::string> log = fLog.Items();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& iLine) {
        return iLine.find("nobody") != std::string::npos;
    })) << ::testing::PrintToString(log);
    // Settings that name another user forget the login given before.
    db->SetUser("nobody");
    RunSQL(fCluster.Connect(name), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname='" + name +
                                       "' AND pid<>pg_backend_pid()");
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    EXPECT_EQ(db->GetState(), dsConnecting);
}

// A storage override changes the files of items on this computer only: the
// stored hour playlists map their files with the locations in the database.
TEST_F(KorvandiDBProTest, AStorageOverrideMovesThisComputersFilesOnly) {
    ASSERT_TRUE(fCluster.Running());
    const std::string name = CreatePostgresMusicDatabase(fCluster);
    RunSQL(fCluster.Connect(name), "INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/audio/music')");
    TRef<TKorvandiDBProPG> db = NewPG(name);
    db->SetActiveSync();
    TRef<IPlaylistItem> song = FileItem("/audio/music/a/song.mp3", "Song");
    db->SavePlaylistItemEx(song, {soAddItem}, 0);
    const TDateTime slot = *TryEncodeDateTime(2026, 12, 12, 10);
    TRef<IPlaylist> hour = fInstance->GetFactory()->CreatePlaylist();
    hour->Add(FileItem("/audio/music/b/jingle.mp3", "Jingle"));
    db->SavePlaylist(slot, 0, hour);

    db->SetOverrideLocation(1, "/mnt/studio2/music");
    EXPECT_EQ(db->GetStorageLocation(1), "/mnt/studio2/music/");
    TRef<IPlaylistItem> loaded = db->CreatePlaylistItem(song->GetDatabaseID());
    EXPECT_EQ(Supports<IFilePlaylistItem>(loaded)->GetFilename(), "/mnt/studio2/music/a/song.mp3");
    // Files under the override belong to the storage when saving.
    TRef<IPlaylistItem> moved = FileItem("/mnt/studio2/music/c/new.mp3", "New");
    db->SavePlaylistItemEx(moved, {soAddItem}, 0);
    EXPECT_EQ(Query(fCluster.Connect(name), "SELECT storage || ':' || filename FROM item_filenames WHERE item=" +
                                               moved->GetDatabaseID()),
              "1:c/new.mp3");
    TRef<IPlaylist> stored = db->GetPlaylist(slot, 0);
    ASSERT_EQ(stored->GetCount(), 1);
    EXPECT_EQ(Supports<IFilePlaylistItem>(stored->GetItem(0))->GetFilename(), "/audio/music/b/jingle.mp3");
    // Another connection to the same database has no override.
    TRef<TKorvandiDBProPG> other = NewPG(name);
    other->SetActiveSync();
    EXPECT_EQ(other->GetStorageLocation(1), "/audio/music/");
    // Flushed to this computer's configuration; an empty folder removes the override.
    db->FlushOverrideLocations();
    EXPECT_EQ(fInstance->GetConfig()->ReadString("KorvandiDB", std::string("Storages ") + kTestDatabaseID, "1", ""),
              "/mnt/studio2/music");
    db->SetOverrideLocation(1, "");
    EXPECT_EQ(db->GetStorageLocation(1), "/audio/music/");
}

// The on-air program caches the coming hours; with the server stopped, the
// master playlist of a cached hour comes from the cache, every other request
// gets the server's error.
TEST_F(KorvandiDBProTest, TheCacheStandsInForTheMasterPlaylistWhileTheServerIsDown) {
    TPostgresCluster own(1);
    ASSERT_TRUE(own.Running());
    const std::string name = CreatePostgresMusicDatabase(own);
    fInstance->SetPlayoutMode(true);
    TRef<TKorvandiDBProPG> db = NewPG(name, "postgres", &own);
    // The connect thread's first cycle, before the connection is made.
    RunUntilIdle();
    db->SetPlaylistCacheHours(3);
    db->SetActiveSync();
    const TDateTime nine = *TryEncodeDateTime(2026, 12, 12, 9);
    for (int hour = 0; hour < 4; ++hour)
        StoreHour(*db, fInstance, nine + hour / 24.0, 0, {"Master " + std::to_string(9 + hour)});
    StoreHour(*db, fInstance, nine + 1 / 24.0, 1, {"Category 1"});
    // Left from before: a past hour, an impossible date and a file of another kind.
    const std::string folder = fs::path(db->PlaylistCacheFile(nine)).parent_path().string();
    EXPECT_EQ(folder, fData.Path() + "PlaylistCache/" + kTestDatabaseID + "/1");
    fs::create_directories(folder);
    for (const char* file : {"2026-12-12-08.kvp", "2026-11-31-05.kvp", "notes.kvp"})
        std::ofstream(folder + "/" + file) << "<old/>";

    // The connect thread's next cycle refreshes the cache.
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    RunUntilIdle();
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"2026-11-31-05.kvp", "2026-12-12-09.kvp", "2026-12-12-10.kvp",
                                               "2026-12-12-11.kvp", "notes.kvp"}));
    const std::vector<std::string> log = fLog.Items();
    const auto logged = [&](const std::string& iLine) {
        return std::find(log.begin(), log.end(), iLine) != log.end();
    };
    EXPECT_TRUE(logged("Caching playlists for Database"));
    EXPECT_TRUE(logged("Deleting playlist cache file " + folder + "/2026-12-12-08.kvp"));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& iLine) {
        return iLine.starts_with("Error deleting playlist cache file " + folder + "/2026-11-31-05.kvp: ");
    }));

    own.Stop();
    const size_t before = fLog.Count();
    const TDateTime tenTwenty = nine + 1 / 24.0 + 20 / 1440.0;
    TRef<IPlaylist> cached = db->GetPlaylist(tenTwenty, 0);
    EXPECT_EQ(Titles(cached), (std::vector<std::string>{"Master 10"}));
    EXPECT_EQ(cached->GetBaseTime(), nine + 1 / 24.0);
    RunUntilIdle();
    EXPECT_EQ(fLog.Items().at(before), "Using playlist cache file " + folder + "/2026-12-12-10.kvp");
    // Another category is not answered with the master playlist, and an hour
    // without a cache file gets the server's error.
    EXPECT_THROW(db->GetPlaylist(tenTwenty, 1), ESQLError);
    EXPECT_THROW(db->GetPlaylist(nine + 3 / 24.0, 0), ESQLError);
    // Cache hours 0 switch the fallback off.
    db->SetPlaylistCacheHours(0);
    EXPECT_THROW(db->GetPlaylist(tenTwenty, 0), ESQLError);
    db->SetActive(false);
    RunUntilIdle();
}

TEST(MSSQLDialect, ConnectionStringTemporaryTablesAndServerQueries) {
    struct TCase {
        const char* Host;
        const char* Database;
        const char* Text;
    };
    const TCase cases[] = {
        {"sql1", "music", "Driver=FreeTDS;Server=sql1;Database=music;TDS_Version=7.4;ClientCharset=UTF-8"},
        {"sql1\\STUDIO", "music", "Driver=FreeTDS;Server=sql1\\STUDIO;Database=music;TDS_Version=7.4;ClientCharset=UTF-8"},
        // Without a host the driver's default server.
        {"", "music", "Driver=FreeTDS;Database=music;TDS_Version=7.4;ClientCharset=UTF-8"},
        // A value that would end the attribute is braced.
        {"sql1", "a;Driver=x", "Driver=FreeTDS;Server=sql1;Database={a;Driver=x};TDS_Version=7.4;ClientCharset=UTF-8"},
        {"sql1", "we}ird", "Driver=FreeTDS;Server=sql1;Database={we}}ird};TDS_Version=7.4;ClientCharset=UTF-8"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MSSQLConnectionString(c.Host, c.Database), c.Text);
    const std::regex temp("#TEMP[0-9A-F]{16}");
    const std::string name = MSSQLIDTableName();
    EXPECT_TRUE(std::regex_match(name, temp)) << name;
    EXPECT_NE(MSSQLIDTableName(), name);
    EXPECT_STREQ(TKorvandiDBProMSSQL::kInsertIDQuery, "SELECT @@IDENTITY");
    EXPECT_STREQ(TKorvandiDBProMSSQL::kRoleQuery,
                 "SELECT USER_NAME(groupuid) FROM sys.sysmembers WHERE memberuid=USER_ID()");
}

} // namespace
