#pragma once

// The music database's part of the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the playout engine and the play-log library (and the libraries
// below them), then enters the music database's interfaces, supplies the makers of its modules (local
// and network mode, the databases read from files) and registers the SQL play log with each instance
// after its modules.
// Only the first call registers; later ones change nothing.
void RegisterDatabaseLibrary();

// The interfaces the music database declares.
std::span<const TInterfaceEntry> DatabaseInterfaces();

} // namespace korvandi
