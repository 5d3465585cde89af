#pragma once

// The modal windows the database program's main window opens from its menus
// and tabs. Each is written beside its form; the main window reaches them only
// through these calls.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/interface.h"
#include "core/base/variant.h"

class QWidget;

namespace korvandi {

class IDBPlaylistImporter;
class IInstanceData;
class IKorvandiDB;
class IPlaylist;
class IStrings;

// "Administration" > "Manage Hour Templates..." (TDBAdminTemplatesForm).
void ExecuteHourTemplatesDialog(QWidget* owner, IKorvandiDB& db);

// "Administration" > "Template Hour Assignments..." (TDBAdminTemplateGridForm).
void ExecuteTemplateAssignmentDialog(QWidget* owner, IKorvandiDB& db);

// "Administration" > "Configuration...": the back end's administration dialog
// (TLiteDBAdminConfigForm or TProDBAdminConfigForm).
void ExecuteAdministrationDialog(QWidget* owner, IKorvandiDB& db);

// The slot and category the stored-playlists week grid was left with by OK.
struct TSelectedPlaylistSlot {
    TDateTime slot = 0; // the start of an hour
    int category = 0;   // index into the connection's playlist categories
};

// The playlist tab's "Go To..." (TDBSelectPlaylistForm), opened on the slot and
// category the tab shows; nothing after Cancel.
std::optional<TSelectedPlaylistSlot> ExecuteSelectPlaylistDialog(QWidget* owner, IKorvandiDB& db, TDateTime slot,
                                                                 int category);

// --- the library tab ---

// "Synchronize": the synchronisation window of one storage (TDBSyncForm), shown
// without blocking the main window. It frees itself when it closes; the main
// window keeps one per storage and watches its destroyed() signal.
QWidget* CreateStorageSyncWindow(QWidget* owner, const TRef<IKorvandiDB>& db, const TRef<IInstanceData>& instance,
                                 int storage);

// "Import Files..." and files dropped onto the item list (TDBImportFilesForm):
// copies the files into a storage's import folder and adds them as items, in
// the target folder (-1 for none). Shown without blocking; several may be
// open. onClosed(importedAnything) is called as it closes; it then frees itself.
QWidget* CreateImportFilesWindow(QWidget* owner, const TRef<IKorvandiDB>& db, const TRef<IInstanceData>& instance,
                                 int targetFolder, const std::vector<std::string>& paths,
                                 std::function<void(bool importedAnything)> onClosed);

// --- the playlist tab ---

// "Mini Scheduler" (TDBSchedulerForm), modal, on the category shown.
void ExecuteMiniScheduler(QWidget* owner, const TRef<IKorvandiDB>& db, const TRef<IInstanceData>& instance,
                          int category);

// "Import" > "Multiple Playlists..." (TDBBatchPlaylistImportForm), modal, with
// the loaded playlists, the category and slot shown. An empty list raises
// EMessage "No playlists." before anything is shown.
void ExecuteBatchPlaylistImport(QWidget* owner, const TRef<IKorvandiDB>& db, const TRef<IInstanceData>& instance,
                                int category, TDateTime slot, const std::vector<TRef<IPlaylist>>& playlists);

// "Export" > "Multiple Playlists..." (TDBBatchPlaylistExportForm), modal.
void ExecuteBatchPlaylistExport(QWidget* owner, const TRef<IKorvandiDB>& db, const TRef<IInstanceData>& instance,
                                int category, TDateTime slot);

// "Playlist Contents...": the files and the hour-playlist import filter chosen
// in TDBPlaylistImportSelectFilesForm; nothing after Cancel.
struct TPlaylistContentsFiles {
    TRef<IStrings> files;
    TRef<IDBPlaylistImporter> importer;
};
std::optional<TPlaylistContentsFiles> ExecutePlaylistImportSelectFiles(QWidget* owner,
                                                                       const TRef<IInstanceData>& instance);

// The preview of a contents import (TDBPlaylistImportPreviewForm), opened with
// the categories selected (category numbers); the selection after OK, in
// ascending order, nothing after Cancel.
std::optional<std::vector<int>> ExecutePlaylistImportPreview(QWidget* owner, const TRef<IKorvandiDB>& db,
                                                             const TRef<IInstanceData>& instance,
                                                             const std::vector<TRef<IPlaylist>>& playlists,
                                                             const std::vector<int>& selection);

} // namespace korvandi
