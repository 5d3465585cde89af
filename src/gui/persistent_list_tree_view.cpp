/*
 * Gives a list tree view its clipboard commands and its drag and drop. AssignList works out
 * whether the shown list is persistent and which clipboard format it has, and the commands and
 * drop checks depend on those two values. Copy and Cut write the selection as XML, and Paste reads
 * it back into an empty list of the same kind before inserting it. During a drag AcceptsDrop
 * judges each position and moves the drop mark; Drop then sorts the data again into the view's
 * own, another provider's or foreign, and passes it to MoveSelection, DropData or DropForeign.
 */
#include "gui/persistent_list_tree_view.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>

#include <fmt/printf.h>

#include "core/base/interface_query.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/base/xml_document.h"
#include "core/contracts/playlist_contracts.h"
#include "gui/clipboard.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/playlist_dialogs.h"

namespace korvandi {

namespace {

// Call this right after the failed open, while the last clipboard error still belongs to it.
void ShowCannotOpenClipboard() {
    ShowErrorMessage(fmt::sprintf(_(kCannotOpenClipboard), ClipboardLastError()));
}

// Pointers to two different interfaces of one object can differ in address. The cast to void*
// gives the start of the complete object, so they compare equal here. Null matches nothing, not
// even another null.
bool SameObject(IInterface* iA, IInterface* iB) {
    if (!iA || !iB) return false;
    return dynamic_cast<void*>(iA) == dynamic_cast<void*>(iB);
}

// The action goes into the menu to be seen and onto the view for its shortcut, which with this
// context works while the view or a child of it has the focus. A null iBefore appends to the menu.
QAction* NewCommand(QWidget& iView, QMenu& iMenu, QAction* iBefore, const char* iCaption,
                    QKeySequence::StandardKey iKey) {
    auto* action = new QAction(QString::fromStdString(_(iCaption)), &iView);
    action->setShortcut(iKey);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    iMenu.insertAction(iBefore, action);
    iView.addAction(action);
    return action;
}

} // namespace

TPersistentListTreeView::TPersistentListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance)
    : TObservableListTreeView(iOwner, std::move(iInstance)) {
    SetLastUpdateState(0);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // The view draws its own drop mark.
    setDropIndicatorShown(false);
    SetHideSelection(true);

    // Copy, Cut and Paste go above Delete.
    QMenu& menu = *PopupMenu();
    // Fetched once, before anything is inserted, so each insertion lands in front of the same
    // action and the order becomes Copy, Cut, Paste, separator. In an empty menu it is null and
    // the insertions append in that same order.
    QAction* first = menu.actions().isEmpty() ? nullptr : menu.actions().first();
    fCopyAction = NewCommand(*this, menu, first, "Copy", QKeySequence::Copy);
    fCutAction = NewCommand(*this, menu, first, "Cut", QKeySequence::Cut);
    fPasteAction = NewCommand(*this, menu, first, "Paste", QKeySequence::Paste);
    menu.insertSeparator(first);
    connect(fCopyAction, &QAction::triggered, this, GuardedSlot([this](bool) { CopySelection(); }));
    connect(fCutAction, &QAction::triggered, this, GuardedSlot([this](bool) { CutSelection(); }));
    connect(fPasteAction, &QAction::triggered, this, GuardedSlot([this](bool) { PasteClipboard(); }));
    UpdateEditCommands();
}

void TPersistentListTreeView::AssignList(const TRef<IBaseList>& iList) {
    TObservableListTreeView::AssignList(iList);
    // A list without IPersistentList leaves this null and the format 0, which turns the clipboard
    // commands off and makes drops from other providers count as foreign.
    fPersistentList = Supports<IPersistentList>(iList);
    fClipboardFormat = fPersistentList ? GetClipboardFormatID(fPersistentList->GetClipboardFormatName()) : 0;
    UpdateEditCommands();
}

void TPersistentListTreeView::UpdateEditCommands() {
    TObservableListTreeView::UpdateEditCommands();
    // Made before the commands are.
    if (!fPasteAction) return;
    // The paste action is the last of the three to be created, so beyond the check above all of
    // them exist.
    const bool selected = selectionModel() && selectionModel()->hasSelection();
    fCopyAction->setEnabled(selected && fClipboardFormat != 0);
    fCutAction->setVisible(!GetReadOnly());
    fCutAction->setEnabled(fCopyAction->isEnabled());
    fPasteAction->setVisible(!GetReadOnly());
    fPasteAction->setEnabled(!GetReadOnly() && fClipboardFormat != 0 && ClipboardHasFormat(fClipboardFormat));
}

// Hides the selection by colour only: inactive selected rows are painted with the normal
// background and text colours, while the selection itself stays. The colours come from the
// parent's palette because this view's own may already have been changed by an earlier call; that
// is how false can restore the highlight.
void TPersistentListTreeView::SetHideSelection(bool iValue) {
    // The inactive colours are those of the palette the view would have of its own.
    const QPalette standard = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    QPalette colours = palette();
    const QPalette::ColorGroup group = QPalette::Inactive;
    colours.setColor(group, QPalette::Highlight,
                     standard.color(group, iValue ? QPalette::Base : QPalette::Highlight));
    colours.setColor(group, QPalette::HighlightedText,
                     standard.color(group, iValue ? QPalette::Text : QPalette::HighlightedText));
    setPalette(colours);
}

// ---------------------------------------------------------------------------
// Clipboard

void TPersistentListTreeView::CopySelection() {
    if (fClipboardFormat == 0) return;
    TRef<IPersistentList> selection = Supports<IPersistentList>(GetSelection());
    if (!selection || selection->GetCount() == 0) return;
    if (!OpenAppClipboard()) {
        ShowCannotOpenClipboard();
        return;
    }
    // Declared only after the open has succeeded, so the returns above do not run the bracket.
    TClipboardBracket close;
    ClearClipboard();
    CopyToClipboard(selection);
}

// Copies first and deletes afterwards, then compares what was removed with what was copied. If 5
// items were selected and the list gave up 3, the clipboard is cleared and refilled with those 3;
// if it gave up none, it is left cleared.
void TPersistentListTreeView::CutSelection() {
    if (GetReadOnly() || fClipboardFormat == 0) return;
    TRef<IPersistentList> selection = Supports<IPersistentList>(GetSelection());
    if (!selection || selection->GetCount() == 0) return;
    // The items go only once the clipboard holds them.
    if (!OpenAppClipboard()) {
        ShowCannotOpenClipboard();
        return;
    }
    TClipboardBracket close;
    ClearClipboard();
    CopyToClipboard(selection);
    TRef<IBaseList> removed;
    DeleteSelection(removed);
    // Items the list kept stay off the clipboard.
    if (removed && removed->GetCount() != selection->GetCount()) {
        ClearClipboard();
        if (removed->GetCount() > 0) CopyToClipboard(Required<IPersistentList>(removed));
    }
}

void TPersistentListTreeView::PasteClipboard() {
    if (GetReadOnly() || !GetList()) return;
    if (!OpenAppClipboard()) {
        ShowCannotOpenClipboard();
        return;
    }
    TRef<IPersistentList> pasted;
    {
        // The inner block ends the bracket before the list is changed, so the insertion runs
        // outside the clipboard access.
        TClipboardBracket close;
        ReadFromClipboard(pasted);
    }
    if (!pasted || pasted->GetCount() == 0) return;
    int index = 0;
    TRef<IBaseList> target;
    // Supplies both the index and the list to insert into, which need not be the top list; false
    // drops the paste.
    if (!GetInsertPosition(index, target)) return;
    target->InsertList(index, pasted, true);
}

void TPersistentListTreeView::CopyToClipboard(const TRef<IPersistentList>& iList) {
    const std::string text = iList->GetXMLUTF8(ofIndent, false);
    if (fClipboardFormat != 0) SetClipboardText(fClipboardFormat, text);
    SetClipboardText(kClipboardText, text);
}

void TPersistentListTreeView::ReadFromClipboard(TRef<IPersistentList>& oList) {
    // The result is null if the shown list is not persistent, and an empty list if the clipboard
    // lacks the format. PasteClipboard treats both as nothing to paste.
    oList = fPersistentList ? Supports<IPersistentList>(fPersistentList->CreateEmpty()) : nullptr;
    if (!oList || fClipboardFormat == 0 || !ClipboardHasFormat(fClipboardFormat)) return;
    TRef<IXMLDocument> document = ReadClipboardXML(fClipboardFormat);
    if (TRef<IXMLElement> root = document->GetDocumentElement()) oList->LoadFromXML(root);
}

void TPersistentListTreeView::DropData(const TRef<IPersistentList>& iTargetList, int iIndex,
                                       Qt::KeyboardModifiers, const TRef<IPersistentList>& iData) {
    if (!iTargetList || !iData) return;
    // The source handed over its own selected items, so clones are inserted and the source keeps
    // its items.
    iTargetList->InsertList(iIndex, iData->Clone(true), true);
}

// ---------------------------------------------------------------------------
// IDragDataProvider

bool TPersistentListTreeView::SupportsDragData(const TGUID& iGUID) {
    // Answers for the list alone, whether or not anything is selected.
    TRef<IBaseList> list = GetList();
    return list && SupportsGUID(list.Get(), iGUID);
}

TRef<IInterface> TPersistentListTreeView::GetDragData(const TGUID& iGUID) {
    // An unsupported GUID and a selection that is not persistent both end in the exception, so a
    // caller does not receive null.
    TRef<IPersistentList> selection =
        SupportsDragData(iGUID) ? Supports<IPersistentList>(GetSelection()) : nullptr;
    if (!selection) throw Exception(kInvalidDragDataRequested);
    return selection;
}

// Searches depth first, testing a child before its descendants, so a selected parent is found
// ahead of selected rows below it.
TListTreeNode* TPersistentListTreeView::FirstSelectedNode(TListTreeNode* iParent) {
    const QModelIndex parent = Model().IndexOf(iParent);
    for (const auto& child : iParent->Children) {
        if (selectionModel()->isRowSelected(child->Row, parent)) return child.get();
        if (TListTreeNode* found = FirstSelectedNode(child.get())) return found;
    }
    return nullptr;
}

// Climbs from the first selected node towards the root, comparing each node's list with iObject. A
// match at that node gives 0, at its parent 1, and so on. The root node itself is not tested; no
// selection or no match gives -1.
int TPersistentListTreeView::GetDragSourceLevel(const TRef<IInterface>& iObject) {
    if (!selectionModel()) return -1;
    int level = 0;
    for (TListTreeNode* node = FirstSelectedNode(Model().Root()); node && node != Model().Root();
         node = node->Parent, ++level) {
        TRef<IBaseList> list = GetNodeList(node);
        if (SameObject(list.Get(), iObject.Get())) return level;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Drag and drop

bool TPersistentListTreeView::DragOverForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode) {
    return fOnDragOver && fOnDragOver(iData, iNode, iMode);
}

void TPersistentListTreeView::DropForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode,
                                          Qt::KeyboardModifiers iShift) {
    if (fOnDragDrop) fOnDragDrop(iData, iNode, iMode, iShift);
}

// Replaces the base implementation, which would remove the dragged rows after a move. The result
// of exec is ignored here, since a move inside the view is carried out by MoveSelection during the
// drop. Qt deletes the drag object, and the drag owns its mime data.
void TPersistentListTreeView::startDrag(Qt::DropActions) {
    GuardGuiCall([&] {
        if (!GetList() || GetSelection()->GetCount() == 0) return;
        auto* drag = new QDrag(this);
        drag->setMimeData(new TDragSourceMimeData(this, this));
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    });
}

bool TPersistentListTreeView::AcceptsDrop(QDropEvent& iEvent) {
    TListTreeNode* node = nullptr;
    const TDropMode mode = DropModeAt(iEvent.position().toPoint(), node);
    bool accepted = false;
    Qt::DropAction action = iEvent.proposedAction();
    if (GetReadOnly()) {
        accepted = false;
    } else if (DragSourceOf(iEvent.mimeData()) == this) {
        // A drop on a selected row or below one would move items into themselves.
        accepted = !IsNodeOrAncestorSelected(node);
        action = Qt::MoveAction;
    } else {
        if (IDragDataProvider* provider = DragDataProviderOf(iEvent.mimeData());
            provider && fPersistentList && provider->SupportsDragData(fPersistentList->GetGUID()))
            accepted = true;
        else
            accepted = DragOverForeign(*iEvent.mimeData(), node, mode);
        // Nothing dropped here is taken away from its source.
        if (iEvent.possibleActions() & Qt::CopyAction) action = Qt::CopyAction;
    }
    // A refused position clears the mark left by the previous one.
    ShowDropMark(accepted ? node : nullptr, accepted ? mode : TDropMode::dmNowhere);
    if (accepted) {
        iEvent.setDropAction(action);
        iEvent.accept();
    } else {
        iEvent.ignore();
    }
    return accepted;
}

void TPersistentListTreeView::dragEnterEvent(QDragEnterEvent* iEvent) {
    GuardGuiCall([&] {
        // The moves that follow decide row by row; a read-only view takes nothing.
        if (GetReadOnly()) {
            iEvent->ignore();
            return;
        }
        AcceptsDrop(*iEvent);
        // Overrides a refusal by AcceptsDrop: Qt sends move events only after an accepted enter,
        // and a later row may well take the data.
        iEvent->accept();
        // The base handler is not called, so the state it would set is set here; dropEvent resets
        // it.
        setState(DraggingState);
    });
}

void TPersistentListTreeView::dragMoveEvent(QDragMoveEvent* iEvent) {
    // The base scrolls near the edges.
    QTreeView::dragMoveEvent(iEvent);
    // Runs after the base, which accepts or ignores the event by its own rules, so that the
    // decision made here is the one that stands.
    GuardGuiCall([&] { AcceptsDrop(*iEvent); });
}

void TPersistentListTreeView::dragLeaveEvent(QDragLeaveEvent* iEvent) {
    QTreeView::dragLeaveEvent(iEvent);
    ShowDropMark(nullptr, TDropMode::dmNowhere);
}

void TPersistentListTreeView::dropEvent(QDropEvent* iEvent) {
    // The base dropEvent is not called either, so scrolling, state and mark are tidied up here,
    // before Drop changes any rows.
    stopAutoScroll();
    setState(NoState);
    ShowDropMark(nullptr, TDropMode::dmNowhere);
    GuardGuiCall([&] { Drop(*iEvent); });
}

void TPersistentListTreeView::Drop(QDropEvent& iEvent) {
    if (GetReadOnly() || !GetList()) {
        iEvent.ignore();
        return;
    }
    const QMimeData& data = *iEvent.mimeData();
    TListTreeNode* node = nullptr;
    const TDropMode mode = DropModeAt(iEvent.position().toPoint(), node);
    // The source never deletes anything itself, whatever happens here.
    iEvent.setDropAction(Qt::IgnoreAction);
    iEvent.accept();
    IDragDataProvider* provider = DragDataProviderOf(&data);
    // The same three-way choice as in AcceptsDrop; keep the two in step, or the mark will promise
    // something the drop does not do.
    const bool fromSelf = DragSourceOf(&data) == this;
    const bool fromProvider =
        !fromSelf && provider && fPersistentList && provider->SupportsDragData(fPersistentList->GetGUID());
    if (!fromSelf && !fromProvider) {
        DropForeign(data, node, mode, iEvent.modifiers());
        return;
    }
    // Tested again because the position is worked out anew from the drop event.
    if (fromSelf && IsNodeOrAncestorSelected(node)) return;
    int index = 0;
    TRef<IBaseList> target;
    if (!GetDropPosition(node, mode, index, target)) return;
    if (fromSelf) {
        MoveSelection(target, index);
        return;
    }
    TRef<IPersistentList> dropped =
        Supports<IPersistentList>(provider->GetDragData(fPersistentList->GetGUID()));
    DropData(Supports<IPersistentList>(target), index, iEvent.modifiers(), dropped);
}

// Remembers neighbouring items instead of the index, because deleting the selection shifts
// indices. In A B C D E, moving A to index 3 remembers D; after the deletion D is at 2, which
// gives B C A D E. Moving C to index 2 loses C as the anchor, so B at 1 yields index 2 again.
void TPersistentListTreeView::MoveSelection(const TRef<IBaseList>& iTarget, int iIndex) {
    TUpdateBracket update(*iTarget);
    const int count = iTarget->GetCount();
    // The moved items go before the item now at the index or, when that one
    // moves too, after the item before it.
    TRef<IInterface> after = iIndex < count ? iTarget->GetListItem(iIndex) : nullptr;
    // The last index needs no second anchor: if the last item moves too, appending puts the items
    // in the same place. At an index equal to the count both anchors are null and the items are
    // appended as well.
    TRef<IInterface> before = iIndex > 0 && iIndex < count - 1 ? iTarget->GetListItem(iIndex - 1) : nullptr;
    TRef<IBaseList> moved;
    DeleteSelection(moved);
    if (!moved) return;
    int newIndex = -1;
    if (after) newIndex = iTarget->IndexOf(after);
    if (newIndex < 0 && before) {
        newIndex = iTarget->IndexOf(before);
        if (newIndex >= 0) ++newIndex;
    }
    if (newIndex < 0)
        iTarget->Append(moved, true);
    else
        iTarget->InsertList(newIndex, moved, true);
}

void TPersistentListTreeView::paintEvent(QPaintEvent* iEvent) {
    QTreeView::paintEvent(iEvent);
    // The mark is painted after the rows so that it lies on top of them.
    if (!HasDropMark()) return;
    QPainter painter(viewport());
    PaintDropMark(painter);
}

// ---------------------------------------------------------------------------

TRef<IStrings> DropFilesToStrings(const QMimeData& iDrop) {
    // A drop without file names gives an empty list, not null.
    TRef<IStrings> result = TStringsAdapter::CreateEmpty();
    for (const QString& name : MimeDataFileNames(iDrop))
        result->Add(name.toStdString());
    return result;
}

TRef<IPlaylist> ImportDroppedFiles(const TRef<IInstanceData>& iInstance, const QMimeData& iDrop) {
    return ImportFilesWithProgress(iInstance, DropFilesToStrings(iDrop));
}

} // namespace korvandi
