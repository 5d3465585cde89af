#include "playlist/nested_playlists.h"

namespace korvandi {

std::vector<TRef<IPlaylist>> NestedPlaylists(const TRef<IPlaylistItem>&) {
    // No item kind of the model holds a playlist yet; container kinds add theirs here.
    return {};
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
