/*
 * Shows a reference-counted list as the rows of a Qt tree view, one node per entry, with sorting,
 * a selection that can be held to one parent, a delete command, drop marks and screen reader
 * events. The model owns the node tree and asks the view for each node's text, image, check state
 * and order, so a subclass of the view changes what is shown without touching the model. SetList
 * subscribes a message queue to the list; a change message leads to HandleListMessage, which
 * rebuilds the rows only when the list's update state has moved. The observable view also follows
 * messages about a single item and repaints its row, and the config object view adds captions and
 * check boxes.
 */
#include "gui/list_tree_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>

#include <algorithm>

#include "core/base/natural_order.h"
#include "core/base/translate.h"
#include "core/config/config_object.h"
#include "core/object/message_queue.h"
#include "gui/gui_exceptions.h"
#include "gui/tree_view_accessible.h"

namespace korvandi {

// ---------------------------------------------------------------------------
// Natural comparison

int NaturalCompareText(const QString& iA, const QString& iB, bool iCaseSensitive) {
    // Both branches return the same kind of signed result and differ only in the key taken from
    // each character. A QChar is one UTF-16 unit, so a character outside the basic plane is
    // compared as two surrogate halves.
    if (iCaseSensitive)
        return NaturalCompare(iA, iB, [](QChar iChar) -> char32_t { return iChar.unicode(); });
    return NaturalCompare(iA, iB, [](QChar iChar) { return NaturalOrderCase(iChar.unicode()); });
}

// ---------------------------------------------------------------------------
// TListTreeModel

TListTreeModel::TListTreeModel(TBaseListTreeView& iView) : QAbstractItemModel(&iView), fView(iView) {}

TListTreeModel::~TListTreeModel() = default;

// Index to node. An index of another model carries a pointer of some other type, so the model test
// has to come before the cast. The invisible root has no valid index and therefore also comes back
// as null here; callers that accept the root test for an invalid index themselves.
TListTreeNode* TListTreeModel::NodeOf(const QModelIndex& iIndex) const {
    if (!iIndex.isValid() || iIndex.model() != this) return nullptr;
    return static_cast<TListTreeNode*>(iIndex.internalPointer());
}

// Node to index, the reverse of NodeOf. It trusts the Row stored in the node instead of searching
// the parent, so each change to a Children vector must be followed by Renumber before an index is
// built. The root maps to the invalid index, as Qt expects for the top level.
QModelIndex TListTreeModel::IndexOf(const TListTreeNode* iNode, int iColumn) const {
    if (!iNode || iNode == &fRoot) return {};
    return createIndex(iNode->Row, iColumn, const_cast<TListTreeNode*>(iNode));
}

// Restores the rule that a node's Row equals its place in the parent's Children. Only nodes from
// iFrom on are touched, so the caller passes the lowest position it disturbed.
void TListTreeModel::Renumber(TListTreeNode* iParent, int iFrom) {
    auto& children = iParent->Children;
    for (size_t i = static_cast<size_t>(std::max(iFrom, 0)); i < children.size(); ++i)
        children[i]->Row = static_cast<int>(i);
}

// Adds iCount blank nodes and returns the first, or null when there is nothing to add. The row is
// clamped: with 3 children, row 10 appends at 3. The nodes hold no item yet; SetNodeData is what
// turns one into a list node.
TListTreeNode* TListTreeModel::InsertNodes(TListTreeNode* iParent, int iRow, int iCount) {
    if (iCount <= 0) return nullptr;
    auto& children = iParent->Children;
    iRow = std::clamp(iRow, 0, static_cast<int>(children.size()));
    // Qt wants the inclusive range of new rows before the data changes: 2 nodes at row 3 announce
    // rows 3 to 4.
    beginInsertRows(IndexOf(iParent), iRow, iRow + iCount - 1);
    std::vector<std::unique_ptr<TListTreeNode>> created(iCount);
    for (auto& node : created) {
        node = std::make_unique<TListTreeNode>();
        node->Parent = iParent;
    }
    // The vector may reallocate here, but it holds only the owning pointers. The nodes themselves
    // stay at their addresses, so the pointers kept inside existing indexes remain valid.
    children.insert(children.begin() + iRow, std::make_move_iterator(created.begin()),
                    std::make_move_iterator(created.end()));
    // Must come before endInsertRows, because the views query the model from that signal and
    // IndexOf reads Row.
    Renumber(iParent, iRow);
    endInsertRows();
    return children[iRow].get();
}

// Unlike InsertNodes, which clamps, this ignores a range that does not lie wholly inside the
// children. Subtrees go with their nodes, since each node owns its Children.
void TListTreeModel::RemoveNodes(TListTreeNode* iParent, int iRow, int iCount) {
    auto& children = iParent->Children;
    if (iCount <= 0 || iRow < 0 || iRow + iCount > static_cast<int>(children.size())) return;
    beginRemoveRows(IndexOf(iParent), iRow, iRow + iCount - 1);
    // The nodes (and the references they hold) go after the views let go of them.
    std::vector<std::unique_ptr<TListTreeNode>> removed(std::make_move_iterator(children.begin() + iRow),
                                                        std::make_move_iterator(children.begin() + iRow + iCount));
    children.erase(children.begin() + iRow, children.begin() + iRow + iCount);
    Renumber(iParent, iRow);
    endRemoveRows();
}

// Moves one row among its siblings. iDestination is the row to insert before, counted while the
// moved row is still in place: with A B C D, moving row 1 to 3 gives A C B D, and B ends up at 2.
bool TListTreeModel::MoveNode(TListTreeNode* iParent, int iRow, int iDestination) {
    auto& children = iParent->Children;
    const int count = static_cast<int>(children.size());
    if (iRow < 0 || iRow >= count || iDestination < 0 || iDestination > count) return false;
    // Both destinations leave the row where it is, and beginMoveRows rejects them as well. False
    // therefore also means that no move was needed.
    if (iDestination == iRow || iDestination == iRow + 1) return false;
    const QModelIndex parent = IndexOf(iParent);
    if (!beginMoveRows(parent, iRow, iRow, parent, iDestination)) return false;
    // A rotation by one shifts the rows in between without copying nodes. Moving down, the row
    // itself is the first element and goes to the end of the range; moving up, it is the last and
    // goes to the front.
    if (iDestination > iRow)
        std::rotate(children.begin() + iRow, children.begin() + iRow + 1, children.begin() + iDestination);
    else
        std::rotate(children.begin() + iDestination, children.begin() + iRow, children.begin() + iRow + 1);
    Renumber(iParent, std::min(iRow, iDestination));
    endMoveRows();
    return true;
}

// Drops all nodes in one reset. They are held in a local until the reset has ended, so views and
// selection model let go of their indexes before the nodes are destroyed. An empty model returns
// early and emits no reset.
void TListTreeModel::Clear() {
    if (fRoot.Children.empty()) return;
    beginResetModel();
    std::vector<std::unique_ptr<TListTreeNode>> removed = std::move(fRoot.Children);
    fRoot.Children.clear();
    endResetModel();
}

// Tells the views to read rows iFirst to iLast again, across all columns. A range outside the
// children is ignored, so a caller may pass an empty one.
void TListTreeModel::RowsChanged(TListTreeNode* iParent, int iFirst, int iLast) {
    if (iFirst > iLast || iFirst < 0 || iLast >= static_cast<int>(iParent->Children.size())) return;
    const int lastColumn = columnCount() - 1;
    emit dataChanged(index(iFirst, 0, IndexOf(iParent)), index(iLast, lastColumn, IndexOf(iParent)));
}

// Sorts the direct children of one parent by the view's sort column and order; deeper levels are
// left alone. With no sort column the rows stay in the order they have, which need not be the
// list's order.
void TListTreeModel::SortChildren(TListTreeNode* iParent) {
    const int column = fView.GetSortColumn();
    if (column < 0 || iParent->Children.size() < 2) return;
    const bool descending = fView.GetSortOrder() == Qt::DescendingOrder;
    // Descending tests for a greater result instead of negating the ascending test. Equal rows
    // thus never precede each other, and both directions keep them in their present order.
    const auto precedes = [&](TListTreeNode* iA, TListTreeNode* iB) {
        const int result = fView.CompareNodes(iA, iB, column);
        return descending ? result > 0 : result < 0;
    };
    // Rows in order up to the first one out of place; when only a few rows
    // at the end are out of place (rows just added to a sorted view), each
    // moves to its place, as a stable sort would put it, and the other rows
    // keep their indexes.
    auto& children = iParent->Children;
    // Counts the leading rows already in order. A single row is trivially sorted, hence the start
    // at 1.
    size_t sorted = 1;
    while (sorted < children.size() && !precedes(children[sorted].get(), children[sorted - 1].get()))
        ++sorted;
    if (sorted == children.size()) return;
    // Each move has its own signals and renumbering, which pays off only for few rows. As at least
    // one row counts as sorted, a parent with up to 33 children takes this path whatever its
    // order.
    constexpr size_t kFewRows = 32;
    if (children.size() - sorted <= kFewRows) {
        // Rows before this one are in order at each step. For 1 3 5 2 the scan stops at row 3, the
        // search finds place 1, and moving row 3 to 1 gives 1 2 3 5. The upper bound puts a row
        // after its equals, and a row already in place makes MoveNode do nothing.
        for (size_t row = sorted; row < children.size(); ++row) {
            TListTreeNode* node = children[row].get();
            const auto place =
                std::upper_bound(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(row), node,
                                 [&](TListTreeNode* iNode, const std::unique_ptr<TListTreeNode>& iChild) {
                                     return precedes(iNode, iChild.get());
                                 });
            MoveNode(iParent, static_cast<int>(row), static_cast<int>(place - children.begin()));
        }
        return;
    }
    // Has to be sent before the persistent indexes are read, because receivers such as the
    // selection model may create more of them in answer to it.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes, such as those behind the current row and the selection, store row
    // numbers that the sort makes stale. Their nodes are noted first, since a node keeps its
    // identity when its row changes.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::pair<TListTreeNode*, int>> nodes;
    nodes.reserve(before.size());
    for (const QModelIndex& index : before)
        nodes.emplace_back(NodeOf(index), index.column());
    std::stable_sort(iParent->Children.begin(), iParent->Children.end(),
                     [&](const std::unique_ptr<TListTreeNode>& a, const std::unique_ptr<TListTreeNode>& b) {
                         return precedes(a.get(), b.get());
                     });
    // The new indexes below are built from Row, so the numbers must be right first.
    Renumber(iParent, 0);
    QModelIndexList after;
    after.reserve(before.size());
    for (const auto& [node, indexColumn] : nodes)
        after.append(IndexOf(node, indexColumn));
    // The two lists run in parallel: entry n of the second replaces entry n of the first. Indexes
    // of rows under other parents come out unchanged.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Replaces the captions and announces the difference in column count at the right-hand end. The
// count is never below 1, so going from no captions to three inserts columns 1 to 2, not 0 to 2.
// Captions of columns that remain may differ too, hence the header signal for the full width.
void TListTreeModel::SetColumns(QStringList iCaptions) {
    const int oldCount = columnCount();
    const int newCount = std::max(1, static_cast<int>(iCaptions.size()));
    if (newCount > oldCount) {
        beginInsertColumns({}, oldCount, newCount - 1);
        fColumns = std::move(iCaptions);
        endInsertColumns();
    } else if (newCount < oldCount) {
        beginRemoveColumns({}, newCount, oldCount - 1);
        fColumns = std::move(iCaptions);
        endRemoveColumns();
    } else {
        fColumns = std::move(iCaptions);
    }
    emit headerDataChanged(Qt::Horizontal, 0, newCount - 1);
}

// Only column 0 has children, as is usual for Qt tree models; a parent in another column yields no
// index. The internal pointer is the node itself, which is what NodeOf reads back.
QModelIndex TListTreeModel::index(int iRow, int iColumn, const QModelIndex& iParent) const {
    if (iRow < 0 || iColumn < 0 || iColumn >= columnCount() || (iParent.isValid() && iParent.column() != 0))
        return {};
    const TListTreeNode* parent = iParent.isValid() ? NodeOf(iParent) : &fRoot;
    if (!parent || iRow >= static_cast<int>(parent->Children.size())) return {};
    return createIndex(iRow, iColumn, parent->Children[iRow].get());
}

// A top-level node's parent is the root, which has no index, so the result is invalid there.
// Parents are reported in column 0 to agree with index and rowCount.
QModelIndex TListTreeModel::parent(const QModelIndex& iChild) const {
    const TListTreeNode* node = NodeOf(iChild);
    if (!node || !node->Parent || node->Parent == &fRoot) return {};
    return createIndex(node->Parent->Row, 0, node->Parent);
}

int TListTreeModel::rowCount(const QModelIndex& iParent) const {
    if (!iParent.isValid()) return static_cast<int>(fRoot.Children.size());
    if (iParent.column() != 0) return 0;
    const TListTreeNode* node = NodeOf(iParent);
    return node ? static_cast<int>(node->Children.size()) : 0;
}

int TListTreeModel::columnCount(const QModelIndex&) const {
    return std::max(1, static_cast<int>(fColumns.size()));
}

// Takes everything from the view's hooks, so nothing is cached here and a repaint shows the
// present state of the item. An editor starts with the same text the cell displays.
QVariant TListTreeModel::data(const QModelIndex& iIndex, int iRole) const {
    TListTreeNode* node = NodeOf(iIndex);
    if (!node) return {};
    if (iRole == Qt::DisplayRole || iRole == Qt::EditRole) return fView.GetNodeText(node, iIndex.column());
    if (iRole == Qt::DecorationRole) return fView.GetNodeImage(node, iIndex.column());
    if (iRole == Qt::CheckStateRole && iIndex.column() == 0) {
        bool hasCheck = false;
        const Qt::CheckState state = fView.GetNodeCheckState(node, hasCheck);
        if (hasCheck) return static_cast<int>(state);
    }
    return {};
}

// Passes an edit or a click on a check box to the view, which applies it to the item, and then has
// the whole row redrawn, as other columns may depend on the change. Returning false tells Qt that
// nothing was set.
bool TListTreeModel::setData(const QModelIndex& iIndex, const QVariant& iValue, int iRole) {
    TListTreeNode* node = NodeOf(iIndex);
    if (node && iRole == Qt::EditRole && fView.CanEditNode(node, iIndex.column())) {
        fView.NodeTextEdited(node, iIndex.column(), iValue.toString());
        RowsChanged(node->Parent, node->Row, node->Row);
        return true;
    }
    if (!node || iRole != Qt::CheckStateRole || iIndex.column() != 0) return false;
    bool hasCheck = false;
    // Called for hasCheck alone; a node without a check box refuses the value.
    fView.GetNodeCheckState(node, hasCheck);
    if (!hasCheck) return false;
    // A partially checked value counts as unchecked, since only Qt::Checked compares equal.
    fView.NodeChecked(node, iValue.toInt() == Qt::Checked);
    RowsChanged(node->Parent, node->Row, node->Row);
    return true;
}

QVariant TListTreeModel::headerData(int iSection, Qt::Orientation iOrientation, int iRole) const {
    if (iOrientation != Qt::Horizontal || iRole != Qt::DisplayRole) return {};
    if (iSection < 0 || iSection >= fColumns.size()) return {};
    return fColumns[iSection];
}

Qt::ItemFlags TListTreeModel::flags(const QModelIndex& iIndex) const {
    TListTreeNode* node = NodeOf(iIndex);
    if (!node) return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (fView.dragEnabled()) result |= Qt::ItemIsDragEnabled;
    if (fView.CanEditNode(node, iIndex.column())) result |= Qt::ItemIsEditable;
    if (iIndex.column() == 0) {
        bool hasCheck = false;
        fView.GetNodeCheckState(node, hasCheck);
        if (hasCheck) result |= Qt::ItemIsUserCheckable;
    }
    return result;
}

// Goes through the view so that its stored column and order and the header arrow change along with
// the rows; SetSortColumn then calls back into SortChildren.
void TListTreeModel::sort(int iColumn, Qt::SortOrder iOrder) {
    fView.SetSortColumn(iColumn, iOrder);
}

// Prefix search among the siblings of iStart, using the view's search text in place of the display
// text. Both sides are upper-cased, so case does not matter. Other roles, match kinds and
// recursive searches go to Qt's own version.
QModelIndexList TListTreeModel::match(const QModelIndex& iStart, int iRole, const QVariant& iValue, int iHits,
                                      Qt::MatchFlags iFlags) const {
    const Qt::MatchFlags kind = iFlags & Qt::MatchTypeMask;
    if (iRole != Qt::DisplayRole || kind != Qt::MatchStartsWith || (iFlags & Qt::MatchRecursive))
        return QAbstractItemModel::match(iStart, iRole, iValue, iHits, iFlags);
    QModelIndexList result;
    const QString wanted = iValue.toString().toUpper();
    const TListTreeNode* start = NodeOf(iStart);
    const TListTreeNode* parent = start ? start->Parent : &fRoot;
    const int count = static_cast<int>(parent->Children.size());
    // Also keeps the modulo below from dividing by zero.
    if (count == 0) return result;
    const int first = start ? std::min(start->Row, count - 1) : 0;
    // With 5 rows and a start at row 3, wrapping visits 3, 4, 0, 1, 2; without it only 3 and 4. A
    // negative iHits means no limit.
    const int steps = (iFlags & Qt::MatchWrap) ? count : count - first;
    for (int step = 0; step < steps && (iHits < 0 || result.size() < iHits); ++step) {
        TListTreeNode* node = parent->Children[(first + step) % count].get();
        QString text;
        fView.GetNodeSearchText(node, text);
        if (text.toUpper().startsWith(wanted)) result.append(IndexOf(node, std::max(iStart.column(), 0)));
    }
    return result;
}

// ---------------------------------------------------------------------------
// TBaseListTreeView

TBaseListTreeView::TBaseListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance)
    : QTreeView(iOwner), fInstance(std::move(iInstance)), fModel(new TListTreeModel(*this)) {
    // The selection model exists only from here on, and the connections below depend on it.
    setModel(fModel);
    setRootIsDecorated(false);
    // Lets the view measure one row and use that height for the rest, so an item must not need a
    // taller row than the others.
    setUniformRowHeights(true);
    SetSelectionOptions(fSelectionOptions);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& iSelected) { ConstrainSelection(iSelected); });
    // In the skin's precision (8 bits a channel), so a colour the skin does
    // not set reads back unchanged.
    const auto rgb = [](const QColor& iColor) { return QColor(iColor.rgb()); };
    fColors = TTreeColors{
        .BorderColor = rgb(palette().color(QPalette::Button)),
        .DisabledColor = rgb(palette().color(QPalette::Disabled, QPalette::Text)),
        .DropMarkColor = QColor(0x60, 0xA0, 0xE0),
        .DropTargetBorderColor = rgb(palette().color(QPalette::Active, QPalette::Highlight)),
        .DropTargetColor = QColor(0xA0, 0xC0, 0xF0),
        .FocusedSelectionBorderColor = rgb(palette().color(QPalette::Active, QPalette::Highlight)),
        .FocusedSelectionColor = rgb(palette().color(QPalette::Active, QPalette::Highlight)),
        .GridLineColor = rgb(palette().color(QPalette::Button)),
        .HeaderHotColor = rgb(palette().color(QPalette::ButtonText)),
        .HotColor = rgb(palette().color(QPalette::WindowText)),
        .SelectionRectangleBlendColor = rgb(palette().color(QPalette::Active, QPalette::Highlight)),
        .SelectionRectangleBorderColor = rgb(palette().color(QPalette::Active, QPalette::Highlight)),
        .TreeLineColor = rgb(palette().color(QPalette::Mid)),
        .UnfocusedSelectionBorderColor = rgb(palette().color(QPalette::Inactive, QPalette::Highlight)),
        .UnfocusedSelectionColor = rgb(palette().color(QPalette::Inactive, QPalette::Highlight)),
    };
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setAutoScroll(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    header()->setVisible(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    // A click on the column already sorted by flips its direction; any other column starts
    // ascending.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int iSection) {
        if (iSection == fSortColumn)
            SetSortColumn(iSection, fSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
        else
            SetSortColumn(iSection, Qt::AscendingOrder);
    });
    fQueue = std::make_unique<TVCLMessageQueue>(fInstance, "TBaseListTreeView");
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleListMessage(iMessage); });
    // Creates the delete action, which UpdateEditCommands uses without a null test, so it must
    // come before the connections and the call below.
    BuildPopupMenu();
    // The edit commands, and with them their shortcuts, follow the selection,
    // the focused row and the clipboard whenever they change, not only when
    // the menu opens.
    const auto update = [this] { UpdateEditCommands(); };
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, update);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, update);
    // A reset clears the selection model without a selectionChanged signal, so the commands need
    // this connection to notice it.
    connect(fModel, &QAbstractItemModel::modelReset, this, update);
    connect(fModel, &QAbstractItemModel::rowsRemoved, this, update);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, update);
    UpdateEditCommands();
}

// Unsubscribes while the queue still exists. Virtual calls made from here reach this class's own
// versions, because the derived parts are already gone.
TBaseListTreeView::~TBaseListTreeView() {
    SetList(nullptr);
    fQueue.reset();
}

// Switches to another list, or to none when null: the old list is unsubscribed, its nodes dropped,
// then the new one assigned and read. Passing the same list again rebuilds all rows.
void TBaseListTreeView::SetList(const TRef<IBaseList>& iList) {
    TTreeUpdateBracket update(*this);
    if (fList) fQueue->Unsubscribe(fList.Get());
    fModel->Clear();
    AssignList(iList);
    if (!fList) return;
    // Subscribing before reading leaves no gap. A change made in between is already part of the
    // rows built below, and its message later finds the update state recorded here and does
    // nothing.
    fQueue->Subscribe(fList.Get());
    TReadBracket read(*fList);
    RebuildNodes();
    fLastUpdateState = fList->GetUpdateState();
}

void TBaseListTreeView::AssignList(const TRef<IBaseList>& iList) {
    fList = iList;
}

void TBaseListTreeView::RebuildNodes() {
    if (fList) SyncTreeChildren(*fModel, selectionModel(), *this, fModel->Root(), *fList);
}

// Rebuilds after a change of the list. The state is compared, not the messages counted: if two
// changes take it from 5 to 7 before the first message is handled, that message rebuilds at 7 and
// the second finds 7 and returns.
void TBaseListTreeView::HandleListMessage(const TRef<IBaseMessage>& iMessage) {
    if (!fList || iMessage->GetMessageType() != fListChangeType) return;
    TReadBracket read(*fList);
    const int32_t state = fList->GetUpdateState();
    if (state == fLastUpdateState) return;
    fLastUpdateState = state;
    RebuildNodes();
}

namespace {

// Appends the selected nodes depth first in row order, a parent before its children. Selected rows
// below an unselected parent are found as well.
void CollectSelected(QItemSelectionModel& iSelection, TListTreeModel& iModel, TListTreeNode* iParent,
                     std::vector<TListTreeNode*>& oNodes) {
    const QModelIndex parent = iModel.IndexOf(iParent);
    for (const auto& child : iParent->Children) {
        if (iSelection.isRowSelected(child->Row, parent)) oNodes.push_back(child.get());
        if (!child->Children.empty()) CollectSelected(iSelection, iModel, child.get(), oNodes);
    }
}

} // namespace

// Returns a new list of the same kind as the shown one, holding the selected entries in display
// order with their metadata. Nodes that are not list nodes are skipped. Without a list it throws,
// while a mere lack of selection gives an empty list.
TRef<IBaseList> TBaseListTreeView::GetSelection() {
    if (!fList) throw Exception(kGetSelectionListIsNil);
    TRef<IBaseList> result = fList->CreateEmpty();
    std::vector<TListTreeNode*> nodes;
    if (selectionModel()) CollectSelected(*selectionModel(), *fModel, fModel->Root(), nodes);
    // One bracket: a list that derives state from its items (a playlist's
    // start times) does so once.
    TUpdateBracket update(*result);
    for (TListTreeNode* node : nodes)
        if (IsListNode(node)) result->AddWithMetadata(node->Item, node->Metadata);
    return result;
}

// Deletes the selected entries and hands back those really removed. oRemoved is null without a
// list and empty when nothing was selected. All deletions go to the list of the first selected
// list node; an item not found in it is passed over.
void TBaseListTreeView::DeleteSelection(TRef<IBaseList>& oRemoved) {
    oRemoved = nullptr;
    if (!fList) return;
    oRemoved = fList->CreateEmpty();
    std::vector<TListTreeNode*> nodes;
    if (selectionModel()) CollectSelected(*selectionModel(), *fModel, fModel->Root(), nodes);
    // Holds references of its own, so the loop that deletes does not depend on nodes that may be
    // removed meanwhile.
    std::vector<std::pair<TRef<IInterface>, TRef<IInterface>>> entries;
    TRef<IBaseList> owner;
    for (TListTreeNode* node : nodes) {
        if (!IsListNode(node)) continue;
        entries.emplace_back(node->Item, node->Metadata);
        if (!owner) owner = GetNodeList(node);
    }
    if (entries.empty() || !owner) return;
    TUpdateBracket update(*owner);
    for (const auto& [item, metadata] : entries) {
        // Looked up afresh each time because earlier deletions shift the rest: after A is deleted
        // from A B C, C is at 1 and no longer at 2.
        const int index = owner->IndexOf(item);
        if (index >= 0 && owner->Delete(index)) oRemoved->AddWithMetadata(item, metadata);
    }
}

TListTreeNode* TBaseListTreeView::GetFocusedNode() {
    return selectionModel() ? fModel->NodeOf(selectionModel()->currentIndex()) : nullptr;
}

TRef<IInterface> TBaseListTreeView::GetFocusedItem() {
    TListTreeNode* node = GetFocusedNode();
    return node ? node->Item : nullptr;
}

TRef<IInterface> TBaseListTreeView::GetNodeItem(TListTreeNode* iNode) {
    return iNode ? iNode->Item : nullptr;
}

void TBaseListTreeView::SetNodeMetadata(TListTreeNode* iNode, const TRef<IInterface>& iMetadata) {
    if (iNode) iNode->Metadata = iMetadata;
}

uint32_t TBaseListTreeView::GetNodeKind(TListTreeNode* iNode) {
    return iNode ? iNode->Kind : 0;
}

// Tells nodes filled by SetNodeData from others. Selection, deletion and item messages act only on
// nodes that pass this test.
bool TBaseListTreeView::IsListNode(TListTreeNode* iNode) {
    return GetNodeKind(iNode) == kListNodeKind;
}

bool TBaseListTreeView::IsSorted() {
    return fAutoSort && fSortColumn != -1;
}

void TBaseListTreeView::SetAutoSort(bool iValue) {
    fAutoSort = iValue;
    if (IsSorted()) fModel->SortChildren(fModel->Root());
}

// A column outside the model's range turns sorting off and hides the arrow; the rows then keep
// their present order. Otherwise the top-level rows are sorted at once, whether or not automatic
// sorting is on.
void TBaseListTreeView::SetSortColumn(int iColumn, Qt::SortOrder iOrder) {
    if (iColumn < 0 || iColumn >= fModel->columnCount()) iColumn = -1;
    fSortColumn = iColumn;
    fSortOrder = iOrder;
    header()->setSortIndicatorShown(iColumn >= 0);
    if (iColumn >= 0) header()->setSortIndicator(iColumn, iOrder);
    fModel->SortChildren(fModel->Root());
}

// Maps the options to Qt's selection behaviour and mode. The sibling constraint has no counterpart
// in Qt and is applied by ConstrainSelection when the selection next grows.
void TBaseListTreeView::SetSelectionOptions(TTreeSelectionOptions iOptions) {
    fSelectionOptions = iOptions;
    setSelectionBehavior(iOptions.Contains(toFullRowSelect) ? QAbstractItemView::SelectRows
                                                            : QAbstractItemView::SelectItems);
    setSelectionMode(iOptions.Contains(toMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                      : QAbstractItemView::SingleSelection);
}

// Keeps selected rows under one parent by deselecting the others after the fact. If A1 under A is
// selected and B1 under B is added, A1 is not among the new ranges, so A is kept and B1 is
// deselected again.
void TBaseListTreeView::ConstrainSelection(const QItemSelection& iSelected) {
    if (fConstrainingSelection || iSelected.isEmpty() ||
        !fSelectionOptions.Contains(toSiblingSelectConstraint))
        return;
    QItemSelectionModel& selection = *selectionModel();
    // Common case first: everything selected shares one parent.
    const QModelIndex first = iSelected.first().parent();
    const QItemSelection all = selection.selection();
    if (std::all_of(all.begin(), all.end(),
                    [&](const QItemSelectionRange& r) { return r.parent() == first; }))
        return;
    // The rows selected before keep their parent; without them the focused
    // row, when it is among the new ones, chooses.
    QModelIndex parent = first;
    const QModelIndex current = selection.currentIndex();
    bool found = false;
    for (const QItemSelectionRange& range : all) {
        // Looks for one row that was selected before this change; its parent decides, and the
        // search ends there.
        for (int row = range.top(); row <= range.bottom() && !found; ++row)
            if (!iSelected.contains(range.model()->index(row, range.left(), range.parent()))) {
                parent = range.parent();
                found = true;
            }
        if (found) break;
    }
    if (!found && current.isValid() && iSelected.contains(current)) parent = current.parent();
    QItemSelection refused;
    for (const QItemSelectionRange& range : all)
        if (range.parent() != parent) refused.append(range);
    if (refused.isEmpty()) return;
    // select emits selectionChanged before it returns, which enters this method again; the flag
    // turns that nested call away.
    fConstrainingSelection = true;
    selection.select(refused, QItemSelectionModel::Deselect);
    fConstrainingSelection = false;
}

// Keeps the whole set, but passes only the selection and disabled text colours on to the palette,
// from which Qt's own drawing takes them.
void TBaseListTreeView::SetTreeColors(const TTreeColors& iColors) {
    fColors = iColors;
    QPalette colors = palette();
    colors.setColor(QPalette::Active, QPalette::Highlight, iColors.FocusedSelectionColor);
    colors.setColor(QPalette::Inactive, QPalette::Highlight, iColors.UnfocusedSelectionColor);
    colors.setColor(QPalette::Disabled, QPalette::Text, iColors.DisabledColor);
    setPalette(colors);
    viewport()->update();
}

// Brackets may nest: only the outermost one switches painting off and on again. A surplus
// EndTreeUpdate is ignored, so the count never goes below zero.
void TBaseListTreeView::BeginTreeUpdate() {
    if (fUpdateCount++ == 0) viewport()->setUpdatesEnabled(false);
}

void TBaseListTreeView::EndTreeUpdate() {
    if (fUpdateCount > 0 && --fUpdateCount == 0) viewport()->setUpdatesEnabled(true);
}

void TBaseListTreeView::SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                                    const TRef<IInterface>& iMetadata) {
    iNode->Kind = kListNodeKind;
    iNode->Item = iItem;
    iNode->Metadata = iMetadata;
}

QString TBaseListTreeView::GetNodeText(TListTreeNode*, int) {
    return {};
}

Qt::CheckState TBaseListTreeView::GetNodeCheckState(TListTreeNode*, bool& oHasCheck) {
    oHasCheck = false;
    return Qt::Unchecked;
}

// Orders by the displayed text without regard to case. SortChildren relies on the sign of the
// result, and an override must order consistently for the binary search and the sort to work.
int TBaseListTreeView::CompareNodes(TListTreeNode* iA, TListTreeNode* iB, int iColumn) {
    return NaturalCompareText(GetNodeText(iA, iColumn), GetNodeText(iB, iColumn), false);
}

// Searches the column of the current cell. Without a current cell the column is -1, which becomes
// 0.
void TBaseListTreeView::GetNodeSearchText(TListTreeNode* iNode, QString& oText) {
    const int column = selectionModel() ? std::max(selectionModel()->currentIndex().column(), 0) : 0;
    oText = GetNodeText(iNode, column);
}

TRef<IBaseList> TBaseListTreeView::GetNodeList(TListTreeNode*) {
    return fList;
}

// Turns a drop target into an index in the list. For an item at index 2, dmAbove and dmOnNode give
// 2 and dmBelow gives 3; without a node the position is the end. Places are looked up in the list,
// as the row differs from the list index once the view is sorted.
bool TBaseListTreeView::GetDropPosition(TListTreeNode* iNode, TDropMode iMode, int& oIndex,
                                        TRef<IBaseList>& oList) {
    oList = fList;
    if (!oList) return false;
    if (iNode) {
        oIndex = oList->IndexOf(iNode->Item);
        if (oIndex < 0) oIndex = oList->GetCount();
        if (iMode == TDropMode::dmBelow) ++oIndex;
    } else {
        oIndex = oList->GetCount();
    }
    return true;
}

// New entries go in front of the focused item, or at the end when no row has the focus.
bool TBaseListTreeView::GetInsertPosition(int& oIndex, TRef<IBaseList>& oList) {
    return GetDropPosition(GetFocusedNode(), TDropMode::dmAbove, oIndex, oList);
}

void TBaseListTreeView::BuildPopupMenu() {
    fPopupMenu = new QMenu(this);
    connect(fPopupMenu, &QMenu::aboutToShow, this, [this] { UpdatePopupMenu(); });
    fDeleteAction = fPopupMenu->addAction(QString::fromStdString(_("Delete")));
    fDeleteAction->setShortcut(QKeySequence::Delete);
    fDeleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut's context is a widget, so the action must belong to the view as well as to the
    // menu. With it the key works while the view or one of its children has the focus.
    addAction(fDeleteAction);
    connect(fDeleteAction, &QAction::triggered, this, GuardedSlot([this](bool) {
                // Tested again at the moment of use, since the action's visibility reflects the
                // read-only state only as of the last update.
                if (fReadOnly) return;
                TRef<IBaseList> removed;
                DeleteSelection(removed);
            }));
}

void TBaseListTreeView::UpdatePopupMenu() {
    UpdateEditCommands();
}

void TBaseListTreeView::UpdateEditCommands() {
    fDeleteAction->setVisible(!fReadOnly);
    fDeleteAction->setEnabled(selectionModel() && selectionModel()->hasSelection());
}

// popup returns at once. The commands are brought up to date by the menu's aboutToShow signal.
void TBaseListTreeView::contextMenuEvent(QContextMenuEvent* iEvent) {
    fPopupMenu->popup(iEvent->globalPos());
}

// Returns the tree's own accessibility object, asking Qt for it only while accessibility is
// active. Null, also when the interface is of another type, makes the callers fall back to
// QTreeView's behaviour.
TBaseTreeAccessible* TBaseListTreeView::OwnAccessible() {
    if (fAccessible || !QAccessible::isActive()) return fAccessible;
    return dynamic_cast<TBaseTreeAccessible*>(QAccessible::queryAccessibleInterface(this));
}

// Reports an event for a top-level row. An invalid index, a nested row or a row without an
// accessible child sends nothing. The child number comes from the accessible tree itself, so it
// matches what a screen reader finds there.
void TBaseListTreeView::SendRowAccessibilityEvent(TBaseTreeAccessible& iTree, QAccessible::Event iEvent,
                                                  const QModelIndex& iIndex) {
    TListTreeNode* node = iIndex.isValid() ? fModel->NodeOf(iIndex) : nullptr;
    if (!node || node->Parent != fModel->Root()) return;
    QAccessibleInterface* row = iTree.child(node->Row);
    if (!row) return;
    QAccessibleEvent event(this, iEvent);
    event.setChild(iTree.indexOfChild(row));
    TellScreenReaders(&event);
}

void TBaseListTreeView::currentChanged(const QModelIndex& iCurrent, const QModelIndex& iPrevious) {
    TBaseTreeAccessible* tree = OwnAccessible();
    if (!tree) {
        QTreeView::currentChanged(iCurrent, iPrevious);
        return;
    }
    // Skips QTreeView's version, which would send a focus event with its own child numbering
    // besides the one sent below. The repaint it would have done is made up for in the loop.
    QAbstractItemView::currentChanged(iCurrent, iPrevious);
    // The focus frame spans the whole row.
    for (const QModelIndex& index : {iPrevious, iCurrent}) {
        if (!index.isValid()) continue;
        QRect row = visualRect(index);
        row.setLeft(0);
        row.setRight(viewport()->width());
        viewport()->update(row);
    }
    if (hasFocus()) SendRowAccessibilityEvent(*tree, QAccessible::Focus, iCurrent);
}

void TBaseListTreeView::selectionChanged(const QItemSelection& iSelected, const QItemSelection& iDeselected) {
    TBaseTreeAccessible* tree = OwnAccessible();
    if (!tree) {
        QTreeView::selectionChanged(iSelected, iDeselected);
        return;
    }
    // Passes over QTreeView for the same reason as in currentChanged. Only the first index of each
    // set is reported, so selecting many rows sends one event; value(0) gives an invalid index if
    // there is none, and that is ignored.
    QAbstractItemView::selectionChanged(iSelected, iDeselected);
    if (!iSelected.isEmpty()) SendRowAccessibilityEvent(*tree, QAccessible::SelectionAdd, iSelected.indexes().value(0));
    if (!iDeselected.isEmpty())
        SendRowAccessibilityEvent(*tree, QAccessible::SelectionRemove, iDeselected.indexes().value(0));
}

// ---------------------------------------------------------------------------
// TObservableListTreeView

TObservableListTreeView::TObservableListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance)
    : TBaseListTreeView(iOwner, std::move(iInstance)) {}

// Keeps a second, typed reference to the same list. It is null for a list that is not observable,
// and messages about single items are then ignored.
void TObservableListTreeView::AssignList(const TRef<IBaseList>& iList) {
    TBaseListTreeView::AssignList(iList);
    fObservableList = Supports<IObservableList>(iList);
}

void TObservableListTreeView::SetItemChangeTypes(std::string iItemChange, std::string iMetadataChange) {
    fItemChangeType = std::move(iItemChange);
    fMetadataChangeType = std::move(iMetadataChange);
}

// Lets the base class rebuild first, so that the rows agree with the list before a node is looked
// for. A message about one item then carries the object's id as its first value; should both types
// be the same string, it counts as an item change.
void TObservableListTreeView::HandleListMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseListTreeView::HandleListMessage(iMessage);
    if (!fObservableList) return;
    const std::string type = iMessage->GetMessageType();
    const bool itemChange = type == fItemChangeType;
    if (!itemChange && type != fMetadataChangeType) return;
    if (iMessage->GetDataCount() < 1) return;
    TObjectID id = -1;
    try {
        id = iMessage->GetData(0).AsInteger();
    } catch (const std::exception&) {
        return; // not an object id: nothing to follow
    }
    TReadBracket read(*fObservableList);
    TRef<IObservable> found = fObservableList->FindByID(id);
    // The object may have left the list by the time its message arrives.
    if (!found) return;
    TRef<IInterface> item(static_cast<IInterface*>(found.Get()));
    // Compares by object identity and looks at top-level rows only. The loop ends right after the
    // handler runs, so it does not go on with children the handler may have changed.
    for (const auto& child : Model().Root()->Children) {
        if (!IsListNode(child.get()) || child->Item.Get() != item.Get()) continue;
        if (itemChange)
            ItemChanged(item, child.get());
        else
            ItemMetadataChanged(item, child.get());
        break;
    }
}

// Redraws the item's row and its direct children, whose text may derive from the item; deeper
// levels are not redrawn.
void TObservableListTreeView::ItemChanged(const TRef<IInterface>&, TListTreeNode* iNode) {
    Model().RowsChanged(iNode->Parent, iNode->Row, iNode->Row);
    if (!iNode->Children.empty())
        Model().RowsChanged(iNode, 0, static_cast<int>(iNode->Children.size()) - 1);
}

// ---------------------------------------------------------------------------
// TConfigObjectListTreeView

TConfigObjectListTreeView::TConfigObjectListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance,
                                                     bool iRuntime)
    : TObservableListTreeView(iOwner, std::move(iInstance)), fRuntime(iRuntime) {
    SetupColumns();
}

void TConfigObjectListTreeView::SetupColumns() {
    header()->setVisible(false);
}

// The same caption for any column, and empty for a node whose item is not a config object.
QString TConfigObjectListTreeView::GetNodeText(TListTreeNode* iNode, int) {
    TRef<IConfigObject> object = Supports<IConfigObject>(iNode->Item);
    return object ? QString::fromStdString(object->GetCaption()) : QString();
}

// Only list nodes holding a config object get a check box. The state is read from the object each
// time, so there is no copy to keep in step.
Qt::CheckState TConfigObjectListTreeView::GetNodeCheckState(TListTreeNode* iNode, bool& oHasCheck) {
    TRef<IConfigObject> object = IsListNode(iNode) ? Supports<IConfigObject>(iNode->Item) : nullptr;
    oHasCheck = object != nullptr;
    return object && object->GetEnabled() ? Qt::Checked : Qt::Unchecked;
}

// Only changes the object; the model's setData redraws the row afterwards.
void TConfigObjectListTreeView::NodeChecked(TListTreeNode* iNode, bool iChecked) {
    if (TRef<IConfigObject> object = Supports<IConfigObject>(iNode->Item)) object->SetEnabled(iChecked);
}

void TConfigObjectListTreeView::ItemChanged(const TRef<IInterface>& iItem, TListTreeNode* iNode) {
    // The check box reads the object's state, so the repaint shows it.
    TObservableListTreeView::ItemChanged(iItem, iNode);
}

// ---- Drop position and mark -------------------------------------------------

TDropMode TBaseListTreeView::DropModeAt(const QPoint& iPosition, TListTreeNode*& oNode) {
    const QModelIndex index = indexAt(iPosition);
    oNode = Model().NodeOf(index);
    if (!oNode) return TDropMode::dmNowhere;
    const QRect rect = visualRect(index);
    const int offset = iPosition.y() - rect.top();
    const int quarter = rect.height() / 4;
    if (offset < quarter) return TDropMode::dmAbove;
    if (offset >= rect.height() - quarter) return TDropMode::dmBelow;
    return TDropMode::dmOnNode;
}

// True also for a row inside a selected subtree. The walk stops before the root, which has no row
// of its own.
bool TBaseListTreeView::IsNodeOrAncestorSelected(TListTreeNode* iNode) {
    if (!selectionModel()) return false;
    for (TListTreeNode* node = iNode; node && node != Model().Root(); node = node->Parent)
        if (selectionModel()->isRowSelected(node->Row, Model().IndexOf(node->Parent))) return true;
    return false;
}

// Moves the mark, or removes it when there is no node or the mode is dmNowhere, as the rectangle
// then stays empty. The lines straddle the border between rows: for a row at 40 with height 20,
// below covers 59 and 60, the same pixels as above for the next row.
void TBaseListTreeView::ShowDropMark(TListTreeNode* iNode, TDropMode iMode) {
    QRect mark;
    if (iNode && iMode != TDropMode::dmNowhere) {
        const QRect row = visualRect(Model().IndexOf(iNode));
        const QRect line(0, row.top(), viewport()->width(), row.height());
        if (iMode == TDropMode::dmAbove)
            mark = QRect(line.left(), line.top() - 1, line.width(), 2);
        else if (iMode == TDropMode::dmBelow)
            mark = QRect(line.left(), line.bottom(), line.width(), 2);
        else
            mark = line.adjusted(0, 0, -1, -1);
    }
    // Repeated calls during a drag mostly find the same mark; returning here spares the repaint.
    if (mark == fDropMark && iMode == fDropMarkMode) return;
    // One pixel is added on each side, since the frame drawn with a pen reaches past the
    // rectangle's right and bottom edges. Both old and new areas are repainted, or the old mark
    // would stay visible.
    const QRect old = fDropMark.adjusted(-1, -1, 1, 1);
    fDropMark = mark;
    fDropMarkMode = iMode;
    viewport()->update(old);
    viewport()->update(mark.adjusted(-1, -1, 1, 1));
}

// Draws what ShowDropMark stored: a frame around the row for dmOnNode, otherwise a filled bar. The
// colour is the active highlight, which SetTreeColors sets from FocusedSelectionColor.
void TBaseListTreeView::PaintDropMark(QPainter& iPainter) {
    if (fDropMark.isEmpty()) return;
    const QColor color = palette().color(QPalette::Active, QPalette::Highlight);
    if (fDropMarkMode == TDropMode::dmOnNode) {
        iPainter.setPen(QPen(color, 1));
        iPainter.setBrush(Qt::NoBrush);
        iPainter.drawRect(fDropMark);
    } else {
        iPainter.fillRect(fDropMark, color);
    }
}

} // namespace korvandi
