#pragma once

// Rewriting the beginnings of file names: a prefix list holds "prefix=replacement"
// pairs, and the first pair whose prefix begins a file name (letter case
// counts) replaces it. Stored hour playlists keep file names relative to
// their storage ("$STORAGE\3\...") this way and get real paths back on load.

#include <string>

#include "core/base/strings_adapter.h"
#include "core/contracts/playlist_contracts.h"

namespace korvandi {

std::string MapFilenamePrefix(const std::string& iFilename, IStrings& iPrefixes);
// The file names of a file item, or of every item inside a container or a
// region container, at every depth.
void MapItemFilenames(const TRef<IPlaylistItem>& iItem, IStrings& iPrefixes);

} // namespace korvandi
