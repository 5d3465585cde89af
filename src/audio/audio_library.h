#pragma once

// The audio library's part of the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the playlist library (and the core), then enters the audio
// library's interfaces and supplies the makers of its modules (the audio
// module and the JACK module). Only the first call registers; later ones
// change nothing.
void RegisterAudioLibrary();

// The interfaces the audio library declares.
std::span<const TInterfaceEntry> AudioInterfaces();

} // namespace korvandi
