/*
 * Hands native database objects to scripts as adapters and carries the scripts' calls back to
 * native interfaces. DatabaseObjectOf picks the adapter for an object, and
 * RegisterDatabaseScriptObjects enters it with the script host. In the other direction the adapter
 * methods unwrap script references with RequiredOf or NativeOf, make the native call and wrap a
 * returned object again. The SQL layer's functions SQLDrivers and SQLConnect get two small object
 * classes here, so that the manager and the drivers can be passed around like other objects.
 */
#include "database/script_database_objects.h"

#include <algorithm>
#include <mutex>

#include "core/base/errors.h"
#include "core/base/interfaced_object.h"
#include "core/object/base_list.h"
#include "database/korvandi_db_lite.h"
#include "database/korvandi_db_pro.h"
#include "script/host/script_answer_lists.h"
#include "script_bindings/DBInterfaces.h"
#include "script_bindings/DBInterfacesAnswers.h"
#include "script_bindings/FakeIZInterface.h"
#include "script_bindings/KorvandiInterfaces.h"
#include "script_bindings/KorvandiInterfacesAnswers.h"
#include "script_bindings/SQLInterface.h"
#include "script_bindings/SQLInterfaceAnswers.h"
#include "script_bindings/ZDbcIntfs.h"
#include "script_bindings/ZDbcIntfsAnswers.h"

namespace korvandi {

namespace zi = bindings::ZDbcIntfs;
namespace fi = bindings::FakeIZInterface;

namespace {

// The driver manager and the drivers: the SQL layer keeps them as functions,
// scripts hold them as objects.
class TSQLDriverManagerObject final : public TInterfacedObject {};

class TSQLDriverObject final : public TInterfacedObject {
public:
    // Holds its own copy of the description and never changes it, so references into Info stay
    // valid as long as the driver object lives.
    explicit TSQLDriverObject(TSQLDriverInfo iInfo) : Info(std::move(iInfo)) {}
    const TSQLDriverInfo Info;
};

// Every object of the SQL layer answers IZInterface, which adds no methods.
using TZInterface = TScriptAnswer<void, &fi::IZInterfaceFind<TScriptCoreObject>>;
// The objects of the SQL layer (ZDbcIntfs.map): the core's adapter, with IZInterface.
using TScriptSQLObject = TScriptCoreObject;

// The adapter of the first declared interface the object has, derived before
// base, answering every interface of that adapter the object has (generated
// from the declarations and their maps); nil for objects of other adapters.
// The music databases (DBInterfaces.pas) go before the SQL databases they
// are, and the SQL layer's driver manager and drivers, objects of this file,
// last.
TNativeRef DatabaseObjectOf(const TRef<IInterface>& iObject) {
    KORVANDI_DBINTERFACES_ADAPTERS(KORVANDI_SCRIPT_ADAPTER_IF_HAS)
    KORVANDI_SQLINTERFACE_ADAPTERS(KORVANDI_SCRIPT_ADAPTER_IF_HAS)
    KORVANDI_DATABASE_ADAPTERS(KORVANDI_SCRIPT_ADAPTER_IF_HAS)
    KORVANDI_ZDBC_ADAPTERS(KORVANDI_SCRIPT_ADAPTER_IF_HAS)
    IInterface* object = iObject.Get();
    // These two classes add no interface that could be asked for, so they are recognised by their
    // concrete type. TZInterface joins the list so that a script can also cast them to
    // IZInterface.
    if (dynamic_cast<TSQLDriverManagerObject*>(object))
        return ScriptAdapterOf<TScriptZDriverManager, TScriptAnswer<void, &zi::IZDriverManagerFind<TScriptZDriverManager>>, TZInterface>(iObject);
    if (dynamic_cast<TSQLDriverObject*>(object))
        return ScriptAdapterOf<TScriptZDriver, TScriptAnswer<void, &zi::IZDriverFind<TScriptZDriver>>, TZInterface>(iObject);
    return {};
}

// The reference points into the driver object: use it while that object is held, as the adapters
// do through fObject. An object of another class raises instead of giving an empty description.
const TSQLDriverInfo& DriverInfoOf(const TRef<IInterface>& iObject) {
    auto* driver = dynamic_cast<TSQLDriverObject*>(iObject.Get());
    if (!driver) ThrowNotSupported();
    return driver->Info;
}

// The protocol of a URL "zdbc:<protocol>:<rest>".
std::string ProtocolOf(const std::string& iURL) {
    // In "zdbc:sqlite-3:C:/a.db" the search starts at 5, finds the colon at 13 and returns the 8
    // characters "sqlite-3". Without the prefix or the second colon the result is empty.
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

// May be called repeatedly and from several threads; the maker is entered once.
void RegisterDatabaseScriptObjects() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterScriptAdapterMaker(&DatabaseObjectOf); });
}

// Built at the first call and shared from then on, so callers get the same native manager.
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

// The protocol must equal one of the driver's names as a whole, case included; a matching
// beginning is not enough.
bool TScriptZDriver::AcceptsURL(const std::string& iURL) {
    const std::vector<std::string>& protocols = DriverInfoOf(fObject).Protocols;
    return std::find(protocols.begin(), protocols.end(), ProtocolOf(iURL)) != protocols.end();
}

// SQLConnect chooses the driver from the URL alone, so without this check the "sqlite" driver
// would open an "odbc" URL. Here that raises ESQLError naming the driver.
TNativeRef TScriptZDriver::Connect(const std::string& iURL, const std::string& iUser, const std::string& iPassword) {
    if (!AcceptsURL(iURL))
        throw ESQLError("The driver " + DriverInfoOf(fObject).Name + " does not serve the URL " + iURL);
    return ScriptObjectOf(SQLConnect(iURL, iUser, iPassword));
}

// Leaves user and password to the defaults of SQLConnect.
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
    // SQLDrivers returns a fresh list by value, so the chosen entry can be moved out of it without
    // harming later calls. Asking twice for the same index makes two separate driver objects.
    std::vector<TSQLDriverInfo> drivers = SQLDrivers();
    // Checked while the index is still signed; cast first, -1 would become a huge position.
    if (iIndex < 0 || iIndex >= static_cast<int>(drivers.size())) RaiseListIndexError(iIndex);
    return ScriptObjectOf(
        TRef<IInterface>(MakeRef<TSQLDriverObject>(std::move(drivers[static_cast<size_t>(iIndex)]))));
}

// --- The music database -----------------------------------------------------------------

int TScriptKorvandiDB::ExecuteInsertStatement(const TNativeRef& iStatement) {
    return K().ExecuteInsertStatement(RequiredOf<ISQLPreparedStatement>(iStatement));
}

// The item must resolve to a native IPlaylistItem or the call raises with nothing saved; options
// and folder go on unchanged.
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
    // The database is required, while the progress indicator may resolve to null and is passed on
    // as such.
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
    // Scripts hand over 32-bit integers in a vector of their own element type, so the IDs are
    // copied, in order, into the vector<int> the native exporter takes.
    As<IDBExporter>().ExportIDs(RequiredOf<IKorvandiDB>(iDatabase), std::vector<int>(iIDs.begin(), iIDs.end()),
                                iFilename, NativeOf<IProgressIndicator>(iProgressIndicator));
}

TNativeRef TScriptDBPlaylistImporter::LoadPlaylists(const TNativeRef& iFilenames, const TNativeRef& iReferenceDatabase,
                                                    const TNativeRef& oWarnings, const TNativeRef& iProgressIndicator) {
    // File names and reference database are required; the warnings list and the progress indicator
    // may be null.
    const std::vector<TRef<IPlaylist>> playlists = As<IDBPlaylistImporter>().LoadPlaylists(
        RequiredOf<IStrings>(iFilenames), RequiredOf<IKorvandiDB>(iReferenceDatabase), NativeOf<IStrings>(oWarnings),
        NativeOf<IProgressIndicator>(iProgressIndicator));
    // InterfaceListOf is given plain IInterface references, so the typed playlists are copied into
    // such a vector first, keeping their order.
    return InterfaceListOf(std::vector<TRef<IInterface>>(playlists.begin(), playlists.end()));
}

} // namespace korvandi
