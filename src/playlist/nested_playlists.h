#pragma once

// Walking a playlist together with the playlists its items hold inside them.

#include <functional>
#include <vector>

#include "core/contracts/playlist_contracts.h"

namespace korvandi {

// The playlists an item holds inside it, in order: a container's playlist,
// a region container's regions that have content. Empty for the other kinds.
std::vector<TRef<IPlaylist>> NestedPlaylists(const TRef<IPlaylistItem>& iItem);

// Visits every item of the playlist in order, each followed by the items of
// the playlists nested in it, to any depth.
void ForEachItemDeep(const TRef<IPlaylist>& iPlaylist,
                     const std::function<void(const TRef<IPlaylistItem>&)>& iVisit);

// Changes every item of a playlist of its own (one just read, a copy) and of
// the playlists nested in it, in the order of ForEachItemDeep. Each level's
// items leave their list while they change and return in one bracket, with
// their metadata: a change to an item inside a list reaches the list as a
// message, which the list answers by working out its times again. A failure
// of iChange leaves the list without them.
void ChangeItemsDeep(const TRef<IPlaylist>& iPlaylist,
                     const std::function<void(const TRef<IPlaylistItem>&)>& iChange);

} // namespace korvandi
