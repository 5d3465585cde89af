#include "playlist/nested_playlists.h"

namespace korvandi {

std::vector<TRef<IPlaylist>> NestedPlaylists(const TRef<IPlaylistItem>& iItem) {
    std::vector<TRef<IPlaylist>> result;
    if (auto container = Supports<IContainerPlaylistItem>(iItem)) result.push_back(container->GetPlaylist());
    if (auto regions = Supports<IRegionContainerPlaylistItem>(iItem))
        for (int region = 1; region <= 255; ++region)
            if (regions->HasContent(static_cast<TRegion>(region)))
                result.push_back(regions->GetContent(static_cast<TRegion>(region)));
    return result;
}

void ForEachItemDeep(const TRef<IPlaylist>& iPlaylist,
                     const std::function<void(const TRef<IPlaylistItem>&)>& iVisit) {
    for (int i = 0; i < iPlaylist->GetCount(); ++i) {
        TRef<IPlaylistItem> item = iPlaylist->GetItem(i);
        iVisit(item);
        for (const TRef<IPlaylist>& nested : NestedPlaylists(item))
            ForEachItemDeep(nested, iVisit);
    }
}

} // namespace korvandi
