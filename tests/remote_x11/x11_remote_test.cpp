/*
 * Runs two remotes against a real X server: one that grabs desktop-wide keys, and one that
 * exchanges client messages with a server program. TOtherClient plays the foreign program on its
 * own connection, so a remote is judged by what another client of the display sees. The fixture
 * attaches one queue to each remote it makes, gathers the command texts under a lock and hands
 * them out through WaitForCommands. Each test sets up the foreign side first, then activates the
 * remote, sends keys or messages, and waits for the outcome in real time.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/strings_adapter.h"
#include "core/object/base_message.h"
#include "core/object/message_dispatcher.h"
#include "remote/desktop/hotkey_remote.h"
#include "remote/desktop/wm_client_remote.h"
#include "support/fake_instance.h"
#include "support/gui_idle.h"
#include "support/real_time_wait.h"
// Xlib's macros clash with other headers: last.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include "support/x_windows.h"

namespace korvandi::test {
namespace {

// Another program on the same display, on a connection of its own.
class TOtherClient {
public:
    // A null name makes Xlib read DISPLAY, which main has pointed at this program's own Xvfb.
    TOtherClient() : fDisplay(XOpenDisplay(nullptr)) {
        if (!fDisplay) throw std::runtime_error("no X display");
        // Xlib keeps one error handler for the whole process, and its default ends the program.
        // With this one a refused request, such as a grab of a key another client holds, is
        // ignored and shows only in the checks that follow.
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }
    ~TOtherClient() { XCloseDisplay(fDisplay); }
    ::Display* X() const { return fDisplay; }
    Atom AtomOf(const char* iName) { return XInternAtom(fDisplay, iName, False); }
    // The next client message sent to this program, within a few seconds.
    std::optional<XClientMessageEvent> NextClientMessage() {
        // The deadline is set once, so other events arriving in between do not lengthen the wait.
        const auto giveUp = std::chrono::steady_clock::now() + ScaledLimit(std::chrono::seconds(10));
        while (WaitForXEvents(fDisplay, giveUp)) {
            XEvent event;
            XNextEvent(fDisplay, &event);
            if (event.type == ClientMessage) return event.xclient;
        }
        return std::nullopt;
    }

private:
    ::Display* fDisplay;
};

class X11RemoteTest : public testing::Test {
protected:
    // The queue has to exist before Make attaches it to a remote. Its callback writes into this
    // fixture, so the destructor must delete it while fCommands is still there.
    X11RemoteTest() {
        fHeard = fInstance->GetMessageDispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                // The desktop-wide keys' commands come from the dispatcher's thread.
                if (m->GetMessageType() != kMsgRemoteCommand) return;
                std::lock_guard lock(fCommandsLock);
                fCommands.push_back(m->GetData(0).AsString());
            },
            true);
    }
    // Teardown runs against the flow of the messages: the remotes stop and lose their observer,
    // then their references go, then the GUI thread finishes what is still posted, and only then
    // is the queue deleted.
    ~X11RemoteTest() override {
        for (const TRef<IRemote>& remote : fRemotes) {
            remote->SetActive(false);
            Supports<IObservable>(remote)->RemoveObserver(fHeard);
        }
        fRemotes.clear();
        RunGuiUntilIdle();
        fInstance->GetMessageDispatcher()->DeleteQueue(fHeard);
    }
    // The second reference kept in fRemotes lets the destructor deactivate the remote even when a
    // test has left early through an ASSERT.
    template <class T> TRef<T> Make() {
        TRef<T> remote = CreateObject<T>(TRef<IInstanceData>(fInstance));
        remote->AddObserver(fHeard);
        fRemotes.emplace_back(remote.Get());
        return remote;
    }
    // Runs the GUI thread until iCount commands came from the X server (real time).
    std::vector<std::string> WaitForCommands(size_t iCount) {
        WaitFor([&] {
            // The GUI work runs before the lock is taken, so a command delivered meanwhile can
            // still be stored.
            RunGuiUntilIdle();
            std::lock_guard lock(fCommandsLock);
            return fCommands.size() >= iCount;
        });
        std::lock_guard lock(fCommandsLock);
        // Returns all that was heard, also when more or fewer than iCount came, and leaves the
        // list empty, so the next wait counts from zero.
        return std::exchange(fCommands, {});
    }
    // xdotool types on the display, as a user at the keyboard.
    static void Type(const std::string& iKeys) {
        // A failed ASSERT leaves only this function; the calling test goes on and fails at its
        // next wait as well.
        ASSERT_EQ(std::system(("xdotool key " + iKeys).c_str()), 0);
    }

    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    std::vector<TRef<IRemote>> fRemotes;
    std::mutex fCommandsLock;
    std::vector<std::string> fCommands;
    TMessageHandle fHeard = 0;
};

TEST_F(X11RemoteTest, DesktopWideKeysRunTheirCommandsAndAKeyHeldElsewhereIsLeftAlone) {
    TOtherClient other;
    const Window root = DefaultRootWindow(other.X());
    const int f6 = XKeysymToKeycode(other.X(), XK_F6);
    // X gives a key with its modifiers to one client at a time. The sync makes sure the server has
    // handled this grab of plain F6 before the remote asks for the same key.
    XGrabKey(other.X(), f6, 0, root, False, GrabModeAsync, GrabModeAsync);
    XSync(other.X(), False);

    TRef<TSystemHotkeyRemote> remote = Make<TSystemHotkeyRemote>();
    TRef<TStringsAdapter> table = TStringsAdapter::CreateEmpty();
    // Rows 0 and 2 share Ctrl+F5, so one key press must run both commands in table order; row 1 is
    // the F6 that the other client holds.
    table->AddObject("NEXT", 0x74 | kShortcutCtrl);
    table->AddObject("TAKEN", 0x75);
    table->AddObject("ALSO NEXT", 0x74 | kShortcutCtrl);
    remote->SetHotkeys(table.Get());
    remote->SetActive(true);
    ASSERT_TRUE(remote->GetActive());
    EXPECT_TRUE(remote->NormalKeys().Registered(0));
    EXPECT_FALSE(remote->NormalKeys().Registered(1));

    // F6 goes first: had the remote got it, TAKEN would stand ahead of NEXT in the list.
    Type("F6 ctrl+F5");
    EXPECT_EQ(WaitForCommands(2), (std::vector<std::string>{"NEXT", "ALSO NEXT"}));
    // Num Lock on changes nothing; after the deactivation the key is free again.
    Type("Num_Lock ctrl+F5 Num_Lock");
    EXPECT_EQ(WaitForCommands(2), (std::vector<std::string>{"NEXT", "ALSO NEXT"}));
    remote->SetActive(false);
    TOtherClient third;
    const int f5 = XKeysymToKeycode(third.X(), XK_F5);
    // If the remote still held Ctrl+F5, this grab would fail silently and no KeyPress would reach
    // the third client below.
    XGrabKey(third.X(), f5, ControlMask, DefaultRootWindow(third.X()), False, GrabModeAsync, GrabModeAsync);
    XSync(third.X(), False);
    Type("ctrl+F5");
    XEvent event;
    EXPECT_TRUE(WaitFor([&] { return XCheckTypedEvent(third.X(), KeyPress, &event); }));
}

TEST_F(X11RemoteTest, TheClientRegistersTakesInputsSetsOutputsAndUnregisters) {
    TOtherClient server;
    // The window is not mapped; the remote has to find it by its title, which the sync puts in
    // place before the activation.
    const Window window =
        XCreateSimpleWindow(server.X(), DefaultRootWindow(server.X()), 0, 0, 10, 10, 0, 0, 0);
    XStoreName(server.X(), window, "Studio Server");
    XSync(server.X(), False);
    const Atom registerAtom = server.AtomOf("STUDIO_REGISTER");
    const Atom unregisterAtom = server.AtomOf("STUDIO_UNREGISTER");
    const Atom outputAtom = server.AtomOf("STUDIO_OUTPUT");

    TRef<TWMClientRemote> remote = Make<TWMClientRemote>();
    remote->SetWindowName("Studio Server");
    remote->SetRegisterMessage("STUDIO_REGISTER");
    remote->SetUnregisterMessage("STUDIO_UNREGISTER");
    remote->SetSetOutputMessage("STUDIO_OUTPUT");
    // A row's key is the two numbers of an input joined by an underscore, and the first may be
    // negative: -3 and 7 make -3_7.
    remote->GetMessages()->SetText("2_5=PLAYER 1-1 START\n-3_7=PLAYER 1-1 STOP\n");
    remote->SetActive(true);
    ASSERT_TRUE(remote->GetActive());

    const std::optional<XClientMessageEvent> registered = server.NextClientMessage();
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->window, window);
    EXPECT_EQ(registered->message_type, registerAtom);
    EXPECT_EQ(registered->format, 32);
    EXPECT_EQ(registered->data.l[1], 1024);
    const auto client = static_cast<Window>(registered->data.l[0]);

    // The server's inputs: the Register message's type, input, value and 1024.
    for (const std::vector<long>& input : {std::vector<long>{2, 5}, {2, 6}, {-3, 7}}) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = registerAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = input[0];
        event.xclient.data.l[1] = input[1];
        event.xclient.data.l[2] = 1024;
        // With an empty event mask X delivers the event to the client that created the window,
        // here the remote.
        XSendEvent(server.X(), client, False, NoEventMask, &event);
    }
    XFlush(server.X());
    // The input 2, 6 has no row in the table, so three messages give two commands.
    EXPECT_EQ(WaitForCommands(2), (std::vector<std::string>{"PLAYER 1-1 START", "PLAYER 1-1 STOP"}));

    remote->SetOutput(4, -1);
    const std::optional<XClientMessageEvent> output = server.NextClientMessage();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->message_type, outputAtom);
    // Format 32 carries 32-bit values in longs; the cast yields -1 whether or not the upper half
    // was sign-extended.
    EXPECT_EQ(static_cast<int32_t>(output->data.l[0]), 4);
    EXPECT_EQ(static_cast<int32_t>(output->data.l[1]), -1);

    remote->SetActive(false);
    const std::optional<XClientMessageEvent> unregistered = server.NextClientMessage();
    ASSERT_TRUE(unregistered);
    EXPECT_EQ(unregistered->message_type, unregisterAtom);
    EXPECT_EQ(static_cast<Window>(unregistered->data.l[0]), client);
    // Register carries 1024 in this place, Unregister 0.
    EXPECT_EQ(unregistered->data.l[1], 0);

    // Without a window of that title the activation fails.
    remote->SetWindowName("No Such Window");
    remote->SetActive(true);
    EXPECT_FALSE(remote->GetActive());
}

} // namespace
} // namespace korvandi::test
