#include "database/script_database_objects.h"

#include <algorithm>
#include <mutex>

#include "core/base/errors.h"
#include "core/base/interfaced_object.h"
#include "core/object/base_list.h"
#include "database/korvandi_db_lite.h"
#include "database/korvandi_db_pro.h"
#include "script_bindings/DBInterfaces.h"
#include "script_bindings/FakeIZInterface.h"
#include "script_bindings/KorvandiInterfaces.h"
#include "script_bindings/SQLInterface.h"
#include "script_bindings/ZDbcIntfs.h"

namespace korvandi {

namespace ki = bindings::KorvandiInterfaces;
namespace zi = bindings::ZDbcIntfs;
namespace di = bindings::DBInterfaces;

namespace {

// The driver manager and the drivers: the SQL layer keeps them as functions,
// scripts hold them as objects.
class TSQLDriverManagerObject final : public TInterfacedObject {};

class TSQLDriverObject final : public TInterfacedObject {
public:
    explicit TSQLDriverObject(TSQLDriverInfo iInfo) : Info(std::move(iInfo)) {}
    const TSQLDriverInfo Info;
};

template <class I> bool HasDBInterface(const TRef<IInterface>& iObject) {
    return dynamic_cast<I*>(iObject.Get()) != nullptr;
}

// The most derived adapter first; nil for objects of other adapters.
TNativeRef DatabaseObjectOf(const TRef<IInterface>& iObject) {
    IInterface* object = iObject.Get();
    if (HasDBInterface<IKorvandiDBLite>(iObject)) return TNativeRef(new TScriptKorvandiDBLite(iObject));
    if (HasDBInterface<IKorvandiDBPro>(iObject)) return TNativeRef(new TScriptKorvandiDBPro(iObject));
    if (HasDBInterface<IKorvandiDB>(iObject)) return TNativeRef(new TScriptKorvandiDB(iObject));
    if (HasDBInterface<ISQLDatabase>(iObject)) return TNativeRef(new TScriptSQLDatabase(iObject));
    if (HasDBInterface<IDatabaseTree>(iObject)) return TNativeRef(new TScriptBrowseTree(iObject));
    if (HasDBInterface<IDBTemplate>(iObject)) return TNativeRef(new TScriptDBTemplate(iObject));
    if (HasDBInterface<IDBImporter>(iObject)) return TNativeRef(new TScriptDBImporter(iObject));
    if (HasDBInterface<IDBExporter>(iObject)) return TNativeRef(new TScriptDBExporter(iObject));
    if (HasDBInterface<IDBPlaylistImporter>(iObject)) return TNativeRef(new TScriptDBPlaylistImporter(iObject));
    if (HasDBInterface<IDBGeneratePlaylistsAction>(iObject))
        return TNativeRef(new TScriptDBGeneratePlaylistsAction(iObject));
    if (HasDBInterface<ISpecificDBTemplateItem>(iObject))
        return TNativeRef(new TScriptSpecificDBTemplateItem(iObject));
    if (HasDBInterface<IRandomDBTemplateItem>(iObject)) return TNativeRef(new TScriptRandomDBTemplateItem(iObject));
    if (HasDBInterface<ICategoryContainerDBTemplateItem>(iObject))
        return TNativeRef(new TScriptCategoryContainerDBTemplateItem(iObject));
    if (HasDBInterface<ICategoryDBTemplateItem>(iObject))
        return TNativeRef(new TScriptCategoryDBTemplateItem(iObject));
    if (HasDBInterface<IRegionContainerDBTemplateItem>(iObject))
        return TNativeRef(new TScriptRegionContainerDBTemplateItem(iObject));
    if (HasDBInterface<IDBTemplateItem>(iObject)) return TNativeRef(new TScriptDBTemplateItem(iObject));
    if (HasDBInterface<ISQLConnection>(iObject)) return TNativeRef(new TScriptZConnection(iObject));
    if (HasDBInterface<ISQLPreparedStatement>(iObject)) return TNativeRef(new TScriptZPreparedStatement(iObject));
    if (HasDBInterface<ISQLStatement>(iObject)) return TNativeRef(new TScriptZStatement(iObject));
    if (HasDBInterface<ISQLResultSet>(iObject)) return TNativeRef(new TScriptZResultSet(iObject));
    if (dynamic_cast<TSQLDriverManagerObject*>(object)) return TNativeRef(new TScriptZDriverManager(iObject));
    if (dynamic_cast<TSQLDriverObject*>(object)) return TNativeRef(new TScriptZDriver(iObject));
    return {};
}

const TSQLDriverInfo& DriverInfoOf(const TRef<IInterface>& iObject) {
    auto* driver = dynamic_cast<TSQLDriverObject*>(iObject.Get());
    if (!driver) ThrowNotSupported();
    return driver->Info;
}

// The protocol of a URL "zdbc:<protocol>:<rest>".
std::string ProtocolOf(const std::string& iURL) {
    constexpr std::string_view kPrefix = "zdbc:";
    if (!iURL.starts_with(kPrefix)) return {};
    const size_t end = iURL.find(':', kPrefix.size());
    return end == std::string::npos ? std::string() : iURL.substr(kPrefix.size(), end - kPrefix.size());
}

template <class I> TRef<I> RequiredOf(const TNativeRef& iValue) {
    TRef<I> native = NativeOf<I>(iValue);
    if (!native) ThrowNotSupported();
    return native;
}

} // namespace

void RegisterDatabaseScriptObjects() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterScriptAdapterMaker(&DatabaseObjectOf); });
}

TRef<IInterface> SQLDriverManager() {
    static const TRef<IInterface> kManager = MakeRef<TSQLDriverManagerObject>();
    return kManager;
}

// --- The browse tree --------------------------------------------------------------------

const TScriptMethodTable* TScriptBrowseTree::FindInterface(const std::string& iGuid) const {
    if (iGuid == ki::IDatabaseTreeGuid) return &ki::IDatabaseTreeTable<TScriptBrowseTree>();
    return TScriptCoreObject::FindInterface(iGuid);
}

void TScriptBrowseTree::AddNode(uint32_t iParent, const TNativeRef& iDatabase, TDatabaseTreeNodeType iNodeType,
                                  const std::string& iCaption, bool iExpectChildren, double iDuration,
                                  const std::string& iData) {
    As<IDatabaseTree>().AddNode(iParent, NativeOf<IDatabase>(iDatabase), iNodeType, iCaption, iExpectChildren,
                                iDuration, iData);
}

TScriptDatabaseNodeData TScriptBrowseTree::GetDataOfNode(uint32_t iNode) {
    const TDatabaseNodeData data = As<IDatabaseTree>().GetDataOfNode(iNode);
    TScriptDatabaseNodeData result;
    result.Database = ScriptObjectOf(data.Database);
    result.NodeType = data.NodeType;
    result.Caption = data.Caption;
    result.Duration = data.Duration;
    result.ExpectChildren = data.ExpectChildren;
    result.Data = data.Data;
    return result;
}

// --- The SQL layer ----------------------------------------------------------------------

const TScriptMethodTable* TScriptZObject::FindInterface(const std::string& iGuid) const {
    if (iGuid == bindings::FakeIZInterface::IZInterfaceGuid)
        return &bindings::FakeIZInterface::IZInterfaceTable<TScriptZObject>();
    return TScriptCoreObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptZResultSet::FindInterface(const std::string& iGuid) const {
    if (iGuid == zi::IZResultSetGuid) return &zi::IZResultSetTable<TScriptZResultSet, ISQLResultSet>();
    return TScriptZObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptZPreparedStatement::FindInterface(const std::string& iGuid) const {
    if (iGuid == zi::IZPreparedStatementGuid) return &zi::IZPreparedStatementTable<TScriptZPreparedStatement, ISQLPreparedStatement>();
    return TScriptZObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptZStatement::FindInterface(const std::string& iGuid) const {
    if (iGuid == zi::IZStatementGuid) return &zi::IZStatementTable<TScriptZStatement, ISQLStatement>();
    return TScriptZObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptZConnection::FindInterface(const std::string& iGuid) const {
    if (iGuid == zi::IZConnectionGuid) return &zi::IZConnectionTable<TScriptZConnection, ISQLConnection>();
    return TScriptZObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptZDriver::FindInterface(const std::string& iGuid) const {
    if (iGuid == zi::IZDriverGuid) return &zi::IZDriverTable<TScriptZDriver>();
    return TScriptZObject::FindInterface(iGuid);
}

std::string TScriptZDriver::GetName() {
    return DriverInfoOf(fObject).Name;
}

std::vector<std::string> TScriptZDriver::GetSupportedProtocols() {
    return DriverInfoOf(fObject).Protocols;
}

bool TScriptZDriver::AcceptsURL(const std::string& iURL) {
    const std::vector<std::string>& protocols = DriverInfoOf(fObject).Protocols;
    return std::find(protocols.begin(), protocols.end(), ProtocolOf(iURL)) != protocols.end();
}

TNativeRef TScriptZDriver::Connect(const std::string& iURL, const std::string& iUser, const std::string& iPassword) {
    if (!AcceptsURL(iURL))
        throw ESQLError("The driver " + DriverInfoOf(fObject).Name + " does not serve the URL " + iURL);
    return ScriptObjectOf(SQLConnect(iURL, iUser, iPassword));
}

const TScriptMethodTable* TScriptZDriverManager::FindInterface(const std::string& iGuid) const {
    if (iGuid == zi::IZDriverManagerGuid) return &zi::IZDriverManagerTable<TScriptZDriverManager>();
    return TScriptZObject::FindInterface(iGuid);
}

TNativeRef TScriptZDriverManager::GetConnection(const std::string& iURL) {
    return ScriptObjectOf(SQLConnect(iURL));
}

TNativeRef TScriptZDriverManager::GetConnectionWithLogin(const std::string& iURL, const std::string& iUser,
                                                         const std::string& iPassword) {
    return ScriptObjectOf(SQLConnect(iURL, iUser, iPassword));
}

int TScriptZDriverManager::GetDriverCount() {
    return static_cast<int>(SQLDrivers().size());
}

TNativeRef TScriptZDriverManager::GetDriver(int iIndex) {
    std::vector<TSQLDriverInfo> drivers = SQLDrivers();
    if (iIndex < 0 || iIndex >= static_cast<int>(drivers.size())) RaiseListIndexError(iIndex);
    return ScriptObjectOf(
        TRef<IInterface>(MakeRef<TSQLDriverObject>(std::move(drivers[static_cast<size_t>(iIndex)]))));
}

// --- The music database -----------------------------------------------------------------

const TScriptMethodTable* TScriptSQLDatabase::FindInterface(const std::string& iGuid) const {
    if (iGuid == bindings::SQLInterface::ISQLDatabaseGuid)
        return &bindings::SQLInterface::ISQLDatabaseTable<TScriptSQLDatabase, ISQLDatabase>();
    return TScriptDatabaseObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptKorvandiDB::FindInterface(const std::string& iGuid) const {
    if (iGuid == di::IKorvandiDBGuid) return &di::IKorvandiDBTable<TScriptKorvandiDB, IKorvandiDB>();
    return TScriptSQLDatabase::FindInterface(iGuid);
}

int TScriptKorvandiDB::ExecuteInsertStatement(const TNativeRef& iStatement) {
    return K().ExecuteInsertStatement(RequiredOf<ISQLPreparedStatement>(iStatement));
}

void TScriptKorvandiDB::SavePlaylistItemEx(const TNativeRef& iItem, TDBSaveOptions iOptions, int iDefaultFolder) {
    K().SavePlaylistItemEx(RequiredOf<IPlaylistItem>(iItem), iOptions, iDefaultFolder);
}

void TScriptKorvandiDB::DeleteItem(const TNativeRef& iItem) {
    K().DeleteItem(RequiredOf<IPlaylistItem>(iItem));
}

void TScriptKorvandiDB::DeleteItemsByID(const std::vector<int32_t>& iIDs, TNativeRef& oFilenames) {
    TRef<IStrings> filenames = NativeOf<IStrings>(oFilenames);
    K().DeleteItemsByID(std::vector<int>(iIDs.begin(), iIDs.end()), filenames);
    oFilenames = ScriptObjectOf(filenames);
}

void TScriptKorvandiDB::SavePlaylist(TDateTime iSlot, int iCategory, const TNativeRef& iPlaylist) {
    K().SavePlaylist(iSlot, iCategory, RequiredOf<IPlaylist>(iPlaylist));
}

int TScriptKorvandiDB::SaveTemplate(int iID, const TNativeRef& iTemplate) {
    return K().SaveTemplate(iID, RequiredOf<IDBTemplate>(iTemplate));
}

const TScriptMethodTable* TScriptKorvandiDBLite::FindInterface(const std::string& iGuid) const {
    if (iGuid == di::IKorvandiDBLiteGuid) return &di::IKorvandiDBLiteTable<TScriptKorvandiDBLite, IKorvandiDBLite>();
    return TScriptKorvandiDB::FindInterface(iGuid);
}

std::string TScriptKorvandiDBLite::GetFilename() { return As<IKorvandiDBLite>().GetFilename(); }
void TScriptKorvandiDBLite::SetFilename(const std::string& iValue) { As<IKorvandiDBLite>().SetFilename(iValue); }
std::string TScriptKorvandiDBLite::GetSynchronousMode() { return As<IKorvandiDBLite>().GetSynchronousMode(); }
void TScriptKorvandiDBLite::SetSynchronousMode(const std::string& iValue) {
    As<IKorvandiDBLite>().SetSynchronousMode(iValue);
}

const TScriptMethodTable* TScriptKorvandiDBPro::FindInterface(const std::string& iGuid) const {
    if (iGuid == di::IKorvandiDBProGuid) return &di::IKorvandiDBProTable<TScriptKorvandiDBPro, IKorvandiDBPro>();
    if (iGuid == di::IKorvandiDBProPGGuid && HasDBInterface<IKorvandiDBProPG>(fObject))
        return &di::IKorvandiDBProPGTable<TScriptKorvandiDBPro, IKorvandiDBProPG>();
    if (iGuid == di::IKorvandiDBProMSSQLGuid && HasDBInterface<IKorvandiDBProMSSQL>(fObject))
        return &di::IKorvandiDBProMSSQLTable<TScriptKorvandiDBPro, IKorvandiDBProMSSQL>();
    return TScriptKorvandiDB::FindInterface(iGuid);
}

std::string TScriptKorvandiDBPro::GetHost() { return As<IKorvandiDBPro>().GetHost(); }
void TScriptKorvandiDBPro::SetHost(const std::string& iValue) { As<IKorvandiDBPro>().SetHost(iValue); }
std::string TScriptKorvandiDBPro::GetDatabase() { return As<IKorvandiDBPro>().GetDatabase(); }
void TScriptKorvandiDBPro::SetDatabase(const std::string& iValue) { As<IKorvandiDBPro>().SetDatabase(iValue); }
std::string TScriptKorvandiDBPro::GetUser() { return As<IKorvandiDBPro>().GetUser(); }
void TScriptKorvandiDBPro::SetUser(const std::string& iValue) { As<IKorvandiDBPro>().SetUser(iValue); }
std::string TScriptKorvandiDBPro::GetPassword() { return As<IKorvandiDBPro>().GetPassword(); }
void TScriptKorvandiDBPro::SetPassword(const std::string& iValue) { As<IKorvandiDBPro>().SetPassword(iValue); }
bool TScriptKorvandiDBPro::GetManagementLogin() { return As<IKorvandiDBPro>().GetManagementLogin(); }
void TScriptKorvandiDBPro::SetManagementLogin(bool iValue) { As<IKorvandiDBPro>().SetManagementLogin(iValue); }
int TScriptKorvandiDBPro::GetPlaylistCacheHours() { return As<IKorvandiDBPro>().GetPlaylistCacheHours(); }
void TScriptKorvandiDBPro::SetPlaylistCacheHours(int iValue) { As<IKorvandiDBPro>().SetPlaylistCacheHours(iValue); }
int TScriptKorvandiDBPro::GetPlaylistCacheInterval() { return As<IKorvandiDBPro>().GetPlaylistCacheInterval(); }
void TScriptKorvandiDBPro::SetPlaylistCacheInterval(int iValue) {
    As<IKorvandiDBPro>().SetPlaylistCacheInterval(iValue);
}
void TScriptKorvandiDBPro::ConnectWithLogin(const std::string& iUser, const std::string& iPassword) {
    As<IKorvandiDBPro>().ConnectWithLogin(iUser, iPassword);
}
std::string TScriptKorvandiDBPro::GetOverrideLocation(int iIndex) {
    return As<IKorvandiDBPro>().GetOverrideLocation(iIndex);
}
void TScriptKorvandiDBPro::SetOverrideLocation(int iIndex, const std::string& iValue) {
    As<IKorvandiDBPro>().SetOverrideLocation(iIndex, iValue);
}
void TScriptKorvandiDBPro::FlushOverrideLocations() { As<IKorvandiDBPro>().FlushOverrideLocations(); }
std::string TScriptKorvandiDBPro::GetProtocol() { return As<IKorvandiDBProPG>().GetProtocol(); }
void TScriptKorvandiDBPro::SetProtocol(const std::string& iValue) { As<IKorvandiDBProPG>().SetProtocol(iValue); }

// --- Hour templates ---------------------------------------------------------------------

const TScriptMethodTable* TScriptDBTemplateItem::FindInterface(const std::string& iGuid) const {
    if (iGuid == di::IDBTemplateItemGuid) return &di::IDBTemplateItemTable<TScriptDBTemplateItem, IDBTemplateItem>();
    return TScriptPersistentListItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptSpecificDBTemplateItem::FindInterface(const std::string& iGuid) const {
    if (iGuid == di::ISpecificDBTemplateItemGuid)
        return &di::ISpecificDBTemplateItemTable<TScriptSpecificDBTemplateItem, ISpecificDBTemplateItem>();
    return TScriptDBTemplateItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptRandomDBTemplateItem::FindInterface(const std::string& iGuid) const {
    if (iGuid == di::IRandomDBTemplateItemGuid) return &di::IRandomDBTemplateItemTable<TScriptRandomDBTemplateItem, IRandomDBTemplateItem>();
    return TScriptDBTemplateItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptCategoryDBTemplateItem::FindInterface(const std::string& iGuid) const {
    using T = TScriptCategoryDBTemplateItem;
    if (iGuid == di::ICategoryDBTemplateItemGuid) return &di::ICategoryDBTemplateItemTable<T, ICategoryDBTemplateItem>();
    if (iGuid == di::INextFromCategoryDBTemplateItemGuid && HasDBInterface<INextFromCategoryDBTemplateItem>(fObject))
        return &di::INextFromCategoryDBTemplateItemTable<T, INextFromCategoryDBTemplateItem>();
    if (iGuid == di::IAllFromCategoryDBTemplateItemGuid && HasDBInterface<IAllFromCategoryDBTemplateItem>(fObject))
        return &di::IAllFromCategoryDBTemplateItemTable<T, IAllFromCategoryDBTemplateItem>();
    return TScriptDBTemplateItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptCategoryContainerDBTemplateItem::FindInterface(const std::string& iGuid) const {
    if (iGuid == di::ICategoryContainerDBTemplateItemGuid)
        return &di::ICategoryContainerDBTemplateItemTable<TScriptCategoryContainerDBTemplateItem, ICategoryContainerDBTemplateItem>();
    return TScriptCategoryDBTemplateItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptRegionContainerDBTemplateItem::FindInterface(const std::string& iGuid) const {
    if (iGuid == di::IRegionContainerDBTemplateItemGuid)
        return &di::IRegionContainerDBTemplateItemTable<TScriptRegionContainerDBTemplateItem, IRegionContainerDBTemplateItem>();
    return TScriptDBTemplateItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptDBTemplate::FindInterface(const std::string& iGuid) const {
    if (iGuid == di::IDBTemplateGuid) return &di::IDBTemplateTable<TScriptDBTemplate, IDBTemplate>();
    return TScriptPersistentList::FindInterface(iGuid);
}

// --- Import, export and the generate-playlists action ------------------------------------

const TScriptMethodTable* TScriptDBStorage::FindInterface(const std::string& iGuid) const {
    if (iGuid == di::IDBStorageGuid) return &di::IDBStorageTable<TScriptDBStorage>();
    return TScriptCoreObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptDBImporter::FindInterface(const std::string& iGuid) const {
    if (iGuid == di::IDBImporterGuid) return &di::IDBImporterTable<TScriptDBImporter>();
    return TScriptDBStorage::FindInterface(iGuid);
}

void TScriptDBImporter::ImportFile(const TNativeRef& iDatabase, const std::string& iFilename,
                                   const TNativeRef& iProgressIndicator) {
    As<IDBImporter>().ImportFile(RequiredOf<IKorvandiDB>(iDatabase), iFilename,
                                 NativeOf<IProgressIndicator>(iProgressIndicator));
}

const TScriptMethodTable* TScriptDBExporter::FindInterface(const std::string& iGuid) const {
    if (iGuid == di::IDBExporterGuid) return &di::IDBExporterTable<TScriptDBExporter>();
    return TScriptDBStorage::FindInterface(iGuid);
}

void TScriptDBExporter::ExportAll(const TNativeRef& iDatabase, const std::string& iFilename,
                                  const TNativeRef& iProgressIndicator) {
    As<IDBExporter>().ExportAll(RequiredOf<IKorvandiDB>(iDatabase), iFilename,
                                NativeOf<IProgressIndicator>(iProgressIndicator));
}

void TScriptDBExporter::ExportIDs(const TNativeRef& iDatabase, const std::vector<int32_t>& iIDs,
                                  const std::string& iFilename, const TNativeRef& iProgressIndicator) {
    As<IDBExporter>().ExportIDs(RequiredOf<IKorvandiDB>(iDatabase), std::vector<int>(iIDs.begin(), iIDs.end()),
                                iFilename, NativeOf<IProgressIndicator>(iProgressIndicator));
}

const TScriptMethodTable* TScriptDBPlaylistImporter::FindInterface(const std::string& iGuid) const {
    if (iGuid == di::IDBPlaylistImporterGuid) return &di::IDBPlaylistImporterTable<TScriptDBPlaylistImporter>();
    return TScriptCoreObject::FindInterface(iGuid);
}

TNativeRef TScriptDBPlaylistImporter::LoadPlaylists(const TNativeRef& iFilenames, const TNativeRef& iReferenceDatabase,
                                                    const TNativeRef& oWarnings, const TNativeRef& iProgressIndicator) {
    const std::vector<TRef<IPlaylist>> playlists = As<IDBPlaylistImporter>().LoadPlaylists(
        RequiredOf<IStrings>(iFilenames), RequiredOf<IKorvandiDB>(iReferenceDatabase), NativeOf<IStrings>(oWarnings),
        NativeOf<IProgressIndicator>(iProgressIndicator));
    return InterfaceListOf(std::vector<TRef<IInterface>>(playlists.begin(), playlists.end()));
}

const TScriptMethodTable* TScriptDBGeneratePlaylistsAction::FindInterface(const std::string& iGuid) const {
    using T = TScriptDBGeneratePlaylistsAction;
    if (iGuid == di::IDBGeneratePlaylistsActionGuid) return &di::IDBGeneratePlaylistsActionTable<T, IDBGeneratePlaylistsAction>();
    if (iGuid == di::IDBActionGuid) return &di::IDBActionTable<T, IDBAction>();
    if (iGuid == ki::IDatabaseActionGuid) return &ki::IDatabaseActionTable<T, IDatabaseAction>();
    return TScriptAction::FindInterface(iGuid);
}

} // namespace korvandi
