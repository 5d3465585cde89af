/*
 * Builds an old and a new playlist, opens the merge dialog over them and reads back what its tree
 * view shows. ListOf turns a string of letters into a playlist, Open creates the form with a model
 * tester on its view's model, and Rows folds the visible rows into one short string that the tests
 * compare. The fixture owns the opened forms until its destructor runs, so one test can open
 * several of them. Further tests cover the dialog's columns and icons, copying out of it and its
 * refusal of dropped or pasted items.
 */
#include <gtest/gtest.h>

#include <QHeaderView>

#include "gui/merge_playlist_form.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/playlist_comparer.h"
#include "support/widget_check.h"
#include "text_playlist_view_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class MergePlaylistFormTest : public TextPlaylistViewFixture {
protected:
    // This body runs before the base fixture goes, so the forms are destroyed while what the base
    // holds is still there. Objects given to deleteLater would wait for an event loop, so their
    // deletion is carried out here.
    ~MergePlaylistFormTest() override {
        fForms.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One item per letter, each of its own class and title: the same letter
    // on both sides counts as the same item.
    TRef<IPlaylist> ListOf(const std::string& iTitles) {
        // An empty string gives an empty playlist, which the cases with nothing on one side rely
        // on.
        TRef<IPlaylist> list = NewList();
        for (char title : iTitles) {
            auto item = CreateObject<TDummyPlaylistItem>(TRef<IInstanceData>(fInstance));
            item->SetTitle(std::string(1, title));
            item->SetDuration(60);
            Add(list, item);
        }
        return list;
    }
    // The returned reference survives later calls: fForms may move its pointers when it grows, but
    // not the forms they own.
    TMergePlaylistForm& Open(const TRef<IPlaylist>& iOld, const TRef<IPlaylist>& iNew) {
        fForms.push_back(
            std::make_unique<TMergePlaylistForm>(nullptr, iOld, iNew, TRef<IInstanceData>(fInstance)));
        // In Warning mode the tester logs a broken model rule instead of failing the test or
        // aborting the program.
        fTesters.push_back(std::make_unique<QAbstractItemModelTester>(
            &fForms.back()->View()->Model(), QAbstractItemModelTester::FailureReportingMode::Warning));
        // Work the form has posted to the event queue is finished here, so callers read a settled
        // view.
        RunGuiUntilIdle();
        return *fForms.back();
    }
    // Each row as its title and a mark for the icon it shows: "=" unchanged,
    // "+" added, "-" deleted, "~" moved.
    static std::string Rows(TMergePlaylistForm& iForm) {
        TPlaylistComparerTreeView& view = *iForm.View();
        const auto& icons = ChangeKindIcons();
        std::string result;
        for (int row = 0; row < view.Model().rowCount(); ++row) {
            const QModelIndex title = view.Model().index(row, tpcTitle);
            const QImage icon = title.data(Qt::DecorationRole).value<QImage>();
            // The position of the row's image among the icons picks the mark, so the icons have to
            // stand in the order unchanged, added, deleted, moved. An image at position 2 gives
            // "-", as in "B-"; an image found nowhere gives position 4 and thus "?".
            const auto kind = std::find(icons.begin(), icons.end(), icon) - icons.begin();
            if (!result.empty()) result += ' ';
            result += title.data().toString().toStdString() + (kind < 4 ? "=+-~"[kind] : '?');
        }
        return result;
    }

    // Undoes ListOf: the titles are joined in order without separators, so a list made from "AB"
    // reads "AB" again.
    static std::string Letters(const TRef<IPlaylist>& iList) {
        std::string titles;
        for (int i = 0; i < iList->GetCount(); ++i)
            titles += iList->GetItem(i)->GetTitle();
        return titles;
    }

    std::vector<std::unique_ptr<TMergePlaylistForm>> fForms;
};

TEST_F(MergePlaylistFormTest, RowsShowWhatHappenedToEachItem) {
    // A deleted item keeps its place among the rows, so B stays between A and C when "ABC" becomes
    // "AC". From "ABC" to "CAB" the single move of C explains the new order, so A and B count as
    // unchanged.
    const struct {
        const char* Old;
        const char* New;
        const char* Rows;
    } cases[] = {
        {"ABC", "AC", "A= B- C="},  {"ABC", "AXBC", "A= X+ B= C="},
        {"ABC", "CAB", "C~ A= B="}, {"", "AB", "A+ B+"},
        {"AB", "", "A- B-"},        {"", "", ""},
    };
    for (const auto& c : cases) {
        TRef<IPlaylist> oldList = ListOf(c.Old), newList = ListOf(c.New);
        TMergePlaylistForm& form = Open(oldList, newList);
        EXPECT_EQ(Rows(form), c.Rows) << c.Old << " -> " << c.New;
        // The dialog changes neither playlist.
        EXPECT_EQ(oldList->GetCount(), static_cast<int>(strlen(c.Old)));
        EXPECT_EQ(newList->GetCount(), static_cast<int>(strlen(c.New)));
    }
}

TEST_F(MergePlaylistFormTest, TwoItemsWithTheSameSummaryAreOneItem) {
    TRef<IPlaylist> oldList = ListOf("A"), newList = ListOf("A");
    // ListOf gave both items 60 seconds. Changing only the new one lets the duration column tell
    // which of the two the row holds: 300 seconds read "5:00".
    newList->GetItem(0)->SetDuration(300);
    TMergePlaylistForm& form = Open(oldList, newList);
    EXPECT_EQ(Rows(form), "A=");
    // The row is the new item itself.
    EXPECT_EQ(form.View()->Model().index(0, tpcDuration).data().toString(), "5:00");
}

TEST_F(MergePlaylistFormTest, TheDialogShowsOnlyTitleArtistAndDuration) {
    TMergePlaylistForm& form = Open(ListOf("AB"), ListOf("BC"));
    TPlaylistComparerTreeView& view = *form.View();
    EXPECT_EQ(form.windowTitle(), "Merge Playlist");
    EXPECT_EQ(form.size(), QSize(659, 435));
    EXPECT_EQ(form.BottomPanel()->height(), 73);
    EXPECT_TRUE(form.BottomPanel()->children().isEmpty());
    EXPECT_EQ(view.parentWidget(), form.MainPanel());
    EXPECT_TRUE(view.isColumnHidden(tpcNumber));
    EXPECT_TRUE(view.isColumnHidden(tpcTime));
    EXPECT_FALSE(view.isColumnHidden(tpcTitle));
    EXPECT_TRUE(view.GetReadOnly());
    // Only the title column carries the icon; unchanged rows keep its place.
    EXPECT_FALSE(view.Model().index(0, tpcArtist).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(ChangeKindIcons().size(), 4u);
    for (const QImage& icon : ChangeKindIcons())
        EXPECT_EQ(icon.size(), QSize(16, 16));
    // The unchanged icon is a full-sized but transparent image, so its middle pixel has alpha 0
    // while the added icon shows something there.
    EXPECT_EQ(ChangeKindIcons()[pckUnchanged].pixelColor(8, 8).alpha(), 0);
    EXPECT_GT(ChangeKindIcons()[pckAdded].pixelColor(8, 8).alpha(), 0);
}

TEST_F(MergePlaylistFormTest, TheComparisonIsCopiedButTakesNothingIn) {
    TRef<IPlaylist> oldList = ListOf("AB"), newList = ListOf("BC");
    TMergePlaylistForm& form = Open(oldList, newList);
    TPlaylistComparerTreeView& view = *form.View();
    form.show();
    RunGuiUntilIdle();
    ASSERT_EQ(Rows(form), "A- B= C+");
    // Rows 0 and 2 are the deleted A and the added C. B between them is left out, so the copy must
    // hold both ends and skip the middle.
    Select(view, {0, 2});
    EXPECT_EQ(MenuState(view), "E---");
    view.CopySelection();
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    // The angle brackets make the search match a title only as the whole text of an element, not
    // as a letter inside some tag or attribute.
    EXPECT_NE(copied.find(">A<"), std::string::npos) << copied;
    EXPECT_NE(copied.find(">C<"), std::string::npos) << copied;
    EXPECT_EQ(copied.find(">B<"), std::string::npos) << copied;

    // Neither items of another view nor pasted ones go in.
    TRef<IPlaylist> other = ListOf("X");
    TTextPlaylistTreeView& otherView = ShowView(other, {tpvoDragSource});
    Select(otherView, {0});
    EXPECT_FALSE(DragTo(otherView, view, PointOf(view, 0, TDropMode::dmAbove)));
    // The clipboard was filled by CopySelection above, so there is something to paste and the
    // unchanged rows show that the view did not take it.
    view.PasteClipboard();
    RunGuiUntilIdle();
    EXPECT_EQ(Rows(form), "A- B= C+");
    EXPECT_EQ(Letters(oldList), "AB");
    EXPECT_EQ(Letters(newList), "BC");
}

TEST_F(MergePlaylistFormTest, Screenshot) {
    TRef<IPlaylist> oldList = NewList(), newList = NewList();
    for (const char* title : {"Morning Theme", "Long Road Home", "Bakery Spot", "Weather"})
        Add(oldList, File(title, 180, "Studio Band"));
    for (const char* title : {"Weather", "Morning Theme", "Fresh Release", "Bakery Spot"})
        Add(newList, File(title, 180, "Studio Band"));
    TMergePlaylistForm& form = Open(oldList, newList);
    form.show();
    RunGuiUntilIdle();
    // Weather went from last to first and is the one moved item. Long Road Home stays behind
    // Morning Theme, its old predecessor, and comes before Fresh Release, which was added in the
    // same gap.
    EXPECT_EQ(Rows(form), "Weather~ Morning Theme= Long Road Home- Fresh Release+ Bakery Spot=");
    EXPECT_EQ(LayoutProblems(form), std::vector<std::string>{});
    SaveScreenshot(form, "merge_playlist_form");
}

} // namespace
