/*
 * Keeps one TCP client socket, where a negative descriptor means closed. Connect tries the
 * resolved addresses in turn until one answers; Write and ReadAvailable then use the socket and
 * close it themselves on failure, so the owner sees the loss through Connected. Connecting and
 * writing may wait up to the time-out, reading does not wait.
 */
#include "remote/tcp_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/exception.h"

namespace korvandi {

namespace {

constexpr size_t kMaxReadBytes = 64 * 1024;

// Connects one resolved address; the socket, or -1 with the reason in oError.
int ConnectAddress(const addrinfo& iAddress, int iTimeoutMs, std::string& oError) {
    // Non-blocking, so that connect returns at once and the poll below sets how long to wait.
    const int s = socket(iAddress.ai_family, iAddress.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, iAddress.ai_protocol);
    if (s < 0) {
        oError = std::strerror(errno);
        return -1;
    }
    int result = connect(s, iAddress.ai_addr, iAddress.ai_addrlen);
    if (result < 0 && errno == EINPROGRESS) {
        pollfd fd{s, POLLOUT, 0};
        const int ready = poll(&fd, 1, iTimeoutMs);
        // A writable socket only means that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        int error = 0;
        socklen_t length = sizeof(error);
        if (ready == 0) {
            error = ETIMEDOUT;
        } else if (ready < 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) < 0) {
            error = errno;
        }
        result = error == 0 ? 0 : -1;
        // Puts the outcome where an immediate failure of connect leaves it, so the branch below
        // serves both.
        errno = error;
    }
    if (result < 0) {
        oError = errno == ETIMEDOUT ? "Connection timed out" : std::strerror(errno);
        close(s);
        return -1;
    }
    // Writes block again, for at most the time-out.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
    // Split into seconds and microseconds: 2500 ms gives 2 and 500000.
    timeval limit{iTimeoutMs / 1000, (iTimeoutMs % 1000) * 1000};
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    return s;
}

} // namespace

void TTcpLink::Connect(const std::string& iHost, int iPort, int iTimeoutMs, bool iNoDelay) {
    Close();
    if (iHost.empty()) throw Exception("No host name given");
    if (iPort <= 0 || iPort > 65535) throw Exception(fmt::format("Invalid port {}", iPort));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(iHost.c_str(), std::to_string(iPort).c_str(), &hints, &found);
    if (resolved != 0) throw Exception(fmt::format("{}: {}", iHost, gai_strerror(resolved)));
    std::string error;
    // Each address gets the full time-out; if all fail, the last one's reason is reported.
    for (addrinfo* address = found; address && fSocket < 0; address = address->ai_next)
        fSocket = ConnectAddress(*address, iTimeoutMs, error);
    freeaddrinfo(found);
    if (fSocket < 0) throw Exception(fmt::format("{}:{}: {}", iHost, iPort, error));
    if (iNoDelay) {
        const int yes = 1;
        setsockopt(fSocket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    }
}

void TTcpLink::Close() {
    if (fSocket < 0) return;
    close(fSocket);
    fSocket = -1;
}

void TTcpLink::Write(const std::string& iBytes) {
    if (fSocket < 0) throw Exception("Not connected");
    size_t done = 0;
    while (done < iBytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default. The call may take only part of the bytes, hence the
        // loop.
        const ssize_t sent = send(fSocket, iBytes.data() + done, iBytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            // Read before Close, which may change errno. EAGAIN here means that the send time-out
            // set on connecting ran out.
            const std::string reason = sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? "Write timed out"
                                                                                               : std::strerror(errno);
            Close();
            throw Exception(reason);
        }
        done += static_cast<size_t>(sent);
    }
}

std::string TTcpLink::ReadAvailable(bool& oLost) {
    oLost = false;
    std::string data;
    if (fSocket < 0) return data;
    char buffer[4096];
    // A peer that floods does not keep the reader here: the rest waits for the next pass.
    while (data.size() < kMaxReadBytes) {
        const ssize_t got = recv(fSocket, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got > 0) {
            data.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // A result of 0 is the peer's orderly close. Bytes read earlier in this call are still
        // returned along with oLost.
        oLost = true;
        Close();
        break;
    }
    return data;
}

} // namespace korvandi
