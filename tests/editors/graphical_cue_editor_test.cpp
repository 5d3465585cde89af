/*
 * Drives the graphical cue editor with mouse clicks and command words, and checks its zoom, marker
 * selection, pre-listening position and layout, and how a host picks an editor class. The tests of
 * the editor itself begin with Bound(), which fills fItem and fEditor; Display(), Mid() and
 * Click() go through fEditor and need that call first. A click runs the GUI until idle, so the
 * checks after it see the settled state. The class choice is tested on separate fake instances and
 * needs no editor.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <string>
#include <vector>

#include "cue_editor_fixture.h"
#include "editors/graphical_cue_editor.h"
#include "editors/text_cue_editor.h"
#include "editors/waveform_display.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class GraphicalCueEditorTest : public CueEditorFixture {
protected:
    // The editor lets go of the item before it is freed, and the GUI then runs until idle, while
    // the base fixture still exists. A test that never called Bound() has no editor, hence the
    // check.
    ~GraphicalCueEditorTest() override {
        if (fEditor) fEditor->SetItem(nullptr);
        fEditor.reset();
        RunGuiUntilIdle();
    }
    // The editor as its hosts make it, shown and bound to a 30 s item
    // pre-listened on the null output.
    TGraphicalCueEditorForm& Bound() {
        fItem = Item(30);
        // The form is made through its factory class, not its constructor, and cast back to the
        // concrete type so that the tests can reach its display, views and buttons.
        TRef<IInstanceFormClass> cls =
            Supports<IInstanceFormClass>(TGraphicalCueEditorForm::Class.GetFactoryClass());
        fEditor.reset(qobject_cast<TGraphicalCueEditorForm*>(cls->CreateForm(nullptr, Instance())));
        fEditor->resize(750, 600);
        fEditor->SetItem(fItem);
        fEditor->SetSourceControl(PFL(fItem));
        fEditor->show();
        RunGuiUntilIdle();
        Display().UpdateFrame();
        return *fEditor;
    }
    TWaveformDisplay& Display() { return *fEditor->Display(); }
    int Mid() { return Display().WaveformRect().center().y(); }
    void Click(int iX, int iY) {
        QTest::mouseClick(&Display(), Qt::LeftButton, {}, QPoint(iX, iY));
        RunGuiUntilIdle();
    }
    // The type starts as ptAnchor, so an empty selection fails the expectation and still returns a
    // defined value.
    TCuePositionType Selected(TCueMarkerTreeView* iView) {
        TCuePositionType type = ptAnchor;
        EXPECT_TRUE(iView->GetSelectedPositionType(type));
        return type;
    }

    TRef<IPlaylistItem> fItem;
    TFormPtr<TGraphicalCueEditorForm> fEditor;
};

TEST_F(GraphicalCueEditorTest, ZoomCommandsAndButtonsStayBetweenOneAnd4096) {
    TGraphicalCueEditorForm& editor = Bound();
    const auto button = [&](TGraphicalCueEditorForm::TZoomButton iButton) {
        QTest::mouseClick(editor.ZoomButton(iButton), Qt::LeftButton);
        RunGuiUntilIdle();
    };
    Command(kCueEditorZoomOutFull);
    EXPECT_EQ(Display().GetZoom(), 1);
    // Each step doubles the zoom: twelve steps from 1 give 4096, so the thirteenth shows that the
    // limit holds.
    for (int i = 0; i < 13; ++i)
        Command(kCueEditorZoomIn);
    EXPECT_EQ(Display().GetZoom(), 4096);
    Command(kCueEditorZoomOut);
    EXPECT_EQ(Display().GetZoom(), 2048);
    // An unknown word must leave the zoom as it is, here at 2048.
    Command("CUEEDITOR ZOOM SIDEWAYS");
    EXPECT_EQ(Display().GetZoom(), 2048);
    Command(kCueEditorZoomOutFull);
    EXPECT_EQ(Display().GetZoom(), 1);
    EXPECT_EQ(Display().GetScroll(), 0);
    button(TGraphicalCueEditorForm::zbZoomIn);
    button(TGraphicalCueEditorForm::zbZoomIn);
    EXPECT_EQ(Display().GetZoom(), 4);
    button(TGraphicalCueEditorForm::zbZoomOut);
    EXPECT_EQ(Display().GetZoom(), 2);
    button(TGraphicalCueEditorForm::zbZoomOutFull);
    EXPECT_EQ(Display().GetZoom(), 1);
    // The base's commands still reach the transport.
    Command("PFL JUMP 5000");
    EXPECT_EQ(fControl->GetState(), scsPlaying);
    // The command counts in milliseconds and the position in seconds: 5000 becomes 5.0.
    EXPECT_NEAR(fControl->GetPosition(), 5.0, 1e-9);
}

TEST_F(GraphicalCueEditorTest, ClicksOnTheWaveformSelectMarkersAndMoveThePreListening) {
    TGraphicalCueEditorForm& editor = Bound();
    fItem->SetCuePosition(ptCueIn, 6.0);
    fItem->SetCuePosition(ptFadeOut, 24.0);
    RunGuiUntilIdle();
    // Both views start on the anchor, so ptFadeOut can only be selected by the click that follows.
    editor.AllView()->SelectPositionType(ptAnchor);
    editor.FavoriteView()->SelectPositionType(ptAnchor);

    // A marker selects its row in both views and moves the position to it.
    Click(Display().PositionToX(24.0), Mid() + 3);
    EXPECT_EQ(Selected(editor.AllView()), ptFadeOut);
    EXPECT_NEAR(fControl->GetPosition(), 24.0, 1e-9);
    // The background moves the position to the time under the mouse.
    const int x = Display().PositionToX(15.0);
    // 15 s lies between the markers at 6 s and 24 s, so this click meets the background. The time
    // was rounded to a whole pixel to get x, which is why the expected position is computed back
    // from x.
    Click(x, Mid() + 3);
    EXPECT_NEAR(fControl->GetPosition(), Display().XToPosition(x), 1e-9);
    // A background click neither changes the selected row nor moves the marker.
    EXPECT_EQ(Selected(editor.AllView()), ptFadeOut);
    EXPECT_EQ(fItem->GetCuePosition(ptFadeOut), 24.0);

    // While the output plays, the waveform's position line follows it.
    fControl->SetPosition(10.0);
    fControl->Play();
    // Two seconds of playing from 10.0 put the line at 12.0; the column of 10.0 must have lost it.
    Run(2000);
    Display().PositionTick();
    Display().UpdateFrame();
    const QRgb line = qRgb(192, 192, 192);
    EXPECT_EQ(Display().WaveformImage().pixel(Display().PositionToX(12.0), Mid() + 3), line);
    EXPECT_NE(Display().WaveformImage().pixel(Display().PositionToX(10.0), Mid() + 3), line);
}

TEST_F(GraphicalCueEditorTest, TheHostsTakeTheCueEditorOfHighestPriority) {
    const TRef<IFactoryClass> text = TTextCueEditorForm::Class.GetFactoryClass();
    const TRef<IFactoryClass> graphical = TGraphicalCueEditorForm::Class.GetFactoryClass();
    // Both orders of registration are tried, so the winner cannot depend on which class came
    // first. With nothing registered the result is null and compares as an empty name.
    struct TCase {
        std::vector<TRef<IFactoryClass>> Registered;
        std::string Chosen;
    } cases[] = {
        {{text, graphical}, "TGraphicalCueEditorForm"},
        {{graphical, text}, "TGraphicalCueEditorForm"},
        {{text}, "TTextCueEditorForm"},
        {{}, ""},
    };
    for (const TCase& c : cases) {
        TRef<TFakeInstance> instance = TFakeInstance::Create();
        for (const TRef<IFactoryClass>& cls : c.Registered)
            instance->GetFactory()->RegisterClass(kCueEditorCategory, cls, 0);
        const TRef<IInstanceFormClass> chosen = PreferredFormClass(*instance->GetFactory(), kCueEditorCategory);
        EXPECT_EQ(chosen ? chosen->GetClassID() : std::string(), c.Chosen) << c.Registered.size();
    }
}

TEST_F(GraphicalCueEditorTest, ScreenshotWithMarkersZoomedIn) {
    TGraphicalCueEditorForm& editor = Bound();
    fItem->SetCuePosition(ptCueIn, 0.52);
    fItem->SetCuePosition(ptOutro, 12.0);
    fItem->SetCuePosition(ptFadeOut, 26.25);
    fItem->SetCuePosition(ptCueOut, 28.0);
    editor.SetPosition(4.0);
    Command(kCueEditorZoomIn);
    EXPECT_EQ(editor.width(), 750);
    const std::vector<std::string> problems = LayoutProblems(editor);
    // The message is only built when the expectation fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    SaveScreenshot(editor, "graphical_cue_editor");
}

} // namespace
