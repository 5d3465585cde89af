#pragma once

// A TCP client connection to a device on the network, for remotes that keep
// one up by themselves (SAS over IP, the RM4200D): connect with a time-out,
// write a byte string in one piece, take what has arrived without waiting,
// close. The owner serialises Open/Attach/Close/Write/ReadAvailable under a
// lock of its own; its reader thread waits for bytes in WaitReadable without
// that lock, and Close, Wake and Cancel end such a wait from any thread.

#include <atomic>
#include <cstddef>
#include <string>

namespace korvandi {

class TTcpLink {
public:
    TTcpLink();
    ~TTcpLink();
    TTcpLink(const TTcpLink&) = delete;
    TTcpLink& operator=(const TTcpLink&) = delete;

    // Resolves the host and connects, giving up after iTimeoutMs or at Cancel;
    // raises with the reason. The new socket is returned, not taken, so that
    // an owner can connect outside its lock and Attach under it. A write on it
    // waits at most iTimeoutMs for the peer to take the bytes.
    int Open(const std::string& iHost, int iPort, int iTimeoutMs, bool iNoDelay = false);
    // Takes iSocket as the link (closing one held before).
    void Attach(int iSocket);
    // Open and Attach in one.
    void Connect(const std::string& iHost, int iPort, int iTimeoutMs, bool iNoDelay = false) {
        Attach(Open(iHost, iPort, iTimeoutMs, iNoDelay));
    }
    void Close();
    bool Connected() const { return fSocket.load(std::memory_order_acquire) >= 0; }
    // Raises when the connection is gone (the link is then closed).
    void Write(const std::string& iBytes);
    // Every byte that has arrived, up to iMax (a peer that floods is read on in
    // the next call), without waiting. oLost is set (and the link closed) when
    // the peer closed the connection or it failed.
    std::string ReadAvailable(bool& oLost, size_t iMax = 64 * 1024);

    // Waits, outside the virtual clock, until bytes or the peer's close arrive
    // on the link, or until Close, Wake or Cancel; without a link only the
    // latter three end it.
    void WaitReadable();
    void Wake();
    // Ends a connection attempt under way and every later one, and a wait:
    // for an owner going away.
    void Cancel();

private:
    std::atomic<int> fSocket{-1};
    const int fWake;
    const int fCancel;
};

} // namespace korvandi
