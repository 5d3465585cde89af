#include <gtest/gtest.h>

#include <QApplication>

#include "remote/gui/remote_gui_library.h"
#include "support/xvfb.h"

// The tests of keys and window messages on a real X server: an Xvfb of their
// own, and the application on it as the program runs on a desktop.
int main(int argc, char** argv) {
    korvandi::test::TXvfb server;
    qputenv("DISPLAY", QByteArray::fromStdString(server.Display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    korvandi::RegisterRemoteGuiLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
