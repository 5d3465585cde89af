#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#include "core/base/value_conversions.h"
#include "core/object/factory.h"
#include "logging/http_play_log.h"
#include "logging/http_script_plugin.h"
#include "script/host/script_host.h"
#include "support/log_capture.h"
#include "support/loopback_http.h"
#include "support/real_time_wait.h"
#include "support/services_instance.h"
#include "support/test_recorder.h"

namespace korvandi::test {
namespace {

// The six functions, each behind a routine the test calls with its arguments.
constexpr const char* kScript = R"(
function Get(u: string): string; begin Result := HTTPGet(u); end;
procedure GetAsync(u: string); begin HTTPGetAsync(u); end;
function Post(u, d: string): string; begin Result := HTTPPost(u, d); end;
procedure PostAsync(u, d: string); begin HTTPPostAsync(u, d); end;
function PostRaw(u, t, d: string): string; begin Result := HTTPPostRaw(u, t, d); end;
procedure PostRawAsync(u, t, d: string); begin HTTPPostRawAsync(u, t, d); end;
begin
end.
)";

// A port that takes connections and never answers.
class TSilentPort {
public:
    TSilentPort() {
        fSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(fSocket, 16);
        socklen_t length = sizeof(address);
        getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length);
        fPort = ntohs(address.sin_port);
    }
    ~TSilentPort() {
        for (const int connection : fAccepted)
            close(connection);
        close(fSocket);
    }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(fPort) + "/"; }
    // Waits for the next connection and keeps it open, unanswered, while the port lives.
    void Accept() { fAccepted.push_back(accept(fSocket, nullptr, nullptr)); }

private:
    int fSocket = -1;
    int fPort = 0;
    std::vector<int> fAccepted;
};

// The HTTP module on an instance, a loopback web server that keeps every
// request as "METHOD target|content type|user agent|body", and a host whose
// script wraps the functions.
class HTTPScriptTest : public testing::Test {
protected:
    void SetUp() override {
        const auto keep = [this](const httplib::Request& iRequest, httplib::Response& oResponse) {
            if (iRequest.path == "/hold") {
                std::unique_lock lock(fHoldLock);
                fHeld = true;
                fHoldChanged.notify_all();
                fHoldChanged.wait(lock, [&] { return fReleased; });
            }
            fRequests.Add(iRequest.method + " " + iRequest.target + "|" + iRequest.get_header_value("Content-Type") +
                          "|" + iRequest.get_header_value("User-Agent") + "|" + iRequest.body);
            if (iRequest.path == "/auth") fAuthorizations.Add(iRequest.get_header_value("Authorization"));
            if (iRequest.path == "/missing") oResponse.status = 404;
            if (iRequest.path == "/fail") oResponse.status = 500;
            oResponse.set_content("answer to " + iRequest.target, "text/plain");
        };
        fServer.Get(".*", keep);
        fServer.Post(".*", keep);
        fPort = ListenOnLoopback(fServer, fThread);
        fModule = CreateObject<THTTPModule>(TRef<IInstanceData>(fInstance));
        fModule->Initialize();
        fHost = std::make_unique<TKorvandiScript>(TRef<IInstanceData>(fInstance));
        fHost->SetScript(kScript);
        fHost->CompileOrRaise();
        fHost->ExecuteOrRaise();
    }
    void TearDown() override {
        Release();
        ASSERT_TRUE(WaitFor([] { return THTTPRequestPool::Shared()->Pending() == 0; }));
        fHost.reset();
        fServer.stop();
        fThread.join();
        fModule->Finalize();
        THTTPScriptPlugin::SetTimeoutsForTests(0, 0);
    }
    void Release() {
        std::lock_guard lock(fHoldLock);
        fReleased = true;
        fHoldChanged.notify_all();
    }
    std::string Base() { return "http://127.0.0.1:" + std::to_string(fPort); }
    TScriptProc Proc(const char* iName) { return fHost->GetProcMethod(iName); }
    // The message a call raised, empty when it raised nothing.
    template <class F>
    static std::string Raised(F&& iCall) {
        try {
            iCall();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    TRef<TServicesInstance> fInstance = TServicesInstance::Create();
    TRef<THTTPModule> fModule;
    std::unique_ptr<TKorvandiScript> fHost;
    httplib::Server fServer;
    std::thread fThread;
    int fPort = 0;
    TRecorder<> fRequests;
    TRecorder<> fAuthorizations;
    std::mutex fHoldLock;
    std::condition_variable fHoldChanged;
    bool fHeld = false;
    bool fReleased = false;
};

TEST_F(HTTPScriptTest, TheModuleRegistersThePluginAfterTheBackEnds) {
    std::vector<std::string> plugins;
    for (const TRef<IFactoryClass>& c : fInstance->GetFactory()->GetClasses(IScriptPlugin::IID))
        plugins.push_back(c->GetClassID());
    EXPECT_EQ(plugins, (std::vector<std::string>{"THTTPScriptPlugin"}));
}

TEST_F(HTTPScriptTest, TheWaitingFunctionsSendTheirRequestAndReturnTheBody) {
    // A blank in the query goes encoded; the form fields are the lines.
    EXPECT_EQ(Proc("Get").Call<std::string>(Base() + "/get?q=a b&r=1"), "answer to /get?q=a%20b&r=1");
    EXPECT_EQ(Proc("Post").Call<std::string>(Base() + "/form", "a=1\r\nb=2\r\nc=x y&z\r\n"), "answer to /form");
    // The raw POST sends its URL, type and body as they are and keeps the body of an error page.
    EXPECT_EQ(Proc("PostRaw").Call<std::string>(Base() + "/raw?x=%41", "text/xml", "<a b='1'/>"), "answer to /raw?x=%41");
    EXPECT_EQ(Proc("PostRaw").Call<std::string>(Base() + "/fail", "text/plain", ""), "answer to /fail");
    // Credentials in the URL go with the request.
    EXPECT_EQ(Proc("Get").Call<std::string>("http://user:p%40ss@127.0.0.1:" + std::to_string(fPort) + "/auth"),
              "answer to /auth");
    EXPECT_EQ(fAuthorizations.Items(), (std::vector<std::string>{"Basic " + EncodeBase64("user:p@ss")}));
    EXPECT_EQ(fRequests.Items(), (std::vector<std::string>{
                                     "GET /get?q=a%20b&r=1|||",
                                     "POST /form|application/x-www-form-urlencoded||a=1&b=2&c=x%20y%26z",
                                     "POST /raw?x=%41|text/xml||<a b='1'/>",
                                     "POST /fail|text/plain||",
                                     "GET /auth|||",
                                 }));
}

TEST_F(HTTPScriptTest, FailuresOfTheWaitingFunctionsAreRuntimeErrorsOfTheScript) {
    THTTPScriptPlugin::SetTimeoutsForTests(300, 300);
    TSilentPort silent;
    // A port bound and let go without listening refuses connections.
    std::string refused;
    {
        const int closed = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        socklen_t length = sizeof(address);
        getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length);
        close(closed);
        refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    }
    struct TCase {
        std::function<void()> Call;
        std::string Starts;
    };
    const std::vector<TCase> cases = {
        {[&] { Proc("Get").Call<std::string>(Base() + "/missing"); }, "Runtime error: (2,40) HTTP/1.1 404"},
        {[&] { Proc("Post").Call<std::string>(Base() + "/fail", "a=1"); }, "Runtime error: (4,44) HTTP/1.1 500"},
        {[&] { Proc("Get").Call<std::string>("no url"); }, "Runtime error: (2,40) Invalid URL: no url"},
        {[&] { Proc("Get").Call<std::string>(refused); }, "Runtime error: (2,40) Failed to connect"},
        {[&] { Proc("Get").Call<std::string>(silent.URL()); }, "Runtime error: (2,40) Operation too slow"},
        {[&] { Proc("PostRaw").Call<std::string>(refused, "text/plain", "x"); }, "Runtime error: (6,50) HTTP Error 7: "},
        {[&] { Proc("PostRaw").Call<std::string>(silent.URL(), "text/plain", "x"); }, "Runtime error: (6,50) HTTP Error 28: "},
    };
    for (const TCase& c : cases) {
        const std::string message = Raised(c.Call);
        EXPECT_EQ(message.rfind(c.Starts, 0), 0u) << message;
    }
}

// A request to a server that never answers ends with the run that waits for
// it: at the run's time bound (1 s here, where the request would wait 10 s
// and 90 s), and soon after the run is cancelled, with the run's own error,
// which no handler of the script catches.
TEST_F(HTTPScriptTest, AWaitingRequestEndsWithItsRun) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> calls = {
        {"(2,40)", [&](const std::string& iURL) { Proc("Get").Call<std::string>(iURL); }},
        {"(4,44)", [&](const std::string& iURL) { Proc("Post").Call<std::string>(iURL, "a=1"); }},
        {"(6,50)", [&](const std::string& iURL) { Proc("PostRaw").Call<std::string>(iURL, "text/plain", "x"); }},
    };
    // A cancelled host stays so: each request has one of its own.
    const auto renew = [&](uint64_t iLimit) {
        fHost = std::make_unique<TKorvandiScript>(TRef<IInstanceData>(fInstance));
        fHost->SetScript(kScript);
        fHost->CompileOrRaise();
        fHost->ExecuteOrRaise();
        fHost->Engine().Runtime()->Limits.MaxRunMilliseconds = iLimit;
    };
    for (const auto& [at, call] : calls) {
        SCOPED_TRACE(at);
        // A port for each request: the cancel below waits for its own
        // request's connection, not for one the bounded request left.
        TSilentPort bound, cancel;
        renew(1000);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Raised([&] { call(bound.URL()); }),
                  std::string("Runtime error: ") + at + " Time limit reached: the script ran longer than 1 s");
        const auto bounded = std::chrono::steady_clock::now() - start;
        EXPECT_GE(bounded, std::chrono::milliseconds(1000));
        EXPECT_LT(bounded, std::chrono::milliseconds(1000 + 3000));
        renew(0);
        std::thread canceller([&] {
            cancel.Accept();
            fHost->Engine().Cancel();
        });
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(Raised([&] { call(cancel.URL()); }), std::string("Runtime error: ") + at + " Script cancelled");
        const auto cancelled = std::chrono::steady_clock::now() - start;
        canceller.join();
        EXPECT_LT(cancelled, std::chrono::milliseconds(3000));
        std::cout << at << ": ended by the time bound after " << std::chrono::duration_cast<std::chrono::milliseconds>(bounded).count()
                  << " ms, by a cancel after " << std::chrono::duration_cast<std::chrono::milliseconds>(cancelled).count()
                  << " ms\n";
    }
}

TEST_F(HTTPScriptTest, BackgroundFunctionsReturnAtOnceAndLogTheirFailures) {
    TLogCapture errors;
    // The raw POST returns while the server still holds it.
    Proc("PostRawAsync").Call(Base() + "/hold", "application/json", "{}");
    {
        std::unique_lock lock(fHoldLock);
        ASSERT_TRUE(fHoldChanged.wait_for(lock, std::chrono::seconds(10), [&] { return fHeld; }));
    }
    EXPECT_EQ(fRequests.Count(), 0u);
    Release();
    Proc("GetAsync").Call(Base() + "/async?t=a b");
    Proc("PostAsync").Call(Base() + "/async", "k=v w");
    ASSERT_TRUE(fRequests.WaitForCount(3));
    std::vector<std::string> requests = fRequests.Items();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::string>{
                            "GET /async?t=a%20b|||",
                            "POST /async|application/x-www-form-urlencoded||k=v%20w",
                            "POST /hold|application/json|Fake/0.0.0.0|{}",
                        }));

    // Nobody listens any more: one line each, the script goes on.
    fServer.stop();
    fThread.join();
    Proc("GetAsync").Call(Base() + "/gone");
    ASSERT_TRUE(errors.fEntries.WaitForCount(1));
    ASSERT_TRUE(WaitFor([] { return THTTPRequestPool::Shared()->Pending() == 0; }));
    Proc("PostRawAsync").Call(Base() + "/gone", "text/plain", "x");
    ASSERT_TRUE(errors.fEntries.WaitForCount(2));
    ASSERT_TRUE(WaitFor([] { return THTTPRequestPool::Shared()->Pending() == 0; }));
    const std::vector<std::string> lines = errors.fEntries.Items();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("HTTP call failed: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("HTTP POST call to " + Base() + "/gone failed: HTTP Error 7: ", 0), 0u) << lines[1];
    // A URL that cannot be split raises before anything is queued.
    EXPECT_EQ(Raised([&] { Proc("GetAsync").Call("no url"); }).rfind("Runtime error: (3,38) Invalid URL: no url", 0), 0u);
    fServer.Get(".*", [](const httplib::Request&, httplib::Response&) {});
    fPort = ListenOnLoopback(fServer, fThread);
}

TEST(HTTPScriptURL, BlanksAndForeignCharactersAreEncodedAndValidURLsStay) {
    struct TCase {
        std::string URL, Prepared;
    };
    for (const TCase& c : std::vector<TCase>{
             {"http://host/a/b.php?x=1&y=%20z#top", "http://host/a/b.php?x=1&y=%20z#top"},
             {"http://host:8080/a b/c?q=a b", "http://host:8080/a%20b/c?q=a%20b"},
             {"http://host/\xC3\xA4?\xC3\xA4=\"<>\"", "http://host/%C3%A4?%C3%A4=%22%3C%3E%22"},
             {"http://host/50%?p=100%", "http://host/50%25?p=100%25"},
             {"http://user:p%40ss@host:80/?a=/b?c", "http://user:p%40ss@host/?a=/b?c"},
             {"http://host/a/../b", "http://host/a/../b"},
             {"http://[::1]:8080/a b", "http://[::1]:8080/a%20b"},
             // A host whose escapes decode to a number names the address the client takes it for.
             {"http://%372/", "http://0.0.0.72/"},
             {"http://u@%31%32%37.1:81/", "http://u@127.0.0.1:81/"},
         })
        EXPECT_EQ(PrepareScriptURL(c.URL), c.Prepared) << c.URL;
    EXPECT_THROW(PrepareScriptURL("not a url"), Exception);
    // Not cut short at a NUL byte; no host that decodes to another once composed.
    for (const std::string& bad : {std::string("http://host/a\0b", 15), std::string("http://a%2Fb/"),
                                   std::string("http://a%20b/"), std::string("http://a%7F/")})
        EXPECT_THROW(PrepareScriptURL(bad), Exception) << bad;
}

} // namespace
} // namespace korvandi::test
