/*
 * Drives a playback form with simulated clicks and a test clock, and checks both what it shows and
 * what it writes to the playlist control and its items. The fixtures fill a playlist and put a
 * form over the same control; the tests then act on one side and read the other. After a change in
 * the control they call Idle before they read the form, and Step lets time pass. Configuration
 * keys are written before a form is made, so a test that changes them drops the old form and makes
 * another.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimeEdit>

#include "core/base/date_time_format.h"
#include "core/base/value_conversions.h"
#include "core/object/module.h"
#include "gui/colors.h"
#include "playback_view_fixture.h"
#include "support/widget_check.h"
#include "support/window_system.h"
#include "playout/gui/playback_form.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Holds the form under test and the helpers shared by the tests. The control, instance, clock and
// configuration come from the base fixture, so the form must not outlive it.
class PlaybackFormTest : public PlaybackViewTest {
protected:
    // Destroys the form while the base fixture still exists: a base destructor runs only after
    // this body has finished.
    ~PlaybackFormTest() override { fForm.reset(); }
    // A shown form of a list of one minute-long item starting now.
    TPlaybackForm& ShowFormOfOneItem() {
        MakeEngine();
        {
            // The inner scope ends the update before the form is made, so the form starts on a
            // list that already has its base time and its item.
            TUpdateBracket bracket(Control());
            Control().SetBaseTime(fClock.Now());
            Control().Add(File("A", 60));
        }
        TPlaybackForm& form = MakeForm();
        EXPECT_TRUE(ShowExposed(form));
        Idle();
        return form;
    }
    // Makes the engine only if no test has done so yet. The assignment constructs the new form
    // before it destroys the old one, so a test that wants no two forms at once, or new
    // configuration read, resets fForm first.
    TPlaybackForm& MakeForm() {
        if (!fEngine) MakeEngine();
        fForm = std::make_unique<TPlaybackForm>(nullptr, fControl, fInstance);
        fForm->resize(900, 600);
        return *fForm;
    }
    // The item's row at any depth.
    TListTreeNode* Row(const TRef<IPlaylistItem>& iItem, TListTreeNode* iParent = nullptr) {
        // Searches depth first, where a null parent stands for the model's root. A row of an item
        // inside a container is found through the recursion; an item without a row gives null.
        for (const auto& child : (iParent ? iParent : fForm->View().Model().Root())->Children) {
            // Compares interface pointers, so two items with the same title are still told apart.
            if (child->Kind == kListNodeKind && child->Item.Get() == static_cast<IInterface*>(iItem.Get()))
                return child.get();
            if (TListTreeNode* found = Row(iItem, child.get())) return found;
        }
        return nullptr;
    }
    // Selects the rows of the items (none: clears the selection).
    void Select(std::initializer_list<TRef<IPlaylistItem>> iItems) {
        // The new selection replaces the old one. ASSERT_NE returns from this helper alone, not
        // from the calling test, and needs the void return type for that.
        QItemSelectionModel& selection = *fForm->View().selectionModel();
        selection.clearSelection();
        for (const TRef<IPlaylistItem>& item : iItems) {
            TListTreeNode* node = Row(item);
            ASSERT_NE(node, nullptr);
            selection.select(fForm->View().Model().IndexOf(node),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        Idle();
    }
    // Enabled state of timing, fixed time, hourly, comment, duration, end
    // type, move up and move down as eight digits.
    std::string EditBarEnabled() {
        // A disabled parent widget counts too, because isEnabled is false below one. For the first
        // item of a list, with a fixed time and a duration that cannot be edited, the result is
        // "11110101": the 0s are duration and move up.
        std::string enabled;
        for (QWidget* field : std::initializer_list<QWidget*>{
                 &fForm->Button(cbbEditTiming), &fForm->FixTimeEdit(), &fForm->Button(cbbEditHourlyFixTime),
                 &fForm->CommentEdit(), &fForm->DurationEdit(), &fForm->EndTypeEdit(),
                 &fForm->Button(cbbEditUp), &fForm->Button(cbbEditDown)})
            enabled += field->isEnabled() ? '1' : '0';
        return enabled;
    }
    // Lists only the given playlist's own level, so a container counts as one title and its
    // content needs a call of its own. The read bracket spans the whole loop, which keeps the
    // count and the indexes in step.
    std::vector<std::string> Titles(IPlaylist& iList) {
        std::vector<std::string> titles;
        TReadBracket read(iList);
        for (int i = 0; i < iList.GetCount(); ++i)
            titles.push_back(iList.GetItem(i)->GetTitle());
        return titles;
    }
    // Null until MakeForm runs. Tests reset it to force a new form that starts from the present
    // configuration.
    std::unique_ptr<TPlaybackForm> fForm;
};

TEST_F(PlaybackFormTest, ControlBarShowsTheButtonsItsOptionsAndTheModeAllow) {
    struct TCase {
        std::string Name;
        bool Allow;
        bool Separate;
        bool AssistNext;
        bool Automation;
        // combined, ASSIST, AUTO, STOP, PLAY, NEXT
        std::string Visible;
    };
    const std::vector<TCase> cases = {
        {"separate buttons in assist", true, true, true, false, "011001"},
        {"combined button in automation", true, false, true, true, "100111"},
        {"automation not allowed", false, true, true, false, "000001"},
        {"no NEXT in assist", true, true, false, false, "011000"},
        {"NEXT in automation anyway", true, true, false, true, "011111"},
    };
    // The engine is made once and lives through the cases, so what one case sets is still there in
    // the next. That is why each case writes both configuration keys, the automation mode and the
    // option, even where the value is off.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fForm.reset();
        Config().WriteOnOff("gui", "ControlBar0", "SeparateAutomationButtons", c.Separate);
        Config().WriteOnOff("gui", "ControlBar0", "AssistNextButton", c.AssistNext);
        if (!fEngine) MakeEngine();
        Control().SetAutomation(c.Automation);
        // Reads the options, changes the one flag and writes the whole set back, so the other
        // options keep their values.
        TPlaybackControlOptions options = Control().GetOptions();
        if (c.Allow)
            options.Include(plcoAllowAutomation);
        else
            options.Exclude(plcoAllowAutomation);
        Control().SetOptions(options);
        Idle();
        TPlaybackForm& form = MakeForm();
        Idle();
        // The form is not shown here, so isVisible would be false for each button. isVisibleTo
        // tells whether a button would appear if the form did; "011001" means ASSIST, AUTO and
        // NEXT.
        std::string visible;
        for (TALGraphicButton* button : {&form.AssistAutoButton(), &form.AssistButton(), &form.AutoButton(),
                                         &form.StopButton(), &form.PlayButton(), &form.NextButton()})
            visible += button->isVisibleTo(&form) ? '1' : '0';
        EXPECT_EQ(visible, c.Visible);
        // Only the combined button changes its caption with the mode, so the text is checked only
        // where the buttons are not separate.
        if (!c.Separate) {
            EXPECT_EQ(form.AssistAutoButton().text().toStdString(), c.Automation ? "AUTO" : "ASSIST");
        }
    }
}

TEST_F(PlaybackFormTest, StatusBoxCyclesThroughEndTimeRemainingAndTotal) {
    MakeEngine();
    {
        TUpdateBracket bracket(Control());
        Control().SetBaseTime(fClock.Now());
        Control().Add(File("A", 60));
        Control().Add(File("B", 90));
    }
    TPlaybackForm& form = MakeForm();
    Idle();
    // Times count in days, so the 60 + 90 = 150 seconds of the two items are added as 150 / 86400.
    const std::string end = FormatDateTime("hh:nn:ss", fClock.Now() + 150.0 / 86400);
    EXPECT_EQ(form.StatusBox().text().toStdString(), "2 / " + end);
    EXPECT_EQ(form.StatusBox().toolTip().toStdString(), "2 items remaining, playing until " + end);
    QTest::mouseClick(&form.StatusBox(), Qt::LeftButton);
    // No Idle is needed: the click itself brings the text up to date. The clock still stands at
    // the base time, so the remaining time is the full 150 seconds, 00:02:30.
    EXPECT_EQ(form.StatusBox().text().toStdString(), "2 / 00:02:30");
    QTest::mouseClick(&form.StatusBox(), Qt::LeftButton);
    EXPECT_EQ(form.StatusBox().text().toStdString(), "2 / 00:02:30");
    // Remaining and total read the same at this moment, so the hint is what proves that the mode
    // has moved on.
    EXPECT_EQ(form.StatusBox().toolTip().toStdString(), "2 items, total duration 00:02:30");
    QTest::mouseClick(&form.StatusBox(), Qt::LeftButton);
    EXPECT_EQ(form.StatusMode(), psmEndTime);
}

TEST_F(PlaybackFormTest, ButtonsSwitchAutomationPlayAndShowPlayedItems) {
    MakeEngine();
    Control().Add(File("A", 60));
    Control().Add(File("B", 60));
    TPlaybackForm& form = MakeForm();
    // This test asks isVisible and not isVisibleTo, which needs a form that is really on screen.
    ASSERT_TRUE(ShowExposed(form));
    Idle();
    QTest::mouseClick(&form.AutoButton(), Qt::LeftButton);
    Idle();
    EXPECT_TRUE(Control().GetAutomation());
    EXPECT_TRUE(form.PlayButton().isVisible());
    QTest::mouseClick(&form.PlayButton(), Qt::LeftButton);
    Idle();
    EXPECT_TRUE(Control().GetAutomationPlaying());
    // The time cell has several lines of text; section('\n', 0, 0) takes the first, which carries
    // the on-air mark and the title. The root's first child is A, the item that automation starts
    // with.
    EXPECT_EQ(form.View()
                  .GetNodeText(form.View().Model().Root()->Children[0].get(), pcTime)
                  .section('\n', 0, 0)
                  .toStdString(),
              "ON AIR - A");
    // Played items are hidden at first, and one click on the button turns that off. The click acts
    // at once, without Idle.
    EXPECT_TRUE(form.View().GUIOptions().Contains(plgoHidePlayedItems));
    QTest::mouseClick(&form.HidePlayedButton(), Qt::LeftButton);
    EXPECT_FALSE(form.View().GUIOptions().Contains(plgoHidePlayedItems));
    QTest::mouseClick(&form.StopButton(), Qt::LeftButton);
    Idle();
    EXPECT_FALSE(Control().GetAutomationPlaying());
}

// A playlist of A (hard fixed time), B and a container holding X and Y.
class PlaybackFormEditBarTest : public PlaybackFormTest {
protected:
    void SetUp() override {
        MakeEngine();
        fA = File("A", 60);
        fA->SetTiming(timHard);
        // One hour ahead of the clock, as 1.0 / 24 of a day. B, X and Y get no fixed time, so the
        // tests have items of both sorts.
        fA->SetFixTime(fClock.Now() + 1.0 / 24);
        fB = File("B", 60);
        fBox = fInstance->GetFactory()->CreateContainerPlaylistItem();
        fBox->SetTitle("Box");
        fX = File("X", 30);
        fY = File("Y", 30);
        // The container is filled before it joins the control's list, so it arrives there
        // complete.
        fBox->GetPlaylist()->Add(fX);
        fBox->GetPlaylist()->Add(fY);
        {
            TUpdateBracket bracket(Control());
            Control().SetBaseTime(fClock.Now());
            Control().Add(fA);
            Control().Add(fB);
            Control().Add(fBox);
        }
        MakeForm();
        Idle();
    }
    // The tests keep these references to change items directly and to compare them by identity
    // with what the form edits.
    TRef<IPlaylistItem> fA, fB, fX, fY;
    TRef<IContainerPlaylistItem> fBox;
};

TEST_F(PlaybackFormEditBarTest, EditBarHoldsTheOneSelectedItemWhileShown) {
    // Whether a duration can be edited is asked of A and taken to hold for B, X and Y as well,
    // since the same helper makes them all.
    const std::string duration = fA->GetCapabilities().Contains(picEditDuration) ? "1" : "0";
    struct TCase {
        std::string Name;
        bool Shown;
        std::vector<TRef<IPlaylistItem>> Selection;
        std::string Edited;
        // timing, fixed time, hourly, comment, duration, end type, up, down
        std::string Enabled;
    };
    // Read the digits by position: B gives "100" because it has timing but no fixed time to edit,
    // and ends in "11" because it has neighbours on both sides. X ends in "01" as the first of its
    // container, Y in "10" as the last, and both lose the timing fields.
    const std::vector<TCase> cases = {
        {"hidden bar holds nothing", false, {fA}, "", "00000000"},
        {"first item with a fixed time",
         true,
         {fA},
         "A",
         "111"
         "1" +
             duration +
             "1"
             "01"},
        {"item without a fixed time",
         true,
         {fB},
         "B",
         "100"
         "1" +
             duration +
             "1"
             "11"},
        {"item inside a container",
         true,
         {fX},
         "X",
         "000"
         "1" +
             duration +
             "1"
             "01"},
        {"last item of a container",
         true,
         {fY},
         "Y",
         "000"
         "1" +
             duration +
             "1"
             "10"},
        {"two rows", true, {fA, fB}, "", "00000000"},
        {"no row", true, {}, "", "00000000"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The button toggles, so it is clicked only when the bar is not yet in the wanted state.
        // After the hidden case the bar stays open for the rest.
        if (fForm->EditBarShown() != c.Shown) QTest::mouseClick(&fForm->Button(cbbEditBar), Qt::LeftButton);
        QItemSelectionModel& selection = *fForm->View().selectionModel();
        selection.clearSelection();
        // Selects the rows here because Select takes an initializer list, which cannot be built
        // from the vector of a case.
        for (const TRef<IPlaylistItem>& item : c.Selection)
            selection.select(fForm->View().Model().IndexOf(Row(item)),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Idle();
        EXPECT_EQ(fForm->EditBar().isVisibleTo(fForm.get()), c.Shown);
        // No edited item counts as the empty title, which is what the cases with no row, two rows
        // or a hidden bar expect.
        EXPECT_EQ(fForm->EditedItem() ? fForm->EditedItem()->GetTitle() : "", c.Edited);
        EXPECT_EQ(EditBarEnabled(), c.Enabled);
        // Without an edited item the glyph is -1. A is the only item with hard timing, so any
        // other title expects normal.
        EXPECT_EQ(fForm->TimingGlyph(), c.Edited.empty() ? -1 : c.Edited == "A" ? timHard : timNormal);
        // Moves count within the edited playlist, so for X it has to be the container's inner list
        // and not the control's own.
        if (c.Edited == "X") {
            EXPECT_EQ(fForm->EditedPlaylist().Get(), fBox->GetPlaylist().Get());
        }
        // Without a graphical cueing module the waveform pane never shows.
        EXPECT_FALSE(fForm->WaveformPane().isVisibleTo(fForm.get()));
    }
}

TEST_F(PlaybackFormEditBarTest, FieldsWriteToTheItemAndRefreshesNeverWriteBack) {
    QTest::mouseClick(&fForm->Button(cbbEditBar), Qt::LeftButton);
    Select({fA});
    // Setting a field by code sends the same change signals as typing does, so the item must hold
    // the value at once, without Idle.
    fForm->CommentEdit().setPlainText("Station ID before");
    fForm->EndTypeEdit().setText("F");
    fForm->FixTimeEdit().setTime(QTime(10, 30, 0));
    fForm->DurationEdit().setTime(QTime(0, 3, 20));
    EXPECT_EQ(fA->GetComment(), "Station ID before");
    EXPECT_EQ(fA->GetEndType(), "F");
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", fA->GetFixTime()), "10:30:00.000");
    // 0:03:20 in the picker is 3 * 60 + 20 = 200 seconds in the item.
    EXPECT_EQ(fA->GetDuration(), 200);
    // The actions are indexed by the timing value itself, so the menu has to keep the order of the
    // enumeration. The text check below confirms it for this entry.
    QAction* soft = fForm->TimingMenu().actions().at(timSoft);
    EXPECT_EQ(soft->text().toStdString(), TimingToDisplayName(timSoft));
    soft->trigger();
    EXPECT_EQ(fA->GetTiming(), timSoft);
    // Opening the menu checks the item's timing.
    fA->SetTiming(timHard);
    // Sends the signal by hand, so the check marks are refreshed without opening a popup.
    emit fForm->TimingMenu().aboutToShow();
    EXPECT_TRUE(fForm->TimingMenu().actions().at(timHard)->isChecked());
    EXPECT_FALSE(soft->isChecked());
    // Puts the timing back to soft after the direct change to hard; the glyph check further down
    // relies on it.
    soft->trigger();
    QTest::mouseClick(&fForm->Button(cbbEditHourlyFixTime), Qt::LeftButton);
    EXPECT_TRUE(fA->GetOptions().Contains(pioHourlyFixTime));
    EXPECT_TRUE(fForm->IsButtonActive(cbbEditHourlyFixTime));
    QTest::mouseClick(&fForm->Button(cbbEditHourlyFixTime), Qt::LeftButton);
    EXPECT_FALSE(fA->GetOptions().Contains(pioHourlyFixTime));
    Idle();
    EXPECT_EQ(fForm->TimingGlyph(), timSoft);

    // Changes from elsewhere reach the fields; values the pickers cannot
    // show (a duration above a day) stay untouched in the item.
    fA->SetComment("Changed elsewhere");
    // 25 hours are 90000 seconds. The picker holds a time of day, so it shows the remainder of
    // 1:00:00, and a refresh that wrote back would cut the item to 3600 seconds.
    fA->SetDuration(25 * 3600);
    // Normal timing has no use for a fixed time, so this one change has to disable both the fixed
    // time and the hourly button.
    fA->SetTiming(timNormal);
    Idle();
    EXPECT_EQ(fForm->CommentEdit().toPlainText().toStdString(), "Changed elsewhere");
    EXPECT_EQ(fForm->DurationEdit().time(), QTime(1, 0, 0));
    EXPECT_EQ(fA->GetDuration(), 25 * 3600);
    EXPECT_EQ(fForm->TimingGlyph(), timNormal);
    EXPECT_FALSE(fForm->FixTimeEdit().isEnabled());
    EXPECT_FALSE(fForm->Button(cbbEditHourlyFixTime).isEnabled());

    // A change of another item leaves the fields alone.
    fForm->EndTypeEdit().setText("S");
    // B is not the edited item. If its changes were taken for those of A, the field would show X
    // and the comment would become Other.
    fB->SetEndType("X");
    fB->SetComment("Other");
    Idle();
    EXPECT_EQ(fForm->CommentEdit().toPlainText().toStdString(), "Changed elsewhere");
    EXPECT_EQ(fForm->EndTypeEdit().text().toStdString(), "S");
    EXPECT_EQ(fA->GetEndType(), "S");
}

// An item made hard or soft without a fixed time yet keeps its place: its
// fixed time becomes its calculated start, from the edit bar and from the
// view's menu alike. An item with a fixed time keeps that time.
TEST_F(PlaybackFormEditBarTest, HardOrSoftTimingWithoutAFixedTimeKeepsTheCalculatedStart) {
    QTest::mouseClick(&fForm->Button(cbbEditBar), Qt::LeftButton);
    const auto start = [&](const TRef<IPlaylistItem>& iItem) {
        // Reads the start that the control has calculated from the list, which for an item without
        // a fixed time is not stored in the item itself.
        return FormatDateTime("hh:nn:ss.zzz", Control().GetMetadataOfItem(iItem)->GetStartTime(sttCalculated));
    };
    const auto fixTime = [](const TRef<IPlaylistItem>& iItem) {
        return FormatDateTime("hh:nn:ss.zzz", iItem->GetFixTime());
    };
    // Taken before any timing changes, as text down to the millisecond, so that later comparisons
    // do not hang on the last bits of a floating-point time.
    const std::string aFixTime = fixTime(fA);
    const std::string bStart = start(fB), boxStart = start(fBox);
    // A fixed time of 0 stands for none. B must begin without one, and its calculated start must
    // not read as midnight, or a time left at 0 could pass for the right result.
    ASSERT_EQ(fB->GetFixTime(), 0);
    ASSERT_NE(bStart, "00:00:00.000");

    Select({fB});
    fForm->TimingMenu().actions().at(timHard)->trigger();
    Idle();
    EXPECT_EQ(fB->GetTiming(), timHard);
    EXPECT_EQ(fixTime(fB), bStart);
    EXPECT_EQ(start(fB), bStart);
    // substr(0, 8) cuts the milliseconds, so "10:30:00.000" would become "10:30:00". Minutes are
    // mm in Qt's format and nn in FormatDateTime.
    EXPECT_EQ(fForm->FixTimeEdit().time().toString("hh:mm:ss").toStdString(), bStart.substr(0, 8));

    // A already has a fixed time, so the change from hard to soft must leave it as it was.
    Select({fA});
    fForm->TimingMenu().actions().at(timSoft)->trigger();
    Idle();
    EXPECT_EQ(fixTime(fA), aFixTime);

    Select({fBox});
    // The view's submenu is found by its caption, so a new caption for it has to be changed here
    // too.
    QMenu* timing = nullptr;
    for (QAction* entry : fForm->View().PopupMenu()->actions())
        if (entry->menu() && entry->text().toStdString() == "Timing") timing = entry->menu();
    ASSERT_NE(timing, nullptr);
    timing->actions().at(timSoft)->trigger();
    Idle();
    EXPECT_EQ(fBox->GetTiming(), timSoft);
    EXPECT_EQ(fixTime(fBox), boxStart);
    // The start must be the same after the change: taking the calculated start as fixed time
    // leaves the item where it was.
    EXPECT_EQ(start(fBox), boxStart);
}

TEST_F(PlaybackFormEditBarTest, MoveButtonsMoveTheItemWithinItsPlaylist) {
    struct TCase {
        std::string Name;
        TRef<IPlaylistItem> Item;
        TControlBarButton Button;
        std::vector<std::string> Top;
        std::vector<std::string> Inner;
    };
    // The cases build on each other and depend on their order. A goes down to give B, A, Box and
    // comes back up in the next case, while the swap of X and Y stays to the end.
    const std::vector<TCase> cases = {
        {"first item up changes nothing", fA, cbbEditUp, {"A", "B", "Box"}, {"X", "Y"}},
        {"down", fA, cbbEditDown, {"B", "A", "Box"}, {"X", "Y"}},
        {"up", fA, cbbEditUp, {"A", "B", "Box"}, {"X", "Y"}},
        {"last item down changes nothing", fBox, cbbEditDown, {"A", "B", "Box"}, {"X", "Y"}},
        {"down inside the container", fX, cbbEditDown, {"A", "B", "Box"}, {"Y", "X"}},
        {"last inner item down changes nothing", fX, cbbEditDown, {"A", "B", "Box"}, {"Y", "X"}},
    };
    QTest::mouseClick(&fForm->Button(cbbEditBar), Qt::LeftButton);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Select({c.Item});
        // A disabled button ignores the click; the move itself checks its bounds too.
        fForm->MoveEditedItem(c.Button == cbbEditUp ? -1 : 1);
        Idle();
        EXPECT_EQ(Titles(Control()), c.Top);
        EXPECT_EQ(Titles(*fBox->GetPlaylist()), c.Inner);
        // The moved item must stay the edited one, so that a second click would move the same item
        // again.
        EXPECT_EQ(fForm->EditedItem().Get(), c.Item.Get());
        TRef<IPlaylist> list = fForm->EditedPlaylist();
        const int index = list->IndexOf(c.Item);
        // The buttons follow the index in the item's own list. After X has moved down, the inner
        // list is Y, X: index 1 is above 0, so up is on, and not below 2 - 1, so down is off.
        EXPECT_EQ(fForm->Button(cbbEditUp).isEnabled(), index > 0);
        EXPECT_EQ(fForm->Button(cbbEditDown).isEnabled(), index < list->GetCount() - 1);
    }
}

TEST_F(PlaybackFormTest, NextEventBoxShowsTheNextEventOfTheMode) {
    // The module joins the instance before the engine and the form are made, so both find it when
    // they start.
    fInstance->fModules->Add(CreateObject<TEventsModule>(TRef<IInstanceData>(fInstance)));
    MakeEngine();
    TPlaybackForm& form = MakeForm();
    Idle();
    ASSERT_TRUE(form.EventBox().isVisibleTo(&form));
    EXPECT_EQ(form.EventBox().text().toStdString(), "E  --:--:--");
    EXPECT_EQ(form.EventBox().toolTip().toStdString(), "No event");
    TRef<IEventList> events = Control().GetEventList();
    TRef<IEventListItem> event = fInstance->GetFactory()->CreateEventListItem();
    // Only the hour is set; minute and second stay at their defaults, which gives 14:00:00.
    event->SetHour(StrToByteSet("14"));
    event->SetRunInAssist(true);
    event->SetRunInAutomation(false);
    events->Add(event);
    Idle();
    EXPECT_EQ(form.EventBox().text().toStdString(), "E  14:00:00");
    EXPECT_EQ(form.EventBox().toolTip().toStdString(), "Next event: 14:00:00");
    // The event runs in assist only, so the change of mode leaves no next event and the box goes
    // back to dashes.
    Control().SetAutomation(true);
    Idle();
    EXPECT_EQ(form.EventBox().text().toStdString(), "E  --:--:--");

    fForm.reset();
    Config().WriteOnOff("gui", "ControlBar0", "ShowEvents", false);
    // The object expression of a call is evaluated before its arguments since C++17, so MakeForm
    // has filled fForm by the time fForm.get() runs.
    EXPECT_FALSE(MakeForm().EventBox().isVisibleTo(fForm.get()));
}

TEST_F(PlaybackFormTest, AutoFlashesWhileAutomationPlays) {
    MakeEngine();
    Control().Add(File("A", 60));
    TPlaybackForm& form = MakeForm();
    Control().SetAutomation(true);
    Idle();
    // On, not playing: drawn active all the time.
    EXPECT_TRUE(form.IsButtonActive(cbbAuto));
    Control().AutomationPlay();
    Idle();
    std::string seen;
    // Each state is read before the step, so the samples fall at 0, 500, 1000 and 1500 ms. AUTO is
    // active in the first half of each second.
    for (int i = 0; i < 4; ++i) {
        seen += form.IsButtonActive(cbbAuto) ? '1' : '0';
        Step(500);
    }
    // The clock starts on a whole second: on, off, on, off.
    EXPECT_EQ(seen, "1010");
    fForm.reset();
    Config().WriteOnOff("gui", "ControlBar0", "AutomationFlash", false);
    TPlaybackForm& steady = MakeForm();
    // The four steps above ended on a whole second, so 500 ms more reach the half in which a
    // flashing AUTO would be off. Only a steady one passes here.
    Step(500);
    EXPECT_TRUE(steady.IsButtonActive(cbbAuto));
}

// A flash repaints AUTO alone: not the bar, the form or the list beneath it,
// also after the style has polished the button.
TEST_F(PlaybackFormTest, AFlashPaintsOnlyTheButton) {
    TPlaybackForm& form = ShowFormOfOneItem();
    // The paint counter reports widgets by object name, so each watched widget needs one.
    form.setObjectName("form");
    form.ControlBar().setObjectName("bar");
    form.Button(cbbAuto).setObjectName("auto");
    form.View().setObjectName("list");
    Control().SetAutomation(true);
    Control().AutomationPlay();
    Idle();
    // Made after Idle, so the paints caused by starting automation are not counted.
    TPaintCounter paints({&form, &form.ControlBar(), &form.Button(cbbAuto), &form.View()});
    for (int i = 0; i < 4; ++i)
        Step(500);
    // Four half seconds change AUTO four times, one paint each. The form, the bar and the list
    // would appear in the text if they had been painted.
    EXPECT_EQ(paints.Take(), "auto=4");
}

// The tick runs only while what it shows moves with the clock: AUTO
// flashing while automation plays, or the remaining time to a known end.
TEST_F(PlaybackFormTest, TheTickRunsOnlyWhileAutoFlashesOrATimeCountsDown) {
    TPlaybackForm& form = ShowFormOfOneItem();
    EXPECT_FALSE(form.IsTicking());
    Control().SetAutomation(true);
    Idle();
    EXPECT_FALSE(form.IsTicking());
    Control().AutomationPlay();
    Idle();
    EXPECT_TRUE(form.IsTicking());
    Control().AutomationStop();
    Idle();
    EXPECT_FALSE(form.IsTicking());
    // Leaves automation, so that the countdown is the only thing left that can keep the tick
    // running.
    Control().SetAutomation(false);
    Idle();

    // Remaining time: counts down while the end is known; the total does not.
    QTest::mouseClick(&form.StatusBox(), Qt::LeftButton);
    ASSERT_EQ(form.StatusMode(), psmRemaining);
    EXPECT_TRUE(form.IsTicking());
    const std::string before = form.StatusBox().text().toStdString();
    Step(1000);
    EXPECT_NE(form.StatusBox().text().toStdString(), before);
    QTest::mouseClick(&form.StatusBox(), Qt::LeftButton);
    ASSERT_EQ(form.StatusMode(), psmTotal);
    EXPECT_FALSE(form.IsTicking());
}

// Nobody sees a minimised or hidden form: its tick stops there, and the form
// shows the present remaining time as soon as it is back.
TEST_F(PlaybackFormTest, TheTickStopsWhileTheFormIsOutOfSight) {
    TPlaybackForm& form = ShowFormOfOneItem();
    // Both reasons to tick apply from here on, the countdown and the flash, so a tick that stops
    // can only have stopped because the form is out of sight.
    QTest::mouseClick(&form.StatusBox(), Qt::LeftButton);
    ASSERT_EQ(form.StatusMode(), psmRemaining);
    Control().SetAutomation(true);
    Control().AutomationPlay();
    Idle();
    ASSERT_TRUE(form.IsTicking());
    for (const bool minimise : {true, false}) {
        SCOPED_TRACE(minimise ? "minimised" : "hidden");
        if (minimise)
            form.showMinimized();
        else
            form.hide();
        // The window system takes a new window state in its own time, so the test waits for it
        // before it lets the form react.
        ASSERT_TRUE(SyncWithWindowSystem());
        Idle();
        EXPECT_FALSE(form.IsTicking());
        const std::string before = form.StatusBox().text().toStdString();
        // The text must stand still for these two seconds, although the remaining time goes on
        // falling. The 60 second item outlasts both passes of the loop.
        Step(2000);
        EXPECT_EQ(form.StatusBox().text().toStdString(), before);
        form.showNormal();
        ASSERT_TRUE(WaitUntilExposed(form));
        Idle();
        EXPECT_TRUE(form.IsTicking());
        EXPECT_NE(form.StatusBox().text().toStdString(), before);
    }
}

// Each case writes skin keys, makes a new window and reads the skins' colours.
TEST_F(PlaybackFormTest, ButtonSkinsLoadFromTheCommonAndThePlaylistSection) {
    // The inactive colour expected of STOP and PLAY where no skin key sets one.
    constexpr TColor face = clSystemColor | 15;
    struct TKey {
        std::string Section;
        std::string Key;
        std::string Value;
    };
    struct TCase {
        std::string Name;
        std::vector<TKey> Keys;
        // Inactive colours of STOP, PLAY, combined ASSIST/AUTO, next-event box; active colours of AUTO,
        // ASSIST.
        std::vector<TColor> Colors;
    };
    // A key for one button beats a key for all buttons, even across sections:
    // StopButtonInactiveColor from the common section wins over ButtonInactiveColor from
    // Playlist0. Between equal keys the playlist's own section wins. Keys for the inactive state
    // leave the last two columns, the active colours, at their defaults.
    const std::vector<TCase> cases = {
        {"defaults", {}, {face, face, 0x00FF00, 0x00FFFF, 0x0000FF, 0x00FF00}},
        {"common key for all buttons",
         {{"Playlist", "ButtonInactiveColor", "$00112233"}},
         {0x112233, 0x112233, 0x112233, 0x112233, 0x0000FF, 0x00FF00}},
        {"playlist section over the common one, other playlists ignored",
         {{"Playlist", "ButtonInactiveColor", "$00112233"},
          {"Playlist0", "ButtonInactiveColor", "$00445566"},
          {"Playlist1", "ButtonInactiveColor", "$00778899"}},
         {0x445566, 0x445566, 0x445566, 0x445566, 0x0000FF, 0x00FF00}},
        {"button key over the common key of the playlist section",
         {{"Playlist0", "ButtonInactiveColor", "$00445566"},
          {"Playlist", "StopButtonInactiveColor", "$00010203"}},
         {0x010203, 0x445566, 0x445566, 0x445566, 0x0000FF, 0x00FF00}},
        {"state-less keys set every state of one button",
         {{"Playlist", "AutoButtonColor", "$00ABCDEF"}, {"Playlist", "AssistAutoButtonColor", "$00000001"}},
         {face, face, 0x000001, 0x00FFFF, 0xABCDEF, 0x00FF00}},
        {"a colour that does not convert keeps what loaded",
         {{"Playlist", "ButtonInactiveColor", "$00112233"}, {"Playlist0", "StopButtonInactiveColor", "#zz"}},
         {0x112233, 0x112233, 0x112233, 0x112233, 0x0000FF, 0x00FF00}},
    };
    MakeEngine();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fForm.reset();
        // The keys stay in the configuration after a case, so all three sections are emptied
        // before the next case writes its own.
        for (const std::string section : {"Playlist", "Playlist0", "Playlist1"})
            Config().EraseSection("skin", section);
        for (const TKey& key : c.Keys)
            Config().WriteString("skin", key.Section, key.Key, key.Value);
        TPlaybackForm& form = MakeForm();
        const std::vector<TColor> colors = {
            form.Skin(cbbStop).GetColor(bsInactive),       form.Skin(cbbPlay).GetColor(bsInactive),
            form.Skin(cbbAssistAuto).GetColor(bsInactive), form.Skin(cbbEvent).GetColor(bsInactive),
            form.Skin(cbbAuto).GetColor(bsActive),         form.Skin(cbbAssist).GetColor(bsActive)};
        EXPECT_EQ(colors, c.Colors);
    }
    std::vector<std::string> errors;
    // The log covers all the cases together, so the one expected line also shows that none of the
    // valid keys raised an error.
    for (const std::string& line : fLog.Items())
        if (line.starts_with("E: ")) errors.push_back(line);
    EXPECT_EQ(errors,
              std::vector<std::string>{"E: Playlist skin \"StopButton\": '#zz' is not a valid colour"});
    // A button paints its skin's colour for its state: ASSIST and STOP (while
    // nothing plays) active, AUTO inactive in the common key's colour.
    Idle();
    // fForm is still the form of the last case, whose common key gives AUTO its inactive colour.
    EXPECT_EQ(fForm->AssistButton().GetColor(), ToQColor(0x00FF00));
    EXPECT_EQ(fForm->StopButton().GetColor(), ToQColor(0xF0CAA6));
    EXPECT_EQ(fForm->AutoButton().GetColor(), ToQColor(0x112233));
}

TEST_F(PlaybackFormTest, NextStartsTheNextItemInAssistAndSkipsInAutomation) {
    MakeEngine();
    {
        TUpdateBracket bracket(Control());
        Control().SetBaseTime(fClock.Now());
        for (const char* title : {"A", "B", "C"})
            Control().Add(File(title, 60));
    }
    TPlaybackForm& form = MakeForm();
    Idle();
    // Joins the titles of all playing items, so two at once would read "AB". An item without a
    // player has a negative index, and the first condition keeps that from reaching GetPlayer.
    const auto onAir = [&] {
        std::string titles;
        TReadBracket read(Control());
        for (int i = 0; i < Control().GetCount(); ++i)
            if (Control().GetPlayerOfItem(Control().GetItem(i)) >= 0 &&
                Control().GetPlayer(Control().GetPlayerOfItem(Control().GetItem(i)))->GetState() == psPlaying)
                titles += Control().GetItem(i)->GetTitle();
        return titles;
    };
    // The form keeps whether Shift was down at the latest click on NEXT; the plain click further
    // down clears it again.
    QTest::mouseClick(&form.NextButton(), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(form.NextShift());
    Idle();
    EXPECT_EQ(onAir(), "A");
    Control().SetAutomation(true);
    Control().AutomationPlay();
    Idle();
    QTest::mouseClick(&form.NextButton(), Qt::LeftButton);
    EXPECT_FALSE(form.NextShift());
    Idle();
    Step(1000);
    // "B" alone proves two things: the next item has started, and A is no longer playing a second
    // later.
    EXPECT_EQ(onAir(), "B");
}

// An item whose length cannot be known ends the known end time: the end time
// and remaining modes show "--:--:--", the total duration mode a time anyway.
TEST_F(PlaybackFormTest, StatusBoxShowsAnUnknownEndInTheFirstTwoModes) {
    MakeEngine();
    {
        TUpdateBracket bracket(Control());
        Control().SetBaseTime(fClock.Now());
        Control().Add(File("A", 60));
        // The length of this item is not known, so the control has no end time and reports -1.
        Control().Add(fInstance->GetFactory()->CreatePlaylistItemFromXMLString(
            "<PlaylistItem Class=\"InfiniteSilence\"/>"));
    }
    TPlaybackForm& form = MakeForm();
    Idle();
    ASSERT_EQ(Control().GetEndTime(), -1);
    // The total leaves out the item of unknown length and counts only the 60 seconds of A,
    // although both items are in the count of 2.
    const std::vector<std::pair<std::string, std::string>> modes = {
        {"2 / --:--:--", "2 items remaining, end of playback unknown"},
        {"2 / --:--:--", "2 items remaining, remaining duration unknown"},
        {"2 / 00:01:00", "2 items, total duration 00:01:00"},
    };
    // Each mode is checked before the click that leaves it, so the list begins with the mode of a
    // new form.
    for (const auto& [caption, hint] : modes) {
        EXPECT_EQ(form.StatusBox().text().toStdString(), caption);
        EXPECT_EQ(form.StatusBox().toolTip().toStdString(), hint);
        QTest::mouseClick(&form.StatusBox(), Qt::LeftButton);
    }
}

} // namespace
