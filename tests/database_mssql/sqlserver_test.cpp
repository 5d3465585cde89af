// The SQL Server back end on a real server: the schema made and brought up to
// date by the setup's functions, items saved, loaded and deleted (with the
// server's temporary id tables), transactions nesting inside a caller's, hour
// playlists and the cache the on-air program keeps of the coming hours.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "playlist/items/file_playlist_item.h"
#include "sqlserver_fixture.h"
#include "support/music_database.h"

using namespace korvandi;
using namespace korvandi::test;

namespace fs = std::filesystem;

namespace {

// Drives the SQL Server back end through its public calls and checks the outcome, often over a
// second connection that reads the tables directly. The fixture gives each test an empty database
// of its own; a test then makes the schema, whose id the back end needs, and connects. Connected
// does these steps in order and leaves the back end in fDB, where the fixture's teardown finds and
// closes it before dropping the database. The schema test works on setup connections alone, and
// the hour playlist test connects by hand because it has to set options first.
class SQLServerTest : public SQLServerFixture {
protected:
    // The back end connected to a new schema.
    TKorvandiDBProMSSQL& Connected() {
        TRef<TKorvandiDBProMSSQL> database = NewSQLServerDatabase(CreateSchema());
        database->SetActiveSync();
        // fDB keeps the object alive after this function returns, so the returned reference is
        // valid until fDB is reset.
        fDB = database;
        return *database;
    }
    TRef<IPlaylistItem> NewItem(const std::string& iClassID, const std::string& iTitle) {
        for (const TRef<IFactoryClass>& itemClass : fInstance->GetFactory()->GetClasses(IPlaylistItem::IID))
            if (itemClass->GetClassID() == iClassID) {
                TRef<IPlaylistItem> item = Supports<IPlaylistItem>(itemClass->CreateInstance(fInstance));
                item->SetTitle(iTitle);
                return item;
            }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and null returned. The test goes on with that null, which makes a wrong class
        // id a programming error in the test.
        ADD_FAILURE() << "no item class " << iClassID;
        return nullptr;
    }
    static std::vector<std::string> Titles(const TRef<IPlaylist>& iList) {
        std::vector<std::string> titles;
        for (int i = 0; i < iList->GetCount(); ++i)
            titles.push_back(iList->GetItem(i)->GetTitle());
        return titles;
    }
};

TEST_F(SQLServerTest, TheSchemaIsSetUpCheckedAndUpgraded) {
    TRef<ISQLConnection> connection = SetupConnection();
    const std::string id = SetupSchema(*connection, kProMSSQLSuffix);
    EXPECT_EQ(RetrieveDatabaseID(*connection), id);
    EXPECT_EQ(CheckSchemaVersion(GetSchemaVersion(*connection)), TSchemaCheck::UpToDate);
    EXPECT_EQ(Value(connection, "SELECT name FROM stations"), "Default");
    // Setup is not repeatable: it must fail on an existing schema instead of changing it.
    EXPECT_ANY_THROW(SetupSchema(*connection, kProMSSQLSuffix)) << "a second setup meets the tables";

    // Back to 17 without the table of 18: the upgrade makes it again.
    connection->CreateStatement()->Execute("UPDATE config SET value='17' WHERE name='schemaversion'");
    connection->CreateStatement()->Execute("DROP TABLE item_restrictions");
    EXPECT_EQ(CheckSchemaVersion(GetSchemaVersion(*connection)), TSchemaCheck::NeedsUpgrade);
    std::vector<int> versions;
    TSchemaUpgrade upgrade;
    // The upgrade opens connections through this callback, separate from the one held above, which
    // later reads the result.
    upgrade.Connect = [this] { return SetupConnection(); };
    upgrade.Suffix = kProMSSQLSuffix;
    upgrade.Instance = fInstance;
    upgrade.StepTransactions = false;
    upgrade.OnVersion = [&](int iVersion) { versions.push_back(iVersion); };
    UpgradeSchema(upgrade);
    // The callback hears 0 first and then the version reached; from 17 there is a single step, to
    // 18.
    EXPECT_EQ(versions, (std::vector<int>{0, 18}));
    EXPECT_EQ(GetSchemaVersion(*connection), 18);
    // The count proves that the dropped table exists again: without it the query would throw
    // instead of giving 0.
    EXPECT_EQ(Value(connection, "SELECT COUNT(*) FROM item_restrictions"), "0");
}

TEST_F(SQLServerTest, ItemsAreSavedLoadedFoundAndDeleted) {
    TKorvandiDBProMSSQL& db = Connected();
    TRef<IPlaylistItem> song = NewItem("File", "Song");
    Supports<IFilePlaylistItem>(song)->SetFilename("/audio/music/song.mp3");
    song->GetArtists()->Add("Artist");
    song->SetDuration(180);
    song->SetCuePosition(ptCueIn, 1.5);
    db.SavePlaylistItemEx(song, {soAddItem}, 0);
    // The item was new, so its id comes from the save; the calls below depend on it.
    const std::string id = song->GetDatabaseID();
    ASSERT_FALSE(id.empty());

    TRef<IPlaylistItem> loaded = db.CreatePlaylistItem(id);
    EXPECT_EQ(loaded->GetTitle(), "Song");
    EXPECT_EQ(loaded->GetArtistsString(), "Artist");
    EXPECT_EQ(Supports<IFilePlaylistItem>(loaded)->GetFilename(), "/audio/music/song.mp3");
    EXPECT_DOUBLE_EQ(loaded->GetCuePosition(ptCueIn), 1.5);
    // The loaded copy carries the database id, so saving it changes the existing row instead of
    // adding one. Loading once more reads the title back from the database, not from this object.
    loaded->SetTitle("Song (edit)");
    db.SavePlaylistItem(loaded);
    EXPECT_EQ(db.CreatePlaylistItem(id)->GetTitle(), "Song (edit)");
    TRef<IPlaylistItem> found = db.ReverseLookup("/audio/music/song.mp3");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetDatabaseID(), id);

    TRef<IStrings> files;
    // Deleting takes numeric ids and hands back the files of the deleted items through the second
    // argument, one per line.
    db.DeleteItemsByID({std::stoi(id)}, files);
    EXPECT_EQ(files->GetText(), "/audio/music/song.mp3\r\n");
    EXPECT_EQ(Value(SetupConnection(), "SELECT COUNT(*) FROM items"), "0");
}

// A save inside a caller's transaction is a savepoint of it: an inner level
// rolls back alone, the outer commit keeps the rest, also after a failed statement.
TEST_F(SQLServerTest, TransactionsNestInsideACallersTransaction) {
    TKorvandiDBProMSSQL& db = Connected();
    {
        TUpdateBracket bracket(db);
        // The levels run as follows: A is saved at level 1; the config value and B at level 2,
        // which is rolled back; a second level 2 holds just the failing statement and is rolled
        // back too; C is saved at level 1 again, and the commit keeps A and C.
        db.BeginTransaction();
        db.SavePlaylistItemEx(NewItem("Dummy", "A"), {soAddItem}, 0);
        db.BeginTransaction();
        db.SetConfigValue("mark", "inner");
        db.SavePlaylistItemEx(NewItem("Dummy", "B"), {soAddItem}, 0);
        db.RollbackTransaction();
        db.BeginTransaction();
        EXPECT_THROW(db.GetConnection()->CreateStatement()->Execute("SELECT * FROM no_such_table"), ESQLError);
        db.RollbackTransaction();
        db.SavePlaylistItemEx(NewItem("Dummy", "C"), {soAddItem}, 0);
        db.CommitTransaction();
    }
    // Reading over another connection shows what was really committed, not what the back end sees
    // in its own transaction.
    TRef<ISQLConnection> other = SetupConnection();
    EXPECT_EQ(Value(other, "SELECT COUNT(*) FROM items WHERE title IN ('A', 'C')"), "2");
    EXPECT_EQ(Value(other, "SELECT COUNT(*) FROM items WHERE title='B'"), "0");
    EXPECT_EQ(Value(other, "SELECT value FROM config WHERE name='mark'"), "<none>");
}

TEST_F(SQLServerTest, HourPlaylistsAreStoredAndCachedForTheComingHours) {
    fInstance->SetPlayoutMode(true);
    TRef<TKorvandiDBProMSSQL> db = NewSQLServerDatabase(CreateSchema());
    fDB = db;
    // The connect thread's first cycle, before the connection is made.
    RunUntilIdle();
    // Set before connecting, so the limit already holds when the connect thread first works with
    // the connection.
    db->SetPlaylistCacheHours(3);
    db->SetActiveSync();
    const TDateTime nine = *TryEncodeDateTime(2026, 12, 12, 9);
    // Four hours are stored, 9 to 12, one more than the cache may hold, so the limit of 3 can be
    // seen. Dates count in days, hence hour / 24.0.
    for (int hour = 0; hour < 4; ++hour)
        StoreHour(*db, fInstance, nine + hour / 24.0, 0, {"Master " + std::to_string(9 + hour)});
    StoreHour(*db, fInstance, nine + 1 / 24.0, 1, {"Category 1"});
    // 10:20 lies inside hour 10: one hour is 1/24 of a day and 20 minutes are 20/1440. The lookup
    // has to find the playlist of the hour that contains the time, separately for each category.
    const TDateTime tenTwenty = nine + 1 / 24.0 + 20 / 1440.0;
    EXPECT_EQ(Titles(db->GetPlaylist(tenTwenty, 0)), std::vector<std::string>{"Master 10"});
    EXPECT_EQ(Titles(db->GetPlaylist(tenTwenty, 1)), std::vector<std::string>{"Category 1"});

    // The connect thread's next cycle writes the cache of the coming hours.
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    RunUntilIdle();
    const std::string folder = fs::path(db->PlaylistCacheFile(nine)).parent_path().string();
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"2026-12-12-09.kvp", "2026-12-12-10.kvp", "2026-12-12-11.kvp"}));
    TRef<IPlaylist> cached = fInstance->GetFactory()->CreatePlaylist();
    // The cache file is also found by a time within the hour. Hour 10 has playlists in both
    // categories, and the file must hold the one of category 0.
    cached->LoadFromFile(db->PlaylistCacheFile(tenTwenty));
    EXPECT_EQ(Titles(cached), std::vector<std::string>{"Master 10"});
}

} // namespace
