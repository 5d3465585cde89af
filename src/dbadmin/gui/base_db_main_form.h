#pragma once

// The database program's main window: one music database connection with the
// tabs "Library" (TDBLibraryTab: the browser, the search box and the item
// list with the pre-listening bar, TDBPrelistenBar) and "Playlist"
// (TDBPlaylistTab: the stored hour playlists of the connection's station, one
// per playlist category, for the hour slot shown above them, with the library
// panel below). The window owns the three parts and keeps the frame: the
// menus, the station choice, the command rights of the connected user, the
// status bar with the progress of long operations, the message queue, the
// window position and the caption. The back ends add their variants
// (TLiteDBMainForm, TProDBMainForm ...).

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>

#include "core/base/interfaced_object.h"
#include "core/contracts/progress_indicator.h"
#include "core/object/instance_data.h"
#include "database/korvandi_db.h"
#include "dbadmin/db_main_commands.h"
#include "dbadmin/gui/db_library_tab.h"
#include "dbadmin/gui/db_playlist_tab.h"
#include "dbadmin/gui/db_prelisten_bar.h"
#include "gui/gui_options.h"
// kPreferencesCategory, the configuration category of the dialogs' choices.
#include "gui/playlist_dialogs.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QTabWidget;

namespace korvandi {

class TVCLMessageQueue;

inline constexpr const char* kDBMainFormCaption = "KorvandiDB";
inline constexpr const char* kDBMainWindowPosition = "DBMain";
inline constexpr const char* kDBMainSection = "DBMain %s";
inline constexpr const char* kShowItemColorsKey = "ShowItemColors";
inline constexpr const char* kFixedTimeHardWaitKey = "FixedTimeHardWait";
inline constexpr const char* kFixedTimeSoftWaitKey = "FixedTimeSoftWait";
inline constexpr const char* kLibraryColumnsPrefix = "Library";
inline constexpr const char* kInitErrors = "%d error(s) occured during initialization.";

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

    // The window's parts.
    TDBLibraryTab& Library() const { return *fLibrary; }
    TDBPlaylistTab& Playlist() const { return *fPlaylist; }
    TDBPrelistenBar& PrelistenBar() const { return *fPrelisten; }

    QTabWidget& Tabs() const { return *fTabs; }
    QLabel& StatusLabel() const { return *fStatusText; }
    QProgressBar& ProgressBar() const { return *fProgress; }
    QMenu* StationMenu() const { return fStationMenu; }
    QAction* StationMenuAction() const { return fStationMenuAction; }
    QAction* FindCommand(const std::string& iObjectName) const;

    uint8_t GetFixedTimeWait() const { return fFixedTimeWait; }
    std::string GetPreferencesSection() const;
    // The state the command rights are decided on, as the window is now.
    TDBMainState CommandState();

    // --- frame commands ---
    void SwitchStation(uint32_t iStation);
    void SetItemColorMode(TShowItemColors iMode);
    void SetFixedTimeWait(uint8_t iFlags);
    void UpdateCaption();
    void UpdateStatusText();
    // Runs the rights pass. The window also runs it, with the status text,
    // once the program is idle after a focus move, a click, a key or a tab
    // change, and at once on the connection's connect and disconnect.
    void UpdateCommands();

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
    void showEvent(QShowEvent* iEvent) override;
    void closeEvent(QCloseEvent* iEvent) override;
    bool eventFilter(QObject* iWatched, QEvent* iEvent) override;

private:
    TDBMainWindowLinks Links();
    void BuildMenus();
    // The library tab's entries of the Database menu, above "Exit".
    void AddLibraryDatabaseCommands();
    void BuildStatusBar();
    void BuildStationMenu();
    void ReadPreferences();
    void WritePreferences();
    void TabChanged(int iIndex);
    void HandleMessage(const TRef<IBaseMessage>& iMessage);
    void ShowInitializationErrors();
    void ApplyCommandState(const TDBMainState& iState);
    // Asks for one pass of the commands and the status text when the events
    // of this moment are handled.
    void RequestIdleUpdate();

    TRef<IKorvandiDB> fDB;
    TRef<IInstanceData> fInstance;
    const bool fInProcess;
    bool fFirstShow = true;
    bool fClosing = false;
    bool fIdleUpdatePending = false;

    TRef<IStrings> fStations;
    int fStationIndex = -1;
    uint8_t fFixedTimeWait = kWaitForHardFixedTime;
    std::string fStatusTextValue;

    std::unique_ptr<TVCLMessageQueue> fQueue;
    // The parts; the destructor lets the queue and the tabs' views go first.
    std::unique_ptr<TDBPrelistenBar> fPrelisten;
    std::unique_ptr<TDBLibraryTab> fLibrary;
    std::unique_ptr<TDBPlaylistTab> fPlaylist;

    QTabWidget* fTabs = nullptr;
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
};

} // namespace korvandi
