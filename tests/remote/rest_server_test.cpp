/*
 * Exercises the REST server around a plug-in that echoes what reached it, so the server's own work
 * can be read off the reply: credentials, format choice, parameters, status codes, configuration
 * and behaviour with bad clients. An echo answers 201 and lists the method, the path, the path
 * without extension, the format and then the parameters in brackets. Requests go over HTTP, with
 * raw sockets where the bytes on the wire matter, while the credentials table calls
 * HandleRequest() directly. The functions for the hash, the Accept header and the path are tested
 * without a server.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "core/base/value_conversions.h"
#include "rest_fixture.h"

namespace korvandi::test {
namespace {

// Takes the whole user:password text, so the table can also pass broken ones, without a colon or
// with a NUL inside.
std::string Basic(const std::string& iUserPassword) {
    return "Basic " + EncodeBase64(iUserPassword);
}

class RESTServerTest : public RESTTest {
protected:
    RESTServerTest() { RegisterPlugins({&TEchoRESTPlugin::ClassInfo}); }
    // Skips the network, so the answer's Realm and Body are seen before they become a header and a
    // response.
    THTTPAnswer Handle(const std::string& iMethod, const std::string& iPath, const std::string& iAuthorization,
                       const std::string& iAccept = {}) {
        THTTPRequest request;
        request.Method = iMethod;
        request.Path = iPath;
        request.Authorization = iAuthorization;
        request.Accept = iAccept;
        return fRemote->HandleRequest(request);
    }
};

TEST_F(RESTServerTest, CredentialsAreAlwaysCheckedAndAnonymousAccessIsTheOnlyWayInWithoutThem) {
    StartRemote();
    struct TCase {
        bool Accounts;
        bool Anonymous;
        std::string Authorization;
        int Status;
    };
    const std::string right = Basic("admin:secret");
    // Status 201 means the request reached the echo. Right credentials without an account get 401
    // even with anonymous access on, because sent credentials don't fall back to anonymous. User
    // names are case-sensitive (ADMIN fails), the scheme word is not (basic passes). The NUL row
    // gives the length 13, since a plain literal would end at the NUL.
    const TCase cases[] = {
        // No credentials: served only with anonymous access, accounts or not.
        {true, false, "", 401},
        {false, false, "", 401},
        {true, true, "", 201},
        {false, true, "", 201},
        // Sent credentials are checked whatever the switch says.
        {true, false, right, 201},
        {true, true, right, 201},
        {false, true, right, 401},
        {true, true, Basic("admin:wrong"), 401},
        {true, false, Basic("ADMIN:secret"), 401},
        {true, true, Basic("nobody:secret"), 401},
        {true, true, "basic " + EncodeBase64("admin:secret"), 201},
        // Other schemes, broken Base64, no colon, NULs.
        {true, true, "Bearer " + EncodeBase64("admin:secret"), 401},
        {true, true, "Digest username=\"admin\"", 401},
        {true, true, "Basic", 401},
        {true, true, "Basic !!!***", 401},
        {true, true, Basic("adminsecret"), 401},
        {true, true, Basic(std::string("admin\0:secret", 13)), 401},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Authorization + (c.Accounts ? " accounts" : " none") + (c.Anonymous ? " anonymous" : ""));
        // Accounts are cleared first, so no row inherits those of the row before.
        fRemote->GetUsers()->Clear();
        if (c.Accounts) fRemote->GetUsers()->Add("admin=" + RESTPasswordHash("admin", "secret"));
        fRemote->SetAnonymousAccess(c.Anonymous);
        const THTTPAnswer answer = Handle("GET", "/echo", c.Authorization);
        EXPECT_EQ(answer.Status, c.Status);
        if (c.Status == 401) {
            EXPECT_EQ(answer.Realm, "Korvandi at port " + std::to_string(fRemote->GetListeningPort()));
            EXPECT_EQ(answer.Body, "");
        }
    }
}

TEST_F(RESTServerTest, OverTheNetworkA401CarriesTheChallengeAndTheRightCredentialsAreServed) {
    StartRemote();
    THttpReply refused = HttpRequest("GET", URL("/echo"));
    EXPECT_EQ(refused.Status, 401);
    EXPECT_EQ(refused.Headers["WWW-Authenticate"],
              "Basic realm=\"Korvandi at port " + std::to_string(fRemote->GetListeningPort()) + "\"");
    // %20 is decoded in b; the path keeps its .json, and the resource that follows it in the reply
    // has lost it.
    THttpReply served = HttpRequest("GET", URL("/echo.json?a=1&b=x%20y"), {}, {}, "admin:secret");
    EXPECT_EQ(served.Status, 201);
    EXPECT_EQ(served.Headers["Content-Type"], "text/x-echo");
    EXPECT_EQ(served.Body, "GET /echo.json /echo json [a=1] [b=x y]");
}

TEST_F(RESTServerTest, AnsweredOnIPv4AndIPv6AtOnePort) {
    StartRemote("::");
    EXPECT_EQ(HttpRequest("GET", URL("/echo"), {}, {}, "admin:secret").Body, "GET /echo /echo none");
    EXPECT_EQ(HttpRequest("GET", URL("/echo", "[::1]"), {}, {}, "admin:secret").Body, "GET /echo /echo none");
}

TEST_F(RESTServerTest, FormatComesFromTheExtensionElseFromTheAcceptHeader) {
    StartRemote();
    struct TCase {
        std::string Path;
        std::string Accept;
        std::string Body;
    };
    const TCase cases[] = {
        {"/echo.json", "text/xml", "GET /echo.json /echo json"},
        {"/echo.xml", "application/json", "GET /echo.xml /echo xml"},
        {"/echo.XML", "application/json", "GET /echo.XML /echo json"},
        {"/echo", "application/json;q=0.5, text/xml;q=0.8", "GET /echo /echo xml"},
        {"/echo", "application/json; q=0.9", "GET /echo /echo json"},
        {"/echo", "*/*", "GET /echo /echo none"},
        {"/echo", "", "GET /echo /echo none"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path + " " + c.Accept);
        const THttpReply reply =
            HttpRequest("GET", URL(c.Path), {}, {"Accept: " + c.Accept}, "admin:secret");
        EXPECT_EQ(reply.Body, c.Body);
    }
}

TEST_F(RESTServerTest, UnservedRequestsGet404AndHeadReachesNoPlugin) {
    StartRemote();
    for (const char* method : {"HEAD", "PUT", "DELETE", "OPTIONS"}) {
        SCOPED_TRACE(method);
        const THttpReply reply = HttpRequest(method, URL("/echo"), {}, {}, "admin:secret");
        EXPECT_EQ(reply.Status, 404);
        // A reply to HEAD has no body by the HTTP standard, so the text is expected for the other
        // methods alone.
        EXPECT_EQ(reply.Body, std::string(method) == "HEAD" ? "" : "404 - not found");
    }
    THttpReply unknown = HttpRequest("GET", URL("/nothing"), {}, {}, "admin:secret");
    EXPECT_EQ(unknown.Status, 404);
    EXPECT_EQ(unknown.Body, "404 - not found");
}

TEST_F(RESTServerTest, ADisabledPluginIsMadeButNeverCalled) {
    StartRemote();
    ASSERT_EQ(fRemote->GetEnabledPlugins()->GetCommaText(), "Echo");
    // Clearing the list takes effect on the next request without a restart, while the plug-in
    // object stays loaded. Adding ECHO brings it back, so names are compared without regard to
    // case.
    fRemote->GetEnabledPlugins()->Clear();
    EXPECT_EQ(fRemote->GetPlugins().size(), 1u);
    EXPECT_EQ(HttpRequest("GET", URL("/echo"), {}, {}, "admin:secret").Status, 404);
    fRemote->GetEnabledPlugins()->Add("ECHO");
    EXPECT_EQ(HttpRequest("GET", URL("/echo"), {}, {}, "admin:secret").Status, 201);
}

TEST_F(RESTServerTest, APluginFailureIs500WithItsMessageAndTheServerGoesOn) {
    StartRemote();
    const THttpReply failed = HttpRequest("GET", URL("/fail.json"), {}, {}, "admin:secret");
    EXPECT_EQ(failed.Status, 500);
    EXPECT_EQ(failed.Body, "Plug-in failed");
    EXPECT_EQ(HttpRequest("GET", URL("/echo"), {}, {}, "admin:secret").Status, 201);
}

TEST_F(RESTServerTest, PostParametersComeFromTheFormElseFromTheBodySplitAtAmpersandsAndBlanks) {
    StartRemote();
    EXPECT_EQ(HttpRequest("POST", URL("/echo"), "command=PLAYER%201-1%20START&x=1",
                          {"Content-Type: application/x-www-form-urlencoded"}, "admin:secret")
                  .Body,
              "POST /echo /echo none [command=PLAYER 1-1 START] [x=1]");
    // A text/plain body is cut at & and at blanks; the quotes hold c=x y together and are then
    // dropped. A part without an equals sign, words, is passed on as it is.
    EXPECT_EQ(HttpRequest("POST", URL("/echo"), "a=1&b=two words \"c=x y\"", {"Content-Type: text/plain"},
                          "admin:secret")
                  .Body,
              "POST /echo /echo none [a=1] [b=two] [words] [c=x y]");
}

TEST_F(RESTServerTest, AFileGoesOutAsAnAttachmentUnderItsOwnName) {
    StartRemote();
    TEchoRESTPlugin::sFile = fFolder.Path() + "report.txt";
    // The temporary stream is destroyed at the end of this statement, which writes the text out
    // and closes the file before the request reads it.
    std::ofstream(TEchoRESTPlugin::sFile) << "file body";
    THttpReply reply = HttpRequest("GET", URL("/file"), {}, {}, "admin:secret");
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Body, "file body");
    EXPECT_EQ(reply.Headers["Content-Disposition"], "attachment; filename=\"report.txt\"");
    EXPECT_EQ(reply.Headers["Content-Type"], "text/plain");
}

TEST_F(RESTServerTest, ABodyOverTheCapIsRefusedAndTheServerGoesOn) {
    StartRemote();
    const THttpReply reply = HttpRequest("POST", URL("/echo"), std::string(kRESTMaxBodyLength + 1, 'a'),
                                         {"Content-Type: text/plain"}, "admin:secret");
    EXPECT_EQ(reply.Status, 413);
    EXPECT_EQ(HttpRequest("GET", URL("/echo"), {}, {}, "admin:secret").Status, 201);
}

TEST_F(RESTServerTest, APortInUseLeavesTheRemoteInactiveWithTheActivationError) {
    StartRemote();
    TRef<TRESTRemote> second = CreateObject<TRESTRemote>(Instance());
    second->SetBindAddress("127.0.0.1");
    // Taking the port the first server holds makes the bind fail. SetActive() doesn't throw; it
    // leaves the remote inactive and writes the error to the log.
    second->SetPort(fRemote->GetListeningPort());
    second->SetActive(true);
    EXPECT_FALSE(second->GetActive());
    ASSERT_EQ(Log().size(), 1u);
    // rfind() with position 0 tests for a prefix, so the text after it may vary.
    EXPECT_EQ(Log()[0].rfind("E: Error (de-)activating object \"REST Remote Access\": Could not bind socket", 0), 0u)
        << Log()[0];
}

TEST_F(RESTServerTest, AnonymousAccessLogsAWarningOnActivation) {
    fRemote = CreateObject<TRESTRemote>(Instance());
    fRemote->SetBindAddress("127.0.0.1");
    fRemote->SetPort(0);
    fRemote->SetAnonymousAccess(true);
    fRemote->SetActive(true);
    ASSERT_EQ(Log().size(), 1u);
    // The warning names port 0, the configured value, not the port the system picked.
    EXPECT_EQ(Log()[0], "W: REST remote at port 0 serves requests without credentials (anonymous access is on)");
    EXPECT_EQ(HttpRequest("GET", URL("/echo")).Status, 201);
}

TEST_F(RESTServerTest, TheOlderAccountPairIsReadAndWrittenBackAsNumberedAccounts) {
    IConfiguration& config = *fInstance->fConfig;
    config.WriteString("remote", "Remote0", "Type", "REST");
    config.WriteString("remote", "Remote0", "Port", "9412");
    // User and Password without a number are the older pair, with the password in plain text;
    // Password0 already holds a hash. Loading hashes the plain one, keeps the other as it is and
    // puts the older pair first, so saving numbers admin as 0 and moves studio from 0 to 1.
    config.WriteString("remote", "Remote0", "User", "admin");
    config.WriteString("remote", "Remote0", "Password", "plain");
    config.WriteString("remote", "Remote0", "User0", "studio");
    config.WriteString("remote", "Remote0", "Password0", RESTPasswordHash("studio", "pw"));
    config.WriteString("remote", "Remote0", "AnonymousAccess", "on");
    config.WriteString("remote", "Remote0", "EnabledPlugins", "Echo,\"Other one\"");
    fRemote = CreateObject<TRESTRemote>(Instance());
    fRemote->LoadConfig("remote", "Remote0");
    EXPECT_EQ(fRemote->GetPort(), 9412);
    EXPECT_TRUE(fRemote->GetAnonymousAccess());
    EXPECT_EQ(fRemote->GetUsers()->GetText(),
              "admin=" + RESTPasswordHash("admin", "plain") + "\r\nstudio=" + RESTPasswordHash("studio", "pw") + "\r\n");
    EXPECT_EQ(fRemote->GetEnabledPlugins()->GetCount(), 2);
    EXPECT_EQ(fRemote->GetEnabledPlugins()->GetItem(1), "Other one");

    // Erased first, so the values read back are those SaveConfig() wrote and not leftovers of the
    // older keys.
    config.EraseSection("remote", "Remote0");
    fRemote->SaveConfig("remote", "Remote0");
    EXPECT_EQ(config.ReadSectionValues("remote", "Remote0"),
              (std::vector<std::string>{"Enabled=on", "Port=9412", "User0=admin",
                                        "Password0=" + RESTPasswordHash("admin", "plain"), "User1=studio",
                                        "Password1=" + RESTPasswordHash("studio", "pw"), "AnonymousAccess=on",
                                        "EnabledPlugins=Echo,\"Other one\""}));

    // A port has 16 bits, so 70000 is over 65535 and loading raises instead of wrapping to 4464.
    config.WriteString("remote", "Remote1", "Port", "70000");
    TRef<TRESTRemote> broken = CreateObject<TRESTRemote>(Instance());
    EXPECT_THROW(broken->LoadConfig("remote", "Remote1"), ERangeError);
}

TEST(RESTPasswordHash, IsTheMD5OfNameSaltAndPasswordInLowerCaseHex) {
    // The salt is a fixed word between name and password, and the name is hashed too, so two
    // accounts with the same password have different hashes.
    EXPECT_EQ(RESTPasswordHash("admin", "secret"), MD5OfString("adminKorvandisecret"));
    EXPECT_EQ(RESTPasswordHash("admin", "secret").size(), 32u);
    EXPECT_EQ(RESTPasswordHash("admin", "secret").find_first_of("ABCDEF"), std::string::npos);
}

TEST(RESTAccept, WeightsOrderTheEntriesAndOddNumbersSaturate) {
    struct TCase {
        const char* Accept;
        TRESTFormat Format;
    };
    // Equal weights go to the earlier entry, so JSON before XML gives JSON. A weight of abc counts
    // less than 0.001, and 1e308 still beats 0.9. Type names match in lower case alone, and a
    // charset parameter makes the entry count for nothing.
    const TCase cases[] = {
        {"application/json;q=0.5, text/xml;q=0.8", rfXML},
        {"application/json; q=0.9", rfJSON},
        {"*/*", rfNone},
        {"", rfNone},
        {"text/html, application/xml", rfXML},
        {"application/json, text/xml", rfJSON},
        {"text/xml;q=0.5 ,  application/json;q=0.6", rfJSON},
        {"text/xml;q=abc, application/json;q=0.001", rfJSON},
        {"application/json;q=NaN, text/xml;q=0.0001", rfJSON},
        {"application/json;q=1e308, text/xml;q=0.9", rfJSON},
        {"application/json;q=-1, text/xml;q=-1e308", rfJSON},
        {"APPLICATION/JSON", rfNone},
        {"application/json;charset=utf-8", rfNone},
        {"a;q=1;q=2", rfNone},
        {",,,", rfNone},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatFromAccept(c.Accept), c.Format) << c.Accept;
}

TEST(RESTPath, TheExtensionRunsFromTheLastDot) {
    struct TCase {
        const char* Path;
        const char* Resource;
        TRESTFormat Format;
    };
    // The search for the last dot takes no notice of slashes: /a.b/c is cut to /a. An extension
    // other than lower-case json or xml is cut off too but gives no format, and a path without a
    // dot stays whole.
    const TCase cases[] = {
        {"/playlist/0/content.json", "/playlist/0/content", rfJSON},
        {"/playlist/0/content.xml", "/playlist/0/content", rfXML},
        {"/playlist/0/content.XML", "/playlist/0/content", rfNone},
        {"/a.b/c", "/a", rfNone},
        {"/plain", "/plain", rfNone},
        {"/x.tar.json", "/x.tar", rfJSON},
        {"...", "..", rfNone},
    };
    for (const TCase& c : cases) {
        std::string resource;
        EXPECT_EQ(FormatFromPath(c.Path, resource), c.Format) << c.Path;
        EXPECT_EQ(resource, c.Resource) << c.Path;
    }
}

} // namespace
} // namespace korvandi::test

namespace korvandi::test {
namespace {

TEST_F(RESTServerTest, BadClientsHoldUpNoOtherClient) {
    StartRemote();
    const uint16_t port = fRemote->GetListeningPort();
    // A client that sends half a request and stays.
    TRawClient slow(port);
    // The blank line that ends the headers is missing, so the server has to wait for this client
    // while it serves others.
    slow.Send("GET /echo HTTP/1.1\r\nHost: x\r\n");
    // Many held connections that send nothing.
    std::vector<std::unique_ptr<TRawClient>> held;
    // The vector keeps the 300 connections open to the end of the test, so the requests below are
    // answered with them and the slow client still connected.
    for (int i = 0; i < 300; ++i) {
        held.push_back(std::make_unique<TRawClient>(port, ManyClientsSource(i)));
        ASSERT_TRUE(held.back()->Connected());
    }
    EXPECT_EQ(HttpRequest("GET", URL("/echo"), {}, {}, "admin:secret").Status, 201);

    // Invalid HTTP and headers over the library's limit are refused.
    TRawClient invalid(port);
    invalid.Send("NONSENSE\r\n\r\n");
    EXPECT_EQ(invalid.StatusLine(), "HTTP/1.1 400 Bad Request");
    TRawClient oversized(port);
    oversized.Send("GET /echo HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n");
    const std::string refused = oversized.StatusLine();
    // The server may close the connection without a status line or answer with a 4xx; either
    // passes.
    EXPECT_TRUE(refused.empty() || refused.rfind("HTTP/1.1 4", 0) == 0) << refused;
    EXPECT_EQ(HttpRequest("GET", URL("/echo"), {}, {}, "admin:secret").Status, 201);
}

// A POST that sends neither a length nor a transfer coding has an empty body:
// it is served at once, and what follows on the connection is the next request.
TEST_F(RESTServerTest, APostWithoutLengthHasNoBodyAndIsServedAtOnce) {
    StartRemote();
    // A server that waited for a missing body would answer no sooner than its read timeout, so
    // staying below that shows that it didn't wait.
    const auto start = std::chrono::steady_clock::now();
    const THttpReply bare = HttpPostWithoutBody(URL("/echo?command=A%201"), "admin:secret");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kRESTReadTimeoutSec));
    EXPECT_EQ(bare.Status, 201);
    EXPECT_EQ(bare.Body, "POST /echo /echo none [command=A 1]");

    // The connection goes on with the next request.
    TRawClient client(fRemote->GetListeningPort());
    const std::string credentials = "Authorization: " + Basic("admin:secret") + "\r\n\r\n";
    // Both requests use the same socket: if the server looked for a body after the first, it would
    // swallow the second.
    client.Send("POST /echo?first=1 HTTP/1.1\r\nHost: x\r\n" + credentials);
    const std::string first = client.Answer();
    EXPECT_EQ(first.rfind("HTTP/1.1 201 Created\r\n", 0), 0u) << first;
    EXPECT_TRUE(first.ends_with("\r\n\r\nPOST /echo /echo none [first=1]")) << first;
    client.Send("POST /echo?second=2 HTTP/1.1\r\nHost: x\r\n" + credentials);
    EXPECT_TRUE(client.Answer().ends_with("\r\n\r\nPOST /echo /echo none [second=2]"));

    // A body sent in chunks is still read.
    EXPECT_EQ(HttpRequest("POST", URL("/echo"), "a=1&b=2",
                          {"Content-Type: application/x-www-form-urlencoded", "Transfer-Encoding: chunked"},
                          "admin:secret")
                  .Body,
              "POST /echo /echo none [a=1] [b=2]");
}

// A multipart form's fields are parameters like those of a URL-encoded form,
// after those of the query.
TEST_F(RESTServerTest, AMultipartFormsFieldsAreParameters) {
    StartRemote();
    // Form fields are taken as they stand: the semicolon, the blank and the quotes in note neither
    // split it nor get lost, unlike in a plain-text body.
    const THttpReply reply = HttpPostMultipart(
        URL("/echo?q=1"), {{"command", "PLAYER 1-1 START"}, {"note", "two words; \"quoted\""}}, "admin:secret");
    EXPECT_EQ(reply.Status, 201);
    EXPECT_EQ(reply.Body, "POST /echo /echo none [q=1] [command=PLAYER 1-1 START] [note=two words; \"quoted\"]");
}

} // namespace
} // namespace korvandi::test
