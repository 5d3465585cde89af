// The playlist model's makers, handed to the core once at start-up.

#include "core/playlist_makers.h"
#include "playlist/command_playlist_item.h"
#include "playlist/multi_playlist.h"
#include "playlist/recycle_bin_playlist.h"
#include "playlist/region_container_playlist_item.h"

namespace korvandi {

// Takes a copy of the makers in force, overwrites the slots for playlists, containers and the
// dummy item, and sets the copy back. No other code may set makers between the two steps, or its
// change would be overwritten.
void RegisterPlaylistModel() {
    // The playout engine's makers stay as they are.
    TPlaylistMakers makers = PlaylistMakers();
    // Each maker depends only on the instance passed to it and captures nothing, so it can be kept
    // and called at any later time.
    makers.CreatePlaylist = [](const TRef<IInstanceData>& iInstance) -> TRef<IPlaylist> {
        return CreateObject<TPlaylist>(iInstance);
    };
    makers.CreateTemporaryPlaylist = [](const TRef<IInstanceData>& iInstance) -> TRef<IPlaylist> {
        return CreateObject<TTemporaryPlaylist>(iInstance);
    };
    makers.CreateRecycleBin = [](const TRef<IInstanceData>& iInstance) -> TRef<IRecycleBinPlaylist> {
        return CreateObject<TRecycleBinPlaylist>(iInstance);
    };
    makers.CreateMultiPlaylist = [](const TRef<IInstanceData>& iInstance) -> TRef<IMultiPlaylist> {
        return CreateObject<TMultiPlaylist>(iInstance);
    };
    makers.CreateContainerPlaylistItem =
        [](const TRef<IInstanceData>& iInstance) -> TRef<IContainerPlaylistItem> {
        return CreateObject<TContainerPlaylistItem>(iInstance);
    };
    makers.CreateRegionContainerPlaylistItem =
        [](const TRef<IInstanceData>& iInstance) -> TRef<IRegionContainerPlaylistItem> {
        return CreateObject<TRegionContainerPlaylistItem>(iInstance);
    };
    makers.CreateDummyItem = [](const TRef<IInstanceData>& iInstance) -> TRef<IPlaylistItem> {
        return CreateObject<TDummyPlaylistItem>(iInstance);
    };
    // Nothing takes effect before this call, since the assignments above only touched the local
    // copy.
    SetPlaylistMakers(std::move(makers));
}

} // namespace korvandi
