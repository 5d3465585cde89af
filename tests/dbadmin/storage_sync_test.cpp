// Storage synchronisation on a generated folder tree against a real SQLite
// music database: new and missing files with the exclude markers, letter
// case, unsupported extensions, a link loop, names that are not UTF-8 or hold
// a newline, unreadable folders; fixing a renamed file, importing and deleting.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/base/errors.h"
#include "core/object/instance_data.h"
#include "dbadmin/configured_music_db.h"
#include "dbadmin/storage_sync.h"

using namespace korvandi;
using namespace korvandi::test;
namespace fs = std::filesystem;

namespace {

class StorageSyncTest : public ConfiguredMusicDBFixture {
protected:
    StorageSyncTest() {
        fInstance->GetSupportedFileExtensions()->Add(".mp3");
        fInstance->GetSupportedFileExtensions()->Add(".wav");
        fs::create_directories(fRoot);
    }

    // Connects to a new database with storage 1 at the tree's root and the
    // known files as items 1, 2, ...
    IKorvandiDB& Open(const std::vector<std::string>& iKnown, const std::string& iLocation = {}) {
        fFile = CreateDatabaseFile();
        std::string sql = "INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '" +
                          (iLocation.empty() ? fRoot : iLocation) + "');";
        for (size_t i = 0; i < iKnown.size(); ++i) {
            const std::string id = std::to_string(i + 1);
            sql += "INSERT INTO items (idx, title) VALUES (" + id + ", 'Item " + id + "');";
            sql += "INSERT INTO item_filenames VALUES (" + id + ", 1, '" + iKnown[i] + "');";
        }
        RunSQLite(fFile, sql);
        fDatabase = NewDatabase(fFile);
        fDatabase->SaveConfig("database", "Database0");
        fDatabase->LoadConfig("database", "Database0");
        fDatabase->SetActiveSync();
        return *fDatabase;
    }

    void Touch(const std::string& iName) {
        fs::create_directories(fs::path(fRoot + iName).parent_path());
        std::ofstream(fRoot + iName).put('\0');
    }

    static std::vector<std::string> Names(const std::vector<TStorageFile>& iFiles) {
        std::vector<std::string> names;
        for (const TStorageFile& file : iFiles)
            names.push_back(file.Name);
        return names;
    }

    std::string fRoot = fData.Path() + "store/";
    std::string fFile;
    std::atomic<bool> fStop{false};
};

TEST_F(StorageSyncTest, TheScanSortsTheTreeIntoNewAndMissingFiles) {
    for (const char* name : {"a.mp3", "B.MP3", "new1.mp3", "notes.txt", "doc.txt", "sub/c.mp3",
                             "sub/new2.wav", "excl/Korvandi-exclude.txt", "excl/d.mp3", "excl/deeper/e.mp3",
                             "this/Korvandi-exclude-this.txt", "this/f.mp3", "this/inner/g.mp3",
                             ".AppleDouble/h.mp3", "loop/i.mp3", "bad\xff.mp3", "line\nbreak.mp3"})
        Touch(name);
    // A link back to the root: the tree is walked once all the same.
    fs::create_directory_symlink("..", fRoot + "loop/back");
    fs::create_symlink("nowhere.mp3", fRoot + "dangling.mp3");

    IKorvandiDB& db = Open(
        {"a.mp3", "b.mp3", "sub/c.mp3", "excl/d.mp3", "this/f.mp3", "loop/i.mp3", "gone.mp3", "doc.txt"});
    TStorageSync sync(db, *fInstance, 1);
    EXPECT_EQ(sync.Root(), fRoot);
    EXPECT_EQ(sync.StorageName(), "Music");
    EXPECT_EQ(sync.PreferenceSection(), std::string("DBSync KorvandiDB:") + kTestDatabaseID + " 1");
    sync.ReadKnownFiles();
    std::vector<std::string> folders;
    sync.Scan(fStop, [&](const std::string& iFolder, int) { folders.push_back(iFolder); });

    // Breadth first from the root (within a level in the order the folder
    // lists them); AppleDouble is never entered, and the link back to the
    // root is reached but not walked again.
    ASSERT_EQ(folders.size(), 7u);
    EXPECT_EQ(folders.front(), "");
    std::sort(folders.begin() + 1, folders.begin() + 5);
    std::sort(folders.begin() + 5, folders.end());
    EXPECT_EQ(folders,
              (std::vector<std::string>{"", "excl/", "loop/", "sub/", "this/", "loop/back/", "this/inner/"}));
    // Sorted without regard to case; bytes that are not UTF-8 and newlines kept as they are.
    EXPECT_EQ(sync.NewFiles(), (std::vector<std::string>{"bad\xff.mp3", "line\nbreak.mp3", "new1.mp3",
                                                         "sub/new2.wav", "this/inner/g.mp3"}));
    // In name order: an excluded folder's files, a file of its own in an
    // exclude-this folder, an unsupported extension and a file not on disk.
    EXPECT_EQ(Names(sync.MissingFiles()),
              (std::vector<std::string>{"doc.txt", "excl/d.mp3", "gone.mp3", "this/f.mp3"}));
    EXPECT_EQ(sync.MissingFiles()[2].Item, 7);
    EXPECT_TRUE(sync.UnreadableFolders().empty());
}

TEST_F(StorageSyncTest, ARenamedFileIsFixedInACommittedUpdate) {
    Touch("renamed.mp3");
    Touch("kept.mp3");
    IKorvandiDB& db = Open({"kept.mp3", "old name.mp3"});
    TStorageSync sync(db, *fInstance, 1);
    sync.ReadKnownFiles();
    sync.Scan(fStop, {});
    ASSERT_EQ(sync.NewFiles(), std::vector<std::string>{"renamed.mp3"});
    ASSERT_EQ(Names(sync.MissingFiles()), std::vector<std::string>{"old name.mp3"});

    sync.FixRenamed(0, 0);
    EXPECT_TRUE(sync.NewFiles().empty());
    EXPECT_TRUE(sync.MissingFiles().empty());
    // Seen from another connection: the change was committed.
    EXPECT_EQ(QuerySQLite(fFile, "SELECT filename FROM item_filenames WHERE item=2"), "renamed.mp3");

    // A second scan finds everything.
    TStorageSync again(db, *fInstance, 1);
    again.ReadKnownFiles();
    again.Scan(fStop, {});
    EXPECT_TRUE(again.NewFiles().empty());
    EXPECT_TRUE(again.MissingFiles().empty());
}

TEST_F(StorageSyncTest, NewFilesBecomeItemsAndTheItemsOfMissingFilesAreDeleted) {
    Touch("sub/new.mp3");
    IKorvandiDB& db = Open({"gone.mp3"});
    RunSQLite(fFile, "INSERT INTO folders (idx, name) VALUES (5, 'Jingles')");
    TStorageSync sync(db, *fInstance, 1);
    sync.ReadKnownFiles();
    sync.Scan(fStop, {});
    ASSERT_EQ(sync.NewFiles(), std::vector<std::string>{"sub/new.mp3"});

    sync.ImportFile(sync.NewFiles()[0], {}, pitJingle, 5);
    sync.RemoveNew(0);
    const std::string item =
        QuerySQLite(fFile, "SELECT item FROM item_filenames WHERE filename='sub/new.mp3'");
    EXPECT_EQ(QuerySQLite(fFile, "SELECT storage FROM item_filenames WHERE item=" + item), "1");
    EXPECT_EQ(QuerySQLite(fFile, "SELECT type FROM items WHERE idx=" + item), "Jingle");
    EXPECT_EQ(QuerySQLite(fFile, "SELECT folder FROM item_folders WHERE item=" + item), "5");

    // A file that vanished after the scan fails and stays listed by the caller.
    Touch("late.mp3");
    fs::remove(fRoot + "late.mp3");
    EXPECT_ANY_THROW(sync.ImportFile("late.mp3", {fitKMD}, std::nullopt, 0));

    sync.DeleteItem(sync.MissingFiles()[0].Item);
    sync.RemoveMissing(0);
    EXPECT_EQ(QuerySQLite(fFile, "SELECT COUNT(*) FROM items WHERE idx=1"), "0");
    EXPECT_EQ(QuerySQLite(fFile, "SELECT COUNT(*) FROM item_filenames WHERE item=1"), "0");
}

TEST_F(StorageSyncTest, FilesBelowAnUnreadableFolderAreNotReportedMissing) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every folder";
    Touch("locked/x.mp3");
    IKorvandiDB& db = Open({"gone.mp3", "locked/x.mp3"});
    chmod((fRoot + "locked").c_str(), 0);
    TStorageSync sync(db, *fInstance, 1);
    sync.ReadKnownFiles();
    sync.Scan(fStop, {});
    chmod((fRoot + "locked").c_str(), 0755);
    EXPECT_EQ(sync.UnreadableFolders(), std::vector<std::string>{"locked/"});
    EXPECT_EQ(Names(sync.MissingFiles()), std::vector<std::string>{"gone.mp3"});
}

TEST_F(StorageSyncTest, AStorageAtAURLCannotBeSynchronized) {
    IKorvandiDB& db = Open({}, "http://media.example/music/");
    try {
        TStorageSync sync(db, *fInstance, 1);
        FAIL() << "a URL storage was accepted";
    } catch (const EMessage& e) {
        EXPECT_STREQ(e.what(), "The storage Music is not a directory and cannot be synchronized.");
    }
}

TEST_F(StorageSyncTest, AStopRequestEndsTheScan) {
    for (const char* name : {"a/1.mp3", "b/2.mp3", "c/3.mp3"})
        Touch(name);
    IKorvandiDB& db = Open({"a/1.mp3"});
    TStorageSync sync(db, *fInstance, 1);
    sync.ReadKnownFiles();
    int folders = 0;
    sync.Scan(fStop, [&](const std::string&, int) {
        if (++folders == 2) fStop = true;
    });
    EXPECT_EQ(folders, 2);
    EXPECT_TRUE(sync.NewFiles().empty());
}

} // namespace
