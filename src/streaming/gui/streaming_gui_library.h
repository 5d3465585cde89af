#pragma once

// The windows of streaming in the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the on-air windows and streaming (and the libraries below them),
// then hands the instance the hook that registers the streaming windows with
// its factory once its modules are made. Only the first call registers.
void RegisterStreamingGuiLibrary();

// The interfaces the streaming windows declare.
std::span<const TInterfaceEntry> StreamingGuiInterfaces();

} // namespace korvandi
