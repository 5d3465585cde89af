/*
 * Runs the HTTP client over loopback sockets. The fixture starts an httplib server with its own
 * thread for a test, which then builds its addresses from the port that server was given. Failures
 * are checked both by exception type and by the status code left in the client. The time-out and
 * refused-connection tests need no answering server, so they do without the fixture.
 */
#include "core/base/http_client_settings.h"
#include "support/loopback_http.h"
#include "support/silent_listener.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <thread>

namespace korvandi {
namespace {
using test::ListenOnLoopback;

// A loopback server that challenges for basic authentication on /private
// and echoes posted bodies on /echo.
class HttpClientTest : public testing::Test {
protected:
    HttpClientTest() {
        fServer.Get("/private", [](const httplib::Request& req, httplib::Response& res) {
            // "user:secret" in base64
            if (req.get_header_value("Authorization") == "Basic dXNlcjpzZWNyZXQ=") {
                res.set_content("welcome", "text/plain");
            } else {
                res.status = 401;
                res.set_header("WWW-Authenticate", "Basic realm=\"korvandi\"");
            }
        });
        fServer.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // Joining the type and the body with "|" lets one comparison check both.
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        fPort = ListenOnLoopback(fServer, fThread);
    }
    ~HttpClientTest() override {
        // The stop has to come first: a join before it would wait for a thread that is still
        // serving.
        fServer.stop();
        fThread.join();
    }
    std::string URL(const std::string& iPath) { return "http://127.0.0.1:" + std::to_string(fPort) + iPath; }

    httplib::Server fServer;
    int fPort = 0;
    std::thread fThread;
};

TEST_F(HttpClientTest, AuthenticationChallengeIsAnsweredByTheClient) {
    TIdHTTPEx http;
    http.SetUserName("user");
    http.SetPassword("secret");
    EXPECT_EQ(http.Get(URL("/private")), "welcome");
    EXPECT_EQ(http.GetResponseCode(), 200);

    // A second client without credentials sends the same request, and the server's 401 reaches the
    // caller as an exception. ADD_FAILURE runs if Get returns instead.
    TIdHTTPEx stranger;
    try {
        stranger.Get(URL("/private"));
        ADD_FAILURE();
    } catch (const EHTTPProtocolError& e) {
        EXPECT_EQ(e.Code(), 401);
    }
}

TEST_F(HttpClientTest, PostSendsBodyAndContentType) {
    TIdHTTPEx http;
    EXPECT_EQ(http.Post(URL("/echo"), "a=1&b=2", "application/x-www-form-urlencoded"),
              "application/x-www-form-urlencoded|a=1&b=2");
    // The server has no handler for this path, so httplib answers 404. The response code can still
    // be read after the throw.
    EXPECT_THROW(http.Get(URL("/missing")), EHTTPProtocolError);
    EXPECT_EQ(http.GetResponseCode(), 404);
}

// A server that takes the connection and never answers: the request fails
// instead of blocking (the time-out is shortened for the test).
TEST(HttpClientTimeoutTest, SilentServerEndsTheRequest) {
    korvandi::test::TSilentListener listener;
    TIdHTTPEx http;
    http.SetReadTimeout(1000);
    EXPECT_THROW(http.Get(listener.Url()), EHTTPError);
}

TEST(HttpClientTimeoutTest, RefusedConnectionIsAnError) {
    TIdHTTPEx http;
    // Nothing is expected to listen on port 1, so the connection is refused. Text that is no
    // address ends in the same exception type.
    EXPECT_THROW(http.Get("http://127.0.0.1:1/"), EHTTPError);
    EXPECT_THROW(http.Get("not a url"), EHTTPError);
}

} // namespace
} // namespace korvandi
