#pragma once

// The program's own assembly: every library's registration, handed to the
// core before the first instance is made. `main` calls it, and so do the test
// binaries and benchmarks that want the program as it is; one that needs less
// calls the registration of the library it tests (core/instance/core_library.h and its
// peers).

namespace korvandi {

// Registers every library the program carries, in their order (the core, the
// playlist model, audio, the audio tools, the playout engine, the GUI foundation): their
// interfaces, their makers and the makers of their modules. The order in which
// an instance creates the modules is the product's table (core/object/module_registry.h).
// Only the first call registers; later ones change nothing.
void RegisterProgram();

} // namespace korvandi
