#pragma once

// The windows of remote control in the program's assembly (see core/instance/core_library.h).

namespace korvandi {

// Registers the GUI foundation and remote control (and the libraries below
// them), installs the window system's part of hot keys and window messages,
// then hands the instance the hook that registers the remotes' configuration
// dialogs with its factory once its modules are made. Only the first call
// registers.
void RegisterRemoteGuiLibrary();

} // namespace korvandi
