// The SAM4 CSV and DRS2006 HRDat.txt imports: what each line copies onto the
// library item with the same file, under each option, and the lines they pass over.

#include <gtest/gtest.h>

#include <map>

#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "database/exchange/library_importers.h"
#include "exchange_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Imports lines of two library exchange formats and checks what they change on items already
// stored. The fixture saves one song with known old values, so a test can tell a copied field from
// one left alone. Helpers build lines from column numbers, set options in the configuration, and
// run the registered filter on a temporary file, returning the texts shown as progress. Checks
// read the item from the database again, after the import has saved it. The last test covers the
// clock times used for cue positions, without a library.
class LibraryImportTest : public ExchangeFixture {
protected:
    LibraryImportTest() {
        fSong = AddFile("/audio/music/pop/song.mp3", "Old title", {"Old artist"}, 240);
        {
            // The inner braces end the bracket before the item is saved below.
            TUpdateBracket bracket(*fSong);
            fSong->SetCuePosition(ptCueIn, 0.5);
            fSong->SetCuePosition(ptRamp1, 7);
            fSong->SetCuePosition(ptFadeOut, 230);
            fSong->SetComment("Old comment");
            fSong->SetEndType("Cold");
            fSong->GetAttributes()->Add("Mood=calm");
        }
        // AddFile stored the row before the cue points, comment, end type and attribute were set,
        // so a second save is needed to get them into the library.
        fDB->SavePlaylistItem(fSong);
    }
    // A SAM4 line of 45 fields with the given 1-based columns filled.
    static std::string SAM4Line(const std::map<int, std::string>& iColumns) {
        // Columns not given stay empty. Column 2 goes to index 1, and numbers must lie between 1
        // and the column count, as the index is not checked.
        std::vector<std::string> fields(kSAM4ColumnCount);
        for (const auto& [column, value] : iColumns)
            fields[static_cast<size_t>(column - 1)] = value;
        return JoinFieldList(fields);
    }
    // A smaller iCount makes a line that is too short; the columns filled must then lie within
    // that count.
    static std::string DRSLine(const std::map<int, std::string>& iColumns, int iCount = kDRS2006ColumnCount) {
        std::vector<std::string> fields(static_cast<size_t>(iCount));
        for (const auto& [column, value] : iColumns)
            fields[static_cast<size_t>(column - 1)] = value;
        return JoinFieldList(fields);
    }
    void SetOption(const char* iSection, const char* iKey, bool iOn) {
        // Options are set before ImportFile, which creates its filter anew for each call.
        fInstance->GetConfig()->WriteOnOff(ccMain, iSection, iKey, iOn);
    }
    // Imports the lines as a file through the class the modules registered; what was shown.
    std::vector<std::string> ImportFile(const char* iClassID, const std::vector<std::string>& iLines) {
        const std::string file = fFiles.File("import.txt");
        WriteTextFileLines(file, iLines);
        auto progress = MakeRef<TRecordingProgress>();
        TRef<IFileStorageClass> filter = RegisteredFilter(IDBImporter::IID, iClassID);
        EXPECT_TRUE(filter) << iClassID;
        // EXPECT_TRUE only records the failure, and ASSERT_TRUE cannot be used in a function that
        // returns a value, so the null filter is caught here before it is used.
        if (!filter) return {};
        Create<IDBImporter>(filter)->ImportFile(DB(), file, progress);
        return progress->Items;
    }
    // Reads the stored row again; fSong itself still holds the values from before the import.
    TRef<IPlaylistItem> Song() { return Load(fSong); }

    TRef<IPlaylistItem> fSong;
};

TEST_F(LibraryImportTest, ASAM4LineCopiesItsFieldsOntoTheItemWithTheSameFile) {
    // Column 37 holds settings in milliseconds: c=1500 puts the cue-in at 1.5 s and f=180250 the
    // fade-out at 180.25 s, while x=1 changes nothing checked here.
    const std::string line = SAM4Line({{1, "17"},
                                       {2, "/audio/music/pop/song.mp3"},
                                       {15, "New artist"},
                                       {16, "New title"},
                                       {17, "The Album"},
                                       {22, "DEABC1234567"},
                                       {26, "1999"},
                                       {27, ""},
                                       {30, "Info text"},
                                       {37, "&c=1500&f=180250&x=1"}});
    const std::vector<std::string> header = {SAM4Line({{1, "ID"}, {2, "filename"}})};
    // One text is shown per line: empty for the header and for a file the library does not have,
    // the file name for the match, and the column message for the line of three fields.
    EXPECT_EQ(ImportFile("SAM4", {header[0], line, SAM4Line({{1, "1"}, {2, "/audio/music/other.mp3"}}), "1,2,3"}),
              (std::vector<std::string>{"", "/audio/music/pop/song.mp3", "", kWrongColumnCount}));
    TRef<IPlaylistItem> song = Song();
    EXPECT_EQ(song->GetArtistsString(), "New artist");
    EXPECT_EQ(song->GetTitle(), "New title");
    EXPECT_EQ(song->GetComment(), "Info text");
    EXPECT_DOUBLE_EQ(song->GetCuePosition(ptCueIn), 1.5);
    EXPECT_DOUBLE_EQ(song->GetCuePosition(ptFadeOut), 180.25);
    // No i= setting: the ramp stays.
    EXPECT_DOUBLE_EQ(song->GetCuePosition(ptRamp1), 7);
    // The attributes under their English names, an empty genre as no entry.
    EXPECT_EQ(song->GetAttributes()->GetValue("Album"), "The Album");
    EXPECT_EQ(song->GetAttributes()->GetValue("ISRC"), "DEABC1234567");
    EXPECT_EQ(song->GetAttributes()->GetValue("Year"), "1999");
    EXPECT_EQ(song->GetAttributes()->IndexOfName("Genre"), -1);
    // Attributes the line does not name survive the import.
    EXPECT_EQ(song->GetAttributes()->GetValue("Mood"), "calm");
    // Still one row: the line for other.mp3 matched nothing and did not add an item.
    EXPECT_EQ(QuerySQLite(fDatabase->GetFilename(), "SELECT COUNT(*) FROM items"), "1");
}

TEST_F(LibraryImportTest, SAM4OptionsSwitchOffTheirFieldGroups) {
    SetOption(kSAM4ImportSection, kImportFadeOutKey, false);
    SetOption(kSAM4ImportSection, kImportTitleKey, false);
    SetOption(kSAM4ImportSection, kImportAttributesKey, false);
    // The settings are separated by a blank here instead of "&". i=2500 moves the ramp to 2.5 s,
    // f=100000 is ignored because its option is off, and with no c= the cue-in stays at 0.5 s. The
    // artist has its own option and is still copied.
    ImportFile("SAM4", {SAM4Line({{1, "5"},
                                  {2, "/audio/music/pop/song.mp3"},
                                  {15, "Artist"},
                                  {16, "Ignored title"},
                                  {17, "Ignored album"},
                                  {37, "i=2500 f=100000"}})});
    TRef<IPlaylistItem> song = Song();
    EXPECT_EQ(song->GetTitle(), "Old title");
    EXPECT_EQ(song->GetArtistsString(), "Artist");
    EXPECT_DOUBLE_EQ(song->GetCuePosition(ptRamp1), 2.5);
    EXPECT_DOUBLE_EQ(song->GetCuePosition(ptFadeOut), 230);
    EXPECT_DOUBLE_EQ(song->GetCuePosition(ptCueIn), 0.5);
    EXPECT_EQ(song->GetAttributes()->IndexOfName("Album"), -1);
}

TEST_F(LibraryImportTest, TheAttributeNamesStayEnglishInAnyLanguage) {
    SelectLanguage("de");
    ImportFile("SAM4", {SAM4Line({{1, "5"}, {2, "/audio/music/pop/song.mp3"}, {17, "Album"}, {26, "2001"}})});
    SelectLanguage("");
    // Mood was stored first but stands between Album and Year, so the text lists the attributes by
    // name and not in the order they were added.
    EXPECT_EQ(Song()->GetAttributes()->GetText(), "Album=Album\r\nMood=calm\r\nYear=2001\r\n");
}

TEST_F(LibraryImportTest, ADRS2006LineCopiesItsFieldsWithFileNamesBelowTheFirstStorage) {
    // The storages by name: "Jingles" (/audio/jingles/) comes first.
    const std::string jingle = "/audio/jingles/Grüße.mp3";
    // Column 5 of the line holds only "Grüße.mp3"; the item is found because the first storage's
    // folder plus that name equals this path.
    TRef<IPlaylistItem> item = AddFile(jingle, "Jingle");
    const std::vector<std::string> shown = ImportFile(
        "DRS2006v3", {DRSLine({{1, "Künstler"},
                               {2, "Titel"},
                               {5, "Grüße.mp3"},
                               {6, "Album"},
                               {7, "2006"},
                               {9, "Fade"},
                               {10, "00:00:12"},
                               {13, "0:03:05.250"},
                               {15, "Kommentar"}}),
                      DRSLine({{2, "short"}}, 14), DRSLine({{2, "Missing"}, {5, "none.mp3"}})});
    // The title is shown for a matched line, "?" for the line of 14 fields, and an empty text for
    // a complete line whose file is not in the library.
    EXPECT_EQ(shown, (std::vector<std::string>{"Titel", "?", ""}));
    TRef<IPlaylistItem> loaded = Load(item);
    EXPECT_EQ(loaded->GetArtistsString(), "Künstler");
    EXPECT_EQ(loaded->GetTitle(), "Titel");
    EXPECT_EQ(loaded->GetAttributes()->GetText(), "Album=Album\r\nYear=2006\r\n");
    EXPECT_EQ(loaded->GetEndType(), "Fade");
    EXPECT_DOUBLE_EQ(loaded->GetCuePosition(ptRamp1), 12);
    // 0:03:05.250 is 3 * 60 + 5.25 = 185.25 seconds.
    EXPECT_DOUBLE_EQ(loaded->GetCuePosition(ptFadeOut), 185.25);
    EXPECT_EQ(loaded->GetComment(), "Kommentar");
}

TEST_F(LibraryImportTest, DRS2006ReadsItsLinesAsUTF8AndOptionsSwitchOffFields) {
    TRef<IPlaylistItem> item = AddFile("/audio/jingles/x.mp3", "X");
    SetOption(kDRS2006ImportSection, kImportRampKey, false);
    SetOption(kDRS2006ImportSection, kImportArtistKey, false);
    // A malformed byte in a line of a UTF-8 file is no Windows-1252 letter.
    const std::string file = fFiles.WriteFile(
        "HRDat.txt", DRSLine({{1, "A"}, {2, "T\xFF"}, {5, "x.mp3"}, {10, "00:00:30"}, {13, "abc"}}) + "\r\n");
    // The filter is made directly from its class, and a null progress is accepted.
    Made<TDRS2006v3DBImporter>()->ImportFile(DB(), file, nullptr);
    TRef<IPlaylistItem> loaded = Load(item);
    // The byte FF becomes U+FFFD, the replacement character, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(loaded->GetTitle(), "T\xEF\xBF\xBD");
    EXPECT_EQ(loaded->GetArtistsString(), "");
    // "abc" is not a clock time and reads as 0, which is written as the position and does not end
    // the import.
    EXPECT_DOUBLE_EQ(loaded->GetCuePosition(ptFadeOut), 0);
}

TEST_F(LibraryImportTest, DRS2006WithoutAStorageLocationStopsAtItsFirstLine) {
    // With no storage folder there is nothing to put before the file name, so the import ends with
    // an exception instead of passing over the line.
    Run("UPDATE storages SET defaultLocation=''");
    fDB->UpdateStorages();
    const std::string file = fFiles.WriteFile("HRDat.txt", DRSLine({{2, "T"}, {5, "x.mp3"}}) + "\r\n");
    auto progress = MakeRef<TRecordingProgress>();
    try {
        Made<TDRS2006v3DBImporter>()->ImportFile(DB(), file, progress);
        ADD_FAILURE() << "imported without a storage";
    } catch (const EMessage& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot determine storage.");
    }
    // The exception must not leave the progress running.
    EXPECT_EQ(progress->Calls.back(), "stop");
}

TEST(ClockTime, ReadsHoursMinutesAndOptionalSecondsAndMilliseconds) {
    // Two parts are hours and minutes: "1:02" is 3600 + 120 = 3720. Digits after the dot are a
    // decimal fraction, so ".5" is half a second. Blanks around the text are ignored. Text that is
    // no time, or is out of range like "24:00:00" and "00:60", gives 0, so a caller cannot tell it
    // from midnight.
    const std::pair<const char*, double> cases[] = {
        {"00:00:12", 12},  {"0:03:05.250", 185.25}, {"1:02", 3720},   {"23:59:59.999", 86399.999},
        {"abc", 0},        {"", 0},                 {"24:00:00", 0},  {"00:60", 0},
        {"12", 0},         {"1:2:3:4", 0},          {" 00:01 ", 60},  {"00:00:01.5", 1.5},
    };
    for (const auto& [text, seconds] : cases)
        EXPECT_DOUBLE_EQ(ClockTimeToSeconds(text), seconds) << text;
}

} // namespace
