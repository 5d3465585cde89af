/*
 * Keeps computed waveform peak chunks in an SQLite cache and returns them as long as their last
 * access is not older than the audio file's date. EncodePeakChunk packs a chunk into text for one
 * row, and DecodePeakChunk unpacks it for a single read or a bulk load. The first call that needs
 * the connection opens it, and a database error drops it so that the next call starts with a new
 * one. One time per row serves two purposes: it is checked against the file's date, and it is the
 * age by which old rows are purged. Failed reads, writes and loads end as log warnings, a failed
 * delete as an exception.
 */
#include "editors/graphical_cueing_module.h"

#include <fmt/printf.h>
#include <sqlite3.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <vector>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/instance/logger.h"
#include "core/object/base_list.h"
#include "core/object/instance_data.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

constexpr size_t kChunkBytes = kPeaksPerChunk * sizeof(float);
static_assert(kChunkBytes == 16384);

// A changed setting of the module.
constexpr uint32_t kCacheSettingChanged = 1;

// The ISO text bound to lastaccess is not a number, so SQLite keeps it as text despite the
// column's numeric affinity, and comparisons with it are string comparisons.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS peakdata (url VARCHAR NOT NULL, level INT NOT NULL, idx INT NOT NULL, "
    "lastaccess TIMESTAMP NOT NULL, data BLOB, PRIMARY KEY (url,level,idx))";
constexpr const char* kCreateIndex = "CREATE INDEX IF NOT EXISTS peakdata_lastaccess ON peakdata(lastaccess)";
constexpr const char* kSelectChunk =
    "SELECT data, lastaccess FROM peakdata WHERE url=? AND level=? AND idx=? AND lastaccess >= ?";
// Only the rows still fresh for the file are touched: the stale chunks of a
// file that changed must not pass for new ones.
constexpr const char* kTouchURL = "UPDATE peakdata SET lastaccess=? WHERE url=? AND lastaccess >= ?";
// The primary key is url, level and idx, so writing a chunk again replaces its row, stale value
// included, instead of adding a second one.
constexpr const char* kWriteChunk =
    "INSERT OR REPLACE INTO peakdata (url,level,idx,lastaccess,data) VALUES(?,?,?,?,?)";
constexpr const char* kPurge = "DELETE FROM peakdata WHERE lastaccess < ?";
constexpr const char* kDeleteURL = "DELETE FROM peakdata WHERE url=?";
constexpr const char* kLoadURL = "SELECT level, idx, data FROM peakdata WHERE url=? AND lastaccess >= ?";

constexpr const char* kCommands[] = {
    "CUEEDITOR ZOOM IN",  "CUEEDITOR ZOOM OUT", "CUEEDITOR ZOOM OUT FULL", "MIXEDITOR ZOOM IN",
    "MIXEDITOR ZOOM OUT", "MIXEDITOR ZOOM OUT FULL", "MIXEDITOR PLAY",     "MIXEDITOR PAUSE",
    "MIXEDITOR PREVIOUS", "MIXEDITOR NEXT",     "MIXEDITOR REDO",          "MIXEDITOR UNDO",
    "MIXEDITOR CLOSE",    "MIXEDITOR CANCEL"};

// Last-access times and the dates they are compared with, as the cache stores them.
std::string AccessText(TDateTime iValue) {
    // The text must sort in the order of time, because the queries compare it as a string with >=
    // and <.
    return DateTimeToISOStr(iValue);
}

// Tells a database failure from a bad chunk: the module drops its connection for this type only,
// since a value that fails to decode says nothing against the connection.
class ESQLiteError : public Exception {
public:
    using Exception::Exception;
};

} // namespace

// The value is bound as text, so the compressed bytes must not contain a zero. Escaping turns the
// bytes 25 30 00 (hex) into "%%0%0", which can be read back in one way only because a literal % is
// doubled.
std::string EncodePeakChunk(const TPeakData& iData) {
    unsigned char raw[kChunkBytes];
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(raw, iData.data(), kChunkBytes);
    } else {
        // Builds the bytes from the low end up, so a big-endian machine stores the same value: 1.0
        // has the bits 0x3F800000 and gives 00 00 80 3F.
        for (size_t i = 0; i < iData.size(); ++i) {
            const uint32_t bits = std::bit_cast<uint32_t>(iData[i]);
            for (size_t b = 0; b < 4; ++b)
                raw[i * 4 + b] = static_cast<unsigned char>(bits >> (8 * b));
        }
    }
    uLongf size = compressBound(kChunkBytes);
    std::vector<unsigned char> packed(size);
    if (compress2(packed.data(), &size, raw, kChunkBytes, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Exception("zlib: cannot compress peak data");
    std::string result;
    result.reserve(size + size / 64 + 16);
    for (uLongf i = 0; i < size; ++i) {
        const unsigned char c = packed[i];
        if (c == 0)
            result += "%0";
        else if (c == '%')
            result += "%%";
        else
            result += static_cast<char>(c);
    }
    return result;
}

// Undoes the escaping, inflates, checks the size and only then writes oData, so a value that is
// refused leaves the caller's data as it was.
void DecodePeakChunk(std::string_view iValue, TPeakData& oData) {
    std::vector<unsigned char> packed;
    packed.reserve(iValue.size());
    for (size_t i = 0; i < iValue.size(); ++i) {
        const char c = iValue[i];
        // The second character decides and is consumed with the first. In "%%0" the pair gives %,
        // and the 0 after it stands for itself. A % followed by something else, or at the very
        // end, is kept as a plain byte.
        if (c == '%' && i + 1 < iValue.size() && (iValue[i + 1] == '0' || iValue[i + 1] == '%')) {
            packed.push_back(iValue[i + 1] == '0' ? 0 : '%');
            ++i;
        } else {
            packed.push_back(static_cast<unsigned char>(c));
        }
    }
    // Inflates the whole value, so a stream longer than a chunk shows its true size.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw Exception("zlib: cannot inflate peak data");
    stream.next_in = packed.data();
    stream.avail_in = static_cast<uInt>(packed.size());
    std::vector<unsigned char> raw;
    unsigned char buffer[kChunkBytes];
    int result = Z_OK;
    // Each round empties one buffer into raw. When the input ends early, inflate can make no
    // progress and returns Z_BUF_ERROR, so the loop ends without Z_STREAM_END; an empty value ends
    // the same way.
    while (result == Z_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof(buffer);
        result = inflate(&stream, Z_NO_FLUSH);
        raw.insert(raw.end(), buffer, buffer + (sizeof(buffer) - stream.avail_out));
        if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    // Copied out before inflateEnd closes the stream. It is empty when the data merely stops
    // short, since zlib sets no text for that, and the fixed message below takes its place.
    const std::string message = stream.msg ? stream.msg : "";
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw Exception("zlib: " + (message.empty() ? std::string("peak data is incomplete") : message));
    if (raw.size() != kChunkBytes) throw Exception(fmt::sprintf(kInvalidPeakDataSize, raw.size()));
    for (size_t i = 0; i < oData.size(); ++i) {
        uint32_t bits = 0;
        for (size_t b = 0; b < 4; ++b)
            bits |= static_cast<uint32_t>(raw[i * 4 + b]) << (8 * b);
        oData[i] = std::bit_cast<float>(bits);
    }
}

// The cache file on one sqlite3 connection, with its statements prepared
// once. Not locked: the module serialises its callers.
class TPeakCacheFile {
public:
    explicit TPeakCacheFile(const std::string& iFileName) {
        if (sqlite3_open_v2(iFileName.c_str(), &fDB, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            // sqlite3_open_v2 usually leaves a handle even when it fails; that handle carries the
            // message and still has to be closed. If there was no memory for one it is null, which
            // sqlite3_close_v2 accepts.
            const std::string message = fDB ? sqlite3_errmsg(fDB) : "out of memory";
            sqlite3_close_v2(fDB);
            throw ESQLiteError(message);
        }
        try {
            // A cache may lose its last chunks to a power failure, but a write
            // must not wait for the disk: write-ahead log, synced at checkpoints.
            // A locked file keeps its journal mode; the schema is what must succeed.
            sqlite3_exec(fDB, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            sqlite3_exec(fDB, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
            // The table must exist before the statements are prepared, as SQLite checks the names
            // while it compiles them.
            Exec(kCreateTable);
            Exec(kCreateIndex);
            fSelect = Prepare(kSelectChunk);
            fTouch = Prepare(kTouchURL);
            fWrite = Prepare(kWriteChunk);
            fPurge = Prepare(kPurge);
            fDelete = Prepare(kDeleteURL);
            fLoad = Prepare(kLoadURL);
        } catch (...) {
            Close();
            throw;
        }
    }
    ~TPeakCacheFile() { Close(); }
    TPeakCacheFile(const TPeakCacheFile&) = delete;
    TPeakCacheFile& operator=(const TPeakCacheFile&) = delete;

    // The stored value of a fresh chunk, or false.
    bool Select(const std::string& iURL, int iLevel, int iIndex, const std::string& iFresh, std::string& oData) {
        TRun run(*this, fSelect);
        BindText(fSelect, 1, iURL);
        Check(sqlite3_bind_int(fSelect, 2, iLevel));
        Check(sqlite3_bind_int(fSelect, 3, iIndex));
        BindText(fSelect, 4, iFresh);
        const int result = sqlite3_step(fSelect);
        // No row means that the chunk was never stored, was deleted, or is older than iFresh.
        // oData is left alone then.
        if (result == SQLITE_DONE) return false;
        if (result != SQLITE_ROW) Fail();
        oData = Column(fSelect, 0);
        return true;
    }
    // Renews all fresh chunks of the file at once, not just the one that was read, so that a file
    // in use does not lose some of its levels to the purge.
    void Touch(const std::string& iURL, const std::string& iNow, const std::string& iFresh) {
        TRun run(*this, fTouch);
        BindText(fTouch, 1, iNow);
        BindText(fTouch, 2, iURL);
        BindText(fTouch, 3, iFresh);
        Done(fTouch);
    }
    void Write(const std::string& iURL, int iLevel, int iIndex, const std::string& iNow,
               const std::string& iData) {
        TRun run(*this, fWrite);
        BindText(fWrite, 1, iURL);
        Check(sqlite3_bind_int(fWrite, 2, iLevel));
        Check(sqlite3_bind_int(fWrite, 3, iIndex));
        BindText(fWrite, 4, iNow);
        BindText(fWrite, 5, iData);
        Done(fWrite);
    }
    void Purge(const std::string& iBefore) {
        TRun run(*this, fPurge);
        BindText(fPurge, 1, iBefore);
        Done(fPurge);
    }
    void Delete(const std::string& iURL) {
        TRun run(*this, fDelete);
        BindText(fDelete, 1, iURL);
        Done(fDelete);
    }
    struct TRow {
        int Level;
        int Index;
        std::string Data;
    };
    std::vector<TRow> Load(const std::string& iURL, const std::string& iFresh) {
        TRun run(*this, fLoad);
        BindText(fLoad, 1, iURL);
        BindText(fLoad, 2, iFresh);
        std::vector<TRow> rows;
        int result;
        while ((result = sqlite3_step(fLoad)) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int(fLoad, 0), sqlite3_column_int(fLoad, 1), Column(fLoad, 2)});
        if (result != SQLITE_DONE) Fail();
        return rows;
    }

private:
    // Leaves the statement reset and unbound, however the run ends.
    struct TRun {
        TRun(TPeakCacheFile&, sqlite3_stmt* iStatement) : Statement(iStatement) {}
        // SQLite refuses to bind to a statement that was stepped and not reset, and an unfinished
        // SELECT would keep its read transaction open. The results are ignored, because reset only
        // repeats the error of the failed step, which is already being thrown.
        ~TRun() {
            sqlite3_reset(Statement);
            sqlite3_clear_bindings(Statement);
        }
        sqlite3_stmt* Statement;
    };

    [[noreturn]] void Fail() { throw ESQLiteError(sqlite3_errmsg(fDB)); }
    void Check(int iResult) {
        if (iResult != SQLITE_OK) Fail();
    }
    void Exec(const char* iSQL) {
        char* error = nullptr;
        if (sqlite3_exec(fDB, iSQL, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : sqlite3_errmsg(fDB);
            sqlite3_free(error);
            throw ESQLiteError(message);
        }
    }
    // Registers the statement for Close, which finalizes what is in fStatements; fSelect and its
    // siblings are plain copies of those pointers and own nothing.
    sqlite3_stmt* Prepare(const char* iSQL) {
        sqlite3_stmt* statement = nullptr;
        Check(sqlite3_prepare_v3(fDB, iSQL, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
        fStatements.push_back(statement);
        return statement;
    }
    void BindText(sqlite3_stmt* iStatement, int iIndex, const std::string& iText) {
        Check(sqlite3_bind_text(iStatement, iIndex, iText.data(), static_cast<int>(iText.size()),
                                SQLITE_TRANSIENT));
    }
    void Done(sqlite3_stmt* iStatement) {
        if (sqlite3_step(iStatement) != SQLITE_DONE) Fail();
    }
    static std::string Column(sqlite3_stmt* iStatement, int iColumn) {
        // Asking for the bytes first settles their form, and the size is then that of the same
        // form. A null pointer, as for NULL, becomes an empty string, which DecodePeakChunk
        // refuses.
        const void* bytes = sqlite3_column_blob(iStatement, iColumn);
        const int size = sqlite3_column_bytes(iStatement, iColumn);
        return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
    }
    void Close() {
        for (sqlite3_stmt* statement : fStatements)
            sqlite3_finalize(statement);
        fStatements.clear();
        if (fDB) sqlite3_close_v2(fDB);
        fDB = nullptr;
    }

    sqlite3* fDB = nullptr;
    std::vector<sqlite3_stmt*> fStatements;
    sqlite3_stmt* fSelect = nullptr;
    sqlite3_stmt* fTouch = nullptr;
    sqlite3_stmt* fWrite = nullptr;
    sqlite3_stmt* fPurge = nullptr;
    sqlite3_stmt* fDelete = nullptr;
    sqlite3_stmt* fLoad = nullptr;
};

const TClassInfo TGraphicalCueingModule::ClassInfo =
    TClassInfo::Of<TGraphicalCueingModule>("TGraphicalCueingModule");

TGraphicalCueingModule::TGraphicalCueingModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}

TGraphicalCueingModule::~TGraphicalCueingModule() = default;

std::string TGraphicalCueingModule::GetDescription() {
    return kGraphicalCueingDescription;
}

TRef<IStrings> TGraphicalCueingModule::GetCommandList() {
    TRef<IStrings> result = TBaseModule::GetCommandList();
    for (const char* command : kCommands)
        result->Add(command);
    return result;
}

void TGraphicalCueingModule::Initialize() {
    TBaseModule::Initialize();
    // The graphical cue editor is filed under the cue editor category once
    // the instance has made its modules (editors_library.cpp), after the text
    // cue editor, and only when this module is loaded.
}

void TGraphicalCueingModule::Finalize() {
    {
        // Taken so that an operation under way on another thread ends before its connection goes.
        TUpdateBracket bracket(*this);
        fCache.reset();
    }
    TBaseModule::Finalize();
}

std::string TGraphicalCueingModule::GetCacheFileName() {
    return GetInstance()->GetRootFolder() + kPeakCacheFileName;
}

TTimeValue TGraphicalCueingModule::GetCacheMinDuration() {
    return GetTimeValueLocked(fCacheMinDuration);
}

void TGraphicalCueingModule::SetCacheMinDuration(TTimeValue iValue) {
    SetTimeValueChanged(fCacheMinDuration, iValue, kCacheSettingChanged);
}

TPeakCacheFile& TGraphicalCueingModule::Cache() {
    if (!fCache) fCache = std::make_unique<TPeakCacheFile>(GetCacheFileName());
    return *fCache;
}

void TGraphicalCueingModule::DropCache() {
    fCache.reset();
}

void TGraphicalCueingModule::Warn(const char* iPattern, const std::string& iURL, const std::string& iMessage) {
    InstanceLog(*GetInstance(), lcWarning, fmt::sprintf(iPattern, iURL, iMessage));
}

// A miss and a failure both return false and leave oData alone; only the failure is logged.
bool TGraphicalCueingModule::ReadPeakChunk(const std::string& iURL, int iLevel, int iIndex, TDateTime iFileDate,
                                           TPeakData& oData) {
    std::string error;
    bool found = false;
    {
        TUpdateBracket bracket(*this);
        try {
            const std::string fresh = AccessText(iFileDate);
            std::string value;
            if (Cache().Select(iURL, iLevel, iIndex, fresh, value)) {
                TPeakData data;
                DecodePeakChunk(value, data);
                Cache().Touch(iURL, AccessText(Now()), fresh);
                // Handed over last: if decoding or Touch throws, the caller's data is unchanged
                // and found stays false.
                oData = data;
                found = true;
            }
        } catch (const ESQLiteError& e) {
            // The connection may be what failed, so it is not kept. A chunk that does not decode
            // lands in the handler below, which leaves the connection open.
            DropCache();
            error = e.what();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    if (!error.empty()) Warn(kErrorReadingPeakData, iURL, error);
    return found;
}

void TGraphicalCueingModule::WritePeakChunk(const std::string& iURL, int iLevel, const TPeakData& iData,
                                            int iIndex) {
    std::string error;
    {
        TUpdateBracket bracket(*this);
        try {
            const std::string value = EncodePeakChunk(iData);
            const TDateTime now = Now();
            Cache().Write(iURL, iLevel, iIndex, AccessText(now), value);
            // TDateTime counts days, so 1.0 / 24 is one hour, and a run of writes does not purge
            // with each chunk. With an expiry of 14 days, a write on the 20th at 10:00 cuts the
            // bound to the bare date of the 6th, a text that sorts before the times of that day.
            if (now > fLastPurge + 1.0 / 24) {
                // Rows last read or written before the day that lies the expiry
                // back from today go; rows of that day itself stay.
                Cache().Purge(AccessText(now - fExpiryDays).substr(0, 10));
                // Moved on only after the purge went through, so one that throws is tried again at
                // the next write.
                fLastPurge = now;
            }
        } catch (const ESQLiteError& e) {
            DropCache();
            error = e.what();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    if (!error.empty()) Warn(kErrorWritingPeakData, iURL, error);
}

// Unlike in reading and writing, a failure is left to the caller: the connection is dropped and
// the exception passed on.
void TGraphicalCueingModule::DeletePeakData(const std::string& iURL) {
    TUpdateBracket bracket(*this);
    try {
        Cache().Delete(iURL);
    } catch (const ESQLiteError&) {
        DropCache();
        throw;
    }
}

void TGraphicalCueingModule::LoadPeakData(const std::string& iURL, const TRef<IPeakAnalyzer>& iAnalyzer,
                                          TDateTime iFileDate) {
    std::vector<TPeakCacheFile::TRow> rows;
    std::string error;
    {
        TUpdateBracket bracket(*this);
        try {
            rows = Cache().Load(iURL, AccessText(iFileDate));
        } catch (const ESQLiteError& e) {
            DropCache();
            error = e.what();
        }
    }
    // The analyzer takes its own lock, which comes before the module's.
    if (error.empty() && iAnalyzer) {
        try {
            TPeakData data;
            // A chunk that fails to decode ends the loop: those before it are already with the
            // analyzer, those after it are not delivered.
            for (const TPeakCacheFile::TRow& row : rows) {
                DecodePeakChunk(row.Data, data);
                iAnalyzer->SetCacheData(row.Level, row.Index, data);
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    if (!error.empty()) Warn(kErrorReadingPeakData, iURL, error);
}

} // namespace korvandi
