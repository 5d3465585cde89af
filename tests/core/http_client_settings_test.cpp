#include "core/http_client_settings.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace korvandi {
namespace {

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
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        fPort = fServer.bind_to_any_port("127.0.0.1");
        fThread = std::thread([this] { fServer.listen_after_bind(); });
    }
    ~HttpClientTest() override {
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
    EXPECT_THROW(http.Get(URL("/missing")), EHTTPProtocolError);
    EXPECT_EQ(http.GetResponseCode(), 404);
}

// A server that takes the connection and never answers: the request fails
// instead of blocking (the time-out is shortened for the test).
TEST(HttpClientTimeoutTest, SilentServerEndsTheRequest) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    TIdHTTPEx http;
    http.SetReadTimeout(1000);
    EXPECT_THROW(http.Get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"), EHTTPError);
    ::close(listener);
}

TEST(HttpClientTimeoutTest, RefusedConnectionIsAnError) {
    TIdHTTPEx http;
    EXPECT_THROW(http.Get("http://127.0.0.1:1/"), EHTTPError);
    EXPECT_THROW(http.Get("not a url"), EHTTPError);
}

} // namespace
} // namespace korvandi
