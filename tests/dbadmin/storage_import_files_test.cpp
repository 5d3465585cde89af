// Copying files into a storage's import folder on a real SQLite music
// database: the walk over dropped files and folders, the date placeholders
// of the import folder, the guard against placeholders that lead out of the
// storage, copies that never replace a file, refusals, and a cancelled run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/date_time_format.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "dbadmin/configured_music_db.h"
#include "dbadmin/storage_import_files.h"
#include "platform/clock.h"

using namespace korvandi;
using namespace korvandi::test;
namespace fs = std::filesystem;

namespace {

// Fixture that keeps two trees below one data folder: files to import under "source/", the storage
// under "store/". Open supplies the database, Source writes files and Collect turns paths into the
// preview that RunFileImport works through. fStop is handed to both steps, so a test that sets it
// stops later runs too.
class StorageImportFilesTest : public ConfiguredMusicDBFixture {
protected:
    StorageImportFilesTest() {
        fInstance->GetSupportedFileExtensions()->Add(".mp3");
        fs::create_directories(fStore);
    }

    // Storage 1 "Music" at fStore importing into iImportFolder; storage 2 takes no imports.
    IKorvandiDB& Open(const std::string& iImportFolder) {
        fFile = CreateDatabaseFile();
        RunSQLite(fFile,
                  "INSERT INTO storages (idx, name, defaultLocation, importfolder) VALUES (1, 'Music', '" +
                      fStore + "', '" + iImportFolder +
                      "'); INSERT INTO storages (idx, name, defaultLocation) VALUES (2, 'Archive', '" +
                      fData.Path() + "archive/');");
        fDatabase = NewDatabase(fFile);
        fDatabase->SaveConfig("database", "Database0");
        fDatabase->LoadConfig("database", "Database0");
        fDatabase->SetActiveSync();
        return *fDatabase;
    }

    // iName may hold folders, such as "album/disc2/c.mp3"; they are made first because ofstream
    // does not create them. The temporary stream closes at the end of its statement, so the text
    // is on disk before the path is returned.
    std::string Source(const std::string& iName, const std::string& iText = "audio") {
        const std::string path = fData.Path() + "source/" + iName;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << iText;
        return path;
    }

    // The preview as the window fills it from the paths handed over.
    TRef<IPlaylist> Collect(std::deque<std::string> iPaths, TFileImportTasks iTasks = {}) {
        TRef<IPlaylist> preview = fInstance->GetFactory()->CreatePlaylist();
        CollectImportFiles(*fInstance, iPaths, iTasks, fStop,
                           [&](const TRef<IPlaylistItem>& iItem) { preview->Add(iItem); });
        return preview;
    }

    // Cuts the path down to the part below "source/". lexically_relative works on the text alone
    // and resolves no links, so a file reached through a link would show the link's name here.
    std::string Relative(IPlaylist& iPreview, int iIndex) {
        return fs::path(Supports<IFilePlaylistItem>(iPreview.GetItem(iIndex))->GetFilename())
            .lexically_relative(fData.Path() + "source")
            .string();
    }

    std::string fStore = fData.Path() + "store/";
    std::string fFile;
    std::atomic<bool> fStop{false};
};

TEST_F(StorageImportFilesTest, OnlyStoragesWithAnImportFolderAreOffered) {
    IKorvandiDB& db = Open("incoming");
    const std::vector<TImportStorage> storages = ReadImportStorages(db);
    ASSERT_EQ(storages.size(), 1u);
    EXPECT_EQ(storages[0].Number, 1);
    EXPECT_EQ(storages[0].Name, "Music");
    const TStorageImportSettings options = ImportSettings(db, storages[0], pitMusic, 0);
    EXPECT_EQ(options.Location, fStore);
    // The import folder is joined to the location and closed with a slash: "store/" and "incoming"
    // give "store/incoming/".
    EXPECT_EQ(options.Destination, fStore + "incoming/");
}

TEST_F(StorageImportFilesTest, DroppedFoldersAreWalkedDepthFirstAheadOfTheRestOfTheQueue) {
    Open("incoming");
    // Written as b before a, while the preview must list a first: the order comes from the walk,
    // not from creation.
    Source("album/b.mp3");
    Source("album/a.MP3");
    Source("album/cover.jpg");
    Source("album/disc2/c.mp3");
    const std::string loose = Source("loose.xyz");
    // A link back up the dropped tree is walked once.
    fs::create_directory_symlink("..", fData.Path() + "source/album/disc2/up");
    TRef<IPlaylist> preview = Collect({fData.Path() + "source/album", loose});
    // Two files in "album", one in "disc2" and the loose one. The link leads from "disc2" back to
    // "album", so following it would list the album's files again.
    ASSERT_EQ(preview->GetCount(), 4);
    // The folder's files before the path that followed it; an unsupported
    // file inside a folder is left out, one handed over itself is tried.
    EXPECT_EQ(Relative(*preview, 0), "album/a.MP3");
    EXPECT_EQ(Relative(*preview, 1), "album/b.mp3");
    EXPECT_EQ(Relative(*preview, 2), "album/disc2/c.mp3");
    EXPECT_EQ(Relative(*preview, 3), "loose.xyz");
}

TEST_F(StorageImportFilesTest, FilesAreCopiedIntoTheDatedImportFolderAndRegistered) {
    IKorvandiDB& db = Open("incoming/%Y-%M-%D");
    RunSQLite(fFile, "INSERT INTO folders (idx, name) VALUES (3, 'New')");
    const std::string a = Source("a.mp3", "first");
    const std::string b = Source("b.mp3", "second");
    TRef<IPlaylist> preview = Collect({a, b});
    // The queries below look for these values: pitVoice ends as "Voice" in items, 3 as the folder
    // in item_folders.
    const TStorageImportSettings options = ImportSettings(db, ReadImportStorages(db)[0], pitVoice, 3);
    int imported = 0;
    // An empty result means no failure. The callback runs once per stored file and stored items
    // leave the preview, hence two calls and an empty list.
    EXPECT_FALSE(RunFileImport(db, *fInstance, *preview, options, fStop, [&] { ++imported; }));
    EXPECT_EQ(imported, 2);
    EXPECT_EQ(preview->GetCount(), 0);

    const std::string day = "incoming/" + FormatDateTime("yyyy-mm-dd", Now()) + "/";
    std::ifstream copy(fStore + day + "a.mp3");
    std::string text;
    copy >> text;
    EXPECT_EQ(text, "first");
    EXPECT_TRUE(fs::exists(a)) << "the source stays where it was";
    const std::string item =
        QuerySQLite(fFile, "SELECT item FROM item_filenames WHERE filename='" + day + "b.mp3'");
    EXPECT_NE(item, "<none>");
    EXPECT_EQ(QuerySQLite(fFile, "SELECT storage FROM item_filenames WHERE item=" + item), "1");
    EXPECT_EQ(QuerySQLite(fFile, "SELECT type FROM items WHERE idx=" + item), "Voice");
    EXPECT_EQ(QuerySQLite(fFile, "SELECT folder FROM item_folders WHERE item=" + item), "3");

    // The next day's imports go into a folder of their own.
    fClock.Advance(24 * 3600 * 1000);
    // The clock has moved on by 24 * 3600 * 1000 milliseconds, one day. The options built before
    // that are used again, so the date has to be filled in during the run and not by
    // ImportSettings.
    TRef<IPlaylist> next = Collect({Source("c.mp3")});
    EXPECT_FALSE(RunFileImport(db, *fInstance, *next, options, fStop));
    EXPECT_TRUE(fs::exists(fStore + "incoming/" + FormatDateTime("yyyy-mm-dd", Now()) + "/c.mp3"));
}

TEST_F(StorageImportFilesTest, APlaceholderThatLeadsOutOfTheStorageCopiesNothing) {
    IKorvandiDB& db = Open("incoming/%b");
    TRef<IPlaylist> preview = Collect({Source("a.mp3"), Source("b.mp3")});
    // The title takes the place of %b. From "store/incoming/" the first ".." leads to "store/",
    // the second to the data folder and the third above it, so the target would be "outside" next
    // to the data folder.
    preview->GetItem(0)->SetTitle("../../../outside");
    preview->GetItem(1)->SetTitle("Night Mix");
    const TStorageImportSettings options = ImportSettings(db, ReadImportStorages(db)[0], std::nullopt, 0);
    const std::optional<TStorageImportFailure> failure =
        RunFileImport(db, *fInstance, *preview, options, fStop);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Message,
              "Cannot create destination directory \"" + fStore + "incoming/../../../outside/\"");
    EXPECT_EQ(preview->GetCount(), 2) << "the failed item stays first";
    EXPECT_FALSE(fs::exists(fData.Path() + "../outside"));
    // Not even "incoming" may exist, so the whole destination has to be checked before a folder is
    // created.
    EXPECT_FALSE(fs::exists(fStore + "incoming"));
    EXPECT_EQ(QuerySQLite(fFile, "SELECT COUNT(*) FROM item_filenames"), "0");

    // Skipped, the next one goes into its own folder inside the storage.
    preview->Delete(0);
    // A new run with the same list starts at its new first item. The title becomes the folder,
    // while the file keeps its source name.
    EXPECT_FALSE(RunFileImport(db, *fInstance, *preview, options, fStop));
    EXPECT_TRUE(fs::exists(fStore + "incoming/Night Mix/b.mp3"));
}

TEST_F(StorageImportFilesTest, RefusedFilesAreNotCopiedAndExistingCopiesAreNotReplaced) {
    IKorvandiDB& db = Open("incoming");
    const TStorageImportSettings options = ImportSettings(db, ReadImportStorages(db)[0], std::nullopt, 0);
    fs::create_directories(fStore + "incoming");
    std::ofstream(fStore + "incoming/taken.mp3") << "kept";
    TRef<IPlaylist> preview = Collect({Source("taken.mp3", "new")});

    std::optional<TStorageImportFailure> failure = RunFileImport(db, *fInstance, *preview, options, fStop);
    ASSERT_TRUE(failure);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. The reason in brackets is left open.
    EXPECT_EQ(failure->Message.rfind("Copying to \"" + fStore + "incoming/taken.mp3\" failed (", 0), 0u)
        << failure->Message;
    std::string text;
    std::ifstream(fStore + "incoming/taken.mp3") >> text;
    EXPECT_EQ(text, "kept");

    // An item this database knows already.
    failure->Item->SetDatabase(db.GetUniqueID());
    // failure->Item is still listed in the preview, so marking it changes what this run sees. The
    // target is still occupied, yet the other message is expected: registration is checked before
    // copying.
    failure = RunFileImport(db, *fInstance, *preview, options, fStop);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Message, "Item is already registered in this database.");

    // A file inside the storage that is already an item, found by its name.
    const std::string stored = fStore + "stored.mp3";
    std::ofstream(stored) << "x";
    TRef<IPlaylist> known = Collect({stored});
    db.SavePlaylistItemEx(known->GetItem(0), TDBSaveOptions{soAddItem}, 0);
    // Collected again after saving, so the run gets a fresh item and has to recognise it by its
    // file name. This message lacks the full stop of the one above, which tells the two refusals
    // apart.
    TRef<IPlaylist> again = Collect({stored});
    failure = RunFileImport(db, *fInstance, *again, options, fStop);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Message, "Item is already registered in this database");
    EXPECT_FALSE(fs::exists(fStore + "incoming/stored.mp3"));
}

TEST_F(StorageImportFilesTest, ACancelledRunStopsAfterTheCurrentFile) {
    IKorvandiDB& db = Open("incoming");
    TRef<IPlaylist> preview = Collect({Source("1.mp3"), Source("2.mp3"), Source("3.mp3")});
    const TStorageImportSettings options = ImportSettings(db, ReadImportStorages(db)[0], std::nullopt, 0);
    // Stopped while the first file is under way.
    EXPECT_FALSE(RunFileImport(db, *fInstance, *preview, options, fStop, {},
                               [&](const TRef<IPlaylistItem>&) { fStop = true; }));
    // The first file is finished and leaves the list, the other two stay in it. A stop is not
    // reported as a failure.
    EXPECT_EQ(preview->GetCount(), 2);
    EXPECT_TRUE(fs::exists(fStore + "incoming/1.mp3"));
    EXPECT_FALSE(fs::exists(fStore + "incoming/2.mp3"));
    EXPECT_EQ(QuerySQLite(fFile, "SELECT COUNT(*) FROM item_filenames"), "1");
}

TEST_F(StorageImportFilesTest, AFailureInsideAGroupKeepsTheFilesBeforeItStoredAndOnDisk) {
    IKorvandiDB& db = Open("incoming");
    const TStorageImportSettings options = ImportSettings(db, ReadImportStorages(db)[0], std::nullopt, 0);
    fs::create_directories(fStore + "incoming");
    std::ofstream(fStore + "incoming/3.mp3") << "kept";
    TRef<IPlaylist> preview = Collect({Source("1.mp3"), Source("2.mp3"), Source("3.mp3"), Source("4.mp3")});
    std::vector<std::string> reported;
    const std::optional<TStorageImportFailure> failure = RunFileImport(db, *fInstance, *preview, options, fStop, [&] {
        // Counted only once its row is committed: another connection sees it.
        reported.push_back(QuerySQLite(fFile, "SELECT COUNT(*) FROM item_filenames"));
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Item->GetTitle(), "3");
    // Both calls already see two rows, so the first two files were committed together and reported
    // afterwards. A commit and report per file would have given "1" and "2".
    EXPECT_EQ(reported, (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(preview->GetCount(), 2) << "the failed file and the one after it stay";
    // The inner query sorts the names before group_concat joins them. "incoming/3.mp3" was on disk
    // before the run but must not get a row.
    EXPECT_EQ(QuerySQLite(fFile, "SELECT group_concat(filename, ',') FROM (SELECT filename FROM item_filenames "
                                 "ORDER BY filename)"),
              "incoming/1.mp3,incoming/2.mp3");
    EXPECT_TRUE(fs::exists(fStore + "incoming/2.mp3"));
    EXPECT_FALSE(fs::exists(fStore + "incoming/4.mp3"));
}

} // namespace
