// One redraw of the LED studio clock at 400 x 400: the whole picture drawn
// into the pixmap the control paints from, as once per second on air.

#include <benchmark/benchmark.h>

#include <QPainter>
#include <QPixmap>

#include "gui_application.h"
#include "playout/gui/led_clock.h"

namespace {

void BM_LEDClockRedraw400(benchmark::State& state) {
    korvandi::bench::GuiApplication();
    QPixmap picture(400, 400);
    int second = 0;
    for (auto _ : state) {
        QPainter painter(&picture);
        korvandi::PaintLEDClock(painter, 400, 400, 23, 58, second, Qt::red, Qt::black);
        second = (second + 1) % 60;
    }
}
BENCHMARK(BM_LEDClockRedraw400)->Unit(benchmark::kMicrosecond);

} // namespace
