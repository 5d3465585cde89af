/*
 * Checks the LED clock at three levels: the dot rectangles computed for a size and a time, the
 * pixels painted for them, and the live widget running on a clock that the test steps by hand. The
 * geometry tests need no instance and compare with worked coordinates. The widget tests make an
 * instance first and compare the widget's picture with one that PaintLEDClock paints directly,
 * then carry the colours through the configuration and the settings dialog.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPushButton>

#include "on_air_fixture.h"
#include "playout/gui/led_clock.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

using test::RunGuiUntilIdle;

// One second as a fraction of a day, the unit in which the tests set both the clock and the time
// correction.
constexpr double kSecond = 1.0 / 86400;

std::vector<QRect> Dots(std::initializer_list<std::array<int, 2>> iCorners, int iDiameter) {
    std::vector<QRect> dots;
    for (const auto& [x, y] : iCorners)
        dots.emplace_back(x, y, iDiameter, iDiameter);
    return dots;
}

// A new QImage has uninitialised pixels, so the whole-image comparisons below rely on
// PaintLEDClock covering the background as well as the dots.
QImage Drawn(int iWidth, int iHeight, int iHour, int iMinute, int iSecond, QColor iDot = Qt::red) {
    QImage image(iWidth, iHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    PaintLEDClock(painter, iWidth, iHeight, iHour, iMinute, iSecond, iDot, Qt::black);
    return image;
}

TEST(LEDClockGeometry, SquareOf300HasTheDotsOfTheFormulas) {
    const TLEDClockMeasures m = LEDClockMeasures(300, 300);
    EXPECT_EQ((std::array{m.Radius, m.DigitWidth, m.DigitHeight, m.Dot}), (std::array{140, 56, 84, 8}));

    // 09:05:00: twelve hour dots, one second dot at the top, the colon, and
    // the digits 0 9 0 5 (24, 24, 24 and 20 dots).
    const std::vector<QRect> dots = LEDClockDots(300, 300, 9, 5, 0);
    ASSERT_EQ(dots.size(), 12u + 1 + 2 + 92);
    // The hour dots run clockwise from three o'clock. A corner is the dot's centre less half a
    // dot: 150 + 140 - 4 = 286 across and 150 - 4 = 146 down.
    EXPECT_EQ(std::vector<QRect>(dots.begin(), dots.begin() + 4),
              Dots({{{286, 146}}, {{267, 216}}, {{216, 267}}, {{146, 286}}}, 8));
    // The second dots lie one dot width further in, at radius 132, so the top one starts at 150 -
    // 132 - 4 = 14.
    EXPECT_EQ(dots[12], QRect(146, 14, 8, 8));
    EXPECT_EQ(std::vector<QRect>(dots.begin() + 13, dots.begin() + 15), Dots({{{151, 133}}, {{145, 166}}}, 8));
    // The hour's tens digit 0 at (32, 108): its top row leans further right
    // than its bottom row.
    EXPECT_EQ(std::vector<QRect>(dots.begin() + 15, dots.begin() + 21),
              Dots({{{46, 108}}, {{56, 108}}, {{65, 108}}, {{74, 108}}, {{36, 188}}, {{46, 188}}}, 8));

    // At the minute's last second all sixty second dots, the last left of the top.
    const std::vector<QRect> full = LEDClockDots(300, 300, 9, 5, 59);
    ASSERT_EQ(full.size(), 12u + 60 + 2 + 92);
    // Six degrees left of the top: 150 - 132 * sin(6°) - 4 is about 132.2, cut to 132.
    EXPECT_EQ(full[12 + 59], QRect(132, 14, 8, 8));

    // Drawn: dots in the dot colour on the background.
    const QImage image = Drawn(300, 300, 9, 5, 0);
    EXPECT_EQ(image.pixelColor(290, 150), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(150, 18), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(150, 150), QColor(Qt::black));
    // The second dot right of the top is not lit at :00.
    const QRect next = full[13];
    // The position has to come from the :59 list, because index 13 of the :00 list is already the
    // colon.
    EXPECT_EQ(image.pixelColor(next.center()), QColor(Qt::black));
}

TEST(LEDClockGeometry, TinyAndEmptyControlsDrawWithoutFailing) {
    for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(20, 20), QSize(25, 400)}) {
        const std::vector<QRect> dots = LEDClockDots(size.width(), size.height(), 23, 59, 59);
        // The digits 2 3 5 9: 20, 20, 20 and 24 dots.
        EXPECT_EQ(dots.size(), 12u + 60 + 2 + 84) << size.width();
        // A QImage without area is null and cannot be painted on, so the empty size only has its
        // dots counted.
        if (!size.isEmpty()) Drawn(size.width(), size.height(), 23, 59, 59);
    }
}

class LEDClockTest : public test::OnAirFixture {};

// The clock draws once per second of the corrected time, a new colour at
// once, and an hour's correction at the next second.
TEST_F(LEDClockTest, RedrawsOncePerSecondOfTheCorrectedTime) {
    MakeInstance();
    // Half a second into 09:05:00, so rounding in the day fraction cannot tip the time into a
    // neighbouring second.
    fClock.SetNow(46368 + (9 * 3600 + 5 * 60 + 0.5) * kSecond);
    TLEDClock clock(nullptr, TRef<IInstanceData>(fInstance));
    clock.resize(300, 300);
    ASSERT_TRUE(test::ShowExposed(clock));
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(clock.LastSecond(), 0);
    EXPECT_EQ(clock.Picture().toImage(), Drawn(300, 300, 9, 5, 0));
    // A pixmap's cache key changes when its contents do, so an equal key after a step proves that
    // nothing was redrawn, which equal pixels would not.
    const qint64 drawn = clock.Picture().cacheKey();
    fClock.Step(kLEDClockInterval);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(clock.Picture().cacheKey(), drawn);
    fClock.Step(2 * kLEDClockInterval);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(clock.LastSecond(), 1);
    EXPECT_EQ(clock.Picture().toImage(), Drawn(300, 300, 9, 5, 1));

    clock.SetDotColor(0x00FF00);
    // Compared without running the event loop, so the setter itself has to redraw.
    EXPECT_EQ(clock.Picture().toImage(), Drawn(300, 300, 9, 5, 1, Qt::green));

    fInstance->SetTimeCorrection(3600 * kSecond);
    fClock.Step(1000);
    ASSERT_TRUE(RunGuiUntilIdle());
    // The correction adds one hour and the step one second: 09:05:01 becomes 10:05:02.
    EXPECT_EQ(clock.Picture().toImage(), Drawn(300, 300, 10, 5, 2, Qt::green));
}

// Colours pass from one window to a second through a configuration section, then from the dialog's
// preview to that window, which changes only on Apply.
TEST_F(LEDClockTest, ScreenObjectKeepsItsColours) {
    MakeInstance();
    const TRef<IInstanceData> instance(fInstance);
    TFormPtr<TLEDClockToolWindowForm> window(
        static_cast<TLEDClockToolWindowForm*>(TLEDClockToolWindowForm::Class.CreateToolWindow(nullptr, instance)));
    EXPECT_EQ(window->Clock()->GetDotColor(), 0x0000FF);
    EXPECT_EQ(window->Clock()->GetBackgroundColor(), 0x000000);
    EXPECT_EQ(window->GetDefaultHeight(), 150);
    window->Clock()->SetDotColor(0x00FFFF);
    window->SaveToConfig("screenobjects", "ScreenObject0");
    TFormPtr<TLEDClockToolWindowForm> copy(
        static_cast<TLEDClockToolWindowForm*>(TLEDClockToolWindowForm::Class.CreateToolWindow(nullptr, instance)));
    copy->LoadFromConfig("screenobjects", "ScreenObject0");
    EXPECT_EQ(copy->Clock()->GetDotColor(), 0x00FFFF);

    TFormPtr<TBaseConfigForm> form(copy->CreateConfigForm(nullptr));
    auto* dialog = dynamic_cast<TLEDClockToolWindowConfigForm*>(form.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->PreviewClock()->GetDotColor(), 0x00FFFF);
    // Stands in for the colour dialog, which would otherwise wait for a person.
    dialog->ChooseColor = [](const QColor&) { return std::optional<QColor>(Qt::white); };
    dialog->BackgroundColorButton()->click();
    EXPECT_EQ(dialog->PreviewClock()->GetBackgroundColor(), 0xFFFFFF);
    EXPECT_EQ(copy->Clock()->GetBackgroundColor(), 0x000000);
    dialog->Apply();
    EXPECT_EQ(copy->Clock()->GetBackgroundColor(), 0xFFFFFF);
    form.reset();
    RunGuiUntilIdle();
}

} // namespace
} // namespace korvandi
