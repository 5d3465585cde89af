#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "answer_modal.h"
#include "config_fixture.h"
#include "config_gui/default_directories_page.h"
#include "gui/menu_tree.h"
#include "config_gui/object_list_pages.h"
#include "config_gui/standard_actions_page.h"
#include "core/contracts/database_contracts.h"
#include "core/instance/database_list.h"
#include "core/instance/standard_action_list.h"
#include "core/object/factory.h"
#include "database/database_resources.h"
#include "gui/gui_categories.h"
#include "support/widget_check.h"

namespace korvandi::test {
namespace {

constexpr const char* kDatabaseID = "00112233445566778899AABBCCDDEEFF";

// A music database file of the compiled-in schema, with its version and id.
void CreateMusicDatabase(const std::string& iFile) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(iFile.c_str(), &db), SQLITE_OK);
    const std::string sql = std::string(*FindDatabaseResource(kSchemaLiteResource)) +
                            ";INSERT INTO config (name, value) VALUES ('schemaversion', '18');"
                            "INSERT INTO config (name, value) VALUES ('dbid', '" + kDatabaseID + "');";
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << text;
}

class ObjectListPagesTest : public ConfigFormFixture {
protected:
    template <class P> P* Page() {
        for (TBaseConfigPageForm* page : fForm->ModulePages())
            if (auto* found = dynamic_cast<P*>(page)) return found;
        return nullptr;
    }
    // Selects and focuses the row of the view.
    static void SelectRow(TBaseListTreeView& iView, int iRow) {
        iView.setCurrentIndex(iView.Model().index(iRow, 0));
        RunGuiUntilIdle();
    }
    // The entry of the local database "music.db" in the data folder.
    void WriteDatabaseEntry() {
        WriteConfig("database.ini", std::string("[Database0]\nType=KorvandiDBLite\nEnabled=on\n"
                                                "Filename=$DATAFOLDER/music.db\nDatabaseID=") +
                                        kDatabaseID + "\n");
    }
};

// The pages hang at their places in the configuration program's menu; the
// three live lists are the control panel's pages too.
TEST_F(ObjectListPagesTest, PagesAreReachableFromTheMenuAndTheControlPanelCategory) {
    OpenForm();
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"TDatabasesConfigPageForm", "Databases"},
        {"TRemotesConfigPageForm", "Remote Control"},
        {"TLogInterfacesConfigPageForm", "Logging"},
        {"TStandardActionsConfigPageForm", "Actions"},
        {"TScreenObjectsConfigPageForm", "GUI/Custom Screen Objects"},
        {"TSerialPortsConfigPageForm", "Miscellaneous/Serial Ports"},
        {"TPasswordsConfigPageForm", "Miscellaneous/Passwords"},
        {"TSystemLogConfigPageForm", "Miscellaneous/System Log"},
        {"TFeaturesConfigPageForm", "Miscellaneous/Runtime Features"},
        {"TAttributesConfigPageForm", "Miscellaneous/Attributes"},
        {"TRepositoryConfigPageForm", "Miscellaneous/File Repository"},
        {"TDefaultDirectoriesConfigPageForm", "Miscellaneous/Default Directories"},
    };
    for (const auto& [className, path] : paths) {
        SCOPED_TRACE(className);
        const QStringList parts = QString::fromStdString(path).split('/');
        QTreeWidgetItem* node = nullptr;
        for (const QString& part : parts) {
            QTreeWidgetItem* next = nullptr;
            const int count = node ? node->childCount() : fForm->Menu()->topLevelItemCount();
            for (int i = 0; i < count && !next; ++i) {
                QTreeWidgetItem* child = node ? node->child(i) : fForm->Menu()->topLevelItem(i);
                if (child->text(0) == part) next = child;
            }
            node = next;
            ASSERT_NE(node, nullptr) << part.toStdString();
        }
        fForm->Menu()->setCurrentItem(node);
        EXPECT_EQ(fForm->PageStack()->currentWidget()->objectName().toStdString(), "ts" + className);
    }

    std::vector<std::string> runtime;
    for (const TRef<IFactoryClass>& page : fInstance->GetFactory()->GetClasses(kRuntimeConfigPageCategory))
        runtime.push_back(page->GetClassID());
    for (const char* name : {"TDatabasesConfigPageForm", "TRemotesConfigPageForm", "TLogInterfacesConfigPageForm"})
        EXPECT_NE(std::find(runtime.begin(), runtime.end(), name), runtime.end()) << name;
    EXPECT_EQ(std::find(runtime.begin(), runtime.end(), "TStandardActionsConfigPageForm"), runtime.end());
}

// "Test" connects a copy of the entry: the OK comes only after a real
// connect, a failure is shown, and the entry (even one the running program
// uses) keeps its connection either way.
TEST_F(ObjectListPagesTest, TestConnectsACopyAndNeverTouchesTheEntry) {
    const std::string file = fData.File("music.db");
    CreateMusicDatabase(file);
    WriteDatabaseEntry();
    fInstance = MakeInstance();
    const TRef<IDatabase> entry = fInstance->GetDatabases()->GetItem(0);
    ASSERT_TRUE(entry);
    entry->SetActiveSync();

    TFormPtr<TDatabasesConfigPageForm> page(
        new TDatabasesConfigPageForm(TDatabasesConfigPageForm::Class, nullptr, fInstance, true));
    EXPECT_FALSE(page->TestAction()->isEnabled()) << "no selection";
    SelectRow(*page->View(), 0);
    ASSERT_TRUE(page->TestAction()->isEnabled());

    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0, 0};
    page->TestAction()->trigger();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text, kDatabaseConnectionOK);
    EXPECT_TRUE(entry->GetActive());
    EXPECT_EQ(entry->GetState(), dsConnected);

    // The same entry on a file that went away: the copy fails, the entry stays.
    ASSERT_TRUE(std::filesystem::remove(file));
    page->TestAction()->trigger();
    ASSERT_EQ(prompts.Messages.size(), 2u);
    EXPECT_EQ(prompts.Messages[1].Type, TPromptType::Error);
    EXPECT_EQ(prompts.Messages[1].Text, "File not found.");
    EXPECT_TRUE(entry->GetActive());
    EXPECT_EQ(entry->GetState(), dsConnected);
    entry->SetActive(false);
    page.reset();
    RunGuiUntilIdle();
}

// The list pages write their lists where they read them; the screen object
// list is the page's own, from and to "screenobjects", keeping sections of
// classes this program does not have.
TEST_F(ObjectListPagesTest, ListsRoundTripThroughTheirCategories) {
    WriteDatabaseEntry();
    WriteConfig("screenobjects.ini", "[ScreenObject0]\nType=TMissingClockForm\nEnabled=on\nColor=#102030\n");
    const TIniFile databaseBefore = ParseIni(fData.Read("config/database.ini"));
    const TIniFile screenBefore = ParseIni(fData.Read("config/screenobjects.ini"));
    OpenForm();
    auto* databases = Page<TDatabasesConfigPageForm>();
    ASSERT_NE(databases, nullptr);
    EXPECT_EQ(databases->View()->Model().rowCount(), 1);
    fForm->Save();
    EXPECT_EQ(SavedFile("screenobjects.ini"), screenBefore);
    TIniFile database = ParseIni(fData.Read("config/database.ini"));
    // The database writes its full settings; those it was given stay as they were.
    for (const auto& [key, value] : databaseBefore.at("Database0"))
        EXPECT_EQ(database["Database0"][key], value) << key;
}

// A standard list whose file did not load is shown read-only with the error
// and its file is left as it was; the others are written on Save.
TEST_F(ObjectListPagesTest, AnUnreadableActionListIsShownReadOnlyAndNotWrittenBack) {
    const std::string broken = "<ActionList><Action Class=\"";
    WriteConfig("OnAirActions.kva", broken);
    OpenForm();
    auto* page = Page<TStandardActionsConfigPageForm>();
    ASSERT_NE(page, nullptr);
    QComboBox* lists = page->ActionListCombo();
    ASSERT_EQ(lists->count(), 8);
    EXPECT_EQ(lists->itemText(0), "Action Menu");
    EXPECT_EQ(lists->itemText(3), "When playlist runs empty during automation");
    EXPECT_EQ(lists->itemText(7), "When PFL output is stopped");
    EXPECT_TRUE(page->LoadErrorLabel()->isHidden());
    EXPECT_TRUE(page->AddAction()->isEnabled());

    lists->setCurrentIndex(salOnAir);
    EXPECT_EQ(page->GetActionList(), page->StandardList(salOnAir));
    EXPECT_FALSE(page->LoadError(salOnAir).empty());
    EXPECT_FALSE(page->LoadErrorLabel()->isHidden());
    EXPECT_TRUE(page->LoadErrorLabel()->text().startsWith(QString::fromStdString(page->LoadError(salOnAir))));
    EXPECT_TRUE(page->ActionListView()->GetReadOnly());
    EXPECT_FALSE(page->AddAction()->isEnabled());
    EXPECT_FALSE(page->LoadAction()->isEnabled());

    lists->setCurrentIndex(salOffAir);
    EXPECT_FALSE(page->ActionListView()->GetReadOnly());
    EXPECT_TRUE(page->AddAction()->isEnabled());

    // An edited list is written; an untouched one without a file stays without one.
    ASSERT_FALSE(page->FactoryClasses().empty());
    page->StandardList(salOffAir)->Add(page->FactoryClasses().front()->CreateInstance(fInstance));
    fForm->Save();
    EXPECT_EQ(fData.Read("config/OnAirActions.kva"), broken);
    EXPECT_TRUE(std::filesystem::exists(fData.Path() + "config/OffAirActions.kva"));
    EXPECT_EQ(LoadStandardActionList(*fInstance, salOffAir)->GetCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(fData.Path() + "config/MenuActions.kva"));
}

// Every page of this family inside the configuration window, laid out
// without faults (screenshots under Xvfb).
TEST_F(ObjectListPagesTest, PagesLookRightInTheWindow) {
    WriteConfig("serial.ini", "[COM1]\nBaudRate=19200\n");
    WriteConfig("gui.ini", "[Attributes]\nMood=happy;sad\nTempo=slow;fast\n");
    WriteConfig("MenuActions.kva", "<ActionList>");
    WriteConfig("Korvandi.ini", "[Repository]\nHookOpener=/srv/audio/jingles/opener.wav\n");
    WriteDatabaseEntry();
    OpenForm();
    fForm->resize(900, 600);
    fForm->show();
    RunGuiUntilIdle();
    const std::set<std::string> ours = {
        "TDatabasesConfigPageForm",   "TRemotesConfigPageForm",         "TLogInterfacesConfigPageForm",
        "TStandardActionsConfigPageForm", "TScreenObjectsConfigPageForm", "TSerialPortsConfigPageForm",
        "TPasswordsConfigPageForm",   "TSystemLogConfigPageForm",       "TFeaturesConfigPageForm",
        "TAttributesConfigPageForm",  "TRepositoryConfigPageForm",      "TDefaultDirectoriesConfigPageForm"};
    for (TBaseConfigPageForm* page : fForm->ModulePages()) {
        const std::string name = page->FormClass().GetClassName();
        if (!ours.contains(name)) continue;
        SCOPED_TRACE(name);
        // Chosen through its menu node, as the user does.
        const int index = fForm->PageStack()->indexOf(page->parentWidget());
        for (QTreeWidgetItemIterator node(fForm->Menu()); *node; ++node)
            if (MenuPageIndex(**node) == index) fForm->Menu()->setCurrentItem(*node);
        ASSERT_EQ(fForm->PageStack()->currentIndex(), index);
        if (auto* directories = dynamic_cast<TDefaultDirectoriesConfigPageForm*>(page))
            directories->Tree()->setCurrentItem(directories->Tree()->topLevelItem(8), 1);
        RunGuiUntilIdle();
        EXPECT_EQ(LayoutProblems(*page), std::vector<std::string>{});
        SaveScreenshot(*fForm, "config_page_" + name);
    }
}

} // namespace
} // namespace korvandi::test
