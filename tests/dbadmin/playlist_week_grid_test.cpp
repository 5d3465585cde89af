// The stored playlists week grid on a real SQLite music database: counts and
// running times per hour, the week's caption, and the deletes of an hour, a
// day and the shown week.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/base/date_time_format.h"
#include "database/music_db_fixture.h"
#include "dbadmin/configured_music_db.h"
#include "dbadmin/playlist_week_grid.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

TDateTime At(int iYear, int iMonth, int iDay, int iHour = 0) {
    return *TryEncodeDateTime(iYear, iMonth, iDay, iHour);
}

class PlaylistWeekGridTest : public ConfiguredMusicDBFixture {
protected:
    PlaylistWeekGridTest() {
        ConnectConfigured();
        Run("INSERT INTO playlist_categories (idx, name, target_duration) VALUES (1, 'Ads', 600)");
        Run("INSERT INTO items (idx, duration) VALUES (1, 200), (2, 400.4)");
    }
    void Run(const std::string& iSQL) { RunSQLite(fDatabase->GetFilename(), iSQL); }
    // A playlist row of the slot; a negative duration stores NULL (the item's counts).
    void Row(TDateTime iSlot, int iPos, int iItem, double iDuration, int iCategory = 0, int iStation = 1) {
        const TDateTimeParts p = DecodeDateTime(iSlot);
        Run(fmt::format("INSERT INTO playlist (station, category, slot, pos, item, duration) VALUES ({}, {}, "
                        "'{:04}-{:02}-{:02} {:02}:00:00.000', {}, {}, {})",
                        iStation, iCategory, p.Year, p.Month, p.Day, p.Hour, iPos, iItem,
                        iDuration < 0 ? "NULL" : fmt::format("{}", iDuration)));
    }
    int Rows() { return std::stoi(QuerySQLite(fDatabase->GetFilename(), "SELECT COUNT(*) FROM playlist")); }
};

TEST_F(PlaylistWeekGridTest, CountsAndDurationsOfTheWeekThatHoldsTheSlot) {
    // Week 50 of 2026: Monday 7 December to Sunday 13 December.
    Row(At(2026, 12, 7, 0), 0, 1, 100);
    Row(At(2026, 12, 7, 0), 1, 2, -1); // no own duration: the item's
    Row(At(2026, 12, 13, 23), 0, 1, 600);
    Row(At(2026, 12, 14, 0), 0, 1, 600);    // next week
    Row(At(2026, 12, 8, 5), 0, 1, 600, 1);  // another category
    Row(At(2026, 12, 8, 6), 0, 1, 600, 0, 2); // another station

    TPlaylistWeekGrid grid(*fDatabase);
    grid.Open(At(2026, 12, 10, 14) + 0.01, 0);
    EXPECT_EQ(grid.WeekStart(), At(2026, 12, 7));
    EXPECT_EQ(grid.SelectedSlot(), At(2026, 12, 10, 14));
    EXPECT_EQ(grid.WeekCaption(), "Week 50/2026");
    EXPECT_EQ(grid.Cell(1, 0).Count, 2);
    EXPECT_NEAR(grid.Cell(1, 0).Duration, 500.4, 0.01);
    EXPECT_EQ(FormatPlaylistDuration(grid.Cell(1, 0).Duration), "0:08:20");
    EXPECT_EQ(grid.Cell(7, 23).Count, 1);
    EXPECT_EQ(grid.Cell(2, 5).Count, 0);
    EXPECT_EQ(grid.Cell(2, 6).Count, 0);
    // The master category's target is an hour.
    EXPECT_EQ(grid.TargetDuration(), 3600u);
    EXPECT_TRUE(grid.IsShort(7, 23));

    grid.SetCategory(1);
    EXPECT_EQ(grid.Cell(2, 5).Count, 1);
    EXPECT_EQ(grid.Cell(1, 0).Count, 0);
    // Exactly the target is not short; a second less is.
    EXPECT_EQ(grid.TargetDuration(), 600u);
    EXPECT_FALSE(grid.IsShort(2, 5));
    Run("UPDATE playlist SET duration=599 WHERE category=1");
    grid.LoadWeek(grid.WeekStart());
    EXPECT_TRUE(grid.IsShort(2, 5));

    // A category beyond the list is clamped to its last entry.
    grid.SetCategory(9);
    EXPECT_EQ(grid.Category(), 1);
}

TEST_F(PlaylistWeekGridTest, ADurationThatIsNoNumberCountsAsNothing) {
    Row(At(2026, 12, 9, 8), 0, 1, 100);
    Row(At(2026, 12, 9, 8), 1, 2, 50);
    Run("UPDATE playlist SET duration='long' WHERE pos=1");
    Row(At(2026, 12, 9, 9), 0, 1, 0);
    Run("UPDATE playlist SET duration='' WHERE pos=0 AND slot LIKE '% 09:%'");
    TPlaylistWeekGrid grid(*fDatabase);
    grid.Open(At(2026, 12, 9, 8), 0);
    EXPECT_EQ(grid.Cell(3, 8).Count, 2);
    EXPECT_EQ(FormatPlaylistDuration(grid.Cell(3, 8).Duration), "0:01:40");
    EXPECT_EQ(grid.Cell(3, 9).Count, 1);
    EXPECT_EQ(FormatPlaylistDuration(grid.Cell(3, 9).Duration), "0:00:00");
    EXPECT_TRUE(grid.IsShort(3, 9));
}

TEST_F(PlaylistWeekGridTest, DurationsDropTheLeadingZeroOfTheHours) {
    EXPECT_EQ(FormatPlaylistDuration(3510), "0:58:30");
    EXPECT_EQ(FormatPlaylistDuration(3605), "1:00:05");
    EXPECT_EQ(FormatPlaylistDuration(0), "0:00:00");
}

TEST_F(PlaylistWeekGridTest, WeeksAcrossTheYearAreCaptionedWithTheirISOYear) {
    TPlaylistWeekGrid grid(*fDatabase);
    grid.Open(At(2027, 1, 1, 10), 0); // a Friday of week 53 of 2026
    EXPECT_EQ(grid.WeekStart(), At(2026, 12, 28));
    EXPECT_EQ(grid.WeekCaption(), "Week 53/2026");
    grid.MoveWeek(1);
    EXPECT_EQ(grid.WeekCaption(), "Week 1/2027");
    grid.Open(At(2024, 12, 31), 0); // a Tuesday of week 1 of 2025
    EXPECT_EQ(grid.WeekCaption(), "Week 1/2025");
}

TEST_F(PlaylistWeekGridTest, DeletesTheSlotTheDayOrTheShownWeek) {
    for (int day : {7, 8, 13})
        for (int hour : {9, 10}) Row(At(2026, 12, day, hour), 0, 1, 100);
    Row(At(2026, 12, 14, 9), 0, 1, 100);       // next week
    Row(At(2026, 12, 8, 9), 0, 1, 100, 1);     // another category
    Row(At(2026, 12, 8, 9), 0, 1, 100, 0, 2);  // another station
    TPlaylistWeekGrid grid(*fDatabase);
    grid.Open(At(2026, 12, 8, 9), 0);
    EXPECT_EQ(grid.DeleteSlotQuestion(),
              "Delete playlist for " + FormatDateTime("dddd ddddd", At(2026, 12, 8)) + " 09:00?");
    grid.DeleteSlot();
    EXPECT_EQ(grid.Cell(2, 9).Count, 0);
    EXPECT_EQ(grid.Cell(2, 10).Count, 1);
    EXPECT_EQ(Rows(), 8);

    grid.SelectCell(1, 23);
    EXPECT_EQ(grid.SelectedSlot(), At(2026, 12, 7, 23));
    grid.DeleteDay();
    EXPECT_EQ(grid.Cell(1, 9).Count, 0);
    EXPECT_EQ(grid.Cell(1, 10).Count, 0);
    EXPECT_EQ(Rows(), 6);

    // Navigating keeps the selected slot; the week delete takes the shown week.
    grid.MoveWeek(1);
    EXPECT_EQ(grid.SelectedSlot(), At(2026, 12, 7, 23));
    grid.MoveWeek(-1);
    grid.DeleteWeek();
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(QuerySQLite(fDatabase->GetFilename(),
                          "SELECT group_concat(station || '/' || category || '/' || substr(slot, 1, 13), ' ') FROM "
                          "(SELECT * FROM playlist ORDER BY station, category, slot)"),
              "1/0/2026-12-14 09 1/1/2026-12-08 09 2/0/2026-12-08 09");
}

TEST_F(PlaylistWeekGridTest, TheRangeDeleteIsCommittedAndAFailureRollsBack) {
    Row(At(2026, 12, 8, 9), 0, 1, 100);
    Row(At(2026, 12, 8, 9), 1, 1, 100);
    TPlaylistWeekGrid grid(*fDatabase);
    grid.Open(At(2026, 12, 8, 9), 0);
    // A second connection sees the delete: it was committed.
    grid.DeleteSlot();
    EXPECT_EQ(Rows(), 0);

    Row(At(2026, 12, 8, 10), 0, 1, 100);
    Row(At(2026, 12, 8, 10), 1, 2, 100);
    Run("CREATE TRIGGER refuse BEFORE DELETE ON playlist WHEN OLD.item = 2 "
        "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    grid.LoadWeek(grid.WeekStart());
    grid.SelectCell(2, 10);
    EXPECT_THROW(grid.DeleteSlot(), std::exception);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(grid.Cell(2, 10).Count, 2);
    // The connection is usable afterwards.
    Run("DROP TRIGGER refuse");
    grid.DeleteSlot();
    EXPECT_EQ(Rows(), 0);
}

} // namespace

namespace {

// On a server the delete runs in a transaction of its own, committed: another
// connection sees it at once, and a refused delete leaves every row.
TEST_F(PlaylistWeekGridTest, OnPostgreSQLTheRangeDeleteIsCommittedOrRolledBack) {
    IKorvandiDB& database = ConnectedOn("postgresql");
    TRef<ISQLStatement> sql = fSQL->CreateStatement();
    sql->Execute("INSERT INTO items (idx, duration) VALUES (1, 200), (2, 300)");
    sql->Execute("INSERT INTO playlist (station, category, slot, pos, item) VALUES "
                 "(1, 0, '2026-12-08 09:00:00', 0, 1), (1, 0, '2026-12-08 09:00:00', 1, 2), "
                 "(1, 0, '2026-12-08 10:00:00', 0, 2)");
    const auto rows = [&] {
        TRef<ISQLResultSet> result = fSQL->CreateStatement()->ExecuteQuery("SELECT COUNT(*) FROM playlist");
        result->Next();
        return result->GetInt(1);
    };
    TPlaylistWeekGrid grid(database);
    grid.Open(At(2026, 12, 8, 9), 0);
    EXPECT_EQ(grid.Cell(2, 9).Count, 2);
    EXPECT_DOUBLE_EQ(grid.Cell(2, 9).Duration, 500);
    grid.DeleteSlot();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(grid.Cell(2, 9).Count, 0);

    sql->Execute("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'kept'; END $$ "
                 "LANGUAGE plpgsql");
    sql->Execute("CREATE TRIGGER refuse BEFORE DELETE ON playlist FOR EACH ROW EXECUTE FUNCTION refuse()");
    EXPECT_THROW(grid.DeleteWeek(), std::exception);
    EXPECT_EQ(rows(), 1);
    sql->Execute("DROP TRIGGER refuse ON playlist");
    grid.DeleteWeek();
    EXPECT_EQ(rows(), 0);
}

} // namespace
