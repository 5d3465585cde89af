/*
 * Two playlist items that keep their content in TOnlyCueablePlaylist objects. One creates its
 * single playlist at construction, the other creates a region's playlist when it is first asked
 * for. Assignment reaches the source through its container interface, not its concrete class, and
 * copies into playlists owned here instead of sharing the source's.
 */
#pragma once

// Container kinds for tests and fuzzing, registered under the class ids of
// the real ones: a container with one content playlist and a region
// container with one per region. Their content, like the real ones',
// takes only cueable items.

#include <map>

#include "playlist/items/cueable_playlist_item.h"
#include "playlist/playlist.h"

namespace korvandi::test {

class TTestContainer final : public TCueablePlaylistItem, public virtual IContainerPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    // GetInstance() can be called here because the base class is initialized before fPlaylist.
    explicit TTestContainer(const TCreateArgs& iArgs)
        : TCueablePlaylistItem(iArgs), fPlaylist(CreateObject<TOnlyCueablePlaylist>(GetInstance())) {}
    TRef<IPlaylist> GetPlaylist() override { return fPlaylist; }
    TTimeValue GetInnerFadeDuration() override { return 0; }
    void SetInnerFadeDuration(TTimeValue) override {}

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override {
        TCueablePlaylistItem::AssignContent(iItem);
        if (auto source = Supports<IContainerPlaylistItem>(iItem))
            fPlaylist->Copy(source->GetPlaylist(), true);
    }

private:
    TRef<IPlaylist> fPlaylist;
};
inline const TClassInfo TTestContainer::ClassInfo =
    PlaylistItemClassInfo<TTestContainer>("TTestContainer", "Container", "Container");

class TTestRegionContainer final : public TCueablePlaylistItem, public virtual IRegionContainerPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TCueablePlaylistItem::TCueablePlaylistItem;
    // Uses find, since operator[] would add an entry for each region asked about. A region whose
    // playlist exists but is empty counts as without content.
    bool HasContent(TRegion iRegion) override {
        auto it = fContents.find(iRegion);
        return it != fContents.end() && it->second->GetCount() > 0;
    }
    TRef<IPlaylist> GetContent(TRegion iRegion) override {
        // A reference into the map, so the playlist created below is stored and later calls for
        // the region return the same one.
        TRef<IPlaylist>& content = fContents[iRegion];
        if (!content) content = CreateObject<TOnlyCueablePlaylist>(GetInstance());
        return content;
    }
    TAutoFillMethod GetAutoFill() override { return afmNone; }
    void SetAutoFill(TAutoFillMethod) override {}

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override {
        TCueablePlaylistItem::AssignContent(iItem);
        // The counter is an int so it can reach 256 and end the loop even if TRegion is one byte
        // wide. HasContent comes first because GetContent may create a playlist: with content only
        // in regions 2 and 7, just those two are copied.
        if (auto source = Supports<IRegionContainerPlaylistItem>(iItem))
            for (int region = 1; region <= 255; ++region)
                if (source->HasContent(static_cast<TRegion>(region)))
                    GetContent(static_cast<TRegion>(region))
                        ->Copy(source->GetContent(static_cast<TRegion>(region)), true);
    }

private:
    std::map<TRegion, TRef<IPlaylist>> fContents;
};
inline const TClassInfo TTestRegionContainer::ClassInfo = PlaylistItemClassInfo<TTestRegionContainer>(
    "TTestRegionContainer", "RegionContainer", "Region Container");

} // namespace korvandi::test
