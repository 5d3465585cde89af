/*
 * Decides assist's next moves purely from the player view or snapshot passed in: the methods are
 * const, keep nothing between calls and change no player themselves. When PlayerAction allows a
 * linked start, LinkedNext works out whether one is possible and which other player must give way.
 * LinkChanges alone simulates its own decisions, on a copy of the snapshot, so that later steps
 * see the players it has already closed as empty.
 */
#include "playout/assist_planner.h"

namespace korvandi {

TAssistPlayerAction TAssistPlanner::PlayerAction(const TPlayerView& iPlayer, bool iPlaying) const {
    const TPlayerView& player = iPlayer;
    const TPlayerControlOptions options = player.Options;
    const TAssistRelease release =
        options.Contains(poAutoUnloadSTOP) ? TAssistRelease::arUnload : TAssistRelease::arReset;
    switch (player.State) {
    case psPlaying:
        return {player.AfterStartNext, TAssistRelease::arNone};
    case psFading:
        return {true, TAssistRelease::arNone};
    case psEOF:
        // Unloading wins when both end-of-file options are set; with neither, the player is left
        // as it is unless the chain goes on.
        return {true, options.Contains(poAutoUnloadEOF)   ? TAssistRelease::arUnload
                      : options.Contains(poAutoStopOnEOF) ? TAssistRelease::arReset
                                                          : TAssistRelease::arNone};
    case psPaused:
        // A pause is released only while another player plays, so pausing the sole playing one
        // keeps its position.
        return {false, iPlaying && options.Contains(poAutoReleasePause) ? release : TAssistRelease::arNone};
    case psStopped:
        return {false, release};
    default:
        return {};
    }
}

TLinkedNext TAssistPlanner::LinkedNext(const TPlaybackSnapshot& iSnapshot, int iPlayer) const {
    const TPlayerView& player = iSnapshot.Players[static_cast<size_t>(iPlayer)];
    const int index = player.Item;
    if (index < 0 || !iSnapshot.Item(index).Options.Contains(pioLinked)) return {};
    const int next = iSnapshot.NextActiveAfter(index);
    if (next < 0) return {};
    TLinkedNext result;
    const int other = iSnapshot.HolderOf(next);
    if (other >= 0 && other != iPlayer) {
        // A holder in any other state, such as playing or paused, blocks the chain: the default
        // result with Item -1 is returned.
        if (!IsOneOf(iSnapshot.Players[static_cast<size_t>(other)].State, {psLoaded, psEOF, psError}))
            return {};
        result.Close = other;
    }
    result.Item = index;
    result.Next = next;
    result.Liquidate = IsOneOf(player.State, {psPlaying, psFading});
    return result;
}

TLinkChanges TAssistPlanner::LinkChanges(const TPlaybackSnapshot& iSnapshot) const {
    TLinkChanges result;
    // The players as the closes leave them.
    TPlaybackSnapshot state = iSnapshot;
    // Emptying the player in the copy keeps it from being closed twice, as both closing rules
    // below require psLoaded.
    auto close = [&](int iPlayer) {
        result.Close.push_back(iPlayer);
        TPlayerView& player = state.Players[static_cast<size_t>(iPlayer)];
        player.State = psEmpty;
        player.Item = -1;
    };
    const int players = static_cast<int>(state.Players.size());
    for (int i = 0; i < state.Count(); ++i) {
        const TItemView& item = state.Item(i);
        if (item.State == pisHistory) continue;
        const bool linked = item.Options.Contains(pioLinked);
        if (linked && !item.WasLinked) {
            result.NewlyLinked = true;
            const int next = state.NextActiveAfter(i);
            // With no active item after it there is nothing to close, but NewlyLinked stays set.
            if (next < 0) continue;
            const int holder = state.HolderOf(next);
            if (holder >= 0 && state.Players[static_cast<size_t>(holder)].State == psLoaded) close(holder);
        } else if (!linked && item.WasLinked) {
            for (int p = 0; p < players; ++p) {
                const TPlayerView& player = state.Players[static_cast<size_t>(p)];
                // If item 2 loses its link, players loaded with items 3 and 5 close while one
                // holding item 1 stays.
                if (player.State == psLoaded && player.Options.Contains(poAutoLoad) && player.Item > i)
                    close(p);
            }
        }
    }
    for (const TPlayerView& player : state.Players) {
        std::optional<bool> fadeOut;
        // Read from the copy, so a player closed above gets no value here.
        if (player.Item >= 0)
            fadeOut = state.Item(player.Item).Options.Contains(pioLinked);
        result.AutoFadeOut.push_back(fadeOut);
    }
    return result;
}

std::vector<bool> TAssistPlanner::LinkChain(const TPlaybackSnapshot& iSnapshot) const {
    std::vector<bool> result;
    result.reserve(static_cast<size_t>(iSnapshot.Count()));
    bool afterLinked = false;
    for (int i = 0; i < iSnapshot.Count(); ++i) {
        const TItemView& item = iSnapshot.Item(i);
        // Leaves afterLinked untouched, so a chain reaches across played items: linked, played,
        // unlinked, unlinked gives false, false, true, false.
        if (item.State == pisHistory) {
            result.push_back(false);
            continue;
        }
        result.push_back(afterLinked);
        afterLinked = item.Options.Contains(pioLinked);
    }
    return result;
}

std::vector<int> TAssistPlanner::AutoLoadOrder(const TPlaybackSnapshot& iSnapshot) const {
    // Judged once from the snapshot, before any of the listed players loads.
    bool busy = false;
    for (const TPlayerView& player : iSnapshot.Players)
        if (player.Options.Contains(poAutoLoad) && IsOneOf(player.State, {psLoading, psLoaded})) busy = true;
    std::vector<int> result;
    for (int p = 0, count = static_cast<int>(iSnapshot.Players.size()); p < count; ++p) {
        const TPlayerView& player = iSnapshot.Players[static_cast<size_t>(p)];
        if (player.State != psEmpty || !player.Options.Contains(poAutoLoad)) continue;
        if (player.Options.Contains(poAutoLoadSingle) && busy) continue;
        result.push_back(p);
    }
    return result;
}

int TAssistPlanner::NextPlayer(const TPlaybackSnapshot& iSnapshot) const {
    int result = -1;
    int first = -1;
    for (int p = 0, count = static_cast<int>(iSnapshot.Players.size()); p < count; ++p) {
        const TPlayerView& player = iSnapshot.Players[static_cast<size_t>(p)];
        if (player.State != psLoaded || player.Item < 0) continue;
        // The strict comparison lets the lower player index win a tie: players holding items 7, 3
        // and 3 give player 1.
        if (first < 0 || player.Item < first) {
            result = p;
            first = player.Item;
        }
    }
    return result;
}

} // namespace korvandi
