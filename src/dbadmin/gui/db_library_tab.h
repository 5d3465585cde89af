#pragma once

// The library tab of the database program's main window: the library
// browser with the search box under it, the item list with the
// pre-listening bar under it (the library panel, which the playlist tab
// borrows while it is shown), and the tab's toolbar with its commands:
// folders, new and deleted items, the item editors, the storage
// synchronisation windows, the library export and import, and importing
// files into a storage.
//
// The library browser tree is set into BrowserPlace(); it tells the tab
// which node is current (SetBrowserNode) and which items it shows
// (ShowItemQuery).

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/object/factory_class.h"
#include "core/object/instance_data.h"
#include "database/korvandi_db.h"
#include "dbadmin/db_main_commands.h"
#include "dbadmin/gui/db_main_window_parts.h"

class QAction;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolBar;
class QVBoxLayout;

namespace korvandi {

class TDBItemTreeView;
class TDBLibraryBrowser;
class TDBPrelistenBar;

class TDBLibraryTab : public QObject {
    Q_OBJECT
public:
    // The prepared item query of a search (the window's back end decides
    // how the text matches).
    using TSearchItems = std::function<TRef<ISQLPreparedStatement>(const std::string&)>;

    // Builds the tab's page and the library panel with the bar under the
    // item list; the commands follow with BuildCommands.
    TDBLibraryTab(TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance, TDBMainWindowLinks iLinks,
                  TSearchItems iSearchItems, TDBPrelistenBar& iPrelisten);

    // The toolbar, the item list's commands and the entries of the
    // window's Database menu (DatabaseExportMenu, ImportLibraryAction).
    void BuildCommands();

    QWidget& Page() const { return *fPage; }
    // The browser and the item list with their search box and bar; the
    // playlist tab shows it under the hour while it is shown.
    QSplitter& Panel() const { return *fPanel; }
    // Puts the panel back onto the tab's page.
    void TakeBackPanel();

    // Runs a search as Enter in the search box does.
    void Search(const std::string& iText);

    // --- what the library browser tells the tab ---
    QWidget* BrowserPlace() const { return fBrowserPlace; }
    TDBLibraryBrowser* Browser() const { return fBrowser; }
    // The browser's current node: its kind, its id (a folder's number, 0 for
    // "Unsorted") and whether it has child nodes in the tree.
    void SetBrowserNode(TDatabaseTreeNodeType iKind, int iID, bool iHasChildren);
    TDatabaseTreeNodeType GetBrowserNodeKind() const { return fBrowserNode; }
    // Shows the items of the browser's node: its item query and the
    // statement that tells whether an item still belongs to the node.
    void ShowItemQuery(TRef<ISQLPreparedStatement> iQuery, TRef<ISQLPreparedStatement> iMembershipCheck);
    // Called when a search starts, so the browser drops its focused node.
    void SetOnSearchStarted(std::function<void()> iCallback) { fOnSearchStarted = std::move(iCallback); }

    TDBItemTreeView& ItemList() const { return *fItemList; }
    QLineEdit& SearchBox() const { return *fSearch; }

    // What "Export" exports.
    enum TLibraryExport { leAll, leView, leSelection };
    // The item editor of the first selected row, or the one already open for it.
    void OpenItemEditor();
    // "New Item": a new item of the class, edited and saved into the current folder.
    void NewItem(const TRef<IFactoryClass>& iClass);
    // "Delete Item": asks, then deletes the selected items or takes them out
    // of the current folder.
    void DeleteSelectedItems();
    void NewFolder();
    void DeleteFolder();
    // "Synchronize": at once with one storage, else its menu.
    void Synchronize();
    void SynchronizeStorage(int iStorage);
    void ExportLibrary(TLibraryExport iWhat);
    void ImportLibrary();
    // "Import Files..." and files dropped onto the item list (iFolder -1: none).
    void ImportFiles();
    void ImportDroppedFiles(const std::vector<std::string>& iFiles);
    // The open item editors by item database ID, and the open storage
    // synchronisation windows by storage number.
    QWidget* FindItemEditor(const std::string& iDatabaseID) const;
    QWidget* FindSyncWindow(int iStorage) const;
    // Closes the item editors, synchronisation and import windows.
    void CloseWindows();

    QToolBar* LibraryToolbar() const { return fToolbar; }
    QMenu* NewItemMenu() const { return fNewItemMenu; }
    QMenu* SynchronizeMenu() const { return fSyncMenu; }
    QMenu* DatabaseExportMenu() const { return fDatabaseExportMenu; }
    QAction* ImportLibraryAction() const { return fImportLibrary; }

    // The status bar's text while the library is shown or focused.
    std::string StatusText() const;
    // Whether the browser or the item list has the focus.
    bool HasFocus() const;
    void FillCommandState(TDBMainState& ioState) const;
    void ApplyCommandState(const TDBMainCommands& iEnabled);

private:
    void BuildPanel(TDBPrelistenBar& iPrelisten);
    void BuildBrowser();
    // The server back ends copy files into storages ("Import Files...").
    bool OffersFileImport() const;
    void FillNewItemMenu();
    void FillSynchronizeMenu();
    void DeleteItemsFromDatabase(const std::vector<int>& iIDs);
    void OpenImportFilesWindow(int iFolder, const std::vector<std::string>& iFiles);

    TRef<IKorvandiDB> fDB;
    TRef<IInstanceData> fInstance;
    TDBMainWindowLinks fLinks;
    TSearchItems fSearchItems;

    TDatabaseTreeNodeType fBrowserNode = ntRoot;
    int fBrowserNodeID = -1;
    bool fBrowserNodeHasChildren = false;
    std::function<void()> fOnSearchStarted;

    QWidget* fPage = nullptr;
    QSplitter* fPanel = nullptr;
    QWidget* fBrowserPlace = nullptr;
    TDBLibraryBrowser* fBrowser = nullptr;
    QLineEdit* fSearch = nullptr;
    TDBItemTreeView* fItemList = nullptr;

    QToolBar* fToolbar = nullptr;
    QAction* fNewFolder = nullptr;
    QAction* fDeleteFolder = nullptr;
    QAction* fNewItem = nullptr;
    QAction* fDeleteItem = nullptr;
    QAction* fSynchronize = nullptr;
    QAction* fExport = nullptr;
    QAction* fExportAll = nullptr;
    QAction* fExportView = nullptr;
    QAction* fExportSelection = nullptr;
    QAction* fImportLibrary = nullptr;
    QMenu* fNewItemMenu = nullptr;
    QMenu* fSyncMenu = nullptr;
    QMenu* fExportMenu = nullptr;
    QMenu* fDatabaseExportMenu = nullptr;
    std::map<std::string, QPointer<QWidget>> fItemEditors;
    std::map<int, QPointer<QWidget>> fSyncWindows;
    std::vector<QPointer<QWidget>> fImportWindows;
};

} // namespace korvandi
