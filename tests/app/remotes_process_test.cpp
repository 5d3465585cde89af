// The program's remotes against real peers, in the korvandi binary a station
// runs: MIDI notes from another client of a JACK server, desktop-wide hot keys
// typed on an X server (Xvfb, XTest through xdotool), a partner program's
// window messages, and a SAS console on a serial line (a pty). The commands
// the remotes run are SYSTEMLOG commands, read back from the system log file.
// The waits are on real time: the peers are real.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sound/wave_writer.h"
#include "core/base/http_client_settings.h"
#include "platform/platform.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/playback_engine.h"
#include "remote/consoles/sas_protocol.h"
#include "remote/rest/rest_server.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/headless_engine.h"
#include "support/jack_midi_source.h"
#include "support/jack_server.h"
#include "support/message_catalogue.h"
#include "support/program_process.h"
#include "support/pty_pair.h"
#include "support/real_time_wait.h"
#include "support/temp_folder.h"
#include "support/xvfb.h"
// Last: Xlib's macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include "support/x_windows.h"

namespace korvandi {
namespace {

using namespace korvandi::test;
using namespace std::chrono_literals;

// A data folder with the null output, a REST remote (Remote0) to hand the
// program commands, the system log in a file, and the remotes a test adds.
class TRemoteStation : public TProgramStation {
public:
    explicit TRemoteStation(const std::string& iRemotes, const std::string& iSerial = {})
        : TProgramStation(iRemotes) {
        if (!iSerial.empty()) fFolder.WriteFile("data/config/serial.ini", iSerial);
    }
    // A desktop whose first playlist holds a tone of a minute, for player 1-1.
    std::string ToneDesktop() const {
        const std::string desktop = fFolder.Path() + "show.kvd";
        const std::string tone = fFolder.Path() + "tone.wav";
        SaveHeadlessDesktop(desktop, [&](THeadlessInstance& iMaker, TPlaybackEngine& iEngine) {
            TRef<IPlaybackControl> control = iEngine.GetPlaybackControl(0);
            TUpdateBracket bracket(*control);
            TWaveWriter writer(tone, TAudioFormat{44100, 2}, TWaveSampleFormat::Int16);
            std::vector<float> samples(static_cast<size_t>(44100 * 2 * 60), 0.25f);
            writer.Write(samples.data(), static_cast<int>(samples.size() / 2));
            writer.Close();
            TRef<IFilePlaylistItem> item = iMaker.GetFactory()->CreateFilePlaylistItem(tone, {});
            item->SetDuration(60);
            control->Add(item);
        });
        return desktop;
    }
    // The texts of the SYSTEMLOG commands that begin with iPrefix, in order.
    std::vector<std::string> Logged(const std::string& iPrefix) const {
        std::vector<std::string> found;
        std::istringstream lines(Log());
        for (std::string line; std::getline(lines, line);)
            if (const size_t at = line.find(iPrefix); at != std::string::npos) {
                // The log's lines end in CR LF.
                if (line.ends_with('\r')) line.pop_back();
                found.push_back(line.substr(at));
            }
        return found;
    }
    bool WaitForLogged(const std::string& iPrefix, size_t iCount, std::chrono::seconds iLimit = 20s) const {
        return WaitForFile(
            LogFile(), [&] { return Logged(iPrefix).size() >= iCount; }, iLimit);
    }
};

// The program on the station, on an X display or the offscreen platform.
class TRemoteProgram : public TProgramProcess {
public:
    TRemoteProgram(const TRemoteStation& iStation, const std::string& iDisplay, const std::string& iDesktop = {})
        : TProgramProcess(iStation.Start(iDisplay, iDesktop.empty() ? std::vector<std::string>{}
                                                                    : std::vector<std::string>{"-o", iDesktop})) {}
    // SIGTERM ends the program through its whole shutdown; true when it exited normally.
    bool Stop() {
        Signal(SIGTERM);
        return WaitForExit() == 0;
    }
};

// --- MIDI through a JACK server ------------------------------------------------------

// At the rates studios run their servers.
class RemotesProcessMidi : public testing::TestWithParam<int> {};

TEST_P(RemotesProcessMidi, NotesThroughJackRunTheirCommandsInOrder) {
    TJackServer server(2, 256, GetParam());
    ASSERT_TRUE(server.Ready());
    // The console's MIDI output: a port of another JACK client.
    TJackMidiSource console("Console", "keys");
    const std::string remote = "[Remote1]\nType=MIDI\nPortName=Console:keys\n"
                               "Message0=00903C40\nAction0=SYSTEMLOG midi = $DATA2\n"
                               "Message1=00903CC0\nAction1=SYSTEMLOG midi > $DATA2\n"
                               "Message2=0090BC40\nAction2=SYSTEMLOG midi < $DATA2\n"
                               "Message3=00913D80\nAction3=SYSTEMLOG burst $DATA2\n";
    TRemoteStation station(remote);
    TRemoteProgram program(station, {});
    ASSERT_TRUE(program.WaitForRemote());
    const auto note = [&](int iStatus, int iNote, int iVelocity) {
        ASSERT_TRUE(console.Send(static_cast<uint8_t>(iStatus), static_cast<uint8_t>(iNote),
                                 static_cast<uint8_t>(iVelocity)));
    };
    // The program's connection to the port takes effect in one of JACK's
    // next cycles: the first note goes again until one arrives.
    bool connected = false;
    for (int attempt = 0; attempt < 20 && !connected; ++attempt) {
        note(0x90, 0x3C, 0x40);
        connected = station.WaitForLogged("midi = 64", 1, 1s);
    }
    ASSERT_TRUE(connected) << station.Log();
    note(0x90, 0x3C, 100);
    note(0x90, 0x3C, 10);
    note(0x90, 0x3C, 0x40);
    note(0x91, 0x3C, 0x40); // another channel
    ASSERT_TRUE(station.WaitForLogged("midi ", 4));
    const std::vector<std::string> first = station.Logged("midi ");
    EXPECT_EQ(std::vector<std::string>(first.begin() + static_cast<long>(first.size()) - 3, first.end()),
              (std::vector<std::string>{"midi > 100", "midi < 10", "midi = 64"}));

    // A burst of a thousand notes: a thousand commands, in order.
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
        const int velocity = 1 + i % 127;
        note(0x91, 0x3D, velocity);
        expected.push_back("burst " + std::to_string(velocity));
    }
    ASSERT_TRUE(station.WaitForLogged("burst ", 1000, 60s)) << station.Log().substr(station.Log().size() > 3000 ? station.Log().size() - 3000 : 0);
    EXPECT_EQ(station.Logged("burst "), expected);
    EXPECT_TRUE(program.Running());
    EXPECT_TRUE(program.Stop());
}

INSTANTIATE_TEST_SUITE_P(Rates, RemotesProcessMidi, testing::Values(48000, 44100));

// --- The desktop: hot keys and a partner program's window messages ---------------------

// Another program on the display, on a connection of its own.
class TDesktopClient {
public:
    explicit TDesktopClient(const std::string& iDisplay) : fDisplay(XOpenDisplay(iDisplay.c_str())) {
        if (!fDisplay) throw std::runtime_error("no X display");
    }
    ~TDesktopClient() { XCloseDisplay(fDisplay); }
    ::Display* X() const { return fDisplay; }
    // Whether the grab of ctrl+shift+F9 (with Num Lock) is refused: another client holds it.
    bool GrabRefused(unsigned iModifiers) {
        static bool refused;
        refused = false;
        const auto previous = XSetErrorHandler([](::Display*, XErrorEvent* e) {
            if (e->error_code == BadAccess) refused = true;
            return 0;
        });
        XGrabKey(fDisplay, XKeysymToKeycode(fDisplay, XK_F9), iModifiers, DefaultRootWindow(fDisplay), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(fDisplay, False);
        XUngrabKey(fDisplay, XKeysymToKeycode(fDisplay, XK_F9), iModifiers, DefaultRootWindow(fDisplay));
        XSync(fDisplay, False);
        XSetErrorHandler(previous);
        return refused;
    }
    // The next client message to this client's windows, within iLimit:
    // woken by what comes on the connection to the server.
    std::optional<XClientMessageEvent> NextClientMessage(std::chrono::seconds iLimit = 20s) {
        for (const auto giveUp = std::chrono::steady_clock::now() + ScaledLimit(iLimit); WaitForXEvents(fDisplay, giveUp);) {
            XEvent event;
            XNextEvent(fDisplay, &event);
            if (event.type == ClientMessage) return event.xclient;
        }
        return std::nullopt;
    }

private:
    ::Display* fDisplay;
};

TEST(RemotesProcess, DesktopWideKeysAndThePartnersMessagesWorkForTheProgramsWholeRun) {
    TXvfb x;
    TDesktopClient partner(x.Display());
    const Window window = XCreateSimpleWindow(partner.X(), DefaultRootWindow(partner.X()), 0, 0, 10, 10, 0, 0, 0);
    XStoreName(partner.X(), window, "Studio Partner");
    XSync(partner.X(), False);
    const Atom registerAtom = XInternAtom(partner.X(), "STUDIO_REGISTER", False);
    const Atom unregisterAtom = XInternAtom(partner.X(), "STUDIO_UNREGISTER", False);

    TRemoteStation station("[Remote1]\nType=SystemHotkeys\nKey0=24696\nAction0=SYSTEMLOG hot key pressed\n"
                           "[Remote2]\nType=WMClient\nWindowName=Studio Partner\nRegisterMessage=STUDIO_REGISTER\n"
                           "UnregisterMessage=STUDIO_UNREGISTER\nSetOutputMessage=STUDIO_OUTPUT\n"
                           "Input2_5=SYSTEMLOG partner input\n");
    TRemoteProgram program(station, x.Display());
    ASSERT_TRUE(program.WaitForRemote());
    const std::optional<XClientMessageEvent> registered = partner.NextClientMessage();
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->message_type, registerAtom);
    const auto client = static_cast<Window>(registered->data.l[0]);

    // Once the main window is up: the key is the program's, also with Num
    // Lock on, and it runs the command.
    TDesktopClient other(x.Display());
    TXWindows windows(x.Display());
    ASSERT_TRUE(windows.WaitForWindowWhere([](const std::string& iTitle) { return iTitle.starts_with("Korvandi"); }, 60));
    EXPECT_TRUE(other.GrabRefused(ShiftMask | ControlMask));
    EXPECT_TRUE(other.GrabRefused(ShiftMask | ControlMask | Mod2Mask));
    const TScopedEnv display("DISPLAY", x.Display().c_str());
    ASSERT_EQ(std::system("xdotool key ctrl+shift+F9"), 0);
    ASSERT_EQ(std::system("xdotool key Num_Lock ctrl+shift+F9 Num_Lock"), 0);
    EXPECT_TRUE(station.WaitForLogged("hot key pressed", 2)) << station.Log();

    // The partner's input runs its command.
    XEvent input{};
    input.xclient.type = ClientMessage;
    input.xclient.window = client;
    input.xclient.message_type = registerAtom;
    input.xclient.format = 32;
    input.xclient.data.l[0] = 2;
    input.xclient.data.l[1] = 5;
    input.xclient.data.l[2] = 1024;
    XSendEvent(partner.X(), client, False, NoEventMask, &input);
    XFlush(partner.X());
    EXPECT_TRUE(station.WaitForLogged("partner input", 1)) << station.Log();

    // The program's end tells the partner, and leaves no activation error.
    ASSERT_TRUE(program.Stop());
    const std::optional<XClientMessageEvent> unregistered = partner.NextClientMessage();
    ASSERT_TRUE(unregistered);
    EXPECT_EQ(unregistered->message_type, unregisterAtom);
    EXPECT_EQ(static_cast<Window>(unregistered->data.l[0]), client);
    EXPECT_EQ(station.Log().find("(de-)activating"), std::string::npos) << station.Log();
}

// --- A SAS console on a serial line --------------------------------------------------------

std::string SASFrame(uint8_t iCommand, const std::string& iData = {}) {
    return sas::BuildFrame(iCommand, iData);
}

// What the console reads until iExpected came or iLimit passed. Until the
// program opens the line, its other end hangs up at once: then the wait is
// for the line's next opening (inotify), watched from before the first read.
std::string ConsoleReads(TPtyPair& iLine, const std::string& iExpected,
                         std::chrono::milliseconds iLimit = 20000ms) {
    const int opened = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (opened < 0 || inotify_add_watch(opened, iLine.Path().c_str(), IN_OPEN) < 0) {
        ADD_FAILURE() << "cannot watch " << iLine.Path() << ": " << strerror(errno);
        if (opened >= 0) ::close(opened);
        return {};
    }
    std::string got;
    for (auto giveUp = std::chrono::steady_clock::now() + ScaledLimit(iLimit); got.find(iExpected) == std::string::npos;) {
        const auto left = [&] {
            return static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now()).count());
        };
        pollfd ready{iLine.Primary(), POLLIN, 0};
        if (left() <= 0 || ::poll(&ready, 1, left()) <= 0) break;
        char buffer[256];
        const ssize_t n = (ready.revents & POLLIN) != 0 ? ::read(iLine.Primary(), buffer, sizeof buffer) : -1;
        if (n > 0) {
            got.append(buffer, static_cast<size_t>(n));
            continue;
        }
        pollfd open{opened, POLLIN, 0};
        if (left() <= 0 || ::poll(&open, 1, left()) <= 0) break;
        char events[4096];
        while (::read(opened, events, sizeof events) > 0) {
        }
    }
    ::close(opened);
    return got;
}

TEST(RemotesProcess, TheConsolesPrelistenAndThePlayersPFLFollowEachOtherAfterANormalStart) {
    TPtyPair line;
    TRemoteStation station("[Remote1]\nType=SerialSAS\nPort=COM7\nPlayer_0_0_SourceName=MIC1\nPlayer_0_0_GPI=1\n",
                           "[COM7]\nDevice=" + line.Path() + "\n");
    TRemoteProgram program(station, {}, station.ToneDesktop());
    // At activation: reset, then the bound source selected.
    const std::string selection = SASFrame(sas::SAS_SELECT_SOURCE, sas::PaddedSourceName("MIC1"));
    const std::string start = ConsoleReads(line, selection);
    ASSERT_NE(start.find(SASFrame(sas::SAS_RESET) + selection), std::string::npos);
    ASSERT_TRUE(line.Write(SASFrame(sas::SAS_SOURCE_SELECTED, sas::PaddedSourceName("MIC1") + '\x03')));
    EXPECT_NE(ConsoleReads(line, SASFrame(sas::SAS_GET_FADER_INPUT_GAIN, "\x03")).find('\x06'), std::string::npos);
    ASSERT_TRUE(program.WaitForRemote());

    // The player's PFL goes to the console, once the window has made the engine.
    const std::string on = SASFrame(sas::SAS_SET_PRELISTEN1_ON, "\x03");
    const std::string off = SASFrame(sas::SAS_SET_PRELISTEN1_OFF, "\x03");
    bool followed = false;
    for (int attempt = 0; attempt < 30 && !followed; ++attempt) {
        program.Execute("PLAYER 1-1 PFL OFF");
        program.Execute("PLAYER 1-1 PFL ON");
        followed = ConsoleReads(line, on, 1000ms).find(on) != std::string::npos;
    }
    ASSERT_TRUE(followed) << station.Log();
    // The console switches prelisten off: ACK, the player follows, and the change comes back.
    ASSERT_TRUE(line.Write(SASFrame(sas::SAS_SET_PRELISTEN1_OFF, "\x03")));
    const std::string answer = ConsoleReads(line, off);
    EXPECT_EQ(answer.substr(0, 1), "\x06");
    EXPECT_NE(answer.find(off), std::string::npos);
    EXPECT_TRUE(program.Stop());
}

} // namespace
} // namespace korvandi
