#pragma once

// An X server of a test's own (Xvfb) for programs started as processes;
// x_windows.h acts on their windows.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/child_process.h"

namespace korvandi::test {

class TXvfb {
public:
    TXvfb() : fDisplay(":" + std::to_string(50 + getpid() % 40)) {
        fServer = SpawnDyingWithCaller({"Xvfb", fDisplay, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        const std::string socket = "/tmp/.X11-unix/X" + fDisplay.substr(1);
        for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (fServer < 0 || access(socket.c_str(), F_OK) != 0) throw std::runtime_error("Xvfb did not start");
    }
    ~TXvfb() {
        kill(fServer, SIGTERM);
        waitpid(fServer, nullptr, 0);
    }
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    const std::string& Display() const { return fDisplay; }

private:
    std::string fDisplay;
    pid_t fServer = -1;
};

} // namespace korvandi::test
