#pragma once

// The database program's logic in the program's assembly (see core/instance/core_library.h).

namespace korvandi {

// Registers the music database and its network side (and the libraries below
// them). Only the first call registers.
void RegisterDBAdminLibrary();

} // namespace korvandi
