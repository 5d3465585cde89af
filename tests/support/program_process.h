#pragma once

// The korvandi binary as a station runs it, in a process of its own: started
// on an X display (or the offscreen platform when none is given) with a data
// folder and a REST remote of the test's, asked through that remote, ended by
// a signal. Waits are in real time: the program is a real process.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/base/http_client_settings.h"
#include "remote/rest/rest_server.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/sanitizer_time.h"
#include "support/message_catalogue.h"
#include "support/temp_folder.h"

namespace korvandi::test {

class TProgramProcess {
public:
    struct TStart {
        std::string DataFolder;
        // The child's XDG_RUNTIME_DIR.
        std::string RuntimeFolder;
        // Empty: the offscreen platform.
        std::string Display;
        int Port = 0;
        std::string User;
        std::string Password;
        // After "-rootfolder <DataFolder>".
        std::vector<std::string> Arguments;
        // The system log the program writes, shown when its start fails.
        std::string LogFile;
    };

    explicit TProgramProcess(const TStart& iStart)
        : fBase("http://127.0.0.1:" + std::to_string(iStart.Port)), fLogFile(iStart.LogFile) {
        // The child's environment; this process keeps its own.
        const TScopedEnv platform("QT_QPA_PLATFORM", iStart.Display.empty() ? "offscreen" : "xcb");
        std::optional<TScopedEnv> display;
        if (!iStart.Display.empty()) display.emplace("DISPLAY", iStart.Display.c_str());
        const TScopedEnv runtime("XDG_RUNTIME_DIR", iStart.RuntimeFolder.c_str());
        std::vector<std::string> arguments{KORVANDI_BINARY, "-rootfolder", iStart.DataFolder};
        arguments.insert(arguments.end(), iStart.Arguments.begin(), iStart.Arguments.end());
        fStarted = Spawn(std::move(arguments), &fChild) == 0;
        fClient.SetUserName(iStart.User);
        fClient.SetPassword(iStart.Password);
    }
    ~TProgramProcess() {
        if (fChild > 0 && !fExit) {
            kill(fChild, SIGKILL);
            waitpid(fChild, nullptr, 0);
        }
    }
    TProgramProcess(const TProgramProcess&) = delete;
    TProgramProcess& operator=(const TProgramProcess&) = delete;

    pid_t Pid() const { return fChild; }
    // Whether the REST remote answers a request now.
    bool Answers() {
        try {
            fClient.Get(fBase + "/status/onair");
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    // Until the REST remote answers: the window is up, the engine and the
    // remotes run. It asks again every 100 ms while the program runs; a
    // failure says whether the program still runs, and shows its system log.
    ::testing::AssertionResult WaitForRemote() {
        using namespace std::chrono_literals;
        const auto limit = ScaledLimit(60s);
        for (auto giveUp = std::chrono::steady_clock::now() + limit;
             fStarted && Running() && std::chrono::steady_clock::now() < giveUp; std::this_thread::sleep_for(100ms))
            if (Answers()) return ::testing::AssertionSuccess();
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        if (!fStarted)
            failure << "the program did not start";
        else if (Running())
            failure << "the program runs, but its REST remote at " << fBase << " did not answer within "
                    << limit.count() << " s";
        else
            failure << "the program ended before its REST remote answered (status " << *fExit << ")";
        if (!fLogFile.empty()) failure << "; its log:\n" << ReadWholeFile(fLogFile);
        return failure;
    }
    void Execute(const std::string& iCommand) {
        std::string encoded;
        for (char c : iCommand)
            encoded += c == ' ' ? std::string("%20") : std::string(1, c);
        fClient.Post(fBase + "/execute", "command=" + encoded, "application/x-www-form-urlencoded");
    }
    void Signal(int iSignal) { kill(fChild, iSignal); }
    // The exit status once the process has ended (within iLimit), or -1
    // when it did not end or did not exit normally.
    int WaitForExit(std::chrono::seconds iLimit = std::chrono::seconds(30)) {
        if (fChild <= 0) return -1;
        if (!fExit) WaitForEnd(fChild, iLimit);
        if (Running()) return -1;
        return WIFEXITED(*fExit) ? WEXITSTATUS(*fExit) : -1;
    }
    // Whether the process is still there (it did not crash).
    bool Running() {
        int status = 0;
        if (fExit) return false;
        if (waitpid(fChild, &status, WNOHANG) == fChild) fExit = status;
        return !fExit;
    }

private:
    std::string fBase;
    std::string fLogFile;
    pid_t fChild = -1;
    bool fStarted = false;
    std::optional<int> fExit;
    TIdHTTPEx fClient;
};

// The account of a station's REST remote.
inline constexpr const char* kProgramUser = "test";
inline constexpr const char* kProgramPassword = "pw";

// A station's data folder for the program as a process: two players on the
// null output, the system log in a file, a REST remote (Remote0) on a free
// port with the account above, then the remotes iRemotes adds.
class TProgramStation {
public:
    explicit TProgramStation(const std::string& iRemotes = {}) : fPort(FreePort()) {
        std::filesystem::create_directories(ConfigFolder());
        std::filesystem::create_directories(RuntimeFolder());
        chmod(RuntimeFolder().c_str(), 0700);
        fFolder.WriteFile("data/config/Korvandi.ini", "[SystemLogFile]\nFilename=" + LogFile() + "\n");
        std::string devices;
        for (int player = 0; player < 2; ++player)
            devices += "[Player_0_" + std::to_string(player) + "_0]\nPlayback=BASS:null:0\n";
        fFolder.WriteFile("data/config/devices.ini", devices);
        fFolder.WriteFile("data/config/remote.ini", "[Remote0]\nType=REST\nPort=" + std::to_string(fPort) +
                                                        "\nUser0=" + kProgramUser + "\nPassword0=" +
                                                        RESTPasswordHash(kProgramUser, kProgramPassword) + "\n" +
                                                        iRemotes);
    }

    std::string DataFolder() const { return fFolder.Path() + "data/"; }
    std::string ConfigFolder() const { return DataFolder() + "config/"; }
    std::string RuntimeFolder() const { return fFolder.Path() + "run/"; }
    std::string LogFile() const { return fFolder.Path() + "system.log"; }
    std::string Log() const { return ReadWholeFile(LogFile()); }
    int Port() const { return fPort; }
    // The program on this station, on iDisplay (empty: offscreen), with iArguments after the data folder.
    TProgramProcess::TStart Start(const std::string& iDisplay, std::vector<std::string> iArguments = {}) const {
        return {DataFolder(), RuntimeFolder(), iDisplay, fPort, kProgramUser, kProgramPassword,
                std::move(iArguments), LogFile()};
    }

protected:
    TTempFolder fFolder;

private:
    int fPort;
};

} // namespace korvandi::test
