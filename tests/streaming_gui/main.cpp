#include <gtest/gtest.h>

#include <QApplication>

#include "streaming/gui/streaming_gui_library.h"

// The streaming windows' tests run with their assembly and the libraries
// below it, in a QApplication on the offscreen platform unless the caller
// chose another (the run under Xvfb).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    korvandi::RegisterStreamingGuiLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
