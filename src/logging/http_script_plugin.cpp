#include "logging/http_script_plugin.h"

#include <curl/curl.h>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/base/http_client_settings.h"
#include "core/base/value_conversions.h"
#include "core/object/instance_data.h"
#include "logging/curl_url.h"
#include "logging/http_play_log.h"
#include "platform/thread_registry.h"
#include "script_bindings/HTTP.h"

namespace korvandi {

namespace {

std::atomic<int64_t> gReadTimeoutMs{kHttpReadTimeoutMs};
std::atomic<int64_t> gRawTimeoutMs{kHTTPPostRawTimeoutMs};

bool IsHex(char iChar) {
    return (iChar >= '0' && iChar <= '9') || (iChar >= 'A' && iChar <= 'F') || (iChar >= 'a' && iChar <= 'f');
}

// Every byte a URL's path (or, with iQuery, its query) may not hold as %XX;
// an escape that is already there stays, a "%" that starts none is encoded.
std::string EncodeURLPart(const std::string& iText, bool iQuery) {
    static constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:@/";
    std::string result;
    result.reserve(iText.size());
    for (size_t i = 0; i < iText.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(iText[i]);
        const bool escape = c == '%' && i + 2 < iText.size() && IsHex(iText[i + 1]) && IsHex(iText[i + 2]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || escape ||
            (c < 128 && c != 0 && kAllowed.find(static_cast<char>(c)) != std::string_view::npos) || (iQuery && c == '?'))
            result += static_cast<char>(c);
        else
            result += fmt::format("%{:02X}", c);
    }
    return result;
}

// A URL with a NUL byte would reach the client cut short at it.
void CheckNoNul(const std::string& iURL) {
    if (iURL.find('\0') != std::string::npos) throw Exception(fmt::sprintf("Invalid URL: %s", iURL.substr(0, iURL.find('\0'))));
}

// The client decodes escapes in a host name: one that decodes to a blank, a
// control byte or a delimiter of URLs would name another host once the URL
// is composed again.
bool ValidHost(const std::string& iHost) {
    if (iHost.empty()) return false;
    if (iHost.front() == '[') return true; // an IPv6 address, checked by the client
    for (const unsigned char c : iHost)
        if (c <= 0x20 || c == 0x7F || std::string_view("%/?#@:\\[]").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    return true;
}

// The run of the script that waits for a request, so that the request ends
// with it: soon after a cancel (libcurl looks at the flag at least once a
// second while it waits) and at the run's time limit.
class TRunBound {
public:
    TRunBound() {
        if (TKorvandiScript* host = TKorvandiScript::Current()) fRuntime = host->Engine().Runtime();
    }
    // The run's cancel flag; null outside a run.
    const std::atomic<bool>* Flag() const { return fRuntime ? &fRuntime->Cancel->Flag() : nullptr; }
    // The milliseconds until the run's time is up, and one more, so that
    // the run sees its time up when the request gives up; 0 when the run
    // has no limit.
    int64_t Left() const {
        const uint64_t deadline = fRuntime ? fRuntime->WaitDeadline() : kNoDeadline;
        if (deadline == kNoDeadline) return 0;
        const uint64_t now = TickCount();
        return deadline > now ? static_cast<int64_t>(deadline - now) + 1 : 1;
    }
    // iLimit, or the time left of the run when that is shorter.
    int64_t Limit(int64_t iLimit) const {
        const int64_t left = Left();
        return left ? std::min(iLimit, left) : iLimit;
    }
    // After a failed request: the run's end, when that is what ended it,
    // rather than the request's failure, which the script could catch.
    void RaiseEnd() const {
        if (!fRuntime) return;
        if (fRuntime->Cancel->Raised()) TRuntime::ThrowCancelled();
        fRuntime->CheckTime();
    }

private:
    TRuntime* fRuntime = nullptr;
};

int CheckFlag(void* iFlag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(iFlag)->load(std::memory_order_relaxed) ? 1 : 0;
}

size_t KeepBody(char* iData, size_t iSize, size_t iCount, void* iBody) {
    static_cast<std::string*>(iBody)->append(iData, iSize * iCount);
    return iSize * iCount;
}

} // namespace

std::string PrepareScriptURL(const std::string& iURL) {
    CheckNoNul(iURL);
    // Blanks are taken into the parts as they are and encoded below; the path
    // is kept as written ("/a/../b" stays).
    const auto parse = [&iURL](TCurlURL& oURL, const std::string& iText) {
        if (!oURL.Get() || curl_url_set(oURL.Get(), CURLUPART_URL, iText.c_str(), CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS) != CURLUE_OK)
            throw Exception(fmt::sprintf("Invalid URL: %s", iURL));
    };
    TCurlURL url;
    parse(url, iURL);
    TURLParts parts;
    parts.Scheme = url.Part(CURLUPART_SCHEME);
    parts.User = url.Part(CURLUPART_USER, CURLU_URLDECODE);
    parts.Password = url.Part(CURLUPART_PASSWORD, CURLU_URLDECODE);
    parts.Host = url.Part(CURLUPART_HOST);
    if (!ValidHost(parts.Host)) throw Exception(fmt::sprintf("Invalid URL: %s", iURL));
    parts.Port = url.Part(CURLUPART_PORT);
    parts.Path = EncodeURLPart(url.Part(CURLUPART_PATH), false);
    const std::string query = url.Part(CURLUPART_QUERY);
    parts.Query = query.empty() ? "" : "?" + EncodeURLPart(query, true);
    parts.Fragment = EncodeURLPart(url.Part(CURLUPART_FRAGMENT), true);
    std::string composed = ComposeURL(parts);
    // The client reads a number as an IPv4 address only before it decodes
    // escapes: "%372" decodes to "72", which the composed URL would name as
    // 0.0.0.72. The URL names the host as the client reads it there.
    TCurlURL reread;
    parse(reread, composed);
    const std::string host = reread.Part(CURLUPART_HOST);
    if (host != parts.Host) {
        if (!ValidHost(host)) throw Exception(fmt::sprintf("Invalid URL: %s", iURL));
        parts.Host = host;
        composed = ComposeURL(parts);
    }
    return composed;
}

std::string FormBody(const std::string& iData) {
    std::string body;
    size_t start = 0;
    while (start <= iData.size()) {
        size_t end = iData.find('\n', start);
        if (end == std::string::npos) end = iData.size();
        std::string line = iData.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            const size_t equals = line.find('=');
            std::string field = equals == std::string::npos
                                    ? PercentEncode(line)
                                    : PercentEncode(line.substr(0, equals)) + "=" + PercentEncode(line.substr(equals + 1));
            body += (body.empty() ? "" : "&") + field;
        }
        start = end + 1;
    }
    return body;
}

const TClassInfo THTTPScriptPlugin::ClassInfo = ScriptPluginClassInfo<THTTPScriptPlugin>("THTTPScriptPlugin");

THTTPScriptPlugin::THTTPScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}

THTTPScriptPlugin::~THTTPScriptPlugin() = default;

void THTTPScriptPlugin::SetTimeoutsForTests(int64_t iReadMs, int64_t iRawMs) {
    gReadTimeoutMs.store(iReadMs > 0 ? iReadMs : kHttpReadTimeoutMs);
    gRawTimeoutMs.store(iRawMs > 0 ? iRawMs : kHTTPPostRawTimeoutMs);
}

void THTTPScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    bindings::HTTP::Declare(CompilingEngine(iScript), this);
}

namespace {

// A request of HTTPGet or HTTPPost, which ends with the run that waits for it.
std::string Request(const std::string& iURL, const std::string* iBody) {
    const TRunBound run;
    TIdHTTPEx client;
    client.SetReadTimeout(gReadTimeoutMs.load());
    client.SetCancelFlag(run.Flag());
    client.SetTimeLimit(run.Left());
    try {
        return iBody ? client.Post(iURL, *iBody, kHTTPFormContentType) : client.Get(iURL);
    } catch (...) {
        run.RaiseEnd();
        throw;
    }
}

} // namespace

std::string THTTPScriptPlugin::HTTPGet(const std::string& iURL) {
    return Request(PrepareScriptURL(iURL), nullptr);
}

std::string THTTPScriptPlugin::HTTPPost(const std::string& iURL, const std::string& iData) {
    const std::string body = FormBody(iData);
    return Request(PrepareScriptURL(iURL), &body);
}

std::string THTTPScriptPlugin::HTTPPostRaw(const std::string& iURL, const std::string& iContentType,
                                           const std::string& iData) {
    if (iURL.find('\0') != std::string::npos)
        throw Exception(fmt::sprintf(kHTTPErrorNoAnswer, static_cast<int>(CURLE_URL_MALFORMAT),
                                     std::string(curl_easy_strerror(CURLE_URL_MALFORMAT))));
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;
    CURL* curl = curl_easy_init();
    if (!curl) throw Exception("HTTP client could not be initialized");
    char error[CURL_ERROR_SIZE] = {};
    std::string body;
    curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + iContentType).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, iURL.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const TRunBound run;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(run.Limit(gRawTimeoutMs.load())));
    if (const std::atomic<bool>* flag = run.Flag()) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckFlag);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(flag));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, iData.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(iData.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    CURLcode result;
    {
        TOutsideWait wait;
        result = curl_easy_perform(curl);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) run.RaiseEnd();
    if (result != CURLE_OK)
        throw Exception(fmt::sprintf(kHTTPErrorNoAnswer, static_cast<int>(result),
                                     std::string(error[0] ? error : curl_easy_strerror(result))));
    return body;
}

void THTTPScriptPlugin::HTTPGetAsync(const std::string& iURL) {
    TAsyncHTTPRequest request;
    request.URL = PrepareScriptURL(iURL);
    Submit(std::move(request));
}

void THTTPScriptPlugin::HTTPPostAsync(const std::string& iURL, const std::string& iData) {
    TAsyncHTTPRequest request;
    request.Kind = TAsyncHTTPRequest::hrForm;
    request.Method = "POST";
    request.URL = PrepareScriptURL(iURL);
    request.Body = FormBody(iData);
    Submit(std::move(request));
}

void THTTPScriptPlugin::HTTPPostRawAsync(const std::string& iURL, const std::string& iContentType,
                                         const std::string& iData) {
    TAsyncHTTPRequest request;
    CheckNoNul(iURL);
    request.Kind = TAsyncHTTPRequest::hrRaw;
    request.Method = "POST";
    request.URL = iURL;
    request.Body = iData;
    request.ContentType = iContentType;
    request.UserAgent = HTTPUserAgent(*GetInstance());
    Submit(std::move(request));
}

void THTTPScriptPlugin::Submit(TAsyncHTTPRequest iRequest) {
    std::shared_ptr<THTTPRequestPool> pool;
    {
        std::lock_guard lock(fPoolLock);
        if (!fPool) fPool = THTTPRequestPool::Shared();
        pool = fPool;
    }
    // A lane of its own: the script's requests run side by side, one that
    // hangs holds back no other.
    const THTTPRequestPool::TLaneID lane = pool->OpenLane();
    pool->Submit(lane, std::move(iRequest));
    pool->CloseLane(lane);
}

} // namespace korvandi
