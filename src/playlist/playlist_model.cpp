// The playlist model's makers, handed to the core once at start-up.

#include "core/playlist_makers.h"
#include "playlist/action_list.h"
#include "playlist/command_playlist_item.h"
#include "playlist/recycle_bin_playlist.h"

namespace korvandi {

void RegisterPlaylistModel() {
    TPlaylistMakers makers;
    makers.CreatePlaylist = [](const TRef<IInstanceData>& iInstance) -> TRef<IPlaylist> {
        return CreateObject<TPlaylist>(iInstance);
    };
    makers.CreateTemporaryPlaylist = [](const TRef<IInstanceData>& iInstance) -> TRef<IPlaylist> {
        return CreateObject<TTemporaryPlaylist>(iInstance);
    };
    makers.CreateRecycleBin = [](const TRef<IInstanceData>& iInstance) -> TRef<IRecycleBinPlaylist> {
        return CreateObject<TRecycleBinPlaylist>(iInstance);
    };
    makers.CreateDummyItem = [](const TRef<IInstanceData>& iInstance) -> TRef<IPlaylistItem> {
        return CreateObject<TDummyPlaylistItem>(iInstance);
    };
    makers.CreateActionList = &CreateKeptActionList;
    SetPlaylistMakers(std::move(makers));
}

} // namespace korvandi
