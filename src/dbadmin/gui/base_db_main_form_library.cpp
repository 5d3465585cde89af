// The library tab's commands of the database program's main window: the
// toolbar over the browser and the item list, the item editors, deleting
// items and their files, the storage synchronisation windows, the library
// export and import through the exchange filters and the import of files
// into a storage.

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/object/factory.h"
#include "database/exchange/db_exchange.h"
#include "dbadmin/db_library_commands.h"
#include "dbadmin/gui/base_db_main_form.h"
#include "dbadmin/gui/db_item_tree_view.h"
#include "dbadmin/gui/db_library_browser.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/guarded_call.h"
#include "dbadmin/gui/worker_progress.h"
#include "gui/gui_exceptions.h"
#include "gui/item_dialogs.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "playlist/item_helpers.h"

namespace korvandi {

namespace {

// Wires the library actions to the methods that carry them out; the toolbar, the Database menu and
// the item list share the same action objects. The methods read what to work on from the item
// list's selection and from fBrowserNode and fBrowserNodeID, the node the browser stands on.
// Deleting, exporting and importing go through RunCancellableWork, and the item list is brought up
// to date after it returns. Editors, synchronisation and import windows stay open beside the main
// window and are tracked by QPointer, so a freed window reads as null. Their destroyed handlers
// tidy the lists, and CloseLibraryWindows empties those lists before it deletes the windows.
constexpr const char* kExportDatabaseSection = "ExportDatabase";
// The two sections keep the last chosen file filter of export and import apart, both under
// kPreferencesCategory with the key kFilterIndexKey.
constexpr const char* kImportDatabaseSection = "ImportDatabase";

// Brings a window the user already has open to the front.
void BringToFront(QWidget& iWindow) {
    // show() alone leaves a minimized window minimized, so it is restored first. raise() then puts
    // it on top and activateWindow() asks for the keyboard focus.
    if (iWindow.isMinimized()) iWindow.showNormal();
    iWindow.show();
    iWindow.raise();
    iWindow.activateWindow();
}

// A drop-down toolbar button whose click opens its menu.
void OpenMenuOnClick(QToolBar& iToolbar, QAction& iAction) {
    // widgetForAction finds a button only once the action is in this toolbar, so call this after
    // addAction. Without a button nothing changes.
    if (auto* button = qobject_cast<QToolButton*>(iToolbar.widgetForAction(&iAction)))
        button->setPopupMode(QToolButton::InstantPopup);
}

} // namespace

// Needs the item list, the library tab with its vertical layout, the Database menu and its
// "actExit" entry to exist already. The actions are created first, then placed in the menus, and
// connected last.
void TBaseDBMainForm::BuildLibraryCommands() {
    fLibraryToolbar = new QToolBar;
    fLibraryToolbar->setObjectName("tbLibrary");
    fLibraryToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fNewFolder = fLibraryToolbar->addAction(Translated("New Folder"));
    fNewFolder->setObjectName("actNewFolder");
    fDeleteFolder = fLibraryToolbar->addAction(Translated("Delete Folder"));
    fDeleteFolder->setObjectName("actDeleteFolder");
    fLibraryToolbar->addSeparator();

    fNewItemMenu = new QMenu(this);
    fNewItemMenu->setObjectName("mnuNewItem");
    fNewItem = fLibraryToolbar->addAction(Translated("New Item"));
    fNewItem->setObjectName("actNewItem");
    fNewItem->setMenu(fNewItemMenu);
    OpenMenuOnClick(*fLibraryToolbar, *fNewItem);
    FillNewItemMenu();

    fDeleteItem = fLibraryToolbar->addAction(Translated("Delete Item"));
    fDeleteItem->setObjectName("actDeleteItem");
    // Del works while the item list has the focus.
    fDeleteItem->setShortcut(QKeySequence::Delete);
    // With this context the shortcut fires only for a focused widget that owns the action, which
    // is why the action is also added to the item list below. The default window-wide context
    // would let Del delete items while the user is in another part of the window, such as the
    // search box.
    fDeleteItem->setShortcutContext(Qt::WidgetShortcut);
    fItemList->addAction(fDeleteItem);
    fLibraryToolbar->addSeparator();

    // Synchronize: the click starts the only storage or opens the menu,
    // which is read anew each time it opens.
    fSyncMenu = new QMenu(this);
    fSyncMenu->setObjectName("mnuSynchronize");
    fSynchronize = fLibraryToolbar->addAction(Translated("Synchronize"));
    fSynchronize->setObjectName("actSynchronize");
    fSynchronize->setMenu(fSyncMenu);
    if (auto* button = qobject_cast<QToolButton*>(fLibraryToolbar->widgetForAction(fSynchronize)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    // Both ways of opening the menu, the button's arrow and the popup in Synchronize, emit
    // aboutToShow, so neither has to fill the menu itself.
    connect(fSyncMenu, &QMenu::aboutToShow, this, GuardedCall([this] { FillSynchronizeMenu(); }));

    // Export: the same three entries as the Database menu's "Export".
    fLibraryExportMenu = new QMenu(this);
    fLibraryExportMenu->setObjectName("mnuLibraryExport");
    fExportAll = fLibraryExportMenu->addAction(Translated("Export Entire Library..."));
    fExportAll->setObjectName("actExportLibrary");
    fExportView = fLibraryExportMenu->addAction(Translated("Export Current View..."));
    fExportView->setObjectName("actExportView");
    fExportSelection = fLibraryExportMenu->addAction(Translated("Export Selection..."));
    fExportSelection->setObjectName("actExportSelection");
    fExport = fLibraryToolbar->addAction(Translated("Export"));
    fExport->setObjectName("actExport");
    fExport->setMenu(fLibraryExportMenu);
    OpenMenuOnClick(*fLibraryToolbar, *fExport);

    // Position 0 puts the toolbar above what the tab already holds. The cast is unchecked, so the
    // tab's layout must be a QVBoxLayout.
    static_cast<QVBoxLayout*>(fLibraryTab->layout())->insertWidget(0, fLibraryToolbar);

    // The Database menu: "Export" and "Import..." above "Exit".
    QAction* exit = FindCommand("actExit");
    // A second menu around the same three actions: their text, enabled state and connection are
    // shared with the toolbar's export menu, so a change to an action shows in both.
    fDatabaseExportMenu = new QMenu(Translated("Export"), this);
    fDatabaseExportMenu->setObjectName("mnuDatabaseExport");
    fDatabaseExportMenu->addAction(fExportAll);
    fDatabaseExportMenu->addAction(fExportView);
    fDatabaseExportMenu->addAction(fExportSelection);
    // Each insertion lands directly before "Exit", so the order of the calls is the order on
    // screen: Export, Import..., separator, Exit.
    fDatabaseMenu->insertMenu(exit, fDatabaseExportMenu);
    fImportLibrary = new QAction(Translated("Import..."), this);
    fImportLibrary->setObjectName("actImportLibrary");
    fDatabaseMenu->insertAction(exit, fImportLibrary);
    fDatabaseMenu->insertSeparator(exit);

    // NewItem, ExportLibrary and ImportLibrary report some failures by throwing EMessage, which
    // leaves the method and arrives in the GuardedCall wrapper around the slot.
    connect(fNewFolder, &QAction::triggered, this, GuardedCall([this] { NewFolder(); }));
    connect(fDeleteFolder, &QAction::triggered, this, GuardedCall([this] { DeleteFolder(); }));
    connect(fDeleteItem, &QAction::triggered, this, GuardedCall([this] { DeleteSelectedItems(); }));
    connect(fSynchronize, &QAction::triggered, this, GuardedCall([this] { Synchronize(); }));
    connect(fExportAll, &QAction::triggered, this, GuardedCall([this] { ExportLibrary(leAll); }));
    connect(fExportView, &QAction::triggered, this, GuardedCall([this] { ExportLibrary(leView); }));
    connect(fExportSelection, &QAction::triggered, this, GuardedCall([this] { ExportLibrary(leSelection); }));
    connect(fImportLibrary, &QAction::triggered, this, GuardedCall([this] { ImportLibrary(); }));

    // The menus show the rights of the moment they open; the selection
    // decides the item commands.
    for (QMenu* menu : {fDatabaseMenu, fLibraryExportMenu, fNewItemMenu})
        connect(menu, &QMenu::aboutToShow, this, GuardedCall([this] { UpdateCommands(); }));
    fItemList->SetOnSelectionChange([this] {
        UpdateStatusText();
        UpdateCommands();
    });

    // The item list opens its items here and takes files dropped from outside.
    fItemList->SetOnProperties([this] { OpenItemEditor(); });
    // Asked once, while the commands are built: without file import the list gets no drop handler
    // at all.
    if (OffersFileImport())
        fItemList->SetOnDroppedFiles([this](const std::vector<std::string>& iFiles) { ImportDroppedFiles(iFiles); });
}

// Decides both ways of bringing in files, the "Import Files..." entry and dropping files on the
// item list, so the two stay in step.
bool TBaseDBMainForm::OffersFileImport() const {
    return IsServerConnection(*fDB);
}

// Lists one entry for each class the factory offers under IDBAddablePlaylistItem, so a newly
// registered item class appears without a change here. clear() also deletes the entries the menu
// owns, along with their connections, which makes a repeated call harmless.
void TBaseDBMainForm::FillNewItemMenu() {
    fNewItemMenu->clear();
    if (OffersFileImport()) {
        QAction* importFiles = fNewItemMenu->addAction(Translated("Import Files..."));
        importFiles->setObjectName("actImportFiles");
        connect(importFiles, &QAction::triggered, this, GuardedCall([this] { ImportFiles(); }));
        fNewItemMenu->addSeparator();
    }
    for (const TRef<IFactoryClass>& itemClass : fInstance->GetFactory()->GetClasses(IDBAddablePlaylistItem::IID)) {
        QAction* entry = fNewItemMenu->addAction(Text(itemClass->GetClassDescription()));
        // The class reference is captured by value: the loop variable is gone by the time the user
        // picks the entry.
        connect(entry, &QAction::triggered, this, GuardedCall([this, itemClass] { NewItem(itemClass); }));
    }
}

// Only carries over a decision already made in iEnabled. As the export actions sit in two menus,
// switching the action once covers the toolbar's menu and the Database menu.
void TBaseDBMainForm::ApplyLibraryCommandState(const TDBMainCommands& iEnabled) {
    fNewFolder->setEnabled(iEnabled.Contains(mcNewFolder));
    fDeleteFolder->setEnabled(iEnabled.Contains(mcDeleteFolder));
    fNewItem->setEnabled(iEnabled.Contains(mcNewItem));
    fDeleteItem->setEnabled(iEnabled.Contains(mcDeleteItem));
    fSynchronize->setEnabled(iEnabled.Contains(mcSynchronize));
    fExport->setEnabled(iEnabled.Contains(mcExport));
    fExportView->setEnabled(iEnabled.Contains(mcExportView));
    fExportSelection->setEnabled(iEnabled.Contains(mcExportSelection));
}

// Deletes the editors, synchronisation and import windows at once. With the lists emptied
// beforehand, the destroyed handlers find no entry, so the one for synchronisation windows returns
// before it would refresh the item list.
void TBaseDBMainForm::CloseLibraryWindows() {
    // Taken out of the lists first: closing windows call back.
    std::vector<QPointer<QWidget>> windows;
    for (auto& [id, editor] : fItemEditors)
        windows.push_back(editor);
    for (auto& [storage, window] : fSyncWindows)
        windows.push_back(window);
    windows.insert(windows.end(), fImportWindows.begin(), fImportWindows.end());
    fItemEditors.clear();
    fSyncWindows.clear();
    fImportWindows.clear();
    // The copies are QPointers because deleting one window may free another; that one then reads
    // as null, and deleting null does nothing.
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
}

// --- item editors -----------------------------------------------------------------

QWidget* TBaseDBMainForm::FindItemEditor(const std::string& iDatabaseID) const {
    // The lookup covers three cases that count as not open: no entry, an entry whose widget is
    // already freed, and a closed dialog still waiting to be freed. In the last case
    // OpenItemEditor makes a new editor and overwrites the entry.
    const auto found = fItemEditors.find(iDatabaseID);
    // A dialog that was closed is hidden until it is freed.
    if (found == fItemEditors.end() || !found->second || found->second->isHidden()) return nullptr;
    return found->second.data();
}

// Opens one editor at most, for the first selected item, even when several rows are selected. The
// item is loaded before the search for an open editor because the key is the database ID the
// loaded item reports.
void TBaseDBMainForm::OpenItemEditor() {
    const std::vector<int> ids = fItemList->GetSelectedIDs();
    if (ids.empty()) return;
    TRef<IPlaylistItem> item;
    try {
        item = fDB->CreatePlaylistItem(std::to_string(ids.front()));
    } catch (const std::exception& e) {
        ShowErrorMessage(fmt::sprintf(_(kErrorLoadingItem), e.what()));
        return;
    }
    const std::string databaseID = item->GetDatabaseID();
    if (QWidget* open = FindItemEditor(databaseID)) {
        BringToFront(*open);
        return;
    }
    // Users below ulManager can still look at the item, but the editor is opened read-only.
    const bool readOnly = fDB->GetUserLevel() < ulManager;
    // The save callback belongs to the editor and might be called when the main window is gone, so
    // it holds a QPointer and checks it before touching any member.
    QPointer<TBaseDBMainForm> self(this);
    QWidget* editor = ShowItemEditor(this, fInstance, item, readOnly, [self, item]() -> bool {
        if (!self) return false;
        try {
            // An existing item is saved with no options and folder 0, unlike NewItem, which passes
            // soAddItem and a folder. Only EStorageNotFound is turned into a message and false
            // here; other exceptions go on to the editor that made the call.
            self->fDB->SavePlaylistItemEx(item, {}, 0);
        } catch (const EStorageNotFound& e) {
            ShowErrorMessage(fmt::sprintf(_(kStorageNotFoundSaving), e.Message()));
            return false;
        }
        // Runs only after a successful save, so the row never shows values the database refused.
        self->fItemList->UpdateItem(item);
        return true;
    });
    if (!editor) return;
    fItemEditors[databaseID] = editor;
    connect(editor, &QObject::destroyed, this, [this, databaseID, editor] {
        // The entry may belong to a newer editor by now. Say editor A is closed but not yet freed
        // and the item is opened again as B: the entry now points to B, and when A is destroyed
        // the comparison fails and B stays registered. An entry that reads null is removed as
        // well.
        const auto found = fItemEditors.find(databaseID);
        if (found != fItemEditors.end() && (!found->second || found->second.data() == editor))
            fItemEditors.erase(found);
    });
}

// The item exists only in memory until the properties dialog is accepted; cancelling leaves the
// database and the list untouched. A class whose instance is not an IPlaylistItem ends in
// EMessage.
void TBaseDBMainForm::NewItem(const TRef<IFactoryClass>& iClass) {
    const TRef<IPlaylistItem> item = Supports<IPlaylistItem>(iClass->CreateInstance(fInstance));
    if (!item) throw EMessage(_(kInvalidItem));
    if (!ExecuteItemProperties(this, fInstance, item)) return;
    // A folder's number puts the item into it; "Unsorted" (0) into none.
    const int folder = fBrowserNode == ntFolder ? fBrowserNodeID : 0;
    // With folder 12 open in the browser the item is stored into folder 12; from any other kind of
    // node the folder is 0. The row is added afterwards, so a failed save leaves no row behind.
    fDB->SavePlaylistItemEx(item, TDBSaveOptions{soAddItem}, folder);
    fItemList->AddItem(item);
}

// --- deleting -----------------------------------------------------------------------

void TBaseDBMainForm::DeleteSelectedItems() {
    const std::vector<int> ids = fItemList->GetSelectedIDs();
    if (ids.empty()) return;
    // Only in a folder is there a choice between deleting the items and merely taking them out of
    // that folder. Answer 0 is the first button, 1 the second; with any other answer nothing
    // happens.
    if (fBrowserNode == ntFolder) {
        const int answer = ModalPrompts().ShowMessage({_(kDeleteOrRemoveQuestion),
                                                       TPromptType::Confirmation,
                                                       _("Confirmation"),
                                                       2,
                                                       1,
                                                       {_("Delete from database"), _("Remove from folder"), _("Cancel")}});
        if (answer == 0) {
            DeleteItemsFromDatabase(ids);
        } else if (answer == 1) {
            RemoveItemsFromFolder(*fDB, fBrowserNodeID, ids);
            // The items still exist in the database here; only their rows leave the list, because
            // it shows this folder.
            fItemList->RemoveRowsOf(ids);
        }
        return;
    }
    if (ModalPrompts().ShowMessage({_(kDeleteItemsQuestion),
                                    TPromptType::Confirmation,
                                    _("Confirmation"),
                                    1,
                                    1,
                                    {_("Yes"), _("No")}}) == 0)
        DeleteItemsFromDatabase(ids);
}

// Deletes the database rows first and then offers the files that DeleteItemsByID reported in
// files. The work captures local variables by reference, and files is read right after it, so
// RunCancellableWork must not return before the work has ended.
void TBaseDBMainForm::DeleteItemsFromDatabase(const std::vector<int>& iIDs) {
    // The rows go on the worker; the questions about the files come after it.
    TRef<IStrings> files;
    const TRef<IKorvandiDB> db = fDB;
    RunCancellableWork(_(kDeletingItems), [&](IProgressIndicator& iProgress) {
        // The deletion is a single call, so the progress has one step, taken when that call is
        // through.
        iProgress.SetMax(1);
        db->DeleteItemsByID(iIDs, files);
        iProgress.StepIt();
    });
    fItemList->RemoveRowsOf(iIDs);
    // No list means there is no file to ask about.
    if (!files) return;
    enum { kYes, kYesToAll, kNo, kNoToAll };
    bool all = false;
    for (int i = 0; i < files->GetCount(); ++i) {
        const std::string file = files->GetItem(i);
        // Entries without a name and URLs are passed over without a question, as there is no local
        // file to remove.
        if (file.empty() || IsURLFileName(file)) continue;
        // Once "Yes to All" is given, the remaining files go without a question. With files a, b
        // and c, "Yes" to a and "Yes to All" to b, c is removed unasked. "No" skips one file, and
        // "No to All" ends the loop but keeps what was already removed removed.
        if (!all) {
            const int answer = ModalPrompts().ShowMessage({fmt::sprintf(_(kDeleteFileQuestion), file),
                                                           TPromptType::Confirmation,
                                                           _("Confirmation"),
                                                           kNoToAll,
                                                           kNo,
                                                           {_("Yes"), _("Yes to All"), _("No"), _("No to All")}});
            if (answer == kNoToAll) break;
            if (answer == kNo) continue;
            all = answer == kYesToAll;
        }
        std::error_code error;
        // remove() returns false without an error when the file does not exist. That case is given
        // an error code of its own so that the user hears of it too. A failure does not stop the
        // loop; the next file follows.
        if (!std::filesystem::remove(std::filesystem::path(file), error) && !error)
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        if (error) ShowErrorMessage(fmt::sprintf(_(kErrorDeletingFile), file, error.message()));
    }
}

// --- folders ------------------------------------------------------------------------

void TBaseDBMainForm::NewFolder() {
    fBrowser->NewFolder();
}

void TBaseDBMainForm::DeleteFolder() {
    // Answer 0 is "Yes"; anything else keeps the folder. Which folder goes is left to the browser.
    if (ModalPrompts().ShowMessage(
            {_(kDeleteFolderQuestion), TPromptType::Confirmation, _("Confirmation"), 1, 1, {_("Yes"), _("No")}}) != 0)
        return;
    fBrowser->DeleteFolder();
}

// --- storage synchronisation ---------------------------------------------------------

QWidget* TBaseDBMainForm::FindSyncWindow(int iStorage) const {
    const auto found = fSyncWindows.find(iStorage);
    return found == fSyncWindows.end() ? nullptr : found->second.data();
}

// With exactly one storage there is nothing to choose, so its synchronisation starts at once. With
// none or several the menu opens under the button, or at the mouse pointer if the toolbar has no
// button for the action.
void TBaseDBMainForm::Synchronize() {
    const TRef<IStrings> storages = fDB->GetStorages();
    if (storages->GetCount() == 1) {
        // The name part of an entry is the storage number and the value part its text: an entry
        // with name 3 and value Music is storage 3, shown as Music. A name that is not a number
        // gives 0.
        SynchronizeStorage(StrToIntSafe(storages->GetName(0), 0));
        return;
    }
    QWidget* button = fLibraryToolbar->widgetForAction(fSynchronize);
    fSyncMenu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

void TBaseDBMainForm::FillSynchronizeMenu() {
    fSyncMenu->clear();
    const TRef<IStrings> storages = fDB->GetStorages();
    if (storages->GetCount() == 0) {
        // A disabled entry tells the user why there is nothing to pick, where an empty menu would
        // say nothing.
        fSyncMenu->addAction(Translated(kNoStorages))->setEnabled(false);
        return;
    }
    for (int i = 0; i < storages->GetCount(); ++i) {
        const int storage = StrToIntSafe(storages->GetName(i), 0);
        QAction* entry = fSyncMenu->addAction(Text(storages->GetValueFromIndex(i)));
        entry->setData(storage);
        connect(entry, &QAction::triggered, this, GuardedCall([this, storage] { SynchronizeStorage(storage); }));
    }
}

// Keeps at most one window per storage: a second request brings the open one to the front. A
// storage whose location is a URL is refused before any window is made, since the synchronisation
// needs a directory.
void TBaseDBMainForm::SynchronizeStorage(int iStorage) {
    if (QWidget* open = FindSyncWindow(iStorage)) {
        BringToFront(*open);
        return;
    }
    const std::string location = fDB->GetStorageLocation(iStorage);
    if (IsURLFileName(location)) {
        ShowErrorMessage(fmt::sprintf(_(kStorageNotADirectory), location));
        return;
    }
    QWidget* window = CreateStorageSyncWindow(this, fDB, fInstance, iStorage);
    if (!window) return;
    fSyncWindows[iStorage] = window;
    connect(window, &QObject::destroyed, this, [this, iStorage, window] {
        const auto found = fSyncWindows.find(iStorage);
        // Goes on only if the entry still stands for this window, that is, if it reads null or
        // points to it. An entry already taken out by CloseLibraryWindows ends the handler here,
        // without a refresh.
        if (found == fSyncWindows.end() || (found->second && found->second.data() != window)) return;
        fSyncWindows.erase(found);
        // The synchronisation may have changed the stored items, so the list is read again, but
        // not while the main window is closing.
        if (!fClosing) GuardGuiCall([this] { fItemList->Refresh(); });
    });
    window->show();
}

// --- library export and import ----------------------------------------------------------

void TBaseDBMainForm::ExportLibrary(TLibraryExport iWhat) {
    std::vector<int> ids;
    if (iWhat == leView) {
        ids = fItemList->GetAllIDs();
        if (ids.empty()) {
            ModalPrompts().ShowMessage(
                {_(kNoItemsInView), TPromptType::Information, _("Information"), 0, 0, {_("OK")}});
            return;
        }
    } else if (iWhat == leSelection) {
        // The selected rows in the order the list shows them.
        const std::vector<int> selected = fItemList->GetSelectedIDs();
        // Walking the whole list and picking the chosen IDs gives the display order. If the list
        // shows 7, 3, 9 and the selection comes as 9, 7, the export gets 7, 9.
        const std::set<int> chosen(selected.begin(), selected.end());
        for (const int id : fItemList->GetAllIDs())
            if (chosen.count(id)) ids.push_back(id);
        if (ids.empty()) {
            ModalPrompts().ShowMessage(
                {_(kNoSelectedItemsInView), TPromptType::Information, _("Information"), 0, 0, {_("OK")}});
            return;
        }
    }
    const TDBFilterChoices filters = CollectDBFilters(*fInstance->GetFactory(), IDBExporter::IID);
    if (filters.Classes.empty()) throw EMessage(_(kNoExportFilters));

    IConfiguration& config = *fInstance->GetConfig();
    const int count = static_cast<int>(filters.Classes.size());
    TFileDialogRequest request;
    request.Title = iWhat == leAll ? _("Export Library") : iWhat == leView ? _("Export View") : _("Export Selection");
    request.Filter = filters.Filter;
    request.InitialFolder = ReadDefaultDirectory(config, ddExportDatabase, "");
    // Filter numbers start at 1. The remembered one may come from a time with more filters, so it
    // is held within 1 to count: a stored 5 with three filters becomes 3. count is at least 1 here
    // because an empty filter list has already thrown.
    request.FilterIndex =
        std::clamp(config.ReadInteger(kPreferencesCategory, kExportDatabaseSection, kFilterIndexKey, 1), 1, count);
    request.DefaultExtensions = filters.Extensions;
    request.Save = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    // The answer is clamped again because it picks the class: filter 1 is Classes[0], filter 3 is
    // Classes[2]. It is saved before the export runs, so the choice is remembered even if the
    // export fails.
    const int index = std::clamp(answer->FilterIndex, 1, count);
    config.WriteInteger(kPreferencesCategory, kExportDatabaseSection, kFilterIndexKey, index);
    const TRef<IDBExporter> exporter =
        Supports<IDBExporter>(filters.Classes[static_cast<size_t>(index - 1)]->CreateInstance(fInstance));
    if (!exporter) throw EMessage(_(kNoExportFilters));
    // The export runs on the worker behind the progress window.
    const TRef<IKorvandiDB> db = fDB;
    const std::string file = answer->Files.front();
    RunCancellableWork(request.Title, [&](IProgressIndicator& iProgress) {
        const TRef<IProgressIndicator> progress(&iProgress);
        if (iWhat == leAll)
            exporter->ExportAll(db, file, progress);
        else
            exporter->ExportIDs(db, ids, file, progress);
    });
}

// Follows the same path as ExportLibrary, from filters to dialog to worker, but with its own
// directory and filter memory. The list is read again whether the import succeeds or throws.
void TBaseDBMainForm::ImportLibrary() {
    const TDBFilterChoices filters = CollectDBFilters(*fInstance->GetFactory(), IDBImporter::IID);
    if (filters.Classes.empty()) throw EMessage(_(kNoImportFilters));
    IConfiguration& config = *fInstance->GetConfig();
    const int count = static_cast<int>(filters.Classes.size());
    TFileDialogRequest request;
    request.Title = _("Import Library");
    request.Filter = filters.Filter;
    request.InitialFolder = ReadDefaultDirectory(config, ddImportDatabase, "");
    request.FilterIndex =
        std::clamp(config.ReadInteger(kPreferencesCategory, kImportDatabaseSection, kFilterIndexKey, 1), 1, count);
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    const int index = std::clamp(answer->FilterIndex, 1, count);
    config.WriteInteger(kPreferencesCategory, kImportDatabaseSection, kFilterIndexKey, index);
    const TRef<IDBImporter> importer =
        Supports<IDBImporter>(filters.Classes[static_cast<size_t>(index - 1)]->CreateInstance(fInstance));
    if (!importer) throw EMessage(_(kNoImportFilters));
    // The import runs on the worker behind the progress window.
    const TRef<IKorvandiDB> db = fDB;
    const std::string file = answer->Files.front();
    try {
        RunCancellableWork(request.Title, [&](IProgressIndicator& iProgress) {
            importer->ImportFile(db, file, TRef<IProgressIndicator>(&iProgress));
        });
    } catch (...) {
        // Items stored before the failure stay stored: the list shows them.
        GuardGuiCall([this] { fItemList->Refresh(); });
        // Passes the original exception on after the refresh, so the caller still learns that the
        // import failed.
        throw;
    }
    fItemList->Refresh();
}

// --- importing files into a storage ------------------------------------------------------

void TBaseDBMainForm::ImportFiles() {
    TFileDialogRequest request;
    request.Title = _("Insert Files");
    request.Filter = GetAudioFileFilter(*fInstance);
    request.InitialFolder = ReadDefaultDirectory(*fInstance->GetConfig(), ddInsertFiles, "");
    request.MultiSelect = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    // A folder or the "Unsorted" node hands over its own number; from any other node -1 is passed,
    // which keeps it distinct from the 0 of "Unsorted".
    OpenImportFilesWindow(fBrowserNode == ntFolder || fBrowserNode == ntUnsorted ? fBrowserNodeID : -1,
                          answer->Files);
}

void TBaseDBMainForm::ImportDroppedFiles(const std::vector<std::string>& iFiles) {
    // A drop does not come through an action that the rights pass could disable, so the user level
    // is checked here. Below ulManager the drop is ignored without a message.
    if (iFiles.empty() || fDB->GetUserLevel() < ulManager) return;
    OpenImportFilesWindow(fBrowserNode == ntFolder || fBrowserNode == ntUnsorted ? fBrowserNodeID : -1, iFiles);
}

// Shared end of the file dialog and the drop. Unlike editors and synchronisation windows, import
// windows have no key, so several may be open at once.
void TBaseDBMainForm::OpenImportFilesWindow(int iFolder, const std::vector<std::string>& iFiles) {
    QPointer<TBaseDBMainForm> self(this);
    QWidget* window = CreateImportFilesWindow(this, fDB, fInstance, iFolder, iFiles, [self](bool iImported) {
        // The list is refreshed only when the window reports that something was imported, and not
        // while the main window is closing or gone.
        if (self && iImported && !self->fClosing) GuardGuiCall([&] { self->fItemList->Refresh(); });
    });
    if (!window) return;
    fImportWindows.emplace_back(window);
    connect(window, &QObject::destroyed, this, [this] {
        // Qt clears the QPointers to a widget before it emits destroyed, so the window just freed
        // already reads null and is found without comparing addresses.
        std::erase_if(fImportWindows, [](const QPointer<QWidget>& iWindow) { return iWindow.isNull(); });
    });
    window->show();
}

} // namespace korvandi
