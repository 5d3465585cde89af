// The on-air program as its own process, the korvandi binary a station runs:
// it ends, through its whole shutdown, whenever a close goes on, whether the
// user answered its questions on an X server (Xvfb) or a service manager
// stopped it with SIGTERM. The waits are on real time: the program is a real
// process playing on its null output at the speed of the clock.

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/printf.h>

#include "audio/sound/wave_writer.h"
#include "core/base/http_client_settings.h"
#include "core/config/ini_file_configuration.h"
#include "gui/password_form.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/gui/single_instance.h"
#include "playout/playback_engine.h"
#include "remote/rest/rest_server.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/headless_engine.h"
#include "support/jack_server.h"
#include "support/message_catalogue.h"
#include "support/program_process.h"
#include "support/real_time_wait.h"
#include "support/silent_listener.h"
#include "support/temp_folder.h"
#include "support/test_signal.h"
#include "support/xvfb.h"
// Last: Xlib's macros.
#include "support/x_windows.h"

namespace korvandi {
namespace {

using namespace korvandi::test;
using namespace std::chrono_literals;

// A station's data folder with a desktop of two tones, of 1 and 60 seconds.
class TStation : public TProgramStation {
public:
    TStation() {
        SaveHeadlessDesktop(Desktop(), [&](THeadlessInstance& iMaker, TPlaybackEngine& iEngine) {
            TRef<IPlaybackControl> control = iEngine.GetPlaybackControl(0);
            TUpdateBracket bracket(*control);
            for (const auto& [file, seconds] : {std::pair{FirstItem(), 1}, {SecondItem(), 60}}) {
                TWaveWriter writer(file, TAudioFormat{44100, 2}, TWaveSampleFormat::Int16);
                std::vector<float> samples(static_cast<size_t>(44100 * 2 * seconds), 0.25f);
                writer.Write(samples.data(), static_cast<int>(samples.size() / 2));
                writer.Close();
                TRef<IFilePlaylistItem> item = iMaker.GetFactory()->CreateFilePlaylistItem(file, {});
                item->SetDuration(seconds);
                control->Add(item);
            }
        });
    }

    std::string Desktop() const { return fFolder.Path() + "show.kvd"; }
    // The files of the items, as the play log names them.
    std::string FirstItem() const { return fFolder.Path() + "A.wav"; }
    std::string SecondItem() const { return fFolder.Path() + "B.wav"; }
    // The main window's caption for the desktop.
    std::string Caption() const { return "Korvandi - " + Desktop(); }
    // The file of the program's single-instance socket in the runtime folder.
    std::string SocketFile() const { return RuntimeFolder() + InstanceServerName(DataFolder()); }

    void WriteConfig(const std::function<void(IConfiguration&)>& iWrite) const {
        const TRef<TIniFileConfiguration> config = MakeRef<TIniFileConfiguration>(ConfigFolder());
        iWrite(*config);
        config->Flush();
    }
};

// The program running on the station, on a display or on the offscreen platform.
class TOnAirProcess : public TProgramProcess {
public:
    TOnAirProcess(const TStation& iStation, const std::string& iDisplay)
        : TProgramProcess(iStation.Start(iDisplay, {"-o", iStation.Desktop()})) {}

    // Automation plays the desktop; true once the log says the second item
    // started: a player plays, and the first item's end changed the desktop.
    // The remote answers before the window has opened the desktop, so the
    // commands go again (every 2 s the log brings no start) until the first item starts.
    bool Play(const TStation& iStation) {
        const auto logged = [&](const std::string& iFile) {
            return [&iStation, iFile] {
                return ReadWholeFile(iStation.LogFile()).find("Start: " + iFile) != std::string::npos;
            };
        };
        bool first = false;
        for (int attempt = 0; attempt < 30 && !first; ++attempt) {
            Execute("AUTOMATION 1 ON");
            Execute("AUTOMATION 1 PLAY");
            first = WaitForFile(iStation.LogFile(), logged(iStation.FirstItem()), 2s);
        }
        return first && WaitForFile(iStation.LogFile(), logged(iStation.SecondItem()), 60s);
    }
};

// What the whole shutdown leaves: the main window's position written (on a
// first start the default size, under the maximised window), the socket gone.
void ExpectOrderlyEnd(const TStation& iStation) {
    const TRef<TIniFileConfiguration> config = MakeRef<TIniFileConfiguration>(iStation.ConfigFolder());
    EXPECT_EQ(config->ReadInteger("position", "MainWindow", "Width", 0), 992);
    EXPECT_EQ(config->ReadInteger("position", "MainWindow", "Height", 0), 681);
    EXPECT_FALSE(std::filesystem::exists(iStation.SocketFile()));
}

// The peak resident memory of a process in kB (VmHWM), or -1.
long PeakMemoryKB(pid_t iPid) {
    const std::string status = ReadWholeFile("/proc/" + std::to_string(iPid) + "/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// What the program on air holds at most while a script takes its whole memory
// bound: the script's gibibyte and the program's own memory. AddressSanitizer
// adds its shadow (an eighth of each byte in use) and the freed blocks it holds
// back before reuse (256 MiB); ThreadSanitizer its shadow (twice each byte
// touched) and its heap metadata (half of each heap byte).
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakMemoryKB = (1536L << 10) * 9 / 8 + (256L << 10);
#elif defined(__SANITIZE_THREAD__)
constexpr long kPeakMemoryKB = (1536L << 10) * 4;
#else
constexpr long kPeakMemoryKB = 1536L << 10;
#endif

// A script that doubles a text forty times fails at its memory bound (1 GiB
// by default) with its own "Out of memory", while the program plays on,
// answers its remote and ends normally.
TEST(OnAirProcess, AScriptThatTakesAllMemoryFailsAloneAndTheProgramPlaysOn) {
    TStation station;
    TOnAirProcess program(station, "");
    ASSERT_TRUE(program.WaitForRemote());
    ASSERT_TRUE(program.Play(station));
    const std::string script = station.DataFolder() + "doubling.kvs";
    std::ofstream(script) << "var s: string; i: Integer;\nbegin\n  s := 'x';\n  for i := 1 to 40 do\n    s := s + s;\nend.";
    program.Execute("RUNSCRIPT " + script);
    const std::string error = "Error running script " + script + ": Runtime error: (5,5) Out of memory";
    ASSERT_TRUE(WaitForFile(
        station.LogFile(), [&] { return ReadWholeFile(station.LogFile()).find(error) != std::string::npos; },
        60s))
        << ReadWholeFile(station.LogFile());
    EXPECT_TRUE(program.Answers());
    const long peak = PeakMemoryKB(program.Pid());
    EXPECT_GT(peak, 0);
    // The script's gibibyte and the program's own memory, no more.
    EXPECT_LT(peak, kPeakMemoryKB) << "kB at the peak";
    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitForExit(), 0);
}

// A script that never ends is stopped at the time bound of scripting.ini
// (here 1 s) with an error that names it, and the RUNSCRIPT after it runs:
// the file it writes appears.
TEST(OnAirProcess, AScriptThatNeverEndsStopsAtItsTimeBoundAndTheNextOneRuns) {
    TStation station;
    station.WriteConfig([](IConfiguration& iConfig) { iConfig.WriteInteger("scripting", "Scripts", "MaxRunSeconds", 1); });
    TOnAirProcess program(station, "");
    ASSERT_TRUE(program.WaitForRemote());
    const std::string endless = station.DataFolder() + "endless.kvs";
    const std::string writer = station.DataFolder() + "writer.kvs";
    const std::string written = station.DataFolder() + "written.txt";
    std::ofstream(endless) << "var i: Integer;\nbegin\n  while True do\n    i := i + 1;\nend.";
    std::ofstream(writer) << "var l: TStringList;\nbegin\n  l := TStringList.Create;\n  l.Add('after');\n  l.SaveToFile('" << written
                          << "');\nend.";
    program.Execute("RUNSCRIPT " + endless + ";RUNSCRIPT " + writer);
    ASSERT_TRUE(WaitForFile(written, [&] { return std::filesystem::exists(written); }, 60s))
        << ReadWholeFile(station.LogFile());
    EXPECT_NE(ReadWholeFile(station.LogFile())
                  .find("Error running script " + endless + ": Runtime error: (3,3) Time limit reached: the script ran longer than 1 s"),
              std::string::npos)
        << ReadWholeFile(station.LogFile());
    EXPECT_TRUE(program.Answers());
    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitForExit(), 0);
}

// The milliseconds since iStart.
long long MillisecondsSince(std::chrono::steady_clock::time_point iStart) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - iStart).count();
}

// A script asleep in Sleep wakes for the end of its run: at its time bound
// (here 2 s, for a sleep of 30 s), after which the next RUNSCRIPT runs, and
// for a SIGTERM, which then ends the program in its usual time (measured
// against the same program without a script), however long the sleep.
TEST(OnAirProcess, ASleepingScriptEndsAtItsTimeBoundAndForASigterm) {
    TStation station;
    station.WriteConfig([](IConfiguration& iConfig) { iConfig.WriteInteger("scripting", "Scripts", "MaxRunSeconds", 2); });
    const std::string sleeper = station.DataFolder() + "sleeper.kvs";
    const std::string writer = station.DataFolder() + "writer.kvs";
    const std::string written = station.DataFolder() + "written.txt";
    std::ofstream(sleeper) << "begin\n  Sleep(30000);\nend.";
    std::ofstream(writer) << "var l: TStringList;\nbegin\n  l := TStringList.Create;\n  l.Add('after');\n  l.SaveToFile('" << written
                          << "');\nend.";
    long long bound = 0;
    {
        TOnAirProcess program(station, "");
        ASSERT_TRUE(program.WaitForRemote());
        const auto sent = std::chrono::steady_clock::now();
        program.Execute("RUNSCRIPT " + sleeper + ";RUNSCRIPT " + writer);
        ASSERT_TRUE(WaitForFile(written, [&] { return std::filesystem::exists(written); }, 60s))
            << ReadWholeFile(station.LogFile());
        bound = MillisecondsSince(sent);
        EXPECT_NE(ReadWholeFile(station.LogFile())
                      .find("Error running script " + sleeper + ": Runtime error: (2,3) Time limit reached: the script ran longer than 2 s"),
                  std::string::npos)
            << ReadWholeFile(station.LogFile());
        program.Signal(SIGTERM);
        ASSERT_EQ(program.WaitForExit(), 0);
    }
    // The ten minutes of a sleep, and the time bound's default of as much.
    station.WriteConfig([](IConfiguration& iConfig) { iConfig.WriteInteger("scripting", "Scripts", "MaxRunSeconds", 600); });
    const std::string asleep = station.DataFolder() + "asleep.txt";
    std::ofstream(sleeper) << "var l: TStringList;\nbegin\n  l := TStringList.Create;\n  l.SaveToFile('" << asleep
                           << "');\n  Sleep(600000);\nend.";
    // The time from SIGTERM to the program's end, with the script asleep or without one.
    const auto stop = [&](bool iScript) -> long long {
        TOnAirProcess program(station, "");
        if (!program.WaitForRemote()) return -1;
        if (iScript) {
            program.Execute("RUNSCRIPT " + sleeper);
            if (!WaitForFile(asleep, [&] { return std::filesystem::exists(asleep); }, 60s)) return -2;
        }
        const auto signalled = std::chrono::steady_clock::now();
        program.Signal(SIGTERM);
        if (program.WaitForExit(60s) != 0) return -3;
        return MillisecondsSince(signalled);
    };
    const long long usual = stop(false);
    const long long sleeping = stop(true);
    ASSERT_GE(usual, 0);
    ASSERT_GE(sleeping, 0);
    std::cout << "time bound of 2 s over a sleep of 30 s: next script after " << bound << " ms; SIGTERM: " << usual
              << " ms without a script, " << sleeping << " ms with a script asleep\n";
    // Before, the sleep ran its 30 s, and a SIGTERM waited 10 s for it.
    EXPECT_LT(bound, 2000 + 3000);
    EXPECT_LT(sleeping, usual + 3000);
}

// RUNSCRIPT runs a script whose "else if" chain has 10,000 branches: it
// picks the right one. A script nested deeper than the bound is refused with
// "Nesting too deep", logged with its name, and the program runs on.
TEST(OnAirProcess, AnElseIfChainOf10000BranchesRunsAndDeepNestingIsRefused) {
    TStation station;
    const std::string chain = station.DataFolder() + "chain.kvs";
    const std::string nested = station.DataFolder() + "nested.kvs";
    const std::string written = station.DataFolder() + "picked.txt";
    {
        std::ofstream text(chain);
        text << "function Pick(n: Integer): string;\nbegin\n";
        for (int i = 0; i < 10000; ++i)
            text << (i ? "  else " : "  ") << "if n = " << i << " then\n    Result := 'b" << i << "'\n";
        text << "  else\n    Result := 'none';\nend;\nvar l: TStringList;\nbegin\n  l := TStringList.Create;\n"
             << "  l.Add(Pick(9998) + ' ' + Pick(0) + ' ' + Pick(10000));\n  l.SaveToFile('" << written << "');\nend.";
    }
    {
        std::ofstream text(nested);
        text << "begin\n";
        for (int i = 0; i < 600; ++i)
            text << "if True then ";
        text << ";\nend.";
    }
    TOnAirProcess program(station, "");
    ASSERT_TRUE(program.WaitForRemote());
    program.Execute("RUNSCRIPT " + nested + ";RUNSCRIPT " + chain);
    // The file is there before its line is: the line ends it.
    ASSERT_TRUE(WaitForFile(written, [&] { return ReadWholeFile(written).find('\n') != std::string::npos; }, 120s))
        << ReadWholeFile(station.LogFile());
    EXPECT_NE(ReadWholeFile(written).find("b9998 b0 none"), std::string::npos) << ReadWholeFile(written);
    const std::string log = ReadWholeFile(station.LogFile());
    const size_t refused = log.find("Error running script " + nested + ": ");
    ASSERT_NE(refused, std::string::npos) << log;
    EXPECT_NE(log.find("Nesting too deep", refused), std::string::npos) << log;
    EXPECT_EQ(log.find("Error running script " + chain), std::string::npos) << log;
    EXPECT_TRUE(program.Answers());
    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitForExit(), 0);
}

// Each close goes through the questions a user answers with the keyboard:
// the program ends, and only a Yes to saving writes the desktop.
TEST(OnAirProcess, EndsThroughTheWholeShutdownWhenTheUserLetsTheCloseGoOn) {
    TXvfb x;
    TXWindows windows(x.Display());
    struct TCase {
        const char* Name;
        bool Play;
        const char* Password;
        // The windows that come up in turn (by title; "" for the desktop's
        // question, captioned with the application title) and the keys for each.
        std::vector<std::pair<std::string, std::vector<KeySym>>> Answers;
        bool Saved;
    };
    const TCase cases[] = {
        {"playing: Yes, save: No", true, nullptr,
         {{"Confirmation", {XK_Tab, XK_space}}, {"Korvandi", {XK_Tab, XK_space}}}, false},
        {"playing: Yes, save: Yes", true, nullptr,
         {{"Confirmation", {XK_Tab, XK_space}}, {"Korvandi", {XK_space}}}, true},
        {"the shutdown password", false, "s3",
         {{kEnterPasswordCaption, {XK_s, XK_3, XK_Return}}}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStation station;
        if (c.Password)
            station.WriteConfig([&](IConfiguration& iConfig) {
                iConfig.WritePassword(kPasswordsCategory, kPasswordsSection, kShutdownPasswordKey, c.Password);
            });
        const std::string desktop = ReadWholeFile(station.Desktop());
        TOnAirProcess program(station, x.Display());
        ASSERT_TRUE(program.WaitForRemote());
        if (c.Play) {
            ASSERT_TRUE(program.Play(station));
        }
        const std::optional<Window> main = windows.WaitForWindow(station.Caption());
        ASSERT_TRUE(main);
        EXPECT_TRUE(std::filesystem::exists(station.SocketFile()));
        windows.RequestClose(*main);
        for (const auto& [title, keys] : c.Answers) {
            const std::optional<Window> question = windows.WaitForWindow(title);
            ASSERT_TRUE(question) << title;
            windows.TypeKeys(*question, keys);
        }
        ASSERT_EQ(program.WaitForExit(), 0);
        ExpectOrderlyEnd(station);
        EXPECT_EQ(ReadWholeFile(station.Desktop()) != desktop, c.Saved);
    }
}

// A service manager's stop (SIGTERM) and Ctrl+C (SIGINT) while a player
// plays: the program ends at once through the whole shutdown, asks nothing
// and does not save the changed desktop.
TEST(OnAirProcess, SigtermAndSigintRunTheShutdownWithoutQuestions) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        TStation station;
        const std::string desktop = ReadWholeFile(station.Desktop());
        TOnAirProcess program(station, "");
        ASSERT_TRUE(program.WaitForRemote());
        ASSERT_TRUE(program.Play(station));
        EXPECT_TRUE(std::filesystem::exists(station.SocketFile()));
        program.Signal(signal);
        ASSERT_EQ(program.WaitForExit(), 0);
        ExpectOrderlyEnd(station);
        EXPECT_EQ(ReadWholeFile(station.Desktop()), desktop);
    }
}

// Two listeners of the on-air program cannot have their address: another
// program holds the port of a second REST remote, and a folder lies where the
// single-instance socket goes. Neither ends the station: both are errors of
// the start, shown in the error box once the window is up, and the program
// runs on, its first remote answering, until it is stopped.
TEST(OnAirProcess, ListenersThatCannotListenAreErrorsOfTheStartAndTheProgramRunsOn) {
    TXvfb x;
    TXWindows windows(x.Display());
    const TSilentListener holder;
    const TProgramStation station("[Remote1]\nType=REST\nPort=" + std::to_string(holder.Port()) + "\n");
    const std::string socketFile = station.RuntimeFolder() + InstanceServerName(station.DataFolder());
    std::filesystem::create_directory(socketFile);
    TProgramProcess program(station.Start(x.Display()));
    ASSERT_TRUE(windows.WaitForWindow("Error")) << ReadWholeFile(station.LogFile());
    ASSERT_TRUE(program.WaitForRemote());

    const std::string refused =
        "Could not bind socket to port " + std::to_string(holder.Port()) + ": " + std::strerror(EADDRINUSE);
    // The socket's line up to the system's reason.
    std::string unheard = fmt::sprintf(kInstanceServerFailedText, socketFile, "");
    unheard.pop_back();
    const auto logged = [&] {
        const std::string log = ReadWholeFile(station.LogFile());
        return log.find(refused) != std::string::npos && log.find(unheard) != std::string::npos;
    };
    EXPECT_TRUE(WaitForFile(station.LogFile(), logged, 30s)) << ReadWholeFile(station.LogFile());
    // The folder in the way is left alone.
    EXPECT_TRUE(std::filesystem::is_directory(socketFile));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);
}

// RUNSCRIPT runs its script on the scripting module's thread; what the script
// asks of the engine that reaches the windows (the browsers a desktop holds)
// runs on the GUI thread while the script waits. A desktop saved, loaded,
// cleared and loaded again leaves the program on air with every line logged;
// a desktop that cannot be read is the script's error.
TEST(OnAirProcess, ScriptsLoadAndSaveDesktopsFromTheirOwnThread) {
    TXvfb x;
    TXWindows windows(x.Display());
    TStation station;
    TTempFolder scripts;
    const std::string saved = scripts.Path() + "saved.kvd";
    scripts.WriteFile("desktop.kvs",
                      "begin\n"
                      "  Engine.SaveDesktopAs('" +
                          saved +
                          "');\n"
                          "  Engine.LoadDesktop('" +
                          saved +
                          "');\n"
                          "  Engine.NewDesktop;\n"
                          "  SystemLog('desktop cleared: ' + Engine.GetDesktopFilename);\n"
                          "  Engine.LoadFromXML(Engine.SaveAsXML(Factory.CreateXMLDocument, False));\n"
                          "  Engine.LoadDesktop('" +
                          saved +
                          "');\n"
                          "  SystemLog('desktop loaded: ' + Engine.GetDesktopFilename);\n"
                          "  Engine.LoadDesktop('" +
                          scripts.Path() +
                          "missing.kvd');\n"
                          "  SystemLog('not reached');\n"
                          "end.\n");
    TOnAirProcess program(station, x.Display());
    ASSERT_TRUE(program.WaitForRemote());
    ASSERT_TRUE(windows.WaitForWindow(station.Caption()));
    program.Execute("RUNSCRIPT " + scripts.Path() + "desktop.kvs");
    const auto logged = [&](const std::string& iText) {
        return ReadWholeFile(station.LogFile()).find(iText) != std::string::npos;
    };
    WaitForFile(
        station.LogFile(), [&] { return logged("missing.kvd"); }, 60s);
    const std::string log = ReadWholeFile(station.LogFile());
    EXPECT_NE(log.find("desktop cleared:"), std::string::npos) << log;
    EXPECT_EQ(log.find("desktop cleared: /"), std::string::npos) << log;
    EXPECT_NE(log.find("desktop loaded: " + saved), std::string::npos) << log;
    EXPECT_NE(log.find("Error opening " + scripts.Path() + "missing.kvd"), std::string::npos) << log;
    EXPECT_EQ(log.find("not reached"), std::string::npos);
    EXPECT_NE(ReadWholeFile(saved).find("<Browsers"), std::string::npos);
    // Still on air: the remote answers and the program ends as it should.
    ASSERT_TRUE(program.WaitForRemote());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);
}

// A setting that names a named pipe nobody writes, here the library of an
// iTunes database connection that the program connects while it starts,
// does not hold the start: the program comes up (the REST remote answers
// and automation plays the desktop) and logs why the connection failed.
TEST(OnAirProcess, AnITunesLibraryThatIsANamedPipeDoesNotHoldTheStart) {
    TStation station;
    const std::string pipe = station.DataFolder() + "iTunes Music Library.xml";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    station.WriteConfig([&](IConfiguration& iConfig) {
        iConfig.WriteString("database", "Database0", "Type", "iTunes");
        iConfig.WriteString("database", "Database0", "MusicLibrary", pipe);
        iConfig.WriteString("database", "Database0", "CustomCaption", "Library");
    });
    TOnAirProcess program(station, "");
    ASSERT_TRUE(program.WaitForRemote()) << ReadWholeFile(station.LogFile());
    // The system log is written by its own thread: the line may follow the remote's start.
    const std::string refusal = "Error connecting to database Library: iTunes: No Tracks node found.";
    WaitForFile(
        station.LogFile(),
        [&] { return ReadWholeFile(station.LogFile()).find(refusal) != std::string::npos; }, 30s);
    const std::string log = ReadWholeFile(station.LogFile());
    EXPECT_NE(log.find(refusal), std::string::npos) << log;
    // The start went on past the databases: the engine plays the desktop.
    EXPECT_TRUE(program.Play(station)) << ReadWholeFile(station.LogFile());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);
}

// Records the left channel of what the server's first playback port gets.
class TProgramOutputRecorder {
public:
    explicit TProgramOutputRecorder(size_t iFrames) : fSamples(iFrames) {
        fClient = jack_client_open("program-capture", JackNoStartServer, nullptr);
        if (!fClient) return;
        fPort = jack_port_register(fClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(fClient, &TProgramOutputRecorder::Process, this);
    }
    ~TProgramOutputRecorder() {
        if (fClient) jack_client_close(fClient);
    }
    // The ports that feed the first playback port, connected to ours.
    std::vector<std::string> Listen() {
        std::vector<std::string> feeding;
        if (!fClient || !fPort || jack_activate(fClient) != 0) return feeding;
        jack_port_t* playback = jack_port_by_name(fClient, "system:playback_1");
        if (const char** ports = playback ? jack_port_get_all_connections(fClient, playback) : nullptr) {
            for (const char** port = ports; *port; ++port)
                if (jack_connect(fClient, *port, jack_port_name(fPort)) == 0) feeding.emplace_back(*port);
            jack_free(ports);
        }
        return feeding;
    }
    bool Wait() { return fFull.Wait(20000); }
    const std::vector<float>& Samples() const { return fSamples; }

private:
    static int Process(jack_nframes_t iFrames, void* iSelf) {
        auto& self = *static_cast<TProgramOutputRecorder*>(iSelf);
        if (self.fFull.IsSet()) return 0;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self.fPort, iFrames));
        const size_t n = std::min<size_t>(iFrames, self.fSamples.size() - self.fDone);
        std::copy(in, in + n, self.fSamples.begin() + static_cast<std::ptrdiff_t>(self.fDone));
        self.fDone += n;
        if (self.fDone == self.fSamples.size()) self.fFull.Set();
        return 0;
    }

    jack_client_t* fClient = nullptr;
    jack_port_t* fPort = nullptr;
    std::vector<float> fSamples;
    size_t fDone = 0;
    TSignal fFull;
};

// A JACK server at 48 kHz, as most studios run it, and the players on its
// output, whose card the configuration leaves at 44.1 kHz: the program plays
// the desktop's 44.1 kHz items there (not on the null output), at the
// server's rate, and logs no refused rate.
TEST(OnAirProcess, PlaysOnAJackServerAt48kHz) {
    TJackServer jack(2, 1024, 48000);
    ASSERT_TRUE(jack.Ready()) << "jackd -d dummy did not start";
    TStation station;
    {
        std::ofstream devices(station.ConfigFolder() + "devices.ini", std::ios::trunc);
        for (int player = 0; player < 2; ++player)
            devices << "[Player_0_" << player
                    << "_0]\nPlayback=BASS:PortAudio:JACK Audio Connection Kit:system:0\n";
    }
    TOnAirProcess program(station, "");
    ASSERT_TRUE(program.WaitForRemote());
    ASSERT_TRUE(program.Play(station));

    // The second item plays: a level of 0.25, converted to the server's rate.
    TProgramOutputRecorder recorder(24000);
    const std::vector<std::string> feeding = recorder.Listen();
    ASSERT_EQ(feeding.size(), 1u);
    EXPECT_EQ(feeding[0].rfind("PortAudio:", 0), 0u) << feeding[0];
    ASSERT_TRUE(recorder.Wait());
    // The periods before the server has made the connection carry nothing.
    const std::vector<float>& heard = recorder.Samples();
    const size_t from = static_cast<size_t>(
        std::find_if(heard.begin(), heard.end(), [](float iSample) { return iSample != 0.0f; }) -
        heard.begin());
    EXPECT_LE(from, 4096u);
    for (size_t i = from; i < heard.size(); ++i)
        ASSERT_NEAR(heard[i], 0.25f, 1e-3) << "frame " << i;

    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitForExit(), 0);
    const std::string log = ReadWholeFile(station.LogFile());
    EXPECT_EQ(log.find("illegal sample rate"), std::string::npos) << log;
    EXPECT_EQ(log.find("null output"), std::string::npos) << log;
}

} // namespace
} // namespace korvandi
