// The administration of a music database on real SQLite files and on the
// run's PostgreSQL cluster: stations with the removal of everything that
// belongs to them, the 64 category rows, storages with this computer's
// overrides, the generator settings, and a user without administrator rights.

#include <gtest/gtest.h>

#include "core/base/errors.h"
#include "database/db_playlist_generator.h"
#include "database/music_db_fixture.h"
#include "dbadmin/db_administration.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Runs the administration of stations, categories, storages and generator settings against real
// databases, and checks the outcome with plain SQL. Query and Run use fSQL, a connection of the
// test's own, so they see what is stored and not what the administration object remembers; a
// database must be opened before either is called. Station and storage changes are written at
// once, while category and generator edits wait in the object for Save. Tests that take a back end
// as parameter open it with Open, and those for PostgreSQL alone use ConnectedOn.
class AdminFixture : public MusicDBFixture {
protected:
    // The first column of the first row of a query on the test's own connection.
    std::string Query(const std::string& iSQL) {
        TRef<ISQLResultSet> rows = fSQL->CreateStatement()->ExecuteQuery(iSQL);
        return rows->Next() ? rows->GetString(1) : "<none>";
    }
    void Run(const std::string& iSQL) { fSQL->CreateStatement()->Execute(iSQL); }
    // A connected database of a back end; a local one is configured as the
    // program configures it (which also gives it its transactions).
    IKorvandiDB& Open(const std::string& iBackend) {
        if (iBackend != "sqlite") return ConnectedOn(iBackend);
        const std::string file = CreateDatabaseFile();
        IConfiguration& config = *fInstance->GetConfig();
        // The section has to be filled before LoadConfig below reads the file name and the
        // database ID from it.
        config.WriteString("database", "Database0", kFilenameKey, file);
        config.WriteString("database", "Database0", kDatabaseIDKey, kTestDatabaseID);
        fDatabase = CreateObject<TKorvandiDBLite>(fInstance);
        fDatabase->LoadConfig("database", "Database0");
        fDatabase->SetActiveSync();
        // The tests work through the interface in fDB, which refers to the same object as
        // fDatabase.
        fDB = fDatabase;
        // A second connection to the same file, which sees only what the first one has committed.
        fSQL = SQLConnect("zdbc:sqlite-3:" + file);
        return *fDB;
    }
};

// The parameter is the back end's name as Open expects it.
class DBAdministrationTest : public AdminFixture, public testing::WithParamInterface<const char*> {};
using DBAdministrationPGTest = AdminFixture;

// Each parameterised test runs twice, once on each back end.
INSTANTIATE_TEST_SUITE_P(Backends, DBAdministrationTest, testing::Values("sqlite", "postgresql"));

TEST_P(DBAdministrationTest, AStationIsAddedRenamedAndRemovedWithEverythingThatBelongsToIt) {
    IKorvandiDB& db = Open(GetParam());
    TDBAdministration admin(db);
    // A new database already holds one station.
    ASSERT_EQ(admin.Stations().size(), 1u);
    EXPECT_EQ(admin.Stations()[0].Name, "Default");
    // The only station can be renamed, never removed.
    EXPECT_FALSE(admin.CanRemoveStation(0));
    EXPECT_TRUE(admin.CanRenameStation(0));

    // The result is a position in the list, counted from 0, while the station's number in the
    // database counts from 1: position 1 here is number 2. The calls on admin take the position,
    // the SQL takes the number.
    const int added = admin.AddStation();
    ASSERT_EQ(added, 1);
    const uint32_t number = admin.Stations()[1].Number;
    EXPECT_EQ(number, 2u);
    EXPECT_EQ(Query("SELECT name FROM stations WHERE idx=2"), "New station");
    EXPECT_TRUE(admin.StationsChanged());
    EXPECT_TRUE(admin.CanRemoveStation(1));
    // The name it already has is no change, and the call says so with false.
    EXPECT_FALSE(admin.RenameStation(1, "New station"));
    EXPECT_TRUE(admin.RenameStation(1, "Studio B"));
    EXPECT_EQ(Query("SELECT name FROM stations WHERE idx=2"), "Studio B");

    // Rows of both stations in every table the removal clears.
    Run("INSERT INTO folders (idx, name) VALUES (7, 'Rock')");
    Run("INSERT INTO items (idx, title) VALUES (5, 'Song')");
    Run("INSERT INTO templates (idx, name) VALUES (3, 'Hour')");
    // Both stations get the same rows, so the counts afterwards show that the removal went by
    // station and did not empty the tables.
    for (const char* station : {"1", "2"}) {
        const std::string s = station;
        Run("INSERT INTO folder_config (folder, station, name, value) VALUES (7, " + s + ", 'x', 'y')");
        Run("INSERT INTO template_assignment (station, category, weekday, hour, template) VALUES (" + s +
            ", 0, 1, 10, 3)");
        Run("INSERT INTO playlist_attributes (station, slot, name, value) VALUES (" + s +
            ", '2026-12-12 10:00:00', 'a', 'b')");
        Run("INSERT INTO playlist (station, category, slot, pos, item) VALUES (" + s +
            ", 0, '2026-12-12 10:00:00', 0, 5)");
        Run("INSERT INTO item_restrictions (item, station, hours) VALUES (5, " + s + ", '')");
    }
    // Position 1, which is station number 2 in the queries below.
    admin.RemoveStation(1);
    ASSERT_EQ(admin.Stations().size(), 1u);
    for (const char* table :
         {"folder_config", "template_assignment", "playlist_attributes", "playlist", "item_restrictions"}) {
        EXPECT_EQ(Query(std::string("SELECT COUNT(*) FROM ") + table + " WHERE station=2"), "0") << table;
        EXPECT_EQ(Query(std::string("SELECT COUNT(*) FROM ") + table + " WHERE station=1"), "1") << table;
    }
    EXPECT_EQ(Query("SELECT COUNT(*) FROM stations"), "1");
}

TEST_P(DBAdministrationTest, AFailingStationRemovalChangesNothing) {
    IKorvandiDB& db = Open(GetParam());
    TDBAdministration admin(db);
    admin.AddStation();
    Run("INSERT INTO items (idx, title) VALUES (5, 'Song')");
    // One of the rows a removal clears before it comes to the station itself; it has to be back
    // after the failure.
    Run("INSERT INTO playlist (station, category, slot, pos, item) VALUES (2, 0, '2026-12-12 10:00:00', 0, "
        "5)");
    // The play history's reference to the station refuses the delete on
    // PostgreSQL; SQLite is made to refuse the station's delete.
    Run("INSERT INTO playlistlog (starttime, station, item) VALUES ('2026-12-12 10:00:00', 2, 5)");
    if (std::string(GetParam()) == "sqlite")
        Run("CREATE TRIGGER keep BEFORE DELETE ON stations BEGIN SELECT RAISE(ABORT, 'station in use'); END");
    // The back ends may raise different exception types, so only the common base is asked for.
    EXPECT_THROW(admin.RemoveStation(1), std::exception);
    // The list in memory must keep the station as well, or it would no longer match the table.
    EXPECT_EQ(admin.Stations().size(), 2u);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM stations"), "2");
    // The playlist row survives because the removal is one transaction: the refused delete of the
    // station undoes the deletes before it.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM playlist WHERE station=2"), "1");
    // The connection stays usable.
    EXPECT_TRUE(admin.RenameStation(1, "Still here"));
}

TEST_P(DBAdministrationTest, CategoriesAreWrittenOnSaveByTheirNumbers) {
    IKorvandiDB& db = Open(GetParam());
    Run("INSERT INTO playlist_categories (idx, name, groupname, target_duration) VALUES (1, 'News', 'Talk', "
        "600)");
    Run("INSERT INTO playlist_categories (idx, name, groupname, target_duration) VALUES (3, 'Night', '', "
        "3600)");
    // Created after the inserts, because the rows are read into the object and later edits work on
    // that copy.
    TDBAdministration admin(db);
    EXPECT_EQ(admin.Category(1).Name, "News");
    EXPECT_EQ(admin.Category(1).TargetDuration, 600);
    // Number 2 has no row and shows the defaults, an empty name and one hour.
    EXPECT_EQ(admin.Category(2).Name, "");
    EXPECT_EQ(admin.Category(2).TargetDuration, 3600);
    EXPECT_FALSE(admin.CategoriesChanged());
    EXPECT_FALSE(admin.Save()); // nothing that needs a restart

    // Durations as seconds, minutes:seconds or h:m:s; other text keeps the value.
    const struct {
        const char* Text;
        int32_t Seconds;
    } durations[] = {{"90", 90},    {"1:30", 90}, {"0:01:30", 90},   {"1:00:00", 3600},
                     {"abc", 3600}, {"", 3600},   {"1:2:3:4", 3600}, {"-5", 3600}};
    // The duration is set back to 3600 before each text, so a refused text shows as 3600 and no
    // result carries over from the row before. "1:30" is 60 + 30 = 90 seconds, while four parts or
    // a negative number are refused.
    for (const auto& c : durations) {
        admin.SetCategoryDuration(5, 3600);
        admin.SetCategoryDurationText(5, c.Text);
        EXPECT_EQ(admin.Category(5).TargetDuration, c.Seconds) << c.Text;
    }
    EXPECT_EQ(CategoryDurationText(90), "00:01:30");
    // 90000 seconds are 25 hours; the hours run on past 24 instead of starting a new day.
    EXPECT_EQ(CategoryDurationText(90000), "25:00:00");

    // Clearing a name drops its row; the other numbers stay.
    admin.SetCategoryName(1, "");
    admin.SetCategoryName(5, "Morning");
    admin.SetCategoryGroup(5, "Music");
    admin.SetCategoryDurationText(5, "0:01:30");
    EXPECT_TRUE(admin.CategoriesChanged());
    // True this time: changed categories need a restart, whereas the Save without changes returned
    // false.
    EXPECT_TRUE(admin.Save());
    // Category 1 lost its row with its name, 3 was left as it was and 5 is new, which makes two.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM playlist_categories"), "2");
    EXPECT_EQ(Query("SELECT name FROM playlist_categories WHERE idx=3"), "Night");
    EXPECT_EQ(Query("SELECT target_duration FROM playlist_categories WHERE idx=5"), "90");
    EXPECT_EQ(Query("SELECT groupname FROM playlist_categories WHERE idx=5"), "Music");
    // The connection's category list puts them at their numbers.
    TRef<IStrings> categories = db.GetPlaylistCategories();
    // The list is indexed by category number, so it needs at least six entries before entry 5 may
    // be read.
    ASSERT_GE(categories->GetCount(), 6);
    EXPECT_EQ(categories->GetItem(5), "Morning");
}

TEST_P(DBAdministrationTest, AFailingCategorySaveIsRolledBackAndReported) {
    IKorvandiDB& db = Open(GetParam());
    Run("INSERT INTO playlist_categories (idx, name, groupname, target_duration) VALUES (1, 'News', '', "
        "600)");
    // The server refuses one of the rows.
    if (std::string(GetParam()) == "sqlite")
        Run("CREATE TRIGGER refuse BEFORE INSERT ON playlist_categories WHEN NEW.name='Bad' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    else
        Run("ALTER TABLE playlist_categories ADD CONSTRAINT refuse CHECK (name <> 'Bad')");
    TDBAdministration admin(db);
    admin.SetCategoryName(2, "Bad");
    // Save clears the table and inserts the named categories again, so by the time "Bad" is
    // refused the old "News" row is already deleted.
    EXPECT_THROW(admin.Save(), std::exception);
    // The delete before the failing insert is undone.
    EXPECT_EQ(Query("SELECT name FROM playlist_categories WHERE idx=1"), "News");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM playlist_categories"), "1");
    // The edit stays for another try.
    EXPECT_TRUE(admin.CategoriesChanged());
    // The refusal is still in place in the database; only the new name lets the second Save
    // through.
    admin.SetCategoryName(2, "Good");
    EXPECT_TRUE(admin.Save());
    EXPECT_EQ(Query("SELECT name FROM playlist_categories WHERE idx=2"), "Good");
}

TEST_P(DBAdministrationTest, GeneratorSettingsReadAsTheGeneratorReadsThem) {
    IKorvandiDB& db = Open(GetParam());
    // Written before the administration is created, which reads them in its constructor.
    db.SetConfigValue("TrackSeparation", "abc"); // not a number: the default
    db.SetConfigValue("ArtistSeparation", "7");
    db.SetConfigValue("TitleSeparation", "500"); // beyond the range
    db.SetConfigValue("ErrorWhenMissing", "off");
    TDBAdministration admin(db);
    // The positions follow the keys in the table further down: 0 is TrackSeparation, 1 its
    // penalty, 2 ArtistSeparation and so on to 5. "abc" gives the default 3, and the 500 at
    // position 4 is cut to its upper limit of 168.
    EXPECT_EQ(admin.Setting(0), 3);
    EXPECT_EQ(admin.Setting(1), 2);
    EXPECT_EQ(admin.Setting(2), 7);
    EXPECT_EQ(admin.Setting(4), 168);
    // ErrorWhenMissing was stored as off. NoErrorsIfOptional was never stored and is on by
    // default, so it alone remains.
    EXPECT_EQ(admin.SchedulerOptions(), TDBSchedulerOptions{dbsoNoErrorsIfOptional});
    // Typed text: a number is taken within its range, other text keeps the value.
    admin.SetSettingText(1, "12");
    admin.SetSettingText(0, "twelve");
    // Typed numbers are held within the range in the same way: 5000 becomes 1000 for this penalty.
    admin.SetSettingText(3, "5000");
    EXPECT_EQ(admin.Setting(1), 12);
    EXPECT_EQ(admin.Setting(0), 3);
    EXPECT_EQ(admin.Setting(3), 1000);
    // Replaces the whole set, so NoErrorsIfOptional is now off, as the stored values show.
    admin.SetSchedulerOptions({dbsoErrorWhenMissing});
    // False means that no restart is needed, not that nothing was written; the settings are in the
    // database afterwards.
    EXPECT_FALSE(admin.Save());
    // Save writes all the settings, untouched ones included: the unreadable "abc" becomes "3" and
    // the 500 becomes "168".
    const struct {
        const char* Key;
        const char* Value;
    } stored[] = {{"TrackSeparation", "3"},   {"TrackSeparationPenalty", "12"},
                  {"ArtistSeparation", "7"},  {"ArtistSeparationPenalty", "1000"},
                  {"TitleSeparation", "168"}, {"TitleSeparationPenalty", "1"},
                  {"ErrorWhenMissing", "on"}, {"NoErrorsIfOptional", "off"}};
    for (const auto& row : stored)
        EXPECT_EQ(db.GetConfigValue(row.Key, "<none>"), row.Value) << row.Key;
    // The fallback passed in is an empty set, so the option found here must come from the stored
    // values.
    EXPECT_EQ(LoadDBSchedulerOptions(db, {}), TDBSchedulerOptions{dbsoErrorWhenMissing});
}

TEST_P(DBAdministrationTest, AStorageInUseCannotBeRemovedUntilItsLastFileIsGone) {
    IKorvandiDB& db = Open(GetParam());
    TDBAdministration admin(db);
    const int number = admin.AddFolderStorage(fData.Path() + "music");
    std::vector<TDBStorageListRow> rows = admin.Storages();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Number, number);
    EXPECT_EQ(rows[0].Name, fData.Path() + "music");
    // The name is the folder as it was given, while the folder shown has a closing slash added.
    EXPECT_EQ(rows[0].Folder, fData.Path() + "music/");
    EXPECT_EQ(Query("SELECT description FROM storages"), "");

    // A new folder leaves the name alone and goes into the description, so the storage is still
    // listed under its first folder.
    admin.ChangeFolderStorage(number, fData.Path() + "other");
    rows = admin.Storages();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Name, fData.Path() + "music");
    EXPECT_EQ(rows[0].Folder, fData.Path() + "other/");
    EXPECT_EQ(Query("SELECT description FROM storages"), fData.Path() + "other");

    Run("INSERT INTO items (idx, title) VALUES (5, 'Song')");
    // This one file name on the storage is what makes it count as in use.
    Run("INSERT INTO item_filenames (item, storage, filename) VALUES (5, " + std::to_string(number) +
        ", 'a.mp3')");
    try {
        admin.RemoveStorage(number);
        ADD_FAILURE() << "removed";
    } catch (const EMessage& e) {
        EXPECT_STREQ(e.what(), kStorageInUse);
    }
    // The refused removal has left the storage in the list.
    EXPECT_EQ(admin.Storages().size(), 1u);
    Run("DELETE FROM item_filenames");
    admin.RemoveStorage(number);
    EXPECT_TRUE(admin.Storages().empty());
    EXPECT_EQ(db.GetStorageLocation(number), "");
}

TEST_F(DBAdministrationPGTest, NetworkStoragesKeepTheirLocalFolderOnThisComputer) {
    IKorvandiDB& db = ConnectedOn("postgresql");
    TDBAdministration admin(db);
    ASSERT_TRUE(admin.NetworkMode());
    TDBStorageFields fields;
    fields.Name = "Music";
    fields.Description = "Shared music";
    fields.DefaultLocation = "/srv/music/";
    // The import folder was left unset and is stored as NULL; "t" is how PostgreSQL writes true.
    const int number = admin.AddStorage(fields);
    EXPECT_EQ(Query("SELECT importfolder IS NULL FROM storages"), "t");
    // Without a local folder on this computer the default location applies.
    EXPECT_EQ(db.GetStorageLocation(number), "/srv/music/");

    fields.LocalFolder = "/mnt/music";
    fields.ImportFolder = "incoming";
    fields.Name = "Music library";
    // From here on the local folder goes before the default location. GetStorageLocation adds the
    // closing slash, whereas ReadStorage gives the folder back as it was typed.
    admin.UpdateStorage(number, fields);
    EXPECT_EQ(Query("SELECT name FROM storages"), "Music library");
    EXPECT_EQ(Query("SELECT importfolder FROM storages"), "incoming");
    EXPECT_EQ(db.GetStorageLocation(number), "/mnt/music/");
    const TDBStorageFields read = admin.ReadStorage(number);
    EXPECT_EQ(read.LocalFolder, "/mnt/music");
    EXPECT_EQ(read.DefaultLocation, "/srv/music/");
    EXPECT_EQ(read.ImportFolder, "incoming");
    // Written to this computer's configuration, under the database id.
    EXPECT_EQ(fInstance->GetConfig()->ReadString(ccDB, std::string("Storages ") + kTestDatabaseID,
                                                 std::to_string(number), ""),
              "/mnt/music");
    // An empty local folder removes the override.
    fields.LocalFolder.clear();
    admin.UpdateStorage(number, fields);
    EXPECT_EQ(db.GetStorageLocation(number), "/srv/music/");
}

TEST(RelativeImportFolderTest, TheChosenFolderIsStoredBelowItsBase) {
    EXPECT_EQ(RelativeImportFolder("/srv/music/", "/srv/music/incoming"), "incoming");
    // The base may come with or without its closing slash, and the result has no leading one.
    EXPECT_EQ(RelativeImportFolder("/srv/music", "/srv/music/in/new"), "in/new");
    EXPECT_EQ(RelativeImportFolder("/srv/music/", "/srv/music"), "");
    try {
        RelativeImportFolder("", "/srv/x");
        ADD_FAILURE();
    } catch (const EMessage& e) {
        EXPECT_STREQ(e.what(), kSelectDefaultLocationFirst);
    }
    // "/srv/musicals" begins with the letters of "/srv/music" but is a different folder. The
    // comparison has to end at a separator, or "als/x" would be taken for a folder below the base.
    EXPECT_THROW(RelativeImportFolder("/srv/music/", "/srv/musicals/x"), EMessage);
}

// A login whose server role is below the administrator's: the
// administration opens read-only and writes nothing, a storage's local
// folder apart, and the server refuses its writes as well.
TEST_F(DBAdministrationPGTest, AUserWithoutAdministratorRightsChangesNothingButTheLocalFolder) {
    ConnectedOn("postgresql");
    TPostgresCluster& cluster = TPostgresCluster::Shared();
    Run("INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/srv/music/')");
    Run("INSERT INTO playlist_categories (idx, name, groupname, target_duration) VALUES (1, 'News', '', "
        "600)");
    // Roles belong to the whole cluster and not to one database, so they may exist already; CREATE
    // ROLE has no "if not exists" form, hence the caught duplicate_object.
    Run("DO $$BEGIN CREATE ROLE korvandi_manager; EXCEPTION WHEN duplicate_object THEN NULL; END$$");
    Run("DO $$BEGIN CREATE ROLE admin_test_manager LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$");
    Run("GRANT korvandi_manager TO admin_test_manager");
    // Reading alone is granted, so a write by this login is refused by the server itself.
    Run("GRANT SELECT ON ALL TABLES IN SCHEMA public TO korvandi_manager");
    // A second login to the database that fSQL is connected to, so the queries below still run
    // with the first login's rights.
    TRef<TKorvandiDBProPG> manager = NewPostgresDatabase(fPostgresDatabase, "admin_test_manager", cluster);
    manager->SetActiveSync();
    // Stops here at any other level, since the refusals below would then say nothing about a
    // manager.
    ASSERT_EQ(manager->GetUserLevel(), ulManager);

    TDBAdministration admin(*manager);
    EXPECT_FALSE(admin.Admin());
    EXPECT_FALSE(admin.CanRenameStation(0));
    // These refusals come from the administration as EMessage; the last check in this test expects
    // ESQLError, the server's own refusal.
    EXPECT_THROW(admin.AddStation(), EMessage);
    EXPECT_THROW(admin.SetCategoryName(1, "Other"), EMessage);
    EXPECT_THROW(admin.RemoveStorage(1), EMessage);
    // Save does not throw here. It returns false and leaves the generator settings unwritten, as
    // the count of 0 shows.
    EXPECT_FALSE(admin.Save());
    EXPECT_EQ(Query("SELECT COUNT(*) FROM config WHERE name='TrackSeparation'"), "0");
    EXPECT_EQ(Query("SELECT name FROM playlist_categories WHERE idx=1"), "News");

    // The local folder is this computer's own; the shared fields stay.
    TDBStorageFields fields = admin.ReadStorage(1);
    // A shared and a local field are changed together, and the one call to UpdateStorage has to
    // drop the first and keep the second without an error.
    fields.Name = "Renamed";
    fields.LocalFolder = "/mnt/music";
    admin.UpdateStorage(1, fields);
    EXPECT_EQ(Query("SELECT name FROM storages WHERE idx=1"), "Music");
    EXPECT_EQ(manager->GetStorageLocation(1), "/mnt/music/");

    // The server refuses the write the dialog would not offer.
    EXPECT_THROW(manager->SetConfigValue("TrackSeparation", "9"), ESQLError);
    manager->SetActive(false);
}

} // namespace
