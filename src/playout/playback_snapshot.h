#pragma once

// What the planners of a playback control see of its list and its players:
// plain values read under the playlist's lock, no reference to a live
// object. The planners decide from it, the playback control carries their
// decisions out. An item may stand in a list more than once; places of one
// item and the item a player holds are matched by the item's first place.

#include <deque>
#include <memory>
#include <vector>

#include "core/base/enums_item.h"
#include "core/base/enums_player.h"
#include "core/base/time_value.h"
#include "core/base/variant.h"

namespace korvandi {

struct TPlayerView {
    TPlayerState State = psEmpty;
    // Playing past its item's start-next point.
    bool AfterStartNext = false;
    // Pre-listening.
    bool PFL = false;
    TPlayerControlOptions Options;
    // The first place in the list of the item it holds; -1 for none or for
    // an item that is not in the list.
    int Item = -1;

    // The item it holds, in the list or not: its cue points (seconds, 0 for
    // none) are read only when it is cueable.
    bool HasItem = false;
    bool Cueable = false;
    TTimeValue End = 0;
    TTimeValue StartNext = 0;
    TTimeValue FadeOut = 0;
    TTimeValue CueOut = 0;
    // Its audio source, and where that stands while it plays a cueable item.
    bool HasSource = false;
    TTimeValue Position = 0;
    // Its on-air source control: when it started (FakeNow days) and where.
    bool OnAir = false;
    TDateTime StartTime = 0;
    TTimeValue StartPosition = 0;
};

// What an item that plays nothing does when automation comes to it.
enum class TItemKind : uint8_t { ikOther, ikBreak, ikCommand };

struct TItemView {
    // The item's first place in the list when it stands there before; -1
    // when this is its first place.
    int First = -1;
    TPlaylistItemState State = pisNormal;
    TPlaylistItemStatusFlags Status;
    TPlaylistItemOptions Options;
    bool Playable = false;
    // Read for items that play nothing; ikOther for the others.
    TItemKind Kind = TItemKind::ikOther;
    // The calculated start time (FakeNow days) of an item with a fixed start.
    TDateTime Start = 0;
    // The item was linked at the last assist recalculation.
    bool WasLinked = false;
};

// A player in this state does not let its item go: the list may not delete
// the item while the player holds it.
bool PlayerKeepsItem(TPlayerState iState);

// The items of a long list, read for a snapshot as its planners come to
// them: most decisions are made near the players, and the list goes on for
// hours below them. Read inside the same bracket as the snapshot, before
// the list changes.
class TItemViewSource {
public:
    virtual ~TItemViewSource() = default;
    virtual int Count() const = 0;
    // Appends the views of the items from ioItems.size() on, at least up to iIndex.
    virtual void Read(std::deque<TItemView>& ioItems, int iIndex) = 0;
    // How many items are in history.
    virtual int HistoryCount() = 0;
};

struct TPlaybackSnapshot {
    std::vector<TPlayerView> Players;
    // The items from the top: all of them, or with Source those read so far
    // (a deque: a view once read stays where it is).
    mutable std::deque<TItemView> Items;
    std::shared_ptr<TItemViewSource> Source;
    // Some player plays before its start-next point, as the playback
    // control tells it (IsPlaying).
    bool Playing = false;

    int Count() const { return Source ? Source->Count() : static_cast<int>(Items.size()); }
    // The item at iIndex, read when it was not yet.
    const TItemView& Item(int iIndex) const;
    int HistoryCount() const;
    // The first place of the item at iIndex.
    int FirstOf(int iIndex) const;
    // Whether player iPlayer holds the item at iIndex.
    bool Holds(int iPlayer, int iIndex) const;
    // The first player that holds the item at iIndex; -1 for none.
    int HolderOf(int iIndex) const;
    // The first unplayed playable item after iIndex; -1 for none.
    int NextActiveAfter(int iIndex) const;
};

} // namespace korvandi
