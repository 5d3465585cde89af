/*
 * Sends HTTP requests in the background on a group of threads that all users of the shared pool
 * have in common. A request enters a lane through Submit; a thread picks it up with Take, runs it
 * in Perform and reports back through Finish. Requests of one lane go out one at a time in the
 * order they came, while different lanes run side by side. The lanes, the ready list and the
 * counters share one mutex, which is not held during a request. A failed request ends as a line in
 * the system log, not as a result for the submitter.
 */
#include "streaming/http_requests.h"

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

// A steady clock, so that setting the computer's time cannot move the stop deadline.
int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returning the full size tells libcurl that everything was taken; a smaller number would end the
// transfer with a write error. Without a callback libcurl would print the body to standard output.
size_t DiscardBody(char*, size_t iSize, size_t iCount, void*) {
    return iSize * iCount;
}

// A request with its method, body and content type as given; raises with
// kHTTPErrorNoAnswer when no answer came. The answer itself is not examined.
void PerformRaw(const TAsyncHTTPRequest& iRequest, int64_t iTimeoutMs) {
    // A local static is initialized once, even when several pool threads get here together.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;
    CURL* curl = curl_easy_init();
    if (!curl) throw Exception(fmt::sprintf(kHTTPErrorNoAnswer, 0, "HTTP client could not be initialized"));
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, iRequest.URL.c_str());
    // Keeps libcurl from using signals for its time-outs, which do not go together with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(iTimeoutMs));
    if (!iRequest.UserAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, iRequest.UserAgent.c_str());
    if (iRequest.Method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer and does not copy the body, so iRequest must stay unchanged
        // until the transfer is over. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, iRequest.Body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(iRequest.Body.size()));
        headers = curl_slist_append(headers, ("Content-Type: " + iRequest.ContentType).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    } else if (iRequest.Method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, iRequest.Method.c_str());
    }
    CURLcode result;
    {
        TOutsideWait wait;
        result = curl_easy_perform(curl);
    }
    // The header list must outlive the transfer, as libcurl does not copy it. For a request
    // without headers the list is null, which the call accepts.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // An HTTP error status such as 404 still counts as an answer here and raises nothing.
    if (result != CURLE_OK)
        throw Exception(fmt::sprintf(kHTTPErrorNoAnswer, static_cast<int>(result),
                                     std::string(error[0] ? error : curl_easy_strerror(result))));
}

// The URL for the log: a password in it is replaced by "***".
std::string LoggedURL(const std::string& iURL) {
    // Works on a parsed copy: the login part u:abc becomes u:***. A URL with no password there, or
    // one libcurl cannot parse, comes back as it was.
    CURLU* url = curl_url();
    if (!url) return iURL;
    std::string result = iURL;
    char* password = nullptr;
    if (curl_url_set(url, CURLUPART_URL, iURL.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_PASSWORD, &password, 0) == CURLUE_OK) {
        // The password was fetched just to learn whether there is one.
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

// The weak pointer lets the pool end with its last user; a later call then makes a new one. The
// mutex keeps two first callers from making two pools.
std::shared_ptr<THTTPRequestPool> THTTPRequestPool::Shared() {
    static std::mutex mutex;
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
    // All threads are made before the first one starts, because Loop reads fThreads, which must no
    // longer grow by then.
    for (size_t i = 0; i < kThreads; ++i)
        fThreads.push_back(std::make_unique<TSimpleThread>(
            true, [this, i] { Loop(i); }, "HTTPRequest", "THTTPRequestPool"));
    for (const std::unique_ptr<TSimpleThread>& thread : fThreads)
        thread->Start();
}

THTTPRequestPool::~THTTPRequestPool() {
    // The deadline is stored before the flag, so a thread that sees fStopping also finds a valid
    // deadline.
    fStopDeadline.store(SteadyMilliseconds() + fTimeoutMs.load());
    fStopping.store(true);
    // Every thread is told to end before the first wait, so they wind down together rather than
    // one after the other.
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

// A lane with work left is just marked; Finish erases it after its last request.
void THTTPRequestPool::CloseLane(TLaneID iLane) {
    std::lock_guard lock(fMutex);
    auto found = fLanes.find(iLane);
    if (found == fLanes.end()) return;
    found->second.Closed = true;
    if (found->second.Queue.empty() && !found->second.Running) fLanes.erase(found);
}

void THTTPRequestPool::Submit(TLaneID iLane, TAsyncHTTPRequest iRequest) {
    {
        std::lock_guard lock(fMutex);
        auto found = fLanes.find(iLane);
        if (found == fLanes.end()) return;
        TLane& lane = found->second;
        lane.Queue.push_back(std::move(iRequest));
        ++fPending;
        // Puts a lane in the ready list at most once: of three requests for an idle lane the first
        // enters it, and Finish enters it again for the second and third.
        if (!lane.Running && lane.Queue.size() == 1) fReady.push_back(iLane);
    }
    for (const std::unique_ptr<TSimpleThread>& thread : fThreads)
        thread->WakeUp();
}

size_t THTTPRequestPool::Pending() {
    std::lock_guard lock(fMutex);
    return fPending;
}

// Marks the lane as running under the same lock that takes the request, so no second thread can
// overtake it within the lane.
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

// Must follow each successful Take, also when the request was skipped, or the lane stays blocked
// and Pending never falls. A lane with more work goes to the back of the list, which gives other
// lanes their turn.
void THTTPRequestPool::Finish(TLaneID iLane) {
    std::lock_guard lock(fMutex);
    --fPending;
    ++fDone;
    auto found = fLanes.find(iLane);
    if (found == fLanes.end()) return;
    TLane& lane = found->second;
    lane.Running = false;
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
            int64_t timeout = fTimeoutMs.load();
            bool perform = true;
            if (fStopping.load()) {
                // Stopping: what is left goes out within the one time-out.
                const int64_t left = fStopDeadline.load() - SteadyMilliseconds();
                perform = left > 0;
                // With a time-out of 10000 and 4000 left until the deadline, the request gets
                // 4000.
                timeout = std::min(timeout, left);
            }
            if (perform) Perform(request, timeout);
            Finish(lane);
            continue;
        }
        // Checked only when no work was found, so a stopping pool first empties its queues.
        if (self.Terminated()) return;
        self.Sleep(10'000);
    }
}

// Catches what the request raises, so that a failed one does not end the pool's thread.
void THTTPRequestPool::Perform(const TAsyncHTTPRequest& iRequest, int64_t iTimeoutMs) {
    std::string failure;
    if (iRequest.Kind == TAsyncHTTPRequest::hrGet) {
        try {
            TIdHTTPEx http;
            http.SetReadTimeout(iTimeoutMs);
            TOutsideWait wait;
            http.Get(iRequest.URL);
        } catch (const std::exception& e) {
            failure = fmt::sprintf(Translate(kHTTPCallFailed), std::string(e.what()));
        }
    } else {
        try {
            PerformRaw(iRequest, iTimeoutMs);
        } catch (const std::exception& e) {
            failure = fmt::sprintf(kHTTPMethodCallFailed, iRequest.Method, LoggedURL(iRequest.URL),
                                   std::string(e.what()));
        }
    }
    if (!failure.empty()) SystemLogError(failure);
}

} // namespace korvandi
