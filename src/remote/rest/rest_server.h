#pragma once

// TRESTRemote ("REST"): the remote that runs the program's HTTP server. It
// listens on one TCP port on every interface (IPv4 and IPv6), checks each
// request's Basic credentials against its accounts, works out whether the
// client wants XML or JSON, and offers the request to the enabled REST
// plug-ins in the factory's order until one answers (rest_plugin.h).
//
// Security: accounts hold MD5(name + "Korvandi" + password), compared in
// constant time; credentials, when sent, are always checked, and without
// AnonymousAccess (off by default) nothing is served to a request without
// valid ones. Basic over plain HTTP: a trusted network or a TLS proxy in
// front. Passwords, Authorization headers and bodies are never logged; a
// failed login is, with the name and the client's address, and an address that
// fails repeatedly is slowed down (login_guard.h). The HTTP layer
// (http_server.h) bounds what it reads before the credentials are checked.
//
// Threads: those of the HTTP layer, a pool ("REST connection") that waits on
// the sockets and serves what comes, and its watch ("REST watch"). Requests
// never take the remote's lock: Port and AnonymousAccess are atomics, the
// account and plug-in lists and the login guard have locks of their own.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "remote/base_remote.h"
#include "remote/rest/http_server.h"
#include "remote/rest/login_guard.h"
#include "remote/rest/rest_plugin.h"

namespace korvandi {

inline constexpr uint16_t kDefaultRESTPort = 9300;
inline constexpr time_t kRESTReadTimeoutSec = kHTTPReadTimeoutSec;
inline constexpr size_t kRESTMaxBodyLength = kHTTPMaxBodyLength;

inline constexpr const char* kRESTRemoteDescription = "REST Remote Access";
inline constexpr const char* kRESTRealmFormat = "%s at port %d";
inline constexpr const char* kNotFoundText = "404 - not found";
inline constexpr const char* kUnauthorizedText = "401 - unauthorized";
inline constexpr const char* kAnonymousAccessWarning =
    "REST remote at port %d serves requests without credentials (anonymous access is on)";
inline constexpr const char* kPasswordSalt = "Korvandi";
inline constexpr const char* kFailedLoginMessage = "REST remote at port %d: failed login of \"%s\" from %s";

// Configuration keys of the remote's section.
inline constexpr const char* kRESTPortKey = "Port";
inline constexpr const char* kRESTLegacyUserKey = "User";
inline constexpr const char* kRESTLegacyPasswordKey = "Password";
inline constexpr const char* kRESTUserKey = "User%d";
inline constexpr const char* kRESTPasswordKey = "Password%d";
inline constexpr const char* kRESTAnonymousAccessKey = "AnonymousAccess";
inline constexpr const char* kRESTEnabledPluginsKey = "EnabledPlugins";

class IRESTRemote : public virtual IRemote {
public:
    static constexpr TGUID IID = GUID("{4FDB1643-ABB6-40DA-A46B-C57EC801FB43}");
    virtual uint16_t GetPort() = 0;
    virtual void SetPort(uint16_t iValue) = 0;
    // The live account list of name=hash entries, not a copy.
    virtual TRef<IStrings> GetUsers() = 0;
    virtual bool GetAnonymousAccess() = 0;
    virtual void SetAnonymousAccess(bool iValue) = 0;
    // The live list of enabled plug-in ids, not a copy.
    virtual TRef<IStrings> GetEnabledPlugins() = 0;
};

// MD5 of iUser + "Korvandi" + iPassword, 32 lower-case hexadecimal digits.
std::string RESTPasswordHash(const std::string& iUser, const std::string& iPassword);

// The format a path asks for by its extension (the text from its last "."),
// and the path without it.
TRESTFormat FormatFromPath(const std::string& iPath, std::string& oResource);
// The format the Accept header asks for; rfNone when it names neither.
TRESTFormat FormatFromAccept(const std::string& iAccept);
// The parameters of a body without decoded ones: entries split at "&" and at
// blanks, a part in double quotes kept whole, nothing decoded.
std::vector<std::string> SplitBodyParameters(const std::string& iBody);

// The user name and password of a Basic Authorization header; false when
// the header is of another scheme or not of the form user:password.
bool SplitBasicCredentials(const std::string& iAuthorization, std::string& oUser, std::string& oPassword);
// Equal texts, in a time that depends on their lengths only.
bool ConstantTimeEqual(std::string_view iA, std::string_view iB);
// A name as it may go into the log: control characters shown as "?", long
// names cut.
std::string LoggableName(std::string_view iName);

// The request record the plug-ins get for an HTTP request: its path, the path
// without extension, its parameters (of the body when the query has none) and
// the format asked for by the extension, else by the Accept header.
TRESTRequest MakeRESTRequest(const THTTPRequest& iRequest);
// The answer to a response a plug-in handled: its file as an attachment
// ("Content-Disposition" naming the file without its folder), else its
// status, content type and text.
THTTPAnswer RESTResponseAnswer(TRESTResponse iResponse);
// 500 with the error's message as the body.
THTTPAnswer RESTFailureAnswer(const std::exception& iError);
// The answer as it goes out: a 401 with its Basic challenge and text, a file
// read into the body (500 "File not found" when it cannot be read).
THTTPAnswer RESTAnswerToWire(THTTPAnswer iAnswer);

class TRESTRemote final : public TBaseRemote, public virtual IRESTRemote {
public:
    static const TClassInfo ClassInfo;
    explicit TRESTRemote(const TCreateArgs& iArgs);
    ~TRESTRemote() override;

    uint16_t GetPort() override { return fPort.load(std::memory_order_relaxed); }
    void SetPort(uint16_t iValue) override;
    TRef<IStrings> GetUsers() override { return fUsers; }
    bool GetAnonymousAccess() override { return fAnonymousAccess.load(std::memory_order_relaxed); }
    void SetAnonymousAccess(bool iValue) override;
    TRef<IStrings> GetEnabledPlugins() override { return fEnabledPlugins; }

    // Serves one request: called on a connection thread, several at once.
    THTTPAnswer HandleRequest(const THTTPRequest& iRequest);
    // When a request may have its credentials checked: at once, unless its
    // address failed too often (login_guard.h); nothing when it must be
    // refused unchecked.
    std::optional<std::chrono::steady_clock::time_point> LoginTurn(const THTTPRequest& iRequest);

    // Where the server listens: "::" (every interface, IPv4 and IPv6) unless
    // a test names a loopback address. Read at activation.
    void SetBindAddress(const std::string& iValue);
    // The port the running server listens on (a port of 0 asks the system
    // for a free one); 0 while it does not run.
    uint16_t GetListeningPort() const { return fListeningPort.load(std::memory_order_acquire); }
    // The plug-in objects made at the last activation, in order.
    std::vector<TRef<IRESTPlugin>> GetPlugins();

protected:
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoActivate() override;
    void DoDeactivate() override;
    void BeforeDestruction() override;

private:
    // Whether the request may be served; false fills the 401 answer.
    bool Authenticate(const THTTPRequest& iRequest, THTTPAnswer& oAnswer);
    void Dispatch(const THTTPRequest& iRequest, THTTPAnswer& oAnswer);
    void StopServer();

    std::atomic<uint16_t> fPort{kDefaultRESTPort};
    std::atomic<bool> fAnonymousAccess{false};
    std::atomic<uint16_t> fListeningPort{0};
    TRef<IStrings> fUsers;
    TRef<IStrings> fEnabledPlugins;
    // A leaf lock over the plug-in list and the bind address.
    std::mutex fPluginsLock;
    std::vector<TRef<IRESTPlugin>> fPlugins;
    std::string fBindAddress = "::";
    TLoginGuard fLoginGuard;
    std::unique_ptr<THTTPServer> fServer;
};

} // namespace korvandi
