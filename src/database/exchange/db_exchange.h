#pragma once

// Exchanging the music database's library and hour playlists with files of
// other broadcast systems. Three kinds of filter, each registered with the
// factory under the GUID of the interface it implements:
//   - an exporter writes items of the music database into one file;
//   - an importer reads one file and updates items of the music database;
//   - an hour-playlist importer reads day files and returns hour playlists,
//     which the caller stores.
// Nearly every format is one line of text per item: the line-based bases
// below run the loops and the progress, the formats format or read one line.
// The CSV-like formats share one set of field-list rules (SplitFieldList,
// JoinFieldList). Text files are read as UTF-8 (Windows-1252 when a file is
// not valid UTF-8) and written as UTF-8 with CR LF after every line.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/guid.h"
#include "core/base/interface.h"
#include "core/base/strings_adapter.h"
#include "core/contracts/playlist_contracts.h"
#include "core/contracts/progress_indicator.h"
#include "core/object/factory_class.h"
#include "database/korvandi_db.h"
#include "playlist/formats/playlist_storage.h"

namespace korvandi {

// Type descriptions of the filter classes (shown translated).
inline constexpr const char* kDBExportTypeDescription = "Database content export filter";
inline constexpr const char* kDBImportTypeDescription = "Database content import filter";
inline constexpr const char* kDBPlaylistImportTypeDescription = "Database playlist import filter";
// Shown for a line of a CSV-like format with the wrong number of fields.
inline constexpr const char* kWrongColumnCount = "[wrong column count]";

// The common base of the three filter interfaces.
class IDBStorage : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{5343B272-BD7B-4403-A1D3-349DA6A7D72E}");
};

class IDBExporter : public virtual IDBStorage {
public:
    static constexpr TGUID IID = GUID("{C961AA37-0D69-4FE4-813F-C9265FDE6AED}");
    // Writes every item of the database into the file, replacing it.
    virtual void ExportAll(const TRef<IKorvandiDB>& iDatabase, const std::string& iFilename,
                           const TRef<IProgressIndicator>& iProgressIndicator) = 0;
    // Writes the items with these database ids, in this order (or shuffled).
    virtual void ExportIDs(const TRef<IKorvandiDB>& iDatabase, const std::vector<int>& iIDs,
                           const std::string& iFilename, const TRef<IProgressIndicator>& iProgressIndicator) = 0;
};

class IDBImporter : public virtual IDBStorage {
public:
    static constexpr TGUID IID = GUID("{739C2C59-0585-44AA-A6D3-5F3CBDC37294}");
    // Reads the file and stores each item it changes at once; there is no
    // enclosing transaction: items stored before a failure stay stored.
    virtual void ImportFile(const TRef<IKorvandiDB>& iDatabase, const std::string& iFilename,
                            const TRef<IProgressIndicator>& iProgressIndicator) = 0;
};

class IDBPlaylistImporter : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{73D6A4AB-30A4-4DA5-93BF-4179654252E0}");
    // The hour playlists of the files, in file order: each with its base time
    // (the day and hour) and its tag (its block number within the hour).
    // Items that could not be resolved are error items, and their texts are
    // appended to oWarnings (which may be null). Nothing is stored.
    virtual std::vector<TRef<IPlaylist>> LoadPlaylists(const TRef<IStrings>& iFilenames,
                                                       const TRef<IKorvandiDB>& iReferenceDatabase,
                                                       const TRef<IStrings>& oWarnings,
                                                       const TRef<IProgressIndicator>& iProgressIndicator) = 0;
};

// --- field lists -------------------------------------------------------------------

// The fields of a line. Characters of code 0 to 32 before and after a field
// are skipped. A field starting with a double quote runs to its closing quote
// (a doubled quote inside stands for one; an unclosed quote runs to the end);
// any other field runs up to the delimiter or the next character of code 0 to
// 32, so a blank outside quotes also separates fields. A delimiter skips the
// blanks after it; one that ends the line adds an empty field, and two in a
// row give one. An empty line has no fields.
std::vector<std::string> SplitFieldList(std::string_view iLine, char iDelimiter = ',');
// The fields joined with the delimiter. A field that holds a character of code
// 0 to 32, a double quote or the delimiter is quoted, its quotes doubled; an
// empty field is written as nothing, but a line of one empty field as "".
std::string JoinFieldList(const std::vector<std::string>& iFields, char iDelimiter = ',');

// --- text files --------------------------------------------------------------------

// The lines of a text file: a line ends at CR, LF or CR LF; a final line break
// adds no empty line. A file that is not valid UTF-8 is read as Windows-1252.
// Raises EMessage with the file system's text when the file cannot be read.
std::vector<std::string> ReadTextFileLines(const std::string& iFilename);
// The text split into lines as ReadTextFileLines does.
std::vector<std::string> SplitTextLines(std::string_view iText);
// The records of a CSV-like text: its lines as SplitTextLines gives them, but
// a line break inside a quoted field (by the rules of SplitFieldList with this
// delimiter) belongs to the field, so the line goes on with the next. When the
// text ends inside a quoted field, the lines from that record on are plain lines.
std::vector<std::string> SplitTextRecords(std::string_view iText, char iDelimiter = ',');
// The records of a text file (decoded as ReadTextFileLines does), or of its
// raw bytes, undecoded (a leading UTF-8 signature dropped).
std::vector<std::string> ReadTextFileRecords(const std::string& iFilename, char iDelimiter = ',');
std::vector<std::string> ReadRawFileRecords(const std::string& iFilename, char iDelimiter = ',');
// Writes the lines as UTF-8, each followed by CR LF. The file is replaced in
// one step: a failure leaves the old file as it was.
void WriteTextFileLines(const std::string& iFilename, const std::vector<std::string>& iLines);

// --- filter classes ----------------------------------------------------------------

// How a filter class presents itself: the extension it handles and its file
// dialog filter (a description, translated unless fixed, followed by an
// untranslated pattern suffix such as " (*.csv)", and the pattern).
struct TDBFilterTraits {
    // Without the dot.
    std::string Extension;
    // Compared exactly when true; else upper-cased.
    bool ExactExtension = false;
    std::string FilterDescription;
    std::string FilterSuffix;
    std::string FilterPattern;
    // The description is shown as it stands, never translated.
    bool FixedDescription = false;
};

class TDBFilterClass final : public TFactoryClassAdapter, public virtual IFileStorageClass {
public:
    TDBFilterClass(const TClassInfo& iClass, TDBFilterTraits iTraits)
        : TFactoryClassAdapter(iClass), fTraits(std::move(iTraits)) {}
    // For a filter class T with T::ClassInfo and T::Filter.
    template <class T> static TRef<IFactoryClass> Of() { return MakeRef<TDBFilterClass>(T::ClassInfo, T::Filter); }

    bool SupportsExtension(const std::string& iExtension) override;
    // One entry: the description with its suffix = the pattern.
    TRef<IStrings> GetFileFilter() override;
    // The class description, translated unless fixed.
    std::string GetClassDescription() override;

private:
    TDBFilterTraits fTraits;
};

// The descriptor of a database filter class.
template <class T>
TClassInfo DBFilterClassInfo(std::string iClassName, std::string iClassID, std::string iDescription,
                             const char* iTypeDescription) {
    TClassInfo result = TClassInfo::Of<T>(std::move(iClassName));
    result.ClassID(std::move(iClassID)).Description(std::move(iDescription)).TypeDescription(iTypeDescription);
    return result;
}

// --- bases ---------------------------------------------------------------------------

class TBaseDBExporter : public TBaseFileStorage, public virtual IDBExporter {
protected:
    using TBaseFileStorage::TBaseFileStorage;
};

// One line per item. ExportAll asks the database for every item (by idx, or
// in random order when shuffled) and can be cancelled: what was formatted so
// far is written. ExportIDs cannot be cancelled. A failure of any item ends
// the export with no file written.
class TLineBasedDBExporter : public TBaseDBExporter {
public:
    void ExportAll(const TRef<IKorvandiDB>& iDatabase, const std::string& iFilename,
                   const TRef<IProgressIndicator>& iProgressIndicator) override;
    void ExportIDs(const TRef<IKorvandiDB>& iDatabase, const std::vector<int>& iIDs, const std::string& iFilename,
                   const TRef<IProgressIndicator>& iProgressIndicator) override;

protected:
    using TBaseDBExporter::TBaseDBExporter;
    // Lines before the items; iCount is the number of items to be written.
    virtual void WriteHeader(int iCount, std::vector<std::string>& ioLines);
    // The last line; none when empty.
    virtual std::string GetFooter();
    virtual std::string FormatLine(const TRef<IKorvandiDB>& iDatabase, const TRef<IPlaylistItem>& iItem) = 0;
    virtual bool IsShuffled();
};

class TBaseDBImporter : public TBaseFileStorage, public virtual IDBImporter {
protected:
    using TBaseFileStorage::TBaseFileStorage;
};

// Offers every line of the file to ImportLine, the first included; the text
// it returns is shown as the current item. The loop cannot be cancelled.
//
// Each line is stored as it is read, but the lines run in groups inside the
// database's update bracket and one transaction, committed after
// kLinesPerCommit lines or kMillisecondsPerCommit, whichever comes first, and
// at the end: a commit per line would wait for the disk each time. A line
// that raises commits the lines before it; then its error goes on.
class TLineBasedDBImporter : public TBaseDBImporter {
public:
    static constexpr int kLinesPerCommit = 1000;
    static constexpr uint64_t kMillisecondsPerCommit = 1000;

    void ImportFile(const TRef<IKorvandiDB>& iDatabase, const std::string& iFilename,
                    const TRef<IProgressIndicator>& iProgressIndicator) override;

protected:
    using TBaseDBImporter::TBaseDBImporter;
    // The file's records (a quoted field may hold line breaks); formats with
    // an encoding of their own override it.
    virtual std::vector<std::string> LoadLines(const std::string& iFilename);
    virtual std::string ImportLine(const TRef<IKorvandiDB>& iDatabase, const std::string& iLine) = 0;
    // Whether the text ImportLine answered says the line was passed over.
    virtual bool Skipped(const std::string& iShown) const { return iShown == kWrongColumnCount; }
    // ImportLine: what was wrong with the line, logged with its number as a
    // warning once the line is done (with or without a progress window).
    void Warn(std::string iText) { fWarnings.push_back(std::move(iText)); }
    // The line loop with the lines already read.
    void ImportLines(const TRef<IKorvandiDB>& iDatabase, const std::vector<std::string>& iLines,
                     const TRef<IProgressIndicator>& iProgressIndicator);

private:
    std::vector<std::string> fWarnings;
};

// "Import, line %d: %s"
inline constexpr const char* kImportLineWarning = "Import, line %d: %s";
inline constexpr const char* kImportLineSkipped = "line skipped (%s)";
inline constexpr const char* kImportNulRemoved = "NUL characters removed";

class TBaseDBPlaylistImporter : public TBaseFileStorage, public virtual IDBPlaylistImporter {
protected:
    using TBaseFileStorage::TBaseFileStorage;
};

// The indicator, or one that shows nothing.
TRef<IProgressIndicator> ProgressOrDummy(const TRef<IProgressIndicator>& iProgressIndicator);

// Stops the indicator when the scope ends, on every path.
class TProgressRun {
public:
    explicit TProgressRun(const TRef<IProgressIndicator>& iIndicator) : fIndicator(iIndicator) {
        fIndicator->StartProgress();
    }
    ~TProgressRun() {
        try {
            fIndicator->StopProgress();
        } catch (...) {
        }
    }
    TProgressRun(const TProgressRun&) = delete;
    TProgressRun& operator=(const TProgressRun&) = delete;

private:
    TRef<IProgressIndicator> fIndicator;
};

// The item's database id read as an integer (0 when it is not a number),
// left-padded with zeros to at least 8 digits.
std::string PaddedDatabaseID(const TRef<IPlaylistItem>& iItem);
// Seconds as whole milliseconds, truncated (a value such as 180.123 s, held
// as 180.12299..., still gives 180123).
int64_t WholeMilliseconds(double iSeconds);
// The file name of a file item; empty for the others.
std::string ItemFilename(const TRef<IPlaylistItem>& iItem);

} // namespace korvandi
