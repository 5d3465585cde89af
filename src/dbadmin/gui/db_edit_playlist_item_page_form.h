#pragma once

// The item properties dialog's page "Database" for items of the program's own
// music database: the folders the item is in (a tree with check boxes, a
// parent of checked folders showing the mixed state), its play history at
// the connection's station, and the hours of the week in which the playlist
// generator may schedule it there. Users below the manager level see all of
// it but change nothing. What the page changes is written when the dialog
// saves, in one transaction.

#include <vector>

#include "core/base/value_conversions.h"
#include "database/korvandi_db.h"
#include "dbadmin/db_item_page_data.h"
#include "editors/edit_playlist_item_form.h"

class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvandi {

class TDBEditPlaylistItemPageForm final : public TBaseEditPlaylistItemPageForm {
    Q_OBJECT
public:
    struct TClass : TBaseEditPlaylistItemPageForm::TClass {
        TClass() : TBaseEditPlaylistItemPageForm::TClass("TDBEditPlaylistItemPageForm") {}
        std::string GetClassDescription() const override;
        int GetPageOrder() const override { return 99; }
        TBaseInstanceForm* Create(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    // The grid's columns: the hour, then Monday to Sunday.
    static constexpr int kHourColumn = 0;

    TDBEditPlaylistItemPageForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    // Items whose database is a music database connection of the instance.
    bool SupportsItem(const TRef<IPlaylistItem>& iItem,
                      const TRef<IPlaylistItemMetadata>& iMetadata) override;
    void LoadFromItem() override;
    void SaveToItem() override;
    void ReleaseItem() override;

    QTreeWidget* FolderTree() const { return fFolders; }
    QTreeWidget* HistoryList() const { return fHistory; }
    QTableWidget* HourGrid() const { return fHours; }
    bool Editable() const { return fEditable; }
    bool FoldersModified() const { return fFoldersModified; }
    bool RestrictionsModified() const { return fRestrictionsModified; }
    // [day 0 = Monday][hour]: true where the item may be scheduled.
    const TWeekHours& Restrictions() const { return fRestrictions; }
    // The node of the folder, or null.
    QTreeWidgetItem* FolderNode(int iFolder) const;
    // The checked folders in tree order.
    std::vector<int> CheckedFolders() const;

    // What clicks on the grid do: a weekday cell (iDay 1 = Monday ... 7),
    // the hour cell of a row (iShift: Shift was held), a weekday's header.
    void ClickDayCell(int iDay, int iHour);
    void ClickHourCell(int iHour, bool iShift);
    void ClickDayHeader(int iDay);
    // A click on a header of the play history.
    void ClickHistoryHeader(int iColumn);

private:
    void BuildFolderTree(const std::vector<int>& iItemFolders);
    void FolderChanged(QTreeWidgetItem* iNode);
    void LoadHistory();
    void ShowHistory();
    void ShowRestrictions();
    void RestrictionsChanged();

    TRef<IKorvandiDB> fDB;
    int fItemID = 0;
    bool fEditable = false;
    bool fFoldersModified = false;
    bool fRestrictionsModified = false;
    bool fFilling = false;
    TWeekHours fRestrictions{};
    std::vector<TDBItemPlay> fPlays;
    TDBItemPlayColumn fSortColumn = ipcStartTime;
    bool fSortAscending = false;

    QTreeWidget* fFolders;
    QTreeWidget* fHistory;
    QTableWidget* fHours;
};

} // namespace korvandi
