// The row cache behind the database program's item list, on a real SQLite
// library: the search statement, the rows it yields, their cell texts and
// the orders of the columns.

#include <gtest/gtest.h>

#include "core/base/date_time_format.h"
#include "database/music_db_fixture.h"
#include "dbadmin/db_main_commands.h"
#include "dbadmin/db_query_rows.h"

namespace korvandi::test {
namespace {

// Each pair is compared directly, with its sides swapped and through its sort keys, and all three
// have to agree. "Track 2" sorts before "Track 10" because 2 is less than 10, where plain text
// would stop at "1" before "2". Blanks between letters do not count, so "a b c" equals "abc", but
// a blank still ends a digit run: "1 2" starts with 1 and sorts before 12.
TEST(NaturalCompareUTF8, DigitRunsCompareByValueLetterCaseIsIgnored) {
    const struct {
        const char* A;
        const char* B;
        // The sign expected for A against B; 0 means the two sort as equal, not that the texts are
        // identical.
        int Result;
    } cases[] = {
        {"Track 2", "Track 10", -1},
        {"track 10", "TRACK 2", 1},
        {"abc", "ABC", 0},
        {"a b c", "abc", 0},
        {"x01", "x1", -1},
        {"x007", "x07", -1},
        {"Song", "Song 1", -1},
        {"", "", 0},
        {"", "a", -1},
        {"_x", "Ax", 1},
        {"Ärger", "ärger", 0},
        {"Zebra", "Äpfel", -1},
        {"12345678901234567890", "9", 1},
        {"1 2", "12", -1},
        {"a0", "a", 1},
        {"x01y", "x01z", -1},
        {"x0", "x00", -1},
        {"9:", "9A", -1},
        {"Song 5", "Song5", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NaturalCompareUTF8(c.A, c.B), c.Result) << c.A << " / " << c.B;
        // Swapping the sides must flip the sign. A sort that uses this comparison needs that, or
        // its order is undefined.
        EXPECT_EQ(NaturalCompareUTF8(c.B, c.A), -c.Result) << c.B << " / " << c.A;
        // The sort keys order the same way.
        const std::u32string a = NaturalSortKey(c.A), b = NaturalSortKey(c.B);
        // Keys are compared as plain strings, with no knowledge of digits or case. A pair that
        // counts as equal, such as "abc" and "ABC", must therefore give identical keys.
        EXPECT_EQ(a < b ? -1 : b < a ? 1 : 0, c.Result) << "keys of " << c.A << " / " << c.B;
    }
}

// Seeds one small database per test: four items with deliberately uneven columns and playlist
// slots on both sides of kNow. Tests get rows through Search and turn a sorted order back into
// item numbers with IDs.
class ItemRowsTest : public MusicDBFixture {
protected:
    // The fraction .5 is noon, so the slots of the 14th at 11:00 count as past.
    static constexpr TDateTime kNow = 46370.5; // 2026-12-14 12:00

    ItemRowsTest() {
        const std::string file = CreateDatabaseFile();
        // The rows are written straight into the file before the database object is created for
        // it.
        RunSQLite(file, "INSERT INTO stations (name) VALUES ('Second');"
                        "INSERT INTO items (idx, externalid, title, artists, type, duration, color) VALUES "
                        "(1, 'E1', 'Song 10', 'Band', 'Music', 185.4, '#FF0000'),"
                        "(2, NULL, 'song 2', 'Artist', 'Jingle', 0, NULL),"
                        "(3, 'E3', '50 Cent Hits', 'Various', 'nonsense', 61, '255'),"
                        "(4, 'E4', '500 Miles', 'Band', NULL, 240, 'not a colour');"
                        // Item 1 on air yesterday and tomorrow on station 1, later on station 2.
                        "INSERT INTO playlist (station, category, slot, pos, item) VALUES "
                        "(1, 0, '2026-12-13 10:00:00', 0, 1), (1, 0, '2026-12-12 09:00:00', 0, 1),"
                        "(1, 0, '2026-12-15 08:00:00', 0, 1), (1, 0, '2026-12-16 08:00:00', 0, 1),"
                        "(2, 0, '2026-12-14 11:00:00', 0, 1), (1, 0, '2026-12-14 11:00:00', 0, 3);");
        fDatabase = NewDatabase(file);
        fDatabase->SetActiveSync();
    }

    std::vector<TDBItemCacheObject> Search(const std::string& iText) {
        // The current time is handed in instead of read from the clock, so the last and next slots
        // come out the same on whatever day the test runs.
        TRef<ISQLPreparedStatement> statement = PrepareSearchItems(*fDatabase, iText, kNow, false);
        TDummyProgressIndicator progress;
        return LoadQueryRows<TDBItemCacheObject>(*fDatabase, *statement, progress, &ItemRowFromResult);
    }
    // iOrder holds positions in iRows, not item numbers, because sorting leaves the rows where
    // they are. With rows in ID order, the positions 2, 3, 1, 0 give the IDs 3, 4, 2, 1.
    static std::vector<int> IDs(const std::vector<TDBItemCacheObject>& iRows,
                                const std::vector<int>& iOrder) {
        std::vector<int> result;
        for (const int row : iOrder)
            result.push_back(iRows[static_cast<size_t>(row)].ID);
        return result;
    }
};

TEST_F(ItemRowsTest, TheSearchReadsEveryColumnWithTheStationsScheduleAroundNow) {
    std::vector<TDBItemCacheObject> rows = Search("");
    ASSERT_EQ(rows.size(), 4u);
    // The order of the search result is not part of the test; after this sort rows[n] is item n +
    // 1.
    std::sort(rows.begin(), rows.end(), [](const auto& iA, const auto& iB) { return iA.ID < iB.ID; });
    const TDBItemCacheObject& first = rows[0];
    EXPECT_EQ(first.ExternalID, "E1");
    EXPECT_EQ(first.Title, "Song 10");
    EXPECT_EQ(first.Artists, "Band");
    EXPECT_EQ(first.ItemType, pitMusic);
    EXPECT_FLOAT_EQ(first.Duration, 185.4f);
    EXPECT_TRUE(first.Colored);
    // The text #FF0000 is red, and red sits in the lowest byte of the stored number.
    EXPECT_EQ(first.Color, 0x0000FF);
    // The latest slot up to now and the earliest from now on, of station 1 only.
    EXPECT_EQ(DateTimeToISOStr(first.LastScheduled), DateTimeToISOStr(*TryEncodeDateTime(2026, 12, 13, 10)));
    // Station 2 has item 1 at 11:00 on the 14th. Without the station condition that slot would
    // replace the 13th as the last one.
    EXPECT_EQ(DateTimeToISOStr(first.NextScheduled), DateTimeToISOStr(*TryEncodeDateTime(2026, 12, 15, 8)));
    // No colour, no schedule, an unknown type; a colour that cannot be read is black.
    EXPECT_FALSE(rows[1].Colored);
    EXPECT_EQ(rows[1].LastScheduled, 0);
    EXPECT_EQ(rows[1].NextScheduled, 0);
    EXPECT_EQ(rows[2].ItemType, pitUnknown);
    EXPECT_EQ(rows[2].Color, 255);
    // Colored tells whether the column holds a text at all, so an unreadable colour still counts,
    // while NULL in item 2 does not.
    EXPECT_TRUE(rows[3].Colored);
    EXPECT_EQ(rows[3].Color, 0);

    EXPECT_EQ(ItemCellText(first, icID), "1");
    // 185.4 seconds are 3 minutes and 5.4 seconds; the fraction is dropped.
    EXPECT_EQ(ItemCellText(first, icDuration), "00:03:05");
    // A duration of 0 shows as a blank cell, not as 00:00:00.
    EXPECT_EQ(ItemCellText(rows[1], icDuration), "");
    EXPECT_EQ(ItemCellText(rows[1], icLastScheduled), "");
    EXPECT_EQ(ItemCellText(first, icType), PlaylistItemTypeToDisplayName(pitMusic));
    EXPECT_EQ(ItemCellText(first, icLastScheduled), FormatDateTime("ddddd t", first.LastScheduled));
}

TEST_F(ItemRowsTest, SearchTextIsAPatternWhosePercentAndUnderscoreAreWildcards) {
    const auto ids = [this](const std::string& iText) {
        std::vector<int> result;
        for (const TDBItemCacheObject& row : Search(iText))
            result.push_back(row.ID);
        std::sort(result.begin(), result.end());
        return result;
    };
    EXPECT_EQ(ids("50%"), (std::vector<int>{3, 4}));
    // Both "song 2" and "Song 10" match although "_" stands for one character, so the pattern need
    // not reach the end of the title.
    EXPECT_EQ(ids("song _"), (std::vector<int>{1, 2}));
    // This one is found through the artists column, and in spite of the capital letter in 'Band'.
    EXPECT_EQ(ids("band"), (std::vector<int>{1, 4}));
    EXPECT_EQ(ids("nothing like it"), std::vector<int>{});
}

TEST_F(ItemRowsTest, ColumnsSortNaturallyAndScheduleDatesPutTheLatestFirst) {
    const std::vector<TDBItemCacheObject> rows = Search("");
    // 50 sorts before 500 and song 2 before Song 10, whatever the case of the letters.
    EXPECT_EQ(IDs(rows, SortedItemOrder(rows, icTitle, true)), (std::vector<int>{3, 4, 2, 1}));
    EXPECT_EQ(IDs(rows, SortedItemOrder(rows, icTitle, false)), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(IDs(rows, SortedItemOrder(rows, icDuration, true)), (std::vector<int>{2, 3, 1, 4}));
    EXPECT_EQ(IDs(rows, SortedItemOrder(rows, icType, true)).front(), 3);
    // Ascending: the most recently scheduled first, never scheduled last.
    const std::vector<int> last = IDs(rows, SortedItemOrder(rows, icLastScheduled, true));
    // Item 3 was on at 11:00 on the 14th, item 1 last on the 13th. The other two have no slot, so
    // their order among themselves is left open.
    EXPECT_EQ(last[0], 3);
    EXPECT_EQ(last[1], 1);
}

// Only the statement text is checked, so no server is needed. LIKE in PostgreSQL is case-sensitive
// and ILIKE is not, while LIKE in SQLite already ignores the case of ASCII letters.
TEST(SearchStatement, PostgreSQLMatchesWithoutRegardToCase) {
    const std::string like = SearchItemsStatementText(false);
    const std::string ilike = SearchItemsStatementText(true);
    EXPECT_NE(like.find("WHERE i.title LIKE ? OR i.artists LIKE ?"), std::string::npos);
    EXPECT_NE(ilike.find("WHERE i.title ILIKE ? OR i.artists ILIKE ?"), std::string::npos);
}

} // namespace
} // namespace korvandi::test
