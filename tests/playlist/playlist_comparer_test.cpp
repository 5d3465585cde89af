/*
 * Checks the comparison of an old playlist with a new one, whose result is itself a playlist with
 * a row per kept, added, deleted or moved item. The tests build short lists from letters, run
 * Compare, and turn the rows back into one line of titles and marks, or look into the metadata of
 * single rows. Compare replaces earlier rows, so one comparer can serve many cases in turn. The
 * instance and the item kinds come from the shared fixture.
 */
#include <gtest/gtest.h>

#include <set>

#include "playlist/playlist_comparer.h"
#include "playlist_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class PlaylistComparerTest : public PlaylistFixture {
protected:
    // One dummy item per letter.
    TRef<TPlaylist> ListOf(const std::string& iTitles) {
        // "ABC" gives three items titled A, B and C. They share one kind and have no duration, so
        // the title is what tells them apart in a comparison.
        TRef<TPlaylist> list = NewList();
        for (char title : iTitles)
            list->Add(Make<TTestDummyItem>(std::string(1, title)));
        return list;
    }
    // The facts about a row sit in the metadata at the same index, reached through the comparer's
    // own metadata interface.
    static TRef<IPlaylistComparerItemMetadata> Row(IPlaylist& iComparer, int iIndex) {
        return Supports<IPlaylistComparerItemMetadata>(iComparer.GetMetadata(iIndex));
    }
    // Each row as its title and a mark: "=" unchanged, "+" added, "-" deleted, "~" moved.
    static std::string Rows(IPlaylist& iComparer) {
        // Indexed by the numeric change kind, so the marks must keep the order of that
        // enumeration; reordering either one alone would mislabel the rows.
        static const char kMarks[] = {'=', '+', '-', '~'};
        std::string result;
        for (int i = 0; i < iComparer.GetCount(); ++i) {
            if (!result.empty()) result += ' ';
            result += iComparer.GetItem(i)->GetTitle() + kMarks[Row(iComparer, i)->GetChangeKind()];
        }
        return result;
    }

    // Built after the base fixture, so fInstance is ready, and destroyed before the base
    // destructor runs the pending work.
    TRef<TPlaylistComparer> fComparer = CreateObject<TPlaylistComparer>(fInstance);
};

// Rows follow the new list, with deleted items put in near their old neighbours. For "ABC" to
// "CAB" the run A, B is kept and C gets a single moved row, not a deletion plus an addition. In
// "ABCD" to "DXB" D is the fixed point: A and C are deleted before it, X is added, and B appears
// once, at its new place.
TEST_F(PlaylistComparerTest, RowsTellWhatHappenedToEachItem) {
    struct {
        const char* Old;
        const char* New;
        const char* Rows;
    } cases[] = {
        {"ABC", "AC", "A= B- C="},
        {"ABC", "AXBC", "A= X+ B= C="},
        {"ABC", "CAB", "C~ A= B="},
        {"", "AB", "A+ B+"},
        {"AB", "", "A- B-"},
        {"", "", ""},
        {"ABCD", "DXB", "A- C- D= X+ B~"},
    };
    for (const auto& c : cases) {
        fComparer->Compare(ListOf(c.Old), ListOf(c.New));
        EXPECT_EQ(Rows(*fComparer), c.Rows) << c.Old << " -> " << c.New;
    }
}

TEST_F(PlaylistComparerTest, RowsHoldTheComparedItemsThemselves) {
    TRef<TPlaylist> oldList = ListOf("ABC");
    TRef<TPlaylist> newList = ListOf("CAB");
    fComparer->Compare(oldList, newList);
    ASSERT_EQ(fComparer->GetCount(), 3);

    // Moved: the new C, with the old C beside it.
    TRef<IPlaylistComparerItemMetadata> moved = Row(*fComparer, 0);
    // These are comparisons of identity: the row must hand out the very object of the new list,
    // not an equal copy.
    EXPECT_EQ(fComparer->GetItem(0), newList->GetItem(0));
    EXPECT_EQ(moved->GetNewItem(), newList->GetItem(0));
    // C stood at index 2 in "ABC" and stands at index 0 in "CAB", hence the different indexes for
    // old and new.
    EXPECT_EQ(moved->GetOldItem(), oldList->GetItem(2));
    EXPECT_EQ(moved->GetOldMetadata(), oldList->GetMetadata(2));
    EXPECT_EQ(moved->GetNewMetadata(), newList->GetMetadata(0));
    EXPECT_EQ(moved->GetItemHash(), ComputeItemHash(*newList->GetItem(0)));
    EXPECT_FALSE(moved->GetFlagged());

    // Unchanged: the new A, with the old A beside it.
    TRef<IPlaylistComparerItemMetadata> kept = Row(*fComparer, 1);
    EXPECT_EQ(kept->GetOldItem(), oldList->GetItem(0));
    EXPECT_EQ(kept->GetNewItem(), newList->GetItem(1));

    // Copying a row takes everything but its checksum.
    moved->SetFlagged(true);
    // The copied row still refers to the item of the old list itself, even though the rows were
    // cloned.
    auto copy = Supports<IPlaylist>(fComparer->Clone(true));
    TRef<IPlaylistComparerItemMetadata> copied = Row(*copy, 0);
    EXPECT_EQ(copied->GetChangeKind(), pckMoved);
    EXPECT_TRUE(copied->GetFlagged());
    EXPECT_EQ(copied->GetOldItem(), oldList->GetItem(2));
    EXPECT_EQ(copied->GetItemHash(), 0);

    // A new comparison replaces the rows; the compared lists stay as they were.
    fComparer->Compare(newList, newList);
    EXPECT_EQ(Rows(*fComparer), "C= A= B=");
    EXPECT_EQ(oldList->GetCount(), 3);
    EXPECT_EQ(newList->GetCount(), 3);
}

TEST_F(PlaylistComparerTest, ItemsOfOneKindAndTitleCountAsTheSameAndRowsKeepDistinctIDs) {
    TRef<TPlaylist> oldList = ListOf("AB");
    // A copy carries the same unique IDs as the original.
    auto newList = Supports<IPlaylist>(oldList->Clone(true));
    // The new list becomes B, A and then B, A, A. B stays as the fixed point, the first A pairs
    // with the old A and counts as moved, and the second A finds no partner left, so it is added.
    newList->Move(1, 0);
    newList->Add(Make<TTestDummyItem>("A"));
    fComparer->Compare(oldList, newList);
    EXPECT_EQ(Rows(*fComparer), "B= A~ A+");
    // A set drops duplicates, so a size of 3 proves that the three rows have different IDs.
    std::set<std::string> ids;
    for (int i = 0; i < fComparer->GetCount(); ++i)
        ids.insert(fComparer->GetMetadata(i)->GetUniqueID());
    EXPECT_EQ(ids.size(), 3u);
}

} // namespace
