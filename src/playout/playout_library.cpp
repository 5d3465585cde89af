/*
 * Enters the playout engine's interfaces, list makers and core module into the program's
 * registries. RegisterPlayoutLibrary is the way in: it has the audio library registered first and
 * then does its own three steps under a once flag. PlayoutInterfaces gives out the same table that
 * is registered, so the two cannot differ.
 */
#include "playout/playout_library.h"

#include <mutex>

#include "audio/audio_library.h"
#include "core/instance/playlist_makers.h"
#include "core/object/module_registry.h"
#include "playout/action_list.h"
#include "playout/built_in_actions.h"
#include "playout/cart_player_control.h"
#include "playout/cart_wall_control.h"
#include "playout/core_module.h"
#include "playout/database_playlist_actions.h"
#include "playout/event_list.h"
#include "playout/playback_control.h"
#include "playout/playback_control_base.h"
#include "playout/playback_engine.h"
#include "playout/player_control.h"
#include "playout/playlist_player_control.h"
#include "playout/source_control.h"

namespace korvandi {

namespace {

// An interface added to one of these headers needs an entry here too, as both the registration and
// PlayoutInterfaces take their content from this table alone.
constexpr TInterfaceEntry kInterfaces[] = {
    // playout/built_in_actions.h
    InterfaceEntry<IStringAction>(),
    InterfaceEntry<IComPortAction>(),
    InterfaceEntry<IExecuteCommandAction>(),
    InterfaceEntry<IFileAction>(),
    InterfaceEntry<IURLAction>(),
    InterfaceEntry<IStreamAction>(),
    InterfaceEntry<IActionListAction>(),
    InterfaceEntry<IDummyAction>(),
    // playout/cart_player_control.h
    InterfaceEntry<ICartPlayerControl>(),
    // playout/cart_wall_control.h
    InterfaceEntry<ICartWallControl>(),
    // playout/database_playlist_actions.h
    InterfaceEntry<IDatabaseAction>(),
    InterfaceEntry<IDatabasePlaylistAction>(),
    // playout/playback_control.h
    InterfaceEntry<IPlaybackControl>(),
    // playout/playback_control_base.h
    InterfaceEntry<IActivePlaylistItemMetadata>(),
    InterfaceEntry<IActivePlaylist>(),
    // playout/playback_engine.h
    InterfaceEntry<IEngineDesktopPlugin>(),
    // playout/player_control.h
    InterfaceEntry<IPlayerControl>(),
    // playout/playlist_player_control.h
    InterfaceEntry<IPlaylistPlayerControl>(),
    // playout/source_control.h
    InterfaceEntry<ISourceControl>(),
};

// Changes a copy of the current makers and sets it back. Starting from an empty TPlaylistMakers
// instead would wipe the entries set by others.
void RegisterPlayoutModel() {
    TPlaylistMakers makers = PlaylistMakers();
    makers.CreateActionList = &CreateActionList;
    makers.CreateEventList = &CreateEventList;
    makers.CreateEventListItem = &CreateEventListItem;
    SetPlaylistMakers(std::move(makers));
}

} // namespace

std::span<const TInterfaceEntry> PlayoutInterfaces() {
    return kInterfaces;
}

void RegisterPlayoutLibrary() {
    RegisterAudioLibrary();
    // The audio library's call stands outside the once flag and so runs on each call. A thread
    // that comes while another is registering waits in call_once until that one is through; if a
    // step throws, the flag stays open and the next call starts again from the first step.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterInterfaces(kInterfaces);
        RegisterPlayoutModel();
        RegisterModule<TCoreModule>("TCoreModule");
    });
}

} // namespace korvandi
