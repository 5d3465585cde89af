/*
 * Sends HTTP requests through libcurl and hands back the body or raises. The setters only store
 * values in TImpl; Perform reads them when a request starts, so a change made later counts from
 * the next request. Get and Post both end in Perform, which sets up a fresh curl handle, runs the
 * transfer while the callbacks collect the body and watch the cancel flag, frees the handle and
 * then judges the outcome. No connection is kept from one request to the next.
 */
#include "core/base/http_client_settings.h"

#include <curl/curl.h>

namespace korvandi {

namespace {

// libcurl's process-wide set-up, once, before the first client.
void InitCurl() {
    // A static local is initialized once even when threads race to it, and its result is kept:
    // after a failed set-up each later request raises too.
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialized) throw EHTTPError("HTTP client could not be initialized");
}

// libcurl asks this at least once a second while a transfer waits.
int CheckCancel(void* iFlag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* flag = static_cast<const std::atomic<bool>*>(iFlag);
    // A non-zero answer makes libcurl abort the transfer, which Perform then raises as EHTTPError.
    return flag && flag->load(std::memory_order_acquire) ? 1 : 0;
}

size_t AppendBody(char* iData, size_t iSize, size_t iCount, void* iTarget) {
    static_cast<std::string*>(iTarget)->append(iData, iSize * iCount);
    // A count other than the one received would make libcurl fail the transfer.
    return iSize * iCount;
}

} // namespace

struct TIdHTTPEx::TImpl {
    std::string UserName;
    std::string Password;
    int64_t ReadTimeoutMs = kHttpReadTimeoutMs;
    int64_t TimeLimitMs = 0;
    int32_t ResponseCode = 0;
    const std::atomic<bool>* CancelFlag = nullptr;
    bool Basic = false;

    std::string Perform(const std::string& iURL, const std::string* iBody, const std::string& iContentType) {
        InitCurl();
        CURL* curl = curl_easy_init();
        if (!curl) throw EHTTPError("HTTP client could not be initialized");
        curl_slist* headers = nullptr;
        std::string body;
        char error[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_URL, iURL.c_str());
        // Keeps libcurl from using signals for its time-outs, which do not go well with threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        // No data for the read time-out ends the request: less than one
        // byte a second over that span (whole seconds in libcurl).
        const long seconds = static_cast<long>((ReadTimeoutMs + 999) / 1000);
        // Rounded up: 10000 ms gives 10 seconds, 1500 ms gives 2. At least 1 is passed, since 0
        // would switch the check off.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds > 0 ? seconds : 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ReadTimeoutMs));
        if (TimeLimitMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(TimeLimitMs));
        if (CancelFlag) {
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckCancel);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(CancelFlag));
            // libcurl calls the progress function only while NOPROGRESS is off.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        }
        if (!UserName.empty() || !Password.empty()) {
            // The challenge is answered by the client: basic or digest, as the
            // server asks; basic alone goes with the first request.
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, Basic ? CURLAUTH_BASIC : CURLAUTH_ANY);
            curl_easy_setopt(curl, CURLOPT_USERNAME, UserName.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, Password.c_str());
        }
        if (iBody) {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // libcurl keeps this pointer without copying the data, so the body must live until the
            // transfer ends. The explicit size lets it contain zero bytes.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, iBody->data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(iBody->size()));
            if (!iContentType.empty()) {
                headers = curl_slist_append(headers, ("Content-Type: " + iContentType).c_str());
                curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            }
        }
        const CURLcode result = curl_easy_perform(curl);
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        // The list must last through the transfer. Both are freed before the throws below; error
        // is a local buffer, so its text outlives the handle.
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        // Stored before either throw, so GetResponseCode also tells the status after an
        // EHTTPProtocolError; it is 0 when no answer came.
        ResponseCode = static_cast<int32_t>(code);
        if (result != CURLE_OK) throw EHTTPError(error[0] ? error : curl_easy_strerror(result));
        if (code >= 400) throw EHTTPProtocolError(ResponseCode, "HTTP/1.1 " + std::to_string(code));
        return body;
    }
};

TIdHTTPEx::TIdHTTPEx() : fImpl(std::make_unique<TImpl>()) {}
// Defined here, where TImpl is complete, because unique_ptr must be able to delete it.
TIdHTTPEx::~TIdHTTPEx() = default;

void TIdHTTPEx::SetUserName(const std::string& iValue) {
    fImpl->UserName = iValue;
}
void TIdHTTPEx::SetPassword(const std::string& iValue) {
    fImpl->Password = iValue;
}
void TIdHTTPEx::SetBasicAuthentication() {
    fImpl->Basic = true;
}
void TIdHTTPEx::SetReadTimeout(int64_t iMilliseconds) {
    fImpl->ReadTimeoutMs = iMilliseconds;
}
void TIdHTTPEx::SetCancelFlag(const std::atomic<bool>* iFlag) {
    fImpl->CancelFlag = iFlag;
}
void TIdHTTPEx::SetTimeLimit(int64_t iMilliseconds) {
    fImpl->TimeLimitMs = iMilliseconds;
}

std::string TIdHTTPEx::Get(const std::string& iURL) {
    return fImpl->Perform(iURL, nullptr, {});
}

std::string TIdHTTPEx::Post(const std::string& iURL, const std::string& iBody,
                            const std::string& iContentType) {
    // An empty body still makes a POST: Perform looks at the pointer, not at the size.
    return fImpl->Perform(iURL, &iBody, iContentType);
}

int32_t TIdHTTPEx::GetResponseCode() const {
    return fImpl->ResponseCode;
}

} // namespace korvandi
