/*
 * Compares the files in a storage's folder tree with the file names the database holds for that
 * storage, and applies the corrections chosen from the differences. ReadKnownFiles loads the rows
 * first; Scan then walks the tree, ticks off the rows it meets and leaves two lists, fNew for
 * files without a row and fMissing for rows without a file. The remaining methods act on a
 * position in those lists, on an item ID or on a file name. Names are relative to fRoot, and
 * folder names end in "/", with the root itself as the empty string.
 */
#include "dbadmin/storage_sync.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "database/sql_connection.h"
#include "database/update_transaction.h"

namespace korvandi {

namespace {

// The extension with its dot, as the supported extensions list it; empty
// without one.
std::string_view Extension(std::string_view iName) {
    // The result is a view into iName and is valid only as long as that text is.
    const size_t dot = iName.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : iName.substr(dot);
}

// Closes a directory stream when the scan of its folder ends.
struct TDirCloser {
    void operator()(DIR* iDir) const { closedir(iDir); }
};

} // namespace

bool IsURLLocation(const std::string& iLocation) {
    return iLocation.find("://") != std::string::npos;
}

TStorageSync::TStorageSync(IKorvandiDB& iDB, IInstanceData& iInstance, int iStorage)
    : fDB(iDB), fInstance(iInstance), fStorage(iStorage) {
    const std::string location = fDB.GetStorageLocation(iStorage);
    if (location.empty() || IsURLLocation(location))
        throw EMessage(fmt::sprintf(_(kStorageNotADirectory), StorageName()));
    // The trailing slash lets relative names be appended directly: "/srv/audio" and "jazz/a.mp3"
    // give "/srv/audio/jazz/a.mp3".
    fRoot = location.back() == '/' ? location : location + '/';
    TRef<IStrings> extensions = fInstance.GetSupportedFileExtensions();
    for (int i = 0; i < extensions->GetCount(); ++i)
        fExtensions.insert(extensions->GetItem(i));
}

std::string TStorageSync::StorageName() {
    TRef<IStrings> storages = fDB.GetStorages();
    // The list is searched by storage number. A number that is not in it serves as the name
    // itself, so an error message can still be formed.
    const int index = storages->IndexOfName(std::to_string(fStorage));
    return index < 0 ? std::to_string(fStorage) : storages->GetValueFromIndex(index);
}

// Made from both the database's ID and the storage number, because two databases may each have a
// storage 3.
std::string TStorageSync::PreferenceSection() {
    return fmt::sprintf(kStorageSyncSection, fDB.GetUniqueID(), fStorage);
}

// Has to run before Scan, which matches files against the rows loaded here. The callback is called
// while the read bracket is held.
void TStorageSync::ReadKnownFiles(const std::function<void(const std::string&)>& iOnRow) {
    fKnown.clear();
    fKnownIndex.clear();
    {
        TReadBracket bracket(fDB);
        TRef<ISQLPreparedStatement> query = fDB.GetConnection()->PrepareStatement(
            "SELECT item, filename FROM item_filenames WHERE storage=? ORDER BY filename");
        query->SetInt(1, fStorage);
        TRef<ISQLResultSet> rows = query->ExecuteQuery();
        while (rows->Next()) {
            fKnown.push_back({rows->GetString(2), rows->GetInt(1)});
            if (iOnRow) iOnRow(fKnown.back().Name);
        }
    }
    // One name may belong to several rows, so the index keeps a list of positions in fKnown for
    // each name.
    for (size_t i = 0; i < fKnown.size(); ++i)
        fKnownIndex[fKnown[i].Name].push_back(i);
    // One flag per row, at the same position as in fKnown.
    fFound.assign(fKnown.size(), false);
}

void TStorageSync::Scan(const std::atomic<bool>& iStop, const TOnFolder& iOnFolder) {
    fNew.clear();
    fMissing.clear();
    fUnreadable.clear();
    // Clearing the flags lets Scan run again on the same rows.
    std::fill(fFound.begin(), fFound.end(), false);

    // Folders by their device and inode: a link back up the tree is entered once.
    std::unordered_set<std::string> visited;
    std::vector<std::string> queue{std::string()};
    size_t head = 0;
    while (head < queue.size() && !iStop.load()) {
        // Moved out of the queue first: ScanFolder appends to the queue, and a reference into it
        // could be left dangling when the vector grows.
        const std::string folder = std::move(queue[head++]);
        if (iOnFolder) iOnFolder(folder, static_cast<int>(fNew.size()));
        ScanFolder(folder, iStop, queue, visited);
    }

    std::stable_sort(fNew.begin(), fNew.end(), [](const std::string& iA, const std::string& iB) {
        const int order = CompareTextIgnoreCase(iA, iB);
        return order != 0 ? order < 0 : iA < iB;
    });
    // Rows below a folder that could not be read are neither found nor missing.
    const auto unreadable = [this](const std::string& iName) {
        // The trailing slash keeps neighbours apart: "jazz/" covers "jazz/a.mp3" but not
        // "jazz2/a.mp3". If the root could not be read, its empty name covers every row, and
        // nothing is reported as missing.
        return std::any_of(fUnreadable.begin(), fUnreadable.end(), [&](const std::string& iFolder) {
            return iName.size() > iFolder.size() && StartsTextIgnoreCase(iName, iFolder);
        });
    };
    for (size_t i = 0; i < fKnown.size(); ++i)
        if (!fFound[i] && !unreadable(fKnown[i].Name)) fMissing.push_back(fKnown[i]);
}

void TStorageSync::ScanFolder(const std::string& iFolder, const std::atomic<bool>& iStop,
                              std::vector<std::string>& ioQueue, std::unordered_set<std::string>& ioVisited) {
    const std::string path = fRoot + iFolder;
    std::unique_ptr<DIR, TDirCloser> dir(opendir(path.c_str()));
    if (!dir) {
        // Gone since it was listed (then its files are missing), or not readable.
        if (errno != ENOENT) fUnreadable.push_back(iFolder);
        return;
    }
    // The descriptor belongs to the directory stream and is closed with it. The checks below use
    // it to look up names relative to the opened folder.
    const int fd = dirfd(dir.get());
    struct stat self {};
    if (fstat(fd, &self) == 0 && !ioVisited.insert(fmt::format("{}:{}", self.st_dev, self.st_ino)).second)
        return;

    const auto exists = [fd](const char* iName) { return faccessat(fd, iName, F_OK, 0) == 0; };
    // Leaves before any entry is read, so the subfolders are not queued either. Rows for files in
    // such a tree are not ticked off and count as missing.
    if (exists(kExcludeTreeMarker)) return;
    // Leaves out only this folder's own files; its subfolders are still queued.
    const bool skipFiles = exists(kExcludeFolderMarker);

    while (!iStop.load()) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = entry->d_type == DT_DIR;
        bool isFile = entry->d_type == DT_REG;
        // Some file systems do not report an entry's type, and a link has to be followed to learn
        // what it leads to. Both need the extra fstatat call, which the other entries are spared.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target {};
            // A link that leads nowhere, or an entry that vanished meanwhile, is passed over.
            if (fstatat(fd, entry->d_name, &target, 0) != 0) continue;
            isFolder = S_ISDIR(target.st_mode);
            isFile = S_ISREG(target.st_mode);
        }
        if (isFolder) {
            if (LowerCase(name) != kAppleDoubleFolder) ioQueue.push_back(iFolder + name + "/");
        } else if (isFile && !skipFiles && fExtensions.contains(Extension(name))) {
            FoundFile(iFolder + name);
        }
    }
}

// Each file ticks off one row at most. If items 5 and 9 both have the name "a.mp3" and there is
// one such file, the row that comes first is found and the other stays unticked. A file with no
// free row left is new.
void TStorageSync::FoundFile(const std::string& iName) {
    const auto known = fKnownIndex.find(iName);
    if (known != fKnownIndex.end()) {
        for (size_t position : known->second)
            if (!fFound[position]) {
                fFound[position] = true;
                return;
            }
    }
    fNew.push_back(iName);
}

void TStorageSync::FixRenamed(int iNew, int iMissing) {
    // at() throws for a position out of range before the database is touched.
    const std::string name = fNew.at(iNew);
    const TStorageFile missing = fMissing.at(iMissing);
    {
        // The update bracket and a committed transaction: a driver that keeps a
        // transaction open would otherwise leave the change uncommitted.
        InUpdateTransaction(fDB, [&](ISQLConnection& iConnection) {
            TRef<ISQLPreparedStatement> update =
                iConnection.PrepareStatement("UPDATE item_filenames SET filename=? WHERE item=?");
            update->SetString(1, name);
            update->SetInt(2, missing.Item);
            update->ExecuteUpdate();
        });
    }
    // Reached only when the transaction went through, so an exception leaves both lists as they
    // were. Later entries move down by one position. fKnown still has the old name, so
    // ReadKnownFiles has to come before another Scan.
    fNew.erase(fNew.begin() + iNew);
    fMissing.erase(fMissing.begin() + iMissing);
}

// Takes an item ID, not a position, and leaves fMissing alone; RemoveMissing takes the entry off
// the list.
void TStorageSync::DeleteItem(int iItem) {
    fDB.DeleteItemByID(iItem);
}

// Takes the entry off the list without touching disk or database. The position must be valid, as
// erase does not check it.
void TStorageSync::RemoveNew(int iNew) {
    fNew.erase(fNew.begin() + iNew);
}

void TStorageSync::RemoveMissing(int iMissing) {
    fMissing.erase(fMissing.begin() + iMissing);
}

void TStorageSync::ImportFile(const std::string& iName, TFileImportTasks iTasks,
                              std::optional<TPlaylistItemType> iType, int iFolder) {
    struct stat info {};
    // Checked again because the file may have gone since the scan.
    if (stat((fRoot + iName).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw EMessage(fmt::sprintf(_(kStorageFileGone), fRoot + iName));
    // The file already lies in the storage, so it is registered where it is, without a copy. Its
    // entry in fNew stays until RemoveNew is called.
    TRef<IFilePlaylistItem> item = fInstance.GetFactory()->CreateFilePlaylistItem(fRoot + iName, iTasks);
    if (!item) throw EMessage(fmt::sprintf(_(kInvalidFilename), fRoot + iName));
    item->SetDatabase("");
    item->SetDatabaseID("");
    if (iType) item->SetItemType(*iType);
    fDB.SavePlaylistItemEx(item, TDBSaveOptions{soAddItem}, iFolder);
}

} // namespace korvandi
