#pragma once

// The on-air playlist view: one row per item of a playback control, in
// playlist order, with the item's start time, its player and player state,
// title and artist, duration or remaining time, ramp times, end type and link
// state, and a progress bar inside the row of every item that is on air or
// pre-listened. Containers open into their inner playlists (region
// containers into one row per region), the gap before an item that waits for
// its fixed time gets a row of its own, and played rows at the top disappear.
//
// The rows are the nodes of the list tree model, kept equal to the playlist
// by SyncTreeChildren; every node carries a TPlaybackNodeData with a copy of
// what the row shows (TPlaybackRowCopy) and the row's cached state, colour,
// fonts and icon. The copy is taken when the engine reports a change of the
// row (the change messages name the item, or the whole list changed), under
// the engine's own locks; the delegate (playback_item_delegate.h) paints
// only from the copies and takes no engine lock. A 50 ms pass, running only
// while a player plays, fades or pre-listens, copies the players' state and
// positions, repaints the cells of rows whose player moves on and builds the
// countdown overlay drawn over the whole view.

#include <QByteArray>
#include <QImage>
#include <QKeySequence>
#include <QRegion>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/enum_set.h"
#include "core/base/enums_item.h"
#include "core/base/enums_player.h"
#include "core/base/item_time.h"
#include "core/base/main_thread.h"
#include "core/config/configuration.h"
#include "gui/gui_options.h"
#include "gui/persistent_list_tree_view.h"
#include "gui/progress_bar.h"
#include "gui/seen_watch.h"
#include "gui/tree_view_accessible.h"
#include "playout/gui/playback_styles.h"
#include "playout/gui/playback_view_commands.h"
#include "playout/gui/playback_view_copies.h"
#include "playout/gui/playback_view_drag_drop.h"
#include "playout/gui/playback_view_look.h"
#include "playout/playback_command_parser.h"
#include "playout/playback_control.h"

namespace korvandi {

class TVCLMessageQueue;
class IAudioSource;
enum class TViewCommandKind : uint8_t;

// Row kinds beside the item rows (kListNodeKind).
inline constexpr uint32_t kPlaybackUnderrunKind = 2;
inline constexpr uint32_t kPlaybackRegionKind = 3;

inline constexpr const char* kPlaybackInvalidParent = "Invalid parent.";
inline constexpr const char* kPlaybackNodeWithoutMetadata = "Playlist row without metadata.";
inline constexpr const char* kPlaybackBadRegionCount = "Invalid number of regions: %d";
// Drag data asked for as another interface than a playlist.
inline constexpr const char* kPlaybackInvalidDataType = "Invalid data type";
// A skin key whose value the view cannot use; the key and the value.
inline constexpr const char* kPlaybackBadSkinValue = "Skin: invalid value of %s: \"%s\"";

// The view's columns, in their creation order.
enum TPlaybackColumn : int { pcTime, pcTitle, pcDuration, pcRamp, pcEnd, pcLink, pcCount };

inline constexpr TPlaylistGUIOptions kDefaultPlaylistGUIOptions{
    plgoColumnHeaders,  plgoExtended,        plgoBacktiming,         plgoShowPosition,   plgoRampOverlay,
    plgoCommentButtons, plgoHidePlayedItems, plgoHidePlayedItemsTop, plgoIcons,          plgoIconClickPFL,
    plgoPlayerColors,   plgoPlayerName,      plgoTruncateTime,       plgoScrollIntoView, plgoBreakDuration,
    plgoUnderruns,      plgoExpandContainers};
inline constexpr TProgressBarOptions kDefaultPlaylistProgressBarOptions{pboEnabled, pboRamp, pboSplit};
// How often the moving cells (progress bar, countdowns, overlay) are looked at
// while a player moves and the view is seen: on the beat of the other moving
// displays, so that they share the GUI thread's wake-ups.
inline constexpr uint64_t kMovingCellsMs = 100;

// What a row shows of its item and metadata, copied when the engine reports
// a change of the row. Painting and measuring read only this.
struct TPlaybackRowCopy {
    // Of the item.
    std::string Title;
    std::string Artists;
    std::string Comment;
    std::string EndType;
    TPlaylistItemCategory Category = picOther;
    TPlaylistItemType ItemType = pitUnknown;
    TTiming Timing = timNormal;
    bool Colored = false;
    TColor Color = 0;
    bool Linked = false;
    TTimeValue DisplayDuration = 0;
    // Its cue points, display end and whether it is cueable (no source position).
    TRampTimeSource Ramps;
    // The own icon: file name, the hash of the inline data and the data (decoded).
    std::string IconFilename;
    std::string IconDataHash;
    QByteArray IconData;
    // Of the metadata.
    TPlaylistItemState ItemState = pisNormal;
    TPlaylistItemStatusFlags Flags;
    TDateTime Start = -1;
    TDateTime SinceLastBreak = 0;
    TTimeValue Underrun = 0;
    // The active metadata holds a source control (the item is prebuffered).
    bool Prebuffered = false;
};

// The row record of every node.
struct TPlaybackNodeData final : TListTreeNodeData {
    TPlaybackRowCopy Copy;
    bool PendingDelete = false;
    // Of a top-level item row, copied with the row: its player state or
    // psHistory, psError, psOverflow, psEmpty.
    TPlayerState State = psEmpty;
    // The item stands at an odd index of the playback control (with the state).
    bool Odd = false;
    int PlayerIndex = -1;
    int IconSize = 0;
    QRect IconRect;
    // Where the progress bar was painted last (x in the viewport, y from the row's top); empty when none.
    QRect ProgressRect;
    // What the moving cells showed when last painted: the view's pass paints
    // them again only when they would look different.
    std::vector<TProgressBarFill> ProgressFills;
    QString DurationShown;
    QString RampShown;
    // The countdown the 50 ms pass last formatted from its player's copy:
    // the cell is looked at again only when it turns.
    std::string CountdownSeen;
    TColor Color = 0;
    bool ColorValid = false;
    std::array<std::optional<TPlaybackFont>, EnumCount<TPlaylistFontCategory>> Fonts;
    bool IconValid = false;
    int IconCachedSize = 0;
    QImage OwnIcon;
    // What the own icon was made from.
    std::string IconFilename;
    std::string IconDataHash;
    // The comment button: shown on rows whose item has a comment; checked shows the comment.
    bool HasCommentButton = false;
    bool CommentChecked = false;
    // An item row's accessible object, once a screen reader asked for it.
    TAccessibleRowSlot Accessible;
    // The row's measured height; -1 until measured after a re-initialisation.
    int Height = -1;
    // The height the view last laid the row out with (-1: none yet).
    int LaidOutHeight = -1;
};

// What the view copies of one player, under the playback control's bracket.
struct TPlaybackPlayerCopy {
    TPlayerState State = psEmpty;
    bool IsNext = false;
    bool PFL = false;
    bool HookMode = false;
    std::string Caption;
    TColor Color = 0;
    TRef<IPlaylistItem> Item;
    TRef<IAudioSource> Source;
    TRef<IAudioSource> PFLSource;
    TTimeValue EOFWarning = 0;
    // The source is cueable, and where it stands.
    bool SourceCueable = false;
    TTimeValue Position = 0;
    // Of the item: cueable, its display end and its ramp markers.
    bool ItemCueable = false;
    TTimeValue DisplayEnd = 0;
    TCuePositionArray CuePositions{};
    // The progress bar of the source that plays (or pre-listens) the item.
    std::optional<TProgressBarTimes> Bar;
};

// A view of a persistent list: the base's drag and drop carries the drags
// inside the view, from the program's other windows and from other programs
// to the hooks below, and its Copy, Cut and Paste commands run the view's own.
class TPlaybackTreeView : public TPersistentListTreeView {
    Q_OBJECT
public:
    using TGUIOptionsChangeEvent = std::function<void(TPlaybackTreeView&)>;
    using TMixEditorRequestEvent = TPlaybackViewCommands::TMixEditorRequestEvent;

    TPlaybackTreeView(QWidget* iOwner, const TRef<IPlaybackControl>& iControl, TRef<IInstanceData> iInstance);
    ~TPlaybackTreeView() override;

    TRef<IPlaybackControl> GetPlaybackControl() const { return fControl; }

    TPlaylistGUIOptions GUIOptions() const { return fOptions; }
    void SetGUIOptions(TPlaylistGUIOptions iOptions);
    TProgressBarOptions ProgressBarOptions() const { return fProgressBarOptions; }
    // Changes the progress bar options and applies the display options again.
    void SetProgressBarOptions(TProgressBarOptions iOptions);
    void ApplyGUIOptions();

    TRef<IPlaylistItem> GetFocusedPlaylistItem();
    // The selected item rows' items with their metadata, in tree order.
    TRef<IPlaylist> GetPlaylistSelection();
    TRef<IPlaylist> GetSelectionParentPlaylist();
    // None for no row, the root or a row that is no item row; raises
    // kPlaybackInvalidParent under a parent that is neither an item nor a region row.
    TRef<IPlaylist> GetNodeParentPlaylist(TListTreeNode* iNode);
    // Deletes the selected items from the playlist that holds the first of
    // them, inside its bracket; what went is in oRemoved (a temporary playlist).
    void DeletePlaylistSelection(TRef<IPlaylist>& oRemoved);
    TRef<IPlaylist> GetThisAndPrevious();
    TRef<IPlaylist> GetThisAndNext();
    TListTreeNode* FindNodeOfItem(const TRef<IPlaylistItem>& iItem);
    TListTreeNode* FindNodeOfItemID(TObjectID iID);
    // Rebuilds the rows and hides the played ones again.
    void Refresh();

    void SetOnGUIOptionsChange(TGUIOptionsChangeEvent iEvent) { fOnGUIOptionsChange = std::move(iEvent); }
    void SetOnMixEditorRequest(TMixEditorRequestEvent iEvent) { fCommands.SetOnMixEditorRequest(std::move(iEvent)); }

    // ---- The item dialogs (gui/item_dialogs.h) ----

    // The item properties dialog of the focused item and its metadata.
    void ShowFocusedItemProperties();
    // Pre-listens in the item properties dialog: one selected item as it is
    // (its end when it is on air), several as one container "Selection PFL".
    void PreListenSelection();
    // The EXTRAPFL commands on the focused item: open (ON), close (OFF) or toggle.
    void ExtraPFL(TOptionSwitch iSwitch);
    // The mass edit dialog over the selected items.
    void MassEditSelection();

    // ---- Input: keys, mouse, clipboard, drag and drop ----

    // Where items dropped at a row (null: the empty space) with a drop mode
    // go: a playlist and the index before which they are inserted. False
    // where nothing can be dropped.
    bool GetDropTarget(TListTreeNode* iNode, TDropMode iMode, TRef<IPlaylist>& oPlaylist, int& oIndex) {
        return fDragDrop.GetDropTarget(iNode, iMode, oPlaylist, oIndex);
    }
    // GetDropTarget for the base's drops and inserts.
    bool GetDropPosition(TListTreeNode* iNode, TDropMode iMode, int& oIndex, TRef<IBaseList>& oList) override {
        return fDragDrop.GetDropPosition(iNode, iMode, oIndex, oList);
    }
    // The selected items moved to iIndex of iTarget inside its bracket. When
    // the insertion fails the items go back where they stood and the
    // failure passes on.
    void MoveSelection(const TRef<IPlaylist>& iTarget, int iIndex) { fDragDrop.MoveSelection(iTarget, iIndex); }
    // A copy of the list inserted at iIndex of iTarget with its metadata;
    // with iAsContainer one container item holding the copy instead.
    void InsertDroppedList(const TRef<IPlaylist>& iTarget, int iIndex, const TRef<IPlaylist>& iList,
                           bool iAsContainer) {
        fDragDrop.InsertDroppedList(iTarget, iIndex, iList, iAsContainer);
    }
    // The selected items on the clipboard; Cut removes them from their
    // playlist. Both raise kCannotOpenClipboard when the clipboard cannot be
    // opened, and Cut then keeps the items.
    void CopyToClipboard() { fDragDrop.CopyToClipboard(); }
    void CutToClipboard() { fDragDrop.CutToClipboard(); }
    // Inserts the clipboard's playlist (or its files) before the focused row,
    // or at the end without one. Raises kCannotOpenClipboard when the
    // clipboard cannot be opened.
    void PasteFromClipboard() { fDragDrop.PasteFromClipboard(); }
    // The base's commands (CopyAction, CutAction, PasteAction) run the three above.
    void CopySelection() override { CopyToClipboard(); }
    void CutSelection() override { CutToClipboard(); }
    void PasteClipboard() override { PasteFromClipboard(); }
    // Inside the playback control's bracket: MoveToHistory or
    // RecycleFromHistory for every selected item.
    void MarkSelectionAsPlayed();
    void RecycleSelection();
    void RecycleAll();
    // SkipTo with the first selected item.
    void SkipToSelection();
    // The click on a cell of the row under the last mouse-down: the Link
    // cell of a top-level row flips the item's link.
    void ColumnClick();

    // IDragDataProvider: the selected items as a playlist.
    bool SupportsDragData(const TGUID& iGUID) override;
    TRef<IInterface> GetDragData(const TGUID& iGUID) override;
    int GetDragSourceLevel(const TRef<IInterface>& iObject) override {
        return fDragDrop.GetDragSourceLevel(iObject);
    }

    // ---- Commands of the remote controller ----

    // Carries out one command text addressed to this view's playlist; false
    // when the text is none of the view's commands or its condition fails.
    bool ExecuteCommand(const std::string& iCommand) { return fCommands.Execute(iCommand); }

    // Reads the skin keys of the sections (the common one first), appends the
    // style rules and re-initialises all rows. A value the view cannot use
    // goes to the system log with its key; the rest loads.
    void LoadAppearance(const std::vector<std::string>& iSections);

    // How the rows look: the skin, and the state, colour, fonts, texts and
    // heights read from the rows' copies.
    TPlaybackViewLook& Look() { return fLook; }
    const TPlaybackViewLook& Look() const { return fLook; }

    // The 50 ms pass: copies the players, repaints the moving cells and
    // builds the overlay text. Its timer runs only while a player plays,
    // fades or pre-listens; otherwise the view changes on change messages.
    void TimerTick() { fCopies.TimerTick(); }
    // What the timer runs: only the positions of the sources are read again
    // (no bracket, no player looked up), then the moving cells and overlay.
    void PositionTick() { fCopies.PositionTick(); }
    bool IsPolling() const { return fCopies.IsPolling(); }
    // The part of the pass that holds the playback control's bracket: the
    // players' state, items, sources and positions copied for painting.
    void CopyPlayers() { fCopies.CopyPlayers(); }
    const QString& OverlayText() const { return fCopies.OverlayText(); }
    const TPlaybackPlayerCopy* PlayerCopy(int iIndex) const { return fCopies.PlayerCopy(iIndex); }

    // A row's record, made on first use.
    static TPlaybackNodeData& DataOf(TListTreeNode* iNode) {
        if (!iNode->Data) iNode->Data = std::make_unique<TPlaybackNodeData>();
        return static_cast<TPlaybackNodeData&>(*iNode->Data);
    }
    // The rows, from the playback control again, with the played ones hidden again.
    void RebuildRows();
    void ApplyHidePlayedItems();
    // A row copied and initialised again, and repainted.
    void ReinitializeRow(TListTreeNode* iNode);
    void RepaintRow(TListTreeNode* iNode);
    void RepaintCell(TListTreeNode* iNode, int iColumn);
    void RepaintColumn(int iColumn);
    // Whether the paint under way covers iRect of the viewport: a cell
    // outside it is not drawn. Any rect outside a paint event.
    bool PaintCovers(const QRect& iRect) const { return fPaintRegion.isEmpty() || fPaintRegion.intersects(iRect); }
    // The selected rows in tree order.
    std::vector<TListTreeNode*> SelectedNodes();

    // List tree hooks.
    QString GetNodeText(TListTreeNode* iNode, int iColumn) override { return fLook.NodeText(iNode, iColumn); }
    void BeginTreeUpdate() override;
    void EndTreeUpdate() override;
    void SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                     const TRef<IInterface>& iMetadata) override;
    TRef<IBaseList> GetNodeList(TListTreeNode* iNode) override;

signals:
    // The selection, the focused row or the rows changed.
    void EditStateChanged();

protected:
    void HandleListMessage(const TRef<IBaseMessage>& iMessage) override;
    void RebuildNodes() override;
    void paintEvent(QPaintEvent* iEvent) override;
    void scrollContentsBy(int iDx, int iDy) override;
    void drawBranches(QPainter* iPainter, const QRect& iRect, const QModelIndex& iIndex) const override;
    void keyPressEvent(QKeyEvent* iEvent) override;
    void mousePressEvent(QMouseEvent* iEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* iEvent) override;
    // Drags start on item rows only, and move.
    void startDrag(Qt::DropActions) override { fDragDrop.StartDrag(); }
    // The drop hooks of the base: a move inside the view, a playlist another
    // window offers (InsertDroppedList, Shift: as one container), and from
    // other programs the program's playlist format or files; a window of the
    // program that offers no playlist is refused.
    void MoveSelection(const TRef<IBaseList>& iTarget, int iIndex) override {
        fDragDrop.MoveSelection(iTarget, iIndex);
    }
    void DropData(const TRef<IPersistentList>& iTargetList, int iIndex, Qt::KeyboardModifiers iShift,
                  const TRef<IPersistentList>& iData) override {
        fDragDrop.DropData(iTargetList, iIndex, iShift, iData);
    }
    bool DragOverForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode) override {
        return fDragDrop.DragOverForeign(iData, iNode, iMode);
    }
    void DropForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode,
                     Qt::KeyboardModifiers iShift) override {
        fDragDrop.DropForeign(iData, iNode, iMode, iShift);
    }
    void UpdatePopupMenu() override {
        TPersistentListTreeView::UpdatePopupMenu();
        fCommands.Update();
    }
    void UpdateEditCommands() override;

private:
    std::vector<TRef<IPlaylistItem>> SelectedItems();
    void ContainerPass(TListTreeNode* iParent);
    void UnderrunPass();
    void ReadOptions();

    TRef<IPlaybackControl> fControl;
    TRef<IStrings> fRegionNames;
    std::unique_ptr<TVCLMessageQueue> fPlayerQueue;
    std::vector<TRef<IPlaylistPlayerControl>> fObservedPlayers;
    TRef<IObservable> fObservedRemote;
    TPlaylistGUIOptions fOptions;
    TProgressBarOptions fProgressBarOptions = kDefaultPlaylistProgressBarOptions;
    // What the paint under way draws; empty between paints.
    QRegion fPaintRegion;

    // The copies of the rows and the players, and the 50 ms pass.
    TPlaybackViewCopies fCopies{*this, fControl};
    // The skin and how the rows look.
    TPlaybackViewLook fLook{*this, fCopies, fRegionNames};
    // The top-level item rows by their item's object id, made again after
    // the rows change.
    std::unordered_map<TObjectID, TListTreeNode*> fNodeByID;
    bool fNodeByIDValid = false;
    // Hiding played rows and the underrun rows wait for the end of a burst
    // of item messages and then run once.
    bool fRowPassPending = false;
    // Top-level rows re-initialised by item messages, repainted (and
    // measured) together by the row pass.
    int fDirtyFirst = -1;
    int fDirtyLast = -1;
    void ScheduleRowPass();
    // What the list's change messages ask of the rows, most first: made again
    // from the list, copied again whole, or their start times copied. The
    // pass runs once after the messages queued with the first of a burst, so
    // a view that fell behind a list that kept changing (a million rows
    // rebuilt at each item's end) catches up in one pass, not one per change.
    enum class TListPass { lpNone, lpTimes, lpCopy, lpRebuild };
    TListPass fListPass = TListPass::lpNone;
    void ScheduleListPass(TListPass iPass);
    void RunListPass();
    int fTreeUpdateLevel = 0;

    TGUIOptionsChangeEvent fOnGUIOptionsChange;

    // The point of the last mouse-down (viewport pixels).
    QPoint fClickPoint;
    // The context menu, the shortcuts and the text commands.
    TPlaybackViewCommands fCommands{*this};
    // The clipboard and drag and drop.
    TPlaybackViewDragDrop fDragDrop{*this, fControl, fRegionNames};
    // Last: it goes first, before what it calls.
    std::unique_ptr<TSeenWatch> fSeenWatch;
};

QFont ToQFont(const TPlaybackFont& iFont);

// Gives the item the timing. An item that becomes hard or soft without a
// fixed time yet (00:00:00, which would be today's midnight, long passed)
// first gets its calculated start as its fixed time (iMetadata: its metadata
// in the playback control), so nothing moves until the user picks a time.
void SetItemTiming(IPlaylistItem& iItem, IPlaylistItemMetadata* iMetadata, TTiming iTiming);

} // namespace korvandi
