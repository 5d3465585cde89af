#pragma once

// List tree views: the family of views that show a list of the core (a
// playlist, an action list, the configured remotes...) and follow its change
// messages on the GUI thread without rebuilding, so that selection, focus
// and scroll position survive every change.
//
// A view is a QTreeView over one TListTreeModel. Every row is a node carrying
// five words: its kind (kListNodeKind for a row that stands for one list
// item; subclasses add rows of their own kinds), the item, the item's
// metadata in the list, a flag word and a number free for subclasses, and
// may hold a record of the view's own (Data), freed with the row.
// SyncTreeChildren makes the list rows among a node's children match a list
// through a longest-common-subsequence difference, turned into batched row
// removals, moves and insertions of the model, so unchanged rows keep their
// persistent indexes. The focused row is the selection model's current index.

#include <QAbstractItemModel>
#include <QAccessible>
#include <QColor>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/enum_set.h"
#include "core/object/base_list.h"
#include "core/object/instance_data.h"
#include "core/object/observable_list.h"

class QPainter;

namespace korvandi {

class TVCLMessageQueue;

// The kind of a row that stands for one list item.
inline constexpr uint32_t kListNodeKind = 1;

inline constexpr const char* kGetSelectionListIsNil = "GetSelection: List is nil";

// Natural-order comparison of two texts: -1, 0 or 1. White space (characters
// 1 to 32) is skipped, digit runs compare by value ("file2" before "file10")
// unless one starts with a zero, in which case they compare digit by digit
// ("x01" before "x1"); other characters compare upper-cased unless
// iCaseSensitive.
int NaturalCompareText(const QString& iA, const QString& iB, bool iCaseSensitive);

// What a view keeps per row beyond the five words; freed with its row.
struct TListTreeNodeData {
    virtual ~TListTreeNodeData() = default;
};

struct TListTreeNode {
    uint32_t Kind = 0;
    TRef<IInterface> Item;
    TRef<IInterface> Metadata;
    uint32_t Flags = 0;
    uint32_t Number = 0;
    std::unique_ptr<TListTreeNodeData> Data;

    TListTreeNode* Parent = nullptr;
    // The row in the parent; kept current by the model.
    int Row = 0;
    std::vector<std::unique_ptr<TListTreeNode>> Children;
};

class TBaseListTreeView;
class TBaseTreeAccessible;

// The item model of one list tree view. The view answers the texts, check
// states and the comparison of rows; the model keeps the node tree and turns
// structural changes into the model's signals.
class TListTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TListTreeModel(TBaseListTreeView& iView);
    ~TListTreeModel() override;

    TListTreeNode* Root() { return &fRoot; }
    TListTreeNode* NodeOf(const QModelIndex& iIndex) const;
    QModelIndex IndexOf(const TListTreeNode* iNode, int iColumn = 0) const;

    // Structural changes, each one batch of the model's signals. Inserted
    // nodes are empty (kind 0) until the caller fills them.
    TListTreeNode* InsertNodes(TListTreeNode* iParent, int iRow, int iCount);
    void RemoveNodes(TListTreeNode* iParent, int iRow, int iCount);
    // Moves one row; iDestination is the row before which it goes (as in
    // beginMoveRows). False when the move would change nothing.
    bool MoveNode(TListTreeNode* iParent, int iRow, int iDestination);
    void Clear();
    // Repaints the rows iFirst .. iLast of a parent (all columns).
    void RowsChanged(TListTreeNode* iParent, int iFirst, int iLast);
    // Puts the children of a parent into the view's sort order (a layout change).
    void SortChildren(TListTreeNode* iParent);

    void SetColumns(QStringList iCaptions);
    const QStringList& Columns() const { return fColumns; }

    QModelIndex index(int iRow, int iColumn, const QModelIndex& iParent = {}) const override;
    QModelIndex parent(const QModelIndex& iChild) const override;
    int rowCount(const QModelIndex& iParent = {}) const override;
    int columnCount(const QModelIndex& iParent = {}) const override;
    QVariant data(const QModelIndex& iIndex, int iRole = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& iIndex, const QVariant& iValue, int iRole = Qt::EditRole) override;
    QVariant headerData(int iSection, Qt::Orientation iOrientation, int iRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& iIndex) const override;
    void sort(int iColumn, Qt::SortOrder iOrder = Qt::AscendingOrder) override;
    // Incremental search goes through the view's search texts.
    QModelIndexList match(const QModelIndex& iStart, int iRole, const QVariant& iValue, int iHits = 1,
                          Qt::MatchFlags iFlags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

private:
    static void Renumber(TListTreeNode* iParent, int iFrom);

    TBaseListTreeView& fView;
    TListTreeNode fRoot;
    QStringList fColumns;
};

// What SyncTreeChildren needs of a view.
class IListTreeAdapter {
public:
    virtual void BeginTreeUpdate() = 0;
    virtual void EndTreeUpdate() = 0;
    virtual TRef<IInterface> GetNodeItem(TListTreeNode* iNode) = 0;
    virtual void SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                             const TRef<IInterface>& iMetadata) = 0;
    virtual void SetNodeMetadata(TListTreeNode* iNode, const TRef<IInterface>& iMetadata) = 0;
    virtual bool IsSorted() = 0;
    virtual bool IsListNode(TListTreeNode* iNode) = 0;

protected:
    ~IListTreeAdapter() = default;
};

// Begins a tree update of the adapter for the scope.
class TTreeUpdateBracket {
public:
    explicit TTreeUpdateBracket(IListTreeAdapter& iAdapter) : fAdapter(iAdapter) { fAdapter.BeginTreeUpdate(); }
    ~TTreeUpdateBracket() { fAdapter.EndTreeUpdate(); }
    TTreeUpdateBracket(const TTreeUpdateBracket&) = delete;
    TTreeUpdateBracket& operator=(const TTreeUpdateBracket&) = delete;

private:
    IListTreeAdapter& fAdapter;
};

// Makes the list rows among the children of iParent show the items of iList
// in list order (or, in a sorted view, the view's order), reusing the rows of
// items that stay and leaving rows of other kinds where they are. A focused
// row that goes passes the focus to its next sibling, or its previous one at
// the end, which becomes selected; rows of items that were selected or
// focused before are so again. iSelection may be null (no selection kept).
void SyncTreeChildren(TListTreeModel& iTree, QItemSelectionModel* iSelection, IListTreeAdapter& iAdapter,
                      TListTreeNode* iParent, IBaseList& iList);

// Where dropped items go relative to the row under the cursor.
enum class TDropMode { dmNowhere, dmAbove, dmOnNode, dmBelow };

// How rows are selected: whole rows (else single cells), several at once
// (else one), and several only among siblings: rows under another parent
// than the rows already selected are refused.
enum TTreeSelectionOption : uint8_t { toFullRowSelect, toMultiSelect, toSiblingSelectConstraint };
template <> inline constexpr int EnumCount<TTreeSelectionOption> = toSiblingSelectConstraint + 1;
using TTreeSelectionOptions = TSet<TTreeSelectionOption, 8>;

// The colours a tree view draws with, each under its skin key of the same
// name (ApplyTreeColors). The view's palette follows FocusedSelectionColor
// (selection while the view has the focus), UnfocusedSelectionColor
// (selection otherwise) and DisabledColor (text of a disabled view); the
// others are kept for the views that draw selection borders, grid and tree
// lines, hot rows, drop marks or a rubber band.
struct TTreeColors {
    QColor BorderColor;
    QColor DisabledColor;
    QColor DropMarkColor;
    QColor DropTargetBorderColor;
    QColor DropTargetColor;
    QColor FocusedSelectionBorderColor;
    QColor FocusedSelectionColor;
    QColor GridLineColor;
    QColor HeaderHotColor;
    QColor HotColor;
    QColor SelectionRectangleBlendColor;
    QColor SelectionRectangleBorderColor;
    QColor TreeLineColor;
    QColor UnfocusedSelectionBorderColor;
    QColor UnfocusedSelectionColor;
};

class TBaseListTreeView : public QTreeView, public IListTreeAdapter {
    Q_OBJECT
public:
    TBaseListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance);
    // Sets the list to none (unsubscribing), then frees the queue.
    ~TBaseListTreeView() override;

    TListTreeModel& Model() { return *fModel; }
    TRef<IInstanceData> GetInstance() const { return fInstance; }
    TRef<IBaseList> GetList() const { return fList; }

    // Shows iList (null: none), following its change messages from then on.
    void SetList(const TRef<IBaseList>& iList);
    // A new list of the shown list's class holding the selected items with
    // their metadata, in tree order. Raises kGetSelectionListIsNil without a list.
    TRef<IBaseList> GetSelection();
    // Deletes the selected items from their list inside its update bracket;
    // what the list let go, with its metadata, is in oRemoved. Null oRemoved
    // without a list.
    void DeleteSelection(TRef<IBaseList>& oRemoved);
    TRef<IInterface> GetFocusedItem();
    TListTreeNode* GetFocusedNode();
    TRef<IInterface> GetNodeItem(TListTreeNode* iNode) override;
    void SetNodeMetadata(TListTreeNode* iNode, const TRef<IInterface>& iMetadata) override;
    uint32_t GetNodeKind(TListTreeNode* iNode);
    bool IsSorted() override;
    bool IsListNode(TListTreeNode* iNode) override;

    bool GetReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool iValue) {
        fReadOnly = iValue;
        UpdateEditCommands();
    }
    // Sorting follows the header: a click on a column sorts by it ascending,
    // a second click reverses. Without auto-sort the view keeps list order.
    void SetAutoSort(bool iValue);
    int GetSortColumn() const { return fSortColumn; }
    Qt::SortOrder GetSortOrder() const { return fSortOrder; }
    void SetSortColumn(int iColumn, Qt::SortOrder iOrder);
    // All three at creation.
    TTreeSelectionOptions GetSelectionOptions() const { return fSelectionOptions; }
    void SetSelectionOptions(TTreeSelectionOptions iOptions);
    // The colours start from the view's palette.
    const TTreeColors& GetTreeColors() const { return fColors; }
    void SetTreeColors(const TTreeColors& iColors);

    QMenu* PopupMenu() { return fPopupMenu; }
    QAction* DeleteAction() { return fDeleteAction; }

    // Texts, check boxes and comparison of rows (the model asks).
    virtual QString GetNodeText(TListTreeNode* iNode, int iColumn);
    virtual Qt::CheckState GetNodeCheckState(TListTreeNode* iNode, bool& oHasCheck);
    // The picture shown in a cell; none here.
    virtual QVariant GetNodeImage(TListTreeNode*, int) { return {}; }
    virtual void NodeChecked(TListTreeNode* iNode, bool iChecked) {}
    // In-place editing of a cell's text: whether the cell may be edited
    // (none here), and the text the user entered.
    virtual bool CanEditNode(TListTreeNode*, int) { return false; }
    virtual void NodeTextEdited(TListTreeNode*, int, const QString&) {}
    virtual int CompareNodes(TListTreeNode* iA, TListTreeNode* iB, int iColumn);
    virtual void GetNodeSearchText(TListTreeNode* iNode, QString& oText);

    void BeginTreeUpdate() override;
    void EndTreeUpdate() override;
    void SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                     const TRef<IInterface>& iMetadata) override;

    // The list that holds a node's item; the view's list in the base.
    virtual TRef<IBaseList> GetNodeList(TListTreeNode* iNode);
    // Where items dropped at iNode (null: the empty space) go; false without a list.
    virtual bool GetDropPosition(TListTreeNode* iNode, TDropMode iMode, int& oIndex, TRef<IBaseList>& oList);
    // Before the focused row, or at the end.
    virtual bool GetInsertPosition(int& oIndex, TRef<IBaseList>& oList);

    // The row under a point of the viewport (null: none) and where on it a
    // drop goes: the upper and lower quarters of a row are above and below it.
    TDropMode DropModeAt(const QPoint& iPosition, TListTreeNode*& oNode);

protected:
    // Whether the row or one of the rows above it is selected: the rows
    // that a move inside the view takes along.
    bool IsNodeOrAncestorSelected(TListTreeNode* iNode);
    // The drop mark: a line above or below the row, or a frame around it;
    // none for dmNowhere or without a row.
    void ShowDropMark(TListTreeNode* iNode, TDropMode iMode);
    bool HasDropMark() const { return !fDropMark.isEmpty(); }
    // Draws the drop mark on the viewport, after the rows are painted.
    void PaintDropMark(QPainter& iPainter);
    virtual void HandleListMessage(const TRef<IBaseMessage>& iMessage);
    virtual void AssignList(const TRef<IBaseList>& iList);
    // Called by the constructor; a subclass adds its commands in its own constructor.
    virtual void BuildPopupMenu();
    // When the menu opens: the entries as they apply now (the edit commands among them).
    virtual void UpdatePopupMenu();
    // Cut, copy, paste and delete as the selection, the focused row and the
    // clipboard are now; run whenever one of them changes.
    virtual void UpdateEditCommands();
    virtual void RebuildNodes();

    void SetListChangeType(std::string iValue) { fListChangeType = std::move(iValue); }
    void SetLastUpdateState(int32_t iValue) { fLastUpdateState = iValue; }

    void contextMenuEvent(QContextMenuEvent* iEvent) override;
    // Focus and selection changes reach screen readers with the row's index
    // as the view's own accessible object counts its children (top-level
    // rows); the tree view's own events count cells and would name another
    // row. Views without such an object keep the tree view's events. The
    // object is made when a screen reader first asks for it; until then
    // nobody listens.
    void currentChanged(const QModelIndex& iCurrent, const QModelIndex& iPrevious) override;
    void selectionChanged(const QItemSelection& iSelected, const QItemSelection& iDeselected) override;

private:
    friend class TBaseTreeAccessible;
    // The view's accessible object when it is ours: the one made, or while a
    // screen reader listens the one it gets.
    TBaseTreeAccessible* OwnAccessible();
    // Tells screen readers of iEvent for the row of iIndex, when it is one of our objects' children.
    void SendRowAccessibilityEvent(TBaseTreeAccessible& iTree, QAccessible::Event iEvent, const QModelIndex& iIndex);

    TRef<IInstanceData> fInstance;
    TListTreeModel* fModel;
    // Ours, set while it lives.
    TBaseTreeAccessible* fAccessible = nullptr;
    // Where the drop mark is drawn (viewport coordinates); none when empty.
    QRect fDropMark;
    TDropMode fDropMarkMode = TDropMode::dmNowhere;
    std::unique_ptr<TVCLMessageQueue> fQueue;
    std::string fListChangeType = kMsgListChange;
    TRef<IBaseList> fList;
    QMenu* fPopupMenu = nullptr;
    QAction* fDeleteAction = nullptr;
    bool fReadOnly = false;
    int32_t fLastUpdateState = -1;
    bool fAutoSort = false;
    int fSortColumn = -1;
    Qt::SortOrder fSortOrder = Qt::AscendingOrder;
    int fUpdateCount = 0;
    TTreeSelectionOptions fSelectionOptions = {toFullRowSelect, toMultiSelect, toSiblingSelectConstraint};
    TTreeColors fColors;
    bool fConstrainingSelection = false;

    // Deselects the rows of iSelected that are not siblings of the rows
    // selected before (or, with none, of the focused row).
    void ConstrainSelection(const QItemSelection& iSelected);
};

// A list tree view that also follows the changes of single items.
class TObservableListTreeView : public TBaseListTreeView {
    Q_OBJECT
public:
    TObservableListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance);

protected:
    void HandleListMessage(const TRef<IBaseMessage>& iMessage) override;
    void AssignList(const TRef<IBaseList>& iList) override;
    // Repaints the item's row and its children.
    virtual void ItemChanged(const TRef<IInterface>& iItem, TListTreeNode* iNode);
    virtual void ItemMetadataChanged(const TRef<IInterface>& iItem, TListTreeNode* iNode) {}

    void SetItemChangeTypes(std::string iItemChange, std::string iMetadataChange);

private:
    TRef<IObservableList> fObservableList;
    std::string fItemChangeType = kMsgListItemChange;
    std::string fMetadataChangeType = kMsgListMetadataChange;
};

// A list of configuration objects, one row each with its caption and a check
// box that switches the object on and off.
class TConfigObjectListTreeView : public TObservableListTreeView {
    Q_OBJECT
public:
    // iRuntime: the page shows live objects of the running program.
    TConfigObjectListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance, bool iRuntime);

    bool GetRuntime() const { return fRuntime; }
    QString GetNodeText(TListTreeNode* iNode, int iColumn) override;
    Qt::CheckState GetNodeCheckState(TListTreeNode* iNode, bool& oHasCheck) override;
    void NodeChecked(TListTreeNode* iNode, bool iChecked) override;

protected:
    virtual void SetupColumns();
    void ItemChanged(const TRef<IInterface>& iItem, TListTreeNode* iNode) override;

private:
    bool fRuntime;
};

} // namespace korvandi
