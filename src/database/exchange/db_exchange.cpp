/*
 * Holds what the exchange filters share: splitting and joining quoted field lists, cutting a file
 * into records, and the loops that run a whole export or import. An export loads its items one
 * after the other, has FormatLine turn them into lines and writes the file at the very end. An
 * import reads all records first, then passes them to ImportLine in groups, with one transaction
 * around a group and a nested level for each line. Splitting and joining have to agree on blanks
 * and quotes, because joined lines are meant to be split again by the same rules.
 */
#include "database/exchange/db_exchange.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <cstring>

#include "core/base/errors.h"
#include "core/base/random.h"
#include "core/base/regular_file.h"
#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/text_file.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "platform/clock.h"

namespace korvandi {

namespace {


// Characters that separate fields outside quotes and are skipped around them.
bool IsBlank(char iChar) {
    // Without the cast, the bytes of non-ASCII UTF-8 letters would be negative where char is
    // signed, and would count as blanks.
    return static_cast<unsigned char>(iChar) <= ' ';
}

} // namespace

// --- field lists -------------------------------------------------------------------

std::vector<std::string> SplitFieldList(std::string_view iLine, char iDelimiter) {
    // Blanks end an unquoted field as a delimiter does, and the delimiter after them is optional:
    // both "a b" and "a , b" give two fields. Two delimiters in a row enclose an empty field, so
    // "a,,b" gives three with a comma. A line of blanks gives no field at all.
    std::vector<std::string> fields;
    const size_t n = iLine.size();
    size_t p = 0;
    while (p < n && IsBlank(iLine[p]))
        ++p;
    while (p < n) {
        std::string field;
        if (iLine[p] == '"') {
            ++p;
            while (p < n) {
                if (iLine[p] == '"') {
                    // A doubled quote stands for one quote character and the field goes on; a
                    // single one closes it. A field whose quote never closes runs to the end of
                    // the line.
                    if (p + 1 < n && iLine[p + 1] == '"') {
                        field += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += iLine[p++];
            }
        } else {
            const size_t start = p;
            while (p < n && !IsBlank(iLine[p]) && iLine[p] != iDelimiter)
                ++p;
            field.assign(iLine.substr(start, p - start));
        }
        fields.push_back(std::move(field));
        while (p < n && IsBlank(iLine[p]))
            ++p;
        if (p < n && iLine[p] == iDelimiter) {
            // The loop ends with the text, so the empty field after a final delimiter has to be
            // added here. Without it a CSV line whose last cue position is empty would come out
            // one field short.
            if (p + 1 == n) fields.emplace_back();
            ++p;
            while (p < n && IsBlank(iLine[p]))
                ++p;
        }
    }
    return fields;
}

std::string JoinFieldList(const std::vector<std::string>& iFields, char iDelimiter) {
    // A single empty field would otherwise give an empty line, which splits into no fields instead
    // of one.
    if (iFields.size() == 1 && iFields[0].empty()) return "\"\"";
    std::string result;
    for (size_t i = 0; i < iFields.size(); ++i) {
        if (i > 0) result += iDelimiter;
        const std::string& field = iFields[i];
        // Quotes are needed wherever SplitFieldList would end the field early or read a quote as
        // its own. "Blue Sky" is quoted for its space, and a line break inside a comment survives
        // for the same reason.
        bool quote = false;
        for (char c : field)
            if (IsBlank(c) || c == '"' || c == iDelimiter) {
                quote = true;
                break;
            }
        if (!quote) {
            result += field;
            continue;
        }
        result += '"';
        for (char c : field) {
            if (c == '"') result += '"';
            result += c;
        }
        result += '"';
    }
    return result;
}

// --- text files --------------------------------------------------------------------

std::vector<std::string> SplitTextLines(std::string_view iText) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < iText.size()) {
        // Takes "\r\n", "\r" and "\n" each as one break. An empty line in the middle is kept, but
        // a break at the very end adds none: "a\n\nb\n" gives "a", "" and "b".
        size_t end = iText.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = iText.size();
        lines.emplace_back(iText.substr(pos, end - pos));
        pos = end;
        if (pos < iText.size() && iText[pos] == '\r') ++pos;
        if (pos < iText.size() && iText[pos] == '\n') ++pos;
    }
    return lines;
}

// Cuts at line breaks outside quotes, so a quoted field may span several lines. The quotes stay in
// the records, for SplitFieldList to take off later.
std::vector<std::string> SplitTextRecords(std::string_view iText, char iDelimiter) {
    std::vector<std::string> records;
    const size_t n = iText.size();
    size_t start = 0;
    size_t p = 0;
    // A quote opens a quoted field just at the start of a field, as in SplitFieldList. In 7" mix
    // the quote follows a character and is plain text, so the record still ends at its line break.
    bool fieldStart = true;
    bool quoted = false;
    while (p < n) {
        const char c = iText[p];
        if (quoted) {
            if (c == '"') {
                if (p + 1 < n && iText[p + 1] == '"') {
                    p += 2;
                    continue;
                }
                // Whatever follows the closing quote begins another field.
                quoted = false;
                fieldStart = true;
            }
            ++p;
            continue;
        }
        if (c == '\r' || c == '\n') {
            records.emplace_back(iText.substr(start, p - start));
            // Steps over the "\r" of a "\r\n" pair, so that the pair ends one record and does not
            // leave an empty one behind.
            if (c == '\r' && p + 1 < n && iText[p + 1] == '\n') ++p;
            start = ++p;
            fieldStart = true;
            continue;
        }
        if (IsBlank(c) || c == iDelimiter)
            fieldStart = true;
        else if (c == '"' && fieldStart)
            quoted = true;
        else
            fieldStart = false;
        ++p;
    }
    if (quoted) {
        // The quote never closes: the rest reads as it would without quotes.
        std::vector<std::string> rest = SplitTextLines(iText.substr(start));
        // Records completed before the open quote stay as they are; just the text from the last
        // record's start is cut again, line by line.
        records.insert(records.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    } else if (start < n) {
        // The last record may lack a line break. When the text ends with one, start equals n and
        // no empty record is added.
        records.emplace_back(iText.substr(start));
    }
    return records;
}

namespace {

// Drops the UTF-8 byte order mark, which would otherwise become part of the first field. The
// result is a view into the caller's text and must not outlive it.
std::string_view WithoutSignature(std::string_view iText) {
    if (iText.starts_with("\xEF\xBB\xBF")) iText.remove_prefix(3);
    return iText;
}

std::string ReadFileOrFail(const std::string& iFilename) {
    return ReadRegularFile(iFilename);
}

} // namespace

std::vector<std::string> ReadTextFileLines(const std::string& iFilename) {
    return SplitTextLines(TextFileBytesToUTF8(ReadFileOrFail(iFilename)));
}

std::vector<std::string> ReadTextFileRecords(const std::string& iFilename, char iDelimiter) {
    return SplitTextRecords(TextFileBytesToUTF8(ReadFileOrFail(iFilename)), iDelimiter);
}

std::vector<std::string> ReadRawFileRecords(const std::string& iFilename, char iDelimiter) {
    // Kept in a named variable because the view passed on points into it. Unlike in the two
    // readers above, the bytes are not converted to UTF-8.
    const std::string bytes = ReadFileOrFail(iFilename);
    return SplitTextRecords(WithoutSignature(bytes), iDelimiter);
}

void WriteTextFileLines(const std::string& iFilename, const std::vector<std::string>& iLines) {
    // Adds up the final length first, two bytes per line for "\r\n", so the text is built without
    // growing again and again.
    size_t size = 0;
    for (const std::string& line : iLines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : iLines) {
        text += line;
        text += "\r\n";
    }
    WriteFileAtomic(iFilename, text);
}

// --- filter classes ----------------------------------------------------------------

bool TDBFilterClass::SupportsExtension(const std::string& iExtension) {
    // The exact comparison respects case; SameText does not, so there "csv" matches "CSV".
    if (fTraits.ExactExtension) return iExtension == fTraits.Extension;
    return SameText(iExtension, fTraits.Extension);
}

TRef<IStrings> TDBFilterClass::GetFileFilter() {
    TRef<IStrings> result = TStringsAdapter::CreateEmpty();
    const std::string description =
        fTraits.FixedDescription ? fTraits.FilterDescription : Translate(fTraits.FilterDescription);
    // The name is the text shown and the value the file pattern. The suffix is added after
    // translation and so stays the same in all languages.
    result->SetValue(description + fTraits.FilterSuffix, fTraits.FilterPattern);
    return result;
}

std::string TDBFilterClass::GetClassDescription() {
    const std::string description = TFactoryClassAdapter::GetClassDescription();
    return fTraits.FixedDescription ? description : Translate(description);
}

// --- helpers -------------------------------------------------------------------------

TRef<IProgressIndicator> ProgressOrDummy(const TRef<IProgressIndicator>& iProgressIndicator) {
    // Lets the export and import loops report progress without testing for null at each call.
    return iProgressIndicator ? iProgressIndicator : TDummyProgressIndicator::Create();
}

std::string PaddedDatabaseID(const TRef<IPlaylistItem>& iItem) {
    int64_t id = 0;
    // An id that is no number is written as eight zeros. The CSV importer reads that as 0 and goes
    // on to the file name.
    if (!TryStrToInt64(iItem->GetDatabaseID(), id)) id = 0;
    return IntToStrZeroPad(8, id);
}

int64_t WholeMilliseconds(double iSeconds) {
    if (!std::isfinite(iSeconds)) return 0;
    // Cuts to whole milliseconds after a tiny push away from zero. 1.001 * 1000 comes out just
    // below 1001 and would otherwise be cut to 1000, while 1001.9 still gives 1001. Infinity and
    // NaN were sorted out before, as their conversion to an integer is undefined.
    return static_cast<int64_t>(std::trunc(iSeconds * 1000 + (iSeconds < 0 ? -1e-6 : 1e-6)));
}

std::string ItemFilename(const TRef<IPlaylistItem>& iItem) {
    if (TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(iItem)) return file->GetFilename();
    return {};
}

// --- export --------------------------------------------------------------------------

void TLineBasedDBExporter::WriteHeader(int, std::vector<std::string>&) {}

// An empty footer means none: the export methods then add no line for it.
std::string TLineBasedDBExporter::GetFooter() {
    return {};
}

bool TLineBasedDBExporter::IsShuffled() {
    return false;
}

void TLineBasedDBExporter::ExportAll(const TRef<IKorvandiDB>& iDatabase, const std::string& iFilename,
                                     const TRef<IProgressIndicator>& iProgressIndicator) {
    const TRef<IProgressIndicator> progress = ProgressOrDummy(iProgressIndicator);
    std::vector<std::string> lines;
    int count = 0;
    {
        // The bracket and the result set end with this block, before the header is written and
        // items are loaded.
        TReadBracket bracket(*iDatabase);
        TRef<ISQLResultSet> rows =
            iDatabase->GetConnection()->PrepareStatement("SELECT COUNT(idx) FROM items")->ExecuteQuery();
        if (rows->Next()) count = rows->GetInt(1);
    }
    progress->SetMax(count);
    WriteHeader(count, lines);
    {
        TProgressRun run(progress);
        // The ids are read first: loading an item runs statements of its own.
        std::vector<std::string> ids;
        {
            TReadBracket bracket(*iDatabase);
            TRef<ISQLResultSet> rows =
                iDatabase->GetConnection()
                    ->PrepareStatement(std::string("SELECT idx FROM items ORDER BY ") +
                                       (IsShuffled() ? "RANDOM()" : "idx"))
                    ->ExecuteQuery();
            // The count just sizes the memory here; the loop takes whatever rows the second query
            // returns.
            ids.reserve(static_cast<size_t>(std::max(count, 0)));
            while (rows->Next())
                ids.push_back(rows->GetString(1));
        }
        for (const std::string& id : ids) {
            // A cancel ends the loop but not the method: the footer and the lines gathered so far
            // are still written. An exception from loading or formatting an item leaves before the
            // file is touched.
            if (progress->WasCanceled()) break;
            TRef<IPlaylistItem> item = iDatabase->CreatePlaylistItem(id);
            progress->SetCurrentItem(item->GetTitle());
            lines.push_back(FormatLine(iDatabase, item));
            progress->StepIt();
        }
    }
    const std::string footer = GetFooter();
    if (!footer.empty()) lines.push_back(footer);
    WriteTextFileLines(iFilename, lines);
}

void TLineBasedDBExporter::ExportIDs(const TRef<IKorvandiDB>& iDatabase, const std::vector<int>& iIDs,
                                     const std::string& iFilename,
                                     const TRef<IProgressIndicator>& iProgressIndicator) {
    const TRef<IProgressIndicator> progress = ProgressOrDummy(iProgressIndicator);
    std::vector<std::string> lines;
    WriteHeader(static_cast<int>(iIDs.size()), lines);
    progress->SetMax(static_cast<int>(iIDs.size()));
    // A copy, because shuffling swaps in place and the caller's list is const. Unshuffled, the
    // items keep the caller's order, and an id given twice is exported twice.
    std::vector<int> ids = iIDs;
    if (IsShuffled())
        for (size_t i = 0; i < ids.size(); ++i)
            std::swap(ids[i], ids[RandomBelow(static_cast<uint32_t>(ids.size()))]);
    {
        TProgressRun run(progress);
        for (int id : ids) {
            TRef<IPlaylistItem> item = iDatabase->CreatePlaylistItem(std::to_string(id));
            progress->SetCurrentItem(item->GetTitle());
            lines.push_back(FormatLine(iDatabase, item));
            progress->StepIt();
        }
    }
    const std::string footer = GetFooter();
    if (!footer.empty()) lines.push_back(footer);
    WriteTextFileLines(iFilename, lines);
}

// --- import --------------------------------------------------------------------------

std::vector<std::string> TLineBasedDBImporter::LoadLines(const std::string& iFilename) {
    // Records rather than plain lines, so that a quoted comment containing line breaks reaches
    // ImportLine in one piece.
    return ReadTextFileRecords(iFilename);
}

void TLineBasedDBImporter::ImportFile(const TRef<IKorvandiDB>& iDatabase, const std::string& iFilename,
                                      const TRef<IProgressIndicator>& iProgressIndicator) {
    // The file is read completely before the first transaction begins, so a read error leaves the
    // database unchanged.
    ImportLines(iDatabase, LoadLines(iFilename), iProgressIndicator);
}

void TLineBasedDBImporter::ImportLines(const TRef<IKorvandiDB>& iDatabase, const std::vector<std::string>& iLines,
                                       const TRef<IProgressIndicator>& iProgressIndicator) {
    const TRef<IProgressIndicator> progress = ProgressOrDummy(iProgressIndicator);
    progress->SetMax(static_cast<int>(iLines.size()));
    TProgressRun run(progress);
    size_t next = 0;
    while (next < iLines.size()) {
        // No other caller of the connection may come between the lines of a
        // group: its statements would run inside this transaction.
        TUpdateBracket bracket(*iDatabase);
        iDatabase->BeginTransaction();
        const uint64_t started = TickCount();
        try {
            int inGroup = 0;
            do {
                progress->StepIt();
                // Each line is a level of its own: a failing one leaves
                // nothing half written, and the group's transaction usable
                // also where a failed statement aborts the transaction.
                iDatabase->BeginTransaction();
                std::string shown;
                // Counts from 1 and is taken before next moves on. It numbers records, so it falls
                // behind the file's own line count once a field spans several lines.
                const int number = static_cast<int>(next) + 1;
                // ImportLine collects its warnings here through Warn; clearing keeps those of the
                // line before from being logged again under this number.
                fWarnings.clear();
                try {
                    const std::string& line = iLines[next++];
                    if (line.find('\0') == std::string::npos) {
                        shown = ImportLine(iDatabase, line);
                    } else {
                        // A NUL would be stored and then end the text where it is read back.
                        std::string cleaned = line;
                        std::erase(cleaned, '\0');
                        Warn(kImportNulRemoved);
                        shown = ImportLine(iDatabase, cleaned);
                    }
                } catch (...) {
                    // Undoes this line's level alone. The rethrow then reaches the outer handler,
                    // which commits the rest of the group.
                    iDatabase->RollbackTransaction();
                    throw;
                }
                iDatabase->CommitTransaction();
                // Has to come before the loop below, which logs this warning together with those
                // from ImportLine. A line that threw never gets here, so its warnings are not
                // logged.
                if (Skipped(shown)) Warn(fmt::sprintf(kImportLineSkipped, shown));
                for (const std::string& warning : fWarnings)
                    SystemLog(lcWarning, fmt::sprintf(kImportLineWarning, number, warning));
                progress->SetCurrentItem(shown);
            } while (next < iLines.size() && ++inGroup < kLinesPerCommit &&
                     TickCount() - started < kMillisecondsPerCommit);
        } catch (...) {
            // The lines before the failing one stay stored.
            iDatabase->CommitTransaction();
            throw;
        }
        // Reached when the group ended without an exception, either at one of its two limits or at
        // the last line. The limits are tested after a line, so a group holds at least one and the
        // import moves on however slow that line was.
        iDatabase->CommitTransaction();
    }
}

} // namespace korvandi
