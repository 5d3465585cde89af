#pragma once

// Acts on the windows of another process on an X server as a user would:
// finds a window by its title, asks it to close as a window manager does and
// types keys into it. Xlib's macros (None, Status, Bool ...) clash with other
// headers: include this one last.

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/sanitizer_time.h"

namespace korvandi::test {

// Until events from the server wait in iDisplay's queue: true, or false once
// iGiveUp passed without any. Woken by what comes on the connection.
inline bool WaitForXEvents(::Display* iDisplay, std::chrono::steady_clock::time_point iGiveUp) {
    while (XPending(iDisplay) == 0) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(iGiveUp - std::chrono::steady_clock::now()).count();
        pollfd ready{ConnectionNumber(iDisplay), POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
    }
    return true;
}

class TXWindows {
public:
    explicit TXWindows(const std::string& iDisplay) : fDisplay(iDisplay) {
        // A window that went meanwhile (a question answered by its first
        // keys) is no failure of the test: Xlib's default handler would end it.
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }
    ~TXWindows() {
        if (fConnection) XCloseDisplay(fConnection);
    }
    TXWindows(const TXWindows&) = delete;
    TXWindows& operator=(const TXWindows&) = delete;

    // The shown top-level window whose title is iTitle, waiting for it up
    // to iSeconds (real time: it belongs to another process; longer in the
    // sanitizer builds and on a loaded machine).
    std::optional<Window> WaitForWindow(const std::string& iTitle, int iSeconds = 30) {
        return WaitForWindowWhere([&](const std::string& iName) { return iName == iTitle; }, iSeconds);
    }
    // The same for the first shown top-level window whose title iMatches
    // accepts. It looks again whenever the server tells of a top-level
    // window made, mapped, changed or renamed.
    std::optional<Window> WaitForWindowWhere(const std::function<bool(const std::string&)>& iMatches,
                                             int iSeconds = 30) {
        ::Display* x = Connection();
        // Told before the first look, so that nothing shown meanwhile is missed.
        XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
        for (Window window : TopLevels())
            XSelectInput(x, window, PropertyChangeMask);
        const auto giveUp = std::chrono::steady_clock::now() + ScaledLimit(std::chrono::seconds(iSeconds));
        for (;;) {
            if (const std::optional<Window> window = FindWindow(iMatches)) return window;
            if (!AwaitEvents(giveUp)) return std::nullopt;
        }
    }

    // Asks the window to close, as a window manager's close button does.
    void RequestClose(Window iWindow) {
        ::Display* x = Connection();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = iWindow;
        event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, iWindow, False, NoEventMask, &event);
        XFlush(x);
    }

    // Presses and releases each key (X key symbols) in the window, once it
    // has the keyboard focus (waiting for the server's focus change, within
    // iSeconds). The keys reach the window's client after its focus change,
    // so its toolkit has taken the focus before the first key.
    void TypeKeys(Window iWindow, const std::vector<KeySym>& iKeys, int iSeconds = 10) {
        ::Display* x = Connection();
        XSelectInput(x, iWindow, FocusChangeMask | PropertyChangeMask);
        const auto giveUp = std::chrono::steady_clock::now() + ScaledLimit(std::chrono::seconds(iSeconds));
        for (;;) {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(x, &focus, &revert);
            if (focus == iWindow || !AwaitEvents(giveUp)) break;
        }
        for (KeySym key : iKeys)
            for (int type : {KeyPress, KeyRelease}) {
                XEvent event{};
                event.xkey.type = type;
                event.xkey.display = x;
                event.xkey.window = iWindow;
                event.xkey.root = DefaultRootWindow(x);
                event.xkey.time = CurrentTime;
                event.xkey.same_screen = True;
                event.xkey.keycode = XKeysymToKeycode(x, key);
                XSendEvent(x, iWindow, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
            }
        XFlush(x);
    }

private:
    ::Display* Connection() {
        if (!fConnection) fConnection = XOpenDisplay(fDisplay.c_str());
        if (!fConnection) throw std::runtime_error("cannot open the display " + fDisplay);
        return fConnection;
    }

    std::vector<Window> TopLevels() {
        ::Display* x = Connection();
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> windows;
        if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) windows.assign(children, children + count);
        if (children) XFree(children);
        return windows;
    }

    std::optional<Window> FindWindow(const std::function<bool(const std::string&)>& iMatches) {
        ::Display* x = Connection();
        const Atom netName = XInternAtom(x, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
        for (Window window : TopLevels()) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(x, window, &attributes) || attributes.map_state != IsViewable) continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* name = nullptr;
            bool found = false;
            if (XGetWindowProperty(x, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &name) ==
                    Success &&
                name) {
                found = iMatches(std::string(reinterpret_cast<char*>(name), items));
                XFree(name);
            }
            if (found) return window;
        }
        return std::nullopt;
    }

    // Until the server sent events (the queue is emptied; a top-level window
    // made meanwhile is watched for its title from then on): true, or false
    // once iGiveUp passed without any.
    bool AwaitEvents(std::chrono::steady_clock::time_point iGiveUp) {
        ::Display* x = Connection();
        if (!WaitForXEvents(x, iGiveUp)) return false;
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == CreateNotify) XSelectInput(x, event.xcreatewindow.window, PropertyChangeMask);
        }
        return true;
    }

    std::string fDisplay;
    ::Display* fConnection = nullptr;
};

} // namespace korvandi::test
