#pragma once

// How the music database stores the entries of containers and hour playlists:
// an item of its own by its row, any other item by its XML. Shared by the
// files of TKorvandiDB that load and save them.

#include <cstdint>
#include <optional>
#include <string>

#include "database/korvandi_db.h"

namespace korvandi {

class IPlaylistItemMetadata;

// One row of a stored playlist: (row number, xmldata, timing, fixtime).
struct TKorvandiDB::TStoredRow {
    std::optional<int64_t> Row;
    std::optional<std::string> XML;
    std::optional<std::string> Timing;
    std::optional<TDateTime> FixTime;
};

// How an entry of a container or an hour playlist is stored: the row of an
// item of the database iUniqueID, with its XML when the entry is customised,
// or the whole XML of an item from elsewhere (its file names through
// iToStored).
struct TStoredReference {
    std::optional<int64_t> Row;
    std::string ClassID;
    std::optional<std::string> XML;
};
TStoredReference StoredReferenceOf(const TRef<IPlaylistItem>& iItem, const TRef<IPlaylistItemMetadata>& iMetadata,
                                   const std::string& iUniqueID, IStrings& iToStored);

} // namespace korvandi
