/*
 * Answers screen readers' questions about a list tree view and its rows. The view's object reads
 * its child list from the model's root each time it is asked and has row objects made by
 * CreateItemAccessible, which derived classes supply. A row object reaches its row through a link
 * shared with the row's slot and the view through a guarded pointer, so either may go first and
 * the object still gives an empty or invalid answer. Focus and selection events take a separate
 * path, through one replaceable receiver.
 */
#include "gui/tree_view_accessible.h"

#include <QItemSelectionModel>
#include <QWidget>

#include <utility>

#include "gui/list_tree_view.h"

namespace korvandi {

namespace {
TAccessibleEventReceiver gEventReceiver = &QAccessible::updateAccessibility;
}

TAccessibleEventReceiver SetAccessibleEventReceiver(TAccessibleEventReceiver iReceiver) {
    // Null puts Qt's own receiver back, so gEventReceiver is never null and TellScreenReaders can
    // call it unchecked.
    return std::exchange(gEventReceiver, iReceiver ? iReceiver : &QAccessible::updateAccessibility);
}

void TellScreenReaders(QAccessibleEvent* iEvent) {
    gEventReceiver(iEvent);
}

// ---- TAccessibleRowSlot ------------------------------------------------------

const std::shared_ptr<TAccessibleRowLink>& TAccessibleRowSlot::LinkFor(TListTreeNode* iNode) {
    // iNode counts only when there is no link yet; later calls return the existing link whatever
    // node they pass, until Detach drops it.
    if (!fLink) {
        fLink = std::make_shared<TAccessibleRowLink>();
        fLink->Node = iNode;
    }
    return fLink;
}

void TAccessibleRowSlot::Detach() {
    // Row objects may still share the link, so Node is cleared before the slot lets go of it; a
    // reset alone would leave them with a dangling pointer.
    if (fLink) fLink->Node = nullptr;
    fLink.reset();
}

// ---- TBaseTreeAccessible -----------------------------------------------------

TBaseTreeAccessible::TBaseTreeAccessible(TBaseListTreeView* iView, QAccessible::Role iRole)
    : QAccessibleWidget(iView, iRole) {
    iView->fAccessible = this;
}

TBaseTreeAccessible::~TBaseTreeAccessible() {
    // The view's pointer is cleared only while it still names this object, so an older object does
    // not unhook a newer one.
    if (TBaseListTreeView* view = View(); view && view->fAccessible == this) view->fAccessible = nullptr;
}

TBaseListTreeView* TBaseTreeAccessible::View() const {
    return static_cast<TBaseListTreeView*>(widget());
}

int TBaseTreeAccessible::childCount() const {
    return static_cast<int>(View()->Model().Root()->Children.size());
}

QAccessibleInterface* TBaseTreeAccessible::child(int iIndex) const {
    const auto& rows = View()->Model().Root()->Children;
    if (iIndex < 0 || iIndex >= static_cast<int>(rows.size())) return nullptr;
    return CreateItemAccessible(rows[static_cast<size_t>(iIndex)].get());
}

int TBaseTreeAccessible::indexOfChild(const QAccessibleInterface* iChild) const {
    const auto* row = dynamic_cast<const TBaseTreeItemAccessible*>(iChild);
    TListTreeNode* node = row ? row->Node() : nullptr;
    // Only direct children of the root have an index here; nested rows, foreign objects and rows
    // that went all give -1.
    if (!node || node->Parent != View()->Model().Root()) return -1;
    return node->Row;
}

QAccessibleInterface* TBaseTreeAccessible::childAt(int iX, int iY) const {
    TBaseListTreeView& view = *View();
    const QPoint point = view.viewport()->mapFromGlobal(QPoint(iX, iY));
    // Points over the header or the scroll bars lie outside the viewport and give none.
    if (!view.viewport()->rect().contains(point)) return nullptr;
    TListTreeNode* node = view.Model().NodeOf(view.indexAt(point));
    return node ? CreateItemAccessible(node) : nullptr;
}

QAccessibleInterface* TBaseTreeAccessible::focusChild() const {
    TBaseListTreeView& view = *View();
    if (!view.hasFocus()) return nullptr;
    TListTreeNode* node = view.GetFocusedNode();
    return node ? CreateItemAccessible(node) : nullptr;
}

QAccessible::State TBaseTreeAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.focusable = true;
    state.readOnly = true;
    state.focused = View()->hasFocus();
    return state;
}

// ---- TBaseTreeItemAccessible -------------------------------------------------

TBaseTreeItemAccessible::TBaseTreeItemAccessible(TBaseListTreeView* iView, std::shared_ptr<TAccessibleRowLink> iRow)
    : fView(iView), fRow(std::move(iRow)) {}

TBaseListTreeView* TBaseTreeItemAccessible::View() const {
    return fView.data();
}

TListTreeNode* TBaseTreeItemAccessible::Node() const {
    // A node from here also proves that fView is set, which text(), rect() and state() rely on
    // when they use the view without another check.
    return fView && fRow ? fRow->Node : nullptr;
}

bool TBaseTreeItemAccessible::isValid() const {
    return Node() != nullptr;
}

QWindow* TBaseTreeItemAccessible::window() const {
    return fView ? fView->window()->windowHandle() : nullptr;
}

QAccessibleInterface* TBaseTreeItemAccessible::parent() const {
    return fView ? QAccessible::queryAccessibleInterface(fView.data()) : nullptr;
}

QString TBaseTreeItemAccessible::text(QAccessible::Text iText) const {
    TListTreeNode* node = Node();
    if (!node || iText != QAccessible::Name) return {};
    return Name(node);
}

QString TBaseTreeItemAccessible::Name(TListTreeNode* iNode) const {
    return fView->GetNodeText(iNode, 0);
}

QRect TBaseTreeItemAccessible::rect() const {
    TListTreeNode* node = Node();
    if (!node) return {};
    QRect row = fView->visualRect(fView->Model().IndexOf(node, 0));
    if (row.isEmpty()) return {};
    QWidget& viewport = *fView->viewport();
    // Widens the first column's cell to the whole viewport. setLeft moves only the left edge, so
    // the width must follow it: a cell at x 40 in a viewport 300 wide becomes 0 with width 300,
    // while the other order would give 340.
    row.setLeft(0);
    row.setWidth(viewport.width());
    return QRect(viewport.mapToGlobal(row.topLeft()), row.size());
}

QAccessible::State TBaseTreeItemAccessible::state() const {
    QAccessible::State state;
    TListTreeNode* node = Node();
    if (!node) {
        state.invalid = true;
        return state;
    }
    TBaseListTreeView& view = *fView;
    state.selectable = true;
    state.focusable = true;
    const QAbstractItemView::SelectionMode mode = view.selectionMode();
    state.multiSelectable =
        mode == QAbstractItemView::ExtendedSelection || mode == QAbstractItemView::MultiSelection;
    state.focused = view.GetFocusedNode() == node;
    // Row numbers count within their parent, so the selection is asked with the parent's index as
    // well.
    if (const QItemSelectionModel* selection = view.selectionModel())
        state.selected = selection->isRowSelected(node->Row, view.Model().IndexOf(node->Parent));
    return state;
}

} // namespace korvandi
