#include "remote/rest/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/printf.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>

#include "core/base/text.h"
#include "remote/rest/http_request_reading.h"
#include "platform/exception.h"
#include "platform/platform.h"
#include "platform/thread_registry.h"

namespace korvandi {

// Reading a request and answering it (remote/rest/http_request_reading.h).
using namespace http_reading;

namespace {

// The connection thread's wait for the network, which it leaves while it
// handles a request.
thread_local std::optional<TOutsideWait>* tNetworkWait = nullptr;

class TBusyWhileHandling {
public:
    TBusyWhileHandling() {
        if (tNetworkWait) tNetworkWait->reset();
    }
    ~TBusyWhileHandling() {
        if (tNetworkWait) tNetworkWait->emplace();
    }
    TBusyWhileHandling(const TBusyWhileHandling&) = delete;
    TBusyWhileHandling& operator=(const TBusyWhileHandling&) = delete;
};


// What a wake-up of the epoll set names besides a connection's place.
constexpr uint64_t kListenTag = UINT64_MAX;
constexpr uint64_t kTimerTag = UINT64_MAX - 1;
constexpr uint64_t kStopTag = UINT64_MAX - 2;

constexpr uint32_t kWaitForHead = EPOLLIN | EPOLLONESHOT;

// A thread that holds the connections of one wake-up for longer than this
// counts as held up: another takes its place waiting on the sockets, and the
// connections it has not come to go back to the set.
constexpr long kStallNs = 10'000'000;

// Connections a thread takes from one wake-up at most.
constexpr int kWakeBatch = 32;

// Connections whose sockets are looked into at most for one that may give its
// place to a new one.
constexpr size_t kMaxLooked = 64;

void SetStallTimer(int iTimer, long iNs) {
    itimerspec when{};
    when.it_value.tv_nsec = iNs;
    timerfd_settime(iTimer, 0, &when, nullptr);
}

// Whether a thread of the process runs or waits for a core, rather than
// sleeping.
bool Runnable(pid_t iThread) {
    char name[64];
    std::snprintf(name, sizeof(name), "/proc/self/task/%d/stat", static_cast<int>(iThread));
    const int file = open(name, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    char text[512];
    const ssize_t length = read(file, text, sizeof(text) - 1);
    close(file);
    if (length <= 0) return false;
    const std::string_view stat(text, static_cast<size_t>(length));
    // The state follows the command name's closing parenthesis.
    const size_t close = stat.rfind(')');
    return close != std::string_view::npos && close + 2 < stat.size() && stat[close + 2] == 'R';
}

} // namespace

// A connection's place: its socket, the client's address, what was read
// beyond the last request, and a request that waited for its turn.
struct THTTPServer::TConnection {
    enum class TState {
        Free,
        // In the epoll set until its head comes, in fWaiting.
        Waiting,
        // A thread reads or serves it.
        Owned,
        // Waits for its turn, in fDelayed.
        Delayed,
        // A complete head waits for a hand, in fQueue.
        Queued,
    };
    uint32_t Index = 0;
    uint32_t Generation = 0;
    TState State = TState::Free;
    int Socket = -1;
    std::string Address;
    std::string Buffer;
    // When the head of its next request must be complete.
    TClock::time_point HeadDeadline;
    // Its entry in fWaiting or fDelayed.
    TDeadlines::iterator Entry;
    // Its address's connections.
    TAddressShare* Share = nullptr;
    // Its last request was let in on its credentials: while it waits for the
    // next, no new connection of its address takes its place.
    bool Proven = false;
    // Its entry in its address's idle connections, while it is one.
    std::optional<TDeadlines::iterator> IdleEntry;
    std::unique_ptr<THead> Pending;

    uint64_t Tag() const { return static_cast<uint64_t>(Generation) << 32 | Index; }
};

struct THTTPServer::TWorker {
    uint64_t Id = 0;
    // Rings once the thread has held the connections of one wake-up for
    // kStallNs.
    int StallTimer = -1;
    // The system's id of the thread.
    pid_t Task = 0;
    // Its stall timer runs: from the wake-up that brought work until the
    // thread waits on the sockets again.
    bool Timing = false;
    // The watch found it held up: it no longer counts as one of the threads
    // that wait on the sockets.
    bool Stalled = false;
    // Connections of its last wake-up it has not come to yet.
    std::deque<TConnection*> Batch;
    std::thread Thread;
};

THTTPServer::THTTPServer(const std::string& iHost, uint16_t iPort, THandler iHandler, THTTPServerLimits iLimits)
    : fHandler(std::move(iHandler)), fLimits(iLimits) {
    const auto fail = [&](int iError) {
        for (int* descriptor : {&fSocket, &fPoll, &fTimer, &fStop, &fStallPoll})
            if (*descriptor >= 0) close(*descriptor);
        throw EListenFailed(iError,
                            fmt::sprintf("Could not bind socket to port %d: %s", iPort, std::strerror(iError)));
    };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(iHost.c_str(), std::to_string(iPort).c_str(), &hints, &found);
    if (resolved != 0 || !found) fail(resolved == EAI_SYSTEM ? errno : EADDRNOTAVAIL);
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, freeaddrinfo);
    fSocket = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fSocket < 0) fail(errno);
    const int yes = 1;
    setsockopt(fSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    if (found->ai_family == AF_INET6) {
        // One socket for IPv4 and IPv6 alike.
        const int no = 0;
        setsockopt(fSocket, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof(no));
    }
    if (bind(fSocket, found->ai_addr, found->ai_addrlen) != 0 || listen(fSocket, kHTTPListenBacklog) != 0)
        fail(errno);
    // The system hands a connection over once its first data came, or
    // kHTTPDeferAcceptSec after it was made: a client that sends its request
    // as it connects brings it along, and a connection that sends nothing
    // waits in the system meanwhile, taking no place of its address's.
    const int defer = kHTTPDeferAcceptSec;
    setsockopt(fSocket, IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer, sizeof(defer));
    sockaddr_storage bound{};
    socklen_t length = sizeof(bound);
    getsockname(fSocket, reinterpret_cast<sockaddr*>(&bound), &length);
    fPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                              : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    fPoll = epoll_create1(EPOLL_CLOEXEC);
    if (fPoll < 0) fail(errno);
    // steady_clock is CLOCK_MONOTONIC.
    fTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fTimer < 0) fail(errno);
    fStop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fStop < 0) fail(errno);
    fStallPoll = epoll_create1(EPOLL_CLOEXEC);
    if (fStallPoll < 0) fail(errno);
    epoll_event listen{EPOLLIN | EPOLLONESHOT, {.u64 = kListenTag}};
    epoll_event timer{EPOLLIN | EPOLLONESHOT, {.u64 = kTimerTag}};
    // Stays readable once the server stops, for every thread that waits.
    epoll_event stop{EPOLLIN, {.u64 = kStopTag}};
    if (epoll_ctl(fPoll, EPOLL_CTL_ADD, fSocket, &listen) != 0 || epoll_ctl(fPoll, EPOLL_CTL_ADD, fTimer, &timer) != 0 ||
        epoll_ctl(fPoll, EPOLL_CTL_ADD, fStop, &stop) != 0 || epoll_ctl(fStallPoll, EPOLL_CTL_ADD, fStop, &stop) != 0)
        fail(errno);
    // As many threads wait on the sockets as there are cores to run them.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0) fPollers = static_cast<size_t>(std::max(CPU_COUNT(&cores), 1));
    std::unique_lock lock(fLock);
    StartWorker(lock);
    auto record = std::make_shared<TThreadRecord>("REST watch", "TRESTRemote");
    fWatch = StartRegisteredThread(record, [this] {
        TOutsideWait wait;
        WatchStalls();
    });
}

THTTPServer::~THTTPServer() {
    std::unique_lock lock(fLock);
    fStopping = true;
    // Threads that wait for a client's data or for it to take an answer stop
    // waiting.
    for (TConnection& connection : fConnections)
        if (connection.State == TConnection::TState::Owned) shutdown(connection.Socket, SHUT_RDWR);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fStop, &one, sizeof(one));
    fEnded.wait(lock, [&] { return fFinished.size() == fWorkers.size(); });
    JoinFinished(lock);
    for (TConnection& connection : fConnections)
        if (connection.State != TConnection::TState::Free) close(connection.Socket);
    lock.unlock();
    fWatch.join();
    for (const int descriptor : {fSocket, fPoll, fTimer, fStop, fStallPoll})
        close(descriptor);
}

void THTTPServer::StartWorker(std::unique_lock<std::mutex>& ioLock) {
    JoinFinished(ioLock);
    if (fStopping || fWorkers.size() - fFinished.size() > fLimits.MaxConnections) return;
    const auto worker = fWorkers.emplace(fWorkers.end());
    worker->Id = ++fLastWorkerId;
    worker->StallTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    epoll_event stall{EPOLLIN, {.u64 = worker->Id}};
    if (worker->StallTimer >= 0) epoll_ctl(fStallPoll, EPOLL_CTL_ADD, worker->StallTimer, &stall);
    // It counts as waiting from now on, so that no other starts for it.
    ++fIdle;
    ++fActive;
    auto record = std::make_shared<TThreadRecord>("REST connection", "TRESTRemote");
    worker->Thread = StartRegisteredThread(record, [this, worker] { Work(worker); });
}

void THTTPServer::JoinFinished(std::unique_lock<std::mutex>& ioLock) {
    if (fFinished.empty()) return;
    std::vector<std::thread> finished;
    for (const std::list<TWorker>::iterator worker : fFinished) {
        finished.push_back(std::move(worker->Thread));
        fWorkers.erase(worker);
    }
    fFinished.clear();
    ioLock.unlock();
    for (std::thread& thread : finished)
        thread.join();
    ioLock.lock();
}

void THTTPServer::WatchStalls() {
    for (;;) {
        epoll_event events[16];
        const int woken = epoll_wait(fStallPoll, events, 16, -1);
        std::unique_lock lock(fLock);
        if (fStopping || (woken < 0 && errno != EINTR)) return;
        for (int i = 0; i < woken; ++i)
            for (TWorker& worker : fWorkers) {
                if (worker.Id != events[i].data.u64 || worker.StallTimer < 0) continue;
                // Nothing to read: it was done before the watch looked.
                uint64_t count = 0;
                if (read(worker.StallTimer, &count, sizeof(count)) != sizeof(count) || !worker.Timing ||
                    worker.Stalled)
                    continue;
                // What it has not come to waits on the sockets again, where
                // the data that came makes it ready at once.
                for (TConnection* connection : worker.Batch)
                    WaitForHead(*connection, EPOLL_CTL_MOD);
                worker.Batch.clear();
                // A thread that works (or waits for a core on a loaded
                // machine) keeps its place; one that sleeps in a handler's
                // wait or the network's gives it up.
                if (Runnable(worker.Task)) {
                    SetStallTimer(worker.StallTimer, kStallNs);
                    continue;
                }
                worker.Stalled = true;
                --fActive;
            }
        if (fIdle == 0 && fActive < fPollers) StartWorker(lock);
    }
}

void THTTPServer::Work(std::list<TWorker>::iterator iWorker) {
    std::optional<TOutsideWait> wait;
    wait.emplace();
    tNetworkWait = &wait;
    std::unique_lock lock(fLock);
    --fIdle;
    const auto alive = [&] { return fWorkers.size() - fFinished.size(); };
    iWorker->Task = static_cast<pid_t>(syscall(SYS_gettid));
    const auto time = [&] {
        if (!std::exchange(iWorker->Timing, true)) SetStallTimer(iWorker->StallTimer, kStallNs);
    };
    while (!fStopping) {
        // Back from a connection that held it up: it waits on the sockets
        // again unless enough others do.
        if (iWorker->Stalled) {
            iWorker->Stalled = false;
            ++fActive;
        }
        if (!iWorker->Batch.empty()) {
            TConnection& connection = *iWorker->Batch.front();
            iWorker->Batch.pop_front();
            lock.unlock();
            Receive(connection);
            lock.lock();
            continue;
        }
        // A complete head waiting for a hand comes next.
        const bool queued = !fQueue.empty() && fHandling < fLimits.MaxConnections;
        if (fActive > fPollers && alive() > 1 && !queued) break;
        if (queued) {
            TConnection& connection = *fQueue.front();
            fQueue.pop_front();
            connection.State = TConnection::TState::Owned;
            ++fHandling;
            time();
            lock.unlock();
            Handle(connection);
            lock.lock();
            continue;
        }
        // The last thread waits for as long as it takes; others end when
        // they were not needed for a while.
        const bool last = alive() == 1;
        ++fIdle;
        if (std::exchange(iWorker->Timing, false)) SetStallTimer(iWorker->StallTimer, 0);
        lock.unlock();
        epoll_event events[kWakeBatch];
        const int woken = epoll_wait(fPoll, events, kWakeBatch, last ? -1 : kHTTPIdleThreadSec * 1000);
        lock.lock();
        --fIdle;
        if (fStopping || (woken < 0 && errno != EINTR)) break;
        if (woken == 0 && alive() > 1) break;
        bool accept = false, expire = false;
        for (int i = 0; i < woken; ++i) {
            const uint64_t tag = events[i].data.u64;
            if (tag == kListenTag || tag == kTimerTag) {
                (tag == kListenTag ? accept : expire) = true;
                continue;
            }
            // A stale wake-up of a place that was closed and reused is passed over.
            const uint64_t index = tag & UINT32_MAX;
            if (tag == kStopTag || index >= fConnections.size()) continue;
            TConnection& connection = fConnections[index];
            if (connection.Tag() != tag || connection.State != TConnection::TState::Waiting) continue;
            Unwait(connection);
            iWorker->Batch.push_back(&connection);
        }
        if (woken <= 0) continue;
        // Someone must be left to wait on the sockets while this one works.
        if (fIdle == 0 && fActive < fPollers) StartWorker(lock);
        if (!iWorker->Batch.empty()) time();
        if (expire) Expire(lock);
        if (accept) {
            lock.unlock();
            Accept();
            lock.lock();
        }
    }
    tNetworkWait = nullptr;
    wait.reset();
    // What it took and did not come to goes back to the sockets, or closes
    // with the server.
    for (TConnection* connection : iWorker->Batch)
        WaitForHead(*connection, EPOLL_CTL_MOD);
    iWorker->Batch.clear();
    if (!iWorker->Stalled) --fActive;
    close(std::exchange(iWorker->StallTimer, -1));
    fFinished.push_back(iWorker);
    fEnded.notify_all();
}

THTTPServer::TConnection& THTTPServer::NewConnection(int iSocket) {
    TConnection* connection = nullptr;
    if (!fFree.empty()) {
        connection = fFree.back();
        fFree.pop_back();
    } else {
        connection = &fConnections.emplace_back();
        connection->Index = static_cast<uint32_t>(fConnections.size() - 1);
    }
    connection->Socket = iSocket;
    return *connection;
}

void THTTPServer::WaitForHead(TConnection& ioConnection, int iOperation) {
    ioConnection.State = TConnection::TState::Waiting;
    ioConnection.Entry = fWaiting.emplace(ioConnection.HeadDeadline, &ioConnection);
    if (!ioConnection.Proven)
        ioConnection.IdleEntry = ioConnection.Share->Idle.emplace(ioConnection.HeadDeadline, &ioConnection);
    ArmTimer(ioConnection.HeadDeadline);
    epoll_event event{kWaitForHead, {.u64 = ioConnection.Tag()}};
    epoll_ctl(fPoll, iOperation, ioConnection.Socket, &event);
}

void THTTPServer::Unwait(TConnection& ioConnection) {
    fWaiting.erase(ioConnection.Entry);
    if (ioConnection.IdleEntry) ioConnection.Share->Idle.erase(*std::exchange(ioConnection.IdleEntry, std::nullopt));
    ioConnection.State = TConnection::TState::Owned;
}

THTTPServer::TConnection* THTTPServer::Displaceable(const TDeadlines& iCandidates) const {
    // Beyond so many sockets looked into, none is taken: an address's new
    // connection is refused, a full table closes its oldest.
    size_t looked = 0;
    for (const auto& [deadline, connection] : iCandidates) {
        if (connection->Proven) continue;
        if (++looked > kMaxLooked) break;
        // A head that came whole is read soon: its client is not idle. What
        // waits in the socket is looked at without being taken.
        int waiting = 0;
        if (ioctl(connection->Socket, FIONREAD, &waiting) != 0 || waiting <= 0) return connection;
        char peeked[kHTTPMaxHeadLength];
        const ssize_t length = recv(connection->Socket, peeked, std::min(sizeof(peeked), static_cast<size_t>(waiting)),
                                    MSG_PEEK | MSG_DONTWAIT);
        if (length <= 0) return connection;
        if (connection->Buffer.empty()) {
            if (!HeadComplete(std::string_view(peeked, static_cast<size_t>(length)))) return connection;
        } else if (!HeadComplete(connection->Buffer + std::string(peeked, static_cast<size_t>(length)))) {
            return connection;
        }
    }
    return nullptr;
}

void THTTPServer::ArmTimer(TClock::time_point iAt) {
    if (iAt >= fTimerAt) return;
    fTimerAt = iAt;
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(iAt.time_since_epoch()).count();
    itimerspec when{};
    // Zero would disarm it.
    when.it_value.tv_sec = static_cast<time_t>(since / 1000000000);
    when.it_value.tv_nsec = std::max<long>(static_cast<long>(since % 1000000000), 1);
    timerfd_settime(fTimer, TFD_TIMER_ABSTIME, &when, nullptr);
}

void THTTPServer::Accept() {
    // A few at a time, so that a flood of connections leaves the pool time
    // for requests.
    for (int n = 0; n < 64; ++n) {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        const int client = accept4(fSocket, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        std::unique_lock lock(fLock);
        if (client < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            // Out of descriptors: the connection that waited longest for its
            // head makes room, else new ones wait until a connection ends.
            if (errno == EMFILE || errno == ENFILE) {
                if (fWaiting.empty()) {
                    fAcceptPaused = true;
                    return;
                }
                TConnection* oldest = Displaceable(fWaiting);
                if (!oldest) oldest = fWaiting.begin()->second;
                Unwait(*oldest);
                Drop(*oldest, false);
            }
            continue;
        }
        std::string from = AddressText(address);
        TAddressShare* share = &fAddresses[from];
        // One address past its share: the new connection takes the place of
        // one of the address's that waited longest for a head it did not
        // send, else it is turned away before it is read.
        if (share->Open >= fLimits.MaxConnectionsPerAddress) {
            TConnection* idle = Displaceable(share->Idle);
            if (!idle) {
                if (share->Open == 0) fAddresses.erase(from);
                lock.unlock();
                SendRefusal(client, 503);
                close(client);
                continue;
            }
            Unwait(*idle);
            Drop(*idle, false);
            // Its last connection gone, the address's share went with it.
            share = &fAddresses[from];
        }
        // Counted before a full table makes room, which keeps the share.
        ++share->Open;
        const int yes = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        // An answer waits for room once this much of what went before is
        // not sent yet: a client that does not read has no more served for
        // it than its own buffer and this take.
        const int unsent = static_cast<int>(kHTTPMaxUnsentAnswer);
        setsockopt(client, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent, sizeof(unsent));
        // A full table makes room by closing the connection that waited
        // longest, one never let in on credentials first.
        if (fWaiting.size() >= kHTTPMaxWaitingConnections) {
            TConnection* oldest = Displaceable(fWaiting);
            if (!oldest) oldest = fWaiting.begin()->second;
            Unwait(*oldest);
            Drop(*oldest, false);
        }
        TConnection& connection = NewConnection(client);
        connection.Address = std::move(from);
        connection.Share = share;
        connection.HeadDeadline = TClock::now() + std::chrono::seconds(kHTTPHeadTimeoutSec);
        WaitForHead(connection, EPOLL_CTL_ADD);
    }
    std::lock_guard lock(fLock);
    epoll_event listen{EPOLLIN | EPOLLONESHOT, {.u64 = kListenTag}};
    epoll_ctl(fPoll, EPOLL_CTL_MOD, fSocket, &listen);
}

void THTTPServer::Expire(std::unique_lock<std::mutex>& ioLock) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fTimer, &count, sizeof(count));
    fTimerAt = TClock::time_point::max();
    const TClock::time_point now = TClock::now();
    std::vector<TConnection*> late;
    while (!fWaiting.empty() && fWaiting.begin()->first <= now) {
        TConnection& connection = *fWaiting.begin()->second;
        Unwait(connection);
        late.push_back(&connection);
    }
    // Requests whose turn came wait for a hand with the complete heads.
    while (!fDelayed.empty() && fDelayed.begin()->first <= now) {
        TConnection& connection = *fDelayed.begin()->second;
        fDelayed.erase(fDelayed.begin());
        connection.State = TConnection::TState::Queued;
        fQueue.push_back(&connection);
    }
    if (!fWaiting.empty()) ArmTimer(fWaiting.begin()->first);
    if (!fDelayed.empty()) ArmTimer(fDelayed.begin()->first);
    epoll_event timer{EPOLLIN | EPOLLONESHOT, {.u64 = kTimerTag}};
    epoll_ctl(fPoll, EPOLL_CTL_MOD, fTimer, &timer);
    ioLock.unlock();
    // Heads out of time get 408.
    for (TConnection* connection : late) {
        if (!connection->Buffer.empty()) SendRefusal(connection->Socket, 408);
        Close(*connection, false);
    }
    ioLock.lock();
}

void THTTPServer::Close(TConnection& ioConnection, bool iHand) {
    std::lock_guard lock(fLock);
    Drop(ioConnection, iHand);
}

void THTTPServer::Drop(TConnection& ioConnection, bool iHand) {
    // Before the client can see the end: a new connection it opens then
    // finds its address's share free.
    if (ioConnection.Share && --ioConnection.Share->Open == 0) fAddresses.erase(ioConnection.Address);
    epoll_ctl(fPoll, EPOLL_CTL_DEL, ioConnection.Socket, nullptr);
    close(ioConnection.Socket);
    if (iHand) --fHandling;
    ioConnection.Socket = -1;
    ioConnection.State = TConnection::TState::Free;
    ++ioConnection.Generation;
    ioConnection.Address.clear();
    ioConnection.Share = nullptr;
    ioConnection.Proven = false;
    ioConnection.Buffer.clear();
    ioConnection.Buffer.shrink_to_fit();
    ioConnection.Pending.reset();
    fFree.push_back(&ioConnection);
    if (std::exchange(fAcceptPaused, false)) {
        epoll_event listen{EPOLLIN | EPOLLONESHOT, {.u64 = kListenTag}};
        epoll_ctl(fPoll, EPOLL_CTL_MOD, fSocket, &listen);
    }
}

void THTTPServer::GiveBack(TConnection& ioConnection, bool iHand) {
    std::unique_lock lock(fLock);
    if (fStopping) {
        lock.unlock();
        return Close(ioConnection, iHand);
    }
    if (iHand) --fHandling;
    WaitForHead(ioConnection, EPOLL_CTL_MOD);
}

bool THTTPServer::TakeHand(TConnection& ioConnection) {
    std::unique_lock lock(fLock);
    if (!fStopping && fHandling < fLimits.MaxConnections) {
        ++fHandling;
        return true;
    }
    if (!fStopping && fQueue.size() < fLimits.MaxQueuedRequests) {
        ioConnection.State = TConnection::TState::Queued;
        fQueue.push_back(&ioConnection);
        return false;
    }
    const bool busy = !fStopping;
    lock.unlock();
    if (busy) SendRefusal(ioConnection.Socket, 503);
    Close(ioConnection, false);
    return false;
}

void THTTPServer::Receive(TConnection& ioConnection) {
    char chunk[16384];
    const ssize_t received = recv(ioConnection.Socket, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (received > 0) {
        ioConnection.Buffer.append(chunk, static_cast<size_t>(received));
    } else if (received == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        return Close(ioConnection, false);
    }
    if (!HeadComplete(ioConnection.Buffer) && ioConnection.Buffer.size() < kHTTPMaxHeadLength) {
        if (TClock::now() < ioConnection.HeadDeadline) return GiveBack(ioConnection, false);
        if (!ioConnection.Buffer.empty()) SendRefusal(ioConnection.Socket, 408);
        return Close(ioConnection, false);
    }
    if (TakeHand(ioConnection)) Handle(ioConnection);
}

void THTTPServer::Handle(TConnection& ioConnection) {
    const int socket = ioConnection.Socket;
    TReader reader(socket, ioConnection.Buffer);
    for (;;) {
        THead head;
        const bool waited = ioConnection.Pending != nullptr;
        if (waited) {
            head = std::move(*ioConnection.Pending);
            ioConnection.Pending.reset();
        } else {
            reader.SetDeadline(ioConnection.HeadDeadline);
            int status = 0;
            if (!ReadHead(reader, head, status)) {
                if (status) SendRefusal(socket, status);
                break;
            }
            head.Request.Address = ioConnection.Address;
        }
        if (!waited) {
            const std::optional<TClock::time_point> due = fHandler.Delay(head.Request);
            if (due && *due > TClock::now()) {
                // The request waits for its turn without a thread.
                reader.Compact();
                std::unique_lock lock(fLock);
                if (!fStopping && fDelayed.size() < kHTTPMaxDelayedRequests) {
                    --fHandling;
                    ioConnection.Pending = std::make_unique<THead>(std::move(head));
                    ioConnection.State = TConnection::TState::Delayed;
                    ioConnection.Entry = fDelayed.emplace(*due, &ioConnection);
                    ArmTimer(*due);
                    return;
                }
            }
            if (!due || *due > TClock::now()) {
                SendRefusal(socket, 429);
                break;
            }
        }
        const bool isHead = head.Request.Method == "HEAD";
        THTTPAnswer refusal;
        const bool admitted = fHandler.Admit(head.Request, refusal);
        // Whether it keeps its place among its address's connections while it
        // waits for its next request.
        ioConnection.Proven = admitted && !refusal.Unauthenticated;
        if (!admitted) {
            // Refused before its body: a connection with a body to come ends
            // with the body unread.
            const bool keepAlive = head.KeepAlive && !head.DeclaresBody();
            if (!SendAnswer(socket, refusal, isHead, keepAlive, head.HTTP10, true) || !keepAlive) break;
        } else {
            const std::optional<TClock::time_point> bodyDeadline =
                refusal.Unauthenticated
                    ? std::optional(TClock::now() + std::chrono::seconds(kHTTPHeadTimeoutSec))
                    : std::nullopt;
            if (const int status = ReadBody(reader, head, socket, bodyDeadline); status >= 0) {
                if (status) SendRefusal(socket, status);
                break;
            }
            if (!AddFormParameters(head)) {
                SendRefusal(socket, 400);
                break;
            }
            THTTPAnswer answer;
            {
                TBusyWhileHandling busy;
                answer = fHandler.Serve(head.Request);
            }
            if (!SendAnswer(socket, answer, isHead, head.KeepAlive, head.HTTP10) || !head.KeepAlive) break;
        }
        reader.Compact();
        ioConnection.HeadDeadline = TClock::now() + std::chrono::seconds(kHTTPHeadTimeoutSec);
        // A next request sent along is served at once.
        if (!HeadComplete(ioConnection.Buffer) && ioConnection.Buffer.size() < kHTTPMaxHeadLength)
            return GiveBack(ioConnection, true);
    }
    Close(ioConnection, true);
}

} // namespace korvandi
