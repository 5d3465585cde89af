/*
 * Reads and writes the rows that tie one item to folders, past plays and permitted hours. The
 * loaders each open their own bracket and return plain values, so the page can edit copies without
 * holding the connection. SaveItemPageData takes the edited parts back and replaces the stored
 * rows by deleting and inserting within one transaction. Plays and restrictions depend on the
 * connection's station, while folder rows do not.
 */
#include "dbadmin/db_item_page_data.h"

#include <algorithm>

#include "core/object/base_list.h"
#include "database/update_transaction.h"

namespace korvandi {

std::vector<int> LoadItemFolders(IKorvandiDB& iDB, int iItem) {
    TUpdateBracket bracket(iDB);
    TRef<ISQLPreparedStatement> query =
        iDB.GetConnection()->PrepareStatement("SELECT folder FROM item_folders WHERE item=?");
    query->SetInt(1, iItem);
    std::vector<int> folders;
    for (TRef<ISQLResultSet> rows = query->ExecuteQuery(); rows->Next();)
        folders.push_back(rows->GetInt(1));
    return folders;
}

std::vector<TDBItemPlay> LoadItemPlays(IKorvandiDB& iDB, int iItem) {
    TUpdateBracket bracket(iDB);
    TRef<ISQLPreparedStatement> query = iDB.GetConnection()->PrepareStatement(
        "SELECT starttime, studio FROM playlistlog WHERE station=? AND item=? ORDER BY starttime");
    query->SetInt(1, iDB.GetStation());
    query->SetInt(2, iItem);
    std::vector<TDBItemPlay> plays;
    // A null studio becomes an empty string, so it sorts together with empty names.
    for (TRef<ISQLResultSet> rows = query->ExecuteQuery(); rows->Next();)
        plays.push_back({rows->GetTimestamp(1), rows->IsNull(2) ? std::string() : rows->GetString(2)});
    return plays;
}

void SortItemPlays(std::vector<TDBItemPlay>& ioPlays, TDBItemPlayColumn iColumn, bool iAscending) {
    // Descending order swaps the operands instead of negating the result. Negation would make
    // equal keys compare as "less" both ways, which breaks the strict ordering std::stable_sort
    // requires.
    std::stable_sort(ioPlays.begin(), ioPlays.end(), [&](const TDBItemPlay& a, const TDBItemPlay& b) {
        const TDBItemPlay& first = iAscending ? a : b;
        const TDBItemPlay& second = iAscending ? b : a;
        return iColumn == ipcStudio ? first.Studio < second.Studio : first.StartTime < second.StartTime;
    });
}

TWeekHours LoadItemRestrictions(IKorvandiDB& iDB, int iItem) {
    TUpdateBracket bracket(iDB);
    TRef<ISQLPreparedStatement> query = iDB.GetConnection()->PrepareStatement(
        "SELECT hours FROM item_restrictions WHERE item=? AND station=?");
    query->SetInt(1, iItem);
    query->SetInt(2, iDB.GetStation());
    TRef<ISQLResultSet> rows = query->ExecuteQuery();
    // Stays empty when there is no row or the column is null. The trimming below copes with that:
    // find_last_not_of then gives npos, and npos + 1 wraps to 0, so the whole string is erased.
    // For "110  " it gives 2, and erasing from 3 leaves "110".
    std::string hours;
    if (rows->Next() && !rows->IsNull(1)) hours = rows->GetString(1);
    // The servers' CHAR column pads a short string with blanks; the hours
    // it does not cover stay allowed.
    hours.erase(hours.find_last_not_of(' ') + 1);
    return StrToWeekHours(hours, true);
}

bool AllHoursAllowed(const TWeekHours& iHours) {
    return std::all_of(iHours.begin(), iHours.end(), [](const auto& day) {
        return std::all_of(day.begin(), day.end(), [](bool h) { return h; });
    });
}

void SaveItemPageData(IKorvandiDB& iDB, int iItem, const TDBItemPageChanges& iChanges) {
    // A null pointer means "leave this part alone"; with both null no transaction is opened.
    if (!iChanges.Folders && !iChanges.Restrictions) return;
    InUpdateTransaction(iDB, [&](ISQLConnection& iConnection) {
        if (iChanges.Folders) {
            TRef<ISQLPreparedStatement> clear =
                iConnection.PrepareStatement("DELETE FROM item_folders WHERE item=?");
            clear->SetInt(1, iItem);
            clear->ExecuteUpdate();
            TRef<ISQLPreparedStatement> insert =
                iConnection.PrepareStatement("INSERT INTO item_folders (item, folder) VALUES (?,?)");
            insert->SetInt(1, iItem);
            // An empty list is different from a null one: the old rows are already deleted and
            // nothing is inserted, so the item ends up in no folder.
            for (int folder : *iChanges.Folders) {
                insert->SetInt(2, folder);
                insert->ExecuteUpdate();
            }
        }
        if (iChanges.Restrictions) {
            const uint32_t station = iDB.GetStation();
            TRef<ISQLPreparedStatement> clear =
                iConnection.PrepareStatement("DELETE FROM item_restrictions WHERE item=? AND station=?");
            // Limiting the delete to this station keeps the hours other stations have set for the
            // item.
            clear->SetInt(1, iItem);
            clear->SetInt(2, station);
            clear->ExecuteUpdate();
            // An item allowed in every hour has no row.
            if (!AllHoursAllowed(*iChanges.Restrictions)) {
                TRef<ISQLPreparedStatement> insert = iConnection.PrepareStatement(
                    "INSERT INTO item_restrictions (item, station, hours) VALUES(?,?,?)");
                insert->SetInt(1, iItem);
                insert->SetInt(2, station);
                insert->SetString(3, WeekHoursToStr(*iChanges.Restrictions));
                insert->ExecuteUpdate();
            }
        }
    });
}

} // namespace korvandi
