/*
 * Checks the text playlist view from the outside: the rows and cell texts it builds from a
 * playlist, where drops land, what the clipboard carries, sorting, properties, tooltips and
 * painting. A typical test fills fList, hands it to ShowView(), changes the list or the view, and
 * compares rows, texts or list contents. Changes made to a list reach the rows by way of the event
 * loop, so RunGuiUntilIdle() comes between such a change and the check. Rows and list indexes are
 * different things here, since underrun, region and nested rows have no index of their own in the
 * main list.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include "core/base/strings_adapter.h"
#include "core/config/configuration.h"
#include "core/contracts/progress_indicator.h"
#include "core/instance/playlist_makers.h"
#include "gui/clipboard.h"
#include "playlist/item_helpers.h"
#include "playlist/items/command_playlist_item.h"
#include "support/temp_folder.h"
#include "support/widget_check.h"
#include "support/window_system.h"
#include "text_playlist_view_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// A playlist whose hard fixed items wait for their time.
class TWaitingPlaylist final : public TPlaylist {
public:
    static const TClassInfo ClassInfo;
    using TPlaylist::TPlaylist;

protected:
    // With this option a hard fixed item starts at its fixed time. In the lists from NewList() it
    // starts as soon as the previous item ends: after b ends at 10:02, an item fixed at 10:05
    // shows 10:02 there and would show 10:05 here.
    TBacktimingOptions GetBacktimingOptions() override { return {btoWaitHard}; }
};
const TClassInfo TWaitingPlaylist::ClassInfo = ListClassInfo<TWaitingPlaylist>("TWaitingPlaylist");

class TextPlaylistViewTest : public TextPlaylistViewFixture {
protected:
    // Base time 10:00: a (60 s), b (60 s), c fixed hard at iFixC.
    TRef<IPlaylist> FixedList(TDateTime iFixC) {
        // With iFixC at 10:05, a runs from 10:00 to 10:01 and b to 10:02, which leaves an underrun
        // of 3:00 before c. Many tests rely on these numbers and on the indexes 0, 1 and 2.
        TRef<IPlaylist> list = NewList();
        TUpdateBracket bracket(*list);
        list->SetBaseTime(TimeOfDay(10));
        Add(list, File("a", 60, "Artist A"));
        Add(list, File("b", 60));
        Add(list, File("c", 60, {}, timHard, iFixC));
        return list;
    }
    // The items go into a playlist of their own, which the container item then presents. It gets
    // no title here, so its row reads "Container", and its duration is the sum of the content: 30
    // s and 45 s show as 1:15.
    TRef<IContainerPlaylistItem> Container(std::initializer_list<TRef<IPlaylistItem>> iItems) {
        TRef<IPlaylist> content = NewList();
        for (const auto& item : iItems)
            Add(content, item);
        return CreateContainerItem(*fInstance, content, false);
    }
    // Regions count from 1 in the order the fixture adds them, so 1 is North and 2 is South. Only
    // iRegion gets content; the other region stays empty but still has a row in tree mode.
    TRef<IRegionContainerPlaylistItem> RegionContainer(TRegion iRegion, const TRef<IPlaylistItem>& iItem) {
        auto item = PlaylistMakers().CreateRegionContainerPlaylistItem(TRef<IInstanceData>(fInstance));
        item->SetTitle("regional");
        Add(item->GetContent(iRegion), iItem);
        return item;
    }
    // fList: a station's hour with a coloured item, a gap, a container and a
    // region container, shown with seconds.
    void MorningShow() {
        // Written before the caller makes its view, so that the view starts out with this clock
        // format.
        fInstance->Config().WriteString(kGuiCategory, kGuiGeneralSection, kClockFormatKey, "hh:nn:ss");
        fList = NewList();
        {
            TUpdateBracket bracket(*fList);
            fList->SetBaseTime(TimeOfDay(10));
            Add(fList, File("Morning Theme", 42, "Studio Band"));
            Add(fList, File("Long Road Home", 231, "The Wanderers"));
            TRef<IPlaylistItem> ad = File("Bakery Spot", 30, "Advert");
            ad->SetColored(true);
            // Blue sits in the high byte and red in the low one, so this is red FF, green FF and
            // blue 80.
            ad->SetColor(0x80FFFF); // light yellow
            Add(fList, ad);
            // The three items before it last 42 + 231 + 30 = 303 s and end at 10:05:03, so an
            // underrun of 4:57 precedes the news. That makes the underrun row number 3 in a view
            // that shows such rows.
            Add(fList, File("News at Ten Past", 180, "Newsroom", timHard, TimeOfDay(10, 10)));
            Add(fList, Container({File("Traffic", 45, "Newsroom"), File("Weather", 60, "Newsroom")}));
            Add(fList, RegionContainer(1, File("Local Headlines", 90, "North Desk")));
            Add(fList, File("A Very Long Title That Does Not Fit Into Its Column At All", 254, "Somebody"));
        }
    }
    // Reads the list itself and not the view, so a test can tell a wrong list from rows that have
    // not followed it.
    static std::vector<std::string> Titles(IPlaylist& iList) {
        std::vector<std::string> titles;
        for (int i = 0; i < iList.GetCount(); ++i)
            titles.push_back(iList.GetItem(i)->GetTitle());
        return titles;
    }
    // A null iParent means the root. The node stays owned by the model, so the pointer is good
    // only until that row is removed. A row that does not exist makes at() throw, which fails the
    // test instead of reading past the end.
    static TListTreeNode* Row(TTextPlaylistTreeView& iView, int iRow, TListTreeNode* iParent = nullptr) {
        return (iParent ? iParent : iView.Model().Root())->Children.at(iRow).get();
    }
};

TEST_F(TextPlaylistViewTest, CellsShowNumberTimeTitleArtistAndDuration) {
    // b is pushed out by c's fixed time (overflow), d has no start (excluded).
    fList = NewList();
    {
        TUpdateBracket bracket(*fList);
        fList->SetBaseTime(TimeOfDay(10));
        Add(fList, File("One", 60, "Artist A"));
        Add(fList, File("Two", 60));
        // One ends at 10:01, but this item is fixed at 10:00:30. Two therefore gets no start and
        // shows "-", while this one shows its fixed time. Its 200 s read as 3:20, and the 3725 s
        // of the next item as 1:02:05.
        Add(fList, File("Three", 200, "Artist C", timHard, TimeOfDay(10, 0, 30)));
        Add(fList, File("Four", 3725, {}, timExcluded));
    }
    TTextPlaylistTreeView& view = ShowView(fList, {});
    auto cells = [&](int iRow) {
        std::vector<std::string> texts;
        for (int column = 0; column < tpcCount; ++column)
            texts.push_back(view.GetNodeText(Row(view, iRow), column).toStdString());
        return texts;
    };
    using T = std::vector<std::string>;
    // The expected times go through Clock(), which formats with "tt", so the check holds whatever
    // time format the system uses. The cells carry only the time of day, so the date in Day() does
    // not matter.
    EXPECT_EQ(cells(0), (T{"1", Clock(Day(10)), "One", "Artist A", "1:00"}));
    EXPECT_EQ(cells(1), (T{"2", "-", "Two", "", "1:00"}));
    EXPECT_EQ(cells(2), (T{"3", Clock(Day(10, 0, 30)), "Three", "Artist C", "3:20"}));
    EXPECT_EQ(cells(3), (T{"4", "?", "Four", "", "1:02:05"}));
    EXPECT_EQ(view.Model().headerData(tpcTitle, Qt::Horizontal).toString(), "Title");

    // With the artist column hidden the title names the artist too.
    view.SetVisibleColumns((1u << tpcNumber) | (1u << tpcTime) | (1u << tpcTitle) | (1u << tpcDuration));
    // SetVisibleColumns() takes one bit per column, and the mask above leaves out the bit of
    // tpcArtist.
    EXPECT_TRUE(view.isColumnHidden(tpcArtist));
    EXPECT_EQ(view.GetNodeText(Row(view, 0), tpcTitle), "Artist A - One");
    EXPECT_EQ(view.GetNodeText(Row(view, 1), tpcTitle), "Two");
    EXPECT_EQ(view.Model().index(2, tpcTitle).data().toString(), "Artist C - Three");

    // An owner's start times win over the calculated ones.
    view.SetOnGetItemTime([](TTextPlaylistTreeView&, const TRef<IPlaylistItem>& iItem, TDateTime& ioTime) {
        // Only "Two" gets a time from this handler; for other items ioTime stays as it came in.
        if (iItem->GetTitle() == "Two") ioTime = Day(12);
    });
    EXPECT_EQ(view.GetNodeText(Row(view, 1), tpcTime).toStdString(), Clock(Day(12)));
    // This row showed 10:00 before. Once a handler is set, the calculated start is no longer used
    // as a fallback, so an item the handler leaves alone reads "?".
    EXPECT_EQ(view.GetNodeText(Row(view, 0), tpcTime), "?");
}

TEST_F(TextPlaylistViewTest, TheClockFormatComesFromTheConfiguration) {
    // The setting has to be in place before ShowView() creates the view that reads it.
    fInstance->Config().WriteString(kGuiCategory, kGuiGeneralSection, kClockFormatKey, "hh:nn");
    fList = FixedList(TimeOfDay(10, 5));
    TTextPlaylistTreeView& view = ShowView(fList, {});
    EXPECT_EQ(view.GetClockFormat(), "hh:nn");
    EXPECT_EQ(view.GetNodeText(Row(view, 1), tpcTime), "10:01");
}

TEST_F(TextPlaylistViewTest, AnUnderrunRowShowsBeforeItsItemWhileTheGapLasts) {
    fList = FixedList(TimeOfDay(10, 5));
    TTextPlaylistTreeView& view = ShowView(fList, {tpvoUnderrunRows});
    // c waits for 10:05 after b ends at 10:02; without waiting it follows at once.
    const std::vector<std::string> withGap = {
        "1:a|" + Clock(Day(10)) + "|1:00", "1:b|" + Clock(Day(10, 1)) + "|1:00",
        "2:Underrun|" + Clock(Day(10, 2)) + "|3:00", "1:c|" + Clock(Day(10, 2)) + "|1:00"};
    EXPECT_EQ(Rows(view), withGap);
    TListTreeNode* gap = Row(view, 2);
    // The underrun row carries the item it stands before, so code that looks at a node's Item must
    // also look at its kind to tell the two rows of c apart.
    EXPECT_EQ(gap->Item.Get(), fList->GetListItem(2).Get());
    EXPECT_EQ(view.GetNodeText(gap, tpcNumber), "");
    EXPECT_EQ(view.GetNodeBackground(gap).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_FALSE(view.GetNodeBackground(Row(view, 1)).isValid());
    // Numbers count the items of the list and not the rows: c is in the fourth row but keeps
    // number 3.
    EXPECT_EQ(view.GetNodeText(Row(view, 3), tpcNumber), "3");

    // b grows past the fixed time: the gap goes.
    fList->GetItem(1)->SetDuration(300);
    RunGuiUntilIdle();
    EXPECT_EQ(Rows(view).size(), 3u);
    EXPECT_EQ(view.GetNodeKind(Row(view, 2)), kListNodeKind);

    // And comes back, once, with a changed length.
    fList->GetItem(1)->SetDuration(120);
    RunGuiUntilIdle();
    ASSERT_EQ(Rows(view).size(), 4u);
    EXPECT_EQ(Rows(view)[2], "2:Underrun|" + Clock(Day(10, 3)) + "|2:00");

    // An item moved above the gap leaves one gap row, still before c.
    fList->Move(0, 1);
    RunGuiUntilIdle();
    EXPECT_EQ(Rows(view).size(), 4u);
    EXPECT_EQ(view.GetNodeText(Row(view, 1), tpcTitle), "a");
    EXPECT_EQ(view.GetNodeKind(Row(view, 2)), kUnderrunNodeKind);
    EXPECT_EQ(Row(view, 3)->Item.Get(), Row(view, 2)->Item.Get());

    // Switching the option off takes the row away.
    view.SetOptions({});
    // No idle run is needed here: SetOptions() has changed the rows by the time it returns, in
    // both directions.
    EXPECT_EQ(Rows(view).size(), 3u);
    view.SetOptions({tpvoUnderrunRows});
    EXPECT_EQ(Rows(view).size(), 4u);
}

TEST_F(TextPlaylistViewTest, AGapBeforeAnItemThatWaitsStartsWhereThePreviousItemEnds) {
    TRef<TWaitingPlaylist> list = CreateObject<TWaitingPlaylist>(TRef<IInstanceData>(fInstance));
    {
        TUpdateBracket bracket(*list);
        list->SetBaseTime(TimeOfDay(10));
        Add(list, File("a", 120));
        Add(list, File("c", 60, {}, timHard, TimeOfDay(10, 5)));
    }
    fList = list;
    TTextPlaylistTreeView& view = ShowView(fList, {tpvoUnderrunRows});
    // The item a ends 120 s after 10:00, so the underrun starts at 10:02 and lasts 3:00. Its start
    // must not be taken from c, whose own row shows 10:05 because this list makes it wait.
    EXPECT_EQ(Rows(view), (std::vector<std::string>{"1:a|" + Clock(Day(10)) + "|2:00",
                                                    "2:Underrun|" + Clock(Day(10, 2)) + "|3:00",
                                                    "1:c|" + Clock(Day(10, 5)) + "|1:00"}));
}

TEST_F(TextPlaylistViewTest, TreeModeExpandsContainersAndRegions) {
    fList = NewList();
    fList->SetBaseTime(TimeOfDay(10));
    Add(fList, File("x", 60));
    Add(fList, Container({File("p", 30), File("q", 45)}));
    Add(fList, RegionContainer(1, File("r", 20)));
    TTextPlaylistTreeView& view = ShowView(fList, {tpvoTree});
    const std::vector<std::string> expanded = {"1:x|" + Clock(Day(10)) + "|1:00",
                                               "1:Container|" + Clock(Day(10, 1)) + "|1:15",
                                               "  1:p|" + Clock(Day(10, 1)) + "|0:30",
                                               "  1:q|" + Clock(Day(10, 1, 30)) + "|0:45",
                                               "1:regional|" + Clock(Day(10, 2, 15)) + "|0:20",
                                               "  3:North||0:20",
                                               "    1:r|" + Clock(Day(10, 2, 15)) + "|0:20",
                                               "  3:South||0:00"};
    // Inner items continue from their container's start: the container begins at 10:01, so p shows
    // 10:01 and q 10:01:30. After its 75 s the region container starts at 10:02:15. Region rows
    // have an empty time and their own duration, which is 0:00 for South.
    EXPECT_EQ(Rows(view), expanded);
    EXPECT_TRUE(view.rootIsDecorated());
    EXPECT_EQ(view.GetNodeText(Row(view, 0, Row(view, 1)), tpcNumber), "");

    // The container's content changes: the inner rows follow.
    auto container = Supports<IContainerPlaylistItem>(fList->GetItem(1));
    // The item is added to the nested playlist and not to fList, so the view has to notice changes
    // in the lists inside containers as well.
    Add(container->GetPlaylist(), File("s", 15));
    RunGuiUntilIdle();
    ASSERT_EQ(Row(view, 1)->Children.size(), 3u);
    EXPECT_EQ(view.GetNodeText(Row(view, 2, Row(view, 1)), tpcTitle), "s");

    view.SetOptions({});
    EXPECT_EQ(Rows(view).size(), 3u);
    EXPECT_FALSE(view.rootIsDecorated());
    view.SetOptions({tpvoTree});
    // Three top-level rows, p, q and s in the container, and North, r and South in the region
    // container make nine.
    EXPECT_EQ(Rows(view).size(), 9u);
}

TEST_F(TextPlaylistViewTest, RowsKnowTheListThatHoldsThem) {
    fList = NewList();
    Add(fList, Container({File("p", 30)}));
    Add(fList, RegionContainer(2, File("r", 20)));
    TTextPlaylistTreeView& view = ShowView(fList, {tpvoTree});
    auto container = Supports<IContainerPlaylistItem>(fList->GetItem(0));
    auto regions = Supports<IRegionContainerPlaylistItem>(fList->GetItem(1));
    // The region container is the second top-level row and South its second child, which
    // corresponds to region 2.
    TListTreeNode* south = Row(view, 1, Row(view, 1));
    // The casts bring both sides to the same interface type, so that the comparison is about
    // identity: the row must name the very list that holds it, not one with equal content.
    EXPECT_EQ(view.GetNodeList(Row(view, 0)).Get(), static_cast<IBaseList*>(fList.Get()));
    EXPECT_EQ(view.GetNodeList(Row(view, 0, Row(view, 0))).Get(),
              static_cast<IBaseList*>(container->GetPlaylist().Get()));
    EXPECT_EQ(view.GetNodeList(Row(view, 0, south)).Get(),
              static_cast<IBaseList*>(regions->GetContent(2).Get()));
    // A region row is not an item of any list, and neither is the root, so both answer null
    // instead of throwing.
    EXPECT_EQ(view.GetNodeList(south), nullptr);
    EXPECT_EQ(view.GetNodeList(view.Model().Root()), nullptr);

    // An item row under a row of another kind has no list.
    TListTreeNode* odd = view.Model().InsertNodes(view.Model().Root(), 2, 1);
    // The rows of real lists in these tests have kinds 1 to 3, so 7 is a kind the view does not
    // know. Such a row gets "?" for its title.
    odd->Kind = 7;
    TListTreeNode* lost = view.Model().InsertNodes(odd, 0, 1);
    // Gives the inner row a real item, so that only its parent is out of the ordinary.
    view.SetNodeData(lost, fList->GetListItem(0), nullptr);
    EXPECT_EQ(view.GetNodeText(odd, tpcTitle), "?");
    // Written out as try and catch because the message is checked along with the type.
    try {
        view.GetNodeList(lost);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kInvalidParent);
    }
    int index = -1;
    TRef<IBaseList> list;
    // The same row that made GetNodeList() throw is simply refused here, so a drag over it does
    // not end in an exception.
    EXPECT_FALSE(view.GetDropPosition(lost, TDropMode::dmAbove, index, list));
    // Removing odd takes lost along with it and leaves just the two rows that belong to the list.
    view.Model().RemoveNodes(view.Model().Root(), 2, 1);
}

TEST_F(TextPlaylistViewTest, DropPositionsFollowTheRowAndTheMode) {
    // The list indexes are a 0, b 1, c 2, container 3 and region container 4. The underrun row
    // shifts the view, so the container is in row 4 but has index 3.
    fList = FixedList(TimeOfDay(10, 5));
    Add(fList, Container({File("p", 30), File("q", 30)}));
    Add(fList, RegionContainer(1, File("r", 20)));
    TTextPlaylistTreeView& view = ShowView(fList, {tpvoTree, tpvoUnderrunRows});
    // Rows: a, b, gap, c, container (p, q), regional (North (r), South).
    ASSERT_EQ(view.GetNodeKind(Row(view, 2)), kUnderrunNodeKind);
    TListTreeNode* container = Row(view, 4);
    TListTreeNode* regional = Row(view, 5);
    // These references keep the lists alive while the cases below hold plain pointers to them.
    const TRef<IBaseList> inner = Supports<IContainerPlaylistItem>(container->Item)->GetPlaylist();
    const TRef<IBaseList> north = Supports<IRegionContainerPlaylistItem>(regional->Item)->GetContent(1);
    const TRef<IBaseList> main = fList;
    // Each case names the list and the index where a drop would insert. On an ordinary item it
    // goes before that item, and below it one further: on b gives 1, below b gives 2. On a
    // container it goes to the end of the content, here 2 after p and q. The underrun row stands
    // for c in any mode, so even below it gives 2. Above a region row there is no place for an
    // item, and that drop is refused.
    struct TCase {
        const char* Name;
        TListTreeNode* Node;
        TDropMode Mode;
        bool Found;
        IBaseList* List;
        int Index;
    } const cases[] = {
        {"empty space", nullptr, TDropMode::dmNowhere, true, main.Get(), 5},
        {"above b", Row(view, 1), TDropMode::dmAbove, true, main.Get(), 1},
        {"below b", Row(view, 1), TDropMode::dmBelow, true, main.Get(), 2},
        {"on b", Row(view, 1), TDropMode::dmOnNode, true, main.Get(), 1},
        {"gap row", Row(view, 2), TDropMode::dmBelow, true, main.Get(), 2},
        {"on the container", container, TDropMode::dmOnNode, true, inner.Get(), 2},
        {"below the container", container, TDropMode::dmBelow, true, main.Get(), 4},
        {"below p", Row(view, 0, container), TDropMode::dmBelow, true, inner.Get(), 1},
        {"on North", Row(view, 0, regional), TDropMode::dmOnNode, true, north.Get(), 1},
        {"below North", Row(view, 0, regional), TDropMode::dmBelow, true, north.Get(), 1},
        {"above North", Row(view, 0, regional), TDropMode::dmAbove, false, nullptr, 0},
        {"above r", Row(view, 0, Row(view, 0, regional)), TDropMode::dmAbove, true, north.Get(), 0},
    };
    for (const TCase& c : cases) {
        // Starts at a value no case expects, so an index that is never set cannot pass by
        // accident.
        int index = -1;
        TRef<IBaseList> list;
        EXPECT_EQ(view.GetDropPosition(c.Node, c.Mode, index, list), c.Found) << c.Name;
        EXPECT_EQ(list.Get(), c.List) << c.Name;
        if (c.Found) {
            EXPECT_EQ(index, c.Index) << c.Name;
        }
    }
    // Out of tree mode a drop on the container goes before it.
    view.SetOptions({});
    int index = -1;
    TRef<IBaseList> list;
    // The node was taken before SetOptions() and is used again, so this relies on the rows of
    // top-level items surviving a change of options. The index is 3 because the container is the
    // fourth item, with or without an underrun row.
    ASSERT_TRUE(view.GetDropPosition(container, TDropMode::dmOnNode, index, list));
    EXPECT_EQ(list.Get(), main.Get());
    EXPECT_EQ(index, 3);
    // Without a list nothing can drop.
    TTextPlaylistTreeView& empty = ShowView(nullptr, {});
    // Empty space gave the end of the list above, but with no list even that is refused.
    EXPECT_FALSE(empty.GetDropPosition(nullptr, TDropMode::dmNowhere, index, list));
}

TEST_F(TextPlaylistViewTest, ItemsDraggedFromAnotherViewGoInAsCopiesOrWrappedWithShift) {
    TRef<IPlaylist> source = NewList();
    for (const char* title : {"x", "y", "z"})
        Add(source, File(title, 10));
    // The ID is kept in the metadata beside the item, so finding it in the target shows that a
    // drag copies the metadata too.
    Supports<IPlaylistItemMetadata>(source->GetListItemMetadata(0))->SetUniqueID("id-x");
    TTextPlaylistTreeView& sourceView = ShowView(source, {tpvoDragSource});
    fList = FixedList(TimeOfDay(10, 5));
    // Drops from the program's own views need no tpvoAcceptDrop.
    TTextPlaylistTreeView& view = ShowView(fList, {});
    // Drop points are worked out from the rows' rectangles, so the target is shown and laid out
    // first.
    view.show();
    RunGuiUntilIdle();

    // y is left out on purpose: the drop has to keep the order of the selection and skip what lies
    // between.
    Select(sourceView, {0, 2});
    EXPECT_TRUE(DragTo(sourceView, view, PointOf(view, 1, TDropMode::dmAbove)));
    EXPECT_EQ(Titles(*fList), (std::vector<std::string>{"a", "x", "z", "b", "c"}));
    EXPECT_EQ(Titles(*source), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_NE(fList->GetListItem(1).Get(), source->GetListItem(0).Get());
    EXPECT_EQ(Supports<IPlaylistItemMetadata>(fList->GetListItemMetadata(1))->GetUniqueID(), "id-x");
    EXPECT_EQ(view.GetNodeText(Row(view, 2), tpcTitle), "z");

    // With Shift the three go into one container on the row dropped on.
    Select(sourceView, {0, 1, 2});
    // The list is a, x, z, b, c at this point, and row 4 is c. The container goes in before c, so
    // it takes index 4 and c moves to 5. Its duration is three times 10 s, shown as 0:30.
    EXPECT_TRUE(DragTo(sourceView, view, PointOf(view, 4, TDropMode::dmOnNode), Qt::ShiftModifier));
    ASSERT_EQ(fList->GetCount(), 6);
    auto container = Supports<IContainerPlaylistItem>(fList->GetItem(4));
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(Titles(*container->GetPlaylist()), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_NE(container->GetPlaylist()->GetListItem(0).Get(), source->GetListItem(0).Get());
    EXPECT_EQ(source->GetCount(), 3);
    EXPECT_EQ(view.Model().rowCount(), 6);
    EXPECT_EQ(view.GetNodeText(Row(view, 4), tpcDuration), "0:30");

    // Inside one view the items move.
    Select(view, {5});
    // Source and target are the same view here, so c goes from 5 to 0 and the count stays at 6. A
    // copy would have made it 7.
    EXPECT_TRUE(DragTo(view, view, PointOf(view, 0, TDropMode::dmAbove)));
    EXPECT_EQ(fList->GetItem(0)->GetTitle(), "c");
    EXPECT_EQ(fList->GetCount(), 6);

    // A read-only view takes nothing.
    view.SetReadOnly(true);
    EXPECT_FALSE(DragTo(sourceView, view, PointOf(view, 0, TDropMode::dmAbove)));
    EXPECT_EQ(fList->GetCount(), 6);
}

TEST_F(TextPlaylistViewTest, FilesDroppedFromOutsideAreImportedWhereTheyFall) {
    TTempFolder folder;
    // A playlist document of two items, dropped as a file.
    TRef<IPlaylist> source = NewList();
    for (const char* title : {"from file 1", "from file 2"}) {
        auto item = CreateObject<TDummyPlaylistItem>(TRef<IInstanceData>(fInstance));
        item->SetTitle(title);
        Add(source, item);
    }
    // The document is written by the real exporter, so the drop below also exercises reading the
    // file back.
    const std::string path = folder.File("dropped.kvp");
    Required<IPlaylistExporter>(fInstance->GetFactory()->CreateObject(IPlaylistExporter::IID, 0))
        ->SavePlaylist(source, path, nullptr);

    fList = FixedList(TimeOfDay(10, 5));
    TTextPlaylistTreeView& view = ShowView(fList, {tpvoAcceptDrop});
    view.show();
    RunGuiUntilIdle();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QMimeData text;
    text.setText("not a file");

    // The upper part of row b: before b.
    const QRect b = view.visualRect(view.Model().index(1, tpcTitle));
    const QPoint above(b.center().x(), b.top() + 1);
    TListTreeNode* node = nullptr;
    // DropModeAt() answers the mode and sets node to the row under the point. One pixel below the
    // top edge is above, the middle is on the row and the last pixel line is below.
    EXPECT_EQ(view.DropModeAt(above, node), TDropMode::dmAbove);
    EXPECT_EQ(node, Row(view, 1));
    EXPECT_EQ(view.DropModeAt(b.center(), node), TDropMode::dmOnNode);
    EXPECT_EQ(view.DropModeAt(QPoint(b.center().x(), b.bottom()), node), TDropMode::dmBelow);

    // tpvoAcceptDrop lets in files only, so plain text is turned down even though the option is
    // set.
    EXPECT_FALSE(DragTo(text, view, above));
    EXPECT_TRUE(DragTo(files, view, above));
    // One file brought two items. Both go in from index 1 on, in the order of the document, and b
    // moves to 3.
    EXPECT_EQ(Titles(*fList), (std::vector<std::string>{"a", "from file 1", "from file 2", "b", "c"}));
    EXPECT_EQ(view.Model().rowCount(), 5);

    // Without tpvoAcceptDrop, and in a read-only view, files are refused.
    view.SetOptions({});
    EXPECT_FALSE(DragTo(files, view, above));
    view.SetOptions({tpvoAcceptDrop});
    view.SetReadOnly(true);
    EXPECT_FALSE(DragTo(files, view, above));
    // DragTo() sends a drop only after the move was accepted, so it cannot reach the drop handler
    // of a view that refuses. This event goes there directly and must change nothing either.
    QDropEvent refused(QPointF(above), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &refused);
    EXPECT_EQ(fList->GetCount(), 5);
}

TEST_F(TextPlaylistViewTest, CopyPutsThePlaylistWithMetadataItsTextAndItsFiles) {
    fList = NewList();
    for (const char* title : {"a", "b", "c"}) {
        TRef<IPlaylistItem> item = File(title, 60);
        // Copy puts file names on the clipboard too, so the items need some; the files themselves
        // are not created.
        Required<IFilePlaylistItem>(item)->SetFilename(std::string("/music/") + title + ".mp3");
        Add(fList, item);
    }
    Supports<IPlaylistItemMetadata>(fList->GetListItemMetadata(2))->SetUniqueID("id-c");
    TTextPlaylistTreeView& view = ShowView(fList, {});
    Select(view, {0, 2});
    view.CopySelection();

    const QMimeData& data = *QGuiApplication::clipboard()->mimeData();
    // The expected text is made from the view's current selection, so the selection must not
    // change between CopySelection() and this line. The clipboard carries it twice, in the
    // playlist's own format and as plain text.
    const std::string xml = Supports<IPlaylist>(view.GetSelection())->GetXMLUTF8(ofIndent, true);
    EXPECT_NE(xml.find("id-c"), std::string::npos);
    EXPECT_EQ(data.data(kPlaylistClipboardFormat), AllocGlobalText(xml));
    EXPECT_EQ(data.text().toStdString(), xml);
    EXPECT_EQ(MimeDataFileNames(data), (QStringList{"/music/a.mp3", "/music/c.mp3"}));

    // Pasted into another view the items come from the playlist format, not
    // from their files, with their metadata.
    TRef<IPlaylist> other = NewList();
    TTextPlaylistTreeView& otherView = ShowView(other, {});
    otherView.PasteClipboard();
    RunGuiUntilIdle();
    EXPECT_EQ(Titles(*other), (std::vector<std::string>{"a", "c"}));
    // The item c had index 2 in the source and has index 1 here, since b was not selected; its ID
    // has to come along with it.
    EXPECT_EQ(Supports<IPlaylistItemMetadata>(other->GetListItemMetadata(1))->GetUniqueID(), "id-c");
    EXPECT_EQ(otherView.Model().rowCount(), 2);
}

TEST_F(TextPlaylistViewTest, PastingFilesFromAnotherProgramImportsThem) {
    TTempFolder folder;
    const std::string first = folder.WriteFile("first song.mp3"), second = folder.WriteFile("second.mp3");
    fList = FixedList(TimeOfDay(10, 5));
    TTextPlaylistTreeView& view = ShowView(fList, {tpvoProperties});
    // The hook does nothing, but without one the Properties command would be hidden and the menu
    // state would differ.
    view.SetShowPropertiesHook([](const TRef<IPlaylistItem>&, const TRef<IPlaylistItemMetadata>&, bool) {});
    Select(view, {1});
    // Copy, Cut and Properties are enabled for the selected row. Paste is visible but disabled,
    // because the fixture has emptied the clipboard.
    EXPECT_EQ(MenuState(view), "EEdE");

    // Files another program put on the clipboard.
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QString::fromStdString(second)),
                    QUrl::fromLocalFile(QString::fromStdString(first))});
    // The clipboard takes ownership of the data, so files is not deleted here.
    QGuiApplication::clipboard()->setMimeData(files);
    EXPECT_EQ(MenuState(view), "EEEE");
    // They go in before the focused row.
    view.PasteClipboard();
    RunGuiUntilIdle();
    ASSERT_EQ(fList->GetCount(), 5);
    // The files keep the order they were given in, second before first, and are not sorted by
    // name. With the focus on row 1 they get the indexes 1 and 2, and b moves to 3.
    EXPECT_EQ(Required<IFilePlaylistItem>(fList->GetItem(1))->GetFilename(), second);
    EXPECT_EQ(Required<IFilePlaylistItem>(fList->GetItem(2))->GetFilename(), first);
    EXPECT_EQ(fList->GetItem(3)->GetTitle(), "b");
    EXPECT_EQ(view.Model().rowCount(), 5);

    // Nothing goes into a read-only view.
    view.SetReadOnly(true);
    // Read-only hides Cut and Paste, which would change the list, and leaves Copy and Properties
    // enabled.
    EXPECT_EQ(MenuState(view), "E--E");
    // Called directly, past the hidden command, so the view itself has to refuse the paste.
    view.PasteClipboard();
    EXPECT_EQ(fList->GetCount(), 5);
}

TEST_F(TextPlaylistViewTest, SortingByDurationUsesTheItemsDuration) {
    fList = NewList();
    TRef<IPlaylistItem> cut = File("cut", 300); // shows 1:40 but lasts 5:00
    // The cue position takes 200 s off the start, so 100 s are shown. Sorted by the shown value
    // the order would be short, cut, middle; sorted by the full 300 s, cut comes last.
    cut->SetCuePosition(ptCueIn, 200);
    Add(fList, cut);
    Add(fList, File("middle", 120));
    Add(fList, File("short", 30));
    TTextPlaylistTreeView& view = ShowView(fList, {tpvoSortGlyphs});
    view.show();
    RunGuiUntilIdle();
    EXPECT_EQ(view.GetNodeText(Row(view, 0), tpcDuration), "1:40");
    auto order = [&] {
        // Reads the nodes in the order the model holds them, so sorting has to rearrange the nodes
        // themselves.
        std::vector<std::string> titles;
        for (const auto& child : view.Model().Root()->Children)
            titles.push_back(view.GetNodeText(child.get(), tpcTitle).toStdString());
        return titles;
    };
    // The first click on a header sorts ascending. The point lies 10 pixels into the section,
    // clear of its left edge.
    QTest::mouseClick(view.header()->viewport(), Qt::LeftButton, {},
                      QPoint(view.header()->sectionViewportPosition(tpcDuration) + 10, 5));
    EXPECT_EQ(order(), (std::vector<std::string>{"short", "middle", "cut"}));
    EXPECT_TRUE(view.header()->isSortIndicatorShown());
    view.SetSortColumn(tpcTitle, Qt::DescendingOrder);
    EXPECT_EQ(order(), (std::vector<std::string>{"short", "middle", "cut"}));
    // Numbers follow the list, which holds cut, middle, short, so descending gives the reverse and
    // ascending brings back the list's own order.
    view.SetSortColumn(tpcNumber, Qt::DescendingOrder);
    EXPECT_EQ(order(), (std::vector<std::string>{"short", "middle", "cut"}));
    view.SetSortColumn(tpcNumber, Qt::AscendingOrder);
    EXPECT_EQ(order(), (std::vector<std::string>{"cut", "middle", "short"}));

    // Without sort glyphs the header shows none.
    view.SetOptions({});
    QTest::mouseClick(view.header()->viewport(), Qt::LeftButton, {},
                      QPoint(view.header()->sectionViewportPosition(tpcDuration) + 10, 5));
    EXPECT_FALSE(view.header()->isSortIndicatorShown());
}

TEST_F(TextPlaylistViewTest, DoubleClickOpensThePropertiesOnlyWhenAllowed) {
    fList = FixedList(TimeOfDay(10, 5));
    TTextPlaylistTreeView& view = ShowView(fList, {tpvoProperties});
    view.show();
    RunGuiUntilIdle();
    std::vector<std::string> shown;
    // The commands are brought up to date when the menu is about to show, so the signal is sent by
    // hand before each look at them.
    emit view.PopupMenu()->aboutToShow();
    EXPECT_FALSE(view.PropertiesAction()->isVisible());
    // The hook stands in for the properties dialog and notes what it was given. It writes to shown
    // by reference, so shown has to live as long as the view can call it.
    view.SetShowPropertiesHook(
        [&](const TRef<IPlaylistItem>& iItem, const TRef<IPlaylistItemMetadata>& iMetadata, bool iReadOnly) {
            shown.push_back(iItem->GetTitle() + (iMetadata ? " with metadata" : "") +
                            (iReadOnly ? " read-only" : ""));
        });
    auto doubleClick = [&](int iRow) {
        const QPoint point = view.visualRect(view.Model().index(iRow, tpcTitle)).center();
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
    };
    doubleClick(1);
    EXPECT_EQ(shown, std::vector<std::string>{"b with metadata"});
    emit view.PopupMenu()->aboutToShow();
    EXPECT_TRUE(view.PropertiesAction()->isVisible());
    EXPECT_TRUE(view.PropertiesAction()->isEnabled());
    view.PropertiesAction()->trigger();
    EXPECT_EQ(shown.size(), 2u);

    // Read-only blocks the double click, although the menu command stays enabled in a read-only
    // view.
    view.SetReadOnly(true);
    doubleClick(0);
    EXPECT_EQ(shown.size(), 2u);
    view.SetReadOnly(false);
    view.SetOptions({});
    doubleClick(0);
    EXPECT_EQ(shown.size(), 2u);
    emit view.PopupMenu()->aboutToShow();
    // Without tpvoProperties the command is disabled even though a hook is still set; both are
    // needed.
    EXPECT_FALSE(view.PropertiesAction()->isEnabled());
}

TEST_F(TextPlaylistViewTest, ACutTextShowsWholeInATooltip) {
    fList = NewList();
    const std::string longTitle = "A Very Long Title That Does Not Fit Into Its Column At All";
    Add(fList, File(longTitle, 254));
    Add(fList, File("Short", 60));
    TTextPlaylistTreeView& view = ShowView(fList, {});
    // Narrow enough that the long title is cut off in its column while "Short" still fits.
    view.resize(400, 200);
    view.show();
    RunGuiUntilIdle();
    auto tooltipAt = [&](int iRow) {
        const QRect cell = view.visualRect(view.Model().index(iRow, tpcTitle));
        // Sending the event directly avoids waiting for the pointer to rest. The event needs the
        // position twice, in the viewport and on the screen.
        QHelpEvent event(QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(view.viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    // The short title is asked first: the tooltip is shared by the whole application, so one left
    // over from the long title could still be visible.
    EXPECT_EQ(tooltipAt(1), "");
    EXPECT_EQ(tooltipAt(0), longTitle);
}

TEST_F(TextPlaylistViewTest, Screenshot) {
    MorningShow();
    TTextPlaylistTreeView& view = ShowView(fList, {tpvoTree, tpvoUnderrunRows, tpvoSortGlyphs});
    view.resize(560, 300);
    view.show();
    view.expandAll();
    RunGuiUntilIdle();
    // The rows 0 to 2 are the items before the news, so row 3 is its underrun.
    EXPECT_EQ(view.GetNodeKind(Row(view, 3)), kUnderrunNodeKind);
    SaveScreenshot(view, "text_playlist_view");
    // The underrun row is painted red.
    const QImage picture = view.viewport()->grab().toImage();
    // Sampled in the artist column, away from the time and the word "Underrun", so that the pixel
    // shows the background.
    const QRect gap = view.visualRect(view.Model().index(3, tpcArtist));
    EXPECT_EQ(QColor(picture.pixel(gap.center())), QColor(Qt::red));
}

TEST_F(TextPlaylistViewTest, TheSelectionStaysVisibleWhileAnotherWindowIsActive) {
    fList = FixedList(TimeOfDay(10, 5));
    TTextPlaylistTreeView& view = ShowView(fList, {});
    TTextPlaylistTreeView& other = ShowView(NewList(), {});
    ASSERT_TRUE(ShowExposed(view));
    ASSERT_TRUE(ShowExposed(other));
    Select(view, {1});
    // Takes the active state away from view, so its selection is painted from the palette's
    // inactive group. The pixel is read near the left edge at the height of the selected row.
    QApplication::setActiveWindow(&other);
    const QPoint selectedRow = view.visualRect(view.Model().index(1, tpcTitle)).center();
    EXPECT_EQ(view.viewport()->grab().toImage().pixelColor(2, selectedRow.y()),
              QApplication::palette().color(QPalette::Inactive, QPalette::Highlight));
}

TEST_F(TextPlaylistViewTest, ThePopupMenuShowsTheClipboardCommandsAboveDeleteAndProperties) {
    MorningShow();
    TTextPlaylistTreeView& view = ShowView(fList, {tpvoProperties, tpvoTree, tpvoUnderrunRows});
    view.SetShowPropertiesHook([](const TRef<IPlaylistItem>&, const TRef<IPlaylistItemMetadata>&, bool) {});
    view.resize(560, 300);
    view.show();
    view.expandAll();
    RunGuiUntilIdle();
    Select(view, {1});
    // Files from another program make Paste available.
    auto* files = new QMimeData;
    // The file does not have to exist, because the test only looks at the menu and does not paste.
    files->setUrls({QUrl::fromLocalFile("/music/new song.mp3")});
    QGuiApplication::clipboard()->setMimeData(files);

    const QPoint point = view.visualRect(view.Model().index(1, tpcTitle)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, view.viewport()->mapToGlobal(point));
    // The call returns with the menu still open, so the menu can be examined right here without a
    // timer.
    QCoreApplication::sendEvent(view.viewport(), &event);
    RunGuiUntilIdle();
    QMenu& menu = *view.PopupMenu();
    ASSERT_TRUE(menu.isVisible());
    std::vector<std::string> entries;
    // A disabled command is marked with "(off)", so the comparison below covers order, captions,
    // separators and enabled state at once.
    for (QAction* action : menu.actions())
        entries.push_back(action->isSeparator()
                              ? "|"
                              : action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
    EXPECT_EQ(entries, (std::vector<std::string>{"Copy", "Cut", "Paste", "|", "Delete", "|", "Properties"}));
    // The default command matches what a double click on a row does.
    EXPECT_EQ(menu.defaultAction(), view.PropertiesAction());

    // The view with its menu where it opened.
    QImage picture = view.grab().toImage();
    {
        // The inner block ends the painter before the picture is saved. A menu is a window of its
        // own and not part of view.grab(), so it is drawn in at its screen position converted to
        // the view's coordinates.
        QPainter painter(&picture);
        painter.drawPixmap(view.mapFromGlobal(menu.pos()), menu.grab());
    }
    // With no screenshot folder set, nothing is written and the test ends with the checks above.
    if (const std::string folder = ScreenshotFolder(); !folder.empty()) {
        QDir().mkpath(QString::fromStdString(folder));
        EXPECT_TRUE(picture.save(QString::fromStdString(folder + "/text_playlist_view_menu.png")));
    }
    menu.hide();
}

} // namespace
