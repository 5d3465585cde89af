// The "Generate playlists" action on the virtual clock against a real SQLite
// music database: which hours it fills, across midnight, skipping or
// overwriting stored hours, the time offsets and the category's range.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/base/xml_document.h"
#include "core/instance/database_list.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "database/db_actions.h"
#include "music_db_fixture.h"
#include "playlist/items/command_playlist_item.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// A TDateTime counts days and its fraction is the time of day: kDay + 11 / 24.0 is 11:00, and kDay
// + (10 * 60 + 20) / 1440.0 is 10:20.
constexpr TDateTime kDay = 46368; // Saturday, 2026-12-12

class GenerateActionTest : public MusicDBFixture {
protected:
    GenerateActionTest() {
        Connected();
        // Together with category 0 this makes 2 the highest category, the one an index that is too
        // large falls back to.
        Run("INSERT INTO playlist_categories (idx, name, target_duration) VALUES (1, 'Ads', 600), (2, "
            "'Extra', 900)");
        // The Saturday song is saved first and the Sunday song second, which gives the latter the
        // id 2. The test of stored hours names it by that number, so the order of these two lines
        // matters.
        const int saturday = Template("Sat", Item("SatSong"));
        const int sunday = Template("Sun", Item("SunSong"));
        // Builds one insert of 96 rows: two categories by 24 hours by two weekdays, where 6 is
        // Saturday and 7 is Sunday. Category 1 is left out on purpose of the tests that need hours
        // without a template.
        std::string rows;
        for (int category : {0, 2})
            for (int hour = 0; hour < 24; ++hour)
                for (auto [weekday, id] : {std::pair{6, saturday}, std::pair{7, sunday}})
                    rows += (rows.empty() ? "" : ",") +
                            fmt::format("(1, {}, {}, {}, {})", category, weekday, hour, id);
        Run("INSERT INTO template_assignment (station, category, weekday, hour, template) VALUES " + rows);
        // The action names its database by unique id only, so the connection has to be in the
        // instance's list to be found.
        fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(fDatabase.Get())));
        // A member takes the inactive list's state: connect it again.
        fDatabase->SetActiveSync();
    }
    // Empties the list while the base fixture is still whole, so that the list lets go of the
    // connection before the rest is torn down.
    ~GenerateActionTest() override { fInstance->GetDatabases()->Clear(); }

    void Run(const std::string& iSQL) { RunSQLite(fDatabase->GetFilename(), iSQL); }
    // Saves an item without an audio file and returns its id, which can be read only after saving,
    // as the database assigns it.
    std::string Item(const std::string& iTitle) {
        TRef<IPlaylistItem> item = CreateObject<TDummyPlaylistItem>(fInstance);
        item->SetTitle(iTitle);
        item->SetDuration(180);
        fDatabase->SavePlaylistItemEx(item, {soAddItem}, 0);
        return item->GetDatabaseID();
    }
    // The template has a single slot that names one item by id, so a generated hour holds exactly
    // one known title and shows which template was used.
    int Template(const std::string& iName, const std::string& iItem) {
        TRef<IDBTemplate> hour = fDatabase->CreateTemplate();
        hour->LoadFromXML(LoadXMLFromString(R"(<DBTemplate><DBTemplateItem Class="Specific" Item=")" + iItem +
                                            R"("/></DBTemplate>)")
                              ->GetDocumentElement());
        hour->SetName(iName);
        return fDatabase->SaveTemplate(0, hour);
    }
    // The action as the program makes it: by its class id from the factory, read from its document.
    TRef<IAction> Action(const std::string& iContent) {
        for (const TRef<IFactoryClass>& actionClass : fInstance->GetFactory()->GetClasses(IAction::IID))
            if (actionClass->GetClassID() == "DatabaseGeneratePlaylists") {
                TRef<IAction> action = Supports<IAction>(actionClass->CreateInstance(fInstance));
                action->LoadFromXML(
                    LoadXMLFromString(R"(<Action Class="DatabaseGeneratePlaylists"><DatabaseID>)" +
                                      fDatabase->GetUniqueID() + "</DatabaseID>" + iContent + "</Action>")
                        ->GetDocumentElement());
                return action;
            }
        ADD_FAILURE() << "the action is not registered";
        return nullptr;
    }
    // The clock must be set before the action executes, because the hours are counted from the
    // current time. The offset is the caller's, in seconds, and adds to the one in the action's
    // document.
    void ExecuteAt(TDateTime iNow, const std::string& iContent, int iTimeOffset = 0) {
        fClock.SetNow(iNow);
        Action(iContent)->Execute(-1, iTimeOffset);
        RunUntilIdle();
    }
    // "MM-DD hh:nn title" of every stored row of the category, in slot order.
    std::string Stored(int iCategory = 0) {
        // Eleven characters from the sixth on turn "2026-12-12 11:00:00" into "12-12 11:00".
        // Without any row the aggregate is NULL, which QuerySQLite shows as "<null>".
        return QuerySQLite(
            fDatabase->GetFilename(),
            "SELECT group_concat(h, ',') FROM (SELECT substr(p.slot, 6, 11) || ' ' || i.title AS h "
            "FROM playlist p JOIN items i ON i.idx=p.item WHERE p.category=" +
                std::to_string(iCategory) + " ORDER BY p.slot, p.pos)");
    }
    // Returns the database lines since the start of the test, not since the last call, so a second
    // run in the same test adds to them.
    std::vector<std::string> LogLines() {
        std::vector<std::string> result;
        for (const std::string& line : fLog.Items())
            if (line.starts_with("Database: ")) result.push_back(line);
        return result;
    }
    // Uses the program's own formatter, so the expected lines follow the date format in effect.
    static std::string SlotText(TDateTime iSlot) { return FormatDateTime("ddddd t", iSlot); }
};

TEST_F(GenerateActionTest, TheComingHoursAreGeneratedFromTheirAssignedTemplates) {
    // At 10:20 the running hour is left out, so three hours are 11:00, 12:00 and 13:00.
    ExecuteAt(kDay + (10 * 60 + 20) / 1440.0, "<Hours>3</Hours>");
    EXPECT_EQ(Stored(), "12-12 11:00 SatSong,12-12 12:00 SatSong,12-12 13:00 SatSong");
    EXPECT_EQ(
        LogLines(),
        (std::vector<std::string>{
            "Database: Initializing Mini Scheduler",
            "Database: Generating playlist for " + SlotText(kDay + 11 / 24.0) + " with template \"Sat\"",
            "Database: Generating playlist for " + SlotText(kDay + 12 / 24.0) + " with template \"Sat\"",
            "Database: Generating playlist for " + SlotText(kDay + 13 / 24.0) + " with template \"Sat\"",
        }));
}

TEST_F(GenerateActionTest, TheFirstHourFollowsTheOffsetsAndTheCurrentHourOption) {
    struct TCase {
        const char* Content;
        int CallerOffset;
        const char* Stored;
    };
    // Both offsets move the time before the hour is chosen. From 10:20, 3600 seconds give 11:20
    // and with the current hour 11:00; 7200 give 12:20 and the next hour 13:00; -3600 and 1800
    // together give 9:50 and the next hour 10:00. Without an Hours element one hour is made.
    const TCase cases[] = {
        {"<IncludeCurrent/>", 0, "12-12 10:00 SatSong"},
        {"<TimeOffset>3600</TimeOffset><IncludeCurrent/>", 0, "12-12 11:00 SatSong"},
        {"", 7200, "12-12 13:00 SatSong"},
        {"<TimeOffset>-3600</TimeOffset>", 1800, "12-12 10:00 SatSong"},
    };
    for (const TCase& c : cases) {
        // The first and the last case both fill 10:00, so without this the last one would find its
        // hour stored and skip it.
        Run("DELETE FROM playlist");
        ExecuteAt(kDay + (10 * 60 + 20) / 1440.0, c.Content, c.CallerOffset);
        EXPECT_EQ(Stored(), c.Stored) << c.Content << " " << c.CallerOffset;
    }
}

TEST_F(GenerateActionTest, ARunAcrossMidnightGoesOnWithTheNextDaysAssignments) {
    // The run starts on Saturday at 23:00, and from 00:00 on the weekday of the slot itself picks
    // the Sunday template.
    ExecuteAt(kDay + (22 * 60 + 20) / 1440.0, "<Hours>3</Hours>");
    EXPECT_EQ(Stored(), "12-12 23:00 SatSong,12-13 00:00 SunSong,12-13 01:00 SunSong");
}

TEST_F(GenerateActionTest, StoredHoursAreSkippedUnlessOverwritten) {
    // The stored hour gets the Sunday song, which Saturday's template cannot produce, so a skipped
    // hour is told from a generated one by its title.
    TRef<IPlaylist> kept = fInstance->GetFactory()->CreatePlaylist();
    kept->Add(fDatabase->CreatePlaylistItem("2"));
    fDatabase->SavePlaylist(kDay + 12 / 24.0, 0, kept);
    ExecuteAt(kDay + (10 * 60 + 20) / 1440.0, "<Hours>3</Hours>");
    EXPECT_EQ(Stored(), "12-12 11:00 SatSong,12-12 12:00 SunSong,12-12 13:00 SatSong");
    EXPECT_EQ(LogLines()[2],
              "Database: Playlist for " + SlotText(kDay + 12 / 24.0) + " already exists, skipping");

    // All three hours are stored by now. One title per hour afterwards shows that overwriting
    // replaces the old rows and does not append to them.
    ExecuteAt(kDay + (10 * 60 + 20) / 1440.0, "<Hours>3</Hours><Overwrite/>");
    EXPECT_EQ(Stored(), "12-12 11:00 SatSong,12-12 12:00 SatSong,12-12 13:00 SatSong");
}

TEST_F(GenerateActionTest, TheCategoryIsHeldInsideTheDatabasesCategories) {
    ExecuteAt(kDay + (10 * 60 + 20) / 1440.0, "<Category>7</Category>");
    // 7 is brought down to 2, the highest category, and not reset to 0, which stays empty.
    EXPECT_EQ(Stored(2), "12-12 11:00 SatSong");
    EXPECT_EQ(Stored(0), "<null>");
}

TEST_F(GenerateActionTest, NoHoursDoNothingAndHoursWithoutATemplateArePassedOver) {
    // Zero hours end the action before its first log line, while hours without a template come
    // after it, as the next run shows.
    ExecuteAt(kDay + (10 * 60 + 20) / 1440.0, "<Hours>0</Hours>");
    EXPECT_TRUE(LogLines().empty());
    // Category 1 has no assignments.
    ExecuteAt(kDay + (10 * 60 + 20) / 1440.0, "<Category>1</Category><Hours>2</Hours>");
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Database: Initializing Mini Scheduler"});
    EXPECT_EQ(Stored(1), "<null>");
}

TEST_F(GenerateActionTest, ItsDocumentKeepsHoursAndTheFlagsAsElements) {
    // A text that is no number gives one hour. The flags count by the presence of their element,
    // whether written as an empty pair or self-closed.
    TRef<IAction> action = Action("<Hours>x</Hours><IncludeCurrent></IncludeCurrent><Overwrite/>");
    auto generate = Supports<IDBGeneratePlaylistsAction>(action);
    ASSERT_NE(generate, nullptr);
    EXPECT_EQ(generate->GetHours(), 1);
    EXPECT_TRUE(generate->GetIncludeCurrent());
    EXPECT_TRUE(generate->GetOverwrite());
    generate->SetHours(5);
    generate->SetIncludeCurrent(false);
    const std::string xml = action->GetXMLUTF8(ofNone);
    // A flag that is off leaves no element at all, and the search text also fixes the order of
    // Hours and Overwrite.
    EXPECT_NE(xml.find("<Hours>5</Hours><Overwrite/>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("IncludeCurrent"), std::string::npos) << xml;
    auto copy = Supports<IDBGeneratePlaylistsAction>(action->Clone());
    EXPECT_EQ(copy->GetHours(), 5);
    EXPECT_TRUE(copy->GetOverwrite());
}

} // namespace
