#pragma once

// Requests whose answer nobody waits for (play-log calls, title updates of
// streaming servers) on a small pool of threads. Each sender has a lane of
// its own: a lane's requests go out one after the other in the order they
// were given, while different lanes run side by side. A failure ends in one
// system-log error line; nothing is retried.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvandi {

class TSimpleThread;

// Shown translated: the client's error text.
inline constexpr const char* kHTTPCallFailed = "HTTP call failed: %s";
// Method, URL, then the error's text.
inline constexpr const char* kHTTPMethodCallFailed = "HTTP %s call to %s failed: %s";
// A raw request that got no answer: the client's result code and text.
inline constexpr const char* kHTTPErrorNoAnswer = "HTTP Error %d: %s";

struct TAsyncHTTPRequest {
    enum TKind {
        // GET with the system HTTP client's read time-out: transport failures
        // and error statuses are reported as kHTTPCallFailed.
        hrGet,
        // A form POST (Body holds the encoded fields) with the same time-out
        // and the same reports as hrGet.
        hrForm,
        // Method, body and content type as given (a body only with "POST"),
        // with UserAgent: only a request without an answer is reported, as
        // kHTTPMethodCallFailed.
        hrRaw,
    };
    TKind Kind = hrGet;
    std::string URL;
    std::string Method = "GET";
    std::string Body;
    std::string ContentType;
    std::string UserAgent;
};

class THTTPRequestPool {
public:
    using TLaneID = uint64_t;
    static constexpr int kThreads = 4;

    // The pool the senders of the process share; made when the first sender
    // asks and ended when the last one lets go.
    static std::shared_ptr<THTTPRequestPool> Shared();

    THTTPRequestPool();
    // Requests still queued may go out within one time-out from now; those
    // left after it are dropped, and the threads end once their request did.
    ~THTTPRequestPool();
    THTTPRequestPool(const THTTPRequestPool&) = delete;
    THTTPRequestPool& operator=(const THTTPRequestPool&) = delete;

    TLaneID OpenLane();
    // Requests queued on the lane still go out; the lane goes once empty.
    void CloseLane(TLaneID iLane);
    // Queues the request behind the lane's earlier ones; returns at once.
    void Submit(TLaneID iLane, TAsyncHTTPRequest iRequest);
    // Requests queued or running.
    size_t Pending();
    // Requests carried to their end (answered or failed).
    uint64_t Done() const { return fDone.load(); }
    // For tests of the time-out only; every pool starts with the client's read time-out.
    void SetTimeout(int64_t iMilliseconds) { fTimeoutMs.store(iMilliseconds); }

private:
    struct TLane {
        std::deque<TAsyncHTTPRequest> Queue;
        bool Running = false;
        bool Closed = false;
    };

    void Loop(size_t iIndex);
    // The next request of a lane that is not running, marked running; false when none.
    bool Take(TLaneID& oLane, TAsyncHTTPRequest& oRequest);
    void Finish(TLaneID iLane);
    // iLimitMs above 0 ends the request after that many milliseconds in all.
    void Perform(const TAsyncHTTPRequest& iRequest, int64_t iTimeoutMs, int64_t iLimitMs);

    std::mutex fMutex;
    std::map<TLaneID, TLane> fLanes;
    std::deque<TLaneID> fReady;
    // Threads that sleep for want of work, by index.
    std::vector<size_t> fIdle;
    TLaneID fNextLane = 1;
    size_t fPending = 0;
    std::vector<std::unique_ptr<TSimpleThread>> fThreads;
    std::atomic<bool> fStopping{false};
    std::atomic<int64_t> fStopDeadline{0};
    std::atomic<int64_t> fTimeoutMs;
    std::atomic<uint64_t> fDone{0};
};

// A lane of the shared pool for one sender, closed when the lane is.
class THTTPRequestLane {
public:
    THTTPRequestLane() : fPool(THTTPRequestPool::Shared()), fLane(fPool->OpenLane()) {}
    ~THTTPRequestLane() { fPool->CloseLane(fLane); }
    THTTPRequestLane(const THTTPRequestLane&) = delete;
    THTTPRequestLane& operator=(const THTTPRequestLane&) = delete;
    void Submit(TAsyncHTTPRequest iRequest) { fPool->Submit(fLane, std::move(iRequest)); }
    THTTPRequestPool& Pool() { return *fPool; }

private:
    std::shared_ptr<THTTPRequestPool> fPool;
    THTTPRequestPool::TLaneID fLane;
};

} // namespace korvandi
