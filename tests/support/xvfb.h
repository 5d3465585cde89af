#pragma once

// An X server of a test's own (Xvfb) for programs started as processes;
// x_windows.h acts on their windows.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "support/child_process.h"
#include "support/sanitizer_time.h"

namespace korvandi::test {

class TXvfb {
public:
    // Xvfb picks a free display itself and writes its number once it takes
    // connections: tests that each start a server run side by side, and a
    // display number of another test's server is never taken for ours.
    TXvfb() {
        int numbers[2];
        if (pipe2(numbers, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for Xvfb");
        // Only the write end goes to the server.
        fcntl(numbers[1], F_SETFD, 0);
        fServer = SpawnDyingWithCaller(
            {"Xvfb", "-displayfd", std::to_string(numbers[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        close(numbers[1]);
        std::string number;
        const auto giveUp = std::chrono::steady_clock::now() + ScaledLimit(std::chrono::seconds(30));
        while (fServer >= 0 && number.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                giveUp - std::chrono::steady_clock::now());
            pollfd ready{numbers[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[16];
            const ssize_t got = read(numbers[0], buffer, sizeof buffer);
            if (got <= 0) break;
            number.append(buffer, static_cast<size_t>(got));
        }
        close(numbers[0]);
        if (fServer < 0 || number.find('\n') == std::string::npos) {
            if (fServer >= 0) {
                kill(fServer, SIGTERM);
                waitpid(fServer, nullptr, 0);
            }
            throw std::runtime_error("Xvfb did not start");
        }
        fDisplay = ":" + number.substr(0, number.find('\n'));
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
