#pragma once

// A loopback socket that listens and never accepts: the kernel completes the
// connection, and nothing ever answers. Tests of time-outs talk to it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvandi::test {

class TSilentListener {
public:
    // At iPort, or at a free port.
    explicit TSilentListener(uint16_t iPort = 0) : fSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(iPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fSocket < 0 || ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fSocket, 4) != 0 ||
            ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fSocket >= 0) ::close(fSocket);
            throw std::runtime_error("cannot listen on the loopback address at port " + std::to_string(iPort));
        }
        fPort = ntohs(address.sin_port);
    }
    ~TSilentListener() { ::close(fSocket); }
    TSilentListener(const TSilentListener&) = delete;
    TSilentListener& operator=(const TSilentListener&) = delete;

    int Port() const { return fPort; }
    std::string Url(const std::string& iPath = "/") const {
        return "http://127.0.0.1:" + std::to_string(fPort) + iPath;
    }

private:
    int fSocket;
    int fPort = 0;
};

} // namespace korvandi::test
