/*
 * Registers the stock playlist item classes with a factory under the playlist item interface, all
 * in one pass over their class descriptors.
 */
#include "playlist/playlist_item_classes.h"

#include "core/object/factory.h"
#include "playlist/command_playlist_item.h"
#include "playlist/container_playlist_item.h"
#include "playlist/network_file_playlist_item.h"
#include "playlist/region_container_playlist_item.h"
#include "playlist/silence_playlist_item.h"
#include "playlist/stream_playlist_item.h"

namespace korvandi {

void RegisterPlaylistItemClasses(IFactory& iFactory) {
    // The list holds pointers to the classes' static descriptors, so nothing is copied. An item
    // class whose ClassInfo is not in this list is not registered by this function.
    for (const TClassInfo* info :
         {&TBreakPlaylistItem::ClassInfo, &TCommandPlaylistItem::ClassInfo, &TDummyPlaylistItem::ClassInfo,
          &TSilencePlaylistItem::ClassInfo, &TInfiniteSilencePlaylistItem::ClassInfo,
          &TStreamPlaylistItem::ClassInfo, &TInfiniteStreamPlaylistItem::ClassInfo,
          &TNetworkFilePlaylistItem::ClassInfo, &TContainerPlaylistItem::ClassInfo,
          &TRegionContainerPlaylistItem::ClassInfo})
        iFactory.RegisterClass(IPlaylistItem::IID, info->GetFactoryClass(), 0);
}

} // namespace korvandi
