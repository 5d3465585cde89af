// What the presenter does with the on-air playlist view: keys, clicks, the
// context menu, the clipboard and drag and drop.

#include <QAction>
#include <QActionGroup>
#include <QDrag>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <fmt/printf.h>

#include <algorithm>

#include "audio/tools/mixdown.h"
#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/base/xml_document.h"
#include "core/contracts/database_contracts.h"
#include "core/object/factory.h"
#include "core/object/module.h"
#include "gui/clipboard.h"
#include "gui/gui_exceptions.h"
#include "gui/item_dialogs.h"
#include "gui/modal_prompts.h"
#include "gui/persistent_list_tree_view.h"
#include "gui/playlist_dialogs.h"
#include "playlist/item_helpers.h"
#include "playlist/items/playlist_item.h"
#include "playlist/playlist.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/gui/playback_view_parts.h"
#include "playout/playback_command_parser.h"

namespace korvandi {

// ---- Edit commands ---------------------------------------------------------------

void TPlaybackTreeView::UpdateEditCommands() {
    const bool focused = GetFocusedPlaylistItem() != nullptr;
    CopyAction()->setEnabled(focused);
    CutAction()->setEnabled(focused);
    PasteAction()->setEnabled(ClipboardHasFormat(GetClipboardFormatID(kPlaylistClipboardFormat)) ||
                             ClipboardHasFiles());
    DeleteAction()->setVisible(focused);
    DeleteAction()->setEnabled(true);
}

// ---- Keys and clicks ------------------------------------------------------------

void TPlaybackTreeView::keyPressEvent(QKeyEvent* iEvent) {
    // The flag is set after the control call returns, so a call that throws leaves it false and,
    // if the guard absorbs the exception, the key still goes on to the base view.
    bool handled = false;
    GuardGuiCall([&] {
        if (!fControl) return;
        if (iEvent->key() == Qt::Key_Space && fOptions.Contains(plgoSpacebarAutomationNext)) {
            fControl->AutomationNext();
            handled = true;
        } else if (iEvent->key() == Qt::Key_Escape) {
            // Stop wins when both Escape options are set; break is tried only without it. With
            // neither, Escape reaches the base view as an ordinary key.
            if (fOptions.Contains(plgoEscapeAutomationStop)) {
                fControl->AutomationStop();
                handled = true;
            } else if (fOptions.Contains(plgoEscapeAutomationBreak)) {
                fControl->AutomationBreak();
                handled = true;
            }
        }
    });
    if (handled)
        iEvent->accept();
    else
        TPersistentListTreeView::keyPressEvent(iEvent);
}

void TPlaybackTreeView::mousePressEvent(QMouseEvent* iEvent) {
    // Stored before the base handler runs, because ColumnClick gets no event and reads the
    // position from here. The point is in viewport coordinates, which indexAt expects.
    fClickPoint = iEvent->position().toPoint();
    TPersistentListTreeView::mousePressEvent(iEvent);
}

void TPlaybackTreeView::mouseDoubleClickEvent(QMouseEvent* iEvent) {
    fClickPoint = iEvent->position().toPoint();
    TPersistentListTreeView::mouseDoubleClickEvent(iEvent);
    // The dialog opens after the base handler, so it works on the item that has the focus once the
    // double click has been dealt with.
    if (GetInstance()->GetFeatures().Contains(kfProperties))
        GuardGuiCall([this] { ShowFocusedItemProperties(); });
}

// ---- The item dialogs ---------------------------------------------------------------

namespace {

// Whether the item's player plays it now.
bool ItemOnAir(IPlaybackControl& iControl, const TRef<IPlaylistItem>& iItem) {
    // A negative index means that no player holds the item, and it must be ruled out before
    // GetPlayer is called. Any state other than psPlaying, such as fading or paused, counts as not
    // on air.
    const int player = iControl.GetPlayerOfItem(iItem);
    return player >= 0 && iControl.GetPlayer(player)->GetState() == psPlaying;
}

} // namespace

void TPlaybackTreeView::ShowFocusedItemProperties() {
    const TRef<IPlaylistItem> item = GetFocusedPlaylistItem();
    if (!item || !fControl) return;
    ShowItemProperties(this, GetInstance(), item, fControl->GetMetadataOfItem(item));
}

void TPlaybackTreeView::ExtraPFL(TOptionSwitch iSwitch) {
    const TRef<IPlaylistItem> item = GetFocusedPlaylistItem();
    if (!item || !fControl) return;
    // Closing needs neither the on-air state nor the metadata, so it is done before either is read
    // from the control.
    if (iSwitch == TOptionSwitch::osOff) {
        CloseItemProperties(item);
        return;
    }
    const bool onAir = ItemOnAir(*fControl, item);
    const TRef<IPlaylistItemMetadata> metadata = fControl->GetMetadataOfItem(item);
    if (iSwitch == TOptionSwitch::osOn)
        ShowItemPropertiesEx(this, GetInstance(), item, onAir, metadata);
    else
        ToggleItemPropertiesPFL(this, GetInstance(), item, onAir, metadata);
}

void TPlaybackTreeView::PreListenSelection() {
    const TRef<IPlaylist> selection = GetPlaylistSelection();
    // A single item opens with its own metadata and on-air state rather than being wrapped in a
    // container.
    if (selection->GetCount() == 1) {
        const TRef<IPlaylistItem> item = selection->GetItem(0);
        ShowItemPropertiesEx(this, GetInstance(), item, ItemOnAir(*fControl, item), fControl->GetMetadataOfItem(item));
        return;
    }
    if (selection->GetCount() == 0) return;
    // Several items are heard one after the other, as one container.
    const TRef<IContainerPlaylistItem> container = GetInstance()->GetFactory()->CreateContainerPlaylistItem();
    container->SetTitle(_("Selection PFL"));
    container->SetFadeDuration(GetInstance()->GetDefaultFadeDuration());
    container->SetInnerFadeDuration(GetInstance()->GetDefaultFadeDuration());
    container->GetPlaylist()->Copy(selection, true);
    // The container was made just above and belongs to no player, hence the fixed false for on air
    // and the null metadata.
    ShowItemPropertiesEx(this, GetInstance(), container, false, nullptr);
}

void TPlaybackTreeView::MassEditSelection() {
    const TRef<IPlaylist> selection = GetPlaylistSelection();
    if (selection->GetCount() > 0) ExecuteMassEdit(this, selection, GetInstance());
}

// Tests the last click point against two areas in turn: the row's icon, then the link column. The
// icon test applies to nested rows too and ends the method, so one click never toggles both the
// pre-listening and the link.
void TPlaybackTreeView::ColumnClick() {
    const QModelIndex index = indexAt(fClickPoint);
    TListTreeNode* node = Model().NodeOf(index);
    if (!node || node->Kind != kListNodeKind) return;
    const TRef<IPlaylistItem> item = playback_view::ItemOf(node);
    if (!item) return;
    // A click on the row's icon pre-listens the item, or ends its pre-listening.
    if (fControl && GetInstance()->GetFeatures().Contains(kfExtraPFL) && fOptions.Contains(plgoIcons) &&
        fOptions.Contains(plgoIconClickPFL) &&
        DataOf(node).IconRect.contains(fClickPoint.x(), fClickPoint.y() - visualRect(index).top())) {
        // IconRect counts y from the top of its row but x from the viewport's edge. A click at y
        // 131 on a row whose top is 120 is therefore tested at y 11.
        ToggleItemPropertiesPFL(this, GetInstance(), item, ItemOnAir(*fControl, item), fControl->GetMetadataOfItem(item));
        return;
    }
    // From here on only top-level rows count: items inside a container have no link to toggle
    // here.
    if (node->Parent != Model().Root()) return;
    // The column's range includes its left edge and excludes its right one: with left 200 and
    // width 24, x from 200 to 223 hits and 224 misses.
    const int left = columnViewportPosition(pcLink);
    if (isColumnHidden(pcLink) || fClickPoint.x() < left || fClickPoint.x() >= left + columnWidth(pcLink))
        return;
    // The options are changed in a local variable, so the toggle takes effect through the
    // SetOptions call at the end.
    TPlaylistItemOptions options = item->GetOptions();
    if (options.Contains(pioLinked))
        options.Exclude(pioLinked);
    else
        options.Include(pioLinked);
    item->SetOptions(options);
}

// ---- Operations on the selection --------------------------------------------------

std::vector<TListTreeNode*> TPlaybackTreeView::SelectedNodes() {
    // Collects in display order, parents before their children, and looks into children whether or
    // not the parent is selected. The pointers belong to the model's tree and must not be kept
    // after rows are removed.
    std::vector<TListTreeNode*> nodes;
    if (!selectionModel()) return nodes;
    // A std::function rather than auto, because the lambda calls itself by name.
    std::function<void(TListTreeNode*)> walk = [&](TListTreeNode* iParent) {
        const QModelIndex parent = Model().IndexOf(iParent);
        for (const auto& child : iParent->Children) {
            if (selectionModel()->isRowSelected(child->Row, parent)) nodes.push_back(child.get());
            walk(child.get());
        }
    };
    walk(Model().Root());
    return nodes;
}

std::vector<TRef<IPlaylistItem>> TPlaybackTreeView::SelectedItems() {
    // The rows' own items, without a list of copies whose lock the playlist
    // brackets that follow would nest.
    std::vector<TRef<IPlaylistItem>> items;
    // Region and underrun rows can be selected as well; they are dropped here, as are nodes whose
    // item is not a playlist item.
    for (TListTreeNode* node : SelectedNodes())
        if (node->Kind == kListNodeKind)
            if (TRef<IPlaylistItem> item = Supports<IPlaylistItem>(node->Item)) items.push_back(item);
    return items;
}

void TPlaybackTreeView::MarkSelectionAsPlayed() {
    // The selection is gathered before the first move, since moving items may change the rows and
    // with them the selection. The references keep the items alive during the loop.
    const std::vector<TRef<IPlaylistItem>> selection = SelectedItems();
    TUpdateBracket update(*fControl);
    for (const TRef<IPlaylistItem>& item : selection)
        fControl->MoveToHistory(item);
}

void TPlaybackTreeView::RecycleSelection() {
    const std::vector<TRef<IPlaylistItem>> selection = SelectedItems();
    // The bracket lasts until the method returns, so it spans the whole loop.
    TUpdateBracket update(*fControl);
    for (const TRef<IPlaylistItem>& item : selection)
        fControl->RecycleFromHistory(item);
}

void TPlaybackTreeView::RecycleAll() {
    TUpdateBracket update(*fControl);
    // Goes through the playlist by index, whatever is selected, and asks the count again on each
    // pass.
    for (int i = 0; i < fControl->GetCount(); ++i)
        fControl->RecycleFromHistory(fControl->GetItem(i));
}

void TPlaybackTreeView::SkipToSelection() {
    const TRef<IPlaylist> selection = GetPlaylistSelection();
    // Of several selected items the first is the target; an empty selection does nothing.
    if (selection->GetCount() > 0) fControl->SkipTo(selection->GetItem(0));
}

// ---- IDragDataProvider ---------------------------------------------------------

bool TPlaybackTreeView::SupportsDragData(const TGUID& iGUID) {
    return iGUID == IPlaylist::IID;
}

TRef<IInterface> TPlaybackTreeView::GetDragData(const TGUID& iGUID) {
    // Accepts the same single type as SupportsDragData. The two tests must stay in step, or a drag
    // would offer data that this method refuses.
    if (iGUID != IPlaylist::IID) throw Exception(kPlaybackInvalidDataType);
    return GetPlaylistSelection();
}

} // namespace korvandi
