#pragma once

// The playlist bench with the two container kinds and the multi playlist. A
// container hears of changes of its content through its message queue, on
// the dispatcher's thread: the items have caught up with their content once
// the system is idle (support/idle.h).

#include "playlist/items/container_playlist_item.h"
#include "playlist/items/region_container_playlist_item.h"
#include "playlist/multi_playlist.h"
#include "playlist_fixture.h"
#include "support/idle.h"

namespace korvandi::test {

class ContainerFixture : public PlaylistFixture {
protected:
    ContainerFixture() {
        IFactory& factory = *fInstance->GetFactory();
        factory.RegisterClass(IPlaylistItem::IID, TContainerPlaylistItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IPlaylistItem::IID, TRegionContainerPlaylistItem::ClassInfo.GetFactoryClass(),
                              0);
    }

    TRef<TContainerPlaylistItem> Container(std::initializer_list<TRef<IPlaylistItem>> iItems = {}) {
        auto result = CreateObject<TContainerPlaylistItem>(fInstance);
        for (const TRef<IPlaylistItem>& item : iItems)
            result->GetPlaylist()->Add(item);
        return result;
    }
    TRef<TRegionContainerPlaylistItem>
    Regions(std::initializer_list<std::pair<TRegion, std::vector<TRef<IPlaylistItem>>>> iContents = {}) {
        auto result = CreateObject<TRegionContainerPlaylistItem>(fInstance);
        for (const auto& [region, items] : iContents)
            for (const TRef<IPlaylistItem>& item : items)
                result->GetContent(region)->Add(item);
        return result;
    }
    // A file item of iDuration seconds with some of its cue positions set.
    TRef<IPlaylistItem> Cued(const std::string& iTitle, TTimeValue iDuration,
                             std::initializer_list<std::pair<TCuePositionType, TTimeValue>> iPositions = {}) {
        TRef<IPlaylistItem> item = File(iTitle, iDuration);
        for (auto [type, position] : iPositions)
            item->SetCuePosition(type, position);
        return item;
    }
};

} // namespace korvandi::test
