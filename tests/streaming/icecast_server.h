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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/base/http_client_settings.h"
#include "support/child_process.h"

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

    // Starts and waits (real time) until the admin pages answer.
    bool Start() {
        fPid = SpawnDyingWithCaller({"icecast2", "-c", fFolder + "/icecast.xml"});
        if (fPid <= 0) return false;
        for (int i = 0; i < 500; ++i) {
            try {
                // Ours, not another test's server on a port ours could not take.
                if (AdminGet("/admin/stats").find("<location>" + Location() + "</location>") !=
                    std::string::npos)
                    return true;
            } catch (const std::exception&) {
                // Gone already: its port was taken.
                if (waitpid(fPid, nullptr, WNOHANG) == fPid) {
                    fPid = -1;
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        Stop();
        return false;
    }
    void Stop() {
        if (fPid <= 0) return;
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
        fPid = -1;
    }
    std::string AdminGet(const std::string& iPath) {
        TIdHTTPEx http;
        http.SetUserName("admin");
        http.SetPassword("adminpw");
        http.SetBasicAuthentication();
        http.SetReadTimeout(2000);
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
    std::string fFolder;
    int fPort;
    pid_t fPid = -1;
};

} // namespace korvandi::test
