// The administration dialog on a real local database and on PostgreSQL:
// its pages, the station buttons and questions, category cells, storage
// commands with their folder choosers and storage dialog, OK that keeps the
// dialog open when the categories cannot be saved, and a user whose role
// leaves every edit disabled.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "db_window_fixture.h"
#include "dbadmin/gui/admin_storages_edit_form.h"
#include "dbadmin/gui/db_admin_config_form.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// The local tests open a real SQLite file, the others a PostgreSQL database. The forms live on the
// stack without a parent, and clicks on their buttons drive them without a modal loop.
class DBAdminConfigFormTest : public DBWindowFixture {
protected:
    // Reads the file directly, so it shows what has really been written and not what the dialog
    // holds in its lists.
    std::string QueryLocal(const std::string& iSQL) { return QuerySQLite(fData.File("music.db"), iSQL); }
    // Takes one column of the top-level rows in display order, so that a whole list can be
    // compared at once.
    std::vector<std::string> Texts(QTreeWidget& iList, int iColumn) {
        std::vector<std::string> texts;
        for (int i = 0; i < iList.topLevelItemCount(); ++i)
            texts.push_back(iList.topLevelItem(i)->text(iColumn).toStdString());
        return texts;
    }
    // Visits each page in turn, because a page's layout is settled only when it is shown, and
    // numbers the screenshots by page. The first page is selected again at the end, so the test
    // goes on from a known state. A missing tab widget ends this helper but not the calling test.
    void LooksRight(QDialog& iForm, const std::string& iName) {
        iForm.show();
        RunGuiUntilIdle();
        auto* pages = iForm.findChild<QTabWidget*>("pcMain");
        ASSERT_TRUE(pages);
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            RunGuiUntilIdle();
            EXPECT_EQ(LayoutProblems(iForm), std::vector<std::string>{}) << iName << " page " << page;
            SaveScreenshot(iForm, iName + "-" + std::to_string(page));
        }
        pages->setCurrentIndex(0);
    }
    // Message answers are button indexes: in the Yes and No questions 0 is Yes and 1 is No.
    TScriptedPrompts fPrompts;
};

TEST_F(DBAdminConfigFormTest, StationsAreAddedRenamedAndRemovedAfterTwoQuestions) {
    TRef<TKorvandiDBLite> db = LocalDatabase();
    TLiteDBAdminConfigForm form(nullptr, *db);
    EXPECT_EQ(form.windowTitle().toStdString(), "Database Configuration");
    // Asserted and not just expected, as the loop below reads four tabs and four captions by
    // index.
    ASSERT_EQ(form.Pages()->count(), 4);
    const std::vector<std::string> captions = {"Storages", "Stations", "Playlist Categories",
                                               "Mini Scheduler"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form.Pages()->tabText(i).toStdString(), captions[i]);
    LooksRight(form, "admin-lite");

    QTreeWidget& stations = *form.StationList();
    EXPECT_EQ(Texts(stations, 1), std::vector<std::string>{"Default"});
    stations.setCurrentItem(stations.topLevelItem(0));
    // The only station: no removal.
    EXPECT_FALSE(form.RemoveStationButton()->isEnabled());
    EXPECT_TRUE(form.RenameStationButton()->isEnabled());

    // The new station gets the next number, 2, and becomes the current row, which lets the removal
    // below act on it.
    form.AddStationButton()->click();
    EXPECT_EQ(Texts(stations, 0), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Texts(stations, 1), (std::vector<std::string>{"Default", "New station"}));
    EXPECT_EQ(stations.currentItem(), stations.topLevelItem(1));
    EXPECT_TRUE(form.RemoveStationButton()->isEnabled());
    // A finished edit of the name renames the station.
    stations.topLevelItem(1)->setText(1, "Studio B");
    EXPECT_EQ(QueryLocal("SELECT name FROM stations WHERE idx=2"), "Studio B");

    // Either question answered No removes nothing.
    fPrompts.MessageAnswers = {1, 0, 1};
    form.RemoveStationButton()->click();
    form.RemoveStationButton()->click();
    ASSERT_EQ(fPrompts.Messages.size(), 3u);
    EXPECT_EQ(fPrompts.Messages[0].Text,
              "Do you really want to remove the station \"Studio B\"? This cannot be undone.");
    EXPECT_EQ(fPrompts.Messages[0].Caption, "Confirmation");
    EXPECT_EQ(fPrompts.Messages[0].Buttons, (std::vector<std::string>{"Yes", "No"}));
    // No is the default button, so pressing Enter by habit does not remove a station.
    EXPECT_EQ(fPrompts.Messages[0].DefaultIndex, 1);
    // Searching backwards from position 0 can match at the start alone, so this tests how the text
    // begins.
    EXPECT_EQ(
        fPrompts.Messages[2].Text.rfind("All data related to the station \"Studio B\" will be removed", 0),
        0u);
    EXPECT_EQ(QueryLocal("SELECT COUNT(*) FROM stations"), "2");

    // Yes to both questions, then one answer to close the success message: three more messages,
    // six in all.
    fPrompts.MessageAnswers = {0, 0, 0};
    form.RemoveStationButton()->click();
    ASSERT_EQ(fPrompts.Messages.size(), 6u);
    EXPECT_EQ(
        fPrompts.Messages[5].Text,
        "The station \"Studio B\" was removed successfully. You should restart the software immediately for "
        "the changes to take effect.");
    EXPECT_EQ(QueryLocal("SELECT COUNT(*) FROM stations"), "1");
    EXPECT_EQ(Texts(stations, 1), std::vector<std::string>{"Default"});

    // OK asks for the restart the station changes need.
    fPrompts.MessageAnswers = {0};
    form.OkButton()->click();
    EXPECT_EQ(fPrompts.Messages.back().Text, kRestartRequired);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(DBAdminConfigFormTest, AFailedCategorySaveIsShownAndTheDialogStaysOpen) {
    TRef<TKorvandiDBLite> db = LocalDatabase();
    // The rows of the list follow the category numbers from 1, so number 2 is row 1. Its 600
    // seconds are shown as 00:10:00.
    RunSQLite(fData.File("music.db"), "INSERT INTO playlist_categories (idx, name, groupname, "
                                      "target_duration) VALUES (2, 'News', 'Talk', 600)");
    TLiteDBAdminConfigForm form(nullptr, *db);
    QTreeWidget& categories = *form.CategoryList();
    // The list has 64 rows however few categories are stored; unused ones have an empty name.
    ASSERT_EQ(categories.topLevelItemCount(), 64);
    EXPECT_EQ(categories.topLevelItem(1)->text(1).toStdString(), "News");
    EXPECT_EQ(categories.topLevelItem(1)->text(3).toStdString(), "00:10:00");
    // No duration is shown for a row without a name.
    EXPECT_EQ(categories.topLevelItem(0)->text(3).toStdString(), "");

    // Giving an empty row a name creates a category with a default duration of one hour.
    categories.topLevelItem(4)->setText(1, "Morning");
    EXPECT_EQ(categories.topLevelItem(4)->text(3).toStdString(), "01:00:00");
    // Two parts are read as minutes and seconds, so "1:30" becomes 00:01:30, stored as 90 seconds.
    categories.topLevelItem(4)->setText(3, "1:30");
    EXPECT_EQ(categories.topLevelItem(4)->text(3).toStdString(), "00:01:30");
    // Text that is no duration is dropped, and the cell goes back to its last valid value.
    categories.topLevelItem(4)->setText(3, "soon");
    EXPECT_EQ(categories.topLevelItem(4)->text(3).toStdString(), "00:01:30");
    // Clearing the name marks the category for removal when the dialog is saved.
    categories.topLevelItem(1)->setText(1, "");

    // The trigger rejects just the row named "Morning", so the save fails on that insert while the
    // removal of "News" is part of the same save.
    RunSQLite(fData.File("music.db"),
              "CREATE TRIGGER refuse BEFORE INSERT ON playlist_categories "
              "WHEN NEW.name='Morning' BEGIN SELECT RAISE(ABORT, 'no mornings'); END");
    form.show();
    fPrompts.MessageAnswers = {0};
    form.OkButton()->click();
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    EXPECT_EQ(fPrompts.Messages[0].Type, TPromptType::Error);
    EXPECT_NE(fPrompts.Messages[0].Text.find("no mornings"), std::string::npos) << fPrompts.Messages[0].Text;
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
    // "News" was cleared in the dialog but is still stored, which shows that a failed save leaves
    // the table as it was and does not apply half of the changes.
    EXPECT_EQ(QueryLocal("SELECT name FROM playlist_categories WHERE idx=2"), "News");

    // Once the database takes it, OK saves, asks for the restart and closes.
    RunSQLite(fData.File("music.db"), "DROP TRIGGER refuse");
    fPrompts.MessageAnswers = {0};
    form.OkButton()->click();
    EXPECT_EQ(fPrompts.Messages.back().Text, kRestartRequired);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The cleared "News" is gone and "Morning" is the one row left.
    EXPECT_EQ(QueryLocal("SELECT COUNT(*) FROM playlist_categories"), "1");
    // Row 4 of the list is category 5, and its 00:01:30 is stored as 90.
    EXPECT_EQ(QueryLocal("SELECT target_duration FROM playlist_categories WHERE idx=5"), "90");
}

TEST_F(DBAdminConfigFormTest, CancelDiscardsCategoriesAndGeneratorSettings) {
    TRef<TKorvandiDBLite> db = LocalDatabase();
    TLiteDBAdminConfigForm form(nullptr, *db);
    // Unlike station names, category names and generator settings stay in the dialog until OK, so
    // Cancel must leave both tables without a new row.
    form.CategoryList()->topLevelItem(0)->setText(1, "News");
    form.SettingEdit(2)->setValue(20);
    form.CancelButton()->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(QueryLocal("SELECT COUNT(*) FROM playlist_categories"), "0");
    EXPECT_EQ(QueryLocal("SELECT COUNT(*) FROM config WHERE name='ArtistSeparation'"), "0");
}

TEST_F(DBAdminConfigFormTest, LocalStoragesArePickedAsFoldersAndKeptWhileInUse) {
    TRef<TKorvandiDBLite> db = LocalDatabase();
    TLiteDBAdminConfigForm form(nullptr, *db);
    std::vector<std::pair<std::string, std::string>> asked;
    // One answer per chooser call, in order; an empty one stands for a cancelled chooser. There
    // must be no fourth call, since front() needs an answer left in the queue.
    std::deque<std::optional<std::string>> answers = {fData.Path() + "music", std::nullopt,
                                                      fData.Path() + "moved"};
    form.SetFolderChooser([&](const std::string& iTitle, const std::string& iStart) {
        asked.emplace_back(iTitle, iStart);
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    });
    EXPECT_EQ(form.ThirdStorageButton()->text().toStdString(), "Change...");
    form.AddStorageButton()->click();
    // The list shows the folder with a closing slash, although the chooser returned it without
    // one.
    EXPECT_EQ(Texts(*form.StorageList(), 0), std::vector<std::string>{fData.Path() + "music/"});
    EXPECT_EQ(form.StorageList()->headerItem()->text(0).toStdString(), "Folder");
    form.StorageList()->setCurrentItem(form.StorageList()->topLevelItem(0));
    form.ThirdStorageButton()->click(); // cancelled
    form.ThirdStorageButton()->click();
    // Both changes start from the same folder, which proves that the cancelled one altered
    // nothing.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{
                         {"Add folder", ""},
                         {"Change Storage Location", fData.Path() + "music/"},
                         {"Change Storage Location", fData.Path() + "music/"}}));
    EXPECT_EQ(Texts(*form.StorageList(), 0), std::vector<std::string>{fData.Path() + "moved/"});
    // Changing the location moves the folder shown in the list, while the name column keeps the
    // folder the storage was added with.
    EXPECT_EQ(QueryLocal("SELECT name FROM storages"), fData.Path() + "music");

    // One file name that points to storage 1 is enough to make it count as in use.
    RunSQLite(fData.File("music.db"),
              "INSERT INTO items (idx, title) VALUES (1, 'x'); "
              "INSERT INTO item_filenames (item, storage, filename) VALUES (1, 1, 'x.mp3')");
    fPrompts.MessageAnswers = {0};
    form.RemoveStorageButton()->click();
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    EXPECT_EQ(fPrompts.Messages[0].Text, kStorageInUse);
    EXPECT_EQ(form.StorageList()->topLevelItemCount(), 1);
    {
        // The page counts each storage's files in a column of its own, fully in view.
        RunSQLite(fData.File("music.db"),
                  "INSERT INTO items (idx, title) VALUES (2, 'y'); "
                  "INSERT INTO item_filenames (item, storage, filename) VALUES (2, 1, 'y.mp3')");
        // A second form is made because the counts must include the row just added: x.mp3 and
        // y.mp3 give 2.
        TLiteDBAdminConfigForm second(nullptr, *db);
        QTreeWidget& list = *second.StorageList();
        EXPECT_EQ(list.headerItem()->text(1).toStdString(), "Items");
        EXPECT_EQ(Texts(list, 1), std::vector<std::string>{"2"});
        // The alignment is a set of flags, so the right-hand bit is tested by itself, whatever
        // vertical flag is set with it.
        EXPECT_TRUE(list.topLevelItem(0)->textAlignment(1) & Qt::AlignRight);
        LooksRight(second, "db_admin_storages");
        EXPECT_EQ(list.header()->sectionSize(1), 80);
        // The column's left edge plus its width of 80 must meet the right edge of the viewport; a
        // larger sum would mean that part of it is scrolled out of view.
        EXPECT_EQ(list.header()->sectionViewportPosition(1) + 80, list.viewport()->width());
    }
    // Removing the file names is enough to free the storage: the two rows in items stay.
    RunSQLite(fData.File("music.db"), "DELETE FROM item_filenames");
    form.StorageList()->setCurrentItem(form.StorageList()->topLevelItem(0));
    form.RemoveStorageButton()->click();
    EXPECT_EQ(form.StorageList()->topLevelItemCount(), 0);
    EXPECT_EQ(QueryLocal("SELECT COUNT(*) FROM storages"), "0");

    // The generator settings are written by OK.
    form.SettingEdit(0)->setValue(12);
    form.OptionsList()->item(1)->setCheckState(Qt::Unchecked);
    form.OkButton()->click();
    EXPECT_EQ(db->GetConfigValue("TrackSeparation", ""), "12");
    EXPECT_EQ(db->GetConfigValue("NoErrorsIfOptional", ""), "off");
    // This option was not touched. As the default passed here is empty, "on" shows that OK stores
    // the unchanged settings as well.
    EXPECT_EQ(db->GetConfigValue("ErrorWhenMissing", ""), "on");
}

TEST_F(DBAdminConfigFormTest, TheStorageDialogEditsSharedFieldsAndThisComputersFolder) {
    std::string name;
    // The call fills name with the database it made, which further connections can then use.
    TRef<TKorvandiDBProPG> db = PostgresDatabase(name);
    TProDBAdminConfigForm form(nullptr, *db);
    EXPECT_EQ(form.ThirdStorageButton()->text().toStdString(), "Edit...");
    LooksRight(form, "admin-pro");
    std::vector<std::string> dialogs;
    form.SetFolderChooser(
        [](const std::string&, const std::string&) { return std::optional<std::string>(); });
    // Takes the place of running the storage dialog modally, and returning true stands for OK. The
    // same runner serves both clicks, so the number of titles collected so far tells adding from
    // editing.
    form.SetStorageDialogRunner([&](TAdminStoragesEditForm& iDialog) {
        dialogs.push_back(iDialog.windowTitle().toStdString());
        if (dialogs.size() == 1) {
            // The storage dialog itself: OK only with a default location.
            EXPECT_FALSE(iDialog.OkButton()->isEnabled());
            iDialog.NameEdit()->setText("Music");
            iDialog.DefaultLocationEdit()->setText("/srv/music/");
            EXPECT_TRUE(iDialog.OkButton()->isEnabled());
            iDialog.show();
            RunGuiUntilIdle();
            EXPECT_EQ(LayoutProblems(iDialog), std::vector<std::string>{});
            SaveScreenshot(iDialog, "admin-storage-dialog");
        } else {
            // The second call edits the storage added by the first, so its name must come back
            // from the database.
            EXPECT_EQ(iDialog.NameEdit()->text().toStdString(), "Music");
            iDialog.LocalFolderEdit()->setText("/mnt/music");
            iDialog.ImportFolderEdit()->setText("incoming");
        }
        return true;
    });
    form.AddStorageButton()->click();
    ASSERT_EQ(form.StorageList()->topLevelItemCount(), 1);
    EXPECT_EQ(form.StorageList()->topLevelItem(0)->text(0).toStdString(), "/srv/music/");
    form.ThirdStorageButton()->click();
    EXPECT_EQ(dialogs, (std::vector<std::string>{"Add Storage", "Edit Storage"}));
    // The local folder now takes the place of the default location in the list. It is shown with a
    // closing slash but stored as typed.
    EXPECT_EQ(form.StorageList()->topLevelItem(0)->text(0).toStdString(), "/mnt/music/");
    EXPECT_EQ(db->GetOverrideLocation(1), "/mnt/music");

    // The import folder chooser needs a location and keeps the folder below it.
    TAdminStoragesEditForm dialog(nullptr, true, [](const std::string& iTitle, const std::string& iStart) {
        EXPECT_EQ(iTitle, "Import folder");
        EXPECT_EQ(iStart, "/mnt/music/new");
        return std::optional<std::string>("/mnt/music/new/today");
    });
    // No fields are set yet, so there is no location to start from. The message must come instead
    // of the chooser, whose own checks would fail if it were called now.
    fPrompts.MessageAnswers = {0};
    dialog.ChooseImportFolder();
    EXPECT_EQ(fPrompts.Messages.back().Text, kSelectDefaultLocationFirst);
    dialog.SetFields({"Music", "", "/srv/music/", "/mnt/music", "new"});
    dialog.ChooseImportFolder();
    // What lies below the location is kept as a relative path: "/mnt/music/new/today" without
    // "/mnt/music/" is "new/today".
    EXPECT_EQ(dialog.ImportFolderEdit()->text().toStdString(), "new/today");
}

TEST_F(DBAdminConfigFormTest, AManagerSeesEverythingDisabledAndOKWritesNothing) {
    std::string name;
    // Opened first so that the tables exist: the grant below covers the tables present when it
    // runs, not later ones.
    TRef<TKorvandiDBProPG> owner = PostgresDatabase(name);
    TRef<ISQLConnection> admin = TPostgresCluster::Shared().Connect(name);
    // Roles belong to the whole PostgreSQL cluster and outlive a single database, and CREATE ROLE
    // has no "if not exists" form. The blocks therefore ignore a role left by an earlier run.
    for (const char* sql :
         {"DO $$BEGIN CREATE ROLE korvandi_manager; EXCEPTION WHEN duplicate_object THEN NULL; END$$",
          "DO $$BEGIN CREATE ROLE admin_gui_manager LOGIN; EXCEPTION WHEN duplicate_object THEN "
          "NULL; END$$",
          "GRANT korvandi_manager TO admin_gui_manager",
          "GRANT SELECT ON ALL TABLES IN SCHEMA public TO korvandi_manager",
          "INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/srv/music/')"})
        admin->CreateStatement()->Execute(sql);
    // The same database is opened a second time, now as the limited user, which needs the role and
    // its rights to be in place.
    TRef<TKorvandiDBProPG> db = PostgresDatabase(name, "admin_gui_manager");
    // Without this the checks below could be about a user of some other level.
    ASSERT_EQ(db->GetUserLevel(), ulManager);
    TProDBAdminConfigForm form(nullptr, *db);
    // A station is selected so that renaming is disabled by the user's level and not by an empty
    // selection.
    form.StationList()->setCurrentItem(form.StationList()->topLevelItem(0));
    for (QWidget* widget : std::initializer_list<QWidget*>{
             form.AddStorageButton(), form.RemoveStorageButton(), form.AddStationButton(),
             form.RemoveStationButton(), form.RenameStationButton(), form.SettingsGroup(),
             form.OptionsList()})
        EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
    // The storage dialog opens for this computer's local folder alone.
    form.StorageList()->setCurrentItem(form.StorageList()->topLevelItem(0));
    // setText works on a disabled field too, so the runner returns a changed name that a user
    // could not have typed. The form must keep the local folder and ignore the name.
    form.SetStorageDialogRunner([&](TAdminStoragesEditForm& iDialog) {
        EXPECT_FALSE(iDialog.NameEdit()->isEnabled());
        EXPECT_FALSE(iDialog.DefaultLocationButton()->isEnabled());
        EXPECT_TRUE(iDialog.LocalFolderEdit()->isEnabled());
        iDialog.NameEdit()->setText("Renamed");
        iDialog.LocalFolderEdit()->setText("/mnt/here");
        return true;
    });
    form.ThirdStorageButton()->click();
    EXPECT_EQ(db->GetStorageLocation(1), "/mnt/here/");
    // OK still closes the dialog with Accepted although this user may not save the settings.
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Read through the admin connection, so the limited user's rights cannot hide a row. The first
    // column counts stored separation settings, the second is the storage name, which must still
    // be "Music" and not "Renamed".
    TRef<ISQLResultSet> rows = admin->CreateStatement()->ExecuteQuery(
        "SELECT (SELECT COUNT(*) FROM config WHERE name LIKE '%Separation%'), (SELECT name FROM storages)");
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->GetString(1), "0");
    EXPECT_EQ(rows->GetString(2), "Music");
}

} // namespace
