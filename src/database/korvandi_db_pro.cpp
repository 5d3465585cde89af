/*
 * Connects the music database to a PostgreSQL or SQL Server server and keeps playout supplied from
 * local playlist files when the server fails. Connecting runs from the shared base into a back
 * end's DoConnectWithLogin, which must set fConnection before the user level is read and the
 * database checked, because those steps query through it. Idle calls then refresh the hour files,
 * and GetPlaylist turns to them when a live request throws. Settings, login and storage overrides
 * are shared state, for the most part guarded by read and update brackets, which have to nest
 * because locked methods call each other. The back ends differ mainly in how they open
 * transactions and fetch the id of a new row. The module at the end enters both into the factory.
 */
#include "database/korvandi_db_pro.h"

#include <filesystem>
#include <regex>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/random.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "database/db_actions.h"
#include "database/db_template.h"
#include "database/exchange/hour_playlist_importers.h"
#include "database/exchange/musicgen_filters.h"
#include "database/exchange/raduga_exporters.h"
#include "database/korvandi_db_lite.h"
#include "database/sql_drivers.h"
#include "platform/clock.h"

namespace korvandi {

namespace fs = std::filesystem;

const TClassInfo TKorvandiDBProPG::ClassInfo = TClassInfo::Of<TKorvandiDBProPG>("TKorvandiDBProPG")
                                                   .ClassID("KorvandiDBPro")
                                                   .Description(kDBProPGDescription)
                                                   .TypeDescription(kDatabaseTypeDescription)
                                                   .Queue(TQueueKind::qkThread);
const TClassInfo TKorvandiDBProMSSQL::ClassInfo = TClassInfo::Of<TKorvandiDBProMSSQL>("TKorvandiDBProMSSQL")
                                                      .ClassID("KorvandiDBProMSSQL")
                                                      .Description(kDBProMSSQLDescription)
                                                      .TypeDescription(kDatabaseTypeDescription)
                                                      .Queue(TQueueKind::qkThread);
const TClassInfo TDBProModule::ClassInfo = TClassInfo::Of<TDBProModule>("TDBProModule");

namespace {

// Indexed by the numeric value of TDBUserLevel, so the order must follow that enumeration.
// Inserting a level in one place only would shift the role names of the levels after it.
constexpr const char* kLevelNames[] = {"readonly", "studio", "dj", "foldermanager", "manager", "admin"};
constexpr double kMinutesPerDay = 24.0 * 60.0;

// The cast to unsigned char is required: std::tolower is undefined for negative values, which
// bytes of non-ASCII text have where char is signed.
std::string Lower(std::string iText) {
    for (char& c : iText)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return iText;
}

} // namespace

std::string UserLevelRole(TDBUserLevel iLevel) {
    return std::string("korvandi_") + kLevelNames[iLevel];
}

// Tries the levels from the top down, so a user in several roles gets the strongest: with
// korvandi_dj and korvandi_manager the loop stops at manager. Only the candidate is lowered, since
// UserLevelRole already yields lower case.
TDBUserLevel UserLevelFromRoles(const std::vector<std::string>& iRoles) {
    for (int level = ulAdmin; level >= ulReadOnly; --level) {
        const std::string role = UserLevelRole(static_cast<TDBUserLevel>(level));
        for (const std::string& candidate : iRoles)
            if (Lower(candidate) == role) return static_cast<TDBUserLevel>(level);
    }
    return ulAdmin;
}

// --- TKorvandiDBPro -----------------------------------------------------------------

void TKorvandiDBPro::DoConnect() {
    // What is left of an earlier connection (after a loss) goes first: its
    // prepared statements belong to the old session.
    TKorvandiDB::DoDisconnect();
    // A login given through ConnectWithLogin wins over the configured user, so a reconnect after a
    // loss comes back as the same person.
    if (fLogin)
        DoConnectWithLogin(fLogin->User, fLogin->Password);
    else
        DoConnectWithLogin(fUser, fPassword);
}

// Drops the current connection before trying the new login, so a failed attempt leaves the
// database disconnected rather than on the old session. The error is stored for display and also
// rethrown to the caller.
void TKorvandiDBPro::ConnectWithLogin(const std::string& iUser, const std::string& iPassword) {
    TUpdateBracket bracket(*this);
    try {
        TKorvandiDB::DoDisconnect();
        DoConnectWithLogin(iUser, iPassword);
        // Stored only once the connection stands: a rejected login never replaces the one that
        // reconnects use.
        fLogin = TLogin{iUser, iPassword};
        SetState(dsConnected);
        Notify(kMsgDatabaseConnected);
    } catch (const std::exception& e) {
        SetErrorMessage(e.what());
        SetState(dsDisconnected);
        throw;
    }
}

// SetUser and SetPassword call this before they store their value. DoLoadConfig goes through both
// setters, so loading the settings also drops a login given by hand.
void TKorvandiDBPro::ForgetLogin() {
    TUpdateBracket bracket(*this);
    fLogin.reset();
}

// Needs fConnection to be set already. Result columns count from 1, and each row of the query is
// one role name.
void TKorvandiDBPro::ReadUserLevel(const std::string& iRoleQuery) {
    fUserLevel = ulAdmin;
    std::vector<std::string> roles;
    TRef<ISQLResultSet> rows = fConnection->CreateStatement()->ExecuteQuery(iRoleQuery);
    while (rows->Next())
        roles.push_back(rows->GetString(1));
    fUserLevel = UserLevelFromRoles(roles);
}

std::string TKorvandiDBPro::GetOverrideLocation(int iIndex) {
    TReadBracket lock(*this);
    const auto found = fOverrides.find(iIndex);
    return found == fOverrides.end() ? std::string() : found->second;
}

// Keeps the rule that fOverrides never holds an empty folder, on which DoGetStorageLocation relies
// when it looks at the last character. The change stays in memory until FlushOverrideLocations or
// DoSaveConfig writes it.
void TKorvandiDBPro::SetOverrideLocation(int iIndex, const std::string& iValue) {
    TUpdateBracket bracket(*this);
    if (iValue.empty())
        fOverrides.erase(iIndex);
    else
        fOverrides[iIndex] = iValue;
}

void TKorvandiDBPro::FlushOverrideLocations() {
    TReadBracket lock(*this);
    WriteOverrides();
}

// The section name contains the database id, so overrides for different databases on one computer
// stay apart. Whatever determines the id must be loaded before this is called.
std::string TKorvandiDBPro::OverrideSection() {
    return fmt::sprintf(kStorageOverridesSection, GetDatabaseID());
}

// An override replaces the base class's location for that storage number. The result ends in a
// slash so that a file name can be appended: D:/Music becomes D:/Music/, while D:/Music/ stays as
// it is.
std::string TKorvandiDBPro::DoGetStorageLocation(int iIndex) {
    const auto found = fOverrides.find(iIndex);
    if (found == fOverrides.end()) return TKorvandiDB::DoGetStorageLocation(iIndex);
    std::string location = found->second;
    if (location.back() != '/') location += '/';
    return location;
}

void TKorvandiDBPro::WriteOverrides() {
    IConfiguration& config = Config();
    const std::string section = OverrideSection();
    // The section is erased first because the loop writes only existing overrides; without this, a
    // removed one would come back at the next load.
    config.EraseSection(ccDB, section);
    for (const auto& [number, folder] : fOverrides)
        config.WriteString(ccDB, section, std::to_string(number), folder);
}

// Updates first and inserts only if no row had that name, which works in both SQL dialects without
// a server-specific upsert. Both servers count matched rows, so writing an unchanged value still
// reports one row and does not lead to a second insert.
void TKorvandiDBPro::DoSetConfigValue(const std::string& iName, const std::string& iValue) {
    TRef<ISQLPreparedStatement> update = fConnection->PrepareStatement("UPDATE config SET value=? WHERE name=?");
    update->SetString(1, iValue);
    update->SetString(2, iName);
    if (update->ExecuteUpdate() > 0) return;
    TRef<ISQLPreparedStatement> insert =
        fConnection->PrepareStatement("INSERT INTO config (name, value) VALUES (?,?)");
    // The parameter order is the reverse of the update's: here the name comes first, there the
    // value.
    insert->SetString(1, iName);
    insert->SetString(2, iValue);
    insert->ExecuteUpdate();
}

// Each setting passes its current value as the default, so a missing key leaves it unchanged. The
// overrides are different: they are cleared and rebuilt from the section.
void TKorvandiDBPro::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TKorvandiDB::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    SetHost(config.ReadString(iCategory, iSection, kHostKey, GetHost()));
    SetDatabase(config.ReadString(iCategory, iSection, kDatabaseKey, GetDatabase()));
    SetUser(config.ReadString(iCategory, iSection, kUserKey, GetUser()));
    SetPassword(config.ReadPassword(iCategory, iSection, kPasswordKey, GetPassword()));
    SetManagementLogin(config.ReadOnOff(iCategory, iSection, kManagementLoginKey, GetManagementLogin()));
    SetPlaylistCacheHours(config.ReadInteger(iCategory, iSection, kPlaylistCacheHoursKey, GetPlaylistCacheHours()));
    SetPlaylistCacheInterval(
        config.ReadInteger(iCategory, iSection, kPlaylistCacheIntervalKey, GetPlaylistCacheInterval()));
    // The overrides of this computer, under the database id just read.
    TUpdateBracket bracket(*this);
    fOverrides.clear();
    const std::string section = OverrideSection();
    for (const std::string& line : config.ReadSectionValues(ccDB, section)) {
        // Only the part before the equals sign is used, and the folder is read again by that key.
        // For "3=D:/Music" the name is "3"; a line without an equals sign is taken whole, as find
        // then returns npos.
        const std::string name = line.substr(0, line.find('='));
        const int number = StrToIntSafe(name, -1);
        const std::string folder = config.ReadString(ccDB, section, name, "");
        // Drops entries whose key is not a storage number, which StrToIntSafe turns into -1, and
        // those with an empty folder, keeping fOverrides free of empty values.
        if (number >= 0 && !folder.empty()) fOverrides[number] = folder;
    }
}

void TKorvandiDBPro::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TKorvandiDB::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteString(iCategory, iSection, kHostKey, fHost);
    config.WriteString(iCategory, iSection, kDatabaseKey, fDatabase);
    config.WriteString(iCategory, iSection, kUserKey, fUser);
    config.WritePassword(iCategory, iSection, kPasswordKey, fPassword);
    config.WriteOnOff(iCategory, iSection, kManagementLoginKey, fManagementLogin);
    config.WriteInteger(iCategory, iSection, kPlaylistCacheHoursKey, fPlaylistCacheHours);
    config.WriteInteger(iCategory, iSection, kPlaylistCacheIntervalKey, fPlaylistCacheInterval);
    // The overrides go to the ccDB category of this computer, not to the category and section
    // passed in.
    WriteOverrides();
}

// --- hour playlist cache ---------------------------------------------------------------

std::string TKorvandiDBPro::PlaylistCacheFile(TDateTime iSlot) {
    // For 5 March 2024, 14:37, the path ends in the database id, the station number and
    // 2024-03-05-14.kvp. Any time within an hour gives the same file. DeleteOldCacheFiles matches
    // exactly this zero-padded form, so the two must change together.
    TReadBracket lock(*this);
    const TDateTimeParts hour = DecodeDateTime(TruncToHour(iSlot));
    const fs::path file = fs::path(GetInstance()->GetRootFolder()) / kPlaylistCacheFolder /
                          GetDatabaseID() / std::to_string(GetStation()) /
                          fmt::format("{:04}-{:02}-{:02}-{:02}.kvp", hour.Year, hour.Month, hour.Day, hour.Hour);
    return file.generic_string();
}

// Any standard exception, including the one from CheckConnected, leads to the fallback. If the
// cache is off or has no file for the hour, the bare throw passes on the original server error; an
// error while loading the cache file replaces it.
TRef<IPlaylist> TKorvandiDBPro::GetPlaylist(TDateTime iSlot, int iCategory) {
    TUpdateBracket bracket(*this);
    try {
        CheckConnected();
        return DoGetPlaylist(iSlot, iCategory);
    } catch (const std::exception&) {
        // The cache holds the master playlist only: another category must not
        // be answered with it.
        if (iCategory != 0 || fPlaylistCacheHours <= 0) throw;
        const std::string file = PlaylistCacheFile(iSlot);
        if (!fs::is_regular_file(file)) throw;
        SystemLog(lcWarning, fmt::sprintf(_(kUsingCacheFile), file));
        TRef<IPlaylist> playlist = GetInstance()->GetFactory()->CreatePlaylistFromFile(file);
        // Sets the loaded playlist to the start of the requested hour, whatever minute iSlot held.
        playlist->SetBaseTime(TruncToHour(iSlot));
        return playlist;
    }
}

void TKorvandiDBPro::DoIdle() {
    TKorvandiDB::DoIdle();
    // Only an instance in playout mode fills the cache, and an hour count of zero or less turns it
    // off, here as in GetPlaylist.
    if (!GetInstance()->GetPlayoutMode() || fPlaylistCacheHours <= 0) return;
    // Times are counted in days, so the interval in minutes is divided by 1440: 5 minutes is about
    // 0.00347. A last run of 0 means none yet, which makes the first idle call refresh at once.
    if (fLastCacheRun != 0 && Now() - fLastCacheRun <= fPlaylistCacheInterval / kMinutesPerDay) return;
    RefreshPlaylistCache();
    // Taken after the refresh, so the interval counts from the end of a run. Hours that failed
    // were only logged and wait for the next interval too.
    fLastCacheRun = Now();
}

// Covers the current hour and those after it: with 24 hours at 14:20, the slots run from 14:00 to
// 13:00 the next day.
void TKorvandiDBPro::RefreshPlaylistCache() {
    TUpdateBracket bracket(*this);
    SystemLog(lcDebug, fmt::sprintf(_(kCachingPlaylists), CaptionForLog()));
    const TDateTime currentHour = TruncToHour(Now());
    for (int i = 0; i < fPlaylistCacheHours; ++i) {
        // Aims at the middle of the hour and truncates, because adding n/24 to a floating-point
        // date could land just below the full hour and yield the previous one. From 14:00 with i =
        // 3 this gives 17:30, then 17:00.
        const TDateTime slot = TruncToHour(currentHour + (i + 0.5) / 24.0);
        const std::string file = PlaylistCacheFile(slot);
        // Each hour has its own try block, so one that fails does not keep the later ones from
        // being cached.
        try {
            fs::create_directories(fs::path(file).parent_path());
            // The document is written to a temporary file and renamed: a
            // fallback never reads half a file.
            GetPlaylistEx(slot, GetStation(), 0)->SaveToFile(file);
        } catch (const std::exception& e) {
            SystemLogError(fmt::sprintf(_(kErrorCreatingCacheFile), file, e.what()));
        }
    }
    // The folder is that of this database and station, so the files of other stations are left
    // alone.
    DeleteOldCacheFiles(fs::path(PlaylistCacheFile(currentHour)).parent_path().generic_string(), currentHour);
}

void TKorvandiDBPro::DeleteOldCacheFiles(const std::string& iFolder, TDateTime iCurrentHour) {
    static const std::regex kName(R"(^(\d\d\d\d)-(\d\d)-(\d\d)-(\d\d)\.kvp$)", std::regex::icase);
    std::error_code error;
    // Paths are collected before anything is deleted, so that removing files does not disturb the
    // running directory iteration. A folder that cannot be opened gives an empty list.
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(iFolder, error))
        files.push_back(entry.path());
    for (const fs::path& path : files) {
        const std::string name = path.filename().string();
        std::smatch match;
        // Files with other names are passed over silently, so foreign files in the folder survive.
        if (!std::regex_match(name, match, kName)) continue;
        try {
            const std::optional<TDateTime> at = TryEncodeDateTime(
                std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), std::stoi(match[4]));
            // The pattern checks digits only, so a name can match without being a real date. Such
            // a file is logged as an error and kept.
            if (!at) throw EMessage(fmt::format("Invalid date: {}", name));
            // The current hour's file stays, as it may still be needed: at 14:20 the 13:00 file
            // goes and the 14:00 file remains.
            if (*at >= iCurrentHour) continue;
            SystemLog(lcDebug, fmt::sprintf(_(kDeletingCacheFile), path.generic_string()));
            fs::remove(path);
        } catch (const std::exception& e) {
            SystemLogError(fmt::sprintf(_(kErrorDeletingCacheFile), path.generic_string(), e.what()));
        }
    }
}

// --- PostgreSQL ----------------------------------------------------------------

TKorvandiDBProPG::TKorvandiDBProPG(const TCreateArgs& iArgs) : TKorvandiDBPro(iArgs) {
    fPingEnabled = true;
}

void TKorvandiDBProPG::DoConnectWithLogin(const std::string& iUser, const std::string& iPassword) {
    // The client encoding is always UTF8 (the connection sets it): the
    // configured encoding is kept but not sent.
    TRef<ISQLConnection> connection =
        SQLConnect("zdbc:" + fProtocol + "://" + GetHost() + "/" + GetDatabase(), iUser, iPassword);
    // With this setting off, PostgreSQL reads a backslash in an ordinary string literal as an
    // escape character, and SQL text for this session has to allow for that. A rollback would undo
    // a SET made within its transaction, so it comes before auto-commit is switched off.
    connection->CreateStatement()->Execute("SET standard_conforming_strings TO off");
    connection->SetAutoCommit(false);
    // Assigned before the checks because they use fConnection. If one throws, the handler clears
    // it again, so no connection that failed its checks stays behind.
    fConnection = connection;
    try {
        ReadUserLevel(kRoleQuery);
        CheckDatabase();
        EnsureTrigramIndexes();
    } catch (...) {
        fConnection.Reset();
        throw;
    }
}

void TKorvandiDBProPG::EnsureTrigramIndexes() {
    TRef<ISQLStatement> statement = fConnection->CreateStatement();
    TRef<ISQLResultSet> rows = statement->ExecuteQuery(
        "SELECT COUNT(*) FROM pg_indexes WHERE tablename='items' AND indexname IN ('items_title_trgm', "
        "'items_artists_trgm')");
    // Both indexes exist, so the usual connect ends here without any schema statement. With a
    // count of 0 or 1 the statements below run, and IF NOT EXISTS skips what is already there.
    if (rows->Next() && rows->GetInt(1) == 2) return;
    // Releases the result before the same statement object is executed again.
    rows.Reset();
    try {
        statement->Execute("CREATE EXTENSION IF NOT EXISTS pg_trgm");
        statement->Execute("CREATE INDEX IF NOT EXISTS items_title_trgm ON items USING gin (title gin_trgm_ops)");
        statement->Execute(
            "CREATE INDEX IF NOT EXISTS items_artists_trgm ON items USING gin (artists gin_trgm_ops)");
    } catch (const ESQLError& e) {
        // The search works without them, only slower.
        if (!fTrigramFailureLogged) SystemLog(lcWarning, fmt::sprintf(_(kNoTrigramIndexes), CaptionForLog(), e.what()));
        // Not reset on reconnect, so this object logs the warning once rather than after each lost
        // connection.
        fTrigramFailureLogged = true;
    }
}

// The caller binds two patterns, title first, then artists. ILIKE ignores letter case and is
// PostgreSQL's own; the trigram indexes let it find text in the middle of a value without scanning
// the table.
std::string TKorvandiDBProPG::SearchItemsSQL() {
    return "SELECT idx, title, artists, duration FROM items WHERE title ILIKE ? OR artists ILIKE ?";
}

void TKorvandiDBProPG::RunTransactionStatement(const char* iSQL) {
    // Called only from operations that hold the connection's bracket.
    fConnection->CreateStatement()->Execute(iSQL);
}

// Under this level PostgreSQL may refuse a transaction that conflicts with a concurrent one, even
// as late as COMMIT, so an error there is a normal outcome for callers to handle.
void TKorvandiDBProPG::DoBeginTransaction() {
    RunTransactionStatement("START TRANSACTION ISOLATION LEVEL SERIALIZABLE");
}

void TKorvandiDBProPG::DoCommitTransaction() {
    RunTransactionStatement("COMMIT");
}

void TKorvandiDBProPG::DoRollbackTransaction() {
    RunTransactionStatement("ROLLBACK");
}

// Appends the clause that makes the insert return its new id: with field idx, the text ends in
// "RETURNING idx". The SQL passed in must therefore have no closing semicolon and no RETURNING of
// its own.
TRef<ISQLPreparedStatement> TKorvandiDBProPG::PrepareInsertStatement(const std::string& iFieldName,
                                                                     const std::string& iSQL) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    return fConnection->PrepareStatement(iSQL + fmt::format(" RETURNING {}", iFieldName));
}

// Runs the insert as a query because of the RETURNING clause added by PrepareInsertStatement; a
// statement prepared without it gives no row to read. Only the first row's id is returned.
int TKorvandiDBProPG::ExecuteInsertStatement(const TRef<ISQLPreparedStatement>& iStatement) {
    TUpdateBracket bracket(*this);
    TRef<ISQLResultSet> rows = iStatement->ExecuteQuery();
    if (!rows->Next()) throw EMessage(_(kNoInsertID));
    return rows->GetInt(1);
}

void TKorvandiDBProPG::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TKorvandiDBPro::DoLoadConfig(iCategory, iSection);
    SetProtocol(Config().ReadString(iCategory, iSection, kProtocolKey, GetProtocol()));
    // Unlike the other settings, the default is empty and not the current value, so a missing key
    // clears the encoding.
    SetChanged(fEncoding, Config().ReadString(iCategory, iSection, kEncodingKey, ""), cdDBConnectionDetails);
}

void TKorvandiDBProPG::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TKorvandiDBPro::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, kProtocolKey, fProtocol);
    if (!fEncoding.empty()) Config().WriteString(iCategory, iSection, kEncodingKey, fEncoding);
}

// --- SQL Server ----------------------------------------------------------------

std::string MSSQLConnectionString(const std::string& iHost, const std::string& iDatabase) {
    std::string result = "Driver=FreeTDS;";
    if (!iHost.empty()) result += "Server=" + ODBCAttributeValue(iHost) + ";";
    return result + "Database=" + ODBCAttributeValue(iDatabase) + ";TDS_Version=7.4;ClientCharset=UTF-8";
}

// Each number is padded to eight digits, so 1A2B becomes 00001A2B and the name is 21 characters
// long. The leading # makes the table local to its session in SQL Server, so names need to differ
// only within one connection.
std::string MSSQLIDTableName() {
    return fmt::format("#TEMP{:08X}{:08X}", RandomBelow(0x80000000u), RandomBelow(0x80000000u));
}

void TKorvandiDBProMSSQL::DoConnectWithLogin(const std::string& iUser, const std::string& iPassword) {
    TRef<ISQLConnection> connection =
        SQLConnect("zdbc:odbc:///" + MSSQLConnectionString(GetHost(), GetDatabase()), iUser, iPassword);
    connection->SetAutoCommit(false);
    // Set once for the whole session, because DoBeginTransaction does nothing here and has no
    // place to choose the level.
    connection->SetTransactionIsolation(tiSerializable);
    fConnection = connection;
    try {
        ReadUserLevel(kRoleQuery);
        CheckDatabase();
    } catch (...) {
        fConnection.Reset();
        throw;
    }
}

void TKorvandiDBProMSSQL::DoCommitTransaction() {
    fConnection->Commit();
}

void TKorvandiDBProMSSQL::DoRollbackTransaction() {
    fConnection->Rollback();
}

// A savepoint needs an open transaction, and SAVE TRANSACTION does not open
// one by itself; BEGIN TRANSACTION would open two levels, of which the
// driver's commit ends one. A change of no row opens exactly the implicit one.
// Two statements, so that each one's error is the statement's own result.
void TKorvandiDBProMSSQL::DoSetSavepoint(const std::string& iName) {
    TRef<ISQLStatement> statement = fConnection->CreateStatement();
    // For a second savepoint in the same transaction the count is already above zero, and the
    // DELETE is skipped.
    statement->Execute("IF @@TRANCOUNT = 0 DELETE FROM config WHERE 1=0");
    // The name goes into the SQL unquoted, so it must be a plain identifier; SQL Server allows 32
    // characters for it.
    statement->Execute("SAVE TRANSACTION " + iName);
}

// Rolling back to a savepoint keeps the transaction open; the name is
// released with the transaction's end.
void TKorvandiDBProMSSQL::DoRollbackToSavepoint(const std::string& iName) {
    fConnection->CreateStatement()->Execute("ROLLBACK TRANSACTION " + iName);
}

// The field name is not needed, since ExecuteInsertStatement asks the session for the last
// identity value instead of having the insert return it.
TRef<ISQLPreparedStatement> TKorvandiDBProMSSQL::PrepareInsertStatement(const std::string&,
                                                                        const std::string& iSQL) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    return fConnection->PrepareStatement(iSQL);
}

// @@IDENTITY belongs to the session and changes with the next identity insert. The query must
// therefore follow the insert on the same connection, and the bracket is held across both.
int TKorvandiDBProMSSQL::ExecuteInsertStatement(const TRef<ISQLPreparedStatement>& iStatement) {
    TUpdateBracket bracket(*this);
    iStatement->ExecuteUpdate();
    TRef<ISQLResultSet> rows = fConnection->CreateStatement()->ExecuteQuery(kInsertIDQuery);
    // The query yields a row even if no identity value was created; the value is then NULL, so
    // checking for a row alone would not be enough.
    if (!rows->Next() || rows->IsNull(1)) throw EMessage(_(kNoInsertID));
    return rows->GetInt(1);
}

// The caller gets the name of an empty table to fill. The primary key rejects a duplicate id, and
// a rollback of the surrounding transaction removes the table as well.
std::string TKorvandiDBProMSSQL::CreateIDTable() {
    const std::string name = MSSQLIDTableName();
    fConnection->CreateStatement()->Execute("CREATE TABLE " + name + " (idx INT PRIMARY KEY)");
    return name;
}

// --- TDBProModule --------------------------------------------------------------

std::string TDBProModule::GetDescription() {
    return _(kDBProModuleDescription);
}

// The server back ends, the exchange filters that come with the network
// mode, the category slots of hour templates and the setup dialogs, in this
// order. The dialogs are windows: the database program's windows library
// enters them into the factory once the modules are loaded (the module's
// library cannot reach the windows), in the order of the commented lines.
void TDBProModule::Initialize() {
    TBaseModule::Initialize();
    // Dereferenced at once, so the instance must have its factory before modules are initialized.
    IFactory& factory = *GetInstance()->GetFactory();
    factory.RegisterClass(IDatabase::IID, TKorvandiDBProPG::ClassInfo.GetFactoryClass(), 100);
    factory.RegisterClass(IDatabase::IID, TKorvandiDBProMSSQL::ClassInfo.GetFactoryClass(), 100);
    factory.RegisterClass(IDBExporter::IID, TDBFilterClass::Of<TMusicGenDBExporter>(), 0);
    factory.RegisterClass(IPlaylistImporter::IID, TDBFilterClass::Of<TMusicGenPlaylistImporter>(), 0);
    factory.RegisterClass(IDBExporter::IID, TDBFilterClass::Of<TRadugaAlbumDBExporter>(), 0);
    factory.RegisterClass(IDBExporter::IID, TDBFilterClass::Of<TShuffledRadugaAlbumDBExporter>(), 0);
    factory.RegisterClass(IDBExporter::IID, TDBFilterClass::Of<TRadugaRotationDBExporter>(), 0);
    factory.RegisterClass(IDBExporter::IID, TDBFilterClass::Of<TShuffledRadugaRotationDBExporter>(), 0);
    factory.RegisterClass(IDBTemplateItem::IID, TCategoryContainerDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IDBTemplateItem::IID, TNextFromCategoryDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IDBTemplateItem::IID, TAllFromCategoryDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IDBPlaylistImporter::IID, TDBFilterClass::Of<TCSVDBPlaylistImporter>(), 0);
    factory.RegisterClass(IDBPlaylistImporter::IID, TDBFilterClass::Of<TUkimediaDBPlaylistImporter>(), 0);
    // Windows library: kConfigFormCategory, TDBProPGConfigForm
    // Windows library: kConfigFormCategory, TDBProMSSQLConfigForm
    // Windows library: kConfigFormCategory, TBaseCategoryDBTemplateItemConfigForm
    // Windows library: kConfigFormCategory, TCategoryContainerDBTemplateItemConfigForm
}

} // namespace korvandi
