#pragma once

// Remote control's part of the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the playout library (and those below it), then enters the
// interfaces of remote control, supplies the maker of the REST module and
// hands the instance the hook that registers the playlist route after its
// last module. Only the first call registers.
void RegisterRemoteLibrary();

// The interfaces remote control declares.
std::span<const TInterfaceEntry> RemoteInterfaces();

} // namespace korvandi
