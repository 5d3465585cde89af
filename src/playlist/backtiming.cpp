// The backtiming pass of a playlist: every item's offset, start time, time
// since the last break, remaining and underrun durations and status flags,
// and the playlist's totals, end time and next fixed time.

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "core/base/cached_cast.h"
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
    if ((GetChangeFlags() & cdForceUpdate) != 0 && InvalidateRedoesBacktiming()) CountItemChange();
    UpdateBacktiming(GetBacktimingReferenceTime());
}

namespace {

// What the pass reads back of an item; kept for the items above the current
// one and stored when the pass ends, also when it fails.
struct TBacktimingEntry {
    IPlaylistItem* Item;
    TPlaylistItemMetadata* Metadata;
    // The metadata's values as the pass found them, then as it works them out.
    TPlaylistItemMetadata::TDerivedTiming Times;
    TPlaylistItemState State;
    TTiming Timing = timNormal;
    TPlaylistItemCapabilities Capabilities;
    TTimeValue Length = 0;
    TDateTime Start;
    TTimeValue Underrun;
    TPlaylistItemStatusFlags Flags;

    bool Cueable() const { return Capabilities.Contains(picCueable); }
    bool Fixed() const { return Timing == timHard || Timing == timSoft; }
};

// One backtiming pass over a playlist's items from the top: start times,
// offsets and flags per item, and the running totals.
class TBacktimingPass {
public:
    TBacktimingPass(std::vector<TBacktimingEntry>& ioEntries, TBacktimingOptions iOptions, TDateTime iNow,
                    TDateTime iBaseTime, bool iAbsolute, std::function<TItemPlayerInfo(int)> iPlayerInfo)
        : Running(iBaseTime), Absolute(iAbsolute), fEntries(ioEntries), fOptions(iOptions), fNow(iNow),
          fBaseTime(iBaseTime), fPlayerInfo(std::move(iPlayerInfo)) {}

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

    std::vector<TBacktimingEntry>& fEntries;
    const TBacktimingOptions fOptions;
    const TDateTime fNow;
    const TDateTime fBaseTime;
    const std::function<TItemPlayerInfo(int)> fPlayerInfo;
    TTimeValue fOffset = 0;
    std::optional<TDateTime> fLastBreak;
};

void TBacktimingPass::Step(int iIndex) {
    TBacktimingEntry& entry = fEntries[iIndex];
    IPlaylistItem& item = *entry.Item;
    entry.Timing = item.GetTiming();
    entry.Capabilities = item.GetCapabilities();
    entry.Length = item.GetEffectivePlaybackDuration();
    const TItemPlayerInfo player = fPlayerInfo(iIndex);
    Account(iIndex);
    ChainIntact = ChainIntact || entry.Fixed() || (player.InPlayer && entry.Cueable());

    if (entry.State == pisPlaying) {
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
}

// The totals, the offset, the remaining and since-last-break durations.
void TBacktimingPass::Account(int iIndex) {
    TBacktimingEntry& entry = fEntries[iIndex];
    IPlaylistItem& item = *entry.Item;
    const bool last = iIndex == static_cast<int>(fEntries.size()) - 1;
    EffectiveDuration += entry.Length;
    Duration += last ? item.GetHearableDuration() : entry.Length;
    if (entry.State == pisNormal || entry.State == pisPlaying) {
        ++RemainingCount;
        ActiveDuration += entry.Length;
    }
    entry.Times.Offset = fOffset;
    fOffset += entry.Length;
    entry.Underrun = 0;
    entry.Times.CalculatedDurations[cdtRemaining] = item.GetDuration();
    entry.Flags.Exclude(pisfFixedStart).Exclude(pisfFixedStartWait).Exclude(pisfOverflow);
    entry.Times.StartTimes[sttSinceLastBreak] = fLastBreak ? Running - *fLastBreak : kUnknownStartTime;
    if (CachedCast<IBreakPlaylistItem>(&item)) fLastBreak = Running;
}

// A playing item sets the clock: the rest follows its end.
void TBacktimingPass::PlacePlaying(int iIndex, const TItemPlayerInfo& iPlayer) {
    TBacktimingEntry& entry = fEntries[iIndex];
    entry.Start = entry.Times.StartTimes[sttStarted];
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
        const bool aboveInPlayer = fPlayerInfo(j).InPlayer;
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

// The entries of a pass, kept from pass to pass on each thread: a long
// list's are not allocated and paged in afresh each time. Given back once
// the lists have shrunk; a pass that starts while another stores (from a
// change message heard on the way) has entries of its own.
struct TEntriesBuffer {
    explicit TEntriesBuffer(int iCount) : Entries(sInUse ? fOwn : sKept) {
        fKept = !sInUse;
        sInUse = true;
        const size_t count = static_cast<size_t>(iCount);
        if (Entries.capacity() > 4 * count + 4096) std::vector<TBacktimingEntry>().swap(Entries);
        Entries.clear();
        Entries.reserve(count);
    }
    ~TEntriesBuffer() {
        if (fKept) sInUse = false;
    }
    TEntriesBuffer(const TEntriesBuffer&) = delete;
    TEntriesBuffer& operator=(const TEntriesBuffer&) = delete;

    std::vector<TBacktimingEntry> fOwn;
    std::vector<TBacktimingEntry>& Entries;

private:
    bool fKept = false;
    static thread_local std::vector<TBacktimingEntry> sKept;
    static thread_local bool sInUse;
};
thread_local std::vector<TBacktimingEntry> TEntriesBuffer::sKept;
thread_local bool TEntriesBuffer::sInUse = false;

} // namespace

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
    TEntriesBuffer buffer(count);
    std::vector<TBacktimingEntry>& entries = buffer.Entries;
    // Each metadata object that changed reports its changes once, as it is stored.
    auto store = [&] {
        fStoringBacktiming = true;
        try {
            for (TBacktimingEntry& entry : entries) {
                entry.Times.StartTimes[sttCalculated] = entry.Start;
                entry.Times.CalculatedDurations[cdtUnderrun] = entry.Underrun;
                entry.Times.StatusFlags = entry.Flags;
                entry.Metadata->SetDerivedTiming(entry.Times);
            }
        } catch (...) {
            fStoringBacktiming = false;
            throw;
        }
        fStoringBacktiming = false;
    };

    TBacktimingPass pass(entries, key.Options, now, fBacktimingBaseTime, absolute,
                         [this](int iIndex) { return GetItemPlayerInfo(iIndex); });
    auto keepTotals = [&] {
        fDuration = pass.Duration;
        fEffectiveDuration = pass.EffectiveDuration;
        fActiveDuration = pass.ActiveDuration;
        fRemainingCount = pass.RemainingCount;
    };
    try {
        for (int i = 0; i < count; ++i) {
            TPlaylistItemMetadata& metadata = MetadataUnlocked(i);
            const TPlaylistItemMetadata::TDerivedTiming times = metadata.GetDerivedTiming();
            entries.push_back(TBacktimingEntry{&ItemUnlocked(i),
                                               &metadata,
                                               times,
                                               metadata.GetState(),
                                               timNormal,
                                               {},
                                               0,
                                               times.StartTimes[sttCalculated],
                                               times.CalculatedDurations[cdtUnderrun],
                                               times.StatusFlags});
        }
        for (int i = 0; i < count; ++i)
            pass.Step(i);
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
        try {
            store();
        } catch (...) {
        }
        throw;
    }
}

} // namespace korvandi
