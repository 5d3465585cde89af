#pragma once

// A loopback socket that listens and never accepts: the kernel completes the
// connection, and nothing ever answers. Tests of time-outs talk to it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace korvandi::test {

class TSilentListener {
public:
    TSilentListener() : fSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fSocket < 0 || ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fSocket, 4) != 0 ||
            ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on the loopback address");
        fPort = ntohs(address.sin_port);
    }
    ~TSilentListener() { ::close(fSocket); }
    TSilentListener(const TSilentListener&) = delete;
    TSilentListener& operator=(const TSilentListener&) = delete;

    std::string Url(const std::string& iPath = "/") const {
        return "http://127.0.0.1:" + std::to_string(fPort) + iPath;
    }

private:
    int fSocket;
    int fPort = 0;
};

} // namespace korvandi::test
