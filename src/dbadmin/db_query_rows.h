#pragma once

// The row caches behind the database program's list views. A list runs its
// prepared statement once and keeps every result row as a plain row object;
// painting, sorting and the cell texts work on these objects and never touch
// the database again. The Qt models of the windows sit on top of them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/enums_item.h"
#include "core/base/interfaced_object.h"
#include "core/base/natural_order.h"
#include "core/contracts/progress_indicator.h"
#include "database/korvandi_db.h"

namespace korvandi {

// A row of the item list.
struct TDBItemCacheObject {
    int ID = 0;
    std::string ExternalID;
    std::string Title;
    std::string Artists;
    TPlaylistItemType ItemType = pitUnknown;
    // Seconds.
    double Duration = 0;
    bool Colored = false;
    TColor Color = 0;
    // 0: none.
    TDateTime LastScheduled = 0;
    TDateTime NextScheduled = 0;
};

// A row of the storage list.
struct TDBStorageCacheObject {
    std::string Name;
    std::string Description;
    std::string DefaultLocation;
    int ItemCount = 0;
    int Storage = 0;
};

// The item list's columns, in order.
enum TDBItemColumn : int {
    icID,
    icExternalID,
    icTitle,
    icArtist,
    icType,
    icDuration,
    icLastScheduled,
    icNextScheduled,
    icCount
};
// The storage list's columns, in order.
enum TDBStorageColumn : int { scName, scDescription, scDefaultLocation, scItems, scCount };

// The item list's row from a result row of the item queries: id, external
// id, title, artists, item type name, duration in seconds, colour (NULL: not
// coloured), last and next scheduled slot (NULL: none).
TDBItemCacheObject ItemRowFromResult(ISQLResultSet& iRow);
// The storage list's row: name, description, default location, item count, number.
TDBStorageCacheObject StorageRowFromResult(ISQLResultSet& iRow);

// The translated "Loading..." the lists report while they read.
std::string LoadingTitle();

// Runs the statement inside the connection's read bracket and reads every
// row with iMakeRow, reporting "Loading..." to the progress indicator (one
// step per row). Database errors pass to the caller.
template <class TRow, class TMake>
std::vector<TRow> LoadQueryRows(IKorvandiDB& iDB, ISQLPreparedStatement& iStatement,
                                IProgressIndicator& iProgress, TMake&& iMakeRow);

// The item row's cell text: id in decimal, texts as they are, the type's
// display name, the duration as "hh:nn:ss" (empty for 0), the schedule dates
// as short date and short time (empty for none).
std::string ItemCellText(const TDBItemCacheObject& iRow, int iColumn);
std::string StorageCellText(const TDBStorageCacheObject& iRow, int iColumn);

// Compares two rows by a column: numbers by value, texts in natural order,
// the type by its order, and the schedule dates the other way round, so an
// ascending sort puts the latest date first.
int CompareItemRows(const TDBItemCacheObject& iA, const TDBItemCacheObject& iB, int iColumn);
int CompareStorageRows(const TDBStorageCacheObject& iA, const TDBStorageCacheObject& iB, int iColumn);

// The order of the rows (indexes into iRows) sorted by a column; a stable
// sort, so equal rows keep their result order.
std::vector<int> SortedItemOrder(const std::vector<TDBItemCacheObject>& iRows, int iColumn, bool iAscending);
std::vector<int> SortedStorageOrder(const std::vector<TDBStorageCacheObject>& iRows, int iColumn,
                                    bool iAscending);

// The storage list's statement.
inline constexpr const char* kStorageListSQL =
    "SELECT s.name, s.description, s.defaultLocation,  (SELECT COUNT(*) FROM item_filenames WHERE "
    "storage=s.idx),  s.idx FROM storages s ORDER BY s.name";

// --- implementation of the template ---

template <class TRow, class TMake>
std::vector<TRow> LoadQueryRows(IKorvandiDB& iDB, ISQLPreparedStatement& iStatement,
                                IProgressIndicator& iProgress, TMake&& iMakeRow) {
    std::vector<TRow> rows;
    iDB.BeginRead();
    try {
        TRef<ISQLResultSet> result = iStatement.ExecuteQuery();
        iProgress.SetTitle(LoadingTitle());
        iProgress.StartProgress();
        try {
            while (result->Next()) {
                rows.push_back(iMakeRow(*result));
                iProgress.StepIt();
            }
        } catch (...) {
            iProgress.StopProgress();
            throw;
        }
        iProgress.StopProgress();
    } catch (...) {
        iDB.EndRead();
        throw;
    }
    iDB.EndRead();
    return rows;
}

} // namespace korvandi
