/*
 * Shows the library's folders, artists, types, attributes and storages as a tree that reads each
 * level from the database when it is opened and drops it when it is collapsed. The model owns the
 * nodes, the view handles mouse and drag events, and the browser widget holds the rules and talks
 * to the database. Selecting a node runs CurrentChanged, which copies the node's data, prepares an
 * item query and hands it to the list. Renames, moves and deletions are written to the database
 * first and shown in the tree only after that succeeded. The view asks CanDrop before each Drop,
 * and the answer for a dragged folder is remembered in the fRule fields until the drag ends.
 */
#include "dbadmin/gui/db_library_browser.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/base/natural_order.h"
#include "core/base/translate.h"
#include "core/contracts/progress_indicator.h"
#include "dbadmin/gui/db_folder_config_form.h"
#include "gui/database_icons.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

QString ToQ(const std::string& iText) {
    return QString::fromStdString(iText);
}

int IconOfKind(int iKind) {
    switch (iKind) {
    case bnDatabase:
        return diDatabase;
    case bnFolderRoot:
        return diFolderRoot;
    case bnArtistRoot:
        return diArtists;
    case bnTypeRoot:
        return diTypes;
    case bnAttributeRoot:
        return diAttributes;
    case bnStorageRoot:
        return diStorages;
    // Folders and every kind without an icon of its own share the folder icon.
    default:
        return diFolder;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TDBBrowserModel

TDBBrowserModel::TDBBrowserModel(QObject* iParent, TChildReader iReader)
    : QAbstractItemModel(iParent), fReader(std::move(iReader)) {
    // The hidden top node is filled by SetRoot and not by the reader, so it counts as loaded from
    // the start.
    fTop.Loaded = true;
}

TDBBrowserModel::~TDBBrowserModel() = default;

TDBBrowserNode* TDBBrowserModel::Node(const QModelIndex& iIndex) const {
    // The model test matters because the internal pointer of another model's index would be cast
    // to a node it is not.
    if (!iIndex.isValid() || iIndex.model() != this) return nullptr;
    return static_cast<TDBBrowserNode*>(iIndex.internalPointer());
}

// The hidden top node maps to the invalid index, as Qt expects for the root. The row comes from
// the node itself, so Renumber must have run after any change among its siblings.
QModelIndex TDBBrowserModel::IndexOf(const TDBBrowserNode* iNode) const {
    if (!iNode || iNode == &fTop) return {};
    return createIndex(iNode->Row, 0, const_cast<TDBBrowserNode*>(iNode));
}

// Searches depth first with a stack of its own, and only through levels already read. Null
// therefore means that the folder is not in the tree at present, not that it does not exist.
TDBBrowserNode* TDBBrowserModel::FindFolder(int iFolder) {
    std::vector<TDBBrowserNode*> pending{&fTop};
    while (!pending.empty()) {
        TDBBrowserNode* node = pending.back();
        pending.pop_back();
        if (node->Data.Kind == bnFolder && node->Data.ID == iFolder) return node;
        // Folders lie below the database and "Folders" only.
        if (node != &fTop && node->Data.Kind != bnDatabase && node->Data.Kind != bnFolderRoot &&
            node->Data.Kind != bnFolder)
            continue;
        for (auto& child : node->Children)
            pending.push_back(child.get());
    }
    return nullptr;
}

// Restores the rule that Children[i]->Row equals i, from iFrom to the end. Needed after each
// insertion or removal that is not at the end.
void TDBBrowserModel::Renumber(TDBBrowserNode& iParent, int iFrom) {
    for (size_t i = static_cast<size_t>(std::max(iFrom, 0)); i < iParent.Children.size(); ++i)
        iParent.Children[i]->Row = static_cast<int>(i);
}

TDBBrowserNode* TDBBrowserModel::SetRoot(const TDBBrowserNodeData& iRoot) {
    // The reset makes views drop their indexes, whose node pointers die with the clear below.
    beginResetModel();
    fTop.Children.clear();
    auto root = std::make_unique<TDBBrowserNode>();
    root->Data = iRoot;
    root->Parent = &fTop;
    fTop.Children.push_back(std::move(root));
    endResetModel();
    return fTop.Children.front().get();
}

// Reads a node's children once; further calls return at once until Unload. Exceptions from the
// reader reach the caller with the node marked as failed.
void TDBBrowserModel::Load(TDBBrowserNode& iNode) {
    if (iNode.Loaded) return;
    std::vector<TDBBrowserNodeData> children;
    try {
        children = fReader(iNode);
    } catch (...) {
        // The view asks again whenever it lays the level out; one report is enough.
        iNode.Loaded = true;
        iNode.Failed = true;
        throw;
    }
    // Set before the signals, so that views asking back through hasChildren or canFetchMore see
    // the level as read.
    iNode.Loaded = true;
    if (children.empty()) {
        // The expand button goes.
        const QModelIndex index = IndexOf(&iNode);
        emit dataChanged(index, index);
        return;
    }
    beginInsertRows(IndexOf(&iNode), 0, static_cast<int>(children.size()) - 1);
    iNode.Children.reserve(children.size());
    for (auto& data : children) {
        auto node = std::make_unique<TDBBrowserNode>();
        node->Data = std::move(data);
        // Each node is its own heap object, so its address, which indexes carry, stays the same
        // when the vector grows.
        node->Parent = &iNode;
        node->Row = static_cast<int>(iNode.Children.size());
        iNode.Children.push_back(std::move(node));
    }
    endInsertRows();
}

// Forgets the children so that the next expansion reads them from the database again. It also
// clears a failure, which is how a level that could not be read gets another try.
void TDBBrowserModel::Unload(TDBBrowserNode& iNode) {
    iNode.Failed = false;
    if (!iNode.Loaded) return;
    if (!iNode.Children.empty()) {
        beginRemoveRows(IndexOf(&iNode), 0, static_cast<int>(iNode.Children.size()) - 1);
        iNode.Children.clear();
        // Cleared before endRemoveRows, so a view that asks during the signal gets the stored
        // HasChildren and keeps the expand button.
        iNode.Loaded = false;
        endRemoveRows();
    } else {
        iNode.Loaded = false;
    }
}

TDBBrowserNode* TDBBrowserModel::InsertChild(TDBBrowserNode& iParent, int iRow,
                                             const TDBBrowserNodeData& iData) {
    // Any row is accepted and brought into range: with three children, 9 becomes 3, which appends.
    iRow = std::clamp(iRow, 0, static_cast<int>(iParent.Children.size()));
    beginInsertRows(IndexOf(&iParent), iRow, iRow);
    auto node = std::make_unique<TDBBrowserNode>();
    node->Data = iData;
    node->Parent = &iParent;
    TDBBrowserNode* result = node.get();
    iParent.Children.insert(iParent.Children.begin() + iRow, std::move(node));
    Renumber(iParent, iRow);
    endInsertRows();
    return result;
}

void TDBBrowserModel::RemoveNode(TDBBrowserNode& iNode) {
    // Parent and row are copied out first, because the erase below destroys iNode and the
    // reference must not be used afterwards.
    TDBBrowserNode& parent = *iNode.Parent;
    const int row = iNode.Row;
    beginRemoveRows(IndexOf(&parent), row, row);
    parent.Children.erase(parent.Children.begin() + row);
    Renumber(parent, row);
    endRemoveRows();
}

// iRow counts as before the move, as beginMoveRows wants it: the node goes in front of the child
// now at that row, or to the end.
void TDBBrowserModel::MoveNode(TDBBrowserNode& iNode, TDBBrowserNode& iParent, int iRow) {
    TDBBrowserNode& source = *iNode.Parent;
    const int from = iNode.Row;
    iRow = std::clamp(iRow, 0, static_cast<int>(iParent.Children.size()));
    // Placing a node before itself or before its next sibling changes nothing, and beginMoveRows
    // would refuse it.
    if (&source == &iParent && (iRow == from || iRow == from + 1)) return;
    if (!beginMoveRows(IndexOf(&source), from, from, IndexOf(&iParent), iRow)) return;
    std::unique_ptr<TDBBrowserNode> node = std::move(source.Children[from]);
    source.Children.erase(source.Children.begin() + from);
    // Taking the node out shifts later siblings up by one. Moving B in A B C D to row 3 leaves A C
    // D, and inserting at 2 gives A C B D.
    if (&source == &iParent && iRow > from) --iRow;
    node->Parent = &iParent;
    iParent.Children.insert(iParent.Children.begin() + iRow, std::move(node));
    Renumber(source, 0);
    if (&source != &iParent) Renumber(iParent, 0);
    endMoveRows();
}

// Finds the row that keeps folders in natural order and ahead of the unsorted node. A folder with
// an equal name does not count as later, so the new one goes after it; with no match it goes to
// the end.
int TDBBrowserModel::FolderRowFor(const TDBBrowserNode& iParent, const std::string& iText) const {
    for (const auto& child : iParent.Children)
        if (child->Data.Kind == bnUnsorted ||
            (child->Data.Kind == bnFolder && NaturalCompareUTF8(child->Data.Text, iText) > 0))
            return child->Row;
    return static_cast<int>(iParent.Children.size());
}

void TDBBrowserModel::SetHasChildren(TDBBrowserNode& iNode, bool iValue) {
    if (iNode.Data.HasChildren == iValue) return;
    iNode.Data.HasChildren = iValue;
    const QModelIndex index = IndexOf(&iNode);
    // The node's own data is unchanged for display, but the signal makes the view draw the expand
    // button anew.
    emit dataChanged(index, index);
}

void TDBBrowserModel::SetText(TDBBrowserNode& iNode, const std::string& iText) {
    iNode.Data.Text = iText;
    const QModelIndex index = IndexOf(&iNode);
    emit dataChanged(index, index);
}

QModelIndex TDBBrowserModel::index(int iRow, int iColumn, const QModelIndex& iParent) const {
    if (iColumn != 0 || iRow < 0) return {};
    const TDBBrowserNode* parent = iParent.isValid() ? Node(iParent) : &fTop;
    if (!parent || iRow >= static_cast<int>(parent->Children.size())) return {};
    return createIndex(iRow, 0, parent->Children[iRow].get());
}

QModelIndex TDBBrowserModel::parent(const QModelIndex& iIndex) const {
    const TDBBrowserNode* node = Node(iIndex);
    if (!node || !node->Parent) return {};
    return IndexOf(node->Parent);
}

int TDBBrowserModel::rowCount(const QModelIndex& iParent) const {
    // Only column 0 has children, by Qt's convention for tree models.
    if (iParent.column() > 0) return 0;
    const TDBBrowserNode* parent = iParent.isValid() ? Node(iParent) : &fTop;
    return parent ? static_cast<int>(parent->Children.size()) : 0;
}

int TDBBrowserModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool TDBBrowserModel::hasChildren(const QModelIndex& iParent) const {
    const TDBBrowserNode* node = iParent.isValid() ? Node(iParent) : &fTop;
    if (!node) return false;
    // Once read, the real children decide; before that, the flag from the database does. A failed
    // node still claims children so that it can be collapsed and thereby unloaded, after which it
    // can be read again.
    return node->Loaded ? !node->Children.empty() || node->Failed : node->Data.HasChildren;
}

bool TDBBrowserModel::canFetchMore(const QModelIndex& iParent) const {
    const TDBBrowserNode* node = Node(iParent);
    return node && !node->Loaded && node->Data.HasChildren;
}

void TDBBrowserModel::fetchMore(const QModelIndex& iParent) {
    // Qt's view code calls this, so an exception from the reader is caught here and must not
    // travel through it.
    if (TDBBrowserNode* node = Node(iParent)) GuardGuiCall([&] { Load(*node); });
}

QVariant TDBBrowserModel::data(const QModelIndex& iIndex, int iRole) const {
    const TDBBrowserNode* node = Node(iIndex);
    if (!node) return {};
    switch (iRole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return ToQ(node->Data.Text);
    case Qt::DecorationRole:
        return DatabaseIcon(IconOfKind(node->Data.Kind));
    default:
        return {};
    }
}

// Only folders can be renamed, and the text changes only after the renamer reported success. False
// for an unchanged name spares the database a write.
bool TDBBrowserModel::setData(const QModelIndex& iIndex, const QVariant& iValue, int iRole) {
    TDBBrowserNode* node = Node(iIndex);
    if (!node || iRole != Qt::EditRole || node->Data.Kind != bnFolder) return false;
    const std::string text = iValue.toString().toStdString();
    if (text == node->Data.Text) return false;
    if (!fRenamer || !fRenamer(*node, text)) return false;
    SetText(*node, text);
    return true;
}

QVariant TDBBrowserModel::headerData(int iSection, Qt::Orientation iOrientation, int iRole) const {
    if (iSection == 0 && iOrientation == Qt::Horizontal && iRole == Qt::DisplayRole)
        return ToQ(_(kBrowserItemColumn));
    return {};
}

Qt::ItemFlags TDBBrowserModel::flags(const QModelIndex& iIndex) const {
    const TDBBrowserNode* node = Node(iIndex);
    if (!node) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (node->Data.Kind == bnFolder) {
        result |= Qt::ItemIsDragEnabled;
        // Asked on each call, so a change of the user's level takes effect without rebuilding the
        // model.
        if (fEditable && fEditable()) result |= Qt::ItemIsEditable;
    }
    return result;
}

Qt::DropActions TDBBrowserModel::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

// ---------------------------------------------------------------------------
// TDBBrowserTreeView

TDBBrowserTreeView::TDBBrowserTreeView(TDBLibraryBrowser& iBrowser, QWidget* iParent)
    : QTreeView(iParent), fBrowser(iBrowser) {
    setObjectName("tvBrowser");
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setIconSize(QSize(kDatabaseIconSize, kDatabaseIconSize));
    header()->setStretchLastSection(true);
}

// A dragged folder offers no object: its id travels in the mime data and is read back by
// DraggedFolder.
TRef<IInterface> TDBBrowserTreeView::GetDragData(const TGUID&) {
    throw EMessage(kInvalidDragDataRequested);
}

// Returns null for anything but a folder, which makes startDrag give up. The id is written as
// decimal text, so folder 42 travels as "42".
QMimeData* TDBBrowserTreeView::FolderDragData(const QModelIndex& iIndex) {
    const TDBBrowserNode* node = fBrowser.Model()->Node(iIndex);
    if (!node || node->Data.Kind != bnFolder) return nullptr;
    auto* data = new TDragSourceMimeData(this, this);
    data->setData(kBrowserFolderMimeType, QByteArray::number(node->Data.ID));
    return data;
}

void TDBBrowserTreeView::startDrag(Qt::DropActions) {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Falls back to the current node when nothing is selected.
    const QModelIndex index = rows.isEmpty() ? currentIndex() : rows.front();
    QMimeData* data = FolderDragData(index);
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void TDBBrowserTreeView::dragEnterEvent(QDragEnterEvent* iEvent) {
    if (fBrowser.DraggedFolder(iEvent->mimeData()) != 0 || fBrowser.IsItemListDrag(iEvent->mimeData())) {
        // 0 means no remembered answer, so each drag starts by asking the database afresh.
        fBrowser.fRuleFolder = 0;
        iEvent->acceptProposedAction();
        return;
    }
    QTreeView::dragEnterEvent(iEvent);
}

void TDBBrowserTreeView::dragMoveEvent(QDragMoveEvent* iEvent) {
    const QMimeData* data = iEvent->mimeData();
    const bool ours = fBrowser.DraggedFolder(data) != 0 || fBrowser.IsItemListDrag(data);
    if (!ours) {
        QTreeView::dragMoveEvent(iEvent);
        return;
    }
    // The base scrolls and draws the drop mark; the browser's rules decide.
    QTreeView::dragMoveEvent(iEvent);
    const QModelIndex target = indexAt(iEvent->position().toPoint());
    if (fBrowser.CanDrop(data, target)) {
        // Ctrl turns a drop of items into a copy; a folder is moved whatever keys are held.
        const bool copy = fBrowser.IsItemListDrag(data) && (iEvent->modifiers() & Qt::ControlModifier);
        iEvent->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        iEvent->accept();
    } else {
        iEvent->ignore();
    }
}

void TDBBrowserTreeView::dragLeaveEvent(QDragLeaveEvent* iEvent) {
    fBrowser.fRuleFolder = 0;
    QTreeView::dragLeaveEvent(iEvent);
}

void TDBBrowserTreeView::dropEvent(QDropEvent* iEvent) {
    const QMimeData* data = iEvent->mimeData();
    if (fBrowser.DraggedFolder(data) == 0 && !fBrowser.IsItemListDrag(data)) {
        QTreeView::dropEvent(iEvent);
        return;
    }
    const QModelIndex target = indexAt(iEvent->position().toPoint());
    const bool copy = (iEvent->modifiers() & Qt::ControlModifier) != 0;
    bool dropped = false;
    GuardGuiCall([&] {
        // Checked again at the moment of the drop; for a folder over the same target this uses the
        // remembered answer.
        if (!fBrowser.CanDrop(data, target)) return;
        fBrowser.Drop(data, target, copy);
        // Reached only if Drop did not throw, so a failed drop is reported by the guard and then
        // ignored below.
        dropped = true;
    });
    fBrowser.fRuleFolder = 0;
    // The base's dropEvent is not called for these drags, so the drag state and the drop mark have
    // to be cleared here.
    setState(NoState);
    viewport()->update();
    if (dropped) {
        iEvent->setDropAction(copy && fBrowser.IsItemListDrag(data) ? Qt::CopyAction : Qt::MoveAction);
        iEvent->accept();
    } else {
        iEvent->ignore();
    }
}

void TDBBrowserTreeView::contextMenuEvent(QContextMenuEvent* iEvent) {
    fBrowser.UpdatePopupMenu();
    // The menu has a single command, so when that is hidden there is nothing to open.
    if (!fBrowser.FolderPropertiesAction()->isVisible()) return;
    fBrowser.PopupMenu()->exec(iEvent->globalPos());
}

// ---------------------------------------------------------------------------
// TDBLibraryBrowser

TDBLibraryBrowser::TDBLibraryBrowser(IKorvandiDB& iDB, QWidget* iParent)
    : QWidget(iParent), fDB(iDB), fProgress(TDummyProgressIndicator::Create()) {
    setObjectName("TDBLibraryBrowser");
    fModel = new TDBBrowserModel(
        this, [this](const TDBBrowserNode& iNode) { return ReadBrowserChildren(fDB, iNode.Data); });
    fModel->SetEditable([this] { return fDB.GetUserLevel() >= ulFolderManager; });
    fModel->SetRenamer(
        [this](TDBBrowserNode& iNode, const std::string& iName) { return RenameFolder(iNode, iName); });

    fTree = new TDBBrowserTreeView(*this, this);
    // The model goes in before the connection to selectionModel() below, because setModel gives
    // the view a new selection model.
    fTree->setModel(fModel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fTree);

    fPopup = new QMenu(this);
    fFolderProperties = fPopup->addAction(ToQ(_(kFolderPropertiesCommand)));
    fFolderProperties->setObjectName("miFolderProperties");
    connect(fFolderProperties, &QAction::triggered, this,
            GuardedSlot([this](bool) { ShowFolderProperties(); }));

    connect(
        fTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        GuardedSlot([this](const QModelIndex& iCurrent, const QModelIndex&) { CurrentChanged(iCurrent); }));
    // Collapsing drops the level, so opening it again shows what other connections changed in the
    // meantime.
    connect(fTree, &QTreeView::collapsed, this, [this](const QModelIndex& iIndex) {
        if (TDBBrowserNode* node = fModel->Node(iIndex)) fModel->Unload(*node);
    });

    fModel->SetRoot(BrowserRootNode(fDB));
    // Without a connection the root stays closed and unread. A read error is shown and does not
    // stop the construction.
    if (fDB.GetState() == dsConnected) GuardGuiCall([this] { ExpandRoot(); });
}

TDBLibraryBrowser::~TDBLibraryBrowser() = default;

// Ties the browser to the list that items are dragged from: iList identifies such drags,
// iSelectedIDs gives what to drop, and iRemoveRows takes moved rows out.
void TDBLibraryBrowser::SetItemList(QObject* iList, std::function<std::vector<int>()> iSelectedIDs,
                                    std::function<void(const std::vector<int>&)> iRemoveRows) {
    fItemList = iList;
    fSelectedIDs = std::move(iSelectedIDs);
    fRemoveRows = std::move(iRemoveRows);
}

void TDBLibraryBrowser::SetProgressIndicator(TRef<IProgressIndicator> iProgress) {
    // Null is replaced by a dummy, as DropItems dereferences fProgress without a test.
    fProgress = iProgress ? std::move(iProgress) : TDummyProgressIndicator::Create();
}

void TDBLibraryBrowser::ExpandRoot() {
    TDBBrowserNode* root = fModel->Top()->Children.empty() ? nullptr : fModel->Top()->Children.front().get();
    if (!root) return;
    // Loaded directly and not through the view's fetchMore, so that a read error reaches the
    // caller.
    fModel->Load(*root);
    fTree->expand(fModel->IndexOf(root));
}

void TDBLibraryBrowser::CurrentChanged(const QModelIndex& iCurrent) {
    const TDBBrowserNode* node = fModel->Node(iCurrent);
    fCurrentIndex = iCurrent;
    // A copy, so the current node's data outlives the node when its level is unloaded. An invalid
    // index gives empty data.
    fCurrent = node ? node->Data : TDBBrowserNodeData{};
    fCurrentFolderID = fCurrent.Kind == bnFolder ? fCurrent.ID : 0;
    fCurrentAttributeName.clear();
    fCurrentAttributeValue.clear();
    std::string parentText;
    if (node && node->Parent) parentText = node->Parent->Data.Text;
    if (fCurrent.Kind == bnAttribute) {
        fCurrentAttributeName = fCurrent.Text;
    } else if (fCurrent.Kind == bnAttributeValue) {
        // A value node knows only its own text; the attribute's name is the text of its parent.
        fCurrentAttributeName = parentText;
        fCurrentAttributeValue = fCurrent.Text;
    }
    // The list follows even when the query cannot be made: it is emptied.
    TDBNodeQuery query;
    try {
        query = PrepareBrowserItemQuery(fDB, fCurrent, parentText, Now());
    } catch (...) {
        // The error still goes to the caller, but only after the list and the listeners have been
        // told of the new node.
        if (fOnItemQuery) fOnItemQuery({});
        emit CurrentNodeChanged();
        throw;
    }
    if (fOnItemQuery) fOnItemQuery(query);
    emit CurrentNodeChanged();
}

bool TDBLibraryBrowser::FocusedFolderHasSubFolders() const {
    const TDBBrowserNode* node = fModel->Node(fTree->currentIndex());
    if (!node || node->Data.Kind != bnFolder) return false;
    // A level that was read answers by its children, an unread one by the flag from the database.
    return node->Loaded ? !node->Children.empty() : node->Data.HasChildren;
}

void TDBLibraryBrowser::ClearCurrentNode() {
    fTree->selectionModel()->clearSelection();
    // The change to an invalid current index runs CurrentChanged, which resets the current data
    // and the list's query.
    fTree->selectionModel()->setCurrentIndex({}, QItemSelectionModel::Clear);
}

bool TDBLibraryBrowser::RenameFolder(TDBBrowserNode& iNode, const std::string& iName) {
    try {
        RenameBrowserFolder(fDB, iNode.Data.ID, iName);
    } catch (const std::exception& e) {
        // The transaction was rolled back; the node keeps its name. The
        // person who typed the name learns why, once the editor has closed.
        QMetaObject::invokeMethod(
            this, [text = std::string(e.what())] { ShowErrorMessage(text); }, Qt::QueuedConnection);
        return false;
    }
    // fCurrent is a copy, so a rename of the current node has to be repeated in it.
    if (fCurrentIndex == fModel->IndexOf(&iNode)) fCurrent.Text = iName;
    return true;
}

// Creates the folder below the focused folder or, with anything else focused, below the folder
// root. Returns the new id, or 0 when there is no place for it.
int TDBLibraryBrowser::NewFolder() {
    TDBBrowserNode* parent = fModel->Node(fTree->currentIndex());
    if (!parent || parent->Data.Kind != bnFolder) {
        parent = nullptr;
        TDBBrowserNode* root =
            fModel->Top()->Children.empty() ? nullptr : fModel->Top()->Children.front().get();
        if (!root) return 0;
        // The folder root is a child of the database node, so that level must be read before it
        // can be found.
        fModel->Load(*root);
        fTree->expand(fModel->IndexOf(root));
        for (auto& child : root->Children)
            if (child->Data.Kind == bnFolderRoot) parent = child.get();
        if (!parent) return 0;
    }
    const std::string name = _(kNewFolderName);
    // Parent 0 stands for the top level, which has no folder of its own.
    const int folder = fDB.CreateFolder(parent->Data.Kind == bnFolder ? parent->Data.ID : 0, name);
    // A level already read gets the new node inserted. An unread one is read by Load below, and
    // that brings the new folder along, so it appears once in either case.
    if (parent->Loaded)
        fModel->InsertChild(*parent, fModel->FolderRowFor(*parent, name), {bnFolder, folder, name, false});
    fModel->SetHasChildren(*parent, true);
    fModel->Load(*parent);
    fTree->expand(fModel->IndexOf(parent));
    for (auto& child : parent->Children)
        if (child->Data.Kind == bnFolder && child->Data.ID == folder) {
            const QModelIndex index = fModel->IndexOf(child.get());
            fTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            fTree->scrollTo(index);
            fTree->setFocus();
            // Opens the name for editing at once; the folder already exists under its default name
            // if the user leaves it.
            fTree->edit(index);
            break;
        }
    return folder;
}

bool TDBLibraryBrowser::DeleteFolder() {
    TDBBrowserNode* node = fModel->Node(fTree->currentIndex());
    if (!node || node->Data.Kind != bnFolder) return false;
    const auto refuse = [&](const std::string& iText) {
        // The database has sub-folders the tree may not know of, so an unread node gets its expand
        // button.
        fModel->SetHasChildren(*node, true);
        ShowErrorMessage(iText);
        return false;
    };
    const int subFolders = CountSubFolders(fDB, node->Data.ID);
    if (subFolders > 0) return refuse(fmt::sprintf(_(kFolderHasSubFolders), node->Data.Text, subFolders));
    try {
        DeleteBrowserFolder(fDB, node->Data.ID);
    } catch (const EMessage& e) {
        // Sub-folders made in the meantime by another connection.
        return refuse(e.Message());
    }
    TDBBrowserNode& parent = *node->Parent;
    const int row = node->Row;
    TDBBrowserNode* next = nullptr;
    // The focus goes to the next sibling, else to the previous one, else to the parent: of rows 0
    // to 2, deleting 2 selects 1.
    if (row + 1 < static_cast<int>(parent.Children.size()))
        next = parent.Children[row + 1].get();
    else if (row > 0)
        next = parent.Children[row - 1].get();
    else
        next = &parent;
    // Done before the removal, so the tree lands on this choice and not on one the view makes when
    // the current row vanishes.
    fTree->selectionModel()->setCurrentIndex(fModel->IndexOf(next), QItemSelectionModel::ClearAndSelect);
    fModel->RemoveNode(*node);
    // After its last sub-folder has gone, the parent no longer claims children, also not once it
    // is unloaded.
    if (parent.Data.Kind == bnFolder && parent.Children.empty()) fModel->SetHasChildren(parent, false);
    return true;
}

void TDBLibraryBrowser::UpdatePopupMenu() {
    fFolderProperties->setVisible(fCurrent.Kind == bnFolder && fDB.GetUserLevel() >= ulManager);
}

void TDBLibraryBrowser::ShowFolderProperties() {
    // Visibility doubles as the permission test, and it is renewed here because this can be called
    // without the menu having been opened.
    UpdatePopupMenu();
    if (!fFolderProperties->isVisible()) return;
    ExecuteFolderConfigDialog(this, fDB, fCurrentFolderID);
}

bool TDBLibraryBrowser::IsItemListDrag(const QMimeData* iData) const {
    return fItemList && iData && DragSourceOf(iData) == fItemList;
}

// Gives the id of a folder dragged from this very tree, or 0 for any other drag and for data that
// is not a positive number. Callers use 0 as "no folder".
int TDBLibraryBrowser::DraggedFolder(const QMimeData* iData) const {
    if (!iData || DragSourceOf(iData) != fTree || !iData->hasFormat(kBrowserFolderMimeType)) return 0;
    bool valid = false;
    const int folder = iData->data(kBrowserFolderMimeType).toInt(&valid);
    return valid && folder > 0 ? folder : 0;
}

bool TDBLibraryBrowser::CanDrop(const QMimeData* iData, const QModelIndex& iTarget) {
    const TDBBrowserNode* target = fModel->Node(iTarget);
    if (!target) return false;
    if (const int folder = DraggedFolder(iData)) {
        // Mouse moves ask many times over the same node; the database is asked again only when the
        // folder or the target changes.
        if (folder == fRuleFolder && target->Data.Kind == fRuleTargetKind && target->Data.ID == fRuleTargetID)
            return fRuleAnswer;
        bool answer = false;
        try {
            answer = CanDropFolderOn(fDB, folder, target->Data);
        } catch (...) {
            // A rule that cannot be checked counts as no. That answer is remembered too, so the
            // failing query is not repeated on each mouse move.
            answer = false;
        }
        fRuleFolder = folder;
        fRuleTargetKind = target->Data.Kind;
        fRuleTargetID = target->Data.ID;
        fRuleAnswer = answer;
        return answer;
    }
    if (IsItemListDrag(iData))
        return CanDropItemsOn(fDB.GetUserLevel(), target->Data, iTarget == fTree->currentIndex());
    return false;
}

void TDBLibraryBrowser::Drop(const QMimeData* iData, const QModelIndex& iTarget, bool iCopy) {
    TDBBrowserNode* target = fModel->Node(iTarget);
    if (!target) return;
    if (const int folder = DraggedFolder(iData))
        DropFolder(folder, *target);
    else if (IsItemListDrag(iData))
        DropItems(*target, iCopy);
}

void TDBLibraryBrowser::DropFolder(int iFolder, TDBBrowserNode& iTarget) {
    // A failure was rolled back: the tree stays as it was and the drop's
    // guard shows why.
    MoveBrowserFolder(fDB, iFolder, iTarget.Data.Kind == bnFolder ? iTarget.Data.ID : 0);
    // The folder may not be in the tree, since its level can be unread; then the database move is
    // all there is to do.
    TDBBrowserNode* node = fModel->FindFolder(iFolder);
    if (!node) return;
    // Taken now, because MoveNode changes the node's parent and RemoveNode destroys the node.
    TDBBrowserNode* source = node->Parent;
    if (iTarget.Loaded) {
        fModel->MoveNode(*node, iTarget, fModel->FolderRowFor(iTarget, node->Data.Text));
    } else {
        // An unread target must not get a single child, as its level is read whole later; the
        // moved folder comes back with that reading.
        fModel->RemoveNode(*node);
    }
    fModel->SetHasChildren(iTarget, true);
    // The old parent loses its expand button when this was its last sub-folder.
    if (source && source->Data.Kind == bnFolder && source->Loaded && source->Children.empty())
        fModel->SetHasChildren(*source, false);
}

void TDBLibraryBrowser::DropItems(TDBBrowserNode& iTarget, bool iCopy) {
    if (!fSelectedIDs) return;
    const std::vector<int> ids = fSelectedIDs();
    if (ids.empty()) return;
    // The rows leave the list only if DropItemsOn returns true; an exception passes this by and
    // the list stays as it is.
    if (DropItemsOn(fDB, ids, iTarget.Data, fCurrent, iCopy, *fProgress) && fRemoveRows) fRemoveRows(ids);
}

} // namespace korvandi
