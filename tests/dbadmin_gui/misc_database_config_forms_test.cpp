// The setup pages of the folder and iTunes library connections, offscreen, on
// real connection objects: the page each gets, load, choose and save, and a
// connection made from what was saved.

#include <gtest/gtest.h>

#include <QTabBar>

#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "config_gui/action_config_forms.h"
#include "core/instance/placeholders.h"
#include "database/foreign/foreign_sql_databases.h"
#include "database/foreign/itunes_database.h"
#include "database/foreign/playlist_database.h"
#include "database/music_db_fixture.h"
#include "dbadmin/gui/misc_database_config_forms.h"
#include "gui/window_helpers.h"
#include "support/gui_idle.h"
#include "support/scripted_prompts.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Opens the page that the form lookup picks for a foreign database connection, works its widgets
// and checks what Apply writes back to the same object. A test creates the connection, hands it to
// Open, which checks the class that was picked, and casts the result to the page's own type.
// fPrompts answers the file and folder choosers and records their requests. Connections tried
// through ConnectError are collected in fConnected, so that the destructor can close them while
// the base fixture still has its instance.
class MiscDatabaseConfigFormsTest : public MusicDBFixture {
protected:
    ~MiscDatabaseConfigFormsTest() override {
        // A connection can be in the list twice, or be there although its connect failed; both are
        // switched off all the same.
        for (const TRef<IDatabase>& database : fConnected)
            database->SetActive(false);
        // The references go before the deferred deletions run and before the base class is torn
        // down.
        fConnected.clear();
        // The pages freed later hold the instance.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <class TForm> TFormPtr<TBaseConfigForm> Open(const TRef<IInterface>& iDatabase, const char* iClassID) {
        // Uses the lookup and not a named form class, so a connection that gets the wrong page
        // fails here.
        TRef<IConfigFormAdapter> dialogClass = FindConfigForm(fInstance, iDatabase);
        EXPECT_TRUE(dialogClass);
        // An EXPECT does not stop the function, so an empty pointer is returned before the null
        // class is used. Callers assert on the result.
        if (!dialogClass) return {};
        EXPECT_EQ(dialogClass->GetClassID(), iClassID);
        // Made as an embedded page and then turned into a window of its own, so that it can be
        // shown without a parent.
        TFormPtr<TBaseConfigForm> form(dialogClass->CreateEmbedded(nullptr, fInstance, iDatabase, nullptr));
        form->SetEmbedded(false);
        // Only records a mismatch; the callers' cast to a reference then throws and ends the test.
        EXPECT_TRUE(dynamic_cast<TForm*>(form.get()));
        return form;
    }
    void Look(QWidget& iWindow, const std::string& iName) {
        iWindow.show();
        // Layout and painting happen in the event loop, so the picture and the check wait until it
        // is idle.
        RunGuiUntilIdle();
        // Taken before the layout check, so a page that fails it has its picture too.
        SaveScreenshot(iWindow, iName);
        EXPECT_EQ(LayoutProblems(iWindow), std::vector<std::string>()) << iName;
    }
    // Turns success and failure into a text, so that both are tested with the same comparison.
    std::string ConnectError(IDatabase& iDatabase) {
        // Recorded before the attempt, so a connect that throws is cleaned up as well.
        fConnected.push_back(TRef<IDatabase>(&iDatabase));
        try {
            iDatabase.SetActiveSync();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "connected";
    }

    TScriptedPrompts fPrompts;
    std::vector<TRef<IDatabase>> fConnected;
};

// One connection goes through three states here: saved without a folder, with a folder chosen on
// the page, and with all options changed.
TEST_F(MiscDatabaseConfigFormsTest, TheFolderPageEditsTheFolderAndItsOptions) {
    const std::string folder = fData.File("music");
    // The folder has to exist, because the connection really opens it at the end.
    std::filesystem::create_directories(folder);
    TRef<TOnTheFlyDatabase> database = CreateObject<TOnTheFlyDatabase>(fInstance);
    database->SetCustomCaption("Archive");
    // Switched off so that the two check boxes start out different and a page that mixes them up
    // is noticed.
    database->SetAutoRescan(false);
    TFormPtr<TBaseConfigForm> form = Open<TOnTheFlyDatabaseConfigForm>(TRef<IInterface>(static_cast<IDatabase*>(database.Get())),
                                                                       "TOnTheFlyDatabaseConfigForm");
    // Needed before the pointer is dereferenced, since Open returns an empty one when no page was
    // found.
    ASSERT_TRUE(form);
    auto& page = dynamic_cast<TOnTheFlyDatabaseConfigForm&>(*form);
    EXPECT_EQ(page.Pages()->tabText(0), "Settings");
    EXPECT_EQ(page.Pages()->tabText(1), "Advanced");
    EXPECT_EQ(page.Pages()->currentIndex(), 0);
    EXPECT_EQ(page.DirectoryEdit()->text(), "");
    EXPECT_TRUE(page.CachedCheck()->isChecked());
    EXPECT_FALSE(page.AutoRescanCheck()->isChecked());
    EXPECT_EQ(page.CaptionEdit()->text(), "Archive");

    // Saving without a folder: the connection says so when it connects.
    page.Apply();
    EXPECT_EQ(ConnectError(*database), "Directory not set.");

    // "..." chooses a folder; a cancelled chooser keeps the box.
    fPrompts.OpenAnswers = {{folder}, {}};
    page.ChooseButton()->click();
    ASSERT_EQ(fPrompts.FileRequests.size(), 1u);
    EXPECT_TRUE(fPrompts.FileRequests[0].Folder);
    EXPECT_EQ(fPrompts.FileRequests[0].Title, "Select folder");
    EXPECT_EQ(page.DirectoryEdit()->text().toStdString(), folder);
    page.ChooseButton()->click();
    // The second chooser starts in the folder picked by the first, before anything has been
    // applied: it goes by the box and not by the connection.
    EXPECT_EQ(fPrompts.FileRequests[1].InitialFolder, folder);
    EXPECT_EQ(page.DirectoryEdit()->text().toStdString(), folder);
    Look(page, "on_the_fly_database_page");

    // Each option is set to the opposite of what the page showed, so a value that Apply does not
    // write would be noticed.
    page.CachedCheck()->setChecked(false);
    page.AutoRescanCheck()->setChecked(true);
    page.CaptionEdit()->setText("");
    page.Apply();
    EXPECT_EQ(database->GetDirectory(), folder);
    EXPECT_FALSE(database->GetCached());
    EXPECT_TRUE(database->GetAutoRescan());
    EXPECT_EQ(database->GetCustomCaption(), "");
    // With an empty custom caption the connection makes its own from the folder, so clearing the
    // box brings back the automatic one.
    EXPECT_EQ(database->GetCaption(), folder + " (on the fly)");
    // The object that was refused above connects now, so the earlier failure left nothing behind
    // that blocks it.
    EXPECT_EQ(ConnectError(*database), "connected");
}

TEST_F(MiscDatabaseConfigFormsTest, TheITunesPageEditsTheLibraryAndShowsWhatThePatternResolvesTo) {
    TRef<TiTunesDatabase> database = CreateObject<TiTunesDatabase>(fInstance);
    // Only a name; no library is written there, as the page just has to show it and start its
    // chooser from it.
    database->SetMusicLibrary(fData.File("none.xml"));
    database->SetSubstPathFrom("C:/Users/dj/Music");
    TFormPtr<TBaseConfigForm> form = Open<TiTunesDatabaseConfigForm>(TRef<IInterface>(static_cast<IDatabase*>(database.Get())),
                                                                     "TiTunesDatabaseConfigForm");
    ASSERT_TRUE(form);
    auto& page = dynamic_cast<TiTunesDatabaseConfigForm&>(*form);
    EXPECT_EQ(page.Pages()->tabText(0), "Settings");
    EXPECT_EQ(page.LibraryEdit()->text().toStdString(), fData.File("none.xml"));
    EXPECT_EQ(page.SubstFromEdit()->text(), "C:/Users/dj/Music");
    // The test sets no pattern, so this is the one a new connection starts with.
    EXPECT_EQ(page.PatternEdit()->text(), "Korvandi-%Y-%M-%D-%h");
    // The sample follows the pattern as it is typed, on the instance's clock.
    const std::string sample = page.SampleLabel()->text().toStdString();
    // The expected text comes from the same function at the instance's own time, so no fixed date
    // is needed here. Reading the system's clock instead could give another hour.
    EXPECT_EQ(sample, ExpandVariables("Korvandi-%Y-%M-%D-%h", *fInstance, nullptr, fInstance->FakeNow(), 0, {}));
    // Guards against both sides being left unexpanded, which the comparison above would accept.
    EXPECT_EQ(sample.find('%'), std::string::npos);
    // rfind with position 0 can only match at the very start, so this tests the beginning of the
    // text.
    EXPECT_EQ(sample.rfind("Korvandi-", 0), 0u);
    page.PatternEdit()->setText("Hour %h");
    EXPECT_EQ(page.SampleLabel()->text().toStdString(),
              ExpandVariables("Hour %h", *fInstance, nullptr, fInstance->FakeNow(), 0, {}));
    // Without variables the text stands for itself, so the sample equals the pattern.
    page.PatternEdit()->setText("plain");
    EXPECT_EQ(page.SampleLabel()->text(), "plain");
    // Put back because Apply saves whatever the box holds, and the pattern is compared after it.
    page.PatternEdit()->setText("Korvandi-%Y-%M-%D-%h");

    // "..." starts at the current name and offers XML files.
    const std::string library = fData.File("iTunes Music Library.xml");
    fPrompts.OpenAnswers = {{library}};
    page.ChooseButton()->click();
    ASSERT_EQ(fPrompts.FileRequests.size(), 1u);
    EXPECT_EQ(fPrompts.FileRequests[0].Title, "Select File");
    // The chooser gets the name in the box, not just its folder.
    EXPECT_EQ(fPrompts.FileRequests[0].FileName, fData.File("none.xml"));
    EXPECT_EQ(fPrompts.FileRequests[0].Filter, "XML Files (*.xml)|*.xml|All Files|*");
    EXPECT_EQ(page.LibraryEdit()->text().toStdString(), library);
    page.SubstToEdit()->setText("/srv/music");
    Look(page, "itunes_database_page");
    page.Apply();
    EXPECT_EQ(database->GetMusicLibrary(), library);
    EXPECT_EQ(database->GetSubstPathFrom(), "C:/Users/dj/Music");
    EXPECT_EQ(database->GetSubstPathTo(), "/srv/music");
    EXPECT_EQ(database->GetPlaylistPattern(), "Korvandi-%Y-%M-%D-%h");
    // A library file that is not there cannot be read.
    EXPECT_EQ(ConnectError(*database), "iTunes: No Tracks node found.");
}

// The general SQL page is opened twice on one connection, with a known and an unknown protocol,
// before the page with the extra base folder gets its turn.
TEST_F(MiscDatabaseConfigFormsTest, TheSQLPagesOfferTheDriversProtocolsAndEditTheLogin) {
    TRef<TSAM4Database> sam = CreateObject<TSAM4Database>(fInstance);
    sam->SetProtocol("mariadb");
    sam->SetHost("studio-db");
    sam->SetDatabase("samdb");
    sam->SetUser("dj");
    sam->SetPassword("secret");
    {
        // The inner block frees this page before the next one is opened on the same connection.
        TFormPtr<TBaseConfigForm> form = Open<TBaseConfigurableZeosDatabaseConfigForm>(
            TRef<IInterface>(static_cast<IDatabase*>(sam.Get())), "TBaseConfigurableZeosDatabaseConfigForm");
        ASSERT_TRUE(form);
        auto& page = dynamic_cast<TBaseConfigurableZeosDatabaseConfigForm&>(*form);
        EXPECT_EQ(page.Pages()->tabText(0), "Database Connection");
        QStringList offered;
        for (int i = 0; i < page.ProtocolCombo()->count(); ++i) offered << page.ProtocolCombo()->itemText(i);
        QStringList expected;
        // The expected list is built driver by driver with each one's protocols in order, so the
        // box has to keep that order and not sort.
        for (const TSQLDriverInfo& driver : SQLDrivers())
            for (const std::string& protocol : driver.Protocols) expected << QString::fromStdString(protocol);
        EXPECT_EQ(offered, expected);
        // A literal entry, because two empty lists would also be equal.
        EXPECT_TRUE(offered.contains("mysql"));
        EXPECT_EQ(page.ProtocolCombo()->currentText(), "mariadb");
        EXPECT_EQ(page.HostEdit()->text(), "studio-db");
        EXPECT_EQ(page.DatabaseEdit()->text(), "samdb");
        EXPECT_EQ(page.UserEdit()->text(), "dj");
        EXPECT_EQ(page.PasswordEdit()->text(), "secret");
        EXPECT_EQ(page.PasswordEdit()->echoMode(), QLineEdit::Password);
        Look(page, "sam4_database_page");
        page.ProtocolCombo()->setCurrentIndex(page.ProtocolCombo()->findText("mysql"));
        page.HostEdit()->setText(" 127.0.0.1 ");
        // An emptied password has to be written as empty and not taken to mean that the old one
        // stays.
        page.PasswordEdit()->setText("");
        page.Apply();
        EXPECT_EQ(sam->GetProtocol(), "mysql");
        EXPECT_EQ(sam->GetHost(), "127.0.0.1");
        // Not touched on the page, so Apply has to write back the name it loaded.
        EXPECT_EQ(sam->GetDatabase(), "samdb");
        EXPECT_EQ(sam->GetPassword(), "");
    }
    {
        // A stored protocol no driver serves is shown and kept, not replaced by the first one.
        sam->SetProtocol("postgresql-9");
        TFormPtr<TBaseConfigForm> form = Open<TBaseConfigurableZeosDatabaseConfigForm>(
            TRef<IInterface>(static_cast<IDatabase*>(sam.Get())), "TBaseConfigurableZeosDatabaseConfigForm");
        ASSERT_TRUE(form);
        auto& page = dynamic_cast<TBaseConfigurableZeosDatabaseConfigForm&>(*form);
        EXPECT_EQ(page.ProtocolCombo()->currentText(), "postgresql-9");
        // Nothing is changed before this, so opening a page and saving it must leave the protocol
        // as it was.
        page.Apply();
        EXPECT_EQ(sam->GetProtocol(), "postgresql-9");
    }

    // eldoDB's page wins, with its base folder besides the login.
    TRef<TEldoDBDatabase> eldo = CreateObject<TEldoDBDatabase>(fInstance);
    eldo->SetProtocol("mysql");
    eldo->SetBaseDir("/srv/eldo");
    TFormPtr<TBaseConfigForm> form = Open<TEldoDBDatabaseConfigForm>(
        TRef<IInterface>(static_cast<IDatabase*>(eldo.Get())), "TEldoDBDatabaseConfigForm");
    ASSERT_TRUE(form);
    auto& page = dynamic_cast<TEldoDBDatabaseConfigForm&>(*form);
    EXPECT_EQ(page.Pages()->tabText(0), "Database Connection");
    EXPECT_EQ(page.Pages()->tabText(1), "Settings");
    // It opens on its connection page with every tab of its strip in view.
    Look(page, "eldodb_database_page_opened");
    EXPECT_EQ(page.Pages()->currentIndex(), 0);
    const QTabBar& tabs = *page.Pages()->tabBar();
    // The last tab may end on the strip's last pixel column: in a strip 200 wide that is 199.
    EXPECT_LE(tabs.tabRect(tabs.count() - 1).right(), tabs.width() - 1);
    EXPECT_GE(tabs.width(), tabs.sizeHint().width());
    EXPECT_EQ(page.BaseDirEdit()->text(), "/srv/eldo");
    EXPECT_EQ(page.ProtocolCombo()->currentText(), "mysql");
    const std::string base = fData.File("eldo");
    // This folder is not created; only its name has to reach the box and the connection.
    fPrompts.OpenAnswers = {{base}};
    page.ChooseButton()->click();
    ASSERT_EQ(fPrompts.FileRequests.size(), 1u);
    EXPECT_EQ(fPrompts.FileRequests[0].Title, "Base Directory");
    EXPECT_TRUE(fPrompts.FileRequests[0].Folder);
    EXPECT_EQ(fPrompts.FileRequests[0].InitialFolder, "/srv/eldo");
    page.UserEdit()->setText("eldo");
    // Look sees only the page in front, so the second tab is brought forward for its own layout
    // check.
    page.Pages()->setCurrentIndex(1);
    Look(page, "eldodb_database_page");
    // The user name was typed on the first tab and the folder chosen on the second, so one Apply
    // has to save both whichever tab is in front.
    page.Apply();
    EXPECT_EQ(eldo->GetBaseDir(), base);
    EXPECT_EQ(eldo->GetUser(), "eldo");
    EXPECT_EQ(eldo->GetProtocol(), "mysql");
}

} // namespace
