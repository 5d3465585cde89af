#include "remote/consoles/tcp_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "platform/exception.h"
#include "platform/thread_registry.h"

namespace korvandi {

namespace {

using TSteady = std::chrono::steady_clock;

void Signal(int iEvent) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(iEvent, &one, sizeof one);
}

void Drain(int iEvent) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(iEvent, &count, sizeof count);
}

// Connects one resolved address by iDeadline; the socket, or -1 with the
// reason in oError. A signalled iCancel ends the attempt.
int ConnectAddress(const addrinfo& iAddress, TSteady::time_point iDeadline, int iTimeoutMs, int iCancel,
                   std::string& oError) {
    const int s = socket(iAddress.ai_family, iAddress.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, iAddress.ai_protocol);
    if (s < 0) {
        oError = std::strerror(errno);
        return -1;
    }
    int error = connect(s, iAddress.ai_addr, iAddress.ai_addrlen) == 0 ? 0 : errno;
    while (error == EINPROGRESS) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(iDeadline - TSteady::now()).count();
        if (left <= 0) {
            error = ETIMEDOUT;
            break;
        }
        // The thread counts as busy meanwhile: the attempt is the owner's work,
        // bounded by the network's time-out in real time.
        pollfd fds[2] = {{s, POLLOUT, 0}, {iCancel, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (fds[1].revents & POLLIN) {
            close(s);
            oError = "Connection attempt cancelled";
            return -1;
        }
        if (ready <= 0) continue;
        socklen_t length = sizeof(error);
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
    }
    if (error != 0) {
        oError = error == ETIMEDOUT ? "Connection timed out" : std::strerror(error);
        close(s);
        return -1;
    }
    // Writes block again, for at most the time-out; reads never wait (MSG_DONTWAIT).
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
    timeval limit{iTimeoutMs / 1000, (iTimeoutMs % 1000) * 1000};
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    return s;
}

} // namespace

TTcpLink::TTcpLink()
    : fWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), fCancel(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fWake < 0 || fCancel < 0) throw EOSError(errno, std::strerror(errno));
}

TTcpLink::~TTcpLink() {
    Close();
    close(fWake);
    close(fCancel);
}

int TTcpLink::Open(const std::string& iHost, int iPort, int iTimeoutMs, bool iNoDelay) {
    if (iHost.empty()) throw Exception("No host name given");
    if (iPort <= 0 || iPort > 65535) throw Exception(fmt::format("Invalid port {}", iPort));
    const auto deadline = TSteady::now() + std::chrono::milliseconds(iTimeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(iHost.c_str(), std::to_string(iPort).c_str(), &hints, &found);
    if (resolved != 0) throw Exception(fmt::format("Cannot resolve {}: {}", iHost, gai_strerror(resolved)));
    std::string error;
    int s = -1;
    for (addrinfo* address = found; address && s < 0; address = address->ai_next)
        s = ConnectAddress(*address, deadline, iTimeoutMs, fCancel, error);
    freeaddrinfo(found);
    if (s < 0) throw Exception(fmt::format("Cannot connect to {}:{}: {}", iHost, iPort, error));
    if (iNoDelay) {
        const int yes = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    }
    return s;
}

namespace {

// A reader waiting in poll holds the socket open until it wakes: the shutdown
// ends the connection at once.
void CloseSocket(int iSocket) {
    shutdown(iSocket, SHUT_RDWR);
    close(iSocket);
}

} // namespace

void TTcpLink::Attach(int iSocket) {
    const int old = fSocket.exchange(iSocket, std::memory_order_acq_rel);
    if (old >= 0) CloseSocket(old);
    // A reader waiting without a link waits on the new one now.
    Signal(fWake);
}

void TTcpLink::Close() {
    const int old = fSocket.exchange(-1, std::memory_order_acq_rel);
    if (old < 0) return;
    CloseSocket(old);
    Signal(fWake);
}

void TTcpLink::Write(const std::string& iBytes) {
    const int s = fSocket.load(std::memory_order_acquire);
    if (s < 0) throw Exception("Not connected");
    size_t done = 0;
    while (done < iBytes.size()) {
        // A peer that takes nothing holds the writer up to the send time-out
        // (the thread counts as busy meanwhile, as the bytes are still ours).
        const ssize_t sent = send(s, iBytes.data() + done, iBytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            const std::string reason = sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? "Write timed out"
                                                                                               : std::strerror(errno);
            Close();
            throw Exception(reason);
        }
        done += static_cast<size_t>(sent);
    }
}

std::string TTcpLink::ReadAvailable(bool& oLost, size_t iMax) {
    oLost = false;
    std::string data;
    const int s = fSocket.load(std::memory_order_acquire);
    if (s < 0) return data;
    char buffer[4096];
    while (data.size() < iMax) {
        const ssize_t got = recv(s, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got > 0) {
            data.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        oLost = true;
        Close();
        break;
    }
    return data;
}

void TTcpLink::WaitReadable() {
    // The socket is read once: a Close meanwhile signals the wake, so the poll
    // returns at once even if it already looks at a closed (or reused) number.
    const int s = fSocket.load(std::memory_order_acquire);
    pollfd fds[3] = {{fWake, POLLIN, 0}, {fCancel, POLLIN, 0}, {s, POLLIN | POLLRDHUP, 0}};
    {
        TOutsideWait wait;
        while (poll(fds, s >= 0 ? 3 : 2, -1) < 0 && errno == EINTR) {
        }
    }
    if (fds[0].revents & POLLIN) Drain(fWake);
}

void TTcpLink::Wake() {
    Signal(fWake);
}

void TTcpLink::Cancel() {
    Signal(fCancel);
}

} // namespace korvandi
