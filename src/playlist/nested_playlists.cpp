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

void ChangeItemsDeep(const TRef<IPlaylist>& iPlaylist,
                     const std::function<void(const TRef<IPlaylistItem>&)>& iChange) {
    std::vector<std::pair<TRef<IPlaylistItem>, TRef<IInterface>>> entries;
    {
        TReadBracket bracket(*iPlaylist);
        const int count = iPlaylist->GetCount();
        entries.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            entries.emplace_back(iPlaylist->GetItem(i), iPlaylist->GetListItemMetadata(i));
    }
    iPlaylist->Clear();
    for (const auto& [item, metadata] : entries) {
        iChange(item);
        for (const TRef<IPlaylist>& nested : NestedPlaylists(item))
            ChangeItemsDeep(nested, iChange);
    }
    TUpdateBracket bracket(*iPlaylist);
    for (const auto& [item, metadata] : entries)
        iPlaylist->AddWithMetadata(item, metadata);
}

} // namespace korvandi
