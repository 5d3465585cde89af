#pragma once

// The play-log library's part of the program's assembly (see core/instance/core_library.h).

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Registers the core, then enters the play-log interfaces and supplies the
// makers of the core logging module (the file play log) and the HTTP module
// (the HTTP and stream-title play logs). Only the first call registers; later
// ones change nothing.
void RegisterLoggingLibrary();

// The interfaces the play-log library declares.
std::span<const TInterfaceEntry> LoggingInterfaces();

} // namespace korvandi
