// The CSV library format on a real SQLite library: an export compared byte
// for byte, then read back through the classes the local database's module
// registered, and the import's rules line by line.

#include <gtest/gtest.h>

#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "database/exchange/csv_db_filters.h"
#include "exchange_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class CSVExchangeTest : public ExchangeFixture {
protected:
    explicit CSVExchangeTest(bool iTransactions = false) : ExchangeFixture(iTransactions) {}
    std::string ImportLine(const std::string& iLine) { return Made<TCSVDBImporter>()->ImportLine(DB(), iLine); }
    // A line of 20 fields: the given ones first, "-" for the rest.
    static std::string Line(std::vector<std::string> iFields) {
        iFields.resize(kCSVColumnCount, kUnchangedField);
        return JoinFieldList(iFields);
    }
};

TEST_F(CSVExchangeTest, TheExportReadsBackIntoTheLibraryThroughTheRegisteredClasses) {
    TRef<IPlaylistItem> song = AddFile("/audio/music/one, two.mp3", "Say \"Hi\"", {"A", "B"}, 212.5);
    {
        TUpdateBracket bracket(*song);
        song->SetExternalID("EXT1");
        song->SetComment("first");
        song->SetEndType("Fade");
        song->SetCuePosition(ptCueIn, 1.5);
        song->SetCuePosition(ptFadeOut, 200.25);
        song->SetCuePosition(ptAnchor, 0.001);
    }
    fDB->SavePlaylistItem(song);
    TRef<IPlaylistItem> silent = AddFile("/audio/jingles/zero.wav", "Zero", {}, 0);
    TRef<IPlaylistItem> dummy = NewItem("Dummy");
    dummy->SetTitle("Placeholder");
    dummy->SetDuration(30);
    Add(dummy);

    const TRef<IFileStorageClass> exporterClass = RegisteredFilter(IDBExporter::IID, "CSV");
    ASSERT_TRUE(exporterClass);
    EXPECT_TRUE(exporterClass->SupportsExtension("csv"));
    EXPECT_FALSE(exporterClass->SupportsExtension("txt"));
    EXPECT_EQ(exporterClass->GetFileFilter()->GetText(), "CSV files (*.csv)=*.csv\r\n");
    EXPECT_EQ(exporterClass->GetClassDescription(), "CSV file");
    EXPECT_EQ(exporterClass->GetClassTypeDescription(), "Database content export filter");
    const std::string file = fFiles.File("library.csv");
    auto progress = MakeRef<TRecordingProgress>();
    Create<IDBExporter>(exporterClass)->ExportAll(DB(), file, progress);

    EXPECT_EQ(fFiles.Read("library.csv"),
              "00000001,EXT1,\"/audio/music/one, two.mp3\",\"Say \"\"Hi\"\"\",A/B,first,Fade,212.500,"
              "1.500,,,,,,,,,200.250,,0.001\r\n"
              "00000002,,/audio/jingles/zero.wav,Zero,,,,,,,,,,,,,,,,\r\n"
              "00000003,,,Placeholder,,,,30.000,,,,,,,,,,,,\r\n");
    EXPECT_EQ(progress->Calls,
              (std::vector<std::string>{"max 3", "start", "step", "step", "step", "stop"}));
    EXPECT_EQ(progress->Items, (std::vector<std::string>{"Say \"Hi\"", "Zero", "Placeholder"}));

    // Everything changed in the library comes back from the file.
    {
        TUpdateBracket bracket(*song);
        song->SetTitle("changed");
        song->GetArtists()->Clear();
        song->SetComment("changed");
        song->SetCuePosition(ptCueIn, 9);
        song->SetCuePosition(ptAnchor, 0);
    }
    fDB->SavePlaylistItem(song);
    const TRef<IFileStorageClass> importerClass = RegisteredFilter(IDBImporter::IID, "CSV");
    ASSERT_TRUE(importerClass);
    EXPECT_EQ(importerClass->GetClassTypeDescription(), "Database content import filter");
    auto importProgress = MakeRef<TRecordingProgress>();
    Create<IDBImporter>(importerClass)->ImportFile(DB(), file, importProgress);
    EXPECT_EQ(importProgress->Items, (std::vector<std::string>{"EXT1", "", ""}));

    TRef<IPlaylistItem> loaded = Load(song);
    EXPECT_EQ(loaded->GetTitle(), "Say \"Hi\"");
    // Two artists went out joined and come back as one.
    EXPECT_EQ(loaded->GetArtists()->GetText(), "A/B\r\n");
    EXPECT_EQ(loaded->GetComment(), "first");
    EXPECT_EQ(loaded->GetEndType(), "Fade");
    EXPECT_DOUBLE_EQ(loaded->GetDuration(), 212.5);
    EXPECT_DOUBLE_EQ(loaded->GetCuePosition(ptCueIn), 1.5);
    EXPECT_DOUBLE_EQ(loaded->GetCuePosition(ptFadeOut), 200.25);
    // Cue markers are stored in single precision.
    EXPECT_NEAR(loaded->GetCuePosition(ptAnchor), 0.001, 1e-6);
    EXPECT_DOUBLE_EQ(Load(silent)->GetDuration(), 0);
    EXPECT_EQ(Load(dummy)->GetTitle(), "Placeholder");

    // A second export of the restored library is the same file.
    const std::string again = fFiles.File("again.csv");
    Create<IDBExporter>(exporterClass)->ExportAll(DB(), again, nullptr);
    EXPECT_EQ(fFiles.Read("again.csv"), fFiles.Read("library.csv"));
}

TEST_F(CSVExchangeTest, CommentsWithLineBreaksComeBackWhole) {
    const std::vector<std::string> comments = {"cr\rinside", "lf\ninside", "crlf\r\ninside", "\r\n\"both\"\n\r"};
    std::vector<TRef<IPlaylistItem>> items;
    for (const std::string& comment : comments) {
        TRef<IPlaylistItem> item = AddFile("/audio/music/" + std::to_string(items.size()) + ".mp3", "T");
        item->SetComment(comment);
        fDB->SavePlaylistItem(item);
        items.push_back(item);
    }
    const std::string file = fFiles.File("comments.csv");
    Made<TCSVDBExporter>()->ExportAll(DB(), file, nullptr);
    for (const TRef<IPlaylistItem>& item : items) {
        item->SetComment("changed");
        fDB->SavePlaylistItem(item);
    }
    auto progress = MakeRef<TRecordingProgress>();
    Made<TCSVDBImporter>()->ImportFile(DB(), file, progress);
    EXPECT_EQ(progress->Items, (std::vector<std::string>(comments.size(), "")));
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(Load(items[i])->GetComment(), comments[i]) << i;
}

TEST_F(CSVExchangeTest, ExportOfChosenIDsKeepsTheirOrderAndAnEmptyLibraryGivesAnEmptyFile) {
    const std::string file = fFiles.File("out.csv");
    Made<TCSVDBExporter>()->ExportAll(DB(), file, nullptr);
    EXPECT_EQ(fFiles.Read("out.csv"), "");

    AddFile("/audio/music/a.mp3", "A");
    AddFile("/audio/music/b.mp3", "B");
    Made<TCSVDBExporter>()->ExportIDs(DB(), {2, 1}, file, nullptr);
    EXPECT_EQ(fFiles.Read("out.csv"),
              "00000002,,/audio/music/b.mp3,B,,,,180.000,,,,,,,,,,,,\r\n"
              "00000001,,/audio/music/a.mp3,A,,,,180.000,,,,,,,,,,,,\r\n");
    Made<TCSVDBExporter>()->ExportIDs(DB(), {}, file, nullptr);
    EXPECT_EQ(fFiles.Read("out.csv"), "");
}

TEST_F(CSVExchangeTest, ACancelledExportWritesTheLinesMadeSoFarAndAFailureWritesNothing) {
    for (const char* name : {"a", "b", "c", "d"})
        AddFile(std::string("/audio/music/") + name + ".mp3", name);
    const std::string file = fFiles.WriteFile("out.csv", "old content\r\n");
    auto progress = MakeRef<TRecordingProgress>();
    progress->CancelAfter = 2;
    Made<TCSVDBExporter>()->ExportAll(DB(), file, progress);
    EXPECT_EQ(fFiles.Read("out.csv"),
              "00000001,,/audio/music/a.mp3,a,,,,180.000,,,,,,,,,,,,\r\n"
              "00000002,,/audio/music/b.mp3,b,,,,180.000,,,,,,,,,,,,\r\n");
    EXPECT_EQ(progress->Calls.back(), "stop");

    // An id that is not in the library ends the export; the file stays as it was.
    fFiles.WriteFile("out.csv", "old content\r\n");
    auto failing = MakeRef<TRecordingProgress>();
    EXPECT_THROW(Made<TCSVDBExporter>()->ExportIDs(DB(), {1, 99}, file, failing), EInvalidItem);
    EXPECT_EQ(fFiles.Read("out.csv"), "old content\r\n");
    EXPECT_EQ(failing->Calls, (std::vector<std::string>{"max 2", "start", "step", "stop"}));
}

TEST_F(CSVExchangeTest, APaddedIDKeepsAllItsDigits) {
    TRef<IPlaylistItem> item = NewItem("Dummy");
    for (const auto& [id, text] : std::vector<std::pair<std::string, std::string>>{
             {"42", "00000042"}, {"123456789", "123456789"}, {"", "00000000"}, {"x7", "00000000"}}) {
        item->SetDatabaseID(id);
        EXPECT_EQ(PaddedDatabaseID(item), text) << id;
    }
}

TEST_F(CSVExchangeTest, ImportFindsTheItemByIDThenFileThenExternalIDAndChangesOnlyWhatIsGiven) {
    TRef<IPlaylistItem> first = AddFile("/audio/music/first.mp3", "First", {"Old"});
    first->SetExternalID("X1");
    first->SetComment("keep");
    fDB->SavePlaylistItem(first);
    TRef<IPlaylistItem> second = AddFile("/audio/music/second.mp3", "Second");
    TRef<IPlaylistItem> dummy = NewItem("Dummy");
    dummy->SetTitle("Dummy");
    dummy->SetExternalID("D1");
    Add(dummy);

    struct TCase {
        std::string Line;
        std::string Shown;
    };
    const TCase cases[] = {
        // Only looked up: the external id is set, nothing else changes.
        {Line({"1", "NEW1"}), "NEW1"},
        // "-" as external id keeps it; the title changes.
        {Line({"00000002", "-", "-", "Second title"}), "-"},
        // Unknown id, found by its file name; an empty external id is stored.
        {Line({"77", "", "/audio/music/second.mp3", "-", "X/Y"}), ""},
        // By external id: the id is not set again; the duration reads "," as separator.
        {Line({"0", "D1", "", "Dummy title", "-", "-", "-", "12,5", "3"}), "D1"},
        // Nothing to look up by: nothing stored.
        {Line({"0", "", ""}), ""},
        {Line({"0", "-", "-", "Nobody"}), ""},
        {"1,2,3", kWrongColumnCount},
        {"", kWrongColumnCount},
        {Line({"1", "-"}) + ",extra", kWrongColumnCount},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ImportLine(c.Line), c.Shown) << c.Line;

    TRef<IPlaylistItem> loadedFirst = Load(first);
    EXPECT_EQ(loadedFirst->GetExternalID(), "NEW1");
    EXPECT_EQ(loadedFirst->GetTitle(), "First");
    EXPECT_EQ(loadedFirst->GetArtistsString(), "Old");
    EXPECT_EQ(loadedFirst->GetComment(), "keep");
    TRef<IPlaylistItem> loadedSecond = Load(second);
    EXPECT_EQ(loadedSecond->GetTitle(), "Second title");
    EXPECT_EQ(loadedSecond->GetExternalID(), "");
    EXPECT_EQ(loadedSecond->GetArtistsString(), "X/Y");
    TRef<IPlaylistItem> loadedDummy = Load(dummy);
    EXPECT_EQ(loadedDummy->GetTitle(), "Dummy title");
    EXPECT_DOUBLE_EQ(loadedDummy->GetDuration(), 12.5);
    // The cue column of an item that is not cueable is ignored.
    EXPECT_FALSE(loadedDummy->IsCueable());
    EXPECT_EQ(QuerySQLite(fDatabase->GetFilename(), "SELECT COUNT(*) FROM items"), "3");
}

TEST_F(CSVExchangeTest, EmptyAndUnreadableNumbersStoreZero) {
    TRef<IPlaylistItem> song = AddFile("/audio/music/s.mp3", "S", {}, 99);
    song->SetCuePosition(ptCueIn, 4);
    song->SetCuePosition(ptRamp1, 5);
    fDB->SavePlaylistItem(song);
    EXPECT_EQ(ImportLine(Line({"1", "-", "-", "-", "-", "-", "-", "", "abc", "1e999"})), "-");
    TRef<IPlaylistItem> loaded = Load(song);
    EXPECT_DOUBLE_EQ(loaded->GetDuration(), 0);
    EXPECT_DOUBLE_EQ(loaded->GetCuePosition(ptCueIn), 0);
    EXPECT_DOUBLE_EQ(loaded->GetCuePosition(ptRamp1), 0);
}

TEST_F(CSVExchangeTest, AFileOfNulBytesLongLinesAndMixedLineEndsImportsTheUsableLines) {
    AddFile("/audio/music/a.mp3", "A");
    AddFile("/audio/music/b.mp3", "B");
    const std::string bytes = std::string("\0\0\0\r\n", 5) + Line({"1", "-", "-", "Title A"}) + "\r" +
                              std::string(1 << 20, 'z') + "\n" + Line({"2", "-", "-", "Title B"}) + "\n";
    const std::string file = fFiles.WriteFile("mixed.csv", bytes);
    auto progress = MakeRef<TRecordingProgress>();
    Made<TCSVDBImporter>()->ImportFile(DB(), file, progress);
    EXPECT_EQ(progress->Items, (std::vector<std::string>{kWrongColumnCount, "-", kWrongColumnCount, "-"}));
    EXPECT_EQ(fDB->CreatePlaylistItem("1")->GetTitle(), "Title A");
    EXPECT_EQ(fDB->CreatePlaylistItem("2")->GetTitle(), "Title B");

    // An empty file: the indicator runs with a maximum of 0 and no line is offered.
    auto empty = MakeRef<TRecordingProgress>();
    Made<TCSVDBImporter>()->ImportFile(DB(), fFiles.WriteFile("empty.csv", ""), empty);
    EXPECT_EQ(empty->Calls, (std::vector<std::string>{"max 0", "start", "stop"}));
}

// What a file may hold that no item can: NUL characters are taken out of the
// line, times no item can have are stored as 0, and each such line is logged
// with its number as a warning also when no progress window shows the import
// (a script's), as is a line passed over.
TEST_F(CSVExchangeTest, FieldsNoItemCanHoldAreCleanedAndEveryCleanedOrSkippedLineIsLogged) {
    TRef<IPlaylistItem> song = AddFile("/audio/music/s.mp3", "S", {}, 99);
    song->SetCuePosition(ptCueIn, 4);
    fDB->SavePlaylistItem(song);
    std::vector<std::string> warnings;
    SetSystemLogProc([&](TLogCategory iCategory, const std::string& iText) {
        if (iCategory == lcWarning) warnings.push_back(iText);
    });
    const std::string file = fFiles.WriteFile(
        "odd.csv", Line({"1", "-", "-", std::string("Ti\0tle", 6), "-", "-", "-", "1e308", "-1"}) + "\r\n" +
                       "1,2,3\r\n" + Line({"1", "-", "-", "-", "-", "-", "-", "31622401", "12.5"}) + "\r\n");
    Made<TCSVDBImporter>()->ImportFile(DB(), file, nullptr);
    SetSystemLogProc(nullptr);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Import, line 1: NUL characters removed",
                            "Import, line 1: Duration \"1e308\" is no time of an item: stored as 0",
                            "Import, line 1: " + CuePositionTypeToDisplayName(ptCueIn) +
                                " \"-1\" is no time of an item: stored as 0",
                            "Import, line 2: line skipped ([wrong column count])",
                            "Import, line 3: Duration \"31622401\" is no time of an item: stored as 0",
                        }));
    TRef<IPlaylistItem> loaded = Load(song);
    EXPECT_EQ(loaded->GetTitle(), "Title");
    EXPECT_DOUBLE_EQ(loaded->GetDuration(), 0);
    EXPECT_DOUBLE_EQ(loaded->GetCuePosition(ptCueIn), 12.5);
}

// A library that runs transactions, as the program's does, with a second
// connection that sees only what was committed.
class CSVGroupedImportTest : public CSVExchangeTest {
protected:
    CSVGroupedImportTest() : CSVExchangeTest(true) {}

    // iCount items "Old 1" ... stored at once; lines that retitle the first iLines "New n".
    std::string ImportFileOf(int iCount, int iLines) {
        {
            TUpdateBracket bracket(*fDB);
            fDB->BeginTransaction();
            for (int i = 1; i <= iCount; ++i) {
                TRef<IPlaylistItem> item = NewItem("Dummy");
                item->SetTitle("Old " + std::to_string(i));
                fDB->SavePlaylistItemEx(item, {soAddItem}, 0);
            }
            fDB->CommitTransaction();
        }
        std::string text;
        for (int i = 1; i <= iLines; ++i)
            text += Line({std::to_string(i), "-", "-", "New " + std::to_string(i)}) + "\r\n";
        return fFiles.WriteFile("retitle.csv", text);
    }
    // The new titles another connection sees.
    int Committed() { return std::stoi(QuerySQLite(fDatabase->GetFilename(), "SELECT COUNT(*) FROM items WHERE title LIKE 'New %'")); }

    // Calls iShown for every line the import shows.
    class TWatchingProgress final : public TInterfacedObject, public IProgressIndicator {
    public:
        explicit TWatchingProgress(std::function<void()> iShown) : fShown(std::move(iShown)) {}
        void StartProgress() override {}
        void StopProgress() override {}
        void SetMax(int) override {}
        void StepIt() override {}
        void SetTitle(const std::string&) override {}
        void SetCurrentItem(const std::string&) override { fShown(); }
        TSkipRetryAbort SkipRetryAbort(const std::string&) override { return TSkipRetryAbort::srtAbort; }
        bool WasCanceled() override { return false; }
        TRef<IProgressIndicator> CreateSubIndicator() override { return TDummyProgressIndicator::Create(); }

    private:
        std::function<void()> fShown;
    };
};

TEST_F(CSVGroupedImportTest, LinesAreCommittedInGroupsOfAThousandAndAtTheEnd) {
    constexpr int kLines = TLineBasedDBImporter::kLinesPerCommit + 200;
    const std::string file = ImportFileOf(kLines, kLines);
    std::vector<int> seen;
    Made<TCSVDBImporter>()->ImportFile(DB(), file, MakeRef<TWatchingProgress>([&] { seen.push_back(Committed()); }));
    ASSERT_EQ(seen.size(), static_cast<size_t>(kLines));
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[TLineBasedDBImporter::kLinesPerCommit - 1], 0);
    EXPECT_EQ(seen[TLineBasedDBImporter::kLinesPerCommit], TLineBasedDBImporter::kLinesPerCommit);
    EXPECT_EQ(seen.back(), TLineBasedDBImporter::kLinesPerCommit);
    EXPECT_EQ(Committed(), kLines);
}

TEST_F(CSVGroupedImportTest, AGroupIsCommittedOnceASecondHasPassed) {
    const std::string file = ImportFileOf(7, 7);
    std::vector<int> seen;
    // Each line takes 400 ms: the third ends the first second.
    Made<TCSVDBImporter>()->ImportFile(DB(), file, MakeRef<TWatchingProgress>([&] {
                                           seen.push_back(Committed());
                                           fClock.Advance(400);
                                       }));
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 3, 3, 3, 6}));
    EXPECT_EQ(Committed(), 7);
}

// The third line fails after its title was written: the lines before it stay
// stored, nothing of it is left, the error goes on, and the library is usable.
TEST_F(CSVGroupedImportTest, AFailingLineKeepsTheLinesBeforeItAndLeavesNothingHalfWritten) {
    ImportFileOf(4, 0);
    Run("CREATE TRIGGER refuse BEFORE INSERT ON item_artists WHEN NEW.artist='Refused' "
        "BEGIN SELECT RAISE(ABORT, 'artist refused'); END");
    const std::string file = fFiles.WriteFile(
        "failing.csv", Line({"1", "-", "-", "New 1"}) + "\r\n" + Line({"2", "-", "-", "New 2"}) + "\r\n" +
                           Line({"3", "-", "-", "New 3", "Refused"}) + "\r\n" + Line({"4", "-", "-", "New 4"}) + "\r\n");
    try {
        Made<TCSVDBImporter>()->ImportFile(DB(), file, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const ESQLError& e) {
        EXPECT_NE(std::string(e.what()).find("artist refused"), std::string::npos) << e.what();
    }
    const std::string db = fDatabase->GetFilename();
    EXPECT_EQ(QuerySQLite(db, "SELECT group_concat(title, '|') FROM (SELECT title FROM items ORDER BY idx)"),
              "New 1|New 2|Old 3|Old 4");
    EXPECT_EQ(QuerySQLite(db, "SELECT COUNT(*) FROM item_artists"), "0");
    // No transaction was left open: a save is committed at once.
    TRef<IPlaylistItem> fourth = fDB->CreatePlaylistItem("4");
    fourth->SetTitle("Saved");
    fDB->SavePlaylistItem(fourth);
    EXPECT_EQ(QuerySQLite(db, "SELECT title FROM items WHERE idx=4"), "Saved");
}

} // namespace
