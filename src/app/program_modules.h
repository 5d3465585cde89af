#pragma once

// The program's own assembly: the models and modules the program is built
// from, handed to the core before the first instance is made. `main` calls it,
// and so does every test that wants the instance exactly as the program has it.

namespace korvandi {

// Registers the playlist and playout models and the makers of every module
// the program carries; safe to call more than once.
void RegisterProgramModules();

} // namespace korvandi
