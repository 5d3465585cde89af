#pragma once

// TMixEditorForm: the "Mix Editor" window, which edits the transitions of a
// playlist. A TMultiWaveformEditor shows the items on one timeline; under it
// twelve cue buttons show the focused item's cue points and are dragged onto
// the waveform to set one. The toolbar pre-listens the whole playlist as one
// mix on the PFL output, zooms, undoes, redoes, closes and discards. Every
// change goes to the playlist's items at once; undo, redo and discard give
// each item back its state from a snapshot.
//
// A snapshot keeps each item together with a copy of its state, so an item
// is restored wherever it stands in the playlist by then, and an item that
// has left the playlist is skipped (an on-air playlist moves on while the
// window is open).
//
// GUI thread only; playlist messages and the "MIXEDITOR ..." remote commands
// arrive through the form's queue.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "editors/cue_editor_base.h"
#include "gui/form_base.h"
#include "gui/mix_editor_window.h"
#include "playout/gui/button_skin.h"

class QLabel;

namespace korvandi {

class IMainThreadWindow;
class IMultiAudioSource;
class ISourceControl;
class TMultiWaveformEditor;

inline constexpr int kMixEditorTimerMs = 100;
inline constexpr TTimeValue kMixEditorPreRoll = 3.0;

// A cue button of the mix editor: its cue type is the tag; while the focused
// item lacks that point, the button is dragged onto the waveform to set it.
class TALGraphicCueButton final : public TALGraphicButton, public TSemiInterfacedObject, public ICueMarkerView {
    Q_OBJECT
public:
    TALGraphicCueButton(QWidget* iParent, TCuePositionType iType);

    TCuePositionType Type() const { return fType; }
    TALButtonSkin& Skin() { return fSkin; }
    // Painted in the active look (the focused item has the point).
    void SetActive(bool iActive);
    bool IsActive() const { return fActive; }
    void SetDraggable(bool iDraggable) { fDraggable = iDraggable; }
    bool IsDraggable() const { return fDraggable; }
    bool GetSelectedPositionType(TCuePositionType& oType) override;

protected:
    void mousePressEvent(QMouseEvent* iEvent) override;
    void mouseMoveEvent(QMouseEvent* iEvent) override;

private:
    void ApplyLook();

    TCuePositionType fType;
    TALButtonSkin fSkin;
    bool fActive = false;
    bool fDraggable = false;
    QPoint fPressAt;
};

// One undo state: every item of the playlist with a copy of its state.
struct TMixSnapshot {
    std::string Title;
    std::vector<std::pair<TRef<IPlaylistItem>, TRef<IPersistentListItem>>> Items;
};

class TMixEditorForm : public TBaseInstanceForm, public IMixEditorWindow {
    Q_OBJECT
public:
    enum TToolButton {
        tbPause,
        tbPlay,
        tbPrevious,
        tbNext,
        tbZoomIn,
        tbZoomOut,
        tbZoomOutFull,
        tbUndo,
        tbRedo,
        tbClose,
        tbDiscard,
    };
    static constexpr int kToolButtonCount = tbDiscard + 1;
    static const TClass Class;

    TMixEditorForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    ~TMixEditorForm() override;

    QWidget* Widget() override { return this; }
    // Another playlist starts afresh: initial state, undo and redo.
    void SetPlaylist(const TRef<IPlaylist>& iPlaylist) override;
    TRef<IPlaylist> GetPlaylist() const { return fPlaylist; }

    TMultiWaveformEditor* Editor() const { return fEditor; }
    TALGraphicButton* ToolButton(TToolButton iButton) const { return fToolButtons[iButton]; }
    TALGraphicCueButton* CueButton(TCuePositionType iType) const { return fCueButtons[iType]; }
    const std::vector<TMixSnapshot>& UndoList() const { return fUndoList; }
    const std::vector<TMixSnapshot>& RedoList() const { return fRedoList; }
    // Null until the first play or jump.
    TRef<ISourceControl> PFLSourceControl() const { return fPFLSourceControl; }

    void Play();
    void Pause();
    void JumpPrevious();
    void JumpNext();
    void CueButtonClick(TCuePositionType iType);
    void AddUndoPoint(const std::string& iDescription);
    void Undo();
    void Redo();
    // Asks first; on Yes every item that is still there gets its first state back.
    void DiscardChanges();
    // A "MIXEDITOR ..." command; one whose button is disabled does nothing.
    void ExecuteCommand(const std::string& iCommand);
    // The 100 ms timer: the elapsed time.
    void TimerTick();

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void showEvent(QShowEvent* iEvent) override;
    void hideEvent(QHideEvent* iEvent) override;

private:
    void UpdateButtons();
    void UpdateCueButtons();
    ISourceControl& GetPFLSourceControl();
    void ReleasePFLSourceControl();
    TRef<IMultiPlaylist> CreateMultiPlaylist();
    TMixSnapshot TakeSnapshot();
    // Each snapshot item still in the playlist gets its state back.
    void Restore(const TMixSnapshot& iSnapshot);
    void ApplyToolbarLook();

    TRef<IPlaylist> fPlaylist;
    TMixSnapshot fInitialState;
    std::vector<TMixSnapshot> fUndoList;
    std::vector<TMixSnapshot> fRedoList;
    TMixSnapshot fCurrentSnapshot;
    TRef<ISourceControl> fPFLSourceControl;
    TRef<IMultiAudioSource> fPFLSource;
    bool fSubscribedRemote = false;
    TALButtonSkin fButtonSkin;
    std::vector<QImage> fGlyphs;
    std::array<TALGraphicButton*, kToolButtonCount> fToolButtons{};
    std::array<TALGraphicCueButton*, EnumCount<TCuePositionType>> fCueButtons{};
    TMultiWaveformEditor* fEditor;
    QLabel* fElapsed;
    std::unique_ptr<IMainThreadWindow> fTimer;
};

// Hands the on-air windows their mix editor maker (gui/mix_editor_window.h).
void InstallMixEditorWindow();

} // namespace korvandi
