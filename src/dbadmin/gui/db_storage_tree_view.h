#pragma once

// The storage list of the administration dialog: every storage with its
// description, default location and the number of files it holds.

#include <vector>

#include "dbadmin/db_query_rows.h"
#include "dbadmin/gui/db_query_tree_view.h"

namespace korvandi {

class TDBStorageTreeView : public TDBQueryTreeView {
    Q_OBJECT
public:
    // Loads the storages at once.
    TDBStorageTreeView(QWidget* iOwner, TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance);

    int CacheRowCount() const override { return static_cast<int>(fRows.size()); }
    int CacheRowID(int iCacheRow) const override { return fRows[static_cast<size_t>(iCacheRow)].Storage; }
    QString CellText(int iCacheRow, int iColumn) const override;
    Qt::Alignment CellAlignment(int iColumn) const override;

protected:
    void ReadRows(ISQLPreparedStatement& iStatement, IProgressIndicator& iProgress) override;
    void ClearRows() override { fRows.clear(); }
    std::vector<int> SortOrder(int iColumn, bool iAscending) const override;

private:
    std::vector<TDBStorageCacheObject> fRows;
};

} // namespace korvandi
