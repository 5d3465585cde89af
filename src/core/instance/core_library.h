#pragma once

// The core's part of the program's assembly. Each library has one function
// like this one that enters its interfaces into the table of interfaces and
// supplies its makers and the makers of its modules; the program's own
// (app/program_assembly.h) calls all of them before the first instance is made.

#include <span>

#include "core/base/interface.h"

namespace korvandi {

// Enters the core's interfaces and supplies the makers of its modules (the
// event scheduler, the mix editor and the multi-instance module). Only the
// first call registers; later ones change nothing.
void RegisterCoreLibrary();

// The interfaces the core declares.
std::span<const TInterfaceEntry> CoreInterfaces();

} // namespace korvandi
