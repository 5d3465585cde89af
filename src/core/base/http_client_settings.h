#pragma once

// TIdHTTPEx: the HTTP client every request of the system goes through (REST
// commands to another instance, listener polling of streaming servers,
// play-log requests, the database server's client). A silent server cannot
// hold a request for ever: a read that gets nothing for 10000 ms fails. A
// server that asks for authentication is answered with the user name and
// password set on the client, without the caller's help.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/exception.h"

namespace korvandi {

// How long a request waits for the next data from the server.
inline constexpr int64_t kHttpReadTimeoutMs = 10000;

// A request that failed on the way (time-out, refused connection, bad URL):
// the transport's own error text.
class EHTTPError : public Exception {
public:
    using Exception::Exception;
};

// The server answered with an error status (400 and above).
class EHTTPProtocolError : public Exception {
public:
    EHTTPProtocolError(int32_t iCode, const std::string& iText) : Exception(iText), fCode(iCode) {}
    int32_t Code() const { return fCode; }

private:
    int32_t fCode;
};

class TIdHTTPEx {
public:
    TIdHTTPEx();
    ~TIdHTTPEx();
    TIdHTTPEx(const TIdHTTPEx&) = delete;
    TIdHTTPEx& operator=(const TIdHTTPEx&) = delete;

    // Credentials answered to an authentication challenge (basic or digest).
    void SetUserName(const std::string& iValue);
    void SetPassword(const std::string& iValue);
    // The credentials go as basic authentication with the request itself,
    // for a server known to ask for it: no request goes out without them
    // first to fetch the challenge.
    void SetBasicAuthentication();
    // For tests of the time-out only; every client starts with kHttpReadTimeoutMs.
    void SetReadTimeout(int64_t iMilliseconds);
    // A request under way gives up (EHTTPError) soon after the flag is set,
    // so its owner need not wait out the time-outs when it stops. The flag
    // must outlive the requests.
    void SetCancelFlag(const std::atomic<bool>* iFlag);
    // A request gives up (EHTTPError) once it has taken iMilliseconds in
    // all, however its server answers; 0 (the default) for no such limit.
    void SetTimeLimit(int64_t iMilliseconds);

    // The body of the answer; raise EHTTPError or EHTTPProtocolError.
    std::string Get(const std::string& iURL);
    std::string Post(const std::string& iURL, const std::string& iBody, const std::string& iContentType);
    // The status of the last answer (0 before any).
    int32_t GetResponseCode() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

} // namespace korvandi
