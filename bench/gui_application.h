#pragma once

// The benchmark binary has no application of its own: the first GUI
// benchmark makes one on the offscreen platform, on the thread that runs the
// benchmarks, and every later one uses it (Qt allows one per process).

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <stdexcept>

namespace korvandi::bench {

inline QApplication& GuiApplication() {
    static int argc = 1;
    static char name[] = "korvandi_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *application;
}

// Shows a window and waits until the platform has exposed it: before that,
// repaint() paints nothing and a benchmark would time no drawing.
inline void ShowExposed(QWidget& ioWindow) {
    ioWindow.show();
    for (int pass = 0; pass < 1000; ++pass) {
        if (ioWindow.windowHandle() && ioWindow.windowHandle()->isExposed()) return;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    throw std::runtime_error("the benchmark's window was never exposed");
}

} // namespace korvandi::bench
