#pragma once

// The streaming library's part of the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the audio tools and the playout library (and the libraries below
// them), then enters the streaming interfaces and supplies the maker of the
// streaming module. Only the first call registers; later ones change nothing.
void RegisterStreamingLibrary();

// The interfaces the streaming library declares.
std::span<const TInterfaceEntry> StreamingInterfaces();

} // namespace korvandi
