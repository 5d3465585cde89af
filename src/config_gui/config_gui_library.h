#pragma once

// The configuration and editing windows in the program's assembly (see core/instance/core_library.h).

namespace korvandi {

// Registers the GUI foundation and the playout engine (and the libraries below
// them), then hands the instance the hook that registers the configuration
// windows with its factory once its modules are made. Only the first call
// registers.
void RegisterConfigGuiLibrary();

} // namespace korvandi
