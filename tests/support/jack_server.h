#pragma once

// A JACK server with its dummy driver (real-time paced, no sound card) under
// a name of its own, for tests and benchmarks of the JACK outputs. It becomes
// the process's default server while it runs.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/child_process.h"

namespace korvandi::test {

class TJackServer {
public:
    explicit TJackServer(int iPlaybackPorts = 2, int iPeriod = 256, int iRate = 48000)
        : fName("korvandi-test-" + std::to_string(getpid())) {
        setenv("JACK_DEFAULT_SERVER", fName.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        if (Spawn({"jackd", "-n", fName, "-d", "dummy", "-r", std::to_string(iRate), "-p",
                   std::to_string(iPeriod), "-P", std::to_string(iPlaybackPorts)},
                  &fServer) != 0)
            return;
        fReady = Spawn({"jack_wait", "-s", fName, "-w", "-t", "10"}) == 0;
    }
    ~TJackServer() {
        if (fServer > 0) {
            kill(fServer, SIGTERM);
            waitpid(fServer, nullptr, 0);
        }
        unsetenv("JACK_DEFAULT_SERVER");
    }
    TJackServer(const TJackServer&) = delete;
    TJackServer& operator=(const TJackServer&) = delete;

    bool Ready() const { return fReady; }
    const std::string& Name() const { return fName; }

private:
    std::string fName;
    pid_t fServer = -1;
    bool fReady = false;
};

} // namespace korvandi::test
