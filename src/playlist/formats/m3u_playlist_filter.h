#pragma once

// M3U playlists both ways. Besides plain file lines the system writes and
// reads comment directives of its own for what an M3U list cannot express:
//
//   #Korvandi TYPE Jingle              the next item's type
//   #Korvandi COLOR #FF8000            the next item's colour
//   #Korvandi FIXTIME 14:00:00         the next item starts at this time of day
//   #Korvandi DUMMY 1:30 Station ID    a dummy item of 90 s
//   #Korvandi SILENCE 5 Pause          a silence item
//   #Korvandi BREAK Top of the hour    a break item
//   #Korvandi COMMAND [Title] PLAYER 1-1 START
//   #Korvandi STREAM - [Live] http://host/live    ("-": no duration)
//   #Korvandi ID 4711 {database id}    an item of a database
//   #Korvandi INCLUDE other.m3u        the items of another playlist file
//   #Korvandi BEGINCONTAINER Title ... #Korvandi ENDCONTAINER
//   #Korvandi BEGINREGIONCONTAINER Title
//   #Korvandi BEGINREGION 2 ... #Korvandi ENDREGION
//   #Korvandi ENDREGIONCONTAINER
//
// Lines are read as UTF-8 (Windows-1252 when the file is not valid UTF-8)
// with any line end, and written with CR LF. Relative paths are relative to
// the M3U file's folder. A line that fails becomes an error item and reading
// goes on with the next line.

#include "playlist/formats/playlist_storage.h"

namespace korvandi {

// Not translated.
inline constexpr const char* kM3UErrorLoading = "Error loading ";
inline constexpr const char* kM3UImportError = "M3U IMPORT ERROR: ";
inline constexpr const char* kM3UErrorMessageAttribute = "Error Message=";
// Shown translated.
inline constexpr const char* kM3UInvalidDatabase = "Invalid database";
inline constexpr const char* kErrorItemArtist = "Error";
inline constexpr const char* kM3UNestedTooDeeply = "Playlists are nested more than %d levels deep";
inline constexpr const char* kM3UIncludesItself = "The playlist %s includes itself";

// Containers, regions and included files together; a crafted file cannot
// nest deeper than this.
inline constexpr int kMaxM3UNesting = 32;

class TM3UPlaylistImporter final : public TBasePlaylistImporter {
public:
    static const TClassInfo ClassInfo;
    static const TFileStorageTraits Storage;
    explicit TM3UPlaylistImporter(const TCreateArgs& iArgs) : TBasePlaylistImporter(iArgs) {}
    // Raises "Error loading <file>" when the file cannot be read or is no
    // text (it holds NUL bytes).
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) override;
};

// Writes file items as their file names and the other kinds it knows as
// directives; URL and network file items are left out.
class TM3UPlaylistExporter final : public TBasePlaylistExporter {
public:
    static const TClassInfo ClassInfo;
    static const TFileStorageTraits Storage;
    explicit TM3UPlaylistExporter(const TCreateArgs& iArgs) : TBasePlaylistExporter(iArgs) {}
    void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                      const TRef<IProgressIndicator>& iProgressIndicator) override;
};

// A dummy item titled iText with the artist "Error": how imports show what
// they could not read.
TRef<IPlaylistItem> CreateErrorItem(const TRef<IInstanceData>& iInstance, const std::string& iText);

} // namespace korvandi
