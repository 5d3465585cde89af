#pragma once

// The window of one on-air playlist: the control bar (automation switch,
// STOP, PLAY and NEXT, the item count and duration box, the played-items
// toggle) above the on-air playlist view, which fills the rest. The window
// drives its playback control directly on the GUI thread and follows it
// through its own message queue.

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "gui/gui_options.h"
#include "playout/gui/playback_tree_view.h"

namespace korvandi {

class TVCLMessageQueue;

// What the item count and duration box shows.
enum TPlaybackStatusMode : uint8_t { psmEndTime, psmRemaining, psmTotal };

inline constexpr TControlBarOptions kDefaultControlBarOptions{
    cboVisible,     cboSeparateAutomationButtons, cboAssistNextButton, cboAutomationFlash, cboShowEvents,
    cboShowDuration};

class TPlaybackForm : public QWidget {
    Q_OBJECT
public:
    using TMixEditorRequestEvent = std::function<void(TPlaybackForm&, const TRef<IPlaylist>&)>;

    TPlaybackForm(QWidget* iOwner, const TRef<IPlaybackControl>& iControl, TRef<IInstanceData> iInstance);
    ~TPlaybackForm() override;

    TPlaybackTreeView& View() { return *fView; }
    TRef<IPlaybackControl> GetPlaybackControl() const { return fControl; }
    TControlBarOptions ControlBarOptions() const { return fOptions; }
    TPlaybackStatusMode StatusMode() const { return fStatusMode; }
    void SetOnMixEditorRequest(TMixEditorRequestEvent iEvent) { fOnMixEditorRequest = std::move(iEvent); }

    QPushButton& AssistAutoButton() { return *fAssistAuto; }
    QPushButton& AssistButton() { return *fAssist; }
    QPushButton& AutoButton() { return *fAuto; }
    QPushButton& StopButton() { return *fStop; }
    QPushButton& PlayButton() { return *fPlay; }
    QPushButton& NextButton() { return *fNext; }
    QPushButton& StatusBox() { return *fStatus; }
    QPushButton& HidePlayedButton() { return *fHidePlayed; }
    QWidget& ControlBar() { return *fControlBar; }

    void UpdateControlBar();
    void UpdateStatus();
    // NEXT: AssistNext in assist mode; in automation AutomationForceNext
    // with iForce (Shift at the press), else AutomationNext.
    void Next(bool iForce);

private:
    void HandleMessage(const TRef<IBaseMessage>& iMessage);
    void PaintButtons();

    TRef<IInstanceData> fInstance;
    TRef<IPlaybackControl> fControl;
    TPlaybackTreeView* fView = nullptr;
    std::unique_ptr<TVCLMessageQueue> fQueue;
    TControlBarOptions fOptions = kDefaultControlBarOptions;
    TPlaybackStatusMode fStatusMode = psmEndTime;
    bool fNextShift = false;
    QTimer fTimer;
    QWidget* fControlBar = nullptr;
    QPushButton* fAssistAuto = nullptr;
    QPushButton* fAssist = nullptr;
    QPushButton* fAuto = nullptr;
    QPushButton* fStop = nullptr;
    QPushButton* fPlay = nullptr;
    QPushButton* fNext = nullptr;
    QPushButton* fStatus = nullptr;
    QPushButton* fHidePlayed = nullptr;
    TMixEditorRequestEvent fOnMixEditorRequest;
};

} // namespace korvandi
