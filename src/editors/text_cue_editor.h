#pragma once

// The text cue editor: the cue editor with a plain position slider above the
// marker rows. The slider moves the pre-listening position in whole seconds
// and follows the PFL output while it plays.

#include "editors/cue_editor_base.h"

class QSlider;

namespace korvandi {

class TTextCueEditorForm : public TBaseCueEditorForm {
    Q_OBJECT
public:
    static const TEditorClass<TTextCueEditorForm> Class;

    TTextCueEditorForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    void SetItem(const TRef<IPlaylistItem>& iItem) override;
    void TimerTick() override;

    // 0 to 1001; a thousandth of the item's duration per step.
    QSlider* PlaybackPosition() const { return fPlaybackPosition; }

private:
    void PlaybackPositionChanged(int iValue);

    QSlider* fPlaybackPosition;
    // Set while the timer moves the slider, so the move is not taken as the user's.
    bool fMoving = false;
};

} // namespace korvandi
