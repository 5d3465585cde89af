// The setup dialogs of the music database connections: the local one from the
// configuration program's database page, on real SQLite files, and the
// PostgreSQL one on a real server; which dialog each connection gets.

#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config_gui/answer_modal.h"
#include "config_gui/config_fixture.h"
#include "config_gui/object_list_pages.h"
#include "core/config/configuration.h"
#include "core/contracts/database_contracts.h"
#include "core/instance/database_list.h"
#include "core/object/factory.h"
#include "database/database_resources.h"
#include "database/korvandi_db_lite.h"
#include "database/korvandi_db_pro.h"
#include "database/sql_connection.h"
#include "dbadmin/gui/db_lite_config_form.h"
#include "dbadmin/gui/db_pro_config_form.h"
#include "dbadmin/gui/select_single_item_form.h"
#include "dbadmin/schema_script.h"
#include "gui/form_base.h"
#include "gui/window_helpers.h"
#include "support/old_music_schemas.h"
#include "support/postgres_cluster.h"
#include "support/widget_check.h"

namespace korvandi::test {
namespace {

// Drives the setup dialogs by clicking their widgets, then checks what reached the connection
// object, the saved configuration and the database itself. Whatever opens during a click is
// answered ahead of time: AnswerModal and AnswerStationList are armed before the click, and a
// TScriptedPrompts object in scope supplies the message and file answers in order and records the
// prompts. NewConnection makes the instance when there is none yet, and OpenDialog builds on that
// instance, so it comes second. Databases are prepared and inspected through connections of their
// own beside the dialog's.
constexpr const char* kDatabaseID = "00112233445566778899AABBCCDDEEFF";

// A music database file of the compiled-in schema, with its version and id.
void CreateMusicDatabase(const std::string& iFile, const std::string& iVersion = "18") {
    // A failed ASSERT returns from this helper only, not from the calling test, which then runs on
    // without a usable file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(iFile.c_str(), &db), SQLITE_OK);
    // The leading semicolon ends the schema's last statement, and an empty statement does no harm
    // in SQLite. The version goes into the text unescaped, so iVersion must not contain a quote.
    const std::string sql = std::string(*FindDatabaseResource(kSchemaLiteResource)) +
                            ";INSERT INTO config (name, value) VALUES ('schemaversion', '" + iVersion + "');"
                            "INSERT INTO config (name, value) VALUES ('dbid', '" + kDatabaseID + "');";
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied before it is freed, and the handle is closed before the assertion
    // below, so a failing script leaves neither behind. On success error stays null and the text
    // is empty.
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << text;
}

// Asks over a fresh connection, so the answer is what the database holds and not what a dialog
// shows. Only the first column of the first row is returned. "<no row>" keeps a missing row apart
// from an empty value.
std::string QueryValue(const std::string& iURL, const std::string& iQuery, const std::string& iUser = {}) {
    // The connection and statement are temporaries that end with this line; only the result set is
    // held by name while it is read.
    TRef<ISQLResultSet> rows = SQLConnect(iURL, iUser)->CreateStatement()->ExecuteQuery(iQuery);
    return rows->Next() ? rows->GetString(1) : "<no row>";
}

// Keeps the order in which the prompts came, so one comparison covers their texts, their order and
// their number.
std::vector<std::string> Texts(const TScriptedPrompts& iPrompts) {
    std::vector<std::string> texts;
    for (const TMessagePrompt& message : iPrompts.Messages)
        texts.push_back(message.Text);
    return texts;
}

// Call before the work that opens the station list: iAnswer acts on it.
template <class TAnswer> void AnswerStationList(TAnswer iAnswer) {
    // A zero timer fires as soon as an event loop runs, which is the list's own modal loop once
    // the click has opened it. iAnswer is copied into the timer, but what it captures by reference
    // must live until the click returns.
    QTimer::singleShot(0, [iAnswer] {
        auto* dialog = qobject_cast<TSelectSingleItemForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        // iAnswer has to close the list with accept or reject; until then the click that opened it
        // does not return.
        iAnswer(*dialog);
    });
}

class DBSetupFormsTest : public ConfigFormFixture {
protected:
    // Gives the first page that is a P or derived from it, and null when there is none, so callers
    // check the result. It reads fForm, so OpenForm has to come first.
    template <class P> P* Page() {
        for (TBaseConfigPageForm* page : fForm->ModulePages())
            if (auto* found = dynamic_cast<P*>(page)) return found;
        return nullptr;
    }
    // A connection object of the factory's class of that id.
    TRef<IInterface> NewConnection(const std::string& iClassID) {
        // Made on first use and then kept, so connections created in one test share an instance
        // with the dialogs opened on them.
        if (!fInstance) fInstance = MakeInstance();
        for (const TRef<IFactoryClass>& database : fInstance->GetFactory()->GetClasses(IDatabase::IID))
            if (database->GetClassID() == iClassID) return database->CreateInstance(fInstance);
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and the caller gets null to stop on.
        ADD_FAILURE() << "no database class " << iClassID;
        return nullptr;
    }
    template <class F> TFormPtr<F> OpenDialog(const TRef<IInterface>& iConnection) {
        // Goes straight to F's own form class, without the lookup that picks a dialog for a
        // connection. The cast is not checked at run time: it rests on F::Class making an F.
        // fInstance must already be set.
        return TFormPtr<F>(static_cast<F*>(F::Class.CreateConfigForm(nullptr, fInstance, iConnection, nullptr)));
    }
    // Every page of the dialog laid out without faults, and its screenshots.
    static void LookAtPages(TBaseDatabaseConfigForm& iDialog, const std::string& iName) {
        iDialog.show();
        for (int i = 0; i < iDialog.Pages()->count(); ++i) {
            iDialog.Pages()->setCurrentIndex(i);
            // A page gets its final geometry only when the pending events have run, so measuring
            // or taking the picture before this would see the old layout.
            RunGuiUntilIdle();
            EXPECT_EQ(LayoutProblems(iDialog), std::vector<std::string>{}) << i;
            // The page's object name ends the file name, so each page's picture stays apart as
            // long as those names differ.
            SaveScreenshot(iDialog, iName + "_" + iDialog.Pages()->widget(i)->objectName().toStdString());
        }
    }
};

// "Add" of the local database opens its setup dialog: Cancel adds nothing;
// a new database file gets the schema, its ID and version, and OK adds the
// entry, which the window saves with the file's name and ID.
TEST_F(DBSetupFormsTest, AddingALocalDatabaseRunsItsSetupDialog) {
    OpenForm();
    auto* page = Page<TDatabasesConfigPageForm>();
    ASSERT_NE(page, nullptr);
    // "Add" itself with the one database class there is, else its menu entry.
    QAction* addLite = page->AddAction();
    for (QAction* item : page->AddMenu()->actions())
        if (item->text() == "KorvandiDB (local mode)") addLite = item;

    // The answer has to be armed before the action is triggered, because the dialog opens and
    // waits during that work.
    AnswerModal([](TBaseConfigForm& iDialog) {
        EXPECT_EQ(iDialog.windowTitle(), "KorvandiDB (local mode) Setup");
        EXPECT_FALSE(iDialog.OkButton()->isEnabled()) << "no file yet";
        iDialog.CancelButton()->click();
    });
    addLite->trigger();
    RunGuiUntilIdle();
    EXPECT_EQ(page->View()->Model().rowCount(), 0);

    const std::string file = fData.Path() + "database.db";
    // Text that is no SQLite database already stands under the proposed name, so the setup has to
    // cope with an existing file and not just with a free name.
    fData.WriteFile("database.db", "not a database");
    std::string id;
    // file and id are captured by reference; both outlive the dialog, which runs during the
    // trigger and the idle loop below.
    AnswerModal([&](TBaseConfigForm& iForm) {
        // A cast to a reference throws on a dialog of another kind, so the lines below can rely on
        // the type.
        auto& dialog = dynamic_cast<TDBLiteConfigForm&>(iForm);
        TScriptedPrompts prompts;
        prompts.SaveAnswers = {file};
        // Two messages are expected: the one after the setup, Messages[0], and the one after the
        // check, Messages[1].
        prompts.MessageAnswers = {0, 0};
        dialog.CreateButton()->click();
        ASSERT_EQ(prompts.FileRequests.size(), 1u);
        EXPECT_EQ(prompts.FileRequests[0].FileName, file) << "the data folder's database.db is proposed";
        EXPECT_EQ(prompts.Messages[0].Text, kSetupCompleted);
        EXPECT_EQ(dialog.FilenameEdit()->text().toStdString(), file);
        // Copied out because the dialog is gone when the saved file is compared with it.
        id = dialog.DatabaseIDEdit()->text().toStdString();
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        dialog.CheckButton()->click();
        EXPECT_EQ(prompts.Messages[1].Text, kSchemaUpToDate);
        EXPECT_EQ(dialog.CurrentVersionLabel()->text(), "18");
        // findText gives -1 for an entry that is not there, which would clear the box and fail the
        // check of the saved value below.
        dialog.SynchronousCombo()->setCurrentIndex(dialog.SynchronousCombo()->findText("NORMAL"));
        dialog.OkButton()->click();
    });
    addLite->trigger();
    RunGuiUntilIdle();
    ASSERT_EQ(page->View()->Model().rowCount(), 1);
    ASSERT_EQ(id.size(), 32u);
    // 32 characters, all of them upper-case hexadecimal digits, make an ID of 16 bytes, the same
    // form as kDatabaseID.
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;

    fForm->Save();
    const TIniSection saved = SavedFile("database.ini").at("Database0");
    EXPECT_EQ(saved.at("Type"), "KorvandiDBLite");
    // The box held the full path, but the configuration names the data folder by its variable: the
    // folder's path plus "database.db" becomes "$DATAFOLDER/database.db".
    EXPECT_EQ(saved.at("Filename"), "$DATAFOLDER/database.db");
    EXPECT_EQ(saved.at("DatabaseID"), id);
    EXPECT_EQ(saved.at("Synchronous"), "NORMAL");

    // The program's own back end takes the new file.
    fInstance = MakeInstance();
    // The instance was made after Save, so this entry comes from the saved configuration and not
    // from the window's list.
    const TRef<IDatabase> entry = fInstance->GetDatabases()->GetItem(0);
    ASSERT_TRUE(entry);
    // The synchronous call lets the state be checked on the next line without running an event
    // loop.
    entry->SetActiveSync();
    EXPECT_EQ(entry->GetState(), dsConnected);
    entry->SetActive(false);
}

// Opening an existing file takes its ID; a file without one, a file that is
// not there and a check without a file each say why and change nothing.
TEST_F(DBSetupFormsTest, LocalDatabaseDialogRefusesFilesItCannotUse) {
    const std::string good = fData.File("music.db");
    CreateMusicDatabase(good);
    const std::string noID = fData.File("empty.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(noID.c_str(), &db), SQLITE_OK);
        // A valid SQLite file with an empty config table: it opens and can be queried, so the
        // missing ID is the one thing left to refuse.
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE config (name TEXT, value TEXT)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Closed before the dialog opens the same file.
        sqlite3_close(db);
    }
    fInstance = MakeInstance();
    TRef<IInterface> lite;
    for (const TRef<IFactoryClass>& database : fInstance->GetFactory()->GetClasses(IDatabase::IID))
        if (database->GetClassID() == "KorvandiDBLite") lite = database->CreateInstance(fInstance);
    ASSERT_TRUE(lite);
    TFormPtr<TDBLiteConfigForm> dialog(static_cast<TDBLiteConfigForm*>(
        TDBLiteConfigForm::Class.CreateConfigForm(nullptr, fInstance, lite, nullptr)));

    TScriptedPrompts prompts;
    // One answer for each of the four refusals: the check and the vacuum without a file, the file
    // without an ID and the file that is not there.
    prompts.MessageAnswers = {0, 0, 0, 0};
    dialog->CheckButton()->click();
    dialog->VacuumButton()->click();
    // One answer per click on "Open" in this order. The first two are refused, and only the third
    // may fill the boxes.
    prompts.OpenAnswers = {{noID}, {fData.Path() + "gone.db"}, {good}};
    dialog->OpenButton()->click();
    dialog->OpenButton()->click();
    // Looked at between the second and the third click, so a refused name that stayed in the box
    // would show.
    EXPECT_TRUE(dialog->FilenameEdit()->text().isEmpty());
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    dialog->OpenButton()->click();
    std::vector<std::string> texts;
    for (const TMessagePrompt& message : prompts.Messages)
        texts.push_back(message.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{kSelectDatabaseFileFirst, kSelectDatabaseFileFirst,
                                               kDatabaseIDNotFound, "File not found."}));
    // SQLite creates a missing file when it opens it in its default way, so this shows that the
    // refused name left no empty database behind.
    EXPECT_FALSE(std::filesystem::exists(fData.Path() + "gone.db"));
    EXPECT_EQ(dialog->FilenameEdit()->text().toStdString(), good);
    EXPECT_EQ(dialog->DatabaseIDEdit()->text().toStdString(), kDatabaseID);
    EXPECT_TRUE(dialog->OkButton()->isEnabled());

    // The recorded messages are not cleared: four are there already, so the question and the
    // result of the vacuum become numbers 4 and 5 of six.
    prompts.MessageAnswers = {0, 0};
    dialog->VacuumButton()->click();
    ASSERT_EQ(prompts.Messages.size(), 6u);
    EXPECT_EQ(prompts.Messages[4].Text, kVacuumQuestion);
    EXPECT_EQ(prompts.Messages[5].Text, kVacuumCompleted);

    dialog->show();
    for (int i = 0; i < dialog->Pages()->count(); ++i) {
        dialog->Pages()->setCurrentIndex(i);
        RunGuiUntilIdle();
        EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{}) << i;
        SaveScreenshot(*dialog, "db_lite_setup_" + dialog->Pages()->widget(i)->objectName().toStdString());
    }
}

// The configuration program finds each connection's dialog by its score.
TEST_F(DBSetupFormsTest, EachKindOfConnectionGetsItsOwnSetupDialog) {
    // One row per connection class: the dialog class that must be chosen, its caption and its tab
    // texts from left to right.
    struct TCase {
        const char* Connection;
        const char* Dialog;
        const char* Caption;
        std::vector<QString> Pages;
    };
    const std::vector<TCase> cases = {
        {"KorvandiDBLite", "TDBLiteConfigForm", "KorvandiDB (local mode) Setup", {"Connection", "Upgrade", "Advanced"}},
        {"KorvandiDBPro", "TDBProPGConfigForm", "KorvandiDB (PostgreSQL) Setup",
         {"Connection", "Setup", "Security", "Upgrade", "Advanced"}},
        {"KorvandiDBProMSSQL", "TDBProMSSQLConfigForm", "KorvandiDB (Microsoft SQL Server) Setup",
         {"Connection", "Setup", "Security", "Upgrade", "Advanced"}},
    };
    for (const TCase& c : cases) {
        // Names the connection in each failure of this round, as the checks are the same for all
        // rows.
        SCOPED_TRACE(c.Connection);
        const TRef<IInterface> connection = NewConnection(c.Connection);
        ASSERT_TRUE(connection);
        const TRef<IConfigFormAdapter> dialogClass = FindConfigForm(fInstance, connection);
        ASSERT_TRUE(dialogClass);
        EXPECT_EQ(dialogClass->GetClassID(), c.Dialog);
        // Made through the adapter that was found and not through a named form class, so the test
        // sees the same form as a caller of the lookup.
        TFormPtr<TBaseConfigForm> dialog(dialogClass->CreateEmbedded(nullptr, fInstance, connection, nullptr));
        // The local and the server dialogs share this base, which gives the loop their pages and
        // the upgrade button without knowing the kind.
        auto* setup = dynamic_cast<TBaseDBConfigForm*>(dialog.get());
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->windowTitle().toStdString(), c.Caption);
        std::vector<QString> pages;
        for (int i = 0; i < setup->Pages()->count(); ++i)
            pages.push_back(setup->Pages()->tabText(i));
        EXPECT_EQ(pages, c.Pages);
        // The label is found by its object name, so renaming it in a form means changing this
        // string too.
        EXPECT_EQ(setup->findChild<QLabel*>("lbRequiredVersion")->text(), "18");
        // It opens on "Connection" with every tab of its strip in view.
        setup->SetEmbedded(false);
        setup->show();
        RunGuiUntilIdle();
        EXPECT_EQ(setup->Pages()->currentIndex(), 0);
        const QTabBar& tabs = *setup->Pages()->tabBar();
        // right() of a QRect is its last pixel column, left + width - 1. In a strip 300 pixels
        // wide the last tab may therefore end at 299 at most.
        EXPECT_LE(tabs.tabRect(tabs.count() - 1).right(), tabs.width() - 1);
        // A strip narrower than its size hint would have to shorten or scroll its tabs even if the
        // last one ended inside it.
        EXPECT_GE(tabs.width(), tabs.sizeHint().width());
        SaveScreenshot(*setup, std::string("setup_dialog_") + c.Connection);
        // No check has run yet, and the button waits for one that finds an older schema.
        EXPECT_FALSE(setup->UpgradeButton()->isEnabled());
    }
}

// "Check now" offers the upgrade of a version-16 file; "Upgrade" first offers
// a copy "<file>.16", which must not replace a file, then brings the file to
// 18. A newer schema and a file without its version row say so.
TEST_F(DBSetupFormsTest, ALocalUpgradeOffersABackupAndBringsAnOldFileToTheCurrentVersion) {
    const TRef<IInterface> connection = NewConnection("KorvandiDBLite");
    const std::string file = fData.File("old.db");
    {
        // The inner block drops this connection before the upgrade below opens its own on the same
        // file.
        TRef<ISQLConnection> sql = SQLConnect(SQLiteSetupURL(file));
        for (const std::string& statement : SplitSQLScript(kSQLiteVersion1Schema))
            sql->CreateStatement()->Execute(statement);
    }
    // The old file is not written by hand: a version 1 schema is taken through the upgrade steps
    // and stopped at 16, so it has the structure those steps produce.
    TSchemaUpgrade toVersion16;
    // Gives a new connection on each call and holds the file name by value, so it does not depend
    // on this scope.
    toVersion16.Connect = [file] { return SQLConnect(SQLiteSetupURL(file)); };
    toVersion16.Suffix = kLiteSuffix;
    toVersion16.Instance = fInstance;
    toVersion16.TargetVersion = 16;
    UpgradeSchema(toVersion16);
    // Set before the dialog is opened, so that "Check now" has a file without one being chosen.
    Supports<IKorvandiDBLite>(connection)->SetFilename(file);
    TFormPtr<TDBLiteConfigForm> dialog = OpenDialog<TDBLiteConfigForm>(connection);
    // Takes the name the backup would get, the file's name plus its version 16, so the first copy
    // has to fail.
    fData.WriteFile("old.db.16", "in the way");

    TScriptedPrompts prompts;
    // In order: the check's message, Yes to the copy, the copy error, No (1) to the second copy
    // question, and the final message.
    prompts.MessageAnswers = {0, 0, 0, 1, 0};
    dialog->CheckButton()->click();
    EXPECT_EQ(dialog->CurrentVersionLabel()->text(), "16");
    ASSERT_TRUE(dialog->UpgradeButton()->isEnabled());
    dialog->UpgradeButton()->click();
    // The failed copy stops the upgrade before it changes the database, so the version is still
    // the old one.
    EXPECT_EQ(QueryValue(SQLiteSetupURL(file), "SELECT value FROM config WHERE name='schemaversion'"), "16");
    // Without a copy this time.
    dialog->UpgradeButton()->click();
    EXPECT_EQ(Texts(prompts),
              (std::vector<std::string>{kSchemaNeedsUpgrade, kBackupQuestion,
                                        "Error copying \"" + file + "\" to \"" + file + ".16\". Upgrade canceled.",
                                        kBackupQuestion, kUpgradeCompleted}));
    EXPECT_EQ(prompts.Messages[1].DefaultIndex, 0) << "Yes is the default";
    // The content is compared, not just the file's existence, since a replaced file would exist as
    // well.
    EXPECT_EQ(fData.Read("old.db.16"), "in the way");
    EXPECT_EQ(dialog->CurrentVersionLabel()->text(), "18");
    EXPECT_FALSE(dialog->UpgradeButton()->isEnabled());
    EXPECT_EQ(QueryValue(SQLiteSetupURL(file), "SELECT value FROM config WHERE name='schemaversion'"), "18");

    // With a copy of the file as it was.
    std::filesystem::remove(file + ".16");
    // Takes the file back to 17 by hand: the version row is set, and the table that the step to 18
    // has to create again is dropped below.
    SQLConnect(SQLiteSetupURL(file))->CreateStatement()->Execute(
        "UPDATE config SET value='17' WHERE name='schemaversion'");
    SQLConnect(SQLiteSetupURL(file))->CreateStatement()->Execute("DROP TABLE item_restrictions");
    // Emptied so that the next comparison of texts starts with this round's first message.
    prompts.Messages.clear();
    prompts.MessageAnswers = {0, 0, 0, 0};
    dialog->CheckButton()->click();
    dialog->UpgradeButton()->click();
    EXPECT_EQ(Texts(prompts), (std::vector<std::string>{kSchemaNeedsUpgrade, kBackupQuestion,
                                                        "Database file backup saved to \"" + file + ".17\".",
                                                        kUpgradeCompleted}));
    // The copy still says 17 while the file itself has moved on, so it was made before the upgrade
    // ran.
    EXPECT_EQ(QueryValue(SQLiteSetupURL(file + ".17"), "SELECT value FROM config WHERE name='schemaversion'"), "17");
    // "0" stands for a table that exists and is empty; without the table the query itself would
    // fail.
    EXPECT_EQ(QueryValue(SQLiteSetupURL(file), "SELECT COUNT(*) FROM item_restrictions"), "0");

    // A newer schema, and none at all.
    SQLConnect(SQLiteSetupURL(file))->CreateStatement()->Execute(
        "UPDATE config SET value='19' WHERE name='schemaversion'");
    prompts.Messages.clear();
    prompts.MessageAnswers = {0, 0};
    dialog->CheckButton()->click();
    EXPECT_EQ(dialog->CurrentVersionLabel()->text(), "19");
    // Version 19 is above the 18 this program knows, so there is no upgrade to offer although the
    // versions differ.
    EXPECT_FALSE(dialog->UpgradeButton()->isEnabled());
    // Removes the row itself, so the check finds no version at all; the label then shows "?" and
    // not the 19 from before.
    SQLConnect(SQLiteSetupURL(file))->CreateStatement()->Execute("DELETE FROM config WHERE name='schemaversion'");
    dialog->CheckButton()->click();
    EXPECT_EQ(Texts(prompts), (std::vector<std::string>{kSoftwareTooOld, kCannotRetrieveSchemaVersion}));
    EXPECT_EQ(dialog->CurrentVersionLabel()->text(), "?");
    // This test never shows the dialog, so the second half decides: result() stays 0 until a
    // dialog is accepted.
    EXPECT_TRUE(dialog->isVisible() || !dialog->result()) << "a failure leaves the dialog open";
}

// "Select..." lists the stations with the box's one chosen; without stations
// it offers to make one.
TEST_F(DBSetupFormsTest, TheStationIsChosenFromTheDatabasesStations) {
    const TRef<IInterface> connection = NewConnection("KorvandiDBLite");
    const std::string file = fData.File("music.db");
    CreateMusicDatabase(file);
    // The schema brings a first station "Default" with ID 1, so this one becomes 2, the number
    // typed into the box below.
    SQLConnect(SQLiteSetupURL(file))->CreateStatement()->Execute("INSERT INTO stations (name) VALUES ('North')");
    Supports<IKorvandiDBLite>(connection)->SetFilename(file);
    TFormPtr<TDBLiteConfigForm> dialog = OpenDialog<TDBLiteConfigForm>(connection);
    ASSERT_TRUE(dialog->SelectStationButton()->isEnabled()) << "the connection is down";
    dialog->StationEdit()->setText("2");
    std::vector<QString> entries;
    // Neither a row nor the -1 of an empty selection, so an answer that never ran would be
    // noticed.
    int preselected = -2;
    bool okWithSelection = false;
    AnswerStationList([&](TSelectSingleItemForm& iList) {
        EXPECT_EQ(iList.windowTitle(), "Select Station");
        for (int i = 0; i < iList.List()->count(); ++i)
            entries.push_back(iList.List()->item(i)->text());
        preselected = iList.GetSelectedIndex();
        iList.SetSelectedIndex(-1);
        EXPECT_FALSE(iList.Buttons()->button(QDialogButtonBox::Ok)->isEnabled()) << "OK needs an entry";
        iList.SetSelectedIndex(0);
        // Set just before the list is accepted, so the check after the click shows that the answer
        // got this far.
        okWithSelection = true;
        iList.accept();
    });
    // Returns only when the list is closed, so the captured variables are filled in when they are
    // compared.
    dialog->SelectStationButton()->click();
    EXPECT_EQ(entries, (std::vector<QString>{"1 - Default", "2 - North"}));
    // The box said 2, and station 2 is the second entry, index 1. Accepting index 0 afterwards
    // puts "1" into the box.
    EXPECT_EQ(preselected, 1);
    EXPECT_TRUE(okWithSelection);
    EXPECT_EQ(dialog->StationEdit()->text(), "1");

    // The station made on request gets ID 3, as 1 and 2 are not given out again. The box still
    // says 1, which matches no entry, so nothing is selected.
    SQLConnect(SQLiteSetupURL(file))->CreateStatement()->Execute("DELETE FROM stations");
    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0};
    AnswerStationList([&](TSelectSingleItemForm& iList) {
        ASSERT_EQ(iList.List()->count(), 1);
        EXPECT_EQ(iList.List()->item(0)->text(), "3 - Default");
        EXPECT_EQ(iList.GetSelectedIndex(), -1) << "station 1 is gone";
        iList.reject();
    });
    dialog->SelectStationButton()->click();
    EXPECT_EQ(Texts(prompts), std::vector<std::string>{kNoStationsQuestion});
    EXPECT_EQ(dialog->StationEdit()->text(), "1") << "Cancel keeps the box";
}

// The PostgreSQL dialog on a real server: the initial setup, the check, the
// roles and their grants, both logins, the database ID asked for on OK, and
// the setup login kept in the preferences.
TEST_F(DBSetupFormsTest, ThePostgresDialogSetsUpADatabaseWithItsRolesAndKeepsTheSetupLogin) {
    TPostgresCluster cluster(3);
    // Without a server the test counts as skipped and not as failed, so the other tests still run
    // on such a machine.
    if (!cluster.Running()) GTEST_SKIP() << "no PostgreSQL server";
    cluster.Connect()->CreateStatement()->Execute("CREATE DATABASE studio");
    TRef<IInterface> connection = NewConnection("KorvandiDBPro");
    auto database = Supports<IKorvandiDBProPG>(connection);
    database->SetHost(cluster.Host());
    database->SetDatabase("studio");
    database->SetUser("postgres");
    database->SetProtocol("postgresql");
    // Left empty so that the ID read after the setup can only come from the setup.
    database->SetDatabaseID("");
    TFormPtr<TDBProPGConfigForm> dialog = OpenDialog<TDBProPGConfigForm>(connection);
    EXPECT_EQ(dialog->HostEdit()->text().toStdString(), cluster.Host());
    EXPECT_EQ(dialog->ProtocolCombo()->currentText(), "postgresql");
    EXPECT_TRUE(dialog->UseDefaultLoginCheck()->isChecked());
    EXPECT_FALSE(dialog->SetupUserEdit()->isEnabled());
    EXPECT_EQ(dialog->PasswordEdit()->echoMode(), QLineEdit::Password);

    TScriptedPrompts prompts;
    // Six clicks follow, each with one message. The texts are compared afterwards by position, so
    // the order of the clicks matters.
    prompts.MessageAnswers = {0, 0, 0, 0, 0, 0};
    dialog->TestDefaultLoginButton()->click();
    dialog->SetupButton()->click();
    const std::string id = dialog->DatabaseIDEdit()->text().toStdString();
    ASSERT_EQ(id.size(), 32u);
    dialog->CheckButton()->click();
    dialog->CreateRolesButton()->click();
    // Clicked twice on purpose: the first run creates the roles, the second has to find them and
    // say so without failing.
    dialog->CreateRolesButton()->click();
    dialog->SetPermissionsButton()->click();
    ASSERT_EQ(prompts.Messages.size(), 6u);
    EXPECT_EQ(prompts.Messages[0].Text, kDefaultLoginOK);
    EXPECT_EQ(prompts.Messages[1].Text, kSetupCompleted);
    EXPECT_EQ(prompts.Messages[2].Text, kSchemaUpToDate);
    // The report shows one line per role.
    const auto lines = [](const std::string& iText) {
        std::vector<std::string> result;
        size_t start = 0;
        // Cuts at each line break, and the rest is added after the loop. "a\nb" gives "a" with
        // start moving to 2, then "b". A break at the end would add an empty line and upset the
        // count below.
        for (size_t end; (end = iText.find('\n', start)) != std::string::npos; start = end + 1)
            result.push_back(iText.substr(start, end - start));
        result.push_back(iText.substr(start));
        return result;
    };
    const std::vector<std::string> roles = SecurityRoleNames();
    const std::vector<std::string> created = lines(prompts.Messages[3].Text);
    const std::vector<std::string> existing = lines(prompts.Messages[4].Text);
    ASSERT_EQ(created.size(), roles.size()) << prompts.Messages[3].Text;
    ASSERT_EQ(existing.size(), roles.size()) << prompts.Messages[4].Text;
    // Line i has to belong to role i, so the report must keep the order of SecurityRoleNames.
    for (size_t i = 0; i < roles.size(); ++i) {
        EXPECT_EQ(created[i], roles[i] + ": created");
        EXPECT_EQ(existing[i], roles[i] + ": already exists");
    }
    // A literal name, so the list of roles is not only compared with itself.
    EXPECT_EQ(created[0], "korvandi_readonly: created");
    EXPECT_EQ(prompts.Messages[5].Text, kRolePermissionsSet);
    // No INSERT on any table for the read-only role. That alone would also hold if nothing had
    // been granted, so the next query looks for a grant that must exist.
    EXPECT_EQ(QueryValue(cluster.URL("studio"), "SELECT COUNT(*) FROM information_schema.role_table_grants WHERE "
                                                  "grantee='korvandi_readonly' AND privilege_type='INSERT'",
                         "postgres"),
              "0");
    EXPECT_EQ(QueryValue(cluster.URL("studio"), "SELECT COUNT(*) FROM information_schema.role_table_grants WHERE "
                                                  "grantee='korvandi_dj' AND table_name='playlist' AND "
                                                  "privilege_type='INSERT'",
                         "postgres"),
              "1");

    // A setup login the server refuses; the upgrade of a version-17 database.
    dialog->UseDefaultLoginCheck()->setChecked(false);
    ASSERT_TRUE(dialog->SetupUserEdit()->isEnabled());
    dialog->SetupUserEdit()->setText("nobody");
    // This password stays in its box through the steps below and is the one expected in the
    // preferences at the end.
    dialog->SetupPasswordEdit()->setText("secret");
    prompts.Messages.clear();
    prompts.MessageAnswers = {0};
    dialog->TestSetupLoginButton()->click();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Type, TPromptType::Error);
    // The wording is the server's own, so only the refused user name is looked for.
    EXPECT_NE(prompts.Messages[0].Text.find("nobody"), std::string::npos) << prompts.Messages[0].Text;
    dialog->SetupUserEdit()->setText("postgres");
    // Done over the test's own connection, behind the open dialog, so the next check has to read
    // the version again.
    cluster.Connect("studio")->CreateStatement()->Execute(
        "UPDATE config SET value='17' WHERE name='schemaversion'; DROP TABLE item_restrictions");
    prompts.Messages.clear();
    // There is no backup question here, unlike with a local file; a reminder about the role
    // permissions comes after the upgrade instead.
    prompts.MessageAnswers = {0, 0, 0};
    dialog->CheckButton()->click();
    dialog->UpgradeButton()->click();
    EXPECT_EQ(Texts(prompts), (std::vector<std::string>{kSchemaNeedsUpgrade, kUpgradeCompleted,
                                                        kUpdateRolePermissionsReminder}));
    EXPECT_EQ(dialog->CurrentVersionLabel()->text(), "18");

    // OK without an ID: Cancel stays, Yes fetches it and closes.
    dialog->SetupUserEdit()->setText("keeper");
    dialog->SavePasswordCheck()->setChecked(true);
    dialog->DatabaseIDEdit()->clear();
    prompts.Messages.clear();
    // The first click on OK uses up the 2, Cancel. The second uses 0 for Yes, and the last 0
    // closes the message that the ID was fetched.
    prompts.MessageAnswers = {2, 0, 0};
    dialog->OkButton()->click();
    EXPECT_EQ(dialog->result(), 0) << "Cancel keeps the dialog open";
    EXPECT_EQ(prompts.Messages[0].Text, kRetrieveIDQuestion);
    EXPECT_EQ(prompts.Messages[0].CancelIndex, 2);
    // This test never created a role "keeper", yet the ID is found, so fetching it does not depend
    // on the setup login in the boxes.
    dialog->OkButton()->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Texts(prompts), (std::vector<std::string>{kRetrieveIDQuestion, kRetrieveIDQuestion,
                                                        kDatabaseIDRetrieved}));
    EXPECT_EQ(database->GetDatabaseID(), id);
    IConfiguration& config = *fInstance->GetConfig();
    // The setup login is filed under the database's ID, so each database has its own section, and
    // OK must have an ID before it can be written.
    const std::string section = "DBSetup " + id;
    // The default passed here is the opposite of the expected value, so a missing entry cannot
    // pass for a saved one.
    EXPECT_FALSE(config.ReadOnOff("preferences", section, "UseDefaultLogin", true));
    EXPECT_EQ(config.ReadString("preferences", section, "SetupUser", ""), "keeper");
    EXPECT_EQ(config.ReadPassword("preferences", section, "SetupPassword", ""), "secret");

    // A new dialog takes the setup login from there.
    TFormPtr<TDBProPGConfigForm> again = OpenDialog<TDBProPGConfigForm>(connection);
    // The same connection now carries the fetched ID, which leads the new dialog to the section
    // written above.
    EXPECT_FALSE(again->UseDefaultLoginCheck()->isChecked());
    EXPECT_EQ(again->SetupUserEdit()->text(), "keeper");
    EXPECT_EQ(again->SetupPasswordEdit()->text(), "secret");
    EXPECT_TRUE(again->SavePasswordCheck()->isChecked());
    LookAtPages(*again, "db_pg_setup");
}

} // namespace
} // namespace korvandi::test
