#pragma once

// The script host library's part of the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the core, then enters the interfaces of the script host. Only
// the first call registers; later ones change nothing.
void RegisterScriptHostLibrary();

// The interfaces the script host library declares.
std::span<const TInterfaceEntry> ScriptHostInterfaces();

} // namespace korvandi
