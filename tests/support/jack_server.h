#pragma once

// A JACK server with its dummy driver (real-time paced, no sound card) under
// a name of its own, for tests and benchmarks of the JACK outputs. It becomes
// the process's default server while it runs, and ends with the thread that
// started it, so a test that aborts leaves no server behind.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "support/child_process.h"
#include "support/machine_lock.h"
#include "support/sanitizer_time.h"

namespace korvandi::test {

// Waits for the socket a JACK server of a name makes when it starts to take
// clients (jackd makes it under /dev/shm as "jack_<name>_<uid>_0"). Made
// while no server of the name runs: a socket a killed server left behind is
// removed first, so only the new server's counts.
class TSocketWatch {
public:
    explicit TSocketWatch(const std::string& iServer)
        : fPath(std::string(kFolder) + "/jack_" + iServer + "_" + std::to_string(getuid()) + "_0"),
          fWatch(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        unlink(fPath.c_str());
        if (fWatch >= 0) inotify_add_watch(fWatch, kFolder, IN_CREATE | IN_MOVED_TO);
    }
    ~TSocketWatch() {
        if (fWatch >= 0) close(fWatch);
    }
    TSocketWatch(const TSocketWatch&) = delete;
    TSocketWatch& operator=(const TSocketWatch&) = delete;

    // Until the socket is there (true), or the process iServer ended or the
    // limit passed (false).
    bool WaitUntilThereOrEnded(pid_t iServer, std::chrono::steady_clock::time_point iLimit) {
        const int ended = static_cast<int>(syscall(SYS_pidfd_open, iServer, 0));
        bool there = false;
        while (!(there = access(fPath.c_str(), F_OK) == 0)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(iLimit - std::chrono::steady_clock::now());
            pollfd events[2] = {{fWatch, POLLIN, 0}, {ended, POLLIN, 0}};
            if (left.count() <= 0 || fWatch < 0 || ended < 0 ||
                poll(events, 2, static_cast<int>(left.count())) <= 0 || events[1].revents)
                break;
            // Read what came; the loop looks for the file itself.
            char buffer[4096];
            while (read(fWatch, buffer, sizeof buffer) > 0) {
            }
        }
        if (ended >= 0) close(ended);
        return there;
    }

private:
    static constexpr const char* kFolder = "/dev/shm";
    std::string fPath;
    int fWatch;
};

class TJackServer {
public:
    explicit TJackServer(int iPlaybackPorts = 2, int iPeriod = 256, int iRate = 48000)
        : fName("korvandi-test"), fLock("jackd") {
        // One server at a time across test processes: clients of servers that
        // start side by side fail to find their own server now and then.
        // Under that lock every test server has the same name: JACK's
        // registry of servers holds eight names and frees a name only for a
        // new server of that name, so a server that ended without leaving
        // the registry (killed with its test) is replaced by the next one
        // instead of keeping its place for good.
        setenv("JACK_DEFAULT_SERVER", fName.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        // The server of a test that was killed ends on its own once its
        // test is gone (and frees the lock): wait until it has, up to ten
        // seconds (more on a loaded machine), so the new server's clients
        // never reach the old one.
        using namespace std::chrono_literals;
        Spawn({"jack_wait", "-s", fName, "-q", "-t", std::to_string(ScaledLimit(10s).count())});
        // jack_wait gives up at once while the server's socket is not there
        // yet (it waits only for a server it can reach): each start waits for
        // the socket to appear, or for the server to end, before it asks. A
        // server that ends at once found the old one still in the registry,
        // going: wait for that one to quit and start again.
        const auto limit = std::chrono::steady_clock::now() + ScaledLimit(10s);
        while (!fReady && std::chrono::steady_clock::now() < limit) {
            TSocketWatch socket(fName);
            fServer = SpawnDyingWithCaller({"jackd", "-n", fName, "-t", "5000", "-d", "dummy", "-r",
                                            std::to_string(iRate), "-p", std::to_string(iPeriod), "-P",
                                            std::to_string(iPlaybackPorts)});
            if (fServer < 0) return;
            if (socket.WaitUntilThereOrEnded(fServer, limit))
                fReady = Spawn({"jack_wait", "-s", fName, "-w", "-t",
                                std::to_string(std::max<long long>(1, std::chrono::duration_cast<std::chrono::seconds>(
                                                                          limit - std::chrono::steady_clock::now())
                                                                          .count()))}) == 0;
            if (fReady) break;
            if (waitpid(fServer, nullptr, WNOHANG) != fServer) break;
            fServer = -1;
            Spawn({"jack_wait", "-s", fName, "-q", "-t", std::to_string(ScaledLimit(10s).count())});
        }
    }
    ~TJackServer() {
        if (fServer > 0) {
            // A server that does not end within ten seconds (scaled) of being
            // asked (it can hang in its shutdown while clients go) is killed,
            // so a test never waits for it without end.
            const int ended = static_cast<int>(syscall(SYS_pidfd_open, fServer, 0));
            kill(fServer, SIGTERM);
            if (ended >= 0) {
                pollfd event{ended, POLLIN, 0};
                if (poll(&event, 1, ScaledPollLimit(10000)) != 1) kill(fServer, SIGKILL);
                close(ended);
            }
            waitpid(fServer, nullptr, 0);
        }
        unsetenv("JACK_DEFAULT_SERVER");
    }
    TJackServer(const TJackServer&) = delete;
    TJackServer& operator=(const TJackServer&) = delete;

    bool Ready() const { return fReady; }
    const std::string& Name() const { return fName; }
    // The server's process, -1 when none runs.
    pid_t Pid() const { return fServer; }

private:
    std::string fName;
    TMachineLock fLock;
    pid_t fServer = -1;
    bool fReady = false;
};

} // namespace korvandi::test
