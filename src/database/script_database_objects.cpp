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
namespace fi = bindings::FakeIZInterface;
namespace si = bindings::SQLInterface;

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

// Every object of the SQL layer answers IZInterface, which adds no methods.
using TZInterface = TScriptAnswer<void, &fi::IZInterfaceFind<TScriptCoreObject>>;
// An object of the SQL layer: the declared interface that Find answers, and IZInterface.
template <const TScriptMethodTable* (*Find)(const std::string&)>
TNativeRef SQLObjectOf(const TRef<IInterface>& iObject) {
    return ScriptAdapterOf<TScriptCoreObject, TScriptAnswer<void, Find>, TZInterface>(iObject);
}
// The music database's adapter T, with ISQLDatabase and the declared interface of its form.
template <class T, class... Answers>
TNativeRef MusicDatabaseOf(const TRef<IInterface>& iObject) {
    return ScriptAdapterOf<T, Answers..., KORVANDI_SCRIPT_ANSWER(si, ISQLDatabase, T)>(iObject);
}
// An hour template item, with the slots from a category that add nothing (next from, all from).
template <class... Answers>
TNativeRef TemplateItemOf(const TRef<IInterface>& iObject) {
    using T = TScriptPersistentListItem;
    return ScriptAdapterOf<T, Answers..., KORVANDI_SCRIPT_ANSWER(di, INextFromCategoryDBTemplateItem, T),
                           KORVANDI_SCRIPT_ANSWER(di, IAllFromCategoryDBTemplateItem, T)>(iObject);
}

// The most derived adapter first; nil for objects of other adapters.
TNativeRef DatabaseObjectOf(const TRef<IInterface>& iObject) {
    using TItem = TScriptPersistentListItem;
    IInterface* object = iObject.Get();
    if (HasDBInterface<IKorvandiDBLite>(iObject))
        return MusicDatabaseOf<TScriptKorvandiDB, KORVANDI_SCRIPT_ANSWER(di, IKorvandiDBLite, TScriptKorvandiDB)>(iObject);
    if (HasDBInterface<IKorvandiDBPro>(iObject))
        return MusicDatabaseOf<TScriptKorvandiDB, KORVANDI_SCRIPT_ANSWER(di, IKorvandiDBPro, TScriptKorvandiDB),
                               KORVANDI_SCRIPT_ANSWER(di, IKorvandiDBProPG, TScriptKorvandiDB),
                               KORVANDI_SCRIPT_ANSWER(di, IKorvandiDBProMSSQL, TScriptKorvandiDB)>(iObject);
    if (HasDBInterface<IKorvandiDB>(iObject))
        return MusicDatabaseOf<TScriptKorvandiDB, KORVANDI_SCRIPT_ANSWER(di, IKorvandiDB, TScriptKorvandiDB)>(iObject);
    if (HasDBInterface<ISQLDatabase>(iObject)) return MusicDatabaseOf<TScriptDatabaseObject>(iObject);
    if (HasDBInterface<IDatabaseTree>(iObject))
        return ScriptAdapterOf<TScriptCoreObject, KORVANDI_SCRIPT_ANSWER(ki, IDatabaseTree, TScriptCoreObject)>(iObject);
    if (HasDBInterface<IDBTemplate>(iObject))
        return ScriptAdapterOf<TScriptPersistentList, KORVANDI_SCRIPT_ANSWER(di, IDBTemplate, TScriptPersistentList)>(iObject);
    if (HasDBInterface<IDBImporter>(iObject))
        return ScriptAdapterOf<TScriptDBImporter, TScriptAnswer<void, &di::IDBImporterFind<TScriptDBImporter>>>(iObject);
    if (HasDBInterface<IDBExporter>(iObject))
        return ScriptAdapterOf<TScriptDBExporter, TScriptAnswer<void, &di::IDBExporterFind<TScriptDBExporter>>>(iObject);
    if (HasDBInterface<IDBPlaylistImporter>(iObject))
        return ScriptAdapterOf<TScriptDBPlaylistImporter, TScriptAnswer<void, &di::IDBPlaylistImporterFind<TScriptDBPlaylistImporter>>>(iObject);
    if (HasDBInterface<IDBGeneratePlaylistsAction>(iObject))
        return ScriptAdapterOf<TItem, KORVANDI_SCRIPT_ANSWER(di, IDBGeneratePlaylistsAction, TItem),
                               KORVANDI_SCRIPT_ANSWER(ki, IDatabaseAction, TItem)>(iObject);
    if (HasDBInterface<ISpecificDBTemplateItem>(iObject))
        return ScriptAdapterOf<TItem, KORVANDI_SCRIPT_ANSWER(di, ISpecificDBTemplateItem, TItem)>(iObject);
    if (HasDBInterface<IRandomDBTemplateItem>(iObject))
        return ScriptAdapterOf<TItem, KORVANDI_SCRIPT_ANSWER(di, IRandomDBTemplateItem, TItem)>(iObject);
    if (HasDBInterface<ICategoryContainerDBTemplateItem>(iObject))
        return TemplateItemOf<KORVANDI_SCRIPT_ANSWER(di, ICategoryContainerDBTemplateItem, TItem)>(iObject);
    if (HasDBInterface<ICategoryDBTemplateItem>(iObject))
        return TemplateItemOf<KORVANDI_SCRIPT_ANSWER(di, ICategoryDBTemplateItem, TItem)>(iObject);
    if (HasDBInterface<IRegionContainerDBTemplateItem>(iObject))
        return ScriptAdapterOf<TScriptRegionContainerDBTemplateItem,
                               KORVANDI_SCRIPT_ANSWER(di, IRegionContainerDBTemplateItem, TScriptRegionContainerDBTemplateItem)>(iObject);
    if (HasDBInterface<IDBTemplateItem>(iObject))
        return ScriptAdapterOf<TItem, KORVANDI_SCRIPT_ANSWER(di, IDBTemplateItem, TItem)>(iObject);
    if (HasDBInterface<ISQLConnection>(iObject)) return SQLObjectOf<&zi::IZConnectionFind<TScriptCoreObject, ISQLConnection>>(iObject);
    if (HasDBInterface<ISQLPreparedStatement>(iObject))
        return SQLObjectOf<&zi::IZPreparedStatementFind<TScriptCoreObject, ISQLPreparedStatement>>(iObject);
    if (HasDBInterface<ISQLStatement>(iObject)) return SQLObjectOf<&zi::IZStatementFind<TScriptCoreObject, ISQLStatement>>(iObject);
    if (HasDBInterface<ISQLResultSet>(iObject)) return SQLObjectOf<&zi::IZResultSetFind<TScriptCoreObject, ISQLResultSet>>(iObject);
    if (dynamic_cast<TSQLDriverManagerObject*>(object))
        return ScriptAdapterOf<TScriptZDriverManager, TScriptAnswer<void, &zi::IZDriverManagerFind<TScriptZDriverManager>>, TZInterface>(iObject);
    if (dynamic_cast<TSQLDriverObject*>(object))
        return ScriptAdapterOf<TScriptZDriver, TScriptAnswer<void, &zi::IZDriverFind<TScriptZDriver>>, TZInterface>(iObject);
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

// --- The SQL layer ----------------------------------------------------------------------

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

int TScriptKorvandiDB::ExecuteInsertStatement(const TNativeRef& iStatement) {
    return K().ExecuteInsertStatement(RequiredOf<ISQLPreparedStatement>(iStatement));
}

void TScriptKorvandiDB::SavePlaylistItemEx(const TNativeRef& iItem, TDBSaveOptions iOptions, int iDefaultFolder) {
    K().SavePlaylistItemEx(RequiredOf<IPlaylistItem>(iItem), iOptions, iDefaultFolder);
}

void TScriptKorvandiDB::DeleteItem(const TNativeRef& iItem) {
    K().DeleteItem(RequiredOf<IPlaylistItem>(iItem));
}

void TScriptKorvandiDB::SavePlaylist(TDateTime iSlot, int iCategory, const TNativeRef& iPlaylist) {
    K().SavePlaylist(iSlot, iCategory, RequiredOf<IPlaylist>(iPlaylist));
}

int TScriptKorvandiDB::SaveTemplate(int iID, const TNativeRef& iTemplate) {
    return K().SaveTemplate(iID, RequiredOf<IDBTemplate>(iTemplate));
}

// --- Import and export -------------------------------------------------------------------

void TScriptDBImporter::ImportFile(const TNativeRef& iDatabase, const std::string& iFilename,
                                   const TNativeRef& iProgressIndicator) {
    As<IDBImporter>().ImportFile(RequiredOf<IKorvandiDB>(iDatabase), iFilename,
                                 NativeOf<IProgressIndicator>(iProgressIndicator));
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

TNativeRef TScriptDBPlaylistImporter::LoadPlaylists(const TNativeRef& iFilenames, const TNativeRef& iReferenceDatabase,
                                                    const TNativeRef& oWarnings, const TNativeRef& iProgressIndicator) {
    const std::vector<TRef<IPlaylist>> playlists = As<IDBPlaylistImporter>().LoadPlaylists(
        RequiredOf<IStrings>(iFilenames), RequiredOf<IKorvandiDB>(iReferenceDatabase), NativeOf<IStrings>(oWarnings),
        NativeOf<IProgressIndicator>(iProgressIndicator));
    return InterfaceListOf(std::vector<TRef<IInterface>>(playlists.begin(), playlists.end()));
}

} // namespace korvandi
