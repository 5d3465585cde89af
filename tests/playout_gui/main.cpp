#include <gtest/gtest.h>

#include <QApplication>

#include "gui/gui_startup.h"
#include "playout/gui/playout_gui_library.h"

// The on-air windows' tests run with their library's assembly and the
// libraries below it, in a QApplication on the offscreen platform unless the
// caller chose another (the Xvfb run).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    korvandi::RegisterPlayoutGuiLibrary();
    korvandi::StartGuiApplication();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
