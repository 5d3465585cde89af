/*
 * Provides desktop-wide hot keys, client messages and local keys on X11. The first two run over an
 * xcb connection separate from Qt's, opened on first use; a reader thread takes its events and
 * calls the functions stored for each grab and client window. Other threads send requests over the
 * same connection, and whoever waits for a reply wakes the reader afterwards. The stored functions
 * are guarded by fMutex, the opening of the connection by fConnectionMutex. Keys pressed in the
 * program's own windows take another path, through an event filter on the GUI thread.
 */
#include "remote/gui/x11_remote_platform.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>

#include <X11/Xlib.h>
#include <xcb/xcb.h>
// Xlib's event names clash with Qt's.
#undef KeyPress
#undef KeyRelease

#include "core/base/simple_thread.h"
#include "platform/thread_registry.h"
#include "remote/gui/hotkey_keys.h"

namespace korvandi {

namespace {

// The modifiers a grab is made with: Caps Lock and Num Lock (Mod2) on or off
// do not change a hot key.
constexpr uint16_t kIgnoredModifiers[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                          XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// An event's state is cut to these three before it is compared, so the locks drop out: Ctrl with
// Num Lock on arrives as 0x14, and 0x14 & 0x0D leaves 0x04, plain Ctrl.
constexpr uint16_t kHotkeyModifierMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

QNativeInterface::QX11Application* X11() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

uint16_t XModifiers(uint32_t iModifiers) {
    uint16_t modifiers = 0;
    if (iModifiers & kHotkeyModShift) modifiers |= XCB_MOD_MASK_SHIFT;
    if (iModifiers & kHotkeyModCtrl) modifiers |= XCB_MOD_MASK_CONTROL;
    if (iModifiers & kHotkeyModAlt) modifiers |= XCB_MOD_MASK_1;
    return modifiers;
}

template <class T> using TReply = std::unique_ptr<T, decltype(&std::free)>;

// The error of a checked request, 0 when it succeeded.
int RequestError(xcb_connection_t* iConnection, xcb_void_cookie_t iCookie) {
    // Waits for the server's answer, so the caller has to wake the reader afterwards.
    TReply<xcb_generic_error_t> error(xcb_request_check(iConnection, iCookie), &std::free);
    return error ? error->error_code : 0;
}

// Takes the property's bytes as they are, at most 4096 of them, as the length of 1024 counts units
// of four bytes. A window without the property answers with format 0 and so has an empty title.
std::string WindowTitle(xcb_connection_t* iConnection, xcb_window_t iWindow, xcb_atom_t iProperty) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(iConnection, 0, iWindow, iProperty, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(iConnection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

// The key code of a key symbol, as XKeysymToKeycode finds it (the first
// column that holds it, the lowest key code there); 0 when no key has it.
uint8_t KeyCodeOf(xcb_connection_t* iConnection, uint32_t iKeySym) {
    const xcb_setup_t* setup = xcb_get_setup(iConnection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    TReply<xcb_get_keyboard_mapping_reply_t> mapping(
        xcb_get_keyboard_mapping_reply(
            iConnection, xcb_get_keyboard_mapping(iConnection, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr),
        &std::free);
    if (!mapping) return 0;
    const xcb_keysym_t* keySyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    // The table holds perCode symbols for each key code in turn: with 7 per code, entry 15 is
    // column 1 of the third code, which is key code 10 when min_keycode is 8. With the columns in
    // the outer loop, a key that has the symbol in its first column wins.
    for (int column = 0; column < perCode; ++column)
        for (int code = 0; code < count; ++code)
            if (keySyms[code * perCode + column] == iKeySym) return static_cast<uint8_t>(setup->min_keycode + code);
    return 0;
}

} // namespace

TX11RemotePlatform& TX11RemotePlatform::Instance() {
    // Never destroyed: its connection serves until the process ends; the
    // reader is stopped by an exit handler.
    static TX11RemotePlatform* platform = new TX11RemotePlatform;
    return *platform;
}

// Runs the work at once on the GUI thread and queues it from any other, so a caller must not count
// on it being done on return. Without an application the work is dropped.
void TX11RemotePlatform::OnGuiThread(std::function<void()> iWork) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    if (QThread::currentThread() == application->thread())
        iWork();
    else
        QMetaObject::invokeMethod(application, std::move(iWork), Qt::QueuedConnection);
}

void TX11RemotePlatform::WatchLocalKeys() {
    {
        std::lock_guard lock(fMutex);
        if (fWatchingLocalKeys) return;
        fWatchingLocalKeys = true;
    }
    OnGuiThread([this] {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->installEventFilter(this);
    });
}

// Opens the connection on first use and returns the same one from then on; null when it cannot be
// opened or has broken. A broken one is not replaced.
xcb_connection_t* TX11RemotePlatform::Connection() {
    std::lock_guard lock(fConnectionMutex);
    if (fConnection) return xcb_connection_has_error(fConnection) ? nullptr : fConnection;
    // Opened while the program's windows are on an X display, on the same display.
    QNativeInterface::QX11Application* x11 = X11();
    if (!x11) return nullptr;
    ::Display* display = x11->display();
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display ? DisplayString(display) : nullptr, &screen);
    // xcb_connect never returns null: a failed attempt also gives an object that has to be checked
    // and disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen the display name chose: for :0.1 that is one step. The test of rem keeps
    // the iterator on a screen that exists.
    for (int i = 0; i < screen && screens.rem > 1; ++i) xcb_screen_next(&screens);
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // These fields are set before the thread starts, because ReadEvents uses them without taking
    // the mutex.
    fRoot = screens.data->root;
    fWakeFd = wake;
    fConnection = connection;
    fReader = std::make_unique<TSimpleThread>(false, [this] { ReadEvents(); }, "X remotes", "TX11RemotePlatform");
    std::atexit([] { Instance().StopReader(); });
    return fConnection;
}

uint32_t TX11RemotePlatform::Root() {
    std::lock_guard lock(fConnectionMutex);
    return fRoot;
}

// Makes the reader look at xcb's event queue again. A thread waiting for a reply reads the socket
// too and may move events from there into the queue; the socket is then empty and the reader's
// poll would sleep on over them. The eventfd counts up, so a wake that comes before the poll is
// not lost.
void TX11RemotePlatform::WakeReader() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fWakeFd, &one, sizeof one);
}

// The thread object is taken out under the mutex but ended outside it, so a callback of the reader
// that needs Connection() is not blocked meanwhile. A second call finds nothing and returns.
void TX11RemotePlatform::StopReader() {
    std::unique_ptr<TSimpleThread> reader;
    {
        std::lock_guard lock(fConnectionMutex);
        reader = std::move(fReader);
    }
    if (!reader) return;
    fStopReading = true;
    WakeReader();
    reader.reset();
}

void TX11RemotePlatform::ReadEvents() {
    xcb_connection_t* const connection = fConnection;
    const int socket = xcb_get_file_descriptor(connection);
    for (;;) {
        // The queue is emptied before each wait, since events in it no longer show on the socket.
        // HandleEvent must not keep the event, which is freed right after.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            HandleEvent(event);
            std::free(event);
        }
        // The X server went away: nothing more comes.
        if (xcb_connection_has_error(connection)) return;
        pollfd fds[2] = {{socket, POLLIN, 0}, {fWakeFd, POLLIN, 0}};
        int ready;
        {
            TOutsideWait outside;
            ready = ::poll(fds, 2, -1);
        }
        if (ready < 0 && errno != EINTR) return;
        if (ready > 0 && fds[1].revents != 0) {
            // Reading sets the counter back to zero, however many wakes it holds; left alone, it
            // would make poll return at once each time.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t taken = ::read(fWakeFd, &count, sizeof count);
        }
        if (fStopReading) return;
    }
}

// An empty text means usable. Asking has an effect: on X11 it opens the connection and starts the
// reader if that has not happened yet.
std::string TX11RemotePlatform::Unavailable() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Once open, the connection serves after the windows have gone (the program's end).
        std::lock_guard lock(fConnectionMutex);
        if (fConnection && !xcb_connection_has_error(fConnection)) return {};
        return "the program runs without windows";
    }
    if (!X11())
        return fmt::format("the window system \"{}\" is no X11 display",
                           QGuiApplication::platformName().toStdString());
    if (!Connection()) return "the X display cannot be opened";
    return {};
}

// --- Desktop-wide hot keys -------------------------------------------------------

bool TX11RemotePlatform::GrabHotkey(int64_t iId, const TShortcutKey& iKey, std::function<void()> iPressed) {
    xcb_connection_t* connection = Connection();
    const unsigned long keySym = KeySymOfVirtualKey(iKey.VirtualKey);
    if (!connection || keySym == 0) return false;
    const uint8_t keyCode = KeyCodeOf(connection, static_cast<uint32_t>(keySym));
    WakeReader();
    if (keyCode == 0) return false;
    const uint16_t modifiers = XModifiers(iKey.Modifiers);
    // Held from the check to the entry in fGrabs. Two callers cannot both find the key free, and a
    // press that comes right after the grab waits in HandleEvent until its function is entered.
    std::lock_guard lock(fMutex);
    // A key this program holds already is shared, and released with its last user.
    bool held = false;
    for (const auto& [id, grab] : fGrabs)
        held = held || (grab.KeyCode == keyCode && grab.Modifiers == modifiers);
    if (!held) {
        const xcb_window_t root = Root();
        std::vector<uint16_t> made;
        // X compares modifiers exactly, so each lock state needs its own grab: Ctrl is grabbed as
        // 0x04, 0x06, 0x14 and 0x16. If one is refused, those already made are released.
        for (uint16_t ignored : kIgnoredModifiers) {
            // Reported to this connection whichever window has the focus.
            const int error = RequestError(connection, xcb_grab_key_checked(connection, 0, root, modifiers | ignored,
                                                                            keyCode, XCB_GRAB_MODE_ASYNC,
                                                                            XCB_GRAB_MODE_ASYNC));
            WakeReader();
            if (error != 0) {
                // Another client holds the key (BadAccess): it stays unregistered.
                for (uint16_t undo : made)
                    xcb_ungrab_key(connection, keyCode, root, modifiers | undo);
                xcb_flush(connection);
                return false;
            }
            made.push_back(ignored);
        }
    }
    fGrabs[iId] = {keyCode, modifiers, std::move(iPressed)};
    return true;
}

void TX11RemotePlatform::UngrabHotkey(int64_t iId) {
    std::lock_guard lock(fMutex);
    const auto found = fGrabs.find(iId);
    if (found == fGrabs.end()) return;
    // Taken out of the map before the search, or the key would find itself there and never be
    // released.
    const TGrab grab = std::move(found->second);
    fGrabs.erase(found);
    for (const auto& [id, other] : fGrabs)
        if (other.KeyCode == grab.KeyCode && other.Modifiers == grab.Modifiers) return;
    // Connection() and Root() take fConnectionMutex while fMutex is held here. Code holding
    // fConnectionMutex must therefore not reach for fMutex.
    if (xcb_connection_t* connection = Connection()) {
        const xcb_window_t root = Root();
        for (uint16_t ignored : kIgnoredModifiers)
            xcb_ungrab_key(connection, grab.KeyCode, root, grab.Modifiers | ignored);
        xcb_flush(connection);
    }
}

// --- Client messages ------------------------------------------------------------------

uint32_t TX11RemotePlatform::RegisterMessage(const std::string& iName, int& oError) {
    // The number is an X atom, made if the server does not have it yet. Clients asking for the
    // same name get the same atom, which is how programs agree on a message. Without a connection
    // or a name the result is 0 and oError stays 0.
    oError = 0;
    xcb_connection_t* connection = Connection();
    if (!connection || iName.empty()) return 0;
    xcb_generic_error_t* error = nullptr;
    TReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(iName.size()), iName.data()),
            &error),
        &std::free);
    WakeReader();
    if (error) {
        oError = error->error_code;
        std::free(error);
    }
    return reply ? reply->atom : 0;
}

uint64_t TX11RemotePlatform::FindWindow(const std::string& iTitle, int& oError) {
    oError = 0;
    xcb_connection_t* connection = Connection();
    if (!connection) return 0;
    int ignored = 0;
    const xcb_atom_t netName = RegisterMessage("_NET_WM_NAME", ignored);
    // The top-level windows: the root's children and, under a window manager, its frames' children.
    std::vector<xcb_window_t> level{Root()};
    uint64_t found = 0;
    // Depth 0 looks at the root's children, depth 1 at theirs; a match at depth 0 ends the search.
    for (int depth = 0; depth < 2 && found == 0; ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t parent : level) {
            TReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr), &std::free);
            if (!tree) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()) && found == 0; ++i) {
                if (WindowTitle(connection, children[i], netName) == iTitle ||
                    WindowTitle(connection, children[i], XCB_ATOM_WM_NAME) == iTitle)
                    found = children[i];
                next.push_back(children[i]);
            }
            if (found != 0) break;
        }
        level = std::move(next);
    }
    WakeReader();
    return found;
}

uint64_t TX11RemotePlatform::CreateClientWindow(uint32_t iInputMessage,
                                                std::function<void(uint64_t, int32_t, int32_t)> iInput) {
    xcb_connection_t* connection = Connection();
    if (!connection) return 0;
    const xcb_window_t window = xcb_generate_id(connection);
    {
        // Entered before the window exists: an input that comes at once is taken.
        std::lock_guard lock(fMutex);
        fClientWindows[window] = {iInputMessage, std::move(iInput)};
    }
    // A window that is not mapped, there only as an address: client messages sent to it with an
    // empty event mask reach this connection because it made the window.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, Root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(connection);
    return window;
}

void TX11RemotePlatform::DestroyClientWindow(uint64_t iWindow) {
    {
        // With the entry gone first, messages for the window that are still on their way are
        // ignored.
        std::lock_guard lock(fMutex);
        fClientWindows.erase(iWindow);
    }
    if (xcb_connection_t* connection = Connection()) {
        xcb_destroy_window(connection, static_cast<xcb_window_t>(iWindow));
        xcb_flush(connection);
    }
}

void TX11RemotePlatform::PostMessage(uint64_t iWindow, uint32_t iMessage, int64_t iFirst, int64_t iSecond) {
    xcb_connection_t* connection = Connection();
    if (!connection) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(iWindow);
    event.type = iMessage;
    // Only the low 32 bits travel: -5 goes out as 0xFFFFFFFB, and a receiver reading an int32_t
    // has -5 again. The remaining words stay 0.
    event.data.data32[0] = static_cast<uint32_t>(iFirst);
    event.data.data32[1] = static_cast<uint32_t>(iSecond);
    xcb_send_event(connection, 0, static_cast<xcb_window_t>(iWindow), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

// --- Events (the reading thread) -------------------------------------------------

void TX11RemotePlatform::HandleEvent(const void* iEvent) {
    const auto* event = static_cast<const xcb_generic_event_t*>(iEvent);
    // The top bit marks events sent by a client, as client messages are: 161 & 0x7F is 33,
    // XCB_CLIENT_MESSAGE.
    const uint8_t type = event->response_type & ~0x80;
    // The functions are copied under the mutex and called without it, so that they may call
    // GrabHotkey or UngrabHotkey themselves.
    std::vector<std::function<void()>> calls;
    if (type == XCB_KEY_PRESS) {
        const auto* key = static_cast<const xcb_key_press_event_t*>(iEvent);
        const uint16_t modifiers = key->state & kHotkeyModifierMask;
        std::lock_guard lock(fMutex);
        for (const auto& [id, grab] : fGrabs)
            if (grab.KeyCode == key->detail && grab.Modifiers == modifiers) calls.push_back(grab.Pressed);
    } else if (type == XCB_CLIENT_MESSAGE) {
        const auto* message = static_cast<const xcb_client_message_event_t*>(iEvent);
        std::lock_guard lock(fMutex);
        const auto found = fClientWindows.find(message->window);
        if (found != fClientWindows.end() && message->format == 32 && message->type == found->second.InputMessage &&
            static_cast<int32_t>(message->data.data32[2]) == kWMClientInputMessage)
            calls.push_back(
                [input = found->second.Input, window = message->window,
                 number = static_cast<int32_t>(message->data.data32[0]),
                 value = static_cast<int32_t>(message->data.data32[1])] { input(window, number, value); });
    }
    // The remotes' callbacks only post to their queues.
    for (const std::function<void()>& call : calls)
        call();
}

// --- Local keys (GUI thread) --------------------------------------------------------

bool TX11RemotePlatform::eventFilter(QObject*, QEvent* iEvent) {
    // Qt sends ShortcutOverride ahead of the key press. Running the commands then puts them before
    // the widgets' own shortcuts, and the press that follows has to be swallowed or they would run
    // twice.
    const QEvent::Type type = iEvent->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(iEvent);
    const uint16_t shortcut = ShortcutOfKeyEvent(key->key(), key->modifiers());
    if (shortcut == 0) return false;
    if (type == QEvent::KeyPress && fOverridePending) {
        // Cleared whether or not the press matches, so one override swallows at most one press.
        fOverridePending = false;
        // The press of a key whose override ran the commands already.
        if (fOverrideShortcut == shortcut && fOverrideTimestamp == key->timestamp()) {
            key->accept();
            return true;
        }
    }
    if (!DispatchLocalHotkey(shortcut)) return false;
    key->accept();
    if (type == QEvent::ShortcutOverride) {
        fOverridePending = true;
        fOverrideShortcut = shortcut;
        fOverrideTimestamp = key->timestamp();
    }
    return true;
}

} // namespace korvandi
