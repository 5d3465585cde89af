#pragma once

// The window of the mode "dbserver": the database server (database/net/
// db_server.h) with tabs "Databases" (the instance's own music databases,
// checked to serve them), "Clients" (the client accounts) and "Status" (the
// system log), a panel that shows the latest authorization request with
// "Add..." and "Ignore", and a tray icon while the window is minimised.
// The server starts with the window and stops with it, writing the accounts
// and the choice of databases.
//
// Without a display the mode stays headless (the server alone).

#include <functional>

#include <QMainWindow>

#include "config_gui/object_list_pages.h"
#include "database/net/db_server.h"
#include "gui/base_main_window_class.h"
#include "gui/display.h"

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;

namespace korvandi {

class TSystemLogTreeView;

inline constexpr const char* kDBServerIcon = "mainicon_02";
inline constexpr const char* kExitDBServerQuestion = "Exit KorvandiDB Internet Server?";

// The "Clients" page: the server's client accounts with Add, Remove and Configure.
class TDBServerClientListConfigPageForm final : public TConfigObjectListConfigPageForm {
    Q_OBJECT
public:
    static const TClass Class;
    TDBServerClientListConfigPageForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                      TRef<IConfigObjectList> iClients);
};

class TDBServerMainForm final : public QMainWindow {
    Q_OBJECT
public:
    // Runs the configuration dialog of a new account; true when it is to be added.
    using TAccountDialogRunner = std::function<bool(const TRef<IDBServerClient>&)>;

    // Starts the server on iHost:iPort (kDBServerPort on every interface for
    // the program; tests take a free loopback port). Raises when the port
    // cannot be had.
    TDBServerMainForm(const TRef<IInstanceData>& iInstance,
                      const std::string& iHost = "::", uint16_t iPort = kDBServerPort);
    ~TDBServerMainForm() override;

    TDBServer& Server() const { return *fServer; }
    // Replaces the account dialog (tests).
    void SetAccountDialogRunner(TAccountDialogRunner iRunner) { fRunAccountDialog = std::move(iRunner); }

    // The request panel's buttons.
    void AddRequestedAccount();
    void IgnoreRequest();
    // Minimising hides the window behind the tray icon; Restore brings it back.
    void MinimizeToTray();
    void RestoreFromTray();

    QTabWidget* Pages() const { return fPages; }
    QFrame* RequestPanel() const { return fRequestPanel; }
    QLabel* RequestLabel() const { return fRequestLabel; }
    QPushButton* AddRequestButton() const { return fAddRequest; }
    QPushButton* IgnoreRequestButton() const { return fIgnoreRequest; }
    TConfigObjectListTreeView* DatabaseView() const { return fDatabases; }
    QSystemTrayIcon* TrayIcon() const { return fTray; }

protected:
    // Asks before the window closes.
    void closeEvent(QCloseEvent* iEvent) override;
    void changeEvent(QEvent* iEvent) override;

private:
    void ShowRequest();
    // Hides the rows of connections that are not own music databases.
    void HideForeignDatabases();

    TRef<IInstanceData> fInstance;
    TRef<TDBServer> fServer;
    TAccountDialogRunner fRunAccountDialog;
    QTabWidget* fPages = nullptr;
    QFrame* fRequestPanel = nullptr;
    QLabel* fRequestLabel = nullptr;
    QPushButton* fAddRequest = nullptr;
    QPushButton* fIgnoreRequest = nullptr;
    TConfigObjectListTreeView* fDatabases = nullptr;
    TDBServerClientListConfigPageForm* fClientPage = nullptr;
    TSystemLogTreeView* fStatus = nullptr;
    QSystemTrayIcon* fTray = nullptr;
    QMenu* fTrayMenu = nullptr;
};

// The mode "dbserver" with its window when there is a display, else the
// headless server.
class TDBServerWindowMainWindowClass final : public TBaseMainWindowClass {
public:
    std::string GetClassID() override { return kDBServerCategory; }
    // Without a display it serves headless.
    bool NeedsDisplay() override { return false; }
    void Run(const TRef<IInstanceData>& iInstance) override;
};

} // namespace korvandi
