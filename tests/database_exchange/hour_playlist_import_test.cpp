// Day files of external schedulers read as hour playlists: blocks of lines
// by hour and minute, the day taken from the file's name, items by id,
// external id or file name, and the lines that end the import.

#include <gtest/gtest.h>

#include <functional>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "database/exchange/hour_playlist_importers.h"
#include "exchange_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Runs the day-file importers over small files written to a temporary folder and compares the
// resulting playlists, as text, with the blocks expected. The fixture stores eight songs. A test
// writes its file, loads it through a filter class taken from the factory or made directly, and
// turns the lists into strings. Warnings and progress calls gather in two members shared by all
// loads of one test, so checks on them depend on which loads ran before. Input that ends the
// import is checked by the text of its exception, and the rules for dates in file names are tested
// without a library.
class HourPlaylistImportTest : public ExchangeFixture {
protected:
    // The songs are added in order to a new library, so database ID n belongs to "Song n"; the day
    // files below rely on that when they name an item as "5" or "99".
    HourPlaylistImportTest() {
        for (int i = 1; i <= 8; ++i)
            AddFile("/audio/music/" + std::to_string(i) + ".mp3", "Song " + std::to_string(i));
    }
    // Each playlist as "yyyy-mm-dd hh:nn:ss tag: title, title".
    std::vector<std::string> Describe(const std::vector<TRef<IPlaylist>>& iLists) {
        std::vector<std::string> result;
        for (const TRef<IPlaylist>& list : iLists) {
            // The tag is the block's number within its hour, and the base time is the full hour,
            // so two blocks of one hour differ here only in tag and titles.
            std::string text = DateTimeToISOStr(list->GetBaseTime()) + " " + std::to_string(list->GetTag()) + ":";
            for (int i = 0; i < list->GetCount(); ++i)
                text += (i ? ", " : " ") + list->GetItem(i)->GetTitle();
            result.push_back(text);
        }
        return result;
    }
    // Hides the base fixture's Load for a single item within this class. Exceptions of the
    // importer pass through to the caller, which Failure depends on.
    std::vector<TRef<IPlaylist>> Load(TRef<IDBPlaylistImporter> iImporter, const std::vector<std::string>& iFiles) {
        TRef<IStrings> files = TStringsAdapter::CreateEmpty();
        for (const std::string& file : iFiles)
            files->Add(file);
        return iImporter->LoadPlaylists(files, DB(), fWarnings, fProgress);
    }
    std::vector<TRef<IPlaylist>> LoadCSV(const std::vector<std::string>& iFiles) {
        return Load(Create<IDBPlaylistImporter>(RegisteredOrMade<TCSVDBPlaylistImporter>("CSV")), iFiles);
    }
    // The class the modules registered, else the class itself (while the
    // module that registers it is not part of the assembly).
    template <class T> TRef<IFileStorageClass> RegisteredOrMade(const std::string& iClassID) {
        // A null result from the lookup means no module registered that id, and the filter class
        // is then built from T, so the tests run in both set-ups.
        if (TRef<IFileStorageClass> registered = RegisteredFilter(IDBPlaylistImporter::IID, iClassID))
            return registered;
        return Supports<IFileStorageClass>(TDBFilterClass::Of<T>());
    }
    std::string Failure(const std::function<void()>& iRun) {
        try {
            iRun();
        } catch (const std::exception& e) {
            return e.what();
        }
        // The marker equals no expected message, so an import that wrongly succeeds shows up as a
        // failed comparison.
        return "<no failure>";
    }

    TRef<IStrings> fWarnings = TStringsAdapter::CreateEmpty();
    TRef<TRecordingProgress> fProgress = MakeRef<TRecordingProgress>();
};

TEST_F(HourPlaylistImportTest, ConsecutiveLinesOfOneMinuteFormABlockNumberedWithinItsHour) {
    // 10:00 twice gives one block with tag 0; 10:30 opens tag 1, still based at 10:00:00; 11:00
    // starts again at tag 0.
    const std::string day = fFiles.WriteFile("20090315.csv", "10:00,5\r\n10:00,6\r\n10:30,7\r\n11:00,8\r\n");
    // A minute that comes back after another one opens a new block: the second 10:00 gets tag 2
    // instead of joining tag 0. 23:59 is based at 23:00:00. The six-digit name gives the same kind
    // of date as the eight-digit one.
    const std::string second = fFiles.WriteFile("090316.csv", "10:00,1\r\n10:30,2\r\n10:00,3\n23:59,4\n");
    EXPECT_EQ(Describe(LoadCSV({day, second})),
              (std::vector<std::string>{"2009-03-15 10:00:00 0: Song 5, Song 6", "2009-03-15 10:00:00 1: Song 7",
                                        "2009-03-15 11:00:00 0: Song 8", "2009-03-16 10:00:00 0: Song 1",
                                        "2009-03-16 10:00:00 1: Song 2", "2009-03-16 10:00:00 2: Song 3",
                                        "2009-03-16 23:00:00 0: Song 4"}));
    EXPECT_EQ(fWarnings->GetCount(), 0);
    // Progress counts files, not lines: two files give a maximum of 2 and two steps.
    EXPECT_EQ(fProgress->Calls, (std::vector<std::string>{"max 2", "start", "step", "step", "stop"}));
    EXPECT_EQ(fProgress->Items, (std::vector<std::string>{day, second}));
    // An empty file gives no playlist and no error. This load comes last because it would add
    // further entries to the progress calls checked above.
    EXPECT_TRUE(Describe(LoadCSV({fFiles.WriteFile("091231.csv", "")})).empty());
}

TEST_F(HourPlaylistImportTest, CSVItemsComeByIDThenExternalIDThenFileNameBesideTheImportFile) {
    // The external ID has to be saved before the import, since the importer looks the item up in
    // the library.
    TRef<IPlaylistItem> tagged = fDB->CreatePlaylistItem("3");
    tagged->SetExternalID("EXT3");
    fDB->SavePlaylistItem(tagged);
    // A file name relative to the import file's folder, stored in the library
    // (the storage's folder is the import file's folder here).
    Run("UPDATE storages SET defaultLocation='" + fFiles.Path() + "' WHERE idx=2");
    fDB->UpdateStorages();
    fFiles.WriteFile("sub/local.mp3", "");
    TRef<IPlaylistItem> local = AddFile(fFiles.File("sub/local.mp3"), "Local file");
    // Seven lines give six items. The line with four fields, all empty after the time, adds
    // nothing, while "08:00," has only two fields and yields the message about field 3. Unknown
    // IDs do not end the import either.
    const std::string day = fFiles.WriteFile("20240229.csv",
                                             "08:00,1\r\n"
                                             "08:00,,EXT3\r\n"
                                             "08:00,,,sub/local.mp3\r\n"
                                             "08:00,,,\r\n"
                                             "08:00,\r\n"
                                             "08:00,99\r\n"
                                             "08:00,,NOPE\r\n");
    const std::vector<TRef<IPlaylist>> lists = LoadCSV({day});
    EXPECT_EQ(Describe(lists),
              (std::vector<std::string>{"2024-02-29 08:00:00 0: Song 1, Song 3, Local file, Field 3 is missing., "
                                        "Invalid item ID: 99, Invalid item ID: NOPE"}));
    EXPECT_EQ(fWarnings->GetText(), "Field 3 is missing.\r\nInvalid item ID: 99\r\nInvalid item ID: NOPE\r\n");
    // A line that cannot be resolved keeps its place in the block as an item with the message as
    // title and "Error" as artist.
    EXPECT_EQ(lists[0]->GetItem(3)->GetArtistsString(), "Error");
    // The same database ID shows that the relative name led to the stored row and not to a new
    // item for the same file.
    EXPECT_EQ(lists[0]->GetItem(2)->GetDatabaseID(), local->GetDatabaseID());
}

TEST_F(HourPlaylistImportTest, AFileNameOutsideTheLibraryBecomesAFileItem) {
    // This file exists on disk but has no row in the library, so the importer has to build the
    // item from the path, resolved against the day file's folder.
    const std::string audio = fFiles.WriteFile("elsewhere/jingle.wav", "");
    const std::string day = fFiles.WriteFile("20240301.csv", "09:00,,,elsewhere/jingle.wav\r\n");
    const std::vector<TRef<IPlaylist>> lists = LoadCSV({day});
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0]->GetCount(), 1);
    TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(lists[0]->GetItem(0));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetFilename(), audio);
}

TEST_F(HourPlaylistImportTest, LinesAndNamesThatEndTheImport) {
    struct TCase {
        std::string Name;
        std::string Content;
        std::string Message;
    };
    // A blank line is an error, not skipped, and the hour needs two digits. The NUL case is
    // written as two literals because "\00" would be read as one octal escape; its length of 10
    // counts the NUL and the line break. Among the names, month 13, seven digits and the year 1909
    // give no date.
    const TCase cases[] = {
        {"20090315.csv", "1000,5\r\n", "%s, line 1: Invalid input: 1000,5"},
        {"20090315.csv", "10:00,5\r\n10:00\r\n", "%s, line 2: Invalid input: 10:00"},
        {"20090315.csv", "10:00,5\r\n\r\n", "%s, line 2: Invalid input: "},
        {"20090315.csv", "24:00,5\r\n", "%s, line 1: Invalid input: 24:00,5"},
        {"20090315.csv", "9:00,5\r\n", "%s, line 1: Invalid input: 9:00,5"},
        {"20090315.csv", std::string("1\0" "0:00,5\r\n", 10), "%s, line 1: Invalid input: 1\\x000:00,5"},
        {"playlist.csv", "10:00,5\r\n", "Cannot determine date from filename: %s"},
        {"20091315.csv", "10:00,5\r\n", "Cannot determine date from filename: %s"},
        {"2009031.csv", "10:00,5\r\n", "Cannot determine date from filename: %s"},
        {"19090315.csv", "10:00,5\r\n", "Cannot determine date from filename: %s"},
    };
    for (const TCase& c : cases) {
        const std::string file = fFiles.WriteFile("cases/" + c.Name, c.Content);
        std::string expected = c.Message;
        // The message quotes the full path, known only once the file is written, so it replaces
        // the placeholder here.
        expected.replace(expected.find("%s"), 2, file);
        EXPECT_EQ(Failure([&] { LoadCSV({file}); }), expected) << c.Name;
        // The progress is stopped even when the import ends with an exception.
        EXPECT_EQ(fProgress->Calls.back(), "stop");
    }
    // The name holds a valid date, so the failure comes from opening the file and carries no line
    // number.
    EXPECT_EQ(Failure([&] { LoadCSV({fFiles.File("20090101.csv")}); }),
              "Cannot open file \"" + fFiles.File("20090101.csv") + "\". No such file or directory");
}

TEST_F(HourPlaylistImportTest, UkiDispoTakesTheExternalIDOfField3) {
    TRef<IPlaylistItem> tagged = fDB->CreatePlaylistItem("4");
    tagged->SetExternalID("U-4");
    fDB->SavePlaylistItem(tagged);
    const TRef<IDBPlaylistImporter> importer =
        Create<IDBPlaylistImporter>(RegisteredOrMade<TUkimediaDBPlaylistImporter>("ukimedia"));
    // Six fields are enough and a seventh is accepted. An unknown external ID becomes an error
    // item in the same block, as with the CSV format.
    const std::string day =
        fFiles.WriteFile("140102.txt", "06:00|Music|U-4|x|y|z\r\n06:00|Music|NONE|x|y|z|extra\r\n");
    EXPECT_EQ(Describe(Load(importer, {day})),
              (std::vector<std::string>{"2014-01-02 06:00:00 0: Song 4, Invalid item ID: NONE"}));
    EXPECT_EQ(fWarnings->GetText(), "Invalid item ID: NONE\r\n");

    // Five fields are one too few, which ends the import instead of adding an error item.
    const std::string five = fFiles.WriteFile("140103.txt", "06:00|Music|U-4|x|y\r\n");
    EXPECT_EQ(Failure([&] { Load(importer, {five}); }), five + ", line 1: Invalid input: 06:00|Music|U-4|x|y");
}

TEST(DayFile, DatesOfNames) {
    // The date must fill the name from the last slash to the first dot, and there must be a dot.
    // Two-digit years fall in 2000 to 2099, so 99 is 2099. The day must exist: 29 February passes
    // for 2000 and fails for 2001.
    const std::pair<const char*, const char*> cases[] = {
        {"090315.csv", "2009-03-15 00:00:00"},  {"20090315.csv", "2009-03-15 00:00:00"},
        {"/a/b/991231.x.txt", "2099-12-31 00:00:00"}, {"000229.csv", "2000-02-29 00:00:00"},
        {"010229.csv", ""},                      {"0903151.csv", ""},
        {"090315csv", ""},                       {"/20090315/x.csv", ""},
        {"20090315", ""},                        {"200903150.csv", ""},
    };
    for (const auto& [name, date] : cases) {
        TDateTime value = 0;
        const bool found = DateFromDayFilename(name, value);
        EXPECT_EQ(found ? DateTimeToISOStr(value) : "", date) << name;
    }
}

} // namespace
