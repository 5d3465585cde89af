// How the database program chooses and connects its music database: one
// local connection at once, several through the login form, a server whose
// management software requires a login with the user's own login, and the
// failures on the way.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>

#include "database/korvandi_db_pro.h"
#include "db_program_fixture.h"
#include "dbadmin/db_main_commands.h"
#include "dbadmin/gui/db_main_window_class.h"
#include "support/postgres_cluster.h"
#include "support/widget_check.h"

namespace korvandi::test {
namespace {

// Runs ConnectForDBProgram against configured connections and checks which database comes back, or
// that none does. Each test writes its configuration through the fixture, scripts the message
// boxes and, where one may open, the login form, and then compares the returned database with what
// the scripts recorded. A script that holds no login entries stands for a run in which the form
// should not open. Configuration comes before the first use of Instance(), since the connections
// are read from there. The last test skips connecting and examines a login form built directly
// from the candidates.
class DBLoginTest : public DBProgramFixture {};

TEST_F(DBLoginTest, OneLocalConnectionConnectsWithoutTheLoginForm) {
    // Two connections are configured but the second is switched off, so one usable connection
    // remains and it is taken without asking.
    ConfigureLite(0, MusicFile("music.db"), "Music");
    ConfigureLite(1, MusicFile("other.db"), "Switched off", false);
    TScriptedPrompts prompts;
    TScriptedLoginForms forms(std::deque<TLoginEntry>{});
    const TRef<IKorvandiDB> db = ConnectForDBProgram(Instance(), forms.Maker());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetCaption(), "Music");
    EXPECT_EQ(db->GetState(), dsConnected);
    EXPECT_EQ(forms.Shown, 0);
    EXPECT_TRUE(prompts.Messages.empty());
}

TEST_F(DBLoginTest, SeveralConnectionsAreChosenInTheLoginForm) {
    ConfigureLite(0, MusicFile("first.db"), "First");
    ConfigureLite(1, MusicFile("second.db"), "Second");
    TScriptedPrompts prompts;
    // Row counts from 0, so the scripted choice is "Second", not the row the form preselects.
    TScriptedLoginForms forms(std::deque<TLoginEntry>{{.Row = 1, .User = {}, .Password = {}}});
    // This runs before the scripted entry is applied, which is why row 0 is still current although
    // the script goes on to choose row 1.
    forms.OnShown = [](TDBLoginForm& iForm) {
        EXPECT_EQ(iForm.windowTitle().toStdString(), "Korvandi Database Login");
        // An ASSERT leaves just this lambda, not the test, but that is enough to keep item(0) from
        // being read on a list of the wrong length.
        ASSERT_EQ(iForm.ConnectionList()->count(), 2);
        EXPECT_EQ(iForm.ConnectionList()->item(0)->text().toStdString(), "First");
        EXPECT_EQ(iForm.ConnectionList()->currentRow(), 0);
        // Local connections take no login.
        EXPECT_FALSE(iForm.UserEdit()->isEnabled());
        EXPECT_FALSE(iForm.PasswordEdit()->isEnabled());
        EXPECT_EQ(iForm.PasswordEdit()->echoMode(), QLineEdit::Password);
    };
    const TRef<IKorvandiDB> db = ConnectForDBProgram(Instance(), forms.Maker());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetCaption(), "Second");
    EXPECT_EQ(db->GetState(), dsConnected);
    EXPECT_EQ(forms.Shown, 1);
}

TEST_F(DBLoginTest, AFailedConnectShowsTheErrorAndTheFormAgainUntilCancel) {
    // The path is put together by hand instead of through MusicFile, so no file exists there and
    // the connect has to fail.
    ConfigureLite(0, fData.Path() + "missing.db", "Missing");
    ConfigureLite(1, MusicFile("second.db"), "Second");
    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0};
    // The first entry picks the missing file; the empty second one stands for Cancel, which makes
    // the connect return null.
    TScriptedLoginForms forms(std::deque<TLoginEntry>{{.Row = 0, .User = {}, .Password = {}}, {}});
    int shown = 0;
    forms.OnShown = [&shown](TDBLoginForm& iForm) {
        // The form opens again on the connection that failed.
        if (++shown == 2) { EXPECT_EQ(iForm.ConnectionList()->currentRow(), 0); }
    };
    EXPECT_EQ(ConnectForDBProgram(Instance(), forms.Maker()), nullptr);
    EXPECT_EQ(forms.Shown, 2);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text, "Connection to database failed: File not found.");
    EXPECT_EQ(prompts.Messages[0].Type, TPromptType::Error);
}

TEST_F(DBLoginTest, NoConnectionOrAFailedDirectConnectEndsTheProgram) {
    {
        // The sole connection is switched off, so the program finds nothing to connect to and says
        // so instead of showing an empty form.
        ConfigureLite(0, MusicFile("music.db"), "Off", false);
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {0};
        TScriptedLoginForms forms(std::deque<TLoginEntry>{});
        EXPECT_EQ(ConnectForDBProgram(Instance(), forms.Maker()), nullptr);
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text, "No KorvandiDB connections found.");
    }
    // The instance and the collected configuration both go, so that the second half starts with
    // "Newer" as its one connection and not with leftovers of "Off".
    ReleaseInstance();
    fConfig.clear();
    // A schema of a newer version is refused with the connection's own message.
    ConfigureLite(0, MusicFile("newer.db", "UPDATE config SET value='19' WHERE name='schemaversion'"),
                  "Newer");
    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0};
    // With a single connection there is no form to return to, so after the message the failure
    // ends in null at once.
    TScriptedLoginForms forms(std::deque<TLoginEntry>{});
    EXPECT_EQ(ConnectForDBProgram(Instance(), forms.Maker()), nullptr);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text,
              "Connection to database failed: Invalid schema version (found 19, need 18). Please upgrade the "
              "Korvandi software on this computer.");
}

TEST_F(DBLoginTest, AServerRequiringAManagementLoginConnectsWithTheUsersLogin) {
    TPostgresCluster& cluster = TPostgresCluster::Shared();
    ASSERT_TRUE(cluster.Running()) << "the PostgreSQL cluster did not start";
    // The counter gives repeated runs within one process their own database: dbmain1, then
    // dbmain2. The DROP below covers a name left over from an earlier process.
    static int counter = 0;
    const std::string name = "dbmain" + std::to_string(++counter);
    cluster.Connect()->CreateStatement()->Execute("DROP DATABASE IF EXISTS " + name);
    cluster.Connect()->CreateStatement()->Execute("CREATE DATABASE " + name);
    {
        // The statement lives in its own block, so the test has let go of it before the program
        // connects to the same database.
        TRef<ISQLStatement> statement = cluster.Connect(name)->CreateStatement();
        statement->Execute(std::string(*FindDatabaseResource(kSchemaProResource)));
        // 18 is the version the program accepts, as the message in the test above shows; another
        // value would fail the connect before the login matters.
        statement->Execute("INSERT INTO config (name, value) VALUES ('schemaversion', '18')");
        statement->Execute(std::string("INSERT INTO config (name, value) VALUES ('dbid', '") +
                           kProgramDatabaseID + "')");
    }
    // The database ID repeats the dbid stored above. The configured user and password are
    // deliberately different from both scripted logins, so a success shows that the typed login
    // was used.
    ConfigureRaw("[Database0]\nType=KorvandiDBPro\nHost=" + cluster.Host() + "\nDatabase=" + name +
                 "\nUser=configured\nPassword=secret\nManagementLogin=on\nDatabaseID=" + kProgramDatabaseID +
                 "\nCustomCaption=Server\n");
    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0};
    // A user the server does not know, then the real one.
    TScriptedLoginForms forms(
        std::deque<TLoginEntry>{{.Row = 0, .User = "nobody", .Password = {}},
                                {.Row = 0, .User = "postgres", .Password = {}}});
    // Runs at both showings, so it also checks that the rejected "nobody" is not filled in again
    // the second time.
    forms.OnShown = [](TDBLoginForm& iForm) {
        // The configured login is not offered: the user types their own.
        EXPECT_TRUE(iForm.UserEdit()->isEnabled());
        EXPECT_EQ(iForm.UserEdit()->text().toStdString(), "");
        EXPECT_EQ(iForm.PasswordEdit()->text().toStdString(), "");
    };
    // Although this is the only connection, the form opens, because the management login has to
    // come from the user.
    const TRef<IKorvandiDB> db = ConnectForDBProgram(Instance(), forms.Maker());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetState(), dsConnected);
    EXPECT_NE(Supports<IKorvandiDBProPG>(db), nullptr);
    EXPECT_EQ(forms.Shown, 2);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    // Only the fixed beginning is compared, since the rest of the text is the reason given for the
    // refused login.
    EXPECT_TRUE(prompts.Messages[0].Text.starts_with("Connection to database failed: "))
        << prompts.Messages[0].Text;
    // Closes the server session here; PostgreSQL refuses to drop a database that still has
    // sessions.
    db->SetActive(false);
}

TEST_F(DBLoginTest, TheLoginFormLooksRight) {
    ConfigureLite(0, MusicFile("first.db"), "First");
    ConfigureRaw("[Database1]\nType=KorvandiDBPro\nHost=127.0.0.1\nDatabase=music\nUser=studio\nPassword=pw\n"
                 "DatabaseID=" +
                 std::string(kProgramDatabaseID) + "\nCustomCaption=Server\n");
    const std::vector<TRef<IKorvandiDB>> candidates = LoginCandidates(*Instance().GetDatabases());
    ASSERT_EQ(candidates.size(), 2u);
    // The form is built from the candidates without connecting, so no server has to listen at the
    // configured address.
    TDBLoginForm form(candidates);
    form.show();
    form.SetChosenIndex(1);
    // A server without the management login shows its configured login.
    EXPECT_TRUE(form.UserEdit()->isEnabled());
    EXPECT_EQ(form.GetUser(), "studio");
    EXPECT_EQ(form.GetPassword(), "pw");
    EXPECT_EQ(LayoutProblems(form), std::vector<std::string>{});
    SaveScreenshot(form, "db_login_form");
    // Going back to the local connection must also empty the login, otherwise "studio" would be
    // passed on for a database that takes none.
    form.SetChosenIndex(0);
    EXPECT_FALSE(form.UserEdit()->isEnabled());
    EXPECT_EQ(form.GetUser(), "");
}

} // namespace
} // namespace korvandi::test
