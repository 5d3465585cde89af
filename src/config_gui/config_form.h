#pragma once

// The configuration program's main window: a menu tree beside a stack of
// pages (welcome, playlists, one playlist, one player, the audio devices, then
// every page the modules register for the configuration program), with
// "Save" and "Cancel". It edits the data folder's configuration of the
// instance it runs on: nothing is written before "Save", which writes the
// playlists and players, asks every module page to apply and save, writes the
// device mapping and closes; "Cancel" closes without writing.
//
// While it exists the window is in the instance's client list as its engine
// information, so the device tree and the pages see the counts being edited.

#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

#include "config_gui/playout_settings.h"
#include "core/base/interfaced_object.h"
#include "core/contracts/playout_contracts.h"
#include "core/object/instance_data.h"
#include "gui/form_base.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvandi {

class TDeviceConfigTreeView;

inline constexpr const char* kConfigFormCaption = "Korvandi Configuration";
inline constexpr const char* kConfigWelcomeText = "Welcome to the Korvandi configuration utility!";
inline constexpr const char* kInitErrorsText = "%d error(s) occured during initialization.";

// The fixed sheets of the page stack; the module pages follow.
enum TConfigSheet : int {
    csWelcome = 0,
    csPlaylists = 1,
    csPlaylist = 2,
    csPlayer = 3,
    csDeviceConfig = 4,
    csFirstModulePage = 5,
};

class TConfigForm final : public QWidget, public TSemiInterfacedObject, public IEngineInfo {
    Q_OBJECT
public:
    explicit TConfigForm(const TRef<IInstanceData>& iInstance, QWidget* iOwner = nullptr);
    ~TConfigForm() override;

    // IEngineInfo: the counts being edited.
    int GetPlaybackControlCount() override;
    int GetPlayerCount(int iPlaybackControl) override;
    int GetCartPlayerCount() override;
    void SetCartPlayerCount(int iValue) override;

    // Writes everything, then closes. A page that fails stops it there and
    // leaves the window open.
    void Save();
    void Cancel();

    // The records being edited.
    TPlayoutSettings& Settings() { return fSettings; }
    TPlaylistSettings& CurrentPlaylist() { return fSettings.Playlists[fCurrentPlaylist]; }
    TPlayerSettings& CurrentPlayer() { return CurrentPlaylist().Players[fCurrentPlayer]; }
    // Selects the menu node of a playlist or of one of its players (from 0).
    void SelectPlaylist(int iPlaylist);
    void SelectPlayer(int iPlaylist, int iPlayer);

    QTreeWidget* Menu() const { return fMenu; }
    QStackedWidget* PageStack() const { return fPages; }
    TDeviceConfigTreeView* DeviceTree() const { return fDeviceTree; }
    QSpinBox* PlaylistCountEdit() const { return fPlaylistCount; }
    QSpinBox* PlayerCountEdit() const { return fPlayerCount; }
    QTabWidget* PlaylistTabs() const { return fPlaylistTabs; }
    QTabWidget* PlayerTabs() const { return fPlayerTabs; }
    QPushButton* SaveButton() const { return fSaveButton; }
    QPushButton* CancelButton() const { return fCancelButton; }
    const std::vector<TBaseConfigPageForm*>& ModulePages() const { return fModulePages; }

    // The first show asks for the configuration password (after saying how
    // many errors the start logged) before the window appears; a refused
    // password leaves it hidden and closed.
    void setVisible(bool iVisible) override;

protected:
    // Return and Enter that no control took press "Save", Escape "Cancel".
    void keyPressEvent(QKeyEvent* iEvent) override;

private:
    void Build();
    QWidget* NewWelcomeSheet();
    QWidget* NewPlaylistsSheet();
    QWidget* NewPlaylistSheet();
    QWidget* NewPlayerSheet();
    void BuildMenu();
    void AddModulePages();
    void RebuildPlaylistNodes();
    void RebuildPlayerNodes(QTreeWidgetItem& iPlaylistNode, int iPlaylist);
    void MenuChanged(QTreeWidgetItem* iNode);
    void LoadPlaylistPage();
    void LoadPlayerPage();
    // False when the user cancelled the password prompt.
    bool CheckPassword();
    void ShowInitializationErrors();

    TRef<IInstanceData> fInstance;
    TPlayoutSettings fSettings;
    int fCurrentPlaylist = 0;
    int fCurrentPlayer = 0;
    int fCartPlayerCount = 0;
    bool fFirstShow = true;
    // The errors the log held once the window was made: those of the start.
    int fStartErrors = 0;
    // Set while the controls are loaded from a record, so that their change
    // signals do not store into it.
    bool fLoading = false;
    std::vector<std::function<void()>> fPlaylistLoaders;
    std::vector<std::function<void()>> fPlayerLoaders;
    std::vector<TBaseConfigPageForm*> fModulePages;

    QTreeWidget* fMenu = nullptr;
    QTreeWidgetItem* fPlaylistsNode = nullptr;
    QStackedWidget* fPages = nullptr;
    TDeviceConfigTreeView* fDeviceTree = nullptr;
    QSpinBox* fPlaylistCount = nullptr;
    QSpinBox* fPlayerCount = nullptr;
    QLabel* fPlaylistCaption = nullptr;
    QLabel* fPlayerCaption = nullptr;
    QTabWidget* fPlaylistTabs = nullptr;
    QTabWidget* fPlayerTabs = nullptr;
    QPushButton* fSaveButton = nullptr;
    QPushButton* fCancelButton = nullptr;
};

} // namespace korvandi
