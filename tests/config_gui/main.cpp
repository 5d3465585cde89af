#include <gtest/gtest.h>

#include <QApplication>

#include "config_gui/config_gui_library.h"
#include "database/database_library.h"

// The configuration windows' tests run with their assembly and the libraries
// below it, in a QApplication on the offscreen platform unless the caller
// chose another (the run under Xvfb).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    korvandi::RegisterConfigGuiLibrary();
    // The local music database, which the databases page tests connect to.
    korvandi::RegisterDatabaseLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
