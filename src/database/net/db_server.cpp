/*
 * Runs an HTTP server that gives known accounts access to the music databases through the REST
 * plug-in. Start loads the accounts, enables the chosen databases and then listens; Stop ends
 * listening first and saves both. Each request passes Delay, Admit and Serve, which run on
 * connection threads and share the account list, the two guards and the atomic port. A request for
 * a new account needs no credentials: Serve posts it to the server's message queue, HandleMessage
 * keeps it as the one pending request, and AcceptPendingRequest turns it into an account.
 */
#include "database/net/db_server.h"

#include <cstring>

#include <fmt/printf.h>

#include "core/base/random.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/instance/database_list.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"
#include "database/korvandi_db.h"
#include "database/net/db_rest_plugin.h"
#include "remote/rest/rest_server.h"

namespace korvandi {

const TClassInfo TDBServerClient::ClassInfo = TClassInfo::Of<TDBServerClient>("TDBServerClient")
                                                  .ClassID("DBServerClient")
                                                  .Description(kDBServerClientDescription)
                                                  .Queue(TQueueKind::qkNone);
const TClassInfo TDBServerClientList::ClassInfo = ListClassInfo<TDBServerClientList>("TDBServerClientList");
// The main-thread queue is what takes a posted account request from a connection thread to
// HandleMessage. The account class above has no queue, as it handles no messages.
const TClassInfo TDBServer::ClassInfo =
    TClassInfo::Of<TDBServer>("TDBServer").Description(kDBServerTitle).Queue(TQueueKind::qkMainThread);
const TClassInfo TDBServerModule::ClassInfo = TClassInfo::Of<TDBServerModule>("TDBServerModule");

namespace {

// The lowest and the span of the eight-digit passwords of new accounts.
constexpr uint32_t kPasswordBase = 10000000;
constexpr uint32_t kPasswordRange = 90000000;

// Returns the first parameter of that exact name. A missing one gives an empty text, the same as
// one sent empty.
std::string Parameter(const THTTPRequest& iRequest, const std::string& iName) {
    for (const auto& [name, value] : iRequest.Parameters)
        if (name == iName) return value;
    return {};
}

} // namespace

std::string NewDBServerPassword() {
    // A draw of 0 gives 10000000 and the highest, 89999999, gives 99999999, so the text has eight
    // digits without any padding.
    return std::to_string(RandomBelow(kPasswordRange) + kPasswordBase);
}

std::string DBServerSignature(const std::string& iPassword, const std::string& iPath) {
    // The path is part of the hash, so a signature made for one path does not fit another. A
    // client must build it in the same way: hash the password, append the path, hash again.
    return MD5OfString(MD5OfString(iPassword) + iPath);
}

// --- the accounts ---------------------------------------------------------------------

void TDBServerClient::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    SetUser(config.ReadString(iCategory, iSection, kDBServerUserKey, ""));
    // Must stay paired with WritePassword in DoSaveConfig: both use the password calls of the
    // configuration, not the plain string ones. A missing key gives an empty text.
    SetPassword(config.ReadPassword(iCategory, iSection, kDBServerPasswordKey, ""));
    SetDescription(config.ReadString(iCategory, iSection, kDBServerDescriptionKey, ""));
}

void TDBServerClient::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteString(iCategory, iSection, kDBServerUserKey, GetUser());
    config.WritePassword(iCategory, iSection, kDBServerPasswordKey, GetPassword());
    config.WriteString(iCategory, iSection, kDBServerDescriptionKey, GetDescription());
}

// With user "anna" and description "Office" the caption is "anna (Office)"; without a description
// it is just "anna".
std::string TDBServerClient::DoGetCaption() {
    const std::string description = GetDescription();
    return description.empty() ? GetUser() : fmt::sprintf("%s (%s)", GetUser(), description);
}

bool TDBServerClientList::Verify(const std::string& iUser, const std::string& iSignature,
                                 const std::string& iPath) {
    // Connection threads call this while accounts may be added elsewhere, so the list is locked
    // for the whole search. The expected signature is computed anew from the account's password
    // and the requested path.
    TReadBracket lock(*this);
    for (int i = 0; i < GetCount(); ++i) {
        TRef<IDBServerClient> client = Supports<IDBServerClient>(GetListItem(i));
        if (!client || client->GetUser() != iUser) continue;
        // Only the first account of the name counts; a disabled one admits nothing.
        return ConstantTimeEqual(DBServerSignature(client->GetPassword(), iPath), iSignature) &&
               client->GetEnabled();
    }
    return false;
}

// --- the server -------------------------------------------------------------------------

TDBServer::TDBServer(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {
    fClients = CreateObject<TDBServerClientList>(GetInstance());
    fPlugin = CreateObject<TDBRESTPlugin>(GetInstance());
}

// Takes effect at the next Start, which passes both values to a new server; one already running
// keeps its address.
void TDBServer::SetListenAddress(const std::string& iHost, uint16_t iPort) {
    fHost = iHost;
    fPort = iPort;
}

uint16_t TDBServer::GetListeningPort() const {
    // 0 while the server does not listen. The value is atomic because connection threads read it
    // in Admit while Start or StopListening may be writing it.
    return fListeningPort.load(std::memory_order_acquire);
}

void TDBServer::Start() {
    IConfiguration& config = *GetInstance()->GetConfig();
    // Accounts and databases are made ready before the server is created, since requests can
    // arrive as soon as it listens.
    fClients->LoadConfig(kDBServerCategory, kDBServerClientSection);
    if (TRef<IDatabaseList> databases = GetInstance()->GetDatabases()) {
        {
            TReadBracket lock(*databases);
            for (int i = 0; i < databases->GetCount(); ++i) {
                TRef<IDatabase> database = databases->GetItem(i);
                if (!database) continue;
                // Only own music databases are served, and those chosen.
                database->SetEnabled(Supports<IKorvandiDB>(database) &&
                                     config.ReadOnOff(kDBServerCategory, kEnabledConnectionsSection,
                                                      database->GetUniqueID(), false));
            }
        }
        // Follows the loop because the enabled flags must be set before the list is activated.
        databases->SetActive(true);
    }
    THTTPServer::THandler handler;
    // Returns the time from which a request may go on; the current time means no wait. Account
    // requests and logins have separate guards, so many of the one kind do not hold up the other
    // from the same address.
    handler.Delay = [this](const THTTPRequest& iRequest) -> std::optional<THTTPServer::TClock::time_point> {
        const auto now = THTTPServer::TClock::now();
        if (iRequest.Path == kAuthRequestPath) return fAuthRequestGuard.TakeTurn(iRequest.Address, now);
        // Only a request that sends credentials can guess a signature.
        if (iRequest.Authorization.empty()) return now;
        return fLoginGuard.TakeTurn(iRequest.Address, now);
    };
    handler.Admit = [this](const THTTPRequest& iRequest, THTTPAnswer& oAnswer) {
        const bool admitted = Admit(iRequest, oAnswer);
        // A refused request never gets to Serve, so its answer has to be converted here; an
        // admitted one is converted in the Serve handler.
        if (!admitted) oAnswer = RESTAnswerToWire(std::move(oAnswer));
        return admitted;
    };
    handler.Serve = [this](const THTTPRequest& iRequest) { return RESTAnswerToWire(Serve(iRequest)); };
    try {
        fServer = std::make_unique<THTTPServer>(fHost, fPort, std::move(handler));
    } catch (const EListenFailed& e) {
        // The same text goes to the log and into the exception. As fStarted is still false at this
        // point, a later Stop saves nothing.
        const std::string text =
            fmt::sprintf(_(kDBServerCannotListen), _(kDBServerTitle), fPort, std::strerror(e.ErrorCode()));
        SystemLogError(text);
        throw EModeFailed(text);
    }
    // The port is asked from the server, which knows the one it really listens on, and not taken
    // from the setting.
    fListeningPort.store(fServer->Port(), std::memory_order_release);
    fStarted = true;
    SystemLog(lcInfo, fmt::sprintf(_(kDBServerListening), _(kDBServerTitle), fServer->Port()));
}

void TDBServer::StopListening() {
    // The port is cleared before the server goes, so nobody reads a port that is already closing.
    // A second call does no harm, since resetting an empty pointer has no effect.
    fListeningPort.store(0, std::memory_order_release);
    fServer.reset();
}

void TDBServer::Stop() {
    StopListening();
    // Keeps the saved accounts from being overwritten when Start never succeeded, and makes a
    // second Stop do nothing more.
    if (!fStarted) return;
    fStarted = false;
    fClients->SaveConfig(kDBServerCategory, kDBServerClientSection);
    IConfiguration& config = *GetInstance()->GetConfig();
    // Writes the flags under the same unique ids that Start reads. Databases of other kinds are
    // left out, because Start disables them whatever the configuration says.
    if (TRef<IDatabaseList> databases = GetInstance()->GetDatabases()) {
        TReadBracket lock(*databases);
        for (int i = 0; i < databases->GetCount(); ++i)
            if (TRef<IDatabase> database = databases->GetItem(i); database && Supports<IKorvandiDB>(database))
                config.WriteOnOff(kDBServerCategory, kEnabledConnectionsSection, database->GetUniqueID(),
                                  database->GetEnabled());
    }
    SystemLog(lcInfo, fmt::sprintf(_(kDBServerStopped), _(kDBServerTitle)));
}

void TDBServer::BeforeDestruction() {
    // No request may reach a server that is going.
    StopListening();
    TUpdateObject::BeforeDestruction();
}

// Has three outcomes: an account request is admitted without credentials, a request with a valid
// signature is admitted and logged, and the rest get a 401. The password field of the Basic
// credentials carries the signature, not the password.
bool TDBServer::Admit(const THTTPRequest& iRequest, THTTPAnswer& oAnswer) {
    std::string user, signature;
    const bool credentials = SplitBasicCredentials(iRequest.Authorization, user, signature);
    if (iRequest.Path == kAuthRequestPath) {
        // Each one counts: an address that sends many waits its turn for the next.
        fAuthRequestGuard.Failed(iRequest.Address, std::chrono::steady_clock::now());
        oAnswer.Unauthenticated = true;
        return true;
    }
    // A request is logged once its signature passed: unchecked ones would let
    // anybody fill the log.
    if (credentials && fClients->Verify(user, signature, iRequest.Path)) {
        fLoginGuard.Passed(iRequest.Address);
        SystemLog(lcInfo, fmt::sprintf(kDBServerRequestLog, iRequest.Address, LoggableName(user),
                                       LoggableName(iRequest.Path)));
        return true;
    }
    if (credentials) {
        // Only the first failure and the one that reaches the free limit are logged, so a long run
        // of failures from one address does not fill the log.
        const int failures = fLoginGuard.Failed(iRequest.Address, std::chrono::steady_clock::now());
        if (failures == 1)
            SystemLog(lcWarning, fmt::sprintf(kDBServerFailedLogin, LoggableName(user), iRequest.Address));
        else if (failures == kRESTFreeLoginFailures)
            SystemLog(lcWarning, fmt::sprintf(kDBServerLoginsThrottled, failures, iRequest.Address));
    }
    // The port is 0 when a request arrives before Start has stored it or while the server is
    // closing; the configured port then stands in the realm. A request without credentials also
    // ends here, but is not counted as a failure.
    const uint16_t listening = GetListeningPort();
    oAnswer.Status = 401;
    oAnswer.Realm =
        fmt::sprintf(kRESTRealmFormat, GetInstance()->GetProductName(), listening ? listening : fPort);
    return false;
}

// Expects a request that Admit has let through and checks no credentials itself. Standard
// exceptions become a failure answer, so they do not escape into the connection thread.
THTTPAnswer TDBServer::Serve(const THTTPRequest& iRequest) {
    try {
        if (iRequest.Path == kAuthRequestPath) {
            // HandleMessage reads these by position: 0 is the user, 1 the name, 2 the database id.
            // The client gets its answer at once, before anyone has decided on the request.
            const TVariantArray data = {TVariant(Parameter(iRequest, kAuthRequestUser)),
                                        TVariant(Parameter(iRequest, kAuthRequestName)),
                                        TVariant(Parameter(iRequest, kAuthRequestDatabaseID))};
            GetInstance()->GetMessageDispatcher()->PostMessage(
                GetMessageHandle(), TBaseMessage::CreateWithData(kMsgAuthRequest, data, GetObjectID()));
            THTTPAnswer answer;
            answer.ContentType = kContentTypeText;
            answer.Body = kAuthRequestAnswer;
            return answer;
        }
        const TRESTRequest request = MakeRESTRequest(iRequest);
        TRESTResponse response;
        if (iRequest.Method == "GET")
            fPlugin->HandleGET(request, response);
        else if (iRequest.Method == "POST")
            fPlugin->HandlePOST(request, response);
        // Paths that no route took and methods other than GET and POST leave Handled unset and
        // fall through to the 404.
        if (response.Handled) return RESTResponseAnswer(std::move(response));
        THTTPAnswer answer;
        answer.Status = 404;
        answer.ContentType = kContentTypeText;
        answer.Body = kNotFoundText;
        return answer;
    } catch (const std::exception& e) {
        return RESTFailureAnswer(e);
    }
}

// Admits and serves in one call, without the waiting of Delay and without converting the answer
// for the wire.
THTTPAnswer TDBServer::HandleRequest(const THTTPRequest& iRequest) {
    THTTPAnswer answer;
    if (!Admit(iRequest, answer)) return answer;
    return Serve(iRequest);
}

void TDBServer::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    if (iMessage->GetMessageType() != kMsgAuthRequest || iMessage->GetDataCount() < 3) return;
    // Only one request is kept: a newer one replaces one that is still waiting. It is stored
    // before the observer is called, so the observer finds it in place.
    fPending = {iMessage->GetData(0).AsString(), iMessage->GetData(1).AsString(), iMessage->GetData(2).AsString()};
    // Without a window the request is shown in the system log.
    SystemLog(lcInfo, fmt::sprintf(_(kNewAuthorizationRequest), LoggableName(fPending.User),
                                   LoggableName(fPending.Name)));
    if (fRequestObserver) fRequestObserver();
}

// Builds the account without adding it to the list. The pending request is cleared, so a second
// call returns null, as does a request that came without a user.
TRef<IDBServerClient> TDBServer::CreatePendingAccount() {
    if (fPending.User.empty()) return nullptr;
    TRef<TDBServerClient> client = CreateObject<TDBServerClient>(GetInstance());
    client->SetUser(fPending.User);
    client->SetPassword(NewDBServerPassword());
    client->SetDescription(fPending.Name);
    fPending = {};
    return TRef<IDBServerClient>(static_cast<IDBServerClient*>(client.Get()));
}

TRef<IDBServerClient> TDBServer::AcceptPendingRequest() {
    TRef<IDBServerClient> account = CreatePendingAccount();
    // Verify can find the account from here on, but it is written to the configuration only when
    // Stop saves the list.
    if (account) fClients->Add(TRef<IInterface>(account));
    return account;
}

// --- the module ---------------------------------------------------------------------

std::string TDBServerModule::GetDescription() {
    return _(kDBServerModuleDescription);
}

// Makes the plug-in, the account and the main window available through the factory. TDBServer does
// not depend on this for its own plug-in, which it creates directly.
void TDBServerModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    factory.RegisterClass(IRESTPlugin::IID, TDBRESTPlugin::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IDBServerClient::IID, TDBServerClient::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(kMainWindowClassCategory, MakeRef<TDBServerMainWindowClass>(), 0);
}

} // namespace korvandi
