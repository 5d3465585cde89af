#pragma once

// The library browser: the tree on the left of the database program's
// library panel. It shows the database with its folders, artists, item
// types, attributes and storages (dbadmin/db_browser_nodes.h reads them);
// opening a node reads its children anew and closing it frees them.
// Choosing a node hands the item list its prepared item query and
// membership check. The browser carries the folder operations (new, rename
// in place, move by dragging, delete, properties) and takes item rows
// dragged from the item list onto folders and item types.
//
// How the main window uses it:
// - SetOnItemQuery: called with the chosen node's query and check (both null
//   for nodes that list nothing) on every change of the focused node; the
//   item list runs the query (SetQuery) and keeps the check.
// - CurrentNodeChanged: emitted after that, for the command rights; the
//   current kind, id, folder id and attribute are read with the getters.
// - SetItemList: the item list's widget (the source its drags name), its
//   selected item ids in selection order, and how to take rows out of it.
// - SetProgressIndicator: the main window's progress bar for drops.
// - NewFolder, DeleteFolder ("Delete Folder" is offered for a folder without
//   sub-folders, FocusedFolderHasSubFolders), ClearCurrentNode for a search.
//
// Everything here runs on the GUI thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <QWidget>

#include "core/base/interfaced_object.h"
#include "dbadmin/db_browser_nodes.h"
#include "gui/drag_data.h"

class QAction;
class QMenu;

namespace korvandi {

class IProgressIndicator;

inline constexpr const char* kBrowserItemColumn = "Item";
inline constexpr const char* kFolderPropertiesCommand = "Folder Properties";
// The MIME type of a folder dragged inside the browser: its number as text.
inline constexpr const char* kBrowserFolderMimeType = "application/x-korvandi-db-folder";

// One node of the tree.
struct TDBBrowserNode {
    TDBBrowserNodeData Data;
    TDBBrowserNode* Parent = nullptr;
    // The row in the parent; kept current by the model.
    int Row = 0;
    std::vector<std::unique_ptr<TDBBrowserNode>> Children;
    // The children were read since the node was last opened.
    bool Loaded = false;
    // Reading them failed: the node keeps its expand button, and closing and
    // opening it reads again.
    bool Failed = false;
};

// The tree's rows below an invisible top whose one child is the database.
// A node's expand button follows its has-children flag until it is opened;
// its children are read when the view opens it (canFetchMore/fetchMore) and
// dropped when it closes (Unload).
class TDBBrowserModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    // Reads the children of a node; raises what the database raises.
    using TChildReader = std::function<std::vector<TDBBrowserNodeData>(const TDBBrowserNode&)>;
    // Stores a folder's new name; false keeps the old one.
    using TRenamer = std::function<bool(TDBBrowserNode&, const std::string&)>;

    TDBBrowserModel(QObject* iParent, TChildReader iReader);
    ~TDBBrowserModel() override;

    TDBBrowserNode* Top() { return &fTop; }
    TDBBrowserNode* Node(const QModelIndex& iIndex) const;
    QModelIndex IndexOf(const TDBBrowserNode* iNode) const;
    // The loaded folder node of this number, or null.
    TDBBrowserNode* FindFolder(int iFolder);

    // Replaces everything with the one root node.
    TDBBrowserNode* SetRoot(const TDBBrowserNodeData& iRoot);
    // Reads the node's children when they are not there yet; raises what the
    // reader raises, once: the node counts as read until it is closed.
    void Load(TDBBrowserNode& iNode);
    // Frees the node's children; opening it reads them again.
    void Unload(TDBBrowserNode& iNode);
    TDBBrowserNode* InsertChild(TDBBrowserNode& iParent, int iRow, const TDBBrowserNodeData& iData);
    void RemoveNode(TDBBrowserNode& iNode);
    // Moves a node with its loaded sub-tree under another parent, before iRow.
    void MoveNode(TDBBrowserNode& iNode, TDBBrowserNode& iParent, int iRow);
    // The row before which a folder named iText goes among the children: before
    // the first whose name comes later in natural order, or before "Unsorted".
    int FolderRowFor(const TDBBrowserNode& iParent, const std::string& iText) const;
    // The node's has-children flag (its expand button while not loaded).
    void SetHasChildren(TDBBrowserNode& iNode, bool iValue);
    void SetText(TDBBrowserNode& iNode, const std::string& iText);

    void SetRenamer(TRenamer iRenamer) { fRenamer = std::move(iRenamer); }
    void SetEditable(std::function<bool()> iEditable) { fEditable = std::move(iEditable); }

    QModelIndex index(int iRow, int iColumn, const QModelIndex& iParent = {}) const override;
    QModelIndex parent(const QModelIndex& iIndex) const override;
    int rowCount(const QModelIndex& iParent = {}) const override;
    int columnCount(const QModelIndex& iParent = {}) const override;
    bool hasChildren(const QModelIndex& iParent = {}) const override;
    bool canFetchMore(const QModelIndex& iParent) const override;
    void fetchMore(const QModelIndex& iParent) override;
    QVariant data(const QModelIndex& iIndex, int iRole) const override;
    bool setData(const QModelIndex& iIndex, const QVariant& iValue, int iRole) override;
    QVariant headerData(int iSection, Qt::Orientation iOrientation, int iRole) const override;
    Qt::ItemFlags flags(const QModelIndex& iIndex) const override;
    Qt::DropActions supportedDropActions() const override;

private:
    static void Renumber(TDBBrowserNode& iParent, int iFrom);

    TDBBrowserNode fTop;
    TChildReader fReader;
    TRenamer fRenamer;
    std::function<bool()> fEditable;
};

class TDBLibraryBrowser;

// The tree control: drags of folders out of it, drops of folders and item rows onto it.
class TDBBrowserTreeView final : public QTreeView, public TSemiInterfacedObject, public IDragDataProvider {
    Q_OBJECT
public:
    TDBBrowserTreeView(TDBLibraryBrowser& iBrowser, QWidget* iParent);

    // A folder drag offers no items to other windows.
    bool SupportsDragData(const TGUID&) override { return false; }
    TRef<IInterface> GetDragData(const TGUID& iGUID) override;
    int GetDragSourceLevel(const TRef<IInterface>&) override { return -1; }

    // The drag data of a folder node (null for any other node).
    QMimeData* FolderDragData(const QModelIndex& iIndex);

protected:
    void startDrag(Qt::DropActions iActions) override;
    void dragEnterEvent(QDragEnterEvent* iEvent) override;
    void dragMoveEvent(QDragMoveEvent* iEvent) override;
    void dragLeaveEvent(QDragLeaveEvent* iEvent) override;
    void dropEvent(QDropEvent* iEvent) override;
    void contextMenuEvent(QContextMenuEvent* iEvent) override;

private:
    TDBLibraryBrowser& fBrowser;
};

class TDBLibraryBrowser : public QWidget {
    Q_OBJECT
public:
    // Gets the chosen node's item query and check; both null: empty the list.
    using TItemQueryHandler = std::function<void(const TDBNodeQuery&)>;

    // The root node (the database) is made at once and opened when the
    // connection is connected.
    TDBLibraryBrowser(IKorvandiDB& iDB, QWidget* iParent = nullptr);
    ~TDBLibraryBrowser() override;

    TDBBrowserTreeView* Tree() const { return fTree; }
    TDBBrowserModel* Model() const { return fModel; }
    IKorvandiDB& Database() const { return fDB; }
    QAction* FolderPropertiesAction() const { return fFolderProperties; }
    QMenu* PopupMenu() const { return fPopup; }

    void SetOnItemQuery(TItemQueryHandler iHandler) { fOnItemQuery = std::move(iHandler); }
    // The item list whose rows may be dropped here: the object its drags name
    // as their source, its selected ids in selection order, and what takes
    // the rows of the given ids out of it.
    void SetItemList(QObject* iList, std::function<std::vector<int>()> iSelectedIDs,
                     std::function<void(const std::vector<int>&)> iRemoveRows);
    // Drops report their steps here; a do-nothing indicator until one is set.
    void SetProgressIndicator(TRef<IProgressIndicator> iProgress);

    // Opens the database node, reading its children when they are not there
    // (the main window calls it once connected; the constructor does when the
    // connection already is).
    void ExpandRoot();

    // What the main window reads: the focused node's kind (bnNone when none)
    // and id, the folder id (of a folder node, else 0), the attribute name and
    // value (of attribute nodes).
    int GetCurrentKind() const { return fCurrent.Kind; }
    int GetCurrentID() const { return fCurrent.ID; }
    int GetCurrentFolderID() const { return fCurrentFolderID; }
    const std::string& GetCurrentAttributeName() const { return fCurrentAttributeName; }
    const std::string& GetCurrentAttributeValue() const { return fCurrentAttributeValue; }
    const TDBBrowserNodeData& GetCurrentNode() const { return fCurrent; }
    // Whether the focused node is a folder with sub-folders (as last read from
    // the database, loaded or not).
    bool FocusedFolderHasSubFolders() const;
    // The focused node loses its focus and selection (the item list then shows
    // something else, such as a search).
    void ClearCurrentNode();

    // A new folder "New Folder" in the focused folder, else at the top level;
    // it is focused and its name opened for editing. Its number.
    int NewFolder();
    // Deletes the focused folder, refusing (with a message) one that has
    // sub-folders in the database. False when nothing was deleted.
    bool DeleteFolder();
    // Opens the folder properties of the focused folder.
    void ShowFolderProperties();
    // "Folder Properties" is shown for a folder to managers and above.
    void UpdatePopupMenu();

    // Drop rules and drops, as the tree's drag events use them: whether the
    // data may be dropped on the node, and the drop itself (iCopy: Ctrl held).
    bool CanDrop(const QMimeData* iData, const QModelIndex& iTarget);
    void Drop(const QMimeData* iData, const QModelIndex& iTarget, bool iCopy);

signals:
    void CurrentNodeChanged();

private:
    friend class TDBBrowserTreeView;
    void CurrentChanged(const QModelIndex& iCurrent);
    bool RenameFolder(TDBBrowserNode& iNode, const std::string& iName);
    bool IsItemListDrag(const QMimeData* iData) const;
    // The folder a drag of this browser carries, 0 for other data.
    int DraggedFolder(const QMimeData* iData) const;
    void DropFolder(int iFolder, TDBBrowserNode& iTarget);
    void DropItems(TDBBrowserNode& iTarget, bool iCopy);

    IKorvandiDB& fDB;
    TDBBrowserModel* fModel = nullptr;
    TDBBrowserTreeView* fTree = nullptr;
    QMenu* fPopup = nullptr;
    QAction* fFolderProperties = nullptr;
    TItemQueryHandler fOnItemQuery;
    QObject* fItemList = nullptr;
    std::function<std::vector<int>()> fSelectedIDs;
    std::function<void(const std::vector<int>&)> fRemoveRows;
    TRef<IProgressIndicator> fProgress;
    TDBBrowserNodeData fCurrent;
    QPersistentModelIndex fCurrentIndex;
    int fCurrentFolderID = 0;
    std::string fCurrentAttributeName;
    std::string fCurrentAttributeValue;
    // The drop rule of a folder drag, read from the database once per target
    // while the drag lasts.
    int fRuleFolder = 0;
    int fRuleTargetKind = bnNone;
    int fRuleTargetID = 0;
    bool fRuleAnswer = false;
};

} // namespace korvandi
