/*
 * Lookups over a snapshot's items and players: they reach items through Item, which reads further
 * views on demand, and compare places by an item's first place.
 */
#include "playout/playback_snapshot.h"

namespace korvandi {

bool PlayerKeepsItem(TPlayerState iState) {
    return !IsOneOf(iState, {psEmpty, psLoaded, psError, psPaused});
}

const TItemView& TPlaybackSnapshot::Item(int iIndex) const {
    // With 10 views read, index 12 makes the source append at least places 10 to 12.
    if (Source && static_cast<size_t>(iIndex) >= Items.size()) Source->Read(Items, iIndex);
    return Items[static_cast<size_t>(iIndex)];
}

int TPlaybackSnapshot::HistoryCount() const {
    // Items may hold only the top of the list, so counting them would fall short.
    if (Source) return Source->HistoryCount();
    int result = 0;
    for (const TItemView& item : Items)
        if (item.State == pisHistory) ++result;
    return result;
}

int TPlaybackSnapshot::FirstOf(int iIndex) const {
    const int first = Item(iIndex).First;
    return first < 0 ? iIndex : first;
}

bool TPlaybackSnapshot::Holds(int iPlayer, int iIndex) const {
    const int item = Players[static_cast<size_t>(iPlayer)].Item;
    // For an item at places 2 and 5 the player has 2, and FirstOf(5) is 2, so both places match.
    return item >= 0 && item == FirstOf(iIndex);
}

int TPlaybackSnapshot::HolderOf(int iIndex) const {
    for (int p = 0, count = static_cast<int>(Players.size()); p < count; ++p)
        if (Holds(p, iIndex)) return p;
    return -1;
}

int TPlaybackSnapshot::NextActiveAfter(int iIndex) const {
    for (int i = iIndex + 1; i < Count(); ++i)
        if (Item(i).State != pisHistory && Item(i).Playable) return i;
    return -1;
}

} // namespace korvandi
