#pragma once

// The HTTP functions of scripts: fetch a URL, post form fields or post a raw
// body with a content type, each waiting for the answer or in the background.
//
// HTTPGet and HTTPPost go through the system's HTTP client (TIdHTTPEx): a
// failure or an answer with an error status raises inside the script.
// HTTPPostRaw sends the URL unchanged and returns the answer's body whatever
// its status; only a request that got no answer raises ("HTTP Error %d: %s").
// The background functions hand their request to the shared request pool,
// each on a lane of its own, and return at once; failures go to the system
// log. GET and form POST URLs are prepared first: blanks and other characters
// URLs do not allow are percent-encoded in the path and the query, and a URL
// that cannot be split raises before anything is sent.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "logging/http_requests.h"
#include "script/host/script_plugins.h"

namespace korvandi {

// How long HTTPPostRaw waits for its whole request (connection, body and
// answer) before it gives up.
inline constexpr int64_t kHTTPPostRawTimeoutMs = 90000;
inline constexpr const char* kHTTPFormContentType = "application/x-www-form-urlencoded";

// iURL split and composed again with its path and query percent-encoded where
// they hold characters URLs do not allow; an already valid URL comes back as
// it was (but for a default port 80, which is left out). Raises for a URL that
// cannot be split or holds a NUL byte.
std::string PrepareScriptURL(const std::string& iURL);
// The lines of iData (name=value each) as a form body: name and value
// percent-encoded, joined by "&"; empty lines are left out.
std::string FormBody(const std::string& iData);

class THTTPScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit THTTPScriptPlugin(const TCreateArgs& iArgs);
    ~THTTPScriptPlugin() override;

    void AddImportPlugins(IKorvandiScript&) override {}
    void RegisterFunctions(IKorvandiScript& iScript) override;
    void Detach() override {}

    std::string HTTPGet(const std::string& iURL);
    void HTTPGetAsync(const std::string& iURL);
    std::string HTTPPost(const std::string& iURL, const std::string& iData);
    void HTTPPostAsync(const std::string& iURL, const std::string& iData);
    std::string HTTPPostRaw(const std::string& iURL, const std::string& iContentType, const std::string& iData);
    void HTTPPostRawAsync(const std::string& iURL, const std::string& iContentType, const std::string& iData);

    // For tests of the time-outs only: the read time-out of HTTPGet and
    // HTTPPost (kHttpReadTimeoutMs) and the whole time-out of HTTPPostRaw
    // (kHTTPPostRawTimeoutMs) of every plug-in; 0 sets a default back.
    static void SetTimeoutsForTests(int64_t iReadMs, int64_t iRawMs);

private:
    void Submit(TAsyncHTTPRequest iRequest);

    std::mutex fPoolLock;
    // Made by the first background request; kept while the plug-in lives, so
    // that the pool does not end (and wait) after every request.
    std::shared_ptr<THTTPRequestPool> fPool;
};

} // namespace korvandi
