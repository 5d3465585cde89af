#pragma once

// Databases without a database server whose whole content is one playlist in
// memory: TPlaylistDatabase gives out copies of that playlist's items (an
// item's id is its position, in decimal), searches their texts and offers a
// browse tree by artist and by file. TOnTheFlyDatabase ("OnTheFly") fills it
// from a folder tree of audio files and keeps it in the cache file
// "OnTheFlyCache.kvp" in that folder, where changes saved to its items go too.
//
// Positions move when a rescan adds or removes files. Saving an item
// therefore checks that the entry at its position still holds its file, and
// otherwise looks the file up; an item whose file is no longer in the list
// is refused with the list's index error.
//
// The folder scan takes every folder once, by its device and inode, so a
// symbolic link back up the tree is not followed round and round. File
// names are compared as the file system does: exactly.

#include <string>
#include <unordered_map>
#include <vector>

#include "core/contracts/playlist_contracts.h"
#include "database/base_database.h"

namespace korvandi {

inline constexpr const char* kOnTheFlyCacheFileName = "OnTheFlyCache.kvp";
inline constexpr const char* kOnTheFlyDirectoryKey = "Directory";
inline constexpr const char* kOnTheFlyCachedKey = "Cached";
inline constexpr const char* kOnTheFlyAutoRescanKey = "AutoRescan";
inline constexpr const char* kOnTheFlyUniqueIDPrefix = "OnTheFly: ";
// Shown translated.
inline constexpr const char* kOnTheFlyDescription = "On The Fly";
inline constexpr const char* kOnTheFlyCaption = "%s (on the fly)";
inline constexpr const char* kDirectoryNotSet = "Directory not set.";
inline constexpr const char* kAddingToDatabase = "Adding to database: %s";
inline constexpr const char* kErrorReadingCacheFile = "Error reading cache file %s, scanning the folder: %s";
inline constexpr const char* kPlaylistDBArtistsNode = "Artists";
inline constexpr const char* kPlaylistDBAllFilesNode = "All Files";
inline constexpr const char* kPlaylistDBNoArtist = "(no artist)";

// The browse tree's own node types.
inline constexpr TDatabaseTreeNodeType ntPlaylistDBArtists = ntCustom + 1;
inline constexpr TDatabaseTreeNodeType ntPlaylistDBAllFiles = ntCustom + 2;
inline constexpr TDatabaseTreeNodeType ntPlaylistDBArtist = ntCustom + 3;

// Not registered by itself: the base of databases that fill the playlist.
class TPlaylistDatabase : public TBaseDatabase {
public:
    // The playlist itself, not a copy (for the databases built on it and for tests).
    TRef<IPlaylist> GetContent() { return fContent; }

protected:
    explicit TPlaylistDatabase(const TCreateArgs& iArgs);

    void DoDisconnect() override;
    // A copy of the entry at the position, carrying this database and the position.
    TRef<IPlaylistItem> DoCreatePlaylistItem(const std::string& iID) override;
    // Finished at once: every matching entry's copy, in the list's order.
    TRef<IDatabaseSearchHandler> DoSearchItems(const std::string& iSearchString,
                                               const TRef<IPlaylist>& iResultPlaylist) override;
    // The entry that holds the item takes over all its properties.
    void DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) override;
    void DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                            const TDatabaseNodeData& iParentData) override;

    // The position of the entry that holds the item saved under iID: the
    // position itself when its entry holds the item's file (or the item has
    // no file), else the entry of that file. Raises the list's index error
    // when neither holds it.
    int FindEntryForSave(const std::string& iID, const std::string& iFilename);

    TRef<IPlaylist> fContent;
};

class IOnTheFlyDatabase : public virtual IDatabase {
public:
    static constexpr TGUID IID = GUID("{C02E8D34-4046-4B02-8DAD-7EF3C8DAFF5B}");
    virtual std::string GetDirectory() = 0;
    virtual void SetDirectory(const std::string& iValue) = 0;
    // Whether the content is kept in the cache file (and item changes can be saved).
    virtual bool GetCached() = 0;
    virtual void SetCached(bool iValue) = 0;
    // Whether connecting with a cache file scans the folder too.
    virtual bool GetAutoRescan() = 0;
    virtual void SetAutoRescan(bool iValue) = 0;
};

class TOnTheFlyDatabase final : public TPlaylistDatabase, public virtual IOnTheFlyDatabase {
public:
    static const TClassInfo ClassInfo;
    explicit TOnTheFlyDatabase(const TCreateArgs& iArgs) : TPlaylistDatabase(iArgs) {}

    std::string GetDirectory() override { return GetStringLocked(fDirectory); }
    void SetDirectory(const std::string& iValue) override {
        SetStringChanged(fDirectory, iValue, cdDBConnectionDetails);
    }
    bool GetCached() override { return GetBooleanLocked(fCached); }
    void SetCached(bool iValue) override { SetBooleanChanged(fCached, iValue, cdCOGeneral); }
    bool GetAutoRescan() override { return GetBooleanLocked(fAutoRescan); }
    void SetAutoRescan(bool iValue) override { SetBooleanChanged(fAutoRescan, iValue, cdCOGeneral); }
    std::string GetUniqueID() override;
    TDatabaseCapabilities GetCapabilities() override;

    // The cache file of the folder.
    std::string CacheFile();
    // Brings the content in step with the folder: entries of files still
    // there stay as they are, new files are appended, gone ones removed.
    void Rescan();

protected:
    void DoConnect() override;
    // With the cache on, the content is written to the cache file after the entry changed.
    void DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    std::string DoGetCaption() override;

private:
    // Appends new files of the folder to oFiles in walking order: the
    // entries of each folder sorted by name without regard to case, a
    // sub-folder walked at its place. Every folder is walked once.
    void WalkFolder(const std::string& iFolder, std::vector<std::string>& ioVisited,
                    std::vector<std::string>& oFiles);

    std::string fDirectory;
    bool fCached = true;
    bool fAutoRescan = true;
};

} // namespace korvandi
