/*
 * Tests two settings of the base tree view: which rows may be selected together, and which colours
 * the tree is drawn in. The rows are put straight into the model, with no list behind them, and
 * are addressed by short names that the helper view turns into model indexes and back. The
 * selection test changes options and compares the names still selected. The colour test writes
 * skin entries to an ini configuration, applies them and follows them through the colour set and
 * the palette to a painted pixel.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "core/config/ini_file_configuration.h"
#include "gui/list_tree_view.h"
#include "gui/window_helpers.h"
#include "platform/clock.h"
#include "support/fake_instance.h"
#include "support/gui_idle.h"
#include "support/temp_folder.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

// Rows without a list: "A" with the children "A0" and "A1", then "B" and "C".
class TTreeView final : public TBaseListTreeView {
public:
    explicit TTreeView(TRef<IInstanceData> iInstance) : TBaseListTreeView(nullptr, std::move(iInstance)) {
        Model().SetColumns({"Name"});
        // InsertNodes returns the first of the new nodes, here "A", which then gets the two
        // children. Expanding comes last, since child rows need an open parent to have a visible
        // rectangle for the mouse clicks.
        TListTreeNode* a = Model().InsertNodes(Model().Root(), 0, 3);
        Model().InsertNodes(a, 0, 2);
        expandAll();
    }
    // Derives the name from the position alone. A top row's parent is the root, which has no
    // parent itself, so a grandparent marks a child row. Row 1 under row 0 gives "A1"; top row 2
    // gives "C".
    QString GetNodeText(TListTreeNode* iNode, int) override {
        QString name(QChar('A' + (iNode->Parent->Parent ? iNode->Parent->Row : iNode->Row)));
        return iNode->Parent->Parent ? name + QString::number(iNode->Row) : name;
    }
    // The reverse of GetNodeText: the letter gives the top row and the digit the child row, so
    // "A1" is row 1 below row 0 and "C" is top row 2.
    QModelIndex Index(const QString& iName) {
        const QModelIndex top = Model().index(iName[0].unicode() - 'A', 0);
        return iName.size() == 1 ? top : Model().index(iName.mid(1).toInt(), 0, top);
    }
    // Adds the row to what is selected already and leaves the focus alone; the flags hold no
    // Clear.
    void Select(const QString& iName) {
        selectionModel()->select(Index(iName), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QString Selected() {
        QStringList names;
        for (const QString name : {"A", "A0", "A1", "B", "C"})
            if (selectionModel()->isRowSelected(Index(name).row(), Index(name).parent())) names << name;
        return names.join(' ');
    }
};

class ListTreeViewOptionsTest : public testing::Test {
protected:
    ~ListTreeViewOptionsTest() override {
        fView.reset();
        test::RunGuiUntilIdle();
    }
    TVirtualClock fClock;
    TScopedClock fScopedClock{fClock};
    TRef<test::TFakeInstance> fInstance = test::TFakeInstance::Create();
    std::unique_ptr<TTreeView> fView = std::make_unique<TTreeView>(fInstance);
};

TEST_F(ListTreeViewOptionsTest, SelectionStaysAmongSiblings) {
    TTreeView& view = *fView;
    EXPECT_EQ(view.GetSelectionOptions(),
              TTreeSelectionOptions({toFullRowSelect, toMultiSelect, toSiblingSelectConstraint}));
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);

    // Rows under another parent than those selected already are refused.
    view.Select("A0");
    view.Select("A1");
    // "B" hangs below the root while "A0" and "A1" hang below "A", so this request is dropped and
    // the earlier selection stays.
    view.Select("B");
    EXPECT_EQ(view.Selected(), "A0 A1");

    // A new selection across parents keeps the focused row's siblings.
    view.selectionModel()->clearSelection();
    // NoUpdate moves the focus without selecting anything. The focus on "C" decides the outcome:
    // "B" shares its parent and stays, "A0" does not and falls out.
    view.selectionModel()->setCurrentIndex(view.Index("C"), QItemSelectionModel::NoUpdate);
    QItemSelection across;
    for (const QString name : {"A0", "B", "C"})
        across.select(view.Index(name), view.Index(name));
    view.selectionModel()->select(across, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(view.Selected(), "B C");

    // Shift+click from a child row down to a top row keeps one parent's rows.
    view.resize(200, 200);
    ASSERT_TRUE(test::ShowExposed(view));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(view.Index("A1")).center());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      view.visualRect(view.Index("C")).center());
    // Which parent wins is left open; the rows must merely share one, and at least one row must be
    // selected.
    const QStringList selected = view.Selected().split(' ');
    for (const QString& name : selected)
        EXPECT_EQ(view.Index(name).parent(), view.Index(selected.front()).parent())
            << view.Selected().toStdString();
    EXPECT_FALSE(view.Selected().isEmpty());

    // Without the constraint rows of any parent stay selected; without multi
    // selection one row is.
    view.SetSelectionOptions({toFullRowSelect, toMultiSelect});
    view.selectionModel()->clearSelection();
    view.Select("A0");
    view.Select("B");
    EXPECT_EQ(view.Selected(), "A0 B");
    view.SetSelectionOptions({});
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectItems);
}

TEST_F(ListTreeViewOptionsTest, TreeColorsComeFromTheSkin) {
    test::TTempFolder folder;
    TIniFileConfiguration config(folder.Path());
    config.WriteString(kSkinCategory, "Default", "FocusedSelectionColor", "#00FF00");
    config.WriteString(kSkinCategory, "Default", "GridLineColor", "#123456");
    config.WriteString(kSkinCategory, "Playlist", "FocusedSelectionColor", "#FF0000");
    config.WriteString(kSkinCategory, "Playlist", "UnfocusedSelectionColor", "#0000FF");
    // A copy taken before the skin is applied, so colours that no category mentions can be checked
    // for staying as they were.
    const TTreeColors before = fView->GetTreeColors();
    // The categories are applied in order and a later one wins: the focused colour is green in
    // "Default" and red in "Playlist", so it ends red. The grid line colour is set in "Default"
    // alone and survives.
    ApplyTreeColors(config, {"Default", "Playlist"}, *fView);
    const TTreeColors& colors = fView->GetTreeColors();
    EXPECT_EQ(colors.FocusedSelectionColor, QColor(255, 0, 0));
    EXPECT_EQ(colors.UnfocusedSelectionColor, QColor(0, 0, 255));
    EXPECT_EQ(colors.GridLineColor, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(colors.DropMarkColor, before.DropMarkColor);
    EXPECT_EQ(colors.TreeLineColor, before.TreeLineColor);
    EXPECT_EQ(fView->palette().color(QPalette::Active, QPalette::Highlight), QColor(255, 0, 0));
    EXPECT_EQ(fView->palette().color(QPalette::Inactive, QPalette::Highlight), QColor(0, 0, 255));

    // The selected row is drawn in the skin's colour.
    fView->Select("B");
    fView->resize(200, 160);
    fView->show();
    fView->activateWindow();
    fView->setFocus();
    // Exposed, and the focus the window system gives it is in.
    ASSERT_TRUE(test::WaitUntilExposed(*fView));
    const QImage image = fView->grab().toImage();
    const QRect row = fView->visualRect(fView->Index("B"));
    // Four pixels from the right edge lies past the short caption, so the probe hits the row's
    // background. The point is mapped from the viewport to the view because the image shows the
    // whole view.
    const QPoint point =
        fView->viewport()->mapTo(fView.get(), QPoint(fView->viewport()->width() - 4, row.center().y()));
    // The image is in device pixels: at a ratio of 2 the point (100, 30) is pixel (200, 60).
    const QColor pixel = image.pixelColor(point * image.devicePixelRatio());
    EXPECT_TRUE(pixel == QColor(255, 0, 0) || pixel == QColor(0, 0, 255)) << pixel.name().toStdString();

    config.WriteString(kSkinCategory, "Playlist", "HotColor", "#12");
    // The malformed colour is applied to a copy, so the view keeps its colours whatever the failed
    // call has done.
    TTreeColors broken = fView->GetTreeColors();
    EXPECT_ANY_THROW(ApplyTreeColors(config, {"Playlist"}, broken));
}

} // namespace
} // namespace korvandi
