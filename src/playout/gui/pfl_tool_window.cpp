/*
 * Lets the user drop an item on a small window and hear it through a source control that the
 * window makes and holds. A drop comes in through the event filter for the program's own drags, or
 * through the drop target made at the first showing, and both ways end in LoadItem. From then on
 * the timer and the control's messages lead to TimerTick, which sets the bar and the time and has
 * UpdateControls set the buttons and switch the timer. fUpdating marks bar movements made by the
 * code, so that they are not taken for seeks.
 */
#include "playout/gui/pfl_tool_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/base/main_thread.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/audio_device_config.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "gui/drag_data.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/qt_text.h"
#include "playlist/item_helpers.h"
#include "playout/gui/playlist_drop_target.h"
#include "playout/source_control.h"

namespace korvandi {

namespace {

constexpr const char* kSourceControlMessagePrefix = "SOURCECONTROL_";
constexpr const char* kTimePattern = "hh:nn:ss";
// The client area the window is made with.
constexpr int kPFLHeight = 73;

IObservable* Observable(IInterface* iObject) {
    return dynamic_cast<IObservable*>(iObject);
}

QToolButton* NewButton(const char* iName, const char* iHint, const char* iIcon) {
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(iName));
    button->setToolTip(Translated(iHint));
    button->setIcon(QIcon(QPixmap::fromImage(GetImage(iIcon, 16))));
    button->setAutoRaise(true);
    return button;
}

} // namespace

int PFLBarPosition(TTimeValue iPosition, TTimeValue iDuration) {
    // An empty item, or one whose length is not measured yet, stands at the start.
    if (!(iDuration > 0) || !std::isfinite(iPosition)) return 0;
    // Rounded up, so that the bar leaves the start with the first bit of progress: 0.1 s into 200
    // s gives 0.5 and so 1. The clamp holds a negative position at 0 and one past the end at 1000.
    const double position = std::ceil(iPosition / iDuration * 1000);
    return static_cast<int>(std::clamp(position, 0.0, 1000.0));
}

const TPFLToolWindowForm::TClass TPFLToolWindowForm::Class;

std::string TPFLToolWindowForm::TClass::GetClassDescription() const {
    return _("PFL Player");
}

TBaseToolWindowForm* TPFLToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner,
                                                                  const TRef<IInstanceData>& iInstance) const {
    return new TPFLToolWindowForm(*this, iOwner, iInstance);
}

TPFLToolWindowForm::TPFLToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : TBaseToolWindowForm(iClass, iOwner, iInstance) {
    resize(width(), kPFLHeight);
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    fBar = new QSlider(Qt::Horizontal);
    fBar->setObjectName(QStringLiteral("tbPFLPosition"));
    // The range ends one step above the 1000 that PFLBarPosition can return, so playing alone does
    // not bring the bar to its very end; Seek cuts the extra step off again.
    fBar->setRange(0, kPFLBarMax);
    fBar->setPageStep(10);
    fBar->setTickInterval(20);
    fBar->setTickPosition(QSlider::TicksBelow);
    // valueChanged also fires when the code sets the bar. Without the test of fUpdating, a timer
    // tick would seek the player to the rounded bar position and start it again.
    connect(fBar, &QSlider::valueChanged, this, [this](int iValue) {
        if (!fUpdating) GuardGuiCall([&] { Seek(iValue); });
    });
    layout->addWidget(fBar);

    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    fPause = NewButton("btnPFLPause", "Pause playback", "nuvola__16x16__actions__player_pause");
    fStart = NewButton("btnPFLStart", "Start playback", "nuvola__16x16__actions__player_play");
    fEndMon = NewButton("btnPFLEndMon", "Jump to the end of the item", "nuvola__16x16__actions__player_end");
    fClose = NewButton("btnPFLClose", "Close item", "nuvola__16x16__actions__player_eject");
    // Start and pause show which of the two holds.
    for (QToolButton* button : {fPause, fStart}) button->setCheckable(true);
    // A click flips a checkable button by itself. Start and Pause end in UpdateControls, which
    // sets both buttons from the control's real state, so pressing the one that already holds
    // leaves it checked.
    connect(fPause, &QToolButton::clicked, this, GuardedSlot([this](bool) { Pause(); }));
    connect(fStart, &QToolButton::clicked, this, GuardedSlot([this](bool) { Start(); }));
    connect(fEndMon, &QToolButton::clicked, this, GuardedSlot([this](bool) { EndMon(); }));
    connect(fClose, &QToolButton::clicked, this, GuardedSlot([this](bool) { CloseItem(); }));
    fTime = new QLabel;
    fTime->setObjectName(QStringLiteral("pnlPFLTime"));
    fTime->setAlignment(Qt::AlignCenter);
    fTime->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(fPause);
    row->addWidget(fStart);
    row->addWidget(fEndMon);
    row->addWidget(fTime, 1);
    row->addWidget(fClose);
    layout->addLayout(row);

    // Its parts take no drops, so a drag over any of them reaches the window.
    setAcceptDrops(true);
    installEventFilter(this);
    UpdateControls();
}

// The timer goes first, so that no tick runs into a window being taken apart. The control is let
// go while the base class's queue still exists to unsubscribe it from.
TPFLToolWindowForm::~TPFLToolWindowForm() {
    fTimer.reset();
    delete fDropTarget;
    fDropTarget = nullptr;
    ReleaseSourceControl();
}

void TPFLToolWindowForm::showEvent(QShowEvent* iEvent) {
    TBaseToolWindowForm::showEvent(iEvent);
    if (fDropTarget) return;
    // Files and items of another copy of the program, from the first showing on.
    fDropTarget = new TPlaylistDropTarget(this, Instance());
    fDropTarget->SetOnDragOver([](TPlaylistDropTarget&, const TRef<IPlaylistItem>&, bool& ioAccept) {
        ioAccept = true;
    });
    fDropTarget->SetOnDrop([this](TPlaylistDropTarget&, const TRef<IPlaylistItem>& iItem) { LoadItem(iItem); });
}

// The new control is made and started in a local variable before the old one is touched, so if a
// step up to Play throws, fSourceControl and its subscription stay as they were. For a moment both
// controls exist, the new one already started.
void TPFLToolWindowForm::LoadItem(const TRef<IPlaylistItem>& iItem) {
    const TRef<IAudioDeviceConfig> devices = Instance()->GetDeviceConfig();
    if (!devices) throw Exception(_(kNoAudioDevices));
    const TRef<IAudioDevice> device = devices->BuildDevice(ptPFLPlayer, -1, -1, 0, true);
    const TRef<IAudioDeviceList> regionDevices = devices->BuildRegionDevices(ptPFLPlayer, -1, -1, true);
    TRef<ISourceControl> control = TPFLSourceControl::Create(Instance(), iItem, device, regionDevices);
    control->Play();
    ReleaseSourceControl();
    fSourceControl = std::move(control);
    if (IObservable* observable = Observable(fSourceControl.Get())) Queue().Subscribe(observable);
    TimerTick();
}

// The local reference keeps the control alive until Unsubscribe has returned. The buttons are left
// alone here, because LoadItem goes on to show another item and the destructor shows nothing more;
// CloseItem updates them itself.
void TPFLToolWindowForm::ReleaseSourceControl() {
    if (!fSourceControl) return;
    const TRef<ISourceControl> control = std::move(fSourceControl);
    if (IObservable* observable = Observable(control.Get())) Queue().Unsubscribe(observable);
}

void TPFLToolWindowForm::CloseItem() {
    ReleaseSourceControl();
    UpdateControls();
}

void TPFLToolWindowForm::Start() {
    if (fSourceControl) fSourceControl->Play();
    UpdateControls();
}

void TPFLToolWindowForm::Pause() {
    if (fSourceControl) fSourceControl->Pause();
    UpdateControls();
}

void TPFLToolWindowForm::EndMon() {
    if (fSourceControl) fSourceControl->EndMon(-1);
    UpdateControls();
}

// The bar's extra step, 1001, counts as 1000. The target is cut to a whole number: the bar at 500
// in an item of 183.5 gives 91.75 and so 91. Play follows, so seeking also starts a paused item.
void TPFLToolWindowForm::Seek(int iPosition) {
    if (!fSourceControl || !fSourceControl->IsCueable()) return;
    const int position = std::min(iPosition, 1000);
    fSourceControl->SetPosition(std::trunc(fSourceControl->GetDuration() * position / 1000));
    fSourceControl->Play();
    UpdateControls();
}

// Returns at once when the timer is already as wanted, so UpdateControls can call this on every
// tick without making the timer anew.
void TPFLToolWindowForm::SetPolling(bool iOn) {
    if (iOn == (fTimer != nullptr)) return;
    if (iOn)
        fTimer = MainThreadLoop().CreateWindow([this] { GuardBackgroundGuiCall([this] { TimerTick(); }); },
                                               kPFLTimerInterval);
    else
        fTimer.reset();
}

void TPFLToolWindowForm::UpdateControls() {
    if (!fSourceControl) {
        SetPolling(false);
        fUpdating = true;
        fBar->setValue(0);
        fUpdating = false;
        fBar->setEnabled(false);
        for (QToolButton* button : {fPause, fStart, fEndMon, fClose}) {
            button->setChecked(false);
            button->setEnabled(false);
        }
        fTime->setText(Translated(kPFLDragItemHere));
        return;
    }
    const bool cueable = fSourceControl->IsCueable();
    const bool playing = fSourceControl->IsPlaying();
    for (QToolButton* button : {fPause, fStart, fClose}) button->setEnabled(true);
    fBar->setEnabled(cueable);
    fEndMon->setEnabled(cueable);
    // The time of a cueable item is written by TimerTick, so here only the fixed text for one that
    // cannot be cued is set.
    if (!cueable) fTime->setText(QString::fromLatin1(kPFLNotCueable));
    fStart->setChecked(playing);
    fPause->setChecked(!playing);
    // The bar and the time move only while the item plays.
    SetPolling(playing);
}

// The position is shown before UpdateControls runs, so the tick that finds the item no longer
// playing still shows where it stopped, and then ends the polling. LoadItem calls this directly to
// show a new item at once.
void TPFLToolWindowForm::TimerTick() {
    if (!fSourceControl) return;
    fUpdating = true;
    try {
        if (fSourceControl->IsCueable()) {
            const TTimeValue position = fSourceControl->GetPosition();
            const TTimeValue duration = fSourceControl->GetDuration();
            fBar->setValue(PFLBarPosition(position, duration));
            fTime->setText(QString::fromStdString(FormatTimeValue(kTimePattern, true, position) + " / " +
                                                  FormatTimeValue(kTimePattern, true, duration - position)));
        }
        UpdateControls();
    } catch (...) {
        // Cleared on the failing path too; left set, it would make the bar ignore the user from
        // then on.
        fUpdating = false;
        throw;
    }
    fUpdating = false;
}

void TPFLToolWindowForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseToolWindowForm::HandleMessage(iMessage);
    // The sender is not compared: the tick reads the present state from the current control, so a
    // late message from a replaced one leads merely to an extra refresh.
    if (fSourceControl && iMessage->GetMessageType().starts_with(kSourceControlMessagePrefix)) TimerTick();
}

bool TPFLToolWindowForm::CanDrop(const QMimeData& iData) {
    IDragDataProvider* provider = DragDataProviderOf(&iData);
    if (!provider || DragSourceOf(&iData) == this || !provider->SupportsDragData(IPlaylist::IID)) return false;
    const TRef<IPlaylist> playlist = Supports<IPlaylist>(provider->GetDragData(IPlaylist::IID));
    return playlist && playlist->GetCount() > 0 && playlist->GetItem(0)->IsPlayable();
}

// The hook case is tested first, so Shift makes a hook container even of a single item. An empty
// playlist would give an empty container; CanDrop keeps those out.
TRef<IPlaylistItem> TPFLToolWindowForm::ItemOfDroppedPlaylist(const TRef<IPlaylist>& iPlaylist, bool iHooks) {
    if (iHooks) return CreateHookContainer(*Instance(), iPlaylist);
    if (iPlaylist->GetCount() == 1) return Required<IPlaylistItem>(iPlaylist->GetItem(0)->Clone());
    const TRef<IContainerPlaylistItem> container = Instance()->GetFactory()->CreateContainerPlaylistItem();
    container->GetPlaylist()->Copy(iPlaylist, true);
    return container;
}

// Asks CanDrop again, as this method is public and the provider is used below without a test for
// null.
void TPFLToolWindowForm::Drop(const QMimeData& iData, Qt::KeyboardModifiers iModifiers) {
    if (!CanDrop(iData)) return;
    const TRef<IPlaylist> playlist = Supports<IPlaylist>(DragDataProviderOf(&iData)->GetDragData(IPlaylist::IID));
    LoadItem(ItemOfDroppedPlaylist(playlist, (iModifiers & Qt::ShiftModifier) != 0));
}

bool TPFLToolWindowForm::eventFilter(QObject* iObject, QEvent* iEvent) {
    const QEvent::Type type = iEvent->type();
    if (iObject != this || (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return TBaseToolWindowForm::eventFilter(iObject, iEvent);
    // In Qt the drag enter and drag move events derive from QDropEvent, so this one cast fits all
    // three types let through above.
    auto& event = static_cast<QDropEvent&>(*iEvent);
    // Drags from other programs belong to the drop target.
    if (!DragDataProviderOf(event.mimeData())) return TBaseToolWindowForm::eventFilter(iObject, iEvent);
    bool accept = false;
    GuardGuiCall([&] {
        accept = CanDrop(*event.mimeData());
        if (accept && type == QEvent::Drop) Drop(*event.mimeData(), event.modifiers());
    });
    event.setDropAction(accept ? Qt::CopyAction : Qt::IgnoreAction);
    if (accept)
        event.accept();
    else
        event.ignore();
    return true;
}

int TPFLToolWindowForm::GetDefaultHeight() {
    return kPFLHeight;
}

} // namespace korvandi
