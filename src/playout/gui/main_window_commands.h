#pragma once

// TMainWindowCommands: the on-air main window's commands. It makes the
// window's actions, its toolbar and the toolbar's pop-up menus, keeps their
// states (enabled by the focused playlist view, checked by the windows they
// show), and runs what the commands do to the focused playlist, the menu
// action list, the event scheduler, scripts, the control panel and the mix
// editor. The desktop's commands it hands to the desktop part, the
// "Database" command to the databases part.
//
// Configuration: "passwords"/"Passwords"/"Config" (the control panel's
// password); the toolbar's entries and style in "skin"/"Toolbar".

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <QImage>
#include <QKeySequence>
#include <QObject>

#include "core/base/interface.h"
#include "playout/gui/main_window_parts.h"

namespace korvandi {

class IActionList;
class IMixEditorWindow;
class IPlaylist;
class IScriptingModule;
class TMainWindowDatabases;
class TMainWindowDesktop;
class TPlaybackTreeView;

// The toolbar's pictures, in the order of the actions' image indexes: 16
// pixels with small icons, else 22. Made once for the process.
const std::vector<QImage>& ToolbarImages(bool iSmall);

class TMainWindowCommands final : public QObject {
    Q_OBJECT
public:
    TMainWindowCommands(TMainWindowLinks iLinks, TMainWindowDesktop& iDesktop,
                        TMainWindowDatabases& iDatabases);
    ~TMainWindowCommands() override;

    // The steps of the window's construction: the actions, toolbar and
    // menus; the menu action list's entries; the Events drop-down of several
    // playlists; which commands show (the cart wall's where iCartWallButton
    // says so); the toolbar's style; the Open and Save menus' playlist entries.
    void CreateActions();
    void BuildActionsMenu();
    void BuildEventsMenu();
    void ApplyCommandVisibility(bool iCartWallButton);
    void ApplyToolbarSettings();
    void BuildOpenSaveEntries();
    // The edit commands follow the focus and the playlist views from the
    // window's first showing until it goes.
    void ConnectEditActions();
    void DisconnectEditActions();
    // The windows of the checked actions are no longer watched (the window goes).
    void StopWatchingActionWindows();
    // The "Database" command and its toolbar entry shown or hidden.
    void ShowDatabaseCommand(bool iVisible);

    bool ToolbarAutoSize() const { return fToolbarAutoSize; }
    bool ControlPanelLocked() const { return fControlPanelLocked; }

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

    void DeleteItemExecute();
    // The chosen files are imported into a list of their own (with a progress
    // window) and go into the playlist in one step.
    void InsertFilesExecute();
    void InsertPlaylistExecute();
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
    void CartWallExecute();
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
    void FreeMixEditor();

protected:
    // The windows whose showing the actions' check marks follow.
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;

private:
    QAction* Command(const char* iName) const { return WindowCommand(fLinks.Window, iName); }
    QMenu* PopupMenu(const char* iName) const { return WindowPopupMenu(fLinks.Window, iName); }
    QAction* AddAction(const char* iName, const char* iCaption, int iImage, const QKeySequence& iShortcut,
                       std::function<void()> iHandler);
    QAction* AddToolbarEntry(const char* iName, const char* iCaption, int iImage, QMenu* iMenu,
                             QAction* iAction);
    // The toolbar entry shows while its action would and the skin lets it.
    void SyncToolbarEntries();
    // The insertion point of the focused view: playlist and index.
    bool FocusedInsertPoint(TRef<IPlaylist>& oPlaylist, int& oIndex) const;
    // The cart wall, the mix editor and the one database window, each none
    // while it does not exist.
    std::array<QWidget*, 3> ActionWindows();

    TMainWindowLinks fLinks;
    TMainWindowDesktop& fDesktop;
    TMainWindowDatabases& fDatabases;
    bool fMixEditorModule = false;
    IMixEditorWindow* fMixEditor = nullptr;
    std::string fConfigPassword;
    bool fControlPanelLocked = false;
    // Whether the windows of the checked actions are watched (until the window goes).
    bool fWatchActionWindows = true;
    // The actions the clock's pass keeps up to date, found once.
    QAction* fLockControlPanelAction = nullptr;
    QAction* fCartWallAction = nullptr;
    QAction* fMixEditorAction = nullptr;

    TRef<IActionList> fMenuActions;
    TRef<IScriptingModule> fScriptingModule;
    std::vector<std::pair<QAction*, QAction*>> fToolbarLinks;
    std::vector<std::pair<QAction*, bool>> fToolbarSkin;
    bool fToolbarList = false;
    bool fToolbarCaptions = true;
    bool fToolbarAutoSize = false;
    bool fToolbarVisible = true;
    std::vector<QMetaObject::Connection> fEditConnections;
};

} // namespace korvandi
