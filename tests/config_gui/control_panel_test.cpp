/*
 * Drives the control panel, which edits a running instance, through its menu, pages and three
 * buttons. MakePanel creates the instance on first use, registers extra pages and builds the
 * panel; tests then change widgets through Page, press a button and look at the live objects, the
 * call log gCalls and Korvandi.ini. OK applies the pages and closes, Save Configuration asks and
 * then applies and saves page by page before it flushes, and Cancel does neither. The file can be
 * read in two ways: MainOnDisk looks while the instance lives, Saved drops the panel and ends the
 * instance first.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <filesystem>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "recording_page.h"
#include "config_gui/runtime_settings_pages.h"
#include "core/config/configuration.h"
#include "core/instance/file_manager.h"
#include "core/object/factory.h"
#include "gui/control_panel.h"
#include "gui/menu_tree.h"
#include "platform/exception.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Its first component names the settings page's node, nested under "Miscellaneous".
const TRecordingPage::TClass kNestedPage("TNestedPage", "Settings\\Extra");
// Fails in Apply, so its Save never runs and no later page gets a call.
const TRecordingPage::TClass kFailingPage("TFailingPage", "Broken", TPageFailure::Apply, "Device busy");
const TRecordingPage::TClass kLastPage("TLastPage", "Last");

class ControlPanelTest : public ConfigFormFixture {
protected:
    ControlPanelTest() { gCalls.clear(); }
    // Destroys the panel while the instance is still there, then lets pending GUI work run before
    // the base fixture is torn down.
    ~ControlPanelTest() override {
        fPanel.reset();
        RunGuiUntilIdle();
    }
    // Reuses the instance a test already has, and with it the pages registered earlier. A second
    // call without arguments therefore still shows the extra pages of the first; passing them
    // again would register them a second time.
    void MakePanel(std::initializer_list<const TRecordingPage::TClass*> iExtraPages = {}) {
        if (!fInstance) fInstance = MakeInstance();
        for (const TRecordingPage::TClass* page : iExtraPages)
            fInstance->GetFactory()->RegisterClass(kRuntimeConfigPageCategory, page->GetFactoryClass(), 0);
        fPanel = std::make_unique<TControlPanelForm>(nullptr, fInstance);
    }
    // Finds the page by its dynamic type and returns the first match. A missing page throws, so
    // the test fails there instead of working on a null page.
    template <class P> P& Page() {
        for (TBaseConfigPageForm* page : fPanel->Pages())
            if (auto* found = dynamic_cast<P*>(page)) return *found;
        throw Exception("page not shown");
    }
    // Searches the whole tree, nested nodes included, and returns the first one with this caption,
    // or null.
    QTreeWidgetItem* Node(const QString& iCaption) {
        for (QTreeWidgetItemIterator it(fPanel->Menu()); *it; ++it)
            if ((*it)->text(0) == iCaption) return *it;
        return nullptr;
    }
    // The file once the control panel is gone and the instance released.
    TIniFile Saved(const std::string& iFile) {
        // Leaves fPanel null, so widgets have to be checked before the call.
        fPanel.reset();
        RunGuiUntilIdle();
        return SavedFile(iFile);
    }
    // The main configuration file as it stands on disk now.
    TIniFile MainOnDisk() {
        // A file not written yet counts as empty, so callers can test for a section without a
        // special case.
        const std::string path = fData.Path() + "config/Korvandi.ini";
        return std::filesystem::exists(path) ? ParseIni(fData.Read("config/Korvandi.ini")) : TIniFile();
    }

    std::unique_ptr<TControlPanelForm> fPanel;
};

} // namespace

// The runtime pages hang in the menu by their paths, each a page of the
// running program; a path whose first component names a nested node
// attaches beneath it.
TEST_F(ControlPanelTest, RuntimePagesHangInTheMenu) {
    MakePanel({&kNestedPage});
    EXPECT_EQ(fPanel->windowTitle(), "Control Panel");
    EXPECT_EQ(fPanel->Pages().size(), fInstance->GetFactory()->GetClasses(kRuntimeConfigPageCategory).size());
    for (TBaseConfigPageForm* page : fPanel->Pages())
        EXPECT_TRUE(page->Runtime());
    const struct {
        const char* Caption;
        const char* Parent;
    } nodes[] = {{"File Import", "Miscellaneous"},
                 {"File Management", "Miscellaneous"},
                 {"Settings", "Miscellaneous"},
                 {"Options", "Miscellaneous"},
                 {"Data Folders", "Advanced"},
                 {"Modules", nullptr},
                 {"Extra", "Settings"}};
    for (const auto& expected : nodes) {
        QTreeWidgetItem* node = Node(expected.Caption);
        ASSERT_NE(node, nullptr) << expected.Caption;
        // An index of 0 or more means the node opens a page; Settings must keep its own although
        // it also has the child Extra.
        EXPECT_GE(MenuPageIndex(*node), 0) << expected.Caption;
        if (expected.Parent) {
            ASSERT_NE(node->parent(), nullptr) << expected.Caption;
            EXPECT_EQ(node->parent()->text(0), expected.Parent) << expected.Caption;
        } else {
            EXPECT_EQ(node->parent(), nullptr) << expected.Caption;
        }
    }
    fPanel->Menu()->setCurrentItem(Node("Settings"));
    EXPECT_NE(fPanel->PageStack()->currentWidget()->findChild<TSettingsConfigPageForm*>(), nullptr);
}

// OK without changes gives the live objects the values they had (a 1.5 s
// fade stays 1500 ms) and writes nothing.
TEST_F(ControlPanelTest, OkWithoutChangesKeepsTheLiveValuesAndWritesNothing) {
    // The file and the edit hold the fade in milliseconds, the live object in seconds: 1500 here
    // becomes 1.5 from GetDefaultFadeDuration. A round trip through whole seconds would lose the
    // half second.
    WriteConfig("Korvandi.ini", "[Options]\nFadeOutDuration=1500\nEndMonDuration=12\nRecycleBinSize=40\n"
                                "[FileManagement]\nEnabled=off\nMemoryFileLimit=256\n");
    MakePanel();
    EXPECT_EQ(Page<TSettingsConfigPageForm>().FadeTimeEdit()->value(), 1500);
    // Taken before the click, since OK writes the pages' values back into the running program.
    const TGlobalOptions options = fInstance->GetOptions();
    const TFileImportOptions importOptions = fInstance->GetFactory()->GetFileImportOptions();
    fPanel->OkButton()->click();
    EXPECT_EQ(fPanel->result(), QDialog::Accepted);
    EXPECT_EQ(fInstance->GetDefaultFadeDuration(), 1.5);
    EXPECT_EQ(fInstance->GetEndMonDuration(), 12);
    EXPECT_EQ(fInstance->GetRecycleBin()->GetMaxSize(), 40);
    EXPECT_FALSE(fInstance->GetFileManager()->GetEnabled());
    EXPECT_EQ(fInstance->GetFileManager()->GetMemoryFileLimit(), 256);
    EXPECT_EQ(fInstance->GetOptions(), options);
    EXPECT_EQ(fInstance->GetFactory()->GetFileImportOptions(), importOptions);
    const TIniFile main = Saved("Korvandi.ini");
    // Whole sections are compared, so an added key would fail the test just as a changed value
    // would.
    EXPECT_EQ(main.at("Options"),
              (TIniSection{{"FadeOutDuration", "1500"}, {"EndMonDuration", "12"}, {"RecycleBinSize", "40"}}));
    EXPECT_EQ(main.at("FileManagement"), (TIniSection{{"Enabled", "off"}, {"MemoryFileLimit", "256"}}));
    EXPECT_FALSE(main.contains("FileImport"));
}

// OK pushes what the pages show into the running program, greyed groups
// included, and still writes nothing.
TEST_F(ControlPanelTest, OkChangesTheRunningProgramAtOnce) {
    MakePanel();
    auto& settings = Page<TSettingsConfigPageForm>();
    settings.FadeTimeEdit()->setValue(2500);
    settings.EndMonEdit()->setValue(30);
    settings.RecycleBinEdit()->setValue(7);
    auto& files = Page<TFileManagementConfigPageForm>();
    // Switching the manager off greys both groups, yet the limit and the option set below still
    // have to reach it on OK.
    files.EnabledBox()->setChecked(false);
    EXPECT_FALSE(files.SettingsGroup()->isEnabled());
    EXPECT_FALSE(files.OptionsGroup()->isEnabled());
    files.MemoryLimitEdit()->setValue(512);
    // Rows are addressed by enum value, so the list must keep the order of the enum; otherwise
    // this would tick a different option.
    files.OptionList()->item(fmoLockFiles)->setCheckState(Qt::Checked);
    auto& import = Page<TFileImportConfigPageForm>();
    import.KMDFolderEdit()->setText("/srv/kmd");
    import.OptionList()->item(fioImportArtwork)->setCheckState(Qt::Checked);
    import.ItemTypeBox()->setCurrentIndex(pitVoice);
    Page<TOptionsConfigPageForm>().OptionList()->item(goDebugMode)->setCheckState(Qt::Checked);

    fPanel->OkButton()->click();
    EXPECT_EQ(fInstance->GetDefaultFadeDuration(), 2.5);
    EXPECT_EQ(fInstance->GetEndMonDuration(), 30);
    EXPECT_EQ(fInstance->GetRecycleBin()->GetMaxSize(), 7);
    IFileManager& manager = *fInstance->GetFileManager();
    EXPECT_FALSE(manager.GetEnabled());
    EXPECT_EQ(manager.GetMemoryFileLimit(), 512);
    EXPECT_TRUE(manager.GetOptions().Contains(fmoLockFiles));
    IFactory& factory = *fInstance->GetFactory();
    EXPECT_EQ(factory.GetKMDFolder(), "/srv/kmd");
    EXPECT_TRUE(factory.GetFileImportOptions().Contains(fioImportArtwork));
    EXPECT_EQ(factory.GetDefaultItemType(), pitVoice);
    EXPECT_TRUE(fInstance->GetOptions().Contains(goDebugMode));
    // Saved ends the instance first, so this also covers a write at shutdown.
    EXPECT_FALSE(Saved("Korvandi.ini").contains("Options"));
}

// "Save Configuration" asks first; Cancel there applies and writes nothing.
// OK applies, saves and flushes at once, and the window stays open.
TEST_F(ControlPanelTest, SaveConfigurationAsksThenAppliesSavesAndFlushes) {
    MakePanel();
    TScriptedPrompts prompts;
    Page<TSettingsConfigPageForm>().FadeTimeEdit()->setValue(2500);
    // Answer 1 is the second button, Cancel.
    prompts.MessageAnswers = {1};
    fPanel->SaveButton()->click();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    const TMessagePrompt& asked = prompts.Messages[0];
    EXPECT_EQ(asked.Text, "Permanently save the current configuration?");
    EXPECT_EQ(asked.Caption, "Confirmation");
    EXPECT_EQ(asked.Type, TPromptType::Confirmation);
    EXPECT_EQ(asked.Buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(asked.CancelIndex, 1);
    EXPECT_EQ(asked.DefaultIndex, 1);
    // Still 5.0, the value in force without a configured FadeOutDuration: the 2500 in the edit was
    // not applied.
    EXPECT_EQ(fInstance->GetDefaultFadeDuration(), 5.0);
    EXPECT_FALSE(MainOnDisk().contains("Options"));

    prompts.MessageAnswers = {0};
    // The edit still holds 2500 from the cancelled attempt, so this click applies 2.5 s without
    // setting it again.
    fPanel->SaveButton()->click();
    EXPECT_EQ(fInstance->GetDefaultFadeDuration(), 2.5);
    EXPECT_EQ(fPanel->result(), 0);
    // Written before the instance ends.
    const TIniFile main = MainOnDisk();
    ASSERT_TRUE(main.contains("Options"));
    EXPECT_EQ(main.at("Options").at("FadeOutDuration"), "2500");
    EXPECT_EQ(main.at("FileManagement").at("Enabled"), "on");
    EXPECT_EQ(main.at("FileImport").at("DefaultItemType"), "Unknown");
}

// A page that fails ends the round there, with its message: OK still
// closes, Save Configuration flushes nothing.
TEST_F(ControlPanelTest, AFailingPageEndsTheRound) {
    MakePanel({&kNestedPage, &kFailingPage, &kLastPage});
    TScriptedPrompts prompts;
    // The first 0 confirms the question, the second answers the error message.
    prompts.MessageAnswers = {0, 0};
    fPanel->SaveButton()->click();
    // Apply and Save alternate page by page, so TNestedPage has already been saved when
    // TFailingPage fails; TLastPage gets no call.
    EXPECT_EQ(gCalls,
              (std::vector<std::string>{"TNestedPage.Apply", "TNestedPage.Save", "TFailingPage.Apply"}));
    ASSERT_EQ(prompts.Messages.size(), 2u);
    EXPECT_EQ(prompts.Messages[1].Text, "Device busy");
    // TNestedPage.Save ran, but its entry doesn't reach the disk, because the flush needs a
    // complete round.
    EXPECT_FALSE(MainOnDisk().contains("Pages"));

    gCalls.clear();
    // OK asks no question, so the error message is the only prompt to answer.
    prompts.MessageAnswers = {0};
    fPanel->OkButton()->click();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"TNestedPage.Apply", "TFailingPage.Apply"}));
    EXPECT_EQ(fPanel->result(), QDialog::Accepted);
}

// The first show selects the page that implements InitialPage; the default
// identifier selects none.
TEST_F(ControlPanelTest, InitialPageIsSelectedOnTheFirstShow) {
    static constexpr TInterfaceEntry kEntries[] = {InterfaceEntry<IMarkedPage>()};
    RegisterInterfaces(kEntries);
    MakePanel({&kLastPage});
    fPanel->show();
    RunGuiUntilIdle();
    EXPECT_TRUE(fPanel->Menu()->selectedItems().isEmpty());
    // The panel goes but the instance stays, with kLastPage still registered, so the next
    // MakePanel needs no argument.
    fPanel.reset();

    MakePanel();
    // Has to be set before show, since the selection happens on the first show.
    fPanel->InitialPage = IMarkedPage::IID;
    fPanel->show();
    RunGuiUntilIdle();
    QTreeWidgetItem* node = Node("Last");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(fPanel->Menu()->currentItem(), node);
    EXPECT_TRUE(node->isSelected());
    EXPECT_EQ(fPanel->PageStack()->currentIndex(), MenuPageIndex(*node));
    // Cancel closes without asking any page.
    fPanel->CancelButton()->click();
    EXPECT_EQ(fPanel->result(), QDialog::Rejected);
    EXPECT_TRUE(gCalls.empty());
}
