#include "playout/playback_snapshot.h"

namespace korvandi {

bool PlayerKeepsItem(TPlayerState iState) {
    return !IsOneOf(iState, {psEmpty, psLoaded, psError, psPaused});
}

int TPlaybackSnapshot::FirstOf(int iIndex) const {
    const int first = Items[static_cast<size_t>(iIndex)].First;
    return first < 0 ? iIndex : first;
}

bool TPlaybackSnapshot::Holds(int iPlayer, int iIndex) const {
    const int item = Players[static_cast<size_t>(iPlayer)].Item;
    return item >= 0 && item == FirstOf(iIndex);
}

int TPlaybackSnapshot::HolderOf(int iIndex) const {
    for (int p = 0, count = static_cast<int>(Players.size()); p < count; ++p)
        if (Holds(p, iIndex)) return p;
    return -1;
}

int TPlaybackSnapshot::NextActiveAfter(int iIndex) const {
    for (int i = iIndex + 1; i < Count(); ++i)
        if (Items[static_cast<size_t>(i)].State != pisHistory && Items[static_cast<size_t>(i)].Playable)
            return i;
    return -1;
}

} // namespace korvandi
