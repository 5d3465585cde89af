/*
 * Checks a newly opened connection against the configured database ID and station, then answers
 * for storages, stations, folders, categories and settings. CheckDatabase fills the storage and
 * station lists, and from then on those are served from memory, while folders, categories and
 * settings are queried on each call. A storage number that the lists lack makes them load again.
 * fTransactionDepth decides whether a begin, commit or rollback concerns the connection's own
 * transaction or a savepoint inside it. Update brackets must nest, since methods that hold one
 * call others that take their own.
 */
#include "database/korvandi_db.h"

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"

namespace korvandi {

namespace {

constexpr char kPathSeparator = '/';

// An empty path becomes "/" alone, which FindStorageOfFile has to skip. The separator at the end
// keeps a location "/music" from matching the file "/music2/a.mp3".
std::string WithTrailingSeparator(std::string iPath) {
    if (iPath.empty() || iPath.back() != kPathSeparator) iPath += kPathSeparator;
    return iPath;
}

} // namespace

std::string TKorvandiDB::GetUniqueID() {
    // Connections set to the same database ID give the same unique ID, whatever their station.
    return kUniqueIDPrefix + GetDatabaseID();
}

std::string TKorvandiDB::DoGetCaption() {
    const std::string custom = GetCustomCaption();
    return custom.empty() ? _(kKorvandiDBCaption) : custom;
}

TDatabaseCapabilities TKorvandiDB::GetCapabilities() {
    TDatabaseCapabilities result{dcReverseLookup};
    const TDBUserLevel level = GetUserLevel();
    // Reverse lookup is offered at every level, updating items only to managers and
    // administrators.
    if (level == ulManager || level == ulAdmin) result.Include(dcUpdateItem);
    return result;
}

void TKorvandiDB::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseZeosDatabase::DoLoadConfig(iCategory, iSection);
    SetDatabaseID(Config().ReadString(iCategory, iSection, kDatabaseIDKey, ""));
    // The station is unsigned here but signed in the configuration. The casts in both directions
    // undo each other: 4294967295 is written as -1 and read back as 4294967295.
    SetStation(static_cast<uint32_t>(Config().ReadInteger(iCategory, iSection, kStationKey, 1)));
    SetOptions(ReadDBOptions(Config(), iCategory, iSection, GetOptions()));
}

void TKorvandiDB::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseZeosDatabase::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, kDatabaseIDKey, fDatabaseID);
    Config().WriteInteger(iCategory, iSection, kStationKey, static_cast<int32_t>(fStation));
    WriteDBOptions(Config(), iCategory, iSection, GetOptions());
}

void TKorvandiDB::CheckDatabase() {
    // A new connection has no open transaction. A count left over from an earlier one would turn
    // the first begin into a savepoint.
    fTransactionDepth = 0;
    TRef<ISQLStatement> statement = fConnection->CreateStatement();
    TRef<ISQLResultSet> rows = statement->ExecuteQuery("SELECT value FROM config WHERE name='schemaversion'");
    if (!rows->Next()) throw EMessage(_(kNoSchemaVersion));
    const std::string found = rows->GetString(1);
    // A text that is no number counts as older than every version.
    const int32_t version = StrToIntSafe(found, 0);
    // The text as found goes into the message, so an unreadable version, compared as 0, is still
    // shown as it was stored.
    if (version < kSchemaVersion) throw EMessage(fmt::sprintf(_(kSchemaTooOld), found, kSchemaVersion));
    if (version > kSchemaVersion) throw EMessage(fmt::sprintf(_(kSchemaTooNew), found, kSchemaVersion));
    rows = statement->ExecuteQuery("SELECT value FROM config WHERE name='dbid'");
    if (!rows->Next()) throw EMessage(_(kNoDatabaseID));
    const std::string stored = rows->GetString(1);
    if (stored != fDatabaseID) throw EMessage(fmt::sprintf(_(kDatabaseIDMismatch), fDatabaseID, stored));
    rows.Reset();
    UpdateStorages();
    LoadStations();
    // Needs LoadStations to have run: the entries are "number=name", so the station's number is
    // looked up as the name part.
    if (fStations.IndexOfName(std::to_string(fStation)) < 0)
        throw EMessage(fmt::sprintf(_(kInvalidStation), fStation));
}

void TKorvandiDB::UpdateStorages() {
    TUpdateBracket bracket(*this);
    fStorageNames.Clear();
    fStorageLocations.Clear();
    TRef<ISQLResultSet> rows = fConnection->CreateStatement()->ExecuteQuery(
        "SELECT idx, name, defaultLocation FROM storages ORDER BY name");
    while (rows->Next()) {
        const std::string number = rows->GetString(1);
        fStorageNames.Add(number + "=" + rows->GetString(2));
        // Both lists get the same number from the same row, so a number taken from fStorageNames
        // can be looked up in fStorageLocations.
        fStorageLocations.Add(number + "=" + WithTrailingSeparator(rows->GetString(3)));
    }
    AddChangeFlags(cdDBStorages);
}

void TKorvandiDB::LoadStations() {
    fStations.Clear();
    TRef<ISQLResultSet> rows =
        fConnection->CreateStatement()->ExecuteQuery("SELECT idx, name FROM stations ORDER BY idx");
    while (rows->Next())
        fStations.Add(rows->GetString(1) + "=" + rows->GetString(2));
}

TRef<IStrings> TKorvandiDB::GetStations() {
    TReadBracket lock(*this);
    // The caller gets a copy, which a later reload of the list does not change.
    return TStringsAdapter::CreateCopy(fStations);
}

TRef<IStrings> TKorvandiDB::GetStorages() {
    TReadBracket lock(*this);
    return TStringsAdapter::CreateCopy(fStorageNames);
}

std::string TKorvandiDB::GetStorageLocation(int iIndex) {
    // An update bracket, not a read one, because an unknown number makes DoGetStorageLocation
    // refill the lists.
    TUpdateBracket bracket(*this);
    return DoGetStorageLocation(iIndex);
}

std::string TKorvandiDB::DoGetStorageLocation(int iIndex) {
    const std::string name = std::to_string(iIndex);
    // An unknown number may belong to a storage added since the last load, so the lists are read
    // again once. Without a connection the lists stay as they are, and a number still missing
    // gives an empty string.
    if (fStorageLocations.IndexOfName(name) < 0 && fConnection) UpdateStorages();
    const int index = fStorageLocations.IndexOfName(name);
    return index < 0 ? std::string() : fStorageLocations.ValueFromIndex(index);
}

std::optional<std::string> TKorvandiDB::PathInStorage(const std::string& iLocation,
                                                      const std::string& iRelative) {
    if (iLocation.empty()) return std::nullopt;
    return WithTrailingSeparator(iLocation) + iRelative;
}

int TKorvandiDB::FindStorageOfFile(const std::string& iFilename, std::string& oRelative) {
    TUpdateBracket bracket(*this);
    for (int i = 0; i < fStorageNames.Count(); ++i) {
        const int number = StrToIntSafe(fStorageNames.Name(i), -1);
        const std::string location = DoGetStorageLocation(number);
        // An empty location would be the separator alone, the start of every
        // absolute path here: it matches no file.
        if (location.empty() || location == std::string(1, kPathSeparator)) continue;
        // A file name shorter than the location simply compares unequal. With the location
        // "/music/", the file "/music/jazz/a.mp3" leaves "jazz/a.mp3" in oRelative.
        if (iFilename.compare(0, location.size(), location) == 0) {
            oRelative = iFilename.substr(location.size());
            return number;
        }
    }
    return -1;
}

TRef<IStrings> TKorvandiDB::GetFolders(bool iIncludeUnsorted) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    TRef<IStrings> result = TStringsAdapter::CreateEmpty();
    TRef<ISQLPreparedStatement> children =
        fConnection->PrepareStatement("SELECT idx, name FROM folders WHERE parent=? ORDER BY name");
    // A lambda cannot call itself by name, so it is handed to itself as iSelf.
    const auto addLevel = [&](auto& iSelf, TRef<ISQLResultSet> iRows, uint32_t iDepth) -> void {
        // Each level is read whole before descending: the statement is reused below.
        std::vector<std::pair<int64_t, std::string>> level;
        while (iRows->Next())
            level.emplace_back(iRows->GetLong(1), iRows->GetString(2));
        iRows.Reset();
        for (const auto& [number, name] : level) {
            result->AddObject(std::to_string(number) + "=" + name, iDepth);
            children->SetInt(1, number);
            // Descending right after adding the folder puts its children directly below it: a
            // folder 5 "Rock" with a child 7 "Live" gives "5=Rock" at depth 0, then "7=Live" at
            // depth 1.
            iSelf(iSelf, children->ExecuteQuery(), iDepth + 1);
        }
    };
    addLevel(addLevel,
             fConnection->CreateStatement()->ExecuteQuery(
                 "SELECT idx, name FROM folders WHERE parent IS NULL ORDER BY name"),
             0);
    if (iIncludeUnsorted) result->AddObject("0=" + _(kUnsorted), 0);
    return result;
}

int TKorvandiDB::CreateFolder(int iParent, const std::string& iName) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    return InTransaction([&] {
        TRef<ISQLPreparedStatement> insert =
            PrepareInsertStatement("idx", "INSERT INTO folders (parent, name) VALUES (?,?)");
        // A top-level folder is stored with a null parent, because GetFolders starts from "parent
        // IS NULL" and would not find a folder stored under 0.
        if (iParent == 0)
            insert->SetNull(1, stInteger);
        else
            insert->SetInt(1, iParent);
        insert->SetString(2, iName);
        return ExecuteInsertStatement(insert);
    });
}

TRef<IStrings> TKorvandiDB::GetPlaylistCategories() {
    TRef<IStrings> list = TBaseZeosDatabase::GetPlaylistCategories();
    TUpdateBracket bracket(*this);
    if (GetState() == dsConnected) {
        TRef<ISQLResultSet> rows = fConnection->CreateStatement()->ExecuteQuery(
            "SELECT idx, name, target_duration FROM playlist_categories ORDER BY idx");
        while (rows->Next()) {
            // A category's number is its position in the list. Rows come in order of number, so
            // one below the current count has its place taken already, by the inherited entries or
            // an earlier row.
            const int64_t number = rows->GetLong(1);
            // Numbers outside the categories' range have no place in the list.
            if (number < 1 || number > kMaxPlaylistCategory || number < list->GetCount()) continue;
            // Gaps are filled with unnamed entries: when the list holds one entry and the next row
            // is number 3, positions 1 and 2 are padded and the row lands at 3.
            while (list->GetCount() < number)
                list->AddObject("", kDefaultTargetDuration);
            list->AddObject(rows->GetString(2), static_cast<uint32_t>(rows->GetLong(3)));
        }
    } else {
        // Without a connection the names are made up for the whole range, 1 to 64.
        for (int i = 1; i <= kMaxPlaylistCategory; ++i)
            list->AddObject(fmt::sprintf(_(kCategoryName), i), kDefaultTargetDuration);
    }
    return list;
}

std::string TKorvandiDB::GetConfigValue(const std::string& iName, const std::string& iDefault) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    TRef<ISQLPreparedStatement> query =
        fConnection->PrepareStatement("SELECT value FROM config WHERE name=?");
    query->SetString(1, iName);
    TRef<ISQLResultSet> rows = query->ExecuteQuery();
    // The default stands in only for a missing row; a value stored as empty is returned empty.
    return rows->Next() ? rows->GetString(1) : iDefault;
}

void TKorvandiDB::SetConfigValue(const std::string& iName, const std::string& iValue) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    DoSetConfigValue(iName, iValue);
}

// --- transactions ------------------------------------------------------------------

std::string TKorvandiDB::SavepointName(int iDepth) {
    return "level" + std::to_string(iDepth);
}

void TKorvandiDB::BeginTransaction() {
    TUpdateBracket bracket(*this);
    if (fTransactionDepth == 0)
        DoBeginTransaction();
    else
        DoSetSavepoint(SavepointName(fTransactionDepth + 1));
    // Counted only once the statement has succeeded, so a failed begin leaves the depth as it was.
    // The second begin finds depth 1, sets "level2" and makes the depth 2.
    ++fTransactionDepth;
}

// The level is left before its statement runs: a commit or rollback that
// fails has ended the level all the same (a caller rolls back the outer one).
void TKorvandiDB::CommitTransaction() {
    TUpdateBracket bracket(*this);
    // Depth 0 is included, so a commit without a begin goes to the back end and the count never
    // drops below 0.
    if (fTransactionDepth <= 1) {
        fTransactionDepth = 0;
        DoCommitTransaction();
    } else {
        // The name is built from the depth before it is lowered: at depth 2 this releases
        // "level2", the name BeginTransaction gave it, and leaves 1.
        DoReleaseSavepoint(SavepointName(fTransactionDepth--));
    }
}

void TKorvandiDB::RollbackTransaction() {
    TUpdateBracket bracket(*this);
    if (fTransactionDepth <= 1) {
        fTransactionDepth = 0;
        DoRollbackTransaction();
    } else {
        DoRollbackToSavepoint(SavepointName(fTransactionDepth--));
    }
}

void TKorvandiDB::DoSetSavepoint(const std::string& iName) {
    fConnection->CreateStatement()->Execute("SAVEPOINT " + iName);
}

void TKorvandiDB::DoReleaseSavepoint(const std::string& iName) {
    fConnection->CreateStatement()->Execute("RELEASE SAVEPOINT " + iName);
}

void TKorvandiDB::DoRollbackToSavepoint(const std::string& iName) {
    TRef<ISQLStatement> statement = fConnection->CreateStatement();
    statement->Execute("ROLLBACK TO SAVEPOINT " + iName);
    // Rolling back to a savepoint undoes the changes but keeps the savepoint itself, so it is
    // released to end the level.
    statement->Execute("RELEASE SAVEPOINT " + iName);
}

void TKorvandiDB::DoExecuteSQL(const std::string& iSQL) {
    // Begun outside the try block: a begin that fails has opened no level to commit.
    BeginTransaction();
    try {
        fConnection->CreateStatement()->ExecuteUpdate(iSQL);
    } catch (...) {
        CommitTransaction();
        throw;
    }
    CommitTransaction();
}

} // namespace korvandi
