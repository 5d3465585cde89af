#pragma once

// The query-driven lists of the database program. A list runs one prepared
// statement and keeps every result row in a row cache of its subclass; the
// Qt model shows the cache through an order of row indexes, so sorting moves
// indexes only and painting never reaches the database. Header clicks sort:
// a new column ascending, the sort column again the other way round.

#include <QAbstractItemModel>
#include <QTreeView>

#include <functional>
#include <vector>

#include "core/contracts/progress_indicator.h"
#include "core/object/instance_data.h"
#include "database/korvandi_db.h"

namespace korvandi {

class TDBQueryTreeView;

// The model over a query list's row cache; display row r shows cache row Order[r].
class TDBQueryModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TDBQueryModel(TDBQueryTreeView& iView);

    // The cache row shown at a display row, and back (-1 when not shown).
    int CacheRow(int iDisplayRow) const { return fOrder[static_cast<size_t>(iDisplayRow)]; }
    int DisplayRow(int iCacheRow) const;
    const std::vector<int>& Order() const { return fOrder; }
    // A whole new cache: every row in the given order.
    void ResetRows(std::vector<int> iOrder);
    // A new order of the same rows; selection and focus follow their rows.
    void Reorder(std::vector<int> iOrder);
    // Takes display rows out (their cache rows stay, unused).
    void RemoveDisplayRow(int iDisplayRow);
    // Shows one more cache row at the end.
    void AppendCacheRow(int iCacheRow);
    void RepaintDisplayRow(int iDisplayRow);
    // The column captions (the header).
    void SetColumns(QStringList iCaptions);

    QModelIndex index(int iRow, int iColumn, const QModelIndex& iParent = {}) const override;
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& iParent = {}) const override;
    int columnCount(const QModelIndex& iParent = {}) const override;
    QVariant data(const QModelIndex& iIndex, int iRole = Qt::DisplayRole) const override;
    QVariant headerData(int iSection, Qt::Orientation iOrientation,
                        int iRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& iIndex) const override;

private:
    void RebuildPositions();

    TDBQueryTreeView& fView;
    std::vector<int> fOrder;
    // Display row of each cache row (-1: not shown).
    std::vector<int> fPositions;
    QStringList fColumns;
};

class TDBQueryTreeView : public QTreeView {
    Q_OBJECT
public:
    TDBQueryTreeView(QWidget* iOwner, TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance);
    ~TDBQueryTreeView() override;

    TRef<IKorvandiDB> GetDB() const { return fDB; }
    TRef<IInstanceData> GetInstance() const { return fInstance; }
    TDBQueryModel& Model() { return *fModel; }

    // Clears the selection, keeps the statement, loads its rows, repaints
    // and calls the change callback. Null empties the list.
    void SetQuery(TRef<ISQLPreparedStatement> iStatement);
    // Runs the statement again, keeping the selected, top and focused rows
    // (by id) where they are still in the result.
    virtual void Refresh();
    // The id of the row shown at a display row (item id or storage number).
    int GetRowID(int iDisplayRow) const;
    // Selected display rows in the order they were selected.
    std::vector<int> SelectedDisplayRows() const;
    int FocusedDisplayRow() const;

    // The indicator the loading reports to (the main window sets itself).
    void SetProgressIndicator(TRef<IProgressIndicator> iProgress);
    // Set by the browser: a statement with one parameter (an item id) that
    // answers a row while the item still belongs to the shown node.
    void SetMembershipCheck(TRef<ISQLPreparedStatement> iStatement) {
        fMembershipCheck = std::move(iStatement);
    }
    TRef<ISQLPreparedStatement> GetMembershipCheck() const { return fMembershipCheck; }
    void SetOnChange(std::function<void()> iCallback) { fOnChange = std::move(iCallback); }

    int GetSortColumn() const { return fSortColumn; }
    bool GetSortAscending() const { return fSortAscending; }
    // Sorts the rows by the column in the direction.
    void SetSort(int iColumn, bool iAscending);

    // What the model asks of the row cache.
    virtual int CacheRowCount() const = 0;
    virtual int CacheRowID(int iCacheRow) const = 0;
    virtual QString CellText(int iCacheRow, int iColumn) const = 0;
    virtual QVariant CellBackground(int iCacheRow, int iColumn) const { return {}; }
    virtual Qt::Alignment CellAlignment(int iColumn) const { return Qt::AlignLeft | Qt::AlignVCenter; }

protected:
    // Reads the statement's rows into the cache (emptied first).
    virtual void ReadRows(ISQLPreparedStatement& iStatement, IProgressIndicator& iProgress) = 0;
    virtual void ClearRows() = 0;
    // The cache rows in display order for a sort.
    virtual std::vector<int> SortOrder(int iColumn, bool iAscending) const = 0;
    // Empties the list and loads the statement's rows, then sorts them.
    void LoadRows();
    void CallChange() {
        if (fOnChange) fOnChange();
    }

private:
    void HeaderClicked(int iSection);

    TRef<IKorvandiDB> fDB;
    TRef<IInstanceData> fInstance;
    TDBQueryModel* fModel;
    TRef<ISQLPreparedStatement> fQuery;
    TRef<ISQLPreparedStatement> fMembershipCheck;
    TRef<IProgressIndicator> fProgress;
    std::function<void()> fOnChange;
    int fSortColumn = 0;
    bool fSortAscending = true;
};

} // namespace korvandi
