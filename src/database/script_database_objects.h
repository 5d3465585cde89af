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
    using T = TScriptZResultSet;

private:
    ISQLResultSet& R() const { return As<ISQLResultSet>(); }
};

class TScriptZPreparedStatement : public TScriptZObject {
public:
    using TScriptZObject::TScriptZObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptZPreparedStatement;

private:
    ISQLPreparedStatement& S() const { return As<ISQLPreparedStatement>(); }
};

class TScriptZStatement : public TScriptZObject {
public:
    using TScriptZObject::TScriptZObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptZStatement;

private:
    ISQLStatement& S() const { return As<ISQLStatement>(); }
};

class TScriptZConnection : public TScriptZObject {
public:
    using TScriptZObject::TScriptZObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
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
};

class TScriptKorvandiDB : public TScriptSQLDatabase {
public:
    using TScriptSQLDatabase::TScriptSQLDatabase;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int ExecuteInsertStatement(const TNativeRef& iStatement);
    void SavePlaylistItemEx(const TNativeRef& iItem, TDBSaveOptions iOptions, int iDefaultFolder);
    void DeleteItem(const TNativeRef& iItem);
    void DeleteItemsByID(const std::vector<int32_t>& iIDs, TNativeRef& oFilenames);
    TNativeRef GetPlaylistEx(TDateTime iSlot, int iStation, int iCategory) {
        return ScriptObjectOf(K().GetPlaylistEx(iSlot, static_cast<uint32_t>(iStation), iCategory));
    }
    void SavePlaylist(TDateTime iSlot, int iCategory, const TNativeRef& iPlaylist);
    int SaveTemplate(int iID, const TNativeRef& iTemplate);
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
    using T = TScriptDBTemplateItem;

private:
    IDBTemplateItem& I() const { return As<IDBTemplateItem>(); }
};

class TScriptSpecificDBTemplateItem : public TScriptDBTemplateItem {
public:
    using TScriptDBTemplateItem::TScriptDBTemplateItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptRandomDBTemplateItem : public TScriptDBTemplateItem {
public:
    using TScriptDBTemplateItem::TScriptDBTemplateItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptRandomDBTemplateItem;

private:
    IRandomDBTemplateItem& R() const { return As<IRandomDBTemplateItem>(); }
};

// Also the slots from a category that add nothing (next from, all from).
class TScriptCategoryDBTemplateItem : public TScriptDBTemplateItem {
public:
    using TScriptDBTemplateItem::TScriptDBTemplateItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptCategoryDBTemplateItem;
};

class TScriptCategoryContainerDBTemplateItem : public TScriptCategoryDBTemplateItem {
public:
    using TScriptCategoryDBTemplateItem::TScriptCategoryDBTemplateItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptCategoryContainerDBTemplateItem;

private:
    ICategoryContainerDBTemplateItem& C() const { return As<ICategoryContainerDBTemplateItem>(); }
};

class TScriptRegionContainerDBTemplateItem : public TScriptDBTemplateItem {
public:
    using TScriptDBTemplateItem::TScriptDBTemplateItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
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
    using T = TScriptDBGeneratePlaylistsAction;

private:
    IDBGeneratePlaylistsAction& G() const { return As<IDBGeneratePlaylistsAction>(); }
};

} // namespace korvandi
