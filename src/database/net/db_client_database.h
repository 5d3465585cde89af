#pragma once

// TDBClientDatabase ("DBClient"): a database connection without a database
// of its own, reading another station's own music database through the
// database server (db_server.h) or any server with the database REST routes.
// Every operation is one signed GET of a route (db_rest_plugin.h) whose XML
// answer becomes items, playlists or browse-tree nodes; the served database's
// file references become signed URLs of the file route, which the file
// manager fetches when the item plays. Nothing is cached and nothing is
// retried; a failed request raises "Error loading data from KorvandiDB
// server: %s".
//
// Texts from callers go into the path as they are; blanks, "%", "?", "#",
// control characters and bytes outside ASCII travel percent-encoded, and the
// signature is made over the path before encoding, which is the path the
// server decodes.
//
// The server answers hour playlists of the master category only: another
// category gives an empty playlist (and a warning in the log), never the
// master playlist in its place.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/object/module.h"
#include "database/base_database.h"

namespace korvandi {

class IXMLDocument;

inline constexpr uint16_t kDBClientDefaultPort = 9301;
inline constexpr const char* kDBClientHostKey = "Host";
inline constexpr const char* kDBClientPortKey = "Port";
inline constexpr const char* kDBClientUserKey = "User";
inline constexpr const char* kDBClientPasswordKey = "Password";
inline constexpr const char* kDBClientDatabaseIDKey = "DatabaseID";
inline constexpr const char* kDBClientUniqueIDFormat = "DBClient:%s:%d:%s";
// Shown translated.
inline constexpr const char* kDBClientDescription = "KorvandiDB (Internet Client)";
inline constexpr const char* kDBClientModuleDescription = "KorvandiDB (REST) Client";
inline constexpr const char* kErrorLoadingFromDBServer = "Error loading data from KorvandiDB server: %s";
// The connection's caption, then the category.
inline constexpr const char* kDBClientMasterOnly =
    "%s: the KorvandiDB server gives the master playlist only; category %d stays empty";
inline constexpr const char* kEnterUserNameFirst = "Please enter the desired user name first.";
inline constexpr const char* kAuthorizationRequestSent =
    "Authorization request has been sent to the server. Please proceed by entering the password you "
    "received from the server administrator.";

class IDBClientDatabase : public virtual IDatabase {
public:
    static constexpr TGUID IID = GUID("{294C8213-B33A-4705-89E5-A1AE3451B842}");
    virtual std::string GetHost() = 0;
    virtual void SetHost(const std::string& iValue) = 0;
    virtual uint16_t GetPort() = 0;
    virtual void SetPort(uint16_t iValue) = 0;
    virtual std::string GetUser() = 0;
    virtual void SetUser(const std::string& iValue) = 0;
    virtual std::string GetPassword() = 0;
    virtual void SetPassword(const std::string& iValue) = 0;
    virtual std::string GetDatabaseID() = 0;
    virtual void SetDatabaseID(const std::string& iValue) = 0;
};

// The path as it goes into a URL: blanks, "%", "?", "#", control characters
// and bytes outside ASCII as %XX, everything else as it is.
std::string EncodeDBRequestPath(const std::string& iPath);

// Asks the server at iHost:iPort (the port as typed) for an account: posts
// the form fields "User", "Name" and "DatabaseID" to "/authrequest" without
// credentials. Raises "Please enter the desired user name first." for an
// empty user name, and the HTTP client's error when the request fails.
void SendDBServerAuthorizationRequest(const std::string& iHost, const std::string& iPort, const std::string& iUser,
                                      const std::string& iName, const std::string& iDatabaseID);

class TDBClientDatabase final : public TBaseDatabase, public virtual IDBClientDatabase {
public:
    static const TClassInfo ClassInfo;
    explicit TDBClientDatabase(const TCreateArgs& iArgs) : TBaseDatabase(iArgs) {}

    std::string GetHost() override { return GetStringLocked(fHost); }
    void SetHost(const std::string& iValue) override { SetStringChanged(fHost, iValue, cdCOGeneral); }
    uint16_t GetPort() override { return GetLocked(fPort); }
    void SetPort(uint16_t iValue) override { SetChanged(fPort, iValue, cdCOGeneral); }
    std::string GetUser() override { return GetStringLocked(fUser); }
    void SetUser(const std::string& iValue) override { SetStringChanged(fUser, iValue, cdCOGeneral); }
    std::string GetPassword() override { return GetStringLocked(fPassword); }
    void SetPassword(const std::string& iValue) override {
        SetStringChanged(fPassword, iValue, cdCOGeneral);
    }
    std::string GetDatabaseID() override { return GetStringLocked(fDatabaseID); }
    void SetDatabaseID(const std::string& iValue) override {
        SetStringChanged(fDatabaseID, iValue, cdCOGeneral);
    }
    std::string GetUniqueID() override;

    // The request path of a route: "/database/<id>" or, without a database
    // id, "/database", then the route.
    std::string RequestPath(const std::string& iRoute);
    // The signed URL of a route, credentials included.
    std::string RequestURL(const std::string& iRoute);
    // How long a request waits for the server's next data; for tests of the
    // time-out (kHttpReadTimeoutMs otherwise).
    void SetReadTimeout(int64_t iMilliseconds) { fReadTimeoutMs.store(iMilliseconds); }

protected:
    void DoConnect() override {}
    void DoDisconnect() override {}
    TRef<IPlaylistItem> DoCreatePlaylistItem(const std::string& iID) override;
    TRef<IPlaylist> DoGetPlaylist(TDateTime iSlot, int iCategory) override;
    TRef<IDatabaseSearchHandler> DoSearchItems(const std::string& iSearchString,
                                               const TRef<IPlaylist>& iResultPlaylist) override;
    void DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                            const TDatabaseNodeData& iParentData) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    // The answer of a route as a document; any failure on the way raises
    // "Error loading data from KorvandiDB server: %s".
    TRef<IXMLDocument> Fetch(const std::string& iRoute);
    // The playlist of a playlist answer, its references resolved and marked as this connection's.
    TRef<IPlaylist> FetchPlaylist(const std::string& iRoute);
    void Resolve(IPlaylistItem& iItem);
    void Resolve(IPlaylist& iPlaylist);
    // Item nodes of an "/Items/Item" answer; captioned by title alone, or
    // "title - artists".
    void AddItemNodes(const TRef<IDatabaseTree>& iTree, uint32_t iParent, const std::string& iRoute,
                      bool iTitleOnly);
    void AddFolderNodes(const TRef<IDatabaseTree>& iTree, uint32_t iParent, const std::string& iRoute);

    std::string fHost;
    uint16_t fPort = kDBClientDefaultPort;
    std::string fUser;
    std::string fPassword;
    std::string fDatabaseID;
    std::atomic<int64_t> fReadTimeoutMs{0};
};

class TDBClientModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TDBClientModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
