#pragma once

// The database program's windows in the program's assembly (see core/instance/core_library.h).

namespace korvandi {

// Registers the GUI foundation, the configuration windows and the database
// program's logic (and the libraries below them), then hands the instance the
// hook that registers the database program's windows with its factory once its
// modules are made. Only the first call registers.
void RegisterDBAdminGuiLibrary();

} // namespace korvandi
