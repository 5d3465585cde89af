#pragma once

// The benchmark binary has no application of its own: the first GUI
// benchmark makes one on the offscreen platform, on the thread that runs the
// benchmarks, and every later one uses it (Qt allows one per process).

#include <QApplication>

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

} // namespace korvandi::bench
