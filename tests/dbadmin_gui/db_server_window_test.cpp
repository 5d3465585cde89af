// The database server's window over loopback HTTP: the client's dialog
// sends an authorization request that the window shows, "Add..." turns it
// into an account whose password the client then signs with; the client
// dialog's settings, the account dialog, the database list and closing.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>

#include <QGuiApplication>

#include "core/contracts/main_window_class.h"
#include "core/object/factory.h"
#include "database/net/db_client_database.h"
#include "db_window_fixture.h"
#include "dbadmin/gui/db_client_database_config_form.h"
#include "dbadmin/gui/db_server_client_config_form.h"
#include "dbadmin/gui/db_server_main_form.h"
#include "gui/list_tree_view.h"
#include "gui/window_helpers.h"
#include "support/noting_tree.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Runs the server window and the client in one process over the shared fInstance. The constructor
// prepares the database and its config entry before a window exists; OpenWindow then starts the
// server and notes its port, and OpenClientDialog makes the client and its dialog. A test that
// types fPort into the dialog has to open the window first.
class DBServerWindowTest : public DBWindowFixture {
protected:
    DBServerWindowTest() {
        fDatabase = LocalDatabase();
        // This row is what the first test later reads back through the client as "Rock".
        RunSQLite(fData.File("music.db"), "INSERT INTO folders (idx, name) VALUES (1, 'Rock')");
        // The entry is keyed by the connection's unique ID and must be stored before the window is
        // built. The foreign connection of a later test gets no such entry and is found disabled.
        fInstance->GetConfig()->WriteOnOff(kDBServerCategory, kEnabledConnectionsSection,
                                           fDatabase->GetUniqueID(), true);
        // The instance name travels with the client's request: it shows up in parentheses in the
        // request label and becomes the new account's description.
        fInstance->SetName("Studio West");
    }
    // This body runs before the base class is torn down, so fInstance is still there for
    // everything released here. The dialog goes before the client it edits, and the client is made
    // inactive while the server window still exists.
    ~DBServerWindowTest() override {
        fClientForm.reset();
        // The client is null in tests that never open the client dialog.
        if (fClient) fClient->SetActive(false);
        fClient.Reset();
        fWindow.reset();
        // Lets events still queued by the closing objects run while the instance is alive.
        RunGuiUntilIdle();
    }
    TDBServerMainForm& OpenWindow() {
        // Port 0 lets the system pick a free port, so tests don't collide with other programs; the
        // port really taken is read back for the client to use.
        fWindow = std::make_unique<TDBServerMainForm>(fInstance, "127.0.0.1", 0);
        fPort = fWindow->Server().GetListeningPort();
        return *fWindow;
    }
    // Each call replaces fClient with a fresh client. The dialog gets no Qt parent, so fClientForm
    // alone owns it. The downcast relies on this form class creating its own dialog type.
    TDBClientDatabaseConfigForm& OpenClientDialog() {
        fClient = CreateObject<TDBClientDatabase>(fInstance);
        fClientForm.reset(
            static_cast<TDBClientDatabaseConfigForm*>(TDBClientDatabaseConfigForm::Class.CreateConfigForm(
                nullptr, fInstance, TRef<IInterface>(static_cast<IDBClientDatabase*>(fClient.Get())),
                nullptr)));
        return *fClientForm;
    }

    // Stands in for the user at message boxes: MessageAnswers has to be set before the click that
    // opens a box, and Messages keeps what was shown.
    TScriptedPrompts fPrompts;
    TRef<TKorvandiDBLite> fDatabase;
    std::unique_ptr<TDBServerMainForm> fWindow;
    // Stays 0 until OpenWindow has run.
    uint16_t fPort = 0;
    TRef<TDBClientDatabase> fClient;
    std::unique_ptr<TDBClientDatabaseConfigForm> fClientForm;
};

// Follows one request through both ends: dialog, server, request panel, account, and back to the
// client, which then reads the folder tree with the account's password.
TEST_F(DBServerWindowTest, TheClientDialogsRequestBecomesAnAccountTheClientSignsWith) {
    TDBServerMainForm& window = OpenWindow();
    ASSERT_NE(fPort, 0);
    // The window has not been shown yet, so plain isVisible() would be false for any child.
    // isVisibleTo tells whether the panel would appear once the window does.
    EXPECT_FALSE(window.RequestPanel()->isVisibleTo(&window));
    TDBClientDatabaseConfigForm& dialog = OpenClientDialog();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "KorvandiDB Internet Client Configuration");
    // The connection dialogs' base: its "Advanced" page with the caption after "General".
    ASSERT_EQ(dialog.Pages()->count(), 2);
    EXPECT_EQ(dialog.Pages()->tabText(0).toStdString(), "General");
    EXPECT_EQ(dialog.Pages()->tabText(1).toStdString(), "Advanced");
    dialog.CaptionEdit()->setText("West");
    dialog.SaveToObject();
    EXPECT_EQ(fClient->GetCustomCaption(), "West");
    dialog.show();
    SaveScreenshot(dialog, "dbclient-dialog");
    // A new client comes with port 9301 filled in; the test replaces it with the port the server
    // really got.
    EXPECT_EQ(dialog.PortEdit()->text().toStdString(), "9301");
    dialog.HostEdit()->setText("127.0.0.1");
    dialog.PortEdit()->setText(QString::number(fPort));

    // Without a user name nothing is sent.
    fPrompts.MessageAnswers = {0};
    dialog.SendRequestButton()->click();
    EXPECT_EQ(fPrompts.Messages.back().Text, kEnterUserNameFirst);
    // Gives a wrongly sent request the chance to arrive; without it the next check would pass even
    // if one were under way.
    RunGuiUntilIdle();
    EXPECT_FALSE(window.RequestPanel()->isVisibleTo(&window));

    dialog.UserEdit()->setText("bob");
    fPrompts.MessageAnswers = {0};
    dialog.SendRequestButton()->click();
    EXPECT_EQ(fPrompts.Messages.back().Text, kAuthorizationRequestSent);
    // The window picks the request up in the main loop, so the panel is checked after the loop has
    // run.
    RunGuiUntilIdle();
    ASSERT_TRUE(window.RequestPanel()->isVisibleTo(&window));
    EXPECT_EQ(window.RequestLabel()->text().toStdString(),
              "New authorization request from bob (Studio West)");
    window.show();
    RunGuiUntilIdle();
    EXPECT_EQ(LayoutProblems(window), std::vector<std::string>{});
    SaveScreenshot(window, "dbserver-request");

    // "Add..." makes the account through its dialog and shows the clients.
    TRef<IDBServerClient> account;
    // Replaces the account dialog. Returning true counts as OK; the account is kept because its
    // password is needed further down.
    window.SetAccountDialogRunner([&](const TRef<IDBServerClient>& iAccount) {
        account = iAccount;
        return true;
    });
    window.AddRequestButton()->click();
    EXPECT_FALSE(window.RequestPanel()->isVisibleTo(&window));
    EXPECT_EQ(window.Pages()->currentIndex(), 1);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->GetUser(), "bob");
    EXPECT_EQ(account->GetDescription(), "Studio West");
    EXPECT_EQ(window.Server().GetClients()->GetCount(), 1);
    RunGuiUntilIdle();
    SaveScreenshot(window, "dbserver-clients");

    // The password the operator passed on: the client's requests pass.
    dialog.PasswordEdit()->setText(QString::fromStdString(account->GetPassword()));
    // Moves the typed port and password into the client; it has to happen before the client is
    // activated.
    dialog.Apply();
    EXPECT_EQ(fClient->GetPort(), fPort);
    EXPECT_EQ(fClient->GetPassword(), account->GetPassword());
    fClient->SetActiveSync();
    TRef<TNotingTree> tree = MakeRef<TNotingTree>();
    TDatabaseNodeData folders;
    folders.NodeType = ntFolderRoot;
    fClient->FillDatabaseTree(TRef<IDatabaseTree>(tree), 1, folders);
    EXPECT_EQ(tree->Nodes, (std::vector<std::string>{"7:Rock|1|0+", "7:Unsorted|0|0+"}));
}

// The server holds a single pending request: anna's and carl's are both sent before the loop runs,
// and carl's is the one shown.
TEST_F(DBServerWindowTest, ALaterRequestReplacesTheFirstAndIgnoreDropsIt) {
    TDBServerMainForm& window = OpenWindow();
    // Returning false plays a cancelled account dialog.
    window.SetAccountDialogRunner([](const TRef<IDBServerClient>&) { return false; });
    SendDBServerAuthorizationRequest("127.0.0.1", std::to_string(fPort), "anna", "", "");
    SendDBServerAuthorizationRequest("127.0.0.1", std::to_string(fPort), "carl", "Studio C", "");
    RunGuiUntilIdle();
    EXPECT_EQ(window.RequestLabel()->text().toStdString(), "New authorization request from carl (Studio C)");
    // A cancelled account dialog adds nothing.
    window.AddRequestButton()->click();
    EXPECT_EQ(window.Server().GetClients()->GetCount(), 0);

    // An empty description still leaves its parentheses in the label: "dora ()".
    SendDBServerAuthorizationRequest("127.0.0.1", std::to_string(fPort), "dora", "", "");
    RunGuiUntilIdle();
    EXPECT_EQ(window.RequestLabel()->text().toStdString(), "New authorization request from dora ()");
    window.IgnoreRequestButton()->click();
    EXPECT_FALSE(window.RequestPanel()->isVisibleTo(&window));
    EXPECT_EQ(window.Server().GetPendingRequest().User, "");
}

TEST_F(DBServerWindowTest, OnlyOwnDatabasesAreListedAndClosingAsksFirst) {
    // A foreign connection is neither served nor shown.
    TRef<TDBClientDatabase> foreign = CreateObject<TDBClientDatabase>(fInstance);
    foreign->SetHost("elsewhere");
    // Added before the window opens, so that the window meets it when it builds its list.
    fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(foreign.Get())));
    TDBServerMainForm& window = OpenWindow();
    EXPECT_EQ(window.Pages()->tabText(0).toStdString(), "Databases");
    EXPECT_EQ(window.Pages()->tabText(1).toStdString(), "Clients");
    EXPECT_EQ(window.Pages()->tabText(2).toStdString(), "Status");
    QAbstractItemModel* rows = window.DatabaseView()->model();
    // The model holds both connections; the view hides the foreign one in row 1 rather than the
    // model leaving it out.
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_FALSE(window.DatabaseView()->isRowHidden(0, {}));
    EXPECT_TRUE(window.DatabaseView()->isRowHidden(1, {}));
    EXPECT_FALSE(foreign->GetEnabled());
    EXPECT_TRUE(fDatabase->GetEnabled());

    window.show();
    RunGuiUntilIdle();
    // Minimised without a tray to show, the window stays reachable; Restore
    // brings it back as it was.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Where a tray exists this block is skipped, and RestoreFromTray below then has to leave a
        // window that was never minimised as it is.
        window.showMinimized();
        RunGuiUntilIdle();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.TrayIcon()->isVisible());
    }
    window.RestoreFromTray();
    RunGuiUntilIdle();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(window.TrayIcon()->isVisible());
    // Answer 1 refuses the question, so close() returns false and the window stays; answer 0 lets
    // it close.
    fPrompts.MessageAnswers = {1};
    EXPECT_FALSE(window.close());
    EXPECT_EQ(fPrompts.Messages.back().Text, kExitDBServerQuestion);
    fPrompts.MessageAnswers = {0};
    EXPECT_TRUE(window.close());
    // Closing and freeing the window writes the choice of databases.
    fDatabase->SetEnabled(false);
    fWindow.reset();
    // The default passed is true, and the constructor stored true as well, so false can come only
    // from the window having written the new choice.
    EXPECT_FALSE(fInstance->GetConfig()->ReadOnOff(kDBServerCategory, kEnabledConnectionsSection,
                                                   fDatabase->GetUniqueID(), true));
    fInstance->GetDatabases()->Remove(TRef<IInterface>(static_cast<IDatabase*>(foreign.Get())));
}

TEST_F(DBServerWindowTest, TheDialogsAreFoundForTheirObjectsAndKeepTheirValues) {
    // The program's assembly finds the dialogs and the window's mode.
    TRef<TDBServerClient> account = CreateObject<TDBServerClient>(fInstance);
    TRef<IConfigFormAdapter> accountDialog =
        FindConfigForm(fInstance, TRef<IInterface>(static_cast<IDBServerClient*>(account.Get())));
    ASSERT_TRUE(accountDialog);
    EXPECT_EQ(accountDialog->GetClassID(), "TDBServerClientConfigForm");
    // Also creates fClient, which the next lookup and the port checks need.
    OpenClientDialog();
    TRef<IConfigFormAdapter> clientDialog =
        FindConfigForm(fInstance, TRef<IInterface>(static_cast<IDBClientDatabase*>(fClient.Get())));
    ASSERT_TRUE(clientDialog);
    EXPECT_EQ(clientDialog->GetClassID(), "TDBClientDatabaseConfigForm");
    TRef<IMainWindowClass> mode;
    for (const TRef<IFactoryClass>& kind : fInstance->GetFactory()->GetClasses(kMainWindowClassCategory))
        if (kind->GetClassID() == "dbserver") mode = Supports<IMainWindowClass>(kind);
    ASSERT_TRUE(mode);
    EXPECT_TRUE(dynamic_cast<TDBServerWindowMainWindowClass*>(mode.Get()));
    EXPECT_EQ(DisplayAvailable(), QGuiApplication::platformName() != "offscreen");

    // The client's port stays when the box holds no port number.
    TDBClientDatabaseConfigForm& dialog = *fClientForm;
    dialog.HostEdit()->setText(" db.example ");
    dialog.DatabaseIDEdit()->setText("ABC");
    dialog.CaptionEdit()->setText("West library");
    // The rows build on each other: 9400 is taken, then text, an empty box and 70000, which is
    // above the 65535 a port can hold, each leave it at 9400. The last row shows that a valid
    // number is accepted again.
    const struct {
        const char* Text;
        uint16_t Port;
    } ports[] = {{"9400", 9400}, {"abc", 9400}, {"", 9400}, {"70000", 9400}, {"9401", 9401}};
    for (const auto& c : ports) {
        dialog.PortEdit()->setText(c.Text);
        dialog.Apply();
        EXPECT_EQ(fClient->GetPort(), c.Port) << c.Text;
    }
    // The host was typed with blanks around it and is stored trimmed.
    EXPECT_EQ(fClient->GetHost(), "db.example");
    // The ID is put together from host, port and database ID, so it carries 9401 from the last row
    // above.
    EXPECT_EQ(fClient->GetUniqueID(), "DBClient:db.example:9401:ABC");
    EXPECT_EQ(fClient->GetCustomCaption(), "West library");
    dialog.show();
    for (int page = 0; page < dialog.Pages()->count(); ++page) {
        dialog.Pages()->setCurrentIndex(page);
        RunGuiUntilIdle();
        EXPECT_EQ(LayoutProblems(dialog), std::vector<std::string>{});
        SaveScreenshot(dialog, "dbclient-dialog-" + std::to_string(page));
    }
    // A refused request is shown and the dialog stays usable.
    dialog.HostEdit()->setText("127.0.0.1");
    dialog.PortEdit()->setText("1");
    dialog.UserEdit()->setText("bob");
    fPrompts.MessageAnswers = {0};
    dialog.SendRequestButton()->click();
    EXPECT_EQ(fPrompts.Messages.back().Type, TPromptType::Error);

    // The account dialog.
    account->SetUser("studio2");
    account->SetPassword("12345678");
    std::unique_ptr<TDBServerClientConfigForm> form(
        static_cast<TDBServerClientConfigForm*>(TDBServerClientConfigForm::Class.CreateConfigForm(
            nullptr, fInstance, TRef<IInterface>(static_cast<IDBServerClient*>(account.Get())), nullptr)));
    EXPECT_EQ(form->windowTitle().toStdString(), "Configure KorvandiDB Client");
    EXPECT_EQ(form->UserEdit()->text().toStdString(), "studio2");
    // The password is readable in the dialog, since the operator has to pass it on to the client's
    // user.
    EXPECT_EQ(form->PasswordEdit()->echoMode(), QLineEdit::Normal);
    form->GenerateButton()->click();
    const std::string generated = form->PasswordEdit()->text().toStdString();
    ASSERT_EQ(generated.size(), 8u);
    // With eight characters, a value of at least 10000000 means eight digits without a leading
    // zero.
    EXPECT_GE(std::stoi(generated), 10000000);
    form->DescriptionEdit()->setText("Studio 2");
    form->Apply();
    EXPECT_EQ(account->GetPassword(), generated);
    // The caption joins user and description, here "studio2" and "Studio 2".
    EXPECT_EQ(account->GetCaption(), "studio2 (Studio 2)");
    form->show();
    RunGuiUntilIdle();
    EXPECT_EQ(LayoutProblems(*form), std::vector<std::string>{});
    SaveScreenshot(*form, "dbserver-account-dialog");
}

} // namespace
