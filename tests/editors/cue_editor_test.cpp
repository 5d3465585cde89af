/*
 * Exercises the text cue editor through its buttons, its slider and remote commands, with an item
 * that plays on a null output under a virtual clock. Bound() ties together item, editor and source
 * control; the tests then act on the editor and read the result from the item's cue points or from
 * fControl, or move fControl and read the widgets. Playback advances only when Run() moves the
 * clock, so positions can be checked to the millisecond. After a click or command the GUI must run
 * until idle before most results are read.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <QTabWidget>
#include <QtTest/QTest>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cue_editor_fixture.h"
#include "editors/cue_data_page.h"
#include "editors/text_cue_editor.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

using TPositions = std::array<TTimeValue, EnumCount<TCuePositionType>>;

class CueEditorTest : public CueEditorFixture {
protected:
    ~CueEditorTest() override {
        // Runs before the base destructor drops the source control and the audio module, so the
        // editor lets go of its item and is destroyed while both still exist.
        if (fEditor) fEditor->SetItem(nullptr);
        fEditor.reset();
        RunGuiUntilIdle();
    }
    // The text cue editor made as its hosts make it: through the class the
    // cue editor category holds.
    TTextCueEditorForm& MakeEditor() {
        TRef<IInstanceFormClass> cls = Supports<IInstanceFormClass>(TTextCueEditorForm::Class.GetFactoryClass());
        // The cast gives null if the class creates another kind of form. Replacing fEditor
        // destroys the previous editor, so references to it end here.
        fEditor.reset(qobject_cast<TTextCueEditorForm*>(cls->CreateForm(nullptr, Instance())));
        fEditor->resize(750, 560);
        return *fEditor;
    }
    // The editor bound to a 30 s item pre-listened on the null output.
    TTextCueEditorForm& Bound(TTimeValue iSeconds = 30) {
        fItem = Item(iSeconds);
        MakeEditor();
        fEditor->SetItem(fItem);
        // PFL() starts the audio module on first use and also keeps the control in fControl, so
        // the tests and the editor work on the same one.
        fEditor->SetSourceControl(PFL(fItem));
        RunGuiUntilIdle();
        return *fEditor;
    }
    // A snapshot of every cue point, so a test can also notice a change to a point it did not mean
    // to touch.
    TPositions Positions() {
        TPositions p{};
        for (int t = 0; t < EnumCount<TCuePositionType>; ++t)
            p[t] = fItem->GetCuePosition(static_cast<TCuePositionType>(t));
        return p;
    }
    TCuePositionType Selected(TCueMarkerTreeView* iView) {
        TCuePositionType type = ptAnchor;
        // With nothing selected this records a failure and the test goes on.
        EXPECT_TRUE(iView->GetSelectedPositionType(type));
        return type;
    }

    TRef<IPlaylistItem> fItem;
    TFormPtr<TTextCueEditorForm> fEditor;
};

TEST_F(CueEditorTest, RowButtonsMoveSetDeleteAndTestTheirCuePoint) {
    struct TCase {
        const char* Name;
        TCuePositionType Type;
        TTimeValue Before;
        TCueButtonKind Button;
        Qt::KeyboardModifiers Keys;
        TTimeValue After;
    };
    // A plain click steps 0.01 s, Shift 0.1 s and Ctrl 1 s: 5.0 becomes 4.99, 5.1 or 4.0. Results
    // stay between 0 and the item's 30 s, and delete sets the point to 0.
    const TCase cases[] = {
        {"minus", ptFadeOut, 5.0, cbkMinus, {}, 4.99},
        {"plus with Shift", ptFadeOut, 5.0, cbkPlus, Qt::ShiftModifier, 5.1},
        {"minus with Ctrl", ptRamp1, 5.0, cbkMinus, Qt::ControlModifier, 4.0},
        {"Ctrl wins over Shift", ptRamp1, 5.0, cbkPlus, Qt::ControlModifier | Qt::ShiftModifier, 6.0},
        {"plus at the end stays at the end", ptCueOut, 30.0, cbkPlus, Qt::ControlModifier, 30.0},
        {"minus at 0 stays at 0", ptCueIn, 0.0, cbkMinus, {}, 0.0},
        {"delete", ptOutro, 12.5, cbkDelete, {}, 0.0},
    };
    TTextCueEditorForm& editor = Bound();
    // isVisible() below is true only once the form itself is shown.
    editor.show();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fItem->SetCuePosition(c.Type, c.Before);
        // Lets the view take over the new position before its button is pressed.
        RunGuiUntilIdle();
        TCueButton* button = editor.AllView()->Button(c.Type, c.Button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, c.Keys);
        RunGuiUntilIdle();
        EXPECT_NEAR(fItem->GetCuePosition(c.Type), c.After, 1e-9);
        EXPECT_EQ(Selected(editor.AllView()), c.Type);
        EXPECT_NEAR(editor.AllView()->ShownPosition(c.Type), c.After, 1e-9);
    }
    // AUTO exists on three rows only, and stays off without an auto cue engine.
    EXPECT_EQ(editor.AllView()->Button(ptOutro, cbkAuto), nullptr);
    ASSERT_NE(editor.AllView()->Button(ptCueIn, cbkAuto), nullptr);
    EXPECT_FALSE(editor.AllView()->Button(ptCueIn, cbkAuto)->isEnabled());
    EXPECT_TRUE(editor.AllView()->Button(ptCueIn, cbkSet)->isEnabled());

    // SET takes the playing position at the press.
    fControl->SetPosition(7.5);
    // Press and release are sent separately so the value can be checked in between: a SET that
    // waited for the release would store a later position during playback.
    QTest::mousePress(editor.AllView()->Button(ptHookIn, cbkSet), Qt::LeftButton);
    EXPECT_NEAR(fItem->GetCuePosition(ptHookIn), 7.5, 1e-9);
    QTest::mouseRelease(editor.AllView()->Button(ptHookIn, cbkSet), Qt::LeftButton);

    // TEST pre-listens from the point; from 2 s before a cue-out, never before 0.
    for (const auto& [cueOut, start] : std::vector<std::pair<TTimeValue, TTimeValue>>{{20.0, 18.0}, {1.5, 0.0}}) {
        fControl->Stop();
        fItem->SetCuePosition(ptCueOut, cueOut);
        RunGuiUntilIdle();
        QTest::mouseClick(editor.AllView()->Button(ptCueOut, cbkTest), Qt::LeftButton);
        RunGuiUntilIdle();
        EXPECT_EQ(fControl->GetState(), scsPlaying);
        // The clock has not been advanced, so the position is still exactly the starting point.
        EXPECT_NEAR(fControl->GetPosition(), start, 1e-9);
    }
    fControl->Stop();
    RunGuiUntilIdle();
}

TEST_F(CueEditorTest, PflCommandsActOnTheMarkerRowsAsTheirButtonsDo) {
    struct TCase {
        const char* Command;
        TCuePositionType Type;
        TTimeValue Before;
        TTimeValue After;
        bool Selects;
    };
    // The control stands at 4.25, which is what SET stores. Commands are case-sensitive, so the
    // lower-case one does nothing at all. With two spaces before SET the row is still selected,
    // but no action follows.
    const TCase cases[] = {
        {"PFL CUEIN SET", ptCueIn, 0.0, 4.25, true},
        {"PFL FADEOUT PLUS", ptFadeOut, 3.0, 3.01, true},
        {"PFL FADEOUT MINUS", ptFadeOut, 0.0, 0.0, true},
        {"PFL STARTNEXT DELETE", ptStartNext, 9.0, 0.0, true},
        {"PFL HOOKIN JUMP", ptHookIn, 2.0, 2.0, true},
        {"pfl RAMP1 SET", ptRamp1, 1.0, 1.0, false},
        {"PFL CUEIN  SET", ptCueIn, 1.0, 1.0, true},
    };
    TTextCueEditorForm& editor = Bound();
    fControl->SetPosition(4.25);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Command);
        // Both views start on the anchor row, so an ignored command is recognised by the selection
        // staying there.
        editor.AllView()->SelectPositionType(ptAnchor);
        editor.FavoriteView()->SelectPositionType(ptAnchor);
        fItem->SetCuePosition(c.Type, c.Before);
        // Only the addressed point may differ from the snapshot; a command that moved any other
        // one fails the comparison.
        TPositions expected = Positions();
        expected[c.Type] = c.After;
        Command(c.Command);
        EXPECT_EQ(Positions(), expected);
        const TCuePositionType selected = c.Selects ? c.Type : ptAnchor;
        EXPECT_EQ(Selected(editor.AllView()), selected);
        EXPECT_EQ(Selected(editor.FavoriteView()), selected);
    }
    // Not even JUMP on a marker row may start playback.
    EXPECT_EQ(fControl->GetState(), scsStopped);
}

TEST_F(CueEditorTest, PflCommandsDriveTheTransportAndJumpsStayInsideTheAudio) {
    struct TCase {
        const char* Command;
        TTimeValue From;
        TSourceControlState State;
        TTimeValue Position;
    };
    // From 3 s, +5000 ms gives 8 and -5000 ms stops at 0. The eleven-digit jump is cut to the 30 s
    // end, but the 23-digit one does not fit a 64-bit integer and is ignored like 12x. END MON
    // starts 10 s before the end, at 20.
    const TCase cases[] = {
        {"PFL PLAY", 3.0, scsPlaying, 3.0},
        {"PFL JUMP 5000", 3.0, scsPlaying, 8.0},
        {"PFL JUMP -5000", 3.0, scsPlaying, 0.0},
        {"PFL JUMP 99999999999", 3.0, scsPlaying, 30.0},
        {"PFL JUMP 99999999999999999999999", 3.0, scsStopped, 3.0},
        {"PFL JUMP 12x", 3.0, scsStopped, 3.0},
        {"PFL END MON", 3.0, scsPlaying, 20.0},
        {"PFL SPIN", 3.0, scsStopped, 3.0},
    };
    Bound();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Command);
        // Each case starts stopped at From, so an ignored command shows as no change at all.
        fControl->Stop();
        fControl->SetPosition(c.From);
        RunGuiUntilIdle();
        Command(c.Command);
        EXPECT_EQ(fControl->GetState(), c.State);
        EXPECT_NEAR(fControl->GetPosition(), c.Position, 1e-9);
    }
    fControl->Stop();
    fControl->SetPosition(1.0);
    Command("PFL PLAY");
    // Half a second of virtual time takes the position from 1.0 to 1.5.
    Run(500);
    Command("PFL PAUSE");
    EXPECT_EQ(fControl->GetState(), scsPaused);
    EXPECT_NEAR(fControl->GetPosition(), 1.5, 1e-9);
}

TEST_F(CueEditorTest, TransportAsksForItsSourceControlOnceAndStartsAtTheStoredPosition) {
    fItem = Item(30);
    TTextCueEditorForm& editor = MakeEditor();
    EXPECT_FALSE(editor.TransportButton(TBaseCueEditorForm::tbStart)->isEnabled());
    editor.SetItem(fItem);
    EXPECT_TRUE(editor.TransportButton(TBaseCueEditorForm::tbStart)->isEnabled());
    EXPECT_FALSE(editor.TransportButton(TBaseCueEditorForm::tbPause)->isEnabled());
    EXPECT_TRUE(editor.TransportPressed(TBaseCueEditorForm::tbPause));

    // Without a source control and without a handler the action refuses.
    try {
        // Caught by hand instead of with EXPECT_THROW, so that the message can be compared too.
        editor.StartPlayback();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kNoPFLSourceControl);
    }

    // The position set meanwhile is where playback starts.
    editor.SetPosition(12.0);
    EXPECT_EQ(editor.StoredPosition(), 12.0);
    // No source control exists yet, so these times come from the stored position: 12 s elapsed and
    // 30 - 12 = 18 s left.
    EXPECT_EQ(editor.ElapsedLabel()->text().toStdString(), "00:00:12.000");
    EXPECT_EQ(editor.RemainingLabel()->text().toStdString(), "00:00:18.000");
    int asked = 0;
    // The handler both fills oControl and binds the control to the editor. The counter shows that
    // later transport actions reuse the bound one.
    editor.OnWantSourceControl = [&](TBaseCueEditorForm& iEditor, TRef<ISourceControl>& oControl) {
        ++asked;
        oControl = PFL(fItem);
        iEditor.SetSourceControl(oControl);
    };
    QTest::mouseClick(editor.TransportButton(TBaseCueEditorForm::tbStart), Qt::LeftButton);
    RunGuiUntilIdle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fControl->GetState(), scsPlaying);
    EXPECT_NEAR(fControl->GetPosition(), 12.0, 1e-9);
    EXPECT_TRUE(editor.TransportPressed(TBaseCueEditorForm::tbStart));
    EXPECT_FALSE(editor.TransportPressed(TBaseCueEditorForm::tbPause));
    EXPECT_TRUE(editor.TransportButton(TBaseCueEditorForm::tbPause)->isEnabled());

    // The displays and the slider follow the output while it plays.
    Run(2500);
    EXPECT_EQ(editor.ElapsedLabel()->text().toStdString(), "00:00:14.500");
    EXPECT_EQ(editor.RemainingLabel()->text().toStdString(), "00:00:15.500");
    EXPECT_EQ(editor.PlaybackPosition()->value(), 484);

    QTest::mouseClick(editor.TransportButton(TBaseCueEditorForm::tbPause), Qt::LeftButton);
    RunGuiUntilIdle();
    EXPECT_EQ(fControl->GetState(), scsPaused);
    EXPECT_TRUE(editor.TransportPressed(TBaseCueEditorForm::tbPause));
    QTest::mouseClick(editor.TransportButton(TBaseCueEditorForm::tbFromBeginning), Qt::LeftButton);
    RunGuiUntilIdle();
    EXPECT_EQ(fControl->GetState(), scsPlaying);
    EXPECT_NEAR(fControl->GetPosition(), 0.0, 1e-9);
    EXPECT_EQ(asked, 1);

    // Letting the item go forgets the source control and empties the displays.
    fControl->Stop();
    // Stopped first, then released: without an item there is no duration to show, so the slider is
    // disabled as well as set to 0.
    editor.SetItem(nullptr);
    EXPECT_EQ(editor.SourceControl(), nullptr);
    EXPECT_TRUE(editor.ElapsedLabel()->text().isEmpty());
    EXPECT_EQ(editor.PlaybackPosition()->value(), 0);
    EXPECT_FALSE(editor.PlaybackPosition()->isEnabled());
}

TEST_F(CueEditorTest, TheSliderMovesInWholeSecondsAndStaysAtZeroWithoutADuration) {
    TTextCueEditorForm& editor = Bound(100);
    // On a 100 s item 505 falls in the middle of a second, and the control must land on the whole
    // second 51. The largest value reaches the end, 100.
    editor.PlaybackPosition()->setValue(505);
    EXPECT_NEAR(fControl->GetPosition(), 51.0, 1e-9);
    editor.PlaybackPosition()->setValue(1001);
    EXPECT_NEAR(fControl->GetPosition(), 100.0, 1e-9);

    fControl->SetPosition(25.0);
    // The tick is called directly, so the display updates without moving the clock.
    editor.TimerTick();
    EXPECT_EQ(editor.PlaybackPosition()->value(), 250);
    EXPECT_NEAR(fControl->GetPosition(), 25.0, 1e-9) << "the timer's move is not the user's";

    // With no duration there is nothing to divide the position by, so the slider has to show 0.
    fItem->SetDuration(0);
    editor.TimerTick();
    EXPECT_EQ(editor.PlaybackPosition()->value(), 0);
}

TEST_F(CueEditorTest, FavouriteMarkersGetATabOfTheirOwnElseAllRowsAreTheMarkers) {
    {
        TTextCueEditorForm& editor = MakeEditor();
        QTabWidget* pages = editor.Pages();
        EXPECT_FALSE(pages->isTabVisible(0));
        EXPECT_EQ(pages->tabText(1).toStdString(), "Markers");
        EXPECT_EQ(pages->tabText(2).toStdString(), "Other");
        EXPECT_EQ(pages->currentIndex(), 1);
        EXPECT_EQ(editor.AllView()->Shown(), TCuePositionTypes::All());
    }
    fInstance->fConfig->WriteString("gui", "CueEditor", "FavoriteMarkers", "CueIn,FadeOut,CueOut");
    WriteCueEditorOptions(*fInstance->fConfig, "gui", "CueEditor", {}, TCueEditorOptions::All(), {ceoStutter});
    // The editor is made anew after the settings are written, so that it starts with them.
    fEditor.reset();
    TTextCueEditorForm& editor = MakeEditor();
    EXPECT_TRUE(editor.Pages()->isTabVisible(0));
    EXPECT_EQ(editor.Pages()->tabText(1).toStdString(), "All");
    EXPECT_EQ(editor.FavoriteMarkers(), (TCuePositionTypes{ptCueIn, ptFadeOut, ptCueOut}));
    EXPECT_TRUE(editor.Options().Contains(ceoStutter));
    // Rows are numbered by cue position type and those outside the favourites are hidden, not
    // removed, so the index of a visible row is its type.
    std::vector<int> shown;
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t)
        if (!editor.FavoriteView()->topLevelItem(t)->isHidden()) shown.push_back(t);
    EXPECT_EQ(shown, (std::vector<int>{ptCueIn, ptFadeOut, ptCueOut}));
}

TEST_F(CueEditorTest, ScreenshotOfTheTextCueEditorWithAnItem) {
    TTextCueEditorForm& editor = Bound();
    fItem->SetCuePosition(ptCueIn, 0.52);
    fItem->SetCuePosition(ptFadeOut, 26.25);
    fItem->SetCuePosition(ptCueOut, 28.0);
    editor.SetPosition(4.0);
    editor.show();
    RunGuiUntilIdle();
    EXPECT_EQ(editor.width(), 750);
    const std::vector<std::string> problems = LayoutProblems(editor);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    SaveScreenshot(editor, "text_cue_editor");
    // Page 2 is the Other tab, which gets a picture of its own.
    editor.Pages()->setCurrentIndex(2);
    RunGuiUntilIdle();
    SaveScreenshot(editor, "text_cue_editor_other");
}

} // namespace
