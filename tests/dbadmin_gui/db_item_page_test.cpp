#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "core/base/date_time_format.h"
#include "database/korvandi_db_pro.h"
#include "db_window_fixture.h"
#include "dbadmin/gui/db_edit_playlist_item_page_form.h"
#include "editors/edit_playlist_item_form.h"
#include "gui/item_dialogs.h"
#include "playlist/playlist_item_metadata.h"
#include "support/fake_database.h"

namespace korvandi::test {
namespace {

// A connection of another program's database.
class TForeignDatabase final : public TFakeDatabaseBase {
public:
    static const TClassInfo ClassInfo;
    explicit TForeignDatabase(const TCreateArgs& iArgs) : TFakeDatabaseBase(iArgs) {}
    std::string GetUniqueID() override { return "Foreign"; }
};
inline const TClassInfo TForeignDatabase::ClassInfo = TClassInfo::Of<TForeignDatabase>("TForeignDatabase");

constexpr const char* kItemPageLibrary =
    "INSERT INTO folders (idx, parent, name) VALUES (101, NULL, 'Rock'), (104, 101, 'Hard'), "
    "(106, 104, 'Deep'), (105, 101, 'Soft'), (102, NULL, 'Pop');"
    "INSERT INTO items (idx, title, xmltype) VALUES (1, 'One', 'Dummy'), (2, 'Two', 'Dummy');"
    "INSERT INTO item_folders (item, folder) VALUES (1, 106), (1, 102), (2, 101);"
    "INSERT INTO stations (idx, name) VALUES (2, 'Other');"
    // Plays of item 1: two at station 1, one at the other station.
    "INSERT INTO playlistlog (starttime, station, studio, item) VALUES "
    "('2026-12-10 08:00:00', 1, 'studio B', 1), ('2026-12-11 09:30:00', 1, 'Studio A', 1), "
    "('2026-12-12 07:00:00', 2, 'Elsewhere', 1);";

class DBItemPageTest : public DBWindowFixture {
protected:
    ~DBItemPageTest() override {
        for (TEditPlaylistItemForm* dialog : TEditPlaylistItemForm::OpenDialogs())
            delete dialog;
        RunGuiUntilIdle();
    }

    // The item properties dialog as the item list opens it.
    TEditPlaylistItemForm& Open(const TRef<IPlaylistItem>& iItem) {
        ShowItemProperties(nullptr, TRef<IInstanceData>(fInstance.Get()), iItem, nullptr);
        RunGuiUntilIdle();
        TEditPlaylistItemForm* dialog = TEditPlaylistItemForm::FindDialog(iItem);
        if (!dialog) throw std::runtime_error("no dialog");
        return *dialog;
    }
    static TDBEditPlaylistItemPageForm* DatabasePage(TEditPlaylistItemForm& iDialog) {
        for (TBaseEditPlaylistItemPageForm* page : iDialog.Pages())
            if (auto* found = dynamic_cast<TDBEditPlaylistItemPageForm*>(page))
                return iDialog.PageControl()->isTabVisible(iDialog.PageControl()->indexOf(found)) ? found
                                                                                                  : nullptr;
        return nullptr;
    }
    // Each folder's check box: "+" checked, "~" mixed, "." unchecked, in tree order.
    static std::string Checks(TDBEditPlaylistItemPageForm& iPage) {
        std::string text;
        for (QTreeWidgetItemIterator it(iPage.FolderTree()); *it; ++it) {
            const Qt::CheckState state = (*it)->checkState(0);
            text += (*it)->text(0).toStdString() + (state == Qt::Checked            ? "+ "
                                                    : state == Qt::PartiallyChecked ? "~ "
                                                                                    : ". ");
        }
        return text;
    }
    static void Click(QTreeWidgetItem* iNode) {
        iNode->setCheckState(0, iNode->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    std::string Query(const std::string& iSQL) { return QuerySQLite(fData.File("music.db"), iSQL); }
};

// The page of a music database item, opened through the real dialog: the
// folder tree with its mixed parents, the history of the current station,
// and what clicking changes and OK writes.
TEST_F(DBItemPageTest, ShowsAndSavesFoldersHistoryAndRestrictionsThroughTheItemDialog) {
    TRef<TKorvandiDBLite> db = LocalDatabase();
    RunSQLite(fData.File("music.db"), kItemPageLibrary);
    RunSQLite(fData.File("music.db"),
              "INSERT INTO item_restrictions (item, station, hours) VALUES (1, 1, '0111'), (1, 2, '000')");
    TEditPlaylistItemForm& dialog = Open(db->CreatePlaylistItemEx("1", false));
    TDBEditPlaylistItemPageForm* page = DatabasePage(dialog);
    ASSERT_TRUE(page);
    EXPECT_EQ(dialog.PageControl()->tabText(dialog.PageControl()->indexOf(page)).toStdString(), "Database");
    EXPECT_TRUE(page->Editable());

    // Deep is checked, its parents Hard and Rock mixed and expanded.
    EXPECT_EQ(Checks(*page), "Pop+ Rock~ Hard~ Deep+ Soft. ");
    EXPECT_TRUE(page->FolderNode(104)->isExpanded());
    EXPECT_TRUE(page->FolderNode(101)->isExpanded());

    // The station's plays, newest first; the headers sort.
    QTreeWidget* history = page->HistoryList();
    ASSERT_EQ(history->topLevelItemCount(), 2);
    const auto studios = [&] {
        std::string text;
        for (int i = 0; i < history->topLevelItemCount(); ++i)
            text += history->topLevelItem(i)->text(1).toStdString() + ";";
        return text;
    };
    EXPECT_EQ(studios(), "Studio A;studio B;");
    EXPECT_EQ(history->topLevelItem(0)->text(0).toStdString(),
              FormatDateTime("ddddd tt", *TryEncodeDateTime(2026, 12, 11, 9, 30, 0)));
    page->ClickHistoryHeader(ipcStartTime);
    EXPECT_EQ(studios(), "studio B;Studio A;");
    page->ClickHistoryHeader(ipcStudio); // a new column: ascending, letter case counts
    EXPECT_EQ(studios(), "Studio A;studio B;");
    page->ClickHistoryHeader(ipcStudio);
    EXPECT_EQ(studios(), "studio B;Studio A;");

    // The short string restricts Monday 0:00 only; the rest stays allowed.
    EXPECT_FALSE(page->Restrictions()[0][0]);
    EXPECT_TRUE(page->Restrictions()[0][1]);
    EXPECT_TRUE(page->Restrictions()[6][23]);
    EXPECT_FALSE(page->FoldersModified() || page->RestrictionsModified());

    dialog.PageControl()->setCurrentWidget(page);
    RunGuiUntilIdle();
    SaveScreenshot(dialog, "db_item_page_loaded");

    // Unchecking Deep clears its parents; checking Soft makes Rock mixed again.
    Click(page->FolderNode(106));
    EXPECT_EQ(Checks(*page), "Pop+ Rock. Hard. Deep. Soft. ");
    Click(page->FolderNode(105));
    EXPECT_EQ(Checks(*page), "Pop+ Rock~ Hard. Deep. Soft+ ");
    // A checked parent stays checked when its child leaves; an unchecked
    // parent with a checked child turns mixed.
    Click(page->FolderNode(101));
    Click(page->FolderNode(105));
    EXPECT_EQ(Checks(*page), "Pop+ Rock+ Hard. Deep. Soft. ");
    Click(page->FolderNode(105));
    Click(page->FolderNode(101));
    EXPECT_EQ(Checks(*page), "Pop+ Rock~ Hard. Deep. Soft+ ");
    EXPECT_TRUE(page->FoldersModified());

    // Only Sunday 23:00 restricted.
    page->ClickDayCell(1, 0);
    page->ClickDayCell(7, 23);
    EXPECT_TRUE(page->RestrictionsModified());
    dialog.OkClick();
    RunGuiUntilIdle();
    EXPECT_EQ(Query("SELECT group_concat(folder) FROM (SELECT folder FROM item_folders WHERE item=1 ORDER BY "
                    "folder)"),
              "102,105");
    EXPECT_EQ(Query("SELECT group_concat(folder) FROM item_folders WHERE item=2"), "101");
    EXPECT_EQ(Query("SELECT hours FROM item_restrictions WHERE item=1 AND station=1"),
              std::string(167, '1') + "0");
    EXPECT_EQ(Query("SELECT hours FROM item_restrictions WHERE item=1 AND station=2"), "000");

    // Reopened: the stored string reads back; allowing every hour again
    // removes the station's row and leaves the folders alone.
    TEditPlaylistItemForm& again = Open(db->CreatePlaylistItemEx("1", false));
    page = DatabasePage(again);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->Restrictions()[6][23]);
    EXPECT_TRUE(page->Restrictions()[0][0]);
    page->ClickDayHeader(7); // not all allowed: all become allowed
    again.OkClick();
    RunGuiUntilIdle();
    EXPECT_EQ(Query("SELECT COUNT(*) FROM item_restrictions WHERE item=1 AND station=1"), "0");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM item_restrictions WHERE item=1"), "1");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM item_folders WHERE item=1"), "2");
}

// The grid's clicks on the hour cells and the weekday headers.
TEST_F(DBItemPageTest, HourAndWeekdayClicksSetWholeRowsAndColumns) {
    TRef<TKorvandiDBLite> db = LocalDatabase();
    RunSQLite(fData.File("music.db"), kItemPageLibrary);
    TEditPlaylistItemForm& dialog = Open(db->CreatePlaylistItemEx("2", false));
    TDBEditPlaylistItemPageForm* page = DatabasePage(dialog);
    ASSERT_TRUE(page);
    const auto allowed = [&] {
        int count = 0;
        for (const auto& day : page->Restrictions())
            for (bool hour : day)
                count += hour;
        return count;
    };
    page->ClickHourCell(7, true);
    EXPECT_EQ(allowed(), 7);
    for (int day = 0; day < 7; ++day)
        EXPECT_TRUE(page->Restrictions()[day][7]) << day;
    page->ClickHourCell(7, false); // allowed on all days: restricted on all
    EXPECT_EQ(allowed(), 0);
    page->ClickHourCell(9, false);
    EXPECT_EQ(allowed(), 7);
    page->ClickDayHeader(2);
    EXPECT_EQ(allowed(), 7 + 23);
    page->ClickDayHeader(2); // all of Tuesday allowed: all restricted
    EXPECT_EQ(allowed(), 6);
    // The grid shows the images: allowed at Monday 9:00, not at 10:00.
    EXPECT_TRUE(page->HourGrid()->item(9, 1)->data(Qt::UserRole).toBool());
    EXPECT_FALSE(page->HourGrid()->item(10, 1)->data(Qt::UserRole).toBool());
    EXPECT_EQ(page->HourGrid()->horizontalHeaderItem(1)->text().toStdString(),
              LocaleFormatSettings().ShortDayNames[1].substr(0, 1));
    dialog.PageControl()->setCurrentWidget(page);
    RunGuiUntilIdle();
    SaveScreenshot(dialog, "db_item_page");
    EXPECT_EQ(LayoutProblems(*page), std::vector<std::string>{});
    // Cancel writes nothing.
    dialog.CancelClick();
    RunGuiUntilIdle();
    EXPECT_EQ(Query("SELECT COUNT(*) FROM item_restrictions"), "0");
}

// No page for a file without a database or an item of another database.
TEST_F(DBItemPageTest, OnlyItemsOfAMusicDatabaseShowThePage) {
    TRef<TKorvandiDBLite> db = LocalDatabase();
    RunSQLite(fData.File("music.db"), kItemPageLibrary);
    fInstance->GetDatabases()->Add(
        TRef<IInterface>(static_cast<IDatabase*>(CreateObject<TForeignDatabase>(fInstance).Get())));
    TRef<IPlaylistItem> foreign = Supports<IPlaylistItem>(db->CreatePlaylistItemEx("1", false)->Clone());
    foreign->SetDatabase("Foreign");
    TRef<IPlaylistItem> loose = Supports<IPlaylistItem>(db->CreatePlaylistItemEx("2", false)->Clone());
    loose->SetDatabase("");
    loose->SetDatabaseID("");
    EXPECT_FALSE(DatabasePage(Open(foreign)));
    EXPECT_FALSE(DatabasePage(Open(loose)));
}

// A history that cannot be read is shown and the page works on; a save that
// fails rolls all of it back and keeps the dialog open.
TEST_F(DBItemPageTest, FailuresAreShownAndAFailedSaveChangesNothing) {
    TRef<TKorvandiDBLite> db = LocalDatabase();
    const std::string file = fData.File("music.db");
    RunSQLite(file, kItemPageLibrary);
    RunSQLite(file, "ALTER TABLE playlistlog RENAME TO playlistlog_gone");
    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0};
    TRef<IPlaylistItem> item = db->CreatePlaylistItemEx("1", false);
    TEditPlaylistItemForm& dialog = Open(item);
    TDBEditPlaylistItemPageForm* page = DatabasePage(dialog);
    ASSERT_TRUE(page);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_NE(prompts.Messages[0].Text.find("playlistlog"), std::string::npos) << prompts.Messages[0].Text;
    EXPECT_EQ(page->HistoryList()->topLevelItemCount(), 0);
    EXPECT_EQ(Checks(*page), "Pop+ Rock~ Hard~ Deep+ Soft. ");

    // The folders are written first, then the restrictions fail.
    Click(page->FolderNode(102));
    page->ClickDayCell(3, 12);
    RunSQLite(file, "DROP TABLE item_restrictions");
    prompts.MessageAnswers = {0};
    dialog.OkButton()->click();
    RunGuiUntilIdle();
    EXPECT_EQ(prompts.Messages.size(), 2u);
    EXPECT_EQ(TEditPlaylistItemForm::FindDialog(item), &dialog);
    EXPECT_EQ(Query("SELECT group_concat(folder) FROM (SELECT folder FROM item_folders WHERE item=1 ORDER BY "
                    "folder)"),
              "102,106");
}

// A DJ sees the folders and hours but changes nothing; on PostgreSQL.
TEST_F(DBItemPageTest, BelowTheManagerLevelThePageIsReadOnly) {
    TPostgresCluster& cluster = TPostgresCluster::Shared();
    ASSERT_TRUE(cluster.Running());
    std::string name = CreatePostgresMusicDatabase(cluster);
    TRef<ISQLConnection> admin = cluster.Connect(name);
    TRef<ISQLStatement> sql = admin->CreateStatement();
    sql->Execute("INSERT INTO folders (idx, parent, name) VALUES (101, NULL, 'Rock'), (104, 101, 'Hard')");
    sql->Execute("INSERT INTO items (idx, title, xmltype) VALUES (1, 'One', 'Dummy')");
    sql->Execute("INSERT INTO item_folders (item, folder) VALUES (1, 104)");
    sql->Execute("INSERT INTO item_restrictions (item, station, hours) VALUES (1, 1, '10')");
    sql->Execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO PUBLIC");
    sql->Execute("DO $$BEGIN CREATE ROLE korvandi_dj; EXCEPTION WHEN duplicate_object THEN NULL; END$$");
    sql->Execute(
        "DO $$BEGIN CREATE ROLE itempage_dj LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$");
    sql->Execute("GRANT korvandi_dj TO itempage_dj");
    // In the instance's list before it connects, as the program has it.
    TRef<TKorvandiDBProPG> dj = CreateObject<TKorvandiDBProPG>(fInstance);
    dj->SetHost(cluster.Host());
    dj->SetDatabase(name);
    dj->SetUser("itempage_dj");
    dj->SetDatabaseID(kTestDatabaseID);
    fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(dj.Get())));
    dj->SetActiveSync();
    fOwnDatabases.push_back(TRef<IDatabase>(static_cast<IDatabase*>(dj.Get())));
    ASSERT_EQ(dj->GetUserLevel(), ulDJ);

    TEditPlaylistItemForm& dialog = Open(dj->CreatePlaylistItemEx("1", false));
    TDBEditPlaylistItemPageForm* page = DatabasePage(dialog);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->Editable());
    EXPECT_EQ(Checks(*page), "Rock~ Hard+ ");
    EXPECT_FALSE(page->FolderNode(104)->flags().testFlag(Qt::ItemIsEnabled));
    EXPECT_FALSE(page->Restrictions()[0][1]);
    page->ClickDayCell(1, 1);
    page->ClickHourCell(3, true);
    page->ClickDayHeader(5);
    Click(page->FolderNode(104));
    EXPECT_FALSE(page->Restrictions()[0][1]);
    EXPECT_TRUE(page->Restrictions()[4][0]);
    EXPECT_FALSE(page->RestrictionsModified() || page->FoldersModified());
    dialog.OkClick();
    RunGuiUntilIdle();
    TRef<ISQLResultSet> rows = sql->ExecuteQuery("SELECT hours FROM item_restrictions WHERE item=1");
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->GetString(1).substr(0, 2), "10");
    rows = sql->ExecuteQuery("SELECT COUNT(*) FROM item_folders WHERE item=1 AND folder=104");
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->GetInt(1), 1);
}

} // namespace
} // namespace korvandi::test
