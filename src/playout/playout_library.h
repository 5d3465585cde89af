#pragma once

// The playout engine's part of the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the audio library (and the libraries below it), then enters the
// playout engine's interfaces, hands its list makers (action lists, event
// lists and events) to the core, keeping the makers others registered, and
// supplies the maker of the core module. Only the first call registers; later
// ones change nothing.
void RegisterPlayoutLibrary();

// The interfaces the playout engine declares.
std::span<const TInterfaceEntry> PlayoutInterfaces();

} // namespace korvandi
