#pragma once

// The libraries of other broadcast systems read over SQL as databases: the
// eldoDB music database (browse, search, hour playlists, and writing back
// title, comment, cue points and end type) and the song list of SAM
// Broadcaster 4 (browse, search, finding an item by file name). Both build
// their connection from a protocol of the SQL layer, a host, a database name
// and a login (TBaseConfigurableZeosDatabase). TSQLDatabasesModule registers
// them with the SQL play log.

#include <string>

#include "core/object/module.h"
#include "database/sql_database.h"

namespace korvandi {

inline constexpr const char* kInvalidSongID = "Invalid song id: %s";
inline constexpr const char* kInvalidID = "Invalid id: %s";
inline constexpr const char* kSQLDatabasesModuleDescription = "SQL Database Connections";
// Node types of the foreign browse trees.
inline constexpr TDatabaseTreeNodeType ntForeignArtists = ntCustom + 1;
inline constexpr TDatabaseTreeNodeType ntForeignArtist = ntCustom + 2;
inline constexpr TDatabaseTreeNodeType ntForeignRotations = ntCustom + 3;
inline constexpr TDatabaseTreeNodeType ntForeignRotation = ntCustom + 4;
// eldoDB keeps positions in units of 100 ns.
inline constexpr int64_t kEldoDBUnitsPerSecond = 10'000'000;

class IConfigurableZeosDatabase : public virtual IDatabase {
public:
    static constexpr TGUID IID = GUID("{63B647DC-9761-4A63-B8A7-EDB7B0418E99}");
    virtual std::string GetProtocol() = 0;
    virtual void SetProtocol(const std::string& iValue) = 0;
    virtual std::string GetHost() = 0;
    virtual void SetHost(const std::string& iValue) = 0;
    virtual std::string GetDatabase() = 0;
    virtual void SetDatabase(const std::string& iValue) = 0;
    virtual std::string GetUser() = 0;
    virtual void SetUser(const std::string& iValue) = 0;
    virtual std::string GetPassword() = 0;
    virtual void SetPassword(const std::string& iValue) = 0;
};

// A connection to "zdbc:" + Protocol + "://" + Host + "/" + Database.
class TBaseConfigurableZeosDatabase : public TBaseZeosDatabase, public virtual IConfigurableZeosDatabase {
public:
    std::string GetProtocol() override { return GetStringLocked(fProtocol); }
    void SetProtocol(const std::string& iValue) override { SetStringChanged(fProtocol, iValue, cdDBConnectionDetails); }
    std::string GetHost() override { return GetStringLocked(fHost); }
    void SetHost(const std::string& iValue) override { SetStringChanged(fHost, iValue, cdDBConnectionDetails); }
    std::string GetDatabase() override { return GetStringLocked(fDatabase); }
    void SetDatabase(const std::string& iValue) override { SetStringChanged(fDatabase, iValue, cdDBConnectionDetails); }
    std::string GetUser() override { return GetStringLocked(fUser); }
    void SetUser(const std::string& iValue) override { SetStringChanged(fUser, iValue, cdDBConnectionDetails); }
    std::string GetPassword() override { return GetStringLocked(fPassword); }
    void SetPassword(const std::string& iValue) override { SetStringChanged(fPassword, iValue, cdDBConnectionDetails); }

    // The class id, the host and the database, joined by ":".
    std::string GetUniqueID() override;
    // The URL of the SQL layer the connection is made to.
    std::string ConnectionURL();

protected:
    using TBaseZeosDatabase::TBaseZeosDatabase;

    void DoConnect() override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    // The custom caption, else the class description and the host.
    std::string DoGetCaption() override;

private:
    std::string fProtocol;
    std::string fHost;
    std::string fDatabase;
    std::string fUser;
    std::string fPassword;
};

class IEldoDBDatabase : public virtual IConfigurableZeosDatabase {
public:
    static constexpr TGUID IID = GUID("{7EAD156A-01F9-4DC3-B1DB-297C98F3FD2F}");
    virtual std::string GetBaseDir() = 0;
    virtual void SetBaseDir(const std::string& iValue) = 0;
};

class TEldoDBDatabase final : public TBaseConfigurableZeosDatabase, public virtual IEldoDBDatabase {
public:
    static const TClassInfo ClassInfo;
    explicit TEldoDBDatabase(const TCreateArgs& iArgs);

    std::string GetBaseDir() override { return GetStringLocked(fBaseDir); }
    void SetBaseDir(const std::string& iValue) override { SetStringChanged(fBaseDir, iValue, cdCOGeneral); }
    TDatabaseCapabilities GetCapabilities() override { return {dcUpdateItem}; }

protected:
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    TRef<IPlaylistItem> DoCreatePlaylistItem(const std::string& iID) override;
    TRef<IPlaylist> DoGetPlaylist(TDateTime iSlot, int iCategory) override;
    TRef<IDatabaseSearchHandler> DoSearchItems(const std::string& iSearchString,
                                               const TRef<IPlaylist>& iResultPlaylist) override;
    void DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) override;
    void DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                            const TDatabaseNodeData& iParentData) override;

private:
    void WriteSong(ISQLConnection& iConnection, const TRef<IPlaylistItem>& iItem, int64_t iSong);

    std::string fBaseDir;
};

class TSAM4Database final : public TBaseConfigurableZeosDatabase {
public:
    static const TClassInfo ClassInfo;
    explicit TSAM4Database(const TCreateArgs& iArgs) : TBaseConfigurableZeosDatabase(iArgs) {}

    TDatabaseCapabilities GetCapabilities() override { return {dcReverseLookup}; }

protected:
    TRef<IPlaylistItem> DoCreatePlaylistItem(const std::string& iID) override;
    TRef<IDatabaseSearchHandler> DoSearchItems(const std::string& iSearchString,
                                               const TRef<IPlaylist>& iResultPlaylist) override;
    void DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                            const TDatabaseNodeData& iParentData) override;
    TRef<IPlaylistItem> DoReverseLookup(const std::string& iFilename) override;
};

// Registers the databases reached over SQL and the SQL play log.
class TSQLDatabasesModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TSQLDatabasesModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetID() override { return "SQLDatabases"; }
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
