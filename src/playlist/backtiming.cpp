// The backtiming pass of a playlist: every item's offset, start time, time
// since the last break, remaining and underrun durations and status flags,
// and the playlist's totals, end time and next fixed time.

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/cached_cast.h"
#include "core/base/flat_map.h"
#include "core/base/time_value.h"
#include "core/object/instance_data.h"
#include "platform/day_constants.h"
#include "playlist/playlist.h"

namespace korvandi {

namespace {

// The time of day of a date-time, also for values before the epoch.
TDateTime Frac(TDateTime iValue) {
    return iValue - std::floor(iValue);
}

constexpr TDateTime kHour = 1.0 / 24;

int64_t Milliseconds(TDateTime iDays) {
    return std::llround(iDays * kMillisecondsPerDay);
}
int64_t Modulo(int64_t iValue, int64_t iDivisor) {
    return ((iValue % iDivisor) + iDivisor) % iDivisor;
}

TTimeValue Seconds(TDateTime iDays) {
    return DateTimeToTimeValue(iDays);
}
TDateTime Days(TTimeValue iSeconds) {
    return TimeValueToDateTime(iSeconds);
}

} // namespace

TDateTime AdjustFixTimeToDay(TDateTime iReference, TDateTime iTime) {
    TDateTime result = std::trunc(iReference) + iTime;
    // How far the time lies ahead of the reference's time of day, in whole
    // milliseconds: "exactly half a day" must not depend on rounding.
    const int64_t forward = Modulo(Milliseconds(iTime) - Milliseconds(Frac(iReference)), kMillisecondsPerDay);
    if (forward > kMillisecondsPerDay / 2 && result > iReference) result -= 1;
    if (forward <= kMillisecondsPerDay / 2 && result < iReference) result += 1;
    return result;
}

TDateTime AdjustFixTimeToHour(TDateTime iReference, TDateTime iTime) {
    const int64_t minutes = Modulo(Milliseconds(iTime), kMillisecondsPerHour);
    const TDateTime hour = std::floor(iReference * 24) / 24;
    TDateTime result = hour + minutes / double(kMillisecondsPerDay);
    const int64_t referenceMinutes = Modulo(Milliseconds(iReference - hour), kMillisecondsPerHour);
    const int64_t forward = Modulo(minutes - referenceMinutes, kMillisecondsPerHour);
    if (forward > kMillisecondsPerHour / 2 && result > iReference) result -= kHour;
    if (forward <= kMillisecondsPerHour / 2 && result < iReference) result += kHour;
    return result;
}

TItemPlayerInfo TPlaylist::GetItemPlayerInfo(int) {
    return {};
}

TBacktimingOptions TPlaylist::GetBacktimingOptions() {
    return {};
}

TDateTime TPlaylist::GetBacktimingReferenceTime() {
    return fBaseTime;
}

void TPlaylist::IncUpdateState() {
    TPersistentList::IncUpdateState();
    if ((GetChangeFlags() & cdForceUpdate) != 0 && InvalidateRedoesBacktiming()) {
        CountItemChange();
        ForgetBacktimingInputs();
    }
    UpdateBacktiming(GetBacktimingReferenceTime());
}

namespace backtiming {

// What the pass reads of an item and its metadata, kept from pass to pass:
// read again only once either has told of a change. What it works out is
// kept for the items above the current one and stored when the pass ends,
// also when it fails.
struct TEntry {
    IPlaylistItem* Item = nullptr;
    TPlaylistItemMetadata* Metadata = nullptr;
    TObjectID ItemID = -1;
    TObjectID MetadataID = -1;
    TPlaylistItemState State = pisNormal;
    TTiming Timing = timNormal;
    TPlaylistItemCapabilities Capabilities;
    TTimeValue Length = 0;
    TTimeValue Duration = 0;
    bool Break = false;
    bool Linked = false;
    // What the metadata holds: as read, then as the pass stored it.
    TPlaylistItemMetadata::TDerivedTiming Stored;
    // What this pass works out, from the stored values on.
    TPlaylistItemMetadata::TDerivedTiming Times;
    TDateTime Start = kUnknownStartTime;
    TTimeValue Underrun = 0;
    TPlaylistItemStatusFlags Flags;

    bool Cueable() const { return Capabilities.Contains(picCueable); }
    bool Fixed() const { return Timing == timHard || Timing == timSoft; }
    // Before each pass: what the pass starts from.
    void Reset() {
        Times = Stored;
        Start = Stored.StartTimes[sttCalculated];
        Underrun = Stored.CalculatedDurations[cdtUnderrun];
        Flags = Stored.StatusFlags;
    }
};

using TEntries = std::deque<TEntry>;

// A list's entries in list order as its last pass left them, and what the
// list heard of since: the items and metadata that told of a change (by
// object id) and the metadata that left it. A long list's pass then reads
// only what changed, and stores only what it works out differently; the
// rest it finds in its entries instead of in a million objects.
struct TCache {
    // A deque: the history clean-up takes entries from the top, and a list
    // that grows by a million adds them without moving the ones it has.
    TEntries Entries;
    TFlatMap<TObjectID, bool> Changed;
    TFlatMap<const void*, bool> Removed;
    // The list's first Agreed places hold the very items and metadata of the
    // entries, once those of the removed ones at the top are dropped: nothing
    // came, moved or left in between since the entries were aligned.
    size_t Agreed = 0;
    // The entries in the history state.
    int History = 0;
    // False: nothing kept can be trusted (cleared, too much changed, a pass
    // ran inside another); the next pass reads every item.
    bool Valid = false;
    // A pass works on the entries.
    bool InUse = false;

    void Forget() {
        Valid = false;
        Changed.clear();
        Removed.clear();
    }
};

} // namespace backtiming

using TBacktimingEntry = backtiming::TEntry;

namespace {

// One backtiming pass over a playlist's items from the top: start times,
// offsets and flags per item, and the running totals.
class TBacktimingPass {
public:
    // Only the players' items (iPlayerItems) are asked where they stand (iPlayerInfo).
    TBacktimingPass(backtiming::TEntries& ioEntries, TBacktimingOptions iOptions, TDateTime iNow,
                    TDateTime iBaseTime, bool iAbsolute, bool iMarkLinks,
                    std::vector<const IPlaylistItem*> iPlayerItems, std::function<TItemPlayerInfo(int)> iPlayerInfo)
        : Running(iBaseTime), Absolute(iAbsolute), fEntries(ioEntries), fOptions(iOptions), fNow(iNow),
          fBaseTime(iBaseTime), fMarkLinks(iMarkLinks), fPlayerItems(std::move(iPlayerItems)),
          fPlayerInfo(std::move(iPlayerInfo)) {}

    void Step(int iIndex);

    TDateTime Running;
    bool Absolute;
    bool ChainIntact = true;
    // A fixed time was placed from the clock, before any real start.
    bool UsedNow = false;
    TTimeValue Duration = 0, EffectiveDuration = 0, ActiveDuration = 0;
    int32_t RemainingCount = 0;

private:
    void Account(int iIndex);
    void PlacePlaying(int iIndex, const TItemPlayerInfo& iPlayer);
    void PlaceFixedBlock(int iIndex);
    int MeetFixedBlock(int iIndex, TDateTime& ioStart, bool iWait);

    backtiming::TEntries& fEntries;
    const TBacktimingOptions fOptions;
    const TDateTime fNow;
    const TDateTime fBaseTime;
    const bool fMarkLinks;
    const std::vector<const IPlaylistItem*> fPlayerItems;
    const std::function<TItemPlayerInfo(int)> fPlayerInfo;

    TItemPlayerInfo PlayerInfo(int iIndex) const {
        const IPlaylistItem* item = fEntries[static_cast<size_t>(iIndex)].Item;
        return std::find(fPlayerItems.begin(), fPlayerItems.end(), item) != fPlayerItems.end() ? fPlayerInfo(iIndex)
                                                                                              : TItemPlayerInfo{};
    }
    // The item before, history passed over, is linked.
    bool fAfterLinked = false;
    TTimeValue fOffset = 0;
    std::optional<TDateTime> fLastBreak;
};

void TBacktimingPass::Step(int iIndex) {
    TBacktimingEntry& entry = fEntries[iIndex];
    const TItemPlayerInfo player = PlayerInfo(iIndex);
    Account(iIndex);
    ChainIntact = ChainIntact || entry.Fixed() || (player.InPlayer && entry.Cueable());

    if (entry.State == pisPlaying || (entry.State == pisNormal && player.Sounding)) {
        PlacePlaying(iIndex, player);
    } else if (entry.State == pisHistory) {
        entry.Start = entry.Times.StartTimes[sttStarted];
        entry.Flags.Exclude(pisfFixedStart);
    } else if (!ChainIntact || entry.Timing == timExcluded) {
        entry.Start = kUnknownStartTime;
        entry.Flags.Exclude(pisfFixedStart);
    } else if (!entry.Fixed()) {
        entry.Start = Running;
        Running += Days(entry.Length);
        entry.Flags.Exclude(pisfFixedStart).Exclude(pisfOverflow);
    } else {
        PlaceFixedBlock(iIndex);
    }
    if (Absolute)
        entry.Flags.Include(pisfRealtime);
    else
        entry.Flags.Exclude(pisfRealtime);
    // A length that cannot be known in advance breaks the chain until a
    // fixed time or a positioned player restores it.
    if (entry.Capabilities.Contains(picPlayable) && !entry.Cueable() && entry.State != pisHistory)
        ChainIntact = false;
    // A linked item draws the next one that is not history into its chain.
    if (fMarkLinks) {
        if (entry.State != pisHistory && fAfterLinked)
            entry.Flags.Include(pisfInLinkChain);
        else
            entry.Flags.Exclude(pisfInLinkChain);
        if (entry.State != pisHistory) fAfterLinked = entry.Linked;
    }
}

// The totals, the offset, the remaining and since-last-break durations.
void TBacktimingPass::Account(int iIndex) {
    TBacktimingEntry& entry = fEntries[iIndex];
    const bool last = iIndex == static_cast<int>(fEntries.size()) - 1;
    EffectiveDuration += entry.Length;
    Duration += last ? entry.Item->GetHearableDuration() : entry.Length;
    if (entry.State == pisNormal || entry.State == pisPlaying) {
        ++RemainingCount;
        ActiveDuration += entry.Length;
    }
    entry.Times.Offset = fOffset;
    fOffset += entry.Length;
    entry.Underrun = 0;
    entry.Times.CalculatedDurations[cdtRemaining] = entry.Duration;
    entry.Flags.Exclude(pisfFixedStart).Exclude(pisfFixedStartWait).Exclude(pisfOverflow);
    entry.Times.StartTimes[sttSinceLastBreak] = fLastBreak ? Running - *fLastBreak : kUnknownStartTime;
    if (entry.Break) fLastBreak = Running;
}

// A playing item sets the clock: the rest follows its end. So does one that
// sounds before the list has heard of its start.
void TBacktimingPass::PlacePlaying(int iIndex, const TItemPlayerInfo& iPlayer) {
    TBacktimingEntry& entry = fEntries[iIndex];
    entry.Start = iPlayer.Sounding ? iPlayer.StartTime : entry.Times.StartTimes[sttStarted];
    entry.Flags.Exclude(pisfFixedStart);
    const TTimeValue toPlay = entry.Item->GetEffectivePlaybackEnd() - iPlayer.StartPosition;
    Running = entry.Start + Days(toPlay);
    Absolute = true;
    if (fOptions.Contains(btoLive)) entry.Times.CalculatedDurations[cdtRemaining] = toPlay;
    // What is still waiting above a playing item was skipped.
    for (int j = 0; j < iIndex; ++j)
        if (fEntries[j].State == pisNormal) {
            fEntries[j].Flags.Include(pisfOverflow);
            fEntries[j].Underrun = 0;
        }
}

// The fixed block: this item and the backtimed items pulled up to meet it.
void TBacktimingPass::PlaceFixedBlock(int iIndex) {
    TBacktimingEntry& entry = fEntries[iIndex];
    IPlaylistItem& item = *entry.Item;
    const TDateTime reference = Absolute ? Running : fNow + Running;
    UsedNow = UsedNow || !Absolute;
    const TDateTime fixTime = Frac(item.GetFixTime());
    TDateTime start = item.GetOptions().Contains(pioHourlyFixTime) ? AdjustFixTimeToHour(reference, fixTime)
                                                                   : AdjustFixTimeToDay(reference, fixTime);
    // The fixed time is when the anchor is reached.
    if (entry.Cueable()) start -= Days(item.GetCuePosition(ptAnchor));
    const bool wait = (entry.Timing == timHard && fOptions.Contains(btoWaitHard)) ||
                      (entry.Timing == timSoft && fOptions.Contains(btoWaitSoft));
    const int first = MeetFixedBlock(iIndex, start, wait);
    for (int k = first; k <= iIndex; ++k) {
        TBacktimingEntry& member = fEntries[k];
        member.Start = start;
        if (k == first) {
            member.Flags.Include(pisfFixedStart).Exclude(pisfOverflow);
            if (wait)
                member.Flags.Include(pisfFixedStartWait);
            else
                member.Flags.Exclude(pisfFixedStartWait);
        } else {
            member.Flags.Include(pisfFixedStartWait);
        }
        start += Days(member.Length);
    }
    Running = entry.Start + Days(entry.Length);
    Absolute = true;
}

// Walks up from a fixed item: pulls the backtimed items before it into its
// block, marks what no longer fits as overflow and settles the block's start
// against the item that plays before it. Answers the block's first item.
int TBacktimingPass::MeetFixedBlock(int iIndex, TDateTime& ioStart, bool iWait) {
    const TTiming timing = fEntries[iIndex].Timing;
    int first = iIndex;
    bool collecting = true;
    for (int j = iIndex - 1;; --j) {
        if (j < 0) {
            if (Absolute) fEntries[first].Underrun = std::max(0.0, Seconds(ioStart - fBaseTime));
            return first;
        }
        TBacktimingEntry& above = fEntries[j];
        if (above.State == pisHistory) continue;
        if (!above.Flags.Contains(pisfRealtime)) return first;
        const bool aboveInPlayer = PlayerInfo(j).InPlayer;
        if (!aboveInPlayer && collecting && above.Timing == timBacktimed && above.Cueable()) {
            ioStart -= Days(above.Length);
            first = j;
            continue;
        }
        collecting = false;
        if (!aboveInPlayer && (above.Start == kUnknownStartTime || above.Start > ioStart)) {
            // It will not fit before the fixed block.
            above.Flags.Include(pisfOverflow).Exclude(pisfFixedStart);
            above.Underrun = 0;
            continue;
        }
        if (above.Cueable()) {
            const TDateTime end = above.Start + Days(above.Length);
            if (Absolute && end < ioStart) {
                fEntries[first].Underrun = Seconds(ioStart - end);
                // Without waiting the block follows at once; the gap is only reported.
                if (!iWait) ioStart = end;
            } else if (timing == timSoft) {
                // A soft fixed item lets the item before it end; a hard one cuts in.
                ioStart = end;
            }
        } else {
            fEntries[first].Underrun = 0;
        }
        return first;
    }
}

// An entry read afresh from the item and metadata at a place.
TBacktimingEntry ReadEntry(IPlaylistItem& iItem, TPlaylistItemMetadata& iMetadata) {
    TBacktimingEntry entry;
    entry.Item = &iItem;
    entry.Metadata = &iMetadata;
    entry.ItemID = iItem.GetObjectID();
    entry.MetadataID = iMetadata.GetObjectID();
    entry.State = iMetadata.GetState();
    entry.Timing = iItem.GetTiming();
    entry.Capabilities = iItem.GetCapabilities();
    entry.Length = iItem.GetEffectivePlaybackDuration();
    entry.Duration = iItem.GetDuration();
    entry.Break = CachedCast<IBreakPlaylistItem>(&iItem) != nullptr;
    entry.Linked = iItem.GetOptions().Contains(pioLinked);
    entry.Stored = iMetadata.GetDerivedTiming();
    return entry;
}

// How many places on an out-of-step entry looks for the item it stands for:
// one moved or inserted item costs one read, not the rest of the list.
constexpr size_t kAlignLookAhead = 8;

} // namespace

// --- the kept entries --------------------------------------------------------

void TPlaylist::NoteBacktimingChange(TObjectID iID) {
    if (!fBacktimingCache || !fBacktimingCache->Valid) return;
    backtiming::TCache& cache = *fBacktimingCache;
    // Past a share of the list, reading everything costs less than looking each up.
    if (cache.Changed.size() > cache.Entries.size() / 8 + 4096)
        cache.Forget();
    else
        cache.Changed.try_emplace(iID, true);
}

void TPlaylist::NoteBacktimingRemoval(const void* iMetadata, bool iClearing, int iIndex) {
    if (!fBacktimingCache || !fBacktimingCache->Valid) return;
    backtiming::TCache& cache = *fBacktimingCache;
    // Its address may come back with another object.
    if (iClearing || cache.Removed.size() > cache.Entries.size() / 8 + 4096) {
        cache.Forget();
        return;
    }
    cache.Removed.try_emplace(iMetadata, true);
    // The top one's entry is dropped with the others taken from the top;
    // the places below still agree.
    if (iIndex == 0 && cache.Agreed > 0)
        --cache.Agreed;
    else
        cache.Agreed = std::min(cache.Agreed, static_cast<size_t>(std::max(iIndex, 0)));
}

void TPlaylist::NoteBacktimingOrder(int iFrom) {
    if (!fBacktimingCache || !fBacktimingCache->Valid) return;
    fBacktimingCache->Agreed = std::min(fBacktimingCache->Agreed, static_cast<size_t>(std::max(iFrom, 0)));
}

void TPlaylist::ForgetBacktimingInputs() {
    if (fBacktimingCache) fBacktimingCache->Forget();
}

void TPlaylist::AlignBacktimingEntries(int iCount) {
    backtiming::TCache& cache = *fBacktimingCache;
    backtiming::TEntries& entries = cache.Entries;
    const size_t count = static_cast<size_t>(iCount);
    if (!cache.Valid) {
        entries.clear();
        cache.Agreed = 0;
        cache.History = 0;
    }
    auto history = [](const TBacktimingEntry& iEntry) { return iEntry.State == pisHistory ? 1 : 0; };
    auto removed = [&](const TBacktimingEntry& iEntry) {
        return !cache.Removed.empty() && cache.Removed.contains(iEntry.Metadata);
    };
    auto kept = [&](const TBacktimingEntry& iEntry, const TTypedEntry& iListed) {
        return iEntry.Metadata == iListed.Metadata && iEntry.Item == iListed.Item && !removed(iEntry);
    };
    // How many of the entry's ids told of a change.
    auto changes = [&](const TBacktimingEntry& iEntry) {
        if (cache.Changed.empty()) return 0;
        return (cache.Changed.contains(iEntry.ItemID) ? 1 : 0) + (cache.Changed.contains(iEntry.MetadataID) ? 1 : 0);
    };
    auto reread = [&](TBacktimingEntry& ioEntry) {
        cache.History -= history(ioEntry);
        ioEntry = ReadEntry(*ioEntry.Item, *ioEntry.Metadata);
        cache.History += history(ioEntry);
    };
    auto refresh = [&](TBacktimingEntry& ioEntry) {
        if (changes(ioEntry) > 0) reread(ioEntry);
    };
    auto read = [&](const TTypedEntry& iListed) {
        TBacktimingEntry entry = ReadEntry(*iListed.Item, *iListed.Metadata);
        cache.History += history(entry);
        return entry;
    };
    // What left the top (history cleaned up) goes in one move.
    size_t lead = 0;
    while (lead < entries.size() && removed(entries[lead]))
        cache.History -= history(entries[lead++]);
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(lead));
    // Where the list kept its places, only what told of a change is read
    // again. It is looked for from the top, where the players' items are,
    // until every place of a changed id in the list has been seen.
    const size_t agreed = std::min({cache.Agreed, count, entries.size()});
    if (!cache.Changed.empty()) {
        size_t expected = 0;
        cache.Changed.for_each([&](TObjectID iID, bool) {
            expected += static_cast<size_t>(OccurrencesOf(iID)) + (FindItemByMetadataObjectID(iID) ? 1 : 0);
        });
        for (size_t k = 0, found = 0; k < agreed && found < expected; ++k)
            if (const int n = changes(entries[k]); n > 0) {
                found += static_cast<size_t>(n);
                reread(entries[k]);
            }
    }
    // In place while the list and the entries agree place by place.
    size_t i = agreed;
    for (const size_t common = std::min(count, entries.size()); i < common; ++i) {
        const TTypedEntry listed = TypedEntry(static_cast<int>(i));
        if (!kept(entries[i], listed)) break;
        refresh(entries[i]);
    }
    if (i < count && i < entries.size()) {
        // The order changed from here: each place takes its entry where it
        // is found close by, or reads the item afresh.
        std::vector<TBacktimingEntry> rest;
        rest.reserve(count - i);
        size_t j = i;
        for (size_t k = i; k < count; ++k) {
            const TTypedEntry listed = TypedEntry(static_cast<int>(k));
            size_t found = j;
            while (found < entries.size() && found < j + kAlignLookAhead && !kept(entries[found], listed))
                ++found;
            if (found < entries.size() && found < j + kAlignLookAhead) {
                // Never looked at again: the search goes on behind it.
                rest.push_back(std::move(entries[found]));
                refresh(rest.back());
                j = found + 1;
            } else {
                rest.push_back(read(listed));
            }
        }
        entries.resize(i);
        entries.insert(entries.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
        cache.History = static_cast<int>(std::count_if(entries.begin(), entries.end(), history));
    } else {
        for (size_t k = count; k < entries.size(); ++k)
            cache.History -= history(entries[k]);
        entries.resize(std::min(entries.size(), count));
        for (; i < count; ++i)
            entries.push_back(read(TypedEntry(static_cast<int>(i))));
    }
    cache.Changed.clear();
    cache.Removed.clear();
    cache.Agreed = count;
    cache.Valid = true;
}

int TPlaylist::KeptHistoryCount() {
    if (!fBacktimingCache || fBacktimingCache->InUse) return -1;
    AlignBacktimingEntries(GetCount());
    return fBacktimingCache->History;
}

void TPlaylist::UpdateBacktiming(TDateTime iReference) {
    const TDateTime now = GetInstance()->FakeNow();
    const bool absolute = iReference > 0;
    TBacktimingKey key{fItemChanges, GetBacktimingOptions(), iReference,
                       absolute ? AdjustFixTimeToDay(now, Frac(iReference)) : 0, GetPlayersBacktimingKey()};
    if (fLastBacktiming && *fLastBacktiming == key && !fLastBacktimingUsedNow) {
        // The same times as the last pass worked out; only the time left moves on.
        if (fEndTime != kUnknownStartTime)
            fRemainingTime = Seconds(fLastBacktimingAbsolute ? fEndTime - now : fEndTime - fBacktimingBaseTime);
        return;
    }
    fLastBacktiming.reset();
    fRemainingTime = 0;
    fBacktimingBaseTime = key.BaseTime;
    fNextFixTime = kUnknownStartTime;
    fNextFixItem.Reset();
    fDuration = fEffectiveDuration = fActiveDuration = 0;
    fRemainingCount = 0;

    const int count = GetCount();
    if (!fBacktimingCache) fBacktimingCache = std::make_shared<backtiming::TCache>();
    backtiming::TCache& cache = *fBacktimingCache;
    // A pass that starts while another stores (from a change message heard
    // on the way) reads every item into entries of its own; what it stores
    // leaves the kept entries behind.
    const bool nested = cache.InUse;
    backtiming::TEntries own;
    backtiming::TEntries& entries = nested ? own : cache.Entries;
    struct TUse {
        backtiming::TCache& Cache;
        bool Nested;
        ~TUse() {
            if (Nested)
                Cache.Forget();
            else
                Cache.InUse = false;
        }
    } use{cache, nested};
    cache.InUse = true;
    // What differs from what the metadata holds is stored, and each metadata
    // object that changed reports its changes once.
    auto store = [&] {
        fStoringBacktiming = true;
        try {
            for (TBacktimingEntry& entry : entries) {
                entry.Times.StartTimes[sttCalculated] = entry.Start;
                entry.Times.CalculatedDurations[cdtUnderrun] = entry.Underrun;
                entry.Times.StatusFlags = entry.Flags;
                if (TPlaylistItemMetadata::SameDerivedTiming(entry.Times, entry.Stored)) continue;
                entry.Metadata->SetDerivedTiming(entry.Times);
                entry.Stored = entry.Times;
            }
        } catch (...) {
            fStoringBacktiming = false;
            throw;
        }
        fStoringBacktiming = false;
    };

    std::vector<const IPlaylistItem*> playerItems;
    for (const TPlayerBacktimingKey& player : key.Players)
        if (player.Item) playerItems.push_back(player.Item);
    TBacktimingPass pass(entries, key.Options, now, fBacktimingBaseTime, absolute, MarksLinkChain(),
                         std::move(playerItems), [&](int iIndex) { return GetItemPlayerInfo(iIndex); });
    auto keepTotals = [&] {
        fDuration = pass.Duration;
        fEffectiveDuration = pass.EffectiveDuration;
        fActiveDuration = pass.ActiveDuration;
        fRemainingCount = pass.RemainingCount;
    };
    // The entries from here on have not started from what is stored yet.
    size_t unreached = 0;
    try {
        if (nested) {
            for (int i = 0; i < count; ++i)
                own.push_back(ReadEntry(ItemUnlocked(i), MetadataUnlocked(i)));
        } else {
            AlignBacktimingEntries(count);
        }
        // A step reads no entry below its own: each starts from what is
        // stored as the pass comes to it, in one walk.
        for (int i = 0; i < count; ++i) {
            entries[unreached++].Reset();
            pass.Step(i);
        }
        keepTotals();

        for (const TBacktimingEntry& entry : entries)
            if (entry.Flags.Contains(pisfFixedStart)) {
                fNextFixTime = entry.Start;
                fNextFixItem = TRef<IPlaylistItem>(entry.Item);
                break;
            }
        if (pass.ChainIntact) {
            fEndTime = pass.Running;
            fRemainingTime = Seconds(pass.Absolute ? fEndTime - now : fEndTime - fBacktimingBaseTime);
        } else {
            fEndTime = kUnknownStartTime;
            fRemainingTime = kUnknownStartTime;
        }
        store();
        fLastBacktimingUsedNow = pass.UsedNow;
        fLastBacktimingAbsolute = pass.Absolute;
        fLastBacktiming = std::move(key);
    } catch (...) {
        keepTotals();
        for (size_t k = unreached; k < entries.size(); ++k)
            entries[k].Reset();
        try {
            store();
        } catch (...) {
        }
        cache.Forget();
        throw;
    }
}

} // namespace korvandi
