/*
 * Exercises a cache of audio peak chunks kept in an SQLite file: its row format, freshness against
 * a file's date, expiry, and its answers to damaged data or a locked file. The module takes its
 * folder from TFolderInstance and its time from a virtual clock, so the stamps and ages in the
 * checks are exact. Results are checked through the module's own calls and through separate SQLite
 * connections, which show what is really stored. Loaded chunks arrive in TRecordingAnalyzer, and a
 * log hook gathers the warnings.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <mutex>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "editors/graphical_cueing_module.h"
#include "platform/clock.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// An instance whose data folder is a temporary folder.
class TFolderInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    std::string GetRootFolder() override { return Folder.Path(); }
    // Public, because the fixture builds the path of the cache file from it. Declared before the
    // dispatcher and the factory, it is also destroyed after them.
    TTempFolder Folder;

private:
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
};

// Takes the chunks the cache hands over.
class TRecordingAnalyzer final : public TUpdateObject, public virtual IPeakAnalyzer {
public:
    static const TClassInfo ClassInfo;
    explicit TRecordingAnalyzer(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    void Initialize(const TRef<IPlaylistItem>&) override {}
    TPeakAnalyzerState GetState() override { return pasReady; }
    std::string GetURL() override { return {}; }
    bool GetData(TTimeValue, double, TSingleArray&) override { return true; }
    // Keeps only the first value of a chunk. That is enough to tell chunks apart, since the tests
    // give each URL, level and index they load a first value of its own.
    void SetCacheData(int iLevel, int iIndex, const TPeakData& iData) override {
        Chunks.push_back({iLevel, iIndex, iData[0]});
    }
    struct TChunk {
        int Level, Index;
        float First;
        bool operator==(const TChunk&) const = default;
    };
    std::vector<TChunk> Chunks;
};
const TClassInfo TRecordingAnalyzer::ClassInfo = TClassInfo::Of<TRecordingAnalyzer>("TRecordingAnalyzer");

// A rising ramp, so that a shifted or shortened chunk compares unequal. With 4096 values it climbs
// by just under 0.5: Chunk(0.25f) runs from 0.25 to about 0.7499.
TPeakData Chunk(float iFirst) {
    TPeakData data{};
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = iFirst + static_cast<float>(i) / 8192.0f;
    return data;
}

// The bytes as the cache writes them: zlib, then "%0" for 0x00 and "%%" for "%".
std::string StoredValue(const std::vector<unsigned char>& iRaw) {
    // compressBound gives the largest size the result can have; compress2 then replaces it with
    // the real one. The loop below therefore counts to size, not to packed.size().
    uLongf size = compressBound(iRaw.size());
    std::vector<unsigned char> packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, iRaw.data(), iRaw.size(), Z_DEFAULT_COMPRESSION), Z_OK);
    std::string value;
    // Escaping the escape sign as well keeps the value reversible: the bytes 0x25 0x00 become
    // "%%%0".
    for (uLongf i = 0; i < size; ++i)
        value += packed[i] == 0 ? std::string("%0") : packed[i] == '%' ? std::string("%%") : std::string(1, char(packed[i]));
    return value;
}

class GraphicalCueingModule : public testing::Test {
protected:
    GraphicalCueingModule() {
        SetClock(&fClock);
        // Only warnings are kept. The lock allows a message to arrive from another thread while a
        // test reads the list, and the previous hook is saved for the destructor to put back.
        fPrevious = ExchangeSystemLogProc([this](TLogCategory iCategory, const std::string& iText) {
            std::lock_guard lock(fLogLock);
            if (iCategory == lcWarning) fWarnings.push_back(iText);
        });
    }
    // The order matters: the module is finalized and released first, and work still queued runs
    // while the hook and the clock are in place. The hook captures this fixture and the clock is
    // one of its members, so both must be taken out before the fixture is gone.
    ~GraphicalCueingModule() override {
        fModule->Finalize();
        fModule.Reset();
        RunUntilIdle();
        ExchangeSystemLogProc(fPrevious);
        SetClock(nullptr);
    }
    // Hands the list over and leaves it empty, so each check sees only the warnings since the one
    // before.
    std::vector<std::string> Warnings() {
        std::lock_guard lock(fLogLock);
        return std::exchange(fWarnings, {});
    }
    std::string File() { return fInstance->Folder.File(kPeakCacheFileName); }
    // A statement on a connection of the test's own.
    void Exec(const std::string& iSQL) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
        // Stays null when the statement succeeds; sqlite3_free accepts null, so both outcomes
        // share the same clean-up.
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, iSQL.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // "url level idx lastaccess" of every row, in key order.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        sqlite3_open(File().c_str(), &db);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT url, level, idx, lastaccess FROM peakdata ORDER BY url, level, idx", -1,
                           &statement, nullptr);
        // If the file cannot be opened or has no such table, the statement is null and the answer
        // is an empty list, which the caller's comparison then reports.
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            rows.push_back(fmt::format("{} {} {} {}", (const char*)sqlite3_column_text(statement, 0),
                                       sqlite3_column_int(statement, 1), sqlite3_column_int(statement, 2),
                                       (const char*)sqlite3_column_text(statement, 3)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }
    // Takes fractions too: 1.0 / 24 advances the clock by an hour, 3,600,000 ms.
    void AdvanceDays(double iDays) { fClock.Advance(static_cast<uint64_t>(iDays * kMillisecondsPerDay)); }

    // 2025-12-09 12:00 local.
    TVirtualClock fClock{1000, 46000.5};
    // Must stay above fModule: members are built in the order of declaration, and the module is
    // created from this instance. In the reverse order of destruction the instance also outlives
    // it.
    TRef<TFolderInstance> fInstance = MakeRef<TFolderInstance>();
    TRef<TGraphicalCueingModule> fModule = CreateObject<TGraphicalCueingModule>(TRef<IInstanceData>(fInstance));
    std::mutex fLogLock;
    std::vector<std::string> fWarnings;
    TSystemLogProc fPrevious;
};

} // namespace

TEST_F(GraphicalCueingModule, DescribesItselfAndListsTheEditorsCommandWords) {
    EXPECT_EQ(fModule->GetID(), "GraphicalCueing");
    EXPECT_EQ(fModule->GetDescription(), "Graphical Cueing");
    const TRef<IStrings> commands = fModule->GetCommandList();
    std::vector<std::string> words;
    for (int i = 0; i < commands->GetCount(); ++i)
        words.push_back(commands->GetItem(i));
    EXPECT_EQ(words, (std::vector<std::string>{
                         "CUEEDITOR ZOOM IN", "CUEEDITOR ZOOM OUT", "CUEEDITOR ZOOM OUT FULL", "MIXEDITOR ZOOM IN",
                         "MIXEDITOR ZOOM OUT", "MIXEDITOR ZOOM OUT FULL", "MIXEDITOR PLAY", "MIXEDITOR PAUSE",
                         "MIXEDITOR PREVIOUS", "MIXEDITOR NEXT", "MIXEDITOR REDO", "MIXEDITOR UNDO",
                         "MIXEDITOR CLOSE", "MIXEDITOR CANCEL"}));
    EXPECT_EQ(fModule->GetCacheMinDuration(), 120.0);
}

// The file's rows as another program reads them: the schema's columns, the
// local time as text, and the floats behind the escaped zlib stream.
TEST_F(GraphicalCueingModule, StoresChunksInTheFilesOwnFormat) {
    TPeakData data = Chunk(0.25f);
    // Bytes that need escaping: 0x00 and "%" in the compressed stream.
    data[7] = 0;
    // The level stands before the data and the index after it, while ReadPeakChunk takes the two
    // side by side. Here level 2 and index 3 show up as "2 3" in the row.
    fModule->WritePeakChunk("file:///music/a.mp3", 2, data, 3);
    EXPECT_EQ(Rows(), std::vector<std::string>{"file:///music/a.mp3 2 3 2025-12-09 12:00:00"});

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM peakdata", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // Copied by its length, not as a C string, so that a zero byte would be found by the check
    // below. The copy must be made before sqlite3_finalize, which frees the memory behind the
    // column.
    const std::string value(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                            static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);

    EXPECT_EQ(value.find('\0'), std::string::npos);
    std::vector<unsigned char> packed;
    // Undoes the escaping: "%0" gives 0x00 and "%%" gives "%", the second character being consumed
    // by ++i. A lone "%" at the end, or one before another character, fails the test.
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%') {
            ASSERT_LT(i + 1, value.size());
            ASSERT_TRUE(value[i + 1] == '0' || value[i + 1] == '%');
            packed.push_back(value[++i] == '0' ? 0 : '%');
        } else {
            packed.push_back(static_cast<unsigned char>(value[i]));
        }
    }
    // Larger than a chunk, so that a stream slightly too long still inflates and shows its real
    // size. The right size is 4096 floats of 4 bytes, 16384.
    std::vector<unsigned char> raw(20000);
    uLongf size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &size, packed.data(), packed.size()), Z_OK);
    ASSERT_EQ(size, 16384u);
    // The first value, the one set to zero and the last. The bytes are put together lowest first,
    // whatever the byte order of the machine: value 7 comes from bytes 28 to 31.
    for (size_t i : {size_t{0}, size_t{7}, size_t{4095}}) {
        const uint32_t bits = raw[4 * i] | raw[4 * i + 1] << 8 | raw[4 * i + 2] << 16 | uint32_t(raw[4 * i + 3]) << 24;
        float value;
        std::memcpy(&value, &bits, 4);
        EXPECT_EQ(value, data[i]) << i;
    }
}

TEST_F(GraphicalCueingModule, AnswersOnlyRowsFreshForTheFilesDate) {
    // The virtual clock stands still until it is advanced, so all the rows written next carry
    // exactly this time.
    const TDateTime written = Now();
    fModule->WritePeakChunk("file:///a.mp3", 0, Chunk(0.5f), 0);
    fModule->WritePeakChunk("file:///a.mp3", 1, Chunk(0.6f), 1);
    // Written twice: one row, the later one.
    fModule->WritePeakChunk("file:///a.mp3", 1, Chunk(0.7f), 1);
    fModule->WritePeakChunk("http://radio.example/live", 0, Chunk(0.8f), 0);
    EXPECT_EQ(Rows().size(), 3u);

    TPeakData read{};
    EXPECT_TRUE(fModule->ReadPeakChunk("file:///a.mp3", 1, 1, written - 1, read));
    EXPECT_EQ(read, Chunk(0.7f));
    // Written in the very second the file changed: still fresh.
    EXPECT_TRUE(fModule->ReadPeakChunk("file:///a.mp3", 0, 0, written, read));
    EXPECT_EQ(read, Chunk(0.5f));
    // Index 1 exists at level 1 only; a read must match the level and the index together.
    EXPECT_FALSE(fModule->ReadPeakChunk("file:///a.mp3", 0, 1, written, read));
    // A network address has no file date: every row is fresh.
    EXPECT_TRUE(fModule->ReadPeakChunk("http://radio.example/live", 0, 0, 0, read));
    EXPECT_EQ(read, Chunk(0.8f));

    // The file changes an hour later; a chunk of the new file is stored and read.
    AdvanceDays(1.0 / 24);
    // The clock now reads 13:00:00 and the file's date is 12:59:59. The rows of 12:00:00 are older
    // than that and stale, while a row written now is fresh.
    const TDateTime changed = Now() - 1.0 / kSecondsPerDay;
    EXPECT_FALSE(fModule->ReadPeakChunk("file:///a.mp3", 0, 0, changed, read));
    fModule->WritePeakChunk("file:///a.mp3", 2, Chunk(0.9f), 0);
    // The hour between the write at 13:00 and the read at 14:00 makes the touch visible: the row
    // below ends with 14:00:00.
    AdvanceDays(1.0 / 24);
    EXPECT_TRUE(fModule->ReadPeakChunk("file:///a.mp3", 2, 0, changed, read));
    // That read touched only the new file's row: the old chunks stay stale.
    EXPECT_FALSE(fModule->ReadPeakChunk("file:///a.mp3", 0, 0, changed, read));
    EXPECT_FALSE(fModule->ReadPeakChunk("file:///a.mp3", 1, 1, changed, read));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"file:///a.mp3 0 0 2025-12-09 12:00:00",
                                                "file:///a.mp3 1 1 2025-12-09 12:00:00",
                                                "file:///a.mp3 2 0 2025-12-09 14:00:00",
                                                "http://radio.example/live 0 0 2025-12-09 12:00:00"}));

    // A load hands over the fresh chunks only, and touches nothing.
    auto analyzer = CreateObject<TRecordingAnalyzer>(TRef<IInstanceData>(fInstance));
    fModule->LoadPeakData("file:///a.mp3", TRef<IPeakAnalyzer>(analyzer), changed);
    EXPECT_EQ(analyzer->Chunks, (std::vector<TRecordingAnalyzer::TChunk>{{2, 0, 0.9f}}));
    analyzer->Chunks.clear();
    // With date 0 the old rows count as fresh again, so all three chunks of this URL arrive, and
    // none of the other URL.
    fModule->LoadPeakData("file:///a.mp3", TRef<IPeakAnalyzer>(analyzer), 0);
    EXPECT_EQ(analyzer->Chunks.size(), 3u);

    fModule->DeletePeakData("file:///a.mp3");
    EXPECT_EQ(Rows(), std::vector<std::string>{"http://radio.example/live 0 0 2025-12-09 12:00:00"});
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(GraphicalCueingModule, PurgesRowsUntouchedForTheExpiryAtMostHourly) {
    fModule->WritePeakChunk("file:///old.mp3", 0, Chunk(0.1f), 0);
    fModule->WritePeakChunk("file:///used.mp3", 0, Chunk(0.2f), 0);
    // The one in use is read yesterday, the other stays untouched.
    AdvanceDays(14);
    TPeakData read{};
    // A read counts as use and moves the row's stamp from 9 to 23 December.
    EXPECT_TRUE(fModule->ReadPeakChunk("file:///used.mp3", 0, 0, 0, read));
    AdvanceDays(1);
    // This write also purges. It is now 24 December: old.mp3 has been untouched for 15 days and
    // goes, used.mp3 for one day and stays.
    fModule->WritePeakChunk("file:///new.mp3", 0, Chunk(0.3f), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"file:///new.mp3 0 0 2025-12-24 12:00:00",
                                                "file:///used.mp3 0 0 2025-12-23 12:00:00"}));

    // Within the hour of a purge nothing is purged; after it the next write purges.
    Exec("INSERT INTO peakdata VALUES ('file:///stale.mp3', 0, 0, '2025-12-01 08:00:00', NULL)");
    AdvanceDays(0.5 / 24);
    fModule->WritePeakChunk("file:///new.mp3", 0, Chunk(0.3f), 1);
    EXPECT_EQ(Rows().size(), 4u);
    // 0.5 and 0.51 hours make 1.01 hours since the last purge, just past the limit.
    AdvanceDays(0.51 / 24);
    fModule->WritePeakChunk("file:///new.mp3", 0, Chunk(0.3f), 2);
    // Four again, but not the same four: stale.mp3 has gone and index 2 of new.mp3 has come.
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_EQ(Rows().front(), "file:///new.mp3 0 0 2025-12-24 12:00:00");
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(GraphicalCueingModule, RefusesDataThatDoesNotInflateToOneChunk) {
    fModule->WritePeakChunk("file:///a.mp3", 0, Chunk(0.5f), 0);
    // One byte less and one byte more than a chunk. Both values are sound zlib streams, correctly
    // escaped, so only the inflated size can be the reason for refusing them.
    for (size_t size : {size_t{16383}, size_t{16385}}) {
        const std::string value = StoredValue(std::vector<unsigned char>(size, 1));
        std::string quoted;
        for (char c : value)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        sqlite3* db = nullptr;
        sqlite3_open(File().c_str(), &db);
        sqlite3_stmt* statement = nullptr;
        // No WHERE clause is needed, as the table holds a single row.
        sqlite3_prepare_v2(db, "UPDATE peakdata SET data=?", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
        sqlite3_close(db);

        // Filled beforehand with known values, to show that a refused read leaves the caller's
        // data untouched.
        TPeakData read = Chunk(0.0f);
        EXPECT_FALSE(fModule->ReadPeakChunk("file:///a.mp3", 0, 0, 0, read));
        EXPECT_EQ(read, Chunk(0.0f));
        EXPECT_EQ(Warnings(), std::vector<std::string>{fmt::format(
                                  "Error reading peak data for file:///a.mp3: Invalid peak data size: {}", size)});
    }
}

// A damaged or locked file costs the cache, never the caller: reads answer
// false and writes go on, each with a warning; the next operation tries again.
TEST_F(GraphicalCueingModule, ADamagedOrLockedFileOnlyWarns) {
    {
        // The inner scope closes the stream, so the bytes are on disk before the module opens the
        // file.
        std::ofstream damaged(File(), std::ios::binary);
        damaged << std::string(4096, 'x');
    }
    TPeakData read{};
    EXPECT_FALSE(fModule->ReadPeakChunk("file:///a.mp3", 0, 0, 0, read));
    fModule->WritePeakChunk("file:///a.mp3", 0, Chunk(0.5f), 0);
    EXPECT_EQ(Warnings(), (std::vector<std::string>{
                              "Error reading peak data for file:///a.mp3: file is not a database",
                              "Error writing peak data for file:///a.mp3: file is not a database"}));
    // Unlike reading and writing, deleting passes the error on to the caller.
    EXPECT_THROW(fModule->DeletePeakData("file:///a.mp3"), Exception);

    // Another program holds the file locked, then lets it go.
    std::remove(File().c_str());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
    // An exclusive transaction takes the lock at once, without a statement that writes, so every
    // access by the module meets a locked file until the COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(fModule->ReadPeakChunk("file:///a.mp3", 0, 0, 0, read));
    fModule->WritePeakChunk("file:///a.mp3", 0, Chunk(0.5f), 0);
    auto analyzer = CreateObject<TRecordingAnalyzer>(TRef<IInstanceData>(fInstance));
    fModule->LoadPeakData("file:///a.mp3", TRef<IPeakAnalyzer>(analyzer), 0);
    // One warning for each of the three operations; the load reports its failure in the words of a
    // read.
    EXPECT_EQ(Warnings(), (std::vector<std::string>{
                              "Error reading peak data for file:///a.mp3: database is locked",
                              "Error writing peak data for file:///a.mp3: database is locked",
                              "Error reading peak data for file:///a.mp3: database is locked"}));
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // The other connection stored nothing, so the file is still empty and this write has to create
    // the table as well.
    fModule->WritePeakChunk("file:///a.mp3", 0, Chunk(0.5f), 0);
    EXPECT_TRUE(fModule->ReadPeakChunk("file:///a.mp3", 0, 0, 0, read));
    EXPECT_EQ(read, Chunk(0.5f));
    EXPECT_TRUE(Warnings().empty());
}
