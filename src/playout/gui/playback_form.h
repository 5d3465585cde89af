#pragma once

// The window of one on-air playlist, from top to bottom: the control bar
// (automation switch, STOP, PLAY and NEXT, the next-event box, the item count
// and duration box, the played-items and edit bar toggles), the edit bar
// (quick editing of the one selected item, hidden at start), the waveform
// pane and the on-air playlist view, which fills the rest. The window drives
// its playback control directly on the GUI thread and follows it and its
// event list through its own message queue.

#include <QLabel>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "gui/gui_options.h"
#include "gui/seen_watch.h"
#include "playout/gui/button_skin.h"
#include "playout/gui/playback_tree_view.h"

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTimeEdit;

namespace korvandi {

class TVCLMessageQueue;
class IMainThreadWindow;
class IGraphicalCueingModule;
class IWaveformView;

// What the item count and duration box shows.
enum TPlaybackStatusMode : uint8_t { psmEndTime, psmRemaining, psmTotal };

// The buttons of the control bar and the edit bar; the order indexes the
// skins and gives their key names.
enum TControlBarButton : uint8_t {
    cbbAssistAuto,
    cbbAssist,
    cbbAuto,
    cbbStop,
    cbbPlay,
    cbbNext,
    cbbEvent,
    cbbEndTime,
    cbbHidePlayedItems,
    cbbEditBar,
    cbbEditTiming,
    cbbEditHourlyFixTime,
    cbbEditUp,
    cbbEditDown
};
template <> inline constexpr int EnumCount<TControlBarButton> = cbbEditDown + 1;

// The value's name without "cbb": "AssistAuto", "Assist", ... "EditDown".
std::string ControlBarButtonName(TControlBarButton iButton);

// A skin key of the playlist window that does not load: its key prefix and the reason.
inline constexpr const char* kPlaybackFormSkinError = "Playlist skin \"%s\": %s";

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
    // Whether the 500 ms tick runs (only while AUTO flashes or a remaining time counts down).
    bool IsTicking() const { return fTick != nullptr; }
    void SetOnMixEditorRequest(TMixEditorRequestEvent iEvent) { fOnMixEditorRequest = std::move(iEvent); }

    TALGraphicButton& Button(TControlBarButton iButton) { return *fButtons[iButton]; }
    TALGraphicButton& AssistAutoButton() { return Button(cbbAssistAuto); }
    TALGraphicButton& AssistButton() { return Button(cbbAssist); }
    TALGraphicButton& AutoButton() { return Button(cbbAuto); }
    TALGraphicButton& StopButton() { return Button(cbbStop); }
    TALGraphicButton& PlayButton() { return Button(cbbPlay); }
    TALGraphicButton& NextButton() { return Button(cbbNext); }
    TALGraphicButton& EventBox() { return Button(cbbEvent); }
    TALGraphicButton& StatusBox() { return Button(cbbEndTime); }
    TALGraphicButton& HidePlayedButton() { return Button(cbbHidePlayedItems); }
    QWidget& ControlBar() { return *fControlBar; }

    // The edit bar and its fields.
    QWidget& EditBar() { return *fEditBar; }
    bool EditBarShown() const { return fEditBarShown; }
    QTimeEdit& FixTimeEdit() { return *fFixTime; }
    QTimeEdit& DurationEdit() { return *fDuration; }
    QPlainTextEdit& CommentEdit() { return *fComment; }
    QLineEdit& EndTypeEdit() { return *fEndType; }
    QMenu& TimingMenu() { return *fTimingMenu; }
    QWidget& WaveformPane() { return *fWaveformPane; }
    TRef<IPlaylistItem> EditedItem() const { return fEditedItem; }
    TRef<IPlaylist> EditedPlaylist() const { return fEditedPlaylist; }
    // The timing whose glyph the timing button shows, -1 for none.
    int TimingGlyph() const { return fTimingGlyph; }

    const TALButtonSkin& Skin(TControlBarButton iButton) const { return fSkins[iButton]; }
    // Whether a button is drawn active (AUTO flashing while automation plays).
    bool IsButtonActive(TControlBarButton iButton);

    void UpdateControlBar();
    // The width the control bar needs with every button it can show under
    // its options (in automation, when automation is allowed).
    int FullControlBarWidth();
    // The height the window needs to show iRows rows of the usual height
    // (rows of items in the view's default fonts) below its bars.
    int HeightForRows(int iRows);
    void UpdateStatus();
    void UpdateNextEvent();
    // NEXT: AssistNext in assist mode; in automation AutomationForceNext
    // with iForce (Shift at the press), else AutomationNext.
    void Next(bool iForce);
    // Whether Shift was held at the last press on NEXT.
    bool NextShift() const { return fNextShift; }
    // Shows or hides the edit bar (and the waveform pane with it), then syncs it.
    void SetEditBarShown(bool iShown);
    // The edited item becomes the one selected row's item while the edit bar
    // is shown, none otherwise.
    void SyncEditBar();
    // Moves the edited item one place up (iDelta -1) or down (+1) in its playlist.
    void MoveEditedItem(int iDelta);

protected:
    bool eventFilter(QObject* iWatched, QEvent* iEvent) override;

private:
    void HandleMessage(const TRef<IBaseMessage>& iMessage);
    void PaintButton(TControlBarButton iButton);
    void PaintButtons();
    void BuildEditBar(QWidget* iParent);
    // Default colours, then the skin keys of "Playlist" and "Playlist<index>".
    void LoadSkins();
    void SetEditedItem(const TRef<IPlaylistItem>& iItem, const TRef<IPlaylistItemMetadata>& iMetadata,
                       const TRef<IPlaylist>& iPlaylist);
    // The fields show the edited item; their signals stay blocked meanwhile.
    void RefreshEditBar();
    void SetTimingGlyph(int iTiming);
    // Whether the edited item lies in the playback control itself (not in a container).
    bool EditingTopLevel() const;
    // Enables the move buttons by the edited item's place in its playlist.
    void UpdateMoveButtons();

    TRef<IInstanceData> fInstance;
    TRef<IPlaybackControl> fControl;
    TRef<IEventList> fEventList;
    TRef<IGraphicalCueingModule> fCueing;
    TPlaybackTreeView* fView = nullptr;
    std::unique_ptr<TVCLMessageQueue> fQueue;
    TControlBarOptions fOptions = kDefaultControlBarOptions;
    TPlaybackStatusMode fStatusMode = psmEndTime;
    bool fNextShift = false;
    // AUTO's flashing and the status box, every 500 ms, only while something
    // they show moves with the clock: AUTO flashes while automation plays,
    // or the status box counts the remaining time down to a known end.
    std::unique_ptr<IMainThreadWindow> fTick;
    // Whether the form is seen: the tick runs only then.
    bool fSeen = false;
    bool NeedsTick();
    // Milliseconds until the flashing or the remaining time next turns (at
    // most the tick's interval).
    uint64_t NextTurnMs();
    // Starts or stops the tick as NeedsTick says; called on every change
    // message and mode switch, never from the tick itself.
    void UpdateTick();
    QWidget* fControlBar = nullptr;
    std::array<TALGraphicButton*, EnumCount<TControlBarButton>> fButtons{};
    std::array<TALButtonSkin, EnumCount<TControlBarButton>> fSkins;
    TMixEditorRequestEvent fOnMixEditorRequest;

    QWidget* fEditBar = nullptr;
    bool fEditBarShown = false;
    QTimeEdit* fFixTime = nullptr;
    QTimeEdit* fDuration = nullptr;
    QPlainTextEdit* fComment = nullptr;
    QLineEdit* fEndType = nullptr;
    QMenu* fTimingMenu = nullptr;
    QWidget* fWaveformPane = nullptr;
    // In the waveform pane while the graphical cueing module is loaded.
    IWaveformView* fWaveform = nullptr;
    int fTimingGlyph = -1;
    TRef<IPlaylistItem> fEditedItem;
    TRef<IPlaylistItemMetadata> fEditedMetadata;
    TRef<IPlaylist> fEditedPlaylist;
    // Last: it goes first, before what it calls.
    std::unique_ptr<TSeenWatch> fSeenWatch;
};

} // namespace korvandi
