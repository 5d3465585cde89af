// The player window's display: the texts, colours and button states read from
// the player, the 100 ms pass while the player moves, and the painting of the
// status and progress boxes.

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

namespace {

void SetLabelFont(QLabel& iLabel, const TFontDesc& iFont) {
    const QFont font = ToQFont(iFont);
    if (iLabel.font() != font) iLabel.setFont(font);
    QPalette palette = iLabel.palette();
    const QColor color = ToQColor(iFont.Color);
    if (palette.color(QPalette::WindowText) != color) {
        palette.setColor(QPalette::WindowText, color);
        iLabel.setPalette(palette);
    }
}

} // namespace

// ---- Paint boxes ------------------------------------------------------------

TPlayerStatusBox::TPlayerStatusBox(TBasePlayerForm& iForm, QWidget* iParent)
    : QWidget(iParent), fForm(iForm) {
    setObjectName("pbStatus");
}

void TPlayerStatusBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    GuardBackgroundGuiCall([&] { fForm.PaintStatus(painter, rect()); });
}

TPlayerProgressBox::TPlayerProgressBox(TBasePlayerForm& iForm, QWidget* iParent)
    : QWidget(iParent), fForm(iForm) {
    setObjectName("pbProgress");
}

void TPlayerProgressBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    GuardBackgroundGuiCall([&] { fForm.PaintProgress(painter, rect()); });
}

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

TTimeValue TBasePlayerForm::WaveformPosition() {
    TReadBracket read(*fPlayer);
    const TRef<IAudioSource> source = DisplaySource();
    return source && source->IsCueable() ? source->GetPosition() : -1;
}

TColor TBasePlayerForm::GetStateColor() {
    const TPlayerState state = fPlayer->GetState();
    TColor color = fStateColors[state];
    const TRef<IPlaylistItem> item = fPlayer->GetItem();
    if (fPlayerOptions.Contains(poItemColor) && IsOneOf(state, {psLoaded, psPaused}) && item &&
        item->GetColored())
        color = item->GetColor();
    else if (state == psLoaded && fPlayer->GetIsNext())
        color = fStateColors[psNext];
    if (fPlayer->GetPFL()) color = fStateColors[psPFL];
    if (const TRef<ISourceControl> control = FlashingControl()) {
        const TTimeValue position = control->GetPosition();
        if (position > item->GetEffectivePlaybackEnd() - control->GetEOFWarning() &&
            static_cast<int64_t>(std::floor(position * 2)) % 2 == 0)
            color = fStateColors[psFlashEOF];
    }
    return color;
}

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
        for (int type = 0; type < EnumCount<TCuePositionType>; ++type)
            copy.RampSource.CuePositions[type] = item->GetCuePosition(static_cast<TCuePositionType>(type));
        copy.RampSource.EffectiveDisplayEnd = item->GetEffectiveDisplayEnd();
    }
    copy.Mode = fDisplayMode;
    if (pfl) {
        copy.End = source->GetDuration();
        if (copy.Mode == dmBacktime) copy.Mode = dmRemain;
    } else if (fPlayer->GetHookMode()) {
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

std::string TBasePlayerForm::TimeText(const TTimeTextCopy& iCopy, TTimeValue iAhead) const {
    if (!iCopy.Shown) return {};
    const bool truncate = fPlayerOptions.Contains(poTruncateTime);
    const TTimeValue position = iCopy.Position + iAhead;
    if (iCopy.Ramp) {
        TRampTimeSource ramp = iCopy.RampSource;
        ramp.SourcePosition = position;
        const std::string countdown = FormatPlayerRampTime(ramp, fTimeFormatRamp, fRampSeparator, false,
                                                           truncate, fPlayerOptions.Contains(poNearestRamp));
        if (!countdown.empty()) return fRampPrefix + countdown;
    }
    const TTimeValue end = iCopy.End;
    switch (iCopy.Mode) {
    case dmElapsed:
        return "+" + FormatTimeValue(fTimeFormatElapsed, truncate, position);
    case dmRemain:
        return "-" + FormatTimeValue(fTimeFormatRemain, truncate, end - position);
    case dmBoth:
        return FormatTimeValue(fTimeFormatElapsed, truncate, position) + " / " +
               FormatTimeValue(fTimeFormatRemain, truncate, end - position);
    case dmBacktime:
        return FormatDateTime("hh:nn:ss", iCopy.Now + (end - position) / 86400.0);
    }
    return {};
}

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

void TBasePlayerForm::PaintButton(TPlayerButton iButton) {
    auto* button = static_cast<TALGraphicButton*>(fButtonWidgets[iButton]);
    if (!button) return;
    const bool enabled = fEnabledButtons.Contains(iButton);
    if (button->isEnabled() != enabled) {
        const QSignalBlocker quiet(button);
        button->setEnabled(enabled);
    }
    fSkins[iButton]->ApplyToButton(*button, fActiveButtons.Contains(iButton), &fGlyphs, &fDisabledGlyphs);
    button->update();
}

TPlayerState TBasePlayerForm::FontState() {
    const TPlayerState state = fPlayer->GetState();
    if (state == psLoaded) {
        if (fPlayer->GetPFL()) return psPFL;
        if (fPlayer->GetIsNext()) return psNext;
    }
    return state;
}

void TBasePlayerForm::ApplyFonts(TPlayerState iState) {
    SetLabelFont(*fTitle, fFonts[pfcTitle][iState]);
    SetLabelFont(*fArtist, fFonts[pfcArtist][iState]);
    SetLabelFont(*fName, fFonts[pfcName][iState]);
    SetLabelFont(*fState, fFonts[pfcState][iState]);
    SetLabelFont(*fTime, fFonts[pfcTime][iState]);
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
        CopyDynamicTitle();
        title = GetTitleText();
        status = CopyStatus();
        color = GetStateColor();
        progress = CopyProgress();
        moves = DisplayMoves();
        UpdateActiveButtons();
        UpdateEnabledButtons();
    }
    SetBackgroundColor(color);
    ApplyFonts(fDisplayState);
    SetLabelText(*fTitle, title);
    SetLabelText(*fArtist, artists);
    SetLabelText(*fName, status.Caption);
    SetLabelText(*fState, status.StateText);
    SetLabelText(*fTime, status.Time);
    const std::pair buttons(fActiveButtons, fEnabledButtons);
    if (fShownButtons != buttons) {
        fShownButtons = buttons;
        for (int b = 0; b < EnumCount<TPlayerButton>; ++b)
            PaintButton(static_cast<TPlayerButton>(b));
    }
    if (fWaveform) {
        fWaveform->SetItem(waveformItem);
        fWaveform->PositionTick();
    }
    ShowProgress(std::move(progress));
    fSettingVolume = true;
    fVolumeSlider->setValue(std::clamp(static_cast<int>(std::lround(-volume)), 0, 60));
    fSettingVolume = false;
    ShowStatus(std::move(status));
    if (fCreated) SetPolling(moves);
}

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
            ProgressBarFillsInto(bar, fProgressBarOptions, fProgressBarColors, fProgressBox->size(), progress);
            colorTurn = ColorTurnAhead();
            if (const TRef<IAudioSource> source = DisplaySource()) {
                rate = PositionRate(*source);
                dynamicTitle = source->GetCapabilities().Contains(ascDynamicTitle);
                if (source->IsCueable()) cursor = source->GetPosition();
            }
        }
        newTitle = CopyDynamicTitle();
        if (newTitle) title = GetTitleText();
    }
    if (moves) {
        SetBackgroundColor(color);
        SetLabelText(*fTime, status.Time);
        SetLabelText(*fState, status.StateText);
        ShowStatus(status);
    }
    if (newTitle) SetLabelText(*fTitle, title);
    if (moves && fWaveform) fWaveform->PositionTick();
    SetPolling(moves);
    if (!moves || !fTimer || dynamicTitle || time.Mode == dmBacktime) {
        if (moves) ShowProgress(std::move(progress));
        return;
    }
    // The beats on which the time line, the colour, the bar and the cursor
    // would all look as now go by; a change of the player comes as a message.
    TProgressBarTimes ahead = bar.value_or(TProgressBarTimes{});
    const int beats = UnchangedBeats(
        [&](double iSeconds) {
            if (iSeconds >= colorTurn || TimeText(time, iSeconds) != status.Time) return false;
            if (fWaveform && cursor >= 0 && !fWaveform->ShowsPositionAt(cursor + iSeconds)) return false;
            if (!bar) return true;
            ahead.Position = bar->Position + iSeconds;
            ProgressBarFillsInto(ahead, fProgressBarOptions, fProgressBarColors, fProgressBox->size(), fAheadFills);
            return fAheadFills == progress;
        },
        kPlayerTimerIntervalMs, rate, kMaxQuietBeats);
    ShowProgress(std::move(progress));
    SkipBeats(*fTimer, beats, kPlayerTimerIntervalMs);
}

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

std::optional<TProgressBarTimes> TBasePlayerForm::CopyProgressTimes() {
    return ReadProgressBarTimes(fPlayer->GetItem(), Instance().Get(), fPlayer->GetSource(), fPlayer->GetHookMode());
}

std::vector<TProgressBarFill> TBasePlayerForm::CopyProgress() {
    return ProgressBarFills(CopyProgressTimes(), fProgressBarOptions, fProgressBarColors, fProgressBox->size());
}

bool TBasePlayerForm::CopyDynamicTitle() {
    const TRef<IAudioSource> source = DisplaySource();
    std::string dynamic =
        source && source->GetCapabilities().Contains(ascDynamicTitle) ? source->GetDynamicTitle() : "";
    if (dynamic == fDynamicTitle) return false;
    fDynamicTitle = std::move(dynamic);
    return true;
}

void TBasePlayerForm::SetLabelText(QLabel& iLabel, const std::string& iText) {
    const auto [shown, added] = fLabelTexts.try_emplace(&iLabel);
    if (!added && shown->second == iText) return;
    shown->second = iText;
    const QString text = Text(iText);
    if (iLabel.text() != text) iLabel.setText(text);
}

void TBasePlayerForm::ShowStatus(TStatusCopy iStatus) {
    if (fShownStatus == iStatus) return;
    fShownStatus = std::move(iStatus);
    fStatusBox->update();
}

void TBasePlayerForm::ShowProgress(std::vector<TProgressBarFill> iFills) {
    if (fShownProgress == iFills) return;
    fShownProgress = std::move(iFills);
    fProgressBox->update();
}

void TBasePlayerForm::SetPolling(bool iOn) {
    iOn = iOn && fSeen;
    if (iOn == (fTimer != nullptr)) return;
    if (iOn)
        fTimer = MainThreadLoop().CreateWindow([this] { GuardBackgroundGuiCall([this] { TimerTick(); }); },
                                               kPlayerTimerIntervalMs);
    else
        fTimer.reset();
}

void TBasePlayerForm::SetBackgroundColor(TColor iColor) {
    if (iColor == fBackgroundColor) return;
    fBackgroundColor = iColor;
    QPalette palette = fMainPanel->palette();
    palette.setColor(QPalette::Window, ToQColor(iColor));
    fMainPanel->setPalette(palette);
}

void TBasePlayerForm::PaintStatus(QPainter& iPainter, const QRect& iRect) {
    std::string caption, stateText, time;
    TPlayerState state = psEmpty;
    {
        TReadBracket read(*fPlayer);
        caption = fPlayer->GetCaption();
        stateText = GetStateText();
        time = GetTimeText();
        state = FontState();
    }
    const int baseline = iRect.bottom() + 1 - 4;
    int x = 2;
    const TFontDesc& nameFont = fFonts[pfcName][state];
    if (fName->isHidden() && nameFont.Size >= 1) {
        const QFont font = ToQFont(nameFont);
        iPainter.setFont(font);
        iPainter.setPen(ToQColor(nameFont.Color));
        iPainter.drawText(QPoint(2, baseline), Text(caption));
        x = QFontMetrics(font).horizontalAdvance(Text(caption)) + 16;
    }
    // The time first: the state word gives way to it where they would meet.
    fTimeRect = QRect(QPoint(-1, -1), QPoint(-1, -1));
    const TFontDesc& timeFont = fFonts[pfcTime][state];
    int right = iRect.right() + 1;
    if (timeFont.Size >= 1 && !time.empty()) {
        const QFont font = ToQFont(timeFont);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(Text(time));
        const int left = iRect.right() + 1 - 4 - width;
        iPainter.setFont(font);
        iPainter.setPen(ToQColor(timeFont.Color));
        iPainter.drawText(QPoint(left, baseline), Text(time));
        fTimeRect = QRect(left, baseline - metrics.ascent(), width, metrics.height());
        right = left - 4;
    }
    const TFontDesc& stateFont = fFonts[pfcState][state];
    if (stateFont.Size > 0 && right > x) {
        const QFont font = ToQFont(stateFont);
        iPainter.save();
        iPainter.setClipRect(QRect(x, iRect.top(), right - x, iRect.height()));
        iPainter.setFont(font);
        iPainter.setPen(ToQColor(stateFont.Color));
        // A word that does not fit ends in an ellipsis rather than cut off mid-letter.
        iPainter.drawText(QPoint(x, baseline),
                          QFontMetrics(font).elidedText(Text(stateText), Qt::ElideRight, right - x));
        iPainter.restore();
    }
}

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
    DrawProgressBar(item, Instance().Get(), source, true, hook, fProgressBarOptions, fProgressBarColors,
                    iRect, iPainter);
}

void TBasePlayerForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    const std::string& type = iMessage->GetMessageType();
    if (type == kMsgPlayerControlChange || type == kMsgPlayerControlItemChange)
        UpdateDisplay();
    else if (type == kMsgPlayerControlPFLOn)
        OpenPFLCueEditor();
    else if (type == kMsgPlayerControlPFLOff)
        ClosePFLCueEditor();
}

} // namespace korvandi
