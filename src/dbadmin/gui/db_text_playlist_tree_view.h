#pragma once

// The playlist view of the database program's playlist tab: the text view of
// a playlist that marks each stored item as original, customized (changed
// since it was loaded) or foreign (of another database), shows the timing and
// item type pictures, draws the times of fixed-time items bold and opens an
// item's properties in place ("Customize Properties..."): the change stays in
// the playlist until the playlist is saved.

#include <functional>
#include <vector>

#include <QImage>

#include "database/korvandi_db.h"
#include "gui/text_playlist_view.h"

namespace korvandi {

// The view options the database program shows its playlists with: drag
// source, drops from outside, properties, underrun rows and containers as trees.
inline constexpr uint8_t kDBPlaylistViewOptions = 59;

class TDBTextPlaylistTreeView : public TTextPlaylistTreeView {
    Q_OBJECT
public:
    TDBTextPlaylistTreeView(QWidget* iOwner, TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance);

    TRef<IKorvandiDB> GetDB() const { return fDB; }
    // Called in place of the base's double click behaviour when set.
    void SetOnDoubleClick(std::function<void()> iCallback) { fOnDoubleClick = std::move(iCallback); }

    // The database icon (TDatabaseIcon) a cell shows; -1 for none.
    int NodeDatabaseIcon(TListTreeNode* iNode, int iColumn);
    QVariant GetNodeImage(TListTreeNode* iNode, int iColumn) override;
    // Whether the cell's text is drawn bold (the time of hard and soft fixed-time items).
    bool IsNodeTextBold(TListTreeNode* iNode, int iColumn);

protected:
    void mouseDoubleClickEvent(QMouseEvent* iEvent) override;
    void drawRow(QPainter* iPainter, const QStyleOptionViewItem& iOption,
                 const QModelIndex& iIndex) const override;

private:
    TRef<IKorvandiDB> fDB;
    std::string fUniqueID;
    std::function<void()> fOnDoubleClick;
    std::vector<QImage> fTimingImages;
    std::vector<QImage> fItemTypeImages;
};

} // namespace korvandi
