#pragma once

// The menu tree of the configuration windows: a read-only tree whose nodes
// either open a page (the node's page index, the index of the page's sheet in
// the window's page stack) or are folders (page index -1). Pages that modules
// register are hung in by their menu path, components separated by "\":
//   - the first component names the first node of the whole tree, in tree
//     order, with exactly that caption; later ones a direct child of the
//     node found before;
//   - a node found becomes the parent when more components follow or when it
//     is a folder; otherwise a new node with the component is appended (as the
//     last child, or the last top-level node) and becomes the parent;
//   - after the last component the parent is the page's node and takes the
//     page index.
// So a page whose path ends on a folder takes that folder over, and two pages
// with the same full path get two nodes of the same caption.

#include <string>
#include <vector>

#include "core/base/interface.h"

class QTreeWidget;
class QTreeWidgetItem;
class QStackedWidget;

namespace korvandi {

class IInstanceData;
class TBaseConfigPageForm;

inline constexpr int kMenuFolder = -1;

// The node's page index (kMenuFolder for a folder).
int MenuPageIndex(const QTreeWidgetItem& iNode);
void SetMenuPageIndex(QTreeWidgetItem& iNode, int iPageIndex);
// A new node under iParent (a top-level node without one).
QTreeWidgetItem* AddMenuNode(QTreeWidget& iTree, QTreeWidgetItem* iParent, const std::string& iCaption,
                             int iPageIndex);
// Hangs the page in by its menu path and answers its node; null for an empty path.
QTreeWidgetItem* HangInMenu(QTreeWidget& iTree, const std::string& iMenuPath, int iPageIndex);

// Makes a page of every class the factory holds under iCategory, each on a
// sheet of its own appended to iStack and hung in iTree by its menu path; the
// pages in the factory's order.
std::vector<TBaseConfigPageForm*> AddConfigPages(QTreeWidget& iTree, QStackedWidget& iStack,
                                                 const TRef<IInstanceData>& iInstance, const TGUID& iCategory,
                                                 bool iRuntime);

} // namespace korvandi
