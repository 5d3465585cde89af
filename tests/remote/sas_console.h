#pragma once

// A SAS console on a loopback TCP port, as the test drives it: it listens,
// accepts the remote's connection, hands over what the remote sent and sends
// what the test gives it. The remote's threads run on the virtual clock, so
// whatever they wrote is in the socket once the system is idle.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/sanitizer_time.h"

namespace korvandi::test {

class TSASConsole {
public:
    TSASConsole() {
        fListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(fListener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fListener, 4);
        socklen_t length = sizeof address;
        getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length);
        fPort = ntohs(address.sin_port);
    }
    ~TSASConsole() {
        Drop();
        close(fListener);
    }
    int Port() const { return fPort; }
    // Takes the connection the remote made; false when none came within
    // iTimeoutMs (scaled as ScaledLimit scales).
    bool Accept(int iTimeoutMs = 0) {
        Drop();
        pollfd fd{fListener, POLLIN, 0};
        if (poll(&fd, 1, ScaledPollLimit(iTimeoutMs)) <= 0) return false;
        fConnection = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
        return fConnection >= 0;
    }
    // Every byte the remote sent so far; oClosed tells that it closed the link.
    std::string Take(bool* oClosed = nullptr) {
        std::string data;
        if (oClosed) *oClosed = false;
        char buffer[4096];
        for (;;) {
            const ssize_t got = recv(fConnection, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                data.append(buffer, static_cast<size_t>(got));
                continue;
            }
            if (got == 0 && oClosed) *oClosed = true;
            break;
        }
        return data;
    }
    // Whether the link took every byte.
    bool Send(const std::string& iBytes) {
        return send(fConnection, iBytes.data(), iBytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(iBytes.size());
    }
    // Sends the bytes and hangs up with them: held back (corked) until the
    // close, they go in one segment with its end, so the remote finds the
    // bytes and the end of the link in one read.
    bool SendAndHangUp(const std::string& iBytes) {
        const int yes = 1;
        setsockopt(fConnection, IPPROTO_TCP, TCP_CORK, &yes, sizeof yes);
        const bool sent = Send(iBytes);
        Drop();
        return sent;
    }
    // Hangs up.
    void Drop() {
        if (fConnection >= 0) close(fConnection);
        fConnection = -1;
    }
    // Stops listening: connections are refused.
    void Refuse() {
        close(fListener);
        fListener = -1;
    }

private:
    int fListener = -1;
    int fConnection = -1;
    int fPort = 0;
};

} // namespace korvandi::test
