#pragma once

// Waiting for the window system. On a real X server a window is mapped,
// exposed, resized and unmapped when the server's events come back to the
// program: later than the call that asked for it returns, and maybe later
// than the GUI thread comes to rest (gui_idle.h), above all on a busy machine.
// A test that looks at what follows from such an event (a pass that runs only
// while its window is seen, the paints of an exposure, the layout of a new
// size, a picture of the screen) waits for the event itself. On a platform
// without a display (offscreen) the events are the platform's own and come at
// the next pass of Qt's events.
//
// The waits keep real time, as the X server is a process of its own, and
// answer false after a failure of the test that says what did not come.

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/sanitizer_time.h"

namespace korvandi::test {

namespace detail {

// How long the X server may take to answer, grown with the build and the machine's load.
inline std::chrono::seconds WindowSystemLimit() { return ScaledLimit(std::chrono::seconds(30)); }

// Runs Qt's events until iLoop is told to quit; false when the limit passed first.
inline bool RunWithinLimit(QEventLoop& iLoop) {
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &iLoop, [&] { iLoop.exit(1); });
    limit.start(std::chrono::milliseconds(WindowSystemLimit()));
    return iLoop.exec() == 0;
}

// Runs Qt's events until iDone answers true, checked after each event of
// iWatched (and once before); false when the limit passed first.
inline bool RunQtEventsUntil(QObject* iWatched, const std::function<bool()>& iDone) {
    if (iDone()) return true;
    QEventLoop loop;
    struct TFilter final : QObject {
        std::function<void()> Check;
        bool eventFilter(QObject*, QEvent*) override {
            Check();
            return false;
        }
    } filter;
    // The state is the platform's once the event is delivered: the check
    // runs from a queued call after it.
    filter.Check = [&] { QMetaObject::invokeMethod(&loop, [&] { if (iDone()) loop.quit(); }, Qt::QueuedConnection); };
    iWatched->installEventFilter(&filter);
    const bool done = RunWithinLimit(loop);
    iWatched->removeEventFilter(&filter);
    return done;
}

// A round trip through the X server on Qt's own connection: a message the
// program sends itself comes back after every event the server sent for the
// requests before it, and Qt handles its events in order.
class TXServerMarker final : public QAbstractNativeEventFilter {
public:
    explicit TXServerMarker(xcb_connection_t* iConnection) : fConnection(iConnection) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(iConnection)).data;
        fWindow = xcb_generate_id(iConnection);
        xcb_create_window(iConnection, XCB_COPY_FROM_PARENT, fWindow, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "_KORVANDI_TEST_ROUND_TRIP";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(iConnection, xcb_intern_atom(iConnection, false, sizeof name - 1, name), nullptr);
        fType = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(atom);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool RoundTrip() {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = fWindow;
        message.type = fType;
        message.data.data32[0] = ++fSent;
        xcb_send_event(fConnection, false, fWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(fConnection);
        QEventLoop loop;
        fLoop = &loop;
        const bool back = RunWithinLimit(loop);
        fLoop = nullptr;
        return back;
    }

    bool nativeEventFilter(const QByteArray& iType, void* iMessage, qintptr*) override {
        if (iType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(iMessage);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* message = static_cast<const xcb_client_message_event_t*>(iMessage);
        if (message->window != fWindow || message->type != fType) return false;
        fReceived = message->data.data32[0];
        if (fLoop && fReceived == fSent) fLoop->quit();
        return true;
    }

private:
    xcb_connection_t* fConnection;
    xcb_window_t fWindow = 0;
    xcb_atom_t fType = XCB_ATOM_NONE;
    uint32_t fSent = 0;
    uint32_t fReceived = 0;
    QEventLoop* fLoop = nullptr;
};

inline QWindow* WindowOf(QWidget& iWidget) {
    return iWidget.window()->windowHandle();
}

} // namespace detail

// The program's connection to its X server; none on the offscreen platform,
// which may answer for X too, without a connection.
inline xcb_connection_t* XServerConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return QGuiApplication::platformName() == QLatin1String("xcb") && x11 ? x11->connection() : nullptr;
}
// Whether the program runs on an X server.
inline bool OnXServer() { return XServerConnection() != nullptr; }

// Waits until the window system has done what the program asked of it so
// far (mapped, moved, resized, unmapped windows) and Qt has handled the
// events that tell of it. Without an X server only Qt's pending events run.
inline bool SyncWithWindowSystem() {
    if (xcb_connection_t* x = XServerConnection()) {
        static detail::TXServerMarker marker(x);
        if (!marker.RoundTrip()) {
            ADD_FAILURE() << "The X server did not answer within " << detail::WindowSystemLimit().count()
                          << " s";
            return false;
        }
    }
    // What the server's events queued for the windows (an exposure, a new size).
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return true;
}

namespace detail {

// Waits until iReached answers true for the window of iWidget, then as
// SyncWithWindowSystem does; iWhat names the state in the failure.
inline bool WaitUntilWindow(QWidget& iWidget, bool (QWindow::*iReached)() const, const char* iWhat) {
    QWindow* window = WindowOf(iWidget);
    if (!window) {
        ADD_FAILURE() << iWidget.metaObject()->className() << " has no window: it was never shown";
        return false;
    }
    const QPointer<QWindow> watched(window);
    if (!RunQtEventsUntil(window, [&] { return !watched || (watched->*iReached)(); }) || !watched) {
        ADD_FAILURE() << "The window of " << iWidget.metaObject()->className() << " was not " << iWhat
                      << " within " << WindowSystemLimit().count() << " s";
        return false;
    }
    return SyncWithWindowSystem();
}

} // namespace detail

// Waits until the window of iWidget is exposed (mapped and on the screen,
// painted once) and every other event of the server so far is handled.
inline bool WaitUntilExposed(QWidget& iWidget) {
    return detail::WaitUntilWindow(iWidget, &QWindow::isExposed, "exposed");
}

// Waits until the window of iWidget is the active one (it has the keyboard
// focus, as a window a person has just seen come up), then as
// SyncWithWindowSystem does.
inline bool WaitUntilActive(QWidget& iWidget) {
    return detail::WaitUntilWindow(iWidget, &QWindow::isActive, "activated");
}

// Unmaps or maps iWidget's window on the X server without the toolkit asking
// for it, as a window manager does when it shows another workspace: the
// widget stays "visible" to Qt, and only the server's events tell. Then waits
// for the server as SyncWithWindowSystem does. Needs OnXServer().
inline bool MapFromOutside(QWidget& iWidget, bool iMapped) {
    xcb_connection_t* x = XServerConnection();
    const auto window = static_cast<xcb_window_t>(iWidget.window()->winId());
    if (iMapped)
        xcb_map_window(x, window);
    else
        xcb_unmap_window(x, window);
    xcb_flush(x);
    return SyncWithWindowSystem();
}

// Shows iWidget's window and waits until it is exposed (WaitUntilExposed).
inline bool ShowExposed(QWidget& iWidget) {
    iWidget.show();
    return WaitUntilExposed(iWidget);
}

} // namespace korvandi::test
