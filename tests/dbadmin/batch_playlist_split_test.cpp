// Batch playlist import and export on a real SQLite music database: the
// split rules over a stream of loaded playlists, the save loop with its
// cancel, the export's file names and checks, the preferences, and the
// contents import's preview and save.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <tuple>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/factory.h"
#include "dbadmin/batch_playlist_split.h"
#include "dbadmin/playlist_contents_import.h"
#include "dbadmin/configured_music_db.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/playlist_item_metadata.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Runs the splitting, saving, exporting and contents import of playlists against a real SQLite
// database. Cases are written as small value structs: the fixture builds loaded playlists from
// them, and turns the split's outputs back into the same structs so that a whole row compares at
// once. Output hours count from kFirst, 14 December 2026 at 06:00. A recorded progress takes the
// place of a dialog, counts steps and can ask a loop to stop. The fixture connects in its
// constructor, so a test body begins with an open database in fDatabase.
TDateTime At(int iYear, int iMonth, int iDay, int iHour = 0, int iMinute = 0) {
    return *TryEncodeDateTime(iYear, iMonth, iDay, iHour, iMinute);
}
// A time of day is a fraction of a day, as the time part of a TDateTime is: 08:30 is 510 minutes,
// and 510 / 1440.0 is about 0.354. The floating-point divisor matters, since integer division
// would turn each time before midnight into 0.
TDateTime TimeOfDay(int iHour, int iMinute = 0) {
    return (iHour * 60 + iMinute) / 1440.0;
}

// One item of a case: its title, minutes and fixed time.
struct TItemSpec {
    std::string Title;
    // The defaults let a case write {"a"} for a three-minute item without a fixed time.
    int Minutes = 3;
    TTiming Timing = timNormal;
    TDateTime FixTime = 0;
};
// One output: hours after the first slot and the titles it holds.
struct TOutputSpec {
    // Counted from kFirst, not a clock hour: 26 stands for 08:00 on the following day, as 6 + 26 =
    // 24 + 8.
    int Hour;
    std::vector<std::string> Titles;
    bool operator==(const TOutputSpec&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// A failing row then prints as "+2h {news;b;}".
void PrintTo(const TOutputSpec& iOutput, std::ostream* iStream) {
    *iStream << "+" << iOutput.Hour << "h {";
    for (const std::string& title : iOutput.Titles) *iStream << title << ";";
    *iStream << "}";
}

// The progress a loop reported; cancels after CancelAfterSteps steps.
class TRecordedProgress final : public TInterfacedObject, public IProgressIndicator {
public:
    void StartProgress() override {}
    void StopProgress() override {}
    void SetMax(int) override {}
    void StepIt() override { ++Steps; }
    void SetTitle(const std::string&) override {}
    void SetCurrentItem(const std::string& iValue) override { Items.push_back(iValue); }
    // Answers with abort, so a failing step is not asked for again and again.
    TSkipRetryAbort SkipRetryAbort(const std::string&) override { return TSkipRetryAbort::srtAbort; }
    // The limit is compared with steps already counted: with 2, the loop hears of the cancel once
    // its second step is done. The initial -1 never cancels.
    bool WasCanceled() override { return CancelAfterSteps >= 0 && Steps >= CancelAfterSteps; }
    // A sub-indicator is a separate dummy, so its steps do not add to Steps.
    TRef<IProgressIndicator> CreateSubIndicator() override { return TDummyProgressIndicator::Create(); }

    int Steps = 0, CancelAfterSteps = -1;
    std::vector<std::string> Items;
};

struct TSplitCase {
    const char* Name;
    TSplitType Type;
    std::string Text;
    TDateTime Duration;
    // One entry per loaded playlist, each with its items; {} is a loaded playlist without items.
    std::vector<std::vector<TItemSpec>> Inputs;
    std::vector<TOutputSpec> Expected;
};

class BatchPlaylistTest : public ConfiguredMusicDBFixture {
protected:
    BatchPlaylistTest() { ConnectConfigured(); }

    // Makes the item through the factory, as the program's own classes are registered there. A
    // class with the ID "File" must be among them, because the setters use the item without a
    // check.
    TRef<IPlaylistItem> Item(const TItemSpec& iSpec) {
        TRef<IPlaylistItem> item;
        for (const TRef<IFactoryClass>& itemClass : fInstance->GetFactory()->GetClasses(IPlaylistItem::IID))
            if (itemClass->GetClassID() == "File") item = Supports<IPlaylistItem>(itemClass->CreateInstance(fInstance));
        item->SetTitle(iSpec.Title);
        // The item takes seconds: 25 minutes become 1500.
        item->SetDuration(iSpec.Minutes * 60.0);
        item->SetTiming(iSpec.Timing);
        item->SetFixTime(iSpec.FixTime);
        return item;
    }
    TRef<IPlaylist> Playlist(const std::vector<TItemSpec>& iItems) {
        TRef<IPlaylist> playlist = fInstance->GetFactory()->CreateTemporaryPlaylist();
        for (const TItemSpec& spec : iItems) playlist->Add(TRef<IInterface>(Item(spec)));
        return playlist;
    }
    // Reduces outputs to hours and titles for comparison with a case, and checks on the way that a
    // playlist's base time is exactly its slot.
    std::vector<TOutputSpec> Described(const std::vector<TOutputPlaylistInfo>& iOutputs) {
        std::vector<TOutputSpec> result;
        for (const TOutputPlaylistInfo& output : iOutputs) {
            EXPECT_EQ(output.Playlist->GetBaseTime(), output.Slot);
            // The difference is in days, so times 24 gives hours. Sums of 1/24 are not exact in
            // binary; rounding keeps a 1.9999999 at 2 where a plain cast would cut it to 1.
            TOutputSpec described{static_cast<int>(std::lround((output.Slot - kFirst) * 24)), {}};
            for (int i = 0; i < output.Playlist->GetCount(); ++i)
                described.Titles.push_back(output.Playlist->GetItem(i)->GetTitle());
            result.push_back(described);
        }
        return result;
    }
    // Asks the database file by its name, so a check does not depend on the methods under test.
    std::string Query(const std::string& iSQL) { return QuerySQLite(fDatabase->GetFilename(), iSQL); }

    const TDateTime kFirst = At(2026, 12, 14, 6);
};

// Each row gives a rule, the loaded playlists and the hours expected from them. Except without a
// rule, the inputs form one stream, and the border between two playlists is no cut.
TEST_F(BatchPlaylistTest, SplitRulesCutTheStreamOfLoadedPlaylistsIntoHours) {
    const TDateTime hour = TimeOfDay(1);
    // Two rows worked through: with 25-minute items the third starts at minute 50, still inside
    // the hour, and ends at 75, so the fourth opens the next hour. With fixed times, the first
    // 08:00 is +2; the second must lie later than the first, so it becomes 2 + 24 = 26. An empty
    // playlist keeps its hour without a rule, but adds nothing to a stream.
    const std::vector<TSplitCase> cases = {
        {"three playlists unsplit take 06:00, 07:00 and 08:00",
         TSplitType::stNone, "", hour,
         {{{"a"}}, {{"b"}, {"c"}}, {}},
         {{0, {"a"}}, {1, {"b", "c"}}, {2, {}}}},
        {"the item crossing the hour stays in it: three 25-minute items an hour",
         TSplitType::stDuration, "", hour,
         {{{"1", 25}, {"2", 25}}, {{"3", 25}, {"4", 25}, {"5", 25}}},
         {{0, {"1", "2", "3"}}, {1, {"4", "5"}}}},
        {"a duration of 00:00:00 gives one item an hour",
         TSplitType::stDuration, "", 0,
         {{{"1"}, {"2"}}, {{"3"}}},
         {{0, {"1"}}, {1, {"2"}}, {2, {"3"}}}},
        {"a soft 08:00 starts 08:00 and leaves 07:00 empty",
         TSplitType::stFixedTime, "", hour,
         {{{"a"}, {"news", 3, timSoft, TimeOfDay(8)}, {"b"}}},
         {{0, {"a"}}, {2, {"news", "b"}}}},
        {"a hard time off the hour does not split",
         TSplitType::stFixedTime, "", hour,
         {{{"a"}, {"half", 3, timHard, TimeOfDay(8, 30)}}},
         {{0, {"a", "half"}}}},
        {"the date part of a fixed time is not looked at, a first fixed item at the first hour opens it",
         TSplitType::stFixedTime, "", hour,
         {{{"six", 3, timHard, At(2020, 1, 1, 6)}, {"a"}}},
         {{0, {"six", "a"}}}},
        {"a second hard 08:00 starts 08:00 of the next day",
         TSplitType::stFixedTime, "", hour,
         {{{"x", 3, timHard, TimeOfDay(8)}}, {{"y", 3, timHard, TimeOfDay(8)}}},
         {{2, {"x"}}, {26, {"y"}}}},
        {"title contains the text in any letter case",
         TSplitType::stTitle, "news", hour,
         {{{"song"}, {"NEWS at noon"}}, {{"song 2"}, {"The News"}}},
         {{0, {"song"}}, {1, {"NEWS at noon", "song 2"}}, {2, {"The News"}}}},
        {"exact title matches only the very text",
         TSplitType::stExactTitle, "News", hour,
         {{{"News"}, {"NEWS"}, {"news"}, {"News "}, {"News"}, {"after"}}},
         {{0, {"News", "NEWS", "news", "News "}}, {1, {"News", "after"}}}},
        {"no items and a rule give no output",
         TSplitType::stTitle, "x", hour, {{}, {}}, {}},
    };
    for (const TSplitCase& splitCase : cases) {
        // All rows share the same expectation line, so the trace is what names the failing one.
        SCOPED_TRACE(splitCase.Name);
        std::vector<TRef<IPlaylist>> inputs;
        for (const auto& items : splitCase.Inputs) inputs.push_back(Playlist(items));
        const std::vector<TOutputPlaylistInfo> outputs =
            SplitPlaylists(*fInstance, inputs, {splitCase.Type, splitCase.Text, splitCase.Duration, kFirst});
        EXPECT_EQ(Described(outputs), splitCase.Expected);
    }
}

// The loaded playlists stay open to further splits with other choices, so the outputs must hold
// clones and leave the inputs alone.
TEST_F(BatchPlaylistTest, SplittingClonesAndNeverChangesTheLoadedPlaylists) {
    const TRef<IPlaylist> input = Playlist({{"a"}, {"news", 3, timSoft, TimeOfDay(8)}});
    // The hash sits in the playlist's metadata and not in the item, so cloning the item alone
    // would lose it.
    input->GetMetadata(1)->SetOriginalHash("kept");
    const std::vector<TOutputPlaylistInfo> outputs =
        SplitPlaylists(*fInstance, {input}, {TSplitType::stFixedTime, "", 0, kFirst});
    // "a" stays at 06:00 and "news" opens 08:00. The empty 07:00 between them gives no output, so
    // index 1 is the 08:00 playlist.
    ASSERT_EQ(outputs.size(), 2u);
    const TRef<IPlaylistItem> split = outputs[1].Playlist->GetItem(0);
    EXPECT_NE(split.Get(), input->GetItem(1).Get());
    // The clone is placed by its slot and has its fixed time cleared, while the item it came from
    // keeps it.
    EXPECT_EQ(split->GetTiming(), timNormal);
    EXPECT_EQ(split->GetFixTime(), 0);
    // Position 1 of the input has become position 0 of the second output; the metadata has to move
    // along with it.
    EXPECT_EQ(outputs[1].Playlist->GetMetadata(0)->GetOriginalHash(), "kept");
    // The input keeps its fixed time.
    EXPECT_EQ(input->GetItem(1)->GetTiming(), timSoft);
    EXPECT_EQ(input->GetItem(1)->GetFixTime(), TimeOfDay(8));
    EXPECT_EQ(input->GetCount(), 2);

    // Both title rules need a text to look for and have to refuse in the same way.
    for (TSplitType type : {TSplitType::stTitle, TSplitType::stExactTitle}) {
        try {
            SplitPlaylists(*fInstance, {input}, {type, "", 0, kFirst});
            // Reached only when the call returns; without this line a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "no text was accepted";
        } catch (const EMessage& e) {
            EXPECT_STREQ(e.what(), kEnterSplitText);
        }
    }
}

TEST_F(BatchPlaylistTest, SaveLoopStoresEachHourUntilCancelled) {
    // Three unsplit playlists take 06:00, 07:00 and 08:00, one for each pass of the save loop.
    const std::vector<TOutputPlaylistInfo> outputs = SplitPlaylists(
        *fInstance, {Playlist({{"a"}}), Playlist({{"b"}}), Playlist({{"c"}})}, {TSplitType::stNone, "", 0, kFirst});
    const TRef<TRecordedProgress> progress = MakeRef<TRecordedProgress>();
    progress->CancelAfterSteps = 2;
    // The result counts the playlists stored before the cancel, so the third hour is missing from
    // the table below.
    EXPECT_EQ(SaveOutputPlaylists(*fDatabase, 0, outputs, *progress), 2);
    EXPECT_EQ(progress->Steps, 2);
    // In a slot text such as 2026-12-14 06:00:00 the time starts at character 12, and five
    // characters give 06:00. The inner query sorts the slots before they are joined.
    EXPECT_EQ(Query("SELECT group_concat(substr(slot, 12, 5), ',') FROM (SELECT slot FROM playlist ORDER BY slot)"),
              "06:00,07:00");
    EXPECT_EQ(fDatabase->GetPlaylist(kFirst + 1.0 / 24, 0)->GetItem(0)->GetTitle(), "b");

    const TRef<TRecordedProgress> whole = MakeRef<TRecordedProgress>();
    // The second run meets 06:00 and 07:00 already stored. They are saved again and counted, so
    // the result is 3 and not 1.
    EXPECT_EQ(SaveOutputPlaylists(*fDatabase, 0, outputs, *whole), 3);
    EXPECT_EQ(fDatabase->GetPlaylist(kFirst + 2.0 / 24, 0)->GetItem(0)->GetTitle(), "c");
}

TEST_F(BatchPlaylistTest, PreferencesRestoreTheLastChoicesAndFallBackOnUnreadableText) {
    IConfiguration& config = *fInstance->GetConfig();
    // Read before anything is written, so these are the defaults.
    TSplitSettings defaults = ReadSplitPreferences(config);
    EXPECT_EQ(defaults.Type, TSplitType::stNone);
    EXPECT_EQ(defaults.Text, "");
    // The tolerance of 1e-9 days is under a tenth of a millisecond, room enough for rounding on
    // the way through the configuration.
    EXPECT_NEAR(defaults.Duration, TimeOfDay(1), 1e-9);

    WriteSplitPreferences(config, {TSplitType::stExactTitle, "News", TimeOfDay(0, 45), 0});
    // The stored word is the enumerator without its "st". The configuration's text must keep this
    // spelling, or earlier choices would no longer be read.
    EXPECT_EQ(config.ReadString(kBatchPreferencesCategory, kPlaylistImportSection, "Split", ""), "ExactTitle");
    const TSplitSettings read = ReadSplitPreferences(config);
    EXPECT_EQ(read.Type, TSplitType::stExactTitle);
    EXPECT_EQ(read.Text, "News");
    EXPECT_NEAR(read.Duration, TimeOfDay(0, 45), 1e-9);

    // With the prefix the word is not a known one, and "soon" is no duration; each value falls
    // back to its own default.
    config.WriteString(kBatchPreferencesCategory, kPlaylistImportSection, "Split", "stTitle");
    config.WriteString(kBatchPreferencesCategory, kPlaylistImportSection, "SplitDuration", "soon");
    const TSplitSettings unreadable = ReadSplitPreferences(config);
    EXPECT_EQ(unreadable.Type, TSplitType::stNone);
    EXPECT_NEAR(unreadable.Duration, TimeOfDay(1), 1e-9);

    TBatchExportSettings exportSettings;
    // The 3 is the number of file formats on offer, which bounds the format index that is read.
    // With nothing stored, all 24 hours are checked.
    ReadExportPreferences(config, "KorvandiDB:x", 3, exportSettings);
    EXPECT_EQ(exportSettings.Hours.count(), 24u);
    EXPECT_EQ(exportSettings.FilenameFormat, "%Y-%M-%D-%h");
    exportSettings.Hours.reset();
    // Neighbouring hours are stored as a range and single ones by themselves: 6, 7, 8 and 20
    // become "6-8, 20".
    exportSettings.Hours.set(6).set(7).set(8).set(20);
    exportSettings.OutputFolder = "/out";
    exportSettings.FileFormat = 2;
    WriteExportPreferences(config, "KorvandiDB:x", exportSettings);
    // The section name carries the database's ID, which keeps the export choices of different
    // databases apart.
    EXPECT_EQ(config.ReadString(kBatchPreferencesCategory, "DBPlaylistExport KorvandiDB:x", "Hours", ""), "6-8, 20");
    TBatchExportSettings back;
    // Index 2 was the last of three formats. With only two on offer the last is 1, so the stored 2
    // is brought down to it.
    ReadExportPreferences(config, "KorvandiDB:x", 2, back);
    EXPECT_EQ(back.Hours, exportSettings.Hours);
    EXPECT_EQ(back.OutputFolder, "/out");
    EXPECT_EQ(back.FileFormat, 1); // held within the list
    // One unreadable part discards the whole list: the result is all 24 hours, not hour 6 alone.
    config.WriteString(kBatchPreferencesCategory, "DBPlaylistExport KorvandiDB:x", "Hours", "6-x");
    ReadExportPreferences(config, "KorvandiDB:x", 2, back);
    EXPECT_EQ(back.Hours.count(), 24u);
}

TEST_F(BatchPlaylistTest, ExportChecksItsChoicesInOrder) {
    TBatchExportSettings settings;
    settings.FilenameFormat = "";
    settings.FirstDay = settings.LastDay = At(2026, 12, 14);
    // The steps build on one another through the captured settings. Each mends what the message
    // before it complained of, so the next message shows which check follows. The last step also
    // moves the last day before the first, since the days were valid until then.
    const std::vector<std::pair<std::function<void()>, const char*>> steps = {
        {[] {}, kChooseOutputFolderText},
        {[&] { settings.OutputFolder = "/out"; }, kEnterFilenameFormatText},
        {[&] { settings.FilenameFormat = "%h"; }, kSelectHourText},
        {[&] { settings.Hours.set(23); settings.LastDay = At(2026, 12, 13); }, kLastDayBeforeFirstText},
    };
    for (const auto& [change, message] : steps) {
        change();
        try {
            CheckExportSettings(settings);
            ADD_FAILURE() << "accepted without " << message;
        } catch (const EMessage& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // A range of a single day, first and last being equal, is accepted.
    settings.LastDay = settings.FirstDay;
    EXPECT_NO_THROW(CheckExportSettings(settings));
}

TEST_F(BatchPlaylistTest, ExportWritesOneFilePerCheckedHourNamedByThePattern) {
    const std::vector<TExportFileFormat> formats = ExportFileFormats(*fInstance);
    // Looked up by extension, so the test does not depend on the order in which formats are
    // registered.
    auto kvp = std::find_if(formats.begin(), formats.end(),
                            [](const TExportFileFormat& iFormat) { return iFormat.Extension == ".kvp"; });
    // Stops the test here, because the iterator is dereferenced further down.
    ASSERT_NE(kvp, formats.end());
    // Only 06:00 is stored. The checked 07:00 has no playlist and still gets its file.
    fDatabase->SavePlaylist(At(2026, 12, 14, 6), 0, Playlist({{"six"}}));

    const std::string folder = fData.Path() + "export";
    std::filesystem::create_directory(folder);
    TBatchExportSettings settings;
    // The 15:00 must not matter: the days count as whole days, or 06:00 and 07:00 would lie before
    // the start.
    settings.FirstDay = At(2026, 12, 14, 15);
    settings.LastDay = settings.FirstDay;
    settings.Hours.set(6).set(7);
    settings.OutputFolder = folder;
    const TRef<IPlaylistExporter> exporter = Required<IPlaylistExporter>(kvp->Class->CreateInstance(fInstance));
    const TRef<TRecordedProgress> progress = MakeRef<TRecordedProgress>();
    ExportPlaylists(*fInstance, *fDatabase, *exporter, settings, kvp->Extension, *progress);

    // One step for each hour of the day, checked or not, while the current item is set only for
    // the two checked hours.
    EXPECT_EQ(progress->Steps, 24);
    EXPECT_EQ(progress->Items,
              (std::vector<std::string>{folder + "/2026-12-14-06.kvp", folder + "/2026-12-14-07.kvp"}));
    int files = 0;
    // Counts everything in the folder, so a stray file would show. The cast to void keeps the
    // unused loop variable from causing a warning.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) ++files, (void)entry;
    EXPECT_EQ(files, 2);
    TRef<IPlaylist> back = fInstance->GetFactory()->CreateTemporaryPlaylist();
    back->LoadFromFileEx(folder + "/2026-12-14-06.kvp", nullptr, nullptr);
    ASSERT_EQ(back->GetCount(), 1);
    EXPECT_EQ(back->GetItem(0)->GetTitle(), "six");

    // Cancelled after the first hour of a two-day run: nothing more is written.
    std::filesystem::remove_all(folder);
    // The folder starts empty again, as the first export left two files in it.
    std::filesystem::create_directory(folder);
    settings.LastDay = settings.FirstDay + 1;
    const TRef<TRecordedProgress> cancelled = MakeRef<TRecordedProgress>();
    // The first step is hour 0, which is not checked. The cancel therefore comes before 06:00 is
    // reached, and the folder stays empty.
    cancelled->CancelAfterSteps = 1;
    ExportPlaylists(*fInstance, *fDatabase, *exporter, settings, kvp->Extension, *cancelled);
    EXPECT_EQ(cancelled->Steps, 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A playlist's tag is a position in the list of chosen categories, not a category number; the two
// saves below show the difference.
TEST_F(BatchPlaylistTest, ContentsImportPreviewsSlotsAndSavesByTagIntoTheSelectedCategories) {
    RunSQLite(fDatabase->GetFilename(),
              "INSERT INTO playlist_categories (idx, name, target_duration) VALUES (1, 'Ads', 600), (2, 'News', 600)");
    std::vector<TRef<IPlaylist>> imported;
    for (auto [slot, tag, title] : std::vector<std::tuple<TDateTime, int, std::string>>{
             {At(2026, 12, 14, 6), 0, "six music"},
             {At(2026, 12, 14, 6), 1, "six ads"},
             {At(2026, 12, 14, 7), 1, "seven ads"}}) {
        TRef<IPlaylist> playlist = Playlist({{title}});
        playlist->SetBaseTime(slot);
        playlist->SetTag(tag);
        imported.push_back(playlist);
    }
    const std::vector<std::string> slots = PreviewSlotTexts(imported);
    // Three playlists but two slots: both 06:00 playlists share one line of the preview, and the
    // tag tells them apart.
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0], FormatDateTime("ddddd t", At(2026, 12, 14, 6)));
    EXPECT_EQ(FindPreviewPlaylist(imported, slots[1], 1)->GetItem(0)->GetTitle(), "seven ads");
    // Nothing was imported for 07:00 with tag 0, and the search answers with null.
    EXPECT_FALSE(FindPreviewPlaylist(imported, slots[1], 0));

    // Only one category chosen: the playlists tagged 1 have none and stay out.
    EXPECT_EQ(SavePlaylistContents(*fDatabase, imported, {2}, nullptr), 1);
    // Tag 0 picks the first chosen category, here number 2, so the music lands there at 06:00.
    EXPECT_EQ(Query("SELECT category || ':' || substr(slot, 12, 5) FROM playlist"), "2:06:00");
    // Taken in ascending order whatever order they came in.
    EXPECT_EQ(SavePlaylistContents(*fDatabase, imported, {2, 0}, nullptr), 3);
    // {2, 0} is sorted to {0, 2}: tag 0 now means category 0 and tag 1 means category 2.
    EXPECT_EQ(fDatabase->GetPlaylist(At(2026, 12, 14, 7), 2)->GetItem(0)->GetTitle(), "seven ads");
    EXPECT_EQ(fDatabase->GetPlaylist(At(2026, 12, 14, 6), 0)->GetItem(0)->GetTitle(), "six music");
}

} // namespace
