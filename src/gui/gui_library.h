#pragma once

// The GUI foundation's part of the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the playlist model (and the libraries below it), then enters the
// GUI foundation's interfaces and supplies the maker of the core GUI module.
// Only the first call registers; later ones change nothing.
void RegisterGuiLibrary();

// The interfaces the GUI foundation declares.
std::span<const TInterfaceEntry> GuiInterfaces();

} // namespace korvandi
