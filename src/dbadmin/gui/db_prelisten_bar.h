#pragma once

// The pre-listening bar under the item list of the database program's main
// window: plays the selected item of the item list or of the playlist view
// (or items dropped on it) on the pre-listening device, stops, jumps to the
// end, follows and moves the position, and says what a double click on the
// lists does (play or edit).

#include <QObject>

#include <memory>

#include "core/object/instance_data.h"
#include "database/korvandi_db.h"
#include "dbadmin/db_main_commands.h"

class QLabel;
class QSlider;
class QToolButton;
class QWidget;

namespace korvandi {

class IMainThreadWindow;
class IPlaylist;
class IPlaylistItem;
class ISourceControl;
class TDBItemTreeView;
class TDBTextPlaylistTreeView;

inline constexpr const char* kErrorPlayingItem = "Error playing item: %s";

class TDBPrelistenBar : public QObject {
    Q_OBJECT
public:
    // The bar's widget is made without a parent; the library tab places it.
    TDBPrelistenBar(TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance);
    ~TDBPrelistenBar() override;

    QWidget& Widget() const { return *fBar; }
    // The lists whose selection "Listen to selected item" plays.
    void SetViews(TDBItemTreeView& iItemList, TDBTextPlaylistTreeView& iPlaylistView);

    void Play(const TRef<IPlaylistItem>& iItem);
    void Stop();
    // Stops what plays without showing it (the window closes).
    void Release();
    bool IsPlaying() const { return fSource != nullptr; }
    // Plays the selected item: the item list's, unless the playlist view has the focus.
    void ListenToSelection();
    // The double click mode the user chose.
    bool DoubleClickPlays() const;
    bool DoubleClickEdits() const;

    void ApplyCommandState(const TDBMainCommands& iEnabled);
    // Shows the state of what plays.
    void Update();

private:
    void TimerTick();
    void Seek(int iPosition);
    void SetPolling(bool iOn);
    void PlayDroppedItems(const TRef<IPlaylist>& iItems, bool iShift);

    TRef<IKorvandiDB> fDB;
    TRef<IInstanceData> fInstance;
    TDBItemTreeView* fItemList = nullptr;
    TDBTextPlaylistTreeView* fPlaylistView = nullptr;
    TRef<ISourceControl> fSource;
    std::unique_ptr<IMainThreadWindow> fTimer;
    bool fUpdating = false;
    QWidget* fBar = nullptr;
    QToolButton* fStart = nullptr;
    QToolButton* fStop = nullptr;
    QToolButton* fEnd = nullptr;
    QToolButton* fPlays = nullptr;
    QToolButton* fEdits = nullptr;
    QSlider* fTrack = nullptr;
    QLabel* fTime = nullptr;
};

} // namespace korvandi
