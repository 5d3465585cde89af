#pragma once

// How the HTTP server reads a request from a connection and answers it: the
// reader of a connection's bytes (a whole head within a deadline, a body with
// a time-out for each wait), the head and its fields, the body (by length or
// in chunks, under the cap), the parameters of a form body, and the answer
// with its status line. The server (http_server.cpp) holds the connections
// and their threads; what it needs of reading a request is here.

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/text.h"
#include "remote/rest/http_server.h"

namespace korvandi::http_reading {

using TClock = THTTPServer::TClock;

// Waits until iSocket is ready for iEvents or iDeadline passed.
bool WaitForSocket(int iSocket, short iEvents, TClock::time_point iDeadline);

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
bool ReadHead(TReader& ioReader, THead& oHead, int& oStatus);
// Reads the body of an admitted request under the cap; the status to answer
// when that fails (0: the connection just closes), -1 when it was read.
int ReadBody(TReader& ioReader, THead& ioHead, int iSocket, std::optional<TClock::time_point> iDeadline = std::nullopt);
// The parameters of a form body after those of the query; false when a
// multipart form is malformed.
bool AddFormParameters(THead& ioHead);
// iAtOnce: what the socket does not take without waiting is not sent (false).
bool SendAnswer(int iSocket, const THTTPAnswer& iAnswer, bool iHead, bool iKeepAlive, bool iHTTP10,
                bool iAtOnce = false);
// The layer's own refusals.
void SendRefusal(int iSocket, int iStatus);
std::string AddressText(const sockaddr_storage& iAddress);
// Whether iBuffer holds a whole head: an empty line after the first line
// that is not empty.
bool HeadComplete(std::string_view iBuffer);

} // namespace korvandi::http_reading
