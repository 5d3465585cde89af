/*
 * Drives a real player window through its widgets, commands, drops and menus, and compares what it
 * shows with the state of the playlist player behind it. A test writes its configuration, makes
 * the engine, adds items and then builds the form on one player of the shared control. Time moves
 * only where a test calls Step, and Idle lets pending work reach the window before an expectation
 * reads it. Configuration has to be written before the form that is to use it is built.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QTest>

#include <map>

#include "core/base/date_time_format.h"
#include "core/object/observable.h"
#include "gui/clipboard.h"
#include "gui/colors.h"
#include "playback_view_fixture.h"
#include "playlist/playlist.h"
#include "playout/gui/playlist_player_form.h"
#include "playout/playlist_player_control.h"
#include "support/widget_check.h"
#include "support/window_system.h"

using namespace korvandi;
using namespace korvandi::test;
using testing::ElementsAre;

namespace {

// The five values differ from each other, so a background colour tells which skin entry the form
// applied.
constexpr TColor kNextColor = 0x00FFFF;
constexpr TColor kPFLColor = 0xFF00FF;
constexpr TColor kPlayingColor = 0x00FF00;
constexpr TColor kPausedColor = 0x0000FF;
constexpr TColor kLoadedColor = 0x808000;

// Holds one form at a time on the control of the base fixture. Player indices here start at 0:
// index 0 is "Player0_0" in the configuration and "PLAYER 1-1" in commands, index 1 is "Player0_1"
// and "PLAYER 1-2".
class PlayerFormTest : public PlaybackViewTest {
protected:
    // The form was built on fControl and fInstance, so it goes while the base fixture is still
    // whole.
    ~PlayerFormTest() override { fForm.reset(); }

    // Makes the engine only when the test has not done so. A second call therefore builds another
    // form on the same engine and playlist, and that form picks up configuration written in
    // between.
    TOrdinaryPlayerForm& MakeForm(int iPlayer = 0) {
        if (!fEngine) MakeEngine();
        // The new form is built first, then the assignment destroys the old one. A reference
        // returned by an earlier call is dead from here on.
        fForm =
            std::make_unique<TOrdinaryPlayerForm>(nullptr, fControl, fControl->GetPlayer(iPlayer), fInstance);
        // The fixed width matters to the tests that count pixels or click at positions; the height
        // is what the form itself asks for.
        fForm->resize(300, fForm->GetPreferredHeight());
        // An ASSERT cannot stand here because it returns without a value and this method returns a
        // reference, so a window that fails to show is reported and the test goes on.
        EXPECT_TRUE(ShowExposed(*fForm));
        Idle();
        return *fForm;
    }
    IPlaylistPlayerControl& Player(int iIndex = 0) { return *fControl->GetPlayer(iIndex); }
    // Spreads the colours over three sections on purpose: the form must find a value in "Player",
    // in "PlaylistPlayer" and in the section of its own player. The paused colour is thus set for
    // the first player only.
    void SkinColors() {
        Config().WriteColor("skin", "Player", "NextColor", kNextColor);
        Config().WriteColor("skin", "Player", "PFLColor", kPFLColor);
        Config().WriteColor("skin", "PlaylistPlayer", "PlayingColor", kPlayingColor);
        Config().WriteColor("skin", "Player0_0", "PausedColor", kPausedColor);
        Config().WriteColor("skin", "Player", "LoadedColor", kLoadedColor);
    }
    // The buttons as a text: for each present button of the row, left to
    // right, its first letter in upper case when it is on, else lower case.
    std::string Buttons(TPlayerButtons iSet) {
        std::string text;
        // The position counts as much as the letter, since Stop and Start both give S: Stop is the
        // sixth character and Start the ninth. "plhcrSfas" means that only Stop is on.
        for (TPlayerButton button :
             {btnPFL, btnLoop, btnHook, btnClose, btnReset, btnStop, btnFadeOut, btnPause, btnStart}) {
            // Pause takes A because P already stands for PFL.
            const char letter = button == btnFadeOut ? 'F'
                                : button == btnPause ? 'A'
                                                     : PlayerButtonName(button)[0];
            text += iSet.Contains(button) ? letter : static_cast<char>(std::tolower(letter));
        }
        return text;
    }
    // Goes through the real widget, so a disabled button does nothing. A failed ASSERT leaves only
    // this helper; the calling test carries on.
    void Press(TPlayerButton iButton) {
        QAbstractButton* button = fForm->Button(iButton);
        ASSERT_NE(button, nullptr);
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
        Idle();
    }
    std::string Screenshot(const std::string& iName) { return SaveScreenshot(*fForm, iName); }

    std::unique_ptr<TOrdinaryPlayerForm> fForm;
};

// Walks one player through its states and compares state line, background and title after each.
// The state words are compared exactly, including the trailing space of "NEXT CUE ".
TEST_F(PlayerFormTest, StateWordsAndColoursFollowThePlayer) {
    SkinColors();
    MakeEngine();
    TRef<IFilePlaylistItem> first = File("First", 10, "Artist A");
    // The cue-in is set before the item is added, so the player gets an item that is already cued.
    first->SetCuePosition(ptCueIn, 1);
    Control().Add(first);
    Control().Add(File("Second", 20));
    // The second player holds the second item, loaded but not next.
    TOrdinaryPlayerForm& second = MakeForm(1);
    EXPECT_EQ(second.StateLine()->text().toStdString(), "");
    EXPECT_EQ(second.GetBackgroundColor(), kLoadedColor);
    EXPECT_EQ(second.TitleLine()->text().toStdString(), "Second");
    // This replaces the form of the second player, so `second` must not be used below.
    TOrdinaryPlayerForm& form = MakeForm();

    struct TStep {
        std::string Name;
        std::function<void()> Act;
        std::string Word;
        TColor Color;
        std::string Title;
    };
    // The order counts, because each action starts from the state the one before it left. Hook
    // mode, for instance, has to be off again before the PFL step can expect CUE instead of HOOK,
    // and PFL has to be off before the player is started.
    const std::vector<TStep> steps = {
        {"loaded and next, cued", [] {}, "NEXT CUE ", kNextColor, "First"},
        {"hook mode",
         [&] {
             TPlayerControlOptions options = Player().GetOptions();
             options.Include(poHookMode);
             Player().SetOptions(options);
         },
         "NEXT HOOK ", kNextColor, "First"},
        {"hook mode off, PFL on",
         [&] {
             TPlayerControlOptions options = Player().GetOptions();
             options.Exclude(poHookMode);
             Player().SetOptions(options);
             Player().ExecutePlayerCommand(pcPFLOn);
         },
         "PFL NEXT CUE ", kPFLColor, "First"},
        {"PFL off, playing",
         [&] {
             Player().ExecutePlayerCommand(pcPFLOff);
             Player().Start();
         },
         "ON AIR", kPlayingColor, "First"},
        {"paused", [&] { Player().Pause(); }, "PAUSE", kPausedColor, "First"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        Idle();
        EXPECT_EQ(form.StateLine()->text().toStdString(), step.Word);
        EXPECT_EQ(form.GetBackgroundColor(), step.Color);
        EXPECT_EQ(form.TitleLine()->text().toStdString(), step.Title);
        // The pictures are taken inside the loop because each state lasts only until the next step
        // acts.
        if (step.Name == "paused") Screenshot("player_paused");
        if (step.Name == "PFL off, playing") {
            Screenshot("player_playing");
            // Comparing with an empty list instead of testing for emptiness makes a failure print
            // the problems found.
            EXPECT_EQ(LayoutProblems(form), std::vector<std::string>{});
        }
    }
    EXPECT_EQ(form.ArtistLine()->text().toStdString(), "Artist A");
}

// Enabled says which buttons can be pressed, active which ones are shown as on. The two sets are
// checked apart because automation empties the first and leaves the second as it was.
TEST_F(PlayerFormTest, ButtonsAreEnabledAndActiveByStateAndLockedInAutomation) {
    MakeEngine();
    // With a single item the first player takes it and the second stays empty, which gives the
    // all-lower-case row below.
    Control().Add(File("First", 10));
    TOrdinaryPlayerForm& form = MakeForm(1);
    // Player 2 has nothing yet.
    EXPECT_EQ(Buttons(form.GetEnabledButtons()), "plhcrsfas");
    EXPECT_EQ(Buttons(form.GetActiveButtons()), "plhcrsfas");
    Screenshot("player_empty");

    TOrdinaryPlayerForm& loaded = MakeForm(0);
    struct TStep {
        std::string Name;
        std::function<void()> Act;
        std::string Enabled;
        std::string Active;
    };
    // The steps build on each other. While playing, "pLHcrSFAS" locks PFL, Close and Reset;
    // pausing frees them and moves the active letter from Start to Pause. Looping adds L to the
    // active set, and that L stays through automation and back.
    const std::vector<TStep> steps = {
        {"loaded", [] {}, "PLHCRSFAS", "plhcrSfas"},
        {"playing", [&] { Player().Start(); }, "pLHcrSFAS", "plhcrsfaS"},
        {"paused", [&] { Player().Pause(); }, "PLHCRSFAS", "plhcrsfAs"},
        {"looping",
         [&] {
             TPlayerControlOptions options = Player().GetOptions();
             options.Include(poLoopAudio);
             Player().SetOptions(options);
         },
         "PLHCRSFAS", "pLhcrsfAs"},
        {"automation", [&] { Control().SetAutomation(true); }, "plhcrsfas", "pLhcrsfAs"},
        {"assist again", [&] { Control().SetAutomation(false); }, "PLHCRSFAS", "pLhcrsfAs"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        Idle();
        EXPECT_EQ(Buttons(loaded.GetEnabledButtons()), step.Enabled);
        EXPECT_EQ(Buttons(loaded.GetActiveButtons()), step.Active);
        // The last letter belongs to Start, so this ties the reported set to the state of the
        // actual widget.
        EXPECT_EQ(loaded.Button(btnStart)->isEnabled(), step.Enabled.back() == 'S');
    }
}

// Checks the order of the row on screen first, then presses the buttons and reads the result from
// the player, not from the form.
TEST_F(PlayerFormTest, ButtonsStartPauseStopAndCloseThePlayer) {
    MakeEngine();
    Control().Add(File("First", 10));
    Control().Add(File("Second", 10));
    TOrdinaryPlayerForm& form = MakeForm();
    // The row reads PFL, Loop, Hook, then Close, Reset, Stop, FadeOut, Pause, Start.
    std::vector<std::string> order;
    // findChildren returns the buttons in the order of the object tree, which need not be the
    // order on screen, so each name is kept with its x position for sorting.
    for (QAbstractButton* button : form.ButtonRow()->findChildren<QAbstractButton*>())
        order.push_back(button->objectName().toStdString() + "@" + std::to_string(button->x()));
    // Compares the positions as numbers. As text "100" would come before "40" and the row would
    // seem to be out of order.
    std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a.substr(a.find('@') + 1)) < std::stoi(b.substr(b.find('@') + 1));
    });
    std::vector<std::string> names;
    for (const std::string& entry : order)
        names.push_back(entry.substr(0, entry.find('@')));
    EXPECT_THAT(names, ElementsAre("PFLButton", "LoopButton", "HookButton", "CloseButton", "ResetButton",
                                   "StopButton", "FadeOutButton", "PauseButton", "StartButton"));
    // A button that is not part of the row gives a null pointer, which is why Press checks before
    // it clicks.
    EXPECT_EQ(form.Button(btnJump), nullptr);

    Press(btnStart);
    EXPECT_EQ(Player().GetState(), psPlaying);
    Step(2000);
    EXPECT_EQ(form.StatusBox()->isVisible(), true);
    Press(btnPause);
    EXPECT_EQ(Player().GetState(), psPaused);
    Press(btnLoop);
    EXPECT_TRUE(Player().GetOptions().Contains(poLoopAudio));
    Press(btnStop);
    // Only the end of the pause is required here; the test does not pin down which state Stop
    // leaves behind.
    EXPECT_NE(Player().GetState(), psPaused);
    Press(btnClose);
    EXPECT_EQ(Player().GetState(), psEmpty);
}

// The item lasts 10 seconds and 2 of them are played, so all the expected texts are made of 2
// elapsed and 8 remaining seconds.
TEST_F(PlayerFormTest, TimeTextCountsDownAndAClickOnItCyclesTheDisplayMode) {
    MakeEngine();
    Control().Add(File("First", 10));
    TOrdinaryPlayerForm& form = MakeForm();
    Player().Start();
    Idle();
    Step(2000);
    EXPECT_EQ(form.GetTimeText(), "-00:08");
    // repaint() draws at once, so the rectangle read next belongs to the text now shown. The
    // clicks below aim at its centre, hence the check that it lies inside the box.
    form.StatusBox()->repaint();
    const QRect time = form.TimeRect();
    ASSERT_GE(time.left(), 0);

    QTest::mouseClick(form.StatusBox(), Qt::LeftButton, {}, time.center());
    Idle();
    EXPECT_EQ(form.GetDisplayMode(), dmElapsed);
    EXPECT_EQ(form.GetTimeText(), "+00:02");
    QTest::mouseClick(form.StatusBox(), Qt::LeftButton, {}, time.center());
    Idle();
    EXPECT_EQ(form.GetTimeText(), "00:02 / 00:08");
    // The rectangle is asked for again because the text has changed since `time` was taken.
    QTest::mouseDClick(form.StatusBox(), Qt::LeftButton, {}, form.TimeRect().center());
    Idle();
    EXPECT_EQ(form.GetDisplayMode(), dmBacktime);
    // Clock values count in days, so the 8 remaining seconds are added as 8.0 / 86400.
    EXPECT_EQ(form.GetTimeText(), FormatDateTime("hh:nn:ss", fClock.Now() + 8.0 / 86400));
    // A press beside the time text leaves the mode alone.
    QTest::mouseClick(form.StatusBox(), Qt::LeftButton, {}, QPoint(1, 1));
    Idle();
    EXPECT_EQ(form.GetDisplayMode(), dmBacktime);
}

// The ramp ends at second 5 of a 10 second item. Until then the time text counts down to the ramp,
// afterwards to the end of the item.
TEST_F(PlayerFormTest, RampCountdownAndClickCommand) {
    // The form takes its click command from the section of its own player, so this is written
    // before the form exists.
    Config().WriteString("gui", "Player0_0", "ClickCommand", "StartStop");
    MakeEngine();
    TRef<IFilePlaylistItem> item = File("First", 10);
    item->SetCuePosition(ptRamp1, 5);
    Control().Add(item);
    TOrdinaryPlayerForm& form = MakeForm();
    EXPECT_EQ(form.GetClickCommand(), pcStartStop);
    // A plain press anywhere executes the click command.
    QTest::mouseClick(form.TitleLine(), Qt::LeftButton);
    Idle();
    EXPECT_EQ(Player().GetState(), psPlaying);
    Step(2000);
    // 2 seconds are played, so 3 are left until the ramp point at 5.
    EXPECT_EQ(form.GetTimeText(), "R 03");
    Step(3500);
    // 5.5 seconds are played and the ramp is over. 4.5 seconds remain, and the text drops the
    // fraction.
    EXPECT_EQ(form.GetTimeText(), "-00:04");
    EXPECT_EQ(form.TimeLine()->text().toStdString(), "-00:04");
}

// Steps through the last seconds of an item and checks that the background alternates while the
// slider keeps its palette.
TEST_F(PlayerFormTest, BackgroundFlashesDuringTheEndWarning) {
    SkinColors();
    Config().WriteColor("skin", "Player", "FlashEOFColor", 0x123456);
    MakeEngine();
    Control().Add(File("First", 10));
    // The warning covers the last 5 seconds, so for this item it starts at position 5.
    Player().SetEOFWarning(5);
    TOrdinaryPlayerForm& form = MakeForm();
    // The style caches the slider's drawing under its palette's key: the
    // slider keeps its palette while the panel changes colour, or each flash
    // would leave new pixmaps behind.
    const qint64 sliderPalette = form.VolumeSlider()->palette().cacheKey();
    Player().Start();
    Idle();
    // Before the warning the playing colour; inside it the flash colour on
    // every even half second.
    const std::vector<std::pair<uint64_t, TColor>> steps = {
        {4000, kPlayingColor}, {2000, 0x123456}, {500, kPlayingColor}, {500, 0x123456}};
    // The positions reached are 4, 6, 6.5 and 7 seconds. At 4 there are 6 seconds left and no
    // warning yet; at 6 and 7 the half seconds left are 8 and 6, both even, so the flash colour
    // shows; at 6.5 they are 7, so the playing colour is back.
    for (const auto& [ms, color] : steps) {
        Step(ms);
        EXPECT_EQ(form.GetBackgroundColor(), color) << Player().GetPosition();
        // Drawing the slider makes the style use its palette in this very state, before the key is
        // compared.
        form.VolumeSlider()->grab();
        EXPECT_EQ(form.VolumeSlider()->palette().cacheKey(), sliderPalette);
    }
    // Without the option the colour stays.
    form.ExecuteCommand("PLAYER 1-1 GUIOPTION FlashEOFWarning OFF");
    // This reaches position 8 with 2 seconds left, an even half second that would show the flash
    // colour if the option were still on.
    Step(1000);
    EXPECT_EQ(form.GetBackgroundColor(), kPlayingColor);
}

// Sends commands that fit and commands that nearly fit, and checks after each that only the named
// option of this player has changed.
TEST_F(PlayerFormTest, CommandsChangeOnlyWhatTheyName) {
    SkinColors();
    MakeEngine();
    Control().Add(File("First", 10));
    TOrdinaryPlayerForm& form = MakeForm();
    int layoutChanges = 0;
    // Counts how often the form reports a new layout; a command that is ignored must not raise the
    // number.
    form.SetOnLayoutChange([&](TBasePlayerForm&) { ++layoutChanges; });
    struct TCase {
        std::string Command;
        bool ItemColor;
        bool Enabled;
        int LayoutChanges;
    };
    // The cases run on one form and the expected values carry over, so LayoutChanges is a running
    // total. The name of an option matches in either case, but the command words do not: "player
    // 1-1 guioption" changes nothing. "OFFF" is no value, and "1-10" must not be taken for player
    // 1-1 because it begins the same way.
    const std::vector<TCase> cases = {
        {"PLAYER 1-1 GUIOPTION itemcolor ON", true, true, 1},
        {"PLAYER 1-1 GUIOPTION ItemColor ON/OFF", false, true, 2},
        {"PLAYER 1-1 GUIOPTION ItemColor ON/OFF", true, true, 3},
        {"PLAYER 1-1 GUIOPTION NoSuchOption ON", true, true, 3},
        {"player 1-1 guioption ItemColor OFF", true, true, 3},
        {"PLAYER 1-2 GUIOPTION ItemColor OFF", true, true, 3},
        {"PLAYER 1-1 GUIOPTION ItemColor OFFF", true, true, 3},
        {"PLAYER 1-1 PROGRESSBAR Enabled OFF", true, false, 4},
        {"PLAYER 1-1 PROGRESSBAR " + std::string(5000, 'x') + " ON", true, false, 4},
        {"PLAYER 1-10 PROGRESSBAR Enabled ON", true, false, 4},
    };
    for (const TCase& c : cases) {
        // Cuts the trace so that the case with 5000 letters does not flood the output.
        SCOPED_TRACE(c.Command.substr(0, 60));
        form.ExecuteCommand(c.Command);
        EXPECT_EQ(form.GetPlayerOptions().Contains(poItemColor), c.ItemColor);
        EXPECT_EQ(form.GetProgressBarOptions().Contains(pboEnabled), c.Enabled);
        EXPECT_EQ(layoutChanges, c.LayoutChanges);
    }
    // Transparent buttons let the window's colour through.
    form.ExecuteCommand("PLAYER 1-1 GUIOPTION TransparentButtons ON");
    Idle();
    QAbstractButton& stop = *form.Button(btnStop);
    const QImage picture = form.grab().toImage();
    // A point near the lower left corner of the button, where only its background is expected. It
    // is mapped to the form because the picture shows the whole form.
    const QPoint middle = stop.mapTo(&form, QPoint(2, stop.height() - 3));
    // Makes sure of the form's own colour first, otherwise the pixel comparison after it would
    // prove little.
    EXPECT_EQ(form.GetBackgroundColor(), kNextColor);
    EXPECT_EQ(picture.pixelColor(middle), ToQColor(kNextColor));
    // The command leaves the bar where it is; the menu entry hides it.
    EXPECT_TRUE(form.ProgressBox()->isVisibleTo(&form));
    // The command above has already cleared pboEnabled. Setting it first makes the next call a
    // real change from on to off.
    form.SetProgressBarOptions(form.GetProgressBarOptions() | TProgressBarOptions{pboEnabled});
    form.SetProgressBarOptions(form.GetProgressBarOptions() - TProgressBarOptions{pboEnabled});
    EXPECT_FALSE(form.ProgressBox()->isVisibleTo(&form));
}

// Each drop replaces what the player holds, and the number of items dropped decides between the
// item itself and a container around the items.
TEST_F(PlayerFormTest, DropsLoadOneItemAContainerOrAHookContainer) {
    MakeEngine();
    TOrdinaryPlayerForm& form = MakeForm();
    // Builds a playlist of iCount items and offers it as a drag from level iLevel. Drop is called
    // only when CanDrop agrees, and the return value is that decision. The source lives on the
    // stack, so Idle has to run before the lambda returns.
    const auto dropped = [&](int iCount, int iLevel, Qt::KeyboardModifiers iKeys) {
        TRef<IPlaylist> playlist = fInstance->GetFactory()->CreatePlaylist();
        for (int i = 0; i < iCount; ++i)
            playlist->Add(File("Dropped " + std::to_string(i), 10));
        TTestDragSource source(playlist, iLevel);
        TDragSourceMimeData data(&source, &source);
        const bool accepted = form.CanDrop(data);
        if (accepted) form.Drop(data, iKeys);
        Idle();
        return accepted;
    };
    ASSERT_TRUE(dropped(1, -1, {}));
    EXPECT_EQ(Player().GetItem()->GetTitle(), "Dropped 0");

    ASSERT_TRUE(dropped(3, -1, {}));
    TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(Player().GetItem());
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetPlaylist()->GetCount(), 3);

    // A count of 2 shows that this is a new container and not the one with 3 items from the drop
    // before.
    ASSERT_TRUE(dropped(2, 0, Qt::ShiftModifier));
    container = Supports<IContainerPlaylistItem>(Player().GetItem());
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetPlaylist()->GetCount(), 2);
    EXPECT_NE(Player().GetItem()->GetTitle(), "Dropped 0");

    // Rows from inside a container of this playlist are refused, and so is
    // everything while the playlist runs in automation.
    EXPECT_FALSE(dropped(1, 1, {}));
    Control().SetAutomation(true);
    Idle();
    EXPECT_FALSE(dropped(1, -1, {}));
}

// Drags as Qt delivers them to the shown window: from elsewhere through the
// drop target, the program's own to the window itself.
TEST_F(PlayerFormTest, DraggedDataReachesThePlayerThroughTheWindowsEvents) {
    MakeEngine();
    TOrdinaryPlayerForm& form = MakeForm();
    // Follows the order Qt uses: an enter event that is not accepted ends the drag and no drop is
    // sent. sendEvent delivers at once, so the accepted flag can be read straight after it.
    const auto drag = [&](const QMimeData& iData) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &iData, Qt::LeftButton, {});
        QApplication::sendEvent(&form, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &iData, Qt::LeftButton, {});
        QApplication::sendEvent(&form, &drop);
        Idle();
        return drop.isAccepted();
    };
    // Two files are offered, and the player ends up with the first one as a plain file item.
    QMimeData files;
    files.setData(kUriListMimeType, FileNamesToUriList({"/music/One.mp3", "/music/Two.mp3"}));
    ASSERT_TRUE(drag(files));
    ASSERT_TRUE(Player().GetItem());
    EXPECT_EQ(Supports<IFilePlaylistItem>(Player().GetItem())->GetFilename(), "/music/One.mp3");

    TRef<IPlaylist> playlist = fInstance->GetFactory()->CreatePlaylist();
    playlist->Add(File("From Another Copy", 10));
    playlist->Add(File("Second", 10));
    // Carries the playlist only as XML under the program's clipboard format, with no drag source
    // object behind it, so the form has to build the items from the text.
    QMimeData own;
    own.setData(ClipboardFormatMimeType(GetClipboardFormatID(kPlaylistClipboardFormat)),
                QByteArray::fromStdString(playlist->GetXMLUTF8(ofNone, false)));
    ASSERT_TRUE(drag(own));
    EXPECT_EQ(Player().GetItem()->GetTitle(), "From Another Copy");

    TRef<IPlaylist> dragged = fInstance->GetFactory()->CreatePlaylist();
    dragged->Add(File("From The Program", 10));
    // Here the data does refer to a drag source object, the case of a drag that starts within the
    // program.
    TTestDragSource source(dragged, -1);
    TDragSourceMimeData inProgram(&source, &source);
    ASSERT_TRUE(drag(inProgram));
    EXPECT_EQ(Player().GetItem()->GetTitle(), "From The Program");

    QMimeData text;
    text.setText("nothing to load");
    EXPECT_FALSE(drag(text));
}

// Covers the other direction, in which the form is the source of a drag.
TEST_F(PlayerFormTest, DragPanelHandsOverTheLoadedItem) {
    MakeEngine();
    Control().Add(File("First", 10));
    // The second player has nothing to hand over.
    EXPECT_FALSE(MakeForm(1).DragPanel()->SupportsDragData(IPlaylist::IID));
    TOrdinaryPlayerForm& form = MakeForm();
    TPlayerDragPanel& panel = *form.DragPanel();
    ASSERT_TRUE(panel.SupportsDragData(IPlaylist::IID));
    TRef<IPlaylist> data = Supports<IPlaylist>(panel.GetDragData(IPlaylist::IID));
    ASSERT_EQ(data->GetCount(), 1);
    // Compares the pointers: the list handed over holds the very item of the player, not a copy.
    EXPECT_EQ(data->GetItem(0).Get(), Player().GetItem().Get());
    EXPECT_EQ(panel.GetDragSourceLevel(fControl), -1);
    // A type the panel does not offer raises an exception; the caller gets no empty result.
    EXPECT_THROW(panel.GetDragData(IPlaylistItem::IID), Exception);
}

// Mixes bad values with a good one: each bad value is logged, and the good one still takes effect.
TEST_F(PlayerFormTest, SkinAndLayoutValuesAndTheirErrors) {
    Config().WriteString("skin", "Player", "ButtonSize", "abc");
    Config().WriteString("skin", "Player", "ProgressBarMargin", "-3");
    Config().WriteString("skin", "Player", "ProgressBarHeight", "20");
    Config().WriteString("skin", "Player", "PlayingColor", "#12");
    MakeForm();
    // The values were written to the common section "Player", but the message names the section of
    // the player that was reading them.
    EXPECT_THAT(fLog.Items(),
                testing::Contains("E: Invalid skin value ButtonSize in [Player0_0]: 'abc' is not a "
                                  "valid integer value"));
    EXPECT_THAT(fLog.Items(),
                testing::Contains("E: Invalid skin value ProgressBarMargin in [Player0_0]: Negative margin"));
    EXPECT_THAT(fLog.Items(),
                testing::Contains(testing::StartsWith("E: Invalid skin value PlayingColor in [Player0_0]")));
    // The valid height is used although its neighbours were rejected, while the button size falls
    // back to its default.
    EXPECT_EQ(fForm->ProgressBox()->height(), 20);
    EXPECT_EQ(fForm->ButtonRow()->height(), kDefaultButtonSize);

    // Without buttons the row goes and the window wants less room.
    const int withButtons = fForm->GetPreferredHeight();
    for (int b = 0; b < EnumCount<TPlayerButton>; ++b)
        Config().WriteOnOff("gui", "Player0_0", PlayerButtonKey(static_cast<TPlayerButton>(b)), false);
    // Written after the loop so that it stands whatever the loop stored for btnJump. The jump
    // button alone must not bring the row back.
    Config().WriteOnOff("gui", "Player0_0", "ShowJumpButton", true);
    MakeForm();
    EXPECT_TRUE(fForm->ButtonRow()->isHidden());
    // The window gives up the height of the row and one pixel more.
    EXPECT_EQ(fForm->GetPreferredHeight(), withButtons - kDefaultButtonSize - 1);
}

// The first player gets a layout that works and the second a broken one, so both outcomes are seen
// on one engine.
TEST_F(PlayerFormTest, XMLLayoutPlacesNamedPartsAndReportsBrokenOnes) {
    std::filesystem::create_directory(fInstance->fFolder.Path() + "config");
    // The height of the layout becomes the preferred height of the form. "NoSuchPart" names
    // nothing known and must not spoil the rest, and parts left out, such as the Stop button and
    // the artist line, are hidden.
    fInstance->fFolder.WriteFile(
        "config/player.xml",
        "<Layout Height=\"90\"><Object Name=\"Title\" Align=\"Top\" Height=\"20\"/>"
        "<Container Align=\"Client\"><Object Name=\"Time\" Align=\"Right\" Width=\"80\"/>"
        "<Object Name=\"NoSuchPart\"/><Object Name=\"StartButton\" Align=\"Left\" "
        "Width=\"38\"/><Object Name=\"PauseButton\" Align=\"Left\" Width=\"16\"/></Container></Layout>");
    fInstance->fFolder.WriteFile("config/broken.xml",
                                 "<Layout><Object Name=\"Title\" Margin=\"-2\"/></Layout>");
    Config().WriteString("skin", "Player0_0", "XMLLayout", "player.xml");
    Config().WriteString("skin", "Player0_1", "XMLLayout", "broken.xml");
    MakeForm();
    EXPECT_TRUE(fForm->XMLLayoutInUse());
    EXPECT_EQ(fForm->GetPreferredHeight(), 90);
    EXPECT_TRUE(fForm->TitleLine()->isVisibleTo(fForm.get()));
    EXPECT_TRUE(fForm->TimeLine()->isVisibleTo(fForm.get()));
    EXPECT_TRUE(fForm->Button(btnStart)->isVisibleTo(fForm.get()));
    EXPECT_FALSE(fForm->Button(btnStop)->isVisibleTo(fForm.get()));
    // A layout sizes its buttons itself, narrow ones as well.
    EXPECT_EQ(fForm->Button(btnPause)->width(), 16);
    EXPECT_FALSE(fForm->ArtistLine()->isVisibleTo(fForm.get()));

    // The negative margin rejects the whole layout: the form does without it and logs a warning
    // instead of failing.
    MakeForm(1);
    EXPECT_FALSE(fForm->XMLLayoutInUse());
    EXPECT_THAT(fLog.Items(),
                testing::Contains("W: Error loading XML layout for Player0_1: Negative margin"));
}

// The slider counts downwards from zero, so its value is the player's volume with the sign turned
// round, in whole steps: -12.4 shows as 12, and 30 sets -30.
TEST_F(PlayerFormTest, VolumeSliderShowsAndSetsThePlayersVolume) {
    MakeEngine();
    Player().SetVolume(-12.4f);
    TOrdinaryPlayerForm& form = MakeForm();
    EXPECT_TRUE(form.VolumeSlider()->isVisibleTo(&form));
    EXPECT_EQ(form.VolumeSlider()->value(), 12);
    form.VolumeSlider()->setValue(30);
    Idle();
    EXPECT_FLOAT_EQ(Player().GetVolume(), -30.0f);
    Player().SetVolume(-100);
    Idle();
    // -100 lies beyond the range of the slider, which stops at 60.
    EXPECT_EQ(form.VolumeSlider()->value(), 60);
}

TEST_F(PlayerFormTest, MenusTickTheCurrentValuesAndChangeThem) {
    MakeEngine();
    TOrdinaryPlayerForm& form = MakeForm();
    QMenu menu;
    form.FillContextMenu(menu);
    std::vector<std::string> titles;
    for (QAction* action : menu.actions())
        titles.push_back(action->text().toStdString());
    // Without the runtime player options only the item types are offered.
    EXPECT_THAT(titles, ElementsAre("Item Types"));
    // The submenu lists the item types in the order of the enumeration, so action 1 stands for the
    // type with value 1. The size check also guards that index.
    QMenu* types = menu.actions().front()->menu();
    ASSERT_EQ(types->actions().size(), EnumCount<TPlaylistItemType>);
    // The old state is read first and the test expects its opposite, so it does not depend on
    // which types are on by default.
    const bool wasOn = Player().GetAutoLoadItemTypes().Contains(static_cast<TPlaylistItemType>(1));
    EXPECT_EQ(types->actions()[1]->isChecked(), wasOn);
    types->actions()[1]->trigger();
    EXPECT_EQ(Player().GetAutoLoadItemTypes().Contains(static_cast<TPlaylistItemType>(1)), !wasOn);
}


// Counts paint events per widget to show that the form works only when its display has to change.
// An expected text names the widgets that were drawn, so it also proves that the title and the
// buttons were not.
TEST_F(PlayerFormTest, TheWindowPollsOnlyWhileItsDisplayMovesAndDrawsOnlyWhatChanged) {
    MakeEngine();
    // An hour is long enough for the progress bar to move very little while the time text changes
    // each second.
    Control().Add(File("Long", 3600));
    Control().Add(File("Second", 10));
    TOrdinaryPlayerForm& form = MakeForm();
    std::vector<QWidget*> watched = {form.StatusBox(), form.ProgressBox(), form.TitleLine()};
    for (QAbstractButton* button : form.ButtonRow()->findChildren<QAbstractButton*>())
        watched.push_back(button);
    TPaintCounter paints(watched);

    // Loaded and standing still: no pass runs and nothing is drawn.
    EXPECT_FALSE(form.Polling());
    Step(10'000);
    EXPECT_EQ(paints.Take(), "");

    // Playing: the time text changes once a second, the hour-long bar by one
    // pixel every 3600 / (width - 2) seconds; nothing else is drawn.
    Press(btnStart);
    EXPECT_TRUE(form.Polling());
    // Throws away the paints caused by the start itself, so that the count below covers playing
    // alone. The later calls without a check serve the same end.
    paints.Take();
    // The pass lets the beats go by that change nothing; after every beat
    // the time line is what the player says.
    for (int tick = 0; tick < 150; ++tick) {
        Step(kPlayerTimerIntervalMs);
        EXPECT_EQ(form.TimeLine()->text().toStdString(), form.GetTimeText()) << tick;
    }
    // The 150 beats make up 15 seconds, on which both numbers rest, so another timer interval
    // needs other values here. With a box 300 wide, 15 * 298 / 3600 gives 1 pixel; below a width
    // of 242 it would give 0 and prove nothing.
    const int pixels = 15 * (form.ProgressBox()->width() - 2) / 3600;
    ASSERT_GE(pixels, 1);
    EXPECT_EQ(paints.Take(), "pbStatus=15 pbProgress=" + std::to_string(pixels));

    // Minimised, nobody sees it: the pass stops while the player plays on,
    // and starts again when the window is back.
    form.showMinimized();
    // The window system minimises the window in its own time, so the test waits for it before it
    // looks at the polling.
    ASSERT_TRUE(SyncWithWindowSystem());
    Idle();
    EXPECT_FALSE(form.Polling());
    Step(10'000);
    EXPECT_EQ(paints.Take(), "");
    form.showNormal();
    ASSERT_TRUE(WaitUntilExposed(form));
    Idle();
    EXPECT_TRUE(form.Polling());
    paints.Take();

    // A change of the list that leaves the player as it was draws nothing.
    Control().Add(File("Third", 10));
    Idle();
    EXPECT_EQ(paints.Take(), "");

    // Paused: the window takes its paused look once, then the pass stops.
    Press(btnPause);
    EXPECT_FALSE(form.Polling());
    paints.Take();
    Step(10'000);
    EXPECT_EQ(paints.Take(), "");

    // A back-time follows the clock, so it polls while paused too: the
    // status box shows the new mode, then each new second.
    form.SetDisplayMode(dmBacktime);
    EXPECT_TRUE(form.Polling());
    for (int tick = 0; tick < 20; ++tick)
        Step(kPlayerTimerIntervalMs);
    // 20 beats are 2 seconds: one paint for the new mode and one for each new second.
    EXPECT_EQ(paints.Take(), "pbStatus=3");
    // The remaining time stands still while the player is paused, so this mode needs no polling.
    form.SetDisplayMode(dmRemain);
    EXPECT_FALSE(form.Polling());
}

} // namespace
