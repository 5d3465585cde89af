/*
 * Adapts the text playlist view to playlists of a database. For each cell the view first looks for
 * a database icon, which depends on the node's kind, its depth and the item's origin, and falls
 * back to the pictures for timing and item type. The delegate asks the view which times to
 * embolden, and drawRow adds the grid lines.
 */
#include "dbadmin/gui/db_text_playlist_tree_view.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>

#include "gui/database_icons.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/item_dialogs.h"
#include "gui/qt_text.h"
#include "playlist/playlist_item_metadata.h"

namespace korvandi {

namespace {

// Draws the times of fixed-time items bold.
class TDBPlaylistItemDelegate final : public TTextPlaylistItemDelegate {
public:
    explicit TDBPlaylistItemDelegate(TDBTextPlaylistTreeView& iView)
        : TTextPlaylistItemDelegate(iView), fView(iView) {}

protected:
    void initStyleOption(QStyleOptionViewItem* ioOption, const QModelIndex& iIndex) const override {
        TTextPlaylistItemDelegate::initStyleOption(ioOption, iIndex);
        // Set after the inherited call, which may replace the font; the bold flag is then added to
        // whatever font it chose.
        if (fView.IsNodeTextBold(fView.Model().NodeOf(iIndex), iIndex.column())) ioOption->font.setBold(true);
    }

private:
    TDBTextPlaylistTreeView& fView;
};

// Bit n stands for the option with the numeric value n, so a mask of 5 (binary 101) includes
// options 0 and 2. Bits beyond the last option are ignored.
TTextPlaylistViewOptions OptionsOfMask(uint8_t iMask) {
    TTextPlaylistViewOptions result;
    for (int bit = 0; bit < EnumCount<TTextPlaylistViewOption>; ++bit)
        if (iMask & (1u << bit)) result.Include(static_cast<TTextPlaylistViewOption>(bit));
    return result;
}

// An index outside the list or a null image gives an invalid variant, which Qt treats as no
// decoration, so a value without a picture needs no special case.
QVariant ImageAt(const std::vector<QImage>& iImages, int iIndex) {
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= iImages.size() || iImages[iIndex].isNull()) return {};
    return QPixmap::fromImage(iImages[static_cast<size_t>(iIndex)]);
}

} // namespace

// The ID is read through the member because the parameter has already been moved from, which
// requires fDB to be declared before fUniqueID. A null database is accepted here.
TDBTextPlaylistTreeView::TDBTextPlaylistTreeView(QWidget* iOwner, TRef<IKorvandiDB> iDB,
                                                 TRef<IInstanceData> iInstance)
    : TTextPlaylistTreeView(iOwner, std::move(iInstance)), fDB(std::move(iDB)),
      fUniqueID(fDB ? fDB->GetUniqueID() : std::string()),
      fTimingImages(CreateTimingImageList(kDatabaseIconSize)),
      fItemTypeImages(CreateItemTypeImageList(kDatabaseIconSize)) {
    setObjectName("DBTextPlaylistTreeView");
    setItemDelegate(new TDBPlaylistItemDelegate(*this));
    setIconSize(QSize(kDatabaseIconSize, kDatabaseIconSize));
    SetOptions(OptionsOfMask(kDBPlaylistViewOptions));
    header()->resizeSection(tpcNumber, 48);
    header()->resizeSection(tpcTime, 82);
    // The title column holds the tree.
    setTreePosition(tpcTitle);
    PropertiesAction()->setText(Translated("Customize Properties..."));
    // Decided once, at construction: dialogs installed later don't give this view the hook.
    if (ItemDialogsInstalled())
        SetShowPropertiesHook(
            [this](const TRef<IPlaylistItem>& iItem, const TRef<IPlaylistItemMetadata>& iMetadata,
                   bool iReadOnly) { ShowItemProperties(this, GetInstance(), iItem, iMetadata, iReadOnly); });
}

// Returns -1 where no database icon applies, which lets GetNodeImage go on to its own pictures.
int TDBTextPlaylistTreeView::NodeDatabaseIcon(TListTreeNode* iNode, int iColumn) {
    if (!iNode) return -1;
    const bool topLevel = iNode->Parent == Model().Root();
    // Handled ahead of the list node test, so an underrun row gets its icons whatever that test
    // would say.
    if (GetNodeKind(iNode) == kUnderrunNodeKind) {
        if (iColumn == tpcTime) return diUnderrun;
        if (iColumn == tpcTitle) return diEmpty;
        return -1;
    }
    if (!IsListNode(iNode)) return -1;
    if (iColumn == tpcNumber) {
        if (!topLevel) return diEmpty;
        const TRef<IPlaylistItem> item = GetNodePlaylistItem(iNode);
        if (!item) return -1;
        // Origin outranks customization: an item with another database's ID shows as foreign even
        // when its metadata has the customized flag. For the own database's items, missing
        // metadata counts as original.
        if (item->GetDatabase() != fUniqueID) return diForeignItem;
        const TRef<IPlaylistItemMetadata> metadata = Supports<IPlaylistItemMetadata>(iNode->Metadata);
        return metadata && metadata->GetFlags().Contains(pifCustomized) ? diCustomizedItem : diOriginalItem;
    }
    // Returning an icon for nested rows keeps GetNodeImage from showing their timing picture.
    if (iColumn == tpcTime && !topLevel) return diEmpty;
    return -1;
}

QVariant TDBTextPlaylistTreeView::GetNodeImage(TListTreeNode* iNode, int iColumn) {
    const int icon = NodeDatabaseIcon(iNode, iColumn);
    if (icon >= 0) return DatabaseIcon(icon);
    if (!IsListNode(iNode)) return {};
    const TRef<IPlaylistItem> item = GetNodePlaylistItem(iNode);
    if (!item) return {};
    // The enum values serve as positions, so both image lists must follow the order of their
    // enums.
    if (iColumn == tpcTime) return ImageAt(fTimingImages, static_cast<int>(item->GetTiming()));
    if (iColumn == tpcTitle) return ImageAt(fItemTypeImages, static_cast<int>(item->GetItemType()));
    return {};
}

// Bold marks hard and soft timing in the time column; rows without an item stay plain.
bool TDBTextPlaylistTreeView::IsNodeTextBold(TListTreeNode* iNode, int iColumn) {
    if (iColumn != tpcTime || !IsListNode(iNode)) return false;
    const TRef<IPlaylistItem> item = GetNodePlaylistItem(iNode);
    if (!item) return false;
    const TTiming timing = item->GetTiming();
    return timing == timHard || timing == timSoft;
}

void TDBTextPlaylistTreeView::drawRow(QPainter* iPainter, const QStyleOptionViewItem& iOption,
                                      const QModelIndex& iIndex) const {
    // The row is painted first so that its background can't cover the line. Saving and restoring
    // the painter keeps the pen from leaking into the rows that follow.
    TTextPlaylistTreeView::drawRow(iPainter, iOption, iIndex);
    // Horizontal grid lines.
    iPainter->save();
    iPainter->setPen(palette().color(QPalette::Midlight));
    iPainter->drawLine(iOption.rect.bottomLeft(), iOption.rect.bottomRight());
    iPainter->restore();
}

void TDBTextPlaylistTreeView::mouseDoubleClickEvent(QMouseEvent* iEvent) {
    if (!fOnDoubleClick) return TTextPlaylistTreeView::mouseDoubleClickEvent(iEvent);
    // Calls QTreeView directly to skip the text playlist view's own double-click action, which the
    // handler replaces. The handler runs after Qt has processed the event and gets no index, so it
    // must find the row from the view's state.
    QTreeView::mouseDoubleClickEvent(iEvent);
    GuardGuiCall([this] { fOnDoubleClick(); });
}

} // namespace korvandi
