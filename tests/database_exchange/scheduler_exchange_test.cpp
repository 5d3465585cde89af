// The scheduler and playout exchange formats: the MusicGen fixed-width export
// and its log import, the Powergold export and automation import, and the
// Raduga album and rotation exports; exports compared byte for byte with
// files written out here by hand.

#include <gtest/gtest.h>

#include <set>

#include "core/base/strings_adapter.h"
#include "core/instance/database_list.h"
#include "database/exchange/musicgen_filters.h"
#include "database/exchange/powergold_filters.h"
#include "database/exchange/raduga_exporters.h"
#include "exchange_fixture.h"
#include "playlist/playlist.h"
#include "support/test_observer.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Runs the scheduler and playout filters against a test database and compares what they write or
// load with literal expectations. Export tests add items, let an exporter write a file and read it
// back; import tests write a log by hand and inspect the playlist made from it. Items are
// addressed by the database ids 1, 2, 3 in the order they were added, until a test switches the
// database to external ids. The line parsers and the field padding are also called directly,
// without a file. The last test asks the filter classes themselves for their extensions and file
// filter texts.
std::string Blanks(size_t iCount) {
    return std::string(iCount, ' ');
}

std::string Underscores(size_t iCount) {
    return std::string(iCount, '_');
}

class SchedulerExchangeTest : public ExchangeFixture {
protected:
    std::vector<std::string> Titles(const TRef<IPlaylist>& iList) {
        std::vector<std::string> titles;
        for (int i = 0; i < iList->GetCount(); ++i)
            titles.push_back(iList->GetItem(i)->GetTitle());
        return titles;
    }
    void UseExternalIDs() { fDB->SetOptions(TDBOptions{dboUseExternalIDs}); }
};

TEST_F(SchedulerExchangeTest, MusicGenExportIsAHeaderOf448CharactersAndItemLinesOf449) {
    TRef<IPlaylistItem> song =
        AddFile("/audio/music/song.mp3", "Song", {"Artist", "Guest"}, 200.5);
    {
        // The bracket closes before the save below, so the title and cue changes are finished as
        // one update by the time the item is stored.
        TUpdateBracket bracket(*song);
        song->SetTitle("A title that runs on for forty-five chars!!!!");
        song->SetCuePosition(ptCueIn, 2);
        song->SetCuePosition(ptRamp1, 3.75);
        song->SetCuePosition(ptCueOut, 190.25);
    }
    fDB->SavePlaylistItem(song);
    TRef<IPlaylistItem> dummy = NewItem("Dummy");
    dummy->SetTitle("Break");
    // 3725 s is 1 h 2 min 5 s, so the hour, minute and second parts of the time columns all differ
    // from zero and from each other.
    dummy->SetDuration(3725);
    Add(dummy);

    const std::string file = fFiles.File("musicgen.txt");
    Made<TMusicGenDBExporter>()->ExportAll(DB(), file, nullptr);

    // The fifteen columns are 10, 40, 40, 20, 5, 8, 255, 8, 8, 4, 4, 4, 2, 2 and 24 characters
    // wide, 434 together; the 14 blanks between them make 448. Item lines put a blank after the
    // last column too, hence 449.
    const std::string header = "IDENT_____ TITEL" + Underscores(35) + " INTERPRET" + Underscores(31) +
                               " KATEGORIE" + Underscores(11) + " RAMP_ IC-EOM__ FILENAME" + Underscores(247) +
                               " TT______ EOM_MS__ CHAR I-CH O-CH SP PR AUX" + Underscores(21);
    ASSERT_EQ(header.size(), 448u);
    // Title cut to 40 characters; ramp 3.75 s as 3000; 188.25 s between cue-in and cue-out.
    const std::string songLine = "1" + Blanks(9) + " " + "A title that runs on for forty-five char " +
                                 "Artist/Guest" + Blanks(28) + " " + Blanks(20) + " " + "3000 " + " " +
                                 "00:03:08 " + "/audio/music/song.mp3" + Blanks(234) + " " + "00:03:20 " +
                                 "00188250 " + Blanks(4) + " " + Blanks(4) + " " + Blanks(4) + " " + Blanks(2) +
                                 " " + Blanks(2) + " " + Blanks(24) + " ";
    // Without a file the name column stays blank, and without cue points both time columns and
    // EOM_MS show the plain duration. The unset ramp is five blanks, not a zero.
    const std::string dummyLine = "2" + Blanks(9) + " " + "Break" + Blanks(35) + " " + Blanks(40) + " " +
                                  Blanks(20) + " " + Blanks(5) + " " + "01:02:05 " + Blanks(255) + " " +
                                  "01:02:05 " + "03725000 " + Blanks(4 + 1 + 4 + 1 + 4 + 1 + 2 + 1 + 2 + 1 + 24 + 1);
    ASSERT_EQ(songLine.size(), 449u);
    ASSERT_EQ(dummyLine.size(), 449u);
    EXPECT_EQ(fFiles.Read("musicgen.txt"), header + "\r\n" + songLine + "\r\n" + dummyLine + "\r\n");

    // With external ids the IDENT is the external id, ten blanks when there is none.
    UseExternalIDs();
    Made<TMusicGenDBExporter>()->ExportIDs(DB(), {2}, file, nullptr);
    // Cutting the first ten characters removes just the IDENT column; the rest of the line must
    // not change with the kind of id.
    EXPECT_EQ(fFiles.Read("musicgen.txt"), header + "\r\n" + Blanks(10) + dummyLine.substr(10) + "\r\n");
}

TEST_F(SchedulerExchangeTest, FixedWidthFieldsCountCharactersNotBytes) {
    // "Grüße" has 5 characters but 7 bytes in UTF-8. Counted in bytes it would already fill a
    // width of 7 and get no padding, and a cut after 3 bytes would split the "ü".
    EXPECT_EQ(FixedWidthField("Grüße", 7), "Grüße  ");
    EXPECT_EQ(FixedWidthField("Grüße", 3), "Grü");
    EXPECT_EQ(FixedWidthField("", 2), "  ");
}

TEST_F(SchedulerExchangeTest, MusicGenLogHardTimesTheFirstItemOfEveryHour) {
    AddFile("/audio/music/1.mp3", "One");
    AddFile("/audio/music/2.mp3", "Two");
    AddFile("/audio/music/3.mp3", "Three");
    // The lines end in CR LF, in LF alone and in CR alone, and the importer has to split at each
    // of these. The item at 00:14 checks that hour 0 counts as a new hour although nothing came
    // before it.
    const std::string file = fFiles.WriteFile("day.log",
                                              "MusicGen schedule\r\n"
                                              "1 00:14:00 song\r\n"
                                              "2  10:00:00\tsong\n"
                                              "  3 10:01:00 indented, skipped\r\n"
                                              "3 10:03:30 song\r"
                                              "99 11:00:00 unknown\r\n"
                                              "2 11:00:00\r\n");
    // What the list tells of its items' changes, from any list.
    TTestObserver heard(*fInstance->GetMessageDispatcher());
    // The filter is set before the catch-all is switched on, so the observer counts no messages of
    // other kinds.
    fInstance->GetMessageDispatcher()->SetCatchAllFilter(
        heard.Handle(), std::make_shared<const TMessageTypeFilter>(TMessageTypeFilter{kMsgPlaylistListItemChange}));
    fInstance->GetMessageDispatcher()->SetCatchAll(heard.Handle(), true);
    auto progress = MakeRef<TRecordingProgress>();
    const TRef<IPlaylist> list = Made<TMusicGenPlaylistImporter>()->LoadPlaylist(file, fDB, progress);
    ASSERT_EQ(list->GetCount(), 4);
    // The hours' times are set before the items join: a change after would
    // reach the list as a message, and the thread that delivers every
    // message would wait on the list until the whole file is read.
    RunUntilIdle();
    EXPECT_EQ(heard.Count(), 0u) << testing::PrintToString(heard.Got());
    fInstance->GetMessageDispatcher()->SetCatchAll(heard.Handle(), false);
    // An id the database does not know still takes its place in the list, as an item that names
    // the error, so the order of the log is kept.
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"One", "Two", "Three", "Invalid item ID: 99"}));
    EXPECT_EQ(list->GetItem(3)->GetArtistsString(), "Error");
    // The fixed time is the start of the hour, not the time in the line: 00:14:00 gives 0. The
    // item at 10:03:30 follows another one of hour 10 and stays normal, and the unknown item opens
    // hour 11 and is timed like a real one.
    const std::pair<TTiming, double> expected[] = {{timHard, 0}, {timHard, 10}, {timNormal, 0}, {timHard, 11}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list->GetItem(i)->GetTiming(), expected[i].first) << i;
        // Fixed times are fractions of a day, so multiplying by 24 gives the hour.
        if (expected[i].first == timHard) { EXPECT_DOUBLE_EQ(list->GetItem(i)->GetFixTime() * 24, expected[i].second); }
    }
    // Seven lines; four matched and stepped (the last line has no blank after the time).
    EXPECT_EQ(progress->Calls.front(), "max 7");
    EXPECT_EQ(progress->Steps, 4);

    // Cancelled after the second item.
    auto cancel = MakeRef<TRecordingProgress>();
    cancel->CancelAfter = 2;
    // Cancelling is not an error: the importer returns the list with the two items read so far.
    EXPECT_EQ(Made<TMusicGenPlaylistImporter>()->LoadPlaylist(file, fDB, cancel)->GetCount(), 2);
}

TEST_F(SchedulerExchangeTest, LogImportsUseExternalIDsAndTheFirstConfiguredDatabase) {
    TRef<IPlaylistItem> song = AddFile("/audio/music/1.mp3", "One");
    song->SetExternalID("4711");
    fDB->SavePlaylistItem(song);
    // The second line has an id but no time. It must be skipped, not turned into an item with an
    // error title, so the lists below hold one entry.
    const std::string file = fFiles.WriteFile("auto.ptm", "Spot 10:15:00 4711\r\nno time here 4711\r\n");
    // No database given and none configured.
    try {
        // The importer falls back to the configured databases when it is given none; with that
        // list empty it has to throw a message instead of returning an empty playlist.
        Made<TPowergoldPlaylistImporter>()->LoadPlaylist(file, nullptr, nullptr);
        ADD_FAILURE() << "loaded without a database";
    } catch (const EMessage& e) {
        EXPECT_EQ(std::string(e.what()), "Database not available.");
    }
    // By database id the item is unknown; with external ids it is found.
    TRef<IPlaylist> list = Made<TPowergoldPlaylistImporter>()->LoadPlaylist(file, fDB, nullptr);
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"Invalid item ID: 4711"}));
    UseExternalIDs();
    // From here the importer gets no database as an argument and has to find this one through the
    // instance's list.
    fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(fDB.Get())));
    fDB->SetActiveSync();
    list = Made<TPowergoldPlaylistImporter>()->LoadPlaylist(file, nullptr, nullptr);
    ASSERT_EQ(Titles(list), (std::vector<std::string>{"One"}));
    EXPECT_EQ(list->GetItem(0)->GetTiming(), timHard);
    // The line says 10:15:00, but the fixed time is again the full hour.
    EXPECT_DOUBLE_EQ(list->GetItem(0)->GetFixTime() * 24, 10);
    // Takes the fixture's database out of the instance's list again before the test ends.
    fInstance->GetDatabases()->Clear();
}

// A playlist opens an automation file through the import filter the
// Powergold module registered for its extension.
TEST_F(SchedulerExchangeTest, APlaylistOpensAnAutomationFileByItsExtension) {
    AddFile("/audio/music/1.mp3", "One");
    AddFile("/audio/music/2.mp3", "Two");
    // The extension is in capitals although the filter names *.ptm, so the lookup has to ignore
    // case here. The ids 1 and 2 are those of the two files just added.
    const std::string file = fFiles.WriteFile("day.PTM", "Spot 10:15:00 1\r\nSong 10:18:00 2\r\n");
    TRef<IPlaylist> list = fInstance->GetFactory()->CreatePlaylist();
    list->LoadFromFileEx(file, fDB, nullptr);
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"One", "Two"}));
}

TEST_F(SchedulerExchangeTest, LogLinePatterns) {
    struct TCase {
        std::string Line;
        bool MusicGen;
        bool Matches;
        std::string ID;
        int Hour;
    };
    // A MusicGen line must start with the id, then a time with a two-digit hour, then a blank or
    // tab. A Powergold line may have text before the time, but the id must follow the time
    // directly: "10:15:00 Spot 4711" does not match, while text after the id does no harm.
    const TCase cases[] = {
        {"42 10:03:30 x", true, true, "42", 10},
        {"42\t23:59:59\t", true, true, "42", 23},
        {" 42 10:03:30 x", true, false, "", 0},
        {"42 10:03:30", true, false, "", 0},
        {"42 1:03:30 x", true, false, "", 0},
        {"x42 10:03:30 x", true, false, "", 0},
        {"Spot 10:15:00 4711", false, true, "4711", 10},
        {"10:15:00    4711 trailing", false, true, "4711", 10},
        {"at 07:00:00\t12", false, true, "12", 7},
        {"10:15:00 Spot 4711", false, false, "", 0},
        {"10:15 4711", false, false, "", 0},
    };
    for (const TCase& c : cases) {
        std::string id;
        int hour = 0;
        const bool matched = c.MusicGen ? ParseMusicGenLogLine(c.Line, id, hour) : ParsePowergoldLogLine(c.Line, id, hour);
        EXPECT_EQ(matched, c.Matches) << c.Line;
        // The outputs are compared only after a match; what a refused line leaves in them is not
        // tested.
        if (matched) {
            EXPECT_EQ(id, c.ID) << c.Line;
            EXPECT_EQ(hour, c.Hour) << c.Line;
        }
    }
}

TEST_F(SchedulerExchangeTest, PowergoldExportWritesFiveColumnsPerItem) {
    TRef<IPlaylistItem> song = AddFile("/audio/music/a b.mp3", "Title, with comma", {"A", "B"}, 212.3456);
    song->SetExternalID("PG-1");
    fDB->SavePlaylistItem(song);
    TRef<IPlaylistItem> dummy = NewItem("Dummy");
    dummy->SetTitle("Zero");
    Add(dummy);
    // 180.123 has no exact binary form, so its product with 1000 can fall just below 180123. The
    // expected file shows that a whole number of milliseconds must not lose one that way.
    TRef<IPlaylistItem> exact = AddFile("/audio/music/c.mp3", "Exact", {}, 180.123);

    const TRef<IFileStorageClass> filter = RegisteredFilter(IDBExporter::IID, "Powergold");
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->GetFileFilter()->GetText(), "Powergold import files (*.txt)=*.txt\r\n");
    const std::string file = fFiles.File("pg.txt");
    Create<IDBExporter>(filter)->ExportAll(DB(), file, nullptr);
    // The id is padded to eight digits, and the milliseconds are cut, not rounded: 212.3456 s
    // gives 212345. Fields with a comma or a blank are quoted. The dummy has no artist, file or
    // duration and leaves those columns empty, without a zero for the length.
    EXPECT_EQ(fFiles.Read("pg.txt"),
              "00000001,\"Title, with comma\",A/B,\"/audio/music/a b.mp3\",212345\r\n"
              "00000002,Zero,,,\r\n"
              "00000003,Exact,,/audio/music/c.mp3,180123\r\n");
    UseExternalIDs();
    Create<IDBExporter>(filter)->ExportIDs(DB(), {1, 2}, file, nullptr);
    // External ids are written as they stand, without padding. An item that has none leaves the
    // first column empty instead of falling back to its database id, so its line begins with a
    // comma.
    EXPECT_EQ(fFiles.Read("pg.txt"),
              "PG-1,\"Title, with comma\",A/B,\"/audio/music/a b.mp3\",212345\r\n"
              ",Zero,,,\r\n");
}

TEST_F(SchedulerExchangeTest, RadugaRotationNumbersItsEntries) {
    AddFile("/audio/music/1.mp3", "One");
    AddFile("/audio/music/2.mp3", "Two");
    AddFile("/audio/music/3 three.mp3", "Three");
    const std::string file = fFiles.File("list.rotation");
    Made<TRadugaRotationDBExporter>()->ExportAll(DB(), file, nullptr);
    EXPECT_EQ(fFiles.Read("list.rotation"),
              "[playlist]\r\nNumberOfEntries=3\r\nNextIndex=1\r\nFile1=/audio/music/1.mp3\r\n"
              "File2=/audio/music/2.mp3\r\nFile3=/audio/music/3 three.mp3\r\n");

    // Cancelled after one entry: the count stays the full one.
    auto progress = MakeRef<TRecordingProgress>();
    // The entry count stands in the header, ahead of the entries, so a cancelled export leaves a
    // file that announces 3 entries and holds 1.
    progress->CancelAfter = 1;
    Made<TRadugaRotationDBExporter>()->ExportAll(DB(), file, progress);
    EXPECT_EQ(fFiles.Read("list.rotation"),
              "[playlist]\r\nNumberOfEntries=3\r\nNextIndex=1\r\nFile1=/audio/music/1.mp3\r\n");

    // The ids are given out of order to show that the export follows the caller's order and does
    // not sort by id.
    Made<TRadugaAlbumDBExporter>()->ExportIDs(DB(), {3, 1}, fFiles.File("list.alb"), nullptr);
    EXPECT_EQ(fFiles.Read("list.alb"), "/audio/music/3 three.mp3\r\n/audio/music/1.mp3\r\n");
}

TEST_F(SchedulerExchangeTest, RadugaRefusesItemsThatAreNoFilesAndWritesNothing) {
    AddFile("/audio/music/1.mp3", "One");
    TRef<IPlaylistItem> stream = NewItem("Stream");
    stream->SetTitle("Live stream");
    Add(stream);
    // The old content serves as the marker. The stream comes second, after a valid file, so an
    // exporter that wrote while it went through the items would already have replaced this text
    // when it met the stream.
    const std::string file = fFiles.WriteFile("list.alb", "before\r\n");
    for (bool rotation : {false, true}) {
        TRef<IDBExporter> exporter;
        if (rotation)
            exporter = Made<TRadugaRotationDBExporter>();
        else
            exporter = Made<TRadugaAlbumDBExporter>();
        try {
            exporter->ExportAll(DB(), file, nullptr);
            ADD_FAILURE() << "a stream was exported";
        } catch (const EMessage& e) {
            EXPECT_EQ(std::string(e.what()), "Error: Cannot export the item \"Live stream\" - only files are supported.");
        }
        EXPECT_EQ(fFiles.Read("list.alb"), "before\r\n");
    }
}

TEST_F(SchedulerExchangeTest, ShuffledExportsOfChosenItemsReachEveryOrder) {
    for (const char* name : {"a", "b", "c"})
        AddFile(std::string("/audio/music/") + name + ".mp3", name);
    const std::string file = fFiles.File("list.alb");
    std::set<std::string> orders;
    // Three items have 3! = 6 orders, and the set collects the distinct files. The loop stops once
    // all six were seen; with a uniform shuffle the chance of missing one in 300 runs is about 6 *
    // (5/6)^300, practically zero.
    for (int run = 0; run < 300 && orders.size() < 6; ++run) {
        Made<TShuffledRadugaAlbumDBExporter>()->ExportIDs(DB(), {1, 2, 3}, file, nullptr);
        orders.insert(fFiles.Read("list.alb"));
    }
    EXPECT_EQ(orders.size(), 6u);
    // The whole library in random order still holds every file once.
    Made<TShuffledRadugaRotationDBExporter>()->ExportAll(DB(), file, nullptr);
    const std::string all = fFiles.Read("list.alb");
    for (const char* name : {"a", "b", "c"})
        EXPECT_NE(all.find(std::string("/audio/music/") + name + ".mp3"), std::string::npos);
    // The first 44 characters are the three header lines with their line ends, 12 + 19 + 13. They
    // do not depend on the order of the entries, so they can be compared exactly.
    EXPECT_EQ(all.substr(0, 44), "[playlist]\r\nNumberOfEntries=3\r\nNextIndex=1\r\n");
}

TEST_F(SchedulerExchangeTest, FilterClassesAnswerTheirExtensionsAndFileFilters) {
    struct TCase {
        TRef<IFactoryClass> Class;
        std::string Accepts;
        std::string Refuses;
        std::string Filter;
    };
    // Most classes are wrapped directly from their C++ type; the Powergold, SAM4 and DRS2006v3
    // ones are looked up in the factory under the id their module registered.
    const TCase cases[] = {
        {TDBFilterClass::Of<TRadugaAlbumDBExporter>(), "alb", "rotation", "Raduga Album (*.alb)=*.alb\r\n"},
        {TDBFilterClass::Of<TShuffledRadugaAlbumDBExporter>(), "Alb", "txt",
         "Raduga Album - shuffled (*.alb)=*.alb\r\n"},
        {TDBFilterClass::Of<TRadugaRotationDBExporter>(), "ROTATION", "rotation",
         "Raduga Rotation (*.rotation)=*.rotation\r\n"},
        {TDBFilterClass::Of<TShuffledRadugaRotationDBExporter>(), "ROTATION", "Rotation",
         "Raduga Rotation - shuffled (*.rotation)=*.rotation\r\n"},
        {TDBFilterClass::Of<TMusicGenDBExporter>(), "txt", "log", "MusicGen Import Files (*.txt)=*.txt\r\n"},
        {TDBFilterClass::Of<TMusicGenPlaylistImporter>(), "LOG", "txt", "MusicGen Log File (*.log)=*.log\r\n"},
        {RegisteredFilter(IPlaylistImporter::IID, "Powergold"), "ptm", "txt",
         "Powergold Automation File (*.ptm)=*.ptm\r\n"},
        {RegisteredFilter(IDBImporter::IID, "SAM4"), "CSV", "txt", "SAM4 Export Files (*.csv)=*.csv\r\n"},
        {RegisteredFilter(IDBImporter::IID, "DRS2006v3"), "txt", "csv", "DRS2006v3 HRDat.txt (*.txt)=*.txt\r\n"},
    };
    for (const TCase& c : cases) {
        const TRef<IFileStorageClass> filter = Supports<IFileStorageClass>(c.Class);
        // Stops at a class without the interface, since the calls below would go through a null
        // reference. The filter text labels the failures because it differs in every case.
        ASSERT_TRUE(filter) << c.Filter;
        EXPECT_TRUE(filter->SupportsExtension(c.Accepts)) << c.Filter;
        EXPECT_FALSE(filter->SupportsExtension(c.Refuses)) << c.Filter;
        EXPECT_EQ(filter->GetFileFilter()->GetText(), c.Filter);
    }
    EXPECT_EQ(TDBFilterClass::Of<TMusicGenPlaylistImporter>()->GetClassTypeDescription(), "Playlist import filter");
}

} // namespace
