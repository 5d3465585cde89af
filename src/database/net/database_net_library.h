#pragma once

// The music database over HTTP's part of the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the music database and the remote-control libraries (and those
// below them), then enters this library's interfaces and supplies the makers
// of the database server's and the database client's modules.
// Only the first call registers; later ones change nothing.
void RegisterDatabaseNetLibrary();

std::span<const TInterfaceEntry> DatabaseNetInterfaces();

} // namespace korvandi
