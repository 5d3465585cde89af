/*
 * Drives the settings pages through the configuration window and the control panel, and compares
 * what they show with what ends up in Korvandi.ini and gui.ini. Most tests write the ini files if
 * they need any, open the window, reach a page by its type, change controls, save by the button
 * and look at the files. Expected contents are flat lists of keys, built from on/off blocks and
 * single entries, and one such list can serve both as input and as expectation. Folder choosers
 * and process priority are replaced by callbacks set on the page, so these tests open no dialog
 * for a folder and leave the real priority alone.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

#include <set>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "config_gui/gui_config_pages.h"
#include "config_gui/runtime_settings_pages.h"
#include "gui/control_panel.h"
#include "platform/exception.h"
#include "platform/platform.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// One expected key: file, section, key, value.
struct TKey {
    // File, Section and Key are plain pointers that own nothing. String literals are passed for
    // them here; a temporary string's c_str() would dangle once the list is built.
    const char* File;
    const char* Section;
    const char* Key;
    std::string Value;
};

class SettingsPagesTest : public ConfigFormFixture {
protected:
    // Throws instead of returning null, so callers can chain calls on the result without a check;
    // GoogleTest reports the exception as a failure of the test. It searches the pages of fForm,
    // so OpenForm has to come first.
    template <class P> P& Page() {
        for (TBaseConfigPageForm* page : fForm->ModulePages())
            if (auto* found = dynamic_cast<P*>(page)) return *found;
        throw Exception("page not shown");
    }
    void SaveAndClose() {
        // Shown first, because a window that was never visible would pass the check below even if
        // saving had been refused.
        fForm->show();
        fForm->SaveButton()->click();
        EXPECT_FALSE(fForm->isVisible());
    }
    // Every key as expected in the files the window saved.
    void ExpectSaved(const std::vector<TKey>& iKeys) {
        // Each file is read and parsed once, however many keys name it. The map is filled
        // completely before the comparing loop takes references into it.
        std::map<std::string, TIniFile> files;
        for (const TKey& key : iKeys)
            if (!files.contains(key.File)) files[key.File] = SavedFile(key.File);
        for (const TKey& key : iKeys) {
            const TIniFile& file = files[key.File];
            const auto section = file.find(key.Section);
            // A fatal assertion, since the iterator is dereferenced next. It leaves just this
            // method: the remaining keys go unchecked, but the calling test carries on after it.
            ASSERT_NE(section, file.end()) << key.File << " [" << key.Section << "]";
            const auto value = section->second.find(key.Key);
            ASSERT_NE(value, section->second.end()) << key.Section << "/" << key.Key;
            EXPECT_EQ(value->second, key.Value) << key.Section << "/" << key.Key;
        }
    }
};

// On/off keys of a section, "on" for those named in iOn.
std::vector<TKey> OnOff(const char* iFile, const char* iSection, std::initializer_list<const char*> iAll,
                        std::initializer_list<std::string> iOn) {
    // Comparing a std::string from iOn with the const char* goes by content, not by address. With
    // iAll {"Enabled", "Ramp"} and iOn {"Ramp"} the result is Enabled=off, Ramp=on. A name in iOn
    // that is missing from iAll adds no key and raises no error, so a misspelt one shows up as an
    // unexpected "off".
    std::vector<TKey> keys;
    for (const char* key : iAll)
        keys.push_back(
            {iFile, iSection, key, std::find(iOn.begin(), iOn.end(), key) != iOn.end() ? "on" : "off"});
    return keys;
}

// Order and duplicates are kept as given, so a key named in two parts would be expected, and
// written, twice.
std::vector<TKey> Join(std::initializer_list<std::vector<TKey>> iParts) {
    std::vector<TKey> all;
    for (const auto& part : iParts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// These lists are at namespace scope, so the arrays behind them live until the program ends and
// OnOff may read them from any test. A key added here is expected "off" wherever a test does not
// name it as on.
const std::initializer_list<const char*> kImportKeys = {
    "ImportComment",           "ImportTags",          "ImportArtwork",   "VorbisDateAsYear",
    "MP2OutroAsFadeOut",       "TildeAsStartNext",    "TildeAsOutro",    "TildeAsFadeOut",
    "StripWhitespace",         "ImportReplayGain",    "ReplayGainAlbum", "ReplayGainPreventClipping",
    "ArtistTitleFromFilename", "FilenameAsExternalID"};
const std::initializer_list<const char*> kGlobalKeys = {
    "StartNextEffectiveEnd", "FadeOutEffectiveEnd", "FadeOutToCueOut", "OutroEOFWarning",
    "OnlyOneInstance",       "StartOnAir",          "NoLoggingOffAir", "SplashScreen",
    "RemotesForTagging",     "DebugMode",           "Compat3x",        "FailsafeContainers"};
const std::initializer_list<const char*> kMainWindowKeys = {
    "RememberPosition", "StatusBar", "SaveConfirmation", "MinimizeToTray", "OpenSavePlaylist", "SmallIcons"};
const std::initializer_list<const char*> kProgressBarKeys = {"Enabled",     "Ramp",     "Split",
                                                             "NearestRamp", "AutoHide", "IgnoreCartwall"};
const std::initializer_list<const char*> kBrowserKeys = {
    "SaveWithDesktop", "SaveWithTemplate",  "KeepOpen",     "AlwaysShowRecycleBin",
    "OldStyle",        "ResizablePanes",    "FileDuration", "DirectoryAutoUpdate",
    "SearchHistory",   "SearchAutoComplete"};

} // namespace

// A fresh data folder: each page shows its defaults and saves them exactly.
TEST_F(SettingsPagesTest, FreshDataFolderSavesTheDefaults) {
    // No configuration is written beforehand, so what the pages show has to come from their
    // defaults.
    OpenForm();
    EXPECT_EQ(Page<TSettingsConfigPageForm>().FadeTimeEdit()->value(), 5000);
    EXPECT_EQ(Page<TGUIConfigPageForm>().MonitorBox()->currentIndex(), 0);
    SaveAndClose();
    // Only the listed keys are compared; further keys in the files would go unnoticed. A default
    // that is empty, such as Locale, must still be present as a key.
    ExpectSaved(Join({
        OnOff("Korvandi.ini", "FileImport", kImportKeys,
              {"ImportComment", "ImportTags", "TildeAsFadeOut", "StripWhitespace", "ImportReplayGain",
               "ReplayGainPreventClipping", "ArtistTitleFromFilename"}),
        {{"Korvandi.ini", "FileImport", "DefaultItemType", "Unknown"},
         {"Korvandi.ini", "Options", "KMDFolder", ""},
         {"Korvandi.ini", "FileManagement", "Enabled", "on"},
         {"Korvandi.ini", "FileManagement", "MemoryFileLimit", "0"},
         {"Korvandi.ini", "FileManagement", "CacheNetworkFiles", "on"},
         {"Korvandi.ini", "FileManagement", "LockFiles", "off"},
         {"Korvandi.ini", "Options", "FadeOutDuration", "5000"},
         {"Korvandi.ini", "Options", "EndMonDuration", "10"},
         {"Korvandi.ini", "Options", "PriorityClass", "3"},
         {"Korvandi.ini", "Options", "RecycleBinSize", "100"},
         {"Korvandi.ini", "Options", "ExtraFileExtensions", ""},
         {"Korvandi.ini", "CustomTextExport", "Format", ""}},
        OnOff("Korvandi.ini", "Options", kGlobalKeys,
              {"FadeOutEffectiveEnd", "OutroEOFWarning", "StartOnAir", "NoLoggingOffAir", "SplashScreen"}),
        {{"gui.ini", "MainWindow", "Monitor", "0"},
         {"gui.ini", "General", "Locale", ""},
         {"gui.ini", "General", "ClockFormat", "tt"},
         {"gui.ini", "ProgressBar", "UpdateInterval", "100"},
         {"gui.ini", "CueEditor", "FavoriteMarkers", ""},
         {"gui.ini", "CueEditor", "Stutter", "off"}},
        OnOff("gui.ini", "MainWindow", kMainWindowKeys,
              {"RememberPosition", "StatusBar", "SaveConfirmation"}),
        OnOff("gui.ini", "ProgressBar", kProgressBarKeys, {"Enabled", "Ramp", "Split", "IgnoreCartwall"}),
        OnOff("gui.ini", "Browser", kBrowserKeys,
              {"SaveWithDesktop", "SaveWithTemplate", "KeepOpen", "AlwaysShowRecycleBin", "FileDuration",
               "DirectoryAutoUpdate", "SearchHistory", "SearchAutoComplete"}),
    }));
}

// Hand-written values come back as they were.
TEST_F(SettingsPagesTest, PagesSaveWhatTheyRead) {
    // The same list is written to the files and expected after saving. Most on/off keys are set
    // opposite to the defaults of the test above, so a page that ignored the file would be caught.
    const std::vector<TKey> keys = Join({
        OnOff("Korvandi.ini", "FileImport", kImportKeys,
              {"ImportArtwork", "TildeAsOutro", "FilenameAsExternalID"}),
        {{"Korvandi.ini", "FileImport", "DefaultItemType", "Jingle"},
         {"Korvandi.ini", "Options", "KMDFolder", "/srv/kmd"},
         {"Korvandi.ini", "FileManagement", "Enabled", "off"},
         {"Korvandi.ini", "FileManagement", "MemoryFileLimit", "2048"},
         {"Korvandi.ini", "FileManagement", "CacheNetworkFiles", "off"},
         {"Korvandi.ini", "FileManagement", "LockFiles", "on"},
         {"Korvandi.ini", "Options", "FadeOutDuration", "1500"},
         {"Korvandi.ini", "Options", "EndMonDuration", "25"},
         {"Korvandi.ini", "Options", "PriorityClass", "1"},
         {"Korvandi.ini", "Options", "RecycleBinSize", "0"},
         {"Korvandi.ini", "Options", "ExtraFileExtensions", "mod;xm"},
         {"Korvandi.ini", "CustomTextExport", "Format", "%artist% - %title%"}},
        OnOff("Korvandi.ini", "Options", kGlobalKeys, {"DebugMode", "Compat3x", "OnlyOneInstance"}),
        {{"gui.ini", "MainWindow", "Monitor", "1"},
         {"gui.ini", "General", "Locale", "en_GB"},
         {"gui.ini", "General", "ClockFormat", "hh:nn"},
         {"gui.ini", "ProgressBar", "UpdateInterval", "250"},
         {"gui.ini", "CueEditor", "FavoriteMarkers", "CueIn,Outro,Anchor"},
         {"gui.ini", "CueEditor", "Stutter", "on"},
         {"gui.ini", "HotDirs", "Item0", "/srv/music"},
         {"gui.ini", "HotDirs", "Item1", "+/srv/jingles"}},
        OnOff("gui.ini", "MainWindow", kMainWindowKeys, {"MinimizeToTray", "SmallIcons"}),
        OnOff("gui.ini", "ProgressBar", kProgressBarKeys, {"NearestRamp", "AutoHide"}),
        OnOff("gui.ini", "Browser", kBrowserKeys, {"OldStyle", "ResizablePanes", "SearchHistory"}),
    });
    // Lines are collected by file and section first, because keys of one section come from several
    // parts of the list: Options gets FadeOutDuration from the single entries and DebugMode from
    // kGlobalKeys. Grouping gives every section one header with all its lines below it, instead of
    // repeated headers.
    std::map<std::string, std::map<std::string, std::string>> texts;
    for (const TKey& key : keys)
        texts[key.File][key.Section] += std::string(key.Key) + "=" + key.Value + "\n";
    for (const auto& [file, sections] : texts) {
        std::string text;
        for (const auto& [section, lines] : sections)
            text += "[" + section + "]\n" + lines;
        WriteConfig(file, text);
    }
    OpenForm();
    // The box's entries follow the item type enumeration, so the stored name "Jingle" has to
    // select the index pitJingle.
    EXPECT_EQ(Page<TFileImportConfigPageForm>().ItemTypeBox()->currentIndex(), pitJingle);
    EXPECT_EQ(Page<TBrowserConfigPageForm>().FolderList()->count(), 2);
    // Unticked file management greys both groups but keeps their values.
    auto& files = Page<TFileManagementConfigPageForm>();
    EXPECT_FALSE(files.SettingsGroup()->isEnabled());
    EXPECT_FALSE(files.OptionsGroup()->isEnabled());
    EXPECT_EQ(files.MemoryLimitEdit()->value(), 2048);
    // The monitor list has an entry per screen; this machine has at least one.
    ASSERT_GE(QGuiApplication::screens().size(), 1);
    SaveAndClose();
    ExpectSaved(keys);
}

// Stored values outside what the page offers, and the lists emptied.
TEST_F(SettingsPagesTest, OutOfRangeValuesAndEmptiedLists) {
    WriteConfig("gui.ini", "[MainWindow]\nMonitor=9\n[HotDirs]\nItem0=/a\nItem1=/b\n\n"
                           "[CueEditor]\nFavoriteMarkers=CueIn,Ramp1\n");
    WriteConfig("Korvandi.ini", "[Options]\nEndMonDuration=20\n");
    OpenForm();
    // A monitor index of a machine with more monitors selects the last entry.
    QComboBox* monitors = Page<TGUIConfigPageForm>().MonitorBox();
    // Worked out from the list, since its length depends on the screens. With one screen there are
    // two entries, "Default" and "Maximize on monitor 1", so the stored 9 becomes 1, and 1 is also
    // what saving writes.
    const int lastMonitor = monitors->count() - 1;
    EXPECT_EQ(monitors->currentIndex(), lastMonitor);
    EXPECT_EQ(monitors->itemText(0), "Default");
    EXPECT_EQ(monitors->itemText(1), "Maximize on monitor 1");
    auto& browser = Page<TBrowserConfigPageForm>();
    // One click has to remove the whole selection, not just the current row.
    browser.FolderList()->selectAll();
    browser.RemoveButton()->click();
    EXPECT_EQ(browser.FolderList()->count(), 0);
    QListWidget* favorites = Page<TCueEditorConfigPageForm>().FavoriteList();
    ASSERT_EQ(favorites->count(), 12);
    EXPECT_EQ(favorites->item(0)->text(), "Cue In");
    // Unticking everything must leave FavoriteMarkers as an empty key. If the key were dropped,
    // the at() call on it below would throw.
    for (int i = 0; i < favorites->count(); ++i)
        favorites->item(i)->setCheckState(Qt::Unchecked);
    // Durations from 1000 s on are stored in milliseconds, which read back as seconds.
    Page<TSettingsConfigPageForm>().EndMonEdit()->setValue(1500);
    SaveAndClose();
    const TIniFile gui = SavedFile("gui.ini");
    EXPECT_EQ(gui.at("MainWindow").at("Monitor"), std::to_string(lastMonitor));
    // Both a missing section and an empty one count as emptied. The contains() test comes first,
    // because at() throws for a missing section.
    EXPECT_TRUE(!gui.contains("HotDirs") || gui.at("HotDirs").empty());
    EXPECT_EQ(gui.at("CueEditor").at("FavoriteMarkers"), "");
    // 1500 seconds are written as 1500 * 1000 = 1500000. The new instance below turns that back
    // into 1500, which shows that writer and reader agree on the unit.
    EXPECT_EQ(SavedFile("Korvandi.ini").at("Options").at("EndMonDuration"), "1500000");
    fInstance = MakeInstance();
    EXPECT_EQ(fInstance->GetEndMonDuration(), 1500);
}

// Folder choosers: the KMD folder's "..." and the quick folders' "Add...".
TEST_F(SettingsPagesTest, FolderChoosersFillTheirFields) {
    OpenForm();
    // Shared by both callbacks, which hold it by reference, so it records the titles of both pages
    // in the order of the clicks.
    std::vector<std::string> titles;
    auto& import = Page<TFileImportConfigPageForm>();
    import.ChooseFolder = [&](const std::string& iTitle, const std::string&)
                              ->std::optional<std::string> {
                                  titles.push_back(iTitle);
    return "/srv/kmd";
};
import.KMDFolderButton()->click();
EXPECT_EQ(import.KMDFolderEdit()->text(), "/srv/kmd");
auto& browser = Page<TBrowserConfigPageForm>();
browser.ChooseFolder = [&](const std::string& iTitle, const std::string&) -> std::optional<std::string> {
    titles.push_back(iTitle);
    // The size counts the title just added. The KMD button made it 1, so the first "Add..." sees 2
    // and gets a folder; the second sees 3 and gets no value, as if the chooser were cancelled.
    // The list must therefore end with one entry.
    return titles.size() == 2 ? std::optional<std::string>("/srv/music") : std::nullopt;
};
browser.AddButton()->click();
browser.AddButton()->click();
EXPECT_EQ(titles, (std::vector<std::string>{"Central KMD folder", "Add folder", "Add folder"}));
ASSERT_EQ(browser.FolderList()->count(), 1);
EXPECT_EQ(browser.FolderList()->item(0)->text(), "/srv/music");
}

// The configuration program keeps the priority chosen for the on-air
// program's next start and leaves its own process alone.
TEST_F(SettingsPagesTest, ConfigurationProgramSavesThePriorityWithoutTakingIt) {
    OpenForm();
    auto& settings = Page<TSettingsConfigPageForm>();
    int calls = 0;
    // The comma expression counts the call and then reports success, so a call made by mistake
    // would show up in the counter and not as an error message.
    settings.SetPriority = [&](int, std::string*) { return ++calls, true; };
    settings.PriorityBox()->setCurrentIndex(0);
    EXPECT_EQ(settings.PriorityBox()->itemText(0), "Realtime");
    SaveAndClose();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(SavedFile("Korvandi.ini").at("Options").at("PriorityClass"), "0");
}

// In the control panel a chosen priority takes effect at once and is saved
// as the process's; a priority the process may not take is reported, the
// process and the other values' fate unchanged.
TEST_F(SettingsPagesTest, ControlPanelSetsThePriorityLiveOrSaysWhyNot) {
    fInstance = MakeInstance();
    TControlPanelForm panel(nullptr, fInstance);
    // Page() looks through the configuration window, which is not opened here, so the panel's own
    // pages are searched instead.
    TSettingsConfigPageForm* settings = nullptr;
    for (TBaseConfigPageForm* page : panel.Pages())
        if (auto* found = dynamic_cast<TSettingsConfigPageForm*>(page)) settings = found;
    ASSERT_NE(settings, nullptr);
    // Stands in for the priority of the process: GetPriority reads it, and SetPriority changes it
    // only when it does not refuse. It starts at 3, so a change to entry 0 can be told from no
    // change.
    int priority = 3;
    bool refuse = true;
    settings->GetPriority = [&] { return priority; };
    settings->SetPriority = [&](int iIndex, std::string* oError) {
        if (refuse) {
            *oError = "Permission denied";
            return false;
        }
        priority = iIndex;
        return true;
    };
    settings->PriorityBox()->setCurrentIndex(0);
    settings->FadeTimeEdit()->setValue(2000);
    // Has to exist before OkClick, so that the warning is recorded and answered from the script.
    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0};
    panel.OkClick();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text,
              "The process priority \"Realtime\" could not be set: Permission denied");
    EXPECT_EQ(prompts.Messages[0].Type, TPromptType::Warning);
    EXPECT_EQ(priority, 3);
    // The refused priority does not hold back the rest: the 2000 milliseconds entered above arrive
    // in the instance as 2.0 seconds.
    EXPECT_EQ(fInstance->GetDefaultFadeDuration(), 2.0);

    // The priority box is not touched again. That the priority becomes 0 after this shows that the
    // box kept the refused choice and that saving tries it once more.
    refuse = false;
    prompts.MessageAnswers = {0};
    panel.SaveConfigClick();
    EXPECT_EQ(priority, 0);
    EXPECT_EQ(ParseIni(fData.Read("config/Korvandi.ini")).at("Options").at("PriorityClass"), "0");
}

// Each page in its window, as the user sees it: no clipped or overlapping
// controls; under Xvfb the pictures are kept.
TEST_F(SettingsPagesTest, PagesLookRightInBothWindows) {
    WriteConfig("gui.ini", "[HotDirs]\nItem0=/srv/music\nItem1=/srv/jingles\n");
    OpenForm();
    fForm->show();
    const std::set<std::string> ours = {"TFileImportConfigPageForm",  "TFileManagementConfigPageForm",
                                        "TSettingsConfigPageForm",    "TOptionsConfigPageForm",
                                        "TDataFoldersConfigPageForm", "TModulesConfigPageForm",
                                        "TGUIConfigPageForm",         "TGlobalProgressBarConfigPageForm",
                                        "TBrowserConfigPageForm",     "TCueEditorConfigPageForm"};
    // The loop skips pages it does not know, so a page missing from the window would pass
    // unnoticed without this count. It has to match the number of names in the set above.
    int shown = 0;
    for (TBaseConfigPageForm* page : fForm->ModulePages()) {
        const std::string name = page->FormClass().GetClassName();
        if (!ours.contains(name)) continue;
        ++shown;
        // The stack holds the widget around the page, so the page's parent is what has to be made
        // current.
        fForm->PageStack()->setCurrentWidget(page->parentWidget());
        RunGuiUntilIdle();
        EXPECT_EQ(LayoutProblems(*page), std::vector<std::string>{}) << name;
        SaveScreenshot(*fForm, "config_" + name);
    }
    EXPECT_EQ(shown, 10);
    TControlPanelForm panel(nullptr, fInstance);
    panel.show();
    // Pages() and the page stack are taken to have the same order: index i selects the picture and
    // also names it.
    for (int i = 0; i < static_cast<int>(panel.Pages().size()); ++i) {
        panel.PageStack()->setCurrentIndex(i);
        RunGuiUntilIdle();
        const std::string name = panel.Pages()[i]->FormClass().GetClassName();
        // Here the whole panel is measured, not just the page, so its own buttons and frame are
        // checked together with every page.
        EXPECT_EQ(LayoutProblems(panel), std::vector<std::string>{}) << name;
        SaveScreenshot(panel, "control_panel_" + name);
    }
    panel.hide();
}

// The Modules list names the audio modules by what they drive here.
TEST_F(SettingsPagesTest, ModulesListNamesTheSoundLayersOfThisSystem) {
    OpenForm();
    // Maps column 0, the module name, to column 1, its description. Looking up a module that is
    // not listed yields an empty text, so the checks below fail with a readable difference instead
    // of an exception.
    std::map<std::string, std::string> descriptions;
    QTreeWidget* list = Page<TModulesConfigPageForm>().ModuleList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        descriptions[list->topLevelItem(i)->text(0).toStdString()] = list->topLevelItem(i)->text(1).toStdString();
    EXPECT_EQ(descriptions["BassAudio"], "Sound Card Audio");
    EXPECT_EQ(descriptions["BassASIO"], "JACK Audio");
}
