// The library tab of the database program's main window: the browser, the
// search box and the item list, and the tab's commands: the toolbar over
// them, the item editors, deleting items and their files, the storage
// synchronisation windows, the library export and import through the
// exchange filters and the import of files into a storage.

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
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
#include "dbadmin/gui/db_item_tree_view.h"
#include "dbadmin/gui/db_library_browser.h"
#include "dbadmin/gui/db_library_tab.h"
#include "dbadmin/gui/db_prelisten_bar.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/guarded_call.h"
#include "dbadmin/gui/worker_progress.h"
#include "gui/gui_exceptions.h"
#include "gui/item_dialogs.h"
#include "gui/playlist_dialogs.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "playlist/item_helpers.h"

namespace korvandi {

namespace {

// Export and import each keep their last used filter under a section of their own, so choosing a
// filter in one dialog leaves the preselection of the other alone.
constexpr const char* kExportDatabaseSection = "ExportDatabase";
constexpr const char* kImportDatabaseSection = "ImportDatabase";

// Brings a window the user already has open to the front.
void BringToFront(QWidget& iWindow) {
    // A minimised window stays minimised through show(), so it is restored first; raise() then
    // puts it on top of the others and activateWindow() asks for the keyboard focus.
    if (iWindow.isMinimized()) iWindow.showNormal();
    iWindow.show();
    iWindow.raise();
    iWindow.activateWindow();
}

// A drop-down toolbar button whose click opens its menu.
void OpenMenuOnClick(QToolBar& iToolbar, QAction& iAction) {
    // The toolbar makes the button for a plain action itself, so it must already hold the action;
    // without a tool button for it nothing is changed.
    if (auto* button = qobject_cast<QToolButton*>(iToolbar.widgetForAction(&iAction)))
        button->setPopupMode(QToolButton::InstantPopup);
}

// The browser's node kinds as the command rights read them.
TDatabaseTreeNodeType RightsNodeKind(int iKind) {
    // The mapping is not one to one: "type not set" gets the rights of a type, and kinds without a
    // case become ntCustom. Only bnNone gives ntRoot, which FillCommandState relies on to tell
    // that no node has the focus.
    switch (iKind) {
    case bnNone: return ntRoot;
    case bnUnsorted: return ntUnsorted;
    case bnFolderRoot: return ntFolderRoot;
    case bnFolder: return ntFolder;
    case bnAttributeRoot: return ntAttributeRoot;
    case bnAttribute: return ntAttribute;
    case bnAttributeValue: return ntAttributeValue;
    case bnArtistRoot: return ntArtistRoot;
    case bnTypeRoot: return ntTypeRoot;
    case bnType:
    case bnTypeNotSet: return ntType;
    default: return ntCustom;
    }
}

} // namespace

// BuildPanel comes first because it makes fBrowserPlace and fItemList, which BuildBrowser connects
// with each other. The toolbar and its actions are not made here: until BuildCommands has run,
// ApplyCommandState has no actions to work on.
TDBLibraryTab::TDBLibraryTab(TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance, TDBMainWindowLinks iLinks,
                             TSearchItems iSearchItems, TDBPrelistenBar& iPrelisten)
    : fDB(std::move(iDB)), fInstance(std::move(iInstance)), fLinks(std::move(iLinks)),
      fSearchItems(std::move(iSearchItems)) {
    fPage = new QWidget;
    BuildPanel(iPrelisten);
    BuildBrowser();
}

// Builds the splitter with the browser's place and search box on the left and the item list on the
// right, then puts it into the page. The double-click handler keeps a reference to iPrelisten, so
// the bar has to live as long as the item list can call it.
void TDBLibraryTab::BuildPanel(TDBPrelistenBar& iPrelisten) {
    fPanel = new QSplitter(Qt::Horizontal);
    fPanel->setObjectName("pnlLibrary");
    fPanel->setChildrenCollapsible(false);

    // Left: the browser's place and the search box under it.
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    fBrowserPlace = new QWidget;
    fBrowserPlace->setObjectName("pnlBrowser");
    auto* browserLayout = new QVBoxLayout(fBrowserPlace);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(fBrowserPlace, 1);
    auto* searchRow = new QHBoxLayout;
    auto* searchLabel = new QLabel(Translated("Search:"));
    fSearch = new QLineEdit;
    fSearch->setObjectName("edSearch");
    searchLabel->setBuddy(fSearch);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(fSearch, 1);
    leftLayout->addLayout(searchRow);
    connect(fSearch, &QLineEdit::returnPressed, this,
            GuardedCall([this] { Search(fSearch->text().toStdString()); }));

    // Right: the item list and the pre-listening bar under it.
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    fItemList = new TDBItemTreeView(right, fDB, fInstance);
    fItemList->SetProgressIndicator(TRef<IProgressIndicator>(fLinks.Progress));
    fItemList->SetOnSelectionChange([this] { fLinks.UpdateStatusText(); });
    fItemList->SetOnChange([this] { fLinks.UpdateStatusText(); });
    // The pre-listening bar decides what a double click means at the moment it happens. Playing is
    // asked first and wins over editing; when both answers are false the double click does
    // nothing.
    fItemList->SetOnDoubleClick([this, &iPrelisten] {
        if (iPrelisten.DoubleClickPlays())
            iPrelisten.ListenToSelection();
        else if (iPrelisten.DoubleClickEdits())
            OpenItemEditor();
    });
    rightLayout->addWidget(fItemList, 1);
    rightLayout->addWidget(&iPrelisten.Widget());

    fPanel->addWidget(left);
    fPanel->addWidget(right);
    // The stretch factors share out later changes of width, while setSizes gives the starting
    // widths in the same proportion: of 1000 pixels the left side gets 250 and the list 750.
    fPanel->setStretchFactor(0, 1);
    fPanel->setStretchFactor(1, 3);
    fPanel->setSizes({250, 750});

    // This has to stay a QVBoxLayout: BuildCommands casts the page's layout to that type to insert
    // the toolbar above the panel.
    auto* layout = new QVBoxLayout(fPage);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(fPanel);
}

// The library browser in its place left of the item list: the node chosen
// there fills the item list, item rows dragged from the list drop on its
// folders, and a search drops its node.
void TDBLibraryTab::BuildBrowser() {
    fBrowser = new TDBLibraryBrowser(*fDB, fBrowserPlace);
    fBrowserPlace->layout()->addWidget(fBrowser);
    // A node that lists nothing arrives here with a null query and a null check, and both are
    // passed on so that the list is emptied instead of keeping the rows of the node before.
    fBrowser->SetOnItemQuery([this](const TDBNodeQuery& iQuery) { ShowItemQuery(iQuery.Query, iQuery.Check); });
    // The browser recognises a drag of item rows by its source object, so this must be the very
    // widget that starts those drags. The second function lets a drop take moved rows out of the
    // list.
    fBrowser->SetItemList(
        fItemList, [this] { return fItemList->GetSelectedIDs(); },
        [this](const std::vector<int>& iIDs) { fItemList->RemoveRowsOf(iIDs); });
    fBrowser->SetProgressIndicator(TRef<IProgressIndicator>(fLinks.Progress));
    // The children flag is passed on for folders only: a focused folder with sub-folders gives
    // true, while an artist or attribute root gives false however many children the tree shows
    // below it.
    connect(fBrowser, &TDBLibraryBrowser::CurrentNodeChanged, this, GuardedSlot([this] {
                const TDBBrowserNodeData& node = fBrowser->GetCurrentNode();
                SetBrowserNode(RightsNodeKind(fBrowser->GetCurrentKind()), fBrowser->GetCurrentID(),
                               node.Kind == bnFolder && fBrowser->FocusedFolderHasSubFolders());
            }));
    // Search calls this before it stores its own state, so whatever the browser reports while its
    // node is cleared is overwritten by the search and not the other way round.
    SetOnSearchStarted([this] { fBrowser->ClearCurrentNode(); });
}

// Adding the splitter to the layout also makes the page its parent again, wherever it was shown in
// between. It is appended at the end, so it lands below the toolbar, which sits at position 0.
void TDBLibraryTab::TakeBackPanel() {
    fPage->layout()->addWidget(fPanel);
}

// Empty text leaves the list and the chosen node as they are. Otherwise the browser gives up its
// node first, since that can call back into ShowItemQuery and SetBrowserNode; the search then sets
// its own node state and runs its query last, so its rows are the ones that remain.
void TDBLibraryTab::Search(const std::string& iText) {
    if (iText.empty()) return;
    if (fOnSearchStarted) fOnSearchStarted();
    // ntRoot with the id -1 stands for "no node". New items then go into no folder, and deleting
    // asks the plain question without the choice of removing from a folder.
    fBrowserNode = ntRoot;
    fBrowserNodeID = -1;
    fBrowserNodeHasChildren = false;
    // The check belonged to the node shown before and says nothing about search results, so it
    // goes before the new query fills the list.
    fItemList->SetMembershipCheck(nullptr);
    fItemList->SetQuery(fSearchItems(iText));
}

// The three fields are stored before UpdateCommands is called, so that a FillCommandState made
// from there sees the new node. NewItem, the deletion and the file import read the same fields
// later to find the current folder.
void TDBLibraryTab::SetBrowserNode(TDatabaseTreeNodeType iKind, int iID, bool iHasChildren) {
    fBrowserNode = iKind;
    fBrowserNodeID = iID;
    fBrowserNodeHasChildren = iHasChildren;
    fLinks.UpdateCommands();
}

void TDBLibraryTab::ShowItemQuery(TRef<ISQLPreparedStatement> iQuery,
                                  TRef<ISQLPreparedStatement> iMembershipCheck) {
    // The check is exchanged ahead of the query so that the new rows are never paired with the
    // check of the previous node.
    fItemList->SetMembershipCheck(std::move(iMembershipCheck));
    fItemList->SetQuery(std::move(iQuery));
}

// --- status and command rights ------------------------------------------------------

std::string TDBLibraryTab::StatusText() const {
    const int selected = static_cast<int>(fItemList->SelectedDisplayRows().size());
    return LibraryStatusText(fItemList->Model().rowCount(), selected, fItemList->GetSelectedDuration());
}

// The search box lies beside fBrowserPlace and not inside it, so typing a search text does not
// count as focus in the library's browser or list.
bool TDBLibraryTab::HasFocus() const {
    return HoldsFocus(fItemList) || HoldsFocus(fBrowserPlace);
}

// Only reads the current state and changes nothing. The node fields come from the last
// SetBrowserNode or Search, whereas focus and selection are asked from the widgets at the time of
// the call.
void TDBLibraryTab::FillCommandState(TDBMainState& ioState) const {
    ioState.CurrentNode = fBrowserNode;
    ioState.BrowserFocused = HoldsFocus(fBrowserPlace);
    // ntRoot is the value for "no node", both from RightsNodeKind and after a search; the database
    // node itself must therefore not be mapped to it.
    ioState.BrowserHasFocusedNode = fBrowserNode != ntRoot;
    ioState.FocusedNodeHasChildren = fBrowserNodeHasChildren;
    ioState.ItemListFocused = HoldsFocus(fItemList);
    // A negative display row means that no row has the focus; row 0 is the first row and counts.
    ioState.ItemListHasFocusedRow = fItemList->FocusedDisplayRow() >= 0;
    ioState.ItemListHasSelection = !fItemList->SelectedDisplayRows().empty();
}

// Makes the toolbar, the menus and their actions and connects them. It needs the item list and the
// page layout from the constructor, and has to run before the first ApplyCommandState.
void TDBLibraryTab::BuildCommands() {
    fToolbar = new QToolBar;
    fToolbar->setObjectName("tbLibrary");
    fToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fNewFolder = fToolbar->addAction(Translated("New Folder"));
    fNewFolder->setObjectName("actNewFolder");
    fDeleteFolder = fToolbar->addAction(Translated("Delete Folder"));
    fDeleteFolder->setObjectName("actDeleteFolder");
    fToolbar->addSeparator();

    fNewItemMenu = new QMenu(fLinks.Window);
    fNewItemMenu->setObjectName("mnuNewItem");
    fNewItem = fToolbar->addAction(Translated("New Item"));
    fNewItem->setObjectName("actNewItem");
    fNewItem->setMenu(fNewItemMenu);
    OpenMenuOnClick(*fToolbar, *fNewItem);
    FillNewItemMenu();

    fDeleteItem = fToolbar->addAction(Translated("Delete Item"));
    fDeleteItem->setObjectName("actDeleteItem");
    // Del works while the item list has the focus.
    fDeleteItem->setShortcut(QKeySequence::Delete);
    // With this context the key works only in widgets that own the action, hence the addAction on
    // the list below. The default, window-wide context would let Del in the browser tree delete
    // the selected items.
    fDeleteItem->setShortcutContext(Qt::WidgetShortcut);
    fItemList->addAction(fDeleteItem);
    fToolbar->addSeparator();

    // Synchronize: the click starts the only storage or opens the menu,
    // which is read anew each time it opens.
    fSyncMenu = new QMenu(fLinks.Window);
    fSyncMenu->setObjectName("mnuSynchronize");
    fSynchronize = fToolbar->addAction(Translated("Synchronize"));
    fSynchronize->setObjectName("actSynchronize");
    fSynchronize->setMenu(fSyncMenu);
    // This mode splits the button: its face triggers the action and so Synchronize(), its arrow
    // opens the menu. With InstantPopup, as on the other buttons, a click would only open the menu
    // and the action would not be triggered.
    if (auto* button = qobject_cast<QToolButton*>(fToolbar->widgetForAction(fSynchronize)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    // The signal comes for both ways of opening the menu, the arrow and the popup() call in
    // Synchronize(), so neither has to fill it beforehand.
    connect(fSyncMenu, &QMenu::aboutToShow, this, GuardedCall([this] { FillSynchronizeMenu(); }));

    // Export: the same three entries as the Database menu's "Export".
    fExportMenu = new QMenu(fLinks.Window);
    fExportMenu->setObjectName("mnuLibraryExport");
    fExportAll = fExportMenu->addAction(Translated("Export Entire Library..."));
    fExportAll->setObjectName("actExportLibrary");
    fExportView = fExportMenu->addAction(Translated("Export Current View..."));
    fExportView->setObjectName("actExportView");
    fExportSelection = fExportMenu->addAction(Translated("Export Selection..."));
    fExportSelection->setObjectName("actExportSelection");
    fExport = fToolbar->addAction(Translated("Export"));
    fExport->setObjectName("actExport");
    fExport->setMenu(fExportMenu);
    OpenMenuOnClick(*fToolbar, *fExport);

    // Position 0 puts the toolbar above the panel, which the constructor has already added to the
    // page.
    static_cast<QVBoxLayout*>(fPage->layout())->insertWidget(0, fToolbar);

    // The Database menu's "Export" and "Import...", which the window puts above "Exit".
    fDatabaseExportMenu = new QMenu(Translated("Export"), fLinks.Window);
    fDatabaseExportMenu->setObjectName("mnuDatabaseExport");
    // The same action objects go into both menus, so enabling or disabling one of them shows in
    // the toolbar's menu and in the Database menu, and one connection serves both.
    fDatabaseExportMenu->addAction(fExportAll);
    fDatabaseExportMenu->addAction(fExportView);
    fDatabaseExportMenu->addAction(fExportSelection);
    fImportLibrary = new QAction(Translated("Import..."), fLinks.Window);
    fImportLibrary->setObjectName("actImportLibrary");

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
    for (QMenu* menu : {fExportMenu, fNewItemMenu})
        connect(menu, &QMenu::aboutToShow, this, GuardedCall([this] { fLinks.UpdateCommands(); }));
    // Takes over from the handler set in BuildPanel and so repeats its status text update. The
    // command update can only be added here, once the actions exist.
    fItemList->SetOnSelectionChange([this] {
        fLinks.UpdateStatusText();
        fLinks.UpdateCommands();
    });

    // The item list opens its items here and takes files dropped from outside.
    fItemList->SetOnProperties([this] { OpenItemEditor(); });
    // Decided once, when the commands are built: without a server connection the list gets no
    // handler for dropped files, in step with the menu, which then has no "Import Files..." entry.
    if (OffersFileImport())
        fItemList->SetOnDroppedFiles([this](const std::vector<std::string>& iFiles) { ImportDroppedFiles(iFiles); });
}

bool TDBLibraryTab::OffersFileImport() const {
    return IsServerConnection(*fDB);
}

// clear() deletes the entries the menu owns together with their connections, so filling it again
// leaves no doubled entries behind.
void TDBLibraryTab::FillNewItemMenu() {
    fNewItemMenu->clear();
    if (OffersFileImport()) {
        QAction* importFiles = fNewItemMenu->addAction(Translated("Import Files..."));
        importFiles->setObjectName("actImportFiles");
        connect(importFiles, &QAction::triggered, this, GuardedCall([this] { ImportFiles(); }));
        fNewItemMenu->addSeparator();
    }
    for (const TRef<IFactoryClass>& itemClass : fInstance->GetFactory()->GetClasses(IDBAddablePlaylistItem::IID)) {
        QAction* entry = fNewItemMenu->addAction(Text(itemClass->GetClassDescription()));
        // The class is captured by value: the lambda holds its own reference, which lasts as long
        // as the menu entry, while the list of classes is gone after the loop.
        connect(entry, &QAction::triggered, this, GuardedCall([this, itemClass] { NewItem(itemClass); }));
    }
}

// An action's state holds wherever the action is used: disabling fDeleteItem also stops the Del
// key in the item list, and the export entries change in both menus that show them.
void TDBLibraryTab::ApplyCommandState(const TDBMainCommands& iEnabled) {
    fNewFolder->setEnabled(iEnabled.Contains(mcNewFolder));
    fDeleteFolder->setEnabled(iEnabled.Contains(mcDeleteFolder));
    fNewItem->setEnabled(iEnabled.Contains(mcNewItem));
    fDeleteItem->setEnabled(iEnabled.Contains(mcDeleteItem));
    fSynchronize->setEnabled(iEnabled.Contains(mcSynchronize));
    fExport->setEnabled(iEnabled.Contains(mcExport));
    fExportView->setEnabled(iEnabled.Contains(mcExportView));
    fExportSelection->setEnabled(iEnabled.Contains(mcExportSelection));
}

// Deletes the open editors, synchronisation windows and import windows at once. With the lists
// already empty, the destroyed handlers find no entry and return early; in particular a
// synchronisation window closed this way does not refresh the item list.
void TDBLibraryTab::CloseWindows() {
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
    // The copies are QPointers because deleting one window may take another with it; such an entry
    // has become null by its turn, and deleting null does nothing.
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
}

// --- item editors -----------------------------------------------------------------

QWidget* TDBLibraryTab::FindItemEditor(const std::string& iDatabaseID) const {
    const auto found = fItemEditors.find(iDatabaseID);
    // A dialog that was closed is hidden until it is freed.
    if (found == fItemEditors.end() || !found->second || found->second->isHidden()) return nullptr;
    return found->second.data();
}

// Opens the first item of the selection, even when several are selected. The item is read anew
// from the database, so the editor works on its own object and not on the list's row. An editor
// already open for the same database id is brought forward instead of a second one being made.
void TDBLibraryTab::OpenItemEditor() {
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
    // User levels are ordered: ulManager and above may edit, and everyone below gets the same
    // dialog for reading.
    const bool readOnly = fDB->GetUserLevel() < ulManager;
    QPointer<TDBLibraryTab> self(this);
    // The callback holds the tab through a QPointer, as the editor may still be open when the tab
    // is gone; it then reports the save as not done. The item is captured by value, which keeps it
    // alive as long as the callback.
    QWidget* editor = ShowItemEditor(fLinks.Window, fInstance, item, readOnly, [self, item]() -> bool {
        if (!self) return false;
        try {
            // There is no soAddItem and no folder here, unlike in NewItem, because the item is
            // already in the database. Only a missing storage is reported on the spot; other
            // exceptions pass on to the caller.
            self->fDB->SavePlaylistItemEx(item, {}, 0);
        } catch (const EStorageNotFound& e) {
            ShowErrorMessage(fmt::sprintf(_(kStorageNotFoundSaving), e.Message()));
            return false;
        }
        self->fItemList->UpdateItem(item);
        return true;
    });
    if (!editor) return;
    fItemEditors[databaseID] = editor;
    // A closed editor may be freed after a new one was stored for the same item. Say A is closed
    // and hidden and B is opened under the same id: when A is destroyed, the entry points to B and
    // stays. An empty entry belongs to the window being destroyed, since Qt clears its QPointers
    // before it sends the signal.
    connect(editor, &QObject::destroyed, this, [this, databaseID, editor] {
        const auto found = fItemEditors.find(databaseID);
        if (found != fItemEditors.end() && (!found->second || found->second.data() == editor))
            fItemEditors.erase(found);
    });
}

// The object exists only in memory until the user confirms its properties; cancelling drops it
// without touching the database. If saving raises, no row is added, so the list does not show an
// item that was not stored.
void TDBLibraryTab::NewItem(const TRef<IFactoryClass>& iClass) {
    const TRef<IPlaylistItem> item = Supports<IPlaylistItem>(iClass->CreateInstance(fInstance));
    if (!item) throw EMessage(_(kInvalidItem));
    if (!ExecuteItemProperties(fLinks.Window, fInstance, item)) return;
    // A folder's number puts the item into it; "Unsorted" (0) into none.
    const int folder = fBrowserNode == ntFolder ? fBrowserNodeID : 0;
    fDB->SavePlaylistItemEx(item, TDBSaveOptions{soAddItem}, folder);
    fItemList->AddItem(item);
}

// --- deleting -----------------------------------------------------------------------

void TDBLibraryTab::DeleteSelectedItems() {
    // The ids are copied before any question is shown, so the answer applies to what was selected
    // when the command started.
    const std::vector<int> ids = fItemList->GetSelectedIDs();
    if (ids.empty()) return;
    // Inside a folder there is a choice between deleting the items and only taking them out of
    // this folder. Answers are button positions: 0 deletes, 1 removes from the folder, and
    // anything else changes nothing. "Unsorted" is not ntFolder and gets the plain question below.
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

// Deletes the items from the database, takes their rows out of the list and then asks about the
// files the database handed back. If the database work raises, the rows stay and no file is
// touched.
void TDBLibraryTab::DeleteItemsFromDatabase(const std::vector<int>& iIDs) {
    // The rows go on the worker; the questions about the files come after it.
    TRef<IStrings> files;
    const TRef<IKorvandiDB> db = fDB;
    // The lambda fills files by reference and the code below reads it, so this relies on the work
    // being over when the call returns. The whole deletion is one database call, hence a progress
    // of a single step.
    RunCancellableWork(_(kDeletingItems), [&](IProgressIndicator& iProgress) {
        iProgress.SetMax(1);
        db->DeleteItemsByID(iIDs, files);
        iProgress.StepIt();
    });
    fItemList->RemoveRowsOf(iIDs);
    if (!files) return;
    // The values are positions in the button list of the question below, so both have to keep the
    // same order: "No" is the third button and kNo is 2.
    enum { kYes, kYesToAll, kNo, kNoToAll };
    bool all = false;
    for (int i = 0; i < files->GetCount(); ++i) {
        const std::string file = files->GetItem(i);
        // Items without a file name and items that point to a URL have no file on disk to remove,
        // so they raise no question.
        if (file.empty() || IsURLFileName(file)) continue;
        if (!all) {
            const int answer = ModalPrompts().ShowMessage({fmt::sprintf(_(kDeleteFileQuestion), file),
                                                           TPromptType::Confirmation,
                                                           _("Confirmation"),
                                                           kNoToAll,
                                                           kNo,
                                                           {_("Yes"), _("Yes to All"), _("No"), _("No to All")}});
            // "No to All" ends the loop, "No" skips this one file. "Yes to All" sets the flag for
            // the rest: with files A, B and C, "Yes" on A and "Yes to All" on B remove all three,
            // and C is not asked about.
            if (answer == kNoToAll) break;
            if (answer == kNo) continue;
            all = answer == kYesToAll;
        }
        std::error_code error;
        // remove() returns false without an error when the file does not exist. That case is
        // turned into "no such file" here so that the user hears of it too. A failed file does not
        // end the loop; the next ones are still handled.
        if (!std::filesystem::remove(std::filesystem::path(file), error) && !error)
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        if (error) ShowErrorMessage(fmt::sprintf(_(kErrorDeletingFile), file, error.message()));
    }
}

// --- folders ------------------------------------------------------------------------

void TDBLibraryTab::NewFolder() {
    fBrowser->NewFolder();
}

// Only the answer 0, "Yes", goes on. The browser then deletes its focused folder and does its own
// check for sub-folders.
void TDBLibraryTab::DeleteFolder() {
    if (ModalPrompts().ShowMessage(
            {_(kDeleteFolderQuestion), TPromptType::Confirmation, _("Confirmation"), 1, 1, {_("Yes"), _("No")}}) != 0)
        return;
    fBrowser->DeleteFolder();
}

// --- storage synchronisation ---------------------------------------------------------

QWidget* TDBLibraryTab::FindSyncWindow(int iStorage) const {
    // A hidden window still counts as open here, unlike in FindItemEditor; BringToFront shows it
    // again.
    const auto found = fSyncWindows.find(iStorage);
    return found == fSyncWindows.end() ? nullptr : found->second.data();
}

// Exactly one storage starts at once. With none or several the menu opens, where the user picks a
// storage or reads that there is none.
void TDBLibraryTab::Synchronize() {
    const TRef<IStrings> storages = fDB->GetStorages();
    if (storages->GetCount() == 1) {
        SynchronizeStorage(StrToIntSafe(storages->GetName(0), 0));
        return;
    }
    QWidget* button = fToolbar->widgetForAction(fSynchronize);
    // The menu opens at the button's lower left corner, or at the mouse pointer when the toolbar
    // has no widget for the action. popup() does not wait for a choice; the entry's own connection
    // starts the work.
    fSyncMenu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

void TDBLibraryTab::FillSynchronizeMenu() {
    fSyncMenu->clear();
    const TRef<IStrings> storages = fDB->GetStorages();
    if (storages->GetCount() == 0) {
        fSyncMenu->addAction(Translated(kNoStorages))->setEnabled(false);
        return;
    }
    for (int i = 0; i < storages->GetCount(); ++i) {
        // A list entry carries the storage's number as its name and the text for the menu as its
        // value. A name that is not a number gives 0.
        const int storage = StrToIntSafe(storages->GetName(i), 0);
        QAction* entry = fSyncMenu->addAction(Text(storages->GetValueFromIndex(i)));
        entry->setData(storage);
        connect(entry, &QAction::triggered, this, GuardedCall([this, storage] { SynchronizeStorage(storage); }));
    }
}

// Keeps one window per storage: an open one is brought forward before anything is read from the
// database. A storage whose location is a URL is refused with a message, as there is no directory
// to compare with.
void TDBLibraryTab::SynchronizeStorage(int iStorage) {
    if (QWidget* open = FindSyncWindow(iStorage)) {
        BringToFront(*open);
        return;
    }
    const std::string location = fDB->GetStorageLocation(iStorage);
    if (IsURLFileName(location)) {
        ShowErrorMessage(fmt::sprintf(_(kStorageNotADirectory), location));
        return;
    }
    QWidget* window = CreateStorageSyncWindow(fLinks.Window, fDB, fInstance, iStorage);
    if (!window) return;
    fSyncWindows[iStorage] = window;
    // The entry is removed only if it is empty or still this window, so a newer window for the
    // same storage would keep its place. The list is then read again to show what the
    // synchronisation changed, unless the program is closing.
    connect(window, &QObject::destroyed, this, [this, iStorage, window] {
        const auto found = fSyncWindows.find(iStorage);
        if (found == fSyncWindows.end() || (found->second && found->second.data() != window)) return;
        fSyncWindows.erase(found);
        if (!fLinks.Closing()) GuardGuiCall([this] { fItemList->Refresh(); });
    });
    window->show();
}

// --- library export and import ----------------------------------------------------------

void TDBLibraryTab::ExportLibrary(TLibraryExport iWhat) {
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
        // The selected ids come in the order they were selected, so they serve only as a set to
        // test against. With rows 4, 9, 2 on screen and 2 selected before 4, the export gets 4, 2.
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
    // Filter indexes count from 1. The stored one may come from a time with more filters: a 5 with
    // three filters left becomes 3. The check for an empty class list above also matters here, as
    // clamp needs an upper bound of at least 1.
    request.FilterIndex =
        std::clamp(config.ReadInteger(kPreferencesCategory, kExportDatabaseSection, kFilterIndexKey, 1), 1, count);
    request.DefaultExtensions = filters.Extensions;
    request.Save = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    const int index = std::clamp(answer->FilterIndex, 1, count);
    // Remembered as soon as the dialog is confirmed, so the choice is kept even if the export
    // fails.
    config.WriteInteger(kPreferencesCategory, kExportDatabaseSection, kFilterIndexKey, index);
    const TRef<IDBExporter> exporter =
        Supports<IDBExporter>(filters.Classes[static_cast<size_t>(index - 1)]->CreateInstance(fInstance));
    if (!exporter) throw EMessage(_(kNoExportFilters));
    // The export runs on the worker behind the progress window.
    const TRef<IKorvandiDB> db = fDB;
    const std::string file = answer->Files.front();
    // The exporter, ids and file are captured by reference, so they have to live until the work is
    // done; this relies on the call not returning earlier.
    RunCancellableWork(request.Title, [&](IProgressIndicator& iProgress) {
        const TRef<IProgressIndicator> progress(&iProgress);
        if (iWhat == leAll)
            exporter->ExportAll(db, file, progress);
        else
            exporter->ExportIDs(db, ids, file, progress);
    });
}

// Follows the same path as ExportLibrary, with importer classes, its own remembered filter and its
// own default folder. Multiple selection is not asked for, and only the first file of the answer
// is imported.
void TDBLibraryTab::ImportLibrary() {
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
        // The original exception goes on to the caller after the refresh, so a failed import is
        // still reported as such.
        throw;
    }
    fItemList->Refresh();
}

// --- importing files into a storage ------------------------------------------------------

void TDBLibraryTab::ImportFiles() {
    TFileDialogRequest request;
    request.Title = _("Insert Files");
    request.Filter = GetAudioFileFilter(*fInstance);
    request.InitialFolder = ReadDefaultDirectory(*fInstance->GetConfig(), ddInsertFiles, "");
    request.MultiSelect = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    // The node's id is passed on only for a folder or "Unsorted". For any other node, and after a
    // search, it is -1, so that the id of an artist or type is not taken for a folder number.
    OpenImportFilesWindow(fBrowserNode == ntFolder || fBrowserNode == ntUnsorted ? fBrowserNodeID : -1,
                          answer->Files);
}

void TDBLibraryTab::ImportDroppedFiles(const std::vector<std::string>& iFiles) {
    // A drop does not go through an action that the command rights could disable, so the user
    // level is checked here. Users below manager get no window and no message.
    if (iFiles.empty() || fDB->GetUserLevel() < ulManager) return;
    OpenImportFilesWindow(fBrowserNode == ntFolder || fBrowserNode == ntUnsorted ? fBrowserNodeID : -1, iFiles);
}

// Each call opens a window of its own, so several imports can be open side by side; that is why
// they are kept in a plain list and not under a key as the editors are.
void TDBLibraryTab::OpenImportFilesWindow(int iFolder, const std::vector<std::string>& iFiles) {
    QPointer<TDBLibraryTab> self(this);
    QWidget* window = CreateImportFilesWindow(fLinks.Window, fDB, fInstance, iFolder, iFiles, [self](bool iImported) {
        // The window may report back after the tab is gone, hence the QPointer. The list is read
        // again only when something was imported and the program is not closing.
        if (self && iImported && !self->fLinks.Closing()) GuardGuiCall([&] { self->fItemList->Refresh(); });
    });
    if (!window) return;
    fImportWindows.emplace_back(window);
    connect(window, &QObject::destroyed, this, [this] {
        // The destroyed window's QPointer is already null when the signal arrives, so removing the
        // empty entries removes this window without comparing pointers.
        std::erase_if(fImportWindows, [](const QPointer<QWidget>& iWindow) { return iWindow.isNull(); });
    });
    window->show();
}

} // namespace korvandi
