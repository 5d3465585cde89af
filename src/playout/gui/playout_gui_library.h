#pragma once

// The on-air windows' part of the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the playout engine and the GUI foundation (and the libraries below
// them), then enters the
// on-air windows' interfaces and what they add to the modules. Only the first
// call registers; later ones change nothing.
void RegisterPlayoutGuiLibrary();

// The interfaces the on-air windows declare.
std::span<const TInterfaceEntry> PlayoutGuiInterfaces();

} // namespace korvandi
