#pragma once

// The clipboard and drag and drop of the on-air playlist view: where items
// dropped at a row go, moves inside the view (put back when the insertion
// fails), lists other windows drop (as they are or as one container), the
// program's playlist format and files from other programs, and Copy, Cut
// and Paste. Owned by its view, which hands the base's drag and drop hooks
// and its edit commands on to it; runs on the GUI thread.

#include <Qt>

#include "core/base/strings_adapter.h"
#include "gui/list_tree_view.h"
#include "playlist/playlist.h"
#include "playout/playback_control.h"

class QMimeData;

namespace korvandi {

class IPersistentList;
class TPlaybackTreeView;

class TPlaybackViewDragDrop {
public:
    // iControl: the view's playback control; iRegionNames: the names of the regions.
    TPlaybackViewDragDrop(TPlaybackTreeView& iView, TRef<IPlaybackControl> iControl, TRef<IStrings> iRegionNames)
        : fView(iView), fControl(std::move(iControl)), fRegionNames(std::move(iRegionNames)) {}
    TPlaybackViewDragDrop(const TPlaybackViewDragDrop&) = delete;
    TPlaybackViewDragDrop& operator=(const TPlaybackViewDragDrop&) = delete;

    // As the view's methods of the same names (playback_tree_view.h).
    bool GetDropTarget(TListTreeNode* iNode, TDropMode iMode, TRef<IPlaylist>& oPlaylist, int& oIndex);
    bool GetDropPosition(TListTreeNode* iNode, TDropMode iMode, int& oIndex, TRef<IBaseList>& oList);
    void MoveSelection(const TRef<IPlaylist>& iTarget, int iIndex);
    void MoveSelection(const TRef<IBaseList>& iTarget, int iIndex);
    void InsertDroppedList(const TRef<IPlaylist>& iTarget, int iIndex, const TRef<IPlaylist>& iList,
                           bool iAsContainer);
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    int GetDragSourceLevel(const TRef<IInterface>& iObject);
    void StartDrag();
    void DropData(const TRef<IPersistentList>& iTargetList, int iIndex, Qt::KeyboardModifiers iShift,
                  const TRef<IPersistentList>& iData);
    bool DragOverForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode);
    void DropForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode, Qt::KeyboardModifiers iShift);

private:
    TPlaybackTreeView& fView;
    const TRef<IPlaybackControl> fControl;
    const TRef<IStrings> fRegionNames;
};

} // namespace korvandi
