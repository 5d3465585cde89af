#pragma once

// How the core reaches the playlist model and the playout engine, which are
// built on top of it: each library registers its makers here once, before any
// instance is created (the program's start, a test's set-up). The factory
// makes its playlists, action lists and event lists and the instance its
// recycle bin through them.

#include <functional>

#include "core/contracts/playlist_contracts.h"
#include "core/contracts/playout_contracts.h"

namespace korvandi {

inline constexpr const char* kNoPlaylistModel = "No playlist model is registered";

struct TPlaylistMakers {
    using TPlaylistMaker = std::function<TRef<IPlaylist>(const TRef<IInstanceData>&)>;
    // An empty playlist that calculates its start times.
    TPlaylistMaker CreatePlaylist;
    // An empty playlist that does not.
    TPlaylistMaker CreateTemporaryPlaylist;
    std::function<TRef<IRecycleBinPlaylist>(const TRef<IInstanceData>&)> CreateRecycleBin;
    std::function<TRef<IMultiPlaylist>(const TRef<IInstanceData>&)> CreateMultiPlaylist;
    // New, empty container and region container items.
    std::function<TRef<IContainerPlaylistItem>(const TRef<IInstanceData>&)> CreateContainerPlaylistItem;
    std::function<TRef<IRegionContainerPlaylistItem>(const TRef<IInstanceData>&)>
        CreateRegionContainerPlaylistItem;
    // A new dummy item (what the factory makes of a text file).
    std::function<TRef<IPlaylistItem>(const TRef<IInstanceData>&)> CreateDummyItem;
    // The playout engine's: an empty action list (while no module registers
    // an action list class), an empty event list and a new event.
    std::function<TRef<IActionList>(const TRef<IInstanceData>&)> CreateActionList;
    std::function<TRef<IEventList>(const TRef<IInstanceData>&)> CreateEventList;
    std::function<TRef<IEventListItem>(const TRef<IInstanceData>&)> CreateEventListItem;
};

// Replaces the registered makers; not safe against instances being created
// meanwhile. A library that registers some of them copies PlaylistMakers(),
// sets its own and hands the whole back.
void SetPlaylistMakers(TPlaylistMakers iMakers);
// Empty makers until the playlist model registered its own.
const TPlaylistMakers& PlaylistMakers();

} // namespace korvandi
