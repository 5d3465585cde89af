#pragma once

// Saving the hour playlists of a contents import: the files hold one or more
// blocks per hour, each playlist tagged with its block number, and the user
// picks the playlist categories the blocks go to, the first block into the
// first picked category and so on.

#include <string>
#include <vector>

#include "core/base/interface.h"

namespace korvandi {

class IKorvandiDB;
class IPlaylist;
class IProgressIndicator;

// The category numbers a contents import can address: 0 to 255.
inline constexpr int kMaxContentsCategories = 256;

// The categories of a group (playlist_categories.groupname), read in the
// connection's update bracket; numbers past 255 are left out.
std::vector<int> CategoryGroupSelection(IKorvandiDB& iDatabase, const std::string& iGroup);

// Saves each playlist whose tag n is below the number of selected categories
// as the hour playlist of its base time in the n-th of them (ascending
// order); the others are skipped. Steps iProgress (may be null) once per
// playlist. Answers how many were saved.
int SavePlaylistContents(IKorvandiDB& iDatabase, const std::vector<TRef<IPlaylist>>& iPlaylists,
                         std::vector<int> iSelection, IProgressIndicator* iProgress);

} // namespace korvandi
