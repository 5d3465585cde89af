/*
 * Drives the database tree, hour playlist and search panes through their real widgets, mostly
 * against music databases in SQLite files, and checks what they show, hand over and write to the
 * configuration. The fixture makes the instance first; a test then sets configuration and fills
 * databases, and only after that opens a pane, which reads both. Playlists leave a pane through a
 * callback that notes their titles, or through the clipboard. A second kind of database throws on
 * purpose, to show how the panes report errors. Work queued by the widgets or databases runs only
 * when the event loop is pumped, so checks that depend on it come after RunGuiUntilIdle.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/config/configuration.h"
#include "core/instance/database_list.h"
#include "core/object/factory.h"
#include "gui/clipboard.h"
#include "gui/database_icons.h"
#include "on_air_fixture.h"
#include "playout/database_playlist_actions.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/browser_host.h"
#include "playout/gui/database_browser.h"
#include "playout/gui/database_list_browsers.h"
#include "playout/playback_engine.h"
#include "support/fake_database.h"
#include "support/music_database.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;
using test::TScriptedPrompts;
using Texts = std::vector<std::string>;

// A database whose browse tree, hour playlists and searches fail after
// adding one node (what a real database cannot be made to do on demand).
class TFailingDatabase final : public test::TFakeDatabaseBase {
public:
    static const TClassInfo ClassInfo;
    explicit TFailingDatabase(const TCreateArgs& iArgs) : TFakeDatabaseBase(iArgs) {}
    std::string GetCaption() override { return "Broken"; }
    void FillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                          const TDatabaseNodeData&) override {
        // The node goes in before the throw, so a test can tell a level that was kept half filled
        // from one that was rolled back.
        iTree->AddNode(iParent, TRef<IDatabase>(this), ntFolder, "Half", true, 0, "1");
        throw EMessage("disk on fire");
    }
    // This and the search below throw at once. The panes put their own prefix before the text, as
    // in "Error: no hours here".
    TRef<IPlaylist> GetPlaylist(TDateTime, int) override { throw EMessage("no hours here"); }
    TRef<IDatabaseSearchHandler> SearchItems(const std::string&, const TRef<IPlaylist>&) override {
        throw EMessage("cannot search");
    }
};
const TClassInfo TFailingDatabase::ClassInfo = TClassInfo::Of<TFailingDatabase>("TFailingDatabase");

// Holds one pane at a time together with the databases it looks at. The helpers below read the
// tree model without loading anything, so a check sees just what the view has opened so far.
class DatabaseBrowserTest : public OnAirFixture {
protected:
    // The instance exists before the test body starts, so a test can write configuration and add
    // databases ahead of the first pane.
    DatabaseBrowserTest() { MakeInstance(); }
    // The order matters: the pane goes first, while the databases it listens to still exist.
    // Pending events are run before the list is emptied and the last references held here are
    // dropped, and once more after that, so nothing queued is left for the next test.
    ~DatabaseBrowserTest() override {
        fPane.reset();
        RunGuiUntilIdle();
        fInstance->GetDatabases()->Clear();
        fDatabases.clear();
        RunGuiUntilIdle();
    }

    // A local music database on a new SQLite file, connected, in the instance's list.
    TKorvandiDBLite& AddMusic(const std::string& iCaption) {
        // The caption is also the file name, "Music" giving "Music.db", so captions must differ
        // within a test or two databases would share one file.
        TRef<TKorvandiDBLite> database =
            test::ConnectMusicDatabase(fInstance, fData.Path() + iCaption + ".db");
        database->SetCustomCaption(iCaption);
        fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(database.Get())));
        // Connects before returning, without the event loop, so the caller can run SQL on the
        // result straight away.
        database->SetActiveSync();
        // Kept in the order of adding, so fDatabases[0] is the first database a test made with
        // this helper.
        fDatabases.push_back(database);
        return *database;
    }
    // Folder "Rock" (1) with A and B, and C filed nowhere.
    TKorvandiDBLite& AddFilledMusic(const std::string& iCaption = "Music") {
        TKorvandiDBLite& music = AddMusic(iCaption);
        // The indexes are written out because item_folders refers to them: items 1 and 2 go into
        // folder 1. Item 3 gets no row there, which is what puts C under "Unsorted". The three
        // durations cover minutes (205 = 3 * 60 + 25), hours (3723 = 3600 + 2 * 60 + 3) and none.
        music.ExecuteSQL("INSERT INTO folders (idx, parent, name) VALUES (1, NULL, 'Rock')");
        music.ExecuteSQL("INSERT INTO items (idx, title, artists, duration, xmltype) VALUES "
                         "(1, 'A', '', 205, 'Dummy'), (2, 'B', '', 3723, 'Dummy'), (3, 'C', '', 0, 'Dummy')");
        music.ExecuteSQL("INSERT INTO item_folders (item, folder) VALUES (1, 1), (2, 1)");
        return music;
    }
    // Makes the pane through its class object, as T::Class creates it, and shows it. The returned
    // reference is valid until fPane is reset or the next call replaces it. The final cast is
    // unchecked, so T must be the type that T::Class really creates.
    template <class T> T& MakePane() {
        fPane.reset(T::Class.CreateBrowser(nullptr, fInstance));
        fPane->resize(320, 400);
        EXPECT_TRUE(test::ShowExposed(*fPane));
        EXPECT_TRUE(RunGuiUntilIdle());
        // Stands in for the window that would take the playlist. Titles are copied out at the
        // moment of handing over, so later changes of the selection don't alter what was noted; a
        // mode other than 0 fails the test.
        fPane->SetOnAddPlaylist([this](QObject*, const TRef<IPlaylist>& iPlaylist, uint8_t iMode) {
            EXPECT_EQ(iMode, 0);
            fHanded.push_back(Titles(*iPlaylist));
        });
        return static_cast<T&>(*fPane);
    }
    // Titles in playlist order, duplicates included; an empty playlist gives an empty list.
    static Texts Titles(IPlaylist& iPlaylist) {
        Texts titles;
        for (int i = 0; i < iPlaylist.GetCount(); ++i)
            titles.push_back(iPlaylist.GetItem(i)->GetTitle());
        return titles;
    }
    // The captions below a node, "|" and the duration text where there is one.
    static Texts Children(TDatabaseTreeModel& iModel, const QModelIndex& iParent) {
        // Rows come from rowCount, which stays 0 for a node that was not opened, so an empty
        // result can mean "not loaded" as well as "no children". An invalid parent index stands
        // for the top level and lists the roots.
        Texts rows;
        for (int row = 0; row < iModel.rowCount(iParent); ++row) {
            std::string text = iModel.index(row, 0, iParent).data().toString().toStdString();
            const std::string duration = iModel.index(row, 1, iParent).data().toString().toStdString();
            rows.push_back(duration.empty() ? text : text + "|" + duration);
        }
        return rows;
    }
    // Gives the first loaded child with that caption. A missing one fails the test but does not
    // stop it: the invalid index returned then means the top level to the model, so failures that
    // follow may only be consequences of this one.
    static QModelIndex Child(TDatabaseTreeModel& iModel, const QModelIndex& iParent,
                             const std::string& iCaption) {
        for (int row = 0; row < iModel.rowCount(iParent); ++row)
            if (iModel.index(row, 0, iParent).data().toString().toStdString() == iCaption)
                return iModel.index(row, 0, iParent);
        ADD_FAILURE() << "no node " << iCaption;
        return {};
    }
    // Adds the rows one by one to a cleared selection, then moves the focus to the first of them.
    // NoUpdate keeps that last step from changing the selection just built. With no rows the
    // selection ends up empty and the focus stays where it was.
    void Select(TDatabaseTreeView& iTree, const std::vector<QModelIndex>& iRows) {
        iTree.selectionModel()->clearSelection();
        for (const QModelIndex& row : iRows)
            iTree.selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!iRows.empty())
            iTree.selectionModel()->setCurrentIndex(iRows.front(), QItemSelectionModel::NoUpdate);
    }
    // Delivers the key straight to the widget before returning, so the widget needs no keyboard
    // focus and its handler has run when the next line checks the effect.
    static bool PressKey(QWidget& iWidget, int iKey) {
        QKeyEvent press(QEvent::KeyPress, iKey, Qt::NoModifier);
        QApplication::sendEvent(&iWidget, &press);
        return press.isAccepted();
    }

    std::vector<TRef<TKorvandiDBLite>> fDatabases;
    std::unique_ptr<TBaseBrowserForm> fPane;
    // One entry for each playlist handed over, oldest first.
    std::vector<Texts> fHanded;
};

// Every icon of the list has its picture in the image store.
TEST(DatabaseIconTest, EveryIconHasAPicture) {
    // diCount is the number of icons, so the loop stops just before it. The last check uses
    // diCount itself as the first index out of range, which must give a null icon.
    for (int icon = 0; icon < diCount; ++icon)
        EXPECT_FALSE(DatabaseIcon(icon).isNull()) << DatabaseIconName(icon);
    EXPECT_EQ(DatabaseIconName(diFixedTime), "dbicon_fixedtime");
    EXPECT_TRUE(DatabaseIcon(diCount).isNull());
}

// ---- Database tree ---------------------------------------------------------------

// Roots show by their database's state; each opening reads its level anew
// from the real database, closing frees it.
TEST_F(DatabaseBrowserTest, TreeRootsFollowTheDatabasesAndLevelsLoadOnOpening) {
    TKorvandiDBLite& music = AddFilledMusic();
    TKorvandiDBLite& off = AddMusic("Archive");
    // Disabled before the pane exists. Its root is still in the model and only its row is hidden,
    // so row numbers keep matching the database list whatever the state of each database.
    off.SetEnabled(false);
    ASSERT_TRUE(RunGuiUntilIdle());
    auto& pane = MakePane<TDatabaseBrowserForm>();
    EXPECT_EQ(pane.GetImageIndex(), biServer);
    TDatabaseTreeView& tree = *pane.DatabaseTree();
    TDatabaseTreeModel& model = *tree.Model();
    EXPECT_EQ(Children(model, {}), (Texts{"Music", "Archive"}));
    EXPECT_FALSE(tree.isRowHidden(0, {}));
    EXPECT_TRUE(tree.isRowHidden(1, {}));

    const QModelIndex root = model.index(0, 0);
    // A closed root claims children while it has no rows: that is what gives it an expand button
    // before anything was read.
    EXPECT_TRUE(model.hasChildren(root));
    EXPECT_EQ(model.rowCount(root), 0);
    EXPECT_EQ(TDatabaseTreeView::NodeIcon(*model.Node(root)), diDatabase);
    // Opening loads the level during the call, so the rows can be checked without running the
    // event loop.
    tree.expand(root);
    EXPECT_EQ(Children(model, root), (Texts{"Folders", "Artists", "Types", "Attributes"}));
    const QModelIndex folders = Child(model, root, "Folders");
    EXPECT_EQ(TDatabaseTreeView::NodeIcon(*model.Node(folders)), diFolderRoot);
    tree.expand(folders);
    EXPECT_EQ(Children(model, folders), (Texts{"Rock", "Unsorted"}));
    const QModelIndex rock = Child(model, folders, "Rock");
    EXPECT_TRUE(model.canFetchMore(rock));
    tree.expand(rock);
    // 205 s and 3723 s; a duration of 0 leaves the cell empty.
    EXPECT_EQ(Children(model, rock), (Texts{"A|3:25", "B|1:02:03"}));
    EXPECT_EQ(TDatabaseTreeView::NodeIcon(*model.Node(model.index(0, 0, rock))), diItem);
    tree.expand(Child(model, folders, "Unsorted"));
    EXPECT_EQ(Children(model, Child(model, folders, "Unsorted")), (Texts{"C"}));

    // Closed, the level is gone; opened again it shows what the database holds now.
    music.ExecuteSQL(
        "INSERT INTO items (idx, title, artists, duration, xmltype) VALUES (4, 'D', '', 61, 'Dummy')");
    music.ExecuteSQL("INSERT INTO item_folders (item, folder) VALUES (4, 1)");
    tree.collapse(rock);
    EXPECT_EQ(model.rowCount(rock), 0);
    tree.expand(rock);
    EXPECT_EQ(Children(model, rock), (Texts{"A|3:25", "B|1:02:03", "D|1:01"}));
    // Refresh with an item focused reads its level again.
    music.ExecuteSQL("DELETE FROM item_folders WHERE item=4");
    // The focus is on A, not on the folder, so Refresh has to go up to the level that holds A.
    // Rock is then looked up again by caption instead of trusting the index from before the
    // reload.
    tree.setCurrentIndex(model.index(0, 0, rock));
    pane.Refresh();
    EXPECT_EQ(Children(model, Child(model, folders, "Rock")), (Texts{"A|3:25", "B|1:02:03"}));

    // Enabling shows the root; disconnecting takes its levels and expand
    // button, connecting gives the button back without reading anything.
    off.SetEnabled(true);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_FALSE(tree.isRowHidden(1, {}));
    music.SetActive(false);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(model.rowCount(root), 0);
    EXPECT_FALSE(model.hasChildren(root));
    EXPECT_EQ(TDatabaseTreeView::NodeIcon(*model.Node(root)), diDisabled);
    music.SetActiveSync();
    ASSERT_TRUE(RunGuiUntilIdle());
    // Connected again, the root is back to its first state: expandable, empty and closed. The user
    // has to open it for a new read.
    EXPECT_TRUE(model.hasChildren(root));
    EXPECT_EQ(model.rowCount(root), 0);
    EXPECT_FALSE(tree.isExpanded(root));
}

// A database that joins the list after the pane was made gets a root and is
// heard from: enabling it shows its root; one that leaves loses its root.
TEST_F(DatabaseBrowserTest, TreeFollowsDatabasesThatJoinAndLeaveTheList) {
    AddMusic("Music");
    auto& pane = MakePane<TDatabaseBrowserForm>();
    TDatabaseTreeView& tree = *pane.DatabaseTree();
    // Added after the pane was made and disabled only then, so the hidden row shows that the pane
    // listens to a database it did not find at its start.
    TKorvandiDBLite& late = AddMusic("Late");
    late.SetEnabled(false);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(Children(*tree.Model(), {}), (Texts{"Music", "Late"}));
    EXPECT_TRUE(tree.isRowHidden(1, {}));
    late.SetEnabled(true);
    // Enabled, it connects in the background; connect it at once.
    late.SetActive(false);
    late.SetActiveSync();
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_FALSE(tree.isRowHidden(1, {}));
    EXPECT_TRUE(tree.Model()->hasChildren(tree.Model()->index(1, 0)));
    // Deletes "Music", the first in the list, so "Late" has to move up from row 1 to row 0.
    fInstance->GetDatabases()->Delete(0);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(Children(*tree.Model(), {}), (Texts{"Late"}));
}

// The selection playlist walks the selected nodes in tree order with their
// loaded children (so an item under a selected folder comes twice); Enter,
// double click, drag and Copy hand it over.
TEST_F(DatabaseBrowserTest, TreeSelectionPlaylistDragEnterAndCopy) {
    AddFilledMusic();
    auto& pane = MakePane<TDatabaseBrowserForm>();
    TDatabaseTreeView& tree = *pane.DatabaseTree();
    TDatabaseTreeModel& model = *tree.Model();
    const QModelIndex root = model.index(0, 0);
    tree.expand(root);
    const QModelIndex folders = Child(model, root, "Folders");
    tree.expand(folders);
    const QModelIndex rock = Child(model, folders, "Rock");
    const QModelIndex unsorted = Child(model, folders, "Unsorted");

    // A folder never opened gives nothing.
    Select(tree, {rock});
    // Building the playlist does not load unopened levels. An empty result also means there is
    // nothing to drag.
    EXPECT_EQ(Titles(*tree.GetSelectionPlaylist()), Texts{});
    EXPECT_FALSE(tree.SupportsDragData(IPlaylist::IID));
    tree.expand(rock);
    const QModelIndex a = model.index(0, 0, rock), b = model.index(1, 0, rock);
    Select(tree, {rock, a, b});
    // Rock gives its loaded children A and B, then the two rows selected themselves give A and B
    // again.
    EXPECT_EQ(Titles(*tree.GetSelectionPlaylist()), (Texts{"A", "B", "A", "B"}));
    Select(tree, {b, rock});
    // Selected with B first, yet Rock stands above B in the tree: Rock gives A and B, then the row
    // B adds the second B.
    EXPECT_EQ(Titles(*tree.GetSelectionPlaylist()), (Texts{"A", "B", "B"}));
    EXPECT_TRUE(tree.SupportsDragData(IPlaylist::IID));
    EXPECT_FALSE(tree.SupportsDragData(IStrings::IID));
    EXPECT_EQ(Titles(*Supports<IPlaylist>(tree.GetDragData(IPlaylist::IID))), (Texts{"A", "B", "B"}));
    // Asking for data of an interface the tree does not offer throws instead of giving null, so
    // callers ask SupportsDragData first.
    EXPECT_THROW(tree.GetDragData(IStrings::IID), EMessage);
    EXPECT_EQ(tree.GetDragSourceLevel(nullptr), -1);

    // Enter hands the selection over; without a selection it does nothing.
    PressKey(tree, Qt::Key_Return);
    tree.selectionModel()->clearSelection();
    PressKey(tree, Qt::Key_Return);
    // A double click hands an item over, not a folder.
    tree.setCurrentIndex(unsorted);
    emit tree.doubleClicked(unsorted);
    tree.setCurrentIndex(a);
    emit tree.doubleClicked(a);
    // Four gestures but two handovers: Enter with nothing selected and the double click on the
    // folder left no entry.
    EXPECT_EQ(fHanded, (std::vector<Texts>{{"A", "B", "B"}, {"A"}}));

    // The menu by the focused node; Copy puts the items on the clipboard.
    const auto menu = [&](const QModelIndex& iFocus) {
        // Moves only the focus, so a test can have one node selected and another focused.
        // UpdatePopupMenu is called by hand because the menu is never opened here.
        tree.selectionModel()->setCurrentIndex(iFocus, QItemSelectionModel::NoUpdate);
        tree.UpdatePopupMenu();
        return std::vector<bool>{tree.ConnectAction()->isVisible(), tree.DisconnectAction()->isVisible(),
                                 tree.CopyAction()->isEnabled()};
    };
    Select(tree, {rock});
    // Rock is selected and has loaded items, but the focus is on the root: Disconnect is offered
    // for the connected database and Copy is off.
    EXPECT_EQ(menu(root), (std::vector<bool>{false, true, false}));
    Select(tree, {a});
    EXPECT_EQ(menu(a), (std::vector<bool>{false, false, true}));
    QGuiApplication::clipboard()->clear();
    tree.CopyAction()->trigger();
    const QMimeData& data = *QGuiApplication::clipboard()->mimeData();
    // The clipboard carries the playlist twice: in the program's own format for pasting into
    // playlists, and as XML text, where the title of A can be looked for.
    EXPECT_TRUE(data.hasFormat(ClipboardFormatMimeType(GetClipboardFormatID(kPlaylistClipboardFormat))));
    EXPECT_NE(data.text().toStdString().find("<Title>A</Title>"), std::string::npos)
        << data.text().toStdString();

    Select(tree, {root});
    tree.DisconnectAction()->trigger();
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(fDatabases[0]->GetState(), dsDisconnected);
    // The same root after disconnecting: Connect has taken the place of Disconnect. The index is
    // fetched anew, as the tree below it has changed.
    EXPECT_EQ(menu(model.index(0, 0)), (std::vector<bool>{true, false, false}));
}

// A database that fails while filling a level: its message is shown, what
// it added before stays, the other databases go on.
TEST_F(DatabaseBrowserTest, TreeShowsTheErrorOfAFailingDatabase) {
    // Added before the music database, so the failing one is row 0 and the working one row 1.
    TRef<TFailingDatabase> broken = CreateObject<TFailingDatabase>(fInstance);
    fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(broken.Get())));
    AddFilledMusic();
    auto& pane = MakePane<TDatabaseBrowserForm>();
    TDatabaseTreeView& tree = *pane.DatabaseTree();
    TDatabaseTreeModel& model = *tree.Model();
    {
        TScriptedPrompts prompts;
        // One scripted answer for the one message expected. The scope ends right after the expand,
        // so the steps that follow run without scripted answers.
        prompts.MessageAnswers = {0};
        tree.expand(model.index(0, 0));
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text, "disk on fire");
    }
    EXPECT_EQ(Children(model, model.index(0, 0)), (Texts{"Half"}));
    // A node number the tree never gave out throws too.
    EXPECT_THROW(tree.GetDataOfNode(999999), EMessage);
    tree.expand(model.index(1, 0));
    EXPECT_EQ(Children(model, model.index(1, 0)).size(), 4u);
}

// ---- Hour playlists ------------------------------------------------------------------

// The first hour is the instance's; steps cross midnight both ways with the
// date following; a failing database says "Error: ..." under an empty list.
TEST_F(DatabaseBrowserTest, HourPaneStepsAcrossMidnightAndShowsErrors) {
    TKorvandiDBLite& music = AddMusic("Music");
    music.ExecuteSQL("INSERT INTO playlist_categories (idx, name) VALUES (1, 'News')");
    // A TDateTime counts days, with the time as a fraction: 9.0 / 24 = 0.375 is 09:00, and day + 1
    // is midnight of the 13th. The number after the time in StoreHour is the category, 0 for the
    // master playlist and 1 for the "News" row above.
    const TDateTime day = 46368; // 2026-12-12
    test::StoreHour(music, fInstance, day + 9.0 / 24, 0, {"Nine"});
    test::StoreHour(music, fInstance, day + 9.0 / 24, 1, {"Headlines"});
    test::StoreHour(music, fInstance, day + 23.0 / 24, 0, {"Late"});
    test::StoreHour(music, fInstance, day + 11.0 / 24, 0, {"Eleven"});
    test::StoreHour(music, fInstance, day + 1, 0, {"Midnight"});
    // The clock reads 09:00; the instance's corrected time, two hours on, counts.
    fInstance->SetTimeCorrection(2.0 / 24);
    auto& pane = MakePane<TDatabasePlaylistBrowserForm>();
    EXPECT_DOUBLE_EQ(pane.CurrentSlot(), day + 11.0 / 24);
    EXPECT_EQ(Titles(*pane.Playlist()), Texts{"Eleven"});
    // 0.01 of a day is 14.4 minutes, so 09:14:24 is asked for and the pane must cut it back to the
    // slot of 09:00.
    pane.ShowSlot(day + 9.0 / 24 + 0.01);
    EXPECT_DOUBLE_EQ(pane.CurrentSlot(), day + 9.0 / 24);
    EXPECT_EQ(Titles(*pane.Playlist()), Texts{"Nine"});
    // One database with two categories: their names.
    ASSERT_EQ(pane.DatabaseCombo()->count(), 2);
    EXPECT_EQ(pane.DatabaseCombo()->itemText(0).toStdString(), "Master Playlist");
    EXPECT_EQ(pane.DatabaseCombo()->itemText(1).toStdString(), "News");
    // Changing the entry shows that category for the same hour, without a further step.
    pane.DatabaseCombo()->setCurrentIndex(1);
    EXPECT_EQ(Titles(*pane.Playlist()), Texts{"Headlines"});
    pane.DatabaseCombo()->setCurrentIndex(0);

    pane.ShowSlot(day + 23.0 / 24);
    EXPECT_EQ(Titles(*pane.Playlist()), Texts{"Late"});
    pane.StepHour(1);
    EXPECT_DOUBLE_EQ(pane.CurrentSlot(), day + 1);
    // Date and hour fields must follow the slot: 23:00 plus one hour is index 0 of the hour combo
    // on the next date.
    EXPECT_EQ(pane.DateEdit()->date(), QDate(2026, 12, 13));
    EXPECT_EQ(pane.HourCombo()->currentIndex(), 0);
    EXPECT_EQ(Titles(*pane.Playlist()), Texts{"Midnight"});
    pane.StepHour(-1);
    EXPECT_DOUBLE_EQ(pane.CurrentSlot(), day + 23.0 / 24);
    EXPECT_EQ(pane.DateEdit()->date(), QDate(2026, 12, 12));
    EXPECT_EQ(pane.HourCombo()->currentIndex(), 23);
    // Twenty-four single steps land exactly on the same hour of the next day.
    for (int i = 0; i < 24; ++i)
        pane.StepHour(1);
    // 1/24 has no exact binary form, so adding it again and again could drift below a full hour
    // and show the slot before. EXPECT_DOUBLE_EQ allows only a few units in the last place, which
    // catches such drift.
    EXPECT_DOUBLE_EQ(pane.CurrentSlot(), day + 1 + 23.0 / 24);
    // Choosing the hour in the combo shows it.
    pane.DateEdit()->setDate(QDate(2026, 12, 12));
    // The combo index is the hour itself, so 9 is 09:00. The date was set first, which makes this
    // slot the 12th and not the 13th, where the stepping had ended.
    pane.HourCombo()->setCurrentIndex(9);
    EXPECT_EQ(Titles(*pane.Playlist()), Texts{"Nine"});
    EXPECT_TRUE(pane.ErrorLabel()->isHidden());

    // Emptied first, so the text found below can come only from this copy.
    QGuiApplication::clipboard()->clear();
    pane.CopyToClipboard();
    EXPECT_NE(QGuiApplication::clipboard()->text().toStdString().find("Nine"), std::string::npos);
}

// With several databases the entries carry the database caption. "Music" has two categories and
// gets an entry for each, "database - category"; "Jingles" and "Broken" have one and show the
// caption alone. The entries follow the order of the database list, which the indexes used below
// rely on.
TEST_F(DatabaseBrowserTest, HourPaneNamesEntriesByDatabaseAndCategoryAndShowsFailures) {
    TKorvandiDBLite& music = AddMusic("Music");
    music.ExecuteSQL("INSERT INTO playlist_categories (idx, name) VALUES (1, 'News')");
    AddMusic("Jingles");
    TRef<TFailingDatabase> broken = CreateObject<TFailingDatabase>(fInstance);
    fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(broken.Get())));
    auto& pane = MakePane<TDatabasePlaylistBrowserForm>();
    Texts entries;
    for (int i = 0; i < pane.DatabaseCombo()->count(); ++i)
        entries.push_back(pane.DatabaseCombo()->itemText(i).toStdString());
    EXPECT_EQ(entries, (Texts{"Music - Master Playlist", "Music - News", "Jingles", "Broken"}));
    // Index 3 is "Broken", whose GetPlaylist throws. The pane must catch that, show the text in
    // its label and leave an empty playlist in place of the previous one.
    pane.DatabaseCombo()->setCurrentIndex(3);
    EXPECT_FALSE(pane.ErrorLabel()->isHidden());
    EXPECT_EQ(pane.ErrorLabel()->text().toStdString(), "Error: no hours here");
    EXPECT_EQ(pane.Playlist()->GetCount(), 0);
    // "Jingles" has nothing stored for this hour. That is no error, so the label from the failed
    // database has to disappear.
    pane.DatabaseCombo()->setCurrentIndex(2);
    EXPECT_TRUE(pane.ErrorLabel()->isHidden());
}

// In the on-air window: the hour pane loads and appends its hour to
// playlist 1; a double click in the database tree appends the item.
TEST_F(DatabaseBrowserTest, OnAirWindowTakesHoursAndItemsFromTheDatabasePanes) {
    TKorvandiDBLite& music = AddFilledMusic();
    test::StoreHour(music, fInstance, 46368 + 9.0 / 24, 0, {"Nine", "Nine too"});
    // A message would wait for a click: here it fails the test instead.
    TScriptedPrompts prompts;
    TAutoMainForm form(fInstance);
    form.resize(1000, 700);
    ASSERT_TRUE(test::ShowExposed(form));
    ASSERT_TRUE(RunGuiUntilIdle());
    // Panes are added through the menu as a user would. Captions are compared whole, so "Database"
    // does not also open "Database Search", and the outer loop fixes the order: tree first, hour
    // pane second.
    auto& host = *qobject_cast<TBaseBrowserHostForm*>(form.BrowserHost());
    for (const char* name : {"Database", "Database Playlist"})
        for (QAction* action : host.AddMenu()->actions())
            if (action->text() == name) action->trigger();
    ASSERT_TRUE(RunGuiUntilIdle());
    // Counted from the end, as the window may hold other panes already: the hour pane was added
    // last and the tree just before it. The casts are unchecked and depend on that order.
    auto& hour = static_cast<TDatabasePlaylistBrowserForm&>(*host.GetBrowser(host.GetBrowserCount() - 1));
    const TRef<IPlaybackControl> first = form.Engine()->GetPlaybackControl(0);
    hour.ActionsMenu()->actions().at(0)->trigger();
    hour.ActionsMenu()->actions().at(1)->trigger();
    // The first action loads, the second appends, so the two titles stand twice. Triggering the
    // first again, below, replaces the four entries with the two of the hour.
    EXPECT_EQ(Titles(*first), (Texts{"Nine", "Nine too", "Nine", "Nine too"}));
    hour.ActionsMenu()->actions().at(0)->trigger();
    EXPECT_EQ(Titles(*first), (Texts{"Nine", "Nine too"}));

    auto& database = static_cast<TDatabaseBrowserForm&>(*host.GetBrowser(host.GetBrowserCount() - 2));
    TDatabaseTreeView& tree = *database.DatabaseTree();
    TDatabaseTreeModel& model = *tree.Model();
    tree.expand(model.index(0, 0));
    const QModelIndex folders = Child(model, model.index(0, 0), "Folders");
    tree.expand(folders);
    const QModelIndex rock = Child(model, folders, "Rock");
    tree.expand(rock);
    Select(tree, {model.index(1, 0, rock)});
    // B is selected first, as the double click hands over the selection. It lands behind the hour
    // already in playlist 1 instead of replacing it.
    emit tree.doubleClicked(model.index(1, 0, rock));
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(Titles(*first), (Texts{"Nine", "Nine too", "B"}));
    form.hide();
    ASSERT_TRUE(RunGuiUntilIdle());
}

// ---- Search ------------------------------------------------------------------------

TEST_F(DatabaseBrowserTest, SearchPaneMinCharsHistoryAndDatabases) {
    // Settings and history are written before the pane is made, because it reads them when it is
    // created. The stored history runs from the oldest request (Item0) to the newest.
    IConfiguration& config = *fInstance->GetConfig();
    config.WriteInteger("gui", "DatabaseSearch", "MinChars", 3);
    config.WriteString("gui", "SearchTerms", "Item0", "Hits %Y");
    config.WriteString("preferences", "SearchHistory", "Item0", "zebra");
    config.WriteString("preferences", "SearchHistory", "Item1", "apple");
    TKorvandiDBLite& music = AddFilledMusic();
    music.ExecuteSQL("INSERT INTO items (idx, title, artists, duration, xmltype) VALUES "
                     "(5, 'Hits 2026', '', 10, 'Dummy'), (6, 'Abba Gold', 'Abba', 10, 'Dummy')");
    TKorvandiDBLite& other = AddMusic("Other");
    other.ExecuteSQL(
        "INSERT INTO items (idx, title, artists, duration, xmltype) VALUES (1, 'Abba Live', '', 1, 'Dummy')");
    auto& pane = MakePane<TDatabaseSearchBrowserForm>();
    EXPECT_EQ(pane.MinChars(), 3);
    EXPECT_EQ(pane.History(), (Texts{"zebra", "apple"}));
    Texts databases;
    for (int i = 0; i < pane.DatabaseCombo()->count(); ++i)
        databases.push_back(pane.DatabaseCombo()->itemText(i).toStdString());
    // The entry for all databases comes first, so the databases start at index 1 and "Other" is
    // index 2 below.
    EXPECT_EQ(databases, (Texts{"(All databases)", "Music", "Other"}));
    pane.RebuildRequestList();
    Texts list;
    for (int i = 0; i < pane.RequestCombo()->count(); ++i)
        list.push_back(pane.RequestCombo()->itemText(i).toStdString());
    // The configured terms lead, with %Y filled in from the date (2026), then the history with the
    // newest first: apple was stored after zebra and so stands before it.
    EXPECT_EQ(list, (Texts{"Hits 2026", "apple", "zebra"}));

    // Types a request, clicks the button and waits for the end of the search. The titles are
    // sorted because the order in which several databases deliver their results is not part of
    // what is tested.
    const auto search = [&](const std::string& iRequest) {
        pane.RequestCombo()->setEditText(QString::fromStdString(iRequest));
        pane.SearchButton()->click();
        EXPECT_TRUE(RunGuiUntilIdle());
        EXPECT_FALSE(pane.Searching());
        EXPECT_EQ(pane.SearchButton()->text().toStdString(), "Go");
        Texts titles = Titles(*pane.Playlist());
        std::sort(titles.begin(), titles.end());
        return titles;
    };
    EXPECT_EQ(search("Abba"), (Texts{"Abba Gold", "Abba Live"}));
    {
        // Too short: refused, the results stay.
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {0};
        // Two characters against a minimum of three: no search starts, so the titles read are
        // still those of the search before.
        EXPECT_EQ(search("Ab"), (Texts{"Abba Gold", "Abba Live"}));
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text, "Please enter at least 3 characters.");
    }
    EXPECT_EQ(search("Abba"), (Texts{"Abba Gold", "Abba Live"}));
    EXPECT_EQ(search("Hits 2026"), (Texts{"Hits 2026"}));
    // "Abba" was searched twice but is kept once, the refused "Ab" is not kept, and "Hits 2026" is
    // missing because the configured terms offer it already.
    EXPECT_EQ(pane.History(), (Texts{"zebra", "apple", "Abba"}));
    // One database chosen; a disconnected one is not searched.
    pane.DatabaseCombo()->setCurrentIndex(2);
    EXPECT_EQ(search("Abba"), (Texts{"Abba Live"}));
    other.SetActive(false);
    // Back to all databases: "Other" is disconnected by now, so only the match in "Music" is
    // found. With "Music" disconnected too, the search still ends normally, with no results.
    pane.DatabaseCombo()->setCurrentIndex(0);
    EXPECT_EQ(search("Abba"), (Texts{"Abba Gold"}));
    music.SetActive(false);
    EXPECT_EQ(search("Abba"), Texts{});

    // The history keeps the 21 latest distinct requests.
    for (int i = 0; i < 25; ++i)
        search(fmt::format("request {:02}", i));
    // 25 new requests push out the three older ones and the first four of their own: 25 - 21 = 4,
    // so "request 04" is the oldest left.
    ASSERT_EQ(pane.History().size(), 21u);
    EXPECT_EQ(pane.History().front(), "request 04");
    EXPECT_EQ(pane.History().back(), "request 24");
    // Closing the pane writes the history, so the configuration is read only after this. 21
    // entries fill Item0 to Item20, and Item21 must be empty.
    fPane.reset();
    EXPECT_EQ(config.ReadString("preferences", "SearchHistory", "Item0", ""), "request 04");
    EXPECT_EQ(config.ReadString("preferences", "SearchHistory", "Item21", ""), "");
}

// Stop ends a search over a large library at once: the button says "Go" again,
// nothing more arrives afterwards, and the next search runs whole.
TEST_F(DatabaseBrowserTest, StopEndsASearchOverAHundredThousandRows) {
    TKorvandiDBLite& music = AddMusic("Music");
    // One statement counts from 1 to 100000 inside SQLite and stores "Song 1" to "Song 100000",
    // far quicker than an INSERT for each row.
    music.ExecuteSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                     "INSERT INTO items (idx, title, artists, duration, xmltype) "
                     "SELECT i, 'Song ' || i, '', 60, 'Dummy' FROM n");
    auto& pane = MakePane<TDatabaseSearchBrowserForm>();
    pane.RequestCombo()->setEditText("Song");
    pane.SearchButton()->click();
    // Checked right after the click, before the event loop runs: the button has to change to
    // "Stop" at once, as the same button ends the search.
    EXPECT_TRUE(pane.Searching());
    EXPECT_EQ(pane.SearchButton()->text().toStdString(), "Stop");
    pane.SearchButton()->click();
    EXPECT_FALSE(pane.Searching());
    EXPECT_EQ(pane.SearchButton()->text().toStdString(), "Go");
    ASSERT_TRUE(RunGuiUntilIdle());
    // How many rows arrived before the stop depends on timing, so only the upper bound is checked.
    // What counts is that the number stays the same after another run of the event loop.
    const int stopped = pane.Playlist()->GetCount();
    EXPECT_LE(stopped, 100000);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(pane.Playlist()->GetCount(), stopped);
    EXPECT_EQ(pane.SearchButton()->text().toStdString(), "Go");

    // Ten of the eleven matches lie at the very end of the table, so a search still cut short by
    // the earlier stop would miss them.
    pane.RequestCombo()->setEditText("Song 9999");
    pane.SearchButton()->click();
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_FALSE(pane.Searching());
    EXPECT_EQ(pane.Playlist()->GetCount(), 11); // 9999 and 99990 to 99999
}

// A database that cannot start a search is named, the others still search;
// with "SearchHistory" off the stored history is erased when the pane closes.
TEST_F(DatabaseBrowserTest, SearchPaneReportsADatabaseThatCannotSearch) {
    IConfiguration& config = *fInstance->GetConfig();
    // Set before the pane is made. The entry stored next must then be ignored at the start and
    // erased at the end.
    config.WriteOnOff("gui", "Browser", "SearchHistory", false);
    config.WriteString("preferences", "SearchHistory", "Item0", "kept?");
    TRef<TFailingDatabase> broken = CreateObject<TFailingDatabase>(fInstance);
    fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(broken.Get())));
    AddFilledMusic();
    auto& pane = MakePane<TDatabaseSearchBrowserForm>();
    EXPECT_TRUE(pane.History().empty());
    {
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {0};
        // This test sets no MinChars, and a single character is accepted. Of the titles A, B and C
        // only A contains it.
        pane.RequestCombo()->setEditText("A");
        // Enter in the edit field starts the search just as the button does.
        PressKey(*pane.RequestCombo()->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(RunGuiUntilIdle());
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text, "Error searching Broken: cannot search");
    }
    // The failing database comes first in the list, so this result shows that the search goes on
    // to the next one after the error.
    EXPECT_EQ(Titles(*pane.Playlist()), Texts{"A"});
    EXPECT_TRUE(pane.History().empty());
    fPane.reset();
    EXPECT_EQ(config.ReadString("preferences", "SearchHistory", "Item0", ""), "");
}

// The panes come from the host's Add menu and round-trip through a desktop.
TEST_F(DatabaseBrowserTest, DatabasePanesComeFromTheAddMenuAndTheDesktop) {
    AddFilledMusic();
    std::unique_ptr<TBaseBrowserHostForm> host(CreateBrowserHost(nullptr, fInstance));
    ASSERT_TRUE(test::ShowExposed(*host));
    for (const char* name : {"Database", "Database Search", "Database Playlist"})
        for (QAction* action : host->AddMenu()->actions())
            if (action->text() == name) action->trigger();
    ASSERT_TRUE(RunGuiUntilIdle());
    ASSERT_EQ(host->GetBrowserCount(), 3);
    // The saved element belongs to this document. It is all that carries the panes over CloseAll,
    // so the three panes counted afterwards can come only from LoadBrowsers.
    TRef<IXMLDocument> document = CreateXMLDocument();
    TRef<IXMLElement> saved = host->SaveBrowsers(document);
    host->CloseAll();
    host->LoadBrowsers(saved);
    ASSERT_TRUE(RunGuiUntilIdle());
    ASSERT_EQ(host->GetBrowserCount(), 3);
    // The class IDs, not the menu captions, show that each pane came back as its own kind and in
    // its old place.
    EXPECT_EQ(host->GetBrowser(0)->BrowserClass().GetClassID(), "DatabaseBrowser");
    EXPECT_EQ(host->GetBrowser(1)->BrowserClass().GetClassID(), "DatabaseSearchBrowser");
    EXPECT_EQ(host->GetBrowser(2)->BrowserClass().GetClassID(), "DatabasePlaylistBrowser");
    // The panes go while the databases are still in the instance's list; the fixture clears that
    // list only later. The event loop then runs once more for whatever their closing has queued.
    host.reset();
    RunGuiUntilIdle();
}

} // namespace
} // namespace korvandi
