#pragma once

// "Select Playlist": a week of stored hour playlists of one station and
// category, each hour in light green with its running time (and a warning
// sign when it falls short of the category's target) or in light red when
// it holds none. The user picks an hour to open, moves by weeks, switches
// categories and deletes the playlists of an hour, a day or the week.

#include "database/korvandi_db.h"
#include "dbadmin/playlist_week_grid.h"
#include "gui/form_base.h"

class QAction;
class QLabel;
class QMenu;
class QTabBar;
class QTableWidget;
class QToolButton;

namespace korvandi {

inline constexpr const char* kSelectPlaylistCaption = "Select Playlist";
inline constexpr uint32_t kPlaylistSlotColor = 0xD0F5A9; // RGB 208, 245, 169
inline constexpr uint32_t kEmptySlotColor = 0xF5A9A9;    // RGB 245, 169, 169

class TDBSelectPlaylistForm final : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;

    TDBSelectPlaylistForm(QWidget* iOwner, TDateTime iSlot, int iCategory, IKorvandiDB& iDatabase,
                          const TRef<IInstanceData>& iInstance);

    TPlaylistWeekGrid& Grid() { return fGrid; }
    // Fills the cells from the grid's counts.
    void Redraw();
    void PreviousWeek();
    void NextWeek();
    // Ask, then delete (the slot, its day, the shown week).
    void DeletePlaylist();
    void DeleteDay();
    void DeleteWeek();

    QTabBar* CategoryTabs() const { return fTabs; }
    QTableWidget* GridView() const { return fTable; }
    QLabel* WeekLabel() const { return fWeek; }
    QToolButton* PreviousButton() const { return fPrevious; }
    QToolButton* NextButton() const { return fNext; }
    QMenu* PopupMenu() const { return fMenu; }
    QAction* DeletePlaylistAction() const { return fDeletePlaylist; }
    QAction* DeleteDayAction() const { return fDeleteDay; }
    QAction* DeleteWeekAction() const { return fDeleteWeek; }
    QPushButton* OkButton() const { return fOk; }
    QPushButton* CancelButton() const { return fCancel; }

private:
    void FocusSlot();
    void CellFocused(int iRow, int iColumn);
    void RunDelete(const std::string& iQuestion, void (TPlaylistWeekGrid::*iDelete)());

    TPlaylistWeekGrid fGrid;
    QTabBar* fTabs;
    QToolButton* fPrevious;
    QToolButton* fNext;
    QLabel* fWeek;
    QTableWidget* fTable;
    QMenu* fMenu;
    QAction* fDeletePlaylist;
    QAction* fDeleteDay;
    QAction* fDeleteWeek;
    QPushButton* fOk;
    QPushButton* fCancel;
    bool fRedrawing = false;
};

} // namespace korvandi
