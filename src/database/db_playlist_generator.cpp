/*
 * Builds an hour's playlist from a template. The constructor reads the separation settings and the
 * play history; GeneratePlaylist then fills the template's slots in three passes, ProduceItem
 * making the content, and lays the results out in template order. Random slots draw from a cached
 * folder list, weighing candidates by how recently track, artists and title were played. Folders,
 * items and history outlive a call, so later hours take earlier picks into account, while category
 * playlists start afresh per call. An EMessage marks a slot that found nothing and may become a
 * warning; other exceptions end the generation.
 */
#include "database/db_playlist_generator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/instance/placeholders.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "database/korvandi_db.h"
#include "platform/day_constants.h"
#include "platform/exception.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/items/region_container_db_template_item.h"

namespace korvandi {

// There is one entry per item, however many folders list it, so a new LastPlay shows in all of
// them. Folder candidates point to it, which is why fItems owns it through a unique_ptr with a
// fixed address.
struct TDBPlaylistGenerator::TItemCacheEntry {
    int32_t ID = 0;
    TPlaylistItemType ItemType = pitUnknown;
    std::string Title;
    // Unset means not read yet; an empty list means the item has no artists.
    std::optional<std::vector<std::string>> Artists;
    // Names folded to lower case.
    std::optional<std::map<std::string, std::string>> Attributes;
    // Days; 0 stands for no play before the history start. A slot on day 45000 is then 1,080,000
    // hours later, far beyond a usual separation.
    TDateTime LastPlay = 0;
    TRef<IPlaylistItem> Item;
    // Monday 00:00 first.
    std::bitset<168> AllowedHours;
};

namespace {

constexpr int kHoursPerWeek = 7 * 24;

int32_t ConfigNumber(IKorvandiDB& iDatabase, const char* iKey, int32_t iDefault) {
    return StrToIntSafe(iDatabase.GetConfigValue(iKey, std::to_string(iDefault)), iDefault);
}

// Rounding removes the error of day fractions, so 1/24 day after the epoch gives 3600 and not
// 3599.
int64_t ToUnixSeconds(TDateTime iValue) {
    return std::llround((iValue - kUnixEpochDays) * kSecondsPerDay);
}

TDateTime FromUnixSeconds(int64_t iValue) {
    return static_cast<double>(iValue) / kSecondsPerDay + kUnixEpochDays;
}

// Whole hours from iTime to iSlot, halves to even.
int64_t HoursBetween(TDateTime iTime, TDateTime iSlot) {
    // Rounded, because the difference of two day fractions may come out as 2.9999 for three hours.
    // Negative when iTime lies after iSlot.
    return static_cast<int64_t>(std::nearbyint((iSlot - iTime) * 24));
}

// Grows by iPenalty for each hour missing to the separation: with 4 hours and a penalty of 10, a
// play 1 hour ago costs 30 and one 4 hours ago costs nothing.
int64_t SeparationPenalty(int64_t iHours, int32_t iSeparation, int32_t iPenalty) {
    return iHours <= iSeparation ? (iSeparation - iHours) * iPenalty : 0;
}

// 0 for Monday 00:00 to 167 for Sunday 23:00.
int WeekHour(TDateTime iSlot) {
    // Wednesday 14:00 has DayOfWeek 4, so (4 + 5) % 7 = 2 and the result is 2 * 24 + 14 = 62.
    const TDateTimeParts parts = DecodeDateTime(iSlot);
    return ((parts.DayOfWeek + 5) % 7) * 24 + parts.Hour;
}

// The order a list ends in when entry k of iEntries, one after another, is
// inserted at index iPositions[k] of the list so far, without the quadratic
// cost of inserting: from the last entry back, each takes the free place
// whose rank among the free places is its index.
std::vector<TDBPlaylistGenerator::TCandidate>
PlaceInserted(const std::vector<TDBPlaylistGenerator::TItemCacheEntry*>& iEntries,
              const std::vector<uint32_t>& iPositions) {
    using TCandidate = TDBPlaylistGenerator::TCandidate;
    // For entries A, B, C at 0, 0, 1, inserting gives A, then B A, then B C A. Backwards, C takes
    // the free place with one before it, place 1; B takes place 0; A gets the remaining place 2.
    // iPositions[k] must not exceed k, or no free place has that rank.
    const size_t count = iEntries.size();
    std::vector<TCandidate> result(count);
    // A Fenwick tree over the places, 1 for a free one.
    std::vector<uint32_t> tree(count + 1, 0);
    // Builds the tree in linear time: i & (~i + 1) is the lowest set bit of i, and a node passes
    // its finished sum to its parent. Four places give the sums 1, 2, 1, 4.
    for (size_t i = 1; i <= count; ++i) {
        tree[i] += 1;
        if (const size_t parent = i + (i & (~i + 1)); parent <= count) tree[parent] += tree[i];
    }
    size_t top = 1;
    while (top * 2 <= count) top *= 2;
    for (size_t k = count; k-- > 0;) {
        // The place with iPositions[k] free places before it.
        size_t place = 0;
        uint32_t rank = iPositions[k];
        // Takes a step whenever the free places it skips do not exceed the rank left, which lands
        // just before the wanted place; tree indices start at 1, so place is then its index from
        // 0.
        for (size_t step = top; step > 0; step /= 2)
            if (place + step <= count && tree[place + step] <= rank) {
                place += step;
                rank -= tree[place];
            }
        result[place] = TCandidate{iEntries[k], 0};
        for (size_t i = place + 1; i <= count; i += i & (~i + 1))
            tree[i] -= 1;
    }
    return result;
}

bool IsFixedTiming(TTiming iTiming) {
    return iTiming == timHard || iTiming == timSoft;
}

// Cached items and the folders' openers and closers outlive a call, and inserting sets timings, so
// the playlist gets copies.
TRef<IPlaylistItem> CloneItem(const TRef<IPlaylistItem>& iItem) {
    return Supports<IPlaylistItem>(iItem->Clone());
}

TTimeValue DurationOf(const TRef<IPlaylistItem>& iItem) {
    return iItem ? iItem->GetEffectivePlaybackDuration() : 0;
}

} // namespace

uint64_t TDBPlaylistGenerator::ClockSeed() {
    static std::random_device device;
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // The clock is mixed in because std::random_device is allowed to return the same sequence in
    // each run.
    return (static_cast<uint64_t>(device()) << 32) ^ static_cast<uint64_t>(ticks);
}

// The history ends before iHistoryStart, so a stored playlist for an hour about to be generated
// again does not count against its own items.
TDBPlaylistGenerator::TDBPlaylistGenerator(TRef<IInstanceData> iInstance, TDateTime iHistoryStart,
                                           TRef<IKorvandiDB> iDatabase, TSeedSource iSeedSource)
    : fInstance(std::move(iInstance)), fDatabase(std::move(iDatabase)), fHistoryStart(iHistoryStart),
      fSeedSource(std::move(iSeedSource)) {
    IKorvandiDB& db = *fDatabase;
    fStation = db.GetStation();
    fArtistSeparation = ConfigNumber(db, "ArtistSeparation", kDefaultArtistSeparation);
    fArtistSeparationPenalty = ConfigNumber(db, "ArtistSeparationPenalty", kDefaultArtistSeparationPenalty);
    fTitleSeparation = ConfigNumber(db, "TitleSeparation", kDefaultTitleSeparation);
    fTitleSeparationPenalty = ConfigNumber(db, "TitleSeparationPenalty", kDefaultTitleSeparationPenalty);
    fTrackSeparation = ConfigNumber(db, "TrackSeparation", kDefaultTrackSeparation);
    fTrackSeparationPenalty = ConfigNumber(db, "TrackSeparationPenalty", kDefaultTrackSeparationPenalty);
    fOptions = LoadDBSchedulerOptions(db, TDBSchedulerOptions{dbsoErrorWhenMissing, dbsoNoErrorsIfOptional});
    fCategories = db.GetPlaylistCategories();

    TReadBracket bracket(db);
    TRef<ISQLConnection> connection = db.GetConnection();
    fArtistsQuery = connection->PrepareStatement("SELECT artist FROM item_artists WHERE item=?");
    fAttributesQuery = connection->PrepareStatement("SELECT name, value FROM item_attributes WHERE item=?");
    // Both queries take the station first and the history start second. Keys are folded to lower
    // case, as CalculatePenalty folds the names it looks up.
    const auto fill = [&](const char* iSQL, std::unordered_map<std::string, int64_t>& oHistory) {
        TRef<ISQLPreparedStatement> query = connection->PrepareStatement(iSQL);
        query->SetInt(1, fStation);
        query->SetTimestamp(2, fHistoryStart);
        TRef<ISQLResultSet> rows = query->ExecuteQuery();
        while (rows->Next())
            if (!rows->IsNull(2))
                oHistory[LowerCase(rows->GetString(1))] = ToUnixSeconds(rows->GetTimestamp(2));
    };
    fill(
        "SELECT DISTINCT ia.artist, MAX(p.slot) FROM item_artists ia LEFT JOIN playlist p ON p.station=? AND "
        "p.item=ia.item WHERE p.slot<? GROUP BY ia.artist",
        fArtistHistory);
    fill("SELECT DISTINCT i.title, MAX(p.slot) FROM items i LEFT JOIN playlist p ON p.station=? AND "
         "p.item=i.idx WHERE p.slot<? GROUP BY i.title",
         fTitleHistory);
}

TDBPlaylistGenerator::~TDBPlaylistGenerator() = default;

uint32_t TDBPlaylistGenerator::RandomBelow(uint32_t iCount) {
    // Zero or one choices need no draw, and iCount - 1 would wrap round for 0.
    if (iCount <= 1) return 0;
    return std::uniform_int_distribution<uint32_t>(0, iCount - 1)(fRandom);
}

bool TDBPlaylistGenerator::RandomBit() {
    return (fRandom() & 1) != 0;
}

// --- caches ----------------------------------------------------------------------

TRef<IDBTemplate> TDBPlaylistGenerator::GetTemplate(int iID) {
    auto found = fTemplates.find(iID);
    if (found != fTemplates.end()) return found->second;
    TRef<IDBTemplate> result = fDatabase->LoadTemplate(iID);
    fTemplates.emplace(iID, result);
    return result;
}

// For a known item the arguments are ignored. That matters for LastPlay: a folder loaded later
// brings the value from before the history start, while the entry may already hold a slot from
// this run.
TDBPlaylistGenerator::TItemCacheEntry&
TDBPlaylistGenerator::GetItemCacheEntry(int iID, TPlaylistItemType iType, const std::string& iTitle,
                                        TDateTime iLastPlay, bool& oCreated) {
    std::unique_ptr<TItemCacheEntry>& entry = fItems[iID];
    oCreated = !entry;
    if (!entry) {
        entry = std::make_unique<TItemCacheEntry>();
        entry->ID = iID;
        entry->ItemType = iType;
        entry->Title = iTitle;
        entry->LastPlay = iLastPlay;
    }
    return *entry;
}

// Reads a folder on first use: candidates, hour restrictions, opener and closer. The folder enters
// fFolders at the very end, so after an exception the next call starts over.
TDBPlaylistGenerator::TFolderCacheEntry& TDBPlaylistGenerator::GetFolderCacheEntry(int iFolder) {
    auto found = fFolders.find(iFolder);
    if (found != fFolders.end()) return found->second;
    TFolderCacheEntry folder;
    std::vector<std::pair<std::string, std::string>> config;
    std::vector<TItemCacheEntry*> arrived;
    std::vector<uint32_t> positions;
    {
        TReadBracket bracket(*fDatabase);
        TRef<ISQLConnection> connection = fDatabase->GetConnection();
        TRef<ISQLPreparedStatement> query;
        // Folder 0 stands for the items that lie in no folder. Both queries share parameters 1 to
        // 3; the folder number is the fourth and exists in the first query alone.
        if (iFolder != 0) {
            query = connection->PrepareStatement(
                "SELECT i_f.item, MAX(p.slot), i.type, i.title, ir.hours FROM item_folders i_f LEFT JOIN "
                "playlist "
                "p ON p.station=? AND p.item=i_f.item AND p.slot<? LEFT JOIN item_restrictions ir ON "
                "ir.item=i_f.item AND ir.station=? JOIN items i ON i.idx=i_f.item WHERE i_f.folder=? GROUP "
                "BY "
                "i_f.item, i.type, i.title, ir.hours");
            query->SetInt(4, iFolder);
        } else {
            query = connection->PrepareStatement(
                "SELECT i.idx, MAX(p.slot), i.type, i.title, ir.hours FROM items i LEFT JOIN item_folders "
                "i_f ON "
                "i_f.item=i.idx LEFT JOIN playlist p ON p.station=? AND p.item=i.idx AND p.slot<? LEFT JOIN "
                "item_restrictions ir ON ir.item=i.idx AND ir.station=? WHERE i_f.folder IS NULL GROUP BY "
                "i.idx, i.type, i.title, ir.hours");
        }
        query->SetInt(1, fStation);
        query->SetTimestamp(2, fHistoryStart);
        query->SetInt(3, fStation);
        TRef<ISQLResultSet> rows = query->ExecuteQuery();
        while (rows->Next()) {
            bool created = false;
            TItemCacheEntry& entry =
                GetItemCacheEntry(rows->GetInt(1), StrToPlaylistItemType(rows->GetString(3), pitUnknown),
                                  rows->GetString(4), rows->IsNull(2) ? 0 : rows->GetTimestamp(2), created);
            // Without a restriction row all hours stay allowed.
            entry.AllowedHours.set();
            if (!rows->IsNull(5)) {
                // A CHAR(168) column pads a shorter string with blanks; the
                // hours past the string's end stay allowed.
                std::string hours = rows->GetString(5);
                // For a string of blanks find_last_not_of gives npos, and npos + 1 is 0, so the
                // whole text goes. A stored "01" bars Monday 00:00, allows 01:00 and leaves the
                // other 166 hours allowed.
                hours.erase(hours.find_last_not_of(' ') + 1);
                const size_t count = std::min<size_t>(hours.size(), kHoursPerWeek);
                for (size_t i = 0; i < count; ++i)
                    entry.AllowedHours[i] = hours[i] == '1';
            }
            // Each row goes in at a random place among those read before it.
            positions.push_back(RandomBelow(static_cast<uint32_t>(arrived.size())));
            arrived.push_back(&entry);
        }
        folder.Candidates = PlaceInserted(arrived, positions);
        if (iFolder > 0) {
            TRef<ISQLPreparedStatement> configQuery = connection->PrepareStatement(
                "SELECT name, value FROM folder_config WHERE (station IS NULL OR station=?) AND folder=?");
            configQuery->SetInt(1, fStation);
            configQuery->SetInt(2, iFolder);
            TRef<ISQLResultSet> configRows = configQuery->ExecuteQuery();
            while (configRows->Next())
                config.emplace_back(configRows->GetString(1), configRows->GetString(2));
        }
    }
    // The row read last wins.
    std::string opener, closer;
    bool hasOpener = false, hasCloser = false;
    for (const auto& [name, value] : config) {
        if (name == "Opener") opener = value, hasOpener = true;
        if (name == "Closer") closer = value, hasCloser = true;
    }
    // Rethrown as a plain Exception naming the folder, so that GeneratePlaylist's EMessage handler
    // does not take a broken opener or closer for an unfilled slot.
    const auto load = [&](const std::string& iID, const char* iError) {
        try {
            return fDatabase->CreatePlaylistItem(iID);
        } catch (const std::exception& e) {
            throw Exception(fmt::sprintf(_(iError), iFolder, e.what()));
        }
    };
    if (hasOpener) folder.Opener = load(opener, kErrorLoadingOpener);
    if (hasCloser) folder.Closer = load(closer, kErrorLoadingCloser);
    // Longest unplayed first, which the early exit in SelectRandomItem relies on. The sort must be
    // stable: items with equal LastPlay, such as those without a play, keep their random order.
    std::stable_sort(
        folder.Candidates.begin(), folder.Candidates.end(),
        [](const TCandidate& a, const TCandidate& b) { return a.Entry->LastPlay < b.Entry->LastPlay; });
    return fFolders.emplace(iFolder, std::move(folder)).first->second;
}

void TDBPlaylistGenerator::LoadArtists(TItemCacheEntry& ioEntry) {
    if (ioEntry.Artists) return;
    // Collected apart and assigned last, so a failed query leaves the entry unread instead of half
    // filled.
    std::vector<std::string> artists;
    TReadBracket bracket(*fDatabase);
    fArtistsQuery->SetInt(1, ioEntry.ID);
    TRef<ISQLResultSet> rows = fArtistsQuery->ExecuteQuery();
    while (rows->Next())
        artists.push_back(rows->GetString(1));
    ioEntry.Artists = std::move(artists);
}

void TDBPlaylistGenerator::LoadAttributes(TItemCacheEntry& ioEntry) {
    if (ioEntry.Attributes) return;
    std::map<std::string, std::string> attributes;
    TReadBracket bracket(*fDatabase);
    fAttributesQuery->SetInt(1, ioEntry.ID);
    TRef<ISQLResultSet> rows = fAttributesQuery->ExecuteQuery();
    while (rows->Next())
        attributes.try_emplace(LowerCase(rows->GetString(1)), rows->GetString(2));
    ioEntry.Attributes = std::move(attributes);
}

TRef<IPlaylistItem> TDBPlaylistGenerator::LoadItem(TItemCacheEntry& ioEntry) {
    if (!ioEntry.Item) ioEntry.Item = fDatabase->CreatePlaylistItem(std::to_string(ioEntry.ID));
    return ioEntry.Item;
}

TRef<IPlaylistItem> TDBPlaylistGenerator::RequiredItem(const std::string& iID) {
    try {
        return fDatabase->CreatePlaylistItem(iID);
    } catch (const EMessage& e) {
        // A slot that names an item the database lacks is a fault of the
        // template, not a slot that found nothing: the generation ends.
        throw Exception(e.what());
    }
}

// --- choosing ----------------------------------------------------------------------

TDBPlaylistGenerator::TPenalty TDBPlaylistGenerator::CalculatePenalty(const TItemCacheEntry& iEntry,
                                                                      TDateTime iSlot) {
    // LoadArtists must have run, since the optional is dereferenced unchecked. Track is kept apart
    // because it alone follows the order of the candidate list.
    TPenalty result;
    result.Track =
        SeparationPenalty(HoursBetween(iEntry.LastPlay, iSlot), fTrackSeparation, fTrackSeparationPenalty);
    result.Total = result.Track;
    const auto historyPenalty = [&](const std::unordered_map<std::string, int64_t>& iHistory,
                                    const std::string& iName, int32_t iSeparation, int32_t iPenalty) {
        // A name without history counts as played at second 0 of the Unix epoch, which is too long
        // ago to cost anything at usual separations.
        const auto found = iHistory.find(LowerCase(iName));
        const int64_t seconds = found == iHistory.end() ? 0 : found->second;
        return SeparationPenalty(HoursBetween(FromUnixSeconds(seconds), iSlot), iSeparation, iPenalty);
    };
    for (const std::string& artist : *iEntry.Artists)
        result.Total += historyPenalty(fArtistHistory, artist, fArtistSeparation, fArtistSeparationPenalty);
    result.Total += historyPenalty(fTitleHistory, iEntry.Title, fTitleSeparation, fTitleSeparationPenalty);
    return result;
}

// An item must pass all filters, and an attribute it lacks counts as empty. After variables are
// expanded, a leading "!" negates and a following "~" searches for a part: "!~live" rejects "live
// 1998". Names ignore case, values do not.
bool TDBPlaylistGenerator::PassesAttributeFilters(TItemCacheEntry& ioEntry, IStrings& iFilters,
                                                  TDateTime iSlot) {
    LoadAttributes(ioEntry);
    for (int i = 0; i < iFilters.GetCount(); ++i) {
        std::string pattern =
            ExpandVariables(iFilters.GetValueFromIndex(i), *fInstance, nullptr, iSlot, 0, std::string());
        const auto found = ioEntry.Attributes->find(LowerCase(iFilters.GetName(i)));
        const std::string value = found == ioEntry.Attributes->end() ? std::string() : found->second;
        const bool negate = !pattern.empty() && pattern.front() == '!';
        if (negate) pattern.erase(0, 1);
        bool match;
        if (!pattern.empty() && pattern.front() == '~') {
            const std::string part = pattern.substr(1);
            // A lone "~" matches nothing, though find would report an empty part everywhere.
            match = !part.empty() && value.find(part) != std::string::npos;
        } else {
            match = value == pattern;
        }
        if (match == negate) return false;
    }
    return true;
}

TRef<IPlaylistItem> TDBPlaylistGenerator::SelectRandomItem(IRandomDBTemplateItem& iSlotItem, TDateTime iSlot,
                                                           TRef<IPlaylistItem>& ioOpener,
                                                           TRef<IPlaylistItem>& ioCloser) {
    const int folderID = iSlotItem.GetFolder();
    const TPlaylistItemType type = iSlotItem.GetItemType();
    TRef<IStrings> filters = iSlotItem.GetAttributes()->Clone();
    TFolderCacheEntry& folder = GetFolderCacheEntry(folderID);
    if (folder.Candidates.empty()) throw EMessage(_(kFolderIsEmpty));

    std::vector<size_t> best;
    int64_t min = INT32_MAX;
    // Enough ties to choose from: 100 candidates give 26, 200 give the cap of 33.
    const size_t limit = std::min<size_t>(folder.Candidates.size() / 4, 32) + 1;
    const int weekHour = WeekHour(iSlot);
    for (size_t i = 0; i < folder.Candidates.size(); ++i) {
        TCandidate& candidate = folder.Candidates[i];
        TItemCacheEntry& entry = *candidate.Entry;
        // The cheap tests come first; attributes and artists may each cost a query.
        if (type != pitUnknown && entry.ItemType != type) continue;
        if (!entry.AllowedHours[weekHour]) continue;
        if (filters->GetCount() > 0 && !PassesAttributeFilters(entry, *filters, iSlot)) continue;
        LoadArtists(entry);
        const TPenalty penalty = CalculatePenalty(entry, iSlot);
        candidate.Penalty = static_cast<int32_t>(std::clamp<int64_t>(penalty.Total, INT32_MIN, INT32_MAX));
        // Relies on the list running from longest unplayed to latest played, where Track does not
        // fall again, and on Total not being below Track. With a best of 20, a Track of 30 rules
        // out this item and those after it.
        if (penalty.Track > min) break;
        if (penalty.Total < min) {
            min = penalty.Total;
            best.clear();
        }
        if (penalty.Total == min) best.push_back(i);
        // Without negative penalties nothing beats 0, so the search stops once there are more than
        // enough ties.
        if (min == 0 && best.size() > limit) break;
    }
    if (best.empty()) throw EMessage(_(kNoMatchingItem));

    // Tosses a coin along the first ties, so the longest unplayed are favoured. With 8 ties k is 2
    // and the chances are 1/2, 1/4 and 1/4, because best[k] also stands when no toss succeeds.
    const size_t k = std::min<size_t>(best.size() / 4, 32);
    size_t chosen = best[k];
    for (size_t q = 0; q <= k; ++q)
        if (RandomBit()) {
            chosen = best[q];
            break;
        }
    TItemCacheEntry& entry = *folder.Candidates[chosen].Entry;
    TRef<IPlaylistItem> result = CloneItem(LoadItem(entry));
    // The histories and LastPlay are updated at once, so the next slot already sees this pick.
    const int64_t slotSeconds = ToUnixSeconds(iSlot);
    {
        TRef<IStrings> artists = result->GetArtists();
        for (int i = 0; i < artists->GetCount(); ++i)
            fArtistHistory[LowerCase(artists->GetItem(i))] = slotSeconds;
    }
    fTitleHistory[LowerCase(result->GetTitle())] = slotSeconds;
    entry.LastPlay = iSlot;
    // The chosen item goes last; the rest move up in one block copy.
    const TCandidate played = folder.Candidates[chosen];
    // The candidate was copied out before, since erasing shifts the list. At the end it keeps the
    // order by LastPlay when hours are generated forwards.
    folder.Candidates.erase(folder.Candidates.begin() + static_cast<std::ptrdiff_t>(chosen));
    folder.Candidates.push_back(played);
    // The slot's own opener and closer win; the folder's fill a gap.
    if (!ioOpener) ioOpener = folder.Opener;
    if (!ioCloser) ioCloser = folder.Closer;
    result->GetAttributes()->SetValue(kFromFolderAttribute, std::to_string(folderID));
    return result;
}

TRef<IPlaylist> TDBPlaylistGenerator::CategoryPlaylist(int iCategory) {
    // Read once per generated hour for fSlot. Slots take items out of this shared list, so a later
    // slot of the same category gets what is left.
    auto found = fCategoryPlaylists.find(iCategory);
    if (found != fCategoryPlaylists.end()) return found->second;
    return fCategoryPlaylists.emplace(iCategory, fDatabase->GetPlaylistEx(fSlot, fStation, iCategory))
        .first->second;
}

TRef<IPlaylistItem> TDBPlaylistGenerator::ProduceCategoryContainer(ICategoryContainerDBTemplateItem& iSlotItem) {
    const int category = iSlotItem.GetCategory();
    TRef<IPlaylist> source = CategoryPlaylist(category);
    TRef<IContainerPlaylistItem> result = fInstance->GetFactory()->CreateContainerPlaylistItem();
    result->GetPlaylist()->Copy(source, false);
    std::string title = iSlotItem.GetTitle();
    if (title.empty() && category >= 0 && category < fCategories->GetCount()) title = fCategories->GetItem(category);
    result->SetTitle(title);
    result->GetArtists()->SetText(iSlotItem.GetArtist());
    const TPlaylistItemType type = iSlotItem.GetItemType();
    if (type != pitUnknown) result->SetItemType(type);
    // Emptied after the copy, so the items are not used again by another slot in this hour.
    source->Clear();
    return result;
}

// The first interface the slot supports decides. Each branch sets Item or throws; the random one
// may also fill in the folder's opener and closer.
void TDBPlaylistGenerator::ProduceItem(const TRef<IDBTemplateItem>& iSlotItem, TDateTime iSlot,
                                       TPoolEntry& ioEntry) {
    if (auto random = Supports<IRandomDBTemplateItem>(iSlotItem)) {
        ioEntry.Item = SelectRandomItem(*random, iSlot, ioEntry.Opener, ioEntry.Closer);
        return;
    }
    if (auto specific = Supports<ISpecificDBTemplateItem>(iSlotItem)) {
        ioEntry.Item = RequiredItem(specific->GetItem());
        return;
    }
    if (auto container = Supports<ICategoryContainerDBTemplateItem>(iSlotItem)) {
        ioEntry.Item = ProduceCategoryContainer(*container);
        return;
    }
    if (auto next = Supports<INextFromCategoryDBTemplateItem>(iSlotItem)) {
        const int category = next->GetCategory();
        TRef<IPlaylist> source = CategoryPlaylist(category);
        // An empty category is a fault of the day's plan, not a slot that
        // found nothing: the generation ends.
        if (source->GetCount() == 0) throw Exception(fmt::sprintf(_(kCategoryIsEmpty), category));
        ioEntry.Item = source->GetItem(0);
        source->Delete(0);
        return;
    }
    if (auto all = Supports<IAllFromCategoryDBTemplateItem>(iSlotItem)) {
        TRef<IPlaylist> source = CategoryPlaylist(all->GetCategory());
        // The dummy item stands for the category's items until InsertGeneratedItem puts them in:
        // it takes the slot's timing and their summed duration.
        ioEntry.Carried = fInstance->GetFactory()->CreateTemporaryPlaylist();
        ioEntry.Carried->Copy(source, false);
        source->Clear();
        ioEntry.Item = CreateObject<TDummyPlaylistItem>(fInstance);
        // Counts towards the hour's duration with what it carries.
        TTimeValue duration = 0;
        for (int i = 0; i < ioEntry.Carried->GetCount(); ++i)
            duration += DurationOf(ioEntry.Carried->GetItem(i));
        ioEntry.Item->SetDuration(duration);
        return;
    }
    if (auto regional = Supports<IRegionContainerDBTemplateItem>(iSlotItem)) {
        TRef<IRegionContainerPlaylistItem> result =
            fInstance->GetFactory()->CreateRegionContainerPlaylistItem();
        // Entry 0 of the regions list is the common programme.
        const int regions = std::min(fInstance->GetRegions()->GetCount() - 1, kLastRegion);
        // The category lists are not cleared here, so several regions can draw on the same one.
        for (int region = kFirstRegion; region <= regions; ++region) {
            const auto r = static_cast<TRegion>(region);
            result->GetContent(r)->Copy(CategoryPlaylist(regional->GetCategory(r)), false);
        }
        const std::string title = regional->GetTitle();
        if (!title.empty()) result->SetTitle(title);
        result->GetArtists()->SetText(regional->GetArtist());
        const TPlaylistItemType type = regional->GetItemType();
        if (type != pitUnknown) result->SetItemType(type);
        result->SetAutoFill(regional->GetAutoFill());
        ioEntry.Item = result;
        return;
    }
    throw Exception(_(kUnknownTemplateItem));
}

void TDBPlaylistGenerator::InsertGeneratedItem(const TRef<IPlaylist>& iResult, const TPoolEntry& iEntry) {
    const TTiming timing = iEntry.Item->GetTiming();
    if (iEntry.Opener) {
        TRef<IPlaylistItem> opener = CloneItem(iEntry.Opener);
        if (IsFixedTiming(timing)) {
            // The fixed time moves to the opener, which now starts the block.
            opener->SetTiming(timing);
            opener->SetFixTime(iEntry.Item->GetFixTime());
            iEntry.Item->SetTiming(timNormal);
        } else if (timing == timBacktimed) {
            // Backtiming applies to the whole block, so opener, content and closer all carry it.
            opener->SetTiming(timBacktimed);
        }
        iResult->Add(opener);
    }
    if (iEntry.Carried) {
        // The category's items themselves, the first one at the slot's fixed time.
        for (int i = 0; i < iEntry.Carried->GetCount(); ++i) {
            TRef<IPlaylistItem> item = iEntry.Carried->GetItem(i);
            if (i == 0 && IsFixedTiming(timing)) {
                item->SetTiming(timing);
                item->SetFixTime(iEntry.Item->GetFixTime());
            } else if (timing == timBacktimed) {
                item->SetTiming(timBacktimed);
            }
            iResult->Add(item);
        }
    } else {
        iResult->Add(iEntry.Item);
    }
    if (iEntry.Closer) {
        TRef<IPlaylistItem> closer = CloneItem(iEntry.Closer);
        if (timing == timBacktimed) closer->SetTiming(timBacktimed);
        iResult->Add(closer);
    }
}

// --- generating --------------------------------------------------------------------

TRef<IPlaylist> TDBPlaylistGenerator::GeneratePlaylist(int iTemplateID, TRef<IStrings>& oWarnings,
                                                       TDateTime iSlot, TTimeValue iTargetDuration) {
    // Reseeded per call, so a seed source returning a constant repeats the same draws.
    fRandom.seed(fSeedSource());
    oWarnings = TStringsAdapter::CreateEmpty();
    TRef<IDBTemplate> hourTemplate = GetTemplate(iTemplateID);
    TRef<IPlaylist> result = fInstance->GetFactory()->CreatePlaylist();
    // Cleared here as well as at the end, because an exception in an earlier call skips the lines
    // there. fSlot must be set before the first CategoryPlaylist.
    fCategoryPlaylists.clear();
    fErrorPlaceholders.clear();
    fSlot = iSlot;

    std::vector<TRef<IDBTemplateItem>> slots;
    {
        TReadBracket bracket(*hourTemplate);
        for (int i = 0; i < hourTemplate->GetCount(); ++i)
            slots.push_back(hourTemplate->GetItem(i));
    }
    const std::string templateName = hourTemplate->GetName();
    // Mandatory fixed, mandatory shuffled, optional fixed, optional shuffled.
    std::array<std::vector<TPoolEntry>, 4> pools;
    const auto poolOf = [](bool iOptional, bool iFixed) { return (iOptional ? 2 : 0) + (iFixed ? 0 : 1); };
    TTimeValue accumulated = 0;

    // Mandatory slots first, then optional fixed, then optional shuffled, so optional ones take
    // part while the hour is short.
    for (int pass = 1; pass <= 3; ++pass)
        for (size_t index = 0; index < slots.size(); ++index) {
            const TRef<IDBTemplateItem>& slot = slots[index];
            const bool optional = slot->GetOptional();
            const bool fixed = slot->GetFixed();
            if ((pass == 1 && optional) || (pass == 2 && !(optional && fixed)) ||
                (pass == 3 && !(optional && !fixed)))
                continue;
            // Checked before adding: with a target of 60 minutes and 59 filled, one more item goes
            // in even if it overshoots. Mandatory slots are not limited.
            if (pass > 1 && accumulated >= iTargetDuration) break;

            TPoolEntry entry;
            try {
                // Set before ProduceItem, which leaves an opener already present alone.
                if (slot->GetOpener() > 0) entry.Opener = RequiredItem(std::to_string(slot->GetOpener()));
                if (slot->GetCloser() > 0) entry.Closer = RequiredItem(std::to_string(slot->GetCloser()));
                ProduceItem(slot, iSlot, entry);
            } catch (const EMessage& e) {
                // An optional slot may fail silently; otherwise the option decides between ending
                // the generation and a warning that counts slots from 1.
                if (!(optional && fOptions.Contains(dbsoNoErrorsIfOptional))) {
                    const std::string message =
                        fmt::sprintf(_(kSlotNotFilled), templateName, static_cast<int>(index) + 1, e.what());
                    if (fOptions.Contains(dbsoErrorWhenMissing)) throw EMessage(message);
                    oWarnings->Add(message);
                }
                entry.Carried.Reset();
                // The placeholder keeps the pool's count right. Without it a fixed slot would take
                // the entry of the next one.
                entry.Item = CreateObject<TDummyPlaylistItem>(fInstance);
                entry.Item->SetTitle(kErrorPlaceholderTitle);
                fErrorPlaceholders.insert(entry.Item.Get());
            }
            if (slot->GetOpenerCloserContainer() && (entry.Opener || entry.Closer)) {
                TRef<IContainerPlaylistItem> container =
                    fInstance->GetFactory()->CreateContainerPlaylistItem();
                container->SetTitle(entry.Item->GetTitle());
                container->GetArtists()->Assign(entry.Item->GetArtists().Get());
                TRef<IPlaylist> content = container->GetPlaylist();
                if (entry.Opener) content->Add(CloneItem(entry.Opener));
                // A container holds files only: the placeholder of a slot left
                // empty stays out, and the container carries its title. The
                // items of a whole category go in one by one.
                if (entry.Carried) {
                    container->SetTitle(std::string());
                    for (int i = 0; i < entry.Carried->GetCount(); ++i)
                        content->Add(entry.Carried->GetItem(i));
                    entry.Carried.Reset();
                } else if (fErrorPlaceholders.count(entry.Item.Get()) == 0) {
                    content->Add(entry.Item);
                }
                if (entry.Closer) content->Add(CloneItem(entry.Closer));
                entry.Item = container;
                // Now inside the container: left set, they would be counted and inserted a second
                // time.
                entry.Opener.Reset();
                entry.Closer.Reset();
            }
            accumulated += DurationOf(entry.Item) + DurationOf(entry.Opener) + DurationOf(entry.Closer);
            const TTiming timing = slot->GetTiming();
            entry.Item->SetTiming(timing);
            if (IsFixedTiming(timing)) {
                // The slot's time is an offset from the hour. At 14:00 on day 45000, 45000.583333,
                // an offset of 30 minutes, 0.020833, gives 45000.604167, and dropping the whole
                // days leaves 0.604167, or 14:30.
                const TDateTime start = slot->GetFixTime() + iSlot;
                entry.Item->SetFixTime(start - std::floor(start));
            }
            pools[poolOf(optional, fixed)].push_back(std::move(entry));
        }

    for (const TRef<IDBTemplateItem>& slot : slots) {
        const bool fixed = slot->GetFixed();
        // Pools were filled in slot order, so a fixed slot finds its own entry in front, while a
        // shuffled one draws from what is left.
        std::vector<TPoolEntry>& pool = pools[poolOf(slot->GetOptional(), fixed)];
        // Optional slots not reached have no entry: with 2 entries for 3 shuffled slots, the first
        // two positions are filled and the third adds nothing.
        if (pool.empty()) continue;
        const size_t position = fixed ? 0 : RandomBelow(static_cast<uint32_t>(pool.size()));
        InsertGeneratedItem(result, pool[position]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(position));
    }
    {
        TUpdateBracket bracket(*result);
        // Backwards, so a deletion does not shift the items still to be checked.
        for (int i = result->GetCount() - 1; i >= 0; --i)
            if (fErrorPlaceholders.count(result->GetItem(i).Get()) > 0) result->Delete(i);
    }
    fCategoryPlaylists.clear();
    fErrorPlaceholders.clear();
    return result;
}

} // namespace korvandi
