/*
 * Writes music items as fixed-width text lines for MusicGen and turns an automation log back into
 * a playlist. On export, the header and the item lines are laid out from one table of column
 * widths, so both share the same column positions. On import, a virtual line parser supplies an id
 * and an hour, and the shared loader asks a database for the matching item and adds it to the
 * playlist. The loader carries the last hour seen from line to line, so the lines must be handled
 * in file order.
 */
#include "database/exchange/musicgen_filters.h"

#include <cmath>

#include "core/base/errors.h"
#include "core/base/korvandi_reg_expr.h"
#include "core/base/read_cancel.h"
#include "core/base/text.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/instance/database_list.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "playlist/formats/m3u_playlist_filter.h"

namespace korvandi {

const TClassInfo TMusicGenDBExporter::ClassInfo = DBFilterClassInfo<TMusicGenDBExporter>(
    "TMusicGenDBExporter", "MusicGen", "MusicGen Exporter", kDBExportTypeDescription);
const TDBFilterTraits TMusicGenDBExporter::Filter = {"TXT", false, "MusicGen Import Files (*.txt)", "", "*.txt",
                                                     false};
const TClassInfo TMusicGenPlaylistImporter::ClassInfo = FileStorageClassInfo<TMusicGenPlaylistImporter>(
    "TMusicGenPlaylistImporter", "MusicGen", "MusicGen Automation File Import", true);
const TDBFilterTraits TMusicGenPlaylistImporter::Filter = {"LOG", false, "MusicGen Log File", " (*.log)", "*.log",
                                                           false};

namespace {

constexpr const char* kMusicGenColumnNames[] = {"IDENT",    "TITEL", "INTERPRET", "KATEGORIE", "RAMP",
                                                "IC-EOM",   "FILENAME", "TT",     "EOM_MS",    "CHAR",
                                                "I-CH",     "O-CH",  "SP",        "PR",        "AUX"};
// Names and widths are paired by index, so a column has to be added to both. The value list in
// FormatLine lies outside this check and must be kept at the same count and order by hand.
static_assert(std::size(kMusicGenColumnNames) == std::size(kMusicGenColumnWidths));
constexpr const char* kClockPattern = "hh:nn:ss";

// The pattern gives eight characters, such as 00:03:05 for 185 seconds, which exactly fills the
// two clock columns of width 8.
std::string Clock(TTimeValue iSeconds) {
    return FormatTimeValue(kClockPattern, false, iSeconds);
}

} // namespace

// Width is counted in code points while whole byte sequences are copied, so a cut never splits a
// UTF-8 character. With a width of 5, "Café" has five bytes but four characters and still gets one
// blank. The loop stops at iWidth at the latest, which keeps the padding count from going
// negative.
std::string FixedWidthField(std::string_view iText, int iWidth) {
    std::string result;
    size_t pos = 0;
    int length = 0;
    while (pos < iText.size() && length < iWidth) {
        const size_t start = pos;
        NextCodePoint(iText, pos);
        result.append(iText.substr(start, pos - start));
        ++length;
    }
    result.append(static_cast<size_t>(iWidth - length), ' ');
    return result;
}

// Blanks go only between the names, not after the last: the widths add up to 434, plus 14
// separators gives 448. An item line also ends in a blank and is therefore one character longer.
std::string MusicGenHeader() {
    std::string header;
    for (size_t i = 0; i < std::size(kMusicGenColumnNames); ++i) {
        if (i > 0) header += ' ';
        std::string name = kMusicGenColumnNames[i];
        name.resize(static_cast<size_t>(kMusicGenColumnWidths[i]), '_');
        header += name;
    }
    return header;
}

// The item count goes unused because this header has no place for it.
void TMusicGenDBExporter::WriteHeader(int, std::vector<std::string>& ioLines) {
    ioLines.push_back(MusicGenHeader());
}

std::string TMusicGenDBExporter::FormatLine(const TRef<IKorvandiDB>& iDatabase, const TRef<IPlaylistItem>& iItem) {
    const bool external = iDatabase->GetOptions().Contains(dboUseExternalIDs);
    TReadBracket bracket(*iItem);
    // Feeds two columns, once as a clock time and once as milliseconds padded to eight digits, so
    // 185.5 seconds becomes 00185500. The TT column takes the full duration instead.
    const TTimeValue effective = iItem->GetEffectivePlaybackDuration();
    // Stays empty for an item that is not cueable, which leaves the column blank rather than
    // showing a zero.
    std::string ramp;
    if (iItem->IsCueable()) ramp = std::to_string(static_cast<int64_t>(std::trunc(iItem->GetCuePosition(ptRamp1))) * 1000);
    const std::string values[] = {
        external ? iItem->GetExternalID() : iItem->GetDatabaseID(),
        iItem->GetTitle(),
        iItem->GetArtistsString(),
        "",
        ramp,
        Clock(effective),
        ItemFilename(iItem),
        Clock(iItem->GetDuration()),
        IntToStrZeroPad(8, WholeMilliseconds(effective)),
        "",
        "",
        "",
        "",
        "",
        "",
    };
    std::string line;
    for (size_t i = 0; i < std::size(values); ++i) {
        line += FixedWidthField(values[i], kMusicGenColumnWidths[i]);
        line += ' ';
    }
    return line;
}

// --- log import ----------------------------------------------------------------------

bool ParseMusicGenLogLine(std::string_view iLine, std::string& oID, int& oHour) {
    // Compiled once per thread, kept between lines.
    thread_local TKorvandiRegExpr expression("^(\\d+)\\s+(\\d\\d):\\d\\d:\\d\\d\\s+");
    // The match is anchored at the line start and needs white space after the time. "1234 14:05:00
    // Song" yields id 1234 and hour 14; minutes and seconds are checked for form but dropped.
    // Without a match both outputs keep their old values.
    if (!expression.Exec(iLine)) return false;
    oID = expression.Match(1);
    oHour = StrToIntSafe(expression.Match(2), 0);
    return true;
}

// Without a reference database the first configured one is used. Lines the parser rejects are
// skipped and leave the last hour untouched.
TRef<IPlaylist> TLogPlaylistImporter::LoadPlaylist(const std::string& iFilename,
                                                   const TRef<IDatabase>& iReferenceDatabase,
                                                   const TRef<IProgressIndicator>& iProgressIndicator) {
    const TRef<IProgressIndicator> progress = ProgressOrDummy(iProgressIndicator);
    TRef<IDatabase> database = iReferenceDatabase;
    if (!database) {
        TRef<IDatabaseList> databases = GetInstance()->GetDatabases();
        if (!databases || databases->GetCount() == 0) throw EMessage(_(kDatabaseNotAvailable));
        database = databases->GetItem(0);
    }
    // Null when the database lacks this interface. External ids are then off, so the pointer is
    // used below only when it is set.
    TRef<IKorvandiDB> musicDatabase = Supports<IKorvandiDB>(database);
    const bool external = musicDatabase && musicDatabase->GetOptions().Contains(dboUseExternalIDs);

    TRef<IPlaylist> playlist = GetInstance()->GetFactory()->CreatePlaylist();
    const std::vector<std::string> lines = ReadTextFileLines(iFilename);
    progress->SetMax(static_cast<int>(lines.size()));
    TProgressRun run(progress);
    // One change for the whole file: the list works out its start times once.
    TUpdateBracket bracket(*playlist);
    // No parsed hour can be -1, so the first item is always given a fixed time.
    int lastHour = -1;
    std::string id;
    int hour = 0;
    for (const std::string& line : lines) {
        // Stands outside the try block, so an exception from here ends the load instead of
        // becoming an error item.
        CheckReadCanceled();
        if (!ParseLine(line, id, hour)) continue;
        TRef<IPlaylistItem> item;
        // A failure costs only this one item: an error item carrying the failure text takes its
        // place, and it can still receive the hour's fixed time.
        try {
            item = external ? musicDatabase->CreatePlaylistItemEx(id, true) : database->CreatePlaylistItem(id);
        } catch (...) {
            item = CreateErrorItem(GetInstance(), FailureText());
        }
        // The hour's fixed time is set before the item joins the list: set
        // after, it would reach the list as a message, and the thread that
        // delivers messages would wait on the list this read holds until the
        // whole file is read.
        if (hour != lastHour) {
            // The fixed time is a fraction of a day: hour 14 gives 14 / 24, about 0.583. Hours are
            // compared only for being different, so the step from 23 to 0 also starts a new hour.
            TUpdateBracket bracket(*item);
            item->SetTiming(timHard);
            item->SetFixTime(hour / 24.0);
            lastHour = hour;
        }
        playlist->Add(item);
        progress->SetCurrentItem(item->GetTitle());
        progress->StepIt();
        // Canceling through the progress indicator keeps the items read so far, and the shortened
        // playlist is returned.
        if (progress->WasCanceled()) break;
    }
    return playlist;
}

} // namespace korvandi
