// Feeds arbitrary bytes to the REST server's HTTP layer the way a client's
// connection delivers them: the request line and header fields, a body by
// length or in chunks, and its query, form and multipart parameters. The
// first byte chooses how the rest is sent: as the whole request, or as the
// body of a multipart or URL-encoded form POST behind a fixed head (the
// boundary is one the fuzzer would hardly find itself). A request is either
// read, within the server's bounds, or refused with one of its statuses.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "remote/rest/http_server.h"

using namespace korvandi;
using korvandi::test::Fail;

namespace {

std::string FormRequest(std::string_view iType, std::string_view iBody) {
    return "POST /form?a=1 HTTP/1.1\r\nHost: x\r\nContent-Type: " + std::string(iType) +
           "\r\nContent-Length: " + std::to_string(iBody.size()) + "\r\n\r\n" + std::string(iBody);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    if (iSize < 1) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(iData) + 1, iSize - 1);
    std::string text;
    switch (iData[0] % 3) {
        case 0: text = rest; break;
        case 1: text = FormRequest("multipart/form-data; boundary=XyZ", rest); break;
        default: text = FormRequest("application/x-www-form-urlencoded", rest); break;
    }
    THTTPRequest request;
    const int status = ParseHTTPRequest(text, request);
    switch (status) {
        case -1:
            if (request.Method.empty() || request.Path.empty() || request.Path[0] != '/')
                Fail("a request without method or path was read", text);
            if (request.Body.size() > kHTTPMaxBodyLength) Fail("a body beyond the cap was read", text);
            break;
        case 0: case 400: case 413: case 414: case 431: case 501: case 505: break;
        default: Fail("an unexpected status " + std::to_string(status), text);
    }
    return 0;
}
