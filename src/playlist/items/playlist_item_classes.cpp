/*
 * Enters ten item descriptors in the given factory, each under the id of IPlaylistItem. No item is
 * created here, and a kind left out of the list is not registered by this function.
 */
#include "playlist/items/playlist_item_classes.h"

#include "core/object/factory.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/items/container_playlist_item.h"
#include "playlist/items/network_file_playlist_item.h"
#include "playlist/items/region_container_playlist_item.h"
#include "playlist/items/silence_playlist_item.h"
#include "playlist/items/stream_playlist_item.h"

namespace korvandi {

void RegisterPlaylistItemClasses(IFactory& iFactory) {
    // The list holds addresses of static objects defined in other source files, so call this only
    // after static initialisation has built them.
    for (const TClassInfo* info :
         {&TBreakPlaylistItem::ClassInfo, &TCommandPlaylistItem::ClassInfo, &TDummyPlaylistItem::ClassInfo,
          &TSilencePlaylistItem::ClassInfo, &TInfiniteSilencePlaylistItem::ClassInfo,
          &TStreamPlaylistItem::ClassInfo, &TInfiniteStreamPlaylistItem::ClassInfo,
          &TNetworkFilePlaylistItem::ClassInfo, &TContainerPlaylistItem::ClassInfo,
          &TRegionContainerPlaylistItem::ClassInfo})
        iFactory.RegisterClass(IPlaylistItem::IID, info->GetFactoryClass(), 0);
}

} // namespace korvandi
