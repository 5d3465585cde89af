// The music database's hour playlists (the rows of "playlist", each an item
// of the database or the XML of one from elsewhere) and its play log (a row of
// "playlistlog" for each play of one of its items).

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/instance/logger.h"
#include "core/object/base_list.h"
#include "core/object/base_message.h"
#include "database/korvandi_db.h"
#include "database/korvandi_db_stored.h"
#include "platform/crash_reporter.h"
#include "playlist/playlist_item_metadata.h"

namespace korvandi {

// Shared by DoGetPlaylist, which passes the object's own station, and GetPlaylistEx, which passes
// any station. It does not check the connection itself.
TRef<IPlaylist> TKorvandiDB::LoadHourPlaylist(uint32_t iStation, int iCategory, TDateTime iSlot) {
    // The query compares slot for equality, so any time within the hour has to be cut to its start
    // first: 14:35 looks up 14:00.
    const TDateTime slot = TruncToHour(iSlot);
    TRef<ISQLPreparedStatement> query = Prepared("SELECT item, xmldata, timing, fixtime, metadata FROM "
                                                 "playlist WHERE station=? AND slot=? AND category=? "
                                                 "ORDER BY pos");
    query->SetInt(1, iStation);
    query->SetTimestamp(2, slot);
    query->SetInt(3, iCategory);
    TRef<IPlaylist> playlist = LoadStoredPlaylist(ReadStoredRows(query->ExecuteQuery()));
    // Only category 0 is given the hour as its base time; playlists of other categories are
    // returned without one being set here.
    if (iCategory == 0) playlist->SetBaseTime(slot);
    return playlist;
}

TRef<IPlaylist> TKorvandiDB::DoGetPlaylist(TDateTime iSlot, int iCategory) {
    return LoadHourPlaylist(fStation, iCategory, iSlot);
}

// Takes the bracket and checks the connection itself, which DoGetPlaylist does not do.
TRef<IPlaylist> TKorvandiDB::GetPlaylistEx(TDateTime iSlot, uint32_t iStation, int iCategory) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    return LoadHourPlaylist(iStation, iCategory, iSlot);
}

// Replaces the whole hour: old rows are deleted, then one row is inserted per item, so saving an
// empty playlist clears the hour. iSlot is stored as passed, while LoadHourPlaylist searches for
// the full hour, so callers must pass the start of an hour.
void TKorvandiDB::SavePlaylist(TDateTime iSlot, int iCategory, const TRef<IPlaylist>& iPlaylist) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    TRef<IStrings> toStored = StoragePrefixes(true);
    // The delete and the inserts belong in one transaction; apart, a failing insert could leave
    // the hour empty or half filled.
    InTransaction([&] {
        TRef<ISQLPreparedStatement> remove =
            Prepared("DELETE FROM playlist WHERE station=? AND slot=? AND category=?");
        remove->SetInt(1, fStation);
        remove->SetTimestamp(2, iSlot);
        remove->SetInt(3, iCategory);
        remove->ExecuteUpdate();
        // The loop addresses items and metadata by index, so the list must not change between
        // GetCount and the last GetMetadata; the bracket spans all of it.
        TReadBracket listBracket(*iPlaylist);
        // Prepared once and run for each item. Every pass sets all eleven parameters, NULL
        // included, since a value bound for the previous row could otherwise carry over. The order
        // differs from the delete above: parameter 2 is the category here but the slot there.
        TRef<ISQLPreparedStatement> insert = Prepared(
            "INSERT INTO playlist (station, category, slot, pos, item, duration, xmltype, xmldata, timing, "
            "fixtime, starttime) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
        for (int i = 0; i < iPlaylist->GetCount(); ++i) {
            TRef<IPlaylistItem> item = iPlaylist->GetItem(i);
            TRef<IPlaylistItemMetadata> metadata = iPlaylist->GetMetadata(i);
            const TStoredReference reference = StoredReferenceOf(item, metadata, GetUniqueID(), *toStored);
            insert->SetInt(1, fStation);
            insert->SetInt(2, iCategory);
            insert->SetTimestamp(3, iSlot);
            // Positions count from 0 and are what LoadHourPlaylist sorts by.
            insert->SetInt(4, i);
            if (reference.Row)
                insert->SetInt(5, *reference.Row);
            else
                insert->SetNull(5, stInteger);
            insert->SetFloat(6, static_cast<float>(item->GetEffectivePlaybackDuration()));
            // The class ID is stored only together with the XML, so columns 7 and 8 are either
            // both filled or both NULL.
            if (reference.XML) {
                insert->SetString(7, reference.ClassID);
                insert->SetString(8, *reference.XML);
            } else {
                insert->SetNull(7, stString);
                insert->SetNull(8, stString);
            }
            // Normal timing is stored as NULL rather than as text, and a fix time is kept only for
            // hard and soft timing.
            const TTiming timing = item->GetTiming();
            if (timing == timNormal)
                insert->SetNull(9, stString);
            else
                insert->SetString(9, TimingToStr(timing));
            if (timing == timHard || timing == timSoft)
                insert->SetTime(10, item->GetFixTime());
            else
                insert->SetNull(10, stTime);
            // -1 stands for "no start time", so an item without metadata gets NULL. So does an
            // item flagged as overflow, even when a start was calculated for it.
            const TDateTime start = metadata ? metadata->GetStartTime(sttCalculated) : -1;
            if (metadata && start >= 0 && !metadata->GetStatusFlags().Contains(pisfOverflow))
                insert->SetTimestamp(11, start);
            else
                insert->SetNull(11, stTimestamp);
            insert->ExecuteUpdate();
        }
    });
}

// --- the play log -----------------------------------------------------------------

void TKorvandiDB::AfterConstruction() {
    TBaseZeosDatabase::AfterConstruction();
    if (TRef<ILogger> logger = GetInstance()->GetLogger()) logger->AddObserver(GetMessageHandle());
}

void TKorvandiDB::BeforeDestruction() {
    // Stops observing before the base class begins its teardown, so the logger does not keep the
    // handle of an object that is going away. The logger may be null, here as in
    // AfterConstruction.
    if (TRef<ILogger> logger = GetInstance()->GetLogger()) logger->RemoveObserver(GetMessageHandle());
    TBaseZeosDatabase::BeforeDestruction();
}

void TKorvandiDB::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseZeosDatabase::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    if (type != kMsgItemStart && type != kMsgItemStop) return;
    // Plays reported while disconnected are dropped, not kept for later. Three data entries are
    // the minimum because WriteHistory reads entries 0 and 2.
    if (GetState() != dsConnected || iMessage->GetDataCount() < 3) return;
    auto item = Supports<IPlaylistItem>(iMessage->GetData(0).AsInterface());
    // Item numbers mean something only within their own database, so plays of items from elsewhere
    // are not logged here.
    if (!item || item->GetDatabase() != GetUniqueID()) return;
    // A failed log write, including an item ID that is not a number, ends in the system log
    // instead of reaching the sender of the message.
    try {
        WriteHistory(iMessage);
    } catch (const std::exception& e) {
        SystemLogError(fmt::sprintf(_(kErrorWritingLogEntry), CaptionForLog(), e.what()));
        if (GetInstance()->GetOptions().Contains(goDebugMode)) SaveBugReport(e.what());
    }
}

void TKorvandiDB::WriteHistory(const TRef<IBaseMessage>& iMessage) {
    auto item = Supports<IPlaylistItem>(iMessage->GetData(0).AsInterface());
    // An id that is no number names no row: the play is not written.
    const int64_t row = StrToInt(item->GetDatabaseID());
    // Ties the two messages of one play together: the start stores this ID and the stop finds the
    // row by it.
    const std::string uniqueID = iMessage->GetData(2).AsString();
    InTransaction([&] {
        if (iMessage->GetMessageType() == kMsgItemStart) {
            TRef<ISQLPreparedStatement> insert = Prepared("INSERT INTO playlistlog (starttime, station, "
                                                          "studio, item, uniqueid) VALUES (?, ?, ?, ?, ?)");
            // The start time is the instance's clock at the moment of writing, not a value from
            // the message.
            insert->SetTimestamp(1, GetInstance()->FakeNow());
            insert->SetInt(2, fStation);
            insert->SetString(3, GetInstance()->GetName());
            insert->SetInt(4, row);
            insert->SetString(5, uniqueID);
            insert->ExecuteUpdate();
        } else {
            // A stop needs a fourth entry, the duration. This return leaves only the lambda, so
            // the transaction ends normally with nothing changed.
            if (iMessage->GetDataCount() < 4) return;
            // If item 42 started with ID "A", its row has no duration set until the stop for 42
            // and "A" fills it in. When the start was never logged, the update matches no row and
            // does nothing.
            TRef<ISQLPreparedStatement> update =
                Prepared("UPDATE playlistlog SET duration=? WHERE item=? AND uniqueid=?");
            update->SetFloat(1, static_cast<float>(iMessage->GetData(3).AsDouble()));
            update->SetInt(2, row);
            update->SetString(3, uniqueID);
            update->ExecuteUpdate();
        }
    });
}

} // namespace korvandi
