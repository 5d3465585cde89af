#pragma once

// What a playback control does with played items: which the history
// clean-up deletes, and which items that play nothing assist passes over
// into the history. It decides from a snapshot; the playback control marks
// and deletes.

#include <vector>

#include "playout/playback_snapshot.h"

namespace korvandi {

class THistoryPlanner {
public:
    // The played items the clean-up offers for deletion, by their places
    // in the list as it stands, in that order. It walks the list from the
    // top and stops once no more than iMaxHistoryCount played items remain
    // (0 keeps none), and with iTopOnly at the first item not played. An
    // item a busy player keeps is offered too, is refused and stays, and
    // still counts among those that remain.
    std::vector<int> CleanUpHistory(const TPlaybackSnapshot& iSnapshot, int iMaxHistoryCount,
                                    bool iTopOnly) const;
    // The items that play nothing ahead of the first playable one below the
    // played top of the list, to be marked played; those that must not move
    // to the history, and played ones, are passed over.
    std::vector<int> NonPlayablesToRetire(const TPlaybackSnapshot& iSnapshot) const;
};

} // namespace korvandi
