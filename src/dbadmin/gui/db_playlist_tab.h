#pragma once

// The playlist tab of the database program's main window: the stored hour
// playlists of the connection's station, one per playlist category, for the
// hour slot shown above them, with the library panel below while the tab is
// shown, and the tab's commands: moving the slot, saving and clearing,
// inserting items, generating from templates and the mini scheduler,
// importing and exporting playlists, and the mix editor.

#include <QList>
#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

#include "core/object/factory_class.h"
#include "core/object/instance_data.h"
#include "database/korvandi_db.h"
#include "dbadmin/database_playlist.h"
#include "dbadmin/db_main_commands.h"
#include "dbadmin/gui/db_main_window_parts.h"

class QAction;
class QComboBox;
class QDateEdit;
class QMenu;
class QSplitter;
class QTabBar;
class QToolBar;

namespace korvandi {

class IMixEditorWindow;
class TDBPrelistenBar;
class TDBTextPlaylistTreeView;
class TVCLMessageQueue;

inline constexpr const char* kPlaylistModifiedSave = "Playlist has been modified. Save it?";
inline constexpr const char* kCategoryGroupsSQL =
    "SELECT DISTINCT groupname FROM playlist_categories ORDER BY groupname";

class TDBPlaylistTab : public QObject {
    Q_OBJECT
public:
    // Builds the tab's page; Load fills it.
    TDBPlaylistTab(TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance, TDBMainWindowLinks iLinks,
                   TDBPrelistenBar& iPrelisten);

    QWidget& Page() const { return *fPage; }
    // The library panel under the hour while the tab is shown, and back.
    void DockLibraryPanel(QWidget& iPanel);
    void UndockLibraryPanel(QWidget& iPanel);

    // Fills the hour choice, reads the categories and their groups, and
    // loads the slot of iNow's hour. The playlists are announced on iQueue,
    // whose update state answers the window hands to HandleUpdateState.
    void Load(TVCLMessageQueue& iQueue, TDateTime iNow, uint8_t iFixedTimeWait);
    void SetFixedTimeWait(uint8_t iFlags);

    TDBTextPlaylistTreeView& PlaylistView() const { return *fPlaylistView; }
    QTabBar& CategoryTabs() const { return *fCategoryTabs; }
    TDateTime GetCurrentSlot() const { return fCurrentSlot; }
    int GetCurrentCategory() const { return fCurrentCategory; }
    int GetCategoryCount() const { return static_cast<int>(fPlaylists.size()); }
    TRef<TDatabasePlaylist> GetCategoryPlaylist(int iCategory) const {
        return fPlaylists[static_cast<size_t>(iCategory)];
    }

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

    // A playlist's answer to the query of its update state (the window's
    // queue hands it on); false when the sender is none of the tab's.
    bool HandleUpdateState(const TRef<IBaseMessage>& iMessage);
    // The status bar's text while the hour is shown; empty without categories.
    std::string StatusText() const;
    void FillCommandState(TDBMainState& ioState);
    void ApplyCommandState(const TDBMainCommands& iEnabled);

private:
    void BuildPage(TDBPrelistenBar& iPrelisten);
    void BuildCommands(QToolBar& ioToolbar);
    void RebuildImportMenu();
    void LoadCategories();
    void LoadCategoryGroups();
    void SlotControlsChanged();
    void ShowSlotInControls();
    void QueryUpdateState(int iCategory);

    TRef<IKorvandiDB> fDB;
    TRef<IInstanceData> fInstance;
    TDBMainWindowLinks fLinks;
    TVCLMessageQueue* fQueue = nullptr;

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
    bool fUpdatingSlotControls = false;
    bool fLoadingCategories = false;

    QWidget* fPage = nullptr;
    QSplitter* fSplitter = nullptr;
    // The heights of the hour and the library on the tab, as the user left
    // them (empty: the hour gets three fifths).
    QList<int> fSplit;
    TDBTextPlaylistTreeView* fPlaylistView = nullptr;
    QTabBar* fCategoryTabs = nullptr;
    QDateEdit* fDate = nullptr;
    QComboBox* fHour = nullptr;

    QAction* fPrevious = nullptr;
    QAction* fNext = nullptr;
    QAction* fGoTo = nullptr;
    QAction* fSave = nullptr;
    QAction* fClear = nullptr;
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
};

} // namespace korvandi
