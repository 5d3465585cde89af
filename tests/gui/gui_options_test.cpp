/*
 * Checks how sets of GUI options move between enum values, configuration keys and check boxes, and
 * how captions are translated. The configuration tests write a set, look at the raw key text with
 * Stored, then read the set back with defaults chosen so that a key missing by mistake would
 * change the result. The list tests do the same with check states and row positions. Qt widgets
 * need an application object, so these tests depend on a start-up that has already run.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>

#include "core/base/translate.h"
#include "core/config/ini_file_configuration.h"
#include "gui/gui_options.h"
#include "gui/gui_startup.h"
#include "gui/gui_translator.h"
#include "support/message_catalogue.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// Given as the default to ReadString, so a key that was not written can be told from one stored as
// "off" or as empty text.
constexpr const char* kAbsent = "<absent>";

class GuiOptionsTest : public testing::Test {
protected:
    // Reads the raw text of a key without the option functions under test, so matching mistakes in
    // a write and a read cannot hide each other. The first argument "gui" has to match the one the
    // tests pass to those functions.
    std::string Stored(const std::string& iSection, const std::string& iKey) {
        return fConfig->ReadString("gui", iSection, iKey, kAbsent);
    }
    // A check list with one checkable item per caption.
    static void AddItems(QListWidget& iBox, int iCount) {
        for (int i = 0; i < iCount; ++i) {
            auto* item = new QListWidgetItem(QString::number(i), &iBox);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }

    // Has to stand before fConfig: members are built in declaration order, and the configuration
    // takes its path from this folder.
    test::TTempFolder fFolder;
    TRef<IConfiguration> fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path());
};

TEST_F(GuiOptionsTest, KeysAndCaptionsOfTheSets) {
    struct TCase {
        std::string Name, Caption, ExpectedName, ExpectedCaption;
    };
    const TCase cases[] = {
        {MainFormOptionName(mfoOpenSavePlaylist), MainFormOptionCaption(mfoOpenSavePlaylist),
         "OpenSavePlaylist", "Open and Save buttons apply to first playlist"},
        {PlaylistGUIOptionName(plgoExpandContainers), PlaylistGUIOptionCaption(plgoExpandContainers),
         "ExpandContainers", "Expandable containers"},
        {ControlBarOptionName(cboBottom), ControlBarOptionCaption(cboBottom), "Bottom",
         "Position at bottom (default is at top)"},
        {CartwallEmbeddedOptionName(cweoStandaloneStretch),
         CartwallEmbeddedOptionCaption(cweoStandaloneStretch), "StandaloneStretch",
         "Automatically stretch if no playlists are configured"},
        {CartwallWindowOptionName(cwwoOpenAtStartup), CartwallWindowOptionCaption(cwwoOpenAtStartup),
         "OpenAtStartup", "Visible at startup"},
        {CartwallOptionName(cwoFavoritesTabs), CartwallOptionCaption(cwoFavoritesTabs), "FavoritesTabs",
         "Show favorites as tabs"},
        {PlayerOptionName(poCueMode), PlayerOptionCaption(poCueMode), "CueMode",
         "Use \"stutter\" mode while cueing"},
        {PlayerButtonName(btnFadeOut), PlayerButtonCaption(btnFadeOut), "FadeOut", "Show Fade Out button"},
        {PlayerButtonName(btnJump), PlayerButtonCaption(btnJump), "Jump", "Show Jump button"},
        {PlayerDisplayModeName(dmBoth), PlayerDisplayModeCaption(dmBoth), "Both",
         "Elapsed and remaining time"},
        {ProgressBarOptionName(pboIgnoreCartwall), ProgressBarOptionCaption(pboIgnoreCartwall),
         "IgnoreCartwall", "Ignore cartwall"},
        {WaveformOptionName(woCurrentPositionColor), WaveformOptionCaption(woCurrentPositionColor),
         "CurrentPositionColor", "Show segment before current position using a different color"},
        {CueEditorOptionName(ceoStutter), CueEditorOptionCaption(ceoStutter), "Stutter",
         "Use \"stutter\" mode while cueing"},
        {BrowserOptionName(boSaveWithDesktop), BrowserOptionCaption(boSaveWithDesktop), "SaveWithDesktop",
         "Save within desktop files (.kvd)"},
        // Out of range.
        {MainFormOptionName(TMainFormOption(6)), MainFormOptionCaption(TMainFormOption(6)), "", "???"},
        {PlayerButtonName(TPlayerButton(12)), PlayerButtonCaption(TPlayerButton(12)), "", "???"},
        {WaveformOptionName(TWaveformOption(200)), WaveformOptionCaption(TWaveformOption(200)), "", "???"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(c.Name, c.ExpectedName);
        EXPECT_EQ(c.Caption, c.ExpectedCaption) << c.ExpectedName;
    }
    EXPECT_EQ(PlayerButtonKey(btnStart), "ShowStartButton");
    EXPECT_EQ(PlayerButtonKey(btnPFL), "ShowPFLButton");
    EXPECT_EQ(PlayerButtonImageName(btnFadeOut), "fadeout");
    EXPECT_EQ(PlayerFontCategoryName(pfcState), "State");
    EXPECT_EQ(PlaylistFontCategoryName(plfcPlayerName), "PlayerName");
    // Takes a plain number, so both ends are tried: 0 and 9 have names, while 10 and -1 give an
    // empty string.
    EXPECT_EQ(BrowserCommandName(0), "FOCUS");
    EXPECT_EQ(BrowserCommandName(9), "TOGGLE SELECT");
    EXPECT_EQ(BrowserCommandName(10), "");
    EXPECT_EQ(BrowserCommandName(-1), "");
}

TEST_F(GuiOptionsTest, SetsReadTheirDefaultsAndWriteOneKeyPerValue) {
    EXPECT_EQ(ReadMainFormOptions(*fConfig, "gui", "Main", {mfoStatusBar, mfoSmallIcons}),
              TMainFormOptions({mfoStatusBar, mfoSmallIcons}));
    // The write also stores "off" for values that are not in the set. Without that, StatusBar and
    // SmallIcons would come back on at the next read that has them as defaults.
    WriteMainFormOptions(*fConfig, "gui", "Main", {mfoMinimizeToTray});
    EXPECT_EQ(Stored("Main", "MinimizeToTray"), "on");
    EXPECT_EQ(Stored("Main", "StatusBar"), "off");
    EXPECT_EQ(Stored("Main", "SmallIcons"), "off");
    // With all values as defaults, a key the write had left out would appear here as an extra
    // member.
    EXPECT_EQ(ReadMainFormOptions(*fConfig, "gui", "Main", TMainFormOptions::All()),
              TMainFormOptions({mfoMinimizeToTray}));

    // A wide set keeps its upper values.
    WritePlaylistGUIOptions(*fConfig, "gui", "Playlist1", {plgoColumnHeaders, plgoExpandContainers});
    EXPECT_EQ(Stored("Playlist1", "ExpandContainers"), "on");
    EXPECT_EQ(ReadPlaylistGUIOptions(*fConfig, "gui", "Playlist1", {}),
              TPlaylistGUIOptions({plgoColumnHeaders, plgoExpandContainers}));

    // Buttons are stored under their "Show...Button" keys.
    WritePlayerButtons(*fConfig, "gui", "Player", TPlayerButtons::All(), {btnStart});
    EXPECT_EQ(Stored("Player", "ShowStartButton"), "on");
    EXPECT_EQ(Stored("Player", "ShowResetButton"), "off");
    EXPECT_EQ(Stored("Player", "Start"), kAbsent);
    EXPECT_EQ(ReadPlayerButtons(*fConfig, "gui", "Player", TPlayerButtons::All()),
              TPlayerButtons({btnStart}));
}

TEST_F(GuiOptionsTest, AMaskWritesOnlyItsKeysAndAPrefixLeadsEveryKey) {
    // The first set is the mask, the second the values. CueEditor is in the mask but not in the
    // values, so it is stored as "off"; Dragging is in both and becomes "on"; VolumeSlider is
    // outside the mask and gets no key. The later read starts from CueEditor and TruncateTime: the
    // stored "off" removes the first, the stored "on" adds Dragging, and TruncateTime stays
    // because it has no key.
    WritePlayerOptions(*fConfig, "gui", "Player", {poCueEditor, poDragging}, {poDragging, poVolumeSlider});
    EXPECT_EQ(Stored("Player", "CueEditor"), "off");
    EXPECT_EQ(Stored("Player", "Dragging"), "on");
    EXPECT_EQ(Stored("Player", "VolumeSlider"), kAbsent);
    EXPECT_EQ(Stored("Player", "TruncateTime"), kAbsent);
    // Missing keys keep the defaults.
    EXPECT_EQ(ReadPlayerOptions(*fConfig, "gui", "Player", {poCueEditor, poTruncateTime}),
              TPlayerOptions({poDragging, poTruncateTime}));

    WriteProgressBarOptions(*fConfig, "gui", "Player", "ProgressBar", {pboEnabled, pboSplit}, {pboSplit});
    EXPECT_EQ(Stored("Player", "ProgressBarEnabled"), "off");
    EXPECT_EQ(Stored("Player", "ProgressBarSplit"), "on");
    EXPECT_EQ(Stored("Player", "Enabled"), kAbsent);
    // Enabled is a default but stored as "off", Split is stored as "on", and Ramp has no key,
    // which leaves Split and Ramp.
    EXPECT_EQ(ReadProgressBarOptions(*fConfig, "gui", "Player", "ProgressBar", {pboEnabled, pboRamp}),
              TProgressBarOptions({pboSplit, pboRamp}));
    EXPECT_EQ(ReadWaveformOptions(*fConfig, "gui", "Player", "Waveform", {woTimeline}),
              TWaveformOptions({woTimeline}));
    WriteCueEditorOptions(*fConfig, "gui", "Player", "Cue", TCueEditorOptions::All(), {ceoStutter});
    EXPECT_EQ(Stored("Player", "CueStutter"), "on");
}

TEST_F(GuiOptionsTest, CheckListsCountOnlyTheMaskedValues) {
    QListWidget box;
    AddItems(box, 2);
    const TPlayerOptions mask = {poCueEditor, poDragging};
    // Rows follow the members of the mask, not the enum values: row 0 is CueEditor and row 1 is
    // Dragging. TruncateTime is set but outside the mask, so it has no row to check.
    PlayerOptionsToCheckList({poDragging, poTruncateTime}, mask, box);
    EXPECT_EQ(box.item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(box.item(1)->checkState(), Qt::Checked);

    box.item(0)->setCheckState(Qt::Checked);
    box.item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(CheckListToPlayerOptions(box, mask), TPlayerOptions({poCueEditor}));

    // A box shorter than the mask: the missing items count as unchecked.
    QListWidget shorter;
    AddItems(shorter, 1);
    // QListWidget gives null for a row past the end, so filling the box must cope with woScrollbar
    // having no row.
    WaveformOptionsToCheckList(TWaveformOptions::All(), {woVisible, woScrollbar}, shorter);
    EXPECT_EQ(shorter.item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(CheckListToWaveformOptions(shorter, {woVisible, woScrollbar}), TWaveformOptions({woVisible}));

    QListWidget buttons;
    AddItems(buttons, EnumCount<TPlayerButton>);
    PlayerButtonsToCheckList({btnReset}, TPlayerButtons::All(), buttons);
    EXPECT_EQ(buttons.item(btnReset)->checkState(), Qt::Checked);
    EXPECT_EQ(CheckListToPlayerButtons(buttons, TPlayerButtons::All()), TPlayerButtons({btnReset}));
}

// Each read passes a different default, which shows where the result came from. The stored
// "Remain" wins over dmElapsed; "remain" matches no name because case counts, so dmBacktime is
// returned; a missing key gives dmBoth.
TEST_F(GuiOptionsTest, DisplayModeIsStoredAsItsExactName) {
    WritePlayerDisplayMode(*fConfig, "gui", "Player", dmRemain, "DisplayMode");
    EXPECT_EQ(Stored("Player", "DisplayMode"), "Remain");
    EXPECT_EQ(ReadPlayerDisplayMode(*fConfig, "gui", "Player", dmElapsed, "DisplayMode"), dmRemain);
    fConfig->WriteString("gui", "Player", "DisplayMode", "remain");
    EXPECT_EQ(ReadPlayerDisplayMode(*fConfig, "gui", "Player", dmBacktime, "DisplayMode"), dmBacktime);
    EXPECT_EQ(ReadPlayerDisplayMode(*fConfig, "gui", "Player", dmBoth, "Missing"), dmBoth);
}

TEST_F(GuiOptionsTest, ItemTypeAndTimingListsAndTimeFormats) {
    QListWidget box;
    // Stands for old content. The fill must clear the box first, or the count would be 30 and the
    // rows would be shifted by one.
    box.addItem("left over");
    ItemTypesToCheckList(box, {pitUnknown, pitMusic, pitCustom4});
    ASSERT_EQ(box.count(), 29);
    EXPECT_EQ(box.item(0)->text(), "Unknown/not set");
    EXPECT_EQ(box.item(1)->text().toStdString(), PlaylistItemTypeToDisplayName(pitMusic));
    EXPECT_EQ(box.item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(box.item(2)->checkState(), Qt::Unchecked);
    // Row numbers are enum values here. Checking row 2 adds pitVoice, and unchecking row 28
    // removes pitCustom4, while rows 0 and 1 stay checked from the fill.
    box.item(2)->setCheckState(Qt::Checked);
    box.item(28)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(CheckListToItemTypes(box), TPlaylistItemTypes({pitUnknown, pitMusic, pitVoice}));

    QComboBox types;
    FillItemTypeComboBox(types);
    // A second fill must replace the entries; appending would give 58.
    FillItemTypeComboBox(types);
    ASSERT_EQ(types.count(), 29);
    EXPECT_EQ(types.itemText(pitNews).toStdString(), PlaylistItemTypeToDisplayName(pitNews));
    EXPECT_FALSE(types.itemIcon(pitMusic).isNull());

    QComboBox timings;
    FillTimingComboBox(timings);
    ASSERT_EQ(timings.count(), EnumCount<TTiming>);
    EXPECT_EQ(timings.itemText(timHard).toStdString(), TimingToDisplayName(timHard));
    EXPECT_FALSE(timings.itemIcon(timSoft).isNull());

    QStringList formats{"old"};
    FillTimeFormatList(formats);
    EXPECT_EQ(formats,
              QStringList({"hh:n!n:ss", "hh:n!n:ss.u", "hh:n!n:ss.zzz", "hh:nn:ss", "nn:s!s", "nn:s!s.u"}));
}

// One catalogue serves our captions and Qt's own texts through the
// translator the start-up installed.
TEST(GuiTranslator, QtTextsAndCaptionsComeFromTheProgramsCatalogue) {
    StartGuiApplication(); // a second start installs no second translator
    EXPECT_EQ(QCoreApplication::instance()->findChildren<TGettextTranslator*>().size(), 1);

    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("korvandi-gui-texts-" + std::to_string(getpid()));
    // Gettext expects the language, LC_MESSAGES and the domain name in the path, so "de" has to
    // match LANGUAGE below.
    test::WriteCatalogue(folder / "de" / "LC_MESSAGES" / "Korvandi.mo",
                         {{"Show status bar", "Statusleiste zeigen"}, {"Cancel", "Abbrechen"}});
    {
        // Gettext ignores LANGUAGE while the message locale is plain "C", so a different locale
        // has to be in force. Both variables are set before SelectTranslationDomain is called.
        test::TScopedEnv all("LC_ALL", "C.UTF-8");
        test::TScopedEnv language("LANGUAGE", "de");
        SelectTranslationDomain(folder.string());
        EXPECT_EQ(MainFormOptionCaption(mfoStatusBar), "Statusleiste zeigen");
        EXPECT_EQ(QCoreApplication::translate("TSomeForm", "Show status bar"), "Statusleiste zeigen");
        // Qt's standard buttons ask with their own context.
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "Abbrechen");
        // Untranslated texts stay, and the empty text never shows the header.
        EXPECT_EQ(QCoreApplication::translate("TSomeForm", "Not in the catalogue"), "Not in the catalogue");
        EXPECT_EQ(QCoreApplication::translate("TSomeForm", ""), "");
    }
    // The locale belongs to the whole process. Left as it was, it could let German texts into
    // later tests; the last check confirms that the source text is back.
    std::setlocale(LC_MESSAGES, "C");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(QCoreApplication::translate("TSomeForm", "Show status bar"), "Show status bar");
}

} // namespace
} // namespace korvandi
