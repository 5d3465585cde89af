/*
 * Checks the configuration window as a whole: the playlist and player pages, the menu and device
 * tree that follow the counts, the order of the module pages, cancelling and the password prompt.
 * Most tests write INI files, open the window, edit through its controls, save, and read the files
 * back after SavedFile has closed the window and ended the instance. Sections and Select calls
 * count from 0 while captions count from 1, so Player0_1 is shown as "Player 2" of "Playlist 1".
 * One test goes further and starts the playback engine on the saved files.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <set>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "config_gui/device_config_tree.h"
#include "core/instance/audio_device_config.h"
#include "core/instance/audio_device_list.h"
#include "core/object/factory.h"
#include "gui/gui_categories.h"
#include "gui/password_form.h"
#include "playout/playback_control.h"
#include "playout/playback_engine.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// What a fresh data folder saves for a player of the first playlist.
TIniSection DefaultPlayerMain(const std::string& iName) {
    // The callers compare the whole section, so a key missing here fails just like a wrong value.
    // AutoLoadItemTypes is not listed because the default set of types is saved as no key at all.
    return Merge({{{"Name", iName}, {"Color", "#FF0000"}, {"EOFWarning", "10"}},
                  OnOff({"AutoLoad",
                         "AutoLoadOnDemand",
                         "AutoLoadSingle",
                         "AutoUnloadSTOP",
                         "AutoUnloadEOF",
                         "AutoStopOnEOF",
                         "AutoReleasePause",
                         "AutoPFLOff",
                         "AutoStopPFL",
                         "AutoFadeOut",
                         "UseInAutomation",
                         "HistoryOnClose",
                         "HistoryOnCloseLoaded",
                         "Logging",
                         "IndependentPFL",
                         "PFLOutputPlayback",
                         "IndependentPFLEndMon",
                         "LoopAudio",
                         "HookMode",
                         "ResetLoop",
                         "ResetHook"},
                        {"AutoLoad", "AutoUnloadSTOP", "AutoUnloadEOF", "AutoStopOnEOF", "AutoReleasePause",
                         "UseInAutomation", "HistoryOnClose", "Logging", "IndependentPFLEndMon"})});
}

// What a fresh data folder saves in gui.ini for a player, the same for both players. Unlike the
// cart wall's section it has no Dragging key and no Previous or Next button, and since the section
// is compared whole, writing one of them would fail the test.
TIniSection DefaultPlayerGUI() {
    return Merge(
        {OnOff({"TruncateTime", "CueEditor", "PFLSaveButtons", "FlashEOFWarning", "ShowRampWhenIdle",
                "NearestRamp", "SwapArtistTitle", "ItemColor", "CueMode", "VolumeSlider",
                "TransparentButtons"},
               {"CueEditor", "FlashEOFWarning", "CueMode", "VolumeSlider"}),
         OnOff({"Enabled", "Ramp", "Split", "NearestRamp"}, {"Enabled", "Ramp", "Split"}, "ProgressBar"),
         OnOff({"Visible", "CurrentPositionLine", "CurrentPositionColor", "CueData", "CueDataLabel",
                "CueDataPosition", "FadeEnvelope", "Scrollbar"},
               {"Visible", "CurrentPositionLine", "CurrentPositionColor", "CueData"}, "Waveform"),
         OnOff({"Start", "Stop", "Pause", "Close", "PFL", "Loop", "Hook", "FadeOut", "Reset"},
               {"Start", "Stop", "Pause", "Close", "PFL", "Loop", "Hook", "FadeOut", "Reset"}, "Show",
               "Button"),
         {{"ClickCommand", "None"},
          {"DisplayMode", "Remain"},
          {"TimeFormatRemain", "nn:ss"},
          {"TimeFormatElapsed", "nn:ss"},
          {"TimeFormatRamp", "ss"}}});
}

// Adds access to the window's menu and to controls by object name. The helpers read the current
// window, so they work only between OpenForm and the call that closes it.
class ConfigFormTest : public ConfigFormFixture {
protected:
    // The menu's captions under a node, in order.
    static std::vector<std::string> Children(QTreeWidgetItem* iNode) {
        std::vector<std::string> captions;
        for (int i = 0; i < iNode->childCount(); ++i)
            captions.push_back(iNode->child(i)->text(0).toStdString());
        return captions;
    }
    // The second top-level node of the menu. It has one child per playlist, and each of these has
    // one child per player, so its child counts show what the count edits did.
    QTreeWidgetItem* PlaylistsNode() { return fForm->Menu()->topLevelItem(1); }
    // Looks through the whole window for a control with this object name and type. A function that
    // returns a value cannot use ASSERT, so a miss is reported with the name through EXPECT and
    // null is returned.
    template <class T> T* Control(const char* iName) {
        T* control = fForm->findChild<T*>(iName);
        EXPECT_NE(control, nullptr) << iName;
        return control;
    }
    // Ticks or unticks the check list entry with that caption.
    void Tick(const char* iList, const QString& iCaption, bool iOn) {
        QListWidget* list = Control<QListWidget>(iList);
        const QList<QListWidgetItem*> found = list->findItems(iCaption, Qt::MatchExactly);
        // Checked before front() is called, which needs a non-empty list. ASSERT leaves only this
        // helper: the calling test is marked failed but goes on.
        ASSERT_EQ(found.size(), 1) << iCaption.toStdString();
        found.front()->setCheckState(iOn ? Qt::Checked : Qt::Unchecked);
    }
};

} // namespace

// A fresh data folder: one playlist of two players "A" and "B", red, warned
// 10 s before the end; saving writes exactly the defaults and no more.
TEST_F(ConfigFormTest, AFreshDataFolderShowsAndSavesTheDefaults) {
    OpenForm();
    EXPECT_EQ(fForm->PlaylistCountEdit()->value(), 1);
    EXPECT_EQ(Children(PlaylistsNode()), (std::vector<std::string>{"Playlist 1"}));
    EXPECT_EQ(Children(PlaylistsNode()->child(0)), (std::vector<std::string>{"Player 1", "Player 2"}));
    // Maps the player's index to the name it is expected to have.
    for (const auto& [player, name] : {std::pair{0, "A"}, std::pair{1, "B"}}) {
        fForm->SelectPlayer(0, player);
        // Both players are edited on the same page of the stack, so the named controls have to be
        // filled anew at each selection; the second round would see values left over from the
        // first.
        EXPECT_EQ(fForm->PageStack()->currentIndex(), csPlayer);
        EXPECT_EQ(Control<QLineEdit>("edCaption")->text(), name);
        EXPECT_EQ(Control<QComboBox>("cbColor")->currentText(), "Red");
        EXPECT_EQ(Control<QSpinBox>("udEOFWarning")->value(), 10);
    }
    fForm->show();
    fForm->Save();
    // Save hides the window but does not destroy it; that happens in SavedFile.
    EXPECT_FALSE(fForm->isVisible());

    const TIniFile main = SavedFile("Korvandi.ini");
    EXPECT_EQ(main.at("General").at("PlaylistCount"), "1");
    // Two plain values and twelve on/off keys make up the whole section. A further key written by
    // the page would fail the comparison.
    EXPECT_EQ(
        main.at("Playlist0"),
        Merge({{{"PlayerCount", "2"}, {"MaxHistoryCount", "0"}},
               OnOff({"AllowAutomation", "AutomationSinglePlayer", "CleanUpHistory", "CleanUpHistoryTop",
                      "CleanUpNonPlayables", "SaveEvents", "AutoSaveEvents", "UseRecycleBin",
                      "HandleFixedTime", "FixedTimeWaitHard", "FixedTimeWaitSoft", "LiveBacktiming"},
                     {"AllowAutomation", "CleanUpHistory", "CleanUpHistoryTop", "AutoSaveEvents",
                      "UseRecycleBin", "HandleFixedTime", "FixedTimeWaitHard"})}));
    EXPECT_EQ(main.at("Player0_0"), DefaultPlayerMain("A"));
    EXPECT_EQ(main.at("Player0_1"), DefaultPlayerMain("B"));

    const TIniFile gui = ParseIni(fData.Read("config/gui.ini"));
    // ParseIni hands back raw values, so the prefixes that end in a blank are expected with the
    // quotes they have in the file, while the empty one has none.
    EXPECT_EQ(gui.at("Playlist0"),
              Merge({OnOff({"ColumnHeaders",
                            "Extended",
                            "SwapArtistTitle",
                            "Backtiming",
                            "ShowPosition",
                            "RampOverlay",
                            "NearestRamp",
                            "EOFWarningOverlay",
                            "CommentButtons",
                            "ExpandComments",
                            "HidePlayedItems",
                            "HidePlayedItemsTop",
                            "Icons",
                            "IconClickPFL",
                            "PlayerColors",
                            "PlayerName",
                            "AlwaysShowDuration",
                            "AlwaysShowRamp",
                            "TruncateTime",
                            "ScrollIntoView",
                            "SpacebarAutomationNext",
                            "EscapeAutomationBreak",
                            "EscapeAutomationStop",
                            "FixedItemColors",
                            "BreakDuration",
                            "Underruns",
                            "ExpandContainers"},
                           {"ColumnHeaders", "Extended", "Backtiming", "ShowPosition", "RampOverlay",
                            "CommentButtons", "HidePlayedItems", "HidePlayedItemsTop", "Icons",
                            "IconClickPFL", "PlayerColors", "PlayerName", "TruncateTime", "ScrollIntoView",
                            "BreakDuration", "Underruns", "ExpandContainers"}),
                     OnOff({"Enabled", "Ramp", "Split", "NearestRamp"}, {"Enabled", "Ramp", "Split"},
                           "ProgressBar"),
                     {{"BacktimingPrefixFixed", "\"= \""},
                      {"BacktimingPrefixFixedSoft", "\"~ \""},
                      {"BacktimingPrefixAbsolute", ""},
                      {"BacktimingPrefixRelative", "\"+ \""},
                      {"TimeFormatDuration", "nn:ss"},
                      {"TimeFormatRamp", "ss"},
                      {"TimeFormatRampOverlay", "ss"},
                      {"TimeFormatEOFWarningOverlay", "nn:ss"}}}));
    // Bottom is the only one of the seven that is off by default.
    EXPECT_EQ(gui.at("ControlBar0"),
              OnOff({"Visible", "Bottom", "SeparateAutomationButtons", "AssistNextButton", "AutomationFlash",
                     "ShowEvents", "ShowDuration"},
                    {"Visible", "SeparateAutomationButtons", "AssistNextButton", "AutomationFlash",
                     "ShowEvents", "ShowDuration"}));
    EXPECT_EQ(gui.at("Player0_0"), DefaultPlayerGUI());
    EXPECT_EQ(gui.at("Player0_1"), DefaultPlayerGUI());
    // One playlist with two players uses the indexes 0, and 0 and 1, so these names are the first
    // ones beyond the counts.
    for (const char* absent : {"Playlist1", "Player0_2", "ControlBar1"}) {
        EXPECT_FALSE(main.contains(absent)) << absent;
        EXPECT_FALSE(gui.contains(absent)) << absent;
    }
}

// Values the window does not offer are never written: what a hand put there stays.
TEST_F(ConfigFormTest, KeysOutsideTheMasksStayUntouched) {
    // Each pair is a section of gui.ini and a key in it that Save has to leave alone.
    const std::vector<std::pair<std::string, std::string>> outside = {
        {"Player0_0", "Dragging"},
        {"Player0_0", "ProgressBarAutoHide"},
        {"Player0_0", "ProgressBarIgnoreCartwall"},
        {"Player0_0", "ShowJumpButton"},
        {"Player0_0", "ShowPreviousButton"},
        {"Player0_0", "ShowNextButton"},
        {"Player0_0", "WaveformLiveUpdate"},
        {"Player0_0", "WaveformVolumeEnvelope"},
        {"Player0_0", "WaveformTimeline"},
        {"Player0_0", "WaveformTitles"},
        {"Playlist0", "ProgressBarAutoHide"},
        {"Playlist0", "ProgressBarIgnoreCartwall"},
    };
    std::string gui;
    // Each key gets a section header of its own, so Player0_0 appears ten times in the file and
    // reading has to join the repeats. The value "kept" is neither on nor off, so a page that
    // wrote the key as a switch would show.
    for (const auto& [section, key] : outside)
        gui += "[" + section + "]\n" + key + "=kept\n";
    WriteConfig("gui.ini", gui);
    OpenForm().Save();
    const TIniFile saved = SavedFile("gui.ini");
    // Had Save dropped a key or its section, at() would throw, which fails the test as well.
    for (const auto& [section, key] : outside)
        EXPECT_EQ(saved.at(section).at(key), "kept") << section << " " << key;
}

// Lowering a count keeps the sections beyond it; raising it again before
// saving shows what was read at start.
TEST_F(ConfigFormTest, LoweredCountsKeepOldSectionsAndRaisingShowsTheValuesRead) {
    // Indexes count from 0: Playlist2 is the third playlist and Player2_3 its fourth player.
    // Nothing is stored for the second playlist, which therefore starts with the default two
    // players.
    WriteConfig("Korvandi.ini", "[General]\nPlaylistCount=3\n[Playlist2]\nPlayerCount=4\nMaxHistoryCount=7\n"
                                "[Player2_3]\nName=Late\n");
    OpenForm();
    fForm->PlaylistCountEdit()->setValue(2);
    EXPECT_EQ(PlaylistsNode()->childCount(), 2);
    EXPECT_EQ(fForm->DeviceTree()->topLevelItemCount(),
              2 + 1 + 2); // playlists, cart wall, PFL, error checking
    // Lowering the count took the third playlist out of the menu and the device tree, but the
    // values read for it are still held and must come back, not the defaults.
    fForm->PlaylistCountEdit()->setValue(3);
    fForm->SelectPlaylist(2);
    EXPECT_EQ(fForm->PlayerCountEdit()->value(), 4);
    EXPECT_EQ(Control<QSpinBox>("udPlaylistMaxHistoryCount")->value(), 7);
    fForm->SelectPlayer(2, 3);
    EXPECT_EQ(Control<QLineEdit>("edCaption")->text(), "Late");

    // The count goes down again before saving, so the third playlist now lies beyond it and its
    // sections must come through Save as they were.
    fForm->PlaylistCountEdit()->setValue(2);
    fForm->SelectPlaylist(1);
    // Drops the second playlist from two players to one.
    fForm->PlayerCountEdit()->setValue(1);
    EXPECT_EQ(Children(PlaylistsNode()->child(1)), (std::vector<std::string>{"Player 1"}));
    fForm->Save();
    const TIniFile main = SavedFile("Korvandi.ini");
    EXPECT_EQ(main.at("General").at("PlaylistCount"), "2");
    EXPECT_EQ(main.at("Playlist1").at("PlayerCount"), "1");
    // The section holds just the two keys it was given. Had Save written this playlist, the other
    // playlist keys would have been added with their defaults.
    EXPECT_EQ(main.at("Playlist2"), (TIniSection{{"PlayerCount", "4"}, {"MaxHistoryCount", "7"}}));
    EXPECT_EQ(main.at("Player2_3"), (TIniSection{{"Name", "Late"}}));
    // The second player of this playlist had no stored section and lies beyond the lowered count,
    // so none is created.
    EXPECT_FALSE(main.contains("Player1_1"));
}

// Hand-edited counts beyond the ten records are shown and saved as ten;
// below the least as the least.
TEST_F(ConfigFormTest, CountsOutOfRangeAreShownAndSavedWithinTheRecords) {
    // Covers four cases: 12 and 25 are above the limit of ten, -3 is below the least count of one,
    // and "many" is no number.
    WriteConfig("Korvandi.ini", "[General]\nPlaylistCount=12\n[Playlist0]\nPlayerCount=25\n"
                                "[Playlist1]\nPlayerCount=-3\n[Playlist2]\nPlayerCount=many\n");
    OpenForm();
    EXPECT_EQ(fForm->PlaylistCountEdit()->value(), 10);
    EXPECT_EQ(PlaylistsNode()->childCount(), 10);
    // The menu is limited as well as the edit: 25 stored players give ten nodes.
    EXPECT_EQ(PlaylistsNode()->child(0)->childCount(), 10);
    fForm->SelectPlaylist(0);
    EXPECT_EQ(fForm->PlayerCountEdit()->value(), 10);
    fForm->SelectPlaylist(1);
    EXPECT_EQ(fForm->PlayerCountEdit()->value(), 1);
    fForm->SelectPlaylist(2);
    // Text that is no number gives the default of two players, not the least count of one.
    EXPECT_EQ(fForm->PlayerCountEdit()->value(), 2);
    fForm->Save();
    const TIniFile main = SavedFile("Korvandi.ini");
    EXPECT_EQ(main.at("General").at("PlaylistCount"), "10");
    EXPECT_EQ(main.at("Playlist0").at("PlayerCount"), "10");
    EXPECT_EQ(main.at("Playlist1").at("PlayerCount"), "1");
    EXPECT_EQ(main.at("Playlist2").at("PlayerCount"), "2");
    // Index 9 is the tenth player, the last one a playlist can have; index 10 would be the
    // eleventh.
    EXPECT_TRUE(main.contains("Player0_9"));
    EXPECT_FALSE(main.contains("Player0_10"));
    EXPECT_FALSE(main.contains("Playlist10"));
}

// The item types a player loads by itself: a set equal to the default
// (every type but weather) removes the key, any other is listed.
TEST_F(ConfigFormTest, AutoLoadItemTypesEqualToTheDefaultRemoveTheKey) {
    // The ticks are applied in the order given, to a player that starts with the default types.
    struct Case {
        std::vector<std::pair<QString, bool>> Ticks;
        const char* Saved; // nullptr: no key
    };
    // Unticking Music lists the default without it, and Weather is missing there because it is off
    // by default. Unticking and ticking Music again ends at the default, so no key is left: the
    // final set decides, not whether it was edited. With Weather ticked every type is listed, and
    // Weather stands between News and Advertising, so the list keeps a fixed order rather than the
    // order of ticking.
    const Case cases[] = {
        {{}, nullptr},
        {{{"Music", false}},
         "Unknown,Voice,News,Advertising,Package,Jingle,Sound,Effect,Trailer,Promo,Sponsorship,Sweeper,Drop,"
         "StationID,Bed,Instrumental,Show,Stream,Container,Command,Break,Dummy,Other,Custom1,Custom2,Custom3,"
         "Custom4"},
        {{{"Music", false}, {"Music", true}}, nullptr},
        {{{"Weather", true}},
         "Unknown,Music,Voice,News,Weather,Advertising,Package,Jingle,Sound,Effect,Trailer,Promo,Sponsorship,"
         "Sweeper,Drop,StationID,Bed,Instrumental,Show,Stream,Container,Command,Break,Dummy,Other,Custom1,"
         "Custom2,Custom3,Custom4"},
    };
    for (const Case& c : cases) {
        // The round before ended its instance in SavedFile, so a new instance and a new window are
        // made here.
        OpenForm();
        fForm->SelectPlayer(0, 0);
        for (const auto& [caption, on] : c.Ticks)
            Tick("clPlayerItemTypes", caption, on);
        fForm->Save();
        // The section is copied because SavedFile returns a temporary; a reference into it would
        // dangle after this line.
        const TIniSection player = SavedFile("Korvandi.ini").at("Player0_0");
        if (c.Saved)
            EXPECT_EQ(player.at("AutoLoadItemTypes"), c.Saved);
        else
            EXPECT_FALSE(player.contains("AutoLoadItemTypes"));
        // Without this the next round would start from the types just saved instead of the
        // defaults.
        std::filesystem::remove(fData.Path() + "config/Korvandi.ini");
    }
}

// Cancel closes and writes nothing, device assignments included.
TEST_F(ConfigFormTest, CancelWritesNothing) {
    OpenForm();
    fForm->show();
    fForm->PlaylistCountEdit()->setValue(4);
    fForm->SelectPlayer(0, 0);
    Control<QLineEdit>("edCaption")->setText("Changed");
    // A computer without audio devices has nothing to assign, so the step is skipped there. The
    // assignment goes to the instance's device configuration and not through a control of the
    // window, so Cancel has to keep that from being written too.
    if (fInstance->GetAudioDevices()->GetCount() > 0)
        fInstance->GetDeviceConfig()->SetDevice(ptPFLPlayer, -1, -1, 0, true,
                                                fInstance->GetAudioDevices()->GetItem(0));
    fForm->Cancel();
    EXPECT_FALSE(fForm->isVisible());
    // Both steps are done by hand instead of through SavedFile, which would go on to read a file
    // that need not exist. They come before the checks because ending the instance is what writes
    // files.
    CloseForm();
    ReleaseInstance();
    // Korvandi.ini itself may exist, but it must not hold a player's section. The && keeps Read
    // from being called when there is no file.
    EXPECT_FALSE(std::filesystem::exists(fData.Path() + "config/Korvandi.ini") &&
                 ParseIni(fData.Read("config/Korvandi.ini")).contains("Player0_0"));
    EXPECT_FALSE(std::filesystem::exists(fData.Path() + "config/devices.ini"));
}

// What the configuration program saves is what the on-air engine runs on
// at its next start: the playlists, their players' names and colours.
TEST_F(ConfigFormTest, TheEngineRunsOnWhatWasSaved) {
    OpenForm();
    // Gives a second playlist; below it gets a third player, which is then renamed and recoloured.
    // The first playlist keeps its defaults for comparison.
    fForm->PlaylistCountEdit()->setValue(2);
    fForm->SelectPlaylist(1);
    fForm->PlayerCountEdit()->setValue(3);
    fForm->SelectPlayer(1, 2);
    Control<QLineEdit>("edCaption")->setText("Jingles");
    auto* color = Control<QComboBox>("cbColor");
    color->setCurrentIndex(color->findText("Blue"));
    // Qt emits activated only when the user picks an entry, not on setCurrentIndex, so the signal
    // is sent by hand to act as a user's choice.
    emit color->activated(color->currentIndex());
    fForm->Save();
    // The files are written when the instance ends, so this has to happen before a new one is made
    // over the same folder.
    CloseForm();
    ReleaseInstance();

    fInstance = MakeInstance();
    TRef<TPlaybackEngine> engine = TPlaybackEngine::Create(TRef<IInstanceData>(fInstance));
    engine->Initialize();
    // Asserted rather than expected, since the lines below reach into the second playlist and
    // would go on without it. The player count is asserted for the same reason.
    ASSERT_EQ(engine->GetPlaybackControlCount(), 2);
    EXPECT_EQ(engine->GetPlaybackControl(0)->GetPlayerCount(), 2);
    ASSERT_EQ(engine->GetPlaybackControl(1)->GetPlayerCount(), 3);
    // Index 2 is the third player, the one edited above as SelectPlayer(1, 2).
    const TRef<IPlayerControl> player = engine->GetPlaybackControl(1)->GetPlayer(2);
    EXPECT_EQ(player->GetCaption(), "Jingles");
    // This is blue, not red: the colour number has blue in its highest byte and red in its lowest.
    // The INI file writes red first, so the same digits in #FF0000 mean red there.
    EXPECT_EQ(player->GetColor(), 0xFF0000);
    // A player that was not edited still has its default name.
    EXPECT_EQ(engine->GetPlaybackControl(0)->GetPlayer(1)->GetCaption(), "B");
    // The engine is ended and dropped while the instance is still alive; the fixture's destructor
    // ends the instance only after the test body. Running the event loop in between clears what is
    // still queued.
    engine->Finalize();
    engine.Reset();
    RunGuiUntilIdle();
}

// The built-in pages are registered, made and added to the menu in one fixed
// order per window; the modules' own pages come after them.
TEST_F(ConfigFormTest, BuiltInPagesAreMadeInTheirFixedOrder) {
    // Class names in the order expected for the main configuration window. A new built-in page has
    // to be entered at its exact place, since names are compared position by position.
    const std::vector<std::string> program = {
        "TDatabasesConfigPageForm",         "TRemotesConfigPageForm",          "TLogInterfacesConfigPageForm",
        "TStandardActionsConfigPageForm",   "TSerialPortsConfigPageForm",      "TPasswordsConfigPageForm",
        "TGlobalProgressBarConfigPageForm", "TSystemLogConfigPageForm",        "TDataFoldersConfigPageForm",
        "TFileImportConfigPageForm",        "TFileManagementConfigPageForm",   "TSettingsConfigPageForm",
        "TFileExtensionsConfigPageForm",    "TCartwallGeneralConfigPageForm",  "TCartwallOptionsConfigPageForm",
        "TCartwallWindowConfigPageForm",    "TCartwallFavoritesConfigPageForm", "TGUIConfigPageForm",
        "TBrowserConfigPageForm",           "TOptionsConfigPageForm",          "TFeaturesConfigPageForm",
        "TModulesConfigPageForm",           "TAttributesConfigPageForm",       "TRepositoryConfigPageForm",
        "TScreenObjectsConfigPageForm",     "TCueEditorConfigPageForm",        "TDefaultDirectoriesConfigPageForm"};
    // The shorter list for the other category. Its ten pages are also in the list above and stand
    // in the same relative order.
    const std::vector<std::string> panel = {
        "TDatabasesConfigPageForm",  "TRemotesConfigPageForm",        "TLogInterfacesConfigPageForm",
        "TDataFoldersConfigPageForm", "TFileImportConfigPageForm",    "TFileManagementConfigPageForm",
        "TSettingsConfigPageForm",   "TFileExtensionsConfigPageForm", "TOptionsConfigPageForm",
        "TModulesConfigPageForm"};
    OpenForm();
    for (const auto& [category, expected] :
         {std::pair{kConfigPageCategory, program}, std::pair{kRuntimeConfigPageCategory, panel}}) {
        std::vector<std::string> names;
        for (const TRef<IFactoryClass>& page : fInstance->GetFactory()->GetClasses(category))
            names.push_back(page->GetClassID());
        // Guards the next line, where begin() + expected.size() would run past the end if fewer
        // classes were registered. Only the leading part is compared, so further pages may follow.
        ASSERT_GE(names.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected.size()), expected);
    }
    std::vector<std::string> made;
    // Collects no more names than the built-in list has, which leaves the modules' pages out. If
    // the window made fewer pages, the lists differ in length and the check fails.
    for (TBaseConfigPageForm* page : fForm->ModulePages())
        if (made.size() < program.size()) made.push_back(page->FormClass().GetClassName());
    EXPECT_EQ(made, program);
}

// With a configuration password the window stays hidden until the password
// was given; a cancelled prompt leaves it hidden and closed.
TEST_F(ConfigFormTest, TheWindowShowsOnlyAfterThePasswordWasGiven) {
    WriteConfig("passwords.ini", "[Passwords]\nConfig=s3cret\n");
    // The round that gives the password comes first. Both rounds share one instance, so the second
    // also shows that a password given for one window does not open the next.
    for (const bool give : {true, false}) {
        SCOPED_TRACE(give);
        TConfigForm& form = OpenForm();
        // Starts as true so that the check below fails if the prompt never appeared; a start value
        // of false would let that pass.
        bool visibleWhileAsked = true;
        bool asked = false;
        // Queued before show() because the prompt is modal: the timer fires from the event loop
        // while the prompt is open and answers it from there.
        QTimer::singleShot(0, [&] {
            auto* prompt = qobject_cast<TPasswordCheckForm*>(QApplication::activeModalWidget());
            // ASSERT leaves only the lambda. If no prompt is open, asked stays false and the check
            // after the event loop fails.
            ASSERT_NE(prompt, nullptr);
            asked = true;
            visibleWhileAsked = form.isVisible();
            if (give) {
                prompt->PasswordEdit()->setText("s3cret");
                prompt->accept();
            } else {
                prompt->reject();
            }
        });
        form.show();
        RunGuiUntilIdle();
        EXPECT_TRUE(asked);
        EXPECT_FALSE(visibleWhileAsked);
        // The same check covers both rounds: shown after the right password, hidden after a
        // rejected prompt.
        EXPECT_EQ(form.isVisible(), give);
        // Destroys the window but keeps the instance, so the next round opens a new window on the
        // same configuration.
        CloseForm();
    }
}
