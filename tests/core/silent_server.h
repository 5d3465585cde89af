#pragma once

// A loopback server that takes connections and never answers: the kernel
// completes the connection on the listening socket, nobody reads the request.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace korvandi::test {

class TSilentServer {
public:
    TSilentServer() : fListener(::socket(AF_INET, SOCK_STREAM, 0)) {
        // The port stays 0, so bind picks a free one; getsockname below reads back which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fListener < 0 || ::bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fListener, 4) != 0 ||
            ::getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // A destructor does not run for an object whose constructor throws, so the socket is
            // closed here.
            if (fListener >= 0) ::close(fListener);
            throw std::runtime_error("silent server: no loopback socket");
        }
        fPort = ntohs(address.sin_port);
    }
    ~TSilentServer() { ::close(fListener); }
    TSilentServer(const TSilentServer&) = delete;
    TSilentServer& operator=(const TSilentServer&) = delete;

    std::string URL(const std::string& iPath) const {
        return "http://127.0.0.1:" + std::to_string(fPort) + iPath;
    }

private:
    int fListener;
    int fPort = 0;
};

} // namespace korvandi::test
