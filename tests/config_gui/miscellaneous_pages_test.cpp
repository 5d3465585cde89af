/*
 * Drives the smaller settings pages of the configuration window from stored file to widget and
 * back. A test typically seeds ini files in the data folder, opens the form, works the page's
 * widgets, calls Save and parses the written files again to compare whole sections or single keys.
 * The form and the data folder come from the fixture and are shared by all steps of a test, so
 * seeding has to come before the form is first opened. Prompts and file dialogs are answered from
 * lists that must be filled before the click that raises them.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "config_fixture.h"
#include "config_gui/default_directories_page.h"
#include "config_gui/miscellaneous_pages.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"

namespace korvandi::test {
namespace {

class MiscellaneousPagesTest : public ConfigFormFixture {
protected:
    // Opens the form on first use and then searches its module pages by dynamic type, so later
    // calls work on the same window and keep earlier edits. Files a page should load must be
    // written before the first call.
    template <class P> P* Page() {
        if (!fForm) OpenForm();
        for (TBaseConfigPageForm* page : fForm->ModulePages())
            if (auto* found = dynamic_cast<P*>(page)) return found;
        // ADD_FAILURE marks the test as failed without leaving the function; the fatal ASSERT
        // macros cannot be used here because they need a function returning void.
        ADD_FAILURE() << "page missing";
        return nullptr;
    }
    // A section that is not in the file comes back empty, so a comparison fails with a readable
    // difference instead of an exception from at(). A missing section and one without keys look
    // the same to the caller.
    TIniSection SavedSection(const std::string& iFile, const std::string& iSection) {
        // The parsed file is kept in a local because the iterator from find points into it.
        const TIniFile file = SavedFile(iFile);
        const auto found = file.find(iSection);
        return found == file.end() ? TIniSection{} : found->second;
    }
};

// Builds the section expected when each key is written with an empty value. Compared as a whole,
// it catches a key left out by Save as well as one too many.
TIniSection EmptyKeys(std::initializer_list<const char*> iKeys) {
    TIniSection section;
    for (const char* key : iKeys)
        section[key] = "";
    return section;
}

// A fresh data folder: every page shows its defaults and Save writes them,
// key by key.
TEST_F(MiscellaneousPagesTest, FreshDataFolderSavesTheDefaults) {
    // Nothing is edited between opening and saving, so what lands in the files is what the pages
    // show by default.
    OpenForm().Save();
    const TIniFile main = SavedFile("Korvandi.ini");
    EXPECT_EQ(main.at("EnabledFeatures"),
              (TIniSection{{"ExtraPFL", "on"},
                           {"Properties", "on"},
                           {"SaveToTag", "on"},
                           {"SaveToKMD", "on"},
                           {"SaveToDatabase", "on"},
                           {"Mixdown", "on"},
                           {"AttributeEditing", "on"},
                           {"DirectoryContextMenu", "off"},
                           {"RuntimePlaylistOptions", "on"},
                           {"RuntimePlayerOptions", "on"},
                           {"SaveDefaultDesktop", "on"}}));
    EXPECT_EQ(main.at("SystemLogFile"), (TIniSection{{"Filename", ""},
                                                     {"Info", "on"},
                                                     {"Error", "on"},
                                                     {"Warning", "on"},
                                                     {"Status", "on"},
                                                     {"Playlist", "on"},
                                                     {"Debug", "on"},
                                                     {"Unknown", "on"}}));
    EXPECT_EQ(main.at("Repository"), EmptyKeys({"HookOpener", "HookSweeper", "HookCloser"}));
    // Seventeen keys, the same number as the rows in the page's tree; a folder that was never
    // chosen still gets its key, with an empty value.
    EXPECT_EQ(ParseIni(fData.Read("config/defaultdirectories.ini")).at("DefaultDirectories"),
              EmptyKeys({"AddDirectoryBrowser", "AddPlaylistBrowser", "CartwallLoad", "CartwallSave",
                         "ExportDatabase", "ImportDatabase", "InsertFiles", "LoadHourTemplate", "OpenPlaylist",
                         "OpenDesktop", "RunScript", "SaveDesktop", "SaveHourTemplate", "SavePlaylist",
                         "SelectIcon", "SchedulerLoadList", "SchedulerSaveList"}));
    EXPECT_EQ(ParseIni(fData.Read("config/passwords.ini")).at("Passwords"),
              (TIniSection{{"Config", EncodeBase64Value("")}, {"Shutdown", EncodeBase64Value("")}}));
    const TIniFile gui = ParseIni(fData.Read("config/gui.ini"));
    // Attributes have no fixed keys, so without rows there is no section at all, unlike the pages
    // above, which write their keys even when empty.
    EXPECT_FALSE(gui.contains("Attributes"));
}

// Values set by hand come back unchanged, and keys the pages do not own stay.
TEST_F(MiscellaneousPagesTest, StoredValuesRoundTripKeyByKey) {
    // The seed names every key the pages write, since one left out would be added with its default
    // and break the whole-section comparison below. Future and the SystemLog section are the
    // foreign entries that must survive, and %Y has to come back unexpanded.
    const std::string main =
        "[EnabledFeatures]\nExtraPFL=off\nProperties=on\nSaveToTag=off\nSaveToKMD=on\nSaveToDatabase=on\n"
        "Mixdown=off\nAttributeEditing=on\nDirectoryContextMenu=on\nRuntimePlaylistOptions=on\n"
        "RuntimePlayerOptions=off\nSaveDefaultDesktop=on\nFuture=on\n"
        "[SystemLogFile]\nFilename=" + fData.Path() + "log/korvandi-%Y.log\nInfo=on\nError=on\nWarning=off\nStatus=on\n"
        "Playlist=off\nDebug=off\nUnknown=on\n"
        "[SystemLog]\nLimit=500\n"
        "[Repository]\nHookOpener=/audio/open.wav\nHookSweeper=\nHookCloser=/audio/close.wav\n";
    WriteConfig("Korvandi.ini", main);
    WriteConfig("gui.ini", "[Attributes]\nMood=happy;sad\nTempo=slow;medium;fast\n[Other]\nKeep=1\n");
    WriteConfig("defaultdirectories.ini", "[DefaultDirectories]\nOpenPlaylist=/srv/playlists\n"
                                          "SchedulerSaveList=/srv/events\n");
    // One password is stored encoded and the other plain, so a single load meets both forms.
    WriteConfig("passwords.ini", "[Passwords]\nConfig=" + EncodeBase64Value("geheim") + "\nShutdown=plain\n");
    OpenForm().Save();

    // The window writes its own sections into the main file too; these stay as they were.
    const TIniFile saved = SavedFile("Korvandi.ini");
    // Walks the seeded sections rather than the saved ones, so sections added by the window do not
    // count as differences.
    for (const auto& [section, keys] : ParseIni(main))
        EXPECT_EQ(saved.at(section), keys) << section;
    const TIniFile gui = ParseIni(fData.Read("config/gui.ini"));
    EXPECT_EQ(gui.at("Attributes"), (TIniSection{{"Mood", "happy;sad"}, {"Tempo", "slow;medium;fast"}}));
    // The attributes share gui.ini with other settings; rewriting their section must leave the
    // neighbouring one alone.
    EXPECT_EQ(gui.at("Other"), (TIniSection{{"Keep", "1"}}));
    const TIniSection folders = ParseIni(fData.Read("config/defaultdirectories.ini")).at("DefaultDirectories");
    // Two folders were stored and Save adds the other fifteen keys: 2 + 15 = 17.
    EXPECT_EQ(folders.size(), 17u);
    EXPECT_EQ(folders.at("OpenPlaylist"), "/srv/playlists");
    EXPECT_EQ(folders.at("SchedulerSaveList"), "/srv/events");
    // A plain stored password reads as itself and is written encoded.
    EXPECT_EQ(ParseIni(fData.Read("config/passwords.ini")).at("Passwords"),
              (TIniSection{{"Config", EncodeBase64Value("geheim")}, {"Shutdown", EncodeBase64Value("plain")}}));
}

// Edits on the pages reach exactly their keys.
TEST_F(MiscellaneousPagesTest, EditsAreSavedToTheirKeys) {
    WriteConfig("gui.ini", "[Attributes]\nMood=happy;sad\nTempo=slow;fast\n");
    WriteConfig("Korvandi.ini", "[Repository]\nHookOpener=/audio/open.wav\nHookSweeper=/audio/sweep.wav\n");
    TScriptedPrompts prompts;
    // Answers are used up in order: the first goes to the log page's browse button, the second to
    // the closer row of the repository. Swapping those two clicks would swap the saved paths.
    prompts.OpenAnswers = {{"/var/log/system.log"}, {"/audio/new-closer.wav"}};

    auto* features = Page<TFeaturesConfigPageForm>();
    // The list is addressed by feature constant, so its row order must follow the constants. Both
    // changes turn a default around (on to off, then off to on), which makes a lost edit visible.
    features->FeatureList()->item(kfExtraPFL)->setCheckState(Qt::Unchecked);
    features->FeatureList()->item(kfDirectoryContextMenu)->setCheckState(Qt::Checked);

    auto* log = Page<TSystemLogConfigPageForm>();
    log->BrowseButton()->click();
    EXPECT_EQ(prompts.FileRequests.back().Title, "Select File");
    EXPECT_EQ(prompts.FileRequests.back().Filter, "All Files|*.*");
    log->CategoryList()->item(lcDebug)->setCheckState(Qt::Unchecked);

    auto* attributes = Page<TAttributesConfigPageForm>();
    QTableWidget* table = attributes->Table();
    ASSERT_EQ(table->rowCount(), 2);
    // DeleteRow works on the current row, here Tempo in row 1. That leaves only Mood, so the row
    // appended by AddRow is row 1 again and takes the Genre texts.
    table->setCurrentCell(1, 0);
    attributes->DeleteRow();
    attributes->AddRow();
    table->item(1, 0)->setText("Genre");
    table->item(1, 1)->setText("Pop;Rock");

    auto* repository = Page<TRepositoryConfigPageForm>();
    EXPECT_EQ(repository->FileEdit(riHookSweeper)->text(), "/audio/sweep.wav");
    // Clearing a stored path must write the key with an empty value; were the key merely skipped,
    // the old opener would stay in the file.
    repository->FileEdit(riHookOpener)->clear();
    // The browse button is part of the cell widget in column 1, so it is looked up there as a
    // child.
    repository->Table()->cellWidget(riHookCloser, 1)->findChild<QToolButton*>()->click();
    EXPECT_EQ(prompts.FileRequests.back().Title, "Select File");

    auto* passwords = Page<TPasswordsConfigPageForm>();
    EXPECT_EQ(passwords->ConfigPasswordEdit()->echoMode(), QLineEdit::Password);
    passwords->ConfigPasswordEdit()->setText("s3cret");

    fForm->Save();
    const TIniFile main = SavedFile("Korvandi.ini");
    EXPECT_EQ(main.at("EnabledFeatures").at("ExtraPFL"), "off");
    EXPECT_EQ(main.at("EnabledFeatures").at("DirectoryContextMenu"), "on");
    EXPECT_EQ(main.at("SystemLogFile").at("Filename"), "/var/log/system.log");
    EXPECT_EQ(main.at("SystemLogFile").at("Debug"), "off");
    EXPECT_EQ(main.at("Repository"), (TIniSection{{"HookOpener", ""},
                                                  {"HookSweeper", "/audio/sweep.wav"},
                                                  {"HookCloser", "/audio/new-closer.wav"}}));
    // Tempo must be gone from the file, not just from the table: the section is replaced by the
    // current rows instead of being merged with the stored ones.
    EXPECT_EQ(ParseIni(fData.Read("config/gui.ini")).at("Attributes"),
              (TIniSection{{"Mood", "happy;sad"}, {"Genre", "Pop;Rock"}}));
    EXPECT_EQ(ParseIni(fData.Read("config/passwords.ini")).at("Passwords").at("Config"),
              EncodeBase64Value("s3cret"));
}

// Names that cannot be keys are refused when typed (the old name comes
// back) and stop Save when they got in otherwise.
TEST_F(MiscellaneousPagesTest, AttributeNamesThatCannotBeKeysAreRefused) {
    WriteConfig("gui.ini", "[Attributes]\nMood=happy;sad\nTempo=slow\n");
    auto* page = Page<TAttributesConfigPageForm>();
    QTableWidget* table = page->Table();
    TScriptedPrompts prompts;
    // The equals sign, semicolon, line break and outer blanks would not survive as part of an ini
    // key. Tempo is a valid name but is already taken by row 1, and the last entry is no name at
    // all.
    for (const char* bad : {"a=b", "a;b", "two\nlines", " Mood", "Mood ", "Tempo", ""}) {
        SCOPED_TRACE(bad);
        prompts.MessageAnswers = {0};
        table->item(0, 0)->setText(bad);
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Type, TPromptType::Error);
        EXPECT_EQ(table->item(0, 0)->text(), "Mood");
        // Cleared in every round so that the size check counts only the prompt raised by the
        // current name.
        prompts.Messages.clear();
    }
    prompts.MessageAnswers = {0};
    // Values are checked too: a semicolon is fine there, as it separates the entries, but a line
    // break would split the ini line. This message is not cleared and is counted again further
    // down.
    table->item(0, 1)->setText("one\ntwo");
    EXPECT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(table->item(0, 1)->text(), "happy;sad");

    // The check returns an empty text for an acceptable pair and a non-empty one for a refused
    // pair.
    EXPECT_EQ(TAttributesConfigPageForm::CheckAttribute("Mood", "happy;sad"), "");
    EXPECT_NE(TAttributesConfigPageForm::CheckAttribute("Mo=od", ""), "");
    // A duplicate that slipped past the editor: Save stops before anything is erased.
    {
        // With the table's signals blocked, its change signals do not reach the page, so the
        // second Tempo gets in without being refused. The block ends with the scope, before Save
        // is tried.
        const QSignalBlocker block(table);
        table->insertRow(2);
        table->setItem(2, 0, new QTableWidgetItem("Tempo"));
    }
    prompts.MessageAnswers = {0};
    fForm->show();
    fForm->SaveButton()->click();
    // Two messages: the line break refused earlier and the duplicate reported now by Save, which
    // is therefore at index 1.
    ASSERT_EQ(prompts.Messages.size(), 2u);
    EXPECT_EQ(prompts.Messages[1].Text, "Attribute name \"Tempo\" is used twice.");
    EXPECT_EQ(SavedSection("gui.ini", "Attributes"), (TIniSection{{"Mood", "happy;sad"}, {"Tempo", "slow"}}));
}

// Every port gets its six keys; a buffer typed as no number is stored as
// 10240, a missing one reads as 1024; no ports: no tabs, nothing written.
TEST_F(MiscellaneousPagesTest, SerialPortsKeepTheirRules) {
    // TxBuffer is left out to show the default for a missing key, Device is a key the page does
    // not own, and Parity is spelled out to show that it is read as its first letter and saved
    // that way.
    WriteConfig("serial.ini", "[COM1]\nBaudRate=19200\nByteSize=7\nParity=Even\nStopBits=1.5\nRxBuffer=2048\n"
                              "Device=/dev/ttyUSB0\n");
    auto* page = Page<TSerialPortsConfigPageForm>();
    // The port names are passed in, so the outcome does not depend on the serial ports of the
    // machine running the test.
    page->LoadPorts({"COM1", "COM2"});
    ASSERT_EQ(page->PortTabs()->count(), 2);
    EXPECT_FALSE(page->PortTabs()->isHidden());
    EXPECT_EQ(page->BaudRateCombo()->currentText(), "19200");
    EXPECT_EQ(page->ByteSizeCombo()->currentText(), "7");
    EXPECT_EQ(page->ParityCombo()->currentText(), "E");
    EXPECT_EQ(page->StopBitsCombo()->currentText(), "1.5");
    EXPECT_EQ(page->RxBufferBox()->value(), 2048);
    EXPECT_EQ(page->TxBufferBox()->value(), 1024);

    // One set of controls serves all tabs and shows the port of the current one. COM2 has no
    // section, so its defaults appear.
    page->PortTabs()->setCurrentIndex(1);
    EXPECT_EQ(page->BaudRateCombo()->currentText(), "9600");
    EXPECT_EQ(page->StopBitsCombo()->currentText(), "1");
    // This text is no baud rate; the record falls back to 9600, as the saved COM2 section shows.
    page->BaudRateCombo()->setCurrentText("fast");
    page->StopBitsCombo()->setCurrentIndex(2);
    // Emptying the inner line edit leaves the box without a number, which setValue could not do.
    // That gives 10240, whereas the absent TxBuffer key of COM1 gave 1024.
    QLineEdit* rx = page->RxBufferBox()->findChild<QLineEdit*>();
    rx->clear();
    EXPECT_EQ(page->Records()[1].RxBuffer, 10240);
    fForm->Save();
    const TIniFile serial = SavedFile("serial.ini");
    // COM1 was not the current tab when Save ran, so its values must come from its own record and
    // not from the controls.
    EXPECT_EQ(serial.at("COM1"), (TIniSection{{"BaudRate", "19200"},
                                              {"ByteSize", "7"},
                                              {"Parity", "E"},
                                              {"StopBits", "1.5"},
                                              {"RxBuffer", "2048"},
                                              {"TxBuffer", "1024"},
                                              {"Device", "/dev/ttyUSB0"}}));
    EXPECT_EQ(serial.at("COM2"), (TIniSection{{"BaudRate", "9600"},
                                              {"ByteSize", "8"},
                                              {"Parity", "N"},
                                              {"StopBits", "2"},
                                              {"RxBuffer", "10240"},
                                              {"TxBuffer", "1024"}}));
}

// With no ports the page hides its tabs and disables the settings, and Save must not even create
// the file.
TEST_F(MiscellaneousPagesTest, NoSerialPortsShowNoTabsAndWriteNothing) {
    auto* page = Page<TSerialPortsConfigPageForm>();
    page->LoadPorts({});
    EXPECT_TRUE(page->PortTabs()->isHidden());
    EXPECT_FALSE(page->SettingsGroup()->isEnabled());
    fForm->Save();
    // The form and the instance are released before the check, so a write made while closing would
    // be noticed as well.
    CloseForm();
    ReleaseInstance();
    EXPECT_FALSE(std::filesystem::exists(fData.Path() + "config/serial.ini"));
}

// A row selected opens the folder editor over its cell once the selection
// settled; "..." puts the chosen folder in, Return keeps it, Escape does not;
// a cleared folder is written empty. The last row edits like the others.
TEST_F(MiscellaneousPagesTest, DefaultDirectoriesEditInPlace) {
    WriteConfig("defaultdirectories.ini", "[DefaultDirectories]\nOpenPlaylist=/srv/playlists\n");
    auto* page = Page<TDefaultDirectoriesConfigPageForm>();
    std::vector<std::pair<std::string, std::string>> asked;
    // Takes the place of the folder dialog: notes the title and start folder it was asked with and
    // returns a fixed choice.
    page->ChooseFolder = [&](const std::string& iTitle, const std::string& iStart) -> std::optional<std::string> {
        asked.emplace_back(iTitle, iStart);
        return "/srv/events";
    };
    fForm->show();
    // The stack holds the page's parent widget, not the page itself, so that parent is what has to
    // be made current.
    fForm->PageStack()->setCurrentWidget(page->parentWidget());
    QTreeWidget* tree = page->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 17);
    EXPECT_EQ(tree->topLevelItem(8)->text(0), "OpenPlaylist");
    EXPECT_EQ(tree->topLevelItem(8)->text(1), "/srv/playlists");

    tree->setCurrentItem(tree->topLevelItem(16), 1);
    EXPECT_EQ(page->ActiveEditor(), nullptr) << "opens on the posted call";
    // Delivers the posted call that opens the editor; until then ActiveEditor returns null.
    RunGuiUntilIdle();
    TFolderEditLink* editor = page->ActiveEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->BrowseButton()->width(), 24);
    editor->BrowseButton()->click();
    // The dialog is titled with the row's key and starts in the row's folder, which is empty here
    // because only OpenPlaylist was stored.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"SchedulerSaveList", ""}}));
    EXPECT_EQ(editor->Edit()->text(), "/srv/events");
    QTest::keyClick(editor->Edit(), Qt::Key_Return);
    RunGuiUntilIdle();
    EXPECT_EQ(page->Folder(ddSchedulerSaveList), "/srv/events");

    tree->setCurrentItem(tree->topLevelItem(0), 1);
    RunGuiUntilIdle();
    ASSERT_NE(page->ActiveEditor(), nullptr);
    page->ActiveEditor()->Edit()->setText("/tmp/abandoned");
    // Escape drops the typed text, so the first row keeps its empty folder both on the page and in
    // the saved file.
    QTest::keyClick(page->ActiveEditor()->Edit(), Qt::Key_Escape);
    RunGuiUntilIdle();
    EXPECT_EQ(page->Folder(ddAddDirectoryBrowser), "");

    tree->setCurrentItem(tree->topLevelItem(8), 1);
    RunGuiUntilIdle();
    ASSERT_NE(page->ActiveEditor(), nullptr);
    EXPECT_EQ(page->ActiveEditor()->Edit()->text(), "/srv/playlists");
    page->ActiveEditor()->Edit()->clear();
    QTest::keyClick(page->ActiveEditor()->Edit(), Qt::Key_Return);
    RunGuiUntilIdle();

    fForm->Save();
    const TIniSection folders = SavedSection("defaultdirectories.ini", "DefaultDirectories");
    // The key stays in the file with an empty value, so the old folder does not return on the next
    // load.
    EXPECT_EQ(folders.at("OpenPlaylist"), "");
    EXPECT_EQ(folders.at("SchedulerSaveList"), "/srv/events");
    EXPECT_EQ(folders.at("AddDirectoryBrowser"), "");
}

} // namespace
} // namespace korvandi::test
