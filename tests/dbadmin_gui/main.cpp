#include <gtest/gtest.h>

#include <QApplication>

#include "dbadmin/gui/dbadmin_gui_library.h"
#include "playout/gui/playout_gui_library.h"

// The database program's windows are tested with their assembly and the
// on-air windows, in a QApplication on the offscreen platform unless the
// caller chose another (the run under Xvfb).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    korvandi::RegisterPlayoutGuiLibrary();
    korvandi::RegisterDBAdminGuiLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
