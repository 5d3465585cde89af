#include "playlist/items/network_file_playlist_item.h"

#include "playlist/items/item_sources.h"

namespace korvandi {

const TClassInfo TNetworkFilePlaylistItem::ClassInfo = PlaylistItemClassInfo<TNetworkFilePlaylistItem>(
    "TNetworkFilePlaylistItem", "NetworkFile", "Network file");

TRef<IAudioSource> TNetworkFilePlaylistItem::BuildSource(const TRef<IAudioDevice>& iDevice,
                                                         const TRef<IAudioDeviceList>& /*iRegionDevices*/) {
    RequireDevice(iDevice);
    return iDevice->BuildNetworkFileSource(TRef<IPlaylistItem>(this), GetURL());
}

} // namespace korvandi
