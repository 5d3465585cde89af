#pragma once

// A free TCP port, for a server a test or benchmark starts.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <stdexcept>

namespace korvandi::test {

// Whether a listener could bind iPort on every address of iFamily now.
inline bool PortBindable(int iFamily, int iPort) {
    const int s = socket(iFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return iFamily == AF_INET6; // no IPv6 on this machine
    bool bound = false;
    if (iFamily == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(iPort));
        bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    } else {
        const int only = 1;
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(iPort));
        bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    close(s);
    return bound;
}

// A port below the kernel's ephemeral range that nothing holds now, closed
// again at once: the server binds it next. The ephemeral range is left out
// because the machine's outgoing connections (the other tests' clients) take
// their local ports from it at any time; one of them may take such a port
// between the choice and the server's bind, and the server could not listen.
inline int FreePort() {
    int ephemeralLow = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
    if (ephemeralLow <= 11000) ephemeralLow = 32768;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> ports(10000, ephemeralLow - 1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int port = ports(random);
        if (PortBindable(AF_INET, port) && PortBindable(AF_INET6, port)) return port;
    }
    throw std::runtime_error("no free port below the ephemeral range");
}

} // namespace korvandi::test
