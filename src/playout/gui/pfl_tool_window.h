#pragma once

// A small pre-listening player among the screen objects: the presenter drags
// an item onto it (from a playlist, a browser or the file manager) and hears
// it on the pre-listening output that the device mapping gives the PFL
// player, with start, pause, jump to the end, close and a position bar. It
// plays through a PFL source control of its own, apart from the on-air
// players.

#include <memory>
#include <string>

#include "core/contracts/audio_contracts.h"
#include "playout/gui/tool_window.h"

class QLabel;
class QMimeData;
class QSlider;
class QToolButton;

namespace korvandi {

class IMainThreadWindow;
class ISourceControl;
class IPlaylist;
class IPlaylistItem;
class TPlaylistDropTarget;

inline constexpr int kPFLTimerInterval = 100;
inline constexpr int kPFLBarMax = 1001;
inline constexpr const char* kPFLDragItemHere = "Drag item here";
inline constexpr const char* kPFLNotCueable = "---";

// The bar's position (0..1000) for a position in an item of a duration; 0
// for an item whose duration is 0 or not known yet.
int PFLBarPosition(TTimeValue iPosition, TTimeValue iDuration);

class TPFLToolWindowForm final : public TBaseToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowForm::TClass {
    public:
        TClass() : TBaseToolWindowForm::TClass("TPFLToolWindowForm") {}
        std::string GetClassID() const override { return "PFLPlayer"; }
        std::string GetClassDescription() const override;
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TPFLToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    ~TPFLToolWindowForm() override;

    QSlider* PositionBar() const { return fBar; }
    QToolButton* PauseButton() const { return fPause; }
    QToolButton* StartButton() const { return fStart; }
    QToolButton* EndMonButton() const { return fEndMon; }
    QToolButton* CloseButton() const { return fClose; }
    QLabel* TimePanel() const { return fTime; }
    const TRef<ISourceControl>& SourceControl() const { return fSourceControl; }

    // A PFL source control for the item on the PFL player's device, started;
    // it replaces the one loaded. A failure leaves the window as it was and
    // passes on.
    void LoadItem(const TRef<IPlaylistItem>& iItem);
    // Lets the loaded item go.
    void CloseItem();
    void Start();
    void Pause();
    void EndMon();
    // The bar moved to iPosition by the user: seek there and play.
    void Seek(int iPosition);
    // The buttons, bar and time panel for the loaded item.
    void UpdateControls();
    // The bar and time of the playing item, then the controls.
    void TimerTick();

    // An in-program drag: not from this window, offering a playlist whose
    // first item is playable.
    bool CanDrop(const QMimeData& iData);
    // With Shift: a hook container of the items; else a copy of one item or a
    // container of copies of several.
    void Drop(const QMimeData& iData, Qt::KeyboardModifiers iModifiers);
    // What a dropped playlist loads.
    TRef<IPlaylistItem> ItemOfDroppedPlaylist(const TRef<IPlaylist>& iPlaylist, bool iHooks);

    int GetDefaultHeight() override;

protected:
    void showEvent(QShowEvent* iEvent) override;
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;
    // The loaded control's changes update the controls.
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;

private:
    void ReleaseSourceControl();
    void SetPolling(bool iOn);

    TRef<ISourceControl> fSourceControl;
    TPlaylistDropTarget* fDropTarget = nullptr;
    bool fUpdating = false;
    std::unique_ptr<IMainThreadWindow> fTimer;
    QSlider* fBar;
    QToolButton* fPause;
    QToolButton* fStart;
    QToolButton* fEndMon;
    QToolButton* fClose;
    QLabel* fTime;
};

} // namespace korvandi
