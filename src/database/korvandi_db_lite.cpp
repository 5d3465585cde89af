/*
 * Opens a single SQLite file as the music database and supplies the SQL that depends on the
 * engine: transactions, savepoints, new row numbers and the replacing write of a config value.
 * DoConnect reads the file name and synchronous mode from fields that the configuration or the
 * setters fill, so both must be set before connecting. Loading the configuration also turns on
 * fTransactionsOn, the flag that decides whether transaction and savepoint statements reach the
 * connection. The module at the end enters this back end in the factory, along with the actions,
 * template items, script plug-in and exchange filters that go with it.
 */
#include "database/korvandi_db_lite.h"

#include <filesystem>
#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "database/db_actions.h"
#include "database/db_template.h"
#include "database/exchange/csv_db_filters.h"
#include "database/exchange/library_importers.h"
#include "database/script_sql_plugin.h"

namespace korvandi {

const TClassInfo TKorvandiDBLite::ClassInfo = TClassInfo::Of<TKorvandiDBLite>("TKorvandiDBLite")
                                                  .ClassID("KorvandiDBLite")
                                                  .Description(kDBLiteDescription)
                                                  .TypeDescription(kDatabaseTypeDescription)
                                                  .Queue(TQueueKind::qkDefault);
const TClassInfo TDBLiteModule::ClassInfo = TClassInfo::Of<TDBLiteModule>("TDBLiteModule");

namespace {

// The mode in upper case when SQLite knows it; it cannot be bound, so only
// these literals reach the statement.
std::optional<std::string> CheckedSynchronousMode(const std::string& iMode) {
    // Works on a copy, so the configured spelling stays as typed for the error message and for
    // saving. "normal" becomes "NORMAL" and matches; " full" with a leading space matches nothing.
    std::string upper = iMode;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold for non-ASCII text.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* mode : kSynchronousModes)
        if (upper == mode) return upper;
    return std::nullopt;
}

} // namespace

void TKorvandiDBLite::DoConnect() {
    // SQLite by default creates a missing file on opening, so without this check a mistyped path
    // could yield a new, empty database. A directory is refused too.
    if (!std::filesystem::is_regular_file(fFilename)) throw EMessage(_(kFileNotFound));
    TRef<ISQLConnection> connection = SQLConnect("zdbc:sqlite-3:" + fFilename);
    connection->SetAutoCommit(false);
    // SQLite keeps this setting per connection, not in the file, so it is sent again on each
    // connect. A bad mode throws while the connection is still a local variable, which leaves
    // fConnection as it was.
    if (!fSynchronousMode.empty()) {
        const std::optional<std::string> mode = CheckedSynchronousMode(fSynchronousMode);
        if (!mode) throw EMessage(fmt::sprintf(_(kInvalidSynchronousMode), fSynchronousMode));
        connection->CreateStatement()->Execute("PRAGMA synchronous=" + *mode);
    }
    // The field is filled before CheckDatabase runs and emptied again if that throws, so a file
    // that fails the check does not stay behind as the current connection. The caller still gets
    // the original error.
    fConnection = connection;
    try {
        CheckDatabase();
    } catch (...) {
        fConnection.Reset();
        throw;
    }
}

// With the flag off the statement is dropped without an error, so a rollback then undoes nothing.
// With it on, fConnection must already be set, as it is not checked here.
void TKorvandiDBLite::RunTransactionStatement(const std::string& iSQL) {
    TUpdateBracket bracket(*this);
    if (fTransactionsOn) fConnection->CreateStatement()->Execute(iSQL);
}

void TKorvandiDBLite::DoBeginTransaction() {
    RunTransactionStatement("BEGIN TRANSACTION");
}

void TKorvandiDBLite::DoCommitTransaction() {
    RunTransactionStatement("COMMIT TRANSACTION");
}

void TKorvandiDBLite::DoRollbackTransaction() {
    RunTransactionStatement("ROLLBACK TRANSACTION");
}

// Without transactions every statement stands alone; a savepoint outside a
// transaction would start one.
void TKorvandiDBLite::DoSetSavepoint(const std::string& iName) {
    // SQLite takes no bound parameter for a savepoint name, so it is joined into the text and has
    // to be a valid identifier.
    RunTransactionStatement("SAVEPOINT " + iName);
}

void TKorvandiDBLite::DoReleaseSavepoint(const std::string& iName) {
    RunTransactionStatement("RELEASE SAVEPOINT " + iName);
}

void TKorvandiDBLite::DoRollbackToSavepoint(const std::string& iName) {
    RunTransactionStatement("ROLLBACK TO SAVEPOINT " + iName);
    // ROLLBACK TO undoes the changes but leaves the savepoint itself on SQLite's stack; the
    // release takes it off.
    RunTransactionStatement("RELEASE SAVEPOINT " + iName);
}

// The field name goes unused, because SQLite reports the new row number without being told which
// column holds it.
TRef<ISQLPreparedStatement> TKorvandiDBLite::PrepareInsertStatement(const std::string&,
                                                                    const std::string& iSQL) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    return fConnection->PrepareStatement(iSQL);
}

int TKorvandiDBLite::ExecuteInsertStatement(const TRef<ISQLPreparedStatement>& iStatement) {
    TUpdateBracket bracket(*this);
    iStatement->ExecuteUpdate();
    // last_insert_rowid() answers for the latest insert on its own connection, so it must be asked
    // on fConnection, with no other insert in between.
    TRef<ISQLResultSet> rows = fConnection->CreateStatement()->ExecuteQuery("SELECT last_insert_rowid()");
    if (!rows->Next()) throw EMessage(_(kNoInsertID));
    return rows->GetInt(1);
}

void TKorvandiDBLite::DoSetConfigValue(const std::string& iName, const std::string& iValue) {
    // REPLACE removes the old row only where a unique key on name causes a conflict; without such
    // a key, a second write would add another row.
    TRef<ISQLPreparedStatement> statement =
        fConnection->PrepareStatement("INSERT OR REPLACE INTO config (name, value) VALUES (?,?)");
    statement->SetString(1, iName);
    statement->SetString(2, iValue);
    statement->ExecuteUpdate();
}

void TKorvandiDBLite::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TKorvandiDB::DoLoadConfig(iCategory, iSection);
    // The file name is stored in a form relative to the data folder and expanded here;
    // DoSaveConfig does the reverse. Both directions must use the same root folder for the path to
    // survive a round trip.
    SetFilename(ExpandDataFolderPath(GetInstance()->GetRootFolder(),
                                     Config().ReadString(iCategory, iSection, kFilenameKey, "")));
    SetSynchronousMode(Config().ReadString(iCategory, iSection, kSynchronousKey, ""));
    fTransactionsOn = true;
}

void TKorvandiDBLite::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TKorvandiDB::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, kFilenameKey,
                         MakeDataFolderPath(GetInstance()->GetRootFolder(), fFilename));
    // An empty mode is not written; DoLoadConfig reads an absent key as empty again.
    if (!fSynchronousMode.empty())
        Config().WriteString(iCategory, iSection, kSynchronousKey, fSynchronousMode);
}

// --- TDBLiteModule ---------------------------------------------------------------

std::string TDBLiteModule::GetDescription() {
    return _(kDBLiteDescription);
}

// What every installation of the music database needs, in this order. The
// script plug-in, the dialogs, the main window kind and the item page are
// entered by the libraries that hold them (above this one), in the order of
// the commented lines.
void TDBLiteModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    factory.RegisterClass(IDatabase::IID, TKorvandiDBLite::ClassInfo.GetFactoryClass(), 99);
    factory.RegisterClass(IAction::IID, TDBGeneratePlaylistsAction::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IDBTemplateItem::IID, TRandomDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IDBTemplateItem::IID, TSpecificDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IScriptPlugin::IID, TDBLiteScriptPlugin::ClassInfo.GetFactoryClass(), 0);
    // Windows library: kConfigFormCategory, TDBLiteConfigForm
    // Windows library: kMainWindowClassCategory, TDBMainWindowClass
    factory.RegisterClass(IDBImporter::IID, TDBFilterClass::Of<TCSVDBImporter>(), 0);
    // CSV is entered for both directions, as importer and as exporter, while SAM4 further down is
    // an importer only.
    factory.RegisterClass(IDBExporter::IID, TDBFilterClass::Of<TCSVDBExporter>(), 0);
    // Windows library: kConfigFormCategory, TDBGeneratePlaylistsActionConfigForm
    // Windows library: item editor pages, TDBEditPlaylistItemPageForm
    // Windows library: kConfigFormCategory, TRandomDBTemplateItemConfigForm
    // Windows library: kConfigFormCategory, TSpecificDBTemplateItemConfigForm
    factory.RegisterClass(IDBImporter::IID, TDBFilterClass::Of<TSAM4DBImporter>(), 0);
}

} // namespace korvandi
