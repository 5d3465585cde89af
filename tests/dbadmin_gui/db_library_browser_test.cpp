/*
 * Runs the library browser's tree on a real SQLite file and checks both what the tree shows and
 * what the database then holds. The fixture fills the file, and MakeBrowser connects the browser
 * to a fake item list whose callbacks record what the browser sends. Tests reach nodes by caption
 * with Path, choose them with Focus and drop data on them with DragAndDrop, then compare the
 * recorded ids, the children and rows read through fSQL. The browser does part of its work from
 * the event loop, so an action is followed by RunGuiUntilIdle before its result is checked.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/instance/korvandi_instance.h"
#include "dbadmin/gui/db_folder_config_form.h"
#include "dbadmin/gui/db_library_browser.h"
#include "gui/qt_main_thread.h"
#include "platform/clock.h"
#include "support/gui_idle.h"
#include "support/music_database.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/widget_check.h"

namespace korvandi {
namespace {

using test::RunGuiUntilIdle;
using Texts = std::vector<std::string>;
using Ids = std::vector<int>;

// The item list as the browser sees it: a widget that names itself as the
// source of its drags, with selected ids and rows that drops take out.
class TFakeItemList final : public QWidget, public TSemiInterfacedObject, public IDragDataProvider {
public:
    // No data format is offered, so the drops that the tests expect to succeed cannot depend on
    // one; the browser gets the rows through the callbacks given to SetItemList.
    bool SupportsDragData(const TGUID&) override { return false; }
    TRef<IInterface> GetDragData(const TGUID&) override { throw EMessage(kInvalidDragDataRequested); }
    int GetDragSourceLevel(const TRef<IInterface>&) override { return -1; }
    // The caller owns the result; DragAndDrop takes it over and deletes it.
    QMimeData* DragData() { return new TDragSourceMimeData(this, this); }

    // Set by a test before it drags; the browser reads it through the selection callback.
    Ids Selected;
    // One entry for each call of the removal callback, so an unchanged size shows that a drop left
    // the rows in the list.
    std::vector<Ids> Removed;
};

// A library on a real SQLite file: folders Rock (101) > Hard (104) > Deep
// (106), Rock > Soft (105), "Folder 10" (102), "folder 2" (103); items 1 and
// 2 in Rock, 2 also in Hard, 3 in Hard, 4 in Soft, 5 in no folder; artists,
// attributes and a storage.
class LibraryBrowserTest : public testing::Test {
protected:
    // The order matters: the database settings are saved before fDatabase loads them, and fSQL
    // needs the file name that comes with them.
    LibraryBrowserTest() {
        std::filesystem::create_directory(fData.Path() + "config");
        fInstance = TKorvandiInstance::Create(fData.Path());
        // Made as the program makes it: from its configuration.
        test::ConnectMusicDatabase(TRef<IInstanceData>(fInstance.Get()), fData.File("music.db"))
            ->SaveConfig("database", "Database0");
        fDatabase = CreateObject<TKorvandiDBLite>(TRef<IInstanceData>(fInstance.Get()));
        fDatabase->LoadConfig("database", "Database0");
        fDatabase->SetCustomCaption("Music");
        fDatabase->SetActiveSync();
        // Tests use this connection to change rows without the tree being told, and to read back
        // what the browser stored.
        fSQL = SQLConnect("zdbc:sqlite-3:" + fDatabase->GetFilename());
        // The names test sorting: "folder 2" differs from "Folder 10" in letter case and in the
        // number of digits.
        Run("INSERT INTO folders (idx, parent, name) VALUES (101, NULL, 'Rock'), (102, NULL, 'Folder 10'), "
            "(103, NULL, 'folder 2'), (104, 101, 'Hard'), (105, 101, 'Soft'), (106, 104, 'Deep')");
        // Item 3 has an empty artist and gets no row in item_artists, so it must not add a node
        // under "Artists". Items 3 and 5 have no type.
        Run("INSERT INTO items (idx, title, artists, type, duration, xmltype) VALUES "
            "(1, 'One', 'Abba', 'Music', 180, 'Dummy'), (2, 'Two', 'Beatles', 'Jingle', 10, 'Dummy'), "
            "(3, 'Three', '', NULL, 20, 'Dummy'), (4, 'Four', 'Artist 10', 'Music', 200, 'Dummy'), "
            "(5, 'Five', 'Artist 9', NULL, 210, 'Dummy')");
        // Item 2 is in two folders, so a drop that touches one of them can be seen to keep the
        // other. Item 5 gets no row, which puts it under "Unsorted".
        Run("INSERT INTO item_folders (item, folder) VALUES (1, 101), (2, 101), (2, 104), (3, 104), (4, "
            "105)");
        Run("INSERT INTO item_artists (item, pos, artist) VALUES (1, 0, 'Abba'), (2, 0, 'Beatles'), "
            "(4, 0, 'Artist 10'), (5, 0, 'Artist 9')");
        // Two items share 'Happy': the tree must list the value once, and its query must give both
        // ids.
        Run("INSERT INTO item_attributes (item, name, value) VALUES (1, 'Mood', 'Happy'), (4, 'Mood', "
            "'Happy'), "
            "(2, 'Mood', 'Sad')");
        // The storage has the same caption as the database node and one of the types; Path still
        // tells them apart because it matches one level at a time.
        Run("INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/m/')");
        Run("INSERT INTO item_filenames (item, storage, filename) VALUES (1, 1, 'a.mp3')");
    }
    // The browser goes first, since it was given the database by reference and the list by
    // pointer, with callbacks that use fList. The idle run lets queued work finish while the
    // database and the instance still exist. Both references to the database are dropped before
    // the instance is finalized, and the instance is released last.
    ~LibraryBrowserTest() override {
        fBrowser.reset();
        fList.reset();
        RunGuiUntilIdle();
        fSQL.Reset();
        fDatabase.Reset();
        fInstance->Finalize();
        RunGuiUntilIdle();
        TInstanceData::Release(std::move(fInstance));
    }

    void Run(const std::string& iSQL) { fSQL->CreateStatement()->Execute(iSQL); }
    std::string Query(const std::string& iSQL) {
        TRef<ISQLResultSet> rows = fSQL->CreateStatement()->ExecuteQuery(iSQL);
        if (!rows->Next()) return "<none>";
        return rows->IsNull(1) ? "<null>" : rows->GetString(1);
    }
    // The folder ids in ascending order, joined by commas: "101,104" for item 2 as set up, and an
    // empty string for item 5. The ORDER BY keeps the text comparable.
    std::string FoldersOf(int iItem) {
        TRef<ISQLResultSet> rows = fSQL->CreateStatement()->ExecuteQuery(
            "SELECT folder FROM item_folders WHERE item=" + std::to_string(iItem) + " ORDER BY folder");
        std::string result;
        while (rows->Next())
            result += (result.empty() ? "" : ",") + rows->GetString(1);
        return result;
    }

    // Each test calls this first: fBrowser is null until then, and Model, Root, Path, Focus and
    // DragAndDrop all dereference it.
    TDBLibraryBrowser& MakeBrowser() {
        fBrowser = std::make_unique<TDBLibraryBrowser>(*fDatabase);
        // Called when the browser has a new query for the item list. The query is run at once and
        // its ids are sorted, so the tests do not depend on the row order.
        fBrowser->SetOnItemQuery([this](const TDBNodeQuery& iQuery) {
            Ids ids;
            if (iQuery.Query)
                for (TRef<ISQLResultSet> rows = iQuery.Query->ExecuteQuery(); rows->Next();)
                    ids.push_back(rows->GetInt(1));
            std::sort(ids.begin(), ids.end());
            // {-1} marks a node without a query, which differs from an empty list, the result of a
            // query that finds no items.
            fShown.push_back(iQuery.Query ? ids : Ids{-1});
            fCheck = iQuery.Check;
        });
        fList = std::make_unique<TFakeItemList>();
        // Both callbacks go through fList, so the list is created before this call and must live
        // as long as the browser may use them.
        fBrowser->SetItemList(
            fList.get(), [this] { return fList->Selected; },
            [this](const Ids& iIDs) { fList->Removed.push_back(iIDs); });
        fBrowser->SetProgressIndicator(fProgress);
        // The widget gets a size and is shown because DragAndDrop takes its mouse positions from
        // the laid-out tree.
        fBrowser->resize(260, 420);
        fBrowser->show();
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(RunGuiUntilIdle());
        return *fBrowser;
    }
    TDBBrowserModel& Model() { return *fBrowser->Model(); }
    // The database node, which is the single top-level row. An empty index stands for the
    // invisible level above it, as in Children({}).
    QModelIndex Root() { return Model().index(0, 0); }
    // Lists the rows that the model has loaded now. A node that was never opened, or was closed
    // again, gives an empty list even if the database has children for it.
    Texts Children(const QModelIndex& iParent) {
        Texts texts;
        for (int row = 0; row < Model().rowCount(iParent); ++row)
            texts.push_back(Model().index(row, 0, iParent).data().toString().toStdString());
        return texts;
    }
    // The node reached by the captions from the database node down, opened on the way.
    QModelIndex Path(const Texts& iCaptions) {
        QModelIndex index = Root();
        for (const std::string& caption : iCaptions) {
            // The children are read on expanding, so the node is opened and the loop run before
            // its rows are searched. The node that Path finally returns is not expanded, and some
            // tests rely on that.
            fBrowser->Tree()->expand(index);
            RunGuiUntilIdle();
            QModelIndex found;
            // The loop does not stop at a match, so among equal captions the last one wins.
            for (int row = 0; row < Model().rowCount(index); ++row)
                if (Model().index(row, 0, index).data().toString().toStdString() == caption)
                    found = Model().index(row, 0, index);
            // Records a failure without ending the test; the caller goes on with an invalid index.
            if (!found.isValid()) {
                ADD_FAILURE() << "no node " << caption;
                return {};
            }
            index = found;
        }
        return index;
    }
    // The node of Path, opened.
    QModelIndex Opened(const Texts& iCaptions) {
        const QModelIndex index = Path(iCaptions);
        fBrowser->Tree()->expand(index);
        RunGuiUntilIdle();
        return index;
    }
    // Makes the node both current and selected. The idle run lets the browser react, so fShown and
    // fCheck belong to this node on return.
    void Focus(const QModelIndex& iIndex) {
        fBrowser->Tree()->selectionModel()->setCurrentIndex(iIndex, QItemSelectionModel::ClearAndSelect);
        RunGuiUntilIdle();
    }
    // Drags iData over the node and drops it there, as Qt delivers a drag;
    // whether the view took the drop.
    // A drop that fails (iDropFails) is refused after the hover took it.
    bool DragAndDrop(QMimeData* iData, const QModelIndex& iTarget, Qt::KeyboardModifiers iModifiers = {},
                     bool iDropFails = false) {
        // Takes ownership, so the data lives through all three events and is deleted on return.
        std::unique_ptr<QMimeData> data(iData);
        QTreeView& tree = *fBrowser->Tree();
        // The events carry a position in the viewport, so the row is scrolled into view before its
        // rectangle is read.
        tree.scrollTo(iTarget);
        const QPoint at = tree.visualRect(iTarget).center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, iModifiers);
        // A scroll area gets its drag events through the viewport, so they are sent there and not
        // to the tree itself.
        QApplication::sendEvent(tree.viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, iModifiers);
        QApplication::sendEvent(tree.viewport(), &move);
        // Keeps the answer to the hover. The drop is sent even after a refusal, to check that it
        // is refused as well.
        const bool accepted = move.isAccepted();
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, iModifiers);
        QApplication::sendEvent(tree.viewport(), &drop);
        // The drop must agree with the hover unless the caller expects it to fail: an accepted
        // hover with iDropFails set requires a refused drop.
        EXPECT_EQ(drop.isAccepted(), accepted && !iDropFails);
        RunGuiUntilIdle();
        return drop.isAccepted();
    }

    // The fraction .375 of a day is 9 hours.
    TVirtualClock fClock{1000, 46368.375}; // 2026-12-12 09:00
    // Refers to fClock and so must be declared after it.
    TScopedClock fScopedClock{fClock};
    std::unique_ptr<TQtMainThreadLoopGuard> fLoop = InstallQtMainThreadLoop();
    // Declared before the instance and the connections: members are destroyed in reverse order, so
    // the folder outlasts them.
    test::TTempFolder fData;
    TRef<TKorvandiInstance> fInstance;
    TRef<TKorvandiDBLite> fDatabase;
    TRef<ISQLConnection> fSQL;
    // MessageAnswers is set just before a message is expected. Messages keeps growing during a
    // test, so a second message is checked at a size of 2.
    test::TScriptedPrompts fPrompts;
    TRef<test::TRecordedProgress> fProgress = MakeRef<test::TRecordedProgress>();
    std::unique_ptr<TFakeItemList> fList;
    std::unique_ptr<TDBLibraryBrowser> fBrowser;
    // What the item list was given to show: the ids the query lists, {-1} for no query.
    std::vector<Ids> fShown;
    // The statement that came with the latest query, or null for a node without one. With an item
    // id bound to parameter 1, it returns a row if the item belongs to the node.
    TRef<ISQLPreparedStatement> fCheck;
};

// Expanding a node reads its children from the database and collapsing it drops them, so a level
// is only as fresh as its last opening.
TEST_F(LibraryBrowserTest, TheTreeOpensLevelByLevelAndFreesWhatItCloses) {
    MakeBrowser();
    EXPECT_EQ(Children({}), Texts{"Music"});
    EXPECT_EQ(Children(Root()), (Texts{"Folders", "Artists", "Types", "Attributes", "Storages"}));
    EXPECT_FALSE(Model().index(0, 0, Root()).data(Qt::DecorationRole).value<QIcon>().isNull());

    const QModelIndex folders = Path({"Folders"});
    fBrowser->Tree()->expand(folders);
    RunGuiUntilIdle();
    // Letter case is ignored and digits compare as numbers, so 2 comes before 10. Plain byte order
    // would give "Folder 10", "Rock", "folder 2".
    EXPECT_EQ(Children(folders), (Texts{"folder 2", "Folder 10", "Rock", "Unsorted"}));
    // Only Rock has an expand button.
    EXPECT_FALSE(Model().hasChildren(Model().index(0, 0, folders)));
    // Row 2 is Rock. It reports children although its own level has not been loaded, because the
    // expand button must appear before the first opening.
    EXPECT_TRUE(Model().hasChildren(Model().index(2, 0, folders)));
    EXPECT_EQ(Children(Opened({"Artists"})), (Texts{"Abba", "Artist 9", "Artist 10", "Beatles"}));
    EXPECT_EQ(Children(Opened({"Attributes", "Mood"})), (Texts{"Happy", "Sad"}));
    EXPECT_EQ(Children(Opened({"Storages"})), Texts{"Music"});
    // The items use just two types, so this level is not built from the types found in the
    // library.
    EXPECT_EQ(Model().rowCount(Opened({"Types"})), 29);

    // Closing frees the level; opening reads what the database holds now.
    fBrowser->Tree()->collapse(folders);
    RunGuiUntilIdle();
    // Closing removes the rows below the node but not the node, so its index can be used again for
    // the next opening.
    EXPECT_EQ(Model().rowCount(folders), 0);
    Run("INSERT INTO folders (idx, parent, name) VALUES (107, NULL, 'Folder 3')");
    fBrowser->Tree()->expand(folders);
    RunGuiUntilIdle();
    // "Folder 3" was added through the other connection and shows up between 2 and 10.
    EXPECT_EQ(Children(folders), (Texts{"folder 2", "Folder 3", "Folder 10", "Rock", "Unsorted"}));
}

// Renaming the table makes the read fail. The node then stays empty, one message appears, and the
// other nodes can still be used.
TEST_F(LibraryBrowserTest, ALevelTheDatabaseCannotReadIsReportedAndTheTreeGoesOn) {
    MakeBrowser();
    Run("ALTER TABLE item_artists RENAME TO item_artists_gone");
    fPrompts.MessageAnswers = {0};
    const QModelIndex artists = Opened({"Artists"});
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    EXPECT_NE(fPrompts.Messages[0].Text.find("item_artists"), std::string::npos) << fPrompts.Messages[0].Text;
    EXPECT_EQ(Model().rowCount(artists), 0);

    // Once the table is back, closing and opening again reads it.
    Run("ALTER TABLE item_artists_gone RENAME TO item_artists");
    // The node still counts as expanded after the failed read, so it must be collapsed before
    // expanding can read again.
    fBrowser->Tree()->collapse(artists);
    RunGuiUntilIdle();
    EXPECT_EQ(Children(Opened({"Artists"})), (Texts{"Abba", "Artist 9", "Artist 10", "Beatles"}));
}

// For each kind of node, checks the ids its query lists and the getters that describe the focused
// node.
TEST_F(LibraryBrowserTest, ChoosingANodeHandsTheItemListItsQueryAndWhatTheMainWindowReads) {
    MakeBrowser();
    Focus(Path({"Folders", "Rock"}));
    EXPECT_EQ(fBrowser->GetCurrentKind(), bnFolder);
    EXPECT_EQ(fBrowser->GetCurrentID(), 101);
    EXPECT_EQ(fBrowser->GetCurrentFolderID(), 101);
    EXPECT_TRUE(fBrowser->FocusedFolderHasSubFolders());
    ASSERT_FALSE(fShown.empty());
    // Only items filed directly in Rock are listed: 3 in Hard and 4 in Soft do not count, although
    // both are sub-folders of Rock.
    EXPECT_EQ(fShown.back(), (Ids{1, 2}));
    ASSERT_TRUE(fCheck);
    // Item 4 is in Soft, below Rock, so the check statement must find no row. It has to agree with
    // the list query about sub-folders.
    fCheck->SetInt(1, 4);
    EXPECT_FALSE(fCheck->ExecuteQuery()->Next());

    Focus(Path({"Folders", "Unsorted"}));
    EXPECT_EQ(fBrowser->GetCurrentKind(), bnUnsorted);
    // "Unsorted" is not a folder of the database, so the folder id is 0.
    EXPECT_EQ(fBrowser->GetCurrentFolderID(), 0);
    EXPECT_EQ(fShown.back(), Ids{5});

    Focus(Path({"Attributes", "Mood", "Happy"}));
    EXPECT_EQ(fBrowser->GetCurrentKind(), bnAttributeValue);
    EXPECT_EQ(fBrowser->GetCurrentAttributeName(), "Mood");
    EXPECT_EQ(fBrowser->GetCurrentAttributeValue(), "Happy");
    EXPECT_EQ(fShown.back(), (Ids{1, 4}));

    Focus(Path({"Types", "Music"}));
    EXPECT_EQ(fBrowser->GetCurrentKind(), bnType);
    // For a type node the id is the numeric value of the type's enum constant.
    EXPECT_EQ(fBrowser->GetCurrentID(), static_cast<int>(pitMusic));
    EXPECT_EQ(fShown.back(), (Ids{1, 4}));

    // A node without items empties the list; a search takes the focus away.
    Focus(Path({"Artists"}));
    EXPECT_EQ(fShown.back(), Ids{-1});
    EXPECT_FALSE(fCheck);
    Focus(Path({"Storages", "Music"}));
    EXPECT_EQ(fShown.back(), Ids{1});
    fBrowser->ClearCurrentNode();
    RunGuiUntilIdle();
    EXPECT_EQ(fBrowser->GetCurrentKind(), bnNone);
    EXPECT_TRUE(fBrowser->Tree()->selectionModel()->selectedIndexes().isEmpty());
}

// NewFolder creates the row at once under a default name, focuses the new node and opens its
// editor. The typed name is stored by a second step, the rename.
TEST_F(LibraryBrowserTest, NewFoldersAreFocusedForTheirNameAndRenamedInPlace) {
    MakeBrowser();
    // From a folder: a sub-folder of it, its sorted place among the loaded ones.
    Focus(Path({"Folders", "Rock"}));
    // Rock is opened first so that the new folder has to find its sorted place among loaded rows.
    fBrowser->Tree()->expand(Path({"Folders", "Rock"}));
    RunGuiUntilIdle();
    const int first = fBrowser->NewFolder();
    RunGuiUntilIdle();
    EXPECT_EQ(Query("SELECT parent FROM folders WHERE idx=" + std::to_string(first)), "101");
    EXPECT_EQ(fBrowser->GetCurrentFolderID(), first);
    EXPECT_EQ(Children(Path({"Folders", "Rock"})), (Texts{"Hard", "New Folder", "Soft"}));

    // The editor's text is stored as the folder's name.
    auto* editor = fBrowser->Tree()->findChild<QLineEdit*>();
    // The editor is a line edit that the view creates inside itself, so it is found as a child of
    // the tree.
    ASSERT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(editor->text(), "New Folder");
    editor->setText("Ballads");
    // Return ends the editing; the new name is checked after the loop has run.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    RunGuiUntilIdle();
    EXPECT_EQ(Query("SELECT name FROM folders WHERE idx=" + std::to_string(first)), "Ballads");
    EXPECT_EQ(fBrowser->Tree()->currentIndex().data().toString(), "Ballads");

    // From elsewhere: a top-level folder, before "Unsorted", even with a name taken.
    Focus(Path({"Artists", "Abba"}));
    const int second = fBrowser->NewFolder();
    RunGuiUntilIdle();
    // Moves the focus off the folder just made. If it stayed there, the next folder would become
    // its sub-folder and not a second top-level one with the same name.
    Focus(Path({"Artists"}));
    const int third = fBrowser->NewFolder();
    RunGuiUntilIdle();
    EXPECT_NE(second, third);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM folders WHERE parent IS NULL AND name='New Folder'"), "2");
    EXPECT_EQ(Children(Path({"Folders"})),
              (Texts{"folder 2", "Folder 10", "New Folder", "New Folder", "Rock", "Unsorted"}));

    // A rename the database refuses keeps the old name and says why, once
    // the editor has gone.
    Run("CREATE TRIGGER refuse BEFORE UPDATE ON folders BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const QModelIndex rock = Path({"Folders", "Rock"});
    EXPECT_FALSE(Model().setData(rock, "Pop", Qt::EditRole));
    // The refusal is known at once from the return value, but the message waits for the event
    // loop. This check would fail if it were shown from inside setData.
    EXPECT_TRUE(fPrompts.Messages.empty());
    fPrompts.MessageAnswers = {0};
    RunGuiUntilIdle();
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    EXPECT_EQ(fPrompts.Messages[0].Type, TPromptType::Error);
    EXPECT_NE(fPrompts.Messages[0].Text.find("refused"), std::string::npos) << fPrompts.Messages[0].Text;
    EXPECT_EQ(rock.data().toString(), "Rock");
    EXPECT_EQ(Query("SELECT name FROM folders WHERE idx=101"), "Rock");
    // Only folders are edited in place.
    EXPECT_TRUE(Model().flags(rock).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(Model().flags(Path({"Artists"})).testFlag(Qt::ItemIsEditable));
}

// The decision to refuse must come from the database and not from the loaded rows, since a closed
// node has none.
TEST_F(LibraryBrowserTest, AFolderWithSubFoldersIsRefusedEvenWhenTheTreeNeverOpenedIt) {
    MakeBrowser();
    const QModelIndex rock = Path({"Folders", "Rock"});
    Focus(rock);
    ASSERT_EQ(Model().rowCount(rock), 0); // never opened
    fPrompts.MessageAnswers = {0};
    EXPECT_FALSE(fBrowser->DeleteFolder());
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    // The count covers direct sub-folders: Hard and Soft, but not Deep, which lies inside Hard.
    EXPECT_EQ(fPrompts.Messages[0].Text,
              "The folder \"Rock\" still holds 2 sub-folder(s). Move or delete them first.");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM folders"), "6");

    // Sub-folders made by someone else since the tree read the folder count too.
    const QModelIndex tenth = Path({"Folders", "Folder 10"});
    Focus(tenth);
    // This answer dates from when the level was loaded. The row inserted next is not noticed until
    // DeleteFolder asks the database, and the refused attempt then brings the node up to date.
    EXPECT_FALSE(fBrowser->FocusedFolderHasSubFolders());
    Run("INSERT INTO folders (idx, parent, name) VALUES (110, 102, 'Late')");
    fPrompts.MessageAnswers = {0};
    EXPECT_FALSE(fBrowser->DeleteFolder());
    EXPECT_TRUE(fBrowser->FocusedFolderHasSubFolders());
    EXPECT_EQ(Query("SELECT COUNT(*) FROM folders WHERE idx=102"), "1");
}

// Deleting a folder removes its links to items but not the items. The focus moves to a
// neighbouring node, so the browser still has a current folder.
TEST_F(LibraryBrowserTest, DeletingAFolderKeepsItsItemsAndMovesTheFocus) {
    MakeBrowser();
    Focus(Path({"Folders", "Rock", "Soft"}));
    EXPECT_TRUE(fBrowser->DeleteFolder());
    RunGuiUntilIdle();
    // Soft was last: the focus goes to the sibling before it.
    EXPECT_EQ(fBrowser->Tree()->currentIndex().data().toString(), "Hard");
    EXPECT_EQ(fBrowser->GetCurrentFolderID(), 104);
    EXPECT_EQ(Children(Path({"Folders", "Rock"})), Texts{"Hard"});
    EXPECT_EQ(Query("SELECT title FROM items WHERE idx=4"), "Four");
    Focus(Path({"Folders", "Unsorted"}));
    // Item 4 was only in Soft, so it now joins item 5 under "Unsorted".
    EXPECT_EQ(fShown.back(), (Ids{4, 5}));

    // The last folder of a level: the focus goes to the parent, which loses its expand button.
    Focus(Path({"Folders", "Rock", "Hard", "Deep"}));
    EXPECT_TRUE(fBrowser->DeleteFolder());
    RunGuiUntilIdle();
    EXPECT_EQ(fBrowser->Tree()->currentIndex().data().toString(), "Hard");
    EXPECT_FALSE(fBrowser->FocusedFolderHasSubFolders());
    EXPECT_FALSE(Model().hasChildren(fBrowser->Tree()->currentIndex()));
}

// The effect of a drop depends on three things: the node whose items the list shows, the target
// node and the Ctrl key. Removed tells whether the rows had to leave the list.
TEST_F(LibraryBrowserTest, ItemRowsDroppedFromTheListChangeFoldersAndTypes) {
    MakeBrowser();
    // From "Unsorted" into a folder: the rows leave the list.
    Focus(Path({"Folders", "Unsorted"}));
    fList->Selected = {5};
    EXPECT_TRUE(DragAndDrop(fList->DragData(), Path({"Folders", "folder 2"})));
    EXPECT_EQ(FoldersOf(5), "103");
    ASSERT_EQ(fList->Removed.size(), 1u);
    EXPECT_EQ(fList->Removed[0], Ids{5});
    // One item was dropped, so the progress advanced by one step.
    EXPECT_EQ(fProgress->Steps, 1);

    // Ctrl from Rock into Folder 10: copied, the list of Rock unchanged.
    Focus(Path({"Folders", "Rock"}));
    fList->Selected = {1, 2};
    // With Ctrl the items keep folder 101 and gain 102. Item 2 also keeps 104, which took no part
    // in the drag.
    EXPECT_TRUE(DragAndDrop(fList->DragData(), Path({"Folders", "Folder 10"}), Qt::ControlModifier));
    EXPECT_EQ(FoldersOf(1), "101,102");
    EXPECT_EQ(FoldersOf(2), "101,102,104");
    EXPECT_EQ(fList->Removed.size(), 1u);

    // From an artist view onto a type: the type changes, the rows stay.
    Focus(Path({"Artists", "Beatles"}));
    fList->Selected = {2};
    EXPECT_TRUE(DragAndDrop(fList->DragData(), Path({"Types", "(not set)"})));
    // The node "(not set)" stores NULL, not a text.
    EXPECT_EQ(Query("SELECT type FROM items WHERE idx=2"), "<null>");
    EXPECT_EQ(fList->Removed.size(), 1u);

    // Not on the node the list shows, nor on nodes that file nothing.
    Focus(Path({"Folders", "Rock"}));
    fList->Selected = {1};
    // Walking to the target with Path opens nodes but does not change the focus, so Rock is still
    // the folder that the list shows.
    EXPECT_FALSE(DragAndDrop(fList->DragData(), Path({"Folders", "Rock"})));
    EXPECT_FALSE(DragAndDrop(fList->DragData(), Path({"Artists", "Abba"})));
    EXPECT_FALSE(DragAndDrop(fList->DragData(), Path({"Folders"})));
    EXPECT_EQ(FoldersOf(1), "101,102");
    // Data of other windows is not taken.
    auto* foreign = new QMimeData;
    // The text looks like an item id, yet the drop must be refused because it does not come from
    // the item list.
    foreign->setText("1");
    EXPECT_FALSE(DragAndDrop(foreign, Path({"Folders", "folder 2"})));
}

TEST_F(LibraryBrowserTest, FoldersAreDraggedUnderOtherFoldersButNotIntoThemselves) {
    MakeBrowser();
    fBrowser->Tree()->expand(Path({"Folders", "Rock"}));
    RunGuiUntilIdle();
    // Into its own sub-folder, its parent or itself: refused.
    EXPECT_EQ(fBrowser->Tree()->FolderDragData(Path({"Folders"})), nullptr);
    // Deep lies two levels below Rock, so looking only at the target's direct parent would not
    // catch this cycle.
    EXPECT_FALSE(DragAndDrop(fBrowser->Tree()->FolderDragData(Path({"Folders", "Rock"})),
                             Path({"Folders", "Rock", "Hard", "Deep"})));
    // Hard is already in Rock, so this move would change nothing.
    EXPECT_FALSE(DragAndDrop(fBrowser->Tree()->FolderDragData(Path({"Folders", "Rock", "Hard"})),
                             Path({"Folders", "Rock"})));
    EXPECT_FALSE(
        DragAndDrop(fBrowser->Tree()->FolderDragData(Path({"Folders", "Rock"})), Path({"Folders", "Rock"})));
    EXPECT_EQ(Query("SELECT parent FROM folders WHERE idx=101"), "<null>");

    // Hard to the top: it takes its place among the loaded folders, Rock loses nothing else.
    EXPECT_TRUE(
        DragAndDrop(fBrowser->Tree()->FolderDragData(Path({"Folders", "Rock", "Hard"})), Path({"Folders"})));
    // The "Folders" node is no folder itself; dropping on it makes a top-level folder, stored with
    // a NULL parent.
    EXPECT_EQ(Query("SELECT parent FROM folders WHERE idx=104"), "<null>");
    EXPECT_EQ(Children(Path({"Folders"})), (Texts{"folder 2", "Folder 10", "Hard", "Rock", "Unsorted"}));
    EXPECT_EQ(Children(Path({"Folders", "Rock"})), Texts{"Soft"});

    // Soft into "folder 2", which was never opened: it gets an expand button and shows Soft when opened.
    const QModelIndex second = Path({"Folders", "folder 2"});
    EXPECT_FALSE(Model().hasChildren(second));
    EXPECT_TRUE(DragAndDrop(fBrowser->Tree()->FolderDragData(Path({"Folders", "Rock", "Soft"})), second));
    EXPECT_EQ(Query("SELECT parent FROM folders WHERE idx=105"), "103");
    // The node is looked up again, because a plain QModelIndex is not kept up to date when rows
    // move.
    EXPECT_TRUE(Model().hasChildren(Path({"Folders", "folder 2"})));
    // Hard and Soft have both left Rock, so its expand button must be gone.
    EXPECT_FALSE(Model().hasChildren(Path({"Folders", "Rock"})));
    EXPECT_EQ(Children(Opened({"Folders", "folder 2"})), Texts{"Soft"});

    // A move the database refuses leaves the tree as it was and says why.
    Run("CREATE TRIGGER refuse_move BEFORE UPDATE ON folders BEGIN SELECT RAISE(ABORT, 'no moving'); END");
    fPrompts.MessageAnswers = {0};
    // Hard into Rock is a valid move, so the hover accepts it and only the database refuses. The
    // last argument tells DragAndDrop to expect that, and the message below proves that the drop
    // was really tried.
    EXPECT_FALSE(DragAndDrop(fBrowser->Tree()->FolderDragData(Path({"Folders", "Hard"})),
                             Path({"Folders", "Rock"}), {}, true));
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    EXPECT_EQ(fPrompts.Messages[0].Type, TPromptType::Error);
    EXPECT_NE(fPrompts.Messages[0].Text.find("no moving"), std::string::npos) << fPrompts.Messages[0].Text;
    EXPECT_EQ(Query("SELECT parent FROM folders WHERE idx=104"), "<null>");
    EXPECT_EQ(Children(Path({"Folders"})), (Texts{"folder 2", "Folder 10", "Hard", "Rock", "Unsorted"}));
}

TEST_F(LibraryBrowserTest, FolderPropertiesAreOfferedForFoldersAndKeepOtherSettings) {
    MakeBrowser();
    Focus(Path({"Artists"}));
    // The visibility is set by this call from the focused node, so it has to follow each change of
    // focus.
    fBrowser->UpdatePopupMenu();
    EXPECT_FALSE(fBrowser->FolderPropertiesAction()->isVisible());
    Focus(Path({"Folders", "Rock"}));
    fBrowser->UpdatePopupMenu();
    EXPECT_TRUE(fBrowser->FolderPropertiesAction()->isVisible());

    // 'Extra' is a setting that the dialog has no field for; it must survive the save.
    Run("INSERT INTO folder_config (folder, station, name, value) VALUES (101, 1, 'Opener', '11'), "
        "(101, 1, 'Extra', 'x')");
    {
        TDBFolderConfigForm form(fBrowser.get(), *fDatabase, 101);
        EXPECT_EQ(form.windowTitle(), "Folder Properties");
        EXPECT_EQ(form.OpenerEdit()->text(), "11");
        EXPECT_EQ(form.CloserEdit()->text(), "");
        form.show();
        RunGuiUntilIdle();
        EXPECT_TRUE(test::LayoutProblems(form).empty());
        test::SaveScreenshot(form, "db_folder_config_form");
        // An emptied field must delete its row, not store an empty text, as the count below shows.
        form.OpenerEdit()->clear();
        form.CloserEdit()->setText("12");
        form.OKButton()->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Query("SELECT COUNT(*) FROM folder_config WHERE folder=101 AND name='Opener'"), "0");
    EXPECT_EQ(Query("SELECT value FROM folder_config WHERE folder=101 AND name='Closer'"), "12");
    EXPECT_EQ(Query("SELECT value FROM folder_config WHERE folder=101 AND name='Extra'"), "x");

    // A failed save is shown and the dialog stays open; a failed read leaves OK disabled.
    Run("CREATE TRIGGER refuse BEFORE INSERT ON folder_config BEGIN SELECT RAISE(ABORT, 'refused'); END");
    {
        TDBFolderConfigForm form(fBrowser.get(), *fDatabase, 101);
        form.show();
        fPrompts.MessageAnswers = {0};
        form.OKButton()->click();
        ASSERT_EQ(fPrompts.Messages.size(), 1u);
        EXPECT_EQ(fPrompts.Messages[0].Text.rfind("Error saving data: ", 0), 0u) << fPrompts.Messages[0].Text;
        EXPECT_TRUE(form.isVisible());
        // The value of the earlier save is still there, so the failed save changed nothing.
        EXPECT_EQ(Query("SELECT value FROM folder_config WHERE folder=101 AND name='Closer'"), "12");
    }
    Run("DROP TRIGGER refuse");
    Run("ALTER TABLE folder_config RENAME TO folder_config_gone");
    // The answer has to be ready before the form exists, because the form reads its data while it
    // is constructed.
    fPrompts.MessageAnswers = {0};
    TDBFolderConfigForm broken(fBrowser.get(), *fDatabase, 101);
    ASSERT_EQ(fPrompts.Messages.size(), 2u);
    EXPECT_EQ(fPrompts.Messages[1].Text.rfind("Error retrieving data: ", 0), 0u) << fPrompts.Messages[1].Text;
    // With OK disabled, fields that were never filled from the database cannot overwrite the
    // stored settings.
    EXPECT_FALSE(broken.OKButton()->isEnabled());
}

// Opens nodes at several depths, so that indentation, icons and both open and closed branches
// appear in the layout check and the screenshot.
TEST_F(LibraryBrowserTest, TheTreeLooksRight) {
    MakeBrowser();
    Focus(Path({"Folders", "Rock", "Hard"}));
    Opened({"Artists"});
    Opened({"Attributes", "Mood"});
    EXPECT_TRUE(test::LayoutProblems(*fBrowser).empty());
    test::SaveScreenshot(*fBrowser, "db_library_browser");
}

} // namespace
} // namespace korvandi
