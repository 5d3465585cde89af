#pragma once

// The database program's logic in the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the music database and its network side (and the libraries below
// them), then enters the interfaces of the database program's logic. Only the
// first call registers.
void RegisterDBAdminLibrary();

// The interfaces the database program's logic declares.
std::span<const TInterfaceEntry> DBAdminInterfaces();

} // namespace korvandi
