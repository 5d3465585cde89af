#pragma once

// The region container: regional variants of one programme element. It
// holds one content playlist per region 1..255 (region 0 is the player's
// common output and never one of its regions); played, every region plays
// at once, each on its own output. With the auto fill method "Silence" the
// regions with more than one item are spread over the longest region's
// length by even gaps between their items.
//
// Its Duration is the longest content's, its start-next point the largest
// effective length of a content. Unlike the plain container it keeps cue
// data of its own. Only regions holding items are written:
//
//   <PlaylistItem Class="RegionContainer">...item and cue data...
//     <RegionContent Region="1"><PlaylistItem Class="File">...</PlaylistItem></RegionContent>
//     <RegionContent Region="3">...</RegionContent>
//     <AutoFill>Silence</AutoFill>
//   </PlaylistItem>

#include <array>

#include "playlist/items/container_playlist_item.h"

namespace korvandi {

inline constexpr const char* kRegionContainerDescription = "Region Container";
inline constexpr const char* kRegionContentNodeName = "RegionContent";
inline constexpr const char* kRegionAttribute = "Region";
inline constexpr const char* kAutoFillNodeName = "AutoFill";
inline constexpr const char* kRegionOutOfRange = "Region %d is out of range (1..255)";

class TRegionContentPlaylist final : public TContentPlaylist {
public:
    static const TClassInfo ClassInfo;
    using TContentPlaylist::TContentPlaylist;

    std::string GetXMLNodeName() override { return kRegionContentNodeName; }
};

class TRegionContainerPlaylistItem final : public TAggregatedPlaylistItem,
                                           public virtual IRegionContainerPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    explicit TRegionContainerPlaylistItem(const TCreateArgs& iArgs);

    bool HasContent(TRegion iRegion) override;
    TRef<IPlaylist> GetContent(TRegion iRegion) override;
    TAutoFillMethod GetAutoFill() override { return GetLocked(fAutoFill); }
    void SetAutoFill(TAutoFillMethod iValue) override { SetEnumChanged(fAutoFill, iValue, cdPIOther); }
    TRegions GetRegions(TRegion iDefault) override;
    TRef<IMultiPlaylist> GetAggregatedPlaylist() override;

protected:
    void UpdateFromContent() override;
    TRef<IXMLElement> WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                       TPlaylistItemDataFilter iFilter) override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    void BeforeDestruction() override;

private:
    static constexpr int kRegionCount = 256;
    // Under the lock.
    TRegionContentPlaylist& ContentUnlocked(TRegion iRegion);
    bool FilledUnlocked(int iRegion) const;
    void RemoveContent(int iRegion);

    // Index 0 stays empty.
    std::array<TRef<TRegionContentPlaylist>, kRegionCount> fContents;
    TAutoFillMethod fAutoFill = afmNone;
};

} // namespace korvandi
