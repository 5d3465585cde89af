/*
 * Checks how a progress bar is painted by drawing it into small images in memory and comparing
 * single pixels with colours that differ for every part. The fixture holds a stub item and a stub
 * source. Load gives them a duration, cue points and a position, Render draws them on a white
 * image, and At reads a pixel back. Further tests cover the turning stutter marker, the colours
 * read from a configuration, and the rectangle to repaint when the position moves. That last test
 * compares lists of fills and needs neither item nor source.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "core/config/ini_file_configuration.h"
#include "gui/colors.h"
#include "gui/progress_bar.h"
#include "playlist/items/cueable_playlist_item.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/stub_audio.h"
#include "support/stub_file_item.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class TBarItem final : public TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
};
const TClassInfo TBarItem::ClassInfo = PlaylistItemClassInfo<TBarItem>("TBarItem", "File", "File");

// Position and Cueable are plain public fields, so a test sets them directly and the next drawing
// sees the new values through the two overrides.
class TBarSource final : public TStubAudioSource {
public:
    static const TClassInfo ClassInfo;
    using TStubAudioSource::TStubAudioSource;
    TTimeValue GetPosition() override { return Position; }
    bool IsCueable() override { return Cueable; }
    TTimeValue Position = 0;
    bool Cueable = true;
};
const TClassInfo TBarSource::ClassInfo = TClassInfo::Of<TBarSource>("TBarSource");

// An instance that only answers its global options.
class TOptionsInstance final : public TNullInstanceData {
public:
    explicit TOptionsInstance(TGlobalOptions iOptions) : fOptions(iOptions) {}
    IMessageDispatcher* GetMessageDispatcher() override { return nullptr; }
    IFactory* GetFactory() override { return nullptr; }
    TGlobalOptions GetOptions() override { return fOptions; }

private:
    TGlobalOptions fOptions;
};

// Colours that tell every part apart.
const TProgressBarColors kColors = {
    .Idle = 0x101010,
    .Border = 0x202020,
    .IdleBorder = 0x303030,
    .Elapsed = 0x0000C0,
    .Remain = 0x00C000,
    .Outro = 0xC00000,
    .Ramp1 = 0x00C0C0,
    .Ramp2 = 0xC0C000,
    .Ramp3 = 0xC000C0,
    .ElapsedRamp = 0x808080,
};
// White is none of the bar's colours, so a pixel that still has it was not painted.
constexpr TColor kBackground = 0xFFFFFF;

// The bar is 102 pixels wide, so that its inner area is 100 pixels: a
// second of a 100-second item is one pixel.
const QRect kBar(0, 0, 102, 10);

struct TCuePoint {
    TCuePositionType Type;
    TTimeValue Position;
};
struct TPixel {
    int X, Y;
    TColor Color;
};
// One row of the table below: the cue points and position to load, how to draw, and the pixels to
// look at. Name appears in the failure message through SCOPED_TRACE.
struct TBarCase {
    const char* Name;
    std::vector<TCuePoint> Cues;
    TTimeValue Position;
    TProgressBarOptions Options;
    bool HookMode;
    std::vector<TPixel> Pixels;
};

class ProgressBar : public testing::Test {
protected:
    ProgressBar() { SetClock(&fClock); }
    // The item and source are released and the pending work is run while the virtual clock is
    // still installed. Left to the member destructors, both would go after the clock was taken
    // away. The clock pointer must also be withdrawn here, because fClock itself dies with the
    // members right after this body.
    ~ProgressBar() override {
        fItem.Reset();
        fSource.Reset();
        RunUntilIdle();
        SetClock(nullptr);
    }

    // Only adds cue points and removes none, so a test that loads several sets one after another
    // needs a new item for each. The duration of 100 gives the one pixel per second that kBar is
    // made for.
    void Load(const std::vector<TCuePoint>& iCues, TTimeValue iPosition) {
        fItem->SetDuration(100);
        for (const TCuePoint& cue : iCues)
            fItem->SetCuePosition(cue.Type, cue.Position);
        fSource->Position = iPosition;
    }

    // The bar drawn into iRect of a white image of iSize.
    QImage Render(TProgressBarOptions iOptions, bool iHookMode, bool iUseBitmap, QRect iRect = kBar,
                  QSize iSize = kBar.size(), IInstanceData* iInstance = nullptr) {
        QImage image(iSize, QImage::Format_RGB32);
        image.fill(ToQColor(kBackground));
        QPainter painter(&image);
        // fItem may be null here, which draws the idle bar. Without an instance there are no
        // global options, and the hook fade is then ignored.
        DrawProgressBar(fItem, iInstance, fSource, iUseBitmap, iHookMode, iOptions, kColors, iRect, painter);
        return image;
    }

    static TColor At(const QImage& iImage, int iX, int iY) { return FromQColor(iImage.pixelColor(iX, iY)); }

    TVirtualClock fClock;
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TRef<TBarItem> fItem = CreateObject<TBarItem>(fInstance);
    TRef<TBarSource> fSource = CreateObject<TBarSource>(fInstance);
};

TEST_F(ProgressBar, PaintsElapsedRemainOutroAndRampsAtTheirPositions) {
    // With pboSplit a ramp still ahead gets the upper part of the bar and the progress the lower
    // part. With pboRamp alone the ramp takes the whole height.
    const TProgressBarOptions split = {pboRamp, pboSplit};
    const TProgressBarOptions nearest = {pboRamp, pboSplit, pboNearestRamp};
    // The inner area runs from x 1 to x 100, so position 25 of 100 seconds makes 25 the last
    // elapsed pixel. With a cue-in of 20 the bar spans 80 seconds, and position 60 is 40 of them,
    // so the elapsed part ends at 50. Pairs such as 25 and 26 lie on both sides of an edge, so an
    // edge that is off by one pixel fails.
    const std::vector<TBarCase> cases = {
        {"elapsed up to the position, remaining after it",
         {},
         25,
         {},
         false,
         {{0, 5, kColors.Border},
          {1, 5, kColors.Elapsed},
          {25, 5, kColors.Elapsed},
          {26, 5, kColors.Remain},
          {100, 5, kColors.Remain},
          {101, 5, kColors.Border},
          {50, 0, kColors.Border},
          {50, 9, kColors.Border}}},
        {"outro band from the outro to the end",
         {{ptOutro, 80}},
         10,
         {},
         false,
         {{80, 5, kColors.Remain}, {81, 5, kColors.Outro}, {100, 5, kColors.Outro}}},
        {"times count from the cue-in",
         {{ptCueIn, 20}},
         60,
         {},
         false,
         {{50, 5, kColors.Elapsed}, {51, 5, kColors.Remain}}},
        {"position beyond the end fills the bar", {}, 500, {}, false, {{100, 5, kColors.Elapsed}}},
        {"ramp ahead: ramp bar above, progress bar below",
         {{ptRamp1, 40}},
         10,
         split,
         false,
         // Ramp bar rows 0-5 (6 = 10 / 2 + 1), the progress bar from row 5.
         {{0, 2, kColors.Border},
          {20, 2, kColors.ElapsedRamp},
          {26, 2, kColors.Ramp1},
          {100, 2, kColors.Ramp1},
          {101, 2, kColors.Border},
          {50, 0, kColors.Border},
          {50, 5, kColors.Border},
          {5, 7, kColors.Elapsed},
          {10, 7, kColors.Elapsed},
          {11, 7, kColors.Remain}}},
        {"ramp passed: only the progress bar",
         {{ptRamp1, 40}},
         50,
         split,
         false,
         {{30, 2, kColors.Elapsed}, {60, 2, kColors.Remain}}},
        {"ramp without split takes the whole bar",
         {{ptRamp1, 40}},
         10,
         {pboRamp},
         false,
         {{30, 8, kColors.Ramp1}, {20, 8, kColors.ElapsedRamp}, {50, 9, kColors.Border}}},
        {"each ramp's colour up to that ramp",
         {{ptRamp1, 20}, {ptRamp2, 60}},
         10,
         split,
         false,
         // Scale: 60 seconds over 102 pixels.
         {{17, 2, kColors.ElapsedRamp},
          {18, 2, kColors.Ramp1},
          {34, 2, kColors.Ramp1},
          {35, 2, kColors.Ramp2},
          {100, 2, kColors.Ramp2}}},
        {"nearest ramp counts from ramp 1 to ramp 2",
         {{ptRamp1, 20}, {ptRamp2, 60}},
         40,
         nearest,
         false,
         {{50, 2, kColors.ElapsedRamp}, {51, 2, kColors.Ramp2}, {100, 2, kColors.Ramp2}}},
        {"ramps out of order: the later ramp 2 is skipped",
         {{ptRamp1, 60}, {ptRamp2, 20}},
         10,
         split,
         false,
         {{18, 2, kColors.Ramp1}, {100, 2, kColors.Ramp1}}},
        {"nearest ramp before the cue-in counts from the start of the bar",
         {{ptCueIn, 50}, {ptRamp1, 60}},
         10,
         nearest,
         false,
         {{1, 2, kColors.Ramp1}, {100, 2, kColors.Ramp1}}},
        {"cue-in after the cue-out: a reversed span shows the remaining colour",
         {{ptCueIn, 90}, {ptCueOut, 50}},
         95,
         split,
         false,
         {{1, 5, kColors.Remain}, {100, 5, kColors.Remain}, {0, 5, kColors.Border}}},
        {"hook-in equal to the hook-out: a zero span",
         {{ptHookIn, 50}, {ptHookOut, 50}},
         50,
         {},
         true,
         {{1, 5, kColors.Remain}, {100, 5, kColors.Remain}}},
        {"hook mode counts from hook-in to hook-out",
         {{ptHookIn, 20}, {ptHookOut, 80}, {ptHookFade, 60}},
         40,
         {},
         true,
         // 20 of 60 seconds; the hook fade counts only with the global option.
         {{33, 5, kColors.Elapsed}, {34, 5, kColors.Remain}}},
    };
    for (const TBarCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new item for each case, as cue points of the case before would otherwise stay set.
        fItem = CreateObject<TBarItem>(fInstance);
        Load(c.Cues, c.Position);
        const QImage direct = Render(c.Options, c.HookMode, false);
        for (const TPixel& pixel : c.Pixels)
            EXPECT_EQ(At(direct, pixel.X, pixel.Y), pixel.Color) << "at " << pixel.X << "," << pixel.Y;
        // Drawing through an off-screen bitmap must give the same image, pixel for pixel, as
        // drawing directly. This compares the whole image, not just the listed pixels.
        EXPECT_EQ(Render(c.Options, c.HookMode, true), direct) << "the off-screen bar differs";
    }
}

TEST_F(ProgressBar, HookFadeEndsTheBarWithTheGlobalOption) {
    // The same cue points and position as the last case of the table, so only the global option
    // can move the edge. The bar now ends at the hook fade of 60 and no longer at the hook-out of
    // 80, which moves the last elapsed pixel from 33 to 50.
    Load({{ptHookIn, 20}, {ptHookOut, 80}, {ptHookFade, 60}}, 40);
    // Render gets a raw pointer, so this reference has to keep the instance alive during the
    // drawing.
    TRef<TOptionsInstance> options = MakeRef<TOptionsInstance>(TGlobalOptions{goFadeOutEffectiveEnd});
    const QImage image = Render({}, true, false, kBar, kBar.size(), options.Get());
    // 20 of 40 seconds.
    EXPECT_EQ(At(image, 50, 5), kColors.Elapsed);
    EXPECT_EQ(At(image, 51, 5), kColors.Remain);
}

TEST_F(ProgressBar, IdleWithoutCueableItemOrSource) {
    // The item is loaded and the position lies inside it, yet a source that is not cueable is
    // enough to get the idle bar.
    Load({}, 50);
    fSource->Cueable = false; // a stream
    QImage image = Render({pboRamp}, false, true);
    EXPECT_EQ(At(image, 0, 0), kColors.IdleBorder);
    EXPECT_EQ(At(image, 101, 9), kColors.IdleBorder);
    EXPECT_EQ(At(image, 50, 5), kColors.Idle);

    fItem.Reset();
    image = Render({}, false, false);
    EXPECT_EQ(At(image, 50, 5), kColors.Idle);
}

TEST_F(ProgressBar, PaintsOnlyInsideItsRectangle) {
    // A position of -30 leaves no elapsed part, so the ramp colour has to begin at the first inner
    // pixel.
    Load({{ptRamp1, 40}}, -30); // a position before the start as well
    for (const bool bitmap : {false, true}) {
        // The rectangle covers x 10 to 111 and y 5 to 14. The four background checks therefore
        // read the pixels just outside it: x 9 and 112, y 4 and 15. Both ways of drawing are
        // tried, since a bitmap copied to the wrong place would show here.
        const QImage image = Render({pboRamp}, false, bitmap, QRect(10, 5, 102, 10), QSize(130, 20));
        EXPECT_EQ(At(image, 9, 10), kBackground);
        EXPECT_EQ(At(image, 112, 10), kBackground);
        EXPECT_EQ(At(image, 50, 4), kBackground);
        EXPECT_EQ(At(image, 50, 15), kBackground);
        EXPECT_EQ(At(image, 10, 10), kColors.Border);
        EXPECT_EQ(At(image, 11, 10), kColors.Ramp1);
    }
    // An empty rectangle paints nothing.
    const QImage empty = Render({}, false, false, QRect(10, 5, 0, 10), QSize(130, 20));
    // The same pixel held the border colour in the loop above, where the rectangle had a width.
    EXPECT_EQ(At(empty, 10, 10), kBackground);
}

TEST_F(ProgressBar, StutterMarkerTurnsWithThePhase) {
    // Each call draws on a new white image, so two phases can be compared as whole images.
    const auto draw = [](int iPhase) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawStutterMarker(painter, QPoint(20, 20), 12, iPhase);
        return image;
    };
    const QImage first = draw(0);
    // Spoke 0 points right, spoke 3 up; grey level k × 12 + 32.
    EXPECT_EQ(first.pixelColor(29, 20), QColor(32, 32, 32));
    // Spoke 3 has the grey level 3 × 12 + 32 = 68.
    EXPECT_EQ(first.pixelColor(20, 11), QColor(68, 68, 68));
    EXPECT_EQ(first.pixelColor(20, 20), QColor(Qt::white));
    // One phase further, the spoke on the right has the level 1 × 12 + 32 = 44.
    EXPECT_EQ(draw(1).pixelColor(29, 20), QColor(44, 44, 44));
    // The phase repeats after 12 steps, so a caller may keep counting up.
    EXPECT_EQ(draw(12), first);
    // Phase -11 has to look like phase 1, twelve steps on. In C++ -11 % 12 is -11, so a plain
    // remainder would not be enough for a negative phase.
    EXPECT_EQ(draw(-11).pixelColor(29, 20), QColor(44, 44, 44));
}

TEST(ProgressBarColors, LaterSectionsOverrideEarlierOnes) {
    TTempFolder folder;
    TRef<TIniFileConfiguration> config = MakeRef<TIniFileConfiguration>(folder.Path());
    config->WriteString("Skin", "Player", "ProgressBarElapsedColor", "#FF0000");
    config->WriteString("Skin", "Player", "ProgressBarOutroColor", "#0000FF");
    config->WriteString("Skin", "Player 1", "ProgressBarElapsedColor", "#00FF00");
    config->WriteString("Skin", "Player 1", "ProgressBarElapsedRampColor", "#010203");
    // Sections are applied in the given order. The elapsed colour is in both, and "Player 1" wins;
    // the outro colour is only in "Player" and survives. A colour in neither section keeps its
    // value from kColors.
    const TProgressBarColors colors = ReadProgressBarColors(*config, "Skin", {"Player", "Player 1"}, kColors);
    EXPECT_EQ(colors.Elapsed, 0x00FF00);
    // The text is written red, green, blue, while a TColor has red in its lowest byte. So
    // "#0000FF" becomes 0xFF0000, and "#010203" becomes 0x030201.
    EXPECT_EQ(colors.Outro, 0xFF0000);
    EXPECT_EQ(colors.ElapsedRamp, 0x030201);
    EXPECT_EQ(colors.Idle, kColors.Idle);
    EXPECT_EQ(colors.Ramp3, kColors.Ramp3);
}

} // namespace

namespace {

// Uses the overload that takes finished fills. Every image starts out white, so two of them can
// differ only by their fills.
QImage PaintFills(const std::vector<TProgressBarFill>& iFills, QSize iSize) {
    QImage image(iSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawProgressBar(iFills, QRect(QPoint(0, 0), iSize), painter);
    return image;
}

} // namespace

// A bar that moved is painted again only where it changed: every pixel that
// differs between the two bars lies in the changed rectangle, which for a
// step of the position is a narrow strip, and nothing when nothing moved.
TEST(ProgressBarChange, CoversEveryChangedPixelAndLittleElse) {
    const QSize size(400, 30);
    TProgressBarTimes times;
    // 200 seconds on a bar 400 pixels wide make about two pixels a second, so a step of one second
    // needs only a narrow strip.
    times.End = 200;
    times.Outro = 150;
    times.Ramps = {20, 0, 0};
    struct TCase {
        const char* Name;
        TTimeValue From, To;
        TProgressBarOptions Options;
        // An inclusive upper limit. 0 allows no width at all, and 400 is the full width of the
        // bar, for cases where large parts may change.
        int MaxWidth; // of the changed rectangle
    };
    const TCase cases[] = {
        {"unchanged", 100, 100, {}, 0},
        {"one step", 100, 101, {}, 8},
        {"into the outro", 149, 151, {}, 10},
        // Both halves of a split bar move, each on its own scale.
        {"a split ramp bar", 10, 11, {pboRamp, pboSplit}, 400},
        // The ramp passed: the split bar becomes one, with fewer fills.
        {"ramp passed", 19, 21, {pboRamp, pboSplit}, 400},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        times.Position = c.From;
        const auto shown = ProgressBarFills(times, c.Options, kColors, size);
        times.Position = c.To;
        const auto next = ProgressBarFills(times, c.Options, kColors, size);
        // The rectangle comes from comparing the two lists of fills alone; the images below are
        // painted only to check it.
        const QRect changed = ChangedProgressBarRect(shown, next);
        EXPECT_LE(changed.width(), c.MaxWidth);
        const QImage before = PaintFills(shown, size), after = PaintFills(next, size);
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) {
                    ++differing;
                    // An assertion that ends the test at the first pixel left out, as one wrong
                    // rectangle could otherwise report thousands.
                    ASSERT_TRUE(changed.contains(x, y)) << x << "," << y;
                }
        // Holds in both directions: bars that look the same must give an empty rectangle, and an
        // empty rectangle is right only for them.
        EXPECT_EQ(differing == 0, changed.isEmpty());
    }
}
