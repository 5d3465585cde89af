#pragma once

// A pseudo-terminal pair standing in for a serial device: the port opens the
// secondary side by its path, the test reads what was written on the primary.

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "support/sanitizer_time.h"

namespace korvandi::test {

// What came on iFile, until iSize bytes came (the limit of 10 s per read,
// scaled, only turns a hang into a failure).
inline std::string ReadPty(int iFile, size_t iSize) {
    std::string text;
    while (text.size() < iSize) {
        pollfd fd{iFile, POLLIN, 0};
        if (::poll(&fd, 1, ScaledPollLimit(10000)) <= 0) break;
        char buffer[256];
        const ssize_t n = ::read(iFile, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

class TPtyPair {
public:
    TPtyPair() {
        char name[256] = {};
        int secondary = -1;
        if (openpty(&fPrimary, &secondary, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        // Only the port holds the secondary side.
        ::close(secondary);
        fPath = name;
    }
    ~TPtyPair() {
        if (fPrimary >= 0) ::close(fPrimary);
    }
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;
    const std::string& Path() const { return fPath; }
    // The primary end, for waits of a test's own.
    int Primary() const { return fPrimary; }
    // What the port wrote, until iSize bytes came (the limit only turns a hang into a failure).
    std::string Read(size_t iSize) { return ReadPty(fPrimary, iSize); }
    // What the device sends to the port.
    bool Write(const std::string& iText) {
        return ::write(fPrimary, iText.data(), iText.size()) == static_cast<ssize_t>(iText.size());
    }

private:
    int fPrimary = -1;
    std::string fPath;
};

} // namespace korvandi::test
