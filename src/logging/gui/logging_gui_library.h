#pragma once

// The play-log dialogs in the program's assembly (see core/instance/core_library.h).

namespace korvandi {

// Registers the GUI foundation, the database and the play-log library (and
// the libraries below them), then hands the instance the hook that registers
// the play-log dialogs with its factory once its modules are made. Only the
// first call registers.
void RegisterLoggingGuiLibrary();

} // namespace korvandi
