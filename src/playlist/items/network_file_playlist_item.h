#pragma once

// An audio file reached by a URL that the audio engine decodes straight from
// the network, without a copy through the file manager. Cueable like a file
// item, with a duration that can be edited.

#include "playlist/items/url_playlist_item.h"

namespace korvandi {

class TNetworkFilePlaylistItem final : public TURLPlaylistItem, public virtual INetworkFilePlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TURLPlaylistItem::TURLPlaylistItem;

    TPlaylistItemCapabilities GetCapabilities() override {
        return TURLPlaylistItem::GetCapabilities().Include(picEditDuration);
    }
    // The device's network file source for the URL as it stands: placeholders
    // are not expanded here, whatever the options say.
    TRef<IAudioSource> BuildSource(const TRef<IAudioDevice>& iDevice,
                                   const TRef<IAudioDeviceList>& iRegionDevices) override;
};

} // namespace korvandi
