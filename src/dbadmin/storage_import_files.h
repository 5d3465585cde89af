#pragma once

// Copying audio files into a storage's import folder and adding the copies
// as items: the storages that take imports, the walk over the files and
// folders handed over (depth first, folders' files in name order), and the
// run that copies and registers the items of a preview playlist from its
// front until it is empty, stopped or a file fails.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/enums_item.h"
#include "core/base/enums_system.h"
#include "core/base/interface.h"
#include "core/base/variant.h"

namespace korvandi {

class IInstanceData;
class IKorvandiDB;
class IPlaylist;
class IPlaylistItem;

inline constexpr const char* kImportFilesSection = "DBImportFiles %s";
inline constexpr const char* kNoImportStorages = "There aren't any storages available for import.";
inline constexpr const char* kItemNotAFile = "Item is not a file.";
inline constexpr const char* kItemRegisteredHere = "Item is already registered in this database.";
inline constexpr const char* kItemFoundByName = "Item is already registered in this database";
inline constexpr const char* kCannotCreateDestination = "Cannot create destination directory \"%s\"";
inline constexpr const char* kCopyingFailed = "Copying to \"%s\" failed (%s)";

// Every task of the file import: the database look-up included.
inline constexpr TFileImportTasks kAllImportTasks{fitKMD,   fitTags,    fitNativeTags,    fitDuration,
                                                  fitTilde, fitAutoCue, fitDatabaseLookup};

struct TImportStorage {
    int Number = 0;
    std::string Name;
    std::string ImportFolder; // relative to the storage's location
};

// The storages with an import folder, by name.
std::vector<TImportStorage> ReadImportStorages(IKorvandiDB& iDB);

// Takes paths off the front of ioQueue until it is empty or iStop is set. A
// file becomes a file item (made with iTasks) handed to iOnItem; one that
// cannot be made is left out. A folder's entries go in front of the rest of
// the queue: its subfolders, and its files with a supported extension.
void CollectImportFiles(IInstanceData& iInstance, std::deque<std::string>& ioQueue, TFileImportTasks iTasks,
                        const std::atomic<bool>& iStop,
                        const std::function<void(const TRef<IPlaylistItem>&)>& iOnItem);

struct TStorageImportSettings {
    std::string Location;    // the storage's location, with a trailing separator
    std::string Destination; // the location and the import folder (which may hold placeholders)
    std::optional<TPlaylistItemType> Type;
    int Folder = 0;
};

// The options of a run into the storage, with the item type and the folder chosen.
TStorageImportSettings ImportSettings(IKorvandiDB& iDB, const TImportStorage& iStorage,
                                      std::optional<TPlaylistItemType> iType, int iFolder);

// Copies the item's file into the expanded destination (never replacing a
// file) and adds the copy as an item; answers the copy's name. Raises
// EMessage with the reason; a copy whose registration failed is deleted
// again. A destination that leads out of the storage's location copies
// nothing. Without iSync the copy may still be in the system's cache: the
// caller syncs it (SyncFiles) before it commits the registration.
std::string ImportFileItem(IKorvandiDB& iDB, IInstanceData& iInstance, const TRef<IPlaylistItem>& iItem,
                           const TStorageImportSettings& iOptions, TDateTime iNow, bool iSync = true);

struct TStorageImportFailure {
    TRef<IPlaylistItem> Item;
    std::string Message;
};

// At most this many files, or the files of this long, are registered in one
// transaction; their copies are synced to disk together before it commits.
inline constexpr size_t kFilesPerCommit = 64;
inline constexpr uint64_t kMillisecondsPerCommit = 500;

// Imports the items in order until all are done, iStop is set or one fails.
// iOnImported gets each item once its copy is on disk and its row committed,
// so what it counts survives a crash; iOnStarting each item before its copy
// begins. The first failure ends the run and is returned (the items before
// it are imported); a stop ends it after the file under way.
std::optional<TStorageImportFailure> RunFileImport(
    IKorvandiDB& iDB, IInstanceData& iInstance, const std::vector<TRef<IPlaylistItem>>& iItems,
    const TStorageImportSettings& iOptions, const std::atomic<bool>& iStop,
    const std::function<void(const TRef<IPlaylistItem>&)>& iOnImported,
    const std::function<void(const TRef<IPlaylistItem>&)>& iOnStarting = {});

// The same for the items of a preview from its front: each imported item
// leaves the preview and iOnImported is called. The failed item stays first.
std::optional<TStorageImportFailure> RunFileImport(IKorvandiDB& iDB, IInstanceData& iInstance,
                                                   IPlaylist& ioPreview,
                                                   const TStorageImportSettings& iOptions,
                                                   const std::atomic<bool>& iStop,
                                                   const std::function<void()>& iOnImported = {},
                                                   const std::function<void(const TRef<IPlaylistItem>&)>& iOnStarting = {});

} // namespace korvandi
