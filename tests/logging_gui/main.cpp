#include <gtest/gtest.h>

#include <QApplication>

#include "logging/gui/logging_gui_library.h"
#include "playout/gui/playout_gui_library.h"

// The play-log dialogs' tests run with their assembly and the on-air windows
// (the program's instance of their fixture), in a QApplication on the
// offscreen platform unless the caller chose another (the run under Xvfb).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    korvandi::RegisterPlayoutGuiLibrary();
    korvandi::RegisterLoggingGuiLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
