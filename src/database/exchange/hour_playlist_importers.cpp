/*
 * Turns the day files of external schedulers into hour playlists, which the caller stores.
 * LoadPlaylists hands each file to LoadDayFile, which takes the day from the file name, splits
 * each record with ParseDayFileLine and opens a new playlist whenever the start time changes. The
 * format classes supply only the delimiter, the least number of fields and ResolveItem, which
 * finds the item a line refers to. A bad file name or start time ends the whole import, while an
 * item that cannot be resolved becomes an error item in its place.
 */
#include "database/exchange/hour_playlist_importers.h"

#include <fmt/printf.h>

#include <filesystem>

#include "core/base/date_time_format.h"
#include "core/base/korvandi_reg_expr.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/object/factory.h"
#include "database/exchange/musicgen_filters.h"
#include "playlist/formats/m3u_playlist_filter.h"

namespace korvandi {

const TClassInfo TCSVDBPlaylistImporter::ClassInfo = DBFilterClassInfo<TCSVDBPlaylistImporter>(
    "TCSVDBPlaylistImporter", "CSV", "CSV", kDBPlaylistImportTypeDescription);
const TDBFilterTraits TCSVDBPlaylistImporter::Filter = {"CSV", false, "CSV Playlist Import File", " (*.csv)",
                                                        "*.csv", false};
const TClassInfo TUkimediaDBPlaylistImporter::ClassInfo = DBFilterClassInfo<TUkimediaDBPlaylistImporter>(
    "TUkimediaDBPlaylistImporter", "ukimedia", "uki.dispo", kDBPlaylistImportTypeDescription);
const TDBFilterTraits TUkimediaDBPlaylistImporter::Filter = {"TXT", false, "uki.dispo Export File", " (*.txt)",
                                                             "*.txt", false};

namespace {

// The field of a 1-based column; raises when the line is shorter.
const std::string& Field(const TDayFileLine& iLine, int iColumn) {
    // Columns count from 1 and nothing smaller may be passed: 0 would get past this test. Raised
    // inside ResolveItem, the error costs only the one line, since LoadDayFile catches it there.
    if (static_cast<size_t>(iColumn) > iLine.Fields.size())
        throw EMessage(fmt::sprintf(_(kMissingField), iColumn));
    return iLine.Fields[static_cast<size_t>(iColumn - 1)];
}

} // namespace

bool DateFromDayFilename(std::string_view iFilename, TDateTime& oDate) {
    const std::string name = std::filesystem::path(std::string(iFilename)).filename().string();
    // The optional 20 is given up when too few digits would remain: 20240315.csv and 240315.csv
    // both give 15 March 2024, and 200315.csv gives 15 March 2020.
    TKorvandiRegExpr expression("^((20)?(\\d\\d))(\\d\\d)(\\d\\d)\\.");
    if (!expression.Exec(name)) return false;
    const std::optional<TDateTime> date =
        TryEncodeDateTime(2000 + StrToIntSafe(expression.Match(3), 0), StrToIntSafe(expression.Match(4), 0),
                          StrToIntSafe(expression.Match(5), 0));
    // Digits that form no date, such as month 13, end here and leave oDate untouched.
    if (!date) return false;
    oDate = *date;
    return true;
}

bool ParseDayFileLine(std::string_view iLine, char iDelimiter, size_t iMinFields, TDayFileLine& oLine) {
    oLine.Fields = SplitFieldList(iLine, iDelimiter);
    // The second test protects Fields[0] below even when iMinFields is 0. An empty line has no
    // fields and is refused as well.
    if (oLine.Fields.size() < iMinFields || oLine.Fields.empty()) return false;
    const std::string& time = oLine.Fields[0];
    TKorvandiRegExpr expression("^(\\d\\d):(\\d\\d)$");
    if (!expression.Exec(time)) return false;
    oLine.Hour = StrToIntSafe(expression.Match(1), 0);
    oLine.Minute = StrToIntSafe(expression.Match(2), 0);
    // A time past the day would file the block under another day's hour.
    return oLine.Hour < 24 && oLine.Minute < 60;
}

std::vector<TRef<IPlaylist>> TDayFileDBPlaylistImporter::LoadPlaylists(
    const TRef<IStrings>& iFilenames, const TRef<IKorvandiDB>& iReferenceDatabase, const TRef<IStrings>& oWarnings,
    const TRef<IProgressIndicator>& iProgressIndicator) {
    if (!iReferenceDatabase) throw EMessage(_(kDatabaseNotAvailable));
    const TRef<IProgressIndicator> progress = ProgressOrDummy(iProgressIndicator);
    std::vector<TRef<IPlaylist>> result;
    const int count = iFilenames ? iFilenames->GetCount() : 0;
    progress->SetMax(count);
    // Stops the indicator even when a file raises; the playlists collected from earlier files are
    // then dropped with result.
    TProgressRun run(progress);
    for (int i = 0; i < count; ++i) {
        const std::string filename = iFilenames->GetItem(i);
        progress->SetCurrentItem(filename);
        LoadDayFile(filename, iReferenceDatabase, oWarnings, result);
        progress->StepIt();
    }
    return result;
}

void TDayFileDBPlaylistImporter::LoadDayFile(const std::string& iFilename, const TRef<IKorvandiDB>& iDatabase,
                                             const TRef<IStrings>& oWarnings,
                                             std::vector<TRef<IPlaylist>>& ioResult) {
    TDateTime day = 0;
    if (!DateFromDayFilename(iFilename, day)) throw EMessage(fmt::sprintf(_(kCannotDetermineDate), iFilename));
    const std::string folder = std::filesystem::path(iFilename).parent_path().string();
    const std::vector<std::string> lines = ReadTextFileRecords(iFilename, Delimiter());
    IFactory& factory = *GetInstance()->GetFactory();
    // No parsed hour equals -1, so the first line opens a playlist and the pointer is set before
    // an item is added to it.
    int lastHour = -1;
    int lastMinute = -1;
    int block = 0;
    TRef<IPlaylist> playlist;
    TDayFileLine line;
    for (size_t number = 1; number <= lines.size(); ++number) {
        const std::string& text = lines[number - 1];
        if (!ParseDayFileLine(text, Delimiter(), MinFields(), line))
            throw EInvalidLine(fmt::sprintf(_(kInvalidInputLine), iFilename, static_cast<int>(number),
                                            EscapeControlCharacters(text)));
        bool newBlock = true;
        // Lines at 07:00, 07:00, 07:30 and 08:00 give three playlists: hour 7 with tag 0 and two
        // lines, hour 7 with tag 1, and hour 8 with tag 0 again.
        if (line.Hour == lastHour) {
            if (line.Minute != lastMinute)
                ++block;
            else
                newBlock = false;
        } else {
            block = 0;
        }
        lastHour = line.Hour;
        lastMinute = line.Minute;
        if (newBlock) {
            playlist = factory.CreatePlaylist();
            // The date counts in days, so hour 18 adds 0.75. The minute is left out of the base
            // time and only separates the blocks.
            playlist->SetBaseTime(day + line.Hour / 24.0);
            playlist->SetTag(block);
            ioResult.push_back(playlist);
        }
        TRef<IPlaylistItem> item;
        // A failure to resolve stays with this line: the error item takes the place of the missing
        // one, so the block keeps its order.
        try {
            item = ResolveItem(line, iDatabase, folder);
        } catch (...) {
            const std::string message = FailureText();
            if (oWarnings) oWarnings->Add(message);
            item = CreateErrorItem(GetInstance(), message);
        }
        // A line that names no item adds nothing, so its playlist may stay empty.
        if (item) playlist->Add(item);
    }
}

TRef<IPlaylistItem> TCSVDBPlaylistImporter::ResolveItem(const TDayFileLine& iLine, const TRef<IKorvandiDB>& iDatabase,
                                                        const std::string& iFolder) {
    // The first filled field decides, and a later one is read only when those before it are empty.
    // So 07:00,123 is complete with two fields and 07:00,,,jingle.mp3 needs all four, while a line
    // of just 07:00 and a comma raises for field 3.
    if (const std::string& id = Field(iLine, 2); !id.empty()) return iDatabase->CreatePlaylistItemEx(id, false);
    if (const std::string& external = Field(iLine, 3); !external.empty())
        return iDatabase->CreatePlaylistItemEx(external, true);
    const std::string& name = Field(iLine, 4);
    if (name.empty()) return nullptr;
    std::filesystem::path path(name);
    if (path.is_relative()) path = std::filesystem::path(iFolder) / path;
    // The day file's folder may itself be relative, hence the call to absolute. Normalizing
    // removes "." and ".." parts, so the lookup does not depend on how the path was spelled.
    const std::string filename = std::filesystem::absolute(path).lexically_normal().string();
    if (TRef<IPlaylistItem> item = iDatabase->ReverseLookup(filename)) return item;
    return GetInstance()->GetFactory()->CreatePlaylistItemFromFile(filename, TFileImportTasks::All());
}

TRef<IPlaylistItem> TUkimediaDBPlaylistImporter::ResolveItem(const TDayFileLine& iLine,
                                                             const TRef<IKorvandiDB>& iDatabase,
                                                             const std::string&) {
    // ParseDayFileLine has already required six fields, so Field cannot raise here.
    return iDatabase->CreatePlaylistItemEx(Field(iLine, 3), true);
}

} // namespace korvandi
