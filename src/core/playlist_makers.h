#pragma once

// How the core reaches the playlist model, which is built on top of it: the
// playlist library registers its makers here once, before any instance is
// created (the program's start, a test's set-up). The factory makes its
// playlists and action lists and the instance its recycle bin through them.

#include <functional>

#include "core/playlist_contracts.h"
#include "core/playout_contracts.h"

namespace korvandi {

inline constexpr const char* kNoPlaylistModel = "No playlist model is registered";

struct TPlaylistMakers {
    using TPlaylistMaker = std::function<TRef<IPlaylist>(const TRef<IInstanceData>&)>;
    // An empty playlist that calculates its start times.
    TPlaylistMaker CreatePlaylist;
    // An empty playlist that does not.
    TPlaylistMaker CreateTemporaryPlaylist;
    std::function<TRef<IRecycleBinPlaylist>(const TRef<IInstanceData>&)> CreateRecycleBin;
    // A new dummy item (what the factory makes of a text file).
    std::function<TRef<IPlaylistItem>(const TRef<IInstanceData>&)> CreateDummyItem;
    // An empty action list, while no module registers an action list class.
    std::function<TRef<IActionList>(const TRef<IInstanceData>&)> CreateActionList;
};

// Replaces the registered makers; not safe against instances being created meanwhile.
void SetPlaylistMakers(TPlaylistMakers iMakers);
// Empty makers until the playlist model registered its own.
const TPlaylistMakers& PlaylistMakers();

} // namespace korvandi
