#pragma once

// The playlist library's part of the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the core, then enters the playlist library's interfaces, hands
// the playlist model's makers to the core (core/instance/playlist_makers.h) and
// supplies the makers of its modules (DigAS import, audio file types, regions,
// playlist export). Only the first call registers; later ones change nothing.
void RegisterPlaylistLibrary();

// The interfaces the playlist library declares.
std::span<const TInterfaceEntry> PlaylistInterfaces();

} // namespace korvandi
