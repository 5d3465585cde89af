#pragma once

// TMainForm: the main window of the on-air program. It owns the playout
// engine: it makes and initialises it before any other window, makes one
// playlist window per playlist and one player window per player, and hands
// each window to a placement operation its subclass implements (the
// automatic arrangement, auto_main_form.h). Its parts, each made once the
// engine exists: the desktop's files (main_window_desktop.h), the commands
// and toolbar (main_window_commands.h) and the database windows
// (main_window_databases.h). It opens the start-up desktop,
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
// "skin"/"MainWindow"/"Color", "passwords"/"Passwords"/"Shutdown"; the
// window's position in "position"/"MainWindow".

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
#include "playout/gui/main_window_commands.h"
#include "playout/gui/main_window_databases.h"
#include "playout/gui/main_window_desktop.h"

class QLabel;
class QSystemTrayIcon;
class QToolBar;

namespace korvandi {

class IPlaylist;
class TInstanceServer;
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
    TCartwallEmbeddedOptions CartWallEmbeddedOptions() const { return fCartWallEmbeddedOptions; }
    QWidget* ProgressPanel() const { return fProgressPanel; }
    // The screen objects, each owning its window.
    const TRef<TToolWindowList>& ScreenObjects() const { return fScreenObjects; }
    QWidget* BrowserHost() const { return fBrowserHost; }
    const std::vector<std::vector<QWidget*>>& PlayerForms() const { return fPlayerForms; }
    TProgressPanel* GlobalProgressBar() const;

    // The parts; each exists once FormCreate made it.
    TMainWindowDesktop& Desktop() const { return *fDesktop; }
    TMainWindowCommands& Commands() const { return *fCommands; }
    TMainWindowDatabases& Databases() const { return *fDatabases; }
    // An action of the window ("acSaveDesktop" ...) or a toolbar entry ("tbNew" ...) by name.
    QAction* Command(const char* iName) const { return WindowCommand(this, iName); }
    // A pop-up menu ("mnuOpen", "mnuSave", "mnuInsert", "mnuActions", "mnuAbout") by name.
    QMenu* PopupMenu(const char* iName) const { return WindowPopupMenu(this, iName); }
    void UpdateActionStates() { fCommands->UpdateActionStates(); }
    // The mix editor; none until first used.
    QWidget* MixEditor() const { return fCommands ? fCommands->MixEditor() : nullptr; }
    // Items a browser pane handed over (main_form_browser.cpp): always into
    // playlist 1, by the mode and the keys held (Shift: at the next item,
    // Ctrl: at playlist 1's insertion point).
    void InsertBrowserPlaylist(const TRef<IPlaylist>& iPlaylist, uint8_t iMode);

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

    // The parts, made once the engine and the window's options are there.
    void CreateParts();

    TRef<IInstanceData> fInstance;
    TRef<TPlaybackEngine> fEngine;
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
    // The clock's text as last shown.
    std::string fClockShown;
    // The whole second of the corrected time that fClockShown shows.
    int64_t fClockSecond = INT64_MIN;
    std::unique_ptr<TMainWindowDesktop> fDesktop;
    std::unique_ptr<TMainWindowDatabases> fDatabases;
    // Last of the parts: it holds the others.
    std::unique_ptr<TMainWindowCommands> fCommands;
    // The clock's pass, on the screen only. Last: it goes first, before what it calls.
    std::unique_ptr<TSeenPolling> fClock;
};

} // namespace korvandi
