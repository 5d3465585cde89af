// The mini scheduler on a real SQLite music database: the hours it fills
// from the assigned templates and the ones it skips, how a run ends
// (finished, cancelled, stopped by the generator), its worker's events on the
// main thread, and the hours kept per connection.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/xml_document.h"
#include "core/base/main_thread.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "database/music_db_fixture.h"
#include "dbadmin/configured_music_db.h"
#include "dbadmin/mini_scheduler.h"
#include "playlist/items/command_playlist_item.h"
#include "support/idle.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// The whole part is the day and the fraction the time, so hour n of this day is kMonday + n /
// 24.0.
constexpr TDateTime kMonday = 46370; // 2026-12-14

// Prepares a database with two categories to schedule, a folder with six items, an empty folder
// and one template for each folder. A test assigns templates with Assign, stores earlier playlists
// with Store, builds a job from the assignments with Job and runs it with a Recorder. What was
// saved is then read back through Stored.
class MiniSchedulerTest : public ConfiguredMusicDBFixture {
protected:
    MiniSchedulerTest() {
        // Has to come first: the SQL, the items and the templates below all go through the
        // connected database.
        ConnectConfigured();
        Run("INSERT INTO playlist_categories (idx, name, target_duration) VALUES (1, 'Ads', 600)");
        // Folder 2 never gets an item, which is what makes the template fBroken fail.
        Run("INSERT INTO folders (idx, name) VALUES (1, 'Rotation'), (2, 'Empty')");
        // Title and artist differ for each item, so the six are distinct choices for the
        // generator.
        for (const char* title : {"A", "B", "C", "D", "E", "F"}) {
            TRef<IPlaylistItem> item = CreateObject<TDummyPlaylistItem>(fInstance);
            item->SetTitle(title);
            item->GetArtists()->Add(std::string("Artist ") + title);
            item->SetDuration(180);
            fDatabase->SavePlaylistItemEx(item, {soAddItem}, 1);
        }
        // Two slots, so an hour generated from this template is recognised by its two items.
        fHour = Template(R"(<DBTemplateItem Folder="1"/><DBTemplateItem Folder="1"/>)", "Hour");
        fBroken = Template(R"(<DBTemplateItem Folder="2"/>)", "Broken");
    }
    void Run(const std::string& iSQL) { RunSQLite(fDatabase->GetFilename(), iSQL); }
    // Returns the ID under which the template was saved, the number Assign writes into an
    // assignment row.
    int Template(const std::string& iSlots, const std::string& iName) {
        TRef<IDBTemplate> hour = fDatabase->CreateTemplate();
        hour->LoadFromXML(LoadXMLFromString("<DBTemplate>" + iSlots + "</DBTemplate>")->GetDocumentElement());
        hour->SetName(iName);
        return fDatabase->SaveTemplate(0, hour);
    }
    // Weekdays count from 1 for Monday to 7 for Sunday. The row is written with SQL and takes
    // effect when Job reads the assignments, so Assign has to be called before Job.
    void Assign(int iCategory, int iWeekday, int iHour, int iTemplate) {
        Run("INSERT INTO template_assignment (station, category, weekday, hour, template) VALUES (1, " +
            std::to_string(iCategory) + ", " + std::to_string(iWeekday) + ", " + std::to_string(iHour) + ", " +
            std::to_string(iTemplate) + ")");
    }
    // Stores a playlist with one known title for an hour. If a run touches that hour, the title is
    // gone and the test notices.
    void Store(TDateTime iSlot, int iCategory, const std::string& iTitle) {
        TRef<IPlaylist> list = fInstance->GetFactory()->CreatePlaylist();
        TRef<TDummyPlaylistItem> item = CreateObject<TDummyPlaylistItem>(fInstance);
        item->SetTitle(iTitle);
        list->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(item.Get())));
        fDatabase->SavePlaylist(iSlot, iCategory, list);
    }
    // The titles stored for the hour of the day, joined with blanks.
    std::string Stored(TDateTime iDay, int iHour, int iCategory) {
        // Dividing by 24.0 matters: with whole numbers 6 / 24 would be 0 and each hour would read
        // midnight. An hour with nothing stored yields an empty text.
        const TRef<IPlaylist> list = fDatabase->GetPlaylistEx(iDay + iHour / 24.0, 1, iCategory);
        std::string titles;
        for (int i = 0; i < list->GetCount(); ++i)
            titles += (i ? " " : "") + list->GetItem(i)->GetTitle();
        return titles;
    }
    // Builds the job the way its parts depend on each other: the assignments are read from the
    // database at this moment, then the week of the chosen category and the templates are taken
    // from them.
    TMiniSchedulerJob Job(int iCategory, TDateTime iFirst, TDateTime iLast, std::initializer_list<int> iHours) {
        TTemplateAssignmentGrid grid;
        grid.Load(*fDatabase);
        TMiniSchedulerJob job;
        job.FirstDay = iFirst;
        job.LastDay = iLast;
        for (int hour : iHours) job.Hours.set(static_cast<size_t>(hour));
        job.Category = iCategory;
        // The 600 seconds repeat the target duration given to category 1 in the constructor; other
        // categories get the full hour.
        job.TargetDuration = iCategory == 1 ? 600 : 3600;
        job.Week = grid.Week(iCategory);
        job.Templates = grid.Templates();
        // A fixed seed makes the generator choose the same items in each run, so a failure can be
        // repeated.
        job.SeedSource = [] { return uint64_t{7}; };
        return job;
    }
    // Collects the events of a run. Done is a counter and not a flag, so a run that reported its
    // end twice would be noticed.
    struct TRecord {
        std::vector<std::string> Lines; // "!" before an error, "~" before a line that does not scroll
        int Steps = 0;
        int Previews = 0;
        int Done = 0;
        // Finished is also the starting value, so End says something only once Done is no longer
        // 0.
        TMiniSchedulerEnd End = TMiniSchedulerEnd::Finished;
    };
    // The returned function keeps a reference to oRecord, which must outlive the run and, with a
    // worker, the delivery of its last event.
    TMiniScheduler::TSink Recorder(TRecord& oRecord) {
        return [&oRecord](const TMiniSchedulerEvent& iEvent) {
            switch (iEvent.Kind) {
            // The expected lists contain no "~", so they also check that each of these lines asks
            // the window to scroll.
            case TMiniSchedulerEvent::Line: oRecord.Lines.push_back((iEvent.Scroll ? "" : "~") + iEvent.Text); break;
            case TMiniSchedulerEvent::Error: oRecord.Lines.push_back("!" + iEvent.Text); break;
            case TMiniSchedulerEvent::Preview: ++oRecord.Previews; break;
            case TMiniSchedulerEvent::Step: ++oRecord.Steps; break;
            case TMiniSchedulerEvent::Done:
                ++oRecord.Done;
                oRecord.End = iEvent.End;
                break;
            }
        };
    }
    static std::string SlotText(TDateTime iSlot) { return FormatDateTime("ddddd t", iSlot); }

    int fHour = 0;
    int fBroken = 0;
};

TEST_F(MiniSchedulerTest, FillsTheCheckedHoursFromTheirTemplatesAndLeavesUnassignedHoursAsStored) {
    // Monday 6, 7 and 9 have the template; 8 has none and keeps its playlist.
    for (int hour : {6, 7, 9}) Assign(1, 1, hour, fHour);
    Assign(1, 1, 10, fHour); // not checked
    Store(kMonday + 8 / 24.0, 1, "Kept");
    // Hour 10 has a template and a playlist. Only its absence from the job protects the playlist.
    Store(kMonday + 10 / 24.0, 1, "Unchecked");
    TMiniScheduler scheduler(fInstance, fDatabase);
    TRecord record;
    // Run works on the calling thread and returns how it ended, so the record is complete on the
    // next line.
    EXPECT_EQ(scheduler.Run(Job(1, kMonday, kMonday, {6, 7, 8, 9}), Recorder(record)), TMiniSchedulerEnd::Finished);
    EXPECT_EQ(record.Lines, (std::vector<std::string>{
                                "Processing " + SlotText(kMonday + 6 / 24.0) + " with template \"Hour\"",
                                "Processing " + SlotText(kMonday + 7 / 24.0) + " with template \"Hour\"",
                                "Skipping " + SlotText(kMonday + 8 / 24.0) + ": no template",
                                "Processing " + SlotText(kMonday + 9 / 24.0) + " with template \"Hour\"",
                                "Finished."}));
    // One step per hour of the day, checked or not.
    EXPECT_EQ(record.Steps, 24);
    // Both days are included: one day gives 24 steps, and the two-day run in the next test 48.
    EXPECT_EQ(MiniSchedulerSteps(kMonday, kMonday), 24);
    // Previews come from the three generated hours; the skipped one has none.
    EXPECT_EQ(record.Previews, 3);
    EXPECT_EQ(record.Done, 1);
    for (int hour : {6, 7, 9})
        EXPECT_EQ(fDatabase->GetPlaylistEx(kMonday + hour / 24.0, 1, 1)->GetCount(), 2) << hour;
    EXPECT_EQ(Stored(kMonday, 8, 1), "Kept");
    EXPECT_EQ(Stored(kMonday, 10, 1), "Unchecked");
    // The master category was not touched.
    EXPECT_EQ(Stored(kMonday, 6, 0), "");
}

TEST_F(MiniSchedulerTest, ACategoryWithoutAssignmentsOnlySkips) {
    // The assignment belongs to category 1 while the job runs category 0, so hour 6 still counts
    // as unassigned.
    Assign(1, 1, 6, fHour); // of another category
    TMiniScheduler scheduler(fInstance, fDatabase);
    TRecord record;
    // Two days with two checked hours each give four skipped slots.
    scheduler.Run(Job(0, kMonday, kMonday + 1, {6, 23}), Recorder(record));
    EXPECT_EQ(record.Lines, (std::vector<std::string>{"Skipping " + SlotText(kMonday + 6 / 24.0) + ": no template",
                                                      "Skipping " + SlotText(kMonday + 23 / 24.0) + ": no template",
                                                      "Skipping " + SlotText(kMonday + 1 + 6 / 24.0) + ": no template",
                                                      "Skipping " + SlotText(kMonday + 1 + 23 / 24.0) + ": no template",
                                                      "Finished."}));
    EXPECT_EQ(record.Steps, 48);
    // Skipping must not write anything, not even an empty playlist.
    EXPECT_EQ(QuerySQLite(fDatabase->GetFilename(), "SELECT count(*) FROM playlist"), "0");
}

TEST_F(MiniSchedulerTest, CancellingFinishesAndSavesTheSlotUnderWayThenStops) {
    for (int hour : {6, 7}) Assign(1, 1, hour, fHour);
    TMiniScheduler scheduler(fInstance, fDatabase);
    TRecord record;
    const TMiniScheduler::TSink recorder = Recorder(record);
    // The user cancels while the first slot is generated.
    const TMiniSchedulerEnd end = scheduler.Run(Job(1, kMonday, kMonday, {6, 7}), [&](const TMiniSchedulerEvent& iEvent) {
        // Recording first makes the line count below include the current event, so the condition
        // holds exactly at the first "Processing" line.
        recorder(iEvent);
        // Cancel is called from inside the run. It only takes effect between slots, so hour 6 is
        // still generated and saved.
        if (iEvent.Kind == TMiniSchedulerEvent::Line && record.Lines.size() == 1) scheduler.Cancel();
    });
    EXPECT_EQ(end, TMiniSchedulerEnd::Canceled);
    EXPECT_EQ(record.Lines, (std::vector<std::string>{
                                "Processing " + SlotText(kMonday + 6 / 24.0) + " with template \"Hour\"", "Canceled."}));
    // Hours 0 to 6 make seven steps; hour 7 is never begun.
    EXPECT_EQ(record.Steps, 7);
    EXPECT_EQ(fDatabase->GetPlaylistEx(kMonday + 6 / 24.0, 1, 1)->GetCount(), 2);
    EXPECT_EQ(Stored(kMonday, 7, 1), "");
}

TEST_F(MiniSchedulerTest, AGeneratorErrorIsReportedKeepsTheSlotsPlaylistAndStopsTheRun) {
    Assign(1, 1, 6, fHour);
    // The failing hour lies between two good ones: hour 6 shows that earlier work is kept, hour 8
    // that nothing follows the error.
    Assign(1, 1, 7, fBroken);
    Assign(1, 1, 8, fHour);
    Store(kMonday + 7 / 24.0, 1, "Kept");
    TMiniScheduler scheduler(fInstance, fDatabase);
    TRecord record;
    // The last line reads "Canceled." here as well, so only the returned value tells a generator
    // error from a cancel by the user.
    EXPECT_EQ(scheduler.Run(Job(1, kMonday, kMonday, {6, 7, 8}), Recorder(record)),
              TMiniSchedulerEnd::GeneratorError);
    EXPECT_EQ(record.Lines,
              (std::vector<std::string>{
                  "Processing " + SlotText(kMonday + 6 / 24.0) + " with template \"Hour\"",
                  "Processing " + SlotText(kMonday + 7 / 24.0) + " with template \"Broken\"",
                  "!Cannot find an item for template \"Broken\", slot \"1\": The referenced folder is empty.",
                  "Canceled."}));
    EXPECT_EQ(fDatabase->GetPlaylistEx(kMonday + 6 / 24.0, 1, 1)->GetCount(), 2);
    // The old playlist is replaced only after the new one was generated completely, so a failure
    // leaves it as it was.
    EXPECT_EQ(Stored(kMonday, 7, 1), "Kept");
    EXPECT_EQ(Stored(kMonday, 8, 1), "");
}

TEST_F(MiniSchedulerTest, DaysAcrossADaylightSavingChangeStepWholeNominalHours) {
    // Europe's clocks go forward on Sunday 2027-03-28.
    const char* oldTZ = std::getenv("TZ");
    // A copy is needed because setenv may invalidate the pointer from getenv. Afterwards oldTZ
    // only serves to tell whether the variable was set.
    const std::string saved = oldTZ ? oldTZ : "";
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library take over the changed TZ; it is called again after the restore for the
    // same reason.
    tzset();
    const TDateTime saturday = *TryEncodeDateTime(2027, 3, 27);
    Assign(1, 6, 23, fHour);
    Assign(1, 7, 0, fHour);
    // On this Sunday the clock in Berlin jumps from 02:00 to 03:00, so this hour does not exist
    // there. It must still be filled, because slots are nominal hours.
    Assign(1, 7, 2, fHour);
    Assign(1, 1, 0, fHour);
    TMiniScheduler scheduler(fInstance, fDatabase);
    TRecord record;
    scheduler.Run(Job(1, saturday, saturday + 2, {0, 2, 23}), Recorder(record));
    // Three days of 24 steps, although the Sunday has only 23 real hours.
    EXPECT_EQ(record.Steps, 72);
    std::vector<std::string> processed;
    // Nine slots are checked and only four have a template; the "Skipping" lines of the others are
    // left out of the comparison.
    for (const std::string& line : record.Lines)
        if (line.rfind("Processing", 0) == 0) processed.push_back(line);
    EXPECT_EQ(processed, (std::vector<std::string>{
                             "Processing " + SlotText(saturday + 23 / 24.0) + " with template \"Hour\"",
                             "Processing " + SlotText(saturday + 1) + " with template \"Hour\"",
                             "Processing " + SlotText(saturday + 1 + 2 / 24.0) + " with template \"Hour\"",
                             "Processing " + SlotText(saturday + 2) + " with template \"Hour\""}));
    // Midnight lands exactly on the day.
    EXPECT_EQ(fDatabase->GetPlaylistEx(saturday + 2, 1, 1)->GetCount(), 2);
    EXPECT_EQ(fDatabase->GetPlaylistEx(saturday + 1 + 2 / 24.0, 1, 1)->GetCount(), 2);
    // A variable that was not set must be removed again, not left empty, so that later tests in
    // this process find the environment unchanged.
    if (oldTZ)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(MiniSchedulerTest, TheWorkerHandsItsEventsToTheMainThreadInOrder) {
    Assign(1, 1, 6, fHour);
    TMiniScheduler scheduler(fInstance, fDatabase);
    TMiniSchedulerJob none = Job(1, kMonday, kMonday, {});
    // A job without hours is refused on the calling thread, before a worker is started.
    EXPECT_THROW(scheduler.Start(none, {}), EMessage);
    EXPECT_FALSE(scheduler.Running());

    TRecord record;
    scheduler.Start(Job(1, kMonday, kMonday, {5, 6}), Recorder(record));
    EXPECT_TRUE(scheduler.Running());
    // Waiting for the worker is not enough to fill the record: its events are handed over only
    // when the main thread's queue runs in the next line.
    scheduler.Wait();
    ASSERT_TRUE(RunMainThreadUntilIdle());
    EXPECT_FALSE(scheduler.Running());
    EXPECT_EQ(record.Lines, (std::vector<std::string>{
                                "Skipping " + SlotText(kMonday + 5 / 24.0) + ": no template",
                                "Processing " + SlotText(kMonday + 6 / 24.0) + " with template \"Hour\"", "Finished."}));
    EXPECT_EQ(record.Steps, 24);
    EXPECT_EQ(record.Done, 1);
    EXPECT_EQ(fDatabase->GetPlaylistEx(kMonday + 6 / 24.0, 1, 1)->GetCount(), 2);
}

TEST_F(MiniSchedulerTest, TheCheckedHoursAreKeptPerConnection) {
    IConfiguration& config = *fInstance->GetConfig();
    // A connection with nothing stored starts with every hour checked.
    EXPECT_TRUE(ReadSchedulerHours(config, "KorvandiDB:1").all());
    THourSet hours;
    for (int hour : {6, 7, 8, 9, 12}) hours.set(static_cast<size_t>(hour));
    WriteSchedulerHours(config, "KorvandiDB:1", hours);
    // Neighbouring hours are joined to a range, so 6, 7, 8 and 9 become "6-9", and a single hour
    // stands alone.
    EXPECT_EQ(config.ReadString("preferences", "DBScheduler KorvandiDB:1", "Hours", ""), "6-9, 12");
    EXPECT_EQ(ReadSchedulerHours(config, "KorvandiDB:1"), hours);
    EXPECT_TRUE(ReadSchedulerHours(config, "KorvandiDB:2").all());
    WriteSchedulerHours(config, "KorvandiDB:2", THourSet());
    // An empty set that was saved is not the same as no value: it reads back as no hours, not as
    // all of them.
    EXPECT_TRUE(ReadSchedulerHours(config, "KorvandiDB:2").none());
    // A value that cannot be read checks every hour.
    config.WriteString("preferences", "DBScheduler KorvandiDB:2", "Hours", "6-x");
    // The readable 6 at the start is not used on its own; one bad part makes the whole value count
    // as unreadable.
    EXPECT_TRUE(ReadSchedulerHours(config, "KorvandiDB:2").all());
}

} // namespace
