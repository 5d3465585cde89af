#pragma once

// Acts on the windows of another process on an X server as a user would:
// finds a window by its title, asks it to close as a window manager does and
// types keys into it. Xlib's macros (None, Status, Bool ...) clash with other
// headers: include this one last.

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/sanitizer_time.h"

namespace korvandi::test {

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
    // sanitizer builds).
    std::optional<Window> WaitForWindow(const std::string& iTitle, int iSeconds = 30) {
        const auto giveUp = std::chrono::steady_clock::now() + ScaledLimit(std::chrono::seconds(iSeconds));
        do {
            if (const std::optional<Window> window = FindWindow(iTitle)) return window;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < giveUp);
        return std::nullopt;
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
    // has the keyboard focus (within a few seconds).
    void TypeKeys(Window iWindow, const std::vector<KeySym>& iKeys) {
        ::Display* x = Connection();
        for (auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
             std::chrono::steady_clock::now() < giveUp;) {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(x, &focus, &revert);
            if (focus == iWindow) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The window's own focus widget settles after the window's.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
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
                XFlush(x);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
    }

private:
    ::Display* Connection() {
        if (!fConnection) fConnection = XOpenDisplay(fDisplay.c_str());
        if (!fConnection) throw std::runtime_error("cannot open the display " + fDisplay);
        return fConnection;
    }

    std::optional<Window> FindWindow(const std::string& iTitle) {
        ::Display* x = Connection();
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::optional<Window> found;
        if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return found;
        const Atom netName = XInternAtom(x, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* name = nullptr;
            if (XGetWindowProperty(x, children[i], netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                                   &name) == Success &&
                name) {
                if (std::string(reinterpret_cast<char*>(name), items) == iTitle) found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
    }

    std::string fDisplay;
    ::Display* fConnection = nullptr;
};

} // namespace korvandi::test
