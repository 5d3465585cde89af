/*
 * Adds a position slider to the cue editor and keeps it in step with the playing position. User
 * moves go through PlaybackPositionChanged to SetPosition, while TimerTick writes the position
 * back to the slider. Both directions share fMoving, which stops the slider's own valueChanged
 * signal from seeking again.
 */
#include "editors/text_cue_editor.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QSlider>

#include "gui/gui_exceptions.h"

namespace korvandi {

const TBaseCueEditorForm::TEditorClass<TTextCueEditorForm> TTextCueEditorForm::Class("TTextCueEditorForm");

TTextCueEditorForm::TTextCueEditorForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : TBaseCueEditorForm(iClass, iOwner, iInstance) {
    fPlaybackPosition = new QSlider(Qt::Horizontal, TopPanel());
    fPlaybackPosition->setObjectName("tbPlaybackPosition");
    fPlaybackPosition->setRange(0, 1001);
    fPlaybackPosition->setPageStep(10);
    fPlaybackPosition->setTickInterval(10);
    fPlaybackPosition->setTickPosition(QSlider::TicksBelow);
    fPlaybackPosition->setEnabled(false);
    TopPanel()->layout()->addWidget(fPlaybackPosition);
    connect(fPlaybackPosition, &QSlider::valueChanged, this,
            GuardedSlot([this](int iValue) { PlaybackPositionChanged(iValue); }));
}

void TTextCueEditorForm::SetItem(const TRef<IPlaylistItem>& iItem) {
    TBaseCueEditorForm::SetItem(iItem);
    fPlaybackPosition->setEnabled(iItem != nullptr);
    if (!iItem) {
        fMoving = true;
        fPlaybackPosition->setValue(0);
        fMoving = false;
    }
}

// Rounds to whole seconds: with a duration of 200, step 333 gives 66.6 and seeks to 67. Step 1001
// counts as 1000, the end of the item.
void TTextCueEditorForm::PlaybackPositionChanged(int iValue) {
    if (fMoving || !Item()) return;
    const int p = std::min(iValue, 1000);
    SetPosition(std::round(Item()->GetDuration() * p / 1000.0));
}

void TTextCueEditorForm::TimerTick() {
    TBaseCueEditorForm::TimerTick();
    if (!SourceControl() || !SourceControl()->IsCueable() || !Item()) return;
    const TTimeValue duration = Item()->GetDuration();
    // Without a duration there is nowhere to stand but the start.
    double value = 0;
    // Rounds up, so 50.1 of 200 gives 250.5 and step 251. Negative positions count as 0, and
    // positions past the end stop at 1001.
    if (duration > 0) value = std::ceil(std::max<TTimeValue>(GetPosition(), 0) / duration * 1000.0);
    fMoving = true;
    fPlaybackPosition->setValue(static_cast<int>(std::clamp(value, 0.0, 1001.0)));
    fMoving = false;
}

} // namespace korvandi
