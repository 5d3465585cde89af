#pragma once

// The tags the program writes into WAVE files: the ID3v2 chunk with the
// item's title, artists and complete item data (as in MP3 files), and the
// INFO list's artist and comment.

#include <string>

#include "core/contracts/playlist_contracts.h"

namespace korvandi {

// Loads the item from the item data of the file's ID3v2 chunk; false when
// the file has none or the tag library cannot read it. Raises for a missing file.
bool ReadWAVItemTags(IFilePlaylistItem& iItem, const std::string& iFilename);
// Writes the item's tags into the file (through a copy that replaces it).
void WriteWAVItemTags(IFilePlaylistItem& iItem, const std::string& iFilename);

} // namespace korvandi
