#pragma once

// The list tree view of lists that are written to and read from XML (action
// lists, event lists, cue points, playlists): Copy, Cut and Paste in the
// list's own clipboard format, and drag and drop of items inside one view,
// between views and from the other windows of the program.
//
// Dragging hands the other windows a TDragSourceMimeData naming this view,
// whose IDragDataProvider gives the selected items. A drop inside the view
// moves the selected items; a drop from another source of the program
// inserts what that source gives for the view's kind of list; anything else
// (files from other programs) goes to DropForeign, which the owner's
// OnDragOver and OnDragDrop decide by default.

#include <QPointer>

#include <cstdint>
#include <functional>

#include "core/object/persistent_list.h"
#include "gui/drag_data.h"
#include "gui/list_tree_view.h"

class QAction;
class QDropEvent;
class QMimeData;

namespace korvandi {

class IPlaylist;
class IStrings;

class TPersistentListTreeView : public TObservableListTreeView,
                                public TSemiInterfacedObject,
                                public IDragDataProvider {
    Q_OBJECT
public:
    TPersistentListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance);

    // The clipboard format of the shown list; 0 when it is not persistent.
    uint16_t ClipboardFormat() const { return fClipboardFormat; }

    QAction* CopyAction() { return fCopyAction; }
    QAction* CutAction() { return fCutAction; }
    QAction* PasteAction() { return fPasteAction; }

    // The commands of CopyAction, CutAction and PasteAction. Failures to open
    // the clipboard are shown as kCannotOpenClipboard; a Cut that cannot open
    // it keeps the items. A view with clipboard rules of its own puts them here.
    virtual void CopySelection();
    virtual void CutSelection();
    virtual void PasteClipboard();

    // IDragDataProvider: the selection of the view, when its list supports iGUID.
    bool SupportsDragData(const TGUID& iGUID) override;
    TRef<IInterface> GetDragData(const TGUID& iGUID) override;
    int GetDragSourceLevel(const TRef<IInterface>& iObject) override;

    // Whether the selection is hidden while the view does not have the focus
    // (on at creation).
    void SetHideSelection(bool iValue);


    // The owner's decision over data from elsewhere than the program's own
    // drag sources (and from sources that cannot give this view's kind of
    // list): whether a drop is accepted at a row, and what it does.
    using TDragOverHandler = std::function<bool(const QMimeData&, TListTreeNode*, TDropMode)>;
    using TDragDropHandler =
        std::function<void(const QMimeData&, TListTreeNode*, TDropMode, Qt::KeyboardModifiers)>;
    void SetOnDragOver(TDragOverHandler iHandler) { fOnDragOver = std::move(iHandler); }
    void SetOnDragDrop(TDragDropHandler iHandler) { fOnDragDrop = std::move(iHandler); }

protected:
    void AssignList(const TRef<IBaseList>& iList) override;
    void UpdateEditCommands() override;

    // Puts a list on the opened and emptied clipboard: its XML (indented,
    // without metadata) under the list's format and as plain text.
    virtual void CopyToClipboard(const TRef<IPersistentList>& iList);
    // A new list of the shown list's class filled from the opened clipboard's
    // data in the list's format (empty when there is none).
    virtual void ReadFromClipboard(TRef<IPersistentList>& oList);
    // Inserts items dragged from another source at iIndex of iTargetList: a
    // clone of iData with its metadata.
    virtual void DropData(const TRef<IPersistentList>& iTargetList, int iIndex, Qt::KeyboardModifiers iShift,
                          const TRef<IPersistentList>& iData);

    // Data from elsewhere: the owner's handlers by default; refused without one.
    virtual bool DragOverForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode);
    virtual void DropForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode,
                             Qt::KeyboardModifiers iShift);

    // Moves the selected items to iIndex of iTarget (a drop inside the view).
    virtual void MoveSelection(const TRef<IBaseList>& iTarget, int iIndex);

    void startDrag(Qt::DropActions iSupportedActions) override;
    void dragEnterEvent(QDragEnterEvent* iEvent) override;
    void dragMoveEvent(QDragMoveEvent* iEvent) override;
    void dragLeaveEvent(QDragLeaveEvent* iEvent) override;
    void dropEvent(QDropEvent* iEvent) override;
    void paintEvent(QPaintEvent* iEvent) override;

private:
    // Whether the drop is accepted where it is; the drop mark follows.
    bool AcceptsDrop(QDropEvent& iEvent);
    void Drop(QDropEvent& iEvent);
    TListTreeNode* FirstSelectedNode(TListTreeNode* iParent);

    TRef<IPersistentList> fPersistentList;
    uint16_t fClipboardFormat = 0;
    QAction* fCopyAction = nullptr;
    QAction* fCutAction = nullptr;
    QAction* fPasteAction = nullptr;
    TDragOverHandler fOnDragOver;
    TDragDropHandler fOnDragDrop;
};

// The local files of a drop, one entry each, in drop order.
TRef<IStrings> DropFilesToStrings(const QMimeData& iDrop);
// The dropped files imported into a new temporary playlist with a progress window.
TRef<IPlaylist> ImportDroppedFiles(const TRef<IInstanceData>& iInstance, const QMimeData& iDrop);

} // namespace korvandi
