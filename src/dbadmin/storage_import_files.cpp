/*
 * Brings audio files into a storage by copying them below its import folder and saving the copies
 * as new database items. ImportSettings turns a row from ReadImportStorages into a destination
 * path, and CollectImportFiles turns dropped paths into file items. RunFileImport then passes
 * those items one at a time to ImportFileItem, inside a nested transaction per file and an outer
 * one per group. Disk and database have to agree: a group's copies are synced before its rows are
 * committed, and a rollback also deletes the copies and resets the items. The overload for a
 * preview playlist only adapts its items and callback to the other one.
 */
#include "dbadmin/storage_import_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/printf.h>
#include <unordered_set>

#include "core/base/errors.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/placeholders.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "database/korvandi_db.h"
#include "database/sql_connection.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace korvandi {

namespace fs = std::filesystem;

namespace {

// An empty path stays empty instead of becoming "/", so a missing storage location can still be
// recognised later by empty().
std::string WithSeparator(const std::string& iPath) {
    return iPath.empty() || iPath.back() == '/' ? iPath : iPath + '/';
}

// Whether iPath, with "." and ".." worked out, lies inside iFolder (or is it).
bool LiesInside(const std::string& iPath, const std::string& iFolder) {
    // The comparison works on the text alone, so it can run before the folders exist. With the
    // folder "/srv/audio/", the path "/srv/audio/../x/" becomes "/srv/x/", which is "../x/"
    // relative to the folder and is refused. An empty relative path means that the two cannot be
    // compared, for example one absolute and one not, and counts as outside.
    const fs::path path = fs::path(iPath).lexically_normal();
    const fs::path folder = fs::path(iFolder).lexically_normal();
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// The dot is kept and only the last one counts: "a.b.mp3" gives ".mp3". A name without a dot gives
// an empty string.
std::string ExtensionOf(const std::string& iName) {
    const size_t dot = iName.rfind('.');
    return dot == std::string::npos ? std::string() : iName.substr(dot);
}

} // namespace

std::vector<TImportStorage> ReadImportStorages(IKorvandiDB& iDB) {
    std::vector<TImportStorage> storages;
    // Declared before the result set, so it is destroyed after it and covers the whole reading.
    TReadBracket bracket(iDB);
    TRef<ISQLResultSet> rows = iDB.GetConnection()->CreateStatement()->ExecuteQuery(
        "SELECT idx, name, importfolder FROM storages WHERE importfolder IS NOT NULL ORDER BY name");
    while (rows->Next())
        storages.push_back({rows->GetInt(1), rows->GetString(2), rows->GetString(3)});
    return storages;
}

TStorageImportSettings ImportSettings(IKorvandiDB& iDB, const TImportStorage& iStorage,
                                      std::optional<TPlaylistItemType> iType, int iFolder) {
    std::string folder = iStorage.ImportFolder;
    // Folders may be stored with either separator, and without a leading one.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // For a folder of separators only, find_first_not_of gives npos and min limits the erase to
    // the whole string. "\music\new" has become "/music/new" by now and ends as "music/new", ready
    // to be appended to the location.
    folder.erase(0, std::min(folder.size(), folder.find_first_not_of('/')));
    TStorageImportSettings options;
    options.Location = WithSeparator(iDB.GetStorageLocation(iStorage.Number));
    // Without a location the destination stays empty too, rather than turning into a path relative
    // to the working directory. ImportFileItem refuses such settings.
    options.Destination = options.Location.empty() ? std::string() : WithSeparator(options.Location + folder);
    options.Type = iType;
    options.Folder = iFolder;
    return options;
}

void CollectImportFiles(IInstanceData& iInstance, std::deque<std::string>& ioQueue, TFileImportTasks iTasks,
                        const std::atomic<bool>& iStop,
                        const std::function<void(const TRef<IPlaylistItem>&)>& iOnItem) {
    // Compared without regard to case, so ".MP3" matches a supported ".mp3".
    std::unordered_set<std::string, TTextIgnoreCaseHash, TTextIgnoreCaseEqual> extensions;
    {
        TRef<IStrings> supported = iInstance.GetSupportedFileExtensions();
        for (int i = 0; i < supported->GetCount(); ++i)
            extensions.insert(supported->GetItem(i));
    }
    // Folders by device and inode, so that a link back up a dropped tree is walked once.
    std::unordered_set<std::string> visited;
    // The stop flag is looked at once per path. Paths not reached by then remain in ioQueue for
    // the caller.
    while (!ioQueue.empty() && !iStop.load()) {
        const std::string path = std::move(ioQueue.front());
        ioQueue.pop_front();
        struct stat info {};
        // stat follows links, so a link to a folder is walked like a folder. A path that cannot be
        // examined falls through to the item creation below, which decides about it.
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            if (!visited.insert(fmt::format("{}:{}", info.st_dev, info.st_ino)).second) continue;
            std::vector<std::string> entries;
            std::error_code error;
            for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
                std::error_code kind;
                // Subfolders are taken whatever their name; the extension test applies to other
                // entries. A file handed over directly does not pass through here, so its
                // extension is not tested.
                if (it->is_directory(kind) ||
                    extensions.contains(ExtensionOf(it->path().filename().string())))
                    entries.push_back(it->path().string());
            }
            // In name order, as a folder lists them; ahead of the paths that followed the folder.
            std::sort(entries.begin(), entries.end(), [](const std::string& iA, const std::string& iB) {
                const int order = CompareTextIgnoreCase(iA, iB);
                // Names that differ only in case compare as equal in the first step; the exact
                // comparison gives them a fixed order.
                return order != 0 ? order < 0 : iA < iB;
            });
            // Putting the entries in front makes the walk depth first. With the queue [A, B] and A
            // holding a1 and sub, it becomes [a1, sub, B], so sub is finished before B begins.
            ioQueue.insert(ioQueue.begin(), entries.begin(), entries.end());
            continue;
        }
        TRef<IPlaylistItem> item;
        try {
            item = iInstance.GetFactory()->CreateFilePlaylistItem(path, iTasks);
        } catch (const std::exception&) {
            // A file that cannot be made into an item is left out.
        }
        if (item) iOnItem(item);
    }
}

// All refusals come before the first change on disk: not a file, already in this database, name
// already known, destination outside the storage. Only then are the folders made, the file copied
// and the item changed to name its copy and saved.
std::string ImportFileItem(IKorvandiDB& iDB, IInstanceData& iInstance, const TRef<IPlaylistItem>& iItem,
                           const TStorageImportSettings& iOptions, TDateTime iNow, bool iSync) {
    TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(iItem);
    if (!file) throw EMessage(_(kItemNotAFile));
    if (file->GetDatabase() == iDB.GetUniqueID()) throw EMessage(_(kItemRegisteredHere));
    const std::string source = file->GetFilename();
    if (iDB.ReverseLookup(source)) throw EMessage(_(kItemFoundByName));

    // The trailing separator is needed because the file name is appended directly to this string
    // below.
    const std::string target =
        WithSeparator(ExpandVariables(iOptions.Destination, iInstance, iItem.Get(), iNow, 0, ""));
    // Placeholders filled from tags may carry "../" or separators: the target
    // must stay inside the storage whatever they hold.
    if (iOptions.Location.empty() || !LiesInside(target, iOptions.Location))
        throw EMessage(fmt::sprintf(_(kCannotCreateDestination), target));
    std::error_code error;
    fs::create_directories(target, error);
    if (error || !fs::is_directory(target)) throw EMessage(fmt::sprintf(_(kCannotCreateDestination), target));

    const std::string copy = target + fs::path(source).filename().string();
    // Kept apart from the registration below, whose handler deletes the copy. A copy that fails
    // because the name is taken must not lead to the existing file being deleted.
    try {
        CopyFileChecked(source, copy, false, iSync);
    } catch (const std::exception& e) {
        throw EMessage(fmt::sprintf(_(kCopyingFailed), copy, e.what()));
    }
    try {
        file->SetFilename(copy);
        file->SetDatabase("");
        file->SetDatabaseID("");
        if (iOptions.Type) file->SetItemType(*iOptions.Type);
        iDB.SavePlaylistItemEx(file, TDBSaveOptions{soAddItem}, iOptions.Folder);
    } catch (...) {
        // The error_code form of remove does not throw, so the exception that goes on to the
        // caller is the one from the registration.
        fs::remove(copy, error);
        file->SetFilename(source);
        throw;
    }
    return copy;
}

namespace {

// What an item was before its import changed it, to put it back when the
// group it was registered in is not stored after all.
struct TImported {
    TRef<IPlaylistItem> Item;
    std::string Source;
    // Empty until ImportFileItem has returned; entries join the group only after that, so each one
    // there names a real copy.
    std::string Copy;
    std::string Database;
    std::string DatabaseID;
    TPlaylistItemType Type;
};

} // namespace

// Works in groups, because a sync and a commit for every single file would be slow. An empty
// result means either that all items are imported or that iStop ended the run; the caller tells
// them apart by its own flag.
std::optional<TStorageImportFailure> RunFileImport(IKorvandiDB& iDB, IInstanceData& iInstance,
                                                   const std::vector<TRef<IPlaylistItem>>& iItems,
                                                   const TStorageImportSettings& iOptions,
                                                   const std::atomic<bool>& iStop,
                                                   const std::function<void(const TRef<IPlaylistItem>&)>& iOnImported,
                                                   const std::function<void(const TRef<IPlaylistItem>&)>& iOnStarting) {
    // Index of the first item not yet registered. It moves on only after the file's own
    // transaction level has been committed.
    size_t next = 0;
    while (next < iItems.size() && !iStop.load()) {
        std::vector<TImported> group;
        std::optional<TStorageImportFailure> failure;
        {
            // No other caller of the connection may come between the files
            // of a group: its statements would run inside this transaction.
            TUpdateBracket bracket(iDB);
            iDB.BeginTransaction();
            const uint64_t started = TickCount();
            try {
                // The outer loop has already checked that an item is left, so each group tries at
                // least one file, however long it takes.
                do {
                    const TRef<IPlaylistItem>& item = iItems[next];
                    // Called while the update bracket and the group's transaction are open, so the
                    // callback holds up both.
                    if (iOnStarting) iOnStarting(item);
                    // Null for an item that is no file. The entry then holds empty strings, and
                    // ImportFileItem raises the error that ends the run.
                    TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(item);
                    TImported entry{item,
                                    file ? file->GetFilename() : std::string(),
                                    {},
                                    file ? file->GetDatabase() : std::string(),
                                    file ? file->GetDatabaseID() : std::string(),
                                    item->GetItemType()};
                    // Each file is a level of its own: a failing one leaves
                    // nothing half written and the group's transaction usable.
                    iDB.BeginTransaction();
                    try {
                        // Not synced here, since SyncFiles handles the whole group below. The time
                        // is taken anew for each file, for the placeholders in its destination.
                        entry.Copy = ImportFileItem(iDB, iInstance, item, iOptions, Now(), false);
                    } catch (const std::exception& e) {
                        iDB.RollbackTransaction();
                        failure = TStorageImportFailure{item, e.what()};
                        // Leaves only the file loop, so the files before the failing one are still
                        // synced and committed. If the fourth item fails, the first three are
                        // stored and reported, and then the failure is returned.
                        break;
                    }
                    iDB.CommitTransaction();
                    group.push_back(std::move(entry));
                    // The limits are tested after each file. With files of 200 ms each, the third
                    // brings the group to 600 ms, past the 500 ms limit, and three files are
                    // committed together.
                    ++next;
                } while (next < iItems.size() && !iStop.load() && group.size() < kFilesPerCommit &&
                         TickCount() - started < kMillisecondsPerCommit);
                // The copies are on disk before the rows that name them are.
                std::vector<std::string> copies;
                for (const TImported& entry : group)
                    copies.push_back(entry.Copy);
                SyncFiles(copies);
                iDB.CommitTransaction();
            } catch (const std::exception& e) {
                // Nothing of the group is stored: its copies go and its items are as before.
                try {
                    // A failing rollback is ignored so that the copies are still removed and the
                    // caller gets the original error.
                    iDB.RollbackTransaction();
                } catch (const std::exception&) {
                }
                for (TImported& entry : group) {
                    std::error_code error;
                    fs::remove(entry.Copy, error);
                    if (TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(entry.Item)) {
                        file->SetFilename(entry.Source);
                        file->SetDatabase(entry.Database);
                        file->SetDatabaseID(entry.DatabaseID);
                    }
                    entry.Item->SetItemType(entry.Type);
                }
                // With no file in the group there is no item to blame, so the exception itself
                // goes to the caller.
                if (group.empty()) throw;
                // The whole group was undone, so its first item is the earliest one that is not
                // stored.
                return TStorageImportFailure{group.front().Item, e.what()};
            }
        }
        // Runs after the commit and outside the bracket, so the callback sees stored rows and does
        // not hold up the connection.
        if (iOnImported)
            for (const TImported& entry : group)
                iOnImported(entry.Item);
        if (failure) return failure;
    }
    return std::nullopt;
}

std::optional<TStorageImportFailure> RunFileImport(IKorvandiDB& iDB, IInstanceData& iInstance,
                                                   IPlaylist& ioPreview,
                                                   const TStorageImportSettings& iOptions,
                                                   const std::atomic<bool>& iStop,
                                                   const std::function<void()>& iOnImported,
                                                   const std::function<void(const TRef<IPlaylistItem>&)>& iOnStarting) {
    // A copy of the list, because the callback removes items from the preview while the run is
    // still going through them.
    std::vector<TRef<IPlaylistItem>> items;
    for (int i = 0; i < ioPreview.GetCount(); ++i)
        items.push_back(ioPreview.GetItem(i));
    return RunFileImport(
        iDB, iInstance, items, iOptions, iStop,
        [&](const TRef<IPlaylistItem>& iItem) {
            ioPreview.Remove(iItem);
            if (iOnImported) iOnImported();
        },
        iOnStarting);
}

} // namespace korvandi
