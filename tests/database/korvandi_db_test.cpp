// The own music database on real SQLite files: the checks of every connect,
// storages, stations, folders, categories and the settings in the database.

#include <gtest/gtest.h>

#include "core/base/strings_adapter.h"
#include "music_db_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

using KorvandiDBTest = MusicDBFixture;

// One row of the connect table: the config rows written into the file, the details set on the
// connection, and the exact error text expected.
struct TConnectCase {
    const char* Name;
    const char* Version;  // "" leaves the row out
    const char* StoredID; // "" leaves the row out
    // A fresh file holds station 1 only, so 1 passes the check and 2 does not.
    uint32_t Station;
    const char* Synchronous;
    const char* Error; // "" connects
};

// Each failing row departs from "current" in a single value, so its message can only come from the
// check of that value. A version that is no number, such as x18, gets the same upgrade advice as
// an older one.
TEST_F(KorvandiDBTest, EveryConnectChecksVersionIdentityAndStation) {
    const TConnectCase cases[] = {
        {"current", "18", kTestDatabaseID, 1, "", ""},
        {"no version row", "", kTestDatabaseID, 1, "", "Unable to retrieve schema version"},
        {"older", "17", kTestDatabaseID, 1, "",
         "Invalid schema version (found 17, need 18). Please upgrade your database."},
        {"newer", "19", kTestDatabaseID, 1, "",
         "Invalid schema version (found 19, need 18). Please upgrade the Korvandi software on this "
         "computer."},
        {"not a number", "x18", kTestDatabaseID, 1, "",
         "Invalid schema version (found x18, need 18). Please upgrade your database."},
        {"no id row", "18", "", 1, "", "Unable to retrieve database ID."},
        {"other id", "18", "FFEEDDCCBBAA99887766554433221100", 1, "",
         "Database ID does not match. Expected: 00112233445566778899AABBCCDDEEFF. Found: "
         "FFEEDDCCBBAA99887766554433221100"},
        {"missing station", "18", kTestDatabaseID, 2, "",
         "Invalid station ID: 2. Please check configuration."},
        {"synchronous in any case", "18", kTestDatabaseID, 1, "full", ""},
        {"unknown synchronous mode", "18", kTestDatabaseID, 1, "FULL; DROP TABLE items",
         "Invalid synchronous mode: FULL; DROP TABLE items"},
    };
    // Numbers the files case0.db, case1.db and so on. The temporary folder lasts for the whole
    // test, so a shared name would run the schema over the tables of the case before.
    int n = 0;
    for (const TConnectCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // NewDatabase sets kTestDatabaseID as the expected ID for every row, so the stored ID
        // alone decides whether the two match.
        TRef<TKorvandiDBLite> db =
            NewDatabase(CreateDatabaseFile("case" + std::to_string(n++) + ".db", c.Version, c.StoredID));
        db->SetStation(c.Station);
        db->SetSynchronousMode(c.Synchronous);
        if (*c.Error == 0) {
            EXPECT_NO_THROW(db->SetActiveSync());
            EXPECT_EQ(db->GetState(), dsConnected);
        } else {
            // A failed check reaches the caller as an exception, and the connection also keeps the
            // text and falls back to disconnected.
            EXPECT_THROW(db->SetActiveSync(), EMessage);
            EXPECT_EQ(db->GetErrorMessage(), c.Error);
            EXPECT_EQ(db->GetState(), dsDisconnected);
        }
    }
}

TEST_F(KorvandiDBTest, AFileThatIsMissingOrNoDatabaseFailsTheConnect) {
    TRef<TKorvandiDBLite> missing = NewDatabase(fData.File("nowhere.db"));
    EXPECT_THROW(missing->SetActiveSync(), EMessage);
    EXPECT_EQ(missing->GetErrorMessage(), "File not found.");
    // SQLite's default open creates a file that is missing, so this makes sure that the failed
    // connect left no empty database behind.
    EXPECT_FALSE(std::filesystem::exists(fData.File("nowhere.db")));

    // The text is long enough to fill SQLite's 100 byte file header but lacks its signature, so
    // SQLite itself rejects the file when it first reads it.
    TRef<TKorvandiDBLite> text = NewDatabase(fData.WriteFile("text.db", std::string(4096, 'x')));
    EXPECT_ANY_THROW(text->SetActiveSync());
    EXPECT_EQ(text->GetErrorMessage(), "file is not a database");

    // A table of the schema missing: the query's own error.
    const std::string broken = CreateDatabaseFile("broken.db");
    // The version and ID rows stay valid, so the missing table is the only thing that can stop
    // this connect.
    RunSQLite(broken, "DROP TABLE stations");
    TRef<TKorvandiDBLite> db = NewDatabase(broken);
    EXPECT_ANY_THROW(db->SetActiveSync());
    EXPECT_EQ(db->GetErrorMessage(), "no such table: stations");
}

TEST_F(KorvandiDBTest, AFreshDatabaseHoldsTheDefaultStationOnly) {
    TKorvandiDBLite& db = Connected();
    EXPECT_EQ(db.GetUniqueID(), std::string("KorvandiDB:") + kTestDatabaseID);
    EXPECT_EQ(db.GetStations()->GetText(), "1=Default\r\n");
    EXPECT_EQ(db.GetStorages()->GetCount(), 0);
    // With true the list gains the entry 0=Unsorted, which has no folder behind it; with false a
    // fresh database lists nothing.
    TRef<IStrings> folders = db.GetFolders(true);
    ASSERT_EQ(folders->GetCount(), 1);
    EXPECT_EQ(folders->GetItem(0), "0=Unsorted");
    EXPECT_EQ(db.GetFolders(false)->GetCount(), 0);
    EXPECT_EQ(db.GetCapabilities(), (TDatabaseCapabilities{dcReverseLookup, dcUpdateItem}));
}

TEST_F(KorvandiDBTest, StoragesAreKeptInNameOrderWithTheirLocationsEndingInASeparator) {
    TKorvandiDBLite& db = Connected();
    // The rows go in through a separate SQLite connection after the connect, so the connection
    // under test has not seen them yet.
    RunSQLite(db.GetFilename(), "INSERT INTO storages (idx, name, defaultLocation) VALUES "
                                "(1, 'Music', '/audio/music/'), (2, 'Jingles', '/audio'), (3, 'Empty', '')");
    EXPECT_EQ(db.GetStorageLocation(2), "/audio/"); // unknown until now: reloaded on demand
    EXPECT_EQ(db.GetStorages()->GetText(), "3=Empty\r\n2=Jingles\r\n1=Music\r\n");
    EXPECT_EQ(db.GetStorageLocation(3), "/");
    // An index that is still unknown after the reload gives an empty string, unlike storage 3,
    // whose empty location becomes a lone separator.
    EXPECT_EQ(db.GetStorageLocation(9), "");

    // Name order wins over the longest location; letter case counts; the
    // empty location matches nothing.
    std::string relative;
    // The order tried is Empty, Jingles, Music. The "/" of Empty would fit any absolute path and
    // give 3 if it were not passed over; then "/audio/" of Jingles fits before Music is reached,
    // which leaves "music/a.mp3".
    EXPECT_EQ(db.FindStorageOfFile("/audio/music/a.mp3", relative), 2);
    EXPECT_EQ(relative, "music/a.mp3");
    EXPECT_EQ(db.FindStorageOfFile("/Audio/music/a.mp3", relative), -1);
    EXPECT_EQ(db.FindStorageOfFile("/elsewhere/a.mp3", relative), -1);
}

TEST_F(KorvandiDBTest, FoldersListDepthFirstInNameOrderWithTheirDepth) {
    TKorvandiDBLite& db = Connected();
    // Parent 0 means the top level. Indexes follow the order of creation: Rock 1, Pop 2, Classic
    // 3, Indie 4, Lo-fi 5.
    const int rock = db.CreateFolder(0, "Rock");
    const int pop = db.CreateFolder(0, "Pop");
    db.CreateFolder(rock, "Classic");
    const int indie = db.CreateFolder(pop, "Indie");
    db.CreateFolder(indie, "Lo-fi");
    TRef<IStrings> folders = db.GetFolders(true);
    std::vector<std::string> listed;
    for (int i = 0; i < folders->GetCount(); ++i)
        listed.push_back(folders->GetItem(i) + " @" + std::to_string(folders->GetData(i)));
    // Each folder is followed by its whole subtree before its next sibling: Pop, then Indie and
    // Lo-fi below it, and only then Rock with Classic.
    EXPECT_EQ(listed, (std::vector<std::string>{"2=Pop @0", "4=Indie @1", "5=Lo-fi @2", "1=Rock @0",
                                                "3=Classic @1", "0=Unsorted @0"}));
    // The top level is stored as NULL, not as the 0 passed to CreateFolder.
    EXPECT_EQ(QuerySQLite(db.GetFilename(), "SELECT parent FROM folders WHERE idx=1"), "<null>");
}

TEST_F(KorvandiDBTest, CategoriesFillGapsWhileConnectedAndNumberAllWhileNot) {
    TKorvandiDBLite& db = Connected();
    RunSQLite(db.GetFilename(), "INSERT INTO playlist_categories (idx, name, target_duration) VALUES "
                                "(1, 'Morning', 1800), (3, 'News', 600)");
    // The position in the list is the category's index, with the master playlist at 0. Indexes 1
    // and 3 therefore give four entries, and the gap at 2 gets an empty name and the duration
    // 3600.
    TRef<IStrings> categories = db.GetPlaylistCategories();
    ASSERT_EQ(categories->GetCount(), 4);
    EXPECT_EQ(categories->GetText(), "Master Playlist\r\nMorning\r\n\r\nNews\r\n");
    EXPECT_EQ(categories->GetData(1), 1800u);
    EXPECT_EQ(categories->GetData(2), 3600u);
    EXPECT_EQ(categories->GetData(3), 600u);

    db.SetActive(false);
    categories = db.GetPlaylistCategories();
    // Without a connection there are no names to read, so the list is the master playlist's
    // position 0 plus 64 numbered categories.
    ASSERT_EQ(categories->GetCount(), 65);
    EXPECT_EQ(categories->GetItem(64), "Category 64");
}

TEST_F(KorvandiDBTest, SettingsInTheDatabaseAreWrittenAndReadBack) {
    TKorvandiDBLite& db = Connected();
    EXPECT_EQ(db.GetConfigValue("ArtistSeparation", "60"), "60");
    db.SetConfigValue("ArtistSeparation", "90");
    db.SetConfigValue("ArtistSeparation", "120");
    // The default passed is still 60, so 120 can only come from the stored row; the count below
    // shows that the second write replaced the first.
    EXPECT_EQ(db.GetConfigValue("ArtistSeparation", "60"), "120");
    EXPECT_EQ(QuerySQLite(db.GetFilename(), "SELECT COUNT(*) FROM config WHERE name='ArtistSeparation'"),
              "1");
}

TEST_F(KorvandiDBTest, TheConfigurationKeepsTheFileBelowTheDataFolderRelative) {
    const std::string file = CreateDatabaseFile();
    TRef<TKorvandiDBLite> db = NewDatabase(file);
    db->SetStation(1);
    db->SetSynchronousMode("NORMAL");
    db->SaveConfig("database", "Database0");
    IConfiguration& config = *fInstance->GetConfig();
    // The folder's path is saved as a placeholder, so the entry stays valid when the data folder
    // moves.
    EXPECT_EQ(config.ReadString("database", "Database0", "Filename", ""), "$DATAFOLDER/database.db");
    EXPECT_EQ(config.ReadString("database", "Database0", "DatabaseID", ""), kTestDatabaseID);
    EXPECT_EQ(config.ReadString("database", "Database0", "Synchronous", ""), "NORMAL");

    // A new object made without NewDatabase, so its file name, ID and mode can come only from the
    // configuration.
    fDatabase = CreateObject<TKorvandiDBLite>(fInstance);
    fDatabase->LoadConfig("database", "Database0");
    EXPECT_EQ(fDatabase->GetFilename(), file);
    EXPECT_EQ(fDatabase->GetSynchronousMode(), "NORMAL");
    // The connect compares the stored ID with the loaded one, so it also proves that the ID
    // survived the round trip.
    fDatabase->SetActiveSync();
    EXPECT_EQ(fDatabase->GetState(), dsConnected);
}

TEST_F(KorvandiDBTest, TheInstanceMakesConfiguredConnectionsThroughTheModule) {
    CreateDatabaseFile();
    IConfiguration& config = *fInstance->GetConfig();
    config.WriteString("database", "Database0", "Type", "KorvandiDBLite");
    config.WriteString("database", "Database0", "Filename", "$DATAFOLDER/database.db");
    config.WriteString("database", "Database0", "DatabaseID", kTestDatabaseID);
    TRef<IDatabaseList> databases = fInstance->GetDatabases();
    // The %d stands for the entry's number, so the list finds the section Database0 written above.
    databases->LoadConfig("database", "Database%d");
    ASSERT_EQ(databases->GetCount(), 1);
    databases->ConnectAllSync();
    TRef<IDatabase> db = databases->FindByUniqueID(std::string("KorvandiDB:") + kTestDatabaseID);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetState(), dsConnected);
    EXPECT_EQ(db->GetCaption(), "Database");
    // Empties the list while the instance is still whole, before the fixture finalizes it.
    databases->Clear();
}

} // namespace

namespace {

TEST_F(KorvandiDBTest, AChangedConnectionDetailReconnectsAnActiveConnection) {
    fDatabase = NewDatabase(CreateDatabaseFile());
    // The connect thread's first cycle, with nothing to do yet.
    RunUntilIdle();
    // The activation wakes the connect thread: connected without waiting for its cycle.
    fDatabase->SetActive(true);
    RunUntilIdle();
    EXPECT_EQ(fDatabase->GetState(), dsConnected);
    // Marks where the messages of the first connect end, so that only those caused by the new mode
    // are compared.
    const size_t before = fMessages.Count();
    fDatabase->SetSynchronousMode("FULL");
    RunUntilIdle();
    EXPECT_EQ(fDatabase->GetState(), dsConnected);
    const std::vector<std::string> messages = fMessages.Items();
    // The reconnect is a full disconnect followed by a connect, and each half is followed by a
    // change message carrying cdDBState.
    EXPECT_EQ(std::vector<std::string>(messages.begin() + static_cast<long>(before), messages.end()),
              (std::vector<std::string>{"DATABASE_DISCONNECTED", "DATABASE_CHANGE " + std::to_string(cdDBState),
                                        "DATABASE_CONNECTED", "DATABASE_CHANGE " + std::to_string(cdDBState)}));
    // The station is no connection detail.
    fDatabase->SetStation(1);
    // This file has no station 2 and a new connect with it would fail, yet the live connection
    // stays up.
    fDatabase->SetStation(2);
    EXPECT_EQ(fDatabase->GetState(), dsConnected);
}

} // namespace
