/*
 * Tests the tree view that mirrors an observable list. A change to the list is not shown at once:
 * the view takes it up when the main thread runs until idle, and must then keep selection, focus
 * and persistent indexes on the rows that remain. The fixture builds a list, a view and Qt's model
 * tester, and reads the tree back as strings of names. Qt warnings raised meanwhile, the tester's
 * included, are gathered and fail the test at teardown. Further tests cover sorting, natural text
 * order, check boxes and painting.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/config/config_object.h"
#include "core/config/config_object_list.h"
#include "core/object/observable_list.h"
#include "gui/list_tree_view.h"
#include "platform/clock.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/window_system.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class TNamedItem final : public TUpdateObject {
public:
    static const TClassInfo ClassInfo;
    explicit TNamedItem(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    std::string Name;
    // Passing fValue + 1 hands over a value that differs from the current one, so the item has a
    // real change to announce. Name is a plain field, and setting it announces nothing.
    void Touch() { SetIntegerChanged(fValue, fValue + 1, 0x1); }

private:
    int32_t fValue = 0;
};
const TClassInfo TNamedItem::ClassInfo = TClassInfo::Of<TNamedItem>("TNamedItem");

// Has no content of its own; the tests compare metadata objects by identity to see whether they
// stayed with their rows.
class TNamedMetadata final : public TUpdateObject {
public:
    static const TClassInfo ClassInfo;
    explicit TNamedMetadata(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
};
const TClassInfo TNamedMetadata::ClassInfo = TClassInfo::Of<TNamedMetadata>("TNamedMetadata");

// Keeps a metadata object per entry and refuses to let go of the items in `busy`.
class TNamedList final : public TObservableList {
public:
    static const TClassInfo ClassInfo;
    explicit TNamedList(const TCreateArgs& iArgs) : TObservableList(iArgs) {}
    std::set<IInterface*> busy;

protected:
    void ItemRemoving(const TRef<IInterface>& iItem, const TRef<IInterface>&, int, bool, bool& oAccept) override {
        // Vetoes the removal of busy items and otherwise leaves oAccept as the caller set it. The
        // set holds raw pointers as keys, so something else, here the fixture's item map, must
        // keep the items alive.
        if (busy.count(iItem.Get())) oAccept = false;
    }
    TRef<IInterface> CreateMetadata(const TRef<IInterface>&) override {
        return CreateObject<TNamedMetadata>(GetInstance());
    }
};
const TClassInfo TNamedList::ClassInfo = ListClassInfo<TNamedList>("TNamedList");

// Gives an empty string for an empty reference as well as for an item of another class, since the
// cast yields null in both cases.
QString NameOf(const TRef<IInterface>& iItem) {
    auto* item = dynamic_cast<TNamedItem*>(iItem.Get());
    return item ? QString::fromStdString(item->Name) : QString();
}

// Shows the item's name; rows of kind 2 are marker rows ("#").
class TNamedListView final : public TObservableListTreeView {
public:
    using TObservableListTreeView::TObservableListTreeView;
    QString GetNodeText(TListTreeNode* iNode, int) override {
        return GetNodeKind(iNode) == 2 ? QStringLiteral("#") : NameOf(iNode->Item);
    }
    // The row has no list entry behind it. InsertNodes returns the new node, and its kind is set
    // afterwards.
    void AddMarkerRow(int iRow) { Model().InsertNodes(Model().Root(), iRow, 1)->Kind = 2; }
};

// Collects the model tester's complaints (and any other warning) as failures.
std::vector<std::string>* gWarnings = nullptr;
// Qt takes a plain function as message handler, so the target vector is reached through the global
// pointer. Debug and info messages are dropped; warnings and worse are kept.
void CollectWarnings(QtMsgType iType, const QMessageLogContext&, const QString& iText) {
    if (gWarnings && iType != QtDebugMsg && iType != QtInfoMsg) gWarnings->push_back(iText.toStdString());
}

class ListTreeViewTest : public testing::Test {
public:
    // The pointer is set before the handler is installed, so the first message already finds its
    // vector.
    ListTreeViewTest() {
        gWarnings = &fWarnings;
        fPreviousHandler = qInstallMessageHandler(CollectWarnings);
    }
    // The tester watches the view's model and has to go first, then the view, then the list and
    // the items. Running until idle after that brings out trouble from messages still queued,
    // while the handler is in place. Warnings are judged last, when nothing more can be added.
    ~ListTreeViewTest() override {
        fTester.reset();
        fView.reset();
        fList.Reset();
        fItems.clear();
        RunMainThreadUntilIdle();
        qInstallMessageHandler(fPreviousHandler);
        gWarnings = nullptr;
        EXPECT_EQ(fWarnings, std::vector<std::string>{});
    }

    TRef<TNamedItem> Item(const std::string& iName) {
        // The map creates an empty reference for a new name, which is then filled, so one name
        // stands for one object throughout the test. Initial rows "A", "B", "A" thus hold the same
        // item twice.
        TRef<TNamedItem>& item = fItems[iName];
        if (!item) {
            item = CreateObject<TNamedItem>(fInstance);
            item->Name = iName;
        }
        return item;
    }
    // A view on a new list holding the named items.
    void Show(const std::vector<std::string>& iNames) {
        // Show may run repeatedly in one test, so the old tester must leave before the view whose
        // model it watches.
        fTester.reset();
        fView.reset();
        fList = CreateObject<TNamedList>(fInstance);
        for (const std::string& name : iNames)
            fList->Add(Item(name));
        fView = std::make_unique<TNamedListView>(nullptr, fInstance);
        fView->Model().SetColumns({"Name"});
        // Attached after the columns are set but before the list is, so the tester also sees the
        // first rows arrive.
        fTester = std::make_unique<QAbstractItemModelTester>(
            &fView->Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        fView->SetList(fList);
    }
    // Searches the top rows by shown text and returns the first match, so a repeated name finds
    // the upper row and "#" finds the first marker row. A missing name records a failure and gives
    // -1, which makes an invalid index.
    int RowOf(const std::string& iName) {
        for (const auto& child : fView->Model().Root()->Children)
            if (fView->GetNodeText(child.get(), 0).toStdString() == iName) return child->Row;
        ADD_FAILURE() << "no row " << iName;
        return -1;
    }
    // Sets selection and focus apart from each other, so a test can focus a row that is not
    // selected. An empty iFocus leaves the current row as it is; clearing the selection does not
    // move it.
    void Select(const std::vector<std::string>& iNames, const std::string& iFocus) {
        QItemSelectionModel& selection = *fView->selectionModel();
        selection.clearSelection();
        for (const std::string& name : iNames)
            selection.select(fView->Model().index(RowOf(name), 0),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!iFocus.empty())
            selection.setCurrentIndex(fView->Model().index(RowOf(iFocus), 0), QItemSelectionModel::NoUpdate);
    }
    // The top rows' texts from top to bottom, separated by blanks; an empty tree gives an empty
    // string.
    std::string Rows() {
        std::string result;
        for (const auto& child : fView->Model().Root()->Children)
            result += (result.empty() ? "" : " ") + fView->GetNodeText(child.get(), 0).toStdString();
        return result;
    }
    std::string Selected() {
        std::string result;
        for (const auto& child : fView->Model().Root()->Children)
            if (fView->selectionModel()->isRowSelected(child->Row, {}))
                result += (result.empty() ? "" : " ") + fView->GetNodeText(child.get(), 0).toStdString();
        return result;
    }
    std::string Focused() {
        TListTreeNode* node = fView->GetFocusedNode();
        return node ? fView->GetNodeText(node, 0).toStdString() : "";
    }
    int IndexInList(const std::string& iName) { return fList->IndexOf(Item(iName)); }

    TVirtualClock fClock;
    TScopedClock fScopedClock{fClock};
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    std::map<std::string, TRef<TNamedItem>> fItems;
    TRef<TNamedList> fList;
    std::unique_ptr<TNamedListView> fView;
    std::unique_ptr<QAbstractItemModelTester> fTester;
    std::vector<std::string> fWarnings;
    QtMessageHandler fPreviousHandler = nullptr;
};

// One line of the table below: the tree before, the change made to the list, and the tree expected
// afterwards. An empty Focus means no focused row, and Change gets the fixture so that it can
// create items by name.
struct TSyncCase {
    const char* Name;
    std::vector<std::string> Initial;
    std::vector<int> MarkerRows; // marker rows inserted after the list is shown, at these rows
    bool Sorted;
    std::vector<std::string> Selected;
    std::string Focus;
    std::function<void(ListTreeViewTest&, IBaseList&)> Change;
    std::string Rows;
    std::string SelectedAfter;
    std::string FocusAfter;
};

} // namespace

TEST_F(ListTreeViewTest, SyncTreeChildrenFollowsEveryKindOfChange) {
    const std::vector<TSyncCase> cases = {
        {"move down keeps selection and focus", {"A", "B", "C", "D", "E"}, {}, false, {"B"}, "B",
         [](auto&, IBaseList& l) { l.Move(1, 3); }, "A C D B E", "B", "B"},
        {"moved focused row becomes selected", {"A", "B", "C", "D", "E"}, {}, false, {"D"}, "C",
         [](auto&, IBaseList& l) { l.Move(2, 0); }, "C A B D E", "C D", "C"},
        {"inserts keep selection and focus", {"A", "B", "C", "D", "E"}, {}, false, {"B", "D"}, "D",
         [](ListTreeViewTest& t, IBaseList& l) {
             // Each position counts the insertions before it: X at 2 gives A B X C D E, Y at 0
             // shifts them all down by one, and Z goes to the end.
             l.Insert(2, t.Item("X"));
             l.Insert(0, t.Item("Y"));
             l.Add(t.Item("Z"));
         },
         "Y A B X C D E Z", "B D", "D"},
        {"deleted focused row passes focus to the next", {"A", "B", "C", "D", "E"}, {}, false, {"C"}, "C",
         [](auto&, IBaseList& l) { l.Delete(2); }, "A B D E", "D", "D"},
        {"deleted focused last row passes focus to the previous", {"A", "B", "C", "D", "E"}, {}, false,
         {"E"}, "E", [](auto&, IBaseList& l) { l.Delete(4); }, "A B C D", "D", "D"},
        {"deleted focused run at the end", {"A", "B", "C", "D", "E"}, {}, false, {"A", "D", "E"}, "D",
         [](auto&, IBaseList& l) {
             // Deleting from the end keeps index 3 pointing at "D". Both "D" and "E" go, so there
             // is no next row and the focus falls back to "C", which becomes selected beside "A".
             l.Delete(4);
             l.Delete(3);
         },
         "A B C", "A C", "C"},
        {"deleting other rows keeps selection and focus", {"A", "B", "C", "D", "E"}, {}, false, {"A", "E"},
         "A", [](auto&, IBaseList& l) { l.Delete(2); }, "A B D E", "A E", "A"},
        {"reversal", {"A", "B", "C", "D", "E"}, {}, false, {"B", "D"}, "D",
         [](ListTreeViewTest& t, IBaseList& l) {
             // Holds the same item objects in the opposite order, so the view has to recognise its
             // rows by item and not by position.
             TRef<IBaseList> reversed = l.CreateEmpty();
             for (const char* n : {"E", "D", "C", "B", "A"})
                 reversed->Add(t.Item(n));
             l.Sync(reversed, false);
         },
         "E D C B A", "D B", "D"},
        {"replacement of every item", {"A", "B"}, {}, false, {"A"}, "A",
         [](ListTreeViewTest& t, IBaseList& l) {
             // No old row survives, so the focus has no neighbour to pass to: "X" appears neither
             // focused nor selected.
             l.Clear();
             l.Add(t.Item("X"));
         },
         "X", "", ""},
        {"cleared list leaves no focus", {"A", "B"}, {}, false, {"B"}, "B",
         [](auto&, IBaseList& l) { l.Clear(); }, "", "", ""},
        {"duplicate item", {"A", "B", "A"}, {}, false, {}, "", [](auto&, IBaseList& l) { l.Delete(0); }, "B A",
         "", ""},
        // A and C both make a longest common part; the difference keeps C.
        {"marker rows stay where they are", {"A", "B", "C"}, {1}, false, {"C"}, "C",
         [](ListTreeViewTest& t, IBaseList& l) {
             // The list goes A C, then A X C, then C A X. The tree started as A # B C: "C" stays
             // below the marker, "B" leaves, and "A" and "X" end up behind "C".
             l.Delete(1);
             l.Insert(1, t.Item("X"));
             l.Move(2, 0);
         },
         "# C A X", "C", "C"},
        {"focused marker row keeps the focus", {"A", "B"}, {1}, false, {}, "#",
         [](auto&, IBaseList& l) { l.Delete(0); }, "# B", "", "#"},
        {"sorted view finds items and sorts new ones in", {"file10", "file2", "File1"}, {}, true, {"file2"},
         "file2",
         [](ListTreeViewTest& t, IBaseList& l) {
             // The list ends as File1, file2, file3. The move changes list order alone and cannot
             // show in a view ordered by name, where "file10" had stood last, since 10 is greater
             // than 2.
             l.Add(t.Item("file3"));
             l.Delete(0);
             l.Move(0, 1);
         },
         "File1 file2 file3", "file2", "file2"},
        {"sorted view places several new rows, equal ones after the old", {"b2", "a1", "c3"}, {}, true, {"b2"},
         "a1",
         [](ListTreeViewTest& t, IBaseList& l) {
             // "B2" and "b2" compare equal without regard to case, so the new row goes behind the
             // old one. "a0" and "d4" go to the two ends.
             l.Add(t.Item("d4"));
             l.Add(t.Item("B2"));
             l.Add(t.Item("a0"));
         },
         "a0 a1 b2 B2 c3 d4", "b2", "a1"},
        {"sorted view: deleted focused row passes focus on", {"b", "a", "c"}, {}, true, {"b"}, "b",
         [](auto&, IBaseList& l) { l.Delete(0); }, "a c", "c", "c"},
    };
    for (const TSyncCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Show(c.Initial);
        // Sorting and marker rows come before Select, which looks up rows by text and so needs
        // them in place, above all where the focus goes to "#".
        if (c.Sorted) {
            fView->SetSortColumn(0, Qt::AscendingOrder);
            fView->SetAutoSort(true);
        }
        for (int row : c.MarkerRows)
            fView->AddMarkerRow(row);
        Select(c.Selected, c.Focus);
        // The change may consist of several list calls; the view is compared after the idle run,
        // when it has taken up all of them.
        c.Change(*this, *fList);
        RunMainThreadUntilIdle();
        EXPECT_EQ(Rows(), c.Rows);
        EXPECT_EQ(Selected(), c.SelectedAfter);
        EXPECT_EQ(Focused(), c.FocusAfter);
    }
}

// Past a few dozen moved rows the difference is applied as batched removals
// and insertions; selection and focus come out the same as with moves.
TEST_F(ListTreeViewTest, LargeReorderKeepsSelectionAndFocus) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("n" + std::to_string(i));
    Show(names);
    Select({"n10", "n11", "n250"}, "n11");
    // The spies start after the rows are loaded, so they count the reorder alone.
    QSignalSpy moved(&fView->Model(), &QAbstractItemModel::rowsMoved);
    QSignalSpy removed(&fView->Model(), &QAbstractItemModel::rowsRemoved);
    TRef<IBaseList> reversed = fList->CreateEmpty();
    // Counts an unsigned index down from 299 to 0: the test comes before the decrement, so the
    // body never sees a wrapped value.
    for (size_t i = names.size(); i-- > 0;)
        reversed->Add(Item(names[i]));
    fList->Sync(reversed, false);
    RunMainThreadUntilIdle();
    EXPECT_EQ(moved.count(), 0);
    // A list of distinct items and its reverse have just one row in common order. The other 299
    // lie above or below it and so form at most two runs to remove.
    EXPECT_LE(removed.count(), 2);
    EXPECT_EQ(RowOf("n0"), 299);
    // Row n becomes row 299 - n: n250 is at 49, n11 at 288 and n10 at 289, which gives this order.
    EXPECT_EQ(Selected(), "n250 n11 n10");
    EXPECT_EQ(Focused(), "n11");
    // Metadata follows the list for every row.
    for (const auto& child : fView->Model().Root()->Children)
        ASSERT_EQ(child->Metadata, fList->GetListItemMetadata(child->Row));
}

// A row that only changes place keeps its persistent index; rows that stay
// are not touched at all.
TEST_F(ListTreeViewTest, MovedRowKeepsItsPersistentIndex) {
    Show({"A", "B", "C", "D"});
    QPersistentModelIndex b(fView->Model().index(1, 0));
    QPersistentModelIndex d(fView->Model().index(3, 0));
    QSignalSpy inserted(&fView->Model(), &QAbstractItemModel::rowsInserted);
    // "B" goes to the end and "D" slides from row 3 to row 2. Had the row been removed and
    // inserted again, its persistent index would be invalid and the insertion spy would have
    // counted.
    fList->Move(1, 3);
    RunMainThreadUntilIdle();
    EXPECT_EQ(Rows(), "A C D B");
    EXPECT_EQ(b.row(), 3);
    EXPECT_EQ(d.row(), 2);
    EXPECT_EQ(inserted.count(), 0);
}

TEST_F(ListTreeViewTest, SelectionDeletionAndPopupMenu) {
    Show({"A", "B", "C", "D"});
    EXPECT_EQ(fView->GetSelection()->GetCount(), 0);
    Select({"D", "B"}, "B");
    TRef<IBaseList> selection = fView->GetSelection();
    ASSERT_EQ(selection->GetCount(), 2);
    EXPECT_EQ(NameOf(selection->GetListItem(0)), "B"); // tree order
    EXPECT_EQ(NameOf(selection->GetListItem(1)), "D");
    EXPECT_EQ(fView->GetFocusedItem().Get(), static_cast<IInterface*>(Item("B").Get()));

    // Emits the menu's signal by hand, which brings the delete command up to date without opening
    // a menu.
    fView->PopupMenu()->aboutToShow();
    EXPECT_TRUE(fView->DeleteAction()->isVisible());
    EXPECT_TRUE(fView->DeleteAction()->isEnabled());

    // The list now refuses to give up "D", so deleting "B" and "D" reports "B" alone. Afterwards
    // the focus passes from "B" to "C", which joins the still selected "D".
    fList->busy.insert(Item("D").Get());
    TRef<IBaseList> removed;
    fView->DeleteSelection(removed);
    ASSERT_EQ(removed->GetCount(), 1);
    EXPECT_EQ(NameOf(removed->GetListItem(0)), "B");
    EXPECT_EQ(Rows(), "A B C D"); // the view follows the list's message
    RunMainThreadUntilIdle();
    EXPECT_EQ(Rows(), "A C D");
    EXPECT_EQ(Focused(), "C");
    EXPECT_EQ(Selected(), "C D");

    // Read-only: the command is hidden and Del does nothing.
    fView->SetReadOnly(true);
    fView->PopupMenu()->aboutToShow();
    EXPECT_FALSE(fView->DeleteAction()->isVisible());
    // With nothing busy any more, the read-only state is the one thing left that can stop the
    // deletion.
    fList->busy.clear();
    fView->DeleteAction()->trigger();
    RunMainThreadUntilIdle();
    EXPECT_EQ(Rows(), "A C D");
    fView->SetReadOnly(false);
    fView->DeleteAction()->trigger();
    RunMainThreadUntilIdle();
    EXPECT_EQ(Rows(), "A");

    fView->selectionModel()->clearSelection();
    fView->PopupMenu()->aboutToShow();
    EXPECT_FALSE(fView->DeleteAction()->isEnabled());
}

// For rows A, B, C: above "B" is list position 1, below it is 2, and no target row means the end,
// 3. An insert position comes before the focused row, so with "C" focused it is 2, and without
// focus it is again the end.
TEST_F(ListTreeViewTest, DropAndInsertPositions) {
    Show({"A", "B", "C"});
    int index = -1;
    TRef<IBaseList> list;
    TListTreeNode* b = fView->Model().Root()->Children[1].get();
    ASSERT_TRUE(fView->GetDropPosition(b, TDropMode::dmAbove, index, list));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list, TRef<IBaseList>(fList));
    ASSERT_TRUE(fView->GetDropPosition(b, TDropMode::dmBelow, index, list));
    EXPECT_EQ(index, 2);
    ASSERT_TRUE(fView->GetDropPosition(nullptr, TDropMode::dmNowhere, index, list));
    EXPECT_EQ(index, 3);
    ASSERT_TRUE(fView->GetInsertPosition(index, list)); // no focus: the end
    EXPECT_EQ(index, 3);
    Select({}, "C");
    ASSERT_TRUE(fView->GetInsertPosition(index, list));
    EXPECT_EQ(index, 2);
}

TEST_F(ListTreeViewTest, WithoutAListNothingBreaks) {
    Show({"A", "B"});
    fList->Delete(0);
    // The deletion has queued its message already; when that arrives the view has no list and must
    // show no rows.
    fView->SetList(nullptr); // the pending change message finds no list
    RunMainThreadUntilIdle();
    EXPECT_EQ(Rows(), "");
    try {
        // With no list GetSelection throws, whereas DeleteSelection leaves its result empty and
        // GetInsertPosition returns false.
        fView->GetSelection();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), kGetSelectionListIsNil);
    }
    TRef<IBaseList> removed;
    fView->DeleteSelection(removed);
    EXPECT_FALSE(removed);
    int index = 0;
    TRef<IBaseList> list;
    EXPECT_FALSE(fView->GetInsertPosition(index, list));
    fView->PopupMenu()->aboutToShow();
    EXPECT_FALSE(fView->DeleteAction()->isEnabled());

    // A view destroyed with a change message pending never sees it.
    fView->SetList(fList);
    fList->Clear();
    fTester.reset();
    fView.reset();
    RunMainThreadUntilIdle();
}

TEST_F(ListTreeViewTest, ItemChangeRepaintsItsRow) {
    Show({"A", "B", "C"});
    QSignalSpy changed(&fView->Model(), &QAbstractItemModel::dataChanged);
    // Changes the item, not the list, so a single dataChanged for row 1 must follow and the rows
    // stay as they are.
    Item("B")->Touch();
    RunMainThreadUntilIdle();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(Rows(), "A B C");
}

TEST_F(ListTreeViewTest, HeaderClicksSortAndSearchFindsByPrefix) {
    Show({"b2", "A10", "a9", "c"});
    fView->resize(300, 200);
    // Header sections and their positions are used for the clicks, so the view is sized and on
    // screen first.
    ASSERT_TRUE(ShowExposed(*fView));
    QHeaderView& header = *fView->header();
    const QPoint column0(header.sectionPosition(0) + 5, header.height() / 2);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, column0);
    // Case is ignored and digits count as a number, so "a9" comes before "A10". The second click
    // turns the order round.
    EXPECT_EQ(Rows(), "a9 A10 b2 c");
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, column0);
    EXPECT_EQ(Rows(), "c b2 A10 a9");
    EXPECT_FALSE(fView->IsSorted()); // the base keeps list order on the next change

    fView->keyboardSearch("A1");
    EXPECT_EQ(Focused(), "A10");
}

// Digit runs compare by value, so "file2" precedes "file10"; blanks are skipped, so "a 1" equals
// "a1". Where the values are equal, more leading zeros come first: "x01" before "x1", "x007"
// before "x07". With false as the last argument case is ignored; with true "a" sorts after "A".
// The result must be exactly -1, 0 or 1, as it is compared for equality.
TEST(NaturalCompareText, OrdersAsPeopleRead) {
    struct TCase {
        const char* A;
        const char* B;
        int Result;
    } cases[] = {
        {"file2", "file10", -1}, {"file10", "file2", 1}, {"File10", "file10", 0}, {"a 1", "a1", 0},
        {"x01", "x1", -1},       {"x1", "x01", 1},       {"123", "129", -1},      {"", "", 0},
        {"", "a", -1},           {"a", "", 1},           {"abc", "abd", -1},      {"x007", "x07", -1},
        {"a2b", "a2c", -1},      {"  a", "a", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " / " + c.B);
        EXPECT_EQ(NaturalCompareText(QString::fromUtf8(c.A), QString::fromUtf8(c.B), false), c.Result);
    }
    EXPECT_EQ(NaturalCompareText("a", "A", true), 1);
}

namespace {

class TSwitchObject final : public TConfigObject {
public:
    static const TClassInfo ClassInfo;
    explicit TSwitchObject(const TCreateArgs& iArgs) : TConfigObject(iArgs) {}

protected:
    std::string DoGetCaption() override { return "Switch"; }
};
const TClassInfo TSwitchObject::ClassInfo = TClassInfo::Of<TSwitchObject>("TSwitchObject");

class TSwitchList final : public TConfigObjectList {
public:
    static const TClassInfo ClassInfo;
    explicit TSwitchList(const TCreateArgs& iArgs) : TConfigObjectList(iArgs) {}
    TGUID GetItemGUID() override { return IConfigObject::IID; }
};
const TClassInfo TSwitchList::ClassInfo = ListClassInfo<TSwitchList>("TSwitchList");

} // namespace

TEST_F(ListTreeViewTest, ConfigObjectCheckBoxesSwitchObjects) {
    auto list = CreateObject<TSwitchList>(fInstance);
    auto object = CreateObject<TSwitchObject>(fInstance);
    list->Add(object);
    list->Add(Item("plain")); // not a configuration object: no text, no check box
    {
        TConfigObjectListTreeView view(nullptr, fInstance, false);
        QAbstractItemModelTester tester(&view.Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        view.SetList(list);
        EXPECT_TRUE(view.header()->isHidden());
        TListTreeModel& model = view.Model();
        ASSERT_EQ(model.rowCount(), 2);
        EXPECT_EQ(model.index(0, 0).data().toString(), "Switch");
        EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_FALSE(model.index(1, 0).data(Qt::CheckStateRole).isValid());
        // A row without a check box refuses the change instead of accepting and losing it.
        EXPECT_FALSE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));

        EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_FALSE(object->GetEnabled());
        // Delivers the message from unchecking before the spy exists, so the count of 1 below
        // belongs to SetEnabled(true) alone.
        RunMainThreadUntilIdle();

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        object->SetEnabled(true);
        RunMainThreadUntilIdle();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    }
    list.Reset();
    RunMainThreadUntilIdle();
}

// Renders a view with a few rows, a selection, the focus and a marker row;
// the picture goes to $KORVANDI_SCREENSHOT_DIR when set (for looking at it).
TEST_F(ListTreeViewTest, RendersRowsSelectionAndFocus) {
    Show({"Morning show", "News 07:00", "Weather", "Jingle", "Traffic"});
    fView->Model().SetColumns({"Title"});
    // The marker goes between "Weather" and "Jingle" and shifts the rows below it; the later
    // lookups go by text, so they still find theirs.
    fView->AddMarkerRow(3);
    Select({"News 07:00", "Weather"}, "Weather");
    fView->resize(320, 180);
    ASSERT_TRUE(ShowExposed(*fView));
    const QImage image = fView->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Selected rows are painted in the highlight colour (the style shades it)
    // across the width; other rows in the base colour.
    auto rowPixel = [&](const std::string& iName) {
        const QRect row = fView->visualRect(fView->Model().index(RowOf(iName), 0));
        // A point near the right edge, past the text, mapped into the coordinates of the grabbed
        // view and then scaled to device pixels.
        const QPoint point =
            fView->viewport()->mapTo(fView.get(), QPoint(fView->viewport()->width() - 4, row.center().y()));
        return image.pixelColor(point * image.devicePixelRatio());
    };
    const QColor highlight = fView->palette().color(QPalette::Active, QPalette::Highlight);
    for (const char* name : {"News 07:00", "Weather"}) {
        // Hue and brightness are compared with a tolerance to allow for the style's shading, while
        // the unselected row below must match the base colour exactly.
        EXPECT_NEAR(rowPixel(name).hueF(), highlight.hueF(), 0.02) << name;
        EXPECT_NEAR(rowPixel(name).valueF(), highlight.valueF(), 0.05) << name;
    }
    EXPECT_EQ(rowPixel("Jingle"), fView->palette().color(QPalette::Active, QPalette::Base));
    // An unset variable reads as an empty array, so an ordinary run writes no picture.
    if (const QByteArray folder = qgetenv("KORVANDI_SCREENSHOT_DIR"); !folder.isEmpty())
        image.save(QString::fromLocal8Bit(folder) + "/list_tree_view.png");
}
