#pragma once

// Fake mixing consoles written from the protocols: a TCP console that accepts
// one connection at a time on a loopback port the system chose, reads exact
// byte counts and sends raw bytes.

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/sanitizer_time.h"

namespace korvandi::test {

class TFakeTCPConsole {
public:
    TFakeTCPConsole() {
        fListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fListener, 4) != 0)
            throw std::runtime_error("listen");
        socklen_t size = sizeof address;
        ::getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &size);
        fPort = ntohs(address.sin_port);
    }
    ~TFakeTCPConsole() {
        Drop();
        if (fListener >= 0) ::close(fListener);
    }
    TFakeTCPConsole(const TFakeTCPConsole&) = delete;
    TFakeTCPConsole& operator=(const TFakeTCPConsole&) = delete;

    uint16_t Port() const { return fPort; }
    // Stops listening: connection attempts are refused from now on.
    void Refuse() {
        ::close(fListener);
        fListener = -1;
    }
    // Takes the connection the remote made (it is complete in the kernel once
    // the remote's connection thread rests). False when none came within 10 s (scaled).
    bool Accept() {
        pollfd fd{fListener, POLLIN, 0};
        if (::poll(&fd, 1, ScaledPollLimit(10000)) <= 0) return false;
        Drop();
        fConnection = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
        return fConnection >= 0;
    }
    // Whether a further connection is waiting to be accepted.
    bool Pending() {
        pollfd fd{fListener, POLLIN, 0};
        return ::poll(&fd, 1, 0) > 0;
    }
    // Sends the bytes and returns once the remote's side holds all of them.
    void Send(const std::string& iBytes) {
        if (::send(fConnection, iBytes.data(), iBytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(iBytes.size()))
            throw std::runtime_error("send");
        const auto limit = std::chrono::steady_clock::now() + ScaledLimit(std::chrono::seconds(10));
        int unacknowledged = 0;
        while (::ioctl(fConnection, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
    }
    // What the remote sent, until iSize bytes came (10 s per read at most, scaled).
    std::string Read(size_t iSize) {
        std::string text;
        while (text.size() < iSize) {
            pollfd fd{fConnection, POLLIN, 0};
            if (::poll(&fd, 1, ScaledPollLimit(10000)) <= 0) break;
            char buffer[256];
            const ssize_t n = ::recv(fConnection, buffer, std::min(sizeof buffer, iSize - text.size()), 0);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
    // Whether the remote closed its side (a read finds the end at once).
    bool ClosedByRemote() {
        pollfd fd{fConnection, POLLIN, 0};
        if (::poll(&fd, 1, ScaledPollLimit(10000)) <= 0) return false;
        char byte;
        return ::recv(fConnection, &byte, 1, MSG_PEEK) == 0;
    }
    // Drops the connection.
    void Drop() {
        if (fConnection >= 0) ::close(fConnection);
        fConnection = -1;
    }

private:
    int fListener = -1;
    int fConnection = -1;
    uint16_t fPort = 0;
};

inline std::string Bytes(std::initializer_list<int> iBytes) {
    std::string text;
    for (const int b : iBytes)
        text += static_cast<char>(b);
    return text;
}

} // namespace korvandi::test
