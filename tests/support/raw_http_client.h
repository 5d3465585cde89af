#pragma once

// Raw loopback connections to an HTTP server, for clients that do not
// behave: one that sends what it is told and reads answers byte by byte, and
// a crowd of one address that connects and then sends nothing (or part of a
// head), opened again as soon as the server closes it.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace korvandi::test {

// A raw connection to the server from a loopback address, for clients that
// do not behave. Its waits end after 20 s, so a server that never answers
// fails the test instead of hanging it.
class TRawClient {
public:
    // iReceiveBuffer: the socket's receive buffer, set before it connects (0: the system's).
    explicit TRawClient(uint16_t iPort, const std::string& iSource = "127.0.0.1", int iReceiveBuffer = 0)
        : fSocket(socket(AF_INET, SOCK_STREAM, 0)) {
        if (iReceiveBuffer > 0) setsockopt(fSocket, SOL_SOCKET, SO_RCVBUF, &iReceiveBuffer, sizeof(iReceiveBuffer));
        const timeval timeout{20, 0};
        setsockopt(fSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        setsockopt(fSocket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, iSource.c_str(), &address.sin_addr);
        bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        address.sin_port = htons(iPort);
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        fConnected = connect(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~TRawClient() { close(fSocket); }
    TRawClient(const TRawClient&) = delete;
    TRawClient& operator=(const TRawClient&) = delete;
    bool Connected() const { return fConnected; }
    int Socket() const { return fSocket; }
    void Send(const std::string& iText) { EXPECT_TRUE(TrySend(iText)); }
    bool TrySend(const std::string& iText) {
        return send(fSocket, iText.data(), iText.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(iText.size());
    }
    // Whether an answer (or the end) is there to read.
    bool Readable() {
        pollfd entry{fSocket, POLLIN, 0};
        return poll(&entry, 1, 0) == 1;
    }
    // The status line of the answer, read until the server closes or a line ends.
    std::string StatusLine() {
        std::string text;
        char c = 0;
        while (recv(fSocket, &c, 1, 0) == 1 && c != '\r')
            text += c;
        return text;
    }
    // One answer: its head, then as many bytes as its Content-Length says.
    std::string Answer() {
        std::string text;
        char c = 0;
        while (text.find("\r\n\r\n") == std::string::npos && recv(fSocket, &c, 1, 0) == 1)
            text += c;
        const size_t length = text.find("Content-Length: ");
        size_t left = length == std::string::npos ? 0 : std::stoul(text.substr(length + 16));
        for (; left > 0 && recv(fSocket, &c, 1, 0) == 1; --left)
            text += c;
        return text;
    }
    // Whether the server closed the connection: what it still sends is read
    // and dropped until the end, which must come before the time-out.
    bool ClosedByServer() {
        char buffer[4096];
        for (;;) {
            const ssize_t received = recv(fSocket, buffer, sizeof(buffer), 0);
            if (received == 0 || (received < 0 && errno == ECONNRESET)) return true;
            if (received < 0) return false;
        }
    }

private:
    int fSocket;
    bool fConnected = false;
};

// Holds iCount connections of one address that send iSent (nothing, or part
// of a head) and no more, and opens a new one for each the server closes,
// until it is destroyed.
class TIdleClients {
public:
    TIdleClients(uint16_t iPort, size_t iCount, const std::string& iSent = "",
                 const std::string& iSource = "127.0.0.1")
        : fPort(iPort), fSent(iSent), fSource(iSource), fStop(eventfd(0, EFD_CLOEXEC)) {
        for (size_t i = 0; i < iCount; ++i)
            fClients.push_back(Open());
        fThread = std::thread([this] { Run(); });
    }
    ~TIdleClients() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(fStop, &one, sizeof(one));
        fThread.join();
        close(fStop);
    }
    TIdleClients(const TIdleClients&) = delete;
    TIdleClients& operator=(const TIdleClients&) = delete;

private:
    std::unique_ptr<TRawClient> Open() {
        auto client = std::make_unique<TRawClient>(fPort, fSource);
        if (!fSent.empty()) client->TrySend(fSent);
        return client;
    }
    void Run() {
        std::vector<pollfd> entries;
        for (;;) {
            entries.clear();
            for (const auto& client : fClients)
                entries.push_back({client->Socket(), POLLIN | POLLRDHUP, 0});
            entries.push_back({fStop, POLLIN, 0});
            if (poll(entries.data(), entries.size(), -1) < 0 && errno != EINTR) return;
            if (entries.back().revents) return;
            for (size_t i = 0; i < fClients.size(); ++i)
                if (entries[i].revents) fClients[i] = Open();
        }
    }

    uint16_t fPort;
    std::string fSent;
    std::string fSource;
    int fStop;
    std::vector<std::unique_ptr<TRawClient>> fClients;
    std::thread fThread;
};

} // namespace korvandi::test
