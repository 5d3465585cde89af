#pragma once

// The text playlist view: a playlist as plain rows of number, start time,
// title, artist and duration, with optional rows for the gaps before items
// that wait for their fixed time (underrun rows), optional expansion of
// container and region container items into their inner playlists, and
// items in and out by clipboard and drag and drop as every persistent list
// view, with files from other programs imported where they are pasted or
// dropped. Editors, browsers and the playlist comparer show playlists through
// it wherever the on-air playlist window does not.

#include <QStyledItemDelegate>

#include <functional>

#include "core/base/enum_set.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/persistent_list.h"
#include "gui/gui_settings_keys.h"
#include "gui/persistent_list_tree_view.h"

class QAction;
class QMimeData;

namespace korvandi {

// Row kinds beside the list rows (kListNodeKind): the gap before an item
// (its item and metadata are those of the item after the gap) and one region
// of a region container (its number is the region's).
inline constexpr uint32_t kUnderrunNodeKind = 2;
inline constexpr uint32_t kRegionNodeKind = 3;

inline constexpr const char* kInvalidParent = "Invalid parent.";

// The clock format of the time column is read from kGuiCategory/kGuiGeneralSection/
// kClockFormatKey (gui/gui_settings_keys.h).

// Start times GetNodeTime answers beside real ones.
inline constexpr TDateTime kNodeTimeUnknown = -1;
inline constexpr TDateTime kNodeTimeOverflow = -2;

enum TTextPlaylistViewOption : uint8_t {
    // The view is a drag source.
    tpvoDragSource,
    // The view takes drops from outside the program.
    tpvoAcceptDrop,
    // The header shows which column sorts.
    tpvoSortGlyphs,
    // Double click and "Properties" open the item properties dialog.
    tpvoProperties,
    // A row for the gap before every item with an underrun.
    tpvoUnderrunRows,
    // Containers and region containers expand into their inner playlists.
    tpvoTree
};
template <> inline constexpr int EnumCount<TTextPlaylistViewOption> = tpvoTree + 1;
using TTextPlaylistViewOptions = TSet<TTextPlaylistViewOption, 8>;

// The view's columns, in order.
enum TTextPlaylistColumn : int { tpcNumber, tpcTime, tpcTitle, tpcArtist, tpcDuration, tpcCount };

class TTextPlaylistTreeView : public TPersistentListTreeView {
    Q_OBJECT
public:
    // Supplies the start time of a top-level item in place of its calculated one.
    using TGetItemTimeEvent =
        std::function<void(TTextPlaylistTreeView&, const TRef<IPlaylistItem>&, TDateTime&)>;
    // Opens the item properties dialog for an item and its metadata (read-only or not).
    using TShowPropertiesHook =
        std::function<void(const TRef<IPlaylistItem>&, const TRef<IPlaylistItemMetadata>&, bool iReadOnly)>;

    TTextPlaylistTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance);
    TTextPlaylistTreeView(QWidget* iOwner, const TRef<IPlaylist>& iPlaylist, TRef<IInstanceData> iInstance);
    ~TTextPlaylistTreeView() override;

    TRef<IPlaylist> GetPlaylist() const { return fPlaylist; }
    TTextPlaylistViewOptions GetOptions() const { return fOptions; }
    virtual void SetOptions(TTextPlaylistViewOptions iOptions);
    // Column i (0 to 4) shows exactly when bit i of iMask is set.
    void SetVisibleColumns(uint32_t iMask);
    const std::string& GetClockFormat() const { return fClockFormat; }

    TRef<IPlaylistItem> GetNodePlaylistItem(TListTreeNode* iNode);
    // The start time of a row, kNodeTimeUnknown or kNodeTimeOverflow.
    virtual void GetNodeTime(TListTreeNode* iNode, TDateTime& ioTime);

    // The item properties dialog for the focused item row.
    virtual void ShowProperties();
    QAction* PropertiesAction() const { return fPropertiesAction; }
    void SetShowPropertiesHook(TShowPropertiesHook iHook) { fShowPropertiesHook = std::move(iHook); }
    void SetOnGetItemTime(TGetItemTimeEvent iEvent) { fOnGetItemTime = std::move(iEvent); }

    QString GetNodeText(TListTreeNode* iNode, int iColumn) override;
    int CompareNodes(TListTreeNode* iA, TListTreeNode* iB, int iColumn) override;
    void GetNodeSearchText(TListTreeNode* iNode, QString& oText) override;
    // The background of a row: the item's colour, red for underrun rows, or
    // none (the view's own).
    virtual QVariant GetNodeBackground(TListTreeNode* iNode);

    void BeginTreeUpdate() override;
    void EndTreeUpdate() override;
    TRef<IBaseList> GetNodeList(TListTreeNode* iNode) override;
    bool GetDropPosition(TListTreeNode* iNode, TDropMode iMode, int& oIndex, TRef<IBaseList>& oList) override;

protected:
    void AssignList(const TRef<IBaseList>& iList) override;
    void UpdatePopupMenu() override;
    void UpdateEditCommands() override;
    // The playlist format with the items' metadata, the same as plain text
    // and the files of the file items as a file list.
    void CopyToClipboard(const TRef<IPersistentList>& iList) override;
    // The list's own format; without it the clipboard's files, imported.
    void ReadFromClipboard(TRef<IPersistentList>& oList) override;
    // A copy with metadata, or with Shift one container item holding a copy.
    void DropData(const TRef<IPersistentList>& iTargetList, int iIndex, Qt::KeyboardModifiers iShift,
                  const TRef<IPersistentList>& iData) override;
    // Files from other programs (tpvoAcceptDrop) are imported and go in as
    // DropData says; anything else is left to the owner's handlers.
    bool DragOverForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode) override;
    void DropForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode,
                     Qt::KeyboardModifiers iShift) override;
    void RebuildNodes() override;
    void ItemChanged(const TRef<IInterface>& iItem, TListTreeNode* iNode) override;
    void ItemMetadataChanged(const TRef<IInterface>&, TListTreeNode*) override {}

    void mouseDoubleClickEvent(QMouseEvent* iEvent) override;
    // The branch area shares its row's background.
    void drawBranches(QPainter* iPainter, const QRect& iRect, const QModelIndex& iIndex) const override;

private:
    // The inner rows of the list rows under iParent: containers' items and
    // region containers' region rows with their items.
    void SyncInnerNodes(TListTreeNode* iParent);
    void RefreshUnderrunRows();
    void RemoveAllInnerNodes();
    // Whether data from elsewhere than the program's drag sources carries
    // files this view takes.
    bool AcceptsOutsideFiles(const QMimeData& iData);
    // The playlist of a region row's region; with iCreate made when missing.
    TRef<IPlaylist> RegionPlaylist(TListTreeNode* iRegionNode, bool iCreate);

    TRef<IPlaylist> fPlaylist;
    TTextPlaylistViewOptions fOptions;
    TRef<IStrings> fRegionNames;
    std::string fClockFormat = kDefaultClockFormat;
    QAction* fPropertiesAction = nullptr;
    TGetItemTimeEvent fOnGetItemTime;
    TShowPropertiesHook fShowPropertiesHook;
    int fTreeUpdateLevel = 0;
};

// Draws the rows of a text playlist view: the right-aligned columns, the
// row backgrounds and the whole text of a cut cell as its tooltip.
class TTextPlaylistItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TTextPlaylistItemDelegate(TTextPlaylistTreeView& iView);
    bool helpEvent(QHelpEvent* iEvent, QAbstractItemView* iView, const QStyleOptionViewItem& iOption,
                   const QModelIndex& iIndex) override;

protected:
    void initStyleOption(QStyleOptionViewItem* ioOption, const QModelIndex& iIndex) const override;

private:
    TTextPlaylistTreeView& fView;
};

} // namespace korvandi
