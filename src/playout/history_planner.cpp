/*
 * Both methods walk the list once from the top and only collect indexes, so those stay right until
 * the caller changes the list.
 */
#include "playout/history_planner.h"

namespace korvandi {

namespace {

// Whether a busy player keeps the item at iIndex, so that deleting it is refused.
bool Kept(const TPlaybackSnapshot& iSnapshot, int iIndex) {
    for (int p = 0, count = static_cast<int>(iSnapshot.Players.size()); p < count; ++p)
        if (iSnapshot.Holds(p, iIndex) && PlayerKeepsItem(iSnapshot.Players[static_cast<size_t>(p)].State))
            return true;
    return false;
}

} // namespace

std::vector<int> THistoryPlanner::CleanUpHistory(const TPlaybackSnapshot& iSnapshot, int iMaxHistoryCount,
                                                 bool iTopOnly) const {
    int played = iSnapshot.HistoryCount();
    std::vector<int> result;
    for (int i = 0; i < iSnapshot.Count(); ++i) {
        // Tested before each item, so a list already within the limit yields nothing; with a limit
        // of 0 the count never stops the walk.
        if (iMaxHistoryCount != 0 && iMaxHistoryCount >= played) break;
        if (iSnapshot.Item(i).State != pisHistory) {
            if (iTopOnly) break;
            continue;
        }
        result.push_back(i);
        // With five played items, a limit of 3 and the first one kept, the count goes 5, 5, 4, 3
        // and indexes 0, 1 and 2 are offered.
        if (!Kept(iSnapshot, i)) --played;
    }
    return result;
}

std::vector<int> THistoryPlanner::NonPlayablesToRetire(const TPlaybackSnapshot& iSnapshot) const {
    int i = 0;
    while (i < iSnapshot.Count() && iSnapshot.Item(i).State == pisHistory)
        ++i;
    std::vector<int> result;
    // Without a playable item this runs to the end of the list.
    for (; i < iSnapshot.Count(); ++i) {
        const TItemView& item = iSnapshot.Item(i);
        if (item.Playable) break;
        if (item.Options.Contains(pioDontMoveToHistory) || item.State == pisHistory) continue;
        result.push_back(i);
    }
    return result;
}

} // namespace korvandi
