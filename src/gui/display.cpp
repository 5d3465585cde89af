#include "gui/display.h"

#include <QGuiApplication>
#include <QString>

#include <xcb/xcb.h>

namespace korvandi {

namespace {

// The platform Qt runs on or will start, without its options ("xcb", "offscreen", ...).
QString PlatformName() {
    const QString platform = QGuiApplication::instance() ? QGuiApplication::platformName()
                                                         : QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
    return platform.section(';', 0, 0).section(':', 0, 0);
}

bool XServerAnswers() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool connected = connection && xcb_connection_has_error(connection) == 0;
    if (connection) xcb_disconnect(connection);
    return connected;
}

} // namespace

bool DisplayReachable() {
    const QString platform = PlatformName();
    if (platform == "xcb") return XServerAnswers();
    if (platform.startsWith("wayland")) return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // Qt's own choice on Linux: X, or Wayland in a Wayland session.
    if (platform.isEmpty()) return XServerAnswers() || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return true;
}

bool DisplayAvailable() {
    const QString platform = PlatformName();
    if (platform == "offscreen" || platform == "minimal") return false;
    // Once Qt runs on a display, it is there.
    if (QGuiApplication::instance() && (platform == "xcb" || platform.startsWith("wayland"))) return true;
    return DisplayReachable();
}

void RequireDisplay() {
    if (!DisplayReachable()) throw ENoDisplay();
}

} // namespace korvandi
