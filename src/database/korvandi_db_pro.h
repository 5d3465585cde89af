#pragma once

// The music database in network mode: one database on a server shared by
// several studios. TKorvandiDBPro holds the server settings and the login,
// maps storages to folders of this computer, writes config rows portably and
// keeps a local cache of the coming hour playlists (master category) that
// stands in while the server cannot deliver. Its back ends: PostgreSQL over
// libpq (TKorvandiDBProPG) and SQL Server over ODBC with FreeTDS
// (TKorvandiDBProMSSQL). TDBProModule registers both, with the exchange
// filters and hour template slot kinds that come with the network mode.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/object/module.h"
#include "database/korvandi_db.h"

namespace korvandi {

inline constexpr const char* kHostKey = "Host";
inline constexpr const char* kDatabaseKey = "Database";
inline constexpr const char* kUserKey = "User";
inline constexpr const char* kPasswordKey = "Password";
inline constexpr const char* kManagementLoginKey = "ManagementLogin";
inline constexpr const char* kPlaylistCacheHoursKey = "PlaylistCacheHours";
inline constexpr const char* kPlaylistCacheIntervalKey = "PlaylistCacheInterval";
inline constexpr const char* kProtocolKey = "Protocol";
inline constexpr const char* kEncodingKey = "Encoding";
// The per-computer configuration of the music databases, and its section of
// storage overrides ("Storages " and the database id; storage number=folder).
inline constexpr std::string_view ccDB = "KorvandiDB";
inline constexpr const char* kStorageOverridesSection = "Storages %s";
inline constexpr const char* kPlaylistCacheFolder = "PlaylistCache";

inline constexpr const char* kDBProPGDescription = "KorvandiDB (networked, PostgreSQL backend)";
inline constexpr const char* kDBProMSSQLDescription = "KorvandiDB (networked, Microsoft SQL Server backend)";
inline constexpr const char* kDBProModuleDescription = "KorvandiDB (network mode)";
inline constexpr const char* kCachingPlaylists = "Caching playlists for %s";
inline constexpr const char* kErrorCreatingCacheFile = "Error creating playlist cache file %s: %s";
inline constexpr const char* kDeletingCacheFile = "Deleting playlist cache file %s";
inline constexpr const char* kErrorDeletingCacheFile = "Error deleting playlist cache file %s: %s";
inline constexpr const char* kUsingCacheFile = "Using playlist cache file %s";
inline constexpr const char* kNoTrigramIndexes =
    "Searching %s without trigram indexes (pg_trgm not available: %s)";

// The server role of each user level, "korvandi_" and the level's name in lower case.
std::string UserLevelRole(TDBUserLevel iLevel);
// The highest level whose role is among the roles (letter case ignored);
// ulAdmin for a user in none of them.
TDBUserLevel UserLevelFromRoles(const std::vector<std::string>& iRoles);

class IKorvandiDBPro : public virtual IKorvandiDB {
public:
    static constexpr TGUID IID = GUID("{5C1E7A3B-8F24-4D6E-A913-2B7D4E6F8A05}");
    virtual std::string GetHost() = 0;
    virtual void SetHost(const std::string& iValue) = 0;
    virtual std::string GetDatabase() = 0;
    virtual void SetDatabase(const std::string& iValue) = 0;
    virtual std::string GetUser() = 0;
    virtual void SetUser(const std::string& iValue) = 0;
    virtual std::string GetPassword() = 0;
    virtual void SetPassword(const std::string& iValue) = 0;
    virtual bool GetManagementLogin() = 0;
    virtual void SetManagementLogin(bool iValue) = 0;
    virtual int32_t GetPlaylistCacheHours() = 0;
    virtual void SetPlaylistCacheHours(int32_t iValue) = 0;
    virtual int32_t GetPlaylistCacheInterval() = 0;
    virtual void SetPlaylistCacheInterval(int32_t iValue) = 0;
    // Connects now with this login; the Active flag stays as it is.
    virtual void ConnectWithLogin(const std::string& iUser, const std::string& iPassword) = 0;
    // The folder storage iIndex maps to on this computer; empty when none.
    virtual std::string GetOverrideLocation(int iIndex) = 0;
    // A non-empty folder sets the override, an empty one removes it.
    virtual void SetOverrideLocation(int iIndex, const std::string& iValue) = 0;
    // Writes the overrides to this computer's configuration.
    virtual void FlushOverrideLocations() = 0;
};

class TKorvandiDBPro : public TKorvandiDB, public virtual IKorvandiDBPro {
public:
    std::string GetHost() override { return GetStringLocked(fHost); }
    void SetHost(const std::string& iValue) override { SetStringChanged(fHost, iValue, cdDBConnectionDetails); }
    std::string GetDatabase() override { return GetStringLocked(fDatabase); }
    void SetDatabase(const std::string& iValue) override {
        SetStringChanged(fDatabase, iValue, cdDBConnectionDetails);
    }
    std::string GetUser() override { return GetStringLocked(fUser); }
    void SetUser(const std::string& iValue) override {
        ForgetLogin();
        SetStringChanged(fUser, iValue, cdDBConnectionDetails);
    }
    std::string GetPassword() override { return GetStringLocked(fPassword); }
    void SetPassword(const std::string& iValue) override {
        ForgetLogin();
        SetStringChanged(fPassword, iValue, cdDBConnectionDetails);
    }
    bool GetManagementLogin() override { return GetLocked(fManagementLogin); }
    void SetManagementLogin(bool iValue) override { SetChanged(fManagementLogin, iValue, cdCOGeneral); }
    int32_t GetPlaylistCacheHours() override { return GetLocked(fPlaylistCacheHours); }
    void SetPlaylistCacheHours(int32_t iValue) override { SetChanged(fPlaylistCacheHours, iValue, cdCOGeneral); }
    int32_t GetPlaylistCacheInterval() override { return GetLocked(fPlaylistCacheInterval); }
    void SetPlaylistCacheInterval(int32_t iValue) override {
        SetChanged(fPlaylistCacheInterval, iValue, cdCOGeneral);
    }
    // A login that connects is kept in memory (never written to the settings)
    // for the reconnects after a lost connection, until the user or password
    // setting changes.
    void ConnectWithLogin(const std::string& iUser, const std::string& iPassword) override;
    std::string GetOverrideLocation(int iIndex) override;
    void SetOverrideLocation(int iIndex, const std::string& iValue) override;
    void FlushOverrideLocations() override;

    // Falls back to the cached master playlist of the hour when the server
    // cannot deliver one of category 0.
    TRef<IPlaylist> GetPlaylist(TDateTime iSlot, int iCategory) override;
    // The cache file of this connection's station for the hour of iSlot.
    std::string PlaylistCacheFile(TDateTime iSlot);
    // Writes the cache files of the coming hours and deletes those of past
    // hours now (the connect thread does it once per cache interval).
    void RefreshPlaylistCache();

protected:
    using TKorvandiDB::TKorvandiDB;

    virtual void DoConnectWithLogin(const std::string& iUser, const std::string& iPassword) = 0;
    // Runs the role query and takes the user level from its first column.
    void ReadUserLevel(const std::string& iRoleQuery);

    void DoConnect() override;
    std::string DoGetStorageLocation(int iIndex) override;
    void DoSetConfigValue(const std::string& iName, const std::string& iValue) override;
    // Refreshes the playlist cache when it is due.
    void DoIdle() override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    struct TLogin {
        std::string User;
        std::string Password;
    };
    void ForgetLogin();
    void DeleteOldCacheFiles(const std::string& iFolder, TDateTime iCurrentHour);
    std::string OverrideSection();
    void WriteOverrides();

    std::string fHost;
    std::string fDatabase;
    std::string fUser;
    std::string fPassword;
    // The login the person gave, which reconnects use in place of the settings' user.
    std::optional<TLogin> fLogin;
    bool fManagementLogin = false;
    int32_t fPlaylistCacheHours = 24;
    int32_t fPlaylistCacheInterval = 5;
    std::map<int, std::string> fOverrides;
    TDateTime fLastCacheRun = 0;
};

class IKorvandiDBProPG : public virtual IKorvandiDBPro {
public:
    static constexpr TGUID IID = GUID("{5C1E7A3B-8F24-4D6E-A913-2B7D4E6F8A06}");
    virtual std::string GetProtocol() = 0;
    virtual void SetProtocol(const std::string& iValue) = 0;
};

class TKorvandiDBProPG final : public TKorvandiDBPro, public virtual IKorvandiDBProPG {
public:
    static const TClassInfo ClassInfo;
    static constexpr const char* kRoleQuery =
        "SELECT r1.rolname FROM pg_roles r1, pg_roles r2, pg_auth_members am WHERE am.roleid=r1.oid AND "
        "am.member=r2.oid AND r2.rolname=USER";
    explicit TKorvandiDBProPG(const TCreateArgs& iArgs);

    std::string GetProtocol() override { return GetStringLocked(fProtocol); }
    void SetProtocol(const std::string& iValue) override {
        SetStringChanged(fProtocol, iValue, cdDBConnectionDetails);
    }

    TRef<ISQLPreparedStatement> PrepareInsertStatement(const std::string& iFieldName,
                                                       const std::string& iSQL) override;
    int ExecuteInsertStatement(const TRef<ISQLPreparedStatement>& iStatement) override;

protected:
    void DoBeginTransaction() override;
    void DoCommitTransaction() override;
    void DoRollbackTransaction() override;
    void DoConnectWithLogin(const std::string& iUser, const std::string& iPassword) override;
    std::string SearchItemsSQL() override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    void RunTransactionStatement(const char* iSQL);
    // Creates the trigram indexes of the search when the server lets us.
    void EnsureTrigramIndexes();

    std::string fProtocol = "postgresql-7";
    std::string fEncoding;
    bool fTrigramFailureLogged = false;
};

// The SQL Server dialect.
// The ODBC connection string for FreeTDS; values are braced where they need it.
std::string MSSQLConnectionString(const std::string& iHost, const std::string& iDatabase);
// A new name of a temporary id table: "#TEMP" and two random 8-digit hexadecimal numbers.
std::string MSSQLIDTableName();

class IKorvandiDBProMSSQL : public virtual IKorvandiDBPro {
public:
    static constexpr TGUID IID = GUID("{5C1E7A3B-8F24-4D6E-A913-2B7D4E6F8A07}");
};

class TKorvandiDBProMSSQL final : public TKorvandiDBPro, public virtual IKorvandiDBProMSSQL {
public:
    static const TClassInfo ClassInfo;
    static constexpr const char* kRoleQuery =
        "SELECT USER_NAME(groupuid) FROM sys.sysmembers WHERE memberuid=USER_ID()";
    static constexpr const char* kInsertIDQuery = "SELECT @@IDENTITY";
    explicit TKorvandiDBProMSSQL(const TCreateArgs& iArgs) : TKorvandiDBPro(iArgs) {}

    TRef<ISQLPreparedStatement> PrepareInsertStatement(const std::string& iFieldName,
                                                       const std::string& iSQL) override;
    int ExecuteInsertStatement(const TRef<ISQLPreparedStatement>& iStatement) override;

protected:
    // With auto-commit off the driver runs the session in implicit
    // transactions: the first change opens one, Commit and Rollback end it.
    void DoBeginTransaction() override {}
    void DoCommitTransaction() override;
    void DoRollbackTransaction() override;
    void DoSetSavepoint(const std::string& iName) override;
    void DoReleaseSavepoint(const std::string&) override {}
    void DoRollbackToSavepoint(const std::string& iName) override;
    void DoConnectWithLogin(const std::string& iUser, const std::string& iPassword) override;
    std::string CreateIDTable() override;
};

// Registers the network-mode back ends of the music database with the
// factory, then the filters and category slot kinds of that mode.
class TDBProModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TDBProModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetID() override { return "DBPro"; }
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
