// The backtiming pass of a playlist: every item's offset, start time, time
// since the last break, remaining and underrun durations and status flags,
// and the playlist's totals, end time and next fixed time.

#include <cmath>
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
    UpdateBacktiming(GetBacktimingReferenceTime());
}

void TPlaylist::UpdateBacktiming(TDateTime iReference) {
    fRemainingTime = 0;
    const TBacktimingOptions options = GetBacktimingOptions();
    const TDateTime now = GetInstance()->FakeNow();
    bool absolute = iReference > 0;
    fBacktimingBaseTime = absolute ? AdjustFixTimeToDay(now, Frac(iReference)) : 0;
    TDateTime running = fBacktimingBaseTime;
    TTimeValue offset = 0;
    bool chainIntact = true;
    std::optional<TDateTime> lastBreak;
    fNextFixTime = kUnknownStartTime;
    fNextFixItem.Reset();
    fDuration = fEffectiveDuration = fActiveDuration = 0;
    fRemainingCount = 0;

    const int count = GetCount();
    // What the pass reads back of the items above the current one is kept
    // here and stored when it ends, also when it fails.
    struct TEntry {
        IPlaylistItem* Item;
        TPlaylistItemMetadata* Metadata;
        TPlaylistItemState State;
        TTiming Timing;
        TPlaylistItemCapabilities Capabilities;
        TTimeValue Length;
        TDateTime Start;
        TTimeValue Underrun;
        TPlaylistItemStatusFlags Flags;
    };
    std::vector<TEntry> entries;
    entries.reserve(count);
    auto store = [&] {
        for (TEntry& entry : entries) {
            entry.Metadata->SetStartTime(sttCalculated, entry.Start);
            entry.Metadata->SetCalculatedDuration(cdtUnderrun, entry.Underrun);
            entry.Metadata->SetStatusFlags(entry.Flags);
        }
    };
    auto closeAll = [&] {
        for (TEntry& entry : entries)
            try {
                entry.Metadata->EndUpdate();
            } catch (...) {
            }
    };

    try {
        // Each metadata object reports its changes once, when the pass ends.
        for (int i = 0; i < count; ++i) {
            TPlaylistItemMetadata& metadata = MetadataUnlocked(i);
            IPlaylistItem& item = ItemUnlocked(i);
            metadata.BeginUpdate();
            entries.push_back(TEntry{&item,
                                     &metadata,
                                     metadata.GetState(),
                                     timNormal,
                                     {},
                                     0,
                                     metadata.GetStartTime(sttCalculated),
                                     metadata.GetCalculatedDuration(cdtUnderrun),
                                     metadata.GetStatusFlags()});
        }

        for (int i = 0; i < count; ++i) {
            TEntry& entry = entries[i];
            IPlaylistItem& item = *entry.Item;
            TPlaylistItemMetadata& metadata = *entry.Metadata;
            entry.Timing = item.GetTiming();
            entry.Capabilities = item.GetCapabilities();
            const bool cueable = entry.Capabilities.Contains(picCueable);
            const TTimeValue length = entry.Length = item.GetEffectivePlaybackDuration();

            fEffectiveDuration += length;
            fDuration += i == count - 1 ? item.GetHearableDuration() : length;
            if (entry.State == pisNormal || entry.State == pisPlaying) {
                ++fRemainingCount;
                fActiveDuration += length;
            }
            metadata.SetOffset(offset);
            offset += length;
            const TItemPlayerInfo player = GetItemPlayerInfo(i);
            entry.Underrun = 0;
            metadata.SetCalculatedDuration(cdtRemaining, item.GetDuration());
            entry.Flags.Exclude(pisfFixedStart).Exclude(pisfFixedStartWait).Exclude(pisfOverflow);
            metadata.SetStartTime(sttSinceLastBreak, lastBreak ? running - *lastBreak : kUnknownStartTime);
            if (CachedCast<IBreakPlaylistItem>(&item)) lastBreak = running;
            const bool fixed = entry.Timing == timHard || entry.Timing == timSoft;
            chainIntact = chainIntact || fixed || (player.InPlayer && cueable);

            if (entry.State == pisPlaying) {
                entry.Start = metadata.GetStartTime(sttStarted);
                entry.Flags.Exclude(pisfFixedStart);
                const TTimeValue toPlay = item.GetEffectivePlaybackEnd() - player.StartPosition;
                running = entry.Start + Days(toPlay);
                absolute = true;
                if (options.Contains(btoLive)) metadata.SetCalculatedDuration(cdtRemaining, toPlay);
                // What is still waiting above a playing item was skipped.
                for (int j = 0; j < i; ++j)
                    if (entries[j].State == pisNormal) {
                        entries[j].Flags.Include(pisfOverflow);
                        entries[j].Underrun = 0;
                    }
            } else if (entry.State == pisHistory) {
                entry.Start = metadata.GetStartTime(sttStarted);
                entry.Flags.Exclude(pisfFixedStart);
            } else if (!chainIntact || entry.Timing == timExcluded) {
                entry.Start = kUnknownStartTime;
                entry.Flags.Exclude(pisfFixedStart);
            } else if (!fixed) {
                entry.Start = running;
                running += Days(length);
                entry.Flags.Exclude(pisfFixedStart).Exclude(pisfOverflow);
            } else {
                // The fixed block: this item and the backtimed items pulled up to meet it.
                const TDateTime reference = absolute ? running : now + running;
                const TDateTime fixTime = Frac(item.GetFixTime());
                TDateTime start = item.GetOptions().Contains(pioHourlyFixTime)
                                      ? AdjustFixTimeToHour(reference, fixTime)
                                      : AdjustFixTimeToDay(reference, fixTime);
                // The fixed time is when the anchor is reached.
                if (cueable) start -= Days(item.GetCuePosition(ptAnchor));
                const bool wait = (entry.Timing == timHard && options.Contains(btoWaitHard)) ||
                                  (entry.Timing == timSoft && options.Contains(btoWaitSoft));
                int first = i;
                bool collecting = true;
                for (int j = i - 1;; --j) {
                    if (j < 0) {
                        if (absolute)
                            entries[first].Underrun = std::max(0.0, Seconds(start - fBacktimingBaseTime));
                        break;
                    }
                    TEntry& above = entries[j];
                    if (above.State == pisHistory) continue;
                    if (!above.Flags.Contains(pisfRealtime)) break;
                    const bool aboveInPlayer = GetItemPlayerInfo(j).InPlayer;
                    const bool aboveCueable = above.Capabilities.Contains(picCueable);
                    if (!aboveInPlayer && collecting && above.Timing == timBacktimed && aboveCueable) {
                        start -= Days(above.Length);
                        first = j;
                        continue;
                    }
                    collecting = false;
                    if (!aboveInPlayer && (above.Start == kUnknownStartTime || above.Start > start)) {
                        // It will not fit before the fixed block.
                        above.Flags.Include(pisfOverflow).Exclude(pisfFixedStart);
                        above.Underrun = 0;
                        continue;
                    }
                    if (aboveCueable) {
                        const TDateTime end = above.Start + Days(above.Length);
                        if (absolute && end < start) {
                            entries[first].Underrun = Seconds(start - end);
                            // Without waiting the block follows at once; the gap is only reported.
                            if (!wait) start = end;
                        } else if (entry.Timing == timSoft) {
                            // A soft fixed item lets the item before it end; a hard one cuts in.
                            start = end;
                        }
                    } else {
                        entries[first].Underrun = 0;
                    }
                    break;
                }
                for (int k = first; k <= i; ++k) {
                    TEntry& member = entries[k];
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
                running = entry.Start + Days(length);
                absolute = true;
            }
            if (absolute)
                entry.Flags.Include(pisfRealtime);
            else
                entry.Flags.Exclude(pisfRealtime);
            // A length that cannot be known in advance breaks the chain until
            // a fixed time or a positioned player restores it.
            if (entry.Capabilities.Contains(picPlayable) && !cueable && entry.State != pisHistory)
                chainIntact = false;
        }

        for (const TEntry& entry : entries)
            if (entry.Flags.Contains(pisfFixedStart)) {
                fNextFixTime = entry.Start;
                fNextFixItem = TRef<IPlaylistItem>(entry.Item);
                break;
            }
        if (chainIntact) {
            fEndTime = running;
            fRemainingTime = Seconds(absolute ? fEndTime - now : fEndTime - fBacktimingBaseTime);
        } else {
            fEndTime = kUnknownStartTime;
            fRemainingTime = kUnknownStartTime;
        }
        store();
    } catch (...) {
        try {
            store();
        } catch (...) {
        }
        closeAll();
        throw;
    }
    closeAll();
}

} // namespace korvandi
