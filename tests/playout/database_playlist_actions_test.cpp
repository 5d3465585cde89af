/*
 * Runs the five database playlist actions from XML documents against a real database and checks
 * what reaches the on-air playlist. A test stores hours with StoreHour, sets the clock where the
 * hour matters, builds a document with Action() and hands it to Run; results are then read from
 * Control(), Failures() and Warnings(). The hour to load follows from the clock, the time offsets
 * and the NextPlaylist option, cut down to a full hour by the rule that HourSlotOf is tested for.
 * AddMusicDatabase has to come before StoreHour, which writes through fMusic, and before Action()
 * when the document is to name the real database.
 */
#include <gtest/gtest.h>

#include "built_in_action_fixture.h"
#include "core/config/configuration.h"
#include "core/instance/database_list.h"
#include "playout/database_playlist_actions.h"
#include "support/music_database.h"

namespace korvandi::test {
namespace {

using Texts = std::vector<std::string>;

// A whole number is midnight and the fraction is the time of day, so kDay + 14.0 / 24 is 14:00.
constexpr TDateTime kDay = 46368; // 2026-12-12

class DatabasePlaylistActionsTest : public BuiltInActionFixture {
protected:
    DatabasePlaylistActionsTest() { AttachNotingEngine(2); }
    ~DatabasePlaylistActionsTest() override {
        // Not every test adds a database, hence the check. The instance's list is emptied before
        // the fixture's own reference goes, and the work still queued runs after both.
        if (fMusic) fInstance->GetDatabases()->Clear();
        fMusic.Reset();
        RunUntilIdle();
    }
    // The music database on a real SQLite file, in the instance's list.
    TKorvandiDBLite& AddMusicDatabase() {
        fMusic = ConnectMusicDatabase(fInstance, fFiles.File("music.db"));
        // The list takes plain IInterface references; the cast settles that the conversion starts
        // from the IDatabase base.
        fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(fMusic.Get())));
        // A member takes the inactive list's state: connect it again.
        fMusic->SetActiveSync();
        // From here on Action() writes the real ID in place of the initial "music".
        fDatabaseID = fMusic->GetUniqueID();
        return *fMusic;
    }
    void StoreHour(TDateTime iSlot, const Texts& iTitles, int iCategory = 0) {
        // The qualification is needed: inside the class the plain name finds this member, not the
        // free function. Note that category and titles change places.
        test::StoreHour(*fMusic, fInstance, iSlot, iCategory, iTitles);
    }
    // One action of the class with the options given by their document names.
    std::string Action(const std::string& iClass, const Texts& iOptions = {}, const std::string& iMore = {}) {
        // Without options the whole PlaylistOptions element is left out. iMore is put in as raw
        // XML ahead of the DatabaseID, so a caller can add elements such as TimeOffset or
        // Playlist; nothing is escaped.
        std::string options;
        for (const std::string& option : iOptions)
            options += R"(<PlaylistOption Name=")" + option + R"(" Value="on"/>)";
        if (!options.empty()) options = "<PlaylistOptions>" + options + "</PlaylistOptions>";
        return R"(<Action Class=")" + iClass + R"(">)" + iMore + "<DatabaseID>" + fDatabaseID +
               "</DatabaseID>" + options + "</Action>";
    }
    void Fill(const Texts& iTitles) {
        for (const std::string& title : iTitles) {
            TRef<TDummyPlaylistItem> item = CreateObject<TDummyPlaylistItem>(fInstance);
            item->SetTitle(title);
            Control().Add(TRef<IPlaylistItem>(item));
        }
    }
    std::vector<std::string> Warnings() {
        std::vector<std::string> result;
        // Picks the empty-hour warnings out of everything logged, by their opening words and in
        // the order they came.
        for (const std::string& line : fLog.Items())
            if (line.starts_with("The database playlist of")) result.push_back(line);
        return result;
    }

    // Until AddMusicDatabase runs no database has been added under this name, which is how a test
    // gets the "Unknown database" error.
    std::string fDatabaseID = "music";
    TRef<TKorvandiDBLite> fMusic;
};

TEST(HourSlot, TheHourOfTheTimeInWholeMilliseconds) {
    struct TCase {
        TDateTime time;
        TDateTime slot;
    };
    // The second time is less than a microsecond before 15:00 and rounds to 15:00:00.000, so its
    // slot is 15:00. The third is a full millisecond before 14:00, stays 13:59:59.999 and belongs
    // to 13:00.
    const TCase cases[] = {
        {kDay + 14.0 / 24, kDay + 14.0 / 24},
        // A hair below the hour, but the hour in whole milliseconds.
        {46368.62499999999, kDay + 15.0 / 24},
        {kDay + 14.0 / 24 - 0.001 / 86400, kDay + 13.0 / 24},
        {kDay + 0.9999, kDay + 23.0 / 24},
        {kDay, kDay},
    };
    // Compared as text to the second, so that tiny differences in the floating-point fractions do
    // not count.
    for (const TCase& c : cases)
        EXPECT_EQ(DateTimeToISOStr(HourSlotOf(c.time)), DateTimeToISOStr(c.slot)) << c.time;
}

// Which hour is loaded, at the action's clock: each stored hour holds one
// item titled with its slot and category.
TEST_F(DatabasePlaylistActionsTest, HourOfTheAction) {
    AddMusicDatabase();
    // The hours around the day's edges are stored too, so that a slot before or after midnight can
    // be told apart. 13:00 exists only in category 3.
    const struct {
        TDateTime slot;
        int category;
    } hours[] = {{kDay - 1.0 / 24, 0},
                 {kDay + 13.0 / 24, 3},
                 {kDay + 14.0 / 24, 0},
                 {kDay + 15.0 / 24, 0},
                 {kDay + 1, 0}};
    for (const auto& hour : hours)
        StoreHour(hour.slot, {DateTimeToISOStr(hour.slot) + "/" + std::to_string(hour.category)},
                  hour.category);
    // The offset is in seconds; next stands for the NextPlaylist option.
    struct TCase {
        TDateTime now;
        int offset;
        bool next;
        const char* loaded;
    };
    // 13:55:10 plus 300 seconds is 14:00:10, hence 14:00; NextPlaylist gets there from 13:55:10
    // without an offset. On the exact hour NextPlaylist still moves on, from 14:00 to 15:00. 23:30
    // leads to midnight of the next day, and 00:30 less 3600 seconds to 23:00 of the day before.
    const TCase cases[] = {
        {kDay + (13 * 3600 + 55 * 60 + 10) / 86400.0, 300, false, "2026-12-12 14:00:00/0"},
        {kDay + (13 * 3600 + 55 * 60 + 10) / 86400.0, 0, true, "2026-12-12 14:00:00/0"},
        {kDay + (13 * 3600 + 59 * 60 + 59) / 86400.0, 0, true, "2026-12-12 14:00:00/0"},
        {kDay + 14.0 / 24, 0, true, "2026-12-12 15:00:00/0"},
        {kDay + 14.0 / 24, 0, false, "2026-12-12 14:00:00/0"},
        {46368.62499999999, 0, false, "2026-12-12 15:00:00/0"},
        {kDay + 23.5 / 24, 0, true, "2026-12-13 00:00:00/0"},
        {kDay + 0.5 / 24, -3600, false, "2026-12-11 23:00:00/0"},
    };
    // The cases append to one growing list, so the newest hour is at its end. Pending work runs
    // first, and an empty list gives a marker instead of a read at index -1.
    const auto last = [&] {
        RunUntilIdle();
        return Control().GetCount() == 0 ? std::string("<empty>")
                                         : Control().GetItem(Control().GetCount() - 1)->GetTitle();
    };
    for (const TCase& c : cases) {
        fClock.SetNow(c.now);
        const std::string offset =
            c.offset ? "<TimeOffset>" + std::to_string(c.offset) + "</TimeOffset>" : "";
        Run(Action("DatabaseAppendPlaylist", c.next ? Texts{"NextPlaylist"} : Texts{}, offset));
        EXPECT_EQ(last(), c.loaded) << c.now << " " << c.offset;
    }
    // The offset a container hands down counts too, and the category is passed on.
    fClock.SetNow(kDay + 13.0 / 24);
    // 13:00 plus 3600 seconds from the container and 1800 from the action is 14:30, so 14:00 is
    // loaded. With the action's own offset alone it would be 13:30 and the slot 13:00.
    Run(R"(<Action Class="ActionContainer"><TimeOffset>3600</TimeOffset><Actions>)" +
        Action("DatabaseAppendPlaylist", {}, "<TimeOffset>1800</TimeOffset>") + "</Actions></Action>");
    EXPECT_EQ(last(), "2026-12-12 14:00:00/0");
    Run(R"(<Action Class="DatabaseAppendPlaylist"><DatabaseID>)" + fDatabaseID +
        R"(</DatabaseID><Category>3</Category></Action>)");
    EXPECT_EQ(last(), "2026-12-12 13:00:00/3");
    EXPECT_TRUE(Failures().empty());
}

TEST_F(DatabasePlaylistActionsTest, FixedTimeOnTheFirstElement) {
    AddMusicDatabase();
    StoreHour(kDay + 10.0 / 24, {"m1", "m2"});
    // At 9:30 this is the current hour; its title would turn up if NextPlaylist were ignored.
    StoreHour(kDay + 9.0 / 24, {"now"});
    fClock.SetNow(kDay + 9.5 / 24);
    struct TCase {
        Texts options;
        const char* titles;
        TTiming first;
        TTiming second;
    };
    // The fixed time goes to whatever comes first. With FixedTimeDummy that is the added dummy
    // item, and m1 behind it keeps its normal timing.
    const TCase cases[] = {
        {{"NextPlaylist"}, "m1,m2", timNormal, timNormal},
        {{"NextPlaylist", "FixedTime"}, "m1,m2", timHard, timNormal},
        {{"NextPlaylist", "FixedTime", "SoftFixedTime"}, "m1,m2", timSoft, timNormal},
        {{"NextPlaylist", "FixedTime", "FixedTimeDummy"}, "Top of the hour,m1", timHard, timNormal},
        // Without the fixed time the other two do nothing.
        {{"NextPlaylist", "SoftFixedTime", "FixedTimeDummy"}, "m1,m2", timNormal, timNormal},
    };
    for (const TCase& c : cases) {
        Run(Action("DatabaseLoadPlaylist", c.options));
        const std::string titles = Control().Titles();
        // Only the beginning is compared: with the dummy in front the list has a third title, m2.
        EXPECT_TRUE(titles.starts_with(c.titles)) << titles;
        EXPECT_EQ(Control().GetItem(0)->GetTiming(), c.first) << c.titles;
        EXPECT_EQ(Control().GetItem(1)->GetTiming(), c.second) << c.titles;
        if (c.first != timNormal) {
            // Day zero of the date type, so the fixed time carries only the time of day: 10:00,
            // the start of the loaded hour.
            EXPECT_EQ(DateTimeToISOStr(Control().GetItem(0)->GetFixTime()), "1899-12-30 10:00:00");
        }
    }
    // Written after the earlier loads and still effective, so the title is looked up when an
    // action runs.
    fInstance->GetConfig()->WriteString(ccMain, "Options", "FixTimeDummyTitle", "News jingle");
    Run(Action("DatabaseLoadPlaylist", {"NextPlaylist", "FixedTime", "FixedTimeDummy"}));
    EXPECT_EQ(Control().Titles(), "News jingle,m1,m2");
}

// The five ways into the on-air playlist; the insert variants read the
// playing state and the next index under the playlist's lock.
TEST_F(DatabasePlaylistActionsTest, LoadInsertAndAppend) {
    AddMusicDatabase();
    StoreHour(kDay + 9.0 / 24, {"h1", "h2"});
    // Same hour, other category: the actions below name none and must not pick this up.
    StoreHour(kDay + 9.0 / 24, {"other category"}, 3);
    // The dummy items cannot play: automation passes over them and marks
    // them played, and they are to stay in the list.
    KeepHistory();
    Control().SetAutomation(true);
    Fill({"old"});
    Run(Action("DatabaseAppendPlaylist"));
    EXPECT_EQ(Control().Titles(), "old,h1,h2");
    // The insert position: at 1 the new items go between "old" and the first h1. The -1 further
    // down puts them at the very front.
    Control().fNextIndex = 1;
    Run(Action("DatabaseInsertPlaylist"));
    EXPECT_EQ(Control().Titles(), "old,h1,h2,h1,h2");
    Control().fNextIndex = -1;
    Run(Action("DatabaseInsertAndPlayPlaylist"));
    EXPECT_EQ(Control().Titles(), "h1,h2,old,h1,h2,h1,h2");
    EXPECT_TRUE(Control().GetAutomationPlaying());
    Run(Action("DatabaseLoadPlaylist"));
    EXPECT_EQ(Control().Titles(), "h1,h2");
    Control().fPretendPlaying = true;
    Run(Action("DatabaseLoadAndPlayPlaylist"));
    EXPECT_EQ(Control().Titles(), "h1,h2");
    // The calls of all the actions in the order they ran. The last two belong to load and play:
    // with fPretendPlaying set it asks IsPlaying outside the lock and goes on with AutomationNext,
    // where insert and play had used AutomationPlay.
    EXPECT_EQ(Control().Calls(), (Texts{"GetNextIndex locked", "IsPlaying locked", "GetNextIndex locked",
                                        "AutomationPlay locked", "IsPlaying", "AutomationNext"}));
    EXPECT_TRUE(Failures().empty());
}

// An empty hour: loaded as it is with a warning, or an error when asked for;
// the emergency actions can then load a fallback.
TEST_F(DatabasePlaylistActionsTest, EmptyHours) {
    AddMusicDatabase();
    fClock.SetNow(kDay + 14.25 / 24);
    Fill({"old"});
    // No hour is stored for 14:00. Even the dummy item is left out then, so the list stays as it
    // was.
    Run(Action("DatabaseInsertPlaylist", {"FixedTime", "FixedTimeDummy"}));
    EXPECT_EQ(Control().Titles(), "old");
    // Loading replaces the list even when there is nothing to load, so "old" goes. Each of the two
    // actions leaves one warning.
    Run(Action("DatabaseLoadPlaylist"));
    EXPECT_EQ(Control().Titles(), "");
    EXPECT_EQ(Warnings(), (Texts{"The database playlist of 2026-12-12 14:00:00 is empty.",
                                 "The database playlist of 2026-12-12 14:00:00 is empty."}));
    Fill({"old"});
    // Both actions are in one document, since the emergency container responds to the failure of
    // the action before it.
    Run(Action("DatabaseLoadPlaylist", {"ErrorIfEmpty"}) +
        R"(<Action Class="EmergencyActionContainer"><Actions><Action Class="InsertStream"><URL>http://fallback</URL></Action></Actions></Action>)");
    // "old" and the fallback stream: the failed load must give up before it clears the list.
    EXPECT_EQ(Control().GetCount(), 2);
    EXPECT_EQ(
        Failures(),
        Texts{"Error executing action Load database playlist: The retrieved database playlist is empty."});
}

TEST_F(DatabasePlaylistActionsTest, MissingOrFailingDatabases) {
    // Has to run before AddMusicDatabase, while the instance has no database at all.
    Run(Action("DatabaseLoadPlaylist"));
    AddMusicDatabase().SetActive(false);
    Run(Action("DatabaseAppendPlaylist"));
    // Load and play resolves the playlist first, the others after the database.
    Run(Action("DatabaseLoadAndPlayPlaylist", {}, "<Playlist>5</Playlist>"));
    // The same invalid playlist as above, but here the missing connection is noticed first and
    // decides the message.
    Run(Action("DatabaseInsertPlaylist", {}, "<Playlist>5</Playlist>"));
    EXPECT_EQ(Failures(), (Texts{"Error executing action Load database playlist: Unknown database: music",
                                 "Error executing action Append database playlist: Not connected.",
                                 "Error executing action Load and play database playlist: Invalid playlist 5",
                                 "Error executing action Insert database playlist: Not connected."}));
}

TEST_F(DatabasePlaylistActionsTest, DocumentFormat) {
    struct TCase {
        std::string in;
        std::string out;
    };
    // What is read and what is written back. Category 0 is dropped, while an empty DatabaseID is
    // still written. An option counts with the value "on" and in a PlaylistOption element, so
    // "yes" and Other have no effect, and the options come out in a fixed order. In the second
    // case "x" and "$A" leave the category at the 2 read before them.
    const TCase cases[] = {
        {R"(<DatabaseLoadPlaylist><Category>0</Category><PlaylistOptions>
              <PlaylistOption Name="FixedTime" Value="on"/><PlaylistOption Name="ErrorIfEmpty" Value="yes"/>
              <PlaylistOption Name="NextPlaylist" Value="on"/><Other Name="SoftFixedTime" Value="on"/>
            </PlaylistOptions></DatabaseLoadPlaylist>)",
         R"(<Action Class="DatabaseLoadPlaylist"><DatabaseID/><PlaylistOptions>)"
         R"(<PlaylistOption Name="NextPlaylist" Value="on"/><PlaylistOption Name="FixedTime" Value="on"/>)"
         R"(</PlaylistOptions></Action>)"},
        {R"(<DatabaseAppendPlaylist><Category>2</Category><Category>x</Category><Category>$A</Category><DatabaseID>db</DatabaseID></DatabaseAppendPlaylist>)",
         R"(<Action Class="DatabaseAppendPlaylist"><DatabaseID>db</DatabaseID><Category>2</Category></Action>)"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReadList("<ActionList>" + c.in + "</ActionList>")->GetXMLUTF8(ofNone, false),
                  R"(<?xml version="1.0" encoding="utf-8"?><ActionList>)" + c.out + "</ActionList>")
            << c.in;
    // SoftFixedTime is set without FixedTime on purpose: it has no effect when loading, but the
    // clone must still carry it.
    auto action = Supports<IDatabasePlaylistAction>(NewAction("DatabaseInsertAndPlayPlaylist"));
    action->SetPlaylistOptions({paoSoftFixedTime});
    action->SetCategory(4);
    action->SetDatabaseID("x");
    auto copy = Supports<IDatabasePlaylistAction>(action->CloneAsAction());
    EXPECT_EQ(copy->GetPlaylistOptions(), TPlaylistActionOptions{paoSoftFixedTime});
    EXPECT_EQ(copy->GetCategory(), 4);
    EXPECT_EQ(copy->GetDatabaseID(), "x");
    EXPECT_EQ(copy->GetCaption(), "Insert and play database playlist");
}

} // namespace
} // namespace korvandi::test
