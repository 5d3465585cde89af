// Attacks on the REST server over loopback, before any credential is
// checked: what a client can make it read and hold, how long it keeps a
// connection that never completes a request, and how fast it lets an address
// guess passwords. Bounded in real time against the real server.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "core/base/value_conversions.h"
#include "platform/thread_registry.h"
#include "remote/rest/login_guard.h"
#include "rest_fixture.h"
#include "support/real_time_wait.h"

namespace korvandi::test {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

class RESTAttackTest : public RESTTest {
protected:
    RESTAttackTest() { RegisterPlugins({&TEchoRESTPlugin::ClassInfo}); }
    static std::string Credentials() {
        return "Authorization: Basic " + EncodeBase64("admin:secret") + "\r\n";
    }
};

// The client sends a head, then endless filler: the server answers and closes
// the connection long before 64 MiB went out, having read no more than its
// bounds allow.
TEST_F(RESTAttackTest, NothingUnboundedIsReadAndNoBodyBeforeTheCredentials) {
    StartRemote();
    const std::string chunk = "1000\r\n" + std::string(0x1000, 'a') + "\r\n";
    struct TCase {
        const char* Name;
        std::string Head;
        std::string Filler;
        const char* Status;
    };
    const TCase cases[] = {
        {"request line without end", "GET /", std::string(4096, 'a'), "HTTP/1.1 414 URI Too Long"},
        {"header line without end", "GET /echo HTTP/1.1\r\nX-Long: ", std::string(4096, 'a'),
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"endless header lines", "GET /echo HTTP/1.1\r\n", "X-Many: 1\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"empty lines before the request", "", "\r\n", "HTTP/1.1 414 URI Too Long"},
        {"long body without credentials",
         "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 209715200\r\n\r\n", std::string(4096, 'a'),
         "HTTP/1.1 401 Unauthorized"},
        {"chunked body without credentials",
         "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", chunk,
         "HTTP/1.1 401 Unauthorized"},
        {"wrong credentials",
         "POST /echo HTTP/1.1\r\nAuthorization: Basic " + EncodeBase64("admin:x") +
             "\r\nContent-Length: 209715200\r\n\r\n",
         std::string(4096, 'a'), "HTTP/1.1 401 Unauthorized"},
        {"long body", "POST /echo HTTP/1.1\r\n" + Credentials() + "Content-Length: 209715200\r\n\r\n",
         std::string(4096, 'a'), "HTTP/1.1 413 Payload Too Large"},
        {"chunked body over the cap",
         "POST /echo HTTP/1.1\r\n" + Credentials() + "Transfer-Encoding: chunked\r\n\r\n", chunk,
         "HTTP/1.1 413 Payload Too Large"},
        {"chunk size without end",
         "POST /echo HTTP/1.1\r\n" + Credentials() + "Transfer-Encoding: chunked\r\n\r\n",
         std::string(4096, '0'), "HTTP/1.1 400 Bad Request"},
        {"trailer without end",
         "POST /echo HTTP/1.1\r\n" + Credentials() + "Transfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\nX: ",
         std::string(4096, 'a'), "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    constexpr size_t kMaxSent = 64u << 20;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRawClient client(fRemote->GetListeningPort());
        ASSERT_TRUE(client.Connected());
        client.TrySend(c.Head);
        size_t sent = 0;
        while (!client.Readable() && sent < kMaxSent && client.TrySend(c.Filler))
            sent += c.Filler.size();
        EXPECT_LT(sent, kMaxSent);
        EXPECT_EQ(client.StatusLine(), c.Status);
        EXPECT_TRUE(client.ClosedByServer());
    }
    // A chunked body under the cap is read whole.
    TRawClient client(fRemote->GetListeningPort());
    client.Send("POST /echo HTTP/1.1\r\n" + Credentials() +
                "Transfer-Encoding: chunked\r\nContent-Type: "
                "text/plain\r\n\r\n3;x=y\r\na=1\r\n4\r\n&b=2\r\n0\r\nX-Trailer: 1\r\n\r\n");
    EXPECT_TRUE(client.Answer().ends_with("\r\n\r\nPOST /echo /echo none [a=1] [b=2]"));
}

// A request told its body is coming on condition waits for "100 Continue",
// which only a client with valid credentials gets.
TEST_F(RESTAttackTest, OnlyAnAdmittedRequestIsAskedForItsBody) {
    StartRemote();
    TRawClient refused(fRemote->GetListeningPort());
    refused.Send("POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
    EXPECT_EQ(refused.StatusLine(), "HTTP/1.1 401 Unauthorized");
    TRawClient admitted(fRemote->GetListeningPort());
    admitted.Send("POST /echo HTTP/1.1\r\n" + Credentials() +
                  "Expect: 100-continue\r\nContent-Length: 3\r\n\r\n");
    EXPECT_EQ(admitted.Answer(), "HTTP/1.1 100 Continue\r\n\r\n");
    admitted.Send("a=1");
    EXPECT_TRUE(admitted.Answer().ends_with("\r\n\r\nPOST /echo /echo none [a=1]"));
}

// A refused request without a body leaves its connection open for the next
// one, which may name its target in absolute form.
TEST_F(RESTAttackTest, ARefusalWithoutABodyKeepsTheConnection) {
    StartRemote();
    TRawClient client(fRemote->GetListeningPort());
    client.Send("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(client.Answer().rfind("HTTP/1.1 401 Unauthorized\r\n", 0), 0u);
    client.Send("GET http://x/echo?a=1 HTTP/1.1\r\n" + Credentials() + "\r\n");
    EXPECT_TRUE(client.Answer().ends_with("\r\n\r\nGET /echo /echo none [a=1]"));
}

// Waits until iCount of the clients polled by ioEntries were closed by the
// server (readable: an end or a 408), until iDeadline; how many were.
size_t WaitForClosed(std::vector<pollfd>& ioEntries, size_t iCount, TClock::time_point iDeadline) {
    size_t closed = 0;
    while (closed < iCount) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(iDeadline - TClock::now()).count();
        if (left <= 0 || poll(ioEntries.data(), ioEntries.size(), static_cast<int>(left)) <= 0) break;
        for (pollfd& entry : ioEntries)
            if (entry.fd >= 0 && entry.revents) {
                entry.fd = -1;
                ++closed;
            }
    }
    return closed;
}

// 600 clients that send a byte a second, more than there are connection
// threads: a client with credentials is still answered at once, and the slow
// ones are let go when their time for a head is up.
TEST_F(RESTAttackTest, SlowClientsLockOutNoRequestWithCredentials) {
    StartRemote();
    const uint16_t port = fRemote->GetListeningPort();
    std::vector<std::unique_ptr<TRawClient>> slow;
    std::vector<pollfd> entries;
    for (int i = 0; i < 600; ++i) {
        slow.push_back(std::make_unique<TRawClient>(port, ManyClientsSource(i)));
        ASSERT_TRUE(slow.back()->Connected());
        slow.back()->TrySend("G");
        entries.push_back({slow.back()->Socket(), POLLIN, 0});
    }
    const TClock::time_point connected = TClock::now();
    std::mutex lock;
    std::condition_variable stop;
    bool stopping = false;
    // The bytes each slow client was sent after its first.
    size_t dripped = 0;
    std::condition_variable onDrip;
    std::thread drip([&] {
        const std::string text = "ET /echo HTTP/1.1\r\nX-Slow: " + std::string(100, 'a');
        std::unique_lock held(lock);
        for (size_t i = 0; i < text.size() && !stop.wait_for(held, 1s, [&] { return stopping; }); ++i) {
            for (const auto& client : slow)
                send(client->Socket(), &text[i], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ++dripped;
            onDrip.notify_all();
        }
    });
    for (size_t round = 0; round < 2; ++round) {
        {
            // While the slow clients drip: each round after one more byte.
            std::unique_lock held(lock);
            EXPECT_TRUE(onDrip.wait_for(held, ScaledLimit(10s), [&] { return dripped > round; }));
        }
        const TClock::time_point asked = TClock::now();
        EXPECT_EQ(HttpRequest("GET", URL("/echo"), {}, {}, "admin:secret").Status, 201);
        EXPECT_LT(TClock::now() - asked, ScaledLimit(1s));
    }
    // Each of them is closed once its time for a head is up.
    EXPECT_EQ(WaitForClosed(entries, slow.size(),
                            connected + std::chrono::seconds(kHTTPHeadTimeoutSec) + ScaledLimit(2s)),
              slow.size());
    {
        std::lock_guard held(lock);
        stopping = true;
    }
    stop.notify_all();
    drip.join();
}

// 600 clients of one address that send requests with credentials and never
// read the answers, opening a new connection for each that is closed: a
// client at another address is answered within a second throughout.
TEST_F(RESTAttackTest, ClientsThatNeverReadHoldUpNoClientElsewhere) {
    StartRemote();
    const uint16_t port = fRemote->GetListeningPort();
    std::string burst;
    for (int i = 0; i < 50; ++i)
        burst += "GET /echo HTTP/1.1\r\nHost: x\r\n" + Credentials() + "\r\n";
    std::vector<std::unique_ptr<TRawClient>> deaf;
    for (int i = 0; i < 600; ++i)
        deaf.push_back(std::make_unique<TRawClient>(port));
    std::atomic<bool> stop{false};
    std::atomic<int> reopened{0};
    std::thread flood([&] {
        while (!stop)
            for (auto& client : deaf)
                if (send(client->Socket(), burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                    errno != EAGAIN && errno != EWOULDBLOCK) {
                    client = std::make_unique<TRawClient>(port);
                    ++reopened;
                }
    });
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Each round asks while the server is turning the flood away.
        const int before = reopened;
        EXPECT_TRUE(WaitFor([&] { return reopened > before; }));
        TRawClient rightful(port, "127.0.0.2");
        const TClock::time_point asked = TClock::now();
        rightful.Send("GET /echo HTTP/1.1\r\nHost: x\r\n" + Credentials() + "Connection: close\r\n\r\n");
        EXPECT_EQ(rightful.StatusLine(), "HTTP/1.1 201 Created");
        EXPECT_LT(TClock::now() - asked, ScaledLimit(1s));
    }
    stop = true;
    flood.join();
    // The address's connections beyond its share, and those that stopped
    // taking their answers, were closed.
    EXPECT_GT(reopened, 600 - static_cast<int>(kHTTPMaxConnectionsPerAddress));
}

// 64 connections of one address that send part of a head and no more, each
// closed one opened again at once: a client of that address that sends its
// requests with credentials is answered every time.
TEST_F(RESTAttackTest, IdleConnectionsOfAnAddressLockOutNoneOfItsClients) {
    StartRemote();
    const uint16_t port = fRemote->GetListeningPort();
    TIdleClients attack(port, kHTTPMaxConnectionsPerAddress, "GET /echo HTTP/1.1\r\n");
    int served = 0;
    for (int i = 0; i < 120; ++i) {
        TRawClient rightful(port);
        rightful.Send("GET /echo HTTP/1.1\r\nHost: x\r\n" + Credentials() + "Connection: close\r\n\r\n");
        served += rightful.StatusLine() == "HTTP/1.1 201 Created";
    }
    EXPECT_EQ(served, 120);
}

// Answers GET "/thread" with the system's id of the thread serving it, and
// counts the different ones.
class TServingThreadRESTPlugin final : public TBaseRESTPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TServingThreadRESTPlugin(const TCreateArgs& iArgs) : TBaseRESTPlugin(iArgs) {}
    static size_t Count() {
        std::lock_guard lock(sLock);
        return sThreads.size();
    }

protected:
    void DoHandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override {
        if (iRequest.Resource != "/thread") return;
        std::lock_guard lock(sLock);
        sThreads.insert(syscall(SYS_gettid));
        SetResponseText(ioResponse, "served", "text/plain");
    }

private:
    static inline std::mutex sLock;
    static inline std::set<long> sThreads;
};
const TClassInfo TServingThreadRESTPlugin::ClassInfo =
    TBaseRESTPlugin::PluginClassInfo<TServingThreadRESTPlugin>("TServingThreadRESTPlugin", "Thread");

// 300 clients, one after the other, each make 6 requests on a connection
// they keep: a thread or two of the pool serve them all, not one per request
// or connection.
// While the 300 connections wait for more, they hold no thread: a new client
// is answered at once, and each is let go when its idle time is up.
TEST_F(RESTAttackTest, KeptConnectionsAreServedFromAPoolAndHoldNoThreadWhileIdle) {
    RegisterPlugins({&TServingThreadRESTPlugin::ClassInfo});
    StartRemote();
    const uint16_t port = fRemote->GetListeningPort();
    const std::string request = "GET /thread HTTP/1.1\r\nHost: x\r\n" + Credentials() + "\r\n";
    std::vector<std::unique_ptr<TRawClient>> kept;
    std::vector<pollfd> entries;
    for (int i = 0; i < 300; ++i) {
        kept.push_back(std::make_unique<TRawClient>(port, ManyClientsSource(i)));
        ASSERT_TRUE(kept.back()->Connected());
        for (int n = 0; n < 6; ++n) {
            kept.back()->Send(request);
            const std::string answer = kept.back()->Answer();
            ASSERT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << i << " " << n;
            ASSERT_EQ(answer.find("Connection: close"), std::string::npos);
        }
        entries.push_back({kept.back()->Socket(), POLLIN, 0});
    }
    const TClock::time_point idle = TClock::now();
    // A client may come before the thread that served the one before is
    // back in the pool, more often on a loaded machine; a thread for every
    // request would have made 1,800.
    constexpr size_t kFewThreads = 16;
    EXPECT_LE(TServingThreadRESTPlugin::Count(), kFewThreads);
    const TClock::time_point asked = TClock::now();
    EXPECT_EQ(HttpRequest("GET", URL("/echo"), {}, {}, "admin:secret").Status, 201);
    EXPECT_LT(TClock::now() - asked, ScaledLimit(1s));
    const auto threads = RegisteredThreads();
    EXPECT_LE(std::count_if(threads.begin(), threads.end(),
                            [](const TThreadInfo& iThread) { return iThread.Name == "REST connection"; }),
              static_cast<std::ptrdiff_t>(kFewThreads));
    EXPECT_EQ(WaitForClosed(entries, kept.size(),
                            idle + std::chrono::seconds(kHTTPHeadTimeoutSec) + ScaledLimit(2s)),
              kept.size());
    EXPECT_GE(TClock::now() - idle, std::chrono::seconds(kHTTPHeadTimeoutSec) - 100ms);
}

TEST_F(RESTAttackTest, FailedLoginsAreLoggedAndSlowDownTheirAddressOnly) {
    StartRemote();
    const std::string port = std::to_string(fRemote->GetListeningPort());
    // The turns count from the last free failure, which the server notes
    // after this point. None of the free failures waits its turn.
    TClock::time_point lastGuess = TClock::now();
    for (int i = 0; i < kRESTFreeLoginFailures; ++i) {
        lastGuess = TClock::now();
        EXPECT_EQ(HttpRequest("GET", URL("/echo"), {}, {}, "admin:wrong" + std::to_string(i)).Status, 401);
        EXPECT_LT(TClock::now() - lastGuess, kRESTFirstLoginDelay) << "free failure " << i;
    }
    ASSERT_EQ(Log().size(), static_cast<size_t>(kRESTFreeLoginFailures));
    EXPECT_EQ(Log()[0], "W: REST remote at port " + port + ": failed login of \"admin\" from 127.0.0.1");
    for (const std::string& line : Log())
        EXPECT_EQ(line.find("wrong"), std::string::npos) << line;

    // The rightful user elsewhere is served at once.
    TClock::time_point asked = TClock::now();
    EXPECT_EQ(HttpGetFrom("127.0.0.2", URL("/echo"), "admin:secret").Status, 201);
    EXPECT_LT(TClock::now() - asked, kRESTFirstLoginDelay);
    // The guessing address waits for each further try, however many it sends at once.
    asked = TClock::now();
    THttpReply parallel;
    std::thread other([&] { parallel = HttpRequest("GET", URL("/echo"), {}, {}, "admin:wrong"); });
    EXPECT_EQ(HttpRequest("GET", URL("/echo"), {}, {}, "admin:wrong").Status, 401);
    other.join();
    EXPECT_EQ(parallel.Status, 401);
    EXPECT_GE(TClock::now() - lastGuess,
              kRESTFirstLoginDelay + TLoginGuard::DelayAfter(kRESTFreeLoginFailures));
    // Requests without credentials guess nothing and wait for nothing.
    asked = TClock::now();
    EXPECT_EQ(HttpRequest("GET", URL("/echo")).Status, 401);
    EXPECT_LT(TClock::now() - asked, kRESTFirstLoginDelay);
    EXPECT_EQ(Log().size(), static_cast<size_t>(kRESTFreeLoginFailures + 2));
    // The right password from there still gets in after its wait, and clears the address.
    EXPECT_EQ(HttpRequest("GET", URL("/echo"), {}, {}, "admin:secret").Status, 201);
    asked = TClock::now();
    EXPECT_EQ(HttpRequest("GET", URL("/echo"), {}, {}, "admin:wrong").Status, 401);
    EXPECT_LT(TClock::now() - asked, kRESTFirstLoginDelay);
}

TEST(RESTLoginGuard, AnAddressWaitsForItsTurnAfterTheFreeFailuresAndIsForgottenWhenQuiet) {
    struct TDelayCase {
        int Failures;
        std::chrono::seconds Delay;
    };
    for (const TDelayCase& c : {TDelayCase{0, 0s},
                                {kRESTFreeLoginFailures - 1, 0s},
                                {kRESTFreeLoginFailures, 1s},
                                {kRESTFreeLoginFailures + 1, 2s},
                                {kRESTFreeLoginFailures + 4, 16s},
                                {kRESTFreeLoginFailures + 5, 30s},
                                {1000000, 30s}})
        EXPECT_EQ(TLoginGuard::DelayAfter(c.Failures), c.Delay) << c.Failures;

    TLoginGuard guard;
    const TClock::time_point t0{};
    for (int i = 1; i <= kRESTFreeLoginFailures; ++i) {
        EXPECT_EQ(guard.TakeTurn("a", t0), t0);
        EXPECT_EQ(guard.Failed("a", t0), i);
    }
    // Turns one delay apart, whoever takes them; other addresses go first.
    EXPECT_EQ(guard.TakeTurn("a", t0), t0 + 1s);
    EXPECT_EQ(guard.TakeTurn("a", t0), t0 + 2s);
    EXPECT_EQ(guard.TakeTurn("b", t0), t0);
    EXPECT_EQ(guard.TakeTurn("a", t0 + 10s), t0 + 10s);
    // A turn further off than the longest delay is refused and taken by nobody.
    for (int i = 0; i < 20; ++i)
        guard.Failed("a", t0 + 10s);
    EXPECT_EQ(guard.TakeTurn("a", t0 + 10s), t0 + 11s);
    EXPECT_EQ(guard.TakeTurn("a", t0 + 10s), std::nullopt);
    EXPECT_EQ(guard.TakeTurn("a", t0 + 11s), t0 + 41s);
    // A passed login clears the address; so does a quiet spell.
    guard.Passed("a");
    EXPECT_EQ(guard.TakeTurn("a", t0 + 10s), t0 + 10s);
    for (int i = 0; i < kRESTFreeLoginFailures; ++i)
        guard.Failed("c", t0);
    EXPECT_EQ(guard.TakeTurn("c", t0 + kRESTLoginFailureMemory), t0 + kRESTLoginFailureMemory);
    // A full table makes room by forgetting the address quiet for longest.
    for (int i = 0; i < kRESTFreeLoginFailures; ++i)
        guard.Failed("old", t0);
    for (size_t i = 0; i < kRESTMaxGuardedAddresses; ++i)
        guard.Failed("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), t0 + 1s);
    EXPECT_EQ(guard.TakeTurn("old", t0 + 1s), t0 + 1s);
}

} // namespace
} // namespace korvandi::test
