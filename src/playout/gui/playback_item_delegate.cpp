/*
 * Draws the cells of the playlist tree, measures its rows and turns a click on a comment box into
 * a toggle. paint fills the background and then picks a routine by node kind and column, and the
 * title cell runs in steps that each hand the space they leave to the next: icon, underrun
 * warning, text lines, comment, progress bar. The font and pen travel in the painter, so a step
 * that changes them decides how the next text looks. Although the paint methods are const, they
 * write to the row's node data: texts shown, icon and progress rectangles, and the measured
 * height.
 */
#include "playout/gui/playback_item_delegate.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/base/date_time_format.h"
#include "core/base/enum_text.h"
#include "core/base/text.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/qt_text.h"
#include "playout/gui/playback_view_parts.h"

namespace korvandi {

using namespace playback_view;

// The view is also the QObject parent, so Qt deletes this delegate along with it.
TPlaybackItemDelegate::TPlaybackItemDelegate(TPlaybackTreeView& iView)
    : QStyledItemDelegate(&iView), fView(iView) {}

// The height is that of the whole row whichever column asks, and it is kept in the node data as
// well; only the width depends on the column. An index without a node gets an invalid size.
QSize TPlaybackItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& iIndex) const {
    TListTreeNode* node = fView.Model().NodeOf(iIndex);
    if (!node) return {};
    const int height = fView.Look().MeasureRow(node);
    fView.DataOf(node).LaidOutHeight = height;
    return QSize(fView.columnWidth(iIndex.column()), height);
}

// Returning true tells Qt that the click was used up here; false leaves it to the view's normal
// handling.
bool TPlaybackItemDelegate::editorEvent(QEvent* iEvent, QAbstractItemModel*,
                                        const QStyleOptionViewItem& iOption, const QModelIndex& iIndex) {
    if (iEvent->type() != QEvent::MouseButtonRelease || iIndex.column() != pcTitle) return false;
    TListTreeNode* node = fView.Model().NodeOf(iIndex);
    if (!node || node->Kind != kListNodeKind || !fView.GUIOptions().Contains(plgoCommentButtons))
        return false;
    TPlaybackNodeData& data = fView.DataOf(node);
    if (!data.HasCommentButton) return false;
    // The cast holds because other event types have already returned above.
    const auto* mouse = static_cast<QMouseEvent*>(iEvent);
    // 18 pixels is the strip PaintIcon reserves for the box, so the two values must change
    // together. With the cell's left at 100, a release at x 117 toggles and one at 118 does not.
    // The height is not tested: the whole strip reacts.
    if (mouse->position().x() >= iOption.rect.left() + 18) return false;
    fView.Look().SetCommentChecked(node, !data.CommentChecked);
    return true;
}

// Also sets the pen to the font's colour, so a caller that wants another colour must set its pen
// afterwards. The returned font lets callers build metrics that match the text they draw.
TPlaybackFont TPlaybackItemDelegate::SetFont(QPainter& iPainter, TListTreeNode* iNode,
                                             TPlaylistFontCategory iCategory, bool iApplySelection) const {
    const TPlaybackFont font = fView.Look().GetNodeFont(iNode, iCategory, iApplySelection);
    iPainter.setFont(ToQFont(font));
    iPainter.setPen(ToQColor(font.Color));
    return font;
}

void TPlaybackItemDelegate::paint(QPainter* iPainter, const QStyleOptionViewItem& iOption,
                                  const QModelIndex& iIndex) const {
    TListTreeNode* node = fView.Model().NodeOf(iIndex);
    if (!node || !fView.PaintCovers(iOption.rect)) return;
    GuardBackgroundGuiCall([&] {
        QPainter& painter = *iPainter;
        // The routines below change font, pen, brush and render hints; save and restore keep those
        // changes from reaching the next cell.
        painter.save();
        // Must come first, since the fill covers the whole cell.
        PaintBackground(painter, iOption, node);
        const QRect rect = iOption.rect;
        const int column = iIndex.column();
        if (node->Kind == kPlaybackUnderrunKind) {
            PaintUnderrunRow(painter, node, column, rect);
        } else if (node->Kind == kPlaybackRegionKind) {
            // A region row has text in the title column alone; its other cells keep the plain
            // background.
            if (column == pcTitle) {
                SetFont(painter, node, plfcTitle, true);
                painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, fView.Look().RegionName(node));
            }
        } else {
            PaintItemCell(painter, node, column, rect);
        }
        painter.restore();
    });
}

void TPlaybackItemDelegate::PaintBackground(QPainter& iPainter, const QStyleOptionViewItem& iOption,
                                            TListTreeNode* iNode) const {
    const bool selected = (iOption.state & QStyle::State_Selected) != 0;
    // Focus also picks the palette group: a selected row in an unfocused view gets the Inactive
    // highlight, or its own row colour when the skin hides the selection.
    const bool focused = fView.hasFocus();
    // The row colour; a selected row shows the selection unless the view
    // has no focus and the skin hides the selection.
    if (selected && (focused || !fView.Look().HideSelectionSkin()))
        iPainter.fillRect(iOption.rect, iOption.palette.brush(focused ? QPalette::Active : QPalette::Inactive,
                                                              QPalette::Highlight));
    else
        iPainter.fillRect(iOption.rect, ToQColor(fView.Look().GetNodeColor(iNode)));
    // A pen of width 0 is cosmetic in Qt: it stays one pixel wide under any transform.
    iPainter.setPen(
        QPen(fView.GetTreeColors().GridLineColor, 0, fView.Look().GridLinesSolid() ? Qt::SolidLine : Qt::DotLine));
    // A cell draws its bottom and right edges only, so neighbours do not draw a shared border
    // twice.
    if (fView.Look().GridLines()) iPainter.drawLine(iOption.rect.bottomLeft(), iOption.rect.bottomRight());
    if (fView.Look().VertGridLines()) iPainter.drawLine(iOption.rect.topRight(), iOption.rect.bottomRight());
}

void TPlaybackItemDelegate::PaintUnderrunRow(QPainter& iPainter, TListTreeNode* iNode, int iColumn,
                                             const QRect& iRect) const {
    if (iColumn == pcTime) {
        const TPlaybackFont font = SetFont(iPainter, iNode, plfcBacktiming, false);
        // The icon is requested at the font's height, which is the side of the square
        // PaintStartBlock keeps for it. The sample of eight characters gives the block a fixed
        // width, so the times of different underrun rows line up.
        const QImage& icon = GetImage("timing_warning", QFontMetrics(ToQFont(font)).height());
        PaintStartBlock(iPainter, iRect, fView.GetNodeText(iNode, pcTime), QStringLiteral("22:22:22"), &icon, font,
                        true);
    } else if (iColumn == pcTitle) {
        SetFont(iPainter, iNode, plfcTitle, true);
        iPainter.drawText(iRect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, fView.GetNodeText(iNode, pcTitle));
    } else if (iColumn == pcDuration) {
        SetFont(iPainter, iNode, plfcDuration, true);
        iPainter.drawText(iRect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                          fView.GetNodeText(iNode, pcDuration));
    }
}

void TPlaybackItemDelegate::PaintItemCell(QPainter& iPainter, TListTreeNode* iNode, int iColumn,
                                          const QRect& iRect) const {
    switch (iColumn) {
    case pcTime:
        PaintTime(iPainter, iNode, iRect);
        break;
    case pcTitle:
        PaintTitle(iPainter, iNode, iRect);
        break;
    case pcDuration: {
        // The font has to be set before the bold step, which starts from the painter's current
        // font.
        SetFont(iPainter, iNode, plfcDuration, true);
        bool bold = false;
        const QString text = fView.Look().DurationText(iNode, bold);
        fView.DataOf(iNode).DurationShown = text;
        // DurationText reports through bold whether the text needs emphasis. Only the weight
        // changes; family, size and pen stay as SetFont left them.
        if (bold) {
            QFont font = iPainter.font();
            font.setBold(true);
            iPainter.setFont(font);
        }
        iPainter.drawText(iRect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        break;
    }
    case pcRamp:
        SetFont(iPainter, iNode, plfcRamp, true);
        // The text is stored first and drawn from the store, so the node data holds exactly what
        // is on screen.
        fView.DataOf(iNode).RampShown = fView.Look().RampText(iNode);
        iPainter.drawText(iRect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                          fView.DataOf(iNode).RampShown);
        break;
    case pcEnd:
        SetFont(iPainter, iNode, plfcEnding, true);
        iPainter.drawText(iRect, Qt::AlignCenter, fView.GetNodeText(iNode, pcEnd));
        break;
    case pcLink: {
        // Child rows get no link icon; the chain is shown on top-level rows.
        if (iNode->Parent != fView.Model().Root()) break;
        // Linked wins over the chain flag: a row with both shows the linked icon, and the
        // end-of-chain icon needs the flag without the link.
        const TPlaybackRowCopy& copy = fView.DataOf(iNode).Copy;
        const char* name = copy.Linked                             ? "icon_linked"
                           : copy.Flags.Contains(pisfInLinkChain) ? "icon_endofchain"
                                                                   : "icon_notlinked";
        // The icon is a square of the smaller side, centred in the cell. A row 40 high in a column
        // 24 wide asks for 24 pixels, and a 24-pixel image then starts 8 below the row's top.
        const int size = std::min(iRect.height(), fView.columnWidth(pcLink));
        const QImage& image = GetImage(name, size);
        iPainter.drawImage(QPoint(iRect.left() + (iRect.width() - image.width()) / 2,
                                  iRect.top() + (iRect.height() - image.height()) / 2),
                           image);
        break;
    }
    default:
        break;
    }
}

// Centres a block made of an icon square, a gap of 4 and a text slot as wide as the sample. With a
// font height of 16, a sample 60 wide and a cell 100 wide, the block is 80 wide and starts at 10;
// a text 50 wide is centred in its slot and starts at 35. The painter must already carry iFont,
// which is used here for measuring only.
void TPlaybackItemDelegate::PaintStartBlock(QPainter& iPainter, QRect iRect, const QString& iText,
                                            const QString& iSample, const QImage* iIcon,
                                            const TPlaybackFont& iFont, bool iHasIcon) const {
    const QFontMetrics metrics(ToQFont(iFont));
    const int h = metrics.height();
    const int w = metrics.horizontalAdvance(iSample);
    const int blockWidth = h + 4 + w;
    const int left = iRect.left() + (iRect.width() - blockWidth) / 2;
    const int top = iRect.top() + (iRect.height() - h) / 2;
    // Drawing at a point places the baseline, hence the ascent. The icon square is left free even
    // when no icon is drawn, so times with and without an icon stay aligned.
    iPainter.drawText(
        QPoint(left + h + 4 + (w - metrics.horizontalAdvance(iText)) / 2, top + metrics.ascent()), iText);
    if (iHasIcon && iIcon && !iIcon->isNull()) iPainter.drawImage(QRect(left, top, h, h), *iIcon);
}

// Shows either the state word alone, centred, or the start time with its icon, with the word above
// it in the extended layout.
void TPlaybackItemDelegate::PaintTime(QPainter& iPainter, TListTreeNode* iNode, const QRect& iRect) const {
    const TPlaylistGUIOptions options = fView.GUIOptions();
    const TPlaybackRowCopy& copy = fView.DataOf(iNode).Copy;
    // The selection's font applies only while player colours are off. The font set here is still
    // in use for the state word further down.
    const TPlaybackFont nameFont = SetFont(iPainter, iNode, plfcPlayerName, !options.Contains(plgoPlayerColors));
    QRect work = iRect.adjusted(2, 2, -2, -2);
    const QString word = fView.Look().StateWord(iNode);
    const int playerIndex = fView.Look().GetNodePlayerIndex(iNode);
    const TPlaybackPlayerCopy* player = fView.PlayerCopy(playerIndex);
    // Breaks and commands get no player box, even when a player is assigned to them.
    const bool special = copy.Category == picBreak || copy.Category == picCommand;
    if (player && !special && options.Contains(plgoPlayerColors)) {
        // These states fill the box with the player's colour and outline it in black. In other
        // states the box keeps the row's colour, and the player's colour goes to the outline and
        // the word.
        const bool filled = IsOneOf(player->State, {psLoaded, psPlaying, psFading, psPaused});
        iPainter.setRenderHint(QPainter::Antialiasing);
        iPainter.setBrush(filled ? ToQColor(player->Color) : ToQColor(fView.Look().GetNodeColor(iNode)));
        iPainter.setPen(filled ? QColor(Qt::black) : ToQColor(player->Color));
        // The half-pixel inset puts the one-pixel outline on pixel centres, so antialiasing does
        // not smear it over two pixels.
        iPainter.drawRoundedRect(QRectF(iRect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        iPainter.setBrush(Qt::NoBrush);
        // The outline used the painter's pen, so the text colour has to be set again before the
        // word is drawn.
        iPainter.setPen(filled ? ToQColor(nameFont.Color) : ToQColor(player->Color));
    }
    // With backtiming off the time stays empty, which leads to the layout with the word alone.
    const QString time = options.Contains(plgoBacktiming) ? fView.Look().DisplayStartTimeText(iNode) : QString();
    if (time.isEmpty()) {
        iPainter.drawText(work, Qt::AlignCenter, word);
        return;
    }
    if (options.Contains(plgoExtended) && !word.isEmpty()) {
        const QFontMetrics metrics(iPainter.font());
        iPainter.drawText(QRect(work.left(), work.top() + 2, work.width(), metrics.height()), Qt::AlignHCenter,
                          word);
        // The time block is centred in what remains below the word, so the top must move before
        // PaintStartBlock runs.
        work.setTop(work.top() + metrics.height());
    }
    // Replaces the font and pen of the state word. The selection applies here when the row has no
    // player or player colours are off.
    const TPlaybackFont timeFont =
        SetFont(iPainter, iNode, plfcBacktiming, playerIndex < 0 || !options.Contains(plgoPlayerColors));
    const bool topLevel = iNode->Parent == fView.Model().Root();
    const QImage* icon = nullptr;
    if (topLevel && ItemOf(iNode)) {
        // The image name is built from the enumeration value's own name, so renaming a value
        // changes the image that is looked up. The unsigned char parameter matters because tolower
        // is undefined for negative values.
        std::string name = WithoutPrefix(EnumToStr(copy.Timing));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        icon = &GetImage("timing_" + name, QFontMetrics(ToQFont(timeFont)).height(), false,
                         MetadataOf(iNode) && copy.Flags.Contains(pisfOverflow));
    }
    // The sample serves only for its width, so the current digits do not show. Child rows pass no
    // icon but keep its space.
    PaintStartBlock(
        iPainter, work, time,
        Text(FormatDateTime(fView.Look().ClockFormat(), fView.GetInstance() ? fView.GetInstance()->FakeNow() : 0.5)), icon,
        timeFont, topLevel);
}

// iContent is a copy, so moving its left edge here does not affect the caller, who gets the new
// left as the result. iRect is needed only to make the stored icon rectangle relative to the row.
int TPlaybackItemDelegate::PaintIcon(QPainter& iPainter, TListTreeNode* iNode, QRect iContent,
                                     const QRect& iRect) const {
    const TPlaylistGUIOptions options = fView.GUIOptions();
    TPlaybackNodeData& data = fView.DataOf(iNode);
    if (options.Contains(plgoCommentButtons)) {
        if (data.HasCommentButton) {
            const QRect box(iContent.left() + 2, iContent.top() + 4, 12, 12);
            iPainter.setPen(QColor(Qt::darkGray));
            iPainter.setBrush(QColor(Qt::white));
            iPainter.drawRect(box);
            // The horizontal stroke is drawn in both states and the vertical one only while the
            // comment is closed, giving a plus for closed and a minus for open.
            iPainter.drawLine(box.left() + 3, box.center().y(), box.right() - 3, box.center().y());
            if (!data.CommentChecked)
                iPainter.drawLine(box.center().x(), box.top() + 3, box.center().x(), box.bottom() - 3);
            iPainter.setBrush(Qt::NoBrush);
        }
        // The strip is reserved even on rows without a button, so the icons of all rows start at
        // the same x.
        iContent.setLeft(iContent.left() + 18);
    }
    if (!options.Contains(plgoIcons)) return iContent.left();
    fView.Look().LoadItemIcon(iNode, data.IconSize);
    const TPlaybackRowCopy& copy = data.Copy;
    const bool hasMetadata = MetadataOf(iNode) != nullptr;
    const bool history = hasMetadata && copy.ItemState == pisHistory;
    // Without metadata the flags count as empty, so the row falls through to its own icon or the
    // one of its type.
    const TPlaylistItemStatusFlags flags = hasMetadata ? copy.Flags : TPlaylistItemStatusFlags{};
    // The order is a precedence: history, error, the item's own icon, then the type icon. A played
    // item with an error keeps the history icon and shows the error as its badge.
    const QImage* icon = nullptr;
    if (history)
        icon = &GetImage("icon_history", data.IconSize);
    else if (flags.Contains(pisfError))
        icon = &GetImage("icon_error", data.IconSize);
    else if (!data.OwnIcon.isNull())
        icon = &data.OwnIcon;
    else
        icon = &GetImage("itemtype_" + WithoutPrefix(EnumToStr(copy.ItemType)), data.IconSize);
    // A null image still takes up its square, so the title does not shift.
    const QSize size = icon->isNull() ? QSize(data.IconSize, data.IconSize) : icon->size();
    const QRect iconRect(iContent.left() + 2, iContent.top() + (iContent.height() - size.height()) / 2, size.width(),
                         size.height());
    if (!icon->isNull()) iPainter.drawImage(iconRect.topLeft(), *icon);
    // The y is stored relative to the row's top, so it stays valid when the row scrolls: an icon
    // at 308 in a row starting at 300 is kept as 8. The x is not shifted.
    data.IconRect = iconRect.translated(0, -iRect.top());
    // The badge is a third of the icon's shorter side, 10 pixels for an icon of 32; an icon under
    // 3 pixels gets none.
    const int s = std::min(size.width(), size.height()) / 3;
    const char* badge = nullptr;
    if (hasMetadata) {
        if (history && flags.Contains(pisfError))
            badge = "icon_error";
        else if (flags.Contains(pisfPrebufferError))
            badge = "prebuffer_error";
        else if (flags.Contains(pisfPrebuffering))
            badge = "prebuffer_running";
        else if (copy.Prebuffered)
            badge = "prebuffer_ok";
    }
    // QRect's right and bottom name the last pixel inside, hence the + 1: with the icon's right at
    // 151, a badge of 10 covers 142 to 151.
    if (badge && s > 0)
        iPainter.drawImage(QPoint(iconRect.right() - s + 1, iconRect.bottom() - s + 1), GetImage(badge, s));
    return iContent.left() + size.width() + 8;
}

// On return the top of ioWork lies below the drawn lines, which is where PaintTitle places the
// comment.
void TPlaybackItemDelegate::PaintLines(QPainter& iPainter, TListTreeNode* iNode, QRect& ioWork) const {
    const TPlaylistGUIOptions options = fView.GUIOptions();
    const TPlaybackRowCopy& copy = fView.DataOf(iNode).Copy;
    QString first = Text(copy.Title);
    QString second = Text(copy.Artists);
    TPlaylistFontCategory firstCategory = plfcTitle;
    TPlaylistFontCategory secondCategory = plfcArtist;
    // The categories swap along with the texts, so the title keeps the title font in either
    // position.
    if (options.Contains(plgoSwapArtistTitle)) {
        std::swap(first, second);
        std::swap(firstCategory, secondCategory);
    }
    const TPlaybackFont firstFont = fView.Look().GetNodeFont(iNode, firstCategory, true);
    const TPlaybackFont secondFont = fView.Look().GetNodeFont(iNode, secondCategory, true);
    const QFontMetrics firstMetrics(ToQFont(firstFont));
    const QFontMetrics secondMetrics(ToQFont(secondFont));
    const auto draw = [&](const TPlaybackFont& iFont, const QRect& iArea, const QString& iText) {
        iPainter.setFont(ToQFont(iFont));
        iPainter.setPen(ToQColor(iFont.Color));
        const QFontMetrics metrics(iPainter.font());
        iPainter.drawText(iArea, Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(iText, Qt::ElideRight, iArea.width()));
    };
    // The extended layout stacks the lines and moves down by both heights even when the second
    // text is empty.
    if (options.Contains(plgoExtended)) {
        draw(firstFont, QRect(ioWork.left(), ioWork.top(), ioWork.width(), firstMetrics.height()), first);
        ioWork.setTop(ioWork.top() + firstMetrics.height());
        draw(secondFont, QRect(ioWork.left(), ioWork.top(), ioWork.width(), secondMetrics.height()), second);
        ioWork.setTop(ioWork.top() + secondMetrics.height());
        return;
    }
    const int height = std::max(firstMetrics.height(), secondMetrics.height());
    if (!second.isEmpty()) {
        // With left 100, width 200 and a percentage of 60, the split falls at 220: the first text
        // gets 118 pixels from 100, the second starts at 222. The percentage belongs to the first
        // text, which is the artist when the two are swapped.
        const int split = static_cast<int>(std::trunc(ioWork.width() * fView.Look().TitlePercentage() / 100.0 + ioWork.left()));
        draw(firstFont, QRect(ioWork.left(), ioWork.top(), split - 2 - ioWork.left(), height), first);
        draw(secondFont, QRect(split + 2, ioWork.top(), ioWork.right() - split - 2, height), second);
    } else {
        draw(firstFont, QRect(ioWork.left(), ioWork.top(), ioWork.width(), height), first);
    }
    ioWork.setTop(ioWork.top() + height);
}

void TPlaybackItemDelegate::PaintTitle(QPainter& iPainter, TListTreeNode* iNode, const QRect& iRect) const {
    if (!ItemOf(iNode)) return;
    const TPlaylistGUIOptions options = fView.GUIOptions();
    TPlaybackNodeData& data = fView.DataOf(iNode);
    const TPlaybackRowCopy& copy = data.Copy;
    QRect content = iRect;
    // The new left also bounds the progress bar below, so the bar starts to the right of the icon.
    content.setLeft(PaintIcon(iPainter, iNode, content, iRect));
    QRect work = content.adjusted(2, 2, -2, 0);
    // The inline warning appears only while plgoUnderruns is off.
    if (MetadataOf(iNode) && copy.Underrun > 0 && !options.Contains(plgoUnderruns)) {
        SetFont(iPainter, iNode, plfcWarning, true);
        const int m = QFontMetrics(iPainter.font()).height();
        const QString text = Text(Fill(_("Underrun: %s"), FormatTimeValue("hh:n!n:ss", true, copy.Underrun)));
        iPainter.drawText(QRect(work.left() + m + 4, work.top(), work.width() - m - 4, m), Qt::AlignLeft, text);
        iPainter.drawImage(QRect(work.left(), work.top(), m, m), GetImage("timing_warning", m));
        // The later steps start below the warning: with a font height of 16 they move down by 24.
        work.setTop(work.top() + m + 8);
    }
    PaintLines(iPainter, iNode, work);
    if (data.HasCommentButton && data.CommentChecked) {
        SetFont(iPainter, iNode, plfcComment, true);
        QRect area = work;
        area.setRight(content.right() - 3);
        iPainter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Text(copy.Comment));
    }
    // Drawn last, so the bar lies over any text that reaches the bottom of the row.
    PaintProgressBar(iPainter, iNode, content, iRect);
}

void TPlaybackItemDelegate::PaintProgressBar(QPainter& iPainter, TListTreeNode* iNode, const QRect& iContent,
                                             const QRect& iRect) const {
    TPlaybackNodeData& data = fView.DataOf(iNode);
    // Cleared before the early returns, so a row that no longer shows a bar keeps no old
    // rectangle.
    data.ProgressRect = QRect();
    const TPlaybackPlayerCopy* player = fView.PlayerCopy(fView.Look().GetNodePlayerIndex(iNode));
    // The player may hold a different item from this row's. Both sides are compared as IInterface
    // pointers, so the test is for the same object, not for equal content.
    if (!player || !fView.ProgressBarOptions().Contains(pboEnabled) ||
        static_cast<IInterface*>(player->Item.Get()) != iNode->Item.Get())
        return;
    // PFL shows the bar whatever the player's state.
    if (!(player->PFL || player->State == psPlaying || player->State == psFading || player->State == psEOF)) return;
    // Right of the comment button and the icon, as the title lines.
    const QRect bar(iContent.left() + 3, iRect.bottom() + 1 - fView.Look().ProgressBarHeight(), iContent.width() - 6,
                    fView.Look().ProgressBarHeight() - 3);
    // Stored relative to the row's top, like the icon rectangle. With a bar height of 10 the bar
    // starts 10 pixels above the row's lower edge and is 7 high, leaving 3 free beneath it.
    data.ProgressRect = bar.translated(0, -iRect.top());
    data.ProgressFills = ProgressBarFills(player->Bar, fView.ProgressBarOptions(), fView.Look().ProgressBarColors(), bar.size());
    DrawProgressBar(data.ProgressFills, bar, iPainter);
}

} // namespace korvandi
