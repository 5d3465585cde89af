#pragma once

// TMainForm: the main window of the on-air program. It owns the playout
// engine: it makes and initialises it before any other window, makes one
// playlist window per playlist and one player window per player, and hands
// each window to a placement operation its subclass implements (the
// automatic arrangement, auto_main_form.h). It opens the start-up desktop,
// observes the engine, the remote controller, the logger and the database
// list through its own main-thread queue, shows a clock and the latest system
// log line in its status bar, confirms closing, and on destruction runs the
// shutdown actions and finalises the engine.
//
// Construction is two-step: a subclass builds its panels, then calls
// FormCreate, so that the placement operations it overrides are called on
// the whole object.
//
// Configuration: "gui"/"MainWindow" (the main window's option set, "Monitor",
// "FullCaption"), "gui"/"Options"/"ApplicationTitle", "gui"/"General"/
// "ClockFormat", "gui"/"LogStatusbar" (the status bar's log categories),
// "skin"/"MainWindow"/"Color", "passwords"/"Passwords"/"Config" and
// "Shutdown"; the window's position in "position"/"MainWindow"; the toolbar's
// entries and style in "skin"/"Toolbar".

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include "core/base/enum_set.h"
#include "core/base/enums_player.h"
#include "core/base/enums_system.h"
#include "core/base/interfaced_object.h"
#include "core/contracts/database_contracts.h"
#include "core/object/base_message.h"
#include "core/object/instance_data.h"
#include "gui/gui_options.h"
#include "gui/gui_settings_keys.h"
#include "gui/seen_watch.h"

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QToolBar;

namespace korvandi {

class IActionList;
class IMixEditorWindow;
class IPlaylist;
class IScriptingModule;
class TInstanceServer;
class TPlaybackTreeView;
class TProgressPanel;
class TToolWindowList;
class TPlaybackEngine;
class TSystemLogViewerForm;
class TVCLMessageQueue;

inline constexpr const char* kMainWindowSection = "MainWindow";
inline constexpr const char* kMonitorKey = "Monitor";
inline constexpr const char* kFullCaptionKey = "FullCaption";
inline constexpr const char* kLogStatusbarSection = "LogStatusbar";
inline constexpr const char* kStandardDesktopFile = "standard.kvt";
inline constexpr const char* kUntitledText = "(untitled)";
inline constexpr const char* kPlayingExitQuestion = "At least one player is playing. Exit anyway?";
inline constexpr const char* kSaveChangesQuestion = "Save changes to %s?";
inline constexpr const char* kDesktopModifiedQuestion = "Desktop has been modified. Save it?";
inline constexpr const char* kStartupErrorsText = "%d error(s) occured during initialization.";
inline constexpr const char* kOpenDesktopOption = "-o";
// A skin value that cannot be read: key, section, failure.
inline constexpr const char* kBadSkinValueText = "Invalid skin value %s in [%s]: %s";
inline constexpr int kClockIntervalMs = 100;
inline constexpr const char* kToolbarSection = "Toolbar";
inline constexpr const char* kSaveDefaultQuestion =
    "Do you want to save the current desktop as the default template?";
inline constexpr const char* kOverwriteQuestion = "The file %s exists. Overwrite it?";
inline constexpr const char* kActionErrorText = "Error executing action: %s";
inline constexpr const char* kScriptErrorText = "Error running script: %s";
inline constexpr const char* kBugReportText =
    "A bug report containing details about the current system state has been generated. Click \"Details\" "
    "to save or send it. Use this function only if instructed by Korvandi support.";
inline constexpr const char* kBugReportCommand = "BUGREPORT";

// The toolbar's pictures, in the order of the actions' image indexes: 16
// pixels with small icons, else 22. Made once for the process.
const std::vector<QImage>& ToolbarImages(bool iSmall);

// The main window's status bar: panel 0 the latest log line, panel 1 the
// clock, centred. A double click reports where it happened.
class TMainStatusBar final : public QWidget {
    Q_OBJECT
public:
    explicit TMainStatusBar(QWidget* iParent);
    QLabel* LogPanel() const { return fLog; }
    QLabel* ClockPanel() const { return fClock; }
    // Panel 0 takes the width less 100 pixels, panel 1 80 pixels.
    void ArrangePanels();
    std::function<void(int)> OnDoubleClick;

protected:
    void resizeEvent(QResizeEvent* iEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* iEvent) override;

private:
    QLabel* fLog;
    QLabel* fClock;
};

class TMainForm : public QWidget {
    Q_OBJECT
public:
    ~TMainForm() override;

    const TRef<IInstanceData>& Instance() const { return fInstance; }
    TPlaybackEngine* Engine() const { return fEngine.Get(); }
    TMainFormOptions MainWindowOptions() const { return fMainWindowOptions; }
    int TotalPlayerCount() const { return fTotalPlayerCount; }
    std::string ClockFormat() const { return fClockFormat; }
    TLogCategories StatusBarLogCategories() const { return fStatusBarLogCategories; }
    bool ControlPanelLocked() const { return fControlPanelLocked; }
    QToolBar* Toolbar() const { return fToolbar; }
    TMainStatusBar* StatusBar() const { return fStatusBar; }
    TSystemLogViewerForm* SystemLogViewer() const { return fSystemLogViewer; }
    QSystemTrayIcon* TrayIcon() const { return fTrayIcon; }
    TInstanceServer* InstanceServer() const { return fInstanceServer; }
    const std::vector<QWidget*>& PlaylistForms() const { return fPlaylistForms; }
    // The cart wall, progress bar and browser host windows; none until those windows exist.
    QWidget* CartWallForm() const { return fCartWallForm; }
    // Cart wall window (TCartWallForm): its own window or embedded, and the options of each way.
    bool CartWallOwnWindow() const { return fCartWallOwnWindow; }
    TCartwallWindowOptions CartWallWindowOptions() const { return fCartWallWindowOptions; }
    TCartwallEmbeddedOptions CartWallEmbeddedOptions() const { return fCartWallEmbeddedOptions; }
    void CartWallExecute();
    QWidget* ProgressPanel() const { return fProgressPanel; }
    // The screen objects, each owning its window.
    const TRef<TToolWindowList>& ScreenObjects() const { return fScreenObjects; }
    QWidget* BrowserHost() const { return fBrowserHost; }
    const std::vector<std::vector<QWidget*>>& PlayerForms() const { return fPlayerForms; }
    TProgressPanel* GlobalProgressBar() const;

    // ---- Commands: actions, toolbar, menus (main_form_commands.cpp) ----
    // An action of alMain ("acSaveDesktop" ...) or a toolbar entry ("tbNew" ...) by name.
    QAction* Command(const char* iName) const;
    // A pop-up menu ("mnuOpen", "mnuSave", "mnuInsert", "mnuActions", "mnuAbout") by name.
    QMenu* PopupMenu(const char* iName) const;
    bool ToolbarList() const { return fToolbarList; }
    bool ToolbarCaptions() const { return fToolbarCaptions; }
    bool ToolbarAutoSize() const { return fToolbarAutoSize; }

    // The on-air view of the first playlist window whose view has the keyboard
    // focus; while no window of the program is active, the one whose view is
    // the main window's focused control.
    TPlaybackTreeView* GetFocusedPlaylistView() const;
    // The insert commands are enabled while a playlist view has the focus,
    // Edit while it has a focused item too and Delete while it has a
    // selection; run on every change of the focus, the active window, and the
    // views' selections, focused rows and rows.
    void UpdateEditActions();
    // The states that follow other windows (checked, visible), on every clock tick.
    void UpdateActionStates();

    void NewDesktopClick();
    void OpenClick();
    void SaveClick();
    void OpenDesktopExecute();
    void SaveDesktopExecute();
    void SaveDesktopDefaultExecute();
    void OpenPlaylist(int iPlaylist);
    void SavePlaylist(int iPlaylist);
    void DeleteItemExecute();
    // The chosen files are imported into a list of their own (with a progress
    // window) and go into the playlist in one step.
    void InsertFilesExecute();
    void InsertPlaylistExecute();
    // Items a browser pane handed over (main_form_browser.cpp): always into
    // playlist 1, by the mode and the keys held (Shift: at the next item,
    // Ctrl: at playlist 1's insertion point).
    void InsertBrowserPlaylist(const TRef<IPlaylist>& iPlaylist, uint8_t iMode);
    // Executes entry iIndex of the menu action list.
    void ActionMenuClick(int iIndex);
    // The event scheduler of the only playlist; EventsMenuClick that of a
    // playlist chosen from the Events drop-down.
    void EventsExecute();
    void EventsMenuClick(int iPlaylist);
    void RunScriptExecute();
    void AboutExecute();
    // Appends a report of the present state to the bug report file and says so.
    void BugReportExecute();
    // The control panel at its default page; OpenControlPanel opens it at the
    // page implementing iPage (a screen object asks for its own page), after
    // the configuration password while the control panel is locked.
    void ControlPanelExecute();
    void OpenControlPanel(QWidget* iSender, const TGUID& iPage);
    void LockControlPanelExecute();
    // The mix editor: shows it with the focused view's selection, or hides
    // it when it is shown. ShowMixEditor makes it on first use (while the
    // mix editor's module is loaded), shows it and hands it the playlist.
    void MixEditorExecute();
    void ShowMixEditor(const TRef<IPlaylist>& iPlaylist);
    // None until first used.
    QWidget* MixEditor() const;
    // The database program's windows (main_form_databases.cpp): the list of
    // the instance's own music databases that ask for the "Database" button,
    // read again whenever the database list reports; "Database" toggles the
    // window of the only one or drops down the menu of several.
    void UpdateDatabases();
    void ToggleDatabaseWindow(int iIndex);
    void DatabaseExecute();
    // The window of the listed database iIndex; none before it was opened.
    QWidget* DatabaseWindow(int iIndex) const;

    // True when closing (or replacing the desktop) may go on: nothing to
    // save, saved, or the user chose not to save.
    bool QuerySaveDesktop();
    // Loads the desktop; a failure shows its text and leaves the engine as
    // the load left it.
    void OpenDesktop(const std::string& iFileName);
    bool SaveDesktop();
    bool SaveDesktopAs();
    void UpdateCaption();
    // The checks before closing: playing players, the desktop, the shutdown password.
    virtual bool FormCloseQuery();
    // Brings the window back from the tray or the minimised state, to the front.
    void RestoreFromOutside();
    // The status bar's double click at x: the system log window within panel
    // 0's width, else the time adjustment dialog.
    void StatusDoubleClick(int iX);
    // Shows the instance's time in the clock panel.
    void ClockTick();
    // Whether the clock's pass runs: only while somebody sees the window.
    bool IsClockRunning() const { return fClock && fClock->Running(); }

    // The last document "-o" names among the parameters ("-o" last gives an
    // empty name); nothing without "-o".
    static std::optional<std::string> DocumentParameter(const std::vector<std::string>& iParams);
    // The monitor the window goes to, counted from 1 (0: the stored position).
    static int ChosenMonitor(int iConfigured, int iMonitors);

protected:
    explicit TMainForm(const TRef<IInstanceData>& iInstance);

    // The whole construction: engine, windows, options, queue. Called once by
    // the subclass's constructor.
    void FormCreate();

    // Where the playlist windows come from: one per playlist, without owner;
    // the playlist window of that playback control.
    virtual QWidget* CreatePlaylistWindow(int iPlaylist);
    // The same for the player windows of a playlist's players.
    virtual QWidget* CreatePlayerWindow(int iPlaylist, int iPlayer);

    // The placement operations: each is called after its window exists and
    // before it is shown.
    virtual void PlacePlaylist(int iPlaylist) = 0;
    virtual void PlacePlayer(int iPlaylist, int iPlayer) = 0;
    virtual void PlaceCartWall() = 0;
    virtual void PlaceProgressBar() = 0;
    virtual void PlaceBrowser() = 0;
    virtual void PlaceScreenObject(QWidget* iWindow) = 0;

    // Arranges the status bar's panels; subclasses extend it.
    virtual void FormResize();
    void HandleMessage(const TRef<IBaseMessage>& iMessage);
    // Status bar panel 0: the time in the clock's format, ": " and the text.
    void ShowLogLine(TDateTime iTime, const std::string& iText);

    void showEvent(QShowEvent* iEvent) override;
    void closeEvent(QCloseEvent* iEvent) override;
    void resizeEvent(QResizeEvent* iEvent) override;
    void changeEvent(QEvent* iEvent) override;
    // The windows whose showing the actions' check marks follow.
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;
    // The cart wall, the mix editor and the one database window, each none
    // while it does not exist.
    std::array<QWidget*, 3> ActionWindows();
    void StopWatchingActionWindows();

    QToolBar* fToolbar = nullptr;
    TMainStatusBar* fStatusBar = nullptr;
    QWidget* fCartWallForm = nullptr;
    bool fCartWallOwnWindow = false;
    TCartwallWindowOptions fCartWallWindowOptions;
    TCartwallEmbeddedOptions fCartWallEmbeddedOptions;
    // The global progress bar (a TProgressPanel), when enabled.
    QWidget* fProgressPanel = nullptr;
    QWidget* fBrowserHost = nullptr;
    TRef<TToolWindowList> fScreenObjects;

private:
    void FormShow();
    void ShowStartupErrors();
    // iWindow to the monitor "gui"/iSection/"Monitor" (maximised), else to
    // its stored position; iBeforeRestore runs before the stored one is read.
    void MoveToMonitor(QWidget& iWindow, const char* iSection, bool iDefaultMaximized,
                       const std::function<void()>& iBeforeRestore = {});
    void FormDestroy();
    void SetupTrayIcon();
    void RunStandardActions(TStandardActionList iKind);
    void CreateProgressBar();
    // The cart wall window (cart_wall_form.h) and its start-up and shut-down steps.
    void CreateCartWall();
    void LoadDefaultCartSet();
    void ShowOwnCartWallWindow();
    void DestroyCartWall();
    // The browser host (main_form_browser.cpp): made, placed and registered
    // with the engine as a desktop plug-in; taken out of the engine and freed.
    void CreateBrowserHost();
    void DestroyBrowserHost();

    // Commands (main_form_commands.cpp), built at their steps of FormCreate.
    void CreateActions();
    void BuildActionsMenu();
    void BuildEventsMenu();
    void ApplyCommandVisibility();
    void BuildOpenSaveEntries();
    void ApplyToolbarSettings();
    void ConnectEditActions();
    void DisconnectEditActions();
    // The toolbar entry shows while its action would and the skin lets it.
    void SyncToolbarEntries();
    QAction* AddAction(const char* iName, const char* iCaption, int iImage, const QKeySequence& iShortcut,
                       void (TMainForm::*iHandler)());
    QAction* AddToolbarEntry(const char* iName, const char* iCaption, int iImage, QMenu* iMenu,
                             QAction* iAction);
    // The insertion point of the focused view: playlist and index.
    bool FocusedInsertPoint(TRef<IPlaylist>& oPlaylist, int& oIndex) const;

    TRef<IInstanceData> fInstance;
    TRef<TPlaybackEngine> fEngine;
    bool fMixEditorModule = false;
    IMixEditorWindow* fMixEditor = nullptr;
    std::vector<TRef<IDatabase>> fDatabases;
    // Each without parent (a taskbar button of its own), freed by the form.
    std::vector<std::pair<TRef<IDatabase>, QWidget*>> fDatabaseWindows;
    void FreeDatabaseWindows();
    std::unique_ptr<TVCLMessageQueue> fQueue;
    bool fCreated = false;
    bool fFirstShow = true;
    TMainFormOptions fMainWindowOptions;
    int fTotalPlayerCount = 0;
    std::vector<QWidget*> fPlaylistForms;
    std::vector<std::vector<QWidget*>> fPlayerForms;
    TSystemLogViewerForm* fSystemLogViewer = nullptr;
    QSystemTrayIcon* fTrayIcon = nullptr;
    TInstanceServer* fInstanceServer = nullptr;
    std::string fClockFormat = kDefaultClockFormat;
    TLogCategories fStatusBarLogCategories;
    std::string fConfigPassword;
    bool fControlPanelLocked = false;
    // The clock's text as last shown, and the actions the clock's pass keeps
    // up to date, found once.
    std::string fClockShown;
    // The whole second of the corrected time that fClockShown shows.
    int64_t fClockSecond = INT64_MIN;
    // Whether the windows of the checked actions are watched (until the form goes).
    bool fWatchActionWindows = true;
    QAction* fLockControlPanelAction = nullptr;
    QAction* fCartWallAction = nullptr;
    QAction* fMixEditorAction = nullptr;

    TRef<IActionList> fMenuActions;
    TRef<IScriptingModule> fScriptingModule;
    std::vector<QAction*> fPlaylistEntries;
    std::vector<std::pair<QAction*, QAction*>> fToolbarLinks;
    std::vector<std::pair<QAction*, bool>> fToolbarSkin;
    bool fToolbarList = false;
    bool fToolbarCaptions = true;
    bool fToolbarAutoSize = false;
    bool fToolbarVisible = true;
    std::vector<QMetaObject::Connection> fEditConnections;
    // The clock's pass, on the screen only. Last: it goes first, before what it calls.
    std::unique_ptr<TSeenPolling> fClock;
};

} // namespace korvandi
