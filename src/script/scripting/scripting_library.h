#pragma once

// The scripting module's library in the program's assembly (see core/instance/core_library.h).

namespace korvandi {

// Registers the script host, the playout engine's library, the adapters that
// hand the playout's playlists, players and engine to scripts, and the maker
// of the scripting module. Only the first call registers.
void RegisterScriptingLibrary();

} // namespace korvandi
