// The storage synchronisation and file import windows as the main window
// opens them, over a real SQLite music database and real folders: the scan's
// lists, deleting and importing on their workers, closing while a run is
// under way, and copying dropped files into a storage's import folder.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "core/config/configuration.h"
#include "core/contracts/playlist_contracts.h"
#include "db_window_fixture.h"
#include "dbadmin/gui/db_import_files_form.h"
#include "dbadmin/gui/db_sync_form.h"
#include "dbadmin/gui/dbadmin_windows.h"

namespace korvandi::test {
namespace {

namespace fs = std::filesystem;

// Runs the storage sync and file import windows against a SQLite file and a folder tree that each
// test fills first. Open writes the storage, folder and item rows, Touch puts files on disk, and
// the windows then work through the difference between the two. Button clicks start runs that end
// while RunGuiUntilIdle processes events, so results are read after that call. Tests that need to
// catch a run midway hold the database with BeginUpdate and must release it with EndUpdate before
// waiting for idle. Questions are answered from the queue in fPrompts, and outcomes are checked in
// the widgets, on disk and in the database file.
class StorageWindowsTest : public DBWindowFixture {
protected:
    StorageWindowsTest() {
        fInstance->GetSupportedFileExtensions()->Add(".mp3");
        fs::create_directories(fStore);
    }

    // The database with storage 1 "Music" at fStore and the known files as items 1, 2, ...
    TRef<IKorvandiDB> Open(const std::vector<std::string>& iKnown, const std::string& iImportFolder = {}) {
        TRef<TKorvandiDBLite> db = LocalDatabase();
        // The values are pasted into the SQL text as they are, so paths and names passed in must
        // not contain a single quote. An empty iImportFolder becomes NULL, not an empty string.
        std::string sql =
            "INSERT INTO storages (idx, name, defaultLocation, importfolder) VALUES (1, 'Music', '" + fStore +
            "', " + (iImportFolder.empty() ? "NULL" : "'" + iImportFolder + "'") + ");" +
            "INSERT INTO folders (idx, name) VALUES (4, 'Rock');";
        for (size_t i = 0; i < iKnown.size(); ++i) {
            // Item numbers start at 1 while the vector starts at 0: iKnown[0] becomes item 1,
            // titled "Item 1".
            const std::string id = std::to_string(i + 1);
            sql += "INSERT INTO items (idx, title) VALUES (" + id + ", 'Item " + id + "');";
            // Without a column list the values go in the table's own order: item, storage 1,
            // filename. A change to that table's columns has to be followed here.
            sql += "INSERT INTO item_filenames VALUES (" + id + ", 1, '" + iKnown[i] + "');";
        }
        RunSQLite(fData.File("music.db"), sql);
        // The rows went into the file by plain SQL, not through this object, so it is told to
        // update its storages before a window uses it.
        db->UpdateStorages();
        return db;
    }
    // Creates missing parent folders, so "sub/new.mp3" needs no setup of its own. The temporary
    // stream closes at the end of its statement, so the file is complete on return; its content is
    // not real audio.
    void Touch(const std::string& iPath) {
        fs::create_directories(fs::path(iPath).parent_path());
        std::ofstream(iPath) << "audio";
    }
    // Returns the text as displayed, which can differ from the file name: a line break in a name
    // shows up as a backslash and an "n".
    static std::vector<std::string> Rows(const QListWidget& iView) {
        std::vector<std::string> rows;
        for (int i = 0; i < iView.count(); ++i)
            rows.push_back(iView.item(i)->text().toStdString());
        return rows;
    }
    // Reads the database file rather than asking a window, so the tests check what was really
    // stored. The value comes back as text, hence comparisons such as "1".
    std::string Query(const std::string& iSQL) { return QuerySQLite(fData.File("music.db"), iSQL); }

    // Ends with a slash, so relative names are appended directly. As a member initialiser it is
    // set before the constructor body creates the folder.
    std::string fStore = fData.Path() + "store/";
    TScriptedPrompts fPrompts;
};

TEST_F(StorageWindowsTest, TheSyncWindowListsTheScanAndDeletesAndImportsOnItsWorker) {
    // kept.mp3 is both on disk and in the database and must appear in neither list. The other two
    // files are unknown to the database, while gone.mp3 and old.mp3 exist only there: 2 new, 2
    // missing.
    Touch(fStore + "kept.mp3");
    Touch(fStore + "sub/new.mp3");
    Touch(fStore + "line\nbreak.mp3");
    TRef<IKorvandiDB> db = Open({"kept.mp3", "gone.mp3", "old.mp3"});
    // Written before the window is created, under a section made of the database ID and storage
    // number 1. Folder 99 is not in the database, as Open adds only folder 4.
    fInstance->GetConfig()->WriteInteger(
        "preferences", std::string("DBSync KorvandiDB:") + kTestDatabaseID + " 1", "DefaultFolder", 99);
    // QPointer turns null when the widget is destroyed, which is how the test sees the window go.
    // The plain form pointer does not and must not be used after that.
    QPointer<QWidget> window = CreateStorageSyncWindow(nullptr, db, fInstance, 1);
    auto* form = qobject_cast<TDBSyncForm*>(window.data());
    ASSERT_TRUE(form);
    RunGuiUntilIdle();

    EXPECT_EQ(form->windowTitle().toStdString(), "Synchronize Storage - Music");
    EXPECT_EQ(Rows(*form->NewFilesView()), (std::vector<std::string>{"line\\nbreak.mp3", "sub/new.mp3"}));
    EXPECT_EQ(Rows(*form->MissingFilesView()), (std::vector<std::string>{"gone.mp3", "old.mp3"}));
    EXPECT_EQ(form->MessagePanel()->text().toStdString(), "Scan complete, 2 files are new, 2 are missing.");
    // The stored folder was deleted since: no folder is preselected as "Unsorted".
    EXPECT_EQ(form->FolderBox()->currentData().toInt(), 0);
    EXPECT_FALSE(form->ImportButton()->isEnabled());
    EXPECT_EQ(LayoutProblems(*form), std::vector<std::string>{});
    SaveScreenshot(*form, "storage-sync");

    // "Select all" selects every missing file; "Delete Selected Items" asks first.
    form->SelectAllMissing()->click();
    EXPECT_EQ(form->SelectAllMissing()->checkState(), Qt::Checked);
    EXPECT_FALSE(form->FixButton()->isEnabled());
    // An answer is a button index counted from 0. It has to be queued before the click, because
    // the question is asked during it.
    fPrompts.MessageAnswers = {0};
    form->DeleteButton()->click();
    EXPECT_EQ(fPrompts.Messages.back().Text, "Delete selected items? This cannot be undone.");
    // Checked before events are processed again, while the form still shows its running state.
    EXPECT_FALSE(form->SelectAllMissing()->isEnabled()) << "nothing else runs while deleting";
    RunGuiUntilIdle();
    EXPECT_TRUE(Rows(*form->MissingFilesView()).empty());
    EXPECT_EQ(form->MessagePanel()->text().toStdString(), "2 items deleted");
    EXPECT_EQ(form->SelectAllMissing()->checkState(), Qt::Unchecked);
    EXPECT_TRUE(form->ProgressBar()->isHidden());
    // Items 2 and 3 were the missing ones; of three items, kept.mp3 remains.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM items"), "1");

    // One file imports, one fails: it stays with its error, and the summary says so.
    form->TypeBox()->setCurrentIndex(pitJingle);
    form->FolderBox()->setCurrentIndex(form->FolderBox()->findData(4));
    // A directory takes the file's place after the scan: the list still holds the path, but there
    // is no file left to import.
    fs::remove(fStore + "sub/new.mp3");
    fs::create_directory(fStore + "sub/new.mp3");
    form->SelectAllNew()->click();
    fPrompts.MessageAnswers = {0};
    form->ImportButton()->click();
    RunGuiUntilIdle();
    EXPECT_EQ(Rows(*form->NewFilesView()), std::vector<std::string>{"sub/new.mp3"});
    // The index is the row in the list as it is now: the failed file moved from row 1 to row 0
    // when the imported one left.
    EXPECT_EQ(form->NewFileError(0), "The file " + fStore + "sub/new.mp3 no longer exists.");
    EXPECT_EQ(form->MessagePanel()->text().toStdString(),
              "Import complete. 1 files were imported (1 errors) in 00:00:00.");
    EXPECT_EQ(fPrompts.Messages.back().Text, "1 errors were found during import. Double-click a file which "
                                             "caused errors to see the error message.");
    // The database holds the real line break, not the escaped form shown in the list.
    const std::string item = Query("SELECT item FROM item_filenames WHERE filename='line\nbreak.mp3'");
    EXPECT_EQ(Query("SELECT type FROM items WHERE idx=" + item), "Jingle");
    EXPECT_EQ(Query("SELECT folder FROM item_folders WHERE item=" + item), "4");

    window->close();
    RunGuiUntilIdle();
    EXPECT_TRUE(window.isNull());
    IConfiguration& config = *fInstance->GetConfig();
    const std::string section = std::string("DBSync KorvandiDB:") + kTestDatabaseID + " 1";
    // The type is stored by its string form, not its number. The folder is now 4, replacing the 99
    // written at the start.
    EXPECT_EQ(config.ReadString("preferences", section, "ItemType", ""), PlaylistItemTypeToStr(pitJingle));
    EXPECT_EQ(config.ReadInteger("preferences", section, "DefaultFolder", 0), 4);
}

TEST_F(StorageWindowsTest, ClosingTheSyncWindowDuringAnImportCancelsAfterTheCurrentFile) {
    for (int i = 0; i < 5; ++i)
        Touch(fStore + std::to_string(i) + ".mp3");
    TRef<IKorvandiDB> db = Open({});
    QPointer<QWidget> window = CreateStorageSyncWindow(nullptr, db, fInstance, 1);
    auto* form = qobject_cast<TDBSyncForm*>(window.data());
    RunGuiUntilIdle();
    ASSERT_EQ(form->NewFilesView()->count(), 5);
    form->SelectAllNew()->click();
    // Held on the database's lock, the worker cannot get past its first file.
    db->BeginUpdate();
    form->ImportButton()->click();
    EXPECT_TRUE(form->Running());
    // The worker has begun its first file once it says so.
    while (!form->MessagePanel()->text().startsWith("Importing file 1 of 5"))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(LayoutProblems(*form), std::vector<std::string>{});
    SaveScreenshot(*form, "storage-sync-importing");
    // The first file is under way and blocked here, so the cancellation can take effect only once
    // that file is done.
    window->close();
    EXPECT_FALSE(window.isNull()) << "the window stays while its run ends";
    // Must come before waiting for idle, since the worker needs the lock to finish its file.
    db->EndUpdate();
    RunGuiUntilIdle();
    EXPECT_TRUE(window.isNull());
    // Exactly one: the message proved that file 1 had begun, and the other four were cancelled.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM items"), "1");
}

TEST_F(StorageWindowsTest, EscapeStopsAnImportAfterTheCurrentFileAndTheWindowStaysOpen) {
    for (int i = 0; i < 3; ++i)
        Touch(fStore + std::to_string(i) + ".mp3");
    TRef<IKorvandiDB> db = Open({});
    QPointer<QWidget> window = CreateStorageSyncWindow(nullptr, db, fInstance, 1);
    auto* form = qobject_cast<TDBSyncForm*>(window.data());
    RunGuiUntilIdle();
    ASSERT_EQ(form->NewFilesView()->count(), 3);
    form->SelectAllNew()->click();
    db->BeginUpdate();
    form->ImportButton()->click();
    while (!form->MessagePanel()->text().startsWith("Importing file 1 of 3"))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack,
    // and the form needs no keyboard focus.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form, &escape);
    EXPECT_TRUE(form->isVisible());
    db->EndUpdate();
    RunGuiUntilIdle();
    EXPECT_FALSE(form->Running());
    // 0.mp3 was finished and left the list; the two files not reached stay for another import.
    EXPECT_EQ(Rows(*form->NewFilesView()), (std::vector<std::string>{"1.mp3", "2.mp3"}));
    EXPECT_EQ(form->MessagePanel()->text().toStdString(),
              "Import canceled. 1 files were imported (0 errors) in 00:00:00.");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM items"), "1");
    EXPECT_TRUE(form->ImportButton()->isEnabled());
    window->close();
    RunGuiUntilIdle();
    EXPECT_TRUE(window.isNull());
}

TEST_F(StorageWindowsTest, ClosingTheImportWindowDuringARunStopsAfterTheCurrentFile) {
    TRef<IKorvandiDB> db = Open({}, "incoming");
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        Touch(fData.Path() + "drop/" + name);
    // Stays empty until the callback runs, which tells "not called yet" from "called with false".
    // The lambda holds it by reference, so it must outlive the window.
    std::optional<bool> closed;
    QPointer<QWidget> window = CreateImportFilesWindow(nullptr, db, fInstance, -1, {fData.Path() + "drop"},
                                                       [&](bool iImported) { closed = iImported; });
    auto* form = qobject_cast<TDBImportFilesForm*>(window.data());
    RunGuiUntilIdle();
    ASSERT_EQ(form->Preview()->GetCount(), 3);
    db->BeginUpdate();
    form->OkButton()->click();
    ASSERT_TRUE(form->Importing());
    window->close();
    EXPECT_FALSE(window.isNull()) << "the window stays while its run ends";
    // Tests whether a value is present, not the value itself: the callback must not have run yet.
    EXPECT_FALSE(closed);
    db->EndUpdate();
    RunGuiUntilIdle();
    EXPECT_TRUE(window.isNull());
    // The close may come before the worker began the first file or while it
    // copies it: that file at most, on disk and registered alike.
    const std::string count = Query("SELECT COUNT(*) FROM item_filenames");
    const bool first = fs::exists(fStore + "incoming/a.mp3");
    EXPECT_EQ(count, first ? "1" : "0");
    // The callback reports whether anything was imported, so it has to agree with what is on disk.
    EXPECT_EQ(closed, std::optional<bool>(first));
    EXPECT_FALSE(fs::exists(fStore + "incoming/b.mp3"));
}

TEST_F(StorageWindowsTest, TheImportWindowCopiesDroppedFilesIntoTheStorage) {
    TRef<IKorvandiDB> db = Open({}, "incoming");
    Touch(fData.Path() + "drop/a.mp3");
    Touch(fData.Path() + "drop/b.mp3");
    std::optional<bool> closed;
    QPointer<QWidget> window = CreateImportFilesWindow(nullptr, db, fInstance, 4, {fData.Path() + "drop"},
                                                       [&](bool iImported) { closed = iImported; });
    auto* form = qobject_cast<TDBImportFilesForm*>(window.data());
    ASSERT_TRUE(form);
    RunGuiUntilIdle();
    // One folder was dropped; the preview lists the two files inside it.
    EXPECT_EQ(form->Preview()->GetCount(), 2);
    EXPECT_EQ(form->StorageBox()->currentText().toStdString(), "Music");
    // Folder 4 was passed in when the window was created and comes up preselected.
    EXPECT_EQ(form->FolderBox()->currentData().toInt(), 4);
    EXPECT_TRUE(form->OkButton()->isEnabled());
    EXPECT_EQ(LayoutProblems(*form), std::vector<std::string>{});
    SaveScreenshot(*form, "import-files");

    form->OkButton()->click();
    RunGuiUntilIdle();
    EXPECT_TRUE(window.isNull()) << "everything imported, the window closes";
    EXPECT_EQ(closed, std::optional<bool>(true));
    EXPECT_TRUE(fs::exists(fStore + "incoming/a.mp3"));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM item_folders WHERE folder=4"), "2");
}

TEST_F(StorageWindowsTest, TheImportWindowAsksToSkipAFailedFile) {
    TRef<IKorvandiDB> db = Open({}, "incoming");
    // A file of the same name already sits in the import folder, so copying a.mp3 fails while
    // b.mp3 can still go through.
    Touch(fStore + "incoming/a.mp3");
    Touch(fData.Path() + "drop/a.mp3");
    Touch(fData.Path() + "drop/b.mp3");
    std::optional<bool> closed;
    QPointer<QWidget> window = CreateImportFilesWindow(nullptr, db, fInstance, -1, {fData.Path() + "drop"},
                                                       [&](bool iImported) { closed = iImported; });
    auto* form = qobject_cast<TDBImportFilesForm*>(window.data());
    RunGuiUntilIdle();
    // "Cancel" keeps the failed file first; "OK" tries it again, and "Skip" moves on.
    fPrompts.MessageAnswers = {1};
    form->OkButton()->click();
    RunGuiUntilIdle();
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    EXPECT_EQ(fPrompts.Messages[0].Buttons, (std::vector<std::string>{"Skip", "Cancel"}));
    // A result of 0 from rfind with start position 0 means the text begins with this string; the
    // path after it is left unchecked.
    EXPECT_EQ(fPrompts.Messages[0].Text.rfind("Error importing item \"a\": Copying to \"", 0), 0u)
        << fPrompts.Messages[0].Text;
    // Cancelling at the first file leaves both in the preview: a.mp3 failed and b.mp3 was not
    // imported.
    EXPECT_EQ(form->Preview()->GetCount(), 2);
    fPrompts.MessageAnswers = {0};
    form->OkButton()->click();
    RunGuiUntilIdle();
    EXPECT_TRUE(window.isNull());
    // Skipping a.mp3 does not make the result false, because b.mp3 was imported.
    EXPECT_EQ(closed, std::optional<bool>(true));
    EXPECT_TRUE(fs::exists(fStore + "incoming/b.mp3"));
}

TEST_F(StorageWindowsTest, WithoutAnImportStorageTheImportWindowOnlySaysSo) {
    // Without an import folder the storage gets NULL there and does not count as available for
    // import.
    TRef<IKorvandiDB> db = Open({});
    // Queued before the window is created, because the message appears without any click.
    fPrompts.MessageAnswers = {0};
    QPointer<QWidget> window = CreateImportFilesWindow(nullptr, db, fInstance, -1, {fStore}, [](bool) {});
    auto* form = qobject_cast<TDBImportFilesForm*>(window.data());
    RunGuiUntilIdle();
    // at() throws if no message was recorded, so the test fails cleanly instead of reading past
    // the end.
    EXPECT_EQ(fPrompts.Messages.at(0).Text, "There aren't any storages available for import.");
    EXPECT_FALSE(form->OkButton()->isEnabled());
    window->close();
    RunGuiUntilIdle();
}

} // namespace
} // namespace korvandi::test
