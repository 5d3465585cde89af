/*
 * Shows a playlist in five columns and mixes the list rows with rows that are no list entries:
 * underrun rows above items that follow a gap and, in tree mode, the regions of container items. A
 * node's Kind decides its text, colour, order and drop position. Row changes are bracketed by
 * BeginTreeUpdate and EndTreeUpdate, and closing the outermost bracket brings the underrun rows up
 * to date. File drops become a list and an index through GetDropPosition, then an insert through
 * DropData. The delegate and drawBranches ask the view for the same background, so a row is
 * coloured over its full width.
 */
#include "gui/qt_text.h"
#include "gui/text_playlist_view.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "gui/clipboard.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/playlist_dialogs.h"
#include "playlist/item_helpers.h"
#include "playlist/playlist.h"
#include "playlist/playlist_item_metadata.h"

namespace korvandi {

namespace {

constexpr const char* kDurationFormat = "hh:n!n:ss";
// The fixed format of the underrun rows' time.
constexpr const char* kUnderrunTimeFormat = "tt";
// The flag word bit of an underrun row that waits to be confirmed or deleted.
constexpr uint32_t kStaleFlag = 0x1;

// Indexed by column, in the order in which the constructor passes the captions. The title's value
// is just a start, since that column stretches.
const int kColumnWidths[tpcCount] = {24, 64, 100, 100, 54};

TRef<IPlaylistItemMetadata> MetadataOf(TListTreeNode* iNode) {
    return iNode ? Supports<IPlaylistItemMetadata>(iNode->Metadata) : nullptr;
}

// Pairs BeginTreeUpdate with EndTreeUpdate, also when the code in between throws or returns early.
class TBracket {
public:
    explicit TBracket(IListTreeAdapter& iAdapter) : fAdapter(iAdapter) { fAdapter.BeginTreeUpdate(); }
    ~TBracket() { fAdapter.EndTreeUpdate(); }
    // A copy would close the same bracket a second time and upset the nesting count.
    TBracket(const TBracket&) = delete;
    TBracket& operator=(const TBracket&) = delete;

private:
    IListTreeAdapter& fAdapter;
};

} // namespace

// ---------------------------------------------------------------------------
// TTextPlaylistTreeView

TTextPlaylistTreeView::TTextPlaylistTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance)
    : TPersistentListTreeView(iOwner, std::move(iInstance)) {
    SetListChangeType(kMsgPlaylistChange);
    SetItemChangeTypes(kMsgPlaylistListItemChange, kMsgPlaylistMetadataChange);
    // Without an instance there are no region names, and SyncInnerNodes then makes no region rows.
    if (TRef<IInstanceData> instance = GetInstance()) {
        fRegionNames = instance->GetRegions();
        if (TRef<IConfiguration> config = instance->GetConfig())
            fClockFormat =
                config->ReadString(kGuiCategory, kGuiGeneralSection, kClockFormatKey, kDefaultClockFormat);
    }

    Model().SetColumns(
        {Text(_("#")), Text(_("Time")), Text(_("Title")), Text(_("Artist")), Text(_("Duration"))});
    header()->setStretchLastSection(false);
    // Set before the widths, because a section is not made narrower than the minimum, and a
    // style's own minimum may exceed the number column's 24 pixels.
    header()->setMinimumSectionSize(16);
    // A caption wider than its column's width widens the column.
    for (int column = 0; column < tpcCount; ++column)
        header()->resizeSection(column, std::max(kColumnWidths[column], header()->sectionSizeHint(column)));
    // The title takes what the other columns leave.
    header()->setSectionResizeMode(tpcTitle, QHeaderView::Stretch);
    // The delegate makes the view its QObject parent; setItemDelegate itself takes no ownership.
    setItemDelegate(new TTextPlaylistItemDelegate(*this));
    // The selection shows also while another window is active.
    SetHideSelection(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this] {
        header()->setSortIndicatorShown(fOptions.Contains(tpvoSortGlyphs) && GetSortColumn() >= 0);
    });

    PopupMenu()->addSeparator();
    fPropertiesAction = PopupMenu()->addAction(Text(_("Properties")));
    PopupMenu()->setDefaultAction(fPropertiesAction);
    connect(fPropertiesAction, &QAction::triggered, this, GuardedSlot([this](bool) { ShowProperties(); }));

    // Goes through the setter so that dragging and the sort glyph are set up along with the stored
    // options.
    SetOptions({tpvoDragSource, tpvoAcceptDrop, tpvoSortGlyphs});
}

TTextPlaylistTreeView::TTextPlaylistTreeView(QWidget* iOwner, const TRef<IPlaylist>& iPlaylist,
                                             TRef<IInstanceData> iInstance)
    : TTextPlaylistTreeView(iOwner, std::move(iInstance)) {
    // The delegated constructor has finished by now, so the rows meet complete columns, options
    // and menu.
    SetList(iPlaylist);
}

TTextPlaylistTreeView::~TTextPlaylistTreeView() = default;

// Compares the new options with the old ones, so rows are rebuilt or removed just for an option
// that really changed.
void TTextPlaylistTreeView::SetOptions(TTextPlaylistViewOptions iOptions) {
    const TTextPlaylistViewOptions old = fOptions;
    fOptions = iOptions;
    header()->setSortIndicatorShown(fOptions.Contains(tpvoSortGlyphs) && GetSortColumn() >= 0);
    const bool tree = fOptions.Contains(tpvoTree);
    if (tree != old.Contains(tpvoTree)) {
        // The branches and the indentation go into the title column, so the
        // narrow number column keeps its numbers.
        setTreePosition(tpcTitle);
        setRootIsDecorated(tree);
        setItemsExpandable(tree);
        if (tree) {
            if (TRef<IBaseList> list = GetList()) {
                // The rebuild reads the list and the playlists inside its containers, so the read
                // bracket spans the whole walk.
                TReadBracket read(*list);
                RebuildNodes();
            }
        } else {
            // The top rows stay as they are; just the levels below them go.
            RemoveAllInnerNodes();
        }
    }
    if (fOptions.Contains(tpvoUnderrunRows) != old.Contains(tpvoUnderrunRows)) {
        // Inside another open bracket the refresh waits until that one closes.
        TBracket bracket(*this); // its close shows or removes the underrun rows
    }
    // Drops from the program's own views are taken whatever the options;
    // tpvoAcceptDrop decides over files from other programs (DragOverForeign).
    setDragEnabled(fOptions.Contains(tpvoDragSource));
}

// Bit n stands for column n. A mask of 0x15 has bits 0, 2 and 4, so number, title and duration
// show while time and artist are hidden.
void TTextPlaylistTreeView::SetVisibleColumns(uint32_t iMask) {
    for (int column = 0; column < tpcCount; ++column)
        setColumnHidden(column, (iMask & (1u << column)) == 0);
    // The title's text depends on whether the artist column shows.
    if (!Model().Root()->Children.empty()) Model().RowsChanged(Model().Root(), 0, Model().rowCount() - 1);
}

void TTextPlaylistTreeView::AssignList(const TRef<IBaseList>& iList) {
    TPersistentListTreeView::AssignList(iList);
    // Null when the list is no playlist; RefreshUnderrunRows then keeps no underrun rows.
    fPlaylist = Supports<IPlaylist>(iList);
}

TRef<IPlaylistItem> TTextPlaylistTreeView::GetNodePlaylistItem(TListTreeNode* iNode) {
    return iNode ? Supports<IPlaylistItem>(iNode->Item) : nullptr;
}

// Finds the playlist behind a region row through the container item that the row shares. With
// iCreate false, a region without content gives null and GetContent is not called, since that call
// may create the content.
TRef<IPlaylist> TTextPlaylistTreeView::RegionPlaylist(TListTreeNode* iRegionNode, bool iCreate) {
    TRef<IRegionContainerPlaylistItem> regions = Supports<IRegionContainerPlaylistItem>(iRegionNode->Item);
    // The number is checked before the cast to TRegion. Region rows count from 1, so 0 is refused
    // like anything above 255.
    if (!regions || iRegionNode->Number < 1 || iRegionNode->Number > 255) return nullptr;
    const auto region = static_cast<TRegion>(iRegionNode->Number);
    if (!iCreate && !regions->HasContent(region)) return nullptr;
    return regions->GetContent(region);
}

// ---- Texts, times, colours and order -------------------------------------

void TTextPlaylistTreeView::GetNodeTime(TListTreeNode* iNode, TDateTime& ioTime) {
    // ioTime is input and output: where this method returns without setting it, the caller's value
    // stands. Callers therefore preset kNodeTimeUnknown.
    if (!iNode || iNode == Model().Root()) return;
    if (iNode->Parent != Model().Root()) {
        // The parent's time is found first, by recursion up to the top row. If a container starts
        // at 10:00 and the item's offset is five minutes, the result is 10:05. A region row in
        // between adds nothing and hands the container's time on.
        GetNodeTime(iNode->Parent, ioTime);
        // A value below zero is no time of day, so no offset is added and it passes down
        // unchanged.
        if (ioTime >= 0 && GetNodeKind(iNode) == kListNodeKind) {
            // Inner items carry their offset inside the container; a list
            // that calculates no start times leaves the time unknown.
            const TRef<IPlaylistItemMetadata> metadata = MetadataOf(iNode);
            const TDateTime offset = metadata ? metadata->GetStartTime(sttCalculated) : kUnknownStartTime;
            ioTime = offset >= 0 ? ioTime + offset : kNodeTimeUnknown;
        }
        return;
    }
    // An underrun row has no time here; GetNodeText works out its time separately.
    if (GetNodeKind(iNode) != kListNodeKind) return;
    // The handler replaces the metadata for top rows. Inner rows feel it too, as their offsets are
    // added to its answer.
    if (fOnGetItemTime) {
        fOnGetItemTime(*this, GetNodePlaylistItem(iNode), ioTime);
        return;
    }
    const TRef<IPlaylistItemMetadata> metadata = MetadataOf(iNode);
    if (!metadata) return;
    // Tested before the start time, so an overflowed item shows as such even if it has a
    // calculated start.
    if (metadata->GetStatusFlags().Contains(pisfOverflow)) {
        ioTime = kNodeTimeOverflow;
        return;
    }
    const TDateTime start = metadata->GetStartTime(sttCalculated);
    ioTime = start >= 0 ? start : kNodeTimeUnknown;
}

QString TTextPlaylistTreeView::GetNodeText(TListTreeNode* iNode, int iColumn) {
    switch (GetNodeKind(iNode)) {
    case kListNodeKind: {
        const TRef<IPlaylistItem> item = GetNodePlaylistItem(iNode);
        if (!item) return {};
        switch (iColumn) {
        case tpcNumber: {
            if (iNode->Parent != Model().Root() || !GetList()) return {};
            // The position in the list, not the row: sorting and underrun rows move rows but leave
            // an item's number alone. The first item shows 1.
            return QString::number(GetList()->IndexOf(iNode->Item) + 1);
        }
        case tpcTime: {
            TDateTime time = kNodeTimeUnknown;
            GetNodeTime(iNode, time);
            // The two markers are compared before the sign is looked at; any other negative time
            // shows as an empty cell.
            if (time == kNodeTimeOverflow) return QStringLiteral("-");
            if (time == kNodeTimeUnknown) return QStringLiteral("?");
            return time >= 0 ? Text(FormatDateTime(fClockFormat, time)) : QString();
        }
        case tpcTitle: {
            const std::string artist = item->GetArtistsString();
            // With the artist column hidden, the artist moves in front of the title, as in "Artist
            // - Title".
            if (artist.empty() || !isColumnHidden(tpcArtist)) return Text(item->GetTitle());
            return Text(artist + " - " + item->GetTitle());
        }
        case tpcArtist:
            return Text(item->GetArtistsString());
        case tpcDuration:
            return Text(FormatTimeValue(kDurationFormat, true, item->GetEffectiveDisplayDuration()));
        default:
            return {};
        }
    }
    case kUnderrunNodeKind: {
        const TRef<IPlaylistItemMetadata> metadata = MetadataOf(iNode);
        if (!metadata) return {};
        const TTimeValue underrun = metadata->GetCalculatedDuration(cdtUnderrun);
        switch (iColumn) {
        case tpcTime: {
            TDateTime start = metadata->GetStartTime(sttCalculated);
            if (start < 0) return {};
            // For such an item the gap lies before its start, so the gap's length is taken off: a
            // start at 12:00:00 with 30 seconds of underrun shows 11:59:30.
            if (metadata->GetStatusFlags().Contains(pisfFixedStartWait))
                start -= TimeValueToDateTime(underrun);
            return Text(FormatDateTime(kUnderrunTimeFormat, start));
        }
        case tpcTitle:
            return Text(_("Underrun"));
        case tpcDuration:
            return Text(FormatTimeValue(kDurationFormat, true, underrun));
        default:
            return {};
        }
    }
    case kRegionNodeKind:
        if (iColumn == tpcTitle) {
            // The names are indexed by the region number itself, so a number past the end gives an
            // empty text.
            if (!fRegionNames || static_cast<int>(iNode->Number) >= fRegionNames->GetCount()) return {};
            return Text(fRegionNames->GetItem(static_cast<int>(iNode->Number)));
        }
        if (iColumn == tpcDuration) {
            // Painting must not create a region's content.
            const TRef<IPlaylist> playlist = RegionPlaylist(iNode, false);
            return Text(FormatTimeValue(kDurationFormat, true, playlist ? playlist->GetDuration() : 0));
        }
        return {};
    default:
        return QStringLiteral("?");
    }
}

// An invalid result means no colour of its own; callers test isValid before they paint.
QVariant TTextPlaylistTreeView::GetNodeBackground(TListTreeNode* iNode) {
    switch (GetNodeKind(iNode)) {
    case kListNodeKind:
        if (const TRef<IPlaylistItem> item = GetNodePlaylistItem(iNode); item && item->GetColored())
            return QBrush(ToQColor(item->GetColor()));
        return {};
    case kUnderrunNodeKind:
        return QBrush(Qt::red);
    default:
        return {};
    }
}

int TTextPlaylistTreeView::CompareNodes(TListTreeNode* iA, TListTreeNode* iB, int iColumn) {
    // Region and underrun rows have no order of their own and compare as equal to everything.
    if (!IsListNode(iA) || !IsListNode(iB)) return 0;
    const TRef<IPlaylistItem> a = GetNodePlaylistItem(iA), b = GetNodePlaylistItem(iB);
    if (!a || !b) return 0;
    // Reduces a difference to -1, 0 or 1 before it becomes an int. Times are fractions of a day,
    // so 0.25 - 0.5 would otherwise be cut to 0 and count as equal.
    auto sign = [](auto iDifference) { return iDifference < 0 ? -1 : (iDifference > 0 ? 1 : 0); };
    switch (iColumn) {
    case tpcNumber: {
        // Each row is looked up in the list that holds it, which for an inner row is its
        // container's or region's playlist.
        const TRef<IBaseList> listA = GetNodeList(iA), listB = GetNodeList(iB);
        const int indexA = listA ? listA->IndexOf(iA->Item) : -1;
        const int indexB = listB ? listB->IndexOf(iB->Item) : -1;
        return sign(indexA - indexB);
    }
    case tpcTime: {
        TDateTime timeA = kNodeTimeUnknown, timeB = kNodeTimeUnknown;
        GetNodeTime(iA, timeA);
        GetNodeTime(iB, timeB);
        return sign(timeA - timeB);
    }
    case tpcTitle:
        // Sorts by the text on display, so with the artist column hidden the artist comes first
        // here too.
        return NaturalCompareText(GetNodeText(iA, tpcTitle), GetNodeText(iB, tpcTitle), false);
    case tpcArtist:
        return NaturalCompareText(Text(a->GetArtistsString()), Text(b->GetArtistsString()), false);
    case tpcDuration:
        return sign(a->GetDuration() - b->GetDuration());
    default:
        return 0;
    }
}

// Searching goes by the bare title even where the cell shows the artist in front. Rows that are no
// list rows give an empty text.
void TTextPlaylistTreeView::GetNodeSearchText(TListTreeNode* iNode, QString& oText) {
    const TRef<IPlaylistItem> item = IsListNode(iNode) ? GetNodePlaylistItem(iNode) : nullptr;
    oText = item ? Text(item->GetTitle()) : QString();
}

// ---- Rows beside the list rows ---------------------------------------------

void TTextPlaylistTreeView::BeginTreeUpdate() {
    ++fTreeUpdateLevel;
    TPersistentListTreeView::BeginTreeUpdate();
}

void TTextPlaylistTreeView::EndTreeUpdate() {
    // The underrun rows follow once, when the outermost bracket closes. The
    // brackets close in destructors: a failure here is logged, not thrown.
    if (fTreeUpdateLevel > 0 && --fTreeUpdateLevel == 0) {
        try {
            // The level is already 0 here. RefreshUnderrunRows must not open a TBracket, because
            // its close would bring the level back to 0 and start the refresh again without end.
            RefreshUnderrunRows();
        } catch (const std::exception& e) {
            SystemLogError(e.what());
        }
    }
    // The base closes last, so the rows inserted or removed above still belong to its update.
    TPersistentListTreeView::EndTreeUpdate();
}

// Works in three steps: mark every underrun row as stale, confirm or insert one above each item
// with a gap, then remove those still marked. Rows that remain valid are reused instead of being
// made again.
void TTextPlaylistTreeView::RefreshUnderrunRows() {
    TListTreeNode* root = Model().Root();
    auto& children = root->Children;
    bool any = false;
    for (const auto& child : children)
        if (child->Kind == kUnderrunNodeKind) {
            child->Flags |= kStaleFlag;
            any = true;
        }
    // With the option off or no playlist this step is skipped, so every underrun row keeps its
    // mark and is removed below.
    if (fOptions.Contains(tpvoUnderrunRows) && fPlaylist) {
        TReadBracket read(*fPlaylist);
        for (size_t row = 0; row < children.size(); ++row) {
            // The vector owns its nodes through pointers, so this one stays valid when an insert
            // below moves the vector's contents.
            TListTreeNode* node = children[row].get();
            if (node->Kind != kListNodeKind) continue;
            const TRef<IPlaylistItemMetadata> metadata = MetadataOf(node);
            if (!metadata || metadata->GetCalculatedDuration(cdtUnderrun) <= 0) continue;
            // An item's underrun row is the one directly above it; one found anywhere else stays
            // marked.
            TListTreeNode* gap = row > 0 ? children[row - 1].get() : nullptr;
            if (!gap || gap->Kind != kUnderrunNodeKind) {
                // With rows A, B and a gap before B, the insert at row 1 gives A, gap, B. The
                // index then moves on to 2, where B now is; otherwise B would be handled a second
                // time.
                gap = Model().InsertNodes(root, static_cast<int>(row), 1);
                gap->Kind = kUnderrunNodeKind;
                ++row; // the item moved down by the new row
            }
            // The row shares the item and metadata it precedes: GetNodeText reads the gap's time
            // and length from them, and GetDropPosition finds its index through the item.
            gap->Item = node->Item;
            gap->Metadata = node->Metadata;
            gap->Flags &= ~kStaleFlag;
            Model().RowsChanged(root, gap->Row, gap->Row);
            any = true;
        }
    }
    if (!any) return;
    // From the bottom up, so a removal does not shift the rows still to be looked at.
    for (int row = static_cast<int>(children.size()); row-- > 0;) {
        TListTreeNode* node = children[row].get();
        if (node->Kind == kUnderrunNodeKind && (node->Flags & kStaleFlag)) Model().RemoveNodes(root, row, 1);
    }
}

void TTextPlaylistTreeView::RebuildNodes() {
    // Joins both steps into one update, so the underrun rows are refreshed once, after the inner
    // rows are in place.
    TBracket bracket(*this);
    // The top rows must exist first, because the inner rows hang below them.
    TPersistentListTreeView::RebuildNodes();
    if (fOptions.Contains(tpvoTree) && GetList()) SyncInnerNodes(Model().Root());
}

// Brings the rows below each container in line with its contents, then descends into them, so
// containers within containers are covered to any depth. Region containers get a level of region
// rows in between.
void TTextPlaylistTreeView::SyncInnerNodes(TListTreeNode* iParent) {
    const int count = static_cast<int>(iParent->Children.size());
    for (int row = 0; row < count; ++row) {
        TListTreeNode* node = iParent->Children[row].get();
        if (node->Kind != kListNodeKind) continue;
        if (const auto container = Supports<IContainerPlaylistItem>(node->Item)) {
            if (const TRef<IPlaylist> inner = container->GetPlaylist()) {
                SyncTreeChildren(Model(), selectionModel(), *this, node, *inner);
                SyncInnerNodes(node);
            }
        } else if (const auto regions = Supports<IRegionContainerPlaylistItem>(node->Item)) {
            // The region rows are made once and then kept; later calls update what lies below
            // them.
            if (node->Children.empty() && fRegionNames && fRegionNames->GetCount() > 1) {
                // Entry 0 of the names gets no row: four names give rows for regions 1 to 3. The
                // limit of 255 matches the range RegionPlaylist accepts.
                const int regionCount = std::min(fRegionNames->GetCount() - 1, 255);
                Model().InsertNodes(node, 0, regionCount);
                for (int region = 1; region <= regionCount; ++region) {
                    TListTreeNode* regionNode = node->Children[region - 1].get();
                    regionNode->Kind = kRegionNodeKind;
                    // With the container's item and the region number, a region row can find its
                    // playlist without asking its parent.
                    regionNode->Item = node->Item;
                    regionNode->Number = static_cast<uint32_t>(region);
                }
            }
            for (const auto& child : node->Children) {
                if (child->Kind != kRegionNodeKind) continue;
                const auto region = static_cast<TRegion>(child->Number);
                // Asked before GetContent, so that showing the tree creates no content in empty
                // regions.
                if (regions->HasContent(region)) {
                    SyncTreeChildren(Model(), selectionModel(), *this, child.get(),
                                     *regions->GetContent(region));
                    SyncInnerNodes(child.get());
                } else if (!child->Children.empty()) {
                    // A region that has lost its content drops its children but keeps its own row,
                    // which remains a place to drop items on.
                    Model().RemoveNodes(child.get(), 0, static_cast<int>(child->Children.size()));
                }
            }
        }
    }
}

void TTextPlaylistTreeView::RemoveAllInnerNodes() {
    // Walking the top level is enough, since deeper rows go together with their parents.
    TListTreeNode* root = Model().Root();
    for (const auto& child : root->Children)
        if (!child->Children.empty())
            Model().RemoveNodes(child.get(), 0, static_cast<int>(child->Children.size()));
}

void TTextPlaylistTreeView::ItemChanged(const TRef<IInterface>& iItem, TListTreeNode* iNode) {
    TPersistentListTreeView::ItemChanged(iItem, iNode);
    // A changed container may hold other items than before, so the rows are rebuilt and not just
    // repainted.
    if (Supports<IContainerPlaylistItem>(iItem) || Supports<IRegionContainerPlaylistItem>(iItem)) {
        if (TRef<IBaseList> list = GetList()) {
            TReadBracket read(*list);
            RebuildNodes();
        }
    }
}

// ---- Lists of rows and drop positions ---------------------------------------

TRef<IBaseList> TTextPlaylistTreeView::GetNodeList(TListTreeNode* iNode) {
    if (!iNode || iNode == Model().Root() || iNode->Kind != kListNodeKind) return nullptr;
    TListTreeNode* parent = iNode->Parent;
    // Top rows belong to the list shown by the view itself.
    if (!parent || parent == Model().Root()) return GetList();
    if (parent->Kind == kListNodeKind) {
        const auto container = Supports<IContainerPlaylistItem>(parent->Item);
        return container ? TRef<IBaseList>(container->GetPlaylist()) : nullptr;
    }
    // True because callers may want to insert there; an empty region can get its content at this
    // point.
    if (parent->Kind == kRegionNodeKind) return RegionPlaylist(parent, true);
    // A list row below any other kind of row breaks the tree's structure. GetDropPosition catches
    // this and refuses the drop.
    throw Exception(kInvalidParent);
}

bool TTextPlaylistTreeView::GetDropPosition(TListTreeNode* iNode, TDropMode iMode, int& oIndex,
                                            TRef<IBaseList>& oList) {
    oList = nullptr;
    // Dropping inserts through IPersistentList, so a list without that interface takes no drops at
    // all.
    if (!Supports<IPersistentList>(GetList())) return false;
    // The empty area below the rows means the end of the view's list.
    if (!iNode) {
        oList = GetList();
        oIndex = oList->GetCount();
        return true;
    }
    switch (iNode->Kind) {
    case kListNodeKind: {
        // On a container in tree mode, the drop goes inside, after its last item. Above or below
        // it, or without the tree, the container is treated like any other item.
        if (iMode == TDropMode::dmOnNode && fOptions.Contains(tpvoTree)) {
            if (const auto container = Supports<IContainerPlaylistItem>(iNode->Item)) {
                oList = container->GetPlaylist();
                oIndex = oList ? oList->GetCount() : 0;
                return oList != nullptr;
            }
        }
        try {
            oList = GetNodeList(iNode);
        } catch (const Exception&) {
            oList = nullptr;
        }
        if (!oList) return false;
        oIndex = oList->IndexOf(iNode->Item);
        if (oIndex < 0) oIndex = oList->GetCount();
        // For an item at index 2, a drop above it inserts at 2 and one below it at 3.
        if (iMode == TDropMode::dmBelow) ++oIndex;
        return true;
    }
    case kRegionNodeKind:
        // Above a region row there is no list position, as regions are fixed rows of their
        // container. On or below one means the end of that region.
        if (iMode != TDropMode::dmOnNode && iMode != TDropMode::dmBelow) return false;
        oList = RegionPlaylist(iNode, true);
        oIndex = oList ? oList->GetCount() : 0;
        return oList != nullptr;
    case kUnderrunNodeKind:
        oList = GetList();
        // The item is the one after the gap, so its index lies between the gap's neighbours: if it
        // is 4, the dropped items start at 4 and this item moves down. The drop mode does not
        // matter.
        oIndex = oList->IndexOf(iNode->Item);
        if (oIndex < 0) oIndex = oList->GetCount();
        return true;
    default:
        return false;
    }
}

// ---- Clipboard, drops and files ----------------------------------------------

void TTextPlaylistTreeView::CopyToClipboard(const TRef<IPersistentList>& iList) {
    if (const TRef<IPlaylist> playlist = Supports<IPlaylist>(iList))
        CopyItemsToClipboard(playlist);
    else
        TPersistentListTreeView::CopyToClipboard(iList);
}

void TTextPlaylistTreeView::ReadFromClipboard(TRef<IPersistentList>& oList) {
    TPersistentListTreeView::ReadFromClipboard(oList);
    // Items that the base could read take precedence; files are imported when it brought none.
    if ((oList && oList->GetCount() > 0) || !ClipboardHasFiles()) return;
    oList = ImportFilesWithProgress(GetInstance(), GetClipboardFiles());
}

void TTextPlaylistTreeView::DropData(const TRef<IPersistentList>& iTargetList, int iIndex,
                                     Qt::KeyboardModifiers iShift, const TRef<IPersistentList>& iData) {
    // Shift packs the dropped items into one new container item. Without it they are inserted one
    // beside the other by the base.
    if (!(iShift & Qt::ShiftModifier)) {
        TPersistentListTreeView::DropData(iTargetList, iIndex, iShift, iData);
        return;
    }
    if (!iTargetList || !iData) return;
    // The container gets its own copy, so the dragged list is not tied to it.
    const TRef<IPlaylist> copy = Required<IPlaylist>(iData->Clone(true));
    // InsertList takes a list, so the single container travels in a temporary playlist. Three
    // items dropped with Shift at index 2 become one new row there.
    const TRef<IPlaylist> wrapper = GetInstance()->GetFactory()->CreateTemporaryPlaylist();
    const TRef<IContainerPlaylistItem> container = CreateContainerItem(*GetInstance(), copy, false);
    wrapper->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(container.Get())));
    iTargetList->InsertList(iIndex, wrapper, true);
}

// Data with a drag data provider comes from the program's own views and is left to the base.
// Hovering and dropping both ask this test, so they agree on what is taken.
bool TTextPlaylistTreeView::AcceptsOutsideFiles(const QMimeData& iData) {
    return fOptions.Contains(tpvoAcceptDrop) && GetList() && !DragDataProviderOf(&iData) &&
           !MimeDataFileNames(iData).isEmpty();
}

bool TTextPlaylistTreeView::DragOverForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode) {
    return AcceptsOutsideFiles(iData) || TPersistentListTreeView::DragOverForeign(iData, iNode, iMode);
}

void TTextPlaylistTreeView::DropForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode,
                                        Qt::KeyboardModifiers iShift) {
    if (!AcceptsOutsideFiles(iData)) {
        TPersistentListTreeView::DropForeign(iData, iNode, iMode, iShift);
        return;
    }
    int index = 0;
    TRef<IBaseList> target;
    // The position is settled before the import, so a refused drop does not read any files.
    if (!GetDropPosition(iNode, iMode, index, target)) return;
    const TRef<IPlaylist> imported = ImportDroppedFiles(GetInstance(), iData);
    // Using DropData gives files the same Shift behaviour as dragged items. An import without
    // results leaves the list untouched.
    if (imported && imported->GetCount() > 0)
        DropData(Supports<IPersistentList>(target), index, iShift, imported);
}

// ---- Properties and the menu ---------------------------------------------------

void TTextPlaylistTreeView::ShowProperties() {
    TListTreeNode* node = GetFocusedNode();
    if (!IsListNode(node) || !fShowPropertiesHook) return;
    const TRef<IPlaylistItem> item = GetNodePlaylistItem(node);
    // The metadata must come from the list that holds the row, which for an inner item is not the
    // view's list.
    const TRef<IPlaylist> playlist = Supports<IPlaylist>(GetNodeList(node));
    if (!item || !playlist) return;
    fShowPropertiesHook(item, playlist->GetMetadataOfItem(item), GetReadOnly());
}

void TTextPlaylistTreeView::UpdateEditCommands() {
    TPersistentListTreeView::UpdateEditCommands();
    // Files from other programs are pasted too.
    if (PasteAction() && GetList() && !GetReadOnly() && ClipboardHasFiles()) PasteAction()->setEnabled(true);
}

void TTextPlaylistTreeView::UpdatePopupMenu() {
    TPersistentListTreeView::UpdatePopupMenu();
    // The item properties dialog comes with the item editor; until it is
    // connected through SetShowPropertiesHook the command stays hidden.
    fPropertiesAction->setVisible(static_cast<bool>(fShowPropertiesHook));
    fPropertiesAction->setEnabled(GetList() && GetFocusedNode() && fOptions.Contains(tpvoProperties));
}

void TTextPlaylistTreeView::drawBranches(QPainter* iPainter, const QRect& iRect,
                                         const QModelIndex& iIndex) const {
    // The Qt override is const while the node functions are not; nothing is changed through this
    // pointer here.
    auto* self = const_cast<TTextPlaylistTreeView*>(this);
    const QVariant background = self->GetNodeBackground(self->Model().NodeOf(iIndex));
    // The delegate colours the cells but not the indentation beside them. The fill comes before
    // the base call so that the branch lines are drawn on top.
    if (background.isValid()) iPainter->fillRect(iRect, background.value<QBrush>());
    TPersistentListTreeView::drawBranches(iPainter, iRect, iIndex);
}

void TTextPlaylistTreeView::mouseDoubleClickEvent(QMouseEvent* iEvent) {
    TPersistentListTreeView::mouseDoubleClickEvent(iEvent);
    if (GetReadOnly() || !fOptions.Contains(tpvoProperties)) return;
    const QModelIndex current = selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
    // A row can be current without being selected, so both are required before the properties
    // open.
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), current.parent()))
        GuardGuiCall([this] { ShowProperties(); });
}

// ---------------------------------------------------------------------------
// TTextPlaylistItemDelegate

TTextPlaylistItemDelegate::TTextPlaylistItemDelegate(TTextPlaylistTreeView& iView)
    : QStyledItemDelegate(&iView), fView(iView) {}

void TTextPlaylistItemDelegate::initStyleOption(QStyleOptionViewItem* ioOption,
                                                const QModelIndex& iIndex) const {
    // The base fills the option from the model, so it runs first and the changes below replace its
    // values.
    QStyledItemDelegate::initStyleOption(ioOption, iIndex);
    if (iIndex.column() == tpcNumber || iIndex.column() == tpcDuration)
        ioOption->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    const QVariant background = fView.GetNodeBackground(fView.Model().NodeOf(iIndex));
    if (background.isValid()) ioOption->backgroundBrush = background.value<QBrush>();
}

bool TTextPlaylistItemDelegate::helpEvent(QHelpEvent* iEvent, QAbstractItemView* iView,
                                          const QStyleOptionViewItem& iOption, const QModelIndex& iIndex) {
    if (iEvent->type() != QEvent::ToolTip || !iIndex.isValid())
        return QStyledItemDelegate::helpEvent(iEvent, iView, iOption, iIndex);
    // A cut text shows whole in a tooltip.
    const QString text = iIndex.data().toString();
    const QRect rect = iView->visualRect(iIndex);
    // The room the style keeps free on both sides of the text. With a frame margin of 3 this is 2
    // * (3 + 1) = 8, so a text of 95 pixels in a cell of 100 counts as cut.
    const int margin = 2 * (iView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, iView) + 1);
    if (!text.isEmpty() && iOption.fontMetrics.horizontalAdvance(text) + margin > rect.width()) {
        // The cell's rectangle makes the tooltip disappear once the mouse leaves the cell.
        QToolTip::showText(iEvent->globalPos(), text, iView, rect);
        return true;
    }
    // The text fits, so a tooltip still open from another cell is taken away.
    QToolTip::hideText();
    iEvent->ignore();
    return true;
}

} // namespace korvandi
