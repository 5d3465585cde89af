#pragma once

// Item kinds that play nothing audible. A silence item is a pause of its
// Duration that plays like a short file: it can be cued and fills time inside
// containers. An infinite silence item keeps a player busy until it is
// stopped or faded out. Neither adds XML of its own.

#include "playlist/items/cueable_playlist_item.h"

namespace korvandi {

class TSilencePlaylistItem final : public TCueablePlaylistItem, public virtual ISilencePlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TCueablePlaylistItem::TCueablePlaylistItem;

    TPlaylistItemCapabilities GetCapabilities() override {
        return TCueablePlaylistItem::GetCapabilities().Include(picEditDuration);
    }
    // The device's source over a silent sound file of the item's Duration.
    TRef<IAudioSource> BuildSource(const TRef<IAudioDevice>& iDevice,
                                   const TRef<IAudioDeviceList>& iRegionDevices) override;
};

class TInfiniteSilencePlaylistItem final : public TPlayablePlaylistItem,
                                           public virtual IInfiniteSilencePlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlayablePlaylistItem::TPlayablePlaylistItem;

    // A source of the audio engine's own; no device is asked.
    TRef<IAudioSource> BuildSource(const TRef<IAudioDevice>& iDevice,
                                   const TRef<IAudioDeviceList>& iRegionDevices) override;
};

} // namespace korvandi
