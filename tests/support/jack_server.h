#pragma once

// A JACK server with its dummy driver (real-time paced, no sound card) under
// a name of its own, for tests and benchmarks of the JACK outputs. It becomes
// the process's default server while it runs, and ends with the thread that
// started it, so a test that aborts leaves no server behind.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/child_process.h"
#include "support/machine_lock.h"
#include "support/sanitizer_time.h"

namespace korvandi::test {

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
        // jack_wait gives up at once when the server's socket is not there yet,
        // as happens while other servers start beside it: ask again until the
        // server answers or ten seconds (scaled) have passed. A server that
        // ends at once found the old one still in the registry, going: start again.
        const auto limit = std::chrono::steady_clock::now() + ScaledLimit(10s);
        while (!fReady && std::chrono::steady_clock::now() < limit) {
            fServer = SpawnDyingWithCaller({"jackd", "-n", fName, "-t", "5000", "-d", "dummy", "-r",
                                            std::to_string(iRate), "-p", std::to_string(iPeriod), "-P",
                                            std::to_string(iPlaybackPorts)});
            if (fServer < 0) return;
            while (!(fReady = Spawn({"jack_wait", "-s", fName, "-w", "-t",
                                     std::to_string(ScaledLimit(2s).count())}) == 0) &&
                   std::chrono::steady_clock::now() < limit) {
                if (waitpid(fServer, nullptr, WNOHANG) == fServer) {
                    fServer = -1;
                    break;
                }
                usleep(50000);
            }
            if (!fReady && fServer < 0) usleep(200000);
            else break;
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
