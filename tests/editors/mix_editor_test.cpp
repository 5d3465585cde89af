#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QLabel>
#include <QTest>

#include <string>
#include <vector>

#include "editors/mix_editor_form.h"
#include "editors/multi_waveform_editor.h"
#include "playlist/items/cueable_playlist_item.h"
#include "playlist/items/envelope.h"
#include "playlist/playlist.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/scripted_prompts.h"
#include "support/stub_file_item.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class TMixItem final : public TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
};
const TClassInfo TMixItem::ClassInfo = PlaylistItemClassInfo<TMixItem>("TMixItem", "File", "File");

// Peaks of one level everywhere, always ready.
class TFlatAnalyzer final : public TUpdateObject, public virtual IPeakAnalyzer {
public:
    static const TClassInfo ClassInfo;
    explicit TFlatAnalyzer(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    void Initialize(const TRef<IPlaylistItem>&) override {}
    TPeakAnalyzerState GetState() override { return pasReady; }
    std::string GetURL() override { return "file:///mix.wav"; }
    bool GetData(TTimeValue, double, TSingleArray& ioData) override {
        std::fill(ioData.begin(), ioData.end(), 0.5f);
        return true;
    }
    void SetCacheData(int, int, const TPeakData&) override {}
};
const TClassInfo TFlatAnalyzer::ClassInfo = TClassInfo::Of<TFlatAnalyzer>("TFlatAnalyzer");

struct TClockGuard {
    TClockGuard() { SetClock(&Clock); }
    ~TClockGuard() { SetClock(nullptr); }
    TVirtualClock Clock;
};

// Three 200-second items on a 1200-pixel editor without scroll bar: two
// pixels a second when zoomed out full.
class MixEditorTest : public testing::Test {
protected:
    MixEditorTest() {
        fInstance->GetFactory()->RegisterClass(IPeakAnalyzer::IID, TFlatAnalyzer::ClassInfo.GetFactoryClass(), 0);
        for (int i = 0; i < 3; ++i)
            fItems.push_back(AddItem("Item " + std::to_string(i + 1), 200));
    }
    ~MixEditorTest() override {
        fForm.reset();
        fEditor.reset();
        fPlaylist.Reset();
        fItems.clear();
        RunMainThreadUntilIdle();
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }
    TRef<IPlaylistItem> AddItem(const std::string& iTitle, TTimeValue iDuration, int iAt = -1) {
        TRef<TMixItem> item = CreateObject<TMixItem>(Instance());
        item->SetTitle(iTitle);
        item->SetDuration(iDuration);
        if (iAt < 0)
            fPlaylist->Add(TRef<IInterface>(item));
        else
            fPlaylist->Insert(iAt, TRef<IInterface>(item));
        return TRef<IPlaylistItem>(item);
    }
    TMultiWaveformEditor& MakeEditor(int iWidth = 1200) {
        fEditor = std::make_unique<TMultiWaveformEditor>(nullptr, Instance());
        fEditor->SetOptions(TMultiWaveformEditor::kDefaultOptions - TWaveformOptions{woScrollbar});
        fEditor->resize(iWidth, 400);
        fEditor->show();
        fEditor->SetPlaylist(TRef<IPlaylist>(fPlaylist));
        fEditor->SetOnUndoPoint([this](TMultiWaveformEditor&, const std::string& iText) { fUndoPoints.push_back(iText); });
        fEditor->UpdateFrame();
        return *fEditor;
    }
    TMixEditorForm& MakeForm() {
        fForm = std::make_unique<TMixEditorForm>(TMixEditorForm::Class, nullptr, Instance());
        fForm->Editor()->SetOptions(TMultiWaveformEditor::kDefaultOptions - TWaveformOptions{woScrollbar});
        fForm->resize(1200, 500);
        fForm->show();
        fForm->layout()->activate();
        fForm->SetPlaylist(TRef<IPlaylist>(fPlaylist));
        fForm->Editor()->UpdateFrame();
        return *fForm;
    }
    std::vector<TTimeValue> Starts(const TMultiWaveformEditor& iEditor) {
        std::vector<TTimeValue> starts;
        for (int i = 0; i < iEditor.GetCount(); ++i)
            starts.push_back(iEditor.Info(i).Start);
        return starts;
    }
    // The middle row of item iIndex's strip.
    int Mid(const TMultiWaveformEditor& iEditor, int iIndex) { return iEditor.Info(iIndex).StripRect.center().y(); }
    void Settle(TMultiWaveformEditor& iEditor) {
        RunMainThreadUntilIdle();
        iEditor.UpdateFrame();
    }

    TClockGuard fClock;
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TRef<TPlaylist> fPlaylist = CreateObject<TPlaylist>(TRef<IInstanceData>(fInstance));
    std::vector<TRef<IPlaylistItem>> fItems;
    std::unique_ptr<TMultiWaveformEditor> fEditor;
    std::unique_ptr<TMixEditorForm> fForm;
    std::vector<std::string> fUndoPoints;
};

} // namespace

// Each item starts where the one before hands over, its cue-in on that point.
TEST_F(MixEditorTest, PlacesItemsWhereThePreviousHandsOver) {
    TMultiWaveformEditor& editor = MakeEditor();
    EXPECT_EQ(Starts(editor), (std::vector<TTimeValue>{0, 200, 400}));
    EXPECT_DOUBLE_EQ(editor.GetTotalDuration(), 600);
    EXPECT_DOUBLE_EQ(editor.GetPixelsPerSecond(), 2);
    fItems[0]->SetCuePosition(ptStartNext, 180);
    fItems[1]->SetCuePosition(ptCueIn, 5);
    Settle(editor);
    EXPECT_EQ(Starts(editor), (std::vector<TTimeValue>{0, 175, 375}));
    // The strips lie one under the other, each item where its time lies; the
    // frame shows item 2's peaks after its cue-in and nothing before its start.
    EXPECT_EQ(editor.Info(1).ItemRect.left(), 350);
    EXPECT_EQ(editor.Info(1).ItemRect.right(), 751);
    EXPECT_LT(editor.Info(0).StripRect.bottom(), editor.Info(1).StripRect.top());
    const QImage frame = editor.Frame();
    EXPECT_EQ(frame.pixel(370, Mid(editor, 1)), qRgb(0, 128, 0));
    EXPECT_EQ(frame.pixel(355, Mid(editor, 1)), qRgb(32, 32, 32));
    EXPECT_EQ(frame.pixel(340, Mid(editor, 1)), qRgb(128, 128, 128));
    // A cue-out before the start-next hands over first; a fade-out before the cue-in counts for nothing.
    fItems[1]->SetCuePosition(ptCueOut, 150);
    fItems[1]->SetCuePosition(ptFadeOut, 2);
    Settle(editor);
    EXPECT_EQ(Starts(editor), (std::vector<TTimeValue>{0, 175, 325}));
}

// Dragging an item moves the previous item's start-next, with Shift its
// fade-out; Shift pressed during the drag switches at once.
TEST_F(MixEditorTest, DragsAnItemToSetStartNextOrWithShiftFadeOut) {
    const struct {
        Qt::KeyboardModifiers Modifiers;
        TCuePositionType Type;
        const char* Undo;
    } cases[] = {{Qt::NoModifier, ptStartNext, "Set Start Next"}, {Qt::ShiftModifier, ptFadeOut, "Set Fade Out"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Undo);
        fItems[0]->SetCuePosition(ptStartNext, 0);
        fItems[0]->SetCuePosition(ptFadeOut, 0);
        fItems[0]->SetCuePosition(ptCueOut, 190);
        fUndoPoints.clear();
        // 590 seconds in all: two pixels a second at 1180 pixels.
        TMultiWaveformEditor& editor = MakeEditor(1180);
        ASSERT_EQ(editor.Info(1).Start, 190);
        ASSERT_DOUBLE_EQ(editor.GetPixelsPerSecond(), 2);
        const QPoint from(500, Mid(editor, 1));
        QTest::mousePress(&editor, Qt::LeftButton, {}, from);
        EXPECT_EQ(editor.GetFocusedItem(), 1);
        // Four pixels to the right: two seconds after the effective end.
        QTest::mouseMove(&editor, from + QPoint(4, 0));
        QMouseEvent move(QEvent::MouseMove, from + QPoint(4, 0), editor.mapToGlobal(from + QPoint(4, 0)),
                         Qt::NoButton, Qt::LeftButton, c.Modifiers);
        QApplication::sendEvent(&editor, &move);
        EXPECT_EQ(editor.Info(0).PreviewType, c.Type);
        EXPECT_DOUBLE_EQ(editor.Info(0).PreviewPosition, 192);
        EXPECT_DOUBLE_EQ(editor.Info(1).Start, 190);
        QTest::mouseRelease(&editor, Qt::LeftButton, c.Modifiers, from + QPoint(4, 0));
        EXPECT_DOUBLE_EQ(fItems[0]->GetCuePosition(c.Type), 192);
        EXPECT_DOUBLE_EQ(editor.Info(0).PreviewPosition, -1);
        EXPECT_EQ(fUndoPoints, std::vector<std::string>{c.Undo});
    }
    // Shift pressed while dragging switches from start-next to fade-out.
    TMultiWaveformEditor& editor = *fEditor;
    fItems[0]->SetCuePosition(ptFadeOut, 0);
    Settle(editor);
    const QPoint from(600, Mid(editor, 1));
    QTest::mousePress(&editor, Qt::LeftButton, {}, from);
    QTest::mouseMove(&editor, from - QPoint(10, 0));
    EXPECT_EQ(editor.Info(0).PreviewType, ptStartNext);
    // A Shift key press carries the modifiers from before it.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(&editor, &shift);
    EXPECT_EQ(editor.Info(0).PreviewType, ptFadeOut);
    EXPECT_DOUBLE_EQ(editor.Info(0).PreviewPosition, 185);
    // Dragging the first item does nothing.
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, from - QPoint(10, 0));
    fUndoPoints.clear();
    QTest::mousePress(&editor, Qt::LeftButton, {}, QPoint(100, Mid(editor, 0)));
    QTest::mouseMove(&editor, QPoint(140, Mid(editor, 0)));
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, QPoint(140, Mid(editor, 0)));
    EXPECT_TRUE(fUndoPoints.empty());
}

// A cue marker dragged within its strip moves, dragged off it is deleted; a
// second item's cue-in moves the item on the timeline.
TEST_F(MixEditorTest, DragsCueMarkersWithUndoPoints) {
    fItems[1]->SetCuePosition(ptCueIn, 10);
    TMultiWaveformEditor& editor = MakeEditor(1180);
    ASSERT_EQ(Starts(editor), (std::vector<TTimeValue>{0, 190, 390}));
    // The cue-in line of item 2 lies at (190 + 10) × 2 = 400.
    const int y = editor.Info(1).StripRect.top() + 3;
    EXPECT_EQ(editor.HitTest(400, y).Kind, hkCueMarker);
    QTest::mousePress(&editor, Qt::LeftButton, {}, QPoint(400, y));
    QTest::mouseMove(&editor, QPoint(410, y));
    EXPECT_DOUBLE_EQ(editor.Info(1).PreviewPosition, 15);
    EXPECT_DOUBLE_EQ(editor.Info(1).Start, 185);
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, QPoint(410, y));
    EXPECT_DOUBLE_EQ(fItems[1]->GetCuePosition(ptCueIn), 15);
    Settle(editor);
    const int x = editor.TimeToX(185 + 15);
    QTest::mousePress(&editor, Qt::LeftButton, {}, QPoint(x, y));
    QTest::mouseMove(&editor, QPoint(x, editor.Info(0).StripRect.center().y()));
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, QPoint(x, editor.Info(0).StripRect.center().y()));
    EXPECT_DOUBLE_EQ(fItems[1]->GetCuePosition(ptCueIn), 0);
    EXPECT_EQ(fUndoPoints, (std::vector<std::string>{"Move Cue In", "Delete Cue In"}));
    EXPECT_EQ(Starts(editor), (std::vector<TTimeValue>{0, 200, 400}));
}

// The ramp overlay dips the intro and lets the ramp meet the previous end;
// an overlap longer than the previous item's play moves the rise earlier.
TEST_F(MixEditorTest, RampOverlayDipsTheIntroUpToTheRamp) {
    fItems[0]->SetCuePosition(ptCueIn, 194); // 6 s from cue-in to the end
    fItems[1]->SetCuePosition(ptCueIn, 5);
    fItems[1]->SetCuePosition(ptRamp2, 15);
    TMultiWaveformEditor& editor = MakeEditor();
    EXPECT_FALSE(editor.CanRampOverlay(0, 2));
    EXPECT_FALSE(editor.CanRampOverlay(1, 1));
    EXPECT_TRUE(editor.CanRampOverlay(1, 2));
    fItems[1]->GetVolumeEnvelope()->AddPoint(100, -3, kRampFullTag);
    editor.RampOverlay(1, 2);
    EXPECT_DOUBLE_EQ(fItems[0]->GetCuePosition(ptStartNext), 194);
    TTimeValueArray positions;
    TSingleArray values;
    fItems[1]->GetVolumeEnvelope()->GetSortedPoints(positions, values);
    EXPECT_EQ(positions, (TTimeValueArray{0, 10.75, 11.25}));
    EXPECT_EQ(values, (TSingleArray{-6, -6, 0}));
    EXPECT_DOUBLE_EQ(fItems[1]->GetCuePosition(ptRamp2), 15);
    EXPECT_EQ(fUndoPoints, std::vector<std::string>{"Ramp 2 overlay"});
    // The pop-up menu offers only what the right-clicked item has.
    Settle(editor);
    const QPoint on(editor.TimeToX(editor.Info(1).Start + 100), Mid(editor, 1));
    QTest::mousePress(&editor, Qt::RightButton, {}, on);
    emit editor.PopupMenu()->aboutToShow();
    std::vector<bool> enabled;
    for (QAction* action : editor.PopupMenu()->actions())
        enabled.push_back(action->isEnabled());
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
}

// Zoom doubles around the anchor and stops before the pixel range overflows.
TEST_F(MixEditorTest, ZoomKeepsTheAnchorAndStopsAtTheLimit) {
    TMultiWaveformEditor& editor = MakeEditor();
    const TTimeValue anchored = editor.XToTime(300);
    editor.ZoomIn(300);
    EXPECT_DOUBLE_EQ(editor.GetPixelsPerSecond(), 4);
    EXPECT_DOUBLE_EQ(editor.XToTime(300), anchored);
    editor.ZoomOut(300);
    EXPECT_EQ(editor.GetScroll(), 0);
    int steps = 0;
    while (editor.GetPixelsPerSecond() * 600 * 2 < 2147483646.0 && steps < 64) {
        editor.ZoomIn(-1);
        ++steps;
    }
    const double reached = editor.GetPixelsPerSecond();
    editor.ZoomIn(-1);
    EXPECT_EQ(editor.GetPixelsPerSecond(), reached);
    EXPECT_EQ(steps, 20);
    Settle(editor);
    editor.ZoomOutFull();
    EXPECT_DOUBLE_EQ(editor.GetPixelsPerSecond(), 2);
}

// More items than pixel rows, items of no length and an empty playlist draw without harm.
TEST_F(MixEditorTest, DrawsMoreItemsThanRowsAndEmptyItems) {
    for (int i = 0; i < 60; ++i)
        AddItem("Short " + std::to_string(i), i % 3 == 0 ? 0 : 1);
    TMultiWaveformEditor& editor = MakeEditor();
    editor.resize(300, 40);
    Settle(editor);
    EXPECT_EQ(editor.GetCount(), 63);
    const QImage frame = editor.Frame();
    EXPECT_EQ(frame.width(), 300);
    QTest::mousePress(&editor, Qt::LeftButton, {}, QPoint(150, 20));
    QTest::mouseMove(&editor, QPoint(160, 25));
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, QPoint(160, 25));
    TRef<TPlaylist> empty = CreateObject<TPlaylist>(Instance());
    editor.SetPlaylist(TRef<IPlaylist>(empty));
    const int between = (editor.TitlesRect().bottom() + editor.TimelineRect().top()) / 2;
    EXPECT_EQ(editor.Frame().pixel(150, between), qRgb(128, 128, 128));
    editor.ZoomIn(-1);
    editor.ZoomOutFull();
}

// Undo after two edits brings back the state after the first, redo the
// second; a new edit after an undo clears the redo list.
TEST_F(MixEditorTest, UndoAndRedoStepThroughTheEdits) {
    TMixEditorForm& form = MakeForm();
    EXPECT_FALSE(form.ToolButton(TMixEditorForm::tbUndo)->isEnabled());
    fItems[0]->SetCuePosition(ptStartNext, 150);
    form.AddUndoPoint("Set Start Next");
    fItems[0]->SetCuePosition(ptStartNext, 120);
    form.AddUndoPoint("Set Start Next");
    form.Undo();
    EXPECT_DOUBLE_EQ(fItems[0]->GetCuePosition(ptStartNext), 150);
    EXPECT_TRUE(form.ToolButton(TMixEditorForm::tbRedo)->isEnabled());
    form.Redo();
    EXPECT_DOUBLE_EQ(fItems[0]->GetCuePosition(ptStartNext), 120);
    form.Undo();
    form.Undo();
    EXPECT_DOUBLE_EQ(fItems[0]->GetCuePosition(ptStartNext), 0);
    EXPECT_FALSE(form.ToolButton(TMixEditorForm::tbUndo)->isEnabled());
    form.Redo();
    fItems[1]->SetCuePosition(ptCueIn, 3);
    form.AddUndoPoint("Move Cue In");
    EXPECT_TRUE(form.RedoList().empty());
    EXPECT_EQ(form.UndoList().front().Title, "Move Cue In");
    EXPECT_FALSE(form.ToolButton(TMixEditorForm::tbRedo)->isEnabled());
}

// The playlist moves on under the editor: undo, redo and discard give each
// item back its own state wherever it stands, and skip items that left.
TEST_F(MixEditorTest, UndoAndDiscardFollowEachItemWhileThePlaylistChanges) {
    TMixEditorForm& form = MakeForm();
    fItems[1]->SetCuePosition(ptCueIn, 4);
    fItems[2]->SetCuePosition(ptFadeOut, 150);
    form.AddUndoPoint("Edit");
    fItems[1]->SetCuePosition(ptCueIn, 8);
    fItems[2]->SetCuePosition(ptFadeOut, 170);
    form.AddUndoPoint("Edit");
    // The first item plays out and leaves; a new one comes in front.
    fPlaylist->Delete(0);
    const TRef<IPlaylistItem> added = AddItem("Jingle", 20, 0);
    added->SetCuePosition(ptCueIn, 1);
    fItems[0]->SetCuePosition(ptStartNext, 99);
    RunMainThreadUntilIdle();
    EXPECT_EQ(form.Editor()->GetCount(), 3);
    form.Undo();
    EXPECT_DOUBLE_EQ(fItems[1]->GetCuePosition(ptCueIn), 4);
    EXPECT_DOUBLE_EQ(fItems[2]->GetCuePosition(ptFadeOut), 150);
    EXPECT_DOUBLE_EQ(added->GetCuePosition(ptCueIn), 1);
    EXPECT_EQ(added->GetTitle(), "Jingle");
    EXPECT_DOUBLE_EQ(fItems[0]->GetCuePosition(ptStartNext), 99);
    form.Redo();
    EXPECT_DOUBLE_EQ(fItems[1]->GetCuePosition(ptCueIn), 8);
    // The items swap places: each still gets its own state.
    fPlaylist->Move(1, 2);
    TScriptedPrompts prompts;
    prompts.MessageAnswers = {1, 0};
    form.ExecuteCommand("MIXEDITOR CANCEL");
    EXPECT_DOUBLE_EQ(fItems[1]->GetCuePosition(ptCueIn), 8);
    form.DiscardChanges();
    ASSERT_EQ(prompts.Messages.size(), 2u);
    EXPECT_EQ(prompts.Messages[0].Text, "Discard all changes?");
    EXPECT_EQ(prompts.Messages[0].DefaultIndex, 1);
    EXPECT_DOUBLE_EQ(fItems[1]->GetCuePosition(ptCueIn), 0);
    EXPECT_DOUBLE_EQ(fItems[2]->GetCuePosition(ptFadeOut), 0);
    EXPECT_EQ(fItems[1]->GetTitle(), "Item 2");
    EXPECT_DOUBLE_EQ(added->GetCuePosition(ptCueIn), 1);
    EXPECT_EQ(form.UndoList().size(), 2u);
}

// A command acts only while its button is enabled.
TEST_F(MixEditorTest, CommandsActOnlyWhenTheirButtonWould) {
    TRef<TPlaylist> empty = CreateObject<TPlaylist>(Instance());
    TMixEditorForm& form = MakeForm();
    const struct {
        bool Items;
        const char* Command;
        double PixelsPerSecond;
        TTimeValue StartNext;
    } cases[] = {
        {false, "MIXEDITOR UNDO", 0, 0},           {false, "MIXEDITOR PLAY", 0, 0},
        {false, "MIXEDITOR PREVIOUS", 0, 0},       {false, "MIXEDITOR ZOOM IN", 0, 0},
        {true, "MIXEDITOR ZOOM IN", 4, 100},       {true, "MIXEDITOR ZOOM OUT", 1, 100},
        {true, "MIXEDITOR ZOOM OUT FULL", 2, 100}, {true, "MIXEDITOR UNDO", 2, 0},
        {true, "MIXEDITOR REDO", 2, 100},          {true, "MIXEDITOR SOMETHING", 2, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        fItems[0]->SetCuePosition(ptStartNext, 0);
        form.SetPlaylist(c.Items ? TRef<IPlaylist>(fPlaylist) : TRef<IPlaylist>(empty));
        if (c.Items) {
            fItems[0]->SetCuePosition(ptStartNext, 100);
            form.AddUndoPoint("Set Start Next");
        }
        if (std::string(c.Command) == "MIXEDITOR REDO") form.Undo();
        const double before = form.Editor()->GetPixelsPerSecond();
        form.ExecuteCommand(c.Command);
        EXPECT_DOUBLE_EQ(form.Editor()->GetPixelsPerSecond(), c.PixelsPerSecond > 0 ? c.PixelsPerSecond : before);
        EXPECT_DOUBLE_EQ(fItems[0]->GetCuePosition(ptStartNext), c.StartNext);
        EXPECT_EQ(form.PFLSourceControl(), nullptr);
        form.ExecuteCommand("MIXEDITOR ZOOM OUT FULL");
        form.SetPlaylist(nullptr);
    }
    form.ExecuteCommand("MIXEDITOR CLOSE");
    EXPECT_FALSE(form.isVisible());
}

// The cue buttons show the focused item's points.
TEST_F(MixEditorTest, CueButtonsShowTheFocusedItem) {
    fItems[1]->SetCuePosition(ptCueIn, 65.5);
    TMixEditorForm& form = MakeForm();
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t) {
        TALGraphicCueButton& button = *form.CueButton(static_cast<TCuePositionType>(t));
        EXPECT_EQ(button.toolTip().toStdString(), "No item selected");
        EXPECT_FALSE(button.isEnabled());
    }
    TMultiWaveformEditor& editor = *form.Editor();
    editor.SetFocusedItem(1);
    TALGraphicCueButton& cueIn = *form.CueButton(ptCueIn);
    EXPECT_EQ(cueIn.text().toStdString(), "1:05");
    EXPECT_EQ(cueIn.toolTip().toStdString(), "Cue In: 1:05.500");
    EXPECT_TRUE(cueIn.IsActive());
    EXPECT_FALSE(cueIn.IsDraggable());
    TALGraphicCueButton& fadeOut = *form.CueButton(ptFadeOut);
    EXPECT_EQ(fadeOut.text().toStdString(), "Fade Out");
    EXPECT_EQ(fadeOut.toolTip().toStdString(), "Fade Out: drag to set");
    EXPECT_TRUE(fadeOut.IsDraggable());
    TCuePositionType type = ptCueIn;
    EXPECT_TRUE(fadeOut.GetSelectedPositionType(type));
    EXPECT_EQ(type, ptFadeOut);
    // An edit of the focused item reaches the buttons through the playlist.
    fItems[1]->SetCuePosition(ptFadeOut, 190);
    RunMainThreadUntilIdle();
    EXPECT_EQ(fadeOut.text().toStdString(), "3:10");
    form.Editor()->UpdateFrame();
    SaveScreenshot(form, "mix_editor");
}
