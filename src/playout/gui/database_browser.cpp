/*
 * Shows the databases as a tree that is read level by level, and turns selected nodes into
 * playlists. The model owns the nodes and finds them by handle. Opening a node leads through
 * fetchMore to FillNode, which hands the node's handle to the database; the database answers with
 * AddNode calls that end in StageChild. Messages keep the top-level nodes in step with the
 * database list and each database's state. Closing a node frees everything below it, so node
 * pointers must not be kept across a collapse or a removal.
 */
#include "playout/gui/database_browser.h"

#include <algorithm>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/database_list.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "gui/clipboard.h"
#include "gui/database_icons.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"

namespace korvandi {

namespace {

constexpr int kItemColumnWidth = 190;
// A lower limit in pixels; the tree's constructor widens the column when the header text needs
// more.
constexpr int kDurationColumnWidth = 54;

// A cross-cast between interfaces: the result is null for a null object or one that is not
// observable.
IObservable* ObservableOf(IInterface* iObject) {
    return dynamic_cast<IObservable*>(iObject);
}

// The hourglass while a level is read, also when the database fails.
class TWaitCursor {
public:
    // Qt stacks override cursors, so each one set needs exactly one restore. Copying is ruled out
    // because a copy would restore a second time.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

// ---- Model --------------------------------------------------------------------

TDatabaseTreeModel::TDatabaseTreeModel(QObject* iParent) : QAbstractItemModel(iParent) {
    // Handle 0 stands for the invisible root, so FindNode can return it like any other node.
    fNodes[0] = &fRoot;
}

TDatabaseTreeModel::~TDatabaseTreeModel() = default;

// Returns null for an invalid index, not the root; callers that mean the top level have to choose
// fRoot themselves.
TDatabaseTreeNode* TDatabaseTreeModel::Node(const QModelIndex& iIndex) const {
    return iIndex.isValid() ? static_cast<TDatabaseTreeNode*>(iIndex.internalPointer()) : nullptr;
}

// Searches the parent's children for the row, so the cost grows with the number of siblings. The
// root, a node without a parent and a node not yet inserted all give an invalid index, which Qt
// reads as the top level.
QModelIndex TDatabaseTreeModel::IndexOf(TDatabaseTreeNode* iNode, int iColumn) const {
    if (!iNode || iNode == &fRoot || !iNode->Parent) return {};
    const auto& siblings = iNode->Parent->Children;
    const auto at = std::find_if(siblings.begin(), siblings.end(),
                                 [&](const auto& iChild) { return iChild.get() == iNode; });
    if (at == siblings.end()) return {};
    return createIndex(static_cast<int>(at - siblings.begin()), iColumn, iNode);
}

// Removed nodes leave the map through Forget, so an outdated handle gives null instead of a
// dangling pointer.
TDatabaseTreeNode* TDatabaseTreeModel::FindNode(uint32_t iHandle) const {
    const auto found = fNodes.find(iHandle);
    return found == fNodes.end() ? nullptr : found->second;
}

QModelIndex TDatabaseTreeModel::index(int iRow, int iColumn, const QModelIndex& iParent) const {
    const TDatabaseTreeNode* parent = iParent.isValid() ? Node(iParent) : &fRoot;
    // Checked here because the child is fetched by row without any further test.
    if (iRow < 0 || iColumn < 0 || iColumn > kDatabaseDurationColumn ||
        iRow >= static_cast<int>(parent->Children.size()))
        return {};
    return createIndex(iRow, iColumn, parent->Children[static_cast<size_t>(iRow)].get());
}

QModelIndex TDatabaseTreeModel::parent(const QModelIndex& iIndex) const {
    const TDatabaseTreeNode* node = Node(iIndex);
    // Nodes directly under the root report no parent, since the root itself has no index.
    if (!node || node->Parent == &fRoot) return {};
    return IndexOf(node->Parent);
}

int TDatabaseTreeModel::rowCount(const QModelIndex& iParent) const {
    // Only the first column carries children, as Qt's tree models are expected to do.
    if (iParent.column() > 0) return 0;
    const TDatabaseTreeNode* parent = iParent.isValid() ? Node(iParent) : &fRoot;
    return static_cast<int>(parent->Children.size());
}

int TDatabaseTreeModel::columnCount(const QModelIndex&) const {
    return kDatabaseDurationColumn + 1;
}

QVariant TDatabaseTreeModel::data(const QModelIndex& iIndex, int iRole) const {
    const TDatabaseTreeNode* node = Node(iIndex);
    if (!node) return {};
    switch (iRole) {
    case Qt::DisplayRole:
        if (iIndex.column() == kDatabaseItemColumn) return QString::fromStdString(node->Data.Caption);
        return QString::fromStdString(TDatabaseTreeView::FormatDuration(node->Data.Duration));
    case Qt::ToolTipRole:
        return iIndex.column() == kDatabaseItemColumn ? QString::fromStdString(node->Data.Caption)
                                                      : QVariant();
    case Qt::DecorationRole:
        if (iIndex.column() == kDatabaseItemColumn)
            if (const int icon = TDatabaseTreeView::NodeIcon(*node); icon >= 0) return DatabaseIcon(icon);
        return {};
    case Qt::TextAlignmentRole:
        if (iIndex.column() == kDatabaseDurationColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TDatabaseTreeModel::headerData(int iSection, Qt::Orientation iOrientation, int iRole) const {
    if (iOrientation != Qt::Horizontal) return {};
    if (iRole == Qt::DisplayRole)
        return QString::fromStdString(iSection == kDatabaseItemColumn ? _("Item") : _("Duration"));
    if (iRole == Qt::TextAlignmentRole && iSection == kDatabaseDurationColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TDatabaseTreeModel::flags(const QModelIndex& iIndex) const {
    if (!iIndex.isValid()) return Qt::NoItemFlags;
    // The view starts a drag only from items that carry the drag flag.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// Answers from the Expandable flag and not from the children present, so a node shows its expand
// button before its level has been read. A node that turns out to be empty still counts as
// expandable.
bool TDatabaseTreeModel::hasChildren(const QModelIndex& iParent) const {
    if (!iParent.isValid()) return !fRoot.Children.empty();
    if (iParent.column() > 0) return false;
    return Node(iParent)->Expandable;
}

// True until the level has been read once; DeleteChildren clears Loaded and so makes the node
// readable again.
bool TDatabaseTreeModel::canFetchMore(const QModelIndex& iParent) const {
    const TDatabaseTreeNode* node = Node(iParent);
    return node && iParent.column() == 0 && node->Expandable && !node->Loaded;
}

void TDatabaseTreeModel::fetchMore(const QModelIndex& iParent) {
    TDatabaseTreeNode* node = Node(iParent);
    if (!node) return;
    try {
        FillNode(*node);
    } catch (const std::exception& e) {
        // Qt called us: the failure goes to the GUI here, not through Qt.
        if (fOnFillError) fOnFillError(e.what());
    }
}

// Appends at the end. The reference returned stays valid until the node is removed, because the
// parent holds the node through a pointer that can move without moving the node.
TDatabaseTreeNode& TDatabaseTreeModel::AddChild(TDatabaseTreeNode& iParent, TDatabaseNodeData iData,
                                                bool iExpandable) {
    auto node = std::make_unique<TDatabaseTreeNode>();
    node->Data = std::move(iData);
    node->Expandable = iExpandable;
    TDatabaseTreeNode& added = *node;
    InsertChild(iParent, static_cast<int>(iParent.Children.size()), std::move(node));
    return added;
}

// Takes over the node, gives it its parent and a new handle, and enters it in the map before the
// view hears of the row. The child list may change only between the begin and end calls, or the
// view's rows no longer match the model.
void TDatabaseTreeModel::InsertChild(TDatabaseTreeNode& iParent, int iRow,
                                     std::unique_ptr<TDatabaseTreeNode> iNode) {
    iNode->Parent = &iParent;
    iNode->Handle = fNextHandle++;
    fNodes[iNode->Handle] = iNode.get();
    beginInsertRows(IndexOf(&iParent), iRow, iRow);
    iParent.Children.insert(iParent.Children.begin() + iRow, std::move(iNode));
    endInsertRows();
}

void TDatabaseTreeModel::RemoveChild(TDatabaseTreeNode& iParent, int iRow) {
    beginRemoveRows(IndexOf(&iParent), iRow, iRow);
    // Has to come before the erase, which destroys the node and everything under it.
    Forget(*iParent.Children[static_cast<size_t>(iRow)]);
    iParent.Children.erase(iParent.Children.begin() + iRow);
    endRemoveRows();
}

// Drops the handles of the node and its whole loaded subtree; the nodes themselves are freed by
// the caller.
void TDatabaseTreeModel::Forget(TDatabaseTreeNode& iNode) {
    fNodes.erase(iNode.Handle);
    for (const auto& child : iNode.Children)
        Forget(*child);
}

void TDatabaseTreeModel::DeleteChildren(TDatabaseTreeNode& iNode) {
    // Cleared even when there are no children, so that a level read as empty is read again next
    // time.
    iNode.Loaded = false;
    if (iNode.Children.empty()) return;
    // Qt wants the first and last row, both included: five children are removed as rows 0 to 4.
    // The early return above keeps an empty range from being announced.
    beginRemoveRows(IndexOf(&iNode), 0, static_cast<int>(iNode.Children.size()) - 1);
    for (const auto& child : iNode.Children)
        Forget(*child);
    iNode.Children.clear();
    endRemoveRows();
}

void TDatabaseTreeModel::SetExpandable(TDatabaseTreeNode& iNode, bool iValue) {
    // An unchanged value must not cost the view a new layout.
    if (iNode.Expandable == iValue) return;
    iNode.Expandable = iValue;
    // The view keeps whether a row has children: let it look again.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

// Children of the node being filled are held back in fStaged, with handle and map entry already
// set, so the database can look them up by handle before the view sees them. A child for another
// parent is inserted at once.
void TDatabaseTreeModel::StageChild(TDatabaseTreeNode& iParent, TDatabaseNodeData iData) {
    // Read before iData is moved from.
    const bool expandable = iData.ExpectChildren;
    if (&iParent != fFilling) {
        AddChild(iParent, std::move(iData), expandable);
        return;
    }
    auto node = std::make_unique<TDatabaseTreeNode>();
    node->Data = std::move(iData);
    node->Expandable = expandable;
    node->Parent = &iParent;
    node->Handle = fNextHandle++;
    fNodes[node->Handle] = node.get();
    fStaged.push_back(std::move(node));
}

// Reads one level from the database. Old children go first, so the new ones can start at row 0. An
// exception from the database is passed on after whatever arrived has been inserted; fetchMore is
// where it is caught.
void TDatabaseTreeModel::FillNode(TDatabaseTreeNode& iNode) {
    const TWaitCursor wait;
    DeleteChildren(iNode);
    // Set before the read and left set when the read fails or is skipped, so the view does not
    // keep asking for the same level. Closing the node clears it.
    iNode.Loaded = true;
    // A reference of its own keeps the database alive for the whole read.
    const TRef<IDatabase> database = iNode.Data.Database;
    if (!database || !fTree || database->GetState() != dsConnected) return;
    // The children come in one insertion, however many the database adds.
    fFilling = &iNode;
    fStaged.clear();
    // Ends the staging and moves the collected nodes into the tree as one block. Three staged
    // nodes are announced as rows 0 to 2; with none, no insertion is announced at all.
    const auto insertStaged = [&] {
        fFilling = nullptr;
        std::vector<std::unique_ptr<TDatabaseTreeNode>> staged = std::move(fStaged);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        fStaged.clear();
        if (staged.empty()) return;
        beginInsertRows(IndexOf(&iNode), 0, static_cast<int>(staged.size()) - 1);
        for (auto& node : staged)
            iNode.Children.push_back(std::move(node));
        endInsertRows();
    };
    try {
        database->FillDatabaseTree(TRef<IDatabaseTree>(fTree), iNode.Handle, iNode.Data);
    } catch (...) {
        // The staged nodes are already in the handle map, so they are put into the tree even after
        // a failure. Dropping them would leave map entries that point to freed nodes.
        insertStaged();
        throw;
    }
    insertStaged();
}

// ---- Tree -----------------------------------------------------------------------

TDatabaseTreeView::TDatabaseTreeView(QWidget* iPane, const TRef<IInstanceData>& iInstance)
    : QTreeView(iPane), fInstance(iInstance), fDatabases(iInstance->GetDatabases()),
      fModel(new TDatabaseTreeModel(this)) {
    setObjectName("tvDatabase");
    // The model passes this view to the databases as their tree; without it FillNode reads
    // nothing.
    fModel->SetTree(this);
    fModel->SetOnFillError([](const std::string& iMessage) { ShowErrorMessage(iMessage); });
    setModel(fModel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setIconSize(QSize(kDatabaseIconSize, kDatabaseIconSize));
    // "Item" takes the room "Duration" leaves.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(kDatabaseItemColumn, QHeaderView::Stretch);
    header()->setSectionResizeMode(kDatabaseDurationColumn, QHeaderView::Interactive);
    header()->resizeSection(kDatabaseItemColumn, kItemColumnWidth);
    // 54 pixels, or the header's text where that is wider.
    const int durationText =
        header()->fontMetrics().horizontalAdvance(
            fModel->headerData(kDatabaseDurationColumn, Qt::Horizontal, Qt::DisplayRole).toString()) +
        16;
    // A header text of 30 pixels gives 46 with its 16 pixels of room, so the column stays at 54; a
    // text of 50 pixels makes it 66.
    header()->resizeSection(kDatabaseDurationColumn, std::max(kDurationColumnWidth, durationText));
    connect(this, &QTreeView::collapsed, this,
            GuardedSlot([this](const QModelIndex& iIndex) { NodeCollapsed(iIndex); }));
    connect(this, &QAbstractItemView::doubleClicked, this,
            GuardedSlot([this](const QModelIndex& iIndex) { DoubleClicked(iIndex); }));

    fPopup = new QMenu(this);
    fConnect = fPopup->addAction(QString::fromStdString(_("Connect")));
    fDisconnect = fPopup->addAction(QString::fromStdString(_("Disconnect")));
    fPopup->addSeparator();
    fCopy = fPopup->addAction(QString::fromStdString(_("Copy")));
    fCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    fCopy->setShortcutContext(Qt::WidgetShortcut);
    // The shortcut works only through a widget that holds the action, and with this context only
    // while the tree has the focus. Being in the popup menu alone would not be enough.
    addAction(fCopy);
    connect(fConnect, &QAction::triggered, this, GuardedSlot([this](bool) {
                // Only a top-level node stands for a database as a whole, so the focus is tested
                // again when the action runs.
                if (TDatabaseTreeNode* node = FocusedNode(); node && node->Parent == fModel->Root())
                    node->Data.Database->SetActive(true);
            }));
    connect(fDisconnect, &QAction::triggered, this, GuardedSlot([this](bool) {
                if (TDatabaseTreeNode* node = FocusedNode(); node && node->Parent == fModel->Root())
                    node->Data.Database->SetActive(false);
            }));
    connect(fCopy, &QAction::triggered, this, GuardedSlot([this](bool) {
                // Without a directly selected item the shortcut leaves the clipboard as it was.
                if (HasSelectedItem()) CopyItemsToClipboard(GetSelectionPlaylist());
            }));

    fQueue = std::make_unique<TVCLMessageQueue>(fInstance, "TDatabaseTreeView");
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleMessage(iMessage); });
    if (fDatabases) fQueue->Subscribe(ObservableOf(fDatabases.Get()));
    // Comes last because it needs the queue: each database in the list is subscribed through it.
    SyncRoots();
}

// Subscriptions are undone while the queue still exists, and the queue goes before the members its
// message handler uses.
TDatabaseTreeView::~TDatabaseTreeView() {
    if (fDatabases) fQueue->Unsubscribe(ObservableOf(fDatabases.Get()));
    for (const TRef<IDatabase>& database : fSubscribed)
        fQueue->Unsubscribe(ObservableOf(database.Get()));
    fQueue.reset();
}

// Called by a database while FillNode runs, with the handle it was given or that of a node it has
// just added. An unknown handle raises an error instead of losing the node silently.
void TDatabaseTreeView::AddNode(uint32_t iParent, const TRef<IDatabase>& iDatabase,
                                TDatabaseTreeNodeType iNodeType, const std::string& iCaption,
                                bool iExpectChildren, double iDuration, const std::string& iData) {
    TDatabaseTreeNode* parent = fModel->FindNode(iParent);
    if (!parent) throw EMessage(fmt::sprintf(kUnknownDatabaseNode, iParent));
    fModel->StageChild(*parent, {iDatabase, iNodeType, iCaption, iDuration, iExpectChildren, iData});
}

// Returns a copy, so the caller's data stays valid when the node is freed.
TDatabaseNodeData TDatabaseTreeView::GetDataOfNode(uint32_t iNode) {
    const TDatabaseTreeNode* node = fModel->FindNode(iNode);
    if (!node) throw EMessage(fmt::sprintf(kUnknownDatabaseNode, iNode));
    return node->Data;
}

std::string TDatabaseTreeView::FormatDuration(double iSeconds) {
    // Zero and negative durations give an empty cell.
    return iSeconds > 0 ? FormatTimeValue(kDatabaseDurationFormat, true, iSeconds) : std::string();
}

int TDatabaseTreeView::NodeIcon(const TDatabaseTreeNode& iNode) {
    switch (iNode.Data.NodeType) {
    case ntRoot:
        // Uses the state stored by InitRootNode, so painting does not have to ask the database.
        if (iNode.State == dsConnected) return diDatabase;
        return iNode.State == dsConnecting ? diConnecting : diDisabled;
    case ntItem:
        return diItem;
    case ntText:
        return -1;
    case ntFolderRoot:
        return diFolderRoot;
    case ntArtistRoot:
        return diArtists;
    case ntAttributeRoot:
        return diAttributes;
    case ntTypeRoot:
        return diTypes;
    default:
        return diFolder;
    }
}

// Brings the top-level nodes in line with the database list. With roots A, B, C and the list C, A,
// D, B is removed first; C is then taken from its later row and made anew in row 0, A already fits
// in row 1, and D is inserted in row 2.
void TDatabaseTreeView::SyncRoots() {
    std::vector<TRef<IDatabase>> databases;
    if (fDatabases) {
        // The list is only copied inside the bracket; the work on the tree follows after it has
        // closed.
        TReadBracket read(*fDatabases);
        for (int i = 0; i < fDatabases->GetCount(); ++i)
            if (const TRef<IDatabase> database = fDatabases->GetItem(i)) databases.push_back(database);
    }
    // Done before InitRootNode reads the states, so that a change after the read is still
    // reported.
    SyncSubscriptions(databases);
    TDatabaseTreeNode& top = *fModel->Root();
    // Roots whose database left go; the others keep their place and their
    // open levels, new ones come in at their database's position.
    for (int row = static_cast<int>(top.Children.size()) - 1; row >= 0; --row)
        if (std::find(databases.begin(), databases.end(),
                      top.Children[static_cast<size_t>(row)]->Data.Database) == databases.end())
            fModel->RemoveChild(top, row);
    for (size_t i = 0; i < databases.size(); ++i) {
        if (i < top.Children.size() && top.Children[i]->Data.Database == databases[i]) continue;
        // Removing the later root first keeps the database from appearing twice. Its replacement
        // starts closed, with its levels unread.
        for (size_t later = i + 1; later < top.Children.size(); ++later)
            if (top.Children[later]->Data.Database == databases[i]) {
                fModel->RemoveChild(top, static_cast<int>(later));
                break;
            }
        auto node = std::make_unique<TDatabaseTreeNode>();
        node->Data.Database = databases[i];
        node->Data.NodeType = ntRoot;
        node->Data.Caption = databases[i]->GetCaption();
        TDatabaseTreeNode& added = *node;
        fModel->InsertChild(top, static_cast<int>(i), std::move(node));
        // Needs the node in the tree already, because it works with the node's index.
        InitRootNode(added);
    }
    // Trims what is left behind the last matching row, such as a second root for a database that
    // is now listed once.
    while (top.Children.size() > databases.size())
        fModel->RemoveChild(top, static_cast<int>(top.Children.size()) - 1);
}

void TDatabaseTreeView::SyncSubscriptions(const std::vector<TRef<IDatabase>>& iDatabases) {
    // A database that joins the list is heard from then on, one that leaves
    // is let go: its root's visibility and expand button follow its state.
    for (auto it = fSubscribed.begin(); it != fSubscribed.end();) {
        if (std::find(iDatabases.begin(), iDatabases.end(), *it) == iDatabases.end()) {
            fQueue->Unsubscribe(ObservableOf(it->Get()));
            // The erase gives the next valid position, so the loop moves on only in the other
            // branch.
            it = fSubscribed.erase(it);
        } else {
            ++it;
        }
    }
    for (const TRef<IDatabase>& database : iDatabases)
        if (std::find(fSubscribed.begin(), fSubscribed.end(), database) == fSubscribed.end()) {
            fQueue->Subscribe(ObservableOf(database.Get()));
            fSubscribed.push_back(database);
        }
}

// Applies the database's current state to its root: visibility, icon and whether it can be opened.
// A root that is still connected keeps its open levels, any other loses its children.
void TDatabaseTreeView::InitRootNode(TDatabaseTreeNode& iNode) {
    const TRef<IDatabase>& database = iNode.Data.Database;
    iNode.State = database->GetState();
    const QModelIndex index = fModel->IndexOf(&iNode);
    setRowHidden(index.row(), QModelIndex(), !database->GetEnabled());
    const bool connected = iNode.State == dsConnected;
    if (!connected) {
        collapse(index);
        // Collapsing frees the children only when the root was open, so they are deleted here in
        // either case; on an emptied node this merely clears Loaded.
        fModel->DeleteChildren(iNode);
    }
    fModel->SetExpandable(iNode, connected);
    const QModelIndex last = fModel->IndexOf(&iNode, kDatabaseDurationColumn);
    // Makes the view redraw both columns, since the icon depends on the state just stored.
    emit fModel->dataChanged(index, last);
}

// A list change goes through all roots, while a change in one database touches only the root whose
// object ID matches the sender. InitRootNode leaves the list of roots itself unchanged, so it can
// be called from within the loop.
void TDatabaseTreeView::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    GuardBackgroundGuiCall([&] {
        const std::string type = iMessage->GetMessageType();
        if (type == kMsgListChange) {
            SyncRoots();
        } else if (type == kMsgDatabaseChange) {
            for (const auto& root : fModel->Root()->Children)
                if (root->Data.Database->GetObjectID() == iMessage->GetSender()) {
                    InitRootNode(*root);
                    break;
                }
            viewport()->update();
        }
    });
}

// Runs for a collapse made in code as well as for one by the user, so callers of collapse must
// expect the nodes below to be gone.
void TDatabaseTreeView::NodeCollapsed(const QModelIndex& iIndex) {
    // A closed node frees its children; opening it reads them again.
    if (TDatabaseTreeNode* node = fModel->Node(iIndex)) fModel->DeleteChildren(*node);
}

// The node of the current index, which need not be part of the selection; null when there is no
// current index.
TDatabaseTreeNode* TDatabaseTreeView::FocusedNode() const {
    return fModel->Node(currentIndex());
}

bool TDatabaseTreeView::IsSelected(TDatabaseTreeNode& iNode) const {
    return selectionModel() && selectionModel()->isSelected(fModel->IndexOf(&iNode));
}

// Adds the node's own item and then those below it, depth first. Only loaded children are visited,
// so a closed folder adds nothing, and no level is read from the database for this.
void TDatabaseTreeView::CollectItems(TDatabaseTreeNode& iNode, IPlaylist& ioPlaylist) {
    if (iNode.Data.NodeType == ntItem && iNode.Data.Database)
        ioPlaylist.Add(TRef<IInterface>(iNode.Data.Database->CreatePlaylistItem(iNode.Data.Data).Get()));
    for (const auto& child : iNode.Children)
        CollectItems(*child, ioPlaylist);
}

void TDatabaseTreeView::CollectSelected(TDatabaseTreeNode& iNode, IPlaylist& ioPlaylist) const {
    // A selected node gives its items and those below it; the walk goes on
    // below it, so a selected item under a selected folder comes twice.
    for (const auto& child : iNode.Children) {
        if (IsSelected(*child)) CollectItems(*child, ioPlaylist);
        CollectSelected(*child, ioPlaylist);
    }
}

// Builds the playlist on the first call and keeps it until selectionChanged drops it. Callers get
// a clone, not the kept playlist itself.
TRef<IPlaylist> TDatabaseTreeView::GetSelectionPlaylist() {
    if (!fSelection) {
        const TRef<IPlaylist> playlist = fInstance->GetFactory()->CreateTemporaryPlaylist();
        CollectSelected(*fModel->Root(), *playlist);
        fSelection = playlist;
    }
    return Supports<IPlaylist>(fSelection->Clone(true));
}

// Counts only items selected themselves. A selected folder with items below it gives false here,
// although those items can still be dragged.
bool TDatabaseTreeView::HasSelectedItem() const {
    if (!selectionModel()) return false;
    for (const QModelIndex& index : selectionModel()->selectedRows(kDatabaseItemColumn))
        if (const TDatabaseTreeNode* node = fModel->Node(index); node && node->Data.NodeType == ntItem)
            return true;
    return false;
}

bool TDatabaseTreeView::SupportsDragData(const TGUID& iGUID) {
    if (iGUID != IPlaylist::IID) return false;
    // Called only to fill fSelection; the clone it returns is not needed.
    if (!fSelection) GetSelectionPlaylist();
    return fSelection->GetCount() > 0;
}

TRef<IInterface> TDatabaseTreeView::GetDragData(const TGUID& iGUID) {
    if (iGUID != IPlaylist::IID) throw EMessage(kInvalidDataType);
    return GetSelectionPlaylist();
}

void TDatabaseTreeView::selectionChanged(const QItemSelection& iSelected, const QItemSelection& iDeselected) {
    // Dropped before the base class runs, so anything that call sets off collects the new
    // selection.
    fSelection.Reset();
    QTreeView::selectionChanged(iSelected, iDeselected);
}

void TDatabaseTreeView::startDrag(Qt::DropActions) {
    // From an item, or from a node with an item among its loaded children.
    const TDatabaseTreeNode* node = FocusedNode();
    if (!node) return;
    // Looks one level down only: a focused folder whose items all lie in subfolders does not start
    // a drag.
    const bool draggable = node->Data.NodeType == ntItem ||
                           std::any_of(node->Children.begin(), node->Children.end(),
                                       [](const auto& iChild) { return iChild->Data.NodeType == ntItem; });
    if (!draggable) return;
    GuardGuiCall([&] {
        // The focused node decides whether a drag may begin, but the selection decides what it
        // carries; with no items in it there is no drag.
        if (!SupportsDragData(IPlaylist::IID)) return;
        // Qt deletes the drag object when the drag is over, and the drag owns its MIME data, so
        // neither is deleted here.
        auto* drag = new QDrag(this);
        drag->setMimeData(new TDragSourceMimeData(this, this));
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    });
}

void TDatabaseTreeView::keyPressEvent(QKeyEvent* iEvent) {
    // Return and the keypad's Enter both choose the selection. With nothing selected the key takes
    // its usual path through the base class.
    if ((iEvent->key() == Qt::Key_Return || iEvent->key() == Qt::Key_Enter) && selectionModel() &&
        selectionModel()->hasSelection()) {
        iEvent->accept();
        emit ItemsChosen();
        return;
    }
    QTreeView::keyPressEvent(iEvent);
}

void TDatabaseTreeView::DoubleClicked(const QModelIndex& iIndex) {
    if (!iIndex.isValid()) return;
    // Double-clicking any other kind of node is left to the view, which opens or closes it.
    if (const TDatabaseTreeNode* node = FocusedNode(); node && node->Data.NodeType == ntItem)
        emit ItemsChosen();
}

void TDatabaseTreeView::UpdatePopupMenu() {
    const TDatabaseTreeNode* node = FocusedNode();
    const bool root = node && node->Parent == fModel->Root();
    // The state is only a placeholder for nodes that are not roots; the root test below hides both
    // entries for them.
    const TDatabaseState state = root ? node->Data.Database->GetState() : dsDisconnected;
    fConnect->setVisible(root && state == dsDisconnected);
    // Offered while connecting too, so an attempt that is still running can be ended.
    fDisconnect->setVisible(root && (state == dsConnecting || state == dsConnected));
    fCopy->setEnabled(HasSelectedItem());
}

void TDatabaseTreeView::contextMenuEvent(QContextMenuEvent* iEvent) {
    GuardGuiCall([&] { UpdatePopupMenu(); });
    fPopup->exec(iEvent->globalPos());
}

// Reads the level that holds the focused node again by closing and reopening its parent. Without a
// focus, or with a database root focused, nothing happens, because the top level follows the
// database list instead.
void TDatabaseTreeView::RefreshFocusedLevel() {
    TDatabaseTreeNode* node = FocusedNode();
    if (!node || !node->Parent || node->Parent == fModel->Root()) return;
    // Closing frees the focused node with its siblings.
    TDatabaseTreeNode& parentNode = *node->Parent;
    // The parent survives the collapse, so its index can be used for closing and reopening. The
    // focused node must not be touched after this point.
    const QModelIndex parent = fModel->IndexOf(&parentNode);
    collapse(parent);
    fModel->DeleteChildren(parentNode);
    // With Loaded cleared, canFetchMore is true again and the view fetches the level from the
    // database.
    expand(parent);
}

// ---- Panes ------------------------------------------------------------------------

TBaseDatabaseBrowserForm::TBaseDatabaseBrowserForm(const TClass& iClass, QWidget* iOwner,
                                                   std::string iCaption, const TRef<IInstanceData>& iInstance)
    : TBaseVTBrowserForm(iClass, iOwner, std::move(iCaption), iInstance) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fTree = new TDatabaseTreeView(this, iInstance);
    layout->addWidget(fTree);
    // Enter and a double-click on an item both arrive here through the same signal.
    connect(fTree, &TDatabaseTreeView::ItemsChosen, this, GuardedSlot([this] { AddPlaylist(0); }));
    SetTree(fTree);
    LoadTreeSkin();
}

TRef<IPlaylist> TBaseDatabaseBrowserForm::GetSelectedItems() {
    return fTree->GetSelectionPlaylist();
}

const TDatabaseBrowserForm::TClass TDatabaseBrowserForm::Class;

std::string TDatabaseBrowserForm::TClass::GetClassDescription() const {
    return _("Database");
}

TBaseBrowserForm* TDatabaseBrowserForm::TClass::Create(QWidget* iOwner, const std::string& iCaption,
                                                       const TRef<IInstanceData>& iInstance) const {
    return new TDatabaseBrowserForm(iOwner, iCaption, iInstance);
}

TDatabaseBrowserForm::TDatabaseBrowserForm(QWidget* iOwner, std::string iCaption,
                                           const TRef<IInstanceData>& iInstance)
    : TBaseDatabaseBrowserForm(Class, iOwner, std::move(iCaption), iInstance) {}

// The request goes to the level around the focused node, so other open levels stay as they are.
void TDatabaseBrowserForm::Refresh() {
    DatabaseTree()->RefreshFocusedLevel();
}

} // namespace korvandi
