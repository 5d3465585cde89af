#pragma once

// A TCP client connection to a device on the network, for remotes that keep
// one up by themselves: connect with a time-out, write a byte string in one
// piece, take what has arrived without waiting, close. Not thread-safe: the
// owner serialises every call under a lock of its own.

#include <cstdint>
#include <string>

namespace korvandi {

class TTcpLink {
public:
    TTcpLink() = default;
    ~TTcpLink() { Close(); }
    TTcpLink(const TTcpLink&) = delete;
    TTcpLink& operator=(const TTcpLink&) = delete;

    // Resolves the host and connects, giving up after iTimeoutMs; raises with
    // the reason. A write waits at most as long for the peer to take the bytes.
    void Connect(const std::string& iHost, int iPort, int iTimeoutMs, bool iNoDelay = false);
    void Close();
    bool Connected() const { return fSocket >= 0; }
    // Raises when the connection is gone (the link is then closed).
    void Write(const std::string& iBytes);
    // Every byte that has arrived, without waiting. oLost is set (and the link
    // closed) when the peer closed the connection or it failed.
    std::string ReadAvailable(bool& oLost);

private:
    int fSocket = -1;
};

} // namespace korvandi
