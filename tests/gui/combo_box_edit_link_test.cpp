/*
 * Checks in-place editing of a tree cell through a combo box that offers fixed choices but also
 * takes free text. The fixture installs the link as the tree's delegate and opens the editor in
 * its constructor, so its tests begin with the edit already under way. They type into the editor's
 * line edit and then look at the model and at whether the editor is gone. The last test needs no
 * tree and checks only how the choices are copied.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include "core/base/strings_adapter.h"
#include "gui/combo_box_edit_link.h"

namespace korvandi {
namespace {

// A one-column tree whose cell is edited through the link.
class ComboBoxEditLinkTest : public testing::Test {
protected:
    ComboBoxEditLinkTest() {
        fModel.appendRow(new QStandardItem(QStringLiteral("PLAYER 1 START")));
        fTree.setModel(&fModel);
        // Has to come before edit(), because the view asks its delegate for the editor at that
        // moment.
        fTree.setItemDelegate(&fLink);
        // Keeps the cell, and so the editor, narrower than the drop-down list; the widening test
        // depends on it.
        fTree.setColumnWidth(0, 80);
        fTree.resize(200, 200);
        fTree.show();
        fTree.edit(Cell());
        QApplication::processEvents();
    }
    QModelIndex Cell() const { return fModel.index(0, 0); }
    // Searches the tree on each call and gives nullptr once the editor has been deleted, which the
    // tests use as the sign that the edit has ended.
    TEditLinkComboBox* Editor() const { return fTree.findChild<TEditLinkComboBox*>(); }
    void TypeAndPress(const QString& iText, Qt::Key iKey) {
        QLineEdit* edit = Editor()->lineEdit();
        // Typing then replaces the cell's text instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, iText);
        QTest::keyClick(edit, iKey);
        QApplication::processEvents();
        // A closed editor goes with deleteLater.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The tree owns neither its model nor its delegate, so both are members here.
    QStandardItemModel fModel;
    QTreeView fTree;
    TComboBoxEditLink fLink{QStringList{QStringLiteral("PLAYER 1 START"), QStringLiteral("PLAYER 1 STOP")}};
};

TEST_F(ComboBoxEditLinkTest, EditorStartsWithCellTextAndChoices) {
    TEditLinkComboBox* box = Editor();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), QStringLiteral("PLAYER 1 START"));
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1), QStringLiteral("PLAYER 1 STOP"));
    EXPECT_EQ(box->maxVisibleItems(), 20);
    EXPECT_TRUE(box->isEditable());
}

TEST_F(ComboBoxEditLinkTest, EnterWritesFreeTextAndEndsTheEdit) {
    TypeAndPress(QStringLiteral("CART 3 PLAY"), Qt::Key_Return);
    EXPECT_EQ(fModel.item(0)->text(), QStringLiteral("CART 3 PLAY"));
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(fModel.rowCount(), 1);  // free text is not added to anything
}

TEST_F(ComboBoxEditLinkTest, EscapeLeavesTheCellAsItWas) {
    TypeAndPress(QStringLiteral("CART 3 PLAY"), Qt::Key_Escape);
    EXPECT_EQ(fModel.item(0)->text(), QStringLiteral("PLAYER 1 START"));
    EXPECT_EQ(Editor(), nullptr);
}

TEST_F(ComboBoxEditLinkTest, DropDownListIsWidenedToThreeHundredPixels) {
    TEditLinkComboBox* box = Editor();
    // With a box already as wide as the list, the check below would prove nothing.
    ASSERT_LT(box->width(), TEditLinkComboBox::kListWidth);
    box->showPopup();
    QApplication::processEvents();
    EXPECT_GE(box->view()->width(), TEditLinkComboBox::kListWidth);
    box->hidePopup();
}

TEST(ComboBoxEditLinkStrings, ChoicesAreCopiedFromAStringList) {
    TRef<TStringsAdapter> strings = TStringsAdapter::CreateEmpty();
    strings->Add("A");
    strings->Add("B");
    TComboBoxEditLink link(strings.Get());
    EXPECT_EQ(link.Items(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

}  // namespace
}  // namespace korvandi
