#pragma once

// What assist does, decided from a snapshot of the list and the players:
// what becomes of a player that finished, paused or passed its start-next
// point, when a link chain starts its next item in the same player, what
// links made or broken call for, which players load by themselves, and
// which player plays next. The playback control carries the decisions out.

#include <optional>
#include <vector>

#include "playout/playback_snapshot.h"

namespace korvandi {

// How assist lets go of a player's item.
enum class TAssistRelease : uint8_t {
    arNone,
    // The item is marked played and the player closed.
    arUnload,
    // The player goes back to its item's start.
    arReset,
};

struct TAssistPlayerAction {
    // First the link chain may start its next item in the player.
    bool LinkedNext = false;
    // Otherwise, or when the chain started nothing.
    TAssistRelease Release = TAssistRelease::arNone;

    bool operator==(const TAssistPlayerAction&) const = default;
};

// A link chain going on in the same player.
struct TLinkedNext {
    // The linked item the player holds, marked played; -1: the chain starts nothing.
    int Item = -1;
    // The item the player loads and starts.
    int Next = -1;
    // Another player that holds Next and is closed first; -1 for none.
    int Close = -1;
    // The linked item still sounds: its source passes to the liquidator.
    bool Liquidate = false;

    bool operator==(const TLinkedNext&) const = default;
};

// What the links made or broken since the last recalculation call for.
struct TLinkChanges {
    // An item became linked.
    bool NewlyLinked = false;
    // The players to close, in order: a loaded one with the item after a
    // newly linked one (the chain loads it itself), and auto-loading loaded
    // ones after an item that is no longer linked (they load again in the
    // new order).
    std::vector<int> Close;
    // Per player, then: whether it fades out by itself at its item's
    // fade-out point (its item is linked); none for a player whose item is
    // not in the list.
    std::vector<std::optional<bool>> AutoFadeOut;

    bool operator==(const TLinkChanges&) const = default;
};

class TAssistPlanner {
public:
    // What becomes of a player; iPlaying: another plays before its
    // start-next point.
    TAssistPlayerAction PlayerAction(const TPlayerView& iPlayer, bool iPlaying) const;
    // Whether and how player iPlayer goes on with the item after its linked one.
    TLinkedNext LinkedNext(const TPlaybackSnapshot& iSnapshot, int iPlayer) const;
    TLinkChanges LinkChanges(const TPlaybackSnapshot& iSnapshot) const;
    // Per item: whether it is in a link chain, following a linked item
    // with played items between them not counting. Played items are in none.
    std::vector<bool> LinkChain(const TPlaybackSnapshot& iSnapshot) const;
    // The empty auto-loading players that load, in the order they are
    // tried; one with poAutoLoadSingle only while no auto-loading player
    // holds or loads an item.
    std::vector<int> AutoLoadOrder(const TPlaybackSnapshot& iSnapshot) const;
    // The loaded player whose item comes first in the list; -1 for none.
    int NextPlayer(const TPlaybackSnapshot& iSnapshot) const;
};

} // namespace korvandi
