#pragma once

// What the library tab of the database program's main window decides
// without a window: which files are local (deleted from disk after their
// items, storages that can be synchronised), taking items out of a folder,
// and the file types of the library exchange filters offered by the export
// and import dialogs.

#include <string>
#include <vector>

#include "core/base/guid.h"
#include "core/object/factory.h"
#include "database/korvandi_db.h"

namespace korvandi {

inline constexpr const char* kErrorLoadingItem = "Error loading item: %s";
inline constexpr const char* kStorageNotFoundSaving = "Cannot find this file in any Storage: %s";
inline constexpr const char* kDeleteOrRemoveQuestion =
    "Do you want to delete the selected items from the database or remove them from this folder only?";
inline constexpr const char* kDeletingItems = "Deleting...";
inline constexpr const char* kDeleteItemsQuestion = "Delete selected items from database? This cannot be undone.";
inline constexpr const char* kDeleteFileQuestion = "Delete file \"%s\" from disk?";
inline constexpr const char* kErrorDeletingFile = "Error deleting \"%s\": %s";
inline constexpr const char* kDeleteFolderQuestion = "Do you really want to delete this folder?";
inline constexpr const char* kNoStorages = "No storages";
inline constexpr const char* kStorageNotADirectory = "The storage %s is not a directory and cannot be synchronized.";
inline constexpr const char* kNoItemsInView = "There are no items in the current view.";
inline constexpr const char* kNoSelectedItemsInView = "There are no selected items in the current view.";
inline constexpr const char* kNoExportFilters = "There aren't any database export filters available.";
inline constexpr const char* kNoImportFilters = "There aren't any database import filters available.";
inline constexpr const char* kRemoveFromFolderSQL = "DELETE FROM item_folders WHERE item=? AND folder=?";

// Whether the file name or location is a URL of the schemes http, https, ftp
// or dbserver (letter case ignored): such files are never deleted from disk
// and such storages cannot be synchronised.
bool IsURLFileName(const std::string& iName);

// Takes the items out of the folder (their other folders stay), in the
// connection's update bracket and one transaction; a failure rolls back.
void RemoveItemsFromFolder(IKorvandiDB& iDB, int iFolder, const std::vector<int>& iIDs);

// The file types the filter classes registered under iIID offer, in class
// order: the file dialog's filter ("description|mask|..."), and per file type
// (the dialog's filter index - 1) its class and the default extension (the
// mask's extension without its dot).
struct TDBFilterChoices {
    std::string Filter;
    std::vector<TRef<IFactoryClass>> Classes;
    std::vector<std::string> Extensions;
};
TDBFilterChoices CollectDBFilters(IFactory& iFactory, const TGUID& iIID);

} // namespace korvandi
