/*
 * Loads a music library kept as an XML property list into memory and answers lookups, searches,
 * playlists and tree browsing from that copy. DoConnect has ReadLibrary fill three containers:
 * fTracks owns the tracks, while fTrackIndex and fPlaylists point into it, so they are filled and
 * emptied together. Track paths are decoded once while loading, but the user's path substitution
 * is applied each time an item is made. The tree is built level by level: a node carries the
 * values chosen so far as one line of text, written by JoinNodeFields and taken apart by
 * SplitNodeFields when the node is opened.
 */
#include "database/foreign/itunes_database.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/base/xml_document.h"
#include "core/config/configuration.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/placeholders.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "platform/platform.h"

namespace korvandi {

const TClassInfo TiTunesDatabase::ClassInfo = TClassInfo::Of<TiTunesDatabase>("TiTunesDatabase")
                                                  .ClassID("iTunes")
                                                  .Description("iTunes")
                                                  .TypeDescription(kDatabaseTypeDescription)
                                                  .Queue(TQueueKind::qkDefault);

namespace {

// The slash after the host is part of the prefix, so what remains has no leading slash;
// iTunesLocationPath puts it back where it is needed.
constexpr std::string_view kLocalFilePrefix = "file://localhost/";
constexpr const char* kMusicLibraryKey = "MusicLibrary";
constexpr const char* kSubstPathFromKey = "SubstPathFrom";
constexpr const char* kSubstPathToKey = "SubstPathTo";
constexpr const char* kPlaylistPatternKey = "PlaylistPattern";
constexpr const char* kAllCaption = "All";

// The result is 0 to 15, or -1 for any other character, which lets the caller tell a real escape
// from a plain percent sign.
int HexDigit(char iChar) {
    if (iChar >= '0' && iChar <= '9') return iChar - '0';
    if (iChar >= 'a' && iChar <= 'f') return iChar - 'a' + 10;
    if (iChar >= 'A' && iChar <= 'F') return iChar - 'A' + 10;
    return -1;
}

// The keys of a property list dictionary with the node that follows each
// (its value); the first of equal keys counts.
class TDictionary {
public:
    explicit TDictionary(const TRef<IXMLNode>& iDictionary) {
        // A null node gives an empty dictionary, so the result of FollowingElement can be passed
        // in unchecked; each lookup then finds nothing.
        if (!iDictionary) return;
        for (const TRef<IXMLNode>& key : iDictionary->SelectNodes("key")) {
            std::string name = key->GetText();
            // The key node is stored, not its value, because the value is simply a later sibling.
            // Value and Following start from it and find the value in their own way.
            fValues.try_emplace(std::move(name), key);
        }
    }
    // The text of the first child of the value; empty when there is none.
    std::string Text(const std::string& iKey) const {
        const TRef<IXMLNode> value = Value(iKey);
        if (!value) return {};
        // The text of an element sits in a child node, so an element without content has no child
        // and gives an empty string, just like a missing key.
        const TRef<IXMLNode> first = value->GetFirstChild();
        return first ? first->GetText() : std::string();
    }
    int64_t Integer(const std::string& iKey) const {
        int64_t value = 0;
        // A missing key, an empty value and text that is not a number all give 0, so callers
        // cannot tell them from a stored 0.
        return TryStrToInt64(Text(iKey), value) ? value : 0;
    }
    // The value node of the key.
    TRef<IXMLNode> Value(const std::string& iKey) const {
        const auto found = fValues.find(iKey);
        // Taking the very next sibling works because ReadLibrary loads the document without white
        // space; otherwise the line break after the key would be found in place of the value.
        return found == fValues.end() ? TRef<IXMLNode>() : found->second->GetNextSibling();
    }
    // The first element of that name after the key.
    TRef<IXMLNode> Following(const std::string& iKey, std::string_view iName) const {
        const auto found = fValues.find(iKey);
        return found == fValues.end() ? TRef<IXMLNode>() : FollowingElement(found->second, iName);
    }

    static TRef<IXMLNode> FollowingElement(const TRef<IXMLNode>& iNode, std::string_view iName) {
        // Nodes of other kinds or names are stepped over, and the search ends with null after the
        // last sibling.
        for (TRef<IXMLNode> node = iNode->GetNextSibling(); node; node = node->GetNextSibling())
            if (node->GetNodeType() == ELEMENT_NODE && node->GetNodeName() == iName) return node;
        return nullptr;
    }

private:
    std::unordered_map<std::string, TRef<IXMLNode>> fValues;
};

// Case-insensitive order, file order among equals.
bool LessIgnoreCase(const std::string& iA, const std::string& iB) {
    // Names that differ only in letter case count as equal, which is what lets the map in
    // ReadLibrary and the set in the tree code drop repeated names.
    return CompareTextIgnoreCase(iA, iB) < 0;
}

// Builds a sort key that puts tracks in numeric order although it is compared as text. Number 7
// becomes "0000000007" and 12 becomes "0000000012"; without the padding "12" would come before
// "7". The name follows to order tracks with equal numbers, and tracks without a number count as 0
// and come first.
std::string TrackNumberKey(const TiTunesTrack& iTrack) {
    return fmt::sprintf("%.10d", iTrack.TrackNumber) + iTrack.Name;
}

} // namespace

std::optional<std::string> iTunesLocationPath(std::string_view iLocation) {
    if (!iLocation.starts_with(kLocalFilePrefix)) return std::nullopt;
    const std::string_view rest = iLocation.substr(kLocalFilePrefix.size());
    std::string path;
    path.reserve(rest.size() + 1);
    for (size_t i = 0; i < rest.size(); ++i) {
        // An escape needs two characters after the percent sign. When they are missing or are not
        // hex digits, the percent sign is kept as an ordinary character.
        if (rest[i] == '%' && i + 2 < rest.size()) {
            const int high = HexDigit(rest[i + 1]);
            const int low = HexDigit(rest[i + 2]);
            if (high >= 0 && low >= 0) {
                const char byte = static_cast<char>(high * 16 + low);
                // A zero byte would end the name early in system calls that take C strings, so a
                // location containing %00 is refused as a whole.
                if (byte == 0) return std::nullopt;
                // Bytes are added one at a time without interpretation, so a character escaped as
                // several bytes, such as %C3%A9, comes out as the same UTF-8 sequence.
                path += byte;
                i += 2;
                continue;
            }
        }
        path += rest[i];
    }
    // "C:/Music/..." names a Windows drive; everything else is absolute from "/".
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (!drive) path.insert(path.begin(), '/');
    return path;
}

// Writes fields as one comma-separated line that SplitNodeFields can read back. The fields Rock
// and "A, B" become Rock,"A, B", the second being quoted for its comma and blank. An empty list
// gives an empty string.
std::string JoinNodeFields(const std::vector<std::string>& iFields) {
    std::string result;
    for (size_t i = 0; i < iFields.size(); ++i) {
        if (i > 0) result += ',';
        const std::string& field = iFields[i];
        const bool quote = std::any_of(field.begin(), field.end(), [](char c) {
            const auto code = static_cast<unsigned char>(c);
            // Codes 1 to 32 are what SplitNodeFields treats as blanks between fields, so a field
            // containing one must be quoted or it would be split there. Both functions have to
            // keep the same range.
            return (code >= 1 && code <= 32) || c == '"' || c == ',';
        });
        if (!quote) {
            result += field;
            continue;
        }
        result += '"';
        for (const char c : field) {
            // A quote inside a quoted field is written twice, so that the reader does not take it
            // for the end of the field.
            if (c == '"') result += '"';
            result += c;
        }
        result += '"';
    }
    // One empty field would otherwise look the same as no field at all. Written as a pair of
    // quotes it is read back as one empty field.
    if (iFields.size() == 1 && iFields[0].empty()) result = "\"\"";
    return result;
}

// The counterpart of JoinNodeFields. It also accepts blanks around fields and in place of commas,
// so unquoted a b gives two fields, the same as a,b. Empty text, or text made of blanks, gives no
// fields.
std::vector<std::string> SplitNodeFields(std::string_view iText) {
    std::vector<std::string> fields;
    const auto blank = [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code >= 1 && code <= 32;
    };
    size_t i = 0;
    while (i < iText.size() && blank(iText[i]))
        ++i;
    while (i < iText.size()) {
        std::string field;
        if (iText[i] == '"') {
            ++i;
            while (i < iText.size()) {
                if (iText[i] == '"') {
                    // Two quotes in a row stand for one quote in the value, and reading goes on; a
                    // single one closes the field. When the closing quote is missing, the field
                    // runs to the end of the text.
                    if (i + 1 < iText.size() && iText[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += iText[i++];
            }
        } else {
            // An unquoted field ends at a comma or at any code up to 32. It may be empty, as in
            // "a,,b", where the middle field has no characters.
            while (i < iText.size() && iText[i] != ',' && static_cast<unsigned char>(iText[i]) > 32)
                field += iText[i++];
        }
        fields.push_back(std::move(field));
        while (i < iText.size() && blank(iText[i]))
            ++i;
        if (i < iText.size() && iText[i] == ',') {
            ++i;
            while (i < iText.size() && blank(iText[i]))
                ++i;
            // A comma at the very end announces one more field, which the loop would not reach, so
            // "a," gives a and an empty field.
            if (i >= iText.size()) fields.emplace_back();
        } else if (i < iText.size() && iText[i] == 0) {
            // A zero byte ends an unquoted field but is not a blank, so without this step the loop
            // would stay on it forever, adding empty fields.
            ++i;
        }
    }
    return fields;
}

// --- TiTunesDatabase -----------------------------------------------------------------

TiTunesDatabase::TiTunesDatabase(const TCreateArgs& iArgs) : TBaseDatabase(iArgs) {
    const std::string music = GetSpecialFolder(CSIDL_MYMUSIC);
    if (!music.empty()) {
        const std::string library = music + "/" + kiTunesLibraryFile;
        std::error_code error;
        // The usual place is offered as the default only if the file is there. The error code form
        // of the test keeps an unreadable folder from throwing in the constructor.
        if (std::filesystem::is_regular_file(library, error)) fMusicLibrary = library;
    }
}

size_t TiTunesDatabase::TrackCount() {
    TReadBracket lock(*this);
    return fTracks.size();
}

size_t TiTunesDatabase::PlaylistCount() {
    TReadBracket lock(*this);
    return fPlaylists.size();
}

void TiTunesDatabase::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseDatabase::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    // The current value is passed as the default, so a configuration without this key keeps the
    // library found by the constructor. The other settings are read in the same way.
    SetMusicLibrary(config.ReadString(iCategory, iSection, kMusicLibraryKey, GetMusicLibrary()));
    SetSubstPathFrom(config.ReadString(iCategory, iSection, kSubstPathFromKey, GetSubstPathFrom()));
    SetSubstPathTo(config.ReadString(iCategory, iSection, kSubstPathToKey, GetSubstPathTo()));
    SetPlaylistPattern(config.ReadString(iCategory, iSection, kPlaylistPatternKey, GetPlaylistPattern()));
}

void TiTunesDatabase::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseDatabase::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteString(iCategory, iSection, kMusicLibraryKey, GetMusicLibrary());
    config.WriteString(iCategory, iSection, kSubstPathFromKey, GetSubstPathFrom());
    config.WriteString(iCategory, iSection, kSubstPathToKey, GetSubstPathTo());
    config.WriteString(iCategory, iSection, kPlaylistPatternKey, GetPlaylistPattern());
}

void TiTunesDatabase::DoConnect() {
    // Emptying first matters when connecting again, because ReadLibrary adds to the containers and
    // would otherwise list each track twice.
    DoDisconnect();
    try {
        ReadLibrary(fMusicLibrary);
    } catch (...) {
        // ReadLibrary may throw halfway through the tracks. Clearing again means that a failed
        // connect leaves an empty database, not part of a library.
        DoDisconnect();
        throw;
    }
}

void TiTunesDatabase::DoDisconnect() {
    // The index and the playlists hold plain pointers to the tracks, so none of the three may be
    // cleared without the others.
    fTrackIndex.clear();
    fTracks.clear();
    fPlaylists.clear();
}

void TiTunesDatabase::ReadLibrary(const std::string& iFile) {
    TRef<IXMLDocument> document = GetInstance()->GetFactory()->CreateXMLDocument();
    // TDictionary::Value depends on this setting, since it expects the value to be the node
    // directly after its key.
    document->SetPreserveWhiteSpace(false);
    // A file that cannot be loaded and a file without a Tracks key are reported with the same
    // message.
    if (!document->Load(iFile)) throw EMessage(_(kiTunesNoTracks));
    const TRef<IXMLNode> tracksKey = document->SelectSingleNode("/plist/dict/key[.='Tracks']");
    if (!tracksKey) throw EMessage(_(kiTunesNoTracks));

    if (const TRef<IXMLNode> tracks = TDictionary::FollowingElement(tracksKey, "dict")) {
        for (const TRef<IXMLNode>& key : tracks->SelectNodes("key")) {
            // In a property list the value follows its key as a sibling, so the dictionary of a
            // track is the next dict after it. The text of the outer key is not used; the id comes
            // from the Track ID entry inside.
            const TDictionary values(TDictionary::FollowingElement(key, "dict"));
            auto track = std::make_unique<TiTunesTrack>();
            track->TrackID = values.Text("Track ID");
            track->Name = values.Text("Name");
            track->Artist = values.Text("Artist");
            track->Album = values.Text("Album");
            track->TrackNumber = values.Integer("Track Number");
            track->TotalTime = values.Integer("Total Time");
            track->Genre = values.Text("Genre");
            const std::string location = values.Text("Location");
            const std::optional<std::string> path = iTunesLocationPath(location);
            // A location that cannot be turned into a path ends the whole load, and so does a
            // missing one, since its empty text lacks the prefix. DoConnect then clears the tracks
            // read so far.
            if (!path) throw EMessage(fmt::sprintf(_(kiTunesInvalidLocation), location));
            track->Location = *path;
            // The pointer stays valid after the move below, because the track itself lives on the
            // heap and only its owner changes place. With equal ids the first track is indexed,
            // though both are kept in fTracks.
            fTrackIndex.try_emplace(track->TrackID, track.get());
            fTracks.push_back(std::move(track));
        }
    }

    const TRef<IXMLNode> playlistsKey = document->SelectSingleNode("/plist/dict/key[.='Playlists']");
    // Playlists are optional: without them the tracks remain usable and the load counts as
    // successful.
    if (!playlistsKey) return;
    const TRef<IXMLNode> playlists = TDictionary::FollowingElement(playlistsKey, "array");
    if (!playlists) return;
    // Name order without regard to case; the first of equal names is kept.
    std::map<std::string, std::vector<const TiTunesTrack*>, decltype(&LessIgnoreCase)> sorted(&LessIgnoreCase);
    for (const TRef<IXMLNode>& entry : playlists->SelectNodes("dict")) {
        const TDictionary values(entry);
        // The name is entered before the items are looked at, so a playlist without items is still
        // listed, as an empty one.
        const auto [place, added] = sorted.try_emplace(values.Text("Name"));
        if (!added) continue;
        const TRef<IXMLNode> items = values.Following("Playlist Items", "array");
        if (!items) continue;
        for (const TRef<IXMLNode>& item : items->SelectNodes("dict")) {
            const auto found = fTrackIndex.find(TDictionary(item).Text("Track ID"));
            // An entry whose id is not among the tracks is left out. The others keep their order
            // in the playlist, and a track that appears twice is added twice.
            if (found != fTrackIndex.end()) place->second.push_back(found->second);
        }
    }
    fPlaylists.reserve(sorted.size());
    for (auto& [name, tracks] : sorted)
        fPlaylists.push_back({name, std::move(tracks)});
}

std::string TiTunesDatabase::TrackPath(const TiTunesTrack& iTrack) {
    TReadBracket lock(*this);
    // Replaces the start of the path, ignoring letter case, for a library written on another
    // machine. With "C:/Music" replaced by "/mnt/music", "C:/Music/a.mp3" becomes
    // "/mnt/music/a.mp3". An empty search text turns the substitution off.
    if (!fSubstPathFrom.empty() && StartsTextIgnoreCase(iTrack.Location, fSubstPathFrom))
        return fSubstPathTo + iTrack.Location.substr(fSubstPathFrom.size());
    return iTrack.Location;
}

TRef<IPlaylistItem> TiTunesDatabase::ItemOf(const TiTunesTrack& iTrack) {
    TRef<IFilePlaylistItem> item = GetInstance()->GetFactory()->CreateFilePlaylistItem(
        TrackPath(iTrack), {fitTags, fitNativeTags, fitDuration, fitAutoCue, fitDatabaseLookup});
    TUpdateBracket bracket(*item);
    item->SetTitle(iTrack.Name);
    item->GetArtists()->SetText(iTrack.Artist);
    // The library gives the total time in milliseconds, while items take seconds: 215500 becomes
    // 215.5.
    item->SetDuration(static_cast<double>(iTrack.TotalTime) / 1000.0);
    item->SetDatabase(GetUniqueID());
    // Together with the unique id above, the track id lets the item be found again through
    // DoCreatePlaylistItem.
    item->SetDatabaseID(iTrack.TrackID);
    return item;
}

TRef<IPlaylist> TiTunesDatabase::PlaylistOf(const std::vector<const TiTunesTrack*>& iTracks) {
    TRef<IPlaylist> playlist = GetInstance()->GetFactory()->CreatePlaylist();
    // A new item is made for each entry, so a track that occurs twice gives two separate items.
    for (const TiTunesTrack* track : iTracks)
        playlist->Add(ItemOf(*track));
    return playlist;
}

TRef<IPlaylistItem> TiTunesDatabase::DoCreatePlaylistItem(const std::string& iID) {
    const auto found = fTrackIndex.find(iID);
    // An unknown id has no position to report, so the list error is raised with the index -1.
    if (found == fTrackIndex.end()) throw EListError(fmt::format(kListIndexError, -1));
    return ItemOf(*found->second);
}

TRef<IPlaylist> TiTunesDatabase::DoGetPlaylist(TDateTime iSlot, int) {
    // The pattern may contain variables that are filled in for the requested slot, so that a
    // playlist can be chosen by its name for each hour.
    const std::string name = ExpandVariables(GetPlaylistPattern(), *GetInstance(), nullptr, iSlot, 0, {});
    for (const TPlaylist& playlist : fPlaylists)
        if (SameText(playlist.Name, name)) return PlaylistOf(playlist.Tracks);
    // When no playlist has the expanded name, the caller gets an empty playlist, not null and not
    // an exception.
    return GetInstance()->GetFactory()->CreatePlaylist();
}

TRef<IPlaylist> TiTunesDatabase::DoGetPlaylistByID(const std::string& iID) {
    int64_t position = -1;
    // Valid ids run from 0 to the number of playlists minus one; with three playlists "2" is
    // accepted and "3" is refused. The sign is tested before the cast, which would turn a negative
    // number into a huge one.
    if (!TryStrToInt64(iID, position) || position < 0 || static_cast<uint64_t>(position) >= fPlaylists.size())
        throw EMessage(fmt::sprintf(_(kInvalidPlaylistID), iID));
    return PlaylistOf(fPlaylists[static_cast<size_t>(position)].Tracks);
}

TRef<IDatabaseSearchHandler> TiTunesDatabase::DoSearchItems(const std::string& iSearchString,
                                                            const TRef<IPlaylist>& iResultPlaylist) {
    const std::string needle = LowerCase(iSearchString);
    for (const auto& track : fTracks) {
        // An empty search text matches every track. Otherwise the text may stand anywhere in the
        // name or the artist, ignoring letter case, and the hits are added in the order of the
        // library file.
        if (needle.empty() || LowerCase(track->Name).find(needle) != std::string::npos ||
            LowerCase(track->Artist).find(needle) != std::string::npos)
            iResultPlaylist->Add(ItemOf(*track));
    }
    return CreateObject<TSyncDatabaseSearchHandler>(GetInstance());
}

void TiTunesDatabase::DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                         const TDatabaseNodeData& iParentData) {
    const TRef<IDatabase> self(static_cast<IDatabase*>(this));
    const std::vector<std::string> data = SplitNodeFields(iParentData.Data);
    // A field the node does not carry reads as an empty string, so data that is too short leads to
    // an empty filter value and not to an access past the end.
    const auto field = [&](size_t iIndex) { return iIndex < data.size() ? data[iIndex] : std::string(); };
    const auto group = [&](TDatabaseTreeNodeType iType, const std::string& iCaption,
                           const std::vector<std::string>& iData) {
        iTree->AddNode(iParent, self, iType, iCaption, true, 0, JoinNodeFields(iData));
    };
    // The tracks that pass the filter, as item nodes in the order asked for.
    const auto tracks = [&](const std::function<bool(const TiTunesTrack&)>& iFilter, bool iByTrackNumber) {
        std::vector<std::pair<std::string, const TiTunesTrack*>> chosen;
        // The sort key is worked out once for each chosen track and kept beside it, instead of
        // being rebuilt in each comparison.
        for (const auto& track : fTracks)
            if (iFilter(*track)) chosen.emplace_back(iByTrackNumber ? TrackNumberKey(*track) : track->Name, track.get());
        // A stable sort keeps tracks with equal keys in the order of the library file.
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const auto& iA, const auto& iB) { return LessIgnoreCase(iA.first, iB.first); });
        for (const auto& [key, track] : chosen)
            iTree->AddNode(iParent, self, ntItem, track->Name, false, static_cast<double>(track->TotalTime) / 1000.0,
                           track->TrackID);
    };
    // Each non-empty value once (letter case ignored), sorted, as group nodes.
    const auto values = [&](const std::function<bool(const TiTunesTrack&)>& iFilter,
                            const std::function<const std::string&(const TiTunesTrack&)>& iValue,
                            TDatabaseTreeNodeType iType, const std::vector<std::string>& iPrefix) {
        std::vector<std::string> found;
        std::set<std::string, decltype(&LessIgnoreCase)> seen(&LessIgnoreCase);
        for (const auto& track : fTracks) {
            const std::string& value = iValue(*track);
            // The order of these tests matters: the value is marked as seen only after the filter
            // has passed. Marking it earlier would lose a value that first occurs in a track the
            // filter rejects.
            if (!value.empty() && iFilter(*track) && seen.insert(value).second) found.push_back(value);
        }
        std::stable_sort(found.begin(), found.end(), LessIgnoreCase);
        for (const std::string& value : found) {
            // The new node carries the values of its parent with its own added at the end. Below
            // genre Rock, artist A gets the data Rock,A, which its case below reads as field 0 and
            // field 1.
            std::vector<std::string> nodeData = iPrefix;
            nodeData.push_back(value);
            group(iType, value, nodeData);
        }
    };
    // The return type is written out because a lambda would otherwise return a copy, and the
    // reference that iValue hands on would then refer to a string that is already gone.
    const auto artistOf = [](const TiTunesTrack& iTrack) -> const std::string& { return iTrack.Artist; };
    const auto albumOf = [](const TiTunesTrack& iTrack) -> const std::string& { return iTrack.Album; };
    const auto genreOf = [](const TiTunesTrack& iTrack) -> const std::string& { return iTrack.Genre; };
    const auto any = [](const TiTunesTrack&) { return true; };
    const std::string all = _(kAllCaption);

    switch (iParentData.NodeType) {
    case ntRoot:
        group(ntPlaylistRoot, _("Playlists"), {});
        group(ntiTunesArtists, _("Artists"), {});
        group(ntiTunesAlbums, _("Albums"), {});
        group(ntiTunesSongs, _("Songs"), {});
        group(ntiTunesGenres, _("Genres"), {});
        break;
    case ntPlaylistRoot:
        // The playlist's position is its node data, in the same form that DoGetPlaylistByID
        // accepts.
        for (size_t i = 0; i < fPlaylists.size(); ++i)
            iTree->AddNode(iParent, self, ntPlaylist, fPlaylists[i].Name, true, 0, std::to_string(i));
        break;
    case ntPlaylist: {
        int64_t position = -1;
        // A position out of range adds no nodes, while DoGetPlaylistByID throws for the same text.
        if (!TryStrToInt64(iParentData.Data, position) || position < 0 ||
            static_cast<uint64_t>(position) >= fPlaylists.size())
            break;
        // The tracks keep the order of the playlist, so they are added directly and not through
        // the sorting helper.
        for (const TiTunesTrack* track : fPlaylists[static_cast<size_t>(position)].Tracks)
            iTree->AddNode(iParent, self, ntItem, track->Name, false, static_cast<double>(track->TotalTime) / 1000.0,
                           track->TrackID);
        break;
    }
    case ntiTunesArtists:
        // The entry for all leads to the same node type as the Songs group at the root, so no case
        // of its own is needed for it.
        group(ntiTunesSongs, all, {});
        values(any, artistOf, ntiTunesArtist, {});
        break;
    case ntiTunesArtist: {
        const std::string artist = field(0);
        group(ntiTunesArtistSongs, all, {artist});
        // The artist goes into the prefix, so an album node below it holds both values and can
        // tell apart albums of the same name by different artists.
        values([&](const TiTunesTrack& t) { return t.Artist == artist; }, albumOf, ntiTunesArtistAlbum, {artist});
        break;
    }
    case ntiTunesAlbums:
        group(ntiTunesSongs, all, {});
        values(any, albumOf, ntiTunesAlbum, {});
        break;
    case ntiTunesAlbum: {
        const std::string album = field(0);
        // The album name alone decides here, so a compilation shows the tracks of all its artists,
        // ordered by track number.
        tracks([&](const TiTunesTrack& t) { return t.Album == album; }, true);
        break;
    }
    case ntiTunesSongs:
        tracks(any, false);
        break;
    case ntiTunesArtistSongs: {
        const std::string artist = field(0);
        tracks([&](const TiTunesTrack& t) { return t.Artist == artist; }, false);
        break;
    }
    case ntiTunesArtistAlbum: {
        const std::string artist = field(0), album = field(1);
        tracks([&](const TiTunesTrack& t) { return t.Artist == artist && t.Album == album; }, true);
        break;
    }
    case ntiTunesGenres:
        // Choosing all here drops the genre level and continues with the complete list of artists.
        group(ntiTunesArtists, all, {});
        values(any, genreOf, ntiTunesGenre, {});
        break;
    case ntiTunesGenre: {
        const std::string genre = field(0);
        group(ntiTunesGenreAll, all, {genre});
        values([&](const TiTunesTrack& t) { return t.Genre == genre; }, artistOf, ntiTunesGenreArtist, {genre});
        break;
    }
    case ntiTunesGenreAll: {
        const std::string genre = field(0);
        // Below a genre's entry for all, the artist level is skipped: the albums of the genre are
        // listed directly, with one more entry for all its songs.
        group(ntiTunesGenreSongs, all, {genre});
        values([&](const TiTunesTrack& t) { return t.Genre == genre; }, albumOf, ntiTunesGenreAlbum, {genre});
        break;
    }
    case ntiTunesGenreArtist: {
        const std::string genre = field(0), artist = field(1);
        // Genre and artist are both passed on, in the order in which the cases for the songs and
        // the albums read them back.
        group(ntiTunesGenreArtistSongs, all, {genre, artist});
        values([&](const TiTunesTrack& t) { return t.Genre == genre && t.Artist == artist; }, albumOf,
               ntiTunesGenreArtistAlbum, {genre, artist});
        break;
    }
    case ntiTunesGenreArtistAlbum: {
        // The fields stand in the order in which the levels were opened: genre, artist, album.
        // Changing the order in one case means changing it in the case that wrote the data as
        // well.
        const std::string genre = field(0), artist = field(1), album = field(2);
        tracks([&](const TiTunesTrack& t) { return t.Genre == genre && t.Artist == artist && t.Album == album; },
               true);
        break;
    }
    case ntiTunesGenreArtistSongs: {
        const std::string genre = field(0), artist = field(1);
        tracks([&](const TiTunesTrack& t) { return t.Genre == genre && t.Artist == artist; }, false);
        break;
    }
    case ntiTunesGenreSongs: {
        const std::string genre = field(0);
        // Lists that span several albums are sorted by name, as here; those limited to one album
        // name pass true and follow the track numbers.
        tracks([&](const TiTunesTrack& t) { return t.Genre == genre; }, false);
        break;
    }
    case ntiTunesGenreAlbum: {
        const std::string genre = field(0), album = field(1);
        tracks([&](const TiTunesTrack& t) { return t.Genre == genre && t.Album == album; }, true);
        break;
    }
    default:
        break;
    }
}

} // namespace korvandi
