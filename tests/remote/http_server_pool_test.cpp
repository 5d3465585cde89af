// The HTTP server's pool at its limits, over loopback: small limits make the
// full pool and the full queue reachable with a few clients. Bounded in real
// time against the real server.

#include <gtest/gtest.h>

#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "remote/rest/http_server.h"
#include "rest_fixture.h"
#include "support/real_time_wait.h"

namespace korvandi::test {
namespace {

using namespace std::chrono_literals;

std::string Request(const std::string& iPath) {
    return "GET " + iPath + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
}

// Serves each request with its path as the body once the gate is open.
struct TGatedHandler {
    std::mutex Lock;
    std::condition_variable Changed;
    int Serving = 0;
    bool Open = false;

    THTTPServer::THandler Handler() {
        THTTPServer::THandler result;
        result.Delay = [](const THTTPRequest&) {
            return std::optional<THTTPServer::TClock::time_point>(THTTPServer::TClock::now());
        };
        result.Admit = [](const THTTPRequest&, THTTPAnswer&) { return true; };
        result.Serve = [this](const THTTPRequest& iRequest) {
            std::unique_lock lock(Lock);
            ++Serving;
            Changed.notify_all();
            Changed.wait(lock, [this] { return Open; });
            THTTPAnswer answer;
            answer.ContentType = "text/plain";
            answer.Body = iRequest.Path;
            return answer;
        };
        return result;
    }
    bool WaitServing(int iCount) {
        std::unique_lock lock(Lock);
        return Changed.wait_for(lock, 20s, [&] { return Serving >= iCount; });
    }
    void OpenGate() {
        std::lock_guard lock(Lock);
        Open = true;
        Changed.notify_all();
    }
};

} // namespace

// One pool thread, room for one head in the queue: while the thread serves
// and a head waits, the next complete head is answered 503 and its
// connection closed. Once the thread is free it serves the waiting head, and
// a new client is served as before.
TEST(HTTPServerPool, AFullPoolAndQueueAnswer503AndTheServerServesAgainAfterwards) {
    TGatedHandler gate;
    THTTPServer server("127.0.0.1", 0, gate.Handler(), {.MaxConnections = 1, .MaxQueuedRequests = 1});
    TRawClient first(server.Port());
    first.Send(Request("/first"));
    ASSERT_TRUE(gate.WaitServing(1));

    // Which of the two the listener queues first is its choice: the other is refused.
    TRawClient second(server.Port()), third(server.Port());
    second.Send(Request("/second"));
    third.Send(Request("/third"));
    pollfd entries[] = {{second.Socket(), POLLIN, 0}, {third.Socket(), POLLIN, 0}};
    ASSERT_EQ(poll(entries, 2, ScaledPollLimit(20000)), 1);
    TRawClient& refused = entries[0].revents ? second : third;
    TRawClient& queued = entries[0].revents ? third : second;
    const std::string answer = refused.Answer();
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "Service Unavailable");
    EXPECT_TRUE(refused.ClosedByServer());
    EXPECT_FALSE(queued.Readable());
    EXPECT_FALSE(first.Readable());

    gate.OpenGate();
    const auto bodyOf = [](TRawClient& iClient) {
        const std::string text = iClient.Answer();
        return text.substr(0, text.find("\r\n")) + " " + text.substr(text.find("\r\n\r\n") + 4);
    };
    EXPECT_EQ(bodyOf(first), "HTTP/1.1 200 OK /first");
    const std::string queuedPath = &queued == &second ? "/second" : "/third";
    EXPECT_EQ(bodyOf(queued), "HTTP/1.1 200 OK " + queuedPath);
    TRawClient fourth(server.Port());
    fourth.Send(Request("/fourth"));
    EXPECT_EQ(bodyOf(fourth), "HTTP/1.1 200 OK /fourth");
    std::lock_guard lock(gate.Lock);
    EXPECT_EQ(gate.Serving, 3);
}

// Clients that send request after request and never read the refusals: a
// refusal goes out at once or its connection closes, so no thread waits for
// such a client and one that reads its answers is served within a second.
TEST(HTTPServerPool, ClientsThatNeverReadTheirRefusalsHoldNoThread) {
    THTTPServer::THandler handler;
    handler.Delay = [](const THTTPRequest&) {
        return std::optional<THTTPServer::TClock::time_point>(THTTPServer::TClock::now());
    };
    handler.Admit = [](const THTTPRequest& iRequest, THTTPAnswer& oAnswer) {
        if (iRequest.Authorization == "yes") return true;
        oAnswer.Status = 401;
        oAnswer.Body = std::string(2000, 'x');
        return false;
    };
    handler.Serve = [](const THTTPRequest& iRequest) {
        THTTPAnswer answer;
        answer.Body = iRequest.Path;
        return answer;
    };
    THTTPServer server("127.0.0.1", 0, handler, {.MaxConnections = 2, .MaxQueuedRequests = 64});
    std::string burst;
    for (int i = 0; i < 200; ++i)
        burst += "GET /refused HTTP/1.1\r\nHost: x\r\n\r\n";
    std::vector<std::unique_ptr<TRawClient>> flooders;
    for (int i = 0; i < 8; ++i) {
        flooders.push_back(std::make_unique<TRawClient>(server.Port()));
        const int small = 4096;
        setsockopt(flooders.back()->Socket(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    std::atomic<bool> stop{false};
    // The flooders whose requests the server no longer takes as fast as
    // they come (a send came back short) or whose connection it closed.
    std::atomic<size_t> pressed{0};
    std::thread flood([&] {
        std::vector<bool> full(flooders.size());
        while (!stop)
            for (size_t i = 0; i < flooders.size(); ++i)
                if (send(flooders[i]->Socket(), burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT) <
                        static_cast<ssize_t>(burst.size()) &&
                    !full[i]) {
                    full[i] = true;
                    ++pressed;
                }
    });
    EXPECT_TRUE(WaitFor([&] { return pressed == flooders.size(); }));
    for (int i = 0; i < 10; ++i) {
        TRawClient reader(server.Port());
        const auto asked = std::chrono::steady_clock::now();
        reader.Send("GET /real HTTP/1.1\r\nHost: x\r\nAuthorization: yes\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(reader.StatusLine(), "HTTP/1.1 200 OK");
        EXPECT_LT(std::chrono::steady_clock::now() - asked, ScaledLimit(1s)) << i;
    }
    stop = true;
    flood.join();
}

// The server on one core, so that one thread of its pool waits on the
// sockets: requests its handler holds up for good hold up no other request,
// whether it came along with one of them or after. Each round sends a
// request that is held and one that is not at the same moment, so that the
// one thread may wake for both. The requests are served at the program's
// own priority.
TEST(HTTPServerPool, RequestsThatHoldTheirThreadsHoldUpNoOther) {
    std::mutex lock;
    std::condition_variable changed;
    int held = 0;
    bool open = false;
    std::vector<int> priorities;
    THTTPServer::THandler handler;
    handler.Delay = [](const THTTPRequest&) {
        return std::optional<THTTPServer::TClock::time_point>(THTTPServer::TClock::now());
    };
    handler.Admit = [](const THTTPRequest&, THTTPAnswer&) { return true; };
    handler.Serve = [&](const THTTPRequest& iRequest) {
        {
            std::lock_guard guard(lock);
            priorities.push_back(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))));
        }
        if (iRequest.Path == "/held") {
            std::unique_lock guard(lock);
            ++held;
            changed.notify_all();
            changed.wait(guard, [&] { return open; });
        }
        THTTPAnswer answer;
        answer.Body = iRequest.Path;
        return answer;
    };
    cpu_set_t before, one;
    sched_getaffinity(0, sizeof(before), &before);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    sched_setaffinity(0, sizeof(one), &one);
    auto server = std::make_unique<THTTPServer>("127.0.0.1", 0, handler);
    sched_setaffinity(0, sizeof(before), &before);
    // However the test ends, the held requests go before the server.
    const auto release = [&] {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    };
    struct TReleaseAtEnd {
        std::function<void()> Release;
        ~TReleaseAtEnd() { Release(); }
    } releaseAtEnd{release};

    const auto bodyOf = [](const std::string& iAnswer) {
        const size_t end = iAnswer.find("\r\n\r\n");
        return end == std::string::npos ? "(no answer)" : iAnswer.substr(end + 4);
    };
    constexpr int kRounds = 8;
    std::vector<std::unique_ptr<TRawClient>> holders;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        holders.push_back(std::make_unique<TRawClient>(server->Port()));
        TRawClient other(server->Port());
        ASSERT_TRUE(holders.back()->Connected() && other.Connected());
        const auto asked = std::chrono::steady_clock::now();
        holders.back()->Send(Request("/held"));
        other.Send(Request("/other"));
        EXPECT_EQ(bodyOf(other.Answer()), "/other");
        EXPECT_LT(std::chrono::steady_clock::now() - asked, ScaledLimit(1s));
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, 20s, [&] { return held == round + 1; }));
    }
    release();
    for (auto& holder : holders)
        EXPECT_EQ(bodyOf(holder->Answer()), "/held");
    const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    std::lock_guard guard(lock);
    EXPECT_EQ(priorities, std::vector<int>(2 * kRounds, own));
}

// A client that sends requests and never reads their answers: once the
// socket's buffers are full and it takes nothing for the stall time, its
// connection is reset, though the server would have more to send.
TEST(HTTPServerPool, AClientThatTakesNoneOfItsAnswerIsCutOff) {
    constexpr size_t kLarge = 8 * 1024 * 1024;
    THTTPServer::THandler handler;
    handler.Delay = [](const THTTPRequest&) {
        return std::optional<THTTPServer::TClock::time_point>(THTTPServer::TClock::now());
    };
    handler.Admit = [](const THTTPRequest&, THTTPAnswer&) { return true; };
    handler.Serve = [&](const THTTPRequest&) {
        THTTPAnswer answer;
        answer.Body = std::string(kLarge, 'x');
        return answer;
    };
    THTTPServer server("127.0.0.1", 0, handler);

    TRawClient deaf(server.Port(), "127.0.0.1", 4096);
    std::string pipelined;
    for (int i = 0; i < 4; ++i)
        pipelined += "GET /big HTTP/1.1\r\nHost: x\r\n\r\n";
    deaf.Send(pipelined);
    // Nothing is read: the reset comes as the connection's error.
    pollfd entry{deaf.Socket(), POLLRDHUP, 0};
    ASSERT_EQ(poll(&entry, 1, 20000), 1);
    EXPECT_NE(entry.revents & (POLLERR | POLLHUP), 0) << entry.revents;
}

// Lets a request in on the credentials "ok", one for "/open" without any (as
// a server that asks none for it), and refuses others 401; serves each with
// its path, holding one for "/held" until the gate opens.
THTTPServer::THandler ShareHandler(TGatedHandler& ioGate) {
    THTTPServer::THandler handler;
    handler.Delay = [](const THTTPRequest&) {
        return std::optional<THTTPServer::TClock::time_point>(THTTPServer::TClock::now());
    };
    handler.Admit = [](const THTTPRequest& iRequest, THTTPAnswer& oAnswer) {
        if (iRequest.Authorization == "ok") return true;
        oAnswer.Unauthenticated = iRequest.Path == "/open";
        oAnswer.Status = 401;
        return oAnswer.Unauthenticated;
    };
    handler.Serve = [&ioGate](const THTTPRequest& iRequest) {
        if (iRequest.Path == "/held") {
            std::unique_lock lock(ioGate.Lock);
            ++ioGate.Serving;
            ioGate.Changed.notify_all();
            ioGate.Changed.wait(lock, [&] { return ioGate.Open; });
        }
        THTTPAnswer answer;
        answer.Body = iRequest.Path;
        return answer;
    };
    return handler;
}

std::string SignedRequest(const std::string& iPath, bool iKeepAlive = true) {
    return "GET " + iPath + " HTTP/1.1\r\nHost: x\r\nAuthorization: ok\r\n" +
           (iKeepAlive ? "" : "Connection: close\r\n") + "\r\n";
}

// An address at its share of three: a new connection takes the place of the
// address's connection that has waited longest without sending a whole
// request or being let in on its credentials, and is served; the others of
// the share stay, and the address is served on them. (Connections that send
// nothing or part of a head: the attack below.)
TEST(HTTPServerPool, ANewConnectionPastItsAddressShareTakesThePlaceOfAnIdleOne) {
    // Refused 401 and kept alive, or let in without credentials.
    for (const std::string path : {"/refused", "/open"}) {
        SCOPED_TRACE(path);
        TGatedHandler gate;
        THTTPServer server("127.0.0.1", 0, ShareHandler(gate), {.MaxConnectionsPerAddress = 3});
        std::vector<std::unique_ptr<TRawClient>> share;
        for (int i = 0; i < 3; ++i) {
            share.push_back(std::make_unique<TRawClient>(server.Port()));
            share.back()->Send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
            EXPECT_EQ(share.back()->Answer().substr(0, 12), path == "/open" ? "HTTP/1.1 200" : "HTTP/1.1 401")
                << i;
        }
        TRawClient newcomer(server.Port());
        newcomer.Send(SignedRequest("/new", false));
        EXPECT_EQ(newcomer.Answer().substr(0, 15), "HTTP/1.1 200 OK");
        // One was closed: the first, unless its wait began again after
        // another's (the server gives a connection back after its answer).
        std::vector<size_t> closed;
        for (size_t i = 0; i < share.size(); ++i) {
            share[i]->TrySend(SignedRequest("/kept"));
            if (share[i]->Answer().substr(0, 15) != "HTTP/1.1 200 OK") closed.push_back(i);
        }
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_TRUE(share[closed.front()]->ClosedByServer());
    }
}

// An address whose share of three is served, or kept alive after requests
// let in on their credentials: a new connection is answered 503 and closed,
// another address is served, and the share is served on as before.
TEST(HTTPServerPool, ConnectionsServedOrLetInOnCredentialsKeepTheirPlaces) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "being served" : "kept alive after a request let in");
        TGatedHandler gate;
        THTTPServer server("127.0.0.1", 0, ShareHandler(gate), {.MaxConnectionsPerAddress = 3});
        std::vector<std::unique_ptr<TRawClient>> share;
        for (int i = 0; i < 3; ++i) {
            share.push_back(std::make_unique<TRawClient>(server.Port()));
            share.back()->Send(SignedRequest(held ? "/held" : "/kept"));
            if (!held) {
                ASSERT_EQ(share.back()->Answer().substr(0, 15), "HTTP/1.1 200 OK") << i;
            }
        }
        if (held) {
            ASSERT_TRUE(gate.WaitServing(3));
        }
        TRawClient beyond(server.Port());
        EXPECT_EQ(beyond.StatusLine(), "HTTP/1.1 503 Service Unavailable");
        EXPECT_TRUE(beyond.ClosedByServer());
        TRawClient elsewhere(server.Port(), "127.0.0.2");
        elsewhere.Send(SignedRequest("/elsewhere", false));
        EXPECT_EQ(elsewhere.StatusLine(), "HTTP/1.1 200 OK");

        gate.OpenGate();
        for (size_t i = 0; i < share.size(); ++i) {
            if (!held) share[i]->Send(SignedRequest("/again"));
            EXPECT_EQ(share[i]->Answer().substr(0, 15), "HTTP/1.1 200 OK") << i;
        }
        // One of the share ends: the address is served on a new connection.
        share.back()->Send(SignedRequest("/last", false));
        EXPECT_EQ(share.back()->StatusLine(), "HTTP/1.1 200 OK");
        EXPECT_TRUE(share.back()->ClosedByServer());
        TRawClient again(server.Port());
        again.Send(SignedRequest("/again", false));
        EXPECT_EQ(again.StatusLine(), "HTTP/1.1 200 OK");
    }
}

// Connections of one address that send nothing (its share of 64, and 200),
// or part of a head (its share), each closed one opened again at once: a
// client of the same address that sends each request as it connects is
// served every time.
TEST(HTTPServerPool, IdleConnectionsOfAnAddressLockOutNoneOfItsClients) {
    const std::pair<const char*, size_t> attacks[] = {{"", kHTTPMaxConnectionsPerAddress},
                                                      {"", 200},
                                                      {"GET / HTTP/1.1\r\n", kHTTPMaxConnectionsPerAddress}};
    for (const auto& [sent, idle] : attacks) {
        SCOPED_TRACE(std::string(sent) + " " + std::to_string(idle));
        TGatedHandler gate;
        gate.OpenGate();
        THTTPServer server("127.0.0.1", 0, ShareHandler(gate));
        TIdleClients attack(server.Port(), idle, sent);
        int served = 0;
        for (int i = 0; i < 120; ++i) {
            TRawClient rightful(server.Port());
            rightful.Send(SignedRequest("/rightful", false));
            served += rightful.StatusLine() == "HTTP/1.1 200 OK";
        }
        EXPECT_EQ(served, 120);
    }
}

} // namespace korvandi::test
