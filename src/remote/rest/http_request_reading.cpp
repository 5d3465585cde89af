/*
 * Turns the bytes of an HTTP/1.x connection into a request and writes answers back. ReadHead comes
 * first; ReadBody needs its fields to know how the body is framed, and AddFormParameters needs the
 * body, whose form fields it puts behind the query's parameters. ParseHTTPRequest runs the three
 * in this order over a text, without a socket. On failure a positive number is the status to
 * answer and 0 means closing without one; ReadBody and ParseHTTPRequest return -1 for success.
 */
#include "remote/rest/http_request_reading.h"

#include <arpa/inet.h>
#include <fmt/printf.h>
#include <netinet/in.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace korvandi {

namespace http_reading {

namespace {

// Gives -1 for other characters, so that DecodePercent can tell "%zz" from "%00".
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX sequences decoded (others kept as they are), "+" a blank in a query.
std::string DecodePercent(std::string_view iText, bool iPlusIsBlank) {
    std::string text;
    text.reserve(iText.size());
    for (size_t i = 0; i < iText.size(); ++i) {
        const char c = iText[i];
        // The second digit sits at i + 2: "%41" has size 3 and passes with i at 0, while a "%4" at
        // the end fails and is copied as it stands.
        if (c == '%' && i + 2 < iText.size()) {
            const int high = HexDigit(iText[i + 1]);
            const int low = HexDigit(iText[i + 2]);
            if (high >= 0 && low >= 0) {
                text += static_cast<char>(high * 16 + low);
                // Skips the digits, and the loop's own step skips the percent sign. A decoded "%"
                // is thus not read again: "%2541" becomes "%41", not "A".
                i += 2;
                continue;
            }
        }
        text += c == '+' && iPlusIsBlank ? ' ' : c;
    }
    return text;
}

// "a=1&b=x%20y" as decoded pairs in their order; an entry without "=" has an
// empty value.
void ParseQuery(std::string_view iText, std::vector<std::pair<std::string, std::string>>& ioParameters) {
    while (!iText.empty()) {
        const size_t amp = iText.find('&');
        const std::string_view entry = iText.substr(0, amp);
        // Empty entries add nothing: "a=1&&b=2" gives two parameters.
        if (!entry.empty()) {
            // Splits before decoding, so an encoded "%3D" or "%26" stays inside its name or value.
            // Only the first "=" divides: "a=b=c" gives "a" and "b=c".
            const size_t equal = entry.find('=');
            ioParameters.emplace_back(DecodePercent(entry.substr(0, equal), true),
                                      equal == std::string_view::npos
                                          ? std::string()
                                          : DecodePercent(entry.substr(equal + 1), true));
        }
        if (amp == std::string_view::npos) break;
        iText.remove_prefix(amp + 1);
    }
}

// The value of iName=... in a header value's parameters ("; name=value" or
// "; name=\"value\""); nothing when it has none.
std::optional<std::string> HeaderParameter(std::string_view iValue, std::string_view iName) {
    size_t pos = 0;
    while ((pos = iValue.find(';', pos)) != std::string_view::npos) {
        ++pos;
        std::string_view rest = iValue.substr(pos);
        rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
        // Compares from the parameter's first character and wants "=" right behind the name, so a
        // search for "name" passes over "filename=". The size test comes first because it makes
        // the index of the last one valid.
        if (rest.size() <= iName.size() ||
            !SameText(std::string(rest.substr(0, iName.size())), std::string(iName)) ||
            rest[iName.size()] != '=')
            continue;
        rest.remove_prefix(iName.size() + 1);
        if (!rest.empty() && rest[0] == '"') {
            const size_t close = rest.find('"', 1);
            // A quoted value that never closes counts as no value.
            if (close == std::string_view::npos) return std::nullopt;
            return std::string(rest.substr(1, close - 1));
        }
        return std::string(TrimControl(rest.substr(0, rest.find(';'))));
    }
    return std::nullopt;
}

// The fields of a multipart/form-data body as name and content; false when it
// is malformed.
bool ParseMultipart(const std::string& iBody, const std::string& iBoundary,
                    std::vector<std::pair<std::string, std::string>>& ioParameters) {
    // In the body a boundary is written with two dashes before it. Text ahead of the first one is
    // passed over.
    const std::string delimiter = "--" + iBoundary;
    size_t pos = iBody.find(delimiter);
    if (pos == std::string::npos) return false;
    pos += delimiter.size();
    for (;;) {
        // Two more dashes right behind a delimiter end the form. A body that stops without them
        // ends in one of the false returns below.
        if (iBody.compare(pos, 2, "--") == 0) return true;
        const size_t lineEnd = iBody.find("\r\n", pos);
        if (lineEnd == std::string::npos) return false;
        pos = lineEnd + 2;
        size_t contentStart = 0;
        std::string_view headers;
        // A part without headers begins with the blank line itself; the search for "\r\n\r\n"
        // would run on into its content.
        if (iBody.compare(pos, 2, "\r\n") == 0) {
            contentStart = pos + 2;
        } else {
            const size_t headEnd = iBody.find("\r\n\r\n", pos);
            if (headEnd == std::string::npos) return false;
            headers = std::string_view(iBody).substr(pos, headEnd - pos);
            contentStart = headEnd + 4;
        }
        // The line end before a delimiter belongs to the delimiter. The content is therefore cut
        // before it and may hold line ends of its own.
        const size_t next = iBody.find("\r\n" + delimiter, contentStart);
        if (next == std::string::npos) return false;
        std::optional<std::string> name;
        while (!headers.empty() && !name) {
            const size_t end = headers.find("\r\n");
            const std::string_view line = headers.substr(0, end);
            const size_t colon = line.find(':');
            if (colon != std::string_view::npos &&
                SameText(std::string(TrimControl(line.substr(0, colon))), "Content-Disposition"))
                name = HeaderParameter(line.substr(colon + 1), "name");
            // The headers were cut before their blank line, so the last one has no line end and
            // empties the view here.
            headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 2);
        }
        // Fields of earlier parts are already in ioParameters at this point, so a caller that gets
        // false must not use them.
        if (!name) return false;
        ioParameters.emplace_back(*name, iBody.substr(contentStart, next - contentStart));
        // Back to just behind a delimiter, where each round starts; the 2 is the line end before
        // it.
        pos = next + 2 + delimiter.size();
    }
}

const char* ReasonPhrase(int iStatus) {
    switch (iStatus) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return iStatus < 300 ? "OK" : iStatus < 500 ? "Client Error" : "Server Error";
    }
}

int MillisecondsUntil(TClock::time_point iDeadline) {
    // Rounds up: with 0.3 ms left, rounding down would give 0, which WaitForSocket takes for a
    // deadline that has passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(iDeadline - TClock::now()).count();
    // The lower bound matters for poll, which takes a negative time as waiting without limit.
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

} // namespace

// Waits until iSocket is ready for iEvents or iDeadline passed.
bool WaitForSocket(int iSocket, short iEvents, TClock::time_point iDeadline) {
    for (;;) {
        const int wait = MillisecondsUntil(iDeadline);
        // A deadline that has passed fails without asking the socket, even if it is ready.
        if (wait == 0) return false;
        pollfd entry{iSocket, iEvents, 0};
        const int ready = poll(&entry, 1, wait);
        // Also true on an error or a hang-up, which poll reports unasked; the next operation on
        // the socket then meets it.
        if (ready > 0) return true;
        // An interrupted wait goes round again with the time that is left, so signals do not
        // extend the deadline.
        if (ready < 0 && errno != EINTR) return false;
    }
}

namespace {

// Bytes sent that the client has not acknowledged yet; -1 when unknown.
int Unacknowledged(int iSocket) {
    int queued = 0;
    return ioctl(iSocket, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

// Waits for room in a full send buffer as long as the client takes some of
// what waits there within each kHTTPSendStallMs; false once it took nothing
// for that long (it does not read), or the socket failed.
bool WaitForRoom(int iSocket) {
    int queued = Unacknowledged(iSocket);
    for (;;) {
        if (WaitForSocket(iSocket, POLLOUT, TClock::now() + std::chrono::milliseconds(kHTTPSendStallMs)))
            return true;
        const int left = Unacknowledged(iSocket);
        // Progress is a shrinking queue: from 80000 bytes to 50000 the wait goes on, and 50000
        // again after the next stall time ends it. If the first count was unknown (-1), the first
        // stall ends it too.
        if (left < 0 || left >= queued) {
            // What waits for it goes with the connection rather than being
            // sent on after the close.
            const linger drop{1, 0};
            setsockopt(iSocket, SOL_SOCKET, SO_LINGER, &drop, sizeof(drop));
            return false;
        }
        queued = left;
    }
}

// iAtOnce: what the socket does not take without waiting is not sent (false).
bool SendAll(int iSocket, std::string_view iData, bool iAtOnce = false) {
    while (!iData.empty()) {
        // MSG_DONTWAIT makes a full buffer return EAGAIN, which leaves the waiting to WaitForRoom.
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE, which by default
        // ends the process.
        const ssize_t sent = send(iSocket, iData.data(), iData.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            // The socket may take less than offered: when 4 of 10 bytes went out, the next round
            // offers the other 6.
            iData.remove_prefix(static_cast<size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (iAtOnce || !WaitForRoom(iSocket)) return false;
        } else if (sent == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace

// Reads a request's head; false with oStatus set to the answer to give (0:
// none, the connection just closes).
bool ReadHead(TReader& ioReader, THead& oHead, int& oStatus) {
    oStatus = 0;
    // One budget serves the request line and all header fields together, so many short lines
    // cannot add up to more than one long line may.
    size_t budget = kHTTPMaxHeadLength;
    std::string line;
    const auto failed = [&](TRead iRead, int iTooLong) {
        if (iRead == TRead::TooLong) oStatus = iTooLong;
        // A time-out earns a 408 only once part of a request has come in. On a connection that
        // stayed idle the status remains 0, and it closes without an answer.
        if (iRead == TRead::TimedOut && (ioReader.Started() || budget < kHTTPMaxHeadLength)) oStatus = 408;
        return false;
    };
    // Empty lines before the request line are passed over.
    do {
        if (const TRead read = ioReader.Line(line, budget); read != TRead::Ok) return failed(read, 414);
    } while (line.empty());
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    // Exactly two blanks must divide the line. "GET /" has one and "GET /a b HTTP/1.1" three; both
    // get 400, as does a line that begins with a blank.
    if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos || first == 0) {
        oStatus = 400;
        return false;
    }
    const std::string version = line.substr(second + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        // "HTTP/2.0" is a version this reader does not speak (505), while a last word that does
        // not begin with "HTTP/" is no request line (400).
        oStatus = version.rfind("HTTP/", 0) == 0 ? 505 : 400;
        return false;
    }
    // A target in absolute form ("http://host/path") stands for its path.
    std::string target = line.substr(first + 1, second - first - 1);
    if (const size_t scheme = target.find("://");
        scheme != std::string::npos && target.find('/') > scheme &&
        (SameText(target.substr(0, scheme), "http") || SameText(target.substr(0, scheme), "https"))) {
        const size_t path = target.find('/', scheme + 3);
        target = path == std::string::npos ? "/" : target.substr(path);
    }
    if (target.empty() || target[0] != '/') {
        oStatus = 400;
        return false;
    }
    oHead.Request.Method = line.substr(0, first);
    oHead.HTTP10 = version == "HTTP/1.0";
    for (;;) {
        if (const TRead read = ioReader.Line(line, budget); read != TRead::Ok) return failed(read, 431);
        if (line.empty()) break;
        const size_t colon = line.find(':');
        // Tested before the field is stored, so exactly kHTTPMaxHeaderCount fields are accepted
        // and one more gets 431.
        if (oHead.Fields.size() >= kHTTPMaxHeaderCount) {
            oStatus = 431;
            return false;
        }
        // No folded lines, no blanks in a name.
        if (line[0] == ' ' || line[0] == '\t' || colon == std::string::npos || colon == 0 ||
            line.find_first_of(" \t") < colon) {
            oStatus = 400;
            return false;
        }
        oHead.Fields.emplace_back(line.substr(0, colon),
                                  std::string(TrimControl(std::string_view(line).substr(colon + 1))));
    }
    // Cuts the query off before decoding, so an encoded "%3F" stays in the path: "/a%3Fb?c=1" has
    // the path "/a?b" and the parameter c. A "+" in the path stays a plus sign.
    const size_t question = target.find('?');
    oHead.Request.Path = DecodePercent(std::string_view(target).substr(0, question), false);
    if (question != std::string::npos)
        ParseQuery(std::string_view(target).substr(question + 1), oHead.Request.Parameters);
    oHead.Request.Accept = oHead.Value("Accept");
    oHead.Request.Authorization = oHead.Value("Authorization");
    const std::string connection = LowerCase(oHead.Value("Connection"));
    // HTTP/1.1 keeps the connection unless the client says "close"; HTTP/1.0 closes it unless the
    // client asks for "keep-alive".
    oHead.KeepAlive = oHead.HTTP10 ? connection.find("keep-alive") != std::string::npos
                                   : connection.find("close") == std::string::npos;
    return true;
}

// Reads the body of an admitted request under the cap; the status to answer
// when that fails (0: the connection just closes), -1 when it was read.
int ReadBody(TReader& ioReader, THead& ioHead, int iSocket, std::optional<TClock::time_point> iDeadline) {
    THTTPRequest& request = ioHead.Request;
    const auto lengths = ioHead.Values("Content-Length");
    const std::string coding = LowerCase(std::string(TrimControl(ioHead.Value("Transfer-Encoding"))));
    const bool chunked = !ioHead.Values("Transfer-Encoding").empty();
    // Two framings at once leave the body's end ambiguous, so chunked with a Content-Length is
    // refused with 400. A coding other than plain "chunked" gets 501.
    if (chunked && (coding != "chunked" || !lengths.empty())) return coding == "chunked" ? 400 : 501;
    size_t length = 0;
    if (!lengths.empty()) {
        // Repeated lengths pass only when they are the same text. With at most 18 digits the
        // number fits 64 bits, so stoull below cannot throw.
        for (const std::string_view value : lengths)
            if (value != lengths.front() || value.empty() || value.size() > 18 ||
                value.find_first_not_of("0123456789") != std::string_view::npos)
                return 400;
        length = std::stoull(std::string(lengths.front()));
        if (length > kHTTPMaxBodyLength) return 413;
    }
    // Neither framing, or a length of 0, means there is no body to wait for.
    if (!chunked && length == 0) return -1;
    // Comes after the length checks, so a client that waits for the go-ahead learns of a 413
    // before it sends its body. Without a socket (-1) there is nobody to tell.
    if (iSocket >= 0 && SameText(std::string(TrimControl(ioHead.Value("Expect"))), "100-continue") &&
        !SendAll(iSocket, "HTTP/1.1 100 Continue\r\n\r\n"))
        return 0;
    if (iDeadline)
        ioReader.SetDeadline(*iDeadline);
    else
        ioReader.SetTimeoutPerRead();
    if (!chunked) return ioReader.Exact(length, request.Body) == TRead::Ok ? -1 : 0;
    std::string line;
    for (;;) {
        // A new budget for each size line, which covers the size and any extension behind a ";".
        size_t budget = 1024;
        if (const TRead read = ioReader.Line(line, budget); read != TRead::Ok)
            return read == TRead::TooLong ? 400 : 0;
        const std::string_view size = TrimControl(std::string_view(line).substr(0, line.find(';')));
        // Eight hex digits reach ffffffff at most, so the conversion cannot overflow. "1a;x=y" is
        // cut to "1a", a chunk of 26 bytes.
        if (size.empty() || size.size() > 8 ||
            size.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
            return 400;
        const size_t chunk = std::stoul(std::string(size), nullptr, 16);
        if (chunk == 0) break;
        // Checks the sum of all chunks so far, and before reading this one, so the body does not
        // grow past the cap.
        if (request.Body.size() + chunk > kHTTPMaxBodyLength) return 413;
        if (ioReader.Exact(chunk, request.Body) != TRead::Ok) return 0;
        // Room for the bare line end that must follow the chunk's data. Anything else there means
        // size and data disagree, hence 400.
        budget = 2;
        if (const TRead read = ioReader.Line(line, budget); read != TRead::Ok || !line.empty())
            return read == TRead::Ok || read == TRead::TooLong ? 400 : 0;
    }
    // Trailer fields, passed over.
    size_t budget = kHTTPMaxHeadLength;
    // These lines must be consumed although nothing uses them: on a kept connection they would
    // otherwise be read as the start of the next request.
    do {
        if (const TRead read = ioReader.Line(line, budget); read != TRead::Ok)
            return read == TRead::TooLong ? 431 : 0;
    } while (!line.empty());
    return -1;
}

// The parameters of a form body after those of the query; false when a
// multipart form is malformed.
bool AddFormParameters(THead& ioHead) {
    THTTPRequest& request = ioHead.Request;
    const std::string type = ioHead.Value("Content-Type");
    const std::string lowerType = LowerCase(type);
    // Compares the beginning only, as a parameter such as "; charset=utf-8" may follow.
    if (lowerType.rfind("application/x-www-form-urlencoded", 0) == 0) {
        ParseQuery(request.Body, request.Parameters);
    } else if (lowerType.rfind("multipart/form-data", 0) == 0) {
        // Takes the boundary from the type as it was sent, not from the lowered copy, because
        // boundaries are case-sensitive.
        const std::optional<std::string> boundary = HeaderParameter(type, "boundary");
        return boundary && !boundary->empty() && ParseMultipart(request.Body, *boundary, request.Parameters);
    }
    // Other content types add no parameters and are no failure.
    return true;
}

bool SendAnswer(int iSocket, const THTTPAnswer& iAnswer, bool iHead, bool iKeepAlive, bool iHTTP10, bool iAtOnce) {
    std::string text = fmt::format("HTTP/1.1 {} {}\r\n", iAnswer.Status, ReasonPhrase(iAnswer.Status));
    if (!iAnswer.ContentType.empty()) text += "Content-Type: " + iAnswer.ContentType + "\r\n";
    for (const auto& [name, value] : iAnswer.Headers)
        text += name + ": " + value + "\r\n";
    // The length is the body's even when iHead leaves the body out, as a HEAD answer describes
    // what a GET would send.
    text += fmt::format("Content-Length: {}\r\n", iAnswer.Body.size());
    // Keeping the connection is the default in HTTP/1.1 and goes unsaid; an HTTP/1.0 client has to
    // be told.
    if (!iKeepAlive)
        text += "Connection: close\r\n";
    else if (iHTTP10)
        text += "Connection: keep-alive\r\n";
    text += "\r\n";
    if (!iHead) text += iAnswer.Body;
    return SendAll(iSocket, text, iAtOnce);
}

// The layer's own refusals.
void SendRefusal(int iSocket, int iStatus) {
    THTTPAnswer answer;
    answer.Status = iStatus;
    answer.ContentType = "text/plain";
    answer.Body = ReasonPhrase(iStatus);
    // Sent at once or not at all beyond what the socket takes, so a client that does not read
    // cannot hold up the caller. The answer announces the close.
    SendAnswer(iSocket, answer, false, false, false, true);
}

// An address of another family gives an empty text.
std::string AddressText(const sockaddr_storage& iAddress) {
    char text[INET6_ADDRSTRLEN] = {};
    if (iAddress.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(iAddress).sin_addr, text, sizeof(text));
    } else if (iAddress.ss_family == AF_INET6) {
        const in6_addr& address = reinterpret_cast<const sockaddr_in6&>(iAddress).sin6_addr;
        // An IPv4 client of the dual socket reads as its IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&address))
            inet_ntop(AF_INET, &address.s6_addr[12], text, sizeof(text));
        else
            inet_ntop(AF_INET6, &address, text, sizeof(text));
    }
    return text;
}

// Whether iBuffer holds a whole head: an empty line after the first line
// that is not empty.
bool HeadComplete(std::string_view iBuffer) {
    // Skips leading line ends, as ReadHead does; otherwise "\r\n\r\n" ahead of the request line
    // would pass for the end of a head.
    const size_t start = iBuffer.find_first_not_of("\r\n");
    if (start == std::string_view::npos) return false;
    for (size_t end = iBuffer.find('\n', start); end != std::string_view::npos;
         end = iBuffer.find('\n', end + 1)) {
        const size_t next = end + 1;
        // Lines may end in "\n" or "\r\n", also mixed. "GET / HTTP/1.1\r\nHost: a\r\n" is not
        // complete yet; one more "\r\n" makes it so.
        if (next < iBuffer.size() && iBuffer[next] == '\n') return true;
        if (next + 1 < iBuffer.size() && iBuffer[next] == '\r' && iBuffer[next + 1] == '\n') return true;
    }
    return false;
}

} // namespace http_reading

using namespace http_reading;

// Leaves oRequest unchanged unless everything succeeds, since the request is built in a local head
// and moved out last. A 0 from the reading steps is returned as it is, so callers must test for -1
// and not for zero.
int ParseHTTPRequest(std::string_view iText, THTTPRequest& oRequest) {
    std::string buffer(iText);
    TReader reader(-1, buffer);
    THead head;
    int status = 0;
    if (!ReadHead(reader, head, status)) return status;
    if (const int body = ReadBody(reader, head, -1); body >= 0) return body;
    if (!AddFormParameters(head)) return 400;
    oRequest = std::move(head.Request);
    return -1;
}

} // namespace korvandi
