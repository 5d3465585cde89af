#pragma once

// The database server of the mode "dbserver": it connects the station's own
// music databases chosen in the configuration and serves them read-only over
// HTTP with the database REST routes (db_rest_plugin.h), to requests signed
// by a known client account.
//
// Signature: a request for the path P carries, as the password of its Basic
// credentials, the lower-case hexadecimal MD5 of the lower-case hexadecimal
// MD5 of the account's password followed by P, P being the decoded path the
// server received. Without a valid signature, or for a disabled account, the
// answer is 401.
//
// Authorization: "/authrequest" takes the parameters "User", "Name" and
// "DatabaseID" without credentials and hands them to the server's
// main-thread queue as "AUTH_REQUEST", where they become the pending request;
// AcceptPendingRequest (the operator's "Add...") turns it into an account
// with a new eight-digit password, which the operator passes on by other means.
//
// Configuration, category "dbserver": the accounts in sections "Client%d";
// the served connections in section "EnabledConnections", one on/off key per
// connection named by its unique id. Both are read at Start and written at Stop.
//
// Threads: those of the REST server's HTTP layer (http_server.h), a pool
// that waits on the sockets and serves each request on the thread that read
// its head. Requests read the account list under its read
// lock; the pending request is touched only on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/config/config_object.h"
#include "core/config/config_object_list.h"
#include "core/contracts/main_window_class.h"
#include "core/object/module.h"
#include "core/object/update_object.h"
#include "remote/rest/http_server.h"
#include "remote/rest/login_guard.h"
#include "remote/rest/rest_plugin.h"

namespace korvandi {

inline constexpr uint16_t kDBServerPort = 9301;
inline constexpr const char* kDBServerCategory = "dbserver";
inline constexpr const char* kDBServerClientSection = "Client%d";
inline constexpr const char* kEnabledConnectionsSection = "EnabledConnections";
inline constexpr const char* kDBServerUserKey = "User";
inline constexpr const char* kDBServerPasswordKey = "Password";
inline constexpr const char* kDBServerDescriptionKey = "Description";
inline constexpr const char* kAuthRequestPath = "/authrequest";
inline constexpr const char* kAuthRequestUser = "User";
inline constexpr const char* kAuthRequestName = "Name";
inline constexpr const char* kAuthRequestDatabaseID = "DatabaseID";
inline constexpr const char* kAuthRequestAnswer = "ok";
// Data: the user name, the requesting installation's name, the database id.
inline constexpr const char* kMsgAuthRequest = "AUTH_REQUEST";
// Shown translated.
inline constexpr const char* kDBServerModuleDescription = "KorvandiDB (REST) Server";
inline constexpr const char* kDBServerTitle = "KorvandiDB Internet Server";
inline constexpr const char* kNewAuthorizationRequest = "New authorization request from %s (%s)";
inline constexpr const char* kDBServerClientDescription = "KorvandiDB Client";
// The remote address, the user name and the path of a signed request.
inline constexpr const char* kDBServerRequestLog = "%s (%s): %s";
inline constexpr const char* kDBServerListening = "%s listening at port %d";
// The title, the port and the system's reason ("Address already in use").
inline constexpr const char* kDBServerCannotListen = "%s cannot listen at port %d: %s";
// The user name and the address of the first failed login of a burst, then
// the count and the address once its requests begin to wait.
inline constexpr const char* kDBServerFailedLogin =
    "KorvandiDB Internet Server: failed login of \"%s\" from %s";
inline constexpr const char* kDBServerLoginsThrottled =
    "KorvandiDB Internet Server: %d failed logins in a row from %s; its signed requests now wait their turn";
inline constexpr const char* kDBServerStopped = "%s stopped";

// A new account's password: a random eight-digit number.
std::string NewDBServerPassword();

// The signature of a request for iPath with the account's password.
std::string DBServerSignature(const std::string& iPassword, const std::string& iPath);

class IDBServerClient : public virtual IConfigObject {
public:
    static constexpr TGUID IID = GUID("{E73DA8AF-E5B1-48FF-B5FB-B212AF76ACD4}");
    virtual std::string GetUser() = 0;
    virtual void SetUser(const std::string& iValue) = 0;
    virtual std::string GetPassword() = 0;
    virtual void SetPassword(const std::string& iValue) = 0;
    virtual std::string GetDescription() = 0;
    virtual void SetDescription(const std::string& iValue) = 0;
};

// A client account; its password is stored in the password form.
class TDBServerClient final : public TConfigObject, public virtual IDBServerClient {
public:
    static const TClassInfo ClassInfo;
    explicit TDBServerClient(const TCreateArgs& iArgs) : TConfigObject(iArgs) {}
    std::string GetUser() override { return GetStringLocked(fUser); }
    void SetUser(const std::string& iValue) override { SetStringChanged(fUser, iValue, cdCOGeneral); }
    std::string GetPassword() override { return GetStringLocked(fPassword); }
    void SetPassword(const std::string& iValue) override { SetStringChanged(fPassword, iValue, cdCOGeneral); }
    std::string GetDescription() override { return GetStringLocked(fDescription); }
    void SetDescription(const std::string& iValue) override {
        SetStringChanged(fDescription, iValue, cdCOGeneral);
    }

protected:
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    // "User (Description)", or the user alone without a description.
    std::string DoGetCaption() override;

private:
    std::string fUser;
    std::string fPassword;
    std::string fDescription;
};

class TDBServerClientList final : public TConfigObjectList {
public:
    static const TClassInfo ClassInfo;
    explicit TDBServerClientList(const TCreateArgs& iArgs) : TConfigObjectList(iArgs) {}
    TGUID GetItemGUID() override { return IDBServerClient::IID; }
    // Whether the request for iPath is signed by the first account of the
    // user name (letter case counts), and that account is enabled.
    bool Verify(const std::string& iUser, const std::string& iSignature, const std::string& iPath);
};

// The most recent authorization request not yet answered.
struct TDBAuthorizationRequest {
    std::string User;
    std::string Name;
    std::string DatabaseID;
};

class TDBServer final : public TUpdateObject {
public:
    static const TClassInfo ClassInfo;
    explicit TDBServer(const TCreateArgs& iArgs);

    // Where Start listens: kDBServerPort on every interface unless a test
    // names others (port 0: a free one). Before Start.
    void SetListenAddress(const std::string& iHost, uint16_t iPort);
    // Loads the accounts and the choice of connections, connects the chosen
    // own music databases (others are disabled), and starts listening.
    // Raises EModeFailed (kDBServerCannotListen) when the port cannot be had.
    void Start();
    // Stops listening and writes the accounts and the choice of connections back.
    void Stop();
    // The port the server listens on; 0 while it does not.
    uint16_t GetListeningPort() const;

    TRef<TDBServerClientList> GetClients() { return fClients; }
    // Main thread: the pending authorization request (an empty user while none).
    TDBAuthorizationRequest GetPendingRequest() const { return fPending; }
    // Main thread: the pending request as a new account with a new password,
    // not yet among the accounts; the request is answered. Null without one.
    TRef<IDBServerClient> CreatePendingAccount();
    // Main thread: CreatePendingAccount, the account added to the accounts.
    TRef<IDBServerClient> AcceptPendingRequest();
    // Main thread: called after a request became the pending one (the
    // window shows it); without it the request is only logged.
    void SetRequestObserver(std::function<void()> iObserver) { fRequestObserver = std::move(iObserver); }
    // Main thread: drops the pending request.
    void IgnorePendingRequest() { fPending = {}; }

    // Whether the request may be served: "/authrequest" always; any other path
    // when signed. A refusal fills the 401 answer with its realm.
    bool Admit(const THTTPRequest& iRequest, THTTPAnswer& oAnswer);
    // Serves an admitted request (the answer as it goes out but for a file,
    // which is named, not read); failures answer 500 with their message.
    THTTPAnswer Serve(const THTTPRequest& iRequest);
    // Admit, then Serve.
    THTTPAnswer HandleRequest(const THTTPRequest& iRequest);

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void BeforeDestruction() override;

private:
    void StopListening();

    TRef<TDBServerClientList> fClients;
    TRef<IRESTPlugin> fPlugin;
    std::unique_ptr<THTTPServer> fServer;
    // Signed requests of an address that failed too often wait their turn,
    // and so do an address's authorization requests beyond the first few.
    TLoginGuard fLoginGuard;
    TLoginGuard fAuthRequestGuard;
    std::atomic<uint16_t> fListeningPort{0};
    std::string fHost = "::";
    uint16_t fPort = kDBServerPort;
    bool fStarted = false;
    // Main thread only.
    TDBAuthorizationRequest fPending;
    std::function<void()> fRequestObserver;
};

// The mode "dbserver" without a window: serves until SIGTERM or SIGINT,
// running the work of the main-thread queues meanwhile.
class TDBServerMainWindowClass final : public TInterfacedObject, public virtual IMainWindowClass {
public:
    std::string GetClassID() override { return kDBServerCategory; }
    std::string GetClassDescription() override { return {}; }
    std::string GetClassTypeDescription() override;
    std::string GetClassCategory() override { return {}; }
    int GetClassPriority() override { return 0; }
    void InitializeClass(IInstanceData*) override {}
    bool NeedsDisplay() override { return false; }
    TRef<IInterface> CreateInstance(const TRef<IInstanceData>& iInstance) override;
    TRef<IInterface> CreateInstanceWithParameters(const TRef<IInstanceData>& iInstance,
                                                  const TVariantArray& iParameters) override;
    void Run(const TRef<IInstanceData>& iInstance) override;
};

// Registers the routes with the REST remote, the account class and the mode "dbserver".
class TDBServerModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TDBServerModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
