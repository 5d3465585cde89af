#include "gui/display.h"

#include <QGuiApplication>
#include <QString>

#include <xcb/xcb.h>

namespace korvandi {

void ReleaseDisplayProbe();

namespace {

// The platform Qt runs on or will start, without its options ("xcb", "offscreen", ...).
QString PlatformName() {
    const QString platform = QGuiApplication::instance() ? QGuiApplication::platformName()
                                                         : QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
    return platform.section(';', 0, 0).section(':', 0, 0);
}

// The connection of the last check that found the X server, kept until Qt
// has its own: an X server that resets once its last client has gone (Xvfb)
// would refuse Qt in between.
xcb_connection_t* gProbe = nullptr;

bool XServerAnswers() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    if (gProbe && xcb_connection_has_error(gProbe) == 0) return true;
    ReleaseDisplayProbe();
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (connection && xcb_connection_has_error(connection) == 0) {
        gProbe = connection;
        return true;
    }
    if (connection) xcb_disconnect(connection);
    return false;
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

void ReleaseDisplayProbe() {
    if (gProbe) xcb_disconnect(gProbe);
    gProbe = nullptr;
}

void RequireDisplay() {
    if (!DisplayReachable()) throw ENoDisplay();
}

} // namespace korvandi
