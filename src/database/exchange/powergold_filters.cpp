/*
 * Exports music items as five-field lines for Powergold, parses the lines of its automation file
 * and registers both directions with the factory. The importer supplies only the line parser;
 * choosing the database, creating items and timing the hours come from the log importer it shares
 * with MusicGen. Both filters can be found through the factory only after the module's Initialize
 * has run.
 */
#include "database/exchange/powergold_filters.h"

#include <cmath>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"

namespace korvandi {

const TClassInfo TPowergoldDBExporter::ClassInfo =
    DBFilterClassInfo<TPowergoldDBExporter>("TPowergoldDBExporter", "Powergold", "Powergold", kDBExportTypeDescription);
const TDBFilterTraits TPowergoldDBExporter::Filter = {"TXT", false, "Powergold import files (*.txt)", "", "*.txt",
                                                      false};
const TClassInfo TPowergoldPlaylistImporter::ClassInfo = FileStorageClassInfo<TPowergoldPlaylistImporter>(
    "TPowergoldPlaylistImporter", "Powergold", "Powergold Automation File Import", true);
const TDBFilterTraits TPowergoldPlaylistImporter::Filter = {"PTM", false, "Powergold Automation File", " (*.ptm)",
                                                            "*.ptm", false};
const TClassInfo TPowergoldModule::ClassInfo = TClassInfo::Of<TPowergoldModule>("TPowergoldModule");

// An external id is written as it is, whereas a database id goes out in its padded form.
std::string TPowergoldDBExporter::FormatLine(const TRef<IKorvandiDB>& iDatabase, const TRef<IPlaylistItem>& iItem) {
    const bool external = iDatabase->GetOptions().Contains(dboUseExternalIDs);
    TReadBracket bracket(*iItem);
    // An unknown length of 0 leaves the fifth field empty instead of writing "0", and the line
    // still has five fields. A duration of 215.25 seconds is written as 215250.
    const TTimeValue duration = iItem->GetDuration();
    return JoinFieldList({
        external ? iItem->GetExternalID() : PaddedDatabaseID(iItem),
        iItem->GetTitle(),
        iItem->GetArtistsString(),
        ItemFilename(iItem),
        duration == 0 ? std::string() : std::to_string(WholeMilliseconds(duration)),
    });
}

bool ParsePowergoldLogLine(std::string_view iLine, std::string& oID, int& oHour) {
    // Compiled once per thread, kept between lines.
    thread_local TKorvandiRegExpr expression("(\\d\\d):\\d\\d:\\d\\d\\s+(\\d+)");
    // Time comes before id here, so the groups are the reverse of the MusicGen pattern. "07:30:00
    // 4711 x" gives hour 7 and id 4711. A line without a match leaves both outputs unchanged.
    if (!expression.Exec(iLine)) return false;
    oHour = StrToIntSafe(expression.Match(1), 0);
    oID = expression.Match(2);
    return true;
}

std::string TPowergoldModule::GetDescription() {
    return _(kPowergoldModuleDescription);
}

// Each class is registered under the interface it serves, the importer for playlists and the
// exporter for databases.
void TPowergoldModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    factory.RegisterClass(IPlaylistImporter::IID, TDBFilterClass::Of<TPowergoldPlaylistImporter>(), 0);
    factory.RegisterClass(IDBExporter::IID, TDBFilterClass::Of<TPowergoldDBExporter>(), 0);
}

} // namespace korvandi
