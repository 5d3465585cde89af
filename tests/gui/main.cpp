#include <gtest/gtest.h>

#include <QApplication>

#include "gui/gui_library.h"
#include "gui/gui_startup.h"
#include "playout/playout_library.h"

// The GUI tests run with the GUI foundation's assembly, the libraries below
// it and the playout engine (the persistent list views' tests show its
// action lists), in a QApplication on the offscreen platform unless the caller
// chose another (the Xvfb run).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    korvandi::RegisterPlayoutLibrary();
    korvandi::RegisterGuiLibrary();
    korvandi::StartGuiApplication();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
