#pragma once

// "Import Playlist Contents - Preview": the hour playlists an hour-playlist
// import filter read, by slot and by target category, and the choice of the
// categories they go into (a playlist's tag is its position among them).

#include <string>
#include <vector>

#include "database/korvandi_db.h"
#include "gui/form_base.h"

class QListWidget;
class QPushButton;
class QTabBar;

namespace korvandi {

class TDBTextPlaylistTreeView;

inline constexpr const char* kImportPreviewCaption = "Import Playlist Contents - Preview";

class TDBPlaylistImportPreviewForm final : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;

    TDBPlaylistImportPreviewForm(QWidget* iOwner, std::vector<TRef<IPlaylist>> iPlaylists,
                                 TRef<IKorvandiDB> iDatabase, const TRef<IInstanceData>& iInstance);

    // Category numbers; kept in ascending order.
    void SetSelectedCategories(std::vector<int> iCategories);
    const std::vector<int>& SelectedCategories() const { return fSelected; }
    // "Select Categories...".
    void SelectCategories();
    // The playlist the view shows for the chosen slot and tab; null for none.
    TRef<IPlaylist> ShownPlaylist() const { return fShown; }

    QListWidget* SlotList() const { return fSlots; }
    QTabBar* CategoryTabs() const { return fTabs; }
    TDBTextPlaylistTreeView* View() const { return fView; }
    QPushButton* SelectCategoriesButton() const { return fSelect; }
    QPushButton* OkButton() const { return fOk; }
    QPushButton* CancelButton() const { return fCancel; }

private:
    void RebuildTabs();
    void ShowPlaylist();

    TRef<IKorvandiDB> fDB;
    std::vector<TRef<IPlaylist>> fPlaylists;
    std::vector<std::string> fCategoryNames;
    std::vector<int> fSelected;
    TRef<IPlaylist> fShown;
    QListWidget* fSlots;
    QTabBar* fTabs;
    TDBTextPlaylistTreeView* fView;
    QPushButton* fSelect;
    QPushButton* fOk;
    QPushButton* fCancel;
};

} // namespace korvandi
