/*
 * Fetches one hour's playlist from a configured database and hands it to a playback control. Each
 * DoExecute names only a delivery mode; Deliver passes DeliverPlaylist one callback for the target
 * and one for RetrieveHourPlaylist, which picks the hour, asks the database and applies the
 * options. Database ID, category and options are the settings that AssignContent copies and the
 * XML methods read and write. In these methods each class calls its base first and then adds its
 * own part.
 */
#include "playout/database_playlist_actions.h"

#include <cmath>
#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/date_time_stamp.h"
#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/instance/database_list.h"
#include "core/instance/logger.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "platform/day_constants.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/playlist.h"
#include "playlist/xml_helpers.h"
#include "playout/built_in_actions.h"
#include "playout/playback_control.h"

namespace korvandi {

namespace {

// Works on its own copy of the class info, taken by value, so the chained setters change nothing
// outside before the finished value is returned.
TClassInfo DatabaseActionInfo(TClassInfo iInfo, const char* iClassID, const char* iDescription) {
    iInfo.ClassID(iClassID).Description(iDescription).Category(kDatabaseCategory);
    return iInfo;
}

} // namespace

const TClassInfo TDatabaseLoadPlaylistAction::ClassInfo =
    DatabaseActionInfo(ActionClassInfo<TDatabaseLoadPlaylistAction>("TDatabaseLoadPlaylistAction"),
                       "DatabaseLoadPlaylist", "Load database playlist");
const TClassInfo TDatabaseLoadAndPlayPlaylistAction::ClassInfo = DatabaseActionInfo(
    ActionClassInfo<TDatabaseLoadAndPlayPlaylistAction>("TDatabaseLoadAndPlayPlaylistAction"),
    "DatabaseLoadAndPlayPlaylist", "Load and play database playlist");
const TClassInfo TDatabaseInsertPlaylistAction::ClassInfo =
    DatabaseActionInfo(ActionClassInfo<TDatabaseInsertPlaylistAction>("TDatabaseInsertPlaylistAction"),
                       "DatabaseInsertPlaylist", "Insert database playlist");
const TClassInfo TDatabaseInsertAndPlayPlaylistAction::ClassInfo = DatabaseActionInfo(
    ActionClassInfo<TDatabaseInsertAndPlayPlaylistAction>("TDatabaseInsertAndPlayPlaylistAction"),
    "DatabaseInsertAndPlayPlaylist", "Insert and play database playlist");
const TClassInfo TDatabaseAppendPlaylistAction::ClassInfo =
    DatabaseActionInfo(ActionClassInfo<TDatabaseAppendPlaylistAction>("TDatabaseAppendPlaylistAction"),
                       "DatabaseAppendPlaylist", "Append database playlist");

// Counts the whole hours since day zero and turns the count back into days. For 0.604 (about
// 14:30) that is 52,185,600 ms, 14 whole hours, and 14 / 24 = 0.58333.
TDateTime HourSlotOf(TDateTime iTime) {
    // Whole milliseconds first: 14:00:00.000 held as a double may fall a hair
    // short of the hour and must still count as 14:00.
    const int64_t ms = std::llround(iTime * static_cast<double>(kMillisecondsPerDay));
    // Integer division cuts towards zero, so times before day zero are rounded down by hand: -1 ms
    // gives -((1 + 3,599,999) / 3,600,000) = -1, the hour that holds it, where a plain division
    // would give 0.
    const int64_t hours =
        ms >= 0 ? ms / kMillisecondsPerHour : -((-ms + kMillisecondsPerHour - 1) / kMillisecondsPerHour);
    // Computed from the hour count alone, so any two moments of the same hour give exactly the
    // same double.
    return static_cast<double>(hours) / 24.0;
}

// --- TBaseDatabaseAction -----------------------------------------------------

TRef<IDatabase> TBaseDatabaseAction::GetDatabase() {
    TRef<IDatabaseList> databases = GetInstance()->GetDatabases();
    // An instance without a database list is treated like an unknown ID, so callers get a database
    // or the exception, never null.
    TRef<IDatabase> database = databases ? databases->FindByUniqueID(fDatabaseID) : nullptr;
    if (!database) throw EMessage(fmt::sprintf(_(kUnknownDatabase), fDatabaseID));
    return database;
}

void TBaseDatabaseAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseAction::AssignContent(iItem);
    // A source that is no database action leaves the ID and the category as they are.
    if (auto source = Supports<IDatabaseAction>(iItem)) {
        fDatabaseID = source->GetDatabaseID();
        fCategory = source->GetCategory();
    }
}

void TBaseDatabaseAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseAction::LoadXMLContent(iXML);
    // Reset before reading, because a missing node would otherwise keep the value from before the
    // load.
    fDatabaseID.clear();
    fCategory = 0;
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kActionDatabaseIDNode) {
            fDatabaseID = iNode->GetText();
        } else if (iName == kActionCategoryNode) {
            // A text that is no decimal number leaves the category as it is.
            const std::string text = iNode->GetText();
            // One leading minus is allowed, then digits only. A lone "-" fails the size test (1 >
            // 1 is false), and "+5" or "5 " fails the digit search, before TryStrToInt is asked.
            const size_t digits = text.starts_with('-') ? 1 : 0;
            int32_t value = 0;
            if (text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos &&
                TryStrToInt(text, value))
                fCategory = value;
        }
    });
}

TRef<IXMLElement> TBaseDatabaseAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseAction::SaveXMLContent(iDocument);
    AddExactTextElement(element, kActionDatabaseIDNode, fDatabaseID);
    // Zero and negative categories are not written and so load back as 0.
    if (fCategory > 0) AddXMLTextElement(element, kActionCategoryNode, std::to_string(fCategory));
    return element;
}

// --- TBaseDatabasePlaylistAction ---------------------------------------------

TRef<IPlaylist> TBaseDatabasePlaylistAction::RetrieveHourPlaylist(int iTimeOffset) {
    TDateTime slot = HourSlotOf(ActionTime(iTimeOffset));
    // Adding 1/24 can land a hair beside the hour, so the sum is snapped again. From 23:00 the
    // next slot is 00:00 of the following day.
    if (fOptions.Contains(paoNextPlaylist)) slot = HourSlotOf(slot + 1.0 / 24.0);
    TRef<IPlaylist> list = GetDatabase()->GetPlaylist(slot, GetCategory());
    // No playlist from the database is handled like an empty one, so both cases pass through the
    // same check below.
    if (!list) list = GetInstance()->GetFactory()->CreatePlaylist();
    if (list->GetCount() == 0) {
        // With this option an empty hour ends in an exception and no playlist is returned. Without
        // it the empty list is returned at once, with neither dummy nor fixed time.
        if (fOptions.Contains(paoErrorIfEmpty)) throw EMessage(_(kRetrievedPlaylistEmpty));
        // Loading an empty hour clears the on-air playlist: say so.
        InstanceLog(*GetInstance(), lcWarning,
                    fmt::sprintf(_(kRetrievedPlaylistEmptyWarning), DateTimeToISOStr(slot)));
        return list;
    }
    // This option switches the whole block: the soft and the dummy option have no effect without
    // it.
    if (fOptions.Contains(paoFixedTime)) {
        if (fOptions.Contains(paoFixedTimeDummy)) {
            TRef<TDummyPlaylistItem> dummy = CreateObject<TDummyPlaylistItem>(GetInstance());
            std::string title = _(kFixTimeDummyDefaultTitle);
            // The translated default title stands when the instance has no configuration, and it
            // is also handed to ReadString.
            if (TRef<IConfiguration> config = GetInstance()->GetConfig())
                title = config->ReadString(ccMain, kFixTimeDummySection, kFixTimeDummyTitleKey, title);
            dummy->SetTitle(title);
            list->Insert(0, TRef<IPlaylistItem>(dummy));
        }
        // Read after the insertion, so with the dummy option item 0 is the dummy. It then carries
        // the fixed time, and the first item from the database keeps its own timing.
        TRef<IPlaylistItem> first = list->GetItem(0);
        // Declared after first, so the bracket closes while that reference still holds the item.
        TUpdateBracket bracket(*first);
        first->SetTiming(fOptions.Contains(paoSoftFixedTime) ? timSoft : timHard);
        // Only the time of day is kept: a slot of 45000.58333 gives 0.58333, which is 14:00.
        first->SetFixTime(slot - std::floor(slot));
    }
    return list;
}

void TBaseDatabasePlaylistAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseDatabaseAction::AssignContent(iItem);
    if (auto source = Supports<IDatabasePlaylistAction>(iItem)) fOptions = source->GetPlaylistOptions();
}

void TBaseDatabasePlaylistAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseDatabaseAction::LoadXMLContent(iXML);
    fOptions = {};
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName != kActionPlaylistOptionsNode) return;
        ForEachChildElement(iNode, [&](const std::string& iOption, const TRef<IXMLNode>& iOptionNode) {
            auto element = Supports<IXMLElement>(iOptionNode);
            if (iOption != kActionPlaylistOptionNode || !element) return;
            // Only the value "on" sets an option. Other values count as off, and a name that is
            // not in the table is ignored.
            if (element->GetAttribute(kPlaylistOptionValueAttribute) != kPlaylistOptionOn) return;
            const std::string name = element->GetAttribute(kPlaylistOptionNameAttribute);
            // The index into the name table is the enum value, so both must keep the same order
            // and length; a new option needs its name at the same position.
            for (int i = 0; i < EnumCount<TPlaylistActionOption>; ++i)
                if (name == kPlaylistActionOptionNames[i])
                    fOptions.Include(static_cast<TPlaylistActionOption>(i));
        });
    });
}

TRef<IXMLElement> TBaseDatabasePlaylistAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseDatabaseAction::SaveXMLContent(iDocument);
    // Without options no node is written. Loading starts from an empty set, so the result is the
    // same.
    if (fOptions.Empty()) return element;
    TRef<IXMLElement> options = iDocument->CreateElement(kActionPlaylistOptionsNode);
    for (int i = 0; i < EnumCount<TPlaylistActionOption>; ++i) {
        if (!fOptions.Contains(static_cast<TPlaylistActionOption>(i))) continue;
        TRef<IXMLElement> option = iDocument->CreateElement(kActionPlaylistOptionNode);
        option->SetAttribute(kPlaylistOptionNameAttribute, kPlaylistActionOptionNames[i]);
        option->SetAttribute(kPlaylistOptionValueAttribute, kPlaylistOptionOn);
        options->AppendChild(option);
    }
    element->AppendChild(options);
    return element;
}

// --- the five actions ----------------------------------------------------------

void TBaseDatabasePlaylistAction::Deliver(TPlaylistDelivery iHow, int iPlaylist, int iTimeOffset) {
    // DeliverPlaylist decides when each callback runs. Both lambdas capture the parameters by
    // reference, so they may only be called before Deliver returns.
    DeliverPlaylist(
        iHow, [&] { return GetPlaybackControl(iPlaylist); },
        [&] { return RetrieveHourPlaylist(iTimeOffset); });
}

// The five actions differ in the delivery mode alone; the choice of the hour and the options are
// shared.
void TDatabaseLoadPlaylistAction::DoExecute(int iPlaylist, int iTimeOffset) {
    Deliver(TPlaylistDelivery::Load, iPlaylist, iTimeOffset);
}

void TDatabaseLoadAndPlayPlaylistAction::DoExecute(int iPlaylist, int iTimeOffset) {
    Deliver(TPlaylistDelivery::LoadAndPlay, iPlaylist, iTimeOffset);
}

void TDatabaseInsertPlaylistAction::DoExecute(int iPlaylist, int iTimeOffset) {
    Deliver(TPlaylistDelivery::Insert, iPlaylist, iTimeOffset);
}

void TDatabaseInsertAndPlayPlaylistAction::DoExecute(int iPlaylist, int iTimeOffset) {
    Deliver(TPlaylistDelivery::InsertAndPlay, iPlaylist, iTimeOffset);
}

void TDatabaseAppendPlaylistAction::DoExecute(int iPlaylist, int iTimeOffset) {
    Deliver(TPlaylistDelivery::Append, iPlaylist, iTimeOffset);
}

} // namespace korvandi
