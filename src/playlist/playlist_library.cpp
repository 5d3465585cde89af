/*
 * Assembles the playlist library at start-up. RegisterPlaylistLibrary has the core registered
 * first, then once per process enters the interface table, puts the playlist classes into the
 * core's set of makers and registers the library's modules by name. The core can then create
 * playlists and items through the makers without knowing the concrete classes. The same interface
 * table is also handed out for reading by PlaylistInterfaces.
 */
#include "playlist/playlist_library.h"

#include <mutex>

#include "core/instance/core_library.h"
#include "core/instance/playlist_makers.h"
#include "core/object/module_registry.h"
#include "playlist/formats/digas_playlist_importer.h"
#include "playlist/formats/kvpe_playlist_exporter.h"
#include "playlist/formats/mp3_file_type_handler.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/envelope.h"
#include "playlist/items/inline_data.h"
#include "playlist/items/region_container_db_template_item.h"
#include "playlist/items/region_container_playlist_item.h"
#include "playlist/multi_playlist.h"
#include "playlist/playlist_comparer.h"
#include "playlist/playlist_item_metadata.h"
#include "playlist/recycle_bin_playlist.h"
#include "playlist/regions_module.h"

namespace korvandi {

namespace {

// One table serves both registration and PlaylistInterfaces, so an interface added here reaches
// both. The entries are grouped by the header that declares each interface.
constexpr TInterfaceEntry kInterfaces[] = {
    // playlist/items/cue_data.h
    InterfaceEntry<ICueDataItem>(),
    InterfaceEntry<ITrackCueDataItem>(),
    InterfaceEntry<IBaseMarkerCueDataItem>(),
    InterfaceEntry<IMarkerCueDataitem>(),
    InterfaceEntry<IEOFWarningCueDataItem>(),
    InterfaceEntry<ICueData>(),
    // playlist/items/envelope.h
    InterfaceEntry<IEnvelopePoint>(),
    InterfaceEntry<IEnvelope>(),
    // playlist/items/inline_data.h
    InterfaceEntry<IInlineData>(),
    // playlist/playlist_comparer.h
    InterfaceEntry<IPlaylistComparerItemMetadata>(),
    InterfaceEntry<IPlaylistComparer>(),
    // playlist/playlist_item_metadata.h
    InterfaceEntry<IPersistentPlaylistItemMetadata>(),
    InterfaceEntry<IPlaylistItemMetadata>(),
    // playlist/formats/playlist_storage.h
    InterfaceEntry<IPlaylistStorage>(),
    InterfaceEntry<IPlaylistImporter>(),
    InterfaceEntry<IPlaylistExporter>(),
    // playlist/items/region_container_db_template_item.h
    InterfaceEntry<IRegionContainerDBTemplateItem>(),
    // playlist/items/db_template_item.h
    InterfaceEntry<IDBTemplateItem>(),
};

// Works on a copy of the current set of makers: the slots assigned below are replaced, the rest
// are carried over, and the whole set is handed back at the end.
void RegisterPlaylistModel() {
    // The playout engine's makers stay as they are.
    TPlaylistMakers makers = PlaylistMakers();
    // The lambdas capture nothing and get the instance as an argument, so the same makers serve
    // any instance. The stated return type turns the concrete reference into one to the interface.
    makers.CreatePlaylist = [](const TRef<IInstanceData>& iInstance) -> TRef<IPlaylist> {
        return CreateObject<TPlaylist>(iInstance);
    };
    makers.CreateTemporaryPlaylist = [](const TRef<IInstanceData>& iInstance) -> TRef<IPlaylist> {
        return CreateObject<TTemporaryPlaylist>(iInstance);
    };
    makers.CreateRecycleBin = [](const TRef<IInstanceData>& iInstance) -> TRef<IRecycleBinPlaylist> {
        return CreateObject<TRecycleBinPlaylist>(iInstance);
    };
    makers.CreateMultiPlaylist = [](const TRef<IInstanceData>& iInstance) -> TRef<IMultiPlaylist> {
        return CreateObject<TMultiPlaylist>(iInstance);
    };
    makers.CreateContainerPlaylistItem =
        [](const TRef<IInstanceData>& iInstance) -> TRef<IContainerPlaylistItem> {
        return CreateObject<TContainerPlaylistItem>(iInstance);
    };
    makers.CreateRegionContainerPlaylistItem =
        [](const TRef<IInstanceData>& iInstance) -> TRef<IRegionContainerPlaylistItem> {
        return CreateObject<TRegionContainerPlaylistItem>(iInstance);
    };
    makers.CreateDummyItem = [](const TRef<IInstanceData>& iInstance) -> TRef<IPlaylistItem> {
        return CreateObject<TDummyPlaylistItem>(iInstance);
    };
    SetPlaylistMakers(std::move(makers));
}

} // namespace

// The span only views the table, which has static storage, so it stays valid for as long as the
// program runs.
std::span<const TInterfaceEntry> PlaylistInterfaces() {
    return kInterfaces;
}

void RegisterPlaylistLibrary() {
    // Stands outside the once guard, so it runs on every call and is finished before the steps
    // below, which build on the core's registries.
    RegisterCoreLibrary();
    static std::once_flag once;
    // Threads that arrive together wait here until the first has finished. If a step throws, the
    // flag stays unset and the next call runs the whole block again from the top.
    std::call_once(once, [] {
        RegisterInterfaces(kInterfaces);
        RegisterPlaylistModel();
        RegisterModule<TDigASModule>("TDigASModule");
        RegisterModule<TAudioFileTypesModule>("TAudioFileTypesModule");
        RegisterModule<TRegionsModule>("TRegionsModule");
        RegisterModule<TPlaylistExportModule>("TPlaylistExportModule");
    });
}

} // namespace korvandi
