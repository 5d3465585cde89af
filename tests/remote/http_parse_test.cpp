// The HTTP layer's reading of one request, without a connection: what a
// client sent and then nothing more.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "remote/rest/http_server.h"

namespace korvandi {
namespace {

using TParameters = std::vector<std::pair<std::string, std::string>>;

// Each row passes a whole request text to ParseHTTPRequest, where -1 means it was read to its end,
// then compares the fields it filled. The rows show a leading empty line skipped, an absolute
// target cut to its path, and a flag without "=" kept with an empty value. Chunks "abc" and "de"
// join as "abcde", without the chunk extension or the trailer.
TEST(HTTPParse, ARequestIsReadWithItsQueryFormAndMultipartParameters) {
    struct {
        std::string Text;
        std::string Method, Path, Body;
        // Query parameters come first, then those of the form. Their values are decoded ("v%21"
        // gives "v!") while Body keeps the bytes as sent.
        TParameters Parameters;
    } cases[] = {
        {"\r\nGET /a%20b/c?x=1&y=a+b&flag HTTP/1.1\r\nAccept: text/html\r\n\r\n",
         "GET", "/a b/c", "", {{"x", "1"}, {"y", "a b"}, {"flag", ""}}},
        {"GET http://host:80/status HTTP/1.0\r\n\r\n", "GET", "/status", "", {}},
        {"POST /f?q=0 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 9\r\nExpect: 100-continue\r\n\r\nk=v%21&z=",
         "POST", "/f", "k=v%21&z=", {{"q", "0"}, {"k", "v!"}, {"z", ""}}},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;x\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n",
         "POST", "/", "abcde", {}},
    };
    for (auto& c : cases) {
        THTTPRequest request;
        // A failed read ends the test here, since the fields below would mean nothing.
        ASSERT_EQ(ParseHTTPRequest(c.Text, request), -1) << c.Text;
        EXPECT_EQ(request.Method, c.Method);
        EXPECT_EQ(request.Path, c.Path);
        EXPECT_EQ(request.Body, c.Body);
        EXPECT_EQ(request.Parameters, c.Parameters) << c.Text;
    }
}

TEST(HTTPParse, MultipartFieldsKeepTheirLinesAndOrder) {
    // The line break before a delimiter belongs to the delimiter: "a" keeps only its inner one,
    // and "b" comes out empty. The second part also has its header name in lower case and its name
    // unquoted.
    const std::string body = "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\ny\r\n"
                             "--B\r\nContent-Type: text/plain\r\ncontent-disposition: form-data; name=b\r\n\r\n\r\n"
                             "--B--\r\n";
    THTTPRequest request;
    // The length is taken from the body, so the parts can be edited without counting bytes.
    ASSERT_EQ(ParseHTTPRequest("POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\n"
                               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                               request),
              -1);
    // The parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(request.Parameters, (TParameters{{"a", "x\r\ny"}, {"b", ""}}));
}

TEST(HTTPParse, ARequestOutsideTheRulesGetsTheStatusTheServerAnswers) {
    // As long as the limit for the whole head, so any head holding it is over: 414 in the target,
    // 431 in a field.
    const std::string big(kHTTPMaxHeadLength, 'a');
    struct {
        std::string Text;
        // 0 stands for a text that ends before its request does. Both 413 rows announce 1048577
        // bytes, the chunked one as hexadecimal 100001, and are refused before any body comes.
        int Status;
    } cases[] = {
        {"", 0},
        {"GET / HTTP/1.1\r\nHost: x\r\n", 0},
        {"GET /\r\n\r\n", 400},
        {"GET  / HTTP/1.1\r\n\r\n", 400},
        {"GET x HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/2.0\r\n\r\n", 505},
        {"GET / FTP/1.0\r\n\r\n", 400},
        {"GET /" + big + " HTTP/1.1\r\n\r\n", 414},
        {"GET / HTTP/1.1\r\nX: " + big + "\r\n\r\n", 431},
        {"GET / HTTP/1.1\r\n folded: x\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", 400},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 1\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n", 413},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Type: multipart/form-data\r\nContent-Length: 1\r\n\r\nx", 400},
        {"POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: 4\r\n\r\n--B\n", 400},
        // A part without a name makes the whole form malformed.
        {"POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: 17\r\n\r\n"
         "--B\r\n\r\nx\r\n--B--\r\n", 400},
    };
    for (const auto& c : cases) {
        THTTPRequest request;
        // Cut to 80 characters because two of the rows carry the oversized text.
        EXPECT_EQ(ParseHTTPRequest(c.Text, request), c.Status) << c.Text.substr(0, 80);
    }
}

} // namespace
} // namespace korvandi
