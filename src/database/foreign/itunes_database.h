#pragma once

// The music library of iTunes as a read-only database: the library file (an
// Apple property list) is read when the connection connects, its tracks and
// playlists kept in memory, and offered for search, browsing by playlists,
// artists, albums, songs and genres, and as hour playlists taken from the
// iTunes playlists whose names follow a pattern.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/text.h"
#include "database/base_database.h"

namespace korvandi {

inline constexpr const char* kiTunesNoTracks = "iTunes: No Tracks node found.";
inline constexpr const char* kiTunesInvalidLocation = "iTunes: No or invalid Location value: %s";
inline constexpr const char* kInvalidPlaylistID = "Invalid playlist id: %s";
inline constexpr const char* kDefaultPlaylistPattern = "Korvandi-%Y-%M-%D-%h";
// Below the user's music folder.
inline constexpr const char* kiTunesLibraryFile = "iTunes/iTunes Music Library.xml";

// Node types of the iTunes browse tree.
inline constexpr TDatabaseTreeNodeType ntiTunesArtists = ntCustom + 1;
inline constexpr TDatabaseTreeNodeType ntiTunesArtist = ntCustom + 2;
inline constexpr TDatabaseTreeNodeType ntiTunesAlbums = ntCustom + 3;
inline constexpr TDatabaseTreeNodeType ntiTunesAlbum = ntCustom + 4;
inline constexpr TDatabaseTreeNodeType ntiTunesSongs = ntCustom + 5;
inline constexpr TDatabaseTreeNodeType ntiTunesArtistSongs = ntCustom + 6;
inline constexpr TDatabaseTreeNodeType ntiTunesArtistAlbum = ntCustom + 7;
inline constexpr TDatabaseTreeNodeType ntiTunesGenres = ntCustom + 8;
inline constexpr TDatabaseTreeNodeType ntiTunesGenre = ntCustom + 9;
inline constexpr TDatabaseTreeNodeType ntiTunesGenreAll = ntCustom + 10;
inline constexpr TDatabaseTreeNodeType ntiTunesGenreArtist = ntCustom + 11;
inline constexpr TDatabaseTreeNodeType ntiTunesGenreArtistAlbum = ntCustom + 12;
inline constexpr TDatabaseTreeNodeType ntiTunesGenreArtistSongs = ntCustom + 13;
inline constexpr TDatabaseTreeNodeType ntiTunesGenreSongs = ntCustom + 14;
inline constexpr TDatabaseTreeNodeType ntiTunesGenreAlbum = ntCustom + 15;

// One track of the library.
struct TiTunesTrack {
    std::string TrackID;
    std::string Name;
    std::string Artist;
    std::string Album;
    int64_t TrackNumber = 0;
    // Milliseconds.
    int64_t TotalTime = 0;
    // The local file.
    std::string Location;
    std::string Genre;
};

// The local path of a "Location" value, or nothing when it is not a local
// file URL: what follows "file://localhost/", percent escapes decoded ("+"
// stays "+", an escape without two hex digits stays as it is), the UTF-8
// bytes kept as they are; a path that does not begin with a drive letter
// gets back its leading "/". A decoded NUL byte makes it invalid.
std::optional<std::string> iTunesLocationPath(std::string_view iLocation);

// The fields joined as a comma-separated field list, and split again.
std::string JoinNodeFields(const std::vector<std::string>& iFields);
std::vector<std::string> SplitNodeFields(std::string_view iText);

class IiTunesDatabase : public virtual IDatabase {
public:
    static constexpr TGUID IID = GUID("{C52A30B4-7311-4F32-BC30-6B2CE07B2A77}");
    virtual std::string GetMusicLibrary() = 0;
    virtual void SetMusicLibrary(const std::string& iValue) = 0;
    virtual std::string GetSubstPathFrom() = 0;
    virtual void SetSubstPathFrom(const std::string& iValue) = 0;
    virtual std::string GetSubstPathTo() = 0;
    virtual void SetSubstPathTo(const std::string& iValue) = 0;
    virtual std::string GetPlaylistPattern() = 0;
    virtual void SetPlaylistPattern(const std::string& iValue) = 0;
};

class TiTunesDatabase final : public TBaseDatabase, public virtual IiTunesDatabase {
public:
    static const TClassInfo ClassInfo;
    explicit TiTunesDatabase(const TCreateArgs& iArgs);

    std::string GetMusicLibrary() override { return GetStringLocked(fMusicLibrary); }
    void SetMusicLibrary(const std::string& iValue) override { SetStringChanged(fMusicLibrary, iValue, ~0u); }
    std::string GetSubstPathFrom() override { return GetStringLocked(fSubstPathFrom); }
    void SetSubstPathFrom(const std::string& iValue) override { SetStringChanged(fSubstPathFrom, iValue, ~0u); }
    std::string GetSubstPathTo() override { return GetStringLocked(fSubstPathTo); }
    void SetSubstPathTo(const std::string& iValue) override { SetStringChanged(fSubstPathTo, iValue, ~0u); }
    std::string GetPlaylistPattern() override { return GetStringLocked(fPlaylistPattern); }
    void SetPlaylistPattern(const std::string& iValue) override { SetStringChanged(fPlaylistPattern, iValue, ~0u); }
    std::string GetUniqueID() override { return "iTunes:" + GetMusicLibrary(); }

    // The number of tracks and of playlists read at the last connect.
    size_t TrackCount();
    size_t PlaylistCount();
    // The path an item of the track plays: the location with the substitution applied.
    std::string TrackPath(const TiTunesTrack& iTrack);

protected:
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoConnect() override;
    void DoDisconnect() override;
    TRef<IPlaylistItem> DoCreatePlaylistItem(const std::string& iID) override;
    TRef<IPlaylist> DoGetPlaylist(TDateTime iSlot, int iCategory) override;
    TRef<IPlaylist> DoGetPlaylistByID(const std::string& iID) override;
    TRef<IDatabaseSearchHandler> DoSearchItems(const std::string& iSearchString,
                                               const TRef<IPlaylist>& iResultPlaylist) override;
    void DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                            const TDatabaseNodeData& iParentData) override;

private:
    struct TPlaylist {
        std::string Name;
        std::vector<const TiTunesTrack*> Tracks;
    };

    void ReadLibrary(const std::string& iFile);
    TRef<IPlaylistItem> ItemOf(const TiTunesTrack& iTrack);
    TRef<IPlaylist> PlaylistOf(const std::vector<const TiTunesTrack*>& iTracks);

    std::string fMusicLibrary;
    std::string fSubstPathFrom;
    std::string fSubstPathTo;
    std::string fPlaylistPattern = kDefaultPlaylistPattern;
    // In file order; fTrackIndex finds the first of an id without regard to case.
    std::vector<std::unique_ptr<TiTunesTrack>> fTracks;
    std::unordered_map<std::string, const TiTunesTrack*, TTextIgnoreCaseHash, TTextIgnoreCaseEqual> fTrackIndex;
    // Sorted by name without regard to case.
    std::vector<TPlaylist> fPlaylists;
};

} // namespace korvandi
