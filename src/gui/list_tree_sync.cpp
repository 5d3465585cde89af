// SyncTreeChildren: the list rows among a node's children made to match a list,
// in the list's order or sorted, keeping the rows, selection and focus of the
// entries that stay.

#include "gui/list_tree_view.h"

#include <QItemSelectionModel>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/base/diff_lists.h"

namespace korvandi {

namespace {

// Beyond this many rows moved at once the difference is applied as removals
// and insertions: a model move costs the views a relayout each, batches cost
// one per run.
constexpr size_t kMaxRowMoves = 64;

// Removes the rows marked in iRemove (indexes into the children), one batch
// per run, from the last run to the first. A focused row that goes first
// passes the focus to the nearest following sibling that stays, or else the
// nearest preceding one; answers whether it did.
bool RemoveMarkedRows(TListTreeModel& iTree, QItemSelectionModel* iSelection, TListTreeNode* iParent,
                      const std::vector<char>& iRemove) {
    const int count = static_cast<int>(iRemove.size());
    bool focusMoved = false;
    if (iSelection) {
        TListTreeNode* focused = iTree.NodeOf(iSelection->currentIndex());
        if (focused && focused->Parent == iParent && iRemove[focused->Row]) {
            int target = -1;
            for (int row = focused->Row + 1; row < count && target < 0; ++row)
                if (!iRemove[row]) target = row;
            for (int row = focused->Row - 1; row >= 0 && target < 0; --row)
                if (!iRemove[row]) target = row;
            const QModelIndex index =
                target >= 0 ? iTree.IndexOf(iParent->Children[target].get(), iSelection->currentIndex().column())
                            : QModelIndex();
            iSelection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            focusMoved = true;
        }
    }
    for (int end = count; end > 0;) {
        if (!iRemove[end - 1]) {
            --end;
            continue;
        }
        int start = end - 1;
        while (start > 0 && iRemove[start - 1])
            --start;
        iTree.RemoveNodes(iParent, start, end - start);
        end = start;
    }
    return focusMoved;
}

// Selects the given children of a parent, one range per run of rows.
void SelectNodes(TListTreeModel& iTree, QItemSelectionModel* iSelection, TListTreeNode* iParent,
                 const std::unordered_set<TListTreeNode*>& iNodes) {
    if (!iSelection || iNodes.empty()) return;
    QItemSelection selection;
    const auto& children = iParent->Children;
    const int lastColumn = iTree.columnCount() - 1;
    for (size_t row = 0; row < children.size();) {
        if (!iNodes.count(children[row].get())) {
            ++row;
            continue;
        }
        size_t end = row + 1;
        while (end < children.size() && iNodes.count(children[end].get()))
            ++end;
        selection.select(iTree.IndexOf(children[row].get(), 0),
                         iTree.IndexOf(children[end - 1].get(), lastColumn));
        row = end;
    }
    iSelection->select(selection, QItemSelectionModel::Select);
}

void SelectFocused(TListTreeModel& iTree, QItemSelectionModel* iSelection) {
    const QModelIndex current = iSelection ? iSelection->currentIndex() : QModelIndex();
    if (current.isValid())
        iSelection->select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ReadList(IBaseList& iList, std::vector<TRef<IInterface>>& oItems, std::vector<TRef<IInterface>>& oMetadata) {
    const int count = iList.GetCount();
    oItems.reserve(count);
    oMetadata.reserve(count);
    for (int i = 0; i < count; ++i) {
        oItems.push_back(iList.GetListItem(i));
        oMetadata.push_back(iList.GetListItemMetadata(i));
    }
}

void SyncSorted(TListTreeModel& iTree, QItemSelectionModel* iSelection, IListTreeAdapter& iAdapter,
                TListTreeNode* iParent, const std::vector<TRef<IInterface>>& iItems,
                const std::vector<TRef<IInterface>>& iMetadata) {
    // Each item's positions in the list, the last one first to be taken.
    std::unordered_map<IInterface*, std::vector<size_t>> positions;
    positions.reserve(iItems.size());
    for (size_t i = iItems.size(); i-- > 0;)
        positions[iItems[i].Get()].push_back(i);
    std::vector<char> taken(iItems.size(), 0);

    auto& children = iParent->Children;
    std::vector<char> remove(children.size(), 0);
    int firstChanged = -1, lastChanged = -1;
    for (size_t row = 0; row < children.size(); ++row) {
        TListTreeNode* node = children[row].get();
        if (!iAdapter.IsListNode(node)) continue;
        auto found = positions.find(iAdapter.GetNodeItem(node).Get());
        if (found == positions.end() || found->second.empty()) {
            remove[row] = 1;
            continue;
        }
        const size_t index = found->second.back();
        found->second.pop_back();
        taken[index] = 1;
        if (node->Metadata != iMetadata[index]) {
            iAdapter.SetNodeMetadata(node, iMetadata[index]);
            if (firstChanged < 0) firstChanged = static_cast<int>(row);
            lastChanged = static_cast<int>(row);
        }
    }
    if (firstChanged >= 0) iTree.RowsChanged(iParent, firstChanged, lastChanged);
    if (RemoveMarkedRows(iTree, iSelection, iParent, remove)) SelectFocused(iTree, iSelection);

    const int added = static_cast<int>(std::count(taken.begin(), taken.end(), 0));
    if (added > 0) {
        const int row = static_cast<int>(children.size());
        iTree.InsertNodes(iParent, row, added);
        int next = row;
        for (size_t i = 0; i < iItems.size(); ++i)
            if (!taken[i]) iAdapter.SetNodeData(children[next++].get(), iItems[i], iMetadata[i]);
    }
    iTree.SortChildren(iParent);
}

// The longest common subsequence of the rows' items and the list's, as
// (row, list index) pairs. When every item stands once in each (the usual
// case) it is the longest increasing run of list indexes in row order, found
// in n log n; otherwise the general difference.
std::vector<std::pair<size_t, size_t>> CommonEntries(const std::vector<TRef<IInterface>>& iOld,
                                                     const std::vector<TRef<IInterface>>& iNew) {
    std::unordered_map<IInterface*, size_t> newIndex;
    newIndex.reserve(iNew.size());
    bool unique = true;
    for (size_t j = 0; j < iNew.size() && unique; ++j)
        unique = newIndex.emplace(iNew[j].Get(), j).second;
    std::unordered_set<IInterface*> seen;
    seen.reserve(iOld.size());
    for (size_t i = 0; i < iOld.size() && unique; ++i)
        unique = seen.insert(iOld[i].Get()).second;
    if (!unique)
        return DiffListIndexes(iOld.size(), iNew.size(),
                               [&](size_t i, size_t j) { return iOld[i].Get() == iNew[j].Get(); });

    std::vector<std::pair<size_t, size_t>> candidates; // (row, list index) of items in both
    for (size_t i = 0; i < iOld.size(); ++i)
        if (auto found = newIndex.find(iOld[i].Get()); found != newIndex.end()) candidates.emplace_back(i, found->second);
    // tails[k]: the candidate ending the best run of length k + 1 found so far.
    std::vector<size_t> tails, previous(candidates.size(), SIZE_MAX);
    for (size_t c = 0; c < candidates.size(); ++c) {
        auto position = std::lower_bound(tails.begin(), tails.end(), candidates[c].second,
                                         [&](size_t t, size_t j) { return candidates[t].second < j; });
        if (position != tails.begin()) previous[c] = *(position - 1);
        if (position == tails.end())
            tails.push_back(c);
        else
            *position = c;
    }
    std::vector<std::pair<size_t, size_t>> result(tails.size());
    size_t c = tails.empty() ? SIZE_MAX : tails.back();
    for (size_t k = result.size(); k-- > 0; c = previous[c])
        result[k] = candidates[c];
    return result;
}

// The old rows whose item goes elsewhere in the list and is not common: they
// are moved rather than re-created (when there are few), so they keep their
// persistent indexes. Empty when there are too many to move.
std::unordered_set<TListTreeNode*> RowsToMove(const std::vector<TListTreeNode*>& iOld,
                                              const std::vector<TRef<IInterface>>& iOldItems,
                                              const std::vector<char>& iOldKept,
                                              const std::vector<TRef<IInterface>>& iItems,
                                              const std::vector<char>& iNewKept) {
    std::unordered_map<IInterface*, int> toInsert;
    for (size_t j = 0; j < iItems.size(); ++j)
        if (!iNewKept[j]) ++toInsert[iItems[j].Get()];
    std::unordered_set<TListTreeNode*> rows;
    for (size_t i = 0; i < iOld.size(); ++i) {
        if (iOldKept[i]) continue;
        auto found = toInsert.find(iOldItems[i].Get());
        if (found == toInsert.end() || found->second == 0) continue;
        --found->second;
        rows.insert(iOld[i]);
    }
    if (rows.size() > kMaxRowMoves) rows.clear();
    return rows;
}

// Gives each list row among the children of iParent, in order, its entry of
// iMetadata, and reports the changed rows.
void SyncMetadata(TListTreeModel& iTree, IListTreeAdapter& iAdapter, TListTreeNode* iParent,
                  const std::vector<TRef<IInterface>>& iMetadata) {
    int firstChanged = -1, lastChanged = -1;
    size_t index = 0;
    for (const auto& child : iParent->Children) {
        if (!iAdapter.IsListNode(child.get()) || index >= iMetadata.size()) continue;
        if (child->Metadata != iMetadata[index]) {
            iAdapter.SetNodeMetadata(child.get(), iMetadata[index]);
            if (firstChanged < 0) firstChanged = child->Row;
            lastChanged = child->Row;
        }
        ++index;
    }
    if (firstChanged >= 0) iTree.RowsChanged(iParent, firstChanged, lastChanged);
}

// Selects iToSelect and focuses iNewFocus (when there is one); else, when the
// focus moved to another row, selects the focused row.
void RestoreSelection(TListTreeModel& iTree, QItemSelectionModel& iSelection, TListTreeNode* iParent,
                      std::unordered_set<TListTreeNode*>& iToSelect, TListTreeNode* iNewFocus,
                      bool iFocusMoved) {
    if (iNewFocus) {
        iToSelect.insert(iNewFocus);
        iSelection.setCurrentIndex(iTree.IndexOf(iNewFocus, std::max(iSelection.currentIndex().column(), 0)),
                                   QItemSelectionModel::NoUpdate);
        iFocusMoved = false;
    }
    SelectNodes(iTree, &iSelection, iParent, iToSelect);
    if (iFocusMoved) SelectFocused(iTree, &iSelection);
}

void SyncInListOrder(TListTreeModel& iTree, QItemSelectionModel* iSelection, IListTreeAdapter& iAdapter,
                     TListTreeNode* iParent, const std::vector<TRef<IInterface>>& iItems,
                     const std::vector<TRef<IInterface>>& iMetadata) {
    TRef<IInterface> focusedItem;
    if (iSelection)
        if (TListTreeNode* focused = iTree.NodeOf(iSelection->currentIndex())) focusedItem = focused->Item;

    auto& children = iParent->Children;
    const QModelIndex parentIndex = iTree.IndexOf(iParent);
    std::vector<TListTreeNode*> old;
    std::vector<TRef<IInterface>> oldItems;
    std::unordered_set<IInterface*> selected;
    for (const auto& child : children) {
        if (!iAdapter.IsListNode(child.get())) continue;
        old.push_back(child.get());
        oldItems.push_back(iAdapter.GetNodeItem(child.get()));
        if (iSelection && iSelection->isRowSelected(child->Row, parentIndex))
            selected.insert(oldItems.back().Get());
    }
    const auto common = CommonEntries(oldItems, iItems);
    std::vector<char> oldKept(old.size(), 0), newKept(iItems.size(), 0);
    for (const auto& [i, j] : common) {
        oldKept[i] = 1;
        newKept[j] = 1;
    }

    std::unordered_set<TListTreeNode*> unplaced = RowsToMove(old, oldItems, oldKept, iItems, newKept);
    std::unordered_map<IInterface*, std::vector<TListTreeNode*>> movers;
    for (size_t i = old.size(); i-- > 0;)
        if (unplaced.count(old[i])) movers[oldItems[i].Get()].push_back(old[i]); // first one last

    // Delete pass.
    std::vector<char> remove(children.size(), 0);
    for (size_t i = 0; i < old.size(); ++i)
        if (!oldKept[i] && !unplaced.count(old[i])) remove[old[i]->Row] = 1;
    bool focusMoved = RemoveMarkedRows(iTree, iSelection, iParent, remove);

    // Insert pass: each new entry that is not common goes before the next
    // list row that is (other rows and rows still to be moved are stepped over).
    std::unordered_set<TListTreeNode*> toSelect;
    TListTreeNode* newFocus = nullptr;
    auto placed = [&](TListTreeNode* iNode) {
        IInterface* item = iNode->Item.Get();
        if (selected.count(item)) toSelect.insert(iNode);
        if (focusedItem && item == focusedItem.Get()) newFocus = iNode;
    };
    auto hasMover = [&](IInterface* iItem) {
        auto found = movers.find(iItem);
        return found != movers.end() && !found->second.empty();
    };
    size_t row = 0;
    for (size_t j = 0; j < iItems.size();) {
        while (row < children.size() &&
               (!iAdapter.IsListNode(children[row].get()) || unplaced.count(children[row].get())))
            ++row;
        if (newKept[j]) {
            ++row;
            ++j;
            continue;
        }
        if (hasMover(iItems[j].Get())) {
            std::vector<TListTreeNode*>& candidates = movers[iItems[j].Get()];
            TListTreeNode* node = candidates.back();
            candidates.pop_back();
            unplaced.erase(node);
            const int from = node->Row;
            iTree.MoveNode(iParent, from, static_cast<int>(row));
            if (from > static_cast<int>(row)) ++row; // else the anchor kept its row
            placed(node);
            ++j;
            continue;
        }
        size_t end = j + 1;
        while (end < iItems.size() && !newKept[end] && !hasMover(iItems[end].Get()))
            ++end;
        const int count = static_cast<int>(end - j);
        iTree.InsertNodes(iParent, static_cast<int>(row), count);
        for (int k = 0; k < count; ++k) {
            TListTreeNode* node = children[row + k].get();
            iAdapter.SetNodeData(node, iItems[j + k], iMetadata[j + k]);
            placed(node);
        }
        row += count;
        j = end;
    }
    // Nothing is left to move when the counts agree; anything that is goes.
    if (!unplaced.empty()) {
        std::vector<char> stale(children.size(), 0);
        for (TListTreeNode* node : unplaced)
            stale[node->Row] = 1;
        focusMoved = RemoveMarkedRows(iTree, iSelection, iParent, stale) || focusMoved;
    }

    SyncMetadata(iTree, iAdapter, iParent, iMetadata);
    if (iSelection) RestoreSelection(iTree, *iSelection, iParent, toSelect, newFocus, focusMoved);
}

} // namespace

void SyncTreeChildren(TListTreeModel& iTree, QItemSelectionModel* iSelection, IListTreeAdapter& iAdapter,
                      TListTreeNode* iParent, IBaseList& iList) {
    if (!iParent) return;
    TTreeUpdateBracket update(iAdapter);
    // The list is read in one hold of its lock and the rows are made without
    // it: a long list's rows take seconds to make, and the list's own thread
    // (the one that keeps the programme going) would wait for them.
    std::vector<TRef<IInterface>> items, metadata;
    {
        TReadBracket read(iList);
        ReadList(iList, items, metadata);
    }
    if (iAdapter.IsSorted())
        SyncSorted(iTree, iSelection, iAdapter, iParent, items, metadata);
    else
        SyncInListOrder(iTree, iSelection, iAdapter, iParent, items, metadata);
}

} // namespace korvandi
