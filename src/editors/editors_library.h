#pragma once

// The editing windows in the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the configuration windows (and the libraries below them), then
// hands the instance the hook that registers the editing windows with its
// factory once its modules are made. Only the first call registers.
void RegisterEditorsLibrary();

// The interfaces the editing windows declare.
std::span<const TInterfaceEntry> EditorsInterfaces();

} // namespace korvandi
