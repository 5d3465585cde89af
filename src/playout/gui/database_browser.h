#pragma once

// The database pane ("Database"): every database connection of the instance
// as the root of a tree. Below a connected database the database decides
// what is shown, one level at a time: opening a node asks the database
// (IDatabase::FillDatabaseTree) for its children anew, closing it frees
// them. Items are dragged into playlists, copied ("Copy", Ctrl+Insert) or
// handed to the host by double click or Enter. The popup menu connects and
// disconnects databases.
//
// A root node is visible while its database is enabled and can be opened
// while it is connected; the tree follows the database list and every
// database in it (those that join later included) through its queue.
//
// Everything here runs on the GUI thread; databases fill a level
// synchronously (they lock themselves).

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractItemModel>
#include <QTreeView>

#include "core/contracts/database_contracts.h"
#include "gui/drag_data.h"
#include "playout/gui/browser_form.h"

class QAction;
class QMenu;

namespace korvandi {

class IBaseMessage;
class IDatabaseList;
class TVCLMessageQueue;

inline constexpr const char* kInvalidDataType = "Invalid data type";
inline constexpr const char* kUnknownDatabaseNode = "Unknown database tree node %u";
// The Duration column's format: leading zeros and separators go up to the "!".
inline constexpr const char* kDatabaseDurationFormat = "hh:n!n:ss";
inline constexpr int kDatabaseItemColumn = 0;
inline constexpr int kDatabaseDurationColumn = 1;

// One node of the tree; the databases know it by its handle.
struct TDatabaseTreeNode {
    TDatabaseNodeData Data;
    uint32_t Handle = 0;
    TDatabaseTreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<TDatabaseTreeNode>> Children;
    // Shows an expand button.
    bool Expandable = false;
    // The children were read since the node was last opened.
    bool Loaded = false;
    // A root node's database state when the node was last set up.
    TDatabaseState State = dsDisconnected;
};

// The tree's rows: the database roots at the top, the levels the databases
// filled below. hasChildren follows a node's expand button; a level is read
// when the view opens the node (canFetchMore/fetchMore) and dropped again
// when it closes.
class TDatabaseTreeModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit TDatabaseTreeModel(QObject* iParent);
    ~TDatabaseTreeModel() override;

    QModelIndex index(int iRow, int iColumn, const QModelIndex& iParent = {}) const override;
    QModelIndex parent(const QModelIndex& iIndex) const override;
    int rowCount(const QModelIndex& iParent = {}) const override;
    int columnCount(const QModelIndex& iParent = {}) const override;
    QVariant data(const QModelIndex& iIndex, int iRole) const override;
    QVariant headerData(int iSection, Qt::Orientation iOrientation, int iRole) const override;
    Qt::ItemFlags flags(const QModelIndex& iIndex) const override;
    bool hasChildren(const QModelIndex& iParent = {}) const override;
    bool canFetchMore(const QModelIndex& iParent) const override;
    void fetchMore(const QModelIndex& iParent) override;

    TDatabaseTreeNode* Node(const QModelIndex& iIndex) const;
    TDatabaseTreeNode* Root() { return &fRoot; }
    QModelIndex IndexOf(TDatabaseTreeNode* iNode, int iColumn = 0) const;
    // The node with this handle (0 is the invisible top), or null.
    TDatabaseTreeNode* FindNode(uint32_t iHandle) const;

    // A new child of iParent at the end, with its handle.
    TDatabaseTreeNode& AddChild(TDatabaseTreeNode& iParent, TDatabaseNodeData iData, bool iExpandable);
    void InsertChild(TDatabaseTreeNode& iParent, int iRow, std::unique_ptr<TDatabaseTreeNode> iNode);
    void RemoveChild(TDatabaseTreeNode& iParent, int iRow);
    // Frees the children of a node; it has to be opened to read them again.
    void DeleteChildren(TDatabaseTreeNode& iNode);
    // The node's expand button came or went.
    void SetExpandable(TDatabaseTreeNode& iNode, bool iValue);
    // Reads the node's level: its children are deleted, then the database
    // adds the new ones. Raises what the database raises.
    void FillNode(TDatabaseTreeNode& iNode);
    // The tree databases fill through.
    void SetTree(IDatabaseTree* iTree) { fTree = iTree; }
    // Where fetchMore reports a database's failure (the GUI shows it).
    void SetOnFillError(std::function<void(const std::string&)> iHandler) {
        fOnFillError = std::move(iHandler);
    }

    // Used by the tree's AddNode while a level is read.
    void StageChild(TDatabaseTreeNode& iParent, TDatabaseNodeData iData);

private:
    void Forget(TDatabaseTreeNode& iNode);

    TDatabaseTreeNode fRoot;
    uint32_t fNextHandle = 1;
    std::unordered_map<uint32_t, TDatabaseTreeNode*> fNodes;
    IDatabaseTree* fTree = nullptr;
    std::function<void(const std::string&)> fOnFillError;
    // The level being read and the children it received so far.
    TDatabaseTreeNode* fFilling = nullptr;
    std::vector<std::unique_ptr<TDatabaseTreeNode>> fStaged;
};

class TDatabaseTreeView final : public QTreeView,
                                public TSemiInterfacedObject,
                                public IDatabaseTree,
                                public IDragDataProvider {
    Q_OBJECT

public:
    TDatabaseTreeView(QWidget* iPane, const TRef<IInstanceData>& iInstance);
    ~TDatabaseTreeView() override;

    TDatabaseTreeModel* Model() const { return fModel; }
    QMenu* PopupMenu() const { return fPopup; }
    QAction* ConnectAction() const { return fConnect; }
    QAction* DisconnectAction() const { return fDisconnect; }
    QAction* CopyAction() const { return fCopy; }

    // IDatabaseTree.
    void AddNode(uint32_t iParent, const TRef<IDatabase>& iDatabase, TDatabaseTreeNodeType iNodeType,
                 const std::string& iCaption, bool iExpectChildren, double iDuration,
                 const std::string& iData) override;
    TDatabaseNodeData GetDataOfNode(uint32_t iNode) override;

    // The items of the selected nodes and of their loaded children, in tree
    // order, as a new playlist (a copy of the one kept until the selection
    // changes).
    TRef<IPlaylist> GetSelectionPlaylist();
    // Whether at least one selected node is an item.
    bool HasSelectedItem() const;

    // IDragDataProvider: the selection playlist as IPlaylist.
    bool SupportsDragData(const TGUID& iGUID) override;
    TRef<IInterface> GetDragData(const TGUID& iGUID) override;
    int GetDragSourceLevel(const TRef<IInterface>&) override { return -1; }

    // Sets the entries of the popup menu for the focused and the selected nodes.
    void UpdatePopupMenu();
    // Closes and opens the focused node's parent, which reads that level
    // again; nothing when no node or a database root has the focus.
    void RefreshFocusedLevel();

    // Duration text: empty for 0 and below, else "3:25", "1:02:03".
    static std::string FormatDuration(double iSeconds);
    // The icon of a node (TDatabaseIcon), -1 for none.
    static int NodeIcon(const TDatabaseTreeNode& iNode);

protected:
    void keyPressEvent(QKeyEvent* iEvent) override;
    void contextMenuEvent(QContextMenuEvent* iEvent) override;
    void startDrag(Qt::DropActions iActions) override;
    void selectionChanged(const QItemSelection& iSelected, const QItemSelection& iDeselected) override;

signals:
    // Enter on a selection, or a double click on an item.
    void ItemsChosen();

private:
    void HandleMessage(const TRef<IBaseMessage>& iMessage);
    // The root nodes follow the database list; the queue follows its members.
    void SyncRoots();
    void SyncSubscriptions(const std::vector<TRef<IDatabase>>& iDatabases);
    // Visibility and expand button of a root node by its database's state.
    void InitRootNode(TDatabaseTreeNode& iNode);
    void NodeCollapsed(const QModelIndex& iIndex);
    void DoubleClicked(const QModelIndex& iIndex);
    TDatabaseTreeNode* FocusedNode() const;
    bool IsSelected(TDatabaseTreeNode& iNode) const;
    void CollectSelected(TDatabaseTreeNode& iNode, IPlaylist& ioPlaylist) const;
    static void CollectItems(TDatabaseTreeNode& iNode, IPlaylist& ioPlaylist);

    TRef<IInstanceData> fInstance;
    TRef<IDatabaseList> fDatabases;
    TDatabaseTreeModel* fModel;
    std::unique_ptr<TVCLMessageQueue> fQueue;
    // The databases the queue listens to.
    std::vector<TRef<IDatabase>> fSubscribed;
    TRef<IPlaylist> fSelection;
    QMenu* fPopup;
    QAction* fConnect;
    QAction* fDisconnect;
    QAction* fCopy;
};

class TBaseDatabaseBrowserForm : public TBaseVTBrowserForm {
    Q_OBJECT

public:
    TBaseDatabaseBrowserForm(const TClass& iClass, QWidget* iOwner, std::string iCaption,
                             const TRef<IInstanceData>& iInstance);

    TDatabaseTreeView* DatabaseTree() const { return fTree; }
    TRef<IPlaylist> GetSelectedItems() override;

private:
    TDatabaseTreeView* fTree;
};

class TDatabaseBrowserForm final : public TBaseDatabaseBrowserForm {
    Q_OBJECT

public:
    struct TClass final : TBaseBrowserForm::TClass {
        TClass() : TBaseBrowserForm::TClass("TDatabaseBrowserForm") {}
        std::string GetClassID() const override { return "DatabaseBrowser"; }
        std::string GetClassDescription() const override;
        int GetImageIndex() const override { return biServer; }
        TBaseBrowserForm* Create(QWidget* iOwner, const std::string& iCaption,
                                 const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TDatabaseBrowserForm(QWidget* iOwner, std::string iCaption, const TRef<IInstanceData>& iInstance);

    // Reads the focused node's level again.
    void Refresh() override;
};

} // namespace korvandi
