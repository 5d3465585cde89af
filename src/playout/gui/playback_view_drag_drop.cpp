// The on-air playlist view's clipboard and drag and drop
// (playback_view_drag_drop.h).

#include "playout/gui/playback_view_drag_drop.h"

#include <QDrag>
#include <QMimeData>

#include <fmt/printf.h>

#include <algorithm>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/base/xml_document.h"
#include "core/object/factory.h"
#include "gui/clipboard.h"
#include "gui/gui_exceptions.h"
#include "gui/persistent_list_tree_view.h"
#include "gui/playlist_dialogs.h"
#include "playlist/item_helpers.h"
#include "playlist/items/playlist_item.h"
#include "playlist/playlist.h"
#include "playout/gui/playback_tree_view.h"

namespace korvandi {

namespace {

// One object can be reached through different interface pointers with different addresses, so both
// are cast to the start of the complete object before they are compared. Null matches nothing, not
// even another null.
bool SameObject(IInterface* iA, IInterface* iB) {
    if (!iA || !iB) return false;
    return dynamic_cast<void*>(iA) == dynamic_cast<void*>(iB);
}

// Whether iTarget is the inner playlist of the item or of a container
// anywhere inside it: the playlist would go with the item when it moves.
bool HoldsPlaylist(const TRef<IPlaylistItem>& iItem, IPlaylist* iTarget, int iRegionCount) {
    // An item with no inner playlist leaves this empty, so the loop below does nothing and the
    // answer is false. That is what ends the recursion.
    std::vector<TRef<IPlaylist>> inner;
    if (TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(iItem)) {
        if (TRef<IPlaylist> list = container->GetPlaylist()) inner.push_back(list);
    } else if (TRef<IRegionContainerPlaylistItem> regions = Supports<IRegionContainerPlaylistItem>(iItem)) {
        for (int region = 0; region < iRegionCount; ++region)
            if (regions->HasContent(static_cast<TRegion>(region)))
                inner.push_back(regions->GetContent(static_cast<TRegion>(region)));
    }
    for (const TRef<IPlaylist>& list : inner) {
        // The list is compared before its lock is taken. Its items are then searched under its
        // read bracket, so brackets nest from the outer playlist inwards.
        if (SameObject(list.Get(), iTarget)) return true;
        TReadBracket read(*list);
        for (int i = 0; i < list->GetCount(); ++i)
            if (HoldsPlaylist(list->GetItem(i), iTarget, iRegionCount)) return true;
    }
    return false;
}

// Opens the clipboard for a bracket of the caller, or raises kCannotOpenClipboard.
void OpenClipboardOrRaise() {
    // Raising here happens before the caller builds its TClipboardBracket, so a clipboard that was
    // not opened gets no bracket.
    if (!OpenAppClipboard()) throw EMessage(fmt::sprintf(_(kCannotOpenClipboard), ClipboardLastError()));
}

} // namespace

// ---- Clipboard ------------------------------------------------------------------

void TPlaybackViewDragDrop::CopyToClipboard() {
    OpenClipboardOrRaise();
    TClipboardBracket close;
    CopyItemsToClipboard(fView.GetPlaylistSelection());
}

void TPlaybackViewDragDrop::CutToClipboard() {
    // Opened before anything goes, so items the clipboard cannot take stay.
    OpenClipboardOrRaise();
    TClipboardBracket close;
    TRef<IPlaylist> removed;
    // The deletion hands back what it took out, and that list, not the selection, is what goes to
    // the clipboard. When nothing was removed, nothing is copied.
    fView.DeletePlaylistSelection(removed);
    if (removed && removed->GetCount() > 0) CopyItemsToClipboard(removed);
}

void TPlaybackViewDragDrop::PasteFromClipboard() {
    OpenClipboardOrRaise();
    TClipboardBracket close;
    TRef<IPlaylist> target;
    int index = 0;
    // Pasting goes above the focused row, or to the end of the on-air list when no row has the
    // focus. A region row refuses dmAbove, so a paste there does nothing.
    if (!GetDropTarget(fView.GetFocusedNode(), TDropMode::dmAbove, target, index)) return;
    const uint16_t format = GetClipboardFormatID(kPlaylistClipboardFormat);
    TRef<IPlaylist> pasted;
    // The playlist format wins when the clipboard also offers files. With neither, pasted stays
    // null and the target is left alone.
    if (ClipboardHasFormat(format)) {
        const TRef<IXMLDocument> document = ReadClipboardXML(format);
        pasted = fView.GetInstance()->GetFactory()->CreateTemporaryPlaylist();
        pasted->LoadFromXML(document->GetDocumentElement());
    } else if (ClipboardHasFiles()) {
        pasted = ImportFilesWithProgress(fView.GetInstance(), GetClipboardFiles());
    }
    if (pasted && pasted->GetCount() > 0) target->InsertList(index, pasted, true);
}

// ---- Drop targets and moves -------------------------------------------------------

bool TPlaybackViewDragDrop::GetDropTarget(TListTreeNode* iNode, TDropMode iMode, TRef<IPlaylist>& oPlaylist,
                                      int& oIndex) {
    // Both outputs are reset first, and each path that answers false leaves them at null and 0.
    oPlaylist = nullptr;
    oIndex = 0;
    if (!fControl) return false;
    // No row, or the invisible root, stands for the list as a whole: with 5 items in the control
    // the index is 5, after the last.
    if (!iNode || iNode == fView.Model().Root()) {
        oPlaylist = fControl;
        oIndex = fControl->GetCount();
        return true;
    }
    switch (iNode->Kind) {
    case kPlaybackRegionKind: {
        // A region's content hangs beneath its row, so on it and below it both mean the end of
        // that content. Above it names no place in the region.
        if (iMode != TDropMode::dmOnNode && iMode != TDropMode::dmBelow) return false;
        const TRef<IRegionContainerPlaylistItem> regions =
            Supports<IRegionContainerPlaylistItem>(iNode->Item);
        if (!regions) return false;
        oPlaylist = regions->GetContent(static_cast<TRegion>(iNode->Number));
        oIndex = oPlaylist ? oPlaylist->GetCount() : 0;
        return oPlaylist != nullptr;
    }
    case kPlaybackUnderrunKind: {
        // The mode plays no part here: the drop takes the index of the row's item in the control
        // and so lands in front of it.
        const int index = fControl->IndexOf(iNode->Item);
        if (index < 0) return false;
        oPlaylist = fControl;
        oIndex = index;
        return true;
    }
    case kListNodeKind: {
        const TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(iNode->Item);
        // Dropping onto a container appends to its content only while the view expands containers.
        // Otherwise the code falls through and the drop lands in front of the container in its own
        // list.
        if (container && iMode == TDropMode::dmOnNode && fView.GUIOptions().Contains(plgoExpandContainers)) {
            oPlaylist = container->GetPlaylist();
            oIndex = oPlaylist ? oPlaylist->GetCount() : 0;
            return oPlaylist != nullptr;
        }
        // Below an open container, the next row on screen is its first child, so the drop becomes
        // index 0 inside it. Below a closed one it goes after the container itself.
        if (container && iMode == TDropMode::dmBelow && fView.isExpanded(fView.Model().IndexOf(iNode))) {
            oPlaylist = container->GetPlaylist();
            oIndex = 0;
            return oPlaylist != nullptr;
        }
        // Rows directly under an underrun row take no drops.
        if (iNode->Parent && iNode->Parent->Kind == kPlaybackUnderrunKind) return false;
        TRef<IPlaylist> owner = fView.GetNodeParentPlaylist(iNode);
        if (!owner) return false;
        const int index = owner->IndexOf(iNode->Item);
        if (index < 0) return false;
        oPlaylist = owner;
        // For an item at index 3, above and on give 3, below gives 4.
        oIndex = index + (iMode == TDropMode::dmBelow ? 1 : 0);
        return true;
    }
    default:
        return false;
    }
}

void TPlaybackViewDragDrop::MoveSelection(const TRef<IPlaylist>& iTarget, int iIndex) {
    if (!iTarget) return;
    const TRef<IPlaylist> selection = fView.GetPlaylistSelection();
    const TRef<IPlaylist> owner = fView.GetSelectionParentPlaylist();
    if (!owner || selection->GetCount() == 0) return;
    // A container never goes into itself: the drop would lose it.
    const int regionCount = fRegionNames ? fRegionNames->GetCount() : 1;
    // One selected item that holds the target refuses the whole move, while nothing has been
    // removed yet. Without region names only region 0 is searched.
    for (int i = 0; i < selection->GetCount(); ++i)
        if (HoldsPlaylist(selection->GetItem(i), iTarget.Get(), regionCount)) return;
    // Where each item stood, to put it back when the insertion fails.
    struct TPlace {
        int Index;
        TRef<IInterface> Item;
        TRef<IInterface> Metadata;
    };
    std::vector<TPlace> places;
    // The selection's items first: its lock is not taken inside the owner's.
    std::vector<TRef<IInterface>> selected;
    for (int i = 0; i < selection->GetCount(); ++i)
        selected.emplace_back(selection->GetItem(i).Get());
    {
        // One bracket around the loop keeps the indices and metadata of all items from the same
        // state of the list.
        TReadBracket read(*owner);
        for (const TRef<IInterface>& item : selected) {
            const int index = owner->IndexOf(item);
            // An item no longer in the owner gets no place, and so is not put back by the recovery
            // below.
            if (index >= 0) places.push_back({index, item, owner->GetListItemMetadata(index)});
        }
    }
    // Ascending order makes the old indices valid again on the way back: with items from 2 and 5,
    // index 5 is right only once the one at 2 is in again.
    std::sort(places.begin(), places.end(),
              [](const TPlace& a, const TPlace& b) { return a.Index < b.Index; });

    // The playback control's bracket first, as the engine takes it before
    // those of the playlists inside it; then the target's.
    TUpdateBracket control(*fControl);
    // Both brackets stay open until the method ends, so the removal, the insertion and any
    // recovery happen inside them.
    TUpdateBracket update(*iTarget);
    const int count = iTarget->GetCount();
    const int index = std::clamp(iIndex, 0, count);
    // The removal can shift indices when source and target are the same list, so the place is
    // remembered by its neighbours. Moving A to index 2 in A B C D notes C as following; after the
    // removal C stands at 1, and inserting there gives B A C D.
    const TRef<IInterface> following = index < count ? iTarget->GetListItem(index) : nullptr;
    const TRef<IInterface> preceding = index > 0 ? iTarget->GetListItem(index - 1) : nullptr;
    TRef<IPlaylist> removed;
    fView.DeletePlaylistSelection(removed);
    if (!removed || removed->GetCount() == 0) return;
    int newIndex = following ? iTarget->IndexOf(following) : -1;
    // The following item is missing at the end of the list, or when it was itself moved. The place
    // is then right after the preceding one.
    if (newIndex < 0 && preceding) {
        newIndex = iTarget->IndexOf(preceding);
        if (newIndex >= 0) ++newIndex;
    }
    try {
        // An empty target has no neighbours, so newIndex is still -1 and the items are appended.
        if (newIndex < 0)
            iTarget->Append(removed, true);
        else
            iTarget->InsertList(newIndex, removed, true);
    } catch (...) {
        // The items that arrived go again; all go back where they stood.
        for (int i = 0; i < removed->GetCount(); ++i) {
            // The insertion may have failed halfway, so each item is looked up, and those that
            // never arrived are skipped.
            const int at = iTarget->IndexOf(removed->GetListItem(i));
            if (at >= 0) iTarget->Delete(at);
        }
        TUpdateBracket back(*owner);
        for (const TPlace& place : places) {
            // Only items that the deletion really took out, and that are not in the owner already,
            // are put back.
            if (removed->IndexOf(place.Item) < 0 || owner->IndexOf(place.Item) >= 0) continue;
            // The old index is capped at the current count, since the owner may be shorter than it
            // was.
            owner->InsertWithMetadata(std::min(place.Index, owner->GetCount()), place.Item, place.Metadata);
        }
        // The caller still learns of the failure, after the items are back.
        throw;
    }
}

void TPlaybackViewDragDrop::InsertDroppedList(const TRef<IPlaylist>& iTarget, int iIndex,
                                          const TRef<IPlaylist>& iList, bool iAsContainer) {
    if (!iTarget || !iList) return;
    // A clone is inserted, so the list handed in is not the one whose items enter the target.
    const TRef<IPlaylist> copy = Required<IPlaylist>(iList->Clone(true));
    if (!iAsContainer) {
        iTarget->InsertList(iIndex, copy, true);
        return;
    }
    // InsertList takes a list, so the single container item travels in a temporary playlist of its
    // own.
    const TRef<IPlaylist> wrapper = fView.GetInstance()->GetFactory()->CreateTemporaryPlaylist();
    const TRef<IContainerPlaylistItem> container = CreateContainerItem(*fView.GetInstance(), copy, false);
    wrapper->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(container.Get())));
    iTarget->InsertList(iIndex, wrapper, true);
}

// ---- Drag sources ----------------------------------------------------------------

int TPlaybackViewDragDrop::GetDragSourceLevel(const TRef<IInterface>& iObject) {
    // Climbs from the first selected row towards the root. Level 0 means the object is the list
    // holding that row, 1 the list holding its parent row, and -1 that no list on the way matches.
    const std::vector<TListTreeNode*> nodes = fView.SelectedNodes();
    if (nodes.empty()) return -1;
    int level = 0;
    for (TListTreeNode* node = nodes.front(); node && node != fView.Model().Root(); node = node->Parent, ++level) {
        TRef<IPlaylist> list;
        try {
            list = fView.GetNodeParentPlaylist(node);
        } catch (const Exception&) {
            // A row whose parent list cannot be determined counts as no match instead of letting
            // the exception out.
            return -1;
        }
        if (SameObject(list.Get(), iObject.Get())) return level;
    }
    return -1;
}

// ---- Drag and drop ---------------------------------------------------------------

void TPlaybackViewDragDrop::StartDrag() {
    GuardGuiCall([&] {
        const std::vector<TListTreeNode*> nodes = fView.SelectedNodes();
        // The first selected row decides: a region or underrun row starts no drag.
        if (nodes.empty() || nodes.front()->Kind != kListNodeKind) return;
        // Qt deletes the drag object itself once the drag is over, and the drag owns its mime
        // data, so neither is freed here.
        auto* drag = new QDrag(&fView);
        drag->setMimeData(new TDragSourceMimeData(&fView, &fView));
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    });
}

bool TPlaybackViewDragDrop::GetDropPosition(TListTreeNode* iNode, TDropMode iMode, int& oIndex,
                                        TRef<IBaseList>& oList) {
    TRef<IPlaylist> target;
    const bool found = GetDropTarget(iNode, iMode, target, oIndex);
    // Assigned even when no target was found; the list is then null.
    oList = target;
    return found;
}

void TPlaybackViewDragDrop::MoveSelection(const TRef<IBaseList>& iTarget, int iIndex) {
    // A target that is no playlist becomes null here, and the overload above returns at once on
    // null.
    MoveSelection(Supports<IPlaylist>(iTarget), iIndex);
}

void TPlaybackViewDragDrop::DropData(const TRef<IPersistentList>& iTargetList, int iIndex,
                                 Qt::KeyboardModifiers iShift, const TRef<IPersistentList>& iData) {
    // With Shift held the dropped list goes in as one container item, without it as separate
    // items.
    InsertDroppedList(Supports<IPlaylist>(iTargetList), iIndex, Supports<IPlaylist>(iData),
                      (iShift & Qt::ShiftModifier) != 0);
}

bool TPlaybackViewDragDrop::DragOverForeign(const QMimeData& iData, TListTreeNode*, TDropMode) {
    // What comes from outside the program is decided at the drop.
    return DragDataProviderOf(&iData) == nullptr;
}

void TPlaybackViewDragDrop::DropForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode,
                                    Qt::KeyboardModifiers iShift) {
    // Data with a provider of the program's own is not foreign, and is left alone here as in
    // DragOverForeign.
    if (DragDataProviderOf(&iData)) return;
    TRef<IPlaylist> target;
    int index = 0;
    if (!GetDropTarget(iNode, iMode, target, index)) return;
    // The program's own playlist format (another copy of it), else files.
    const uint16_t format = GetClipboardFormatID(kPlaylistClipboardFormat);
    TRef<IPlaylist> dropped;
    // The playlist format is tried before URLs, in the same order as when pasting.
    if (iData.hasFormat(ClipboardFormatMimeType(format))) {
        const TRef<IXMLDocument> document = ReadMimeDataXML(iData, format);
        dropped = fView.GetInstance()->GetFactory()->CreateTemporaryPlaylist();
        dropped->LoadFromXML(document->GetDocumentElement());
    } else if (iData.hasUrls()) {
        dropped = ImportDroppedFiles(fView.GetInstance(), iData);
    }
    // Shift wraps the items in a container here too. An empty or unread drop ends here, so it
    // leaves no empty container behind.
    if (dropped && dropped->GetCount() > 0)
        InsertDroppedList(target, index, dropped, (iShift & Qt::ShiftModifier) != 0);
}

} // namespace korvandi
