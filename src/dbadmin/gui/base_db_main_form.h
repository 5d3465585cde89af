#pragma once

// The database program's main window: one music database connection with the
// tabs "Library" (the browser, the search box and the item list with its
// pre-listening bar) and "Playlist" (the stored hour playlists of the
// connection's station, one per playlist category, for the hour slot shown
// above them, with the library panel below). Its frame holds the menus, the
// station choice, the command rights of the connected user, the status bar
// with the progress of long operations and the caption. The back ends add
// their variants (TLiteDBMainForm, TProDBMainForm ...).
//
// The library browser tree is set into BrowserPlace(); it tells the window
// which node is current (SetBrowserNode) and which items it shows
// (ShowItemQuery).

#include <QList>
#include <QMainWindow>

#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/interfaced_object.h"
#include "core/contracts/progress_indicator.h"
#include "core/object/factory_class.h"
#include "core/object/instance_data.h"
#include "database/korvandi_db.h"
#include "dbadmin/database_playlist.h"
#include "dbadmin/db_main_commands.h"
#include "gui/gui_options.h"
// kPreferencesCategory, the configuration category of the dialogs' choices.
#include "gui/playlist_dialogs.h"

class QAction;
class QActionGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSlider;
class QSplitter;
class QTabBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace korvandi {

class TDBItemTreeView;
class TDBLibraryBrowser;
class TDBTextPlaylistTreeView;
class TVCLMessageQueue;
class IMainThreadWindow;
class IMixEditorWindow;
class IFactoryClass;
class ISourceControl;

inline constexpr const char* kDBMainFormCaption = "KorvandiDB";
inline constexpr const char* kDBMainWindowPosition = "DBMain";
inline constexpr const char* kDBMainSection = "DBMain %s";
inline constexpr const char* kShowItemColorsKey = "ShowItemColors";
inline constexpr const char* kFixedTimeHardWaitKey = "FixedTimeHardWait";
inline constexpr const char* kFixedTimeSoftWaitKey = "FixedTimeSoftWait";
inline constexpr const char* kLibraryColumnsPrefix = "Library";
inline constexpr const char* kInitErrors = "%d error(s) occured during initialization.";
inline constexpr const char* kPlaylistModifiedSave = "Playlist has been modified. Save it?";
inline constexpr const char* kErrorPlayingItem = "Error playing item: %s";
inline constexpr const char* kCategoryGroupsSQL =
    "SELECT DISTINCT groupname FROM playlist_categories ORDER BY groupname";

class TBaseDBMainForm : public QMainWindow, public TSemiInterfacedObject, public IProgressIndicator {
    Q_OBJECT
public:
    // iInProcess: made by the on-air program, which owns the connection.
    TBaseDBMainForm(TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance, bool iInProcess = false);
    ~TBaseDBMainForm() override;

    TRef<IKorvandiDB> GetDB() const { return fDB; }
    TRef<IInstanceData> GetInstance() const { return fInstance; }

    // The prepared item query of a search (the PostgreSQL window matches
    // without regard to case).
    virtual TRef<ISQLPreparedStatement> SearchItems(const std::string& iText);
    // Runs a search as Enter in the search box does.
    void Search(const std::string& iText);

    // --- what the library browser tells the window ---
    QWidget* BrowserPlace() const { return fBrowserPlace; }
    TDBLibraryBrowser* Browser() const { return fBrowser; }
    // The browser's current node: its kind, its id (a folder's number, 0 for
    // "Unsorted") and whether it has child nodes in the tree.
    void SetBrowserNode(TDatabaseTreeNodeType iKind, int iID, bool iHasChildren);
    TDatabaseTreeNodeType GetBrowserNodeKind() const { return fBrowserNode; }
    int GetBrowserNodeID() const { return fBrowserNodeID; }
    // Shows the items of the browser's node: its item query and the
    // statement that tells whether an item still belongs to the node.
    void ShowItemQuery(TRef<ISQLPreparedStatement> iQuery, TRef<ISQLPreparedStatement> iMembershipCheck);
    // Called when a search starts, so the browser drops its focused node.
    void SetOnSearchStarted(std::function<void()> iCallback) { fOnSearchStarted = std::move(iCallback); }

    // --- views and state ---
    TDBItemTreeView& ItemList() const { return *fItemList; }
    TDBTextPlaylistTreeView& PlaylistView() const { return *fPlaylistView; }
    QTabWidget& Tabs() const { return *fTabs; }
    QTabBar& CategoryTabs() const { return *fCategoryTabs; }
    QLineEdit& SearchBox() const { return *fSearch; }
    QLabel& StatusLabel() const { return *fStatusText; }
    QProgressBar& ProgressBar() const { return *fProgress; }
    QMenu* StationMenu() const { return fStationMenu; }
    QAction* StationMenuAction() const { return fStationMenuAction; }
    QAction* FindCommand(const std::string& iObjectName) const;

    TDateTime GetCurrentSlot() const { return fCurrentSlot; }
    int GetCurrentCategory() const { return fCurrentCategory; }
    int GetCategoryCount() const { return static_cast<int>(fPlaylists.size()); }
    TRef<TDatabasePlaylist> GetCategoryPlaylist(int iCategory) const {
        return fPlaylists[static_cast<size_t>(iCategory)];
    }
    uint8_t GetFixedTimeWait() const { return fFixedTimeWait; }
    std::string GetPreferencesSection() const;
    // The state the command rights are decided on, as the window is now.
    TDBMainState CommandState();

    // --- the playlist tab ---
    // Loads the playlists of the slot (reloading also the same slot when
    // forced); asks first about unsaved changes unless forced. False when
    // the user cancelled.
    bool GoToSlot(bool iForce, TDateTime iSlot);
    // Saves the modified playlists of the slot.
    void SavePlaylists();
    // Whether a playlist of the slot changed since it was loaded or saved.
    bool IsPlaylistModified();
    // Asks whether the modified playlists are to be saved; false for Cancel.
    bool ConfirmSavePlaylist();
    void SelectCategory(int iIndex);
    void GoToPrevious();
    void GoToNext();
    // "Go To...": the stored-playlists week grid.
    void GoToDialog();
    void ClearPlaylist();
    // "Insert": a new item of the class, edited in the item properties
    // dialog and put at the playlist view's insert position on OK.
    void InsertItem(const TRef<IFactoryClass>& iClass);
    // The "Generate" menu anew: "Mini Scheduler", then every template, the
    // one assigned to the slot and category shown as the default entry.
    void RebuildGenerateMenu();
    // The template assigned to the station, the category shown and the
    // slot's weekday and hour; 0 when none is.
    int AssignedTemplate();
    // Fills the category shown from the template (not saved until "Save").
    void GenerateFromTemplate(int iTemplateID);
    void RunMiniScheduler();
    void ImportSinglePlaylist();
    void ImportMultiplePlaylists();
    // The categories of the group, then ImportPlaylistContents.
    void ImportCategoryGroup(const std::string& iGroup);
    // Hour playlists of files saved into the selected categories (numbers)
    // by their tags: the n-th selected category takes the playlists tagged n.
    void ImportPlaylistContents(const std::vector<int>& iSelection);
    void ExportPlaylist();
    void ExportMultiplePlaylists();
    void ShowMixEditor();
    QMenu* InsertMenu() const { return fInsertMenu; }
    QMenu* GenerateMenu() const { return fGenerateMenu; }
    QMenu* ImportMenu() const { return fImportMenu; }
    QMenu* ExportMenu() const { return fExportMenu; }

    // --- the library tab ---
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
    QToolBar* LibraryToolbar() const { return fLibraryToolbar; }
    QMenu* NewItemMenu() const { return fNewItemMenu; }
    QMenu* SynchronizeMenu() const { return fSyncMenu; }
    QMenu* LibraryExportMenu() const { return fLibraryExportMenu; }

    // --- frame commands ---
    void SwitchStation(uint32_t iStation);
    void SetItemColorMode(TShowItemColors iMode);
    void SetFixedTimeWait(uint8_t iFlags);
    void UpdateCaption();
    void UpdateStatusText();
    // Runs the rights pass (the window also runs it whenever the application is idle).
    void UpdateCommands();
    void PlayPFL(const TRef<IPlaylistItem>& iItem);
    void StopPFL();
    bool IsPlayingPFL() const { return fPFLSource != nullptr; }

    // IProgressIndicator: the progress bar in the first status panel.
    void StartProgress() override;
    void StopProgress() override;
    void SetMax(int iValue) override;
    void StepIt() override;
    void SetTitle(const std::string& iValue) override;
    void SetCurrentItem(const std::string& iValue) override;
    TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) override;
    bool WasCanceled() override { return false; }
    TRef<IProgressIndicator> CreateSubIndicator() override;

protected:
    // Adds the back end's own commands; called once the window is built.
    virtual void AddBackendCommands() {}
    void showEvent(QShowEvent* iEvent) override;
    void closeEvent(QCloseEvent* iEvent) override;
    bool eventFilter(QObject* iWatched, QEvent* iEvent) override;

    QMenu* DatabaseMenu() const { return fDatabaseMenu; }
    QMenu* AdministrationMenu() const { return fAdministrationMenu; }

private:
    void BuildLibraryPanel();
    void BuildBrowser();
    void BuildPlaylistTab();
    void BuildMenus();
    void BuildStatusBar();
    void BuildStationMenu();
    void LoadCategories();
    void LoadCategoryGroups();
    void ReadPreferences();
    void WritePreferences();
    void TabChanged(int iIndex);
    void HandleMessage(const TRef<IBaseMessage>& iMessage);
    void SlotControlsChanged();
    void ShowSlotInControls();
    void QueryUpdateState(int iCategory);
    void ShowInitializationErrors();
    void ApplyCommandState(const TDBMainState& iState);
    bool Focused(const QWidget* iWidget) const;
    // The library tab.
    void BuildLibraryCommands();
    // The server back ends copy files into storages ("Import Files...").
    bool OffersFileImport() const;
    void FillNewItemMenu();
    void FillSynchronizeMenu();
    void ApplyLibraryCommandState(const TDBMainCommands& iEnabled);
    void DeleteItemsFromDatabase(const std::vector<int>& iIDs);
    void OpenImportFilesWindow(int iFolder, const std::vector<std::string>& iFiles);
    void CloseLibraryWindows();
    // Pre-listening bar.
    void BuildPFLBar(QVBoxLayout& ioLayout);
    void ListenToSelection();
    void UpdatePFLBar();
    void PFLTimerTick();
    void PFLSeek(int iPosition);
    void SetPFLPolling(bool iOn);
    void PlayDroppedItems(const TRef<IPlaylist>& iItems, bool iShift);

    TRef<IKorvandiDB> fDB;
    TRef<IInstanceData> fInstance;
    const bool fInProcess;
    bool fFirstShow = true;
    bool fClosing = false;

    TRef<IStrings> fStations;
    int fStationIndex = -1;
    TRef<IStrings> fCategories;
    std::vector<TRef<TDatabasePlaylist>> fPlaylists;
    std::vector<int32_t> fSavedStates;
    // The load's queries of each playlist's update state still allowed: a
    // playlist announces changes made by the load itself after it answered
    // (its item changes come in bursts), so its state is asked again until
    // two answers agree.
    static constexpr int kStateQueriesPerLoad = 3;
    std::vector<int> fStateQueries;
    std::vector<int32_t> fLastAnswers;
    std::vector<std::string> fCategoryGroups;
    int fCurrentCategory = 0;
    TDateTime fCurrentSlot = 0;
    uint8_t fFixedTimeWait = kWaitForHardFixedTime;
    TDatabaseTreeNodeType fBrowserNode = ntRoot;
    int fBrowserNodeID = -1;
    bool fBrowserNodeHasChildren = false;
    std::function<void()> fOnSearchStarted;
    std::string fStatusTextValue;
    bool fUpdatingSlotControls = false;
    bool fLoadingCategories = false;

    std::unique_ptr<TVCLMessageQueue> fQueue;

    QTabWidget* fTabs = nullptr;
    QWidget* fLibraryTab = nullptr;
    QWidget* fPlaylistTab = nullptr;
    QSplitter* fLibraryPanel = nullptr;
    QSplitter* fPlaylistSplitter = nullptr;
    // The heights of the hour and the library on the playlist tab, as the
    // user left them (empty: the hour gets three fifths).
    QList<int> fPlaylistSplit;
    QWidget* fBrowserPlace = nullptr;
    TDBLibraryBrowser* fBrowser = nullptr;
    QLineEdit* fSearch = nullptr;
    TDBItemTreeView* fItemList = nullptr;
    TDBTextPlaylistTreeView* fPlaylistView = nullptr;
    QTabBar* fCategoryTabs = nullptr;
    QDateEdit* fDate = nullptr;
    QComboBox* fHour = nullptr;
    QLabel* fStatusText = nullptr;
    QProgressBar* fProgress = nullptr;

    QMenu* fDatabaseMenu = nullptr;
    QMenu* fStationMenu = nullptr;
    QAction* fStationMenuAction = nullptr;
    QActionGroup* fStationGroup = nullptr;
    QMenu* fAdministrationMenu = nullptr;
    QMenu* fLibraryColumnsMenu = nullptr;
    QActionGroup* fColorGroup = nullptr;
    QAction* fColorActions[3] = {};
    QAction* fWaitHard = nullptr;
    QAction* fWaitSoft = nullptr;
    QAction* fPrevious = nullptr;
    QAction* fNext = nullptr;
    QAction* fGoTo = nullptr;
    QAction* fSave = nullptr;
    QAction* fClear = nullptr;

    // --- the playlist tab ---
    void BuildPlaylistCommands(QToolBar& ioToolbar);
    void RebuildImportMenu();
    QAction* fMixEditorAction = nullptr;
    QAction* fInsertAction = nullptr;
    QAction* fGenerateAction = nullptr;
    QAction* fImportAction = nullptr;
    QAction* fExportAction = nullptr;
    QMenu* fInsertMenu = nullptr;
    QMenu* fGenerateMenu = nullptr;
    QMenu* fImportMenu = nullptr;
    QMenu* fExportMenu = nullptr;
    IMixEditorWindow* fMixEditor = nullptr;
    // --- the library tab ---
    QToolBar* fLibraryToolbar = nullptr;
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
    QMenu* fLibraryExportMenu = nullptr;
    QMenu* fDatabaseExportMenu = nullptr;
    std::map<std::string, QPointer<QWidget>> fItemEditors;
    std::map<int, QPointer<QWidget>> fSyncWindows;
    std::vector<QPointer<QWidget>> fImportWindows;

    // Pre-listening.
    TRef<ISourceControl> fPFLSource;
    std::unique_ptr<IMainThreadWindow> fPFLTimer;
    bool fPFLUpdating = false;
    QWidget* fPFLBar = nullptr;
    QToolButton* fPFLStart = nullptr;
    QToolButton* fPFLStop = nullptr;
    QToolButton* fPFLEnd = nullptr;
    QToolButton* fPFLPlays = nullptr;
    QToolButton* fPFLEdits = nullptr;
    QSlider* fPFLTrack = nullptr;
    QLabel* fPFLTime = nullptr;
};

} // namespace korvandi
