/*
 * Keeps a database's items as one in-memory playlist, fContent, and can fill that playlist from
 * the files below a folder. An entry's position in fContent, written as decimal text, serves as
 * its database ID, and callers receive clones stamped with that ID and the database's unique ID.
 * Connecting loads a cache file, walks the folder, or does both; search, the browse tree and item
 * creation then work on fContent alone. Saving runs the other way, from a handed-out item back
 * into its entry and, when caching is on, into the cache file. A rescan may shift positions, so
 * saving also checks the filename.
 */
#include "database/foreign/playlist_database.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"

namespace korvandi {

namespace fs = std::filesystem;

const TClassInfo TOnTheFlyDatabase::ClassInfo = TClassInfo::Of<TOnTheFlyDatabase>("TOnTheFlyDatabase")
                                                    .ClassID("OnTheFly")
                                                    .Description(kOnTheFlyDescription)
                                                    .TypeDescription(kDatabaseTypeDescription)
                                                    .Queue(TQueueKind::qkDefault);

namespace {

// An item that is not a file item gives an empty string, which the callers here take to mean that
// there is no filename to compare.
std::string FilenameOf(IPlaylistItem& iItem) {
    if (auto* file = dynamic_cast<IFilePlaylistItem*>(&iItem)) return file->GetFilename();
    return std::string();
}

// Only the text is lowered here; the needle must arrive in lower case already, or its capitals
// never match.
bool ContainsIgnoreCase(const std::string& iText, const std::string& iLowerNeedle) {
    return LowerCase(iText).find(iLowerNeedle) != std::string::npos;
}

// The needle is looked for as one piece, not word by word, in the title, the artists text and the
// attribute values. An empty needle matches every item, so an empty search returns the whole
// content.
bool Matches(IPlaylistItem& iItem, const std::string& iLowerNeedle) {
    if (iLowerNeedle.empty()) return true;
    if (ContainsIgnoreCase(iItem.GetTitle(), iLowerNeedle)) return true;
    if (ContainsIgnoreCase(iItem.GetArtists()->GetText(), iLowerNeedle)) return true;
    TRef<IStrings> attributes = iItem.GetAttributes();
    for (int i = 0; i < attributes->GetCount(); ++i)
        if (ContainsIgnoreCase(attributes->GetValueFromIndex(i), iLowerNeedle)) return true;
    return false;
}

// Captions that differ only in case count as equal, so the stable sorts below leave them in
// content order.
bool LessIgnoreCase(const std::string& iA, const std::string& iB) {
    return CompareTextIgnoreCase(iA, iB) < 0;
}

// A leaf of the browse tree before it is added. Position is the entry's index in fContent and
// becomes the node's ID.
struct TNode {
    std::string Caption;
    double Duration;
    int Position;
};

} // namespace

// --- TPlaylistDatabase -----------------------------------------------------------

TPlaylistDatabase::TPlaylistDatabase(const TCreateArgs& iArgs) : TBaseDatabase(iArgs) {
    fContent = GetInstance()->GetFactory()->CreateTemporaryPlaylist();
}

void TPlaylistDatabase::DoDisconnect() {
    fContent->Clear();
}

TRef<IPlaylistItem> TPlaylistDatabase::DoCreatePlaylistItem(const std::string& iID) {
    const int position = StrToInt(iID);
    // The caller gets a clone, so stamping it with database and ID leaves the entry in fContent
    // without them.
    TRef<IPlaylistItem> result = Supports<IPlaylistItem>(fContent->GetItem(position)->Clone());
    result->SetDatabase(GetUniqueID());
    result->SetDatabaseID(std::to_string(position));
    return result;
}

// The search has finished by the time the handler is returned. Hits are gathered in a temporary
// playlist first, so the result playlist receives them in a single Append after the read bracket
// on the content has closed. Without hits, or with a null result playlist, nothing is appended.
TRef<IDatabaseSearchHandler> TPlaylistDatabase::DoSearchItems(const std::string& iSearchString,
                                                              const TRef<IPlaylist>& iResultPlaylist) {
    const std::string needle = LowerCase(iSearchString);
    const std::string database = GetUniqueID();
    TRef<IPlaylist> found = GetInstance()->GetFactory()->CreateTemporaryPlaylist();
    {
        TReadBracket bracket(*fContent);
        for (int i = 0; i < fContent->GetCount(); ++i) {
            TRef<IPlaylistItem> item = fContent->GetItem(i);
            if (!Matches(*item, needle)) continue;
            TRef<IPlaylistItem> copy = Supports<IPlaylistItem>(item->Clone());
            copy->SetDatabase(database);
            // The ID is the index in fContent, not the rank among the hits: if only entries 2 and
            // 7 match, their copies carry "2" and "7".
            copy->SetDatabaseID(std::to_string(i));
            found->Add(copy);
        }
    }
    if (iResultPlaylist && found->GetCount() > 0) iResultPlaylist->Append(found, true);
    return CreateObject<TSyncDatabaseSearchHandler>(GetInstance());
}

// Trusts the position only if the entry there still has the item's filename, and otherwise looks
// for the first entry that has it. Say an item was handed out as "5" and a rescan then deleted an
// earlier entry: position 5 now shows another filename, and the search finds the item at 4. An
// item without a filename can be judged by its position alone. If neither way finds an entry, a
// list index error is raised.
int TPlaylistDatabase::FindEntryForSave(const std::string& iID, const std::string& iFilename) {
    const int position = StrToInt(iID);
    TReadBracket bracket(*fContent);
    const int count = fContent->GetCount();
    if (position >= 0 && position < count &&
        (iFilename.empty() || FilenameOf(*fContent->GetItem(position)) == iFilename))
        return position;
    // A rescan has moved the entries since the item was handed out.
    if (!iFilename.empty())
        for (int i = 0; i < count; ++i)
            if (FilenameOf(*fContent->GetItem(i)) == iFilename) return i;
    RaiseListIndexError(position);
}

void TPlaylistDatabase::DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) {
    const int position = FindEntryForSave(iItem->GetDatabaseID(), FilenameOf(*iItem));
    TRef<IPlaylistItem> entry = fContent->GetItem(position);
    // The entry is overwritten in place rather than replaced, so the positions of all other
    // entries stay as they were handed out.
    entry->Assign(iItem);
    // Which database and position an item was handed out with is the copy's
    // business; the entry keeps none, so the cache holds no stale position.
    entry->SetDatabase(std::string());
    entry->SetDatabaseID(std::string());
}

// Adds the children of one node, chosen by the parent's type. Group nodes carry an empty ID; an
// artist node is recognised later by its caption, while item nodes carry their position in
// fContent.
void TPlaylistDatabase::DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                           const TDatabaseNodeData& iParentData) {
    TRef<IDatabase> self(this);
    const std::string noArtist = _(kPlaylistDBNoArtist);
    // Used both to build the artist nodes and to match items against them, so items without an
    // artist are found again under the substitute caption.
    const auto artistText = [&](IPlaylistItem& iItem) {
        const std::string artists = iItem.GetArtistsString();
        return artists.empty() ? noArtist : artists;
    };
    // Sorting moves each position along with its caption. Entry 0 "b" and entry 1 "A" become the
    // nodes "A" with ID "1" and "b" with ID "0", so the IDs still point into fContent.
    const auto addItems = [&](std::vector<TNode>& ioNodes) {
        std::stable_sort(ioNodes.begin(), ioNodes.end(),
                         [](const TNode& a, const TNode& b) { return LessIgnoreCase(a.Caption, b.Caption); });
        for (const TNode& node : ioNodes)
            iTree->AddNode(iParent, self, ntItem, node.Caption, false, node.Duration,
                           std::to_string(node.Position));
    };
    TReadBracket bracket(*fContent);
    switch (iParentData.NodeType) {
    case ntRoot:
        iTree->AddNode(iParent, self, ntPlaylistDBArtists, _(kPlaylistDBArtistsNode), true, 0, "");
        iTree->AddNode(iParent, self, ntPlaylistDBAllFiles, _(kPlaylistDBAllFilesNode), true, 0, "");
        break;
    case ntPlaylistDBArtists: {
        std::vector<std::string> artists;
        std::unordered_set<std::string, TTextIgnoreCaseHash, TTextIgnoreCaseEqual> seen;
        for (int i = 0; i < fContent->GetCount(); ++i) {
            std::string artist = artistText(*fContent->GetItem(i));
            // The first spelling met names the node: "ABBA" followed by "Abba" gives one node
            // "ABBA". The artist branch compares without regard to case too, so both items appear
            // below it.
            if (seen.insert(artist).second) artists.push_back(std::move(artist));
        }
        std::stable_sort(artists.begin(), artists.end(), LessIgnoreCase);
        for (const std::string& artist : artists)
            iTree->AddNode(iParent, self, ntPlaylistDBArtist, artist, true, 0, "");
        break;
    }
    case ntPlaylistDBAllFiles: {
        std::vector<TNode> nodes;
        for (int i = 0; i < fContent->GetCount(); ++i) {
            TRef<IPlaylistItem> item = fContent->GetItem(i);
            const std::string artists = item->GetArtistsString();
            const std::string title = item->GetTitle();
            nodes.push_back({artists.empty() ? title : title + " - " + artists, item->GetDuration(), i});
        }
        addItems(nodes);
        break;
    }
    case ntPlaylistDBArtist: {
        std::vector<TNode> nodes;
        for (int i = 0; i < fContent->GetCount(); ++i) {
            TRef<IPlaylistItem> item = fContent->GetItem(i);
            if (SameText(artistText(*item), iParentData.Caption))
                nodes.push_back({item->GetTitle(), item->GetDuration(), i});
        }
        addItems(nodes);
        break;
    }
    default:
        break;
    }
}

// --- TOnTheFlyDatabase -----------------------------------------------------------

std::string TOnTheFlyDatabase::GetUniqueID() {
    return kOnTheFlyUniqueIDPrefix + GetDirectory();
}

// Updating items is offered only with a cache, since without one a saved change would live in
// fContent alone and be lost at the next connect.
TDatabaseCapabilities TOnTheFlyDatabase::GetCapabilities() {
    TDatabaseCapabilities result;
    if (GetCached()) result.Include(dcUpdateItem);
    return result;
}

std::string TOnTheFlyDatabase::DoGetCaption() {
    if (!GetCustomCaption().empty()) return GetCustomCaption();
    return fmt::sprintf(_(kOnTheFlyCaption), GetDirectory());
}

std::string TOnTheFlyDatabase::CacheFile() {
    return (fs::path(GetDirectory()) / kOnTheFlyCacheFileName).string();
}

// Starts from empty content, and raises an error if no directory is set. Without caching the
// folder is scanned at every connect and no file is written.
void TOnTheFlyDatabase::DoConnect() {
    fContent->Clear();
    if (GetDirectory().empty()) throw EMessage(_(kDirectoryNotSet));
    if (!GetCached()) {
        Rescan();
        return;
    }
    const std::string cache = CacheFile();
    std::error_code error;
    // With the error code overload, a failed check counts as a missing cache and leads to a scan
    // instead of an exception.
    if (fs::exists(cache, error)) {
        bool loaded = false;
        try {
            fContent->LoadFromFile(cache);
            loaded = true;
        } catch (const std::exception& e) {
            // A cache that does not read is rebuilt from the folder rather
            // than keeping the database from connecting for good.
            fContent->Clear();
            SystemLog(lcWarning, fmt::sprintf(_(kErrorReadingCacheFile), cache, e.what()));
        }
        // After a good load the rescan only applies the differences. With automatic rescan off,
        // the cache is taken as it is and changes in the folder go unnoticed.
        if (!loaded || GetAutoRescan()) Rescan();
    } else {
        Rescan();
    }
    fContent->SaveToFile(cache);
}

// Collects the files below a folder depth first, with files and subfolders handled together in
// name order. The visited list ends loops made by links, and a folder reachable by two paths is
// listed only under the path met first. A folder that cannot be examined adds nothing.
void TOnTheFlyDatabase::WalkFolder(const std::string& iFolder, std::vector<std::string>& ioVisited,
                                   std::vector<std::string>& oFiles) {
    // A folder is known by its device and inode, whatever link led to it.
    struct stat status {};
    if (stat(iFolder.c_str(), &status) != 0) return;
    const std::string identity = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    if (std::find(ioVisited.begin(), ioVisited.end(), identity) != ioVisited.end()) return;
    ioVisited.push_back(identity);

    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(iFolder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    // Names equal but for case are ordered by their bytes, "A.mp3" before "a.mp3", so the result
    // does not depend on the order in which the file system lists them.
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        const std::string nameA = a.path().filename().string(), nameB = b.path().filename().string();
        const int order = CompareTextIgnoreCase(nameA, nameB);
        return order != 0 ? order < 0 : nameA < nameB;
    });
    for (const fs::directory_entry& entry : entries) {
        std::error_code kind;
        // Both tests follow links, so linked folders are entered and linked files taken. Anything
        // else, including an entry whose type cannot be read, is passed over.
        if (entry.is_directory(kind))
            WalkFolder(entry.path().string(), ioVisited, oFiles);
        else if (entry.is_regular_file(kind))
            oFiles.push_back(entry.path().string());
    }
}

// Brings fContent in line with the folder while keeping the entries of files that are still there,
// along with the data saved in them. The map starts with the known filenames, each file found is
// struck off, and what remains is gone. With a and b in the content and b and c on disk, b is
// struck off, c is added and a is deleted. Entries without a filename never enter the map and so
// stay.
void TOnTheFlyDatabase::Rescan() {
    TUpdateBracket bracket(*this);
    IInstanceData& instance = *GetInstance();
    std::unordered_map<std::string, IPlaylistItem*> known;
    {
        TReadBracket read(*fContent);
        for (int i = 0; i < fContent->GetCount(); ++i) {
            TRef<IPlaylistItem> item = fContent->GetItem(i);
            const std::string filename = FilenameOf(*item);
            if (!filename.empty()) known.emplace(filename, item.Get());
        }
    }
    std::vector<std::string> files, visited;
    WalkFolder(GetDirectory(), visited, files);

    const TRef<IStrings> extensions = instance.GetSupportedFileExtensions();
    // path::extension() includes the dot, so the supported list must hold entries such as ".mp3".
    // Case does not matter, as both sides are lowered.
    std::unordered_set<std::string> supported;
    for (int i = 0; extensions && i < extensions->GetCount(); ++i)
        supported.insert(LowerCase(extensions->GetItem(i)));
    IFactory& factory = *instance.GetFactory();
    // New items are gathered apart, so creating them from their files happens before the update
    // bracket on fContent opens.
    TRef<IPlaylist> added = factory.CreateTemporaryPlaylist();
    for (const std::string& file : files) {
        const fs::path path(file);
        // This test must come before the erase: a known file whose extension is no longer
        // supported stays in the map and is deleted below.
        if (supported.count(LowerCase(path.extension().string())) == 0) continue;
        // The erase both asks whether the file is known and marks it as still present.
        if (known.erase(file) > 0) continue;
        SystemLog(lcStatus, fmt::sprintf(_(kAddingToDatabase), path.filename().string()));
        try {
            added->Add(factory.CreateFilePlaylistItem(file, TFileImportTasks::All()));
        } catch (const std::exception&) {
            // A file that makes no item is passed over.
        }
    }

    TUpdateBracket contentBracket(*fContent);
    if (!known.empty()) {
        std::unordered_set<IPlaylistItem*> gone;
        for (const auto& [name, item] : known)
            gone.insert(item);
        // Runs backwards because a delete moves later entries down by one; going forwards, the
        // entry after each deleted one would be skipped.
        for (int i = fContent->GetCount() - 1; i >= 0; --i)
            if (gone.count(fContent->GetItem(i).Get()) > 0) fContent->Delete(i);
    }
    if (added->GetCount() > 0) fContent->Append(added, true);
}

// The whole cache file is written again after each saved item, so the change survives a reconnect.
// Without caching it stays in memory.
void TOnTheFlyDatabase::DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) {
    TPlaylistDatabase::DoSavePlaylistItem(iItem);
    if (GetCached()) fContent->SaveToFile(CacheFile());
}

void TOnTheFlyDatabase::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TPlaylistDatabase::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    // A missing key leaves the directory empty, and DoConnect then refuses to connect until one is
    // set. The two switches default to on.
    SetDirectory(config.ReadString(iCategory, iSection, kOnTheFlyDirectoryKey, ""));
    SetCached(config.ReadOnOff(iCategory, iSection, kOnTheFlyCachedKey, true));
    SetAutoRescan(config.ReadOnOff(iCategory, iSection, kOnTheFlyAutoRescanKey, true));
}

void TOnTheFlyDatabase::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TPlaylistDatabase::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteString(iCategory, iSection, kOnTheFlyDirectoryKey, fDirectory);
    config.WriteOnOff(iCategory, iSection, kOnTheFlyCachedKey, fCached);
    config.WriteOnOff(iCategory, iSection, kOnTheFlyAutoRescanKey, fAutoRescan);
}

} // namespace korvandi
