/*
 * Runs queued HTTP requests on a fixed set of threads, using libcurl, and turns a failure into a
 * system-log line. Submit puts a request on its lane and, when the lane becomes ready, its ID on a
 * shared ready list. A thread in Loop takes a lane's first request with Take, carries it out
 * without holding the mutex, then calls Finish, which makes the lane ready again if more is
 * queued. A lane's Running flag keeps two threads off the same lane, which preserves its order.
 * Lanes, ready list, idle list and the pending count are guarded by fMutex; the stop and time-out
 * values are atomics.
 */
#include "logging/http_requests.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

#include <fmt/printf.h>

#include "core/base/http_client_settings.h"
#include "core/base/simple_thread.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "platform/thread_registry.h"

namespace korvandi {

namespace {

int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Claims the whole block as consumed, since libcurl aborts a transfer when the callback returns
// another count. Without a callback libcurl would write the answer to stdout.
size_t DiscardBody(char*, size_t iSize, size_t iCount, void*) {
    return iSize * iCount;
}

// Carries the request with libcurl. A GET or form POST gives up when no
// data came for iTimeoutMs and raises for an error status, as the system's
// HTTP client does; a raw request gives up after iTimeoutMs in all and raises
// only when no answer came (kHTTPErrorNoAnswer). iLimitMs, when above 0, ends
// either kind after that many milliseconds in all.
void PerformCurl(const TAsyncHTTPRequest& iRequest, int64_t iTimeoutMs, int64_t iLimitMs) {
    // A function-local static is initialized once even when several pool threads arrive together.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;
    // True for form POSTs too: it selects the idle time-out and the status check, not the HTTP
    // method.
    const bool get = iRequest.Kind != TAsyncHTTPRequest::hrRaw;
    const bool form = iRequest.Kind == TAsyncHTTPRequest::hrForm;
    CURL* curl = curl_easy_init();
    if (!curl) throw Exception("HTTP client could not be initialized");
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, iRequest.URL.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    if (get) {
        // Less than one byte a second over the time-out (whole seconds in libcurl).
        const long seconds = static_cast<long>((iTimeoutMs + 999) / 1000);
        // The division above rounds up, so 1500 ms becomes 2 seconds; at least 1 is passed because
        // 0 would switch the low-speed check off.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds > 0 ? seconds : 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(iTimeoutMs));
    } else {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(iTimeoutMs));
    }
    // The smaller value wins, so a limit of 8000 with a time-out of 5000 gives 5000. For a GET or
    // form POST this adds a total time that otherwise does not exist; for a raw request it
    // replaces the one set above.
    if (iLimitMs > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min(iLimitMs, iTimeoutMs)));
    if (!iRequest.UserAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, iRequest.UserAgent.c_str());
    if (form || (!get && iRequest.Method == "POST")) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps the pointer and does not copy the body, so iRequest has to outlive the
        // transfer. The explicit size lets the body contain NUL bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, iRequest.Body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(iRequest.Body.size()));
        const std::string type = form ? std::string("application/x-www-form-urlencoded") : iRequest.ContentType;
        headers = curl_slist_append(headers, ("Content-Type: " + type).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    } else if (!get && iRequest.Method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, iRequest.Method.c_str());
    }
    CURLcode result;
    {
        TOutsideWait wait;
        result = curl_easy_perform(curl);
    }
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    // The header list must stay alive until the transfer is over, so it is freed only here.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    const std::string text = error[0] ? error : curl_easy_strerror(result);
    if (get) {
        if (result != CURLE_OK) throw Exception(text);
        // A 404 therefore fails as "HTTP/1.1 404", while a raw request with the same answer counts
        // as done.
        if (code >= 400) throw Exception("HTTP/1.1 " + std::to_string(code));
    } else if (result != CURLE_OK) {
        throw Exception(fmt::sprintf(kHTTPErrorNoAnswer, static_cast<int>(result), text));
    }
}

// The URL for the log: a password in it is replaced by "***".
std::string LoggedURL(const std::string& iURL) {
    CURLU* url = curl_url();
    if (!url) return iURL;
    std::string result = iURL;
    char* password = nullptr;
    if (curl_url_set(url, CURLUPART_URL, iURL.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_PASSWORD, &password, 0) == CURLUE_OK) {
        curl_free(password);
        char* text = nullptr;
        if (curl_url_set(url, CURLUPART_PASSWORD, "***", 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
            result = text;
            curl_free(text);
        }
    }
    curl_url_cleanup(url);
    return result;
}

} // namespace

std::shared_ptr<THTTPRequestPool> THTTPRequestPool::Shared() {
    static std::mutex mutex;
    // Weak, so that the senders alone keep the pool alive; the mutex makes two simultaneous first
    // callers get the same pool.
    static std::weak_ptr<THTTPRequestPool> shared;
    std::lock_guard lock(mutex);
    std::shared_ptr<THTTPRequestPool> pool = shared.lock();
    if (!pool) {
        pool = std::make_shared<THTTPRequestPool>();
        shared = pool;
    }
    return pool;
}

THTTPRequestPool::THTTPRequestPool() : fTimeoutMs(kHttpReadTimeoutMs) {
    for (size_t i = 0; i < kThreads; ++i)
        fThreads.push_back(std::make_unique<TSimpleThread>(
            true, [this, i] { Loop(i); }, "HTTPRequest", "THTTPRequestPool"));
    // Started only when fThreads is complete, because Loop indexes the vector, which may
    // reallocate while it grows.
    for (const std::unique_ptr<TSimpleThread>& thread : fThreads)
        thread->Start();
}

THTTPRequestPool::~THTTPRequestPool() {
    // Stored before fStopping, so a thread that sees the flag also finds the deadline set.
    fStopDeadline.store(SteadyMilliseconds() + fTimeoutMs.load());
    fStopping.store(true);
    // All threads are told to end before the first is waited for, so they wind down side by side.
    for (const std::unique_ptr<TSimpleThread>& thread : fThreads)
        thread->Terminate();
    for (const std::unique_ptr<TSimpleThread>& thread : fThreads)
        thread->TerminateAndWait();
}

THTTPRequestPool::TLaneID THTTPRequestPool::OpenLane() {
    std::lock_guard lock(fMutex);
    const TLaneID lane = fNextLane++;
    fLanes.emplace(lane, TLane());
    return lane;
}

void THTTPRequestPool::CloseLane(TLaneID iLane) {
    std::lock_guard lock(fMutex);
    auto found = fLanes.find(iLane);
    if (found == fLanes.end()) return;
    // A lane with work left stays in the map; Finish erases it after its last request.
    found->second.Closed = true;
    if (found->second.Queue.empty() && !found->second.Running) fLanes.erase(found);
}

void THTTPRequestPool::Submit(TLaneID iLane, TAsyncHTTPRequest iRequest) {
    TSimpleThread* idle = nullptr;
    {
        std::lock_guard lock(fMutex);
        auto found = fLanes.find(iLane);
        if (found == fLanes.end()) return;
        TLane& lane = found->second;
        lane.Queue.push_back(std::move(iRequest));
        ++fPending;
        // Only a lane that just got its first request is announced. With a longer queue it is
        // already in fReady, and while one runs Finish announces it, so a lane is not listed
        // twice.
        if (!lane.Running && lane.Queue.size() == 1) {
            fReady.push_back(iLane);
            // One sleeping thread is enough for one lane that became ready;
            // with none, a busy thread takes it when its request is done.
            if (!fIdle.empty()) {
                idle = fThreads[fIdle.back()].get();
                fIdle.pop_back();
            }
        }
    }
    // Woken after the lock is released, as the thread needs fMutex to take the work.
    if (idle) idle->WakeUp();
}

size_t THTTPRequestPool::Pending() {
    std::lock_guard lock(fMutex);
    return fPending;
}

bool THTTPRequestPool::Take(TLaneID& oLane, TAsyncHTTPRequest& oRequest) {
    std::lock_guard lock(fMutex);
    while (!fReady.empty()) {
        const TLaneID id = fReady.front();
        fReady.pop_front();
        auto found = fLanes.find(id);
        if (found == fLanes.end() || found->second.Running || found->second.Queue.empty()) continue;
        oLane = id;
        oRequest = std::move(found->second.Queue.front());
        found->second.Queue.pop_front();
        found->second.Running = true;
        return true;
    }
    return false;
}

void THTTPRequestPool::Finish(TLaneID iLane) {
    std::lock_guard lock(fMutex);
    // Lowered here rather than in Take, so that Pending also counts running requests.
    --fPending;
    ++fDone;
    auto found = fLanes.find(iLane);
    if (found == fLanes.end()) return;
    TLane& lane = found->second;
    lane.Running = false;
    // Goes to the back of the list, so a lane with a long queue takes turns with the others.
    if (!lane.Queue.empty())
        fReady.push_back(iLane);
    else if (lane.Closed)
        fLanes.erase(found);
}

void THTTPRequestPool::Loop(size_t iIndex) {
    TSimpleThread& self = *fThreads[iIndex];
    for (;;) {
        TLaneID lane = 0;
        TAsyncHTTPRequest request;
        if (Take(lane, request)) {
            int64_t limit = 0;
            if (fStopping.load()) {
                // Stopping: what is left goes out within the one time-out.
                limit = fStopDeadline.load() - SteadyMilliseconds();
                // 0 means no limit to Perform, so a passed deadline is marked -1. With 300 ms left
                // the request gets 300; 200 ms too late it is skipped, yet Finish still runs to
                // keep the counts and the lane right.
                if (limit <= 0) limit = -1;
            }
            if (limit >= 0) Perform(request, fTimeoutMs.load(), limit);
            Finish(lane);
            continue;
        }
        // Checked only when Take found nothing, so queued requests are worked off or dropped
        // before the thread ends.
        if (self.Terminated()) return;
        {
            std::lock_guard lock(fMutex);
            // Work that came after Take looked is taken now; otherwise the
            // thread is there for Submit to wake.
            if (!fReady.empty()) continue;
            fIdle.push_back(iIndex);
        }
        self.Sleep(10'000);
        std::lock_guard lock(fMutex);
        // Submit has already removed the index if it woke the thread; after a sleep that ran out
        // it is still listed and would be picked while busy.
        std::erase(fIdle, iIndex);
    }
}

void THTTPRequestPool::Perform(const TAsyncHTTPRequest& iRequest, int64_t iTimeoutMs, int64_t iLimitMs) {
    std::string failure;
    // Errors stop here so that Loop reaches Finish; otherwise the lane would stay marked running
    // and its later requests would never go out.
    try {
        PerformCurl(iRequest, iTimeoutMs, iLimitMs);
    } catch (const std::exception& e) {
        if (iRequest.Kind != TAsyncHTTPRequest::hrRaw)
            failure = fmt::sprintf(Translate(kHTTPCallFailed), std::string(e.what()));
        else
            failure = fmt::sprintf(kHTTPMethodCallFailed, iRequest.Method, LoggedURL(iRequest.URL),
                                   std::string(e.what()));
    }
    if (!failure.empty()) SystemLogError(failure);
}

} // namespace korvandi
