// The pre-listening bar under the item list of the database program's main
// window: play the selected item of the item list or the playlist view, stop,
// jump to the end, follow and move the position, and items dropped on the bar.

#include <QButtonGroup>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/base/main_thread.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/instance/audio_device_config.h"
#include "core/object/factory.h"
#include "dbadmin/gui/base_db_main_form.h"
#include "dbadmin/gui/db_item_tree_view.h"
#include "dbadmin/gui/db_text_playlist_tree_view.h"
#include "dbadmin/gui/guarded_call.h"
#include "gui/drag_data.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "playlist/item_helpers.h"
#include "playout/gui/pfl_tool_window.h"
#include "playout/source_control.h"

namespace korvandi {

namespace {

// Passed to the main thread loop as the interval of the timer that moves the slider.
constexpr uint64_t kPFLBarInterval = 100;
constexpr const char* kTimePattern = "hh:nn:ss";

// The hint serves twice: as the tooltip, and as the caption when no image is found, so that a
// button without an icon can still be read. The parent owns the button.
QToolButton* BarButton(QWidget* iParent, const char* iName, const char* iImage, const char* iHint) {
    auto* button = new QToolButton(iParent);
    button->setObjectName(iName);
    button->setAutoRaise(true);
    button->setToolTip(Translated(iHint));
    if (const QImage& image = GetImage(iImage); !image.isNull())
        button->setIcon(QIcon(QPixmap::fromImage(image)));
    else
        button->setText(Translated(iHint));
    return button;
}

// Items dragged from the program's views onto the bar are pre-listened.
class TPFLBarDropFilter final : public QObject {
public:
    using TDrop = std::function<void(const TRef<IPlaylist>&, bool)>;
    // Parenting the filter to the bar ties their lifetimes, so the caller need not keep the
    // pointer. Without accepting drops the bar would get no drag events for the filter to see.
    TPFLBarDropFilter(QWidget& iBar, TDrop iDrop) : QObject(&iBar), fDrop(std::move(iDrop)) {
        iBar.setAcceptDrops(true);
        iBar.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* iEvent) override {
        const QEvent::Type type = iEvent->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
        // Qt's drag enter and drag move events derive from QDropEvent, so one cast serves the
        // three types let through above.
        auto& event = static_cast<QDropEvent&>(*iEvent);
        bool accept = false;
        GuardGuiCall([&] {
            IDragDataProvider* provider = DragDataProviderOf(event.mimeData());
            if (!provider || !provider->SupportsDragData(IPlaylist::IID)) return;
            const TRef<IPlaylist> playlist = Supports<IPlaylist>(provider->GetDragData(IPlaylist::IID));
            // The first item alone decides: a list of five is accepted if item 0 is playable,
            // whatever the other four are.
            accept = playlist && playlist->GetCount() > 0 && playlist->GetItem(0)->IsPlayable();
            // Enter and move events get the same test but no playback, so the cursor shows
            // beforehand whether a drop will be taken.
            if (accept && type == QEvent::Drop) fDrop(playlist, (event.modifiers() & Qt::ShiftModifier) != 0);
        });
        event.setDropAction(accept ? Qt::CopyAction : Qt::IgnoreAction);
        if (accept)
            event.accept();
        else
            event.ignore();
        return true;
    }

private:
    TDrop fDrop;
};

} // namespace

void TBaseDBMainForm::BuildPFLBar(QVBoxLayout& ioLayout) {
    fPFLBar = new QWidget;
    fPFLBar->setObjectName("pnlPFL");
    auto* row = new QHBoxLayout(fPFLBar);
    row->setContentsMargins(2, 2, 2, 2);
    fPFLStart =
        BarButton(fPFLBar, "btnPFLStart", "nuvola__16x16__actions__player_play", "Listen to selected item");
    fPFLStop = BarButton(fPFLBar, "btnPFLStop", "nuvola__16x16__actions__player_stop", "Stop playback");
    fPFLEnd =
        BarButton(fPFLBar, "btnPFLEnd", "nuvola__16x16__actions__player_end", "Jump to the end of the item");
    // The checked state is used as a lamp: UpdatePFLBar checks one of the two according to whether
    // a source exists, whatever the click itself toggled.
    fPFLStart->setCheckable(true);
    fPFLStop->setCheckable(true);
    fPFLTrack = new QSlider(Qt::Horizontal, fPFLBar);
    fPFLTrack->setObjectName("tbPFLPosition");
    // PFLSeek divides by the same 1000, so the slider counts thousandths of the item's duration;
    // change both together.
    fPFLTrack->setRange(0, 1000);
    fPFLTime = new QLabel(fPFLBar);
    fPFLTime->setObjectName("lblPFLTime");
    fPFLTime->setMinimumWidth(fPFLTime->fontMetrics().horizontalAdvance("00:00:00 / 00:00:00") + 8);
    fPFLPlays =
        BarButton(fPFLBar, "btnDoubleClickPlays", "nuvola__16x16__apps__arts", "Double click plays the item");
    fPFLEdits = BarButton(fPFLBar, "btnDoubleClickEdits", "nuvola__16x16__actions__pencil",
                          "Double click edits the item");
    fPFLPlays->setCheckable(true);
    fPFLEdits->setCheckable(true);
    auto* modes = new QButtonGroup(fPFLBar);
    modes->setExclusive(true);
    modes->addButton(fPFLPlays);
    modes->addButton(fPFLEdits);
    fPFLEdits->setChecked(true);
    for (QWidget* widget :
         {static_cast<QWidget*>(fPFLStart), static_cast<QWidget*>(fPFLStop), static_cast<QWidget*>(fPFLEnd)})
        row->addWidget(widget);
    row->addWidget(fPFLTrack, 1);
    row->addWidget(fPFLTime);
    row->addWidget(fPFLPlays);
    row->addWidget(fPFLEdits);
    ioLayout.addWidget(fPFLBar);

    connect(fPFLStart, &QToolButton::clicked, this, GuardedCall([this] { ListenToSelection(); }));
    connect(fPFLStop, &QToolButton::clicked, this, GuardedCall([this] { StopPFL(); }));
    connect(fPFLEnd, &QToolButton::clicked, this, GuardedCall([this] {
                if (fPFLSource) fPFLSource->EndMon(-1);
                UpdatePFLBar();
            }));
    // The slider emits valueChanged for setValue calls too. The flag keeps the timer's own updates
    // from being taken for a seek to a rounded position.
    connect(fPFLTrack, &QSlider::valueChanged, this, GuardedSlot([this](int iValue) {
                if (!fPFLUpdating) PFLSeek(iValue);
            }));
    new TPFLBarDropFilter(
        *fPFLBar, [this](const TRef<IPlaylist>& iItems, bool iShift) { PlayDroppedItems(iItems, iShift); });
}

void TBaseDBMainForm::ListenToSelection() {
    TRef<IPlaylistItem> item;
    // The item list comes first unless the playlist view has the focus. The database turns its
    // first selected ID into a playlist item.
    if (fItemList->hasFocus() || !fPlaylistView->hasFocus()) {
        const std::vector<int> ids = fItemList->GetSelectedIDs();
        if (!ids.empty()) item = fDB->CreatePlaylistItem(std::to_string(ids.front()));
    }
    // Reached with the playlist view focused or with nothing selected in the item list. If this
    // finds nothing either, playback stays as it is.
    if (!item && fPlaylistView->GetList()) {
        const TRef<IPlaylist> selection = Supports<IPlaylist>(fPlaylistView->GetSelection());
        if (selection && selection->GetCount() > 0) item = selection->GetItem(0);
    }
    if (item) PlayPFL(item);
}

void TBaseDBMainForm::PlayPFL(const TRef<IPlaylistItem>& iItem) {
    // The previous source is let go before devices are built for the next one. A failure below
    // therefore leaves no source, and the bar then shows the stopped state.
    fPFLSource.Reset();
    try {
        const TRef<IAudioDeviceConfig> devices = fInstance->GetDeviceConfig();
        if (!devices) throw Exception(_("No audio devices"));
        const TRef<IAudioDevice> device = devices->BuildDevice(ptPFLPlayer, -1, -1, 0, true);
        const TRef<IAudioDeviceList> regionDevices = devices->BuildRegionDevices(ptPFLPlayer, -1, -1, true);
        TRef<ISourceControl> control = TPFLSourceControl::Create(fInstance, iItem, device, regionDevices);
        control->Play();
        // Stored after Play has returned, so a source that could not start is not kept.
        fPFLSource = std::move(control);
    } catch (const std::exception& e) {
        ModalPrompts().ShowMessage(
            {fmt::sprintf(_(kErrorPlayingItem), e.what()), TPromptType::Error, _("Error"), 0, 0, {_("OK")}});
    }
    UpdatePFLBar();
}

// Has no stop call of its own: giving up the form's reference to the source control is all it does
// to end playback.
void TBaseDBMainForm::StopPFL() {
    fPFLSource.Reset();
    UpdatePFLBar();
}

// Chooses what to play for a drop that the filter found not empty. With Shift the items go into a
// hook container, even a single one; otherwise one item is played as a clone, and two or more are
// copied into a new container and played as one item.
void TBaseDBMainForm::PlayDroppedItems(const TRef<IPlaylist>& iItems, bool iShift) {
    if (iShift) {
        PlayPFL(CreateHookContainer(*fInstance, iItems));
    } else if (iItems->GetCount() == 1) {
        PlayPFL(Required<IPlaylistItem>(iItems->GetItem(0)->Clone()));
    } else {
        const TRef<IContainerPlaylistItem> container = fInstance->GetFactory()->CreateContainerPlaylistItem();
        container->GetPlaylist()->Copy(iItems, true);
        PlayPFL(container);
    }
}

// Brings the controls in line with fPFLSource and is called after the source changes or is moved.
// The flag is held throughout, so resetting the slider to 0 does not reach PFLSeek.
void TBaseDBMainForm::UpdatePFLBar() {
    if (!fPFLBar) return;
    fPFLUpdating = true;
    if (!fPFLSource) {
        SetPFLPolling(false);
        fPFLTrack->setValue(0);
        fPFLTrack->setEnabled(false);
        fPFLEnd->setEnabled(false);
        fPFLStop->setEnabled(false);
        fPFLStop->setChecked(true);
        fPFLStart->setChecked(false);
        fPFLTime->setText("---");
        fPFLBar->setToolTip({});
    } else {
        const bool cueable = fPFLSource->IsCueable();
        fPFLTrack->setEnabled(cueable);
        fPFLEnd->setEnabled(cueable);
        if (!cueable) fPFLTime->setText("---");
        fPFLStart->setChecked(true);
        fPFLStop->setChecked(false);
        fPFLStop->setEnabled(true);
        const TRef<IPlaylistItem> item = fPFLSource->GetItem();
        fPFLBar->setToolTip(item ? Text(fmt::sprintf("%s - %s", item->GetArtistsString(), item->GetTitle()))
                                 : QString());
        // A source that is not cueable keeps its Stop button but gets no timer.
        SetPFLPolling(cueable);
    }
    fPFLUpdating = false;
}

void TBaseDBMainForm::SetPFLPolling(bool iOn) {
    // The timer's existence is the on/off state. Returning when nothing changes lets UpdatePFLBar
    // run after a seek without restarting the interval.
    if (iOn == (fPFLTimer != nullptr)) return;
    if (iOn)
        fPFLTimer = MainThreadLoop().CreateWindow(
            [this] { GuardBackgroundGuiCall([this] { PFLTimerTick(); }); }, kPFLBarInterval);
    else
        fPFLTimer.reset();
}

void TBaseDBMainForm::PFLTimerTick() {
    if (!fPFLSource || !fPFLSource->IsCueable()) return;
    const TTimeValue duration = fPFLSource->GetDuration();
    if (duration <= 0) return;
    const TTimeValue position = fPFLSource->GetPosition();
    fPFLUpdating = true;
    fPFLTrack->setValue(PFLBarPosition(position, duration));
    // Shows elapsed and remaining time: thirty seconds into a three-minute item the second figure
    // stands for two and a half minutes.
    fPFLTime->setText(Text(FormatTimeValue(kTimePattern, true, position) + " / " +
                           FormatTimeValue(kTimePattern, true, duration - position)));
    fPFLUpdating = false;
}

void TBaseDBMainForm::PFLSeek(int iPosition) {
    if (!fPFLSource || !fPFLSource->IsCueable()) return;
    const int position = std::min(iPosition, 1000);
    // Slider thousandths become a position, cut to a whole number: with a duration of 215 and the
    // slider at 333, 71.595 becomes 71.
    fPFLSource->SetPosition(std::trunc(fPFLSource->GetDuration() * position / 1000));
    fPFLSource->Play();
    UpdatePFLBar();
}

} // namespace korvandi
