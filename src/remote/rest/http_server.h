#pragma once

// THTTPServer: the REST remote's HTTP/1.1 server. It reads what a client
// sends within fixed bounds, so that nobody can make it hold memory or
// threads for long before the credentials are checked:
// - a request's head (request line and header fields) is at most
//   kHTTPMaxHeadLength bytes and kHTTPMaxHeaderCount fields, and must be
//   complete kHTTPHeadTimeoutSec after the server began to wait for it, however
//   slowly it trickles in;
// - the credentials are checked before any body is read: a refused request is
//   answered and its connection closed with the body unread;
// - a body, by length or in chunks, is at most kHTTPMaxBodyLength bytes; a
//   chunk's size line is bounded like the head; the body of a request let in
//   without credentials has the head's bound on its whole time;
// - a refusal is written at once or not at all: a client that does not take
//   its answer holds no thread for it;
// - an answer waits for room in the socket's buffer only while the client
//   takes some of it: one that takes nothing for kHTTPSendStallMs has its
//   connection closed; room means less than kHTTPMaxUnsentAnswer bytes not
//   sent yet, so that a client that sends requests and never reads the
//   answers has few of them served;
// - one client address holds at most kHTTPMaxConnectionsPerAddress
//   connections, so that a client that opens hundreds takes no turn from
//   clients elsewhere. One more takes the place of the address's connection
//   that has waited longest for a request's head without sending it whole and
//   without having been let in on credentials before: that one is closed. A
//   connection whose whole head came (read or waiting in its socket), one
//   being served and one whose last request was let in on its credentials
//   keep their places; when no connection of the address may give its place,
//   the new one is answered 503 at once and closed. A connection is taken
//   from the system only once its first data came, or kHTTPDeferAcceptSec
//   after it was made when none comes: a client that sends its request as it
//   connects is taken with its head and keeps its place, however many idle
//   connections of its address come and go.
// Threads: a pool of threads ("REST connection", at the program's own
// priority) waits on every socket of the server at once through one epoll
// set: the listening socket, each connection waiting for a request's head
// (at most kHTTPMaxWaitingConnections; beyond, the one that has waited longest
// is closed, one never let in on credentials first) and a timer for the
// heads' deadlines and the delayed requests.
// As many threads wait there as the server has cores to run on. A thread
// takes the connections whose data woke it (a few dozen at most) and reads
// them; once a head is complete the same thread checks it, reads the body,
// serves it and, when the connection is kept alive, serves the next request
// sent along or gives the connection back to the set. So clients that hold
// connections without completing a request, or keep them alive between
// requests, hold no thread and take nothing from one that sends it, and a
// busy server answers without handing requests from thread to thread. A
// thread that holds the connections of one wake-up for longer than 10 ms is
// looked at by the watch ("REST watch", woken by the thread's own timer),
// which gives the connections it has not come to back to the set; when the
// thread sleeps (a handler that waits, a client that takes its body or
// answer slowly), the watch starts a thread to wait in its place; once back,
// a thread beyond the cores' count ends. At
// most kHTTPMaxConnections requests are handled at once (more complete heads
// wait, at most kHTTPMaxQueuedRequests, for a hand to free up; beyond, 503),
// so there are at most one thread more than that; one ends after
// kHTTPIdleThreadSec without work unless it is the last. A request told to
// wait (THandler::Delay) gives its thread up and waits in the set's timer
// until its time comes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/exception.h"

namespace korvandi {

inline constexpr int kHTTPMaxConnections = 512;
inline constexpr int kHTTPListenBacklog = 1024;
inline constexpr int kHTTPHeadTimeoutSec = 5;
// A connection that sends nothing is taken from the system this long after
// it was made (about: the system counts in its retransmissions); one that
// sends is taken as its data comes.
inline constexpr int kHTTPDeferAcceptSec = 1;
inline constexpr int kHTTPReadTimeoutSec = 5;
// A client that takes none of its answer for this long while the socket's
// buffer is full does not read: its connection is closed.
inline constexpr int kHTTPSendStallMs = 2000;
// Bytes of answers a connection holds not sent yet at most: the server
// serves a client that does not read no further than its socket's buffer
// and this.
inline constexpr size_t kHTTPMaxUnsentAnswer = 64 * 1024;
inline constexpr size_t kHTTPMaxHeadLength = 16 * 1024;
inline constexpr size_t kHTTPMaxHeaderCount = 100;
inline constexpr size_t kHTTPMaxBodyLength = 1024 * 1024;
// Connections waiting for a request's head at most; beyond, the one that has
// waited longest is closed (one never let in on credentials first).
inline constexpr size_t kHTTPMaxWaitingConnections = 4096;
// Connections of one client address at most; beyond, a new one takes the
// place of the address's idle connection that waited longest, or is answered
// 503 at once and closed when none is idle.
inline constexpr size_t kHTTPMaxConnectionsPerAddress = 64;
// Requests waiting for their turn at most.
inline constexpr size_t kHTTPMaxDelayedRequests = 256;
// Complete heads waiting for a free thread at most; beyond, a request is
// answered 503.
inline constexpr size_t kHTTPMaxQueuedRequests = 1024;
// A pool thread without work for this long ends.
inline constexpr int kHTTPIdleThreadSec = 30;

// How many pool threads and queued heads a server allows (the REST remote
// keeps the defaults).
struct THTTPServerLimits {
    size_t MaxConnections = kHTTPMaxConnections;
    size_t MaxQueuedRequests = kHTTPMaxQueuedRequests;
    size_t MaxConnectionsPerAddress = kHTTPMaxConnectionsPerAddress;
};

// A request as the HTTP layer received it.
struct THTTPRequest {
    std::string Method;
    // Decoded, without the query.
    std::string Path;
    // Decoded query and form parameters in their order.
    std::vector<std::pair<std::string, std::string>> Parameters;
    std::string Body;
    std::string Accept;
    // The Authorization header as sent; empty when there is none.
    std::string Authorization;
    // The client's address ("127.0.0.1", "::1").
    std::string Address;
};

// What goes back to the HTTP layer.
struct THTTPAnswer {
    int Status = 200;
    // Empty: none of its own.
    std::string ContentType;
    std::string Body;
    // Set for 401: the realm of the Basic challenge.
    std::string Realm;
    std::vector<std::pair<std::string, std::string>> Headers;
    // A file to send as the body.
    std::string FileName;
    // Set by Admit on a request it lets in without credentials: its body, as
    // its head, must come whole within kHTTPHeadTimeoutSec, however slowly it
    // trickles in.
    bool Unauthenticated = false;
};

// One request read out of iText as the server reads it from a connection
// whose client sent iText and then nothing more: its head, its body when it
// declares one, and its form parameters. -1 when the request was read whole
// into oRequest; else the status the server refuses it with, 0 when it would
// close the connection without an answer. The server's credential check
// between head and body is left out.
int ParseHTTPRequest(std::string_view iText, THTTPRequest& oRequest);

// A server that cannot listen at its address: the port is taken, the
// address is not one of this machine's, ...; ErrorCode is the system's errno.
class EListenFailed : public EOSError {
public:
    using EOSError::EOSError;
};

class THTTPServer {
public:
    using TClock = std::chrono::steady_clock;
    // Called on connection threads, several at once. Each request's head
    // (without parameters of the body) goes to Delay, then Admit; its body is
    // read and Serve called only when Admit lets it in.
    struct THandler {
        // When the request may be checked: now or later; nothing refuses it
        // with 429 unchecked.
        std::function<std::optional<TClock::time_point>(const THTTPRequest&)> Delay;
        // Whether the request may be served; false fills the answer.
        std::function<bool(const THTTPRequest&, THTTPAnswer&)> Admit;
        std::function<THTTPAnswer(const THTTPRequest&)> Serve;
    };

    // Listens at iHost ("::" for every interface, IPv4 and IPv6) and iPort (0:
    // a free one); raises EListenFailed when it cannot.
    THTTPServer(const std::string& iHost, uint16_t iPort, THandler iHandler, THTTPServerLimits iLimits = {});
    // Closes every connection and waits for its thread.
    ~THTTPServer();
    THTTPServer(const THTTPServer&) = delete;
    THTTPServer& operator=(const THTTPServer&) = delete;

    uint16_t Port() const { return fPort; }

private:
    struct TConnection;
    struct TWorker;
    using TDeadlines = std::multimap<TClock::time_point, TConnection*>;
    // The connections of one client address.
    struct TAddressShare {
        size_t Open = 0;
        // Those that wait for a head and were not let in on credentials
        // before, by deadline: the ones a new connection may take the place of.
        TDeadlines Idle;
    };

    void Work(std::list<TWorker>::iterator iWorker);
    // Counts a pool thread that handles one connection for long out of those
    // that wait on the sockets, and starts another when none is left.
    void WatchStalls();
    // With fLock held: a thread more for the pool, when it may have one.
    void StartWorker(std::unique_lock<std::mutex>& ioLock);
    void JoinFinished(std::unique_lock<std::mutex>& ioLock);
    void Accept();
    // The timer rang: heads out of time are refused, delayed requests whose
    // turn came are queued. With fLock held.
    void Expire(std::unique_lock<std::mutex>& ioLock);
    // Reads what a connection that woke sent; serves it once its head is whole.
    void Receive(TConnection& ioConnection);
    // Serves the requests of a connection whose head is complete, holding a
    // hand, until it gives the connection back, parks or closes it.
    void Handle(TConnection& ioConnection);
    // With fLock held.
    TConnection& NewConnection(int iSocket);
    // With fLock held: a connection waiting for its head is taken out of the
    // set's books (it is read, served or closed next).
    void Unwait(TConnection& ioConnection);
    // With fLock held: the first of iCandidates (waiting connections by
    // deadline) that may give its place to a new connection: not let in on
    // credentials before, and without a whole head read or waiting in its
    // socket; null when there is none.
    TConnection* Displaceable(const TDeadlines& iCandidates) const;
    // Puts a connection into the set (iOperation: EPOLL_CTL_ADD or _MOD) to
    // wait for its next head until its deadline.
    void WaitForHead(TConnection& ioConnection, int iOperation);
    void ArmTimer(TClock::time_point iAt);
    // Gives a connection back to the set to wait for its next head, or closes
    // it once the server stops; iHand: it held a hand.
    void GiveBack(TConnection& ioConnection, bool iHand);
    // Whether a hand was free for a connection with a complete head; else it
    // was queued or refused.
    bool TakeHand(TConnection& ioConnection);
    void Close(TConnection& ioConnection, bool iHand);
    // Close with fLock held.
    void Drop(TConnection& ioConnection, bool iHand);

    THandler fHandler;
    const THTTPServerLimits fLimits;
    int fSocket = -1;
    int fPoll = -1;
    int fTimer = -1;
    int fStop = -1;
    // The pool threads' stall timers.
    int fStallPoll = -1;
    uint16_t fPort = 0;
    std::thread fWatch;
    // How many threads wait on the sockets at most: the cores the server
    // may run on.
    size_t fPollers = 1;

    // A leaf lock over what follows.
    std::mutex fLock;
    // Signalled when a pool thread ends.
    std::condition_variable fEnded;
    // Every connection's place, reused; a place's generation tells a stale
    // wake-up from a current one.
    std::deque<TConnection> fConnections;
    std::vector<TConnection*> fFree;
    // Connections waiting for a head, by deadline.
    TDeadlines fWaiting;
    // Requests waiting for their turn, by turn.
    TDeadlines fDelayed;
    // Complete heads waiting for a free hand.
    std::deque<TConnection*> fQueue;
    // When the timer rings; max while it is not set.
    TClock::time_point fTimerAt = TClock::time_point::max();
    std::list<TWorker> fWorkers;
    std::vector<std::list<TWorker>::iterator> fFinished;
    uint64_t fLastWorkerId = 0;
    // Threads waiting on the sockets.
    size_t fIdle = 0;
    // Threads that wait on the sockets or handle a connection without being
    // held up.
    size_t fActive = 0;
    // Requests being handled.
    size_t fHandling = 0;
    // The connections of each client address that has some; a connection
    // keeps a pointer to its address's share.
    std::unordered_map<std::string, TAddressShare> fAddresses;
    // Out of descriptors: new connections wait until one closes.
    bool fAcceptPaused = false;
    bool fStopping = false;
};

} // namespace korvandi
