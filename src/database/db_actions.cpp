/*
 * Loads, saves and runs the action that fills coming hours with playlists. DoExecute first reads
 * the template names and the week's assignments into memory, then steps through the hours,
 * skipping those without a template and, unless overwriting, those already stored. One generator
 * serves the whole run, so its play history carries over from hour to hour, and each finished
 * playlist is saved before the next hour begins.
 */
#include "database/db_actions.h"

#include <array>
#include <cmath>
#include <map>

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/base/xml_document.h"
#include "core/object/base_list.h"
#include "database/korvandi_db.h"
#include "platform/exception.h"
#include "playlist/xml_helpers.h"
#include "playout/action.h"

namespace korvandi {

namespace {

constexpr const char* kHoursNode = "Hours";
constexpr const char* kIncludeCurrentNode = "IncludeCurrent";
constexpr const char* kOverwriteNode = "Overwrite";
// A TDateTime counts days, so an hour is a twenty-fourth of 1.
constexpr TDateTime kOneHour = 1.0 / 24;

} // namespace

const TClassInfo TDBGeneratePlaylistsAction::ClassInfo =
    ActionClassInfo<TDBGeneratePlaylistsAction>("TDBGeneratePlaylistsAction")
        .ClassID("DatabaseGeneratePlaylists")
        .Description("Generate playlists")
        .Category(kDatabaseCategory);

void TDBGeneratePlaylistsAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseDBAction::AssignContent(iItem);
    // A source of another action class leaves the three settings as they are.
    if (auto source = Supports<IDBGeneratePlaylistsAction>(iItem)) {
        fHours = source->GetHours();
        fIncludeCurrent = source->GetIncludeCurrent();
        fOverwrite = source->GetOverwrite();
    }
}

void TDBGeneratePlaylistsAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseDBAction::LoadXMLContent(iXML);
    // The defaults come first because a missing element writes nothing: without the reset, an
    // object loaded a second time would keep an old flag.
    fHours = 1;
    fIncludeCurrent = false;
    fOverwrite = false;
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kHoursNode)
            fHours = StrToIntSafe(iNode->GetText(), 1);
        else if (iName == kIncludeCurrentNode)
            fIncludeCurrent = true;
        else if (iName == kOverwriteNode)
            fOverwrite = true;
    });
}

TRef<IXMLElement> TDBGeneratePlaylistsAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseDBAction::SaveXMLContent(iDocument);
    AddXMLTextElement(element, kHoursNode, std::to_string(fHours));
    // The flags are written as empty elements, and one that is false leaves no trace, which
    // LoadXMLContent reads back as false.
    if (fIncludeCurrent) element->AppendChild(iDocument->CreateElement(kIncludeCurrentNode));
    if (fOverwrite) element->AppendChild(iDocument->CreateElement(kOverwriteNode));
    return element;
}

void TDBGeneratePlaylistsAction::DoExecute(int, int iTimeOffset) {
    const int32_t hours = fHours;
    if (hours == 0) return;
    TRef<IKorvandiDB> database = Supports<IKorvandiDB>(GetDatabase());
    if (!database) throw EIntfCastError();
    TRef<IStrings> categories = database->GetPlaylistCategories();
    // A category beyond the list falls back to the nearest end: with 3 categories, 5 becomes 2.
    // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs its
    // bounds in order.
    const int category = std::clamp(GetCategory(), 0, std::max(categories->GetCount() - 1, 0));
    const uint32_t station = database->GetStation();

    std::map<int, std::string> templateNames;
    // Monday first, hours 0 to 23; 0 where no template is assigned.
    std::array<std::array<int, 24>, 7> assigned{};
    TRef<ISQLPreparedStatement> existing;
    {
        TReadBracket bracket(*database);
        TRef<ISQLConnection> connection = database->GetConnection();
        TRef<ISQLResultSet> names =
            connection->CreateStatement()->ExecuteQuery("SELECT idx, name FROM templates ORDER BY name");
        while (names->Next())
            templateNames[names->GetInt(1)] = names->GetString(2);
        // The join leaves out assignments to a template that has no row of its own.
        TRef<ISQLPreparedStatement> assignments =
            connection->PrepareStatement("SELECT DISTINCT ta.weekday, ta.hour, ta.template FROM "
                                         "template_assignment ta JOIN templates t ON "
                                         "t.idx=ta.template WHERE ta.station=? AND ta.category=?");
        assignments->SetInt(1, station);
        assignments->SetInt(2, category);
        TRef<ISQLResultSet> rows = assignments->ExecuteQuery();
        while (rows->Next()) {
            const int weekday = rows->GetInt(1);
            const int hour = rows->GetInt(2);
            // Rows count weekdays from 1 for Monday; values outside the week would index past the
            // array.
            if (weekday >= 1 && weekday <= 7 && hour >= 0 && hour <= 23)
                assigned[weekday - 1][hour] = rows->GetInt(3);
        }
        // A null statement later means overwrite. Station and category stay bound; the loop sets
        // just the slot.
        if (!fOverwrite) {
            existing = connection->PrepareStatement(
                "SELECT item FROM playlist WHERE station=? AND category=? AND slot=?");
            existing->SetInt(1, station);
            existing->SetInt(2, category);
        }
    }

    TDateTime start = HourSlotOf(ActionTime(iTimeOffset));
    // At 14:20 the run starts with 14:00, or with 15:00 when the current hour is left out.
    if (!fIncludeCurrent) start = HourSlotOf(start + kOneHour);
    const std::string caption = database->GetCaption();
    SystemLog(lcInfo, fmt::sprintf(_(kInitializingMiniScheduler), caption));
    TDBPlaylistGenerator generator(GetInstance(), start, database);
    for (int32_t i = 0; i < hours; ++i, start += kOneHour) {
        TDateTimeParts parts = DecodeDateTime(start);
        if (parts.Hour == 0) {
            // Adding hours one by one drifts; midnight is a whole day.
            start = std::round(start);
            parts = DecodeDateTime(start);
        }
        const std::string slotText = FormatDateTime("ddddd t", start);
        if (existing) {
            bool stored;
            {
                TReadBracket bracket(*database);
                existing->SetTimestamp(3, start);
                stored = existing->ExecuteQuery()->Next();
            }
            if (stored) {
                SystemLog(lcInfo, fmt::sprintf(_(kPlaylistAlreadyExists), caption, slotText));
                continue;
            }
        }
        // DayOfWeek counts from 1 for Sunday, so Monday, 2, gives (2 + 5) % 7 = 0 and Sunday, 1,
        // gives 6.
        const int templateID = assigned[(parts.DayOfWeek + 5) % 7][parts.Hour];
        if (templateID <= 0) continue;
        SystemLog(lcInfo, fmt::sprintf(_(kGeneratingPlaylist), caption, slotText, templateNames[templateID]));
        TRef<IStrings> warnings;
        // An exception from here ends the run; the hours before it have already been saved and
        // later ones are not tried.
        TRef<IPlaylist> playlist =
            generator.GeneratePlaylist(templateID, warnings, start, categories->GetData(category));
        for (int w = 0; w < warnings->GetCount(); ++w)
            SystemLog(lcWarning, warnings->GetItem(w));
        database->SavePlaylist(start, category, playlist);
    }
}

} // namespace korvandi
