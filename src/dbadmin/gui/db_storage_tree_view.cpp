/*
 * Lists the storages in four columns from rows cached in fRows. The constructor lays out the
 * columns, prepares the statement and hands it to SetQuery; ReadRows fills the cache, and the text
 * and sort methods answer from it without going back to the database.
 */
#include "dbadmin/gui/db_storage_tree_view.h"

#include <QHeaderView>

#include "gui/qt_text.h"

namespace korvandi {

TDBStorageTreeView::TDBStorageTreeView(QWidget* iOwner, TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance)
    : TDBQueryTreeView(iOwner, std::move(iDB), std::move(iInstance)) {
    setObjectName("DBStorageTreeView");
    Model().SetColumns(
        {Translated("Name"), Translated("Description"), Translated("Default Location"), Translated("Items")});
    const int widths[scCount] = {150, 100, 200, 80};
    for (int i = 0; i < scCount; ++i)
        header()->resizeSection(i, widths[i]);
    header()->setSectionResizeMode(scDescription, QHeaderView::Stretch);
    IKorvandiDB& db = *GetDB();
    // BeginRead needs its EndRead on both paths, also when PrepareStatement throws.
    db.BeginRead();
    TRef<ISQLPreparedStatement> statement;
    try {
        statement = db.GetConnection()->PrepareStatement(kStorageListSQL);
    } catch (...) {
        db.EndRead();
        throw;
    }
    db.EndRead();
    SetQuery(statement);
}

// iCacheRow indexes fRows directly, so it must lie from 0 to CacheRowCount() - 1; SortOrder leaves
// the rows themselves in place.
QString TDBStorageTreeView::CellText(int iCacheRow, int iColumn) const {
    return Text(StorageCellText(fRows[static_cast<size_t>(iCacheRow)], iColumn));
}

Qt::Alignment TDBStorageTreeView::CellAlignment(int iColumn) const {
    return (iColumn == scItems ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

void TDBStorageTreeView::ReadRows(ISQLPreparedStatement& iStatement, IProgressIndicator& iProgress) {
    fRows = LoadQueryRows<TDBStorageCacheObject>(*GetDB(), iStatement, iProgress, &StorageRowFromResult);
}

std::vector<int> TDBStorageTreeView::SortOrder(int iColumn, bool iAscending) const {
    return SortedStorageOrder(fRows, iColumn, iAscending);
}

} // namespace korvandi
