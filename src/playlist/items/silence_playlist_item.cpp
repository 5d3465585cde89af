/*
 * Both kinds only differ from their bases in the source they build, and both get it from the
 * instance's item source maker. The finite kind needs a device, which wraps a silent stream of
 * limited length; the infinite kind is served by the maker alone.
 */
#include "playlist/items/silence_playlist_item.h"

#include "core/base/korvandi_stream.h"
#include "core/contracts/audio_contracts.h"
#include "playlist/items/item_sources.h"

namespace korvandi {

const TClassInfo TSilencePlaylistItem::ClassInfo =
    PlaylistItemClassInfo<TSilencePlaylistItem>("TSilencePlaylistItem", "Silence", "Silence");

TRef<IAudioSource> TSilencePlaylistItem::BuildSource(const TRef<IAudioDevice>& iDevice,
                                                     const TRef<IAudioDeviceList>& /*iRegionDevices*/) {
    RequireDevice(iDevice);
    // The stream's length is the Duration as it stands when the source is built.
    TRef<IKorvandiStream> silence = ItemSourceMaker(*GetInstance())->CreateSilenceStream(GetDuration());
    return iDevice->BuildStreamSource(TRef<IPlaylistItem>(this), silence);
}

const TClassInfo TInfiniteSilencePlaylistItem::ClassInfo =
    PlaylistItemClassInfo<TInfiniteSilencePlaylistItem>("TInfiniteSilencePlaylistItem", "InfiniteSilence",
                                                        "Silence (infinite)");

TRef<IAudioSource>
TInfiniteSilencePlaylistItem::BuildSource(const TRef<IAudioDevice>& /*iDevice*/,
                                          const TRef<IAudioDeviceList>& /*iRegionDevices*/) {
    // The device parameters are ignored, so a null device makes no difference here.
    return ItemSourceMaker(*GetInstance())->CreateInfiniteSilenceAudioSource(TRef<IPlaylistItem>(this));
}

} // namespace korvandi
