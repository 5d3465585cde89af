// The rows of the on-air playlist view: everything read from the copies of
// what each row shows (state, colour, fonts, texts, heights, own icons), and
// the overlay (the copies and the 50 ms pass: playback_view_copies.cpp).

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "core/base/date_time_format.h"
#include "core/base/text.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "gui/picture_file.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"
#include "playlist/items/inline_data.h"
#include "playlist/item_helpers.h"
#include "playlist/items/playlist_item.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/gui/playback_view_parts.h"

namespace korvandi {

using namespace playback_view;

// ---- State, colour and fonts -------------------------------------------------

TPlayerState TPlaybackTreeView::GetNodeState(TListTreeNode* iNode) {
    // Region and underrun rows answer by their kind, before any parent is looked at. A row inside
    // a container has no player state of its own: it shows as history when its top-level ancestor
    // is in the history, and as empty otherwise.
    if (iNode->Kind == kPlaybackUnderrunKind) return psUnderrun;
    if (iNode->Kind == kPlaybackRegionKind) return psRegion;
    if (iNode->Parent && iNode->Parent != Model().Root())
        return DataOf(TopLevelAncestor(iNode)).Copy.ItemState == pisHistory ? psHistory : psEmpty;
    return DataOf(iNode).State;
}

int TPlaybackTreeView::GetNodePlayerIndex(TListTreeNode* iNode) {
    // Only top-level item rows can have a player. The others give -1, which callers hand to
    // PlayerCopy and then test the result for null.
    if (iNode->Kind != kListNodeKind || (iNode->Parent && iNode->Parent != Model().Root())) return -1;
    return DataOf(iNode).PlayerIndex;
}

TColor TPlaybackTreeView::GetNodeColor(TListTreeNode* iNode) {
    TPlaybackNodeData& data = DataOf(iNode);
    // These rows have no item behind them, so their colour is worked out from the state alone on
    // each call and is not cached.
    if (iNode->Kind == kPlaybackRegionKind || iNode->Kind == kPlaybackUnderrunKind) {
        const bool region = iNode->Kind == kPlaybackRegionKind;
        TPlaybackStyleInputs inputs;
        inputs.State = region ? psRegion : psUnderrun;
        return ResolveRowColor(fRules, region ? 0xFFFFFF : 0x0000C0, inputs);
    }
    // The cached colour depends on the row's state, level, odd flag, copy and the view's options
    // and rules. Whoever changes one of these must clear ColorValid, or the row keeps its old
    // colour.
    if (data.ColorValid) return data.Color;
    const TPlaybackRowCopy& copy = data.Copy;
    // The item's own colour, or white, is the starting value handed to the rules. With
    // plgoFixedItemColors an item that has its own colour skips the rules and keeps it as it is.
    TColor color = copy.Colored ? copy.Color : 0xFFFFFF;
    if (!(copy.Colored && fOptions.Contains(plgoFixedItemColors))) {
        TPlaybackStyleInputs inputs;
        inputs.State = GetNodeState(iNode);
        inputs.Odd = data.Odd;
        inputs.Level = NodeLevel(iNode);
        inputs.FontCategory = plfcTitle;
        inputs.Category = copy.Category;
        inputs.ItemType = copy.ItemType;
        color = ResolveRowColor(fRules, color, inputs);
    }
    data.Color = color;
    data.ColorValid = true;
    return color;
}

TPlaybackFont TPlaybackTreeView::GetDefaultFont(const TRef<IPlaylistItem>& iItem, int iLevel,
                                                TPlaylistFontCategory iCategory, TPlayerState iState) {
    bool odd = false;
    if (iItem && fControl) {
        // The index is read from the live playlist under the bracket. Index 3 is odd, index 0 is
        // not, and an item that is not in the list (negative index) counts as not odd.
        TReadBracket read(*fControl);
        const int index = fControl->IndexOf(iItem);
        odd = index >= 0 && index % 2 == 1;
    }
    return DefaultFont(CategoryOf(iItem), iItem ? iItem->GetItemType() : pitUnknown, odd, iLevel, iCategory,
                       iState);
}

TPlaybackFont TPlaybackTreeView::DefaultFont(TPlaylistItemCategory iItemCategory, TPlaylistItemType iItemType,
                                             bool iOdd, int iLevel, TPlaylistFontCategory iCategory,
                                             TPlayerState iState) {
    // Works from plain values alone, so GetNodeFont can pass a row's copied data without asking
    // the item or taking the control's read bracket.
    TPlaybackStyleInputs inputs;
    inputs.Odd = iOdd;
    inputs.State = iState;
    inputs.Level = iLevel;
    inputs.FontCategory = iCategory;
    inputs.Category = iItemCategory;
    inputs.ItemType = iItemType;
    return ResolveDefaultFont(fRules, inputs);
}

TPlaybackFont TPlaybackTreeView::GetNodeFont(TListTreeNode* iNode, TPlaylistFontCategory iCategory,
                                             bool iApplySelection) {
    // Returns a font by value from one of three sources: the default for no node, the state's font
    // for region and underrun rows, or the row's own cache with one entry for each text category.
    TPlaybackFont font;
    if (!iNode) {
        font = GetDefaultFont(nullptr, 0, iCategory, psEmpty);
    } else if (iNode->Kind == kPlaybackRegionKind || iNode->Kind == kPlaybackUnderrunKind) {
        font = DefaultFont(picOther, pitUnknown, false, 0, iCategory,
                           iNode->Kind == kPlaybackRegionKind ? psRegion : psUnderrun);
    } else {
        const TPlayerState state = GetNodeState(iNode);
        TPlaybackNodeData& data = DataOf(iNode);
        // Filled on first use and then kept. A change of state, level, odd flag, category or item
        // type needs these entries dropped.
        if (!data.Fonts[iCategory])
            data.Fonts[iCategory] =
                DefaultFont(data.Copy.Category, data.Copy.ItemType, data.Odd, NodeLevel(iNode), iCategory, state);
        font = *data.Fonts[iCategory];
    }
    // The selection colour goes on the local font after the cache was read, so the cached entry
    // stays free of it. It applies only while the view has the focus, and measuring passes false
    // because colour does not affect height.
    if (iApplySelection && iNode && hasFocus() && selectionModel() &&
        selectionModel()->isRowSelected(iNode->Row, Model().IndexOf(iNode->Parent)))
        font.Color = fSelectedFontColor;
    return font;
}

int TPlaybackTreeView::GetNodeFontHeight(TListTreeNode* iNode, TPlaylistFontCategory iCategory) {
    return QFontMetrics(ToQFont(GetNodeFont(iNode, iCategory, false))).height();
}

// ---- Texts -----------------------------------------------------------------

TDateTime TPlaybackTreeView::GetDisplayStartTime(TListTreeNode* iNode) {
    // Works upwards through the tree: a nested item's start is its parent's start plus its own
    // offset. A parent at 0.5 (noon) with an offset of 0.25 gives 0.75, or 18:00. If the parent's
    // time is negative, that value is handed down unchanged.
    if (!iNode || !iNode->Parent) return kDisplayTimeUnknown;
    if (iNode->Parent != Model().Root()) {
        TDateTime time = GetDisplayStartTime(iNode->Parent);
        // Nested rows of other kinds have no offset and take the parent's time. An item without
        // metadata, or with a negative offset, makes the time unknown for itself and for the rows
        // below it.
        if (time >= 0 && iNode->Kind == kListNodeKind) {
            const TDateTime offset = MetadataOf(iNode) ? DataOf(iNode).Copy.Start : kDisplayTimeUnknown;
            time = offset >= 0 ? time + offset : kDisplayTimeUnknown;
        }
        return time;
    }
    if (!MetadataOf(iNode)) return kDisplayTimeUnknown;
    const TPlaybackRowCopy& copy = DataOf(iNode).Copy;
    // Overflow is tested before the start time is read, so an overflowing row gets its own mark
    // even if its copy holds a usable time.
    if (copy.Flags.Contains(pisfOverflow)) return kDisplayTimeOverflow;
    const TDateTime start = copy.Start;
    return start >= 0 ? start : kDisplayTimeUnknown;
}

QString TPlaybackTreeView::DisplayStartTimeText(TListTreeNode* iNode) {
    const TDateTime time = GetDisplayStartTime(iNode);
    // The overflow mark is compared before the sign test, so it shows as a dash and not as a
    // question mark.
    if (time == kDisplayTimeOverflow) return QStringLiteral("-");
    if (time < 0) return QStringLiteral("?");
    return Text(FormatDateTime(fClockFormat, time));
}

QString TPlaybackTreeView::StateWord(TListTreeNode* iNode) {
    const TPlaylistItemCategory category = DataOf(iNode).Copy.Category;
    // Breaks and commands return before the player is looked up, so their word never gets the
    // player name added.
    if (category == picBreak) return QStringLiteral("BREAK");
    if (category == picCommand) return QStringLiteral("COMMAND");
    const TPlaybackPlayerCopy* player = PlayerCopy(GetNodePlayerIndex(iNode));
    if (!player) return {};
    QString word;
    switch (player->State) {
    case psEmpty:
        word = QStringLiteral("EMPTY");
        break;
    case psLoading:
        word = QStringLiteral("LOAD");
        break;
    case psLoaded:
        // The order sets the priority: a loaded player in PFL shows PFL even if it is also next,
        // and NEXT hides AUTO. The plain caption is returned at once, since the end of the method
        // would otherwise add the same caption a second time.
        if (player->PFL)
            word = QStringLiteral("PFL");
        else if (player->IsNext)
            word = QStringLiteral("NEXT");
        else if (fCopies.Automation())
            word = QStringLiteral("AUTO");
        else
            return Text(player->Caption);
        break;
    case psPlaying:
        word = QStringLiteral("ON AIR");
        break;
    case psFading:
        word = QStringLiteral("FADE");
        break;
    case psEOF:
        word = QStringLiteral("EOF");
        break;
    case psError:
        word = QStringLiteral("ERROR");
        break;
    case psPaused:
        word = QStringLiteral("PAUSE");
        break;
    case psStopped:
        word = QStringLiteral("STOP");
        break;
    default:
        word = QStringLiteral("???");
        break;
    }
    if (fOptions.Contains(plgoPlayerName)) word += QStringLiteral(" - ") + Text(player->Caption);
    return word;
}

QString TPlaybackTreeView::FormatDuration(TDateTime iSpan) const {
    // iSpan is in days and the formatter takes seconds: a span of 0.5 is passed on as 43200.
    return Text(FormatTimeValue(fTimeFormatDuration, fOptions.Contains(plgoTruncateTime), iSpan * 86400.0));
}

QString TPlaybackTreeView::DurationText(TListTreeNode* iNode, bool& oBold) {
    // Set first so that each early return leaves a defined value; only a break's duration turns it
    // to true.
    oBold = false;
    const TRef<IPlaylistItem> item = ItemOf(iNode);
    if (!item) return {};
    const TPlaybackRowCopy& copy = DataOf(iNode).Copy;
    const bool truncate = fOptions.Contains(plgoTruncateTime);
    // A break row shows the time since the last break instead of a length of its own, and stays
    // blank without the option or without metadata.
    if (copy.Category == picBreak) {
        if (!fOptions.Contains(plgoBreakDuration) || !MetadataOf(iNode)) return {};
        oBold = true;
        return FormatDuration(copy.SinceLastBreak);
    }
    // With plgoShowPosition the cell counts down: an end of 200 and a position of 45 show 155
    // seconds. The item comparison matters because the player may by now hold another item than
    // the row, whose position must not appear here.
    const TPlaybackPlayerCopy* player = PlayerCopy(GetNodePlayerIndex(iNode));
    if (fOptions.Contains(plgoShowPosition) && player && player->SourceCueable &&
        player->Item.Get() == item.Get())
        return Text(FormatTimeValue(fTimeFormatDuration, truncate, player->DisplayEnd - player->Position));
    const TTimeValue duration = copy.DisplayDuration;
    // A zero or negative duration leaves the cell blank unless plgoAlwaysShowDuration asks for a
    // written zero.
    if (duration > 0) return Text(FormatTimeValue(fTimeFormatDuration, truncate, duration));
    if (fOptions.Contains(plgoAlwaysShowDuration))
        return Text(FormatTimeValue(fTimeFormatDuration, truncate, 0));
    return {};
}

QString TPlaybackTreeView::RampText(TListTreeNode* iNode) {
    const TRef<IPlaylistItem> item = ItemOf(iNode);
    if (!item) return {};
    // Without plgoShowPosition no player is passed on, so the ramp cannot follow a playing
    // position.
    const TPlaybackPlayerCopy* player =
        fOptions.Contains(plgoShowPosition) ? PlayerCopy(GetNodePlayerIndex(iNode)) : nullptr;
    return Text(FormatPlayerRampTime(
        RampSource(player, item.Get(), DataOf(iNode).Copy.Ramps), fTimeFormatRamp, fRampSeparator, fOptions.Contains(plgoAlwaysShowRamp),
        fOptions.Contains(plgoTruncateTime), fOptions.Contains(plgoNearestRamp)));
}

const std::string& TPlaybackTreeView::UnderrunDurationText(TListTreeNode* iNode) {
    // The result refers to fScratch, which the next call overwrites, so callers must use or copy
    // it before asking for another row. Underrun is in seconds and is turned into days, which
    // FormatDuration expects.
    fScratch = MetadataOf(iNode) ? FormatDuration(DataOf(iNode).Copy.Underrun / 86400.0).toStdString() : "";
    return fScratch;
}

QString TPlaybackTreeView::RegionName(TListTreeNode* iNode) {
    // The row's number is an index into the region names. A number beyond the list, or no list at
    // all, gives an empty name.
    if (!fRegionNames || iNode->Number >= static_cast<uint32_t>(fRegionNames->GetCount())) return {};
    return Text(fRegionNames->GetItem(static_cast<int>(iNode->Number)));
}

QString TPlaybackTreeView::GetNodeText(TListTreeNode* iNode, int iColumn) {
    switch (iNode->Kind) {
    case kPlaybackUnderrunKind: {
        if (iColumn == pcTitle) return Text(_("Underrun"));
        if (!MetadataOf(iNode)) return {};
        const TPlaybackRowCopy& copy = DataOf(iNode).Copy;
        if (iColumn == pcDuration) return Text(UnderrunDurationText(iNode));
        if (iColumn == pcTime) {
            // For a fixed start that waits, the copy's start is the end of the gap, so the gap's
            // length is taken off: start 12:00:00 with an underrun of 30 seconds shows 11:59:30.
            TDateTime start = copy.Start;
            if (copy.Flags.Contains(pisfFixedStartWait)) start -= copy.Underrun / 86400.0;
            return Text(FormatDateTime("tt", start));
        }
        return {};
    }
    case kPlaybackRegionKind:
        return iColumn == pcTitle ? RegionName(iNode) : QString();
    case kListNodeKind: {
        if (!ItemOf(iNode)) return {};
        const TPlaybackRowCopy& copy = DataOf(iNode).Copy;
        switch (iColumn) {
        case pcTime: {
            // The cell has up to two lines, the state word above the start time. The line break is
            // added only when both exist, so one of them alone has no empty line beside it.
            const QString word = StateWord(iNode);
            const QString time = fOptions.Contains(plgoBacktiming) ? DisplayStartTimeText(iNode) : QString();
            if (word.isEmpty()) return time;
            if (time.isEmpty()) return word;
            return word + QLatin1Char('\n') + time;
        }
        case pcTitle: {
            QString first = Text(copy.Title);
            QString second = Text(copy.Artists);
            if (fOptions.Contains(plgoSwapArtistTitle)) std::swap(first, second);
            return second.isEmpty() ? first : first + QLatin1Char('\n') + second;
        }
        case pcDuration: {
            // The bold flag is of no use to plain text; it is here only because DurationText
            // requires it.
            bool bold = false;
            return DurationText(iNode, bold);
        }
        case pcRamp:
            return RampText(iNode);
        case pcEnd:
            return Text(copy.EndType);
        default:
            return {};
        }
    }
    default:
        return {};
    }
}


// ---- Painting --------------------------------------------------------------

void TPlaybackTreeView::paintEvent(QPaintEvent* iEvent) {
    // The rows and the base's drop mark, then the overlay over both. A
    // countdown that turns repaints one cell: the row's other cells are
    // left to the delegate's test (PaintCovers).
    fPaintRegion = iEvent->region();
    TPersistentListTreeView::paintEvent(iEvent);
    // The region is valid for the base call alone. It is emptied so that a later use does not test
    // against an old paint.
    fPaintRegion = QRegion();
    if (fCopies.OverlayText().isEmpty()) return;
    // Opened after the base has finished, because Qt allows only one active painter on the
    // viewport at a time.
    QPainter painter(viewport());
    PaintOverlay(painter);
}

void TPlaybackTreeView::scrollContentsBy(int iDx, int iDy) {
    TPersistentListTreeView::scrollContentsBy(iDx, iDy);
    // Scrolling shifts the pixels already drawn, which would carry the overlay along with the
    // rows. A full update puts it back in its fixed place.
    if (!fCopies.OverlayText().isEmpty()) viewport()->update();
}

void TPlaybackTreeView::drawBranches(QPainter* iPainter, const QRect& iRect,
                                     const QModelIndex& iIndex) const {
    if (TListTreeNode* node = const_cast<TPlaybackTreeView*>(this)->Model().NodeOf(iIndex)) {
        // The const is cast away because GetNodeColor stores the colour it works out in the node's
        // data.
        auto& self = const_cast<TPlaybackTreeView&>(*this);
        // The fill comes first, so the branch marks drawn by the base lie on top of the row's
        // colour.
        iPainter->fillRect(iRect, ToQColor(self.GetNodeColor(node)));
    }
    TPersistentListTreeView::drawBranches(iPainter, iRect, iIndex);
}

void TPlaybackTreeView::PaintOverlay(QPainter& iPainter) {
    QFont font(Text(fOverlayFont.Name));
    // Qt accepts only point sizes above zero, so a smaller setting is raised to 1.
    font.setPointSize(std::max(1, fOverlayFont.Size));
    font.setBold((fOverlayFont.Style & kStyleBold) != 0);
    font.setItalic((fOverlayFont.Style & kStyleItalic) != 0);
    const QFontMetrics metrics(font);
    const QRect area = viewport()->rect();
    const int width = metrics.horizontalAdvance(fCopies.OverlayText());
    const int height = metrics.height();
    const QString position = Text(fOverlayPosition);
    // The position is read by its letters: W or E picks the side, N or S the edge, and an axis
    // with neither is centred. "N" in a viewport 800 wide with a text 200 wide gives x 300 and y
    // at the top padding.
    const int x = position.contains(QLatin1Char('W'))   ? fOverlayPaddingX
                  : position.contains(QLatin1Char('E')) ? area.width() - width - fOverlayPaddingX
                                                        : (area.width() - width) / 2;
    const int y = position.contains(QLatin1Char('N'))   ? fOverlayPaddingY
                  : position.contains(QLatin1Char('S')) ? area.height() - height - fOverlayPaddingY
                                                        : (area.height() - height) / 2;
    iPainter.setRenderHint(QPainter::Antialiasing);
    // A set background means a filled box with plain text and no outline. Without one, the text is
    // drawn as an outlined path so that it stands out from the rows beneath.
    if (fOverlayBackground) {
        iPainter.fillRect(QRect(x, y, width, height), ToQColor(*fOverlayBackground));
        iPainter.setFont(font);
        iPainter.setPen(ToQColor(fOverlayFont.Color));
        iPainter.drawText(QRect(x, y, width, height), Qt::AlignLeft | Qt::AlignTop, fCopies.OverlayText());
        return;
    }
    QPainterPath path;
    // addText places the baseline, not the top edge, so the ascent is added to y to keep the text
    // where drawText would put it.
    path.addText(x, y + metrics.ascent(), font, fCopies.OverlayText());
    iPainter.setPen(QPen(ToQColor(fOverlayOutlineColor), fOverlayOutlineWidth));
    iPainter.setBrush(ToQColor(fOverlayFont.Color));
    iPainter.drawPath(path);
}

void TPlaybackTreeView::LoadItemIcon(TListTreeNode* iNode, int iSize) {
    TPlaybackNodeData& data = DataOf(iNode);
    if (data.IconValid) return;
    // Set before the work starts, so an icon that cannot be loaded is not tried again on each
    // paint but only after the flag is cleared.
    data.IconValid = true;
    const TPlaybackRowCopy& copy = data.Copy;
    if (iSize <= 0 || !ItemOf(iNode) || copy.IconFilename.empty()) {
        data.OwnIcon = {};
        return;
    }
    if (copy.IconFilename == data.IconFilename && copy.IconDataHash == data.IconDataHash &&
        iSize == data.IconCachedSize)
        return;
    QImage image;
    // The file name's suffix serves as the format hint for embedded data: "logo.PNG" gives "png".
    // The file itself is read only when the item carries no data.
    const QByteArray format = QFileInfo(Text(copy.IconFilename)).suffix().toLower().toLatin1();
    std::string error;
    if (copy.IconData.isEmpty())
        image = ReadPictureFile(copy.IconFilename, error);
    const bool loaded =
        copy.IconData.isEmpty() ? !image.isNull() : image.loadFromData(copy.IconData, format.constData());
    if (!loaded || image.isNull()) {
        image = {};
    } else if (image.height() != iSize) {
        // The width follows the height to keep the proportions: a 64 by 48 picture at size 32
        // becomes 42 by 32, the 42.67 being cut off.
        image = image.scaled(
            static_cast<int>(std::trunc(static_cast<double>(iSize) / image.height() * image.width())), iSize,
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    data.OwnIcon = image;
    data.IconFilename = copy.IconFilename;
    data.IconDataHash = copy.IconDataHash;
    data.IconCachedSize = iSize;
}

int TPlaybackTreeView::MeasureRow(TListTreeNode* iNode) {
    TPlaybackNodeData& cached = DataOf(iNode);
    // A negative height means not yet measured. Anything that changes a row's fonts, comment,
    // progress bar or column width must reset it, as SetCommentChecked does.
    if (cached.Height < 0) cached.Height = MeasureRowNow(iNode);
    return cached.Height;
}

int TPlaybackTreeView::UsualRowHeight() {
    // Uses the default fonts of no particular row and the same sums as MeasureRowNow. Fonts of 15
    // and 13 give 38 in the extended layout and 23 otherwise; the two formulas must stay the same.
    const int titleHeight = GetNodeFontHeight(nullptr, plfcTitle);
    const int artistHeight = GetNodeFontHeight(nullptr, plfcArtist);
    return fOptions.Contains(plgoExtended) ? titleHeight + artistHeight + 10 : std::max(titleHeight, artistHeight) + 8;
}

int TPlaybackTreeView::MeasureRowNow(TListTreeNode* iNode) {
    const int titleHeight = GetNodeFontHeight(iNode, plfcTitle);
    // Region and underrun rows have a single line of text, with no artist, icon, bar or comment.
    if (iNode->Kind != kListNodeKind) return titleHeight + 8;
    const int artistHeight = GetNodeFontHeight(iNode, plfcArtist);
    int height = fOptions.Contains(plgoExtended) ? titleHeight + artistHeight + 10
                                                 : std::max(titleHeight, artistHeight) + 8;
    TPlaybackNodeData& data = DataOf(iNode);
    // Without a fixed size the icon takes the text height rounded down to a multiple of 8, at most
    // 64: a height of 39 gives 32. It is set before the bar and the comment add to the height, so
    // the icon does not grow with them, and it is renewed only when the row is measured again.
    data.IconSize = fIconSize > 0 ? fIconSize : std::min(height / 8 * 8, 64);
    if (fProgressBarOptions.Contains(pboEnabled)) {
        if (const TPlaybackPlayerCopy* player = PlayerCopy(GetNodePlayerIndex(iNode))) {
            // Room for the bar is added only if the player holds this very item, compared by
            // pointer, and is in PFL, playing, fading or at its end.
            if (player->Item.Get() == static_cast<IInterface*>(iNode->Item.Get()) &&
                (player->PFL || player->State == psPlaying || player->State == psFading ||
                 player->State == psEOF))
                height += fProgressBarHeight + 4;
        }
    }
    if (data.HasCommentButton && data.CommentChecked) {
        // The comment wraps in what the title column leaves after indentation, button and icon: a
        // column of 300 with a 32 pixel icon and neither of the other two leaves 251. The widths
        // must match those used when painting, or lines are cut off.
        int width = columnWidth(pcTitle) - 9;
        if (fOptions.Contains(plgoExpandContainers)) width -= indentation() * (NodeLevel(iNode) + 1);
        if (fOptions.Contains(plgoCommentButtons)) width -= indentation();
        if (fOptions.Contains(plgoIcons)) width -= data.IconSize + 8;
        // The rectangle is far taller than any usual comment, so only the width limits the
        // wrapping. A column too narrow is measured at width 1 rather than at a negative one.
        const QFontMetrics metrics(ToQFont(GetNodeFont(iNode, plfcComment, false)));
        height += metrics
                      .boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap,
                                    Text(data.Copy.Comment))
                      .height() +
                  4;
    }
    // With plgoUnderruns off, the warning about an underrun needs a line inside the item's own
    // row.
    if (MetadataOf(iNode) && data.Copy.Underrun > 0 && !fOptions.Contains(plgoUnderruns))
        height += GetNodeFontHeight(iNode, plfcWarning) + 8;
    return height;
}

void TPlaybackTreeView::SetCommentChecked(TListTreeNode* iNode, bool iChecked) {
    TPlaybackNodeData& data = DataOf(iNode);
    if (!data.HasCommentButton || data.CommentChecked == iChecked) return;
    data.CommentChecked = iChecked;
    // Opening or closing the comment changes the row's height, so the cached one is dropped before
    // the repaint and MeasureRow works it out afresh.
    data.Height = -1;
    RepaintRow(iNode);
}

} // namespace korvandi
