/*
 * Shows a playlist as a tree of item, region and underrun rows and keeps it in step with the
 * playout control and its players. Change messages end up in HandleListMessage, which either
 * refreshes a single row at once or queues a combined pass on the event loop. A pass syncs the
 * rows with the lists where needed, has fCopies copy item state into the row data, and then
 * settles hidden played rows and underrun rows. The row data must be copied before fLook
 * initialises a row's look from it. fOptions steers nearly every step, so it has to be assigned
 * before a rebuild starts. The selection methods go the other way and turn rows back into
 * playlists.
 */
#include "playout/gui/playback_tree_view.h"

#include <QByteArray>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/config/remote_controller.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"
#include "playlist/items/inline_data.h"
#include "playlist/items/playlist_item.h"
#include "playlist/playlist.h"
#include "playout/gui/playback_item_delegate.h"
#include "playout/gui/playback_view_parts.h"

namespace korvandi {

using namespace playback_view;

namespace {

constexpr const char* kGuiCategory = "gui";
constexpr const char* kGeneralSection = "General";
constexpr int kMaxRegions = 256;

// Takes the zero-based index as it is, so the first playlist reads its settings from "Playlist0"
// although its accessible name says "Playlist 1".
std::string PlaylistSection(int iIndex) {
    return "Playlist" + std::to_string(iIndex);
}

// Ties EndTreeUpdate to the end of the scope, so an early return or an exception in between can't
// leave the update level raised. Copying is ruled out because a second destructor call would end
// an update that was begun once.
class TTreeBracket {
public:
    explicit TTreeBracket(IListTreeAdapter& iAdapter) : fAdapter(iAdapter) { fAdapter.BeginTreeUpdate(); }
    ~TTreeBracket() { fAdapter.EndTreeUpdate(); }
    TTreeBracket(const TTreeBracket&) = delete;
    TTreeBracket& operator=(const TTreeBracket&) = delete;

private:
    IListTreeAdapter& fAdapter;
};

} // namespace

QFont ToQFont(const TPlaybackFont& iFont) {
    QFont font(Text(iFont.Name));
    // QFont accepts point sizes above zero, so a size of 0 or less becomes 1.
    font.setPointSize(std::max(1, iFont.Size));
    font.setBold((iFont.Style & kStyleBold) != 0);
    font.setItalic((iFont.Style & kStyleItalic) != 0);
    font.setUnderline((iFont.Style & kStyleUnderline) != 0);
    font.setStrikeOut((iFont.Style & kStyleStrikeOut) != 0);
    return font;
}

// ---------------------------------------------------------------------------
// TPlaybackTreeView

TPlaybackTreeView::TPlaybackTreeView(QWidget* iOwner, const TRef<IPlaybackControl>& iControl,
                                     TRef<IInstanceData> iInstance)
    : TPersistentListTreeView(iOwner, std::move(iInstance)), fControl(iControl),
      fRegionNames(GetInstance() ? GetInstance()->GetRegions() : nullptr), fOptions(kDefaultPlaylistGUIOptions) {
    SetListChangeType(kMsgPlaylistChange);
    // The skin's HideSelection decides in the delegate; the palette keeps the selection's colours.
    SetHideSelection(false);

    const int index = fControl ? fControl->GetIndex() : 0;
    setAccessibleName(Text(Fill(_("Playlist %d"), std::to_string(index + 1))));
    // Rows differ in height, for instance when a comment is open. With uniform heights Qt would
    // measure one row and use its height for the others.
    setUniformRowHeights(false);
    setItemDelegate(new TPlaybackItemDelegate(*this));
    setAllColumnsShowFocus(true);
    setMouseTracking(false);
    // Puts the branch lines and expand arrows in the title column; Qt would otherwise draw them in
    // the first column, which is the time.
    setTreePosition(pcTitle);
    setIndentation(16);
    // The title column does the stretching, set further down; a stretching last column would
    // compete with it for the spare width.
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(8);
    Model().SetColumns({Text(_("Time")), Text(_("Title/Artist")), Text(_("Duration")), Text(_("Ramp")),
                        Text(_("End")), Text(_("Link"))});

    // A new title width can change the height a row with an open comment needs, so its stored
    // height is set back to -1. Rows with a closed comment keep theirs.
    connect(header(), &QHeaderView::sectionResized, this, [this](int iColumn) {
        if (iColumn != pcTitle) return;
        // A std::function rather than a plain lambda, because the walk calls itself for the
        // children and needs a name to do so.
        std::function<void(TListTreeNode*)> walk = [&](TListTreeNode* iParent) {
            for (const auto& child : iParent->Children) {
                TPlaybackNodeData& data = DataOf(child.get());
                if (data.CommentChecked) data.Height = -1;
                walk(child.get());
            }
        };
        walk(Model().Root());
    });
    // A column dragged elsewhere re-initialises every row.
    connect(header(), &QHeaderView::sectionMoved, this, [this] {
        fLook.ReinitializeAll();
        viewport()->update();
    });
    // fNodeByID holds plain row pointers, which dangle once a row is removed, and which of two
    // rows for one item comes first can change with an insert or a move. Each of these model
    // signals therefore drops the map, and FindNodeOfItemID rebuilds it when next asked.
    const auto invalidate = [this] { fNodeByIDValid = false; };
    connect(&Model(), &QAbstractItemModel::rowsInserted, this, invalidate);
    connect(&Model(), &QAbstractItemModel::rowsRemoved, this, invalidate);
    connect(&Model(), &QAbstractItemModel::rowsMoved, this, invalidate);
    connect(&Model(), &QAbstractItemModel::modelReset, this, invalidate);
    // What the main window's edit commands act on: the selection, the focused
    // row and the rows there are.
    const auto editState = [this] { emit EditStateChanged(); };
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, editState);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, editState);
    connect(&Model(), &QAbstractItemModel::rowsInserted, this, editState);
    connect(&Model(), &QAbstractItemModel::rowsRemoved, this, editState);
    connect(&Model(), &QAbstractItemModel::modelReset, this, editState);
    // The queue must exist before the subscriptions further down, and its handler captures this,
    // which is why the destructor resets it explicitly.
    fPlayerQueue = std::make_unique<TVCLMessageQueue>(GetInstance(), "TPlaybackTreeView");
    fPlayerQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleListMessage(iMessage); });

    // What the window's creation reads and applies.
    ReadOptions();
    header()->setSectionResizeMode(pcTitle, QHeaderView::Stretch);
    // Fixed widths come from sample texts in the column's own default font plus some pixels of
    // margin. If "0:00:00" measures 50 pixels, the duration column gets 66.
    const QFontMetrics duration(ToQFont(fLook.GetDefaultFont(nullptr, 0, plfcDuration, psEmpty)));
    const QFontMetrics ramp(ToQFont(fLook.GetDefaultFont(nullptr, 0, plfcRamp, psEmpty)));
    header()->resizeSection(pcDuration, duration.horizontalAdvance(QStringLiteral("0:00:00")) + 16);
    header()->resizeSection(pcRamp, ramp.horizontalAdvance(QStringLiteral("0:00")) + 16);
    header()->resizeSection(pcEnd, ramp.horizontalAdvance(QStringLiteral("CF")) + 8);
    header()->resizeSection(pcLink, 32);
    // Passes the set that fOptions already holds, so treeChanged comes out false and the call just
    // applies the options. SetList has not built the rows yet.
    SetGUIOptions(fOptions);
    LoadAppearance({"Playlist", PlaylistSection(index)});

    if (fControl) {
        if (TRef<IInstanceData> instance = GetInstance()) {
            if (TRef<IRemoteController> remote = instance->GetRemoteController()) {
                if (TRef<IObservable> observable = Supports<IObservable>(remote)) {
                    // Kept so that the destructor unsubscribes the same object that was subscribed
                    // here.
                    fObservedRemote = observable;
                    fPlayerQueue->Subscribe(observable.Get());
                }
            }
        }
        {
            // The players are collected under the control's read bracket and subscribed after it
            // has closed, so no subscription is made with that lock held. The position in
            // fObservedPlayers is the player number that messages refer to, so the order must
            // stay.
            TReadBracket read(*fControl);
            for (int player = 0; player < fControl->GetPlayerCount(); ++player)
                fObservedPlayers.push_back(fControl->GetPlayer(player));
        }
        for (const auto& player : fObservedPlayers)
            fPlayerQueue->Subscribe(player.Get());
        // Subscribes the playback control and builds the rows.
        SetList(fControl);
        // SetList makes the rows through RebuildNodes, which doesn't open them; RebuildRows, which
        // does, isn't used on this path.
        if (fOptions.Contains(plgoExpandContainers)) expandAll();
        ApplyHidePlayedItems();
        CopyPlayers();
    }
    fCommands.Build();
    UpdateEditCommands();
    TimerTick();
    // The callback passes on changes of visibility; the state at this moment is handed over once
    // on the next line as the starting value.
    fSeenWatch = std::make_unique<TSeenWatch>(*this, [this](bool iSeen) { fCopies.SetSeen(iSeen); });
    fCopies.SetSeen(fSeenWatch->Seen());
}

TPlaybackTreeView::~TPlaybackTreeView() {
    // The order matters: polling stops first, then the queue gives up its subscriptions while it
    // still exists, then it goes, and the list is released last. That way no queued player message
    // reaches the handler while the rows are being taken down.
    fCopies.StopPolling();
    if (fObservedRemote) fPlayerQueue->Unsubscribe(fObservedRemote.Get());
    for (const auto& player : fObservedPlayers)
        fPlayerQueue->Unsubscribe(player.Get());
    fPlayerQueue.reset();
    SetList(nullptr);
}

// The present values are passed in as defaults, so a setting absent from the configuration keeps
// what the constructor chose. Without a configuration or a control nothing is read, as the section
// name needs the control's index: index 2 reads "Playlist2".
void TPlaybackTreeView::ReadOptions() {
    TRef<IInstanceData> instance = GetInstance();
    TRef<IConfiguration> config = instance ? instance->GetConfig() : nullptr;
    if (!config || !fControl) return;
    const std::string section = PlaylistSection(fControl->GetIndex());
    fOptions = ReadPlaylistGUIOptions(*config, kGuiCategory, section, fOptions);
    fProgressBarOptions = ReadOptionSet(*config, kGuiCategory, section, "ProgressBar", fProgressBarOptions);
    fLook.ReadTexts(*config, section);
}

// Needs a configuration but no control. The rows are initialised again because they hold values
// derived from the previous skin.
void TPlaybackTreeView::LoadAppearance(const std::vector<std::string>& iSections) {
    TRef<IInstanceData> instance = GetInstance();
    TRef<IConfiguration> config = instance ? instance->GetConfig() : nullptr;
    if (!config) return;
    fLook.LoadSkin(*config, iSections);
    fLook.ReinitializeAll();
}

// ---- Options ---------------------------------------------------------------

void TPlaybackTreeView::SetGUIOptions(TPlaylistGUIOptions iOptions) {
    // Compared before fOptions is overwritten. Only a change of container expansion adds or
    // removes rows; the other options are handled by ApplyGUIOptions and the underrun pass.
    const bool treeChanged =
        iOptions.Contains(plgoExpandContainers) != fOptions.Contains(plgoExpandContainers);
    fOptions = iOptions;
    if (treeChanged) {
        if (fOptions.Contains(plgoExpandContainers)) {
            // RebuildNodes and RebuildRows look at fOptions themselves, so the new set must
            // already be stored here.
            RebuildRows();
        } else {
            // Drops the children of the top-level rows and leaves those rows standing, so their
            // selection and focus survive. The bracket makes the removals one update.
            TTreeBracket bracket(*this);
            for (const auto& child : Model().Root()->Children)
                Model().RemoveNodes(child.get(), 0, static_cast<int>(child->Children.size()));
        }
    }
    ApplyGUIOptions();
    UnderrunPass();
    if (fOnGUIOptionsChange) fOnGUIOptionsChange(*this);
}

void TPlaybackTreeView::SetProgressBarOptions(TProgressBarOptions iOptions) {
    fProgressBarOptions = iOptions;
    ApplyGUIOptions();
}

// Brings header, tree decoration, row looks and visibility in line with fOptions. It can be called
// repeatedly, but each call also sets the comments of top-level rows back to the option, undoing a
// single comment opened or closed by hand.
void TPlaybackTreeView::ApplyGUIOptions() {
    header()->setVisible(fOptions.Contains(plgoColumnHeaders));
    fLook.SizeTimeColumn();
    const bool tree = fOptions.Contains(plgoExpandContainers);
    setRootIsDecorated(tree);
    setItemsExpandable(tree);
    fLook.ReinitializeAll();
    for (const auto& child : Model().Root()->Children) {
        TPlaybackNodeData& data = DataOf(child.get());
        if (data.HasCommentButton) data.CommentChecked = fOptions.Contains(plgoExpandComments);
    }

    if (tree) expandAll();
    ApplyHidePlayedItems();
    // Three rows are reported as 0 to 2. An empty list would give the invalid range 0 to -1, hence
    // the test.
    if (!Model().Root()->Children.empty())
        Model().RowsChanged(Model().Root(), 0, static_cast<int>(Model().Root()->Children.size()) - 1);
    viewport()->update();
}

// ---- Rows ------------------------------------------------------------------

void TPlaybackTreeView::SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                                    const TRef<IInterface>& iMetadata) {
    // Checked before the base class touches the node, so a refused row isn't left half filled.
    if (!iMetadata) throw Exception(kPlaybackNodeWithoutMetadata);
    TPersistentListTreeView::SetNodeData(iNode, iItem, iMetadata);
    // The row data has to be in place before the next two calls, which fill it: first the copied
    // item state, then the look that depends on it.
    iNode->Data = std::make_unique<TPlaybackNodeData>();
    fCopies.CopyRow(iNode);
    fLook.InitializeRow(iNode);
}

TRef<IBaseList> TPlaybackTreeView::GetNodeList(TListTreeNode* iNode) {
    return GetNodeParentPlaylist(iNode);
}

// Counts nested updates, so that EndTreeUpdate can recognise the outermost one.
void TPlaybackTreeView::BeginTreeUpdate() {
    ++fTreeUpdateLevel;
    TPersistentListTreeView::BeginTreeUpdate();
}

void TPlaybackTreeView::EndTreeUpdate() {
    // With two nested brackets the inner end sees level 2 and skips the pass; the outer end sees 1
    // and runs it once for all changes. The level is lowered after the pass, so a bracket opened
    // during it would go to 2 and not start the pass again.
    if (fTreeUpdateLevel == 1) {
        try {
            UnderrunPass();
        } catch (...) {
            // The level and the base class's update are closed before the exception travels on;
            // otherwise the view would stay stuck in an update.
            --fTreeUpdateLevel;
            TPersistentListTreeView::EndTreeUpdate();
            throw;
        }
    }
    --fTreeUpdateLevel;
    TPersistentListTreeView::EndTreeUpdate();
}

void TPlaybackTreeView::RebuildNodes() {
    // SetList builds the rows through here, inside the control's read bracket.
    if (!fControl) return;
    // Keeps the sync of the top level and the container rows in one update, so the underrun pass
    // runs once, when both are done.
    TTreeBracket bracket(*this);
    SyncTreeChildren(Model(), selectionModel(), *this, Model().Root(), *fControl);
    if (fOptions.Contains(plgoExpandContainers)) ContainerPass(Model().Root());
}

// The full refresh: syncs the rows, copies their state again and opens the containers. expandAll
// also reopens containers that the user had collapsed.
void TPlaybackTreeView::RebuildRows() {
    if (!fControl) return;
    // The rows are made outside the control's lock (SyncTreeChildren).
    RebuildNodes();
    // Rows that stayed take what changed in them (their place, an inner list's rows).
    fCopies.RecopyAllRows();
    if (fOptions.Contains(plgoExpandContainers)) expandAll();
}

// Fills in the rows below containers, going down through nested ones. A container's rows are its
// inner playlist; a region container gets one row per further region, with that region's content
// below it. Without region names a single region is assumed, which yields no region rows.
void TPlaybackTreeView::ContainerPass(TListTreeNode* iParent) {
    const int regionCount = fRegionNames ? fRegionNames->GetCount() : 1;
    for (size_t i = 0; i < iParent->Children.size(); ++i) {
        TListTreeNode* node = iParent->Children[i].get();
        if (node->Kind != kListNodeKind) continue;
        const TRef<IPlaylistItem> item = ItemOf(node);
        if (TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(item)) {
            if (TRef<IPlaylist> inner = container->GetPlaylist()) {
                // The inner list is locked just for its own sync. The bracket closes before the
                // recursion, so the pass doesn't stack the locks of nested lists.
                TReadBracket read(*inner);
                SyncTreeChildren(Model(), selectionModel(), *this, node, *inner);
            }
            ContainerPass(node);
        } else if (TRef<IRegionContainerPlaylistItem> regions =
                       Supports<IRegionContainerPlaylistItem>(item)) {
            // Bounds the number of rows made per item. The count is tested when a region container
            // turns up, so a bad value does no harm to a playlist without one.
            if (regionCount < 1 || regionCount > kMaxRegions)
                throw Exception(Fill(kPlaybackBadRegionCount, std::to_string(regionCount)));
            // Region rows are made once and reused by later passes. Region 0 has no row of its
            // own: with 4 regions, rows 0, 1 and 2 stand for regions 1, 2 and 3, which is why
            // Number and not the row position names the region.
            if (node->Children.empty() && regionCount > 1) {
                TListTreeNode* first = Model().InsertNodes(node, 0, regionCount - 1);
                (void)first;
                for (int r = 1; r < regionCount; ++r) {
                    TListTreeNode* row = node->Children[r - 1].get();
                    row->Kind = kPlaybackRegionKind;
                    // A region row shares the container's item and metadata, so Kind must be
                    // checked before an item is taken as the row's own. GetNodeParentPlaylist
                    // relies on Item and Number here to find the region's content.
                    row->Item = node->Item;
                    row->Metadata = node->Metadata;
                    row->Number = static_cast<uint32_t>(r);
                    row->Data = std::make_unique<TPlaybackNodeData>();
                }
            }
            for (const auto& child : node->Children) {
                if (child->Kind != kPlaybackRegionKind) continue;
                const auto region = static_cast<TRegion>(child->Number);
                if (regions->HasContent(region)) {
                    if (TRef<IPlaylist> content = regions->GetContent(region)) {
                        TReadBracket read(*content);
                        SyncTreeChildren(Model(), selectionModel(), *this, child.get(), *content);
                    }
                } else if (!child->Children.empty()) {
                    // A region that has lost its content loses the rows below it, while the region
                    // row itself stays.
                    Model().RemoveNodes(child.get(), 0, static_cast<int>(child->Children.size()));
                }
            }
        }
    }
}

// Works by mark and sweep: every underrun row is marked for deletion, those still needed are
// unmarked or newly made, and the rest are removed. With plgoUnderruns off nothing is unmarked, so
// they all go. Existing rows are reused where possible, which spares the view needless inserts and
// removals.
void TPlaybackTreeView::UnderrunPass() {
    TListTreeNode* root = Model().Root();
    for (const auto& child : root->Children)
        if (child->Kind == kPlaybackUnderrunKind) DataOf(child.get()).PendingDelete = true;
    if (fOptions.Contains(plgoUnderruns)) {
        // Runs by index because inserting a row changes Children during the loop and would
        // invalidate iterators.
        for (size_t i = 0; i < root->Children.size(); ++i) {
            TListTreeNode* node = root->Children[i].get();
            if (node->Kind != kListNodeKind) continue;
            if (!MetadataOf(node) || DataOf(node).Copy.Underrun <= 0) continue;
            TListTreeNode* above = i > 0 ? root->Children[i - 1].get() : nullptr;
            if (!above || above->Kind != kPlaybackUnderrunKind) {
                above = Model().InsertNodes(root, static_cast<int>(i), 1);
                above->Kind = kPlaybackUnderrunKind;
                above->Data = std::make_unique<TPlaybackNodeData>();
                // Steps onto the item, which the insert has pushed down. For an item at 4 the new
                // row takes 4, the item moves to 5, and the loop goes on at 6 instead of meeting
                // the same item again.
                ++i;
            }
            // A reused row may now stand above another item, so it takes over that item's data,
            // and the cached colour and fonts are discarded.
            above->Item = node->Item;
            above->Metadata = node->Metadata;
            TPlaybackNodeData& data = DataOf(above);
            data.Copy = DataOf(node).Copy;
            data.PendingDelete = false;
            data.ColorValid = false;
            data.Fonts = {};
            RepaintRow(above);
        }
    }
    // Goes from the end, so that a removal doesn't shift the rows still to be looked at.
    for (int i = static_cast<int>(root->Children.size()) - 1; i >= 0; --i) {
        TListTreeNode* node = root->Children[i].get();
        if (node->Kind == kPlaybackUnderrunKind && DataOf(node).PendingDelete)
            Model().RemoveNodes(root, i, 1);
    }
}

// With plgoHidePlayedItemsTop just the leading run of played rows is hidden. For played, played,
// playing, played the first two vanish and the last stays; without that option the last is hidden
// as well. Underrun rows carry a copy of their item's state and so follow it, and a row without
// metadata stays visible.
void TPlaybackTreeView::ApplyHidePlayedItems() {
    TListTreeNode* root = Model().Root();
    const bool hide = fOptions.Contains(plgoHidePlayedItems);
    const bool onlyTop = fOptions.Contains(plgoHidePlayedItemsTop);
    bool keepShowing = false;
    for (const auto& child : root->Children) {
        bool visible = true;
        if (hide) {
            visible = keepShowing || !MetadataOf(child.get()) || DataOf(child.get()).Copy.ItemState != pisHistory;
            if (visible && onlyTop) keepShowing = true;
        }
        // Equal values here mean that the row's present state is the opposite of the wanted one;
        // rows that are already right are left alone.
        if (isRowHidden(child->Row, QModelIndex()) == visible)
            setRowHidden(child->Row, QModelIndex(), !visible);
    }
}

void TPlaybackTreeView::ReinitializeRow(TListTreeNode* iNode) {
    fCopies.CopyRow(iNode);
    fLook.InitializeRow(iNode);
    RepaintRow(iNode);
}

// Reports the row as changed through the model, unlike RepaintCell, which merely marks a rectangle
// of the viewport as dirty. The root has no parent and is ignored.
void TPlaybackTreeView::RepaintRow(TListTreeNode* iNode) {
    if (iNode && iNode->Parent) Model().RowsChanged(iNode->Parent, iNode->Row, iNode->Row);
}

void TPlaybackTreeView::RepaintCell(TListTreeNode* iNode, int iColumn) {
    if (!iNode || !iNode->Parent) return;
    viewport()->update(visualRect(Model().IndexOf(iNode, iColumn)));
}

void TPlaybackTreeView::RepaintColumn(int iColumn) {
    const int x = columnViewportPosition(iColumn);
    viewport()->update(QRect(x, 0, columnWidth(iColumn), viewport()->height()));
}

void TPlaybackTreeView::Refresh() {
    RebuildRows();
    ApplyHidePlayedItems();
}

// ---- Painting --------------------------------------------------------------

void TPlaybackTreeView::paintEvent(QPaintEvent* iEvent) {
    // The rows and the base's drop mark, then the overlay over both. A
    // countdown that turns repaints one cell: the row's other cells are
    // left to the delegate's test (PaintCovers).
    fPaintRegion = iEvent->region();
    TPersistentListTreeView::paintEvent(iEvent);
    // The region is valid during the base class's painting and is emptied afterwards, so a later
    // query can't mistake it for a current one.
    fPaintRegion = QRegion();
    if (fCopies.OverlayText().isEmpty()) return;
    QPainter painter(viewport());
    fLook.PaintOverlay(painter, fCopies.OverlayText());
}

void TPlaybackTreeView::scrollContentsBy(int iDx, int iDy) {
    TPersistentListTreeView::scrollContentsBy(iDx, iDy);
    // Qt scrolls by shifting the pixels already drawn, which would carry the overlay along with
    // the rows. A full repaint puts it back in its place.
    if (!fCopies.OverlayText().isEmpty()) viewport()->update();
}

void TPlaybackTreeView::drawBranches(QPainter* iPainter, const QRect& iRect,
                                     const QModelIndex& iIndex) const {
    auto& self = const_cast<TPlaybackTreeView&>(*this);
    // The fill comes before the base class's drawing, since it would otherwise cover the branch
    // lines and arrows.
    if (TListTreeNode* node = self.Model().NodeOf(iIndex))
        iPainter->fillRect(iRect, ToQColor(self.fLook.GetNodeColor(node)));
    TPersistentListTreeView::drawBranches(iPainter, iRect, iIndex);
}

// ---- Selection and positions ---------------------------------------------

TRef<IPlaylistItem> TPlaybackTreeView::GetFocusedPlaylistItem() {
    // Region and underrun rows also carry an item, but one that belongs to another row, so they
    // count as no item here.
    TListTreeNode* node = GetFocusedNode();
    return node && node->Kind == kListNodeKind ? ItemOf(node) : nullptr;
}

// Collects the selected item rows in tree order, whatever order they were selected in, with a
// container ahead of the rows inside it. The result is a new list, empty if nothing is selected.
TRef<IPlaylist> TPlaybackTreeView::GetPlaylistSelection() {
    TRef<IPlaylist> result = GetInstance()->GetFactory()->CreatePlaylist();
    if (!selectionModel()) return result;
    TUpdateBracket update(*result);
    std::function<void(TListTreeNode*)> walk = [&](TListTreeNode* iParent) {
        const QModelIndex parent = Model().IndexOf(iParent);
        for (const auto& child : iParent->Children) {
            if (child->Kind == kListNodeKind && selectionModel()->isRowSelected(child->Row, parent))
                result->AddWithMetadata(child->Item, child->Metadata);
            walk(child.get());
        }
    };
    walk(Model().Root());
    return result;
}

// Finds the list that an item row belongs to: the control for top-level rows, the inner playlist
// below a container, the region's content below a region row. Rows that aren't items have none,
// and an item under another kind of parent is an error.
TRef<IPlaylist> TPlaybackTreeView::GetNodeParentPlaylist(TListTreeNode* iNode) {
    if (!iNode || !iNode->Parent || iNode->Kind != kListNodeKind) return nullptr;
    TListTreeNode* parent = iNode->Parent;
    if (parent == Model().Root()) return fControl;
    if (parent->Kind == kListNodeKind) {
        TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(parent->Item);
        return container ? container->GetPlaylist() : nullptr;
    }
    if (parent->Kind == kPlaybackRegionKind) {
        TRef<IRegionContainerPlaylistItem> regions = Supports<IRegionContainerPlaylistItem>(parent->Item);
        return regions ? regions->GetContent(static_cast<TRegion>(parent->Number)) : nullptr;
    }
    throw Exception(kPlaybackInvalidParent);
}

TRef<IPlaylist> TPlaybackTreeView::GetSelectionParentPlaylist() {
    const std::vector<TListTreeNode*> nodes = SelectedNodes();
    return nodes.empty() ? nullptr : GetNodeParentPlaylist(nodes.front());
}

// Removes the selected entries from one list, the owner of the first selected row that has one;
// selected items from other lists aren't found there and stay. oRemoved is replaced up front, so
// the caller gets an empty list when nothing could be deleted.
void TPlaybackTreeView::DeletePlaylistSelection(TRef<IPlaylist>& oRemoved) {
    oRemoved = GetInstance()->GetFactory()->CreateTemporaryPlaylist();
    const std::vector<TListTreeNode*> nodes = SelectedNodes();
    TRef<IPlaylist> owner;
    for (TListTreeNode* node : nodes)
        if ((owner = GetNodeParentPlaylist(node))) break;
    if (!owner) return;
    // The selection is read whole before the owner's bracket: it was filled
    // from the owner, so reading it under the owner's lock would take the two
    // lists' locks the other way round.
    const TRef<IPlaylist> selection = GetPlaylistSelection();
    std::vector<std::pair<TRef<IPlaylistItem>, TRef<IPlaylistItemMetadata>>> entries;
    for (int i = 0, count = selection->GetCount(); i < count; ++i)
        entries.emplace_back(selection->GetItem(i), selection->GetMetadata(i));
    std::vector<std::pair<TRef<IPlaylistItem>, TRef<IPlaylistItemMetadata>>> removed;
    {
        TUpdateBracket update(*owner);
        for (const auto& [item, metadata] : entries) {
            // The index is looked up again for each entry, because a deletion moves the later ones
            // up: after deleting 2, the former 3 is 2. Entries that aren't found or that Delete
            // declines are left out of the result.
            const int index = owner->IndexOf(item);
            if (index >= 0 && owner->Delete(index)) removed.emplace_back(item, metadata);
        }
    }
    // Filled after the owner's bracket has closed, so the two lists' locks are not held together.
    TUpdateBracket bracket(*oRemoved);
    for (const auto& [item, metadata] : removed)
        oRemoved->AddWithMetadata(item, metadata);
}

namespace {

// Pairs the focused item with the nearest item row in the step's direction under the same parent,
// passing over underrun rows. The result is in list order: with focus on row 5, step -1 and an
// underrun at 4, it holds row 3 and then row 5. Without a neighbour it is empty.
TRef<IPlaylist> Pair(TPlaybackTreeView& iView, TListTreeNode* iFocused, int iStep) {
    TRef<IPlaylist> result = iView.GetInstance()->GetFactory()->CreatePlaylist();
    if (!iFocused || iFocused->Kind != kListNodeKind) return result;
    const auto& siblings = iFocused->Parent->Children;
    for (int row = iFocused->Row + iStep; row >= 0 && row < static_cast<int>(siblings.size()); row += iStep) {
        TListTreeNode* other = siblings[row].get();
        if (other->Kind != kListNodeKind) continue;
        TListTreeNode* first = iStep < 0 ? other : iFocused;
        TListTreeNode* second = iStep < 0 ? iFocused : other;
        TUpdateBracket update(*result);
        result->AddWithMetadata(first->Item, first->Metadata);
        result->AddWithMetadata(second->Item, second->Metadata);
        break;
    }
    return result;
}

} // namespace

TRef<IPlaylist> TPlaybackTreeView::GetThisAndPrevious() {
    return Pair(*this, GetFocusedNode(), -1);
}

TRef<IPlaylist> TPlaybackTreeView::GetThisAndNext() {
    return Pair(*this, GetFocusedNode(), 1);
}

// Compares object identity and looks at top-level rows alone; items inside containers are not
// found.
TListTreeNode* TPlaybackTreeView::FindNodeOfItem(const TRef<IPlaylistItem>& iItem) {
    for (const auto& child : Model().Root()->Children)
        if (child->Kind == kListNodeKind && child->Item.Get() == static_cast<IInterface*>(iItem.Get()))
            return child.get();
    return nullptr;
}

TListTreeNode* TPlaybackTreeView::FindNodeOfItemID(TObjectID iID) {
    if (!fNodeByIDValid) {
        fNodeByID.clear();
        // In reverse, so the first row of an item that stands twice wins.
        const auto& children = Model().Root()->Children;
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if ((*child)->Kind != kListNodeKind) continue;
            if (const TRef<IPlaylistItem> item = ItemOf(child->get()))
                fNodeByID[item->GetObjectID()] = child->get();
        }
        fNodeByIDValid = true;
    }
    const auto found = fNodeByID.find(iID);
    return found == fNodeByID.end() ? nullptr : found->second;
}

// Merges a burst of metadata changes into one pass on the event loop. Calls made while one is
// pending return at once, and their rows are covered by the dirty range.
void TPlaybackTreeView::ScheduleRowPass() {
    if (fRowPassPending) return;
    fRowPassPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            GuardBackgroundGuiCall([this] {
                // Cleared before the work, so a failure in the pass doesn't block later ones.
                fRowPassPending = false;
                // Only rows whose height changed are laid out again; the
                // others are repainted with the view.
                TListTreeNode* root = Model().Root();
                // Rows may have gone since the range was noted, so its end is clamped to the
                // present count. A first row of -1 means that no row was noted.
                const int last = std::min(fDirtyLast, static_cast<int>(root->Children.size()) - 1);
                for (int row = std::max(fDirtyFirst, 0); fDirtyFirst >= 0 && row <= last; ++row) {
                    TListTreeNode* node = root->Children[row].get();
                    // A negative value means there is no laid-out height to compare with, so the
                    // row is passed over.
                    const int laidOut = DataOf(node).LaidOutHeight;
                    if (laidOut >= 0 && fLook.MeasureRow(node) != laidOut) Model().RowsChanged(root, row, row);
                }
                fDirtyFirst = fDirtyLast = -1;
                viewport()->update();
                ApplyHidePlayedItems();
                UnderrunPass();
            });
        },
        Qt::QueuedConnection);
}

void TPlaybackTreeView::ScheduleListPass(TListPass iPass) {
    const bool pending = fListPass != TListPass::lpNone;
    // The strongest request wins, which depends on the enumerators of TListPass being ordered from
    // least to most work. A request for new times followed by one for a rebuild ends in a single
    // rebuild.
    fListPass = std::max(fListPass, iPass);
    if (pending) return;
    QMetaObject::invokeMethod(
        this, [this] { GuardBackgroundGuiCall([this] { RunListPass(); }); }, Qt::QueuedConnection);
}

void TPlaybackTreeView::RunListPass() {
    // Taken and reset in one step before the work, so a change reported during the pass queues a
    // new one.
    const TListPass pass = std::exchange(fListPass, TListPass::lpNone);
    if (pass == TListPass::lpNone) return;
    // New start times need nothing more than fresh copies; rows, visibility and underrun rows are
    // not gone through again.
    if (pass == TListPass::lpTimes) {
        fCopies.RecopyAllRows();
        return;
    }
    if (pass == TListPass::lpRebuild)
        RebuildRows();
    else
        fCopies.RecopyAllRows();
    RepaintColumn(pcTime);
    ApplyHidePlayedItems();
    UnderrunPass();
    TimerTick();
}

// ---- Messages --------------------------------------------------------------

void TPlaybackTreeView::HandleListMessage(const TRef<IBaseMessage>& iMessage) {
    if (!fControl) return;
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgExecute) {
        // A failing command ends there; the queue goes on with the next message.
        if (iMessage->GetDataCount() > 0)
            GuardBackgroundGuiCall([&] { ExecuteCommand(iMessage->GetData(0).AsString()); });
        return;
    }
    // Gives -1 for a value that is missing or not a number. Since -1 has all bits set and would
    // match every flag, callers test for a negative value before masking flags or indexing
    // players.
    const auto dataInt = [&](int iIndex) -> int64_t {
        if (iMessage->GetDataCount() <= iIndex) return -1;
        try {
            return iMessage->GetData(iIndex).AsInteger();
        } catch (const std::exception&) {
            return -1;
        }
    };
    if (type == kMsgPlaylistChange) {
        // Backtiming is compared for equality, so it must be the sole flag to get the cheap pass.
        // Combined with others it leads to a copy or a rebuild, and a message without flags leads
        // to a copy.
        const int64_t flags = dataInt(0);
        // New start times only, other changes of rows, or rows added, moved or removed.
        ScheduleListPass(flags == static_cast<int64_t>(cdPLBacktiming)   ? TListPass::lpTimes
                         : flags >= 0 && (flags & cdBLContent) != 0 ? TListPass::lpRebuild
                                                                    : TListPass::lpCopy);
    } else if (type == kMsgPlayerControlChange) {
        const int64_t player = dataInt(2);
        TRef<IPlaylistItem> current;
        if (player >= 0 && player < static_cast<int64_t>(fObservedPlayers.size()))
            current = fObservedPlayers[player]->GetItem();
        CopyPlayers();
        for (const auto& child : Model().Root()->Children) {
            if (child->Kind != kListNodeKind) continue;
            TPlaybackNodeData& data = DataOf(child.get());
            // Matches the row that is noted for this player as well as the row of the item the
            // player holds now, so both are refreshed when the two differ.
            if (data.PlayerIndex == player ||
                (current && child->Item.Get() == static_cast<IInterface*>(current.Get())))
                ReinitializeRow(child.get());
        }
        // A start, stop, pause or end: the moving cells and the overlay
        // follow at once, and the pass runs on while something plays.
        TimerTick();
    } else if (type == kMsgPlayerControlStart) {
        // Scrolls to the started item if it has a top-level row. The player is recognised by
        // comparing its object ID with the message's sender.
        if (fOptions.Contains(plgoScrollIntoView)) {
            for (const auto& player : fObservedPlayers) {
                if (player->GetObjectID() != iMessage->GetSender()) continue;
                if (TListTreeNode* node = FindNodeOfItem(player->GetItem()))
                    scrollTo(Model().IndexOf(node), QAbstractItemView::PositionAtCenter);
            }
            TimerTick();
        }
    } else if (type == kMsgPlaylistListItemChange) {
        const int64_t id = dataInt(0);
        const int64_t flags = dataInt(1);
        TListTreeNode* node = FindNodeOfItemID(id);
        // Items without a top-level row, such as those inside a container, are not in the map and
        // end here.
        if (!node) return;
        // A playing item's cue points and end move its countdown and bar.
        CopyPlayers();
        // A change the row's look depends on initialises it again.
        if (!fCopies.RecopyRow(node) && flags >= 0 && (flags & (cdPIComment | cdPIColor | cdPIMetadata | cdPIIcon)) != 0)
            fLook.InitializeRow(node);
        RepaintRow(node);
        // A changed container may hold other contents, so the rows below it are synced again
        // through a full rebuild.
        const TRef<IPlaylistItem> item = ItemOf(node);
        if (Supports<IContainerPlaylistItem>(item) || Supports<IRegionContainerPlaylistItem>(item))
            RebuildRows();
    } else if (type == kMsgPlaylistMetadataChange) {
        // The row's data is renewed at once, while measuring and layout wait for the queued pass.
        // Changes to rows 12 and 4 widen the range to 4 through 12, and the rows in between are
        // measured too.
        if (TListTreeNode* node = FindNodeOfItemID(dataInt(0))) {
            fCopies.CopyRow(node);
            fLook.InitializeRow(node);
            fDirtyFirst = fDirtyFirst < 0 ? node->Row : std::min(fDirtyFirst, node->Row);
            fDirtyLast = std::max(fDirtyLast, node->Row);
        }
        ScheduleRowPass();
    }
}

} // namespace korvandi
