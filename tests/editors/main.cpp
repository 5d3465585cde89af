#include <gtest/gtest.h>

#include <QApplication>

#include "editors/editors_library.h"

// The editing windows' tests run with their assembly and the libraries below
// it, in a QApplication on the offscreen platform unless the caller chose
// another (the run under Xvfb).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    korvandi::RegisterEditorsLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
