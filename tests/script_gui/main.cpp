#include <gtest/gtest.h>

#include <QApplication>

#include "script/gui/script_gui_library.h"

// The tests of script forms run with the library's assembly in a
// QApplication on the offscreen platform unless the caller chose another
// (the Xvfb run).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    korvandi::RegisterScriptGuiLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
