/*
 * Builds the menu tree and ties its nodes to sheets of a page stack. Each node carries a page
 * index in column 0, and that index also decides whether the node can be selected. AddConfigPages
 * appends one sheet per page class and hands the stack's index for it to HangInMenu, which walks
 * the menu path, reusing or adding nodes, and puts the index on the last one. The stored indexes
 * hold only while no sheet before them is inserted or removed.
 */
#include "gui/menu_tree.h"

#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "gui/form_base.h"

#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QTreeWidgetItemIterator>

#include <vector>

namespace korvandi {

namespace {

constexpr int kPageIndexRole = Qt::UserRole;

// The iterator goes depth first, parents before children, so a nested node can win over a later
// top-level one with the same caption.
QTreeWidgetItem* FindInTree(QTreeWidget& iTree, const QString& iCaption) {
    for (QTreeWidgetItemIterator it(&iTree); *it; ++it)
        if ((*it)->text(0) == iCaption) return *it;
    return nullptr;
}

QTreeWidgetItem* FindChild(QTreeWidgetItem& iParent, const QString& iCaption) {
    for (int i = 0; i < iParent.childCount(); ++i)
        if (iParent.child(i)->text(0) == iCaption) return iParent.child(i);
    return nullptr;
}

std::vector<std::string> PathComponents(const std::string& iPath) {
    // Starting with one empty component means the result is never empty; "A\B" gives "A" and "B",
    // and "A\" gives "A" and "".
    std::vector<std::string> components(1);
    for (const char c : iPath) {
        if (c == '\\')
            components.emplace_back();
        else
            components.back() += c;
    }
    return components;
}

} // namespace

int MenuPageIndex(const QTreeWidgetItem& iNode) {
    // A node without the role would read as 0, a valid page index, so nodes need SetMenuPageIndex
    // first.
    return iNode.data(0, kPageIndexRole).toInt();
}

void SetMenuPageIndex(QTreeWidgetItem& iNode, int iPageIndex) {
    iNode.setData(0, kPageIndexRole, iPageIndex);
    // Only a page's node can be selected.
    iNode.setFlags(iPageIndex >= 0 ? iNode.flags() | Qt::ItemIsSelectable
                                   : iNode.flags() & ~Qt::ItemIsSelectable);
}

QTreeWidgetItem* AddMenuNode(QTreeWidget& iTree, QTreeWidgetItem* iParent, const std::string& iCaption,
                             int iPageIndex) {
    auto* node = iParent ? new QTreeWidgetItem(iParent) : new QTreeWidgetItem(&iTree);
    node->setText(0, QString::fromStdString(iCaption));
    SetMenuPageIndex(*node, iPageIndex);
    return node;
}

QTreeWidgetItem* HangInMenu(QTreeWidget& iTree, const std::string& iMenuPath, int iPageIndex) {
    if (iMenuPath.empty()) return nullptr;
    const std::vector<std::string> components = PathComponents(iMenuPath);
    QTreeWidgetItem* parent = nullptr;
    for (size_t c = 0; c < components.size(); ++c) {
        const QString caption = QString::fromStdString(components[c]);
        QTreeWidgetItem* found = parent ? FindChild(*parent, caption) : FindInTree(iTree, caption);
        const bool moreFollow = c + 1 < components.size();
        // If "A\B" is hung in with 3 and then with 4, the second call reuses A but finds B holding
        // 3, so it adds another B under A.
        if (found && (moreFollow || MenuPageIndex(*found) == kMenuFolder))
            parent = found;
        else
            parent = AddMenuNode(iTree, parent, components[c], kMenuFolder);
    }
    SetMenuPageIndex(*parent, iPageIndex);
    return parent;
}

std::vector<TBaseConfigPageForm*> AddConfigPages(QTreeWidget& iTree, QStackedWidget& iStack,
                                                 const TRef<IInstanceData>& iInstance, const TGUID& iCategory,
                                                 bool iRuntime) {
    std::vector<TBaseConfigPageForm*> pages;
    IFactory* factory = iInstance->GetFactory();
    if (!factory) return pages;
    for (const TRef<IFactoryClass>& factoryClass : factory->GetClasses(iCategory)) {
        const TRef<IConfigPageAdapter> adapter = Supports<IConfigPageAdapter>(factoryClass);
        if (!adapter) continue;
        auto* sheet = new QWidget;
        sheet->setObjectName(QString::fromStdString("ts" + factoryClass->GetClassID()));
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        // The stack takes ownership of the sheet, and the layout below makes the page the sheet's
        // child, so the returned pointers don't own.
        const int index = iStack.addWidget(sheet);
        TBaseConfigPageForm* page = adapter->CreatePage(sheet, iInstance, iRuntime);
        sheetLayout->addWidget(page);
        page->show();
        pages.push_back(page);
        HangInMenu(iTree, adapter->GetMenuPath(), index);
    }
    return pages;
}

} // namespace korvandi
