// The korvandi binary as a newcomer and a service manager meet it: --help
// prints the command line without a display, a mode with windows started
// without one says so in one line, and SIGTERM ends every mode while one of
// its questions waits for an answer. None of it leaves a crash report. The
// waits are on real time: the program is a real process.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/printf.h>

#include "app/startup.h"
#include "core/config/ini_file_configuration.h"
#include "database/net/db_server.h"
#include "gui/display.h"
#include "gui/password_form.h"
#include "support/child_process.h"
#include "support/machine_lock.h"
#include "support/message_catalogue.h"
#include "support/real_time_wait.h"
#include "support/silent_listener.h"
#include "support/temp_folder.h"
#include "support/xvfb.h"
// Last: Xlib's macros.
#include "support/x_windows.h"

namespace korvandi {
namespace {

using namespace korvandi::test;
using namespace std::chrono_literals;

// A data folder with its config folder and a runtime folder, and the program
// started on it with its output kept.
class TStoppedProgram {
public:
    TStoppedProgram() {
        std::filesystem::create_directories(Data() + "config");
        std::filesystem::create_directories(Runtime());
        chmod(Runtime().c_str(), 0700);
    }
    ~TStoppedProgram() {
        if (fChild > 0 && !fStatus) {
            kill(fChild, SIGKILL);
            waitpid(fChild, nullptr, 0);
        }
    }

    std::string Data() const { return fFolder.Path() + "data/"; }
    std::string Runtime() const { return fFolder.Path() + "run/"; }
    std::string Out() const { return ReadWholeFile(fFolder.Path() + "out.txt"); }
    std::string Err() const { return ReadWholeFile(fFolder.Path() + "err.txt"); }
    bool CrashReported() const { return std::filesystem::exists(Data() + kBugReportFileName); }
    TTempFolder& Folder() { return fFolder; }
    void WriteConfig(const std::function<void(IConfiguration&)>& iWrite) const {
        const TRef<TIniFileConfiguration> config = MakeRef<TIniFileConfiguration>(Data() + "config/");
        iWrite(*config);
        config->Flush();
    }

    // Starts the program with iArguments in the environment as it is now.
    bool Start(std::vector<std::string> iArguments) {
        const TScopedEnv runtime("XDG_RUNTIME_DIR", Runtime().c_str());
        iArguments.insert(iArguments.begin(), KORVANDI_BINARY);
        std::vector<char*> argv;
        for (std::string& argument : iArguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::string out = fFolder.Path() + "out.txt", err = fFolder.Path() + "err.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int failed = posix_spawn(&fChild, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return failed == 0;
    }
    void Signal(int iSignal) { kill(fChild, iSignal); }
    // The exit code once the program ended within iLimit; -1 when it did
    // not end then or ended by a signal.
    int ExitCode(std::chrono::seconds iLimit = 30s) {
        if (!fStatus) fStatus = WaitForExit(fChild, iLimit);
        return fStatus && WIFEXITED(*fStatus) ? WEXITSTATUS(*fStatus) : -1;
    }
    // Whether the program still runs.
    bool Running() { return !fStatus && waitpid(fChild, nullptr, WNOHANG) == 0; }

private:
    TTempFolder fFolder;
    pid_t fChild = -1;
    std::optional<int> fStatus;
};

// The environment of a machine without a display.
class TNoDisplay {
private:
    TScopedEnv fDisplay{"DISPLAY", ""}, fWayland{"WAYLAND_DISPLAY", ""}, fPlatform{"QT_QPA_PLATFORM", ""};
};

TEST(StartupProcess, HelpPrintsTheCommandLineAndEndsWithoutADisplay) {
    const TNoDisplay noDisplay;
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        TStoppedProgram program;
        const std::string data = program.Data() + "never/";
        ASSERT_TRUE(program.Start({"-rootfolder", data, help}));
        EXPECT_EQ(program.ExitCode(), 0);
        const std::string out = program.Out();
        for (const char* part : {"Usage: korvandi [-mode MODE] [-rootfolder FOLDER] [-o DOCUMENT]", "  playout ",
                                 "  layout ", "  designer ", "  config ", "  tag ", "  db ", "  dbserver ",
                                 "  -rootfolder FOLDER ", "  -o DOCUMENT ", "  -h, --help "})
            EXPECT_NE(out.find(part), std::string::npos) << part << " in\n" << out;
        EXPECT_EQ(program.Err(), "");
        // Nothing is made for it, and nothing crashed.
        EXPECT_FALSE(std::filesystem::exists(data));
    }
}

// Each mode with windows, on no display and on an X display that nobody
// serves (a number far past those the test servers pick, which take the
// lowest free one); the database server runs without one.
TEST(StartupProcess, AModeWithWindowsSaysInOneLineThatThereIsNoDisplay) {
    struct TCase {
        std::vector<std::string> Mode;
        const char* Display;
    };
    const TCase cases[] = {{{}, ""},
                           {{"-mode", "layout"}, ""},
                           {{"-mode", "designer"}, ""},
                           {{"-mode", "config"}, ""},
                           {{"-mode", "tag"}, ""},
                           {{"-mode", "db"}, ""},
                           {{"-mode", "config"}, ":65534"},
                           {{"-mode", "playout"}, ":65534"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE((c.Mode.empty() ? std::string("no mode") : c.Mode[1]) + " DISPLAY=" + c.Display);
        const TNoDisplay noDisplay;
        const TScopedEnv display("DISPLAY", c.Display);
        TStoppedProgram program;
        // An empty data folder, as a new station's is: the start leaves it
        // so, without a config folder or a crash report.
        const std::string data = program.Folder().Path() + "empty/";
        std::filesystem::create_directory(data);
        std::vector<std::string> arguments{"-rootfolder", data};
        arguments.insert(arguments.end(), c.Mode.begin(), c.Mode.end());
        ASSERT_TRUE(program.Start(arguments));
        EXPECT_EQ(program.ExitCode(), kExitNoDisplay);
        EXPECT_EQ(program.Err(), std::string(kNoDisplayText) + "\n");
        EXPECT_TRUE(std::filesystem::is_empty(data));
    }

    const TNoDisplay noDisplay;
    // The database server listens at its fixed port: one test process at a time.
    const TMachineLock port("dbserver-port");
    TStoppedProgram server;
    server.Folder().WriteFile("data/config/Korvandi.ini",
                              "[SystemLogFile]\nFilename=" + server.Folder().Path() + "system.log\n");
    ASSERT_TRUE(server.Start({"-rootfolder", server.Data(), "-mode", "dbserver"}));
    // It serves until it is stopped: it listens and runs on.
    const std::string logFile = server.Folder().Path() + "system.log";
    EXPECT_TRUE(WaitForFile(
        logFile, [&] { return ReadWholeFile(logFile).find("listening at port") != std::string::npos; }, 30s));
    EXPECT_TRUE(server.Running());
    server.Signal(SIGTERM);
    EXPECT_EQ(server.ExitCode(), 0);
    const std::string log = ReadWholeFile(logFile);
    EXPECT_NE(log.find("listening at port"), std::string::npos) << log;
    EXPECT_EQ(server.Err().find(kNoDisplayText), std::string::npos);
    EXPECT_FALSE(server.CrashReported());
}

// Another program holds the database server's port. The server says so to
// whoever started it, in a box when there is a display, and always on
// standard error and in the system log; it ends with its own status and no
// crash report, and writes nothing back to its configuration.
TEST(StartupProcess, TheDatabaseServerSaysThatItsPortIsTakenAndEnds) {
    const TMachineLock portLock("dbserver-port");
    const TSilentListener holder(kDBServerPort);
    const std::string text =
        fmt::sprintf(kDBServerCannotListen, kDBServerTitle, kDBServerPort, std::strerror(EADDRINUSE));
    TXvfb x;
    TXWindows windows(x.Display());
    for (const bool onDisplay : {false, true}) {
        SCOPED_TRACE(onDisplay ? "with a display" : "without a display");
        TStoppedProgram server;
        const std::string logFile = server.Folder().Path() + "system.log";
        server.Folder().WriteFile("data/config/Korvandi.ini", "[SystemLogFile]\nFilename=" + logFile + "\n");
        {
            const TNoDisplay noDisplay;
            std::optional<TScopedEnv> platform, display;
            if (onDisplay) {
                platform.emplace("QT_QPA_PLATFORM", "xcb");
                display.emplace("DISPLAY", x.Display().c_str());
            }
            ASSERT_TRUE(server.Start({"-rootfolder", server.Data(), "-mode", "dbserver"}));
        }
        if (onDisplay) {
            const std::optional<Window> box = windows.WaitForWindow("Error");
            ASSERT_TRUE(box);
            // The program waits for the box's answer.
            EXPECT_TRUE(server.Running());
            windows.RequestClose(*box);
        }
        EXPECT_EQ(server.ExitCode(), kExitModeFailed);
        const std::string err = server.Err();
        if (onDisplay)
            // Qt may add lines of its own on X.
            EXPECT_NE(err.find(text + "\n"), std::string::npos) << err;
        else
            EXPECT_EQ(err, text + "\n");
        EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
        EXPECT_FALSE(server.CrashReported());
        // Logged once, before the box waited for its answer.
        const std::string log = ReadWholeFile(logFile);
        const size_t logged = log.find(text);
        EXPECT_NE(logged, std::string::npos) << log;
        EXPECT_EQ(log.find(text, logged + 1), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(server.Data() + "config/dbserver.ini"));
    }
}

// SIGTERM while a question waits in each mode with windows: the question
// gives way and the program ends with its normal status, within seconds.
TEST(StopProcess, SigtermEndsEveryModeWhileAQuestionWaits) {
    TXvfb x;
    TXWindows windows(x.Display());
    struct TCase {
        const char* Mode;
        // The main window to ask to close first ("" for none: the question
        // comes while the mode starts), then the question's title.
        const char* MainWindow;
        const char* Question;
        std::function<void(TStoppedProgram&)> Prepare;
    };
    const auto onAir = [](TStoppedProgram& iProgram) {
        iProgram.Folder().WriteFile("data/config/devices.ini",
                                    "[Player_0_0_0]\nPlayback=BASS:null:0\n[Player_0_1_0]\nPlayback=BASS:null:0\n");
        iProgram.WriteConfig([](IConfiguration& iConfig) {
            iConfig.WritePassword(kPasswordsCategory, kPasswordsSection, kShutdownPasswordKey, "s3");
        });
    };
    const TCase cases[] = {
        {"playout", "Korvandi - (untitled)", kEnterPasswordCaption, onAir},
        {"layout", "Korvandi - (untitled)", kEnterPasswordCaption, onAir},
        {"designer", "Korvandi - (untitled)", kEnterPasswordCaption, onAir},
        {"config", "", kEnterPasswordCaption,
         [](TStoppedProgram& iProgram) {
             iProgram.WriteConfig([](IConfiguration& iConfig) {
                 iConfig.WritePassword(kPasswordsCategory, kPasswordsSection, kConfigPasswordKey, "c0nf");
             });
         }},
        // A library that cannot be opened: the tagging tool starts with its errors.
        {"tag", "", "Error",
         [](TStoppedProgram& iProgram) {
             iProgram.Folder().WriteFile("data/config/database.ini",
                                         "[Database0]\nType=KorvandiDBLite\nFilename=" + iProgram.Folder().Path() +
                                             "none/music.db\n");
         }},
        // No connection: "No KorvandiDB connections found."
        {"db", "", "Error", [](TStoppedProgram&) {}},
        {"dbserver", kDBServerTitle, "Confirmation", [](TStoppedProgram&) {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Mode);
        std::optional<TMachineLock> port;
        if (std::string_view(c.Mode) == "dbserver") port.emplace("dbserver-port");
        TStoppedProgram program;
        c.Prepare(program);
        {
            const TScopedEnv platform("QT_QPA_PLATFORM", "xcb");
            const TScopedEnv display("DISPLAY", x.Display().c_str());
            ASSERT_TRUE(program.Start({"-rootfolder", program.Data(), "-mode", c.Mode}));
        }
        if (*c.MainWindow) {
            const std::optional<Window> main = windows.WaitForWindow(c.MainWindow);
            ASSERT_TRUE(main) << c.MainWindow;
            windows.RequestClose(*main);
        }
        ASSERT_TRUE(windows.WaitForWindow(c.Question)) << c.Question;
        const auto signalled = std::chrono::steady_clock::now();
        program.Signal(SIGTERM);
        EXPECT_EQ(program.ExitCode(), 0) << program.Err();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               signalled);
        EXPECT_LT(took, ScaledLimit(15s));
        std::printf("[ %s ] ended %lld ms after SIGTERM\n", c.Mode, static_cast<long long>(took.count()));
        EXPECT_FALSE(program.CrashReported());
    }
}

} // namespace
} // namespace korvandi
