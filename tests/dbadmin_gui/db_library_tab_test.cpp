// The library tab of the database program's main window over a real SQLite
// library (and PostgreSQL for the search): search wildcards, item editors,
// new items, deleting items and their files, taking items out of a folder,
// the storage synchronisation refusal and the library export and import
// through the real exchange filters. Questions and file dialogs are answered
// through the prompt seam, item dialogs through the item dialog hooks.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <filesystem>

#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "database/base_database.h"
#include "database/exchange/db_exchange.h"
#include "dbadmin/db_library_commands.h"
#include "db_program_fixture.h"
#include "db_window_fixture.h"
#include "dbadmin/gui/base_db_main_form.h"
#include "dbadmin/gui/db_item_tree_view.h"
#include "dbadmin/gui/db_library_browser.h"
#include "dbadmin/gui/db_main_form_variants.h"
#include "dbadmin/gui/db_main_window_class.h"
#include "dbadmin/gui/worker_progress.h"
#include "gui/item_dialogs.h"
#include "gui/progress_window.h"
#include "playlist/items/command_playlist_item.h"
#include "support/log_capture.h"
#include "support/test_observer.h"

namespace korvandi::test {
namespace {

using Ints = std::vector<int>;
using Texts = std::vector<std::string>;

// Item 1 lies in both folders, item 2 in Rock alone and item 3 in none, so one data set serves
// folder, search and artist tests. Searching "50" finds items 1 and 2, and "5" finds all three.
// The text ends in a semicolon so that a test can append its own INSERT statements to it.
constexpr const char* kLibraryTabLibrary =
    "INSERT INTO folders (idx, parent, name) VALUES (1, NULL, 'Rock'), (2, NULL, 'Pop');"
    "INSERT INTO items (idx, externalid, title, artists, type, duration, xmltype) VALUES "
    "(1, 'E1', '50% Off', 'Band', 'Music', 185, 'Dummy'),"
    "(2, 'E2', '50 Cent Hits', 'Various', 'Music', 61, 'Dummy'),"
    "(3, 'E3', '5 Items', 'Artist', 'Jingle', 12, 'Dummy');"
    "INSERT INTO item_folders (item, folder) VALUES (1, 1), (1, 2), (2, 1);"
    "INSERT INTO item_artists (item, pos, artist) VALUES (1, 0, 'Band'), (2, 0, 'Various'), (3, 0, 'Artist');";

// Item dialogs that answer at once: the modal one renames the item and
// takes OK (or Cancel), the non-modal editor is a plain window whose OK the
// test presses through the save callback it kept.
class TScriptedItemDialogs {
public:
    // Both hooks capture this, so the object has to stay where it was built and outlive the last
    // item dialog opened through it. Installing returns the hooks that were active before, which
    // the destructor puts back.
    TScriptedItemDialogs() {
        TItemDialogHooks hooks;
        hooks.ShowEditor = [this](QWidget* iOwner, const TRef<IInstanceData>&, const TRef<IPlaylistItem>& iItem,
                                  bool iReadOnly, std::function<bool()> iOnSave) -> QWidget* {
            // Qt::Window makes the editor a top-level window although it has an owner, so it can
            // be minimized and closed by itself.
            auto* editor = new QWidget(iOwner, Qt::Window);
            // Closing deletes the widget instead of hiding it. A test must not touch a raw pointer
            // to the window after that; the QPointer in TEditor turns null.
            editor->setAttribute(Qt::WA_DeleteOnClose);
            editor->show();
            Editors.push_back({editor, iItem, iReadOnly, std::move(iOnSave)});
            return editor;
        };
        hooks.Execute = [this](QWidget*, const TRef<IInstanceData>&, const TRef<IPlaylistItem>& iItem) {
            // Counted before the title is looked at, so a cancelled dialog counts as well.
            ++Executed;
            // An empty NewTitle plays the Cancel button: the item stays as it was and false goes
            // back to the caller.
            if (NewTitle.empty()) return false;
            iItem->SetTitle(NewTitle);
            return true;
        };
        fPrevious = InstallItemDialogs(std::move(hooks));
    }
    ~TScriptedItemDialogs() { InstallItemDialogs(std::move(fPrevious)); }

    // One opened editor. Holding the item by reference lets a test still ask for its database ID
    // once the window is closed and deleted.
    struct TEditor {
        QPointer<QWidget> Window;
        TRef<IPlaylistItem> Item;
        bool ReadOnly;
        // The scripted window has no OK button; calling this is the press of OK, and the result
        // tells whether the item was saved.
        std::function<bool()> OnSave;
    };
    // Entries are added on opening and stay after closing, so the size counts the editors opened
    // so far, not those still on screen.
    std::vector<TEditor> Editors;
    int Executed = 0;
    std::string NewTitle;

private:
    TItemDialogHooks fPrevious;
};

// Runs one main form over one SQLite file. The form shows what the program believes, while Query
// and Execute go to the file over connections of their own, so a test can compare the two or
// change data behind the form's back.
class DBLibraryTabTest : public DBProgramFixture {
protected:
    // The form goes first because it works on the database. The idle run between the two steps
    // lets Qt carry out pending events and deferred deletions while the database is still active.
    // Both pointers are checked, since a test may end before Open has set them.
    ~DBLibraryTabTest() override {
        if (fForm) {
            fForm->close();
            fForm.reset();
            RunGuiUntilIdle();
        }
        if (fDB) fDB->SetActive(false);
    }

    // The given SQL replaces the default library and is not added to it. A test that needs both
    // passes kLibraryTabLibrary followed by its own statements. List, Query and the other helpers
    // depend on what is set here, so this has to come first.
    TBaseDBMainForm& Open(const std::string& iSQL = kLibraryTabLibrary) {
        fFile = MusicFile("music.db", iSQL);
        ConfigureLite(0, fFile, "Music");
        fDB = ConnectForDBProgram(Instance());
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference does not allow.
        EXPECT_NE(fDB, nullptr);
        fForm.reset(CreateDBMainForm(fDB, InstanceRef()));
        fForm->show();
        RunGuiUntilIdle();
        return *fForm;
    }
    TDBItemTreeView& List() { return fForm->Library().ItemList(); }
    // Sorted by bytes, so the expected lists do not depend on the order of the view. "50 Cent
    // Hits" comes before "50% Off" because a space (0x20) is smaller than a percent sign (0x25).
    Texts ListedTitles() {
        Texts titles;
        for (int row = 0; row < List().Model().rowCount(); ++row)
            titles.push_back(List().Model().index(row, icTitle).data().toString().toStdString());
        std::sort(titles.begin(), titles.end());
        return titles;
    }
    // Takes database IDs, not row numbers. Rows are added to the selection from the top down,
    // whatever the order of the IDs, and an ID that is not listed is passed over without a
    // failure. A test that depends on the rows being there checks the row count or the outcome
    // itself.
    void SelectRows(const Ints& iIDs) {
        List().selectionModel()->clearSelection();
        for (int row = 0; row < List().Model().rowCount(); ++row)
            if (std::find(iIDs.begin(), iIDs.end(), List().GetRowID(row)) != iIDs.end())
                List().selectionModel()->select(List().Model().index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        RunGuiUntilIdle();
    }
    // Focuses the browser node reached by the captions below the database node.
    void FocusNode(const Texts& iCaptions) {
        // Walks down one level for each caption, starting at the top node of the model.
        // {"Folders", "Rock"} expands the top node, finds "Folders" among its children, expands
        // that and finds "Rock". The last node found is not expanded, just made current.
        TDBLibraryBrowser& browser = *fForm->Library().Browser();
        TDBBrowserModel& model = *browser.Model();
        QModelIndex index = model.index(0, 0);
        for (const std::string& caption : iCaptions) {
            // The children are looked up after expanding and an idle run, so nodes that are filled
            // on expansion are there by then.
            browser.Tree()->expand(index);
            RunGuiUntilIdle();
            QModelIndex found;
            for (int row = 0; row < model.rowCount(index); ++row)
                if (model.index(row, 0, index).data().toString().toStdString() == caption)
                    found = model.index(row, 0, index);
            // A fatal failure leaves this helper but not the test that called it, which goes on
            // with the node that was current before.
            ASSERT_TRUE(found.isValid()) << "no node " << caption;
            index = found;
        }
        // Setting the current index through the selection model takes the place of a click; the
        // idle run then lets the item list follow the new node.
        browser.Tree()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        RunGuiUntilIdle();
    }
    // One column of a query on the library file, as text rows joined by ",".
    Texts Query(const std::string& iSQL) {
        // A fresh connection sees what has really been stored, not what the form or its database
        // object holds in memory. Column numbers start at 1 and just the first column is read, so
        // a test that needs two values joins them in the SQL, as in item || '/' || folder.
        TRef<ISQLConnection> connection = SQLConnect("zdbc:sqlite-3:" + fFile);
        TRef<ISQLResultSet> rows = connection->CreateStatement()->ExecuteQuery(iSQL);
        Texts result;
        while (rows->Next())
            result.push_back(rows->GetString(1));
        return result;
    }
    // Writes over a connection of its own, like another user of the same library. The open form is
    // not told, so a test has to search again or call UpdateStorages before it expects to see the
    // change.
    void Execute(const std::string& iSQL) {
        SQLConnect("zdbc:sqlite-3:" + fFile)->CreateStatement()->Execute(iSQL);
    }

    std::string fFile;
    TRef<IKorvandiDB> fDB;
    std::unique_ptr<TBaseDBMainForm> fForm;
};

// Checks the fixed order of toolbar and menu entries, then that the commands follow the focused
// node: folder, new item and view export commands are off without a node and on once a folder is
// current.
TEST_F(DBLibraryTabTest, TheToolbarAndMenusCarryTheLibraryCommandsByTheUsersRights) {
    TBaseDBMainForm& form = Open();
    Texts toolbar;
    // Separators carry no text, so they are written as "-" to make their position part of the
    // comparison.
    for (QAction* action : form.Library().LibraryToolbar()->actions())
        toolbar.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(toolbar, (Texts{"New Folder", "Delete Folder", "-", "New Item", "Delete Item", "-", "Synchronize",
                              "Export"}));
    // The local back end imports no files: the item classes only, in factory order.
    const TFactoryClassList classes = fInstance->GetFactory()->GetClasses(IDBAddablePlaylistItem::IID);
    ASSERT_FALSE(classes.empty());
    const QList<QAction*> newItems = form.Library().NewItemMenu()->actions();
    // Equal sizes show that nothing but the item classes is in the menu. The new item test builds
    // on this when it uses a class index as a menu index.
    ASSERT_EQ(newItems.size(), static_cast<qsizetype>(classes.size()));
    EXPECT_EQ(newItems.front()->text().toStdString(), classes.front()->GetClassDescription());
    Texts database;
    for (QAction* action : form.findChild<QMenu*>("mnuDatabase")->actions())
        database.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(database, (Texts{"Export", "Import...", "-", "Exit"}));

    // Nothing chosen: no folder or item commands, export of the library only.
    form.UpdateCommands();
    EXPECT_FALSE(form.FindCommand("actNewFolder")->isEnabled());
    EXPECT_FALSE(form.FindCommand("actNewItem")->isEnabled());
    EXPECT_FALSE(form.FindCommand("actExportView")->isEnabled());
    EXPECT_TRUE(form.FindCommand("actExportLibrary")->isEnabled());
    EXPECT_TRUE(form.FindCommand("actSynchronize")->isEnabled());
    FocusNode({"Folders", "Rock"});
    form.UpdateCommands();
    EXPECT_TRUE(form.FindCommand("actNewFolder")->isEnabled());
    EXPECT_TRUE(form.FindCommand("actNewItem")->isEnabled());
    EXPECT_TRUE(form.FindCommand("actExportView")->isEnabled());
}

TEST_F(DBLibraryTabTest, DeleteFolderAsksFirst) {
    TBaseDBMainForm& form = Open();
    FocusNode({"Folders", "Pop"});
    TScriptedPrompts prompts;
    // Answers are button indexes taken in order: the first call gets 1, which is No and leaves Pop
    // in place, the second gets 0, which is Yes and deletes it.
    prompts.MessageAnswers = {1, 0};
    form.Library().DeleteFolder();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text, "Do you really want to delete this folder?");
    EXPECT_EQ(prompts.Messages[0].Buttons, (Texts{"Yes", "No"}));
    // The default is No, so pressing Enter by mistake does not delete the folder.
    EXPECT_EQ(prompts.Messages[0].DefaultIndex, 1);
    EXPECT_EQ(Query("SELECT name FROM folders ORDER BY idx"), (Texts{"Rock", "Pop"}));
    form.Library().DeleteFolder();
    EXPECT_EQ(Query("SELECT name FROM folders ORDER BY idx"), (Texts{"Rock"}));
}

TEST_F(DBLibraryTabTest, ASearchForFiftyPercentMatchesAnyTextAfterFifty) {
    TBaseDBMainForm& form = Open();
    FocusNode({"Folders", "Rock"});
    // The percent sign acts as a wildcard and not as a character to find: "50 Cent Hits" contains
    // none and is still expected.
    form.Library().Search("50%");
    RunGuiUntilIdle();
    EXPECT_EQ(ListedTitles(), (Texts{"50 Cent Hits", "50% Off"}));
    // The browser lost its node.
    EXPECT_EQ(form.Library().GetBrowserNodeKind(), ntRoot);
    EXPECT_FALSE(form.Library().Browser()->Tree()->currentIndex().isValid());
    // The underscore stands for exactly one character, here the space in "5 Items". "50% Off" and
    // "50 Cent Hits" have no "I" two places after their 5 and drop out.
    form.Library().Search("5_I");
    RunGuiUntilIdle();
    EXPECT_EQ(ListedTitles(), (Texts{"5 Items"}));
}

TEST_F(DBLibraryTabTest, DeletedItemsAskForEachLocalFileUntilYesToAllOrNoToAll) {
    // Answers are indexes into Yes (0), Yes to All (1), No (2) and No to All (3). In "no, then yes
    // to all" file a gets 2 and stays, file b gets 1 and goes, and file c goes without being asked
    // about: two questions, and only the first file kept.
    struct Case {
        const char* Name;
        std::deque<int> Answers; // after the Yes of the delete question
        int Questions;           // file questions asked
        bool FirstKept, SecondKept, ThirdKept;
    } cases[] = {
        {"yes to all at the first", {1}, 1, false, false, false},
        {"no to all at the first", {3}, 1, true, true, true},
        {"no, then yes to all", {2, 1}, 2, true, false, false},
        {"yes, no, yes", {0, 2, 0}, 3, false, true, false},
    };
    // Starts without items, because each pass inserts IDs 1 to 4 itself and ends with an empty
    // items table, which lets the next pass use the same IDs again.
    TBaseDBMainForm& form = Open("INSERT INTO folders (idx, parent, name) VALUES (1, NULL, 'Rock');");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The case reference points into the array, so the difference is its index: "files_0/" for
        // the first case. A directory per case keeps files left by one pass from being taken for
        // those of the next.
        const std::string folder = "files_" + std::to_string(&c - cases) + "/";
        std::filesystem::create_directory(fData.Path() + folder);
        Texts files;
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
            fData.WriteFile(folder + name, "x");
            files.push_back(fData.Path() + folder + name);
        }
        // Item 4's file is a URL, which is never asked about.
        Execute("INSERT INTO items (idx, title, artists, type, duration, xmltype) VALUES "
                "(1, '50% Off', 'Band', 'Music', 185, 'Dummy'), (2, '50 Cent Hits', 'Various', 'Music', 61, 'Dummy'),"
                "(3, '5 Items', 'Artist', 'Jingle', 12, 'Dummy'), (4, '5 Streams', 'Radio', 'Music', 0, 'Dummy');"
                "INSERT INTO item_filenames (item, storage, filename) VALUES (1, NULL, '" + files[0] + "'), (2, NULL, '" +
                files[1] + "'), (4, NULL, 'http://example.com/stream.mp3'), (3, NULL, '" + files[2] + "');");
        // The rows were inserted behind the form, so a search has to read them. All four titles
        // contain a 5.
        form.Library().Search("5");
        RunGuiUntilIdle();
        SelectRows({1, 2, 3, 4});
        TScriptedPrompts prompts;
        // The leading 0 is the Yes to the question about the items; the answers of the case follow
        // and go to the file questions in turn.
        prompts.MessageAnswers = {0};
        prompts.MessageAnswers.insert(prompts.MessageAnswers.end(), c.Answers.begin(), c.Answers.end());
        form.Library().DeleteSelectedItems();
        // The exact count also proves that the URL of item 4 raised no question. It is fatal
        // because Messages[1] is read below.
        ASSERT_EQ(prompts.Messages.size(), static_cast<size_t>(1 + c.Questions));
        // Not in a folder: the plain question.
        EXPECT_EQ(prompts.Messages[0].Text, "Delete selected items from database? This cannot be undone.");
        EXPECT_EQ(prompts.Messages[0].Buttons, (Texts{"Yes", "No"}));
        EXPECT_EQ(prompts.Messages[0].DefaultIndex, 1);
        EXPECT_EQ(prompts.Messages[1].Text, "Delete file \"" + files[0] + "\" from disk?");
        EXPECT_EQ(prompts.Messages[1].Buttons, (Texts{"Yes", "Yes to All", "No", "No to All"}));
        // Enter keeps the one file asked about, while the cancel button is No to All and so keeps
        // the remaining files too.
        EXPECT_EQ(prompts.Messages[1].DefaultIndex, 2);
        EXPECT_EQ(prompts.Messages[1].CancelIndex, 3);
        EXPECT_EQ(std::filesystem::exists(files[0]), c.FirstKept);
        EXPECT_EQ(std::filesystem::exists(files[1]), c.SecondKept);
        EXPECT_EQ(std::filesystem::exists(files[2]), c.ThirdKept);
        // The items leave the list and the database in each case; the answers about files decide
        // nothing but the fate of the files.
        EXPECT_EQ(List().Model().rowCount(), 0);
        EXPECT_EQ(Query("SELECT COUNT(*) FROM items"), Texts{"0"});
    }
}

TEST_F(DBLibraryTabTest, AFileThatCannotBeDeletedIsReportedAndTheOthersGoOn) {
    // This file is named in the database but not created on disk, which is what makes its deletion
    // fail.
    const std::string gone = fData.Path() + "gone.mp3";
    const std::string kept = fData.Path() + "kept.mp3";
    fData.WriteFile("kept.mp3", "x");
    TBaseDBMainForm& form = Open(std::string(kLibraryTabLibrary) +
                                 "INSERT INTO item_filenames (item, storage, filename) VALUES (1, NULL, '" + gone +
                                 "'), (2, NULL, '" + kept + "');");
    form.Library().Search("50");
    RunGuiUntilIdle();
    SelectRows({1, 2});
    TScriptedPrompts prompts;
    // Yes to deleting the items, Yes to All at the first file, then the one button of the error
    // message. The error is the third message, so no second file question came in between.
    prompts.MessageAnswers = {0, 1, 0};
    form.Library().DeleteSelectedItems();
    ASSERT_EQ(prompts.Messages.size(), 3u);
    // rfind with start position 0 is a prefix test. The reason after the colon comes from the
    // system and is left open.
    EXPECT_EQ(prompts.Messages[2].Text.rfind("Error deleting \"" + gone + "\": ", 0), 0u) << prompts.Messages[2].Text;
    EXPECT_EQ(prompts.Messages[2].Type, TPromptType::Error);
    // The file of the second item is gone, so the failure at the first one did not end the loop.
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// Goes through three deletions with one prompt script. Messages collects across the calls, while
// MessageAnswers is set anew before each of them.
TEST_F(DBLibraryTabTest, InAFolderItemsAreRemovedFromItOnlyOrDeletedAndOtherViewsAskYesOrNo) {
    TBaseDBMainForm& form = Open();
    FocusNode({"Folders", "Rock"});
    EXPECT_EQ(ListedTitles(), (Texts{"50 Cent Hits", "50% Off"}));
    SelectRows({1, 2});
    TScriptedPrompts prompts;
    // Cancel changes nothing.
    prompts.MessageAnswers = {2};
    form.Library().DeleteSelectedItems();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text,
              "Do you want to delete the selected items from the database or remove them from this folder only?");
    EXPECT_EQ(prompts.Messages[0].Caption, "Confirmation");
    EXPECT_EQ(prompts.Messages[0].Buttons, (Texts{"Delete from database", "Remove from folder", "Cancel"}));
    // Enter takes the milder choice, removal from the folder, and the cancel button is the one
    // that changes nothing.
    EXPECT_EQ(prompts.Messages[0].DefaultIndex, 1);
    EXPECT_EQ(prompts.Messages[0].CancelIndex, 2);
    EXPECT_EQ(List().Model().rowCount(), 2);
    // "Remove from folder": out of Rock, still in Pop and in the database.
    prompts.MessageAnswers = {1};
    form.Library().DeleteSelectedItems();
    EXPECT_EQ(List().Model().rowCount(), 0);
    // The library starts with the links 1/1, 1/2 and 2/1. Both links to folder 1 are gone and 1/2
    // is left.
    EXPECT_EQ(Query("SELECT item || '/' || folder FROM item_folders ORDER BY item, folder"), Texts{"1/2"});
    EXPECT_EQ(Query("SELECT COUNT(*) FROM items"), Texts{"3"});

    // The artists view asks the plain question; No keeps everything.
    FocusNode({"Artists", "Band"});
    // Item 1 is out of Rock but still has its artist row, so the artists view finds it.
    ASSERT_EQ(List().Model().rowCount(), 1);
    SelectRows({1});
    prompts.MessageAnswers = {1};
    form.Library().DeleteSelectedItems();
    // Three deletions so far, one question each: two in the folder and this one. Index 1, used
    // above for removal from the folder, means No here because the question has just two buttons.
    ASSERT_EQ(prompts.Messages.size(), 3u);
    EXPECT_EQ(prompts.Messages[2].Buttons, (Texts{"Yes", "No"}));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM items"), Texts{"3"});
    // Nothing selected: nothing asked.
    List().selectionModel()->clearSelection();
    form.Library().DeleteSelectedItems();
    EXPECT_EQ(prompts.Messages.size(), 3u);
}

// Follows one editor through its life: a second open brings the same window back, saving updates
// both the file and the list, and closing frees the item for a new editor.
TEST_F(DBLibraryTabTest, TheSameItemOpensOneEditorWhoseOKSavesTheItemAndItsRow) {
    TScriptedItemDialogs dialogs;
    TBaseDBMainForm& form = Open();
    form.Library().Search("50");
    RunGuiUntilIdle();
    SelectRows({2});
    form.Library().OpenItemEditor();
    ASSERT_EQ(dialogs.Editors.size(), 1u);
    EXPECT_FALSE(dialogs.Editors[0].ReadOnly);
    QWidget* first = dialogs.Editors[0].Window;
    // Minimized on purpose, so that opening the item again has a visible effect to check: the
    // window is restored instead of a second one being made.
    first->showMinimized();
    RunGuiUntilIdle();
    form.Library().OpenItemEditor();
    EXPECT_EQ(dialogs.Editors.size(), 1u);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(form.Library().FindItemEditor(dialogs.Editors[0].Item->GetDatabaseID()), first);

    // OK: the row and the database take the edited title.
    dialogs.Editors[0].Item->SetTitle("50 Cent Greatest");
    // The save callback is what the library tab handed to the editor. It stores the item and
    // refreshes its row, so the new title shows up below without a new search.
    EXPECT_TRUE(dialogs.Editors[0].OnSave());
    EXPECT_EQ(Query("SELECT title FROM items WHERE idx=2"), Texts{"50 Cent Greatest"});
    EXPECT_EQ(ListedTitles(), (Texts{"50 Cent Greatest", "50% Off"}));

    // Once closed, the item gets a new editor.
    first->close();
    RunGuiUntilIdle();
    EXPECT_EQ(form.Library().FindItemEditor(dialogs.Editors[0].Item->GetDatabaseID()), nullptr);
    form.Library().OpenItemEditor();
    EXPECT_EQ(dialogs.Editors.size(), 2u);
}

TEST_F(DBLibraryTabTest, AnItemThatCannotBeLoadedIsReported) {
    TScriptedItemDialogs dialogs;
    TBaseDBMainForm& form = Open();
    form.Library().Search("5");
    RunGuiUntilIdle();
    SelectRows({3});
    // Another user deleted it meanwhile.
    Execute("DELETE FROM items WHERE idx=3");
    TScriptedPrompts prompts;
    // The single answer closes the error message. Loading fails before the editor hook is reached,
    // so no window is recorded.
    prompts.MessageAnswers = {0};
    form.Library().OpenItemEditor();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text.rfind("Error loading item: ", 0), 0u) << prompts.Messages[0].Text;
    EXPECT_TRUE(dialogs.Editors.empty());
}

TEST_F(DBLibraryTabTest, ANewItemIsSavedIntoTheCurrentFolderAndSelected) {
    TScriptedItemDialogs dialogs;
    TBaseDBMainForm& form = Open();
    FocusNode({"Folders", "Pop"});
    ASSERT_EQ(List().Model().rowCount(), 1);
    // The entry of the placeholder items.
    const TFactoryClassList classes = fInstance->GetFactory()->GetClasses(IDBAddablePlaylistItem::IID);
    QAction* entry = nullptr;
    // The menu shows descriptions and not classes, so an instance of each class is made to find
    // the one that yields the placeholder item. Its index is also the menu index, because the
    // local back end puts nothing in front of the item classes.
    for (size_t i = 0; i < classes.size(); ++i) {
        const TRef<IPlaylistItem> item = Supports<IPlaylistItem>(classes[i]->CreateInstance(InstanceRef()));
        if (dynamic_cast<TDummyPlaylistItem*>(item.Get()))
            entry = form.Library().NewItemMenu()->actions()[static_cast<qsizetype>(i)];
    }
    ASSERT_NE(entry, nullptr);
    // Cancel stores nothing.
    entry->trigger();
    // The dialog did run, so the unchanged item count comes from the cancel and not from an entry
    // that did nothing.
    EXPECT_EQ(dialogs.Executed, 1);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM items"), Texts{"3"});
    dialogs.NewTitle = "Brand New";
    entry->trigger();
    RunGuiUntilIdle();
    // The joined row shows both steps of the save: the item was stored and linked to folder 2,
    // which is Pop.
    EXPECT_EQ(Query("SELECT f.folder FROM items i JOIN item_folders f ON f.item=i.idx WHERE i.title='Brand New'"),
              Texts{"2"});
    EXPECT_EQ(ListedTitles(), (Texts{"50% Off", "Brand New"}));
    // The ID is handed out by the database, so the selected item is recognised by looking its
    // title up in the file.
    const std::vector<int> selected = List().GetSelectedIDs();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(Query("SELECT title FROM items WHERE idx=" + std::to_string(selected[0])), Texts{"Brand New"});

    // In "Unsorted" the new item goes into no folder.
    FocusNode({"Folders", "Unsorted"});
    dialogs.NewTitle = "Loose";
    entry->trigger();
    EXPECT_EQ(Query("SELECT COUNT(*) FROM items i JOIN item_folders f ON f.item=i.idx WHERE i.title='Loose'"),
              Texts{"0"});
    // Needed next to the zero above, which would also come out if the item had not been saved at
    // all.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM items WHERE title='Loose'"), Texts{"1"});
}

TEST_F(DBLibraryTabTest, StoragesThatAreURLsAreNotSynchronizedAndTheMenuListsEveryStorage) {
    TBaseDBMainForm& form = Open(std::string(kLibraryTabLibrary) +
                                 "INSERT INTO storages (idx, name, defaultLocation) VALUES "
                                 "(4, 'Remote', 'dbserver:/database/x/file/');");
    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0};
    // One storage: the button starts it at once.
    form.FindCommand("actSynchronize")->trigger();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text,
              "The storage dbserver:/database/x/file/ is not a directory and cannot be synchronized.");
    // The refusal comes before a synchronisation window is opened for storage 4.
    EXPECT_EQ(form.Library().FindSyncWindow(4), nullptr);

    Execute("INSERT INTO storages (idx, name, defaultLocation) VALUES (2, 'Archive', 'ftp://host/archive/');");
    // The new row was written behind the program's back; the database object has to read its
    // storages again before the menu can list them.
    fDB->UpdateStorages();
    // The menu is filled when it is about to open. Sending the signal by hand does that without a
    // popup, which would wait for input.
    emit form.Library().SynchronizeMenu()->aboutToShow();
    Texts entries;
    // The action data carries the storage ID, the key for starting the right storage when names
    // change or repeat.
    for (QAction* action : form.Library().SynchronizeMenu()->actions())
        entries.push_back(action->text().toStdString() + "=" + action->data().toString().toStdString());
    EXPECT_EQ(entries, (Texts{"Archive=2", "Remote=4"}));
    prompts.MessageAnswers = {0};
    form.Library().SynchronizeMenu()->actions().front()->trigger();
    EXPECT_EQ(prompts.Messages.back().Text,
              "The storage ftp://host/archive/ is not a directory and cannot be synchronized.");

    Execute("DELETE FROM storages;");
    fDB->UpdateStorages();
    emit form.Library().SynchronizeMenu()->aboutToShow();
    // With no storage the menu keeps one disabled entry, so the user sees a reason instead of an
    // empty popup.
    ASSERT_EQ(form.Library().SynchronizeMenu()->actions().size(), 1);
    EXPECT_EQ(form.Library().SynchronizeMenu()->actions().front()->text().toStdString(), "No storages");
    EXPECT_FALSE(form.Library().SynchronizeMenu()->actions().front()->isEnabled());
}

TEST_F(DBLibraryTabTest, EmptyViewsAndSelectionsAreNotExportedAndOpenNoDialog) {
    TBaseDBMainForm& form = Open();
    TScriptedPrompts prompts;
    // One answer for each of the two messages: the view export with no node chosen, then the
    // selection export after a search without hits.
    prompts.MessageAnswers = {0, 0};
    form.Library().ExportLibrary(TDBLibraryTab::leView);
    form.Library().Search("nothing like it");
    RunGuiUntilIdle();
    form.Library().ExportLibrary(TDBLibraryTab::leSelection);
    ASSERT_EQ(prompts.Messages.size(), 2u);
    EXPECT_EQ(prompts.Messages[0].Text, "There are no items in the current view.");
    EXPECT_EQ(prompts.Messages[1].Text, "There are no selected items in the current view.");
    // Emptiness is checked before the file dialog, so the user is not asked for a name for
    // nothing.
    EXPECT_TRUE(prompts.FileRequests.empty());
}

TEST_F(DBLibraryTabTest, ACSVExportOfTheSelectionImportsBackThroughTheRealFilters) {
    TBaseDBMainForm& form = Open();
    const TDBFilterChoices exporters = CollectDBFilters(*fInstance->GetFactory(), IDBExporter::IID);
    const auto csv = std::find(exporters.Extensions.begin(), exporters.Extensions.end(), "csv");
    ASSERT_NE(csv, exporters.Extensions.end());
    // Filter numbers in the file dialog start at 1, so an extension at position 0 of the list is
    // filter 1.
    const int exportIndex = static_cast<int>(csv - exporters.Extensions.begin()) + 1;
    form.Library().Search("50");
    RunGuiUntilIdle();
    // Selected from the bottom up; exported in the order the list shows.
    const Ints shown = List().GetAllIDs();
    ASSERT_EQ(shown.size(), 2u);
    SelectRows({shown[1]});
    List().selectionModel()->select(List().Model().index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The list reports the selection in the order in which it was made, here bottom row first.
    // Without this check the test could not tell an export in list order from one in selection
    // order.
    ASSERT_EQ(List().GetSelectedIDs(), (Ints{shown[1], shown[0]}));

    const std::string file = fData.Path() + "library.csv";
    TScriptedPrompts prompts;
    prompts.SaveAnswers = {file};
    prompts.FilterAnswers = {exportIndex};
    form.Library().ExportLibrary(TDBLibraryTab::leSelection);
    ASSERT_EQ(prompts.FileRequests.size(), 1u);
    const TFileDialogRequest& request = prompts.FileRequests[0];
    EXPECT_EQ(request.Title, "Export Selection");
    EXPECT_TRUE(request.Save);
    // Nothing was remembered yet, so the dialog starts at the first filter.
    EXPECT_EQ(request.FilterIndex, 1);
    EXPECT_EQ(request.Filter, exporters.Filter);
    EXPECT_EQ(request.DefaultExtensions, exporters.Extensions);
    // The chosen filter is remembered.
    EXPECT_EQ(fInstance->GetConfig()->ReadInteger("preferences", "ExportDatabase", "FilterIndex", 0), exportIndex);
    const Texts lines = ReadTextFileLines(file);
    // Two lines for two items: the file has no heading line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(std::stoi(SplitFieldList(lines[0])[0]), shown[0]);
    EXPECT_EQ(std::stoi(SplitFieldList(lines[1])[0]), shown[1]);
    // Field 0 holds the item ID and field 3 the title. The title is compared with the database,
    // since which item comes first depends on the order of the list.
    EXPECT_EQ(SplitFieldList(lines[0])[3], Query("SELECT title FROM items WHERE idx=" + std::to_string(shown[0]))[0]);

    // The titles changed meanwhile come back from the file.
    Execute("UPDATE items SET title='changed'");
    // Importers form a list of their own, in which csv may have another position than among the
    // exporters, so its filter number is worked out again.
    const TDBFilterChoices importers = CollectDBFilters(*fInstance->GetFactory(), IDBImporter::IID);
    const auto csvIn = std::find(importers.Extensions.begin(), importers.Extensions.end(), "csv");
    ASSERT_NE(csvIn, importers.Extensions.end());
    // The double braces are needed because an open dialog answers with a list of files; this is
    // one dialog with one file.
    prompts.OpenAnswers = {{file}};
    prompts.FilterAnswers = {static_cast<int>(csvIn - importers.Extensions.begin()) + 1};
    form.Library().ImportLibrary();
    EXPECT_EQ(prompts.FileRequests.back().Title, "Import Library");
    EXPECT_FALSE(prompts.FileRequests.back().Save);
    // Items 1 and 2 get their titles back by ID instead of being added as new rows. Item 3 was not
    // in the file and keeps "changed".
    EXPECT_EQ(Query("SELECT title FROM items ORDER BY idx"), (Texts{"50% Off", "50 Cent Hits", "changed"}));
    // The list was read again.
    form.Library().Search("50");
    RunGuiUntilIdle();
    EXPECT_EQ(ListedTitles(), (Texts{"50 Cent Hits", "50% Off"}));

    // Cancelling the dialog exports nothing and keeps the remembered filter.
    std::filesystem::remove(file);
    // An empty name stands for Cancel in the file dialog.
    prompts.SaveAnswers = {""};
    form.Library().ExportLibrary(TDBLibraryTab::leAll);
    EXPECT_EQ(prompts.FileRequests.back().FilterIndex, exportIndex);
    EXPECT_EQ(prompts.FileRequests.back().Title, "Export Library");
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Exports once with the scripted runner and once through the real progress window and compares the
// files, imports the second file, then cancels a third export that is held up at the database
// lock.
TEST_F(DBLibraryTabTest, TheLibraryExportAndImportOnTheWorkerMatchTheInlineRunAndCancelStopsThem) {
    TBaseDBMainForm& form = Open();
    const TDBFilterChoices exporters = CollectDBFilters(*fInstance->GetFactory(), IDBExporter::IID);
    const auto csv = std::find(exporters.Extensions.begin(), exporters.Extensions.end(), "csv");
    ASSERT_NE(csv, exporters.Extensions.end());
    const int exportIndex = static_cast<int>(csv - exporters.Extensions.begin()) + 1;
    const TDBFilterChoices importers = CollectDBFilters(*fInstance->GetFactory(), IDBImporter::IID);
    const auto csvIn = std::find(importers.Extensions.begin(), importers.Extensions.end(), "csv");
    ASSERT_NE(csvIn, importers.Extensions.end());
    const int importIndex = static_cast<int>(csvIn - importers.Extensions.begin()) + 1;
    const std::string inline_ = fData.Path() + "inline.csv";
    const std::string worker = fData.Path() + "worker.csv";

    TScriptedPrompts prompts;
    prompts.SaveAnswers = {inline_};
    prompts.FilterAnswers = {exportIndex};
    form.Library().ExportLibrary(TDBLibraryTab::leAll);
    // The real progress window and its worker; the file dialogs stay scripted.
    prompts.ProgressRunner = RunWorkerWithProgress;
    prompts.SaveAnswers = {worker};
    prompts.FilterAnswers = {exportIndex};
    form.Library().ExportLibrary(TDBLibraryTab::leAll);
    const Texts lines = ReadTextFileLines(worker);
    EXPECT_EQ(lines.size(), 3u);
    // Comparing whole lines in order means the worker has to write the same items, fields and
    // sequence as the inline run.
    EXPECT_EQ(lines, ReadTextFileLines(inline_));

    Execute("UPDATE items SET title='changed'");
    prompts.OpenAnswers = {{worker}};
    prompts.FilterAnswers = {importIndex};
    form.Library().ImportLibrary();
    EXPECT_EQ(Query("SELECT title FROM items ORDER BY idx"), (Texts{"50% Off", "50 Cent Hits", "5 Items"}));
    // The import has returned, so its modal progress window must be gone too.
    EXPECT_FALSE(QApplication::activeModalWidget());

    // Cancel while the worker waits for the database: it stops at the first item.
    std::filesystem::remove(worker);
    // Holding the update lock keeps the worker from finishing before Cancel is pressed. Otherwise
    // an export of three items could be over before the timer below ran.
    fDB->BeginUpdate();
    bool cancelled = false;
    // Queued before the export because that call blocks in the modal window's event loop, which is
    // where the timer fires. The callback runs on the GUI thread, the same one that took the lock,
    // and releases it there.
    QTimer::singleShot(0, [&] {
        auto* progress = qobject_cast<TProgressForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(progress);
        EXPECT_EQ(progress->windowTitle().toStdString(), "Export Library");
        EXPECT_EQ(LayoutProblems(*progress), std::vector<std::string>{});
        SaveScreenshot(*progress, "library-export-progress");
        progress->CancelButton()->click();
        // The click merely asks the worker to stop. The window has to remain until the worker is
        // done, and the worker is still waiting for the lock here.
        EXPECT_TRUE(progress->isVisible()) << "the window waits for the work";
        cancelled = true;
        // Lets the worker go on. Without this it would wait for the lock and the export call below
        // would not return.
        fDB->EndUpdate();
    });
    prompts.SaveAnswers = {worker};
    prompts.FilterAnswers = {exportIndex};
    form.Library().ExportLibrary(TDBLibraryTab::leAll);
    // Shows that the callback ran to its end; the checks inside it would otherwise count for
    // nothing if the window had not appeared.
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(ReadTextFileLines(worker).empty());
    EXPECT_TRUE(prompts.Messages.empty()) << "a cancel is no failure";
}

// The PostgreSQL window matches without regard to letter case, with the
// same wildcards.
class DBLibraryTabPostgresTest : public DBWindowFixture {};

TEST_F(DBLibraryTabPostgresTest, TheSearchUsesWildcardsAndIgnoresLetterCase) {
    if (!TPostgresCluster::Shared().Running()) GTEST_SKIP() << "no PostgreSQL server";
    std::string name;
    // The name is filled in by the call and identifies the new database.
    TRef<TKorvandiDBProPG> db = PostgresDatabase(name);
    db->ExecuteSQL("INSERT INTO items (externalid, title, artists, type, duration, xmltype) VALUES "
            "('E1', '50% Off', 'Band', 'Music', 185, 'Dummy'),"
            "('E2', '50 Cent Hits', 'Various', 'Music', 61, 'Dummy'),"
            "('E3', '5 Items', 'ARTIST', 'Jingle', 12, 'Dummy')");
    std::unique_ptr<TBaseDBMainForm> form(CreateDBMainForm(TRef<IKorvandiDB>(db.Get()), TRef<IInstanceData>(fInstance)));
    ASSERT_NE(dynamic_cast<TProPGDBMainForm*>(form.get()), nullptr);
    // Searches, waits for the list and returns the titles sorted, so the order in which the server
    // delivers rows plays no part.
    const auto titles = [&](const std::string& iText) {
        form->Library().Search(iText);
        RunGuiUntilIdle();
        Texts result;
        for (int row = 0; row < form->Library().ItemList().Model().rowCount(); ++row)
            result.push_back(form->Library().ItemList().Model().index(row, icTitle).data().toString().toStdString());
        std::sort(result.begin(), result.end());
        return result;
    };
    EXPECT_EQ(titles("50%"), (Texts{"50 Cent Hits", "50% Off"}));
    EXPECT_EQ(titles("cent"), (Texts{"50 Cent Hits"}));
    // No title contains this word. The hit comes from the artists column, where it is stored as
    // "ARTIST", so this checks both the column and the letter case.
    EXPECT_EQ(titles("artist"), (Texts{"5 Items"}));
    // The server back end offers the file import first.
    ASSERT_GE(form->Library().NewItemMenu()->actions().size(), 2);
    EXPECT_EQ(form->Library().NewItemMenu()->actions()[0]->text().toStdString(), "Import Files...");
    EXPECT_TRUE(form->Library().NewItemMenu()->actions()[1]->isSeparator());
    form->close();
    // The form is destroyed and its pending events are run while the database object still exists.
    form.reset();
    RunGuiUntilIdle();
}

TEST_F(DBLibraryTabPostgresTest, TheLibraryTurnsGreyWhenTheServerGoesAndComesBackWithIt) {
    // A server of the test's own, which it stops and starts.
    TPostgresCluster server(1);
    if (!server.Running()) GTEST_SKIP() << "no PostgreSQL server";
    std::string name;
    TRef<TKorvandiDBProPG> db = PostgresDatabase(name, "postgres", server);
    db->ExecuteSQL("INSERT INTO items (idx, title, artists, type, duration, xmltype) VALUES "
                   "(1, 'Song', 'Band', 'Music', 60, 'Dummy')");
    TSystemLogText log;
    // The line end is part of the search, so a message that merely begins with the same words does
    // not count.
    const auto logged = [&](const std::string& iLine) { return log.Text().find(iLine + "\n") != std::string::npos; };
    std::unique_ptr<TBaseDBMainForm> form(CreateDBMainForm(TRef<IKorvandiDB>(db.Get()), TRef<IInstanceData>(fInstance)));
    form->show();
    RunGuiUntilIdle();
    TDBLibraryTab& library = form->Library();
    // Browser, item list and search box are read together, so a view that is left behind shows up
    // as a mixed result.
    const auto viewsEnabled = [&] {
        return std::vector<bool>{library.BrowserPlace()->isEnabled(), library.ItemList().isEnabled(),
                                 library.SearchBox().isEnabled()};
    };
    const std::vector<bool> enabled{true, true, true}, disabled{false, false, false};
    ASSERT_EQ(viewsEnabled(), enabled);
    // The connection's cycle waits outside the program for the server's
    // answer, and counts as waiting meanwhile: the test waits for the
    // connection's own messages. Its state is read under its lock, which the
    // cycle holds until every observer, the window's queue too, was told.
    TTestObserver heard(*fInstance->GetMessageDispatcher());
    db->AddObserver(heard.Handle());

    server.Stop();
    // Moves the test clock by one connection cycle so that the lost server is noticed without a
    // real wait. The server has to be down before this, or the cycle would find it working.
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    ASSERT_TRUE(heard.WaitFor(kMsgDatabaseDisconnected));
    // The state goes on to connecting at once, so the database is already trying to get back by
    // itself.
    ASSERT_EQ(db->GetState(), dsConnecting);
    // The window gets the message through its own queue. Waiting for the observer is not enough;
    // the GUI loop must run before the views can change.
    RunGuiUntilIdle();
    // The reason follows the colon and depends on the server, so just the beginning of the message
    // is looked for.
    EXPECT_NE(log.Text().find("Lost connection to " + db->GetCaption() + ": "), std::string::npos);
    // The disconnect alone greys the views; a tab switch changes nothing.
    EXPECT_EQ(viewsEnabled(), disabled);
    form->Tabs().setCurrentIndex(1);
    RunGuiUntilIdle();
    form->Tabs().setCurrentIndex(0);
    RunGuiUntilIdle();
    EXPECT_EQ(viewsEnabled(), disabled);

    // Back with the connection, with no click or focus move to wake them.
    ASSERT_TRUE(server.Start());
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    ASSERT_TRUE(heard.WaitFor(kMsgDatabaseConnected));
    ASSERT_EQ(db->GetState(), dsConnected);
    RunGuiUntilIdle();
    EXPECT_TRUE(logged("Connected to " + db->GetCaption()));
    EXPECT_EQ(viewsEnabled(), enabled);
    library.Search("song");
    RunGuiUntilIdle();
    // The search goes through the renewed connection, so enabled views alone would not pass this
    // test.
    EXPECT_EQ(library.ItemList().Model().rowCount(), 1);
    // The observer was declared after the database and is destroyed before it, so it has to be
    // signed off while both exist.
    db->RemoveObserver(heard.Handle());
    form->close();
    form.reset();
    RunGuiUntilIdle();
}

TEST_F(DBLibraryTabPostgresTest, BelowManagerItemEditorsAreReadOnlyAndItemCommandsOff) {
    if (!TPostgresCluster::Shared().Running()) GTEST_SKIP() << "no PostgreSQL server";
    std::string name;
    // Opening the database as its owner first creates the tables. The grant below reaches just the
    // tables that exist when it runs.
    TRef<TKorvandiDBProPG> owner = PostgresDatabase(name);
    TRef<ISQLConnection> admin = TPostgresCluster::Shared().Connect(name);
    // Roles belong to the whole server and outlive a test database, so on a later run they are
    // already there. The DO blocks swallow that one error; the other statements run as they are.
    for (const char* sql :
         {"DO $$BEGIN CREATE ROLE korvandi_dj; EXCEPTION WHEN duplicate_object THEN NULL; END$$",
          "DO $$BEGIN CREATE ROLE libtab_dj LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$",
          "GRANT korvandi_dj TO libtab_dj", "GRANT SELECT ON ALL TABLES IN SCHEMA public TO korvandi_dj",
          "INSERT INTO items (idx, title, artists, type, duration, xmltype) VALUES (1, 'Song', 'Band', 'Music', 60, "
          "'Dummy')"})
        admin->CreateStatement()->Execute(sql);
    TRef<TKorvandiDBProPG> db = PostgresDatabase(name, "libtab_dj");
    // Makes sure the role really gives the lower level, as the checks below would mean little with
    // a manager's rights.
    ASSERT_EQ(db->GetUserLevel(), ulDJ);
    TScriptedItemDialogs dialogs;
    std::unique_ptr<TBaseDBMainForm> form(CreateDBMainForm(TRef<IKorvandiDB>(db.Get()), TRef<IInstanceData>(fInstance)));
    form->Library().Search("song");
    RunGuiUntilIdle();
    ASSERT_EQ(form->Library().ItemList().Model().rowCount(), 1);
    form->Library().ItemList().selectionModel()->select(form->Library().ItemList().Model().index(0, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form->Library().OpenItemEditor();
    ASSERT_EQ(dialogs.Editors.size(), 1u);
    EXPECT_TRUE(dialogs.Editors[0].ReadOnly);
    form->UpdateCommands();
    for (const char* command : {"actNewItem", "actSynchronize", "actNewFolder", "actDeleteItem"})
        EXPECT_FALSE(form->FindCommand(command)->isEnabled()) << command;
    // Exporting just reads the library, so it stays available below manager level. It needs the
    // row selected above.
    EXPECT_TRUE(form->FindCommand("actExportSelection")->isEnabled());
    form->close();
    form.reset();
    RunGuiUntilIdle();
}

} // namespace
} // namespace korvandi::test
