/*
 * Runs the mix editor window: builds its widgets, plays the playlist as one mix and keeps the edit
 * history. Edits come from the waveform editor, which reports an undo point through a callback;
 * cue buttons and the running mix follow the playlist's item change messages. fCurrentSnapshot
 * holds the items as of the last recorded step, and AddUndoPoint, Undo and Redo move it onto one
 * of the two lists and take a fresh one. The play control is built on first use and dropped when
 * the window hides or gets another playlist. Toolbar clicks and remote commands share one path,
 * since a command clicks the matching button.
 */
#include "editors/mix_editor_form.h"

#include <QApplication>
#include <QDrag>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/printf.h>

#include "core/base/main_thread.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/contracts/audio_contracts.h"
#include "core/config/remote_controller.h"
#include "core/instance/audio_device_config.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/message_queue.h"
#include "editors/multi_waveform_editor.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"
#include "playlist/items/playlist_item.h"
#include "playlist/playlist.h"
#include "playout/source_control.h"

namespace korvandi {

namespace {

constexpr const char* kMixSkinCategory = "gui";
constexpr const char* kMixSkinPrefix = "Waveform";
constexpr const char* kMixSkinSection = "MixEditor";
constexpr int kCueButtonFontPoints = 10;
// Luminance steps on the 0..240 scale by which the inactive cue buttons are darker.
constexpr double kInactiveDarker = 20.0 / 240.0;

// This table, kToolHints and kToolNames run in the order of TToolButton, because the constructor
// indexes all three with the button's number. A new button needs an entry at the same place in
// each, or the later buttons get the wrong picture, hint or name.
constexpr const char* kGlyphNames[] = {
    "nuvola__22x22__actions__player_pause", "nuvola__22x22__actions__player_play",
    "nuvola__22x22__actions__player_start", "nuvola__22x22__actions__player_end",
    "nuvola__22x22__actions__viewmagplus",  "nuvola__22x22__actions__viewmagminus",
    "nuvola__22x22__actions__viewmagfit",   "nuvola__22x22__actions__undo",
    "nuvola__22x22__actions__redo",         "nuvola__22x22__actions__ok",
    "nuvola__22x22__actions__cancel"};
constexpr const char* kToolHints[] = {"Pause playback", "Start playback", "Jump to previous mixpoint",
                                      "Jump to next mixpoint", "Zoom in", "Zoom out", "Zoom out full",
                                      "Undo", "Redo", "Close", "Discard Changes"};
constexpr const char* kToolNames[] = {"btnPause",  "btnPlay",        "btnPrevious", "btnNext",
                                      "btnZoomIn", "btnZoomOut",     "btnZoomOutFull", "btnUndo",
                                      "btnRedo",   "btnClose",       "btnDiscard"};

// Lowers only the HSL lightness and keeps hue and saturation; the clamp stops very dark colours at
// black. For the grey 128 used below, lightness 0.502 less 0.083 gives 0.419, about 107 per
// channel.
TColor Darker(TColor iColor) {
    const QColor color = ToQColor(iColor);
    const double lightness = std::clamp(color.lightnessF() - kInactiveDarker, 0.0, 1.0);
    return FromQColor(QColor::fromHslF(color.hslHueF(), color.hslSaturationF(), static_cast<float>(lightness)));
}

} // namespace

// ---- TALGraphicCueButton --------------------------------------------------------

TALGraphicCueButton::TALGraphicCueButton(QWidget* iParent, TCuePositionType iType)
    : TALGraphicButton(iParent), fType(iType) {
    // The marker colour depends on the category of the cue type, so types of one category share
    // it.
    const TColor marker = GetCuePositionColor(GetCuePositionCategory(iType));
    const TColor grey = FromQColor(QColor(128, 128, 128));
    // Only the active and inactive states, each with its hover form, are changed here; the other
    // states keep the skin's defaults apart from the font size.
    for (int s = 0; s < kButtonStateCount; ++s) {
        const auto state = static_cast<TButtonState>(s);
        TFontDesc& font = fSkin.GetFont(state);
        font.Size = kCueButtonFontPoints;
        if (state == bsActive || state == bsActiveHover) {
            font.Style = fsBold;
            fSkin.SetColor(state, marker);
        } else if (state == bsInactive || state == bsInactiveHover) {
            font.Color = grey;
            fSkin.SetColor(state, Darker(grey));
        }
    }
    // The look is applied again on each skin state change, using the current fActive, and once
    // directly so that the button starts out painted.
    connect(this, &TALGraphicButton::SkinStateChanged, this, [this] { ApplyLook(); });
    ApplyLook();
}

void TALGraphicCueButton::SetActive(bool iActive) {
    fActive = iActive;
    ApplyLook();
}

void TALGraphicCueButton::ApplyLook() {
    fSkin.ApplyToButton(*this, fActive, nullptr, nullptr);
    update();
}

// The type is fixed at construction, so the answer is always available and the result is always
// true.
bool TALGraphicCueButton::GetSelectedPositionType(TCuePositionType& oType) {
    oType = fType;
    return true;
}

// Remembers where the press began, in the button's own coordinates, because mouseMoveEvent
// measures the drag distance from there.
void TALGraphicCueButton::mousePressEvent(QMouseEvent* iEvent) {
    fPressAt = iEvent->position().toPoint();
    TALGraphicButton::mousePressEvent(iEvent);
}

void TALGraphicCueButton::mouseMoveEvent(QMouseEvent* iEvent) {
    // A move stays an ordinary button move until the left button is held, dragging is allowed and
    // the pointer has gone far enough. The distance is the sum of both axes: with a start distance
    // of 10, a move of 6 across and 4 down begins the drag.
    if (!fDraggable || !(iEvent->buttons() & Qt::LeftButton) ||
        (iEvent->position().toPoint() - fPressAt).manhattanLength() < QApplication::startDragDistance()) {
        TALGraphicButton::mouseMoveEvent(iEvent);
        return;
    }
    // The drag takes over the mouse, so the button may not see the release; without this it could
    // stay drawn as pressed.
    setDown(false);
    auto* data = new QMimeData;
    // The payload is the cue type's enum number as decimal text, so a receiver has to turn it back
    // into the same enum.
    data->setData(kCuePositionTypeMimeType, QByteArray::number(static_cast<int>(fType)));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Blocks in a nested event loop until the drop or the cancel. The drag object takes ownership
    // of the mime data, and Qt disposes of the drag itself.
    drag->exec(Qt::CopyAction);
}

// ---- TMixEditorForm -------------------------------------------------------------

const TBaseInstanceForm::TClass TMixEditorForm::Class("TMixEditorForm");

TMixEditorForm::TMixEditorForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(iClass, iOwner, iInstance) {
    setObjectName("MixEditorForm");
    setWindowTitle(Translated("Mix Editor"));
    resize(900, 560);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The toolbar.
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName("pnlToolbar");
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    // Filled before the loop, because the buttons are handed the address of this list and pick
    // their picture from it by index.
    fGlyphs = CreatePNGImageList(22, nullptr, std::vector<std::string>(std::begin(kGlyphNames), std::end(kGlyphNames)));
    for (int b = 0; b < kToolButtonCount; ++b) {
        auto* button = new TALGraphicButton(toolbar);
        button->setObjectName(kToolNames[b]);
        button->setToolTip(Translated(kToolHints[b]));
        button->setFixedSize(30, 30);
        button->SetGlyphs(&fGlyphs);
        button->SetImageIndex(b);
        // The whole toolbar is restyled when one button changes state. This can happen while the
        // loop is still running, which is why ApplyToolbarLook skips entries that are still null.
        connect(button, &TALGraphicButton::SkinStateChanged, this, [this] { ApplyToolbarLook(); });
        fToolButtons[b] = button;
        if (b == tbZoomIn) {
            // The time display sits between the transport and the zoom buttons.
            auto* caption = new QLabel(Translated("Elapsed Time"), toolbar);
            fElapsed = new QLabel(toolbar);
            fElapsed->setObjectName("lblElapsed");
            fElapsed->setMinimumWidth(110);
            fElapsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            QFont font = fElapsed->font();
            font.setBold(true);
            fElapsed->setFont(font);
            bar->addSpacing(6);
            bar->addWidget(caption);
            bar->addWidget(fElapsed);
            bar->addSpacing(6);
        }
        // The stretch goes in just ahead of Close, so Close and Discard sit at the right edge and
        // the rest at the left.
        if (b == tbClose) bar->addStretch(1);
        bar->addWidget(button);
    }
    // Wraps each action in GuardedSlot and drops the checked flag of the signal. The zoom actions
    // read fEditor when clicked, not when connected, so they may be set up before the editor is
    // created further down.
    const auto onClick = [this](TToolButton iButton, auto iProc) {
        connect(fToolButtons[iButton], &QAbstractButton::clicked, this, GuardedSlot([iProc](bool) { iProc(); }));
    };
    onClick(tbPause, [this] { Pause(); });
    onClick(tbPlay, [this] { Play(); });
    onClick(tbPrevious, [this] { JumpPrevious(); });
    onClick(tbNext, [this] { JumpNext(); });
    onClick(tbZoomIn, [this] { fEditor->ZoomIn(-1); });
    onClick(tbZoomOut, [this] { fEditor->ZoomOut(-1); });
    onClick(tbZoomOutFull, [this] { fEditor->ZoomOutFull(); });
    onClick(tbUndo, [this] { Undo(); });
    onClick(tbRedo, [this] { Redo(); });
    onClick(tbClose, [this] { close(); });
    onClick(tbDiscard, [this] { DiscardChanges(); });
    layout->addWidget(toolbar);

    // The waveform panel.
    fEditor = new TMultiWaveformEditor(this, iInstance);
    fEditor->setObjectName("MultiWaveformEditor");
    layout->addWidget(fEditor, 1);

    // The cue buttons: twelve equal columns.
    auto* grid = new QWidget(this);
    grid->setObjectName("pnlCueButtons");
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 2, 0, 2);
    cells->setHorizontalSpacing(2);
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t) {
        const auto type = static_cast<TCuePositionType>(t);
        auto* button = new TALGraphicCueButton(grid, type);
        button->setObjectName(QString("btnCue%1").arg(t));
        button->setMinimumHeight(28);
        // The width hint is ignored so that a long caption can't widen its column; with the equal
        // stretch below, the columns stay the same width whether they show a name or a time.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(button, &QAbstractButton::clicked, this, GuardedSlot([this, type](bool) { CueButtonClick(type); }));
        cells->addWidget(button, 0, t);
        cells->setColumnStretch(t, 1);
        fCueButtons[t] = button;
    }
    layout->addWidget(grid);

    fEditor->SetOnFocusedItemChange([this](TMultiWaveformEditor&) { UpdateCueButtons(); });
    fEditor->SetOnDropPlaylist([this](TMultiWaveformEditor&, const TRef<IPlaylist>& iPlaylist) { SetPlaylist(iPlaylist); });
    // Returns -1 as long as there is no play control, so asking for the position never opens the
    // audio device.
    fEditor->SetOnGetPosition([this](TMultiWaveformEditor&) -> TTimeValue {
        return fPFLSourceControl ? fPFLSourceControl->GetPosition() : -1;
    });
    // A click on the timeline moves there and starts playing, building the control first if this
    // is its first use.
    fEditor->SetOnPositionClick([this](TMultiWaveformEditor&, TTimeValue iTime) {
        ISourceControl& control = GetPFLSourceControl();
        control.SetPosition(iTime);
        control.Play();
    });
    fEditor->SetOnUndoPoint([this](TMultiWaveformEditor&, const std::string& iDescription) { AddUndoPoint(iDescription); });
    if (TRef<IConfiguration> config = iInstance ? iInstance->GetConfig() : nullptr) {
        // The skin is changed in place through the reference, so SkinChanged has to follow for the
        // editor to take up the loaded values.
        fEditor->Skin().LoadFromConfig(*config, kMixSkinCategory, kMixSkinPrefix, {kMixSkinSection});
        fEditor->SkinChanged();
    }
    fEditor->ZoomOutFull();

    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setContext(Qt::WindowShortcut);
    // Space toggles: it pauses only a control that is playing. In any other state, or with no
    // control yet, it plays.
    connect(space, &QShortcut::activated, this, GuardedSlot([this] {
                if (fPFLSourceControl && fPFLSourceControl->GetState() == scsPlaying)
                    Pause();
                else
                    Play();
            }));

    // Both updates need the finished widgets: one reads the focused item from fEditor, and both go
    // through the button arrays without null checks.
    UpdateCueButtons();
    UpdateButtons();
    if (TRef<IRemoteController> remote = iInstance ? iInstance->GetRemoteController() : nullptr) {
        Queue().Subscribe(remote.Get());
        // Remembered so that the destructor unsubscribes only if this subscription was made.
        fSubscribedRemote = true;
    }
}

// The timer goes first so that no tick runs while the rest is taken down; then playback stops and
// the queue lets go of the playlist and the remote controller.
TMixEditorForm::~TMixEditorForm() {
    fTimer.reset();
    ReleasePFLSourceControl();
    if (fPlaylist) Queue().Unsubscribe(fPlaylist.Get());
    if (fSubscribedRemote)
        if (TRef<IRemoteController> remote = Instance()->GetRemoteController()) Queue().Unsubscribe(remote.Get());
}

void TMixEditorForm::ApplyToolbarLook() {
    for (TALGraphicButton* button : fToolButtons)
        if (button) fButtonSkin.ApplyToButton(*button, false, &fGlyphs, nullptr);
}

// ---- Playlist and snapshots -----------------------------------------------------

TMixSnapshot TMixEditorForm::TakeSnapshot() {
    TMixSnapshot snapshot;
    if (!fPlaylist) return snapshot;
    // The playlist is held for reading over the whole loop, so count and indexes stay valid, and
    // each item is held as well while it is cloned.
    TReadBracket read(*fPlaylist);
    for (int i = 0; i < fPlaylist->GetCount(); ++i)
        if (TRef<IPlaylistItem> item = fPlaylist->GetItem(i)) {
            TReadBracket readItem(*item);
            // The pair joins the live item, which serves as its identity, with a clone that later
            // edits of the item don't reach.
            snapshot.Items.emplace_back(item, item->Clone());
        }
    return snapshot;
}

void TMixEditorForm::Restore(const TMixSnapshot& iSnapshot) {
    if (!fPlaylist) return;
    for (const auto& [item, state] : iSnapshot.Items) {
        // Found by identity: the item may have moved, or left the playlist.
        if (fPlaylist->IndexOf(TRef<IInterface>(item)) < 0) continue;
        // Writes the saved state into the existing item instead of replacing it, so other holders
        // of the item see the restored values. The snapshot is only read here, and can be restored
        // again.
        item->Assign(state);
    }
}

// Setting the playlist already shown only refreshes the buttons and keeps the undo history. A null
// playlist is accepted: the snapshots are then empty and nothing is subscribed.
void TMixEditorForm::SetPlaylist(const TRef<IPlaylist>& iPlaylist) {
    if (iPlaylist.Get() != fPlaylist.Get()) {
        if (fPlaylist) Queue().Unsubscribe(fPlaylist.Get());
        ReleasePFLSourceControl();
        fPlaylist = iPlaylist;
        // Taken separately from fCurrentSnapshot below, because that one is moved away with the
        // first undo point while this one has to last for DiscardChanges.
        fInitialState = TakeSnapshot();
        fUndoList.clear();
        fRedoList.clear();
        fCurrentSnapshot = TakeSnapshot();
        try {
            fEditor->SetPlaylist(fPlaylist);
        } catch (...) {
            // If the editor refuses the playlist, the form falls back to having none. The
            // subscription is made only after success, so there is none to undo here.
            fPlaylist.Reset();
            fInitialState = {};
            fCurrentSnapshot = {};
            UpdateButtons();
            UpdateCueButtons();
            throw;
        }
        fEditor->ZoomOutFull();
        if (fPlaylist) Queue().Subscribe(fPlaylist.Get());
        UpdateCueButtons();
    }
    UpdateButtons();
}

// Call this after the edit is in the items. The state before it is still in fCurrentSnapshot and
// becomes the newest undo entry, at the front. Going from state A to B leaves A on the undo list
// and B as current. A new edit also ends the chance to redo.
void TMixEditorForm::AddUndoPoint(const std::string& iDescription) {
    fRedoList.clear();
    fCurrentSnapshot.Title = iDescription;
    fUndoList.insert(fUndoList.begin(), std::move(fCurrentSnapshot));
    fCurrentSnapshot = TakeSnapshot();
    UpdateButtons();
}

void TMixEditorForm::Undo() {
    if (fUndoList.empty()) return;
    // The state being left goes to the redo list before Restore changes the items. With A on the
    // undo list and B current, B becomes the newest redo entry and the items return to A.
    fRedoList.insert(fRedoList.begin(), std::move(fCurrentSnapshot));
    const TMixSnapshot snapshot = std::move(fUndoList.front());
    fUndoList.erase(fUndoList.begin());
    Restore(snapshot);
    // The title names the edit, not the state, so it travels with the step: the entry that redoes
    // an edit carries the same title as the one that undid it.
    fRedoList.front().Title = snapshot.Title;
    // Taken anew from the playlist instead of reusing the restored snapshot, since items may have
    // come or gone since that one was made.
    fCurrentSnapshot = TakeSnapshot();
    UpdateButtons();
}

// The mirror of Undo: the current state goes to the front of the undo list, the newest redo entry
// is restored, and the title crosses over with it.
void TMixEditorForm::Redo() {
    if (fRedoList.empty()) return;
    fUndoList.insert(fUndoList.begin(), std::move(fCurrentSnapshot));
    const TMixSnapshot snapshot = std::move(fRedoList.front());
    fRedoList.erase(fRedoList.begin());
    Restore(snapshot);
    fUndoList.front().Title = snapshot.Title;
    fCurrentSnapshot = TakeSnapshot();
    UpdateButtons();
}

void TMixEditorForm::DiscardChanges() {
    if (!fPlaylist) return;
    if (!ConfirmYesNo(_("Discard all changes?"), false)) return;
    Restore(fInitialState);
}

// ---- Buttons --------------------------------------------------------------------

void TMixEditorForm::UpdateButtons() {
    // Playback, jumps and zoom need at least one item, while Discard needs only a playlist, even
    // an empty one. Undo and Redo depend on their lists alone, and Close is left as it is.
    bool items = false;
    if (fPlaylist) {
        TReadBracket read(*fPlaylist);
        items = fPlaylist->GetCount() > 0;
    }
    for (TToolButton button : {tbPlay, tbPause, tbPrevious, tbNext, tbZoomIn, tbZoomOut, tbZoomOutFull})
        fToolButtons[button]->setEnabled(items);
    fToolButtons[tbUndo]->setEnabled(!fUndoList.empty());
    fToolButtons[tbRedo]->setEnabled(!fRedoList.empty());
    fToolButtons[tbDiscard]->setEnabled(fPlaylist != nullptr);
    ApplyToolbarLook();
}

void TMixEditorForm::UpdateCueButtons() {
    const int focused = fEditor->GetFocusedItem();
    // The focus index is checked against the editor's count before use, so no focus, or an index
    // past the end, is treated as no item.
    const TRef<IPlaylistItem> item = focused >= 0 && focused < fEditor->GetCount() ? fEditor->Info(focused).Item : nullptr;
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t) {
        const auto type = static_cast<TCuePositionType>(t);
        TALGraphicCueButton& button = *fCueButtons[t];
        const std::string name = CuePositionTypeToDisplayName(type);
        if (!item) {
            button.setText({});
            button.setToolTip(Translated("No item selected"));
            button.setEnabled(false);
            button.SetDraggable(false);
            button.SetActive(false);
            continue;
        }
        const TTimeValue position = item->GetCuePosition(type);
        button.setEnabled(true);
        // Only a position above zero counts as set; zero and below show the name and offer the
        // drag. A set point shows its time, with milliseconds only in the hint, and can't be
        // dragged from here.
        if (position > 0) {
            button.setText(QString::fromStdString(FormatTimeValue("hh:n!n:ss", true, position)));
            button.setToolTip(QString::fromStdString(
                fmt::sprintf(_("%s: %s"), name, FormatTimeValue("hh:n!n:ss.zzz", true, position))));
            button.SetDraggable(false);
            button.SetActive(true);
        } else {
            button.setText(QString::fromStdString(name));
            button.setToolTip(QString::fromStdString(fmt::sprintf(_("%s: drag to set"), name)));
            button.SetDraggable(true);
            button.SetActive(false);
        }
    }
}

// ---- Pre-listening --------------------------------------------------------------

TRef<IMultiPlaylist> TMixEditorForm::CreateMultiPlaylist() {
    IFactory* factory = Instance()->GetFactory();
    TRef<IMultiPlaylist> multi = factory ? factory->CreateMultiPlaylist() : nullptr;
    // Callers may rely on a non-null result, as both a missing factory and a failed creation end
    // in this exception.
    if (!multi) throw Exception(_(kNoPFLSourceControl));
    multi->AddPlaylist(fPlaylist, 0, true, 0, 0, 0);
    return multi;
}

// Builds the control on first use and returns the same one until ReleasePFLSourceControl. The
// reference is good only as long as the form keeps the control. Without a playlist nothing is
// built and the call throws.
ISourceControl& TMixEditorForm::GetPFLSourceControl() {
    if (!fPFLSourceControl && fPlaylist) {
        try {
            const TRef<IAudioDeviceConfig> devices = Instance()->GetDeviceConfig();
            if (!devices) throw Exception(_(kNoAudioDevices));
            const TRef<IMultiPlaylist> multi = CreateMultiPlaylist();
            const TRef<IAudioDevice> device = devices->BuildDevice(ptPFLPlayer, -1, -1, 0, true);
            fPFLSourceControl = TPFLSourceControl::CreateMulti(Instance(), nullptr, multi, {0}, device);
            // Stays null if the source doesn't offer this interface; that is why the jumps and
            // CueButtonClick test fPFLSource after getting the control.
            fPFLSource = Supports<IMultiAudioSource>(fPFLSourceControl->GetSource());
        } catch (...) {
            // A failure halfway clears both members, so the next call starts over instead of
            // returning a control that was only partly set up.
            fPFLSourceControl.Reset();
            fPFLSource.Reset();
            throw;
        }
    }
    if (!fPFLSourceControl) throw Exception(_(kNoPFLSourceControl));
    return *fPFLSourceControl;
}

void TMixEditorForm::ReleasePFLSourceControl() {
    if (!fPFLSourceControl) return;
    // The local reference keeps the control alive through Stop after the members have given it up.
    const TRef<ISourceControl> control = std::move(fPFLSourceControl);
    fPFLSource.Reset();
    // A sounding control stops here, so the pre-listening count goes down.
    const TSourceControlState state = control->GetState();
    if (state == scsPlaying || state == scsFading) control->Stop();
}

void TMixEditorForm::Play() {
    GetPFLSourceControl().Play();
}

void TMixEditorForm::Pause() {
    // Never builds a control: with nothing playing there is nothing to pause.
    if (fPFLSourceControl) fPFLSourceControl->Pause();
}

// Jumping also starts playback, even from pause. If the control has just been built, the search
// starts from that control's initial position.
void TMixEditorForm::JumpPrevious() {
    ISourceControl& control = GetPFLSourceControl();
    if (!fPFLSource) return;
    control.SetPosition(fPFLSource->FindPreviousOffset(control.GetPosition(), kMixEditorPreRoll));
    control.Play();
}

void TMixEditorForm::JumpNext() {
    ISourceControl& control = GetPFLSourceControl();
    if (!fPFLSource) return;
    control.SetPosition(fPFLSource->FindNextOffset(control.GetPosition(), kMixEditorPreRoll));
    control.Play();
}

void TMixEditorForm::CueButtonClick(TCuePositionType iType) {
    const int focused = fEditor->GetFocusedItem();
    if (focused < 0 || focused >= fEditor->GetCount()) return;
    const TTimeValue position = fEditor->Info(focused).Item->GetCuePosition(iType);
    // An unset point ends here, before the control is fetched, so such a click doesn't open the
    // audio device. The test matches the one in UpdateCueButtons.
    if (!(position > 0)) return;
    ISourceControl& control = GetPFLSourceControl();
    if (!fPFLSource) return;
    // The cue position counts from the item's own start, so the item's offset in the mix is added:
    // a point at 8.5 s in an item at offset 120 s is played from 128.5 s. This relies on the
    // editor and the source numbering the items alike.
    control.SetPosition(position + fPFLSource->GetItemOffset(focused));
    control.Play();
}

void TMixEditorForm::TimerTick() {
    if (!fPFLSourceControl || !fPFLSource) {
        fElapsed->clear();
        return;
    }
    // Time counts from the smallest cue-in, not from the zero of the mix: at position 12.0 with a
    // smallest cue-in of 1.5 the label shows 10.5 s.
    const TTimeValue elapsed = fPFLSourceControl->GetPosition() - fPFLSource->GetMinCueIn();
    fElapsed->setText(QString::fromStdString(FormatTimeValue("hh:nn:ss.zzz", false, elapsed)));
}

void TMixEditorForm::showEvent(QShowEvent* iEvent) {
    TBaseInstanceForm::showEvent(iEvent);
    // A second show event keeps the running timer. The tick is wrapped in a guard because the main
    // thread loop calls it, not a button slot.
    if (!fTimer)
        fTimer = MainThreadLoop().CreateWindow([this] { GuardBackgroundGuiCall([this] { TimerTick(); }); },
                                               kMixEditorTimerMs);
}

void TMixEditorForm::hideEvent(QHideEvent* iEvent) {
    TBaseInstanceForm::hideEvent(iEvent);
    // Stopped before the label is cleared, so no tick writes to it afterwards. Playlist and undo
    // lists survive hiding; playback has to be started again after the next show.
    fTimer.reset();
    ReleasePFLSourceControl();
    fElapsed->clear();
}

// ---- Messages and commands ------------------------------------------------------

void TMixEditorForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    const std::string type = iMessage->GetMessageType();
    if (fPlaylist && iMessage->GetSender() == fPlaylist->GetObjectID()) {
        // The count is checked first because the change flags are read from data entry 1. Other
        // messages from the playlist matter only if they may alter which buttons are enabled.
        if (type != kMsgPlaylistListItemChange || iMessage->GetDataCount() < 2) {
            if (type == kMsgPlaylistChange) UpdateButtons();
            return;
        }
        const auto flags = static_cast<uint32_t>(iMessage->GetData(1).AsInteger());
        // Flags are a bit mask, and one matching bit is enough. Changes to other properties affect
        // neither the cue buttons nor the mix, so they are dropped here.
        if (!(flags & (cdPIPositionValue | cdPIVolumeEnvelope))) return;
        GuardBackgroundGuiCall([this] {
            UpdateCueButtons();
            // The running pre-listening follows the edit.
            if (fPFLSource) fPFLSource->SyncPlaylist(CreateMultiPlaylist());
        });
        return;
    }
    if (type != kMsgExecute || iMessage->GetDataCount() < 1) return;
    const std::string command = iMessage->GetData(0).AsString();
    GuardBackgroundGuiCall([&] { ExecuteCommand(command); });
}

void TMixEditorForm::ExecuteCommand(const std::string& iCommand) {
    constexpr std::string_view kPrefix = "MIXEDITOR ";
    // Tests that the text starts with the prefix, including its blank; case matters. Anything else
    // is ignored without an error.
    if (iCommand.rfind(kPrefix, 0) != 0) return;
    const std::string word = iCommand.substr(kPrefix.size());
    // Each command acts as its button would, and only while that is enabled.
    UpdateButtons();
    const struct {
        const char* Word;
        TToolButton Button;
    } commands[] = {{"ZOOM IN", tbZoomIn}, {"ZOOM OUT", tbZoomOut}, {"ZOOM OUT FULL", tbZoomOutFull},
                    {"PLAY", tbPlay},      {"PAUSE", tbPause},      {"PREVIOUS", tbPrevious},
                    {"NEXT", tbNext},      {"UNDO", tbUndo},        {"REDO", tbRedo},
                    {"CLOSE", tbClose},    {"CANCEL", tbDiscard}};
    for (const auto& each : commands)
        if (word == each.Word) {
            // A click runs the same guarded slot as the mouse would, so CANCEL still asks before
            // it discards.
            if (fToolButtons[each.Button]->isEnabled()) fToolButtons[each.Button]->click();
            return;
        }
}

// ---- Hook -----------------------------------------------------------------------

void InstallMixEditorWindow() {
    // The maker captures nothing and builds a new window on each call, handing iOwner on as the
    // owner.
    SetMixEditorWindowMaker([](QWidget* iOwner, const TRef<IInstanceData>& iInstance) -> IMixEditorWindow* {
        return new TMixEditorForm(TMixEditorForm::Class, iOwner, iInstance);
    });
}

} // namespace korvandi
