#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include <cmath>
#include <vector>

#include "core/base/time_value.h"
#include "editors/waveform_display.h"
#include "gui/colors.h"
#include "playlist/items/cueable_playlist_item.h"
#include "playlist/items/envelope.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/stub_file_item.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class TWaveItem final : public TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
};
const TClassInfo TWaveItem::ClassInfo = PlaylistItemClassInfo<TWaveItem>("TWaveItem", "File", "File");

// Peaks of one level everywhere, always ready.
class TLevelAnalyzer final : public TUpdateObject, public virtual IPeakAnalyzer {
public:
    static const TClassInfo ClassInfo;
    explicit TLevelAnalyzer(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    void Initialize(const TRef<IPlaylistItem>&) override {}
    TPeakAnalyzerState GetState() override { return pasReady; }
    std::string GetURL() override { return "file:///wave.wav"; }
    bool GetData(TTimeValue, double, TSingleArray& ioData) override {
        std::fill(ioData.begin(), ioData.end(), 0.5f);
        return true;
    }
    void SetCacheData(int, int, const TPeakData&) override {}
};
const TClassInfo TLevelAnalyzer::ClassInfo = TClassInfo::Of<TLevelAnalyzer>("TLevelAnalyzer");

QRgb Pixel(int iRed, int iGreen, int iBlue) {
    return qRgb(iRed, iGreen, iBlue);
}

// The process runs on a virtual clock for the guard's life.
struct TWaveformClockGuard {
    TWaveformClockGuard() { SetClock(&Clock); }
    ~TWaveformClockGuard() { SetClock(nullptr); }
    TVirtualClock Clock;
};

// A 100-second item across 1000 columns: ten columns a second at zoom 1.
class WaveformDisplay : public testing::Test {
protected:
    WaveformDisplay() {
        fInstance->GetFactory()->RegisterClass(IPeakAnalyzer::IID, TLevelAnalyzer::ClassInfo.GetFactoryClass(), 0);
        fItem->SetDuration(100);
        fDisplay = std::make_unique<TWaveformDisplay>(nullptr, TRef<IInstanceData>(fInstance));
        fDisplay->SetOptions(kDefaultWaveformOptions - TWaveformOptions{woScrollbar});
        fDisplay->resize(1000, 200);
        fDisplay->show();
        fDisplay->SetItem(TRef<IPlaylistItem>(fItem));
        fDisplay->UpdateFrame();
    }
    ~WaveformDisplay() override {
        fDisplay.reset();
        fItem.Reset();
        RunMainThreadUntilIdle();
    }
    int Top() const { return fDisplay->WaveformRect().top(); }
    int Mid() const { return Top() + fDisplay->WaveformRect().height() / 2; }
    int Last() const { return fDisplay->WaveformRect().bottom(); }
    // The pixel once the item's change messages have reached the display.
    QRgb At(int iX, int iY) {
        RunMainThreadUntilIdle();
        fDisplay->UpdateFrame();
        return fDisplay->WaveformImage().pixel(iX, iY);
    }
    void Drag(QPoint iFrom, QPoint iTo) {
        QTest::mousePress(fDisplay.get(), Qt::LeftButton, {}, iFrom);
        QTest::mouseMove(fDisplay.get(), iTo);
    }
    void Release(QPoint iAt) { QTest::mouseRelease(fDisplay.get(), Qt::LeftButton, {}, iAt); }
    TRef<IEnvelope> Envelope() { return fItem->GetVolumeEnvelope(); }

    TWaveformClockGuard fClock;
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TRef<TWaveItem> fItem = CreateObject<TWaveItem>(TRef<IInstanceData>(fInstance));
    std::unique_ptr<TWaveformDisplay> fDisplay;
};

} // namespace

TEST(WaveformTimeline, StepKeepsLabelsApartOnRoundValues) {
    struct TCase {
        double PixelsPerSecond;
        int LabelWidth;
        TTimeValue Step;
    } cases[] = {{100, 60, 1}, {10, 60, 10}, {1000, 60, 0.1}, {5000, 60, 0.020}, {1, 60, 120},
                 {0.1, 60, 900}, {0.01, 60, 10800}, {2, 60, 60}};
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(TimelineStep(c.PixelsPerSecond, c.LabelWidth), c.Step) << c.PixelsPerSecond;
}

// The labels at either end of the strip stand whole inside it, each exactly
// as the same text drawn on its own against the strip's edge.
TEST(WaveformTimeline, LabelsAtTheEdgesStayWholeInsideTheStrip) {
    const TWaveformSkin skin;
    const double pixelsPerSecond = 10;
    QImage timeline(1, 30, QImage::Format_RGB32);
    QPainter probe(&timeline);
    probe.setFont(skin.GetQFont(wfTimeline));
    const QFontMetrics metrics(probe.font());
    probe.end();
    const TTimeValue step = TimelineStep(pixelsPerSecond, metrics.horizontalAdvance("00:00:00.000"));
    // Ticks at column 0 and two columns before the right edge.
    const int width = static_cast<int>(std::lround(3 * step * pixelsPerSecond)) + 2;
    timeline = QImage(width, 30, QImage::Format_RGB32);
    DrawTimeline(timeline, skin, 0, 0, -1, pixelsPerSecond);

    const auto expectAlone = [&](TTimeValue iTick, bool iAtRight) {
        const QString text = QString::fromStdString(FormatTimeValue("hh:n!n:ss", true, iTick));
        const int textWidth = metrics.horizontalAdvance(text);
        const int left = iAtRight ? width - textWidth : 0;
        QImage alone(width, 30, QImage::Format_RGB32);
        FillImageRect(alone, alone.rect(), skin.GetColor(wcTimelineBackground));
        QPainter painter(&alone);
        painter.setFont(skin.GetQFont(wfTimeline));
        painter.setPen(QPen(ToQColor(skin.GetColor(wcTimeline)), 1));
        painter.drawText(QPoint(left, 4 + metrics.ascent()), text);
        painter.end();
        int differing = 0;
        for (int y = 4; y < alone.height(); ++y)
            for (int x = left; x < left + textWidth; ++x)
                differing += timeline.pixel(x, y) != alone.pixel(x, y);
        EXPECT_EQ(differing, 0) << text.toStdString();
    };
    ASSERT_GE(step, 1);
    expectAlone(0, false);
    expectAlone(3 * step, true);
}

// Labels that would cover one another move apart: down a row (up, for the
// times at the bottom), else to the other side of their line, else right past
// the ones in their way; the leftmost line's keep their place.
TEST(WaveformCueLabels, OverlappingLabelsMoveApartAndStayInsideTheRows) {
    const QRect area(0, 100, 1000, 60); // four rows of 15
    const QSize name(50, 15);
    struct TCase {
        const char* Name;
        std::vector<TCueLabel> Labels;
        std::vector<QPoint> Expected; // the top left corners
    } cases[] = {
        {"apart: each beside its line",
         {{100, name, false, false, {}}, {300, name, true, false, {}}},
         {{46, 100}, {304, 100}}},
        // Fade Out 24 pixels before Cue Out, both left of their lines.
        {"close: the later goes a row down",
         {{900, name, false, false, {}}, {876, name, false, false, {}}},
         {{846, 115}, {822, 100}}},
        {"times at the bottom go a row up",
         {{876, name, false, true, {}}, {900, name, false, true, {}}},
         {{822, 145}, {846, 130}}},
        {"five on one spot fill the rows, then the other side",
         {{500, name, false, false, {}}, {501, name, false, false, {}}, {502, name, false, false, {}},
          {503, name, false, false, {}}, {504, name, false, false, {}}},
         {{446, 100}, {447, 115}, {448, 130}, {449, 145}, {508, 100}}},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        PlaceCueLabels(c.Labels, area);
        for (size_t i = 0; i < c.Labels.size(); ++i)
            EXPECT_EQ(c.Labels[i].Rect.topLeft(), c.Expected[i]) << i;
    }

    // One row, both sides taken: moved right past the labels in the way.
    std::vector<TCueLabel> crowded = {{500, name, false, false, {}}, {502, name, true, false, {}},
                                      {503, name, false, false, {}}};
    PlaceCueLabels(crowded, QRect(0, 0, 1000, 15));
    EXPECT_EQ(crowded[0].Rect.topLeft(), QPoint(446, 0));
    EXPECT_EQ(crowded[1].Rect.topLeft(), QPoint(506, 0));
    EXPECT_EQ(crowded[2].Rect.topLeft(), QPoint(558, 0));
    for (size_t i = 0; i < crowded.size(); ++i)
        for (size_t j = i + 1; j < crowded.size(); ++j)
            EXPECT_FALSE(crowded[i].Rect.intersects(crowded[j].Rect)) << i << " " << j;
}

TEST_F(WaveformDisplay, DrawsPeaksByRegionGainAndFade) {
    fItem->SetCuePosition(ptCueIn, 10);
    fItem->SetCuePosition(ptFadeOut, 60);
    fItem->SetFadeDuration(20);
    fDisplay->SetOptions(kDefaultWaveformOptions - TWaveformOptions{woScrollbar, woCueData, woVolumeEnvelope});
    const int h = fDisplay->WaveformRect().height();
    const int quarter = Top() + h / 4;
    const QRgb normal = Pixel(0, 128, 0), cue = Pixel(32, 32, 32), black = Pixel(0, 0, 0);
    // Peaks of 0.5 fill the middle half: before the cue-in grey, then green.
    EXPECT_EQ(At(50, Mid()), cue);
    EXPECT_EQ(At(50, quarter), cue);
    EXPECT_EQ(At(50, quarter - 1), black);
    EXPECT_EQ(At(150, Mid()), normal);
    EXPECT_EQ(At(150, quarter), normal);
    // The span's end row is not drawn.
    EXPECT_EQ(At(150, Top() + 3 * h / 4 - 1), normal);
    EXPECT_EQ(At(150, Top() + 3 * h / 4), black);
    // Halfway through the fade (70 s) the gain is a half: the full colour
    // spans half as far, the rest of the peak is dimmed.
    EXPECT_EQ(At(700, Mid()), normal);
    EXPECT_EQ(At(700, quarter), Pixel(0, 42, 0));
    EXPECT_EQ(At(700, Top() + 3 * h / 8 + 1), normal);
    // After the fade only the middle line is left.
    EXPECT_EQ(At(900, Mid()), normal);
    EXPECT_EQ(At(900, Mid() - 2), Pixel(0, 42, 0));
    // The timeline is drawn under it.
    EXPECT_EQ(fDisplay->TimelineImage().height(), fDisplay->TimelineRect().height());
    EXPECT_GT(fDisplay->TimelineRect().height(), 4);
}

TEST_F(WaveformDisplay, ShowsMarkersEnvelopeAndPositionInTheirColours) {
    fItem->SetCuePosition(ptCueIn, 10);
    Envelope()->AddPoint(50, -6, "");
    TTimeValue position = 30;
    fDisplay->SetOnGetPosition([&](TWaveformDisplay&) { return position; });
    EXPECT_EQ(ToQColor(GetCuePositionColor(GetCuePositionCategory(ptCueIn))).rgb(), At(100, Mid() + 3));
    EXPECT_EQ(At(300, Mid() + 3), Pixel(192, 192, 192));
    // The envelope's handle at 50 s, -6 dB (half height, truncated).
    const int level = static_cast<int>(fDisplay->WaveformRect().height() / 2.0 * DBToLinear(-6));
    EXPECT_EQ(At(500, Mid() - level), Pixel(255, 255, 255));
    EXPECT_EQ(At(500, Mid() + level), Pixel(255, 255, 255));

    // The position moves by a pixel: the tick redraws; less than that, nothing.
    position = 30.05;
    fDisplay->PositionTick();
    EXPECT_EQ(At(300, Mid() + 3), Pixel(192, 192, 192));
    position = 40;
    fDisplay->PositionTick();
    EXPECT_EQ(At(400, Mid() + 3), Pixel(192, 192, 192));
    EXPECT_NE(At(300, Mid() + 3), Pixel(192, 192, 192));

    // The whole control with its scroll bar, zoomed in, for the eye.
    fItem->SetCuePosition(ptOutro, 70);
    fItem->SetCuePosition(ptFadeOut, 85);
    fDisplay->SetOptions(kDefaultWaveformOptions);
    fDisplay->ZoomIn(700);
    RunMainThreadUntilIdle();
    SaveScreenshot(*fDisplay, "waveform_display");
}

TEST_F(WaveformDisplay, AnItemWithoutLengthIsInactiveAndHitsNothing) {
    for (TTimeValue duration : {0.0, -5.0}) {
        fItem->SetDuration(duration);
        fDisplay->ZoomIn(-1);
        fDisplay->UpdateFrame();
        const QImage& image = fDisplay->WaveformImage();
        EXPECT_EQ(image.pixel(0, 0), Pixel(128, 128, 128));
        EXPECT_EQ(image.pixel(999, Mid()), Pixel(128, 128, 128));
        EXPECT_EQ(fDisplay->TimelineImage().pixel(500, 2), Pixel(128, 128, 128));
        EXPECT_EQ(fDisplay->HitTest(500, Mid()).Kind, hkNothing);
        EXPECT_EQ(fDisplay->PositionToX(10), -1);
        fDisplay->ZoomOutFull();
    }
}

TEST_F(WaveformDisplay, ZoomKeepsTheTimeUnderItsAnchor) {
    for (int x : {300, -1, 999, 5000}) {
        const int anchor = x < 0 ? 500 : std::min(x, 999);
        const TTimeValue before = fDisplay->XToPosition(anchor);
        fDisplay->ZoomIn(x);
        EXPECT_NEAR(fDisplay->XToPosition(anchor), before, 100.0 / (1000 * fDisplay->GetZoom())) << x;
        fDisplay->ZoomOut(x);
        EXPECT_NEAR(fDisplay->XToPosition(anchor), before, 100.0 / 1000) << x;
    }
    fDisplay->ZoomOut(300);
    EXPECT_EQ(fDisplay->GetZoom(), 1);
    for (int i = 0; i < 13; ++i)
        fDisplay->ZoomIn(250);
    EXPECT_EQ(fDisplay->GetZoom(), 4096);
    // 25 s stays at column 250 all the way down.
    EXPECT_EQ(fDisplay->PositionToX(25), 250);
    fDisplay->ZoomOutFull();
    EXPECT_EQ(fDisplay->GetZoom(), 1);
    EXPECT_EQ(fDisplay->GetScroll(), 0);
}

TEST_F(WaveformDisplay, HitTestNamesWhatLiesUnderTheMouse) {
    fItem->SetCuePosition(ptCueIn, 10);
    fItem->SetCuePosition(ptOutro, 80);
    Envelope()->AddPoint(50, -6, "");
    const int h = fDisplay->WaveformRect().height();
    // The envelope's line at 30 s: from 0 dB at the start towards -6 dB at 50 s.
    const int level30 = static_cast<int>(h / 2.0 * DBToLinear(Envelope()->GetValueAtPosition(30, 100)));
    struct TCase {
        int X, Y;
        TWaveformHitKind Kind;
        TCuePositionType Type;
        int Grab;
        bool Lower;
    } cases[] = {
        {100, Mid() + 10, hkCueMarker, ptCueIn, 0, false},
        {101, Mid() + 10, hkCueMarker, ptCueIn, 1, false},
        {102, Mid() + 10, hkBackground, ptCueIn, 0, false},
        {799, Mid() + 10, hkCueMarker, ptOutro, 1, false},
        {500, Mid() + 20, hkEnvelopePoint, ptCueIn, 0, true},
        {501, Top() + 5, hkEnvelopePoint, ptCueIn, 1, false},
        {300, Mid() - level30, hkEnvelopeLine, ptCueIn, 0, false},
        {300, Mid() + level30 + 1, hkEnvelopeLine, ptCueIn, 0, true},
        {300, fDisplay->TimelineRect().top() + 1, hkTimeline, ptCueIn, 0, false},
        // The left edge grabs no cue-in: one is set.
        {0, Mid() + 10, hkBackground, ptCueIn, 0, false},
        // The right edge grabs the fade-out that is not set.
        {998, Mid() + 10, hkCueMarker, ptFadeOut, 1, false},
    };
    for (const TCase& c : cases) {
        const TWaveformHitInfo hit = fDisplay->HitTest(c.X, c.Y);
        EXPECT_EQ(hit.Kind, c.Kind) << c.X << "," << c.Y;
        if (hit.Kind == hkCueMarker) {
            EXPECT_EQ(hit.CueType, c.Type) << c.X;
        }
        if (hit.Kind == hkCueMarker || hit.Kind == hkEnvelopePoint) {
            EXPECT_EQ(hit.GrabOffset, c.Grab) << c.X;
        }
        if (hit.Kind == hkEnvelopeLine || hit.Kind == hkEnvelopePoint) {
            EXPECT_EQ(hit.LowerHalf, c.Lower) << c.X;
        }
    }
    // With the fade-out set the edge grabs the cue-out; with no cue-in the left edge grabs that.
    fItem->SetCuePosition(ptFadeOut, 90);
    fItem->SetCuePosition(ptCueIn, 0);
    EXPECT_EQ(fDisplay->HitTest(999, Mid() + 10).CueType, ptCueOut);
    EXPECT_EQ(fDisplay->HitTest(1, Mid() + 10).CueType, ptCueIn);
    EXPECT_EQ(fDisplay->HitTest(1, Mid() + 10).Kind, hkCueMarker);
}

TEST_F(WaveformDisplay, DraggedCueMarkerIsSetOnReleaseAndClearedOffTheWaveform) {
    fItem->SetCuePosition(ptCueIn, 10);
    std::vector<TCuePositionType> clicked;
    fDisplay->SetOnCueMarkerClick([&](TWaveformDisplay&, TCuePositionType iType) { clicked.push_back(iType); });
    Drag({100, Mid()}, {300, Mid()});
    // Shown, not yet written.
    EXPECT_DOUBLE_EQ(fDisplay->GetPreviewPosition(), 30);
    EXPECT_DOUBLE_EQ(fItem->GetCuePosition(ptCueIn), 10);
    Release({300, Mid()});
    EXPECT_DOUBLE_EQ(fItem->GetCuePosition(ptCueIn), 30);
    EXPECT_EQ(fDisplay->GetPreviewPosition(), -1);
    EXPECT_EQ(clicked, std::vector<TCuePositionType>{ptCueIn});

    // Past the end it stops at the duration; off the waveform it clears.
    Drag({300, Mid()}, {1200, Mid()});
    EXPECT_DOUBLE_EQ(fDisplay->GetPreviewPosition(), 0);
    QTest::mouseMove(fDisplay.get(), {999, Mid()});
    EXPECT_DOUBLE_EQ(fDisplay->GetPreviewPosition(), 99.9);
    QTest::mouseMove(fDisplay.get(), {500, fDisplay->TimelineRect().top() + 1});
    Release({500, fDisplay->TimelineRect().top() + 1});
    EXPECT_DOUBLE_EQ(fItem->GetCuePosition(ptCueIn), 0);

    // With live update the item follows the mouse at once.
    fDisplay->SetOptions(fDisplay->GetOptions() | TWaveformOptions{woLiveUpdate});
    fItem->SetCuePosition(ptOutro, 80);
    Drag({800, Mid()}, {650, Mid()});
    EXPECT_DOUBLE_EQ(fItem->GetCuePosition(ptOutro), 65);
    Release({650, Mid()});
    EXPECT_DOUBLE_EQ(fItem->GetCuePosition(ptOutro), 65);
}

TEST_F(WaveformDisplay, EnvelopePointsDragWithinFivePixelsOfTheEdgeAndGoBeyond) {
    TRef<IEnvelopePoint> point = Envelope()->AddPoint(50, -6, "");
    const int level = static_cast<int>(fDisplay->WaveformRect().height() / 2.0 * DBToLinear(-6));
    const QPoint handle(500, Mid() - level);

    // Five pixels above the top snaps to the top: 0 dB, at the new time.
    Drag(handle, {600, Top() - 5});
    EXPECT_EQ(Envelope()->GetCount(), 1);
    EXPECT_DOUBLE_EQ(point->GetPosition(), 50);
    Release({600, Top() - 5});
    ASSERT_EQ(Envelope()->GetCount(), 1);
    EXPECT_DOUBLE_EQ(point->GetPosition(), 60);
    // The top is 0 dB (within the half pixel of an odd height).
    EXPECT_NEAR(point->GetValue(), 0, 0.1);

    // Six pixels below the bottom takes it off on release.
    Drag({600, Last()}, {600, Last() + 6});
    EXPECT_EQ(fDisplay->GetEditedEnvelope()->GetCount(), 0);
    EXPECT_EQ(Envelope()->GetCount(), 1);
    Release({600, Last() + 6});
    EXPECT_EQ(Envelope()->GetCount(), 0);

    // A drag on the line adds a point where it ends; a click adds none.
    const QPoint line(300, Top());
    ASSERT_EQ(fDisplay->HitTest(line.x(), line.y()).Kind, hkEnvelopeLine);
    QTest::mouseClick(fDisplay.get(), Qt::LeftButton, {}, line);
    EXPECT_EQ(Envelope()->GetCount(), 0);
    Drag(line, {400, Mid() - fDisplay->WaveformRect().height() / 4});
    Release({400, Mid() - fDisplay->WaveformRect().height() / 4});
    ASSERT_EQ(Envelope()->GetCount(), 1);
    EXPECT_DOUBLE_EQ(Envelope()->GetItem(0)->GetPosition(), 40);
    EXPECT_NEAR(Envelope()->GetItem(0)->GetValue(), -6.02, 0.3);
}

TEST_F(WaveformDisplay, BackgroundDragScrollsAndAClickReportsItsTime) {
    std::vector<TTimeValue> clicks;
    fDisplay->SetOnPositionClick([&](TWaveformDisplay&, TTimeValue iPosition) { clicks.push_back(iPosition); });
    QTest::mouseClick(fDisplay.get(), Qt::LeftButton, {}, {250, Mid()});
    EXPECT_EQ(clicks, std::vector<TTimeValue>{25});
    fDisplay->ZoomIn(0);
    EXPECT_EQ(fDisplay->GetScroll(), 0);
    Drag({600, Mid()}, {400, Mid()});
    Release({400, Mid()});
    EXPECT_EQ(fDisplay->GetScroll(), 200);
    EXPECT_EQ(clicks.size(), 1u);
    // Reloading needs the peak cache module.
    EXPECT_THROW(
        {
            try {
                fDisplay->ReloadWaveform();
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "Module not found");
                throw;
            }
        },
        Exception);
}
