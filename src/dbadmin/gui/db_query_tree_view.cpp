/*
 * Shows the cached rows of a prepared statement as a flat list whose sorting permutes row indexes
 * instead of moving data. The model keeps two mirrored arrays, fOrder from display row to cache
 * row and fPositions back again, and rebuilds the second whenever the first changes. LoadRows
 * empties the model, then the cache, then fills both again; a subclass supplies the reading, the
 * cell contents and the sort order. Refresh carries selection, scroll position and focus over a
 * reload by row id, because display rows lose their meaning there.
 */
#include "dbadmin/gui/db_query_tree_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>
#include <numeric>

#include "gui/gui_exceptions.h"

namespace korvandi {

// --- TDBQueryModel ------------------------------------------------------------

TDBQueryModel::TDBQueryModel(TDBQueryTreeView& iView) : QAbstractItemModel(&iView), fView(iView) {}

// Gives -1 both for a cache row beyond the last rebuild and for one that is not shown, so callers
// need a single test.
int TDBQueryModel::DisplayRow(int iCacheRow) const {
    if (iCacheRow < 0 || static_cast<size_t>(iCacheRow) >= fPositions.size()) return -1;
    return fPositions[static_cast<size_t>(iCacheRow)];
}

// Sized by the cache and not by fOrder, so a row missing from the order keeps -1. With 4 cache
// rows and fOrder {2, 0, 3} the result is {1, -1, 0, 2}. The write is unchecked: every entry of
// fOrder must be below CacheRowCount().
void TDBQueryModel::RebuildPositions() {
    fPositions.assign(static_cast<size_t>(fView.CacheRowCount()), -1);
    for (size_t row = 0; row < fOrder.size(); ++row)
        fPositions[static_cast<size_t>(fOrder[row])] = static_cast<int>(row);
}

void TDBQueryModel::ResetRows(std::vector<int> iOrder) {
    beginResetModel();
    fOrder = std::move(iOrder);
    RebuildPositions();
    endResetModel();
}

void TDBQueryModel::Reorder(std::vector<int> iOrder) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal, because views and selection models answer it by storing persistent
    // indexes of their own.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> cacheRows;
    cacheRows.reserve(static_cast<size_t>(before.size()));
    // Cache rows are noted while fOrder is still the old one; they are what identifies a row
    // across the change. Going from {0, 1, 2} to {2, 1, 0}, an index at display row 0 stands for
    // cache row 0 and moves to display row 2.
    for (const QModelIndex& index : before)
        cacheRows.push_back(fOrder[static_cast<size_t>(index.row())]);
    fOrder = std::move(iOrder);
    RebuildPositions();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = fPositions[static_cast<size_t>(cacheRows[static_cast<size_t>(i)])];
        // A row the new order leaves out gets an invalid index, which takes it out of the
        // selection.
        after.push_back(row < 0 ? QModelIndex() : createIndex(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TDBQueryModel::RemoveDisplayRow(int iDisplayRow) {
    if (iDisplayRow < 0 || static_cast<size_t>(iDisplayRow) >= fOrder.size()) return;
    beginRemoveRows({}, iDisplayRow, iDisplayRow);
    fOrder.erase(fOrder.begin() + iDisplayRow);
    // Rows below the removed one move up, so their positions change too. The cache keeps its size,
    // which is how SetSort notices that rows were taken out.
    RebuildPositions();
    endRemoveRows();
}

// The row must already be in the cache, since RebuildPositions sizes its array by CacheRowCount().
void TDBQueryModel::AppendCacheRow(int iCacheRow) {
    const int row = static_cast<int>(fOrder.size());
    beginInsertRows({}, row, row);
    fOrder.push_back(iCacheRow);
    RebuildPositions();
    endInsertRows();
}

void TDBQueryModel::RepaintDisplayRow(int iDisplayRow) {
    if (iDisplayRow < 0 || static_cast<size_t>(iDisplayRow) >= fOrder.size()) return;
    emit dataChanged(index(iDisplayRow, 0), index(iDisplayRow, columnCount() - 1));
}

void TDBQueryModel::SetColumns(QStringList iCaptions) {
    // A new caption list can change the column count, so views have to start afresh; a reset also
    // drops their selection.
    beginResetModel();
    fColumns = std::move(iCaptions);
    endResetModel();
}

QModelIndex TDBQueryModel::index(int iRow, int iColumn, const QModelIndex& iParent) const {
    if (iParent.isValid() || iRow < 0 || iRow >= rowCount() || iColumn < 0 || iColumn >= columnCount())
        return {};
    return createIndex(iRow, iColumn);
}

int TDBQueryModel::rowCount(const QModelIndex& iParent) const {
    return iParent.isValid() ? 0 : static_cast<int>(fOrder.size());
}

int TDBQueryModel::columnCount(const QModelIndex& iParent) const {
    return iParent.isValid() ? 0 : static_cast<int>(fColumns.size());
}

QVariant TDBQueryModel::data(const QModelIndex& iIndex, int iRole) const {
    if (!iIndex.isValid() || iIndex.row() >= rowCount()) return {};
    const int row = fOrder[static_cast<size_t>(iIndex.row())];
    switch (iRole) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The tooltip repeats the cell text, so a cell cut off by its column can still be read.
        return fView.CellText(row, iIndex.column());
    case Qt::BackgroundRole:
        return fView.CellBackground(row, iIndex.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(fView.CellAlignment(iIndex.column()));
    default:
        return {};
    }
}

QVariant TDBQueryModel::headerData(int iSection, Qt::Orientation iOrientation, int iRole) const {
    if (iOrientation != Qt::Horizontal) return {};
    if (iSection < 0 || iSection >= fColumns.size()) return {};
    if (iRole == Qt::DisplayRole) return fColumns[iSection];
    if (iRole == Qt::TextAlignmentRole) return QVariant::fromValue(fView.CellAlignment(iSection));
    return {};
}

Qt::ItemFlags TDBQueryModel::flags(const QModelIndex& iIndex) const {
    if (!iIndex.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

// --- TDBQueryTreeView ---------------------------------------------------------

TDBQueryTreeView::TDBQueryTreeView(QWidget* iOwner, TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance)
    : QTreeView(iOwner), fDB(std::move(iDB)), fInstance(std::move(iInstance)),
      fModel(new TDBQueryModel(*this)), fProgress(TDummyProgressIndicator::Create()) {
    // The subclass does not exist yet at this point, so its pure virtual functions must not be
    // reached; the empty order keeps the model from asking for cells.
    setModel(fModel);
    setRootIsDecorated(false);
    // The view measures one row and uses that height for all, so rows must not differ in height.
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this,
            GuardedSlot([this](int iSection) { HeaderClicked(iSection); }));
}

TDBQueryTreeView::~TDBQueryTreeView() = default;

void TDBQueryTreeView::SetProgressIndicator(TRef<IProgressIndicator> iProgress) {
    // Null is replaced by a dummy, which lets LoadRows dereference fProgress without a test.
    fProgress = iProgress ? std::move(iProgress) : TDummyProgressIndicator::Create();
}

void TDBQueryTreeView::SetQuery(TRef<ISQLPreparedStatement> iStatement) {
    selectionModel()->clearSelection();
    fQuery = std::move(iStatement);
    LoadRows();
    viewport()->update();
    CallChange();
}

void TDBQueryTreeView::LoadRows() {
    // The model goes first: once it has no rows, no paint can ask for a cache row that ClearRows
    // drops.
    fModel->ResetRows({});
    ClearRows();
    if (!fQuery) return;
    ReadRows(*fQuery, *fProgress);
    // The second reset comes after reading, when the cache has its final size and can be sorted.
    fModel->ResetRows(SortOrder(fSortColumn, fSortAscending));
    header()->setSortIndicator(fSortColumn, fSortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TDBQueryTreeView::Refresh() {
    const std::vector<int> selected = SelectedDisplayRows();
    const int selectedID = selected.empty() ? -1 : GetRowID(selected.front());
    const QModelIndex top = indexAt(QPoint(0, 0));
    const int topID = top.isValid() ? GetRowID(top.row()) : -1;
    const int focused = FocusedDisplayRow();
    const int focusedID = focused >= 0 ? GetRowID(focused) : -1;
    // Flags record whether there was a row, because -1 as an id would be ambiguous.
    const bool hadSelection = !selected.empty(), hadTop = top.isValid(), hadFocus = focused >= 0;
    selectionModel()->clearSelection();
    LoadRows();
    int newSelected = -1;
    for (int row = 0; row < fModel->rowCount(); ++row) {
        const int id = GetRowID(row);
        // If an id occurs twice, say in rows 3 and 7, the selection goes to row 3, while the focus
        // ends on row 7. Of several selected rows just the first one is restored.
        if (hadSelection && id == selectedID && newSelected < 0) {
            newSelected = row;
            selectionModel()->select(fModel->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (hadTop && id == topID) scrollTo(fModel->index(row, 0), QAbstractItemView::PositionAtTop);
        // NoUpdate moves the focus without touching the selection made above.
        if (hadFocus && id == focusedID)
            selectionModel()->setCurrentIndex(fModel->index(row, 0), QItemSelectionModel::NoUpdate);
    }
    // Runs last, so a visible selected row takes precedence over the restored top row.
    if (newSelected >= 0) scrollTo(fModel->index(newSelected, 0));
    CallChange();
    QApplication::restoreOverrideCursor();
}

int TDBQueryTreeView::GetRowID(int iDisplayRow) const {
    if (iDisplayRow < 0 || iDisplayRow >= fModel->rowCount()) return -1;
    return CacheRowID(fModel->CacheRow(iDisplayRow));
}

std::vector<int> TDBQueryTreeView::SelectedDisplayRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    return rows;
}

int TDBQueryTreeView::FocusedDisplayRow() const {
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TDBQueryTreeView::SetSort(int iColumn, bool iAscending) {
    fSortColumn = iColumn;
    fSortAscending = iAscending;
    header()->setSortIndicator(iColumn, iAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // Rows taken out of the list since it loaded stay out.
    std::vector<int> order = SortOrder(iColumn, iAscending);
    // SortOrder covers the whole cache. When the counts differ, rows that the current order does
    // not show are erased; DisplayRow still answers from that order because Reorder has not run
    // yet. With 5 cache rows and 4 shown, the fifth has position -1 and is left out.
    if (static_cast<int>(fModel->Order().size()) != CacheRowCount())
        std::erase_if(order, [this](int iCacheRow) { return fModel->DisplayRow(iCacheRow) < 0; });
    fModel->Reorder(std::move(order));
}

void TDBQueryTreeView::HeaderClicked(int iSection) {
    if (iSection != fSortColumn)
        SetSort(iSection, true);
    else
        SetSort(iSection, !fSortAscending);
}

} // namespace korvandi
