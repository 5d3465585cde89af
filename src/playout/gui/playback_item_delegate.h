#pragma once

// Paints the cells of the on-air playlist view and measures its rows. It
// reads only the view's copies (each row's TPlaybackRowCopy and the players'
// copies of the 50 ms pass) and takes no engine lock, so a playlist held
// under its write lock by the engine does not stop the view from painting.

#include <QStyledItemDelegate>

#include "playout/gui/playback_tree_view.h"

namespace korvandi {

class TPlaybackItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TPlaybackItemDelegate(TPlaybackTreeView& iView);
    void paint(QPainter* iPainter, const QStyleOptionViewItem& iOption,
               const QModelIndex& iIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& iOption, const QModelIndex& iIndex) const override;
    bool editorEvent(QEvent* iEvent, QAbstractItemModel* iModel, const QStyleOptionViewItem& iOption,
                     const QModelIndex& iIndex) override;

private:
    void PaintBackground(QPainter& iPainter, const QStyleOptionViewItem& iOption, TListTreeNode* iNode) const;
    void PaintUnderrunRow(QPainter& iPainter, TListTreeNode* iNode, int iColumn, const QRect& iRect) const;
    void PaintItemCell(QPainter& iPainter, TListTreeNode* iNode, int iColumn, const QRect& iRect) const;
    void PaintTime(QPainter& iPainter, TListTreeNode* iNode, const QRect& iRect) const;
    void PaintTitle(QPainter& iPainter, TListTreeNode* iNode, const QRect& iRect) const;
    // The icon, its status badge and the comment button; answers the content left of the lines.
    int PaintIcon(QPainter& iPainter, TListTreeNode* iNode, QRect iContent, const QRect& iRect) const;
    void PaintLines(QPainter& iPainter, TListTreeNode* iNode, QRect& ioWork) const;
    void PaintProgressBar(QPainter& iPainter, TListTreeNode* iNode, const QRect& iContent,
                          const QRect& iRect) const;
    void PaintStartBlock(QPainter& iPainter, QRect iRect, const QString& iText, const QString& iSample,
                         const QImage* iIcon, const TPlaybackFont& iFont, bool iHasIcon) const;
    // Sets the row's font of iCategory on the painter and answers it.
    TPlaybackFont SetFont(QPainter& iPainter, TListTreeNode* iNode, TPlaylistFontCategory iCategory,
                          bool iApplySelection) const;

    TPlaybackTreeView& fView;
};

} // namespace korvandi
