#pragma once

// TStorageSync: compares one storage's folder tree with its rows of
// item_filenames. The scan walks the tree breadth first and sorts what it
// finds into the files the database does not know (new) and the rows whose
// file was not found (missing). New files can then be added as items, the
// items of missing files deleted, and a moved or renamed file repaired by
// giving the missing item the new file's name.
//
// Reading the rows, importing, deleting and fixing run on the caller's
// thread; Scan may run on a worker of its own while nothing else touches the
// object, and reports each folder through its callback.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/enums_item.h"
#include "core/base/enums_system.h"
#include "core/base/text.h"
#include "database/korvandi_db.h"

namespace korvandi {

class IInstanceData;

// A folder holding this file is skipped with everything below it.
inline constexpr const char* kExcludeTreeMarker = "Korvandi-exclude.txt";
// A folder holding this file contributes no files of its own; its
// subfolders are scanned.
inline constexpr const char* kExcludeFolderMarker = "Korvandi-exclude-this.txt";
// Helper folders of another system's file sharing, never entered (any case).
inline constexpr const char* kAppleDoubleFolder = ".appledouble";
inline constexpr const char* kStorageSyncSection = "DBSync %s %d";
inline constexpr const char* kStorageFileGone = "The file %s no longer exists.";
inline constexpr const char* kStorageNotADirectory =
    "The storage %s is not a directory and cannot be synchronized.";

// Whether a storage location names a URL rather than a folder.
bool IsURLLocation(const std::string& iLocation);

struct TStorageFile {
    std::string Name; // relative to the storage's root, "/" between folders
    int Item = 0;
};

class TStorageSync {
public:
    // Raises EMessage kStorageNotADirectory for a storage whose location is a
    // URL or that has none.
    TStorageSync(IKorvandiDB& iDB, IInstanceData& iInstance, int iStorage);

    int Storage() const { return fStorage; }
    // The storage's location with a trailing separator.
    const std::string& Root() const { return fRoot; }
    // The storage's name as GetStorages lists it.
    std::string StorageName();
    // The preference section of this storage and connection.
    std::string PreferenceSection();

    // Reads the storage's rows into the known list, in name order. iOnRow
    // gets each row's file name.
    void ReadKnownFiles(const std::function<void(const std::string&)>& iOnRow = {});

    using TOnFolder = std::function<void(const std::string& iFolder, int iNewCount)>;
    // Walks the tree. iStop is asked between folders and entries; iOnFolder
    // is called as each folder is begun, on the scanning thread.
    void Scan(const std::atomic<bool>& iStop, const TOnFolder& iOnFolder);

    // After the scan: the new files sorted without regard to case, the
    // missing files in name order, and the folders that could not be read
    // (their rows are neither found nor reported missing).
    const std::vector<std::string>& NewFiles() const { return fNew; }
    const std::vector<TStorageFile>& MissingFiles() const { return fMissing; }
    const std::vector<std::string>& UnreadableFolders() const { return fUnreadable; }

    // Gives the item of missing entry iMissing the name of new file iNew and
    // takes both out of their lists.
    void FixRenamed(int iNew, int iMissing);
    // Deletes an item of a missing file; the list is left as it is (any thread).
    void DeleteItem(int iItem);
    // Adds the new file (a name of the list) as an item, of iType when given,
    // into iFolder (0 for none). Raises on failure, also for a file that is
    // gone since the scan; the list is left as it is (any thread).
    void ImportFile(const std::string& iName, TFileImportTasks iTasks, std::optional<TPlaylistItemType> iType,
                    int iFolder);
    // Take one entry out of its list.
    void RemoveNew(int iNew);
    void RemoveMissing(int iMissing);

private:
    void ScanFolder(const std::string& iFolder, const std::atomic<bool>& iStop,
                    std::vector<std::string>& ioQueue, std::unordered_set<std::string>& ioVisited);
    void FoundFile(const std::string& iName);

    IKorvandiDB& fDB;
    IInstanceData& fInstance;
    int fStorage;
    std::string fRoot;

    std::vector<TStorageFile> fKnown;
    // Positions in fKnown by name without regard to case, in list order; an
    // entry found on disk is dropped from the front of its positions.
    std::unordered_map<std::string, std::vector<size_t>, TTextIgnoreCaseHash, TTextIgnoreCaseEqual>
        fKnownIndex;
    std::vector<bool> fFound;
    std::vector<std::string> fNew;
    std::vector<TStorageFile> fMissing;
    std::vector<std::string> fUnreadable;
    std::unordered_set<std::string, TTextIgnoreCaseHash, TTextIgnoreCaseEqual> fExtensions;
};

} // namespace korvandi
