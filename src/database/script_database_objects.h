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

// The adapters with logic of their own; the maker (script_database_objects.cpp)
// hands each native object to scripts as the adapter it needs, answering the
// declared interfaces its native object has (TScriptAnswering).

// --- The SQL layer ------------------------------------------------------------------

// The SQL layer keeps its drivers as descriptions: the adapter gives the
// declared driver's methods.
class TScriptZDriver : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    std::string GetName();
    std::vector<std::string> GetSupportedProtocols();
    bool AcceptsURL(const std::string& iURL);
    TNativeRef Connect(const std::string& iURL, const std::string& iUser, const std::string& iPassword);
};

class TScriptZDriverManager : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    TNativeRef GetConnection(const std::string& iURL);
    TNativeRef GetConnectionWithLogin(const std::string& iURL, const std::string& iUser, const std::string& iPassword);
    int GetDriverCount();
    TNativeRef GetDriver(int iIndex);
};

// --- The music database -------------------------------------------------------------

// Also the adapter of its local and network forms, whose methods go to the native interfaces.
class TScriptKorvandiDB : public TScriptDatabaseObject {
public:
    using TScriptDatabaseObject::TScriptDatabaseObject;
    int ExecuteInsertStatement(const TNativeRef& iStatement);
    void SavePlaylistItemEx(const TNativeRef& iItem, TDBSaveOptions iOptions, int iDefaultFolder);
    void DeleteItem(const TNativeRef& iItem);
    void SavePlaylist(TDateTime iSlot, int iCategory, const TNativeRef& iPlaylist);
    int SaveTemplate(int iID, const TNativeRef& iTemplate);

private:
    IKorvandiDB& K() const { return As<IKorvandiDB>(); }
};

// --- Hour templates -----------------------------------------------------------------

// The declaration names the auto-fill method what the native item calls its auto-fill.
class TScriptRegionContainerDBTemplateItem : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    TAutoFillMethod GetAutoFillMethod() { return C().GetAutoFill(); }
    void SetAutoFillMethod(TAutoFillMethod iValue) { C().SetAutoFill(iValue); }

private:
    IRegionContainerDBTemplateItem& C() const { return As<IRegionContainerDBTemplateItem>(); }
};

// --- Import and export ----------------------------------------------------------------

class TScriptDBImporter : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    void ImportFile(const TNativeRef& iDatabase, const std::string& iFilename, const TNativeRef& iProgressIndicator);
};

class TScriptDBExporter : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    void ExportAll(const TNativeRef& iDatabase, const std::string& iFilename, const TNativeRef& iProgressIndicator);
    void ExportIDs(const TNativeRef& iDatabase, const std::vector<int32_t>& iIDs, const std::string& iFilename,
                   const TNativeRef& iProgressIndicator);
};

class TScriptDBPlaylistImporter : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    TNativeRef LoadPlaylists(const TNativeRef& iFilenames, const TNativeRef& iReferenceDatabase,
                             const TNativeRef& oWarnings, const TNativeRef& iProgressIndicator);
};

} // namespace korvandi
