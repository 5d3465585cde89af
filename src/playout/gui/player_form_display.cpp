// The player window's display: the texts, colours and button states read from
// the player, the 100 ms pass while the player moves, and what the status
// and progress boxes draw.

#include "playout/gui/player_form.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "core/base/date_time_format.h"
#include "core/base/item_time.h"
#include "core/base/main_thread.h"
#include "core/object/message_queue.h"
#include "gui/beat_skip.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"
#include "gui/waveform_view.h"
#include "playout/gui/button_skin.h"
#include "playout/player_control.h"

namespace korvandi {

// The source the display follows: the pre-listening one while PFL is on, else the player's own. A
// PFL source that can't be had comes back as null, so callers have to test the result.
TRef<IAudioSource> TBasePlayerForm::DisplaySource() {
    if (fPlayer->GetPFL()) {
        try {
            return fPlayer->GetPFLSource();
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return fPlayer->GetSource();
}

// Gives -1 when there is no position to show, as 0 is a real one. It takes its own read bracket,
// so the caller needs none.
TTimeValue TBasePlayerForm::WaveformPosition() {
    TReadBracket read(*fPlayer);
    const TRef<IAudioSource> source = DisplaySource();
    return source && source->IsCueable() ? source->GetPosition() : -1;
}

// Later rules override earlier ones: the state's colour, then the item's own colour or the one for
// the next item, then PFL, then the flashing before the end. An item colour wins over the next
// colour, as the two share one if/else.
TColor TBasePlayerForm::GetStateColor() {
    const TPlayerState state = fPlayer->GetState();
    TColor color = fLook.StateColor(state);
    const TRef<IPlaylistItem> item = fPlayer->GetItem();
    if (fPlayerOptions.Contains(poItemColor) && IsOneOf(state, {psLoaded, psPaused}) && item &&
        item->GetColored())
        color = item->GetColor();
    else if (state == psLoaded && fPlayer->GetIsNext())
        color = fLook.StateColor(psNext);
    if (fPlayer->GetPFL()) color = fLook.StateColor(psPFL);
    if (const TRef<ISourceControl> control = FlashingControl()) {
        const TTimeValue position = control->GetPosition();
        // FlashingControl returns null without an item, so item can be used here. With an end at
        // 180 s and a warning of 10 s, flashing starts past 170 s: 170.2 doubles to 340.4, whose
        // floor 340 is even, and shows the flash colour; 170.6 gives 341 and shows the normal one.
        if (position > item->GetEffectivePlaybackEnd() - control->GetEOFWarning() &&
            static_cast<int64_t>(std::floor(position * 2)) % 2 == 0)
            color = fLook.StateColor(psFlashEOF);
    }
    return color;
}

// The control whose position drives the flashing, or null when nothing may flash. While the player
// is on air or fading its on-air control is taken, even if PFL is on too. GetStateColor and
// ColorTurnAhead both go through here, so they agree on when flashing applies.
TRef<ISourceControl> TBasePlayerForm::FlashingControl() {
    if (!fPlayerOptions.Contains(poFlashEOFWarning) || !fPlayer->GetItem()) return nullptr;
    TRef<ISourceControl> control;
    if (IsOneOf(fPlayer->GetState(), {psPlaying, psFading}))
        control = fPlayer->GetOnAirSourceControl();
    else if (fPlayer->GetPFL())
        control = fPlayer->GetPFLSourceControl();
    return control && control->IsCueable() ? control : nullptr;
}

std::string TBasePlayerForm::GetStateText() {
    std::string text;
    switch (fPlayer->GetState()) {
    case psLoading:
        text = "LOADING";
        break;
    case psLoaded: {
        // The parts end in a space so that they can be joined. A next item with a cue-in of 2 s
        // gives "NEXT CUE ", and with PFL on "PFL NEXT CUE ". Hook mode takes the place of the cue
        // mark.
        if (fPlayer->GetIsNext()) text = "NEXT ";
        const TRef<IPlaylistItem> item = fPlayer->GetItem();
        if (fPlayer->GetOptions().Contains(poHookMode))
            text += "HOOK ";
        else if (item && item->IsCueable() && item->GetCuePosition(ptCueIn) > 0)
            text += "CUE ";
        break;
    }
    case psPlaying:
        text = fPlayer->GetHookMode() ? "HOOK ON AIR" : "ON AIR";
        break;
    case psFading:
        text = "FADE";
        break;
    case psEOF:
        text = "EOF";
        break;
    case psError:
        text = "ERROR";
        break;
    case psPaused:
        text = "PAUSE";
        break;
    default:
        break;
    }
    if (fPlayer->GetPFL()) text = "PFL " + text;
    return text;
}

// An error message comes before the dynamic title, and that before the plain one. It reads
// fDynamicTitle as last stored, so CopyDynamicTitle has to run first if the text is to be current.
std::string TBasePlayerForm::GetTitleText() {
    const TRef<IPlaylistItem> item = fPlayer->GetItem();
    if (!item) return {};
    if (fPlayer->GetState() == psError) return fPlayer->GetErrorMessage();
    if (!fDynamicTitle.empty()) return fDynamicTitle + " [" + item->GetTitle() + "]";
    return item->GetTitle();
}

std::string TBasePlayerForm::GetTimeText() {
    return TimeText(CopyTimeText(), 0);
}

// Collects what the time line needs, so that TimeText can work out the text later, and for
// positions still ahead, without asking the player again. The copy comes back with Shown unset,
// and so gives an empty text, when the item or the source is missing or not cueable. Call it
// within a bracket to get values of one moment.
TBasePlayerForm::TTimeTextCopy TBasePlayerForm::CopyTimeText() {
    TTimeTextCopy copy;
    const TRef<IPlaylistItem> item = fPlayer->GetItem();
    if (!item || !item->IsCueable()) return copy;
    const bool pfl = fPlayer->GetPFL();
    const TRef<IAudioSource> source = DisplaySource();
    if (!source || !source->IsCueable()) return copy;
    copy.Shown = true;
    const TPlayerState state = fPlayer->GetState();
    copy.Position = source->GetPosition();
    if (pfl || fPlayerOptions.Contains(poShowRampWhenIdle) || IsOneOf(state, {psPlaying, psFading})) {
        copy.Ramp = true;
        copy.RampSource.Cueable = true;
        // The enum value is the index, so the copy keeps the order of TCuePositionType.
        for (int type = 0; type < EnumCount<TCuePositionType>; ++type)
            copy.RampSource.CuePositions[type] = item->GetCuePosition(static_cast<TCuePositionType>(type));
        copy.RampSource.EffectiveDisplayEnd = item->GetEffectiveDisplayEnd();
    }
    copy.Mode = fDisplayMode;
    // Pre-listening counts to the end of the whole source, not to the item's display end, and
    // backtime turns into remaining time.
    if (pfl) {
        copy.End = source->GetDuration();
        if (copy.Mode == dmBacktime) copy.Mode = dmRemain;
    } else if (fPlayer->GetHookMode()) {
        // The earliest end wins, and a hook position of 0 or less counts as not set. With a
        // duration of 200 s, a hook out at 30 s and a hook fade at 28 s, the end is first 200,
        // then 30, then 28.
        copy.End = item->GetDuration();
        const TTimeValue hookOut = item->GetCuePosition(ptHookOut);
        if (hookOut > 0 && hookOut < copy.End) copy.End = hookOut;
        const TTimeValue hookFade = item->GetCuePosition(ptHookFade);
        if (hookFade > 0 && hookFade < copy.End) copy.End = hookFade;
    } else {
        copy.End = item->GetEffectiveDisplayEnd();
    }
    if (copy.Mode == dmBacktime) copy.Now = Instance()->FakeNow();
    return copy;
}

// Works out which buttons are drawn as active. While PFL is on without poIndependentPFL, transport
// is false, so Stop and Pause are not lit even though the state is still loaded or paused.
void TBasePlayerForm::UpdateActiveButtons() {
    const TPlayerState state = fPlayer->GetState();
    const TPlayerControlOptions options = fPlayer->GetOptions();
    const bool pfl = fPlayer->GetPFL();
    const bool transport = options.Contains(poIndependentPFL) || !pfl;
    const bool loaded = !IsOneOf(state, {psEmpty, psError});
    TPlayerButtons active;
    if (state == psPlaying) active.Include(btnStart);
    if (state == psLoaded && transport) active.Include(btnStop);
    if (state == psPaused && transport) active.Include(btnPause);
    if (pfl) active.Include(btnPFL);
    if (options.Contains(poLoopAudio) && loaded) active.Include(btnLoop);
    if (options.Contains(poHookMode) && loaded) active.Include(btnHook);
    if (state == psFading) active.Include(btnFadeOut);
    fActiveButtons = active;
}

// Works out which buttons can be pressed. For a loaded item with PFL on and no poIndependentPFL,
// Start, Stop, Pause, FadeOut and Reset go off, but PFL stays on so that the pre-listening can be
// ended. In psError only Close is left.
void TBasePlayerForm::UpdateEnabledButtons() {
    const TPlayerState state = fPlayer->GetState();
    const TPlayerControlOptions options = fPlayer->GetOptions();
    const bool independent = options.Contains(poIndependentPFL);
    const bool transport = independent || !fPlayer->GetPFL();
    const bool loaded = !IsOneOf(state, {psEmpty, psError});
    TPlayerButtons enabled;
    if (loaded && transport) enabled |= TPlayerButtons{btnStart, btnStop, btnPause, btnFadeOut};
    if (!IsOneOf(state, {psEmpty, psPlaying, psFading})) enabled.Include(btnClose);
    if (loaded && (independent || IsOneOf(state, {psLoaded, psEOF, psPaused}))) enabled.Include(btnPFL);
    if (loaded) enabled |= TPlayerButtons{btnLoop, btnHook};
    if (!IsOneOf(state, {psEmpty, psPlaying, psFading, psError}) && transport) enabled.Include(btnReset);
    fEnabledButtons = enabled;
}

// Button may give null for a button the window does not have. The skin is applied even when the
// enabled state has not changed, because the active state may have. The blocker keeps the button's
// own signals from reaching its listeners during the change.
void TBasePlayerForm::PaintButton(TPlayerButton iButton) {
    auto* button = static_cast<TALGraphicButton*>(Button(iButton));
    if (!button) return;
    const bool enabled = fEnabledButtons.Contains(iButton);
    if (button->isEnabled() != enabled) {
        const QSignalBlocker quiet(button);
        button->setEnabled(enabled);
    }
    fLook.ApplyButtonSkin(*button, iButton, fActiveButtons.Contains(iButton));
    button->update();
}

// PFL and next change the fonts only in psLoaded; in other states the state's own font stays, even
// with PFL on. fDisplayState, set in UpdateDisplay, differs: there PFL wins in any state.
TPlayerState TBasePlayerForm::FontState() {
    const TPlayerState state = fPlayer->GetState();
    if (state == psLoaded) {
        if (fPlayer->GetPFL()) return psPFL;
        if (fPlayer->GetIsNext()) return psNext;
    }
    return state;
}

void TBasePlayerForm::UpdateDisplay() {
    std::string artists, title;
    float volume = 0;
    TColor color = 0;
    TStatusCopy status;
    std::vector<TProgressBarFill> progress;
    bool moves = false;
    TRef<IPlaylistItem> waveformItem;
    {
        // All that is read from the player is copied inside this bracket, so the values fit
        // together. The widgets are touched only after it ends, so the player is not held while
        // they lay out and paint.
        TUpdateBracket bracket(*fPlayer);
        const TPlayerState state = fPlayer->GetState();
        fDisplayState = fPlayer->GetPFL()                           ? psPFL
                        : state == psLoaded && fPlayer->GetIsNext() ? psNext
                                                                    : state;
        const TRef<IPlaylistItem> item = fPlayer->GetItem();
        artists = item ? item->GetArtistsString() : std::string();
        // A load that failed leaves the item held before as the player's:
        // its waveform is not what the player holds.
        if (fWaveform && fWaveformOptions.Contains(woVisible) && !IsOneOf(state, {psLoading, psError}))
            waveformItem = item;
        volume = fPlayer->GetVolume();
        // Has to come before GetTitleText, which builds the title from the fDynamicTitle stored
        // here.
        CopyDynamicTitle();
        title = GetTitleText();
        status = CopyStatus();
        color = GetStateColor();
        progress = CopyProgress();
        moves = DisplayMoves();
        UpdateActiveButtons();
        UpdateEnabledButtons();
    }
    fPanels.SetBackgroundColor(color);
    fPanels.ApplyFonts(fDisplayState);
    fPanels.SetLabelText(*TitleLine(), title);
    fPanels.SetLabelText(*ArtistLine(), artists);
    fPanels.SetLabelText(*NameLine(), status.Caption);
    fPanels.SetLabelText(*StateLine(), status.StateText);
    fPanels.SetLabelText(*TimeLine(), status.Time);
    // The buttons are painted again only when the active or the enabled set differs from the one
    // last shown, so an update that changes just texts leaves them alone.
    const std::pair buttons(fActiveButtons, fEnabledButtons);
    if (fShownButtons != buttons) {
        fShownButtons = buttons;
        for (int b = 0; b < EnumCount<TPlayerButton>; ++b)
            PaintButton(static_cast<TPlayerButton>(b));
    }
    if (fWaveform) {
        // A null item is passed on too, so that a waveform that is hidden, or a player that is
        // loading or in error, does not keep the earlier item.
        fWaveform->SetItem(waveformItem);
        fWaveform->PositionTick();
    }
    fPanels.ProgressBox()->Show(std::move(progress));
    fPanels.ShowVolume(volume);
    // Comes after the labels, as it moves away the status whose texts they use.
    fPanels.StatusBox()->Show(std::move(status));
    if (fCreated) SetPolling(moves);
}

// One beat of the polling: copy what moves within a read bracket, show it, then look ahead to see
// how many coming beats would change nothing and skip them. Artists, buttons and volume are left
// to UpdateDisplay, which runs on the player's messages.
void TBasePlayerForm::TimerTick() {
    bool moves = false;
    bool newTitle = false;
    TColor color = 0;
    TStatusCopy status;
    std::vector<TProgressBarFill> progress;
    std::string title;
    // What the look ahead needs: the time line's and the bar's inputs, the
    // waveform's position, how fast the position runs and when the colour
    // may next turn by it. A dynamic title may turn at any time.
    TTimeTextCopy time;
    std::optional<TProgressBarTimes> bar;
    TTimeValue cursor = -1;
    double rate = 1;
    TTimeValue colorTurn = 0;
    bool dynamicTitle = false;
    {
        TReadBracket read(*fPlayer);
        moves = DisplayMoves();
        if (moves) {
            color = GetStateColor();
            time = CopyTimeText();
            status = CopyStatus(time);
            bar = CopyProgressTimes();
            // Drawn from the same bar times the look ahead starts from, so that the fills can be
            // compared like for like further down.
            ProgressBarFillsInto(bar, fProgressBarOptions, fLook.ProgressBarColors(), ProgressBox()->size(), progress);
            colorTurn = ColorTurnAhead();
            if (const TRef<IAudioSource> source = DisplaySource()) {
                rate = PositionRate(*source);
                dynamicTitle = source->GetCapabilities().Contains(ascDynamicTitle);
                if (source->IsCueable()) cursor = source->GetPosition();
            }
        }
        // Asked even when nothing moves, so a title that changed is still shown on the beat that
        // stops the polling.
        newTitle = CopyDynamicTitle();
        if (newTitle) title = GetTitleText();
    }
    if (moves) {
        fPanels.SetBackgroundColor(color);
        fPanels.SetLabelText(*TimeLine(), status.Time);
        fPanels.SetLabelText(*StateLine(), status.StateText);
        fPanels.StatusBox()->Show(status);
    }
    if (newTitle) fPanels.SetLabelText(*TitleLine(), title);
    if (moves && fWaveform) fWaveform->PositionTick();
    // This can drop or create fTimer, so the pointer is tested before the skip below uses it.
    SetPolling(moves);
    // No beats are skipped when the title may turn at any time, nor for backtime: its text also
    // depends on the clock, and the copied Now stands still while the look ahead moves only the
    // position.
    if (!moves || !fTimer || dynamicTitle || time.Mode == dmBacktime) {
        if (moves) fPanels.ProgressBox()->Show(std::move(progress));
        return;
    }
    // The beats on which the time line, the colour, the bar and the cursor
    // would all look as now go by; a change of the player comes as a message.
    TProgressBarTimes ahead = bar.value_or(TProgressBarTimes{});
    const int beats = UnchangedBeats(
        [&](double iSeconds) {
            // Each test asks whether the display would still look the same iSeconds from now. With
            // colorTurn at 0.3, 0.2 s ahead passes this test and 0.3 s does not.
            if (iSeconds >= colorTurn || TimeText(time, iSeconds) != status.Time) return false;
            if (fWaveform && cursor >= 0 && !fWaveform->ShowsPositionAt(cursor + iSeconds)) return false;
            if (!bar) return true;
            ahead.Position = bar->Position + iSeconds;
            ProgressBarFillsInto(ahead, fProgressBarOptions, fLook.ProgressBarColors(), ProgressBox()->size(), fAheadFills);
            // fAheadFills is a field and is filled anew for each beat tried, so its storage can be
            // used again instead of being allocated every time.
            return fAheadFills == progress;
        },
        kPlayerTimerIntervalMs, rate, kMaxQuietBeats);
    // Waits until here because the look ahead compares against progress, which this call moves
    // away.
    fPanels.ProgressBox()->Show(std::move(progress));
    SkipBeats(*fTimer, beats, kPlayerTimerIntervalMs);
}

// Seconds of position until GetStateColor could give another colour. With the warning at 170 s,
// position 165 gives 5. Past it, 170.2 gives 0.5 - 0.2 = 0.3, and a position right on a half
// second gives the full 0.5. Both methods must keep the same half-second rhythm, or TimerTick
// would skip over a turn.
TTimeValue TBasePlayerForm::ColorTurnAhead() {
    // GetStateColor's flashing: past the warning before the end, the colour
    // turns on every half second of the position.
    constexpr TTimeValue kNever = 1e9;
    const TRef<ISourceControl> control = FlashingControl();
    if (!control) return kNever;
    const TTimeValue position = control->GetPosition();
    const TTimeValue warning = fPlayer->GetItem()->GetEffectivePlaybackEnd() - control->GetEOFWarning();
    if (position <= warning) return warning - position;
    return 0.5 - std::fmod(position, 0.5);
}

// Tells whether the display needs polling. Backtime counts as moving even when the player stands
// still, because the clock goes on and the shown end time with it. Without a source nothing moves.
bool TBasePlayerForm::DisplayMoves() {
    const TRef<IAudioSource> source = DisplaySource();
    return source && (fPlayer->GetPFL() || source->GetIsPlaying() ||
                      IsOneOf(fPlayer->GetState(), {psPlaying, psFading}) || fDisplayMode == dmBacktime);
}

TBasePlayerForm::TStatusCopy TBasePlayerForm::CopyStatus() {
    return CopyStatus(CopyTimeText());
}

TBasePlayerForm::TStatusCopy TBasePlayerForm::CopyStatus(const TTimeTextCopy& iTime) {
    return {fPlayer->GetCaption(), GetStateText(), TimeText(iTime, 0), FontState()};
}

// Takes the player's own source, not DisplaySource, so the bar does not follow the pre-listening.
std::optional<TProgressBarTimes> TBasePlayerForm::CopyProgressTimes() {
    return ReadProgressBarTimes(fPlayer->GetItem(), Instance().Get(), fPlayer->GetSource(), fPlayer->GetHookMode());
}

std::vector<TProgressBarFill> TBasePlayerForm::CopyProgress() {
    return ProgressBarFills(CopyProgressTimes(), fProgressBarOptions, fLook.ProgressBarColors(), ProgressBox()->size());
}

// Stores the source's dynamic title and tells whether it changed. A source without that capability
// counts as an empty title, so going over to one clears the old text and reports a change once.
bool TBasePlayerForm::CopyDynamicTitle() {
    const TRef<IAudioSource> source = DisplaySource();
    std::string dynamic =
        source && source->GetCapabilities().Contains(ascDynamicTitle) ? source->GetDynamicTitle() : "";
    if (dynamic == fDynamicTitle) return false;
    fDynamicTitle = std::move(dynamic);
    return true;
}

// Starts or stops the timer to match iOn, but never runs it while fSeen is false. If the timer is
// already as wanted it is left alone, so calling this on every beat does not restart the interval.
void TBasePlayerForm::SetPolling(bool iOn) {
    iOn = iOn && fSeen;
    if (iOn == (fTimer != nullptr)) return;
    if (iOn)
        fTimer = MainThreadLoop().CreateWindow([this] { GuardBackgroundGuiCall([this] { TimerTick(); }); },
                                               kPlayerTimerIntervalMs);
    else
        fTimer.reset();
}

// Only the references and the hook mode are taken inside the bracket; the drawing runs after it,
// so a slow paint does not hold the player.
void TBasePlayerForm::PaintProgress(QPainter& iPainter, const QRect& iRect) {
    TRef<IPlaylistItem> item;
    TRef<IAudioSource> source;
    bool hook = false;
    {
        TReadBracket read(*fPlayer);
        item = fPlayer->GetItem();
        source = fPlayer->GetSource();
        hook = fPlayer->GetHookMode();
    }
    DrawProgressBar(item, Instance().Get(), source, true, hook, fProgressBarOptions, fLook.ProgressBarColors(),
                    iRect, iPainter);
}

void TBasePlayerForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    const std::string& type = iMessage->GetMessageType();
    if (type == kMsgPlayerControlChange || type == kMsgPlayerControlItemChange) {
        UpdateDisplay();
    } else if (type == kMsgPlayerControlPFLOn) {
        // The option is tested for opening only. Closing goes ahead without it, so an editor
        // opened earlier still closes if the option has been taken out since.
        if (fPlayerOptions.Contains(poCueEditor)) fCueEditorHost.Open();
    } else if (type == kMsgPlayerControlPFLOff) {
        fCueEditorHost.Close();
    }
}

} // namespace korvandi
