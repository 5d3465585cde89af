#pragma once

// The library's item list: the rows of an item query (a browser node or the
// search) with id, external id, title, artist, type, duration and the last
// and next scheduled slot, coloured by the items' colours as the user chose,
// with a context menu (copy, mass edit, properties) and items dragged out as
// a playlist.

#include <QAction>

#include <functional>
#include <string>
#include <vector>

#include "core/base/interfaced_object.h"
#include "dbadmin/db_query_rows.h"
#include "dbadmin/gui/db_query_tree_view.h"
#include "gui/drag_data.h"
#include "gui/gui_options.h"

class QMenu;

namespace korvandi {

inline constexpr const char* kItemTreeInvalidDataType = "Invalid data type";
inline constexpr const char* kSavingItems = "Saving items...";
inline constexpr const char* kLoadingItems = "Loading items...";

class TDBItemTreeView : public TDBQueryTreeView, public TSemiInterfacedObject, public IDragDataProvider {
    Q_OBJECT
public:
    TDBItemTreeView(QWidget* iOwner, TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance);
    ~TDBItemTreeView() override;

    // A temporary playlist of the selected items loaded from the database,
    // in selection order; with iProgress reported to the list's indicator.
    TRef<IPlaylist> GetSelectedPlaylist(bool iProgress);
    // Seconds.
    double GetSelectedDuration() const;
    std::vector<int> GetSelectedIDs() const;
    // The ids of every row in display order.
    std::vector<int> GetAllIDs() const;

    // After an item was edited: its row takes the item's values, or goes
    // when the item no longer belongs to the shown node.
    void UpdateItem(const TRef<IPlaylistItem>& iItem);
    // After a new item was saved: a new row for it, focused and selected.
    void AddItem(const TRef<IPlaylistItem>& iItem);
    // Takes the rows of these item ids out of the list.
    void RemoveRowsOf(const std::vector<int>& iIDs);

    TShowItemColors GetColorMode() const { return fColorMode; }
    void SetColorMode(TShowItemColors iValue);

    void SetOnDoubleClick(std::function<void()> iCallback) { fOnDoubleClick = std::move(iCallback); }
    void SetOnProperties(std::function<void()> iCallback) { fOnProperties = std::move(iCallback); }
    void SetOnSelectionChange(std::function<void()> iCallback) { fOnSelectionChange = std::move(iCallback); }
    void SetOnDroppedFiles(std::function<void(const std::vector<std::string>&)> iCallback) {
        fOnDroppedFiles = std::move(iCallback);
    }

    QMenu* PopupMenu() const { return fPopupMenu; }
    QAction* CopyAction() const { return fCopyAction; }
    QAction* PropertiesAction() const { return fPropertiesAction; }
    // Puts the selected items on the clipboard.
    void CopySelection();
    // Edits the selected items at once and saves each of them.
    void MassEdit();

    // IDragDataProvider: the selection as a playlist.
    bool SupportsDragData(const TGUID& iGUID) override;
    TRef<IInterface> GetDragData(const TGUID& iGUID) override;
    int GetDragSourceLevel(const TRef<IInterface>&) override { return -1; }

    int CacheRowCount() const override { return static_cast<int>(fRows.size()); }
    int CacheRowID(int iCacheRow) const override { return fRows[static_cast<size_t>(iCacheRow)].ID; }
    QString CellText(int iCacheRow, int iColumn) const override;
    QVariant CellBackground(int iCacheRow, int iColumn) const override;

protected:
    void ReadRows(ISQLPreparedStatement& iStatement, IProgressIndicator& iProgress) override;
    void ClearRows() override { fRows.clear(); }
    std::vector<int> SortOrder(int iColumn, bool iAscending) const override;

    void contextMenuEvent(QContextMenuEvent* iEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* iEvent) override;
    void startDrag(Qt::DropActions iActions) override;
    void dragEnterEvent(QDragEnterEvent* iEvent) override;
    void dragMoveEvent(QDragMoveEvent* iEvent) override;
    void dropEvent(QDropEvent* iEvent) override;

private:
    void UpdatePopupMenu();
    bool AcceptsFiles(const QMimeData* iData) const;

    std::vector<TDBItemCacheObject> fRows;
    TShowItemColors fColorMode = sicFirstColumn;
    QMenu* fPopupMenu;
    QAction* fCopyAction;
    QAction* fMassEditAction;
    QAction* fPropertiesAction;
    std::function<void()> fOnDoubleClick;
    std::function<void()> fOnProperties;
    std::function<void()> fOnSelectionChange;
    std::function<void(const std::vector<std::string>&)> fOnDroppedFiles;
};

} // namespace korvandi
