#pragma once

// A throwaway Icecast 2 on loopback for the source tests: its own config,
// log folder and port, the source password "hackme" and the admin password
// "adminpw", and a Shoutcast source port (the port after its own) feeding the
// mount "/sc". It can be killed and started again on the same port, as a server
// that goes away and comes back.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/base/http_client_settings.h"
#include "support/child_process.h"
#include "support/sanitizer_time.h"
#include "support/temp_folder.h"

namespace korvandi::test {

class TIcecastServer {
public:
    static constexpr const char* kSourcePassword = "hackme";

    TIcecastServer(const std::string& iFolder, int iPort) : fFolder(iFolder), fPort(iPort) {
        std::filesystem::create_directories(fFolder + "/log");
        chmod(fFolder.c_str(), 0777);
        chmod((fFolder + "/log").c_str(), 0777);
        std::ofstream(fFolder + "/icecast.xml")
            << R"(<icecast>
  <limits><clients>20</clients><sources>5</sources><source-timeout>3</source-timeout><burst-size>0</burst-size></limits>
  <authentication>
    <source-password>)"
            << kSourcePassword << R"(</source-password>
    <admin-user>admin</admin-user><admin-password>adminpw</admin-password>
  </authentication>
  <hostname>127.0.0.1</hostname>
  <location>)"
            << Location() << R"(</location>
  <listen-socket><port>)"
            << fPort
            << R"(</port><bind-address>127.0.0.1</bind-address><shoutcast-mount>/sc</shoutcast-mount></listen-socket>
  <paths>
    <basedir>/usr/share/icecast2</basedir><logdir>)"
            << fFolder << R"(/log</logdir>
    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot>
  </paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel></logging>
  <security><chroot>0</chroot><changeowner><user>icecast2</user><group>icecast</group></changeowner></security>
</icecast>
)";
        chmod((fFolder + "/icecast.xml").c_str(), 0644);
    }
    ~TIcecastServer() { Stop(); }

    static bool Available() { return access("/usr/bin/icecast2", X_OK) == 0; }

    // Starts and waits (real time) until the admin pages answer. A server that
    // ran here before is started again on its port, as one that comes back;
    // should it end by itself while it starts, it is tried twice more (its
    // output says why in Failure()).
    bool Start() {
        for (int attempt = fStarted ? 0 : 2; attempt < 3; ++attempt) {
            if (StartOnce()) return fStarted = true;
            if (!fEndedItself) return false;
        }
        return false;
    }
    void Stop() {
        if (fPid <= 0) return;
        kill(fPid, SIGKILL);
        // Its port is free only once it is gone.
        while (waitpid(fPid, nullptr, 0) < 0 && errno == EINTR) {
        }
        fPid = -1;
    }
    // Why the last start failed: how the server ended and the end of what it wrote.
    const std::string& Failure() const { return fFailure; }
    std::string AdminGet(const std::string& iPath) {
        TIdHTTPEx http;
        http.SetUserName("admin");
        http.SetPassword("adminpw");
        http.SetBasicAuthentication();
        http.SetReadTimeout(ScaledPollLimit(2000));
        return http.Get("http://127.0.0.1:" + std::to_string(fPort) + iPath);
    }
    // The server's log of requests so far.
    std::string AccessLog() const {
        std::ifstream in(fFolder + "/log/access.log", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    int Port() const { return fPort; }
    std::string Location() const {
        return "korvandi-" + std::to_string(getpid()) + "-" + std::to_string(fPort);
    }

private:
    bool StartOnce() {
        const std::string output = fFolder + "/log/output.log";
        fEndedItself = false;
        fPid = SpawnDyingWithCaller({"icecast2", "-c", fFolder + "/icecast.xml"}, output);
        if (fPid <= 0) {
            fFailure = "icecast2 could not be started";
            return false;
        }
        // A real process: under a loaded test run icecast2 may take seconds to answer.
        const auto giveUp = std::chrono::steady_clock::now() + ScaledLimit(std::chrono::seconds(30));
        while (std::chrono::steady_clock::now() < giveUp) {
            try {
                // Ours, not another test's server on a port ours could not take.
                if (AdminGet("/admin/stats").find("<location>" + Location() + "</location>") !=
                    std::string::npos)
                    return true;
            } catch (const std::exception&) {
                int status = 0;
                if (waitpid(fPid, &status, WNOHANG) == fPid) {
                    fPid = -1;
                    fEndedItself = true;
                    const std::string text = ReadWholeFile(output);
                    fFailure = "icecast2 on port " + std::to_string(fPort) + " ended while starting (" +
                               (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                    : "exit status " + std::to_string(WEXITSTATUS(status))) +
                               "): " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        Stop();
        fFailure = "no answer from our icecast2 within " +
                   std::to_string(ScaledLimit(std::chrono::seconds(30)).count()) + " s on port " +
                   std::to_string(fPort) + " (another server may answer there)";
        return false;
    }

    std::string fFolder;
    int fPort;
    pid_t fPid = -1;
    bool fStarted = false;
    bool fEndedItself = false; // the last start ended by itself
    std::string fFailure;
};

} // namespace korvandi::test
