#include <gtest/gtest.h>

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <string>
#include <vector>

#include "gui/menu_tree.h"

using namespace korvandi;

namespace {

// Every node in tree order as "caption[page]" indented two blanks a level.
std::vector<std::string> Nodes(QTreeWidget& iTree) {
    std::vector<std::string> nodes;
    for (QTreeWidgetItemIterator it(&iTree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++depth;
        nodes.push_back(std::string(2 * depth, ' ') + (*it)->text(0).toStdString() + "[" +
                        std::to_string(MenuPageIndex(**it)) + "]");
    }
    return nodes;
}

// Welcome[0], Cartwall (folder) with General (folder), Misc (folder) with
// General (folder) and Page[1].
void Design(QTreeWidget& iTree) {
    AddMenuNode(iTree, nullptr, "Welcome", 0);
    QTreeWidgetItem* cartwall = AddMenuNode(iTree, nullptr, "Cartwall", kMenuFolder);
    AddMenuNode(iTree, cartwall, "General", kMenuFolder);
    QTreeWidgetItem* misc = AddMenuNode(iTree, nullptr, "Misc", kMenuFolder);
    AddMenuNode(iTree, misc, "General", kMenuFolder);
    AddMenuNode(iTree, misc, "Page", 1);
}

} // namespace

TEST(MenuTreeTest, PagesHangInByTheirPath) {
    struct Case {
        const char* Path;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        // Ends on a folder: takes it over.
        {"Cartwall\\General",
         {"Welcome[0]", "Cartwall[-1]", "  General[9]", "Misc[-1]", "  General[-1]", "  Page[1]"}},
        // The first component is looked for in the whole tree, first match in tree order.
        {"General", {"Welcome[0]", "Cartwall[-1]", "  General[9]", "Misc[-1]", "  General[-1]", "  Page[1]"}},
        // A nested first match attaches beneath it.
        {"General\\Colours",
         {"Welcome[0]", "Cartwall[-1]", "  General[-1]", "    Colours[9]", "Misc[-1]", "  General[-1]",
          "  Page[1]"}},
        // Ends on a page's node: a second node of that caption.
        {"Misc\\Page",
         {"Welcome[0]", "Cartwall[-1]", "  General[-1]", "Misc[-1]", "  General[-1]", "  Page[1]",
          "  Page[9]"}},
        // Unknown components are appended, case counts.
        {"misc\\New",
         {"Welcome[0]", "Cartwall[-1]", "  General[-1]", "Misc[-1]", "  General[-1]", "  Page[1]", "misc[-1]",
          "  New[9]"}},
        // A page node passed through on the way becomes a parent.
        {"Welcome\\More",
         {"Welcome[0]", "  More[9]", "Cartwall[-1]", "  General[-1]", "Misc[-1]", "  General[-1]",
          "  Page[1]"}},
    };
    for (const Case& c : cases) {
        QTreeWidget tree;
        Design(tree);
        QTreeWidgetItem* node = HangInMenu(tree, c.Path, 9);
        EXPECT_EQ(Nodes(tree), c.Expected) << c.Path;
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->flags() & Qt::ItemIsSelectable) << c.Path;
    }
}

TEST(MenuTreeTest, TwoPagesWithOnePathGetTwoNodes) {
    QTreeWidget tree;
    HangInMenu(tree, "Extra\\Page", 5);
    HangInMenu(tree, "Extra\\Page", 6);
    EXPECT_EQ(Nodes(tree), (std::vector<std::string>{"Extra[-1]", "  Page[5]", "  Page[6]"}));
    EXPECT_EQ(HangInMenu(tree, "", 7), nullptr);
    EXPECT_FALSE(tree.topLevelItem(0)->flags() & Qt::ItemIsSelectable);
}
