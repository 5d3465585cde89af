#include "remote/rest/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/printf.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>

#include "core/base/text.h"
#include "platform/exception.h"
#include "platform/platform.h"
#include "platform/thread_registry.h"

namespace korvandi {

namespace {

using TClock = THTTPServer::TClock;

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
        if (c == '%' && i + 2 < iText.size()) {
            const int high = HexDigit(iText[i + 1]);
            const int low = HexDigit(iText[i + 2]);
            if (high >= 0 && low >= 0) {
                text += static_cast<char>(high * 16 + low);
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
        if (!entry.empty()) {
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
        if (rest.size() <= iName.size() ||
            !SameText(std::string(rest.substr(0, iName.size())), std::string(iName)) ||
            rest[iName.size()] != '=')
            continue;
        rest.remove_prefix(iName.size() + 1);
        if (!rest.empty() && rest[0] == '"') {
            const size_t close = rest.find('"', 1);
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
    const std::string delimiter = "--" + iBoundary;
    size_t pos = iBody.find(delimiter);
    if (pos == std::string::npos) return false;
    pos += delimiter.size();
    for (;;) {
        if (iBody.compare(pos, 2, "--") == 0) return true;
        const size_t lineEnd = iBody.find("\r\n", pos);
        if (lineEnd == std::string::npos) return false;
        pos = lineEnd + 2;
        size_t contentStart = 0;
        std::string_view headers;
        if (iBody.compare(pos, 2, "\r\n") == 0) {
            contentStart = pos + 2;
        } else {
            const size_t headEnd = iBody.find("\r\n\r\n", pos);
            if (headEnd == std::string::npos) return false;
            headers = std::string_view(iBody).substr(pos, headEnd - pos);
            contentStart = headEnd + 4;
        }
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
            headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 2);
        }
        if (!name) return false;
        ioParameters.emplace_back(*name, iBody.substr(contentStart, next - contentStart));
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

// The connection thread's wait for the network, which it leaves while it
// handles a request.
thread_local std::optional<TOutsideWait>* tNetworkWait = nullptr;

class TBusyWhileHandling {
public:
    TBusyWhileHandling() {
        if (tNetworkWait) tNetworkWait->reset();
    }
    ~TBusyWhileHandling() {
        if (tNetworkWait) tNetworkWait->emplace();
    }
    TBusyWhileHandling(const TBusyWhileHandling&) = delete;
    TBusyWhileHandling& operator=(const TBusyWhileHandling&) = delete;
};

int MillisecondsUntil(TClock::time_point iDeadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(iDeadline - TClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Waits until iSocket is ready for iEvents or iDeadline passed.
bool WaitForSocket(int iSocket, short iEvents, TClock::time_point iDeadline) {
    for (;;) {
        const int wait = MillisecondsUntil(iDeadline);
        if (wait == 0) return false;
        pollfd entry{iSocket, iEvents, 0};
        const int ready = poll(&entry, 1, wait);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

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
        const ssize_t sent = send(iSocket, iData.data(), iData.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            iData.remove_prefix(static_cast<size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (iAtOnce || !WaitForRoom(iSocket)) return false;
        } else if (sent == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

enum class TRead { Ok, Closed, TimedOut, TooLong };

// Reads a connection through its buffer: until a deadline for the whole of a
// request's head, or with a time-out for each wait while a body comes. Without
// a socket (-1) it reads the buffer alone.
class TReader {
public:
    TReader(int iSocket, std::string& ioBuffer) : fSocket(iSocket), fBuffer(ioBuffer) {}

    void SetDeadline(TClock::time_point iDeadline) { fDeadline = iDeadline; }
    void SetTimeoutPerRead() { fDeadline.reset(); }
    // Whether anything of the next request came.
    bool Started() const { return fBuffer.size() > fPos; }
    // Drops what was read from the buffer, which then holds what is unread.
    void Compact() {
        fBuffer.erase(0, fPos);
        fPos = 0;
    }

    // A line up to its LF (a CR before it dropped), at most ioBudget bytes
    // with its end, which it takes from ioBudget.
    TRead Line(std::string& oLine, size_t& ioBudget) {
        // What follows fPos that holds no LF.
        size_t searched = 0;
        for (;;) {
            const size_t end = fBuffer.find('\n', fPos + searched);
            if (end != std::string::npos) {
                if (end - fPos + 1 > ioBudget) return TRead::TooLong;
                ioBudget -= end - fPos + 1;
                oLine.assign(fBuffer, fPos, end - fPos);
                if (!oLine.empty() && oLine.back() == '\r') oLine.pop_back();
                fPos = end + 1;
                return TRead::Ok;
            }
            if (fBuffer.size() - fPos >= ioBudget) return TRead::TooLong;
            searched = fBuffer.size() - fPos;
            if (const TRead read = Fill(); read != TRead::Ok) return read;
        }
    }

    // iCount bytes appended to ioData.
    TRead Exact(size_t iCount, std::string& ioData) {
        for (;;) {
            const size_t take = std::min(iCount, fBuffer.size() - fPos);
            ioData.append(fBuffer, fPos, take);
            fPos += take;
            iCount -= take;
            if (iCount == 0) return TRead::Ok;
            if (const TRead read = Fill(); read != TRead::Ok) return read;
        }
    }

private:
    TRead Fill() {
        if (fSocket < 0) return TRead::Closed;
        const TClock::time_point deadline =
            fDeadline ? *fDeadline : TClock::now() + std::chrono::seconds(kHTTPReadTimeoutSec);
        for (;;) {
            if (!WaitForSocket(fSocket, POLLIN, deadline)) return TRead::TimedOut;
            char chunk[4096];
            const ssize_t received = recv(fSocket, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (received > 0) {
                Compact();
                fBuffer.append(chunk, static_cast<size_t>(received));
                return TRead::Ok;
            }
            if (received == 0) return TRead::Closed;
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return TRead::Closed;
        }
    }

    int fSocket;
    std::string& fBuffer;
    size_t fPos = 0;
    std::optional<TClock::time_point> fDeadline;
};

// A request's head as read, with what the layer needs of its fields.
struct THead {
    THTTPRequest Request;
    std::vector<std::pair<std::string, std::string>> Fields;
    bool KeepAlive = false;
    bool HTTP10 = false;

    std::vector<std::string_view> Values(std::string_view iName) const {
        std::vector<std::string_view> values;
        for (const auto& [name, value] : Fields)
            if (name.size() == iName.size() && SameText(name, std::string(iName))) values.push_back(value);
        return values;
    }
    // Whether a body follows the head.
    bool DeclaresBody() const {
        const auto lengths = Values("Content-Length");
        return !Values("Transfer-Encoding").empty() || (!lengths.empty() && lengths.front() != "0");
    }
    std::string Value(std::string_view iName) const {
        const auto values = Values(iName);
        return values.empty() ? std::string() : std::string(values.front());
    }
};

// Reads a request's head; false with oStatus set to the answer to give (0:
// none, the connection just closes).
bool ReadHead(TReader& ioReader, THead& oHead, int& oStatus) {
    oStatus = 0;
    size_t budget = kHTTPMaxHeadLength;
    std::string line;
    const auto failed = [&](TRead iRead, int iTooLong) {
        if (iRead == TRead::TooLong) oStatus = iTooLong;
        if (iRead == TRead::TimedOut && (ioReader.Started() || budget < kHTTPMaxHeadLength)) oStatus = 408;
        return false;
    };
    // Empty lines before the request line are passed over.
    do {
        if (const TRead read = ioReader.Line(line, budget); read != TRead::Ok) return failed(read, 414);
    } while (line.empty());
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos || first == 0) {
        oStatus = 400;
        return false;
    }
    const std::string version = line.substr(second + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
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
    const size_t question = target.find('?');
    oHead.Request.Path = DecodePercent(std::string_view(target).substr(0, question), false);
    if (question != std::string::npos)
        ParseQuery(std::string_view(target).substr(question + 1), oHead.Request.Parameters);
    oHead.Request.Accept = oHead.Value("Accept");
    oHead.Request.Authorization = oHead.Value("Authorization");
    const std::string connection = LowerCase(oHead.Value("Connection"));
    oHead.KeepAlive = oHead.HTTP10 ? connection.find("keep-alive") != std::string::npos
                                   : connection.find("close") == std::string::npos;
    return true;
}

// Reads the body of an admitted request under the cap; the status to answer
// when that fails (0: the connection just closes), -1 when it was read.
int ReadBody(TReader& ioReader, THead& ioHead, int iSocket,
             std::optional<TClock::time_point> iDeadline = std::nullopt) {
    THTTPRequest& request = ioHead.Request;
    const auto lengths = ioHead.Values("Content-Length");
    const std::string coding = LowerCase(std::string(TrimControl(ioHead.Value("Transfer-Encoding"))));
    const bool chunked = !ioHead.Values("Transfer-Encoding").empty();
    if (chunked && (coding != "chunked" || !lengths.empty())) return coding == "chunked" ? 400 : 501;
    size_t length = 0;
    if (!lengths.empty()) {
        for (const std::string_view value : lengths)
            if (value != lengths.front() || value.empty() || value.size() > 18 ||
                value.find_first_not_of("0123456789") != std::string_view::npos)
                return 400;
        length = std::stoull(std::string(lengths.front()));
        if (length > kHTTPMaxBodyLength) return 413;
    }
    if (!chunked && length == 0) return -1;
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
        size_t budget = 1024;
        if (const TRead read = ioReader.Line(line, budget); read != TRead::Ok)
            return read == TRead::TooLong ? 400 : 0;
        const std::string_view size = TrimControl(std::string_view(line).substr(0, line.find(';')));
        if (size.empty() || size.size() > 8 ||
            size.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
            return 400;
        const size_t chunk = std::stoul(std::string(size), nullptr, 16);
        if (chunk == 0) break;
        if (request.Body.size() + chunk > kHTTPMaxBodyLength) return 413;
        if (ioReader.Exact(chunk, request.Body) != TRead::Ok) return 0;
        budget = 2;
        if (const TRead read = ioReader.Line(line, budget); read != TRead::Ok || !line.empty())
            return read == TRead::Ok || read == TRead::TooLong ? 400 : 0;
    }
    // Trailer fields, passed over.
    size_t budget = kHTTPMaxHeadLength;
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
    if (lowerType.rfind("application/x-www-form-urlencoded", 0) == 0) {
        ParseQuery(request.Body, request.Parameters);
    } else if (lowerType.rfind("multipart/form-data", 0) == 0) {
        const std::optional<std::string> boundary = HeaderParameter(type, "boundary");
        return boundary && !boundary->empty() && ParseMultipart(request.Body, *boundary, request.Parameters);
    }
    return true;
}

bool SendAnswer(int iSocket, const THTTPAnswer& iAnswer, bool iHead, bool iKeepAlive, bool iHTTP10,
                bool iAtOnce = false) {
    std::string text = fmt::format("HTTP/1.1 {} {}\r\n", iAnswer.Status, ReasonPhrase(iAnswer.Status));
    if (!iAnswer.ContentType.empty()) text += "Content-Type: " + iAnswer.ContentType + "\r\n";
    for (const auto& [name, value] : iAnswer.Headers)
        text += name + ": " + value + "\r\n";
    text += fmt::format("Content-Length: {}\r\n", iAnswer.Body.size());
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
    SendAnswer(iSocket, answer, false, false, false, true);
}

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
    const size_t start = iBuffer.find_first_not_of("\r\n");
    if (start == std::string_view::npos) return false;
    for (size_t end = iBuffer.find('\n', start); end != std::string_view::npos;
         end = iBuffer.find('\n', end + 1)) {
        const size_t next = end + 1;
        if (next < iBuffer.size() && iBuffer[next] == '\n') return true;
        if (next + 1 < iBuffer.size() && iBuffer[next] == '\r' && iBuffer[next + 1] == '\n') return true;
    }
    return false;
}

} // namespace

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

// --- connections -----------------------------------------------------------------

namespace {

// What a wake-up of the epoll set names besides a connection's place.
constexpr uint64_t kListenTag = UINT64_MAX;
constexpr uint64_t kTimerTag = UINT64_MAX - 1;
constexpr uint64_t kStopTag = UINT64_MAX - 2;

constexpr uint32_t kWaitForHead = EPOLLIN | EPOLLONESHOT;

// A thread that holds the connections of one wake-up for longer than this
// counts as held up: another takes its place waiting on the sockets, and the
// connections it has not come to go back to the set.
constexpr long kStallNs = 10'000'000;

// Connections a thread takes from one wake-up at most.
constexpr int kWakeBatch = 32;

void SetStallTimer(int iTimer, long iNs) {
    itimerspec when{};
    when.it_value.tv_nsec = iNs;
    timerfd_settime(iTimer, 0, &when, nullptr);
}

// Whether a thread of the process runs or waits for a core, rather than
// sleeping.
bool Runnable(pid_t iThread) {
    char name[64];
    std::snprintf(name, sizeof(name), "/proc/self/task/%d/stat", static_cast<int>(iThread));
    const int file = open(name, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    char text[512];
    const ssize_t length = read(file, text, sizeof(text) - 1);
    close(file);
    if (length <= 0) return false;
    const std::string_view stat(text, static_cast<size_t>(length));
    // The state follows the command name's closing parenthesis.
    const size_t close = stat.rfind(')');
    return close != std::string_view::npos && close + 2 < stat.size() && stat[close + 2] == 'R';
}

} // namespace

// A connection's place: its socket, the client's address, what was read
// beyond the last request, and a request that waited for its turn.
struct THTTPServer::TConnection {
    enum class TState {
        Free,
        // In the epoll set until its head comes, in fWaiting.
        Waiting,
        // A thread reads or serves it.
        Owned,
        // Waits for its turn, in fDelayed.
        Delayed,
        // A complete head waits for a hand, in fQueue.
        Queued,
    };
    uint32_t Index = 0;
    uint32_t Generation = 0;
    TState State = TState::Free;
    int Socket = -1;
    std::string Address;
    std::string Buffer;
    // When the head of its next request must be complete.
    TClock::time_point HeadDeadline;
    // Its entry in fWaiting or fDelayed.
    TDeadlines::iterator Entry;
    std::unique_ptr<THead> Pending;

    uint64_t Tag() const { return static_cast<uint64_t>(Generation) << 32 | Index; }
};

struct THTTPServer::TWorker {
    uint64_t Id = 0;
    // Rings once the thread has held the connections of one wake-up for
    // kStallNs.
    int StallTimer = -1;
    // The system's id of the thread.
    pid_t Task = 0;
    // Its stall timer runs: from the wake-up that brought work until the
    // thread waits on the sockets again.
    bool Timing = false;
    // The watch found it held up: it no longer counts as one of the threads
    // that wait on the sockets.
    bool Stalled = false;
    // Connections of its last wake-up it has not come to yet.
    std::deque<TConnection*> Batch;
    std::thread Thread;
};

THTTPServer::THTTPServer(const std::string& iHost, uint16_t iPort, THandler iHandler, THTTPServerLimits iLimits)
    : fHandler(std::move(iHandler)), fLimits(iLimits) {
    const auto fail = [&](int iError) {
        for (int* descriptor : {&fSocket, &fPoll, &fTimer, &fStop, &fStallPoll})
            if (*descriptor >= 0) close(*descriptor);
        throw EListenFailed(iError,
                            fmt::sprintf("Could not bind socket to port %d: %s", iPort, std::strerror(iError)));
    };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(iHost.c_str(), std::to_string(iPort).c_str(), &hints, &found);
    if (resolved != 0 || !found) fail(resolved == EAI_SYSTEM ? errno : EADDRNOTAVAIL);
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, freeaddrinfo);
    fSocket = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fSocket < 0) fail(errno);
    const int yes = 1;
    setsockopt(fSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    if (found->ai_family == AF_INET6) {
        // One socket for IPv4 and IPv6 alike.
        const int no = 0;
        setsockopt(fSocket, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof(no));
    }
    if (bind(fSocket, found->ai_addr, found->ai_addrlen) != 0 || listen(fSocket, kHTTPListenBacklog) != 0)
        fail(errno);
    sockaddr_storage bound{};
    socklen_t length = sizeof(bound);
    getsockname(fSocket, reinterpret_cast<sockaddr*>(&bound), &length);
    fPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                              : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    fPoll = epoll_create1(EPOLL_CLOEXEC);
    if (fPoll < 0) fail(errno);
    // steady_clock is CLOCK_MONOTONIC.
    fTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fTimer < 0) fail(errno);
    fStop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fStop < 0) fail(errno);
    fStallPoll = epoll_create1(EPOLL_CLOEXEC);
    if (fStallPoll < 0) fail(errno);
    epoll_event listen{EPOLLIN | EPOLLONESHOT, {.u64 = kListenTag}};
    epoll_event timer{EPOLLIN | EPOLLONESHOT, {.u64 = kTimerTag}};
    // Stays readable once the server stops, for every thread that waits.
    epoll_event stop{EPOLLIN, {.u64 = kStopTag}};
    if (epoll_ctl(fPoll, EPOLL_CTL_ADD, fSocket, &listen) != 0 || epoll_ctl(fPoll, EPOLL_CTL_ADD, fTimer, &timer) != 0 ||
        epoll_ctl(fPoll, EPOLL_CTL_ADD, fStop, &stop) != 0 || epoll_ctl(fStallPoll, EPOLL_CTL_ADD, fStop, &stop) != 0)
        fail(errno);
    // As many threads wait on the sockets as there are cores to run them.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0) fPollers = static_cast<size_t>(std::max(CPU_COUNT(&cores), 1));
    std::unique_lock lock(fLock);
    StartWorker(lock);
    auto record = std::make_shared<TThreadRecord>("REST watch", "TRESTRemote");
    fWatch = StartRegisteredThread(record, [this] {
        TOutsideWait wait;
        WatchStalls();
    });
}

THTTPServer::~THTTPServer() {
    std::unique_lock lock(fLock);
    fStopping = true;
    // Threads that wait for a client's data or for it to take an answer stop
    // waiting.
    for (TConnection& connection : fConnections)
        if (connection.State == TConnection::TState::Owned) shutdown(connection.Socket, SHUT_RDWR);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fStop, &one, sizeof(one));
    fEnded.wait(lock, [&] { return fFinished.size() == fWorkers.size(); });
    JoinFinished(lock);
    for (TConnection& connection : fConnections)
        if (connection.State != TConnection::TState::Free) close(connection.Socket);
    lock.unlock();
    fWatch.join();
    for (const int descriptor : {fSocket, fPoll, fTimer, fStop, fStallPoll})
        close(descriptor);
}

void THTTPServer::StartWorker(std::unique_lock<std::mutex>& ioLock) {
    JoinFinished(ioLock);
    if (fStopping || fWorkers.size() - fFinished.size() > fLimits.MaxConnections) return;
    const auto worker = fWorkers.emplace(fWorkers.end());
    worker->Id = ++fLastWorkerId;
    worker->StallTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    epoll_event stall{EPOLLIN, {.u64 = worker->Id}};
    if (worker->StallTimer >= 0) epoll_ctl(fStallPoll, EPOLL_CTL_ADD, worker->StallTimer, &stall);
    // It counts as waiting from now on, so that no other starts for it.
    ++fIdle;
    ++fActive;
    auto record = std::make_shared<TThreadRecord>("REST connection", "TRESTRemote");
    worker->Thread = StartRegisteredThread(record, [this, worker] { Work(worker); });
}

void THTTPServer::JoinFinished(std::unique_lock<std::mutex>& ioLock) {
    if (fFinished.empty()) return;
    std::vector<std::thread> finished;
    for (const std::list<TWorker>::iterator worker : fFinished) {
        finished.push_back(std::move(worker->Thread));
        fWorkers.erase(worker);
    }
    fFinished.clear();
    ioLock.unlock();
    for (std::thread& thread : finished)
        thread.join();
    ioLock.lock();
}

void THTTPServer::WatchStalls() {
    for (;;) {
        epoll_event events[16];
        const int woken = epoll_wait(fStallPoll, events, 16, -1);
        std::unique_lock lock(fLock);
        if (fStopping || (woken < 0 && errno != EINTR)) return;
        for (int i = 0; i < woken; ++i)
            for (TWorker& worker : fWorkers) {
                if (worker.Id != events[i].data.u64 || worker.StallTimer < 0) continue;
                // Nothing to read: it was done before the watch looked.
                uint64_t count = 0;
                if (read(worker.StallTimer, &count, sizeof(count)) != sizeof(count) || !worker.Timing ||
                    worker.Stalled)
                    continue;
                // What it has not come to waits on the sockets again, where
                // the data that came makes it ready at once.
                for (TConnection* connection : worker.Batch)
                    WaitForHead(*connection, EPOLL_CTL_MOD);
                worker.Batch.clear();
                // A thread that works (or waits for a core on a loaded
                // machine) keeps its place; one that sleeps in a handler's
                // wait or the network's gives it up.
                if (Runnable(worker.Task)) {
                    SetStallTimer(worker.StallTimer, kStallNs);
                    continue;
                }
                worker.Stalled = true;
                --fActive;
            }
        if (fIdle == 0 && fActive < fPollers) StartWorker(lock);
    }
}

void THTTPServer::Work(std::list<TWorker>::iterator iWorker) {
    std::optional<TOutsideWait> wait;
    wait.emplace();
    tNetworkWait = &wait;
    std::unique_lock lock(fLock);
    --fIdle;
    const auto alive = [&] { return fWorkers.size() - fFinished.size(); };
    iWorker->Task = static_cast<pid_t>(syscall(SYS_gettid));
    const auto time = [&] {
        if (!std::exchange(iWorker->Timing, true)) SetStallTimer(iWorker->StallTimer, kStallNs);
    };
    while (!fStopping) {
        // Back from a connection that held it up: it waits on the sockets
        // again unless enough others do.
        if (iWorker->Stalled) {
            iWorker->Stalled = false;
            ++fActive;
        }
        if (!iWorker->Batch.empty()) {
            TConnection& connection = *iWorker->Batch.front();
            iWorker->Batch.pop_front();
            lock.unlock();
            Receive(connection);
            lock.lock();
            continue;
        }
        // A complete head waiting for a hand comes next.
        const bool queued = !fQueue.empty() && fHandling < fLimits.MaxConnections;
        if (fActive > fPollers && alive() > 1 && !queued) break;
        if (queued) {
            TConnection& connection = *fQueue.front();
            fQueue.pop_front();
            connection.State = TConnection::TState::Owned;
            ++fHandling;
            time();
            lock.unlock();
            Handle(connection);
            lock.lock();
            continue;
        }
        // The last thread waits for as long as it takes; others end when
        // they were not needed for a while.
        const bool last = alive() == 1;
        ++fIdle;
        if (std::exchange(iWorker->Timing, false)) SetStallTimer(iWorker->StallTimer, 0);
        lock.unlock();
        epoll_event events[kWakeBatch];
        const int woken = epoll_wait(fPoll, events, kWakeBatch, last ? -1 : kHTTPIdleThreadSec * 1000);
        lock.lock();
        --fIdle;
        if (fStopping || (woken < 0 && errno != EINTR)) break;
        if (woken == 0 && alive() > 1) break;
        bool accept = false, expire = false;
        for (int i = 0; i < woken; ++i) {
            const uint64_t tag = events[i].data.u64;
            if (tag == kListenTag || tag == kTimerTag) {
                (tag == kListenTag ? accept : expire) = true;
                continue;
            }
            // A stale wake-up of a place that was closed and reused is passed over.
            const uint64_t index = tag & UINT32_MAX;
            if (tag == kStopTag || index >= fConnections.size()) continue;
            TConnection& connection = fConnections[index];
            if (connection.Tag() != tag || connection.State != TConnection::TState::Waiting) continue;
            fWaiting.erase(connection.Entry);
            connection.State = TConnection::TState::Owned;
            iWorker->Batch.push_back(&connection);
        }
        if (woken <= 0) continue;
        // Someone must be left to wait on the sockets while this one works.
        if (fIdle == 0 && fActive < fPollers) StartWorker(lock);
        if (!iWorker->Batch.empty()) time();
        if (expire) Expire(lock);
        if (accept) {
            lock.unlock();
            Accept();
            lock.lock();
        }
    }
    tNetworkWait = nullptr;
    wait.reset();
    // What it took and did not come to goes back to the sockets, or closes
    // with the server.
    for (TConnection* connection : iWorker->Batch)
        WaitForHead(*connection, EPOLL_CTL_MOD);
    iWorker->Batch.clear();
    if (!iWorker->Stalled) --fActive;
    close(std::exchange(iWorker->StallTimer, -1));
    fFinished.push_back(iWorker);
    fEnded.notify_all();
}

THTTPServer::TConnection& THTTPServer::NewConnection(int iSocket) {
    TConnection* connection = nullptr;
    if (!fFree.empty()) {
        connection = fFree.back();
        fFree.pop_back();
    } else {
        connection = &fConnections.emplace_back();
        connection->Index = static_cast<uint32_t>(fConnections.size() - 1);
    }
    connection->Socket = iSocket;
    return *connection;
}

void THTTPServer::WaitForHead(TConnection& ioConnection, int iOperation) {
    ioConnection.State = TConnection::TState::Waiting;
    ioConnection.Entry = fWaiting.emplace(ioConnection.HeadDeadline, &ioConnection);
    ArmTimer(ioConnection.HeadDeadline);
    epoll_event event{kWaitForHead, {.u64 = ioConnection.Tag()}};
    epoll_ctl(fPoll, iOperation, ioConnection.Socket, &event);
}

void THTTPServer::ArmTimer(TClock::time_point iAt) {
    if (iAt >= fTimerAt) return;
    fTimerAt = iAt;
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(iAt.time_since_epoch()).count();
    itimerspec when{};
    // Zero would disarm it.
    when.it_value.tv_sec = static_cast<time_t>(since / 1000000000);
    when.it_value.tv_nsec = std::max<long>(static_cast<long>(since % 1000000000), 1);
    timerfd_settime(fTimer, TFD_TIMER_ABSTIME, &when, nullptr);
}

void THTTPServer::Accept() {
    // A few at a time, so that a flood of connections leaves the pool time
    // for requests.
    for (int n = 0; n < 64; ++n) {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        const int client = accept4(fSocket, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        std::unique_lock lock(fLock);
        if (client < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            // Out of descriptors: the connection that waited longest for its
            // head makes room, else new ones wait until a connection ends.
            if (errno == EMFILE || errno == ENFILE) {
                if (fWaiting.empty()) {
                    fAcceptPaused = true;
                    return;
                }
                TConnection& oldest = *fWaiting.begin()->second;
                fWaiting.erase(fWaiting.begin());
                oldest.State = TConnection::TState::Owned;
                lock.unlock();
                Close(oldest, false);
            }
            continue;
        }
        std::string from = AddressText(address);
        // One address past its share is turned away before it is read.
        size_t& held = fPerAddress[from];
        if (held >= fLimits.MaxConnectionsPerAddress) {
            lock.unlock();
            SendRefusal(client, 503);
            close(client);
            continue;
        }
        ++held;
        const int yes = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        // A full table makes room by closing the connection that waited longest.
        TConnection* oldest = nullptr;
        if (fWaiting.size() >= kHTTPMaxWaitingConnections) {
            oldest = fWaiting.begin()->second;
            fWaiting.erase(fWaiting.begin());
            oldest->State = TConnection::TState::Owned;
        }
        TConnection& connection = NewConnection(client);
        connection.Address = std::move(from);
        connection.HeadDeadline = TClock::now() + std::chrono::seconds(kHTTPHeadTimeoutSec);
        WaitForHead(connection, EPOLL_CTL_ADD);
        lock.unlock();
        if (oldest) Close(*oldest, false);
    }
    std::lock_guard lock(fLock);
    epoll_event listen{EPOLLIN | EPOLLONESHOT, {.u64 = kListenTag}};
    epoll_ctl(fPoll, EPOLL_CTL_MOD, fSocket, &listen);
}

void THTTPServer::Expire(std::unique_lock<std::mutex>& ioLock) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fTimer, &count, sizeof(count));
    fTimerAt = TClock::time_point::max();
    const TClock::time_point now = TClock::now();
    std::vector<TConnection*> late;
    while (!fWaiting.empty() && fWaiting.begin()->first <= now) {
        TConnection& connection = *fWaiting.begin()->second;
        fWaiting.erase(fWaiting.begin());
        connection.State = TConnection::TState::Owned;
        late.push_back(&connection);
    }
    // Requests whose turn came wait for a hand with the complete heads.
    while (!fDelayed.empty() && fDelayed.begin()->first <= now) {
        TConnection& connection = *fDelayed.begin()->second;
        fDelayed.erase(fDelayed.begin());
        connection.State = TConnection::TState::Queued;
        fQueue.push_back(&connection);
    }
    if (!fWaiting.empty()) ArmTimer(fWaiting.begin()->first);
    if (!fDelayed.empty()) ArmTimer(fDelayed.begin()->first);
    epoll_event timer{EPOLLIN | EPOLLONESHOT, {.u64 = kTimerTag}};
    epoll_ctl(fPoll, EPOLL_CTL_MOD, fTimer, &timer);
    ioLock.unlock();
    // Heads out of time get 408.
    for (TConnection* connection : late) {
        if (!connection->Buffer.empty()) SendRefusal(connection->Socket, 408);
        Close(*connection, false);
    }
    ioLock.lock();
}

void THTTPServer::Close(TConnection& ioConnection, bool iHand) {
    std::lock_guard lock(fLock);
    // Before the client can see the end: a new connection it opens then
    // finds its address's share free.
    if (const auto address = fPerAddress.find(ioConnection.Address);
        address != fPerAddress.end() && --address->second == 0)
        fPerAddress.erase(address);
    epoll_ctl(fPoll, EPOLL_CTL_DEL, ioConnection.Socket, nullptr);
    close(ioConnection.Socket);
    if (iHand) --fHandling;
    ioConnection.Socket = -1;
    ioConnection.State = TConnection::TState::Free;
    ++ioConnection.Generation;
    ioConnection.Address.clear();
    ioConnection.Buffer.clear();
    ioConnection.Buffer.shrink_to_fit();
    ioConnection.Pending.reset();
    fFree.push_back(&ioConnection);
    if (std::exchange(fAcceptPaused, false)) {
        epoll_event listen{EPOLLIN | EPOLLONESHOT, {.u64 = kListenTag}};
        epoll_ctl(fPoll, EPOLL_CTL_MOD, fSocket, &listen);
    }
}

void THTTPServer::GiveBack(TConnection& ioConnection, bool iHand) {
    std::unique_lock lock(fLock);
    if (fStopping) {
        lock.unlock();
        return Close(ioConnection, iHand);
    }
    if (iHand) --fHandling;
    WaitForHead(ioConnection, EPOLL_CTL_MOD);
}

bool THTTPServer::TakeHand(TConnection& ioConnection) {
    std::unique_lock lock(fLock);
    if (!fStopping && fHandling < fLimits.MaxConnections) {
        ++fHandling;
        return true;
    }
    if (!fStopping && fQueue.size() < fLimits.MaxQueuedRequests) {
        ioConnection.State = TConnection::TState::Queued;
        fQueue.push_back(&ioConnection);
        return false;
    }
    const bool busy = !fStopping;
    lock.unlock();
    if (busy) SendRefusal(ioConnection.Socket, 503);
    Close(ioConnection, false);
    return false;
}

void THTTPServer::Receive(TConnection& ioConnection) {
    char chunk[16384];
    const ssize_t received = recv(ioConnection.Socket, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (received > 0) {
        ioConnection.Buffer.append(chunk, static_cast<size_t>(received));
    } else if (received == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        return Close(ioConnection, false);
    }
    if (!HeadComplete(ioConnection.Buffer) && ioConnection.Buffer.size() < kHTTPMaxHeadLength) {
        if (TClock::now() < ioConnection.HeadDeadline) return GiveBack(ioConnection, false);
        if (!ioConnection.Buffer.empty()) SendRefusal(ioConnection.Socket, 408);
        return Close(ioConnection, false);
    }
    if (TakeHand(ioConnection)) Handle(ioConnection);
}

void THTTPServer::Handle(TConnection& ioConnection) {
    const int socket = ioConnection.Socket;
    TReader reader(socket, ioConnection.Buffer);
    for (;;) {
        THead head;
        const bool waited = ioConnection.Pending != nullptr;
        if (waited) {
            head = std::move(*ioConnection.Pending);
            ioConnection.Pending.reset();
        } else {
            reader.SetDeadline(ioConnection.HeadDeadline);
            int status = 0;
            if (!ReadHead(reader, head, status)) {
                if (status) SendRefusal(socket, status);
                break;
            }
            head.Request.Address = ioConnection.Address;
        }
        if (!waited) {
            const std::optional<TClock::time_point> due = fHandler.Delay(head.Request);
            if (due && *due > TClock::now()) {
                // The request waits for its turn without a thread.
                reader.Compact();
                std::unique_lock lock(fLock);
                if (!fStopping && fDelayed.size() < kHTTPMaxDelayedRequests) {
                    --fHandling;
                    ioConnection.Pending = std::make_unique<THead>(std::move(head));
                    ioConnection.State = TConnection::TState::Delayed;
                    ioConnection.Entry = fDelayed.emplace(*due, &ioConnection);
                    ArmTimer(*due);
                    return;
                }
            }
            if (!due || *due > TClock::now()) {
                SendRefusal(socket, 429);
                break;
            }
        }
        const bool isHead = head.Request.Method == "HEAD";
        THTTPAnswer refusal;
        if (!fHandler.Admit(head.Request, refusal)) {
            // Refused before its body: a connection with a body to come ends
            // with the body unread.
            const bool keepAlive = head.KeepAlive && !head.DeclaresBody();
            if (!SendAnswer(socket, refusal, isHead, keepAlive, head.HTTP10, true) || !keepAlive) break;
        } else {
            const std::optional<TClock::time_point> bodyDeadline =
                refusal.Unauthenticated
                    ? std::optional(TClock::now() + std::chrono::seconds(kHTTPHeadTimeoutSec))
                    : std::nullopt;
            if (const int status = ReadBody(reader, head, socket, bodyDeadline); status >= 0) {
                if (status) SendRefusal(socket, status);
                break;
            }
            if (!AddFormParameters(head)) {
                SendRefusal(socket, 400);
                break;
            }
            THTTPAnswer answer;
            {
                TBusyWhileHandling busy;
                answer = fHandler.Serve(head.Request);
            }
            if (!SendAnswer(socket, answer, isHead, head.KeepAlive, head.HTTP10) || !head.KeepAlive) break;
        }
        reader.Compact();
        ioConnection.HeadDeadline = TClock::now() + std::chrono::seconds(kHTTPHeadTimeoutSec);
        // A next request sent along is served at once.
        if (!HeadComplete(ioConnection.Buffer) && ioConnection.Buffer.size() < kHTTPMaxHeadLength)
            return GiveBack(ioConnection, true);
    }
    Close(ioConnection, true);
}

} // namespace korvandi
