/*
 * Writes library items as lines of 20 fields and reads such lines back into items that already
 * exist. On export the base class hands over one item at a time, and its line is put together from
 * the item's properties. On import a line is split, its item is looked up by up to three keys in
 * turn, changed inside an update bracket and then saved. Both directions share one table of cue
 * types, so the order of that table is part of the format.
 */
#include "database/exchange/csv_db_filters.h"

#include <fmt/printf.h>

#include <cmath>

#include "core/base/enums_item.h"
#include "core/base/time_value.h"
#include "core/base/value_conversions.h"
#include "core/object/base_list.h"

namespace korvandi {

const TClassInfo TCSVDBExporter::ClassInfo =
    DBFilterClassInfo<TCSVDBExporter>("TCSVDBExporter", "CSV", "CSV file", kDBExportTypeDescription);
const TDBFilterTraits TCSVDBExporter::Filter = {"CSV", false, "CSV files (*.csv)", "", "*.csv", false};
const TClassInfo TCSVDBImporter::ClassInfo =
    DBFilterClassInfo<TCSVDBImporter>("TCSVDBImporter", "CSV", "CSV file", kDBImportTypeDescription);
// Static objects of one source file are initialised in order of definition, so this copy has to
// stay below the exporter's traits.
const TDBFilterTraits TCSVDBImporter::Filter = TCSVDBExporter::Filter;

namespace {

// The cue position types in the order of the file's columns 9 to 20.
constexpr TCuePositionType kCueColumns[] = {ptCueIn,    ptRamp1,   ptRamp2,     ptRamp3,
                                            ptHookIn,   ptHookFade, ptHookOut,  ptOutro,
                                            ptStartNext, ptFadeOut, ptCueOut,   ptAnchor};
// The 20 columns less the 8 before the cue positions leave 12 entries; a type added here without a
// new column stops the build.
static_assert(std::size(kCueColumns) == kCSVColumnCount - 8);

// Seconds as "%.3f"; empty for 0.
std::string SecondsField(TTimeValue iSeconds) {
    return iSeconds == 0 ? std::string() : FloatToStrDot3(iSeconds);
}

// An empty field counts as given: it empties a text or stores 0 as a time, while "-" keeps the old
// value.
bool Given(const std::string& iField) {
    return iField != kUnchangedField;
}

} // namespace

double ReadExchangeSeconds(const std::string& iText, bool& oRefused) {
    const double value = StrToFloatSafe(iText, 0);
    // NaN compares false with both bounds, so it needs the finite test. Unreadable text has
    // already become 0 and is not refused; "-5" is.
    oRefused = !std::isfinite(value) || value < 0 || value > kMaxExchangeSeconds;
    return oRefused ? 0 : value;
}

std::string TCSVDBExporter::FormatLine(const TRef<IKorvandiDB>&, const TRef<IPlaylistItem>& iItem) {
    std::vector<std::string> fields;
    fields.reserve(kCSVColumnCount);
    TReadBracket bracket(*iItem);
    fields.push_back(PaddedDatabaseID(iItem));
    fields.push_back(iItem->GetExternalID());
    fields.push_back(ItemFilename(iItem));
    fields.push_back(iItem->GetTitle());
    fields.push_back(iItem->GetArtistsString());
    fields.push_back(iItem->GetComment());
    fields.push_back(iItem->GetEndType());
    fields.push_back(SecondsField(iItem->GetDuration()));
    // An item without cue positions still gets its twelve fields, all empty, because the importer
    // turns down a line that is not 20 fields long.
    const bool cueable = iItem->IsCueable();
    for (TCuePositionType type : kCueColumns)
        fields.push_back(cueable ? SecondsField(iItem->GetCuePosition(type)) : std::string());
    return JoinFieldList(fields);
}

std::string TCSVDBImporter::ImportLine(const TRef<IKorvandiDB>& iDatabase, const std::string& iLine) {
    const std::vector<std::string> fields = SplitFieldList(iLine);
    if (fields.size() != kCSVColumnCount) return kWrongColumnCount;
    const std::string& externalID = fields[1];
    const std::string& filename = fields[2];

    TRef<IPlaylistItem> item;
    int32_t id = 0;
    // The number drops the zero padding: "00000042" becomes 42 and is looked up as "42". Text that
    // is no number gives 0, which skips this lookup.
    if (!TryStrToInt(fields[0], id)) id = 0;
    if (id > 0) {
        try {
            item = iDatabase->CreatePlaylistItem(std::to_string(id));
        } catch (const EInvalidItem&) {
        }
    }
    if (!item && !filename.empty() && Given(filename)) item = iDatabase->ReverseLookup(filename);
    // Taken before the last lookup: an item found by its external id already has it, so that field
    // is not set again below.
    const bool byExternalID = !item;
    if (!item && !externalID.empty() && Given(externalID)) {
        try {
            item = iDatabase->CreatePlaylistItemEx(externalID, true);
        } catch (const EInvalidItem&) {
        }
    }
    if (!item) return {};

    {
        TUpdateBracket bracket(*item);
        if (!byExternalID && Given(externalID)) item->SetExternalID(externalID);
        if (Given(fields[3])) item->SetTitle(fields[3]);
        if (Given(fields[4])) item->GetArtists()->SetText(fields[4]);
        if (Given(fields[5])) item->SetComment(fields[5]);
        if (Given(fields[6])) item->SetEndType(fields[6]);
        // Columns count from 0 here, so the duration is 7 and the first cue position 8. A refused
        // time is stored as 0 and leaves a warning naming the field.
        const auto seconds = [&](size_t iColumn, const std::string& iName) {
            bool refused = false;
            const double value = ReadExchangeSeconds(fields[iColumn], refused);
            if (refused) Warn(fmt::sprintf(kExchangeNumberRefused, iName, fields[iColumn]));
            return value;
        };
        if (Given(fields[7])) item->SetDuration(seconds(7, "Duration"));
        if (item->IsCueable())
            for (size_t i = 0; i < std::size(kCueColumns); ++i)
                if (Given(fields[8 + i]))
                    item->SetCuePosition(kCueColumns[i],
                                         seconds(8 + i, CuePositionTypeToDisplayName(kCueColumns[i])));
    }
    iDatabase->SavePlaylistItem(item);
    return externalID;
}

} // namespace korvandi
