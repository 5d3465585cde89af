/*
 * Holds the administration data of a music database in memory and writes it back. The constructor
 * loads settings, scheduler options, stations and categories. Changes to settings, options and
 * categories stay in memory until Save, whereas station and storage changes are committed at once
 * by their own methods. Writes to shared data need admin rights, which are read once at
 * construction; the local folder of a storage is the exception. Lists in memory change only after
 * the commit, so a failed write leaves them matching the database.
 */
#include "dbadmin/db_administration.h"

#include <algorithm>
#include <map>
#include <regex>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/strings_adapter.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/object/base_list.h"
#include "database/korvandi_db_pro.h"
#include "database/sql_connection.h"
#include "database/update_transaction.h"

namespace korvandi {

namespace {

// Used for the import folder, where having none is stored as NULL instead of an empty text.
void SetTextOrNull(ISQLPreparedStatement& iStatement, int iIndex, const std::string& iValue) {
    if (iValue.empty())
        iStatement.SetNull(iIndex, stString);
    else
        iStatement.SetString(iIndex, iValue);
}

// "number=name" entries as numbers and names.
template <class TRow> std::vector<TRow> NumberedEntries(IStrings& iEntries) {
    std::vector<TRow> rows;
    for (int i = 0; i < iEntries.GetCount(); ++i) {
        TRow row;
        // An entry whose name is no number gets 0. The cast follows the row's own number type, so
        // the template serves stations and storages.
        row.Number = static_cast<decltype(row.Number)>(StrToIntSafe(iEntries.GetName(i), 0));
        row.Name = iEntries.GetValueFromIndex(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::string CategoryDurationText(int32_t iSeconds) {
    // Negative durations show as 00:00:00. Hours aren't wrapped at a day: 90061 seconds give
    // 25:01:01.
    const int64_t seconds = std::max<int64_t>(iSeconds, 0);
    return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string RelativeImportFolder(const std::string& iBase, const std::string& iChosen) {
    if (iBase.empty()) throw EMessage(_(kSelectDefaultLocationFirst));
    std::string base = iBase;
    // With the closing slash "/music" doesn't pass as the base of "/music2/new".
    if (base.back() != '/') base += '/';
    std::string chosen = iChosen;
    // The base folder itself, chosen without its closing slash, is allowed and gives an empty
    // relative folder.
    if (chosen.size() + 1 == base.size() && base.compare(0, chosen.size(), chosen) == 0) return {};
    if (chosen.compare(0, base.size(), base) != 0)
        throw EMessage(fmt::sprintf(_(kImportFolderOutsideBase), base));
    // With the base "/music", "/music/in/new" gives "in/new".
    return chosen.substr(base.size());
}

// The database is kept by reference and must outlive this object.
TDBAdministration::TDBAdministration(IKorvandiDB& iDatabase)
    : fDB(iDatabase), fAdmin(iDatabase.GetUserLevel() == ulAdmin) {
    for (size_t i = 0; i < kGeneratorSettings.size(); ++i) {
        const TDBGeneratorSetting& setting = kGeneratorSettings[i];
        const int32_t value =
            StrToIntSafe(fDB.GetConfigValue(setting.Key, std::to_string(setting.Default)), setting.Default);
        // A stored value outside the range is corrected only in memory; the database gets it when
        // an administrator saves.
        fSettings[i] = std::clamp(value, 0, setting.Maximum);
    }
    fOptions = LoadDBSchedulerOptions(fDB, TDBSchedulerOptions{dbsoErrorWhenMissing, dbsoNoErrorsIfOptional});
    fStations = NumberedEntries<TDBStation>(*fDB.GetStations());
    LoadCategories();
}

bool TDBAdministration::NetworkMode() const {
    // The mode isn't a setting: it follows from whether the database object offers IKorvandiDBPro.
    return Supports<IKorvandiDBPro>(TRef<IInterface>(static_cast<IInterface*>(&fDB))) != nullptr;
}

void TDBAdministration::RequireAdmin() const {
    if (!fAdmin) throw EMessage(_(kAdminRightsRequired));
}

// --- generator settings -------------------------------------------------------------

void TDBAdministration::SetSetting(size_t iIndex, int32_t iValue) {
    // An index past the end raises std::out_of_range; a value past the range is moved to the
    // nearest bound, so -5 becomes 0.
    fSettings.at(iIndex) = std::clamp(iValue, 0, kGeneratorSettings.at(iIndex).Maximum);
}

void TDBAdministration::SetSettingText(size_t iIndex, const std::string& iText) {
    int32_t value = 0;
    // Text that is no number leaves the setting as it was.
    if (TryStrToInt(iText, value)) SetSetting(iIndex, value);
}

void TDBAdministration::SetSchedulerOptions(TDBSchedulerOptions iValue) {
    fOptions = iValue;
}

// --- stations -----------------------------------------------------------------------

bool TDBAdministration::CanRemoveStation(int iIndex) const {
    // The last station can't be removed, so at least two must exist.
    return fAdmin && iIndex >= 0 && iIndex < static_cast<int>(fStations.size()) && fStations.size() > 1;
}

bool TDBAdministration::CanRenameStation(int iIndex) const {
    return fAdmin && iIndex >= 0 && iIndex < static_cast<int>(fStations.size());
}

int TDBAdministration::AddStation() {
    RequireAdmin();
    TDBStation station;
    station.Name = _(kNewStationName);
    {
        TUpdateBracket bracket(fDB);
        // The first argument names the number column; ExecuteInsertStatement returns the number
        // that the new row got.
        TRef<ISQLPreparedStatement> insert =
            fDB.PrepareInsertStatement("idx", "INSERT INTO stations (name) VALUES (?)");
        insert->SetString(1, station.Name);
        station.Number = static_cast<uint32_t>(fDB.ExecuteInsertStatement(insert));
        fDB.GetConnection()->Commit();
    }
    // Reached only after the commit, so a failed insert adds no station to the list. The same
    // holds for the changed flag that Save reports.
    fStations.push_back(std::move(station));
    fStationsChanged = true;
    return static_cast<int>(fStations.size()) - 1;
}

bool TDBAdministration::RenameStation(int iIndex, const std::string& iName) {
    // CanRenameStation also fails for a bad index. An administrator then gets past RequireAdmin,
    // and at() below raises std::out_of_range.
    if (!CanRenameStation(iIndex)) RequireAdmin();
    TDBStation& station = fStations.at(iIndex);
    // An unchanged name is neither written nor reported as a change.
    if (station.Name == iName) return false;
    {
        TUpdateBracket bracket(fDB);
        TRef<ISQLPreparedStatement> update =
            fDB.GetConnection()->PrepareStatement("UPDATE stations SET name=? WHERE idx=?");
        update->SetString(1, iName);
        update->SetInt(2, station.Number);
        update->ExecuteUpdate();
        fDB.GetConnection()->Commit();
    }
    station.Name = iName;
    fStationsChanged = true;
    return true;
}

void TDBAdministration::RemoveStation(int iIndex) {
    // Checks the rights and, through at(), the index. The rule that one station must remain is
    // held by CanRemoveStation alone.
    RequireAdmin();
    const uint32_t number = fStations.at(iIndex).Number;
    // The rows that refer to the station go first and the station itself last. A new table with a
    // station column needs its own entry here, or its rows would outlive the station.
    static constexpr const char* kCascade[] = {
        "DELETE FROM folder_config WHERE station=?",       "DELETE FROM template_assignment WHERE station=?",
        "DELETE FROM playlist_attributes WHERE station=?", "DELETE FROM playlist WHERE station=?",
        "DELETE FROM item_restrictions WHERE station=?",   "DELETE FROM stations WHERE idx=?",
    };
    // All deletes share one transaction: if one fails, none takes effect, and the list below keeps
    // the station.
    InUpdateTransaction(fDB, [&](ISQLConnection& iConnection) {
        for (const char* sql : kCascade) {
            TRef<ISQLPreparedStatement> statement = iConnection.PrepareStatement(sql);
            statement->SetInt(1, number);
            statement->ExecuteUpdate();
        }
    });
    fStations.erase(fStations.begin() + iIndex);
    fStationsChanged = true;
}

// --- playlist categories ------------------------------------------------------------

void TDBAdministration::LoadCategories() {
    // Numbers without a row in the table must come out blank, not with values of an earlier load.
    fCategories.fill({});
    TUpdateBracket bracket(fDB);
    TRef<ISQLResultSet> rows = fDB.GetConnection()->CreateStatement()->ExecuteQuery(
        "SELECT idx, name, groupname, target_duration FROM playlist_categories");
    while (rows->Next()) {
        const int number = rows->GetInt(1);
        // Category numbers start at 1 and the array at 0, so number 1 goes to slot 0. Any other
        // number would index outside the array.
        if (number < 1 || number > kCategoryRowCount) continue;
        TDBCategoryRow& row = fCategories[number - 1];
        row.Name = rows->GetString(2);
        row.Group = rows->GetString(3);
        // NULL means that no duration was set, which differs from a stored 0.
        row.TargetDuration = rows->IsNull(4) ? kDefaultTargetDuration : rows->GetInt(4);
    }
}

// The category setters all fetch their row here, so this is where their rights are checked. Number
// 0 wraps to a huge index, and at() raises instead of touching foreign memory.
TDBCategoryRow& TDBAdministration::Row(int iNumber) {
    RequireAdmin();
    return fCategories.at(iNumber - 1);
}

void TDBAdministration::SetCategoryName(int iNumber, const std::string& iValue) {
    TDBCategoryRow& row = Row(iNumber);
    // An equal value must not set the changed flag, or Save would rewrite the table for nothing.
    // The other setters do the same.
    if (row.Name == iValue) return;
    row.Name = iValue;
    fCategoriesChanged = true;
}

void TDBAdministration::SetCategoryGroup(int iNumber, const std::string& iValue) {
    TDBCategoryRow& row = Row(iNumber);
    if (row.Group == iValue) return;
    row.Group = iValue;
    fCategoriesChanged = true;
}

void TDBAdministration::SetCategoryDuration(int iNumber, int32_t iSeconds) {
    TDBCategoryRow& row = Row(iNumber);
    if (row.TargetDuration == iSeconds) return;
    row.TargetDuration = iSeconds;
    fCategoriesChanged = true;
}

void TDBAdministration::SetCategoryDurationText(int iNumber, const std::string& iText) {
    // Text that is no duration keeps the duration there is, rather than
    // turning into 0 seconds.
    static const std::regex duration(R"(\s*\d+(:\d+){0,2}\s*)");
    // One to three groups of digits pass, such as "90", "3:30" or "1:00:00"; an empty text or
    // "1:2:3:4" doesn't.
    if (!std::regex_match(iText, duration)) return;
    int32_t seconds = 0;
    try {
        // The pattern doesn't limit the number of digits, so the conversion can still fail; the
        // old duration then stays as well.
        seconds = StrToSeconds(iText);
    } catch (const std::exception&) {
        return;
    }
    SetCategoryDuration(iNumber, seconds);
}

void TDBAdministration::SaveCategories() {
    InUpdateTransaction(fDB, [&](ISQLConnection& iConnection) {
        // The table is emptied and written anew, which also removes categories whose names were
        // cleared. The transaction brings the old rows back if an insert fails.
        iConnection.CreateStatement()->ExecuteUpdate("DELETE FROM playlist_categories");
        TRef<ISQLPreparedStatement> insert = iConnection.PrepareStatement(
            "INSERT INTO playlist_categories (idx, name, groupname, target_duration) VALUES (?,?,?,?)");
        for (int number = 1; number <= kCategoryRowCount; ++number) {
            const TDBCategoryRow& row = fCategories[number - 1];
            // A blank name means that there is no such category; its group and duration aren't
            // stored either.
            if (row.Name.empty()) continue;
            insert->SetInt(1, number);
            insert->SetString(2, row.Name);
            insert->SetString(3, row.Group);
            insert->SetInt(4, row.TargetDuration);
            insert->ExecuteUpdate();
        }
    });
}

// --- storages -----------------------------------------------------------------------

std::vector<TDBStorageListRow> TDBAdministration::Storages() {
    std::vector<TDBStorageListRow> rows = NumberedEntries<TDBStorageListRow>(*fDB.GetStorages());
    // One grouped query counts the files of all storages, instead of one query for each row.
    std::map<int, int64_t> counts;
    {
        TReadBracket bracket(fDB);
        TRef<ISQLResultSet> result = fDB.GetConnection()->CreateStatement()->ExecuteQuery(
            "SELECT storage, COUNT(*) FROM item_filenames GROUP BY storage");
        while (result->Next())
            counts[result->GetInt(1)] = result->GetLong(2);
    }
    for (TDBStorageListRow& row : rows) {
        row.Folder = fDB.GetStorageLocation(row.Number);
        // A storage without files has no group in the result and keeps the count its row started
        // with.
        if (const auto found = counts.find(row.Number); found != counts.end()) row.ItemCount = found->second;
    }
    return rows;
}

void TDBAdministration::RemoveStorage(int iNumber) {
    RequireAdmin();
    {
        // The count and the delete under one lock, so no file is added between them.
        TUpdateBracket bracket(fDB);
        TRef<ISQLConnection> connection = fDB.GetConnection();
        TRef<ISQLPreparedStatement> count =
            connection->PrepareStatement("SELECT COUNT(*) FROM item_filenames WHERE storage=?");
        count->SetInt(1, iNumber);
        TRef<ISQLResultSet> rows = count->ExecuteQuery();
        // The error leaves before the delete, so a storage in use stays untouched.
        if (rows->Next() && rows->GetLong(1) > 0) throw EMessage(_(kStorageInUse));
        TRef<ISQLPreparedStatement> remove = connection->PrepareStatement("DELETE FROM storages WHERE idx=?");
        remove->SetInt(1, iNumber);
        remove->ExecuteUpdate();
        connection->Commit();
    }
    // The connection's own storage list must not keep the storage.
    fDB.UpdateStorages();
}

int TDBAdministration::AddFolderStorage(const std::string& iFolder) {
    RequireAdmin();
    int number = 0;
    {
        TUpdateBracket bracket(fDB);
        TRef<ISQLPreparedStatement> insert = fDB.PrepareInsertStatement(
            "idx", "INSERT INTO storages (name, description, defaultLocation) VALUES(?,?,?)");
        // The folder serves as both name and location.
        insert->SetString(1, iFolder);
        insert->SetString(2, "");
        insert->SetString(3, iFolder);
        number = fDB.ExecuteInsertStatement(insert);
        fDB.GetConnection()->Commit();
    }
    // Called after the commit, so that the connection's own list takes in the new storage.
    fDB.UpdateStorages();
    return number;
}

void TDBAdministration::ChangeFolderStorage(int iNumber, const std::string& iFolder) {
    RequireAdmin();
    {
        TUpdateBracket bracket(fDB);
        TRef<ISQLConnection> connection = fDB.GetConnection();
        // The name stays as it was; the description follows the folder. Files refer to the storage
        // by number, so their rows need no change.
        TRef<ISQLPreparedStatement> update =
            connection->PrepareStatement("UPDATE storages SET defaultLocation=?, description=? WHERE idx=?");
        update->SetString(1, iFolder);
        update->SetString(2, iFolder);
        update->SetInt(3, iNumber);
        update->ExecuteUpdate();
        connection->Commit();
    }
    fDB.UpdateStorages();
}

TDBStorageFields TDBAdministration::ReadStorage(int iNumber) {
    TDBStorageFields fields;
    TUpdateBracket bracket(fDB);
    TRef<ISQLPreparedStatement> select = fDB.GetConnection()->PrepareStatement(
        "SELECT name, description, defaultLocation, importfolder FROM storages WHERE idx=?");
    select->SetInt(1, iNumber);
    TRef<ISQLResultSet> rows = select->ExecuteQuery();
    // An unknown number isn't an error here: the fields keep their defaults.
    if (rows->Next()) {
        fields.Name = rows->GetString(1);
        fields.Description = rows->GetString(2);
        fields.DefaultLocation = rows->GetString(3);
        fields.ImportFolder = rows->GetString(4);
    }
    // The local folder isn't a column of the table; it comes from the connection, and only one
    // with IKorvandiDBPro has it.
    if (TRef<IKorvandiDBPro> pro = Supports<IKorvandiDBPro>(TRef<IInterface>(static_cast<IInterface*>(&fDB))))
        fields.LocalFolder = pro->GetOverrideLocation(iNumber);
    return fields;
}

void TDBAdministration::SetLocalFolder(int iNumber, const std::string& iFolder) {
    TRef<IKorvandiDBPro> pro = Supports<IKorvandiDBPro>(TRef<IInterface>(static_cast<IInterface*>(&fDB)));
    // Other databases keep no local folders, so the call does nothing there.
    if (!pro) return;
    pro->SetOverrideLocation(iNumber, iFolder);
    pro->FlushOverrideLocations();
}

void TDBAdministration::UpdateStorage(int iNumber, const TDBStorageFields& iFields) {
    // Without admin rights the shared row is skipped silently instead of raising, so that such
    // users can still set their local folder below.
    if (fAdmin) {
        {
            TUpdateBracket bracket(fDB);
            TRef<ISQLConnection> connection = fDB.GetConnection();
            TRef<ISQLPreparedStatement> update = connection->PrepareStatement(
                "UPDATE storages SET name=?, description=?, defaultLocation=?, importfolder=? WHERE idx=?");
            update->SetString(1, iFields.Name);
            update->SetString(2, iFields.Description);
            update->SetString(3, iFields.DefaultLocation);
            // The placeholder order differs from the table's key: the number comes last, as index
            // 5.
            SetTextOrNull(*update, 4, iFields.ImportFolder);
            update->SetInt(5, iNumber);
            update->ExecuteUpdate();
            connection->Commit();
        }
        fDB.UpdateStorages();
    }
    SetLocalFolder(iNumber, iFields.LocalFolder);
}

int TDBAdministration::AddStorage(const TDBStorageFields& iFields) {
    RequireAdmin();
    int number = 0;
    {
        TUpdateBracket bracket(fDB);
        TRef<ISQLPreparedStatement> insert = fDB.PrepareInsertStatement(
            "idx",
            "INSERT INTO storages (name, description, defaultLocation, importfolder) VALUES (?,?,?,?)");
        insert->SetString(1, iFields.Name);
        insert->SetString(2, iFields.Description);
        insert->SetString(3, iFields.DefaultLocation);
        SetTextOrNull(*insert, 4, iFields.ImportFolder);
        number = fDB.ExecuteInsertStatement(insert);
        fDB.GetConnection()->Commit();
    }
    fDB.UpdateStorages();
    // The local folder is filed under the storage's number, which is known only after the insert.
    SetLocalFolder(number, iFields.LocalFolder);
    return number;
}

// --- OK ------------------------------------------------------------------------------

bool TDBAdministration::Save() {
    if (fAdmin) {
        // Settings and options are written on each save, changed or not, and outside the
        // transaction that SaveCategories uses.
        for (size_t i = 0; i < kGeneratorSettings.size(); ++i)
            fDB.SetConfigValue(kGeneratorSettings[i].Key, std::to_string(fSettings[i]));
        for (int option = 0; option < EnumCount<TDBSchedulerOption>; ++option) {
            const auto value = static_cast<TDBSchedulerOption>(option);
            // Options that are off are written too, so the stored state covers each option and not
            // just the chosen ones.
            fDB.SetConfigValue(DBSchedulerOptionKey(value), fOptions.Contains(value) ? "on" : "off");
        }
        if (fCategoriesChanged) {
            SaveCategories();
            // Reached only when SaveCategories didn't raise; after a failure the flag stays set,
            // and the next Save tries again.
            fCategoriesChanged = false;
            fCategoriesSaved = true;
        }
    }
    // True once categories were saved or stations changed through this object, and it stays true
    // for later calls. Station changes are already in the database by then.
    return fCategoriesSaved || fStationsChanged;
}

} // namespace korvandi
