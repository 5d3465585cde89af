/*
 * Drives the cart wall pages of the configuration window through their widgets and checks what
 * they show, what they do to the device tree and what they leave in the INI files. A saving test
 * opens the window, works on the controls, calls Save and reads Korvandi.ini or gui.ini back as
 * maps of sections. Stored input has to be written before OpenForm, which builds the instance and
 * the window over the data folder. SavedFile destroys the window and ends the instance, so page
 * pointers are used only before it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

#include <set>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "config_gui/cartwall_config_pages.h"
#include "config_gui/device_config_tree.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// On/off keys of the Cartwall section in Korvandi.ini. The tests compare that section as a whole,
// so a key the page writes but this list lacks fails them just as a missing one does.
constexpr std::initializer_list<const char*> kControlOptions = {
    "SaveWithDesktop", "SaveWithTemplate", "KeepOpen", "Logging",    "IndependentPFL",
    "IndependentPFLEndMon", "AutoPFLOff", "AutoFadeOut", "ResetLoop", "ResetHook"};
// These keys go into gui.ini without a prefix. NearestRamp exists for the progress bar too, but
// there it becomes ProgressBarNearestRamp, so the two do not meet in Merge, which would keep the
// first of two equal keys.
constexpr std::initializer_list<const char*> kPlayerOptions = {
    "TruncateTime", "CueEditor", "PFLSaveButtons", "FlashEOFWarning", "ShowRampWhenIdle", "NearestRamp",
    "SwapArtistTitle", "ItemColor", "CueMode", "Dragging", "VolumeSlider", "TransparentButtons"};
// Bare names: OnOff puts Show before and Button after them, so FadeOut stands for the key
// ShowFadeOutButton.
constexpr std::initializer_list<const char*> kButtons = {"Start", "Stop",    "Pause",    "Close", "PFL",
                                                         "Loop",  "Hook",    "FadeOut",  "Previous",
                                                         "Next",  "Reset"};
// Bare names here too: with the prefix Waveform, CueData becomes the key WaveformCueData.
constexpr std::initializer_list<const char*> kWaveform = {"Visible",      "CurrentPositionLine",
                                                          "CurrentPositionColor", "CueData",
                                                          "CueDataLabel", "CueDataPosition",
                                                          "FadeEnvelope", "Scrollbar"};

// Adds the lookups these tests share: a page by its type, and the cart wall's size as the device
// tree shows it. Both read the open window, so OpenForm has to come first.
class CartwallPagesTest : public ConfigFormFixture {
protected:
    // Finds a page by its C++ type among the window's module pages and takes the first that fits.
    // ADD_FAILURE marks the test failed without leaving it, so null does come back, and each
    // caller asserts on the pointer before using it.
    template <class T> T* Page() {
        for (TBaseConfigPageForm* page : fForm->ModulePages())
            if (auto* found = dynamic_cast<T*>(page)) return found;
        ADD_FAILURE() << "page missing";
        return nullptr;
    }
    static void Tick(QListWidget& iList, const char* iCaption, bool iOn) {
        const QList<QListWidgetItem*> found = iList.findItems(iCaption, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << iCaption;
        found.front()->setCheckState(iOn ? Qt::Checked : Qt::Unchecked);
    }
    // The top-level rows of the device tree and the number of cart players.
    std::pair<std::vector<std::string>, int> DeviceTreeShape() {
        std::vector<std::string> top;
        int carts = 0;
        QTreeWidget& tree = *fForm->DeviceTree();
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = tree.topLevelItem(i);
            top.push_back(row->text(0).toStdString());
            // Players are counted only below this row, so the number stays 0 when the cart wall is
            // switched off and its row is gone.
            if (row->text(0) == "Cartwall")
                for (int k = 0; k < row->childCount(); ++k)
                    if (row->child(k)->text(0).startsWith("Player ")) ++carts;
        }
        return {top, carts};
    }
};

} // namespace

// A fresh data folder shows the defaults and saves them as every key of the
// four pages; the absent EOF warning is written as 10.
TEST_F(CartwallPagesTest, AFreshDataFolderSavesTheDefaults) {
    OpenForm();
    auto* general = Page<TCartwallGeneralConfigPageForm>();
    ASSERT_NE(general, nullptr);
    EXPECT_TRUE(general->EnabledBox()->isChecked());
    // Checks both counts in one number: 3 for X and 1 for Y give 3 * 10 + 1 = 31. Their product, 3
    // * 1, is the player count expected next.
    EXPECT_EQ(general->CountXEdit()->value() * 10 + general->CountYEdit()->value(), 31);
    EXPECT_EQ(fForm->GetCartPlayerCount(), 3);
    fForm->show();
    fForm->Save();

    const TIniFile main = SavedFile("Korvandi.ini");
    // OnOff sets the names in its second argument to on and the rest to off: three of the ten
    // options are on here, seven off.
    EXPECT_EQ(main.at("Cartwall"),
              Merge({{{"Enabled", "on"},
                      {"PlayerCountX", "3"},
                      {"PlayerCountY", "1"},
                      {"EOFWarning", "10"},
                      {"DefaultSet", ""}},
                     OnOff(kControlOptions, {"SaveWithTemplate", "KeepOpen", "Logging"})}));
    // SavedFile has already closed the window and ended the instance, so gui.ini is final as well
    // and can be read straight from the folder.
    const TIniFile gui = ParseIni(fData.Read("config/gui.ini"));
    // For the buttons the set of names that are on is built from the list itself, which expects
    // all eleven to be on.
    EXPECT_EQ(gui.at("Cartwall"),
              Merge({{{"DisplayMode", "Remain"},
                      {"ClickCommand", "None"},
                      {"TimeFormatRemain", "nn:ss"},
                      {"TimeFormatElapsed", "nn:ss"},
                      {"TimeFormatRamp", "ss"},
                      {"OwnWindow", "off"},
                      {"Monitor", "0"}},
                     OnOff({"Toolbar", "FavoritesDropDown", "FavoritesTabs", "FavoritesButtons"},
                           {"Toolbar", "FavoritesTabs"}),
                     // Dragging is written here, though the playlist players' page never writes it.
                     OnOff(kPlayerOptions, {"FlashEOFWarning", "ItemColor", "CueMode", "Dragging", "VolumeSlider"}),
                     OnOff(kButtons, std::set<std::string>(kButtons.begin(), kButtons.end()), "Show", "Button"),
                     OnOff({"Enabled", "Ramp", "Split", "NearestRamp"}, {"Enabled", "Ramp", "Split"}, "ProgressBar"),
                     OnOff(kWaveform, {"Visible", "CurrentPositionLine", "CurrentPositionColor", "CueData"},
                           "Waveform"),
                     OnOff({"VisibleAtStartup", "AlwaysShowButton", "StandaloneStretch"},
                           {"VisibleAtStartup", "AlwaysShowButton"}),
                     OnOff({"OpenAtStartup", "AlwaysOnTop", "RememberPosition"},
                           {"OpenAtStartup", "RememberPosition"})}));
    // Without favourites the section is not even begun: ParseIni would list a bare header as an
    // empty section, and this check would see it.
    EXPECT_FALSE(gui.contains("Cartwall Favorites"));
}

// Stored values come back as they were; keys of values the pages do not
// offer (the jump button, live waveform updates) stay untouched; a monitor
// beyond the computer's selects the last entry and is written as its index.
TEST_F(CartwallPagesTest, StoredValuesRoundTripAndUnofferedKeysStay) {
    WriteConfig("Korvandi.ini",
                "[Cartwall]\nEnabled=off\nPlayerCountX=4\nPlayerCountY=2\nEOFWarning=25\nDefaultSet=/sets/morning.kvc\n"
                "SaveWithDesktop=on\nKeepOpen=off\n");
    WriteConfig("gui.ini",
                "[Cartwall]\nDisplayMode=Backtime\nClickCommand=StartStop\nTimeFormatRemain=h:nn:ss\n"
                "TimeFormatElapsed=ss\nTimeFormatRamp=zz\nOwnWindow=on\nMonitor=7\nShowJumpButton=on\n"
                "WaveformLiveUpdate=on\nToolbar=off\nTruncateTime=on\nShowPreviousButton=off\n"
                "ProgressBarNearestRamp=on\nStandaloneStretch=on\nAlwaysOnTop=on\n"
                "[Cartwall Favorites]\nItem0=/sets/a.kvc\nItem1=/sets/folder\nItem2=\nItem3=/sets/lost.kvc\n");
    OpenForm();
    auto* general = Page<TCartwallGeneralConfigPageForm>();
    auto* window = Page<TCartwallWindowConfigPageForm>();
    auto* favorites = Page<TCartwallFavoritesConfigPageForm>();
    ASSERT_TRUE(general && window && favorites);
    EXPECT_FALSE(general->EnabledBox()->isChecked());
    // The stored 4 by 2 would make eight players, but with Enabled=off none of them counts.
    EXPECT_EQ(fForm->GetCartPlayerCount(), 0);
    // The enum value serves as the row number, so the box has to list its entries in enum order.
    // The same holds for the click commands below.
    EXPECT_EQ(general->DisplayModeBox()->currentIndex(), dmBacktime);
    EXPECT_EQ(general->ClickCommandBox()->currentIndex(), pcStartStop);
    // An entry appended at the end would leave the index checked above unchanged; the count
    // catches it.
    EXPECT_EQ(general->ClickCommandBox()->count(), 17);
    EXPECT_TRUE(window->OwnWindowButton()->isChecked());
    // Offscreen has one monitor: "Default" and "Maximize on monitor 1".
    ASSERT_EQ(window->MonitorBox()->count(), 2);
    EXPECT_EQ(window->MonitorBox()->currentText(), "Maximize on monitor 1");
    // The favourites are read up to the first empty entry.
    ASSERT_EQ(favorites->SetsList()->count(), 2);
    fForm->show();
    fForm->Save();

    const TIniFile main = SavedFile("Korvandi.ini");
    // SaveWithTemplate and Logging were not in the stored file, so they come out with their
    // default, on. KeepOpen is also on by default, but the stored off wins.
    EXPECT_EQ(main.at("Cartwall"),
              Merge({{{"Enabled", "off"},
                      {"PlayerCountX", "4"},
                      {"PlayerCountY", "2"},
                      {"EOFWarning", "25"},
                      {"DefaultSet", "/sets/morning.kvc"}},
                     OnOff(kControlOptions, {"SaveWithDesktop", "SaveWithTemplate", "Logging"})}));
    const TIniFile gui = ParseIni(fData.Read("config/gui.ini"));
    const TIniSection& wall = gui.at("Cartwall");
    // Only these keys are compared; the defaults written around them are not. Monitor went in as 7
    // and comes out as 1, the index of the last of two entries.
    const TIniSection expected = {
        {"DisplayMode", "Backtime"}, {"ClickCommand", "StartStop"}, {"TimeFormatRemain", "h:nn:ss"},
        {"TimeFormatElapsed", "ss"}, {"TimeFormatRamp", "zz"},     {"OwnWindow", "on"},
        {"Monitor", "1"},            {"ShowJumpButton", "on"},     {"WaveformLiveUpdate", "on"},
        {"Toolbar", "off"},          {"TruncateTime", "on"},       {"ShowPreviousButton", "off"},
        {"ProgressBarNearestRamp", "on"}, {"StandaloneStretch", "on"}, {"AlwaysOnTop", "on"},
    };
    // A missing key is turned into "(absent)" because at() would throw and end the test before the
    // remaining keys were looked at.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(wall.count(key) ? wall.at(key) : "(absent)", value) << key;
    // Item3 stood behind the empty Item2 and never reached the list, so rewriting the section from
    // the list drops both.
    EXPECT_EQ(gui.at("Cartwall Favorites"), (TIniSection{{"Item0", "/sets/a.kvc"}, {"Item1", "/sets/folder"}}));
}

// The general page resizes the device tree as it is edited: unticking
// "Enable Cartwall" removes the cart wall at once, 4 × 3 shows twelve carts.
TEST_F(CartwallPagesTest, TheGeneralPageResizesTheDeviceTree) {
    OpenForm();
    auto* general = Page<TCartwallGeneralConfigPageForm>();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(DeviceTreeShape().second, 3);
    general->EnabledBox()->setChecked(false);
    const auto [top, carts] = DeviceTreeShape();
    EXPECT_EQ(top, (std::vector<std::string>{"Playlist 1", "PFL Player", "Error Checking"}));
    EXPECT_EQ(fForm->GetCartPlayerCount(), 0);
    // The counts change while the wall is off: the tree stays without carts, yet both values are
    // kept and take effect as 4 * 3 = 12 once the box is ticked again.
    general->CountXEdit()->setValue(4);
    general->CountYEdit()->setValue(3);
    EXPECT_EQ(DeviceTreeShape().second, 0);
    general->EnabledBox()->setChecked(true);
    EXPECT_EQ(DeviceTreeShape().second, 12);
    EXPECT_EQ(fForm->GetCartPlayerCount(), 12);
    // Text that is no number leaves the up-down where it was.
    general->CountXEdit()->findChild<QLineEdit*>()->setText("many");
    general->CountXEdit()->interpretText();
    EXPECT_EQ(general->CountXEdit()->value(), 4);
    EXPECT_EQ(DeviceTreeShape().second, 12);
}

// Favourites: sets from the file dialog, folders from the folder chooser,
// removal of the selected entries, a drop swapping two entries; Save rewrites
// the section from Item0, so removed entries disappear.
TEST_F(CartwallPagesTest, FavoritesAreEditedAndRewrittenInListOrder) {
    WriteConfig("gui.ini", "[Cartwall Favorites]\nItem0=/sets/a.kvc\nItem1=/sets/b.kvc\nItem2=/sets/c.kvc\n");
    OpenForm();
    auto* favorites = Page<TCartwallFavoritesConfigPageForm>();
    ASSERT_NE(favorites, nullptr);
    TFavoriteSetsList& list = *favorites->SetsList();
    TScriptedPrompts prompts;
    // The answer has to be in place before the click, which asks for the file at once: the request
    // is checked right after it.
    prompts.OpenAnswers = {{"/sets/d.kvc"}};
    favorites->AddSetButton()->click();
    ASSERT_EQ(prompts.FileRequests.size(), 1u);
    EXPECT_EQ(prompts.FileRequests[0].Title, "Load cart set");
    EXPECT_EQ(prompts.FileRequests[0].Filter, "Korvandi cart set (*.kvc)|*.kvc");
    std::vector<std::string> asked;
    // Stands in for the folder chooser: the first call returns no folder, as a cancelled chooser
    // does, and the second returns one.
    favorites->ChooseFolder = [&](const std::string& iTitle, const std::string&) -> std::optional<std::string> {
        asked.push_back(iTitle);
        if (asked.size() == 1) return std::nullopt;
        return "/jingles";
    };
    favorites->AddFolderButton()->click();
    // Three stored sets and the one just added make four.
    EXPECT_EQ(list.count(), 4) << "a cancelled chooser adds nothing";
    favorites->AddFolderButton()->click();
    EXPECT_EQ(asked, (std::vector<std::string>{"Add folder", "Add folder"}));
    // The rows are now a, b, c, d, /jingles, so this selects b and c. Both have to go in one
    // click, although removing one moves the rows behind it.
    list.item(1)->setSelected(true);
    list.item(2)->setSelected(true);
    favorites->RemoveButton()->click();
    // a, d, /jingles; dropping a on /jingles swaps them and selects the target.
    list.DropEntry(0, 2);
    EXPECT_EQ(list.currentRow(), 2);
    EXPECT_EQ(list.selectedItems().size(), 1);
    fForm->show();
    fForm->Save();
    const TIniFile gui = SavedFile("gui.ini");
    // Swapping rows 0 and 2 turned a, d, /jingles into /jingles, d, a, and the item numbers follow
    // that order.
    EXPECT_EQ(gui.at("Cartwall Favorites"),
              (TIniSection{{"Item0", "/jingles"}, {"Item1", "/sets/d.kvc"}, {"Item2", "/sets/a.kvc"}}));
}

// Every page inside the configuration window lays out without clipping or
// overlap; the pictures go to KORVANDI_SCREENSHOT_DIR when it is set.
TEST_F(CartwallPagesTest, PagesLayOutCleanly) {
    WriteConfig("gui.ini", "[Cartwall Favorites]\nItem0=/sets/morning.kvc\nItem1=/sets/jingles\n");
    OpenForm().show();
    RunGuiUntilIdle();
    for (TBaseConfigPageForm* page : fForm->ModulePages()) {
        const std::string name = page->FormClass().GetClassName();
        // Searching backwards from position 0 can match only at the very start, so this keeps the
        // pages whose class name begins with TCartwall.
        if (name.rfind("TCartwall", 0) != 0) continue;
        // The stack is given the page's parent, since setCurrentWidget takes only a widget that
        // the stack itself holds.
        fForm->PageStack()->setCurrentWidget(page->parentWidget());
        // The layout of the page just brought up is settled in the event loop, so it has to run
        // before anything is measured.
        RunGuiUntilIdle();
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the problems found.
        EXPECT_EQ(LayoutProblems(*page), std::vector<std::string>{}) << name;
        SaveScreenshot(*fForm, "config_" + name);
    }
}
