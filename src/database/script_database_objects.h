#pragma once

// The database objects scripts hold, each behind the adapter of the most
// derived interface it supports: the browse tree a database fills (handed to
// a script database's FillDatabaseTree), the SQL layer's driver manager,
// drivers, connections, statements and result sets (IZ...), and the music
// database in its local and network forms (ISQLDatabase, IKorvandiDB ...).
// RegisterDatabaseScriptObjects enters their adapters.

#include "database/db_actions.h"
#include "database/db_template.h"
#include "database/exchange/db_exchange.h"
#include "database/korvandi_db.h"
#include "database/sql_connection.h"
#include "database/sql_database.h"
#include "playlist/items/db_template_item.h"
#include "playlist/items/region_container_db_template_item.h"
#include "script/host/script_core_objects.h"

namespace korvandi {

void RegisterDatabaseScriptObjects();

// The SQL layer's one driver manager: SQLDrivers and SQLConnect as an object.
TRef<IInterface> SQLDriverManager();

class TScriptBrowseTree : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void AddNode(uint32_t iParent, const TNativeRef& iDatabase, TDatabaseTreeNodeType iNodeType,
                 const std::string& iCaption, bool iExpectChildren, double iDuration, const std::string& iData);
    TScriptDatabaseNodeData GetDataOfNode(uint32_t iNode);
};

// --- The SQL layer ------------------------------------------------------------------

// Every IZ... object answers IZInterface, which adds no methods.
class TScriptZObject : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptZResultSet : public TScriptZObject {
public:
    using TScriptZObject::TScriptZObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    bool Next() { return R().Next(); }
    bool First() { return R().First(); }
    int GetColumnCount() { return R().GetColumnCount(); }
    bool IsNull(int iColumn) { return R().IsNull(iColumn); }
    std::string GetString(int iColumn) { return R().GetString(iColumn); }
    int32_t GetInt(int iColumn) { return R().GetInt(iColumn); }
    int64_t GetLong(int iColumn) { return R().GetLong(iColumn); }
    float GetFloat(int iColumn) { return R().GetFloat(iColumn); }
    TDateTime GetTime(int iColumn) { return R().GetTime(iColumn); }
    TDateTime GetTimestamp(int iColumn) { return R().GetTimestamp(iColumn); }
    using T = TScriptZResultSet;

private:
    ISQLResultSet& R() const { return As<ISQLResultSet>(); }
};

class TScriptZPreparedStatement : public TScriptZObject {
public:
    using TScriptZObject::TScriptZObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void SetNull(int iIndex, TSQLType iType) { S().SetNull(iIndex, iType); }
    void SetInt(int iIndex, int64_t iValue) { S().SetInt(iIndex, iValue); }
    void SetFloat(int iIndex, float iValue) { S().SetFloat(iIndex, iValue); }
    void SetString(int iIndex, const std::string& iValue) { S().SetString(iIndex, iValue); }
    void SetTime(int iIndex, TDateTime iValue) { S().SetTime(iIndex, iValue); }
    void SetTimestamp(int iIndex, TDateTime iValue) { S().SetTimestamp(iIndex, iValue); }
    void SetValue(int iIndex, const TVariantRef& iValue) { S().SetValue(iIndex, NativeVariantOf(iValue)); }
    TNativeRef ExecuteQuery() { return ScriptObjectOf(S().ExecuteQuery()); }
    int ExecuteUpdate() { return S().ExecuteUpdate(); }
    void Execute() { S().Execute(); }
    using T = TScriptZPreparedStatement;

private:
    ISQLPreparedStatement& S() const { return As<ISQLPreparedStatement>(); }
};

class TScriptZStatement : public TScriptZObject {
public:
    using TScriptZObject::TScriptZObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void Execute(const std::string& iSQL) { S().Execute(iSQL); }
    int ExecuteUpdate(const std::string& iSQL) { return S().ExecuteUpdate(iSQL); }
    TNativeRef ExecuteQuery(const std::string& iSQL) { return ScriptObjectOf(S().ExecuteQuery(iSQL)); }
    using T = TScriptZStatement;

private:
    ISQLStatement& S() const { return As<ISQLStatement>(); }
};

class TScriptZConnection : public TScriptZObject {
public:
    using TScriptZObject::TScriptZObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void Open() { C().Open(); }
    bool IsClosed() { return C().IsClosed(); }
    void Close() { C().Close(); }
    TNativeRef CreateStatement() { return ScriptObjectOf(C().CreateStatement()); }
    TNativeRef PrepareStatement(const std::string& iSQL) { return ScriptObjectOf(C().PrepareStatement(iSQL)); }
    void SetAutoCommit(bool iValue) { C().SetAutoCommit(iValue); }
    bool GetAutoCommit() { return C().GetAutoCommit(); }
    void SetTransactionIsolation(TSQLIsolation iValue) { C().SetTransactionIsolation(iValue); }
    void Commit() { C().Commit(); }
    void Rollback() { C().Rollback(); }
    int PingServer() { return C().PingServer(); }
    std::string GetURL() { return C().GetURL(); }
    using T = TScriptZConnection;

private:
    ISQLConnection& C() const { return As<ISQLConnection>(); }
};

class TScriptZDriver : public TScriptZObject {
public:
    using TScriptZObject::TScriptZObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetName();
    std::vector<std::string> GetSupportedProtocols();
    bool AcceptsURL(const std::string& iURL);
    TNativeRef Connect(const std::string& iURL, const std::string& iUser, const std::string& iPassword);
    using T = TScriptZDriver;
};

class TScriptZDriverManager : public TScriptZObject {
public:
    using TScriptZObject::TScriptZObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetConnection(const std::string& iURL);
    TNativeRef GetConnectionWithLogin(const std::string& iURL, const std::string& iUser, const std::string& iPassword);
    int GetDriverCount();
    TNativeRef GetDriver(int iIndex);
    using T = TScriptZDriverManager;
};

// --- The music database -------------------------------------------------------------

class TScriptSQLDatabase : public TScriptDatabaseObject {
public:
    using TScriptDatabaseObject::TScriptDatabaseObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetConnection() { return ScriptObjectOf(As<ISQLDatabase>().GetConnection()); }
};

class TScriptKorvandiDB : public TScriptSQLDatabase {
public:
    using TScriptSQLDatabase::TScriptSQLDatabase;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetDatabaseID() { return K().GetDatabaseID(); }
    void SetDatabaseID(const std::string& iValue) { K().SetDatabaseID(iValue); }
    uint32_t GetStation() { return K().GetStation(); }
    void SetStation(uint32_t iValue) { K().SetStation(iValue); }
    TDBOptions GetOptions() { return K().GetOptions(); }
    void SetOptions(TDBOptions iValue) { K().SetOptions(iValue); }
    TDBUserLevel GetUserLevel() { return K().GetUserLevel(); }
    TNativeRef GetStations() { return ScriptObjectOf(K().GetStations()); }
    TNativeRef GetStorages() { return ScriptObjectOf(K().GetStorages()); }
    std::string GetStorageLocation(int iIndex) { return K().GetStorageLocation(iIndex); }
    TNativeRef GetFolders(bool iIncludeUnsorted) { return ScriptObjectOf(K().GetFolders(iIncludeUnsorted)); }
    int CreateFolder(int iParent, const std::string& iName) { return K().CreateFolder(iParent, iName); }
    TNativeRef PrepareInsertStatement(const std::string& iFieldName, const std::string& iSQL) {
        return ScriptObjectOf(K().PrepareInsertStatement(iFieldName, iSQL));
    }
    int ExecuteInsertStatement(const TNativeRef& iStatement);
    void BeginTransaction() { K().BeginTransaction(); }
    void CommitTransaction() { K().CommitTransaction(); }
    void RollbackTransaction() { K().RollbackTransaction(); }
    TNativeRef CreatePlaylistItemEx(const std::string& iID, bool iExternal) {
        return ScriptObjectOf(K().CreatePlaylistItemEx(iID, iExternal));
    }
    void SavePlaylistItemEx(const TNativeRef& iItem, TDBSaveOptions iOptions, int iDefaultFolder);
    void DeleteItem(const TNativeRef& iItem);
    void DeleteItemByID(int iID) { K().DeleteItemByID(iID); }
    void DeleteItemsByID(const std::vector<int32_t>& iIDs, TNativeRef& oFilenames);
    TNativeRef GetPlaylistEx(TDateTime iSlot, int iStation, int iCategory) {
        return ScriptObjectOf(K().GetPlaylistEx(iSlot, static_cast<uint32_t>(iStation), iCategory));
    }
    void SavePlaylist(TDateTime iSlot, int iCategory, const TNativeRef& iPlaylist);
    void UpdateStorages() { K().UpdateStorages(); }
    TNativeRef CreateTemplate() { return ScriptObjectOf(K().CreateTemplate()); }
    TNativeRef LoadTemplate(int iID) { return ScriptObjectOf(K().LoadTemplate(iID)); }
    int SaveTemplate(int iID, const TNativeRef& iTemplate);
    TNativeRef GeneratePlaylist(int iTemplateID, TTimeValue iTargetDuration) {
        return ScriptObjectOf(K().GeneratePlaylist(iTemplateID, iTargetDuration));
    }
    std::string GetConfigValue(const std::string& iName, const std::string& iDefault) {
        return K().GetConfigValue(iName, iDefault);
    }
    void SetConfigValue(const std::string& iName, const std::string& iValue) { K().SetConfigValue(iName, iValue); }
    using T = TScriptKorvandiDB;

private:
    IKorvandiDB& K() const { return As<IKorvandiDB>(); }
};

class TScriptKorvandiDBLite : public TScriptKorvandiDB {
public:
    using TScriptKorvandiDB::TScriptKorvandiDB;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetFilename();
    void SetFilename(const std::string& iValue);
    std::string GetSynchronousMode();
    void SetSynchronousMode(const std::string& iValue);
    using T = TScriptKorvandiDBLite;
};

class TScriptKorvandiDBPro : public TScriptKorvandiDB {
public:
    using TScriptKorvandiDB::TScriptKorvandiDB;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetHost();
    void SetHost(const std::string& iValue);
    std::string GetDatabase();
    void SetDatabase(const std::string& iValue);
    std::string GetUser();
    void SetUser(const std::string& iValue);
    std::string GetPassword();
    void SetPassword(const std::string& iValue);
    bool GetManagementLogin();
    void SetManagementLogin(bool iValue);
    int GetPlaylistCacheHours();
    void SetPlaylistCacheHours(int iValue);
    int GetPlaylistCacheInterval();
    void SetPlaylistCacheInterval(int iValue);
    void ConnectWithLogin(const std::string& iUser, const std::string& iPassword);
    std::string GetOverrideLocation(int iIndex);
    void SetOverrideLocation(int iIndex, const std::string& iValue);
    void FlushOverrideLocations();
    // IKorvandiDBProPG's own; the SQL Server form adds nothing.
    std::string GetProtocol();
    void SetProtocol(const std::string& iValue);
    using T = TScriptKorvandiDBPro;
};

// --- Hour templates -----------------------------------------------------------------

class TScriptDBTemplateItem : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    bool GetFixed() { return I().GetFixed(); }
    void SetFixed(bool iValue) { I().SetFixed(iValue); }
    bool GetOptional() { return I().GetOptional(); }
    void SetOptional(bool iValue) { I().SetOptional(iValue); }
    TTiming GetTiming() { return I().GetTiming(); }
    void SetTiming(TTiming iValue) { I().SetTiming(iValue); }
    TDateTime GetFixTime() { return I().GetFixTime(); }
    void SetFixTime(TDateTime iValue) { I().SetFixTime(iValue); }
    int32_t GetOpener() { return I().GetOpener(); }
    void SetOpener(int32_t iValue) { I().SetOpener(iValue); }
    int32_t GetCloser() { return I().GetCloser(); }
    void SetCloser(int32_t iValue) { I().SetCloser(iValue); }
    bool GetOpenerCloserContainer() { return I().GetOpenerCloserContainer(); }
    void SetOpenerCloserContainer(bool iValue) { I().SetOpenerCloserContainer(iValue); }
    using T = TScriptDBTemplateItem;

private:
    IDBTemplateItem& I() const { return As<IDBTemplateItem>(); }
};

class TScriptSpecificDBTemplateItem : public TScriptDBTemplateItem {
public:
    using TScriptDBTemplateItem::TScriptDBTemplateItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetItem() { return As<ISpecificDBTemplateItem>().GetItem(); }
    void SetItem(const std::string& iValue) { As<ISpecificDBTemplateItem>().SetItem(iValue); }
};

class TScriptRandomDBTemplateItem : public TScriptDBTemplateItem {
public:
    using TScriptDBTemplateItem::TScriptDBTemplateItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int32_t GetFolder() { return R().GetFolder(); }
    void SetFolder(int32_t iValue) { R().SetFolder(iValue); }
    TPlaylistItemType GetItemType() { return R().GetItemType(); }
    void SetItemType(TPlaylistItemType iValue) { R().SetItemType(iValue); }
    TNativeRef GetAttributes() { return ScriptObjectOf(R().GetAttributes()); }
    using T = TScriptRandomDBTemplateItem;

private:
    IRandomDBTemplateItem& R() const { return As<IRandomDBTemplateItem>(); }
};

// Also the slots from a category that add nothing (next from, all from).
class TScriptCategoryDBTemplateItem : public TScriptDBTemplateItem {
public:
    using TScriptDBTemplateItem::TScriptDBTemplateItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int32_t GetCategory() { return As<ICategoryDBTemplateItem>().GetCategory(); }
    void SetCategory(int32_t iValue) { As<ICategoryDBTemplateItem>().SetCategory(iValue); }
    using T = TScriptCategoryDBTemplateItem;
};

class TScriptCategoryContainerDBTemplateItem : public TScriptCategoryDBTemplateItem {
public:
    using TScriptCategoryDBTemplateItem::TScriptCategoryDBTemplateItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetTitle() { return C().GetTitle(); }
    void SetTitle(const std::string& iValue) { C().SetTitle(iValue); }
    std::string GetArtist() { return C().GetArtist(); }
    void SetArtist(const std::string& iValue) { C().SetArtist(iValue); }
    TPlaylistItemType GetItemType() { return C().GetItemType(); }
    void SetItemType(TPlaylistItemType iValue) { C().SetItemType(iValue); }
    using T = TScriptCategoryContainerDBTemplateItem;

private:
    ICategoryContainerDBTemplateItem& C() const { return As<ICategoryContainerDBTemplateItem>(); }
};

class TScriptRegionContainerDBTemplateItem : public TScriptDBTemplateItem {
public:
    using TScriptDBTemplateItem::TScriptDBTemplateItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int GetCategory(TRegion iRegion) { return C().GetCategory(iRegion); }
    void SetCategory(TRegion iRegion, int iValue) { C().SetCategory(iRegion, iValue); }
    std::string GetTitle() { return C().GetTitle(); }
    void SetTitle(const std::string& iValue) { C().SetTitle(iValue); }
    std::string GetArtist() { return C().GetArtist(); }
    void SetArtist(const std::string& iValue) { C().SetArtist(iValue); }
    TPlaylistItemType GetItemType() { return C().GetItemType(); }
    void SetItemType(TPlaylistItemType iValue) { C().SetItemType(iValue); }
    TAutoFillMethod GetAutoFillMethod() { return C().GetAutoFill(); }
    void SetAutoFillMethod(TAutoFillMethod iValue) { C().SetAutoFill(iValue); }
    using T = TScriptRegionContainerDBTemplateItem;

private:
    IRegionContainerDBTemplateItem& C() const { return As<IRegionContainerDBTemplateItem>(); }
};

class TScriptDBTemplate : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int32_t GetID() { return D().GetID(); }
    void SetID(int32_t iValue) { D().SetID(iValue); }
    std::string GetName() { return D().GetName(); }
    void SetName(const std::string& iValue) { D().SetName(iValue); }
    std::string GetDescription() { return D().GetDescription(); }
    void SetDescription(const std::string& iValue) { D().SetDescription(iValue); }
    TNativeRef GetItem(int iIndex) { return ScriptObjectOf(D().GetItem(iIndex)); }
    using T = TScriptDBTemplate;

private:
    IDBTemplate& D() const { return As<IDBTemplate>(); }
};

// --- Import, export and the generate-playlists action ---------------------------------

class TScriptDBStorage : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptDBImporter : public TScriptDBStorage {
public:
    using TScriptDBStorage::TScriptDBStorage;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void ImportFile(const TNativeRef& iDatabase, const std::string& iFilename, const TNativeRef& iProgressIndicator);
};

class TScriptDBExporter : public TScriptDBStorage {
public:
    using TScriptDBStorage::TScriptDBStorage;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void ExportAll(const TNativeRef& iDatabase, const std::string& iFilename, const TNativeRef& iProgressIndicator);
    void ExportIDs(const TNativeRef& iDatabase, const std::vector<int32_t>& iIDs, const std::string& iFilename,
                   const TNativeRef& iProgressIndicator);
};

class TScriptDBPlaylistImporter : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef LoadPlaylists(const TNativeRef& iFilenames, const TNativeRef& iReferenceDatabase,
                             const TNativeRef& oWarnings, const TNativeRef& iProgressIndicator);
};

class TScriptDBGeneratePlaylistsAction : public TScriptAction {
public:
    using TScriptAction::TScriptAction;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetDatabaseID() { return As<IDatabaseAction>().GetDatabaseID(); }
    void SetDatabaseID(const std::string& iValue) { As<IDatabaseAction>().SetDatabaseID(iValue); }
    int32_t GetCategory() { return As<IDatabaseAction>().GetCategory(); }
    void SetCategory(int32_t iValue) { As<IDatabaseAction>().SetCategory(iValue); }
    int32_t GetHours() { return G().GetHours(); }
    void SetHours(int32_t iValue) { G().SetHours(iValue); }
    bool GetIncludeCurrent() { return G().GetIncludeCurrent(); }
    void SetIncludeCurrent(bool iValue) { G().SetIncludeCurrent(iValue); }
    bool GetOverwrite() { return G().GetOverwrite(); }
    void SetOverwrite(bool iValue) { G().SetOverwrite(iValue); }
    using T = TScriptDBGeneratePlaylistsAction;

private:
    IDBGeneratePlaylistsAction& G() const { return As<IDBGeneratePlaylistsAction>(); }
};

} // namespace korvandi
