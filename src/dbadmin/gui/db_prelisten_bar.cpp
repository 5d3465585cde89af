// The pre-listening bar under the item list of the database program's main
// window: play the selected item of the item list or the playlist view, stop,
// jump to the end, follow and move the position, and items dropped on the bar.

#include <QButtonGroup>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <fmt/printf.h>

#include "core/base/main_thread.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/instance/audio_device_config.h"
#include "core/object/factory.h"
#include "dbadmin/gui/db_item_tree_view.h"
#include "dbadmin/gui/db_prelisten_bar.h"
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

// Period handed to the timer window that SetPolling creates; TimerTick runs once per period.
constexpr uint64_t kPFLBarInterval = 100;
constexpr const char* kTimePattern = "hh:nn:ss";

// iHint comes in untranslated and serves twice: as the tooltip and, when the image store has no
// picture under iImage, as the caption, so the button is not left blank.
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
    // Being a child of the bar, the filter is deleted along with it and needs no other owner. Qt
    // delivers drag events to a widget that accepts drops, so installing the filter alone would
    // not be enough.
    TPFLBarDropFilter(QWidget& iBar, TDrop iDrop) : QObject(&iBar), fDrop(std::move(iDrop)) {
        iBar.setAcceptDrops(true);
        iBar.installEventFilter(this);
    }

protected:
    // Takes over the three drag events completely: it returns true, so the bar itself does not see
    // them, while other events pass through untouched. The cast holds because Qt derives the drag
    // enter and drag move events from QDropEvent.
    bool eventFilter(QObject*, QEvent* iEvent) override {
        const QEvent::Type type = iEvent->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
        auto& event = static_cast<QDropEvent&>(*iEvent);
        // Stays false when the lambda returns early, so a drag without playlist data is refused
        // below.
        bool accept = false;
        GuardGuiCall([&] {
            IDragDataProvider* provider = DragDataProviderOf(event.mimeData());
            if (!provider || !provider->SupportsDragData(IPlaylist::IID)) return;
            const TRef<IPlaylist> playlist = Supports<IPlaylist>(provider->GetDragData(IPlaylist::IID));
            // The first item alone decides whether the list is taken; an empty list is refused
            // before GetItem(0) is reached.
            accept = playlist && playlist->GetCount() > 0 && playlist->GetItem(0)->IsPlayable();
            // Enter and move run the same test as the drop, so the cursor already shows the
            // answer, but playing starts on the drop alone.
            if (accept && type == QEvent::Drop) fDrop(playlist, (event.modifiers() & Qt::ShiftModifier) != 0);
        });
        // Reporting a copy tells the drag source that its items stay where they are.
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

// Builds the widgets and connects them. The views come later through SetViews, and the slots read
// the members at click time, so nothing here depends on them.
TDBPrelistenBar::TDBPrelistenBar(TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance)
    : fDB(std::move(iDB)), fInstance(std::move(iInstance)) {
    fBar = new QWidget;
    fBar->setObjectName("pnlPFL");
    auto* row = new QHBoxLayout(fBar);
    row->setContentsMargins(2, 2, 2, 2);
    fStart = BarButton(fBar, "btnPFLStart", "nuvola__16x16__actions__player_play", "Listen to selected item");
    fStop = BarButton(fBar, "btnPFLStop", "nuvola__16x16__actions__player_stop", "Stop playback");
    fEnd = BarButton(fBar, "btnPFLEnd", "nuvola__16x16__actions__player_end", "Jump to the end of the item");
    fStart->setCheckable(true);
    fStop->setCheckable(true);
    fTrack = new QSlider(Qt::Horizontal, fBar);
    fTrack->setObjectName("tbPFLPosition");
    // The slider counts thousandths of the item, whatever its length; Seek divides by the same
    // 1000, so both must change together.
    fTrack->setRange(0, 1000);
    fTime = new QLabel(fBar);
    fTime->setObjectName("lblPFLTime");
    // Reserves room for two full times, so the slider beside the label does not change width when
    // the text goes from "---" to digits.
    fTime->setMinimumWidth(fTime->fontMetrics().horizontalAdvance("00:00:00 / 00:00:00") + 8);
    fPlays =
        BarButton(fBar, "btnDoubleClickPlays", "nuvola__16x16__apps__arts", "Double click plays the item");
    fEdits = BarButton(fBar, "btnDoubleClickEdits", "nuvola__16x16__actions__pencil",
                       "Double click edits the item");
    fPlays->setCheckable(true);
    fEdits->setCheckable(true);
    // The exclusive group keeps one of the two modes checked, so DoubleClickPlays and
    // DoubleClickEdits give opposite answers.
    auto* modes = new QButtonGroup(fBar);
    modes->setExclusive(true);
    modes->addButton(fPlays);
    modes->addButton(fEdits);
    fEdits->setChecked(true);
    for (QWidget* widget :
         {static_cast<QWidget*>(fStart), static_cast<QWidget*>(fStop), static_cast<QWidget*>(fEnd)})
        row->addWidget(widget);
    row->addWidget(fTrack, 1);
    row->addWidget(fTime);
    row->addWidget(fPlays);
    row->addWidget(fEdits);

    connect(fStart, &QToolButton::clicked, this, GuardedCall([this] { ListenToSelection(); }));
    connect(fStop, &QToolButton::clicked, this, GuardedCall([this] { Stop(); }));
    connect(fEnd, &QToolButton::clicked, this, GuardedCall([this] {
                if (fSource) fSource->EndMon(-1);
                Update();
            }));
    // valueChanged fires for setValue from code as well as for the user's moves. fUpdating tells
    // them apart; without it the position shown by a timer tick would come back as a seek.
    connect(fTrack, &QSlider::valueChanged, this, GuardedSlot([this](int iValue) {
                if (!fUpdating) Seek(iValue);
            }));
    new TPFLBarDropFilter(
        *fBar, [this](const TRef<IPlaylist>& iItems, bool iShift) { PlayDroppedItems(iItems, iShift); });
}

TDBPrelistenBar::~TDBPrelistenBar() {
    Release();
}

// Ends the polling before the source goes. It touches no widget, unlike Stop, so it also works in
// the destructor when fBar may already have been deleted by its Qt parent.
void TDBPrelistenBar::Release() {
    SetPolling(false);
    fSource.Reset();
}

// Keeps plain pointers, so both views must outlive their use here. Until this is called,
// ListenToSelection does nothing.
void TDBPrelistenBar::SetViews(TDBItemTreeView& iItemList, TDBTextPlaylistTreeView& iPlaylistView) {
    fItemList = &iItemList;
    fPlaylistView = &iPlaylistView;
}

bool TDBPrelistenBar::DoubleClickPlays() const {
    return fPlays->isChecked();
}

bool TDBPrelistenBar::DoubleClickEdits() const {
    return fEdits->isChecked();
}

// Only the start button follows the command state; stop, end and the slider are enabled by Update
// from the source.
void TDBPrelistenBar::ApplyCommandState(const TDBMainCommands& iEnabled) {
    fStart->setEnabled(iEnabled.Contains(mcListenStart));
}

// With the focus in neither list, for example on a button, the item list is asked first and the
// playlist view is the fallback. With the focus in the playlist view the item list is not asked at
// all.
void TDBPrelistenBar::ListenToSelection() {
    if (!fItemList || !fPlaylistView) return;
    TRef<IPlaylistItem> item;
    if (fItemList->hasFocus() || !fPlaylistView->hasFocus()) {
        // Of several selected items the first ID is played.
        const std::vector<int> ids = fItemList->GetSelectedIDs();
        if (!ids.empty()) item = fDB->CreatePlaylistItem(std::to_string(ids.front()));
    }
    if (!item && fPlaylistView->GetList()) {
        const TRef<IPlaylist> selection = Supports<IPlaylist>(fPlaylistView->GetSelection());
        if (selection && selection->GetCount() > 0) item = selection->GetItem(0);
    }
    if (item) Play(item);
}

// Lets go of the old source before building the new one. fSource is set after Play has returned,
// so a failure at any step leaves it null and the closing Update shows the stopped state.
void TDBPrelistenBar::Play(const TRef<IPlaylistItem>& iItem) {
    fSource.Reset();
    try {
        const TRef<IAudioDeviceConfig> devices = fInstance->GetDeviceConfig();
        if (!devices) throw Exception(_("No audio devices"));
        const TRef<IAudioDevice> device = devices->BuildDevice(ptPFLPlayer, -1, -1, 0, true);
        const TRef<IAudioDeviceList> regionDevices = devices->BuildRegionDevices(ptPFLPlayer, -1, -1, true);
        TRef<ISourceControl> control = TPFLSourceControl::Create(fInstance, iItem, device, regionDevices);
        control->Play();
        fSource = std::move(control);
    } catch (const std::exception& e) {
        ModalPrompts().ShowMessage(
            {fmt::sprintf(_(kErrorPlayingItem), e.what()), TPromptType::Error, _("Error"), 0, 0, {_("OK")}});
    }
    Update();
}

// Dropping the reference is what ends the playback; there is no separate stop call on the source.
void TDBPrelistenBar::Stop() {
    fSource.Reset();
    Update();
}

// With Shift the items go into a hook container. Otherwise one item is played as a clone, and two
// or more are copied into a new container that plays as one item, so the dragged list itself is
// not handed to the player.
void TDBPrelistenBar::PlayDroppedItems(const TRef<IPlaylist>& iItems, bool iShift) {
    if (iShift) {
        Play(CreateHookContainer(*fInstance, iItems));
    } else if (iItems->GetCount() == 1) {
        Play(Required<IPlaylistItem>(iItems->GetItem(0)->Clone()));
    } else {
        const TRef<IContainerPlaylistItem> container = fInstance->GetFactory()->CreateContainerPlaylistItem();
        container->GetPlaylist()->Copy(iItems, true);
        Play(container);
    }
}

// Brings the controls in line with fSource and is called after each change of it except in
// Release. The flag keeps the setValue below from reaching Seek.
void TDBPrelistenBar::Update() {
    fUpdating = true;
    if (!fSource) {
        SetPolling(false);
        fTrack->setValue(0);
        fTrack->setEnabled(false);
        fEnd->setEnabled(false);
        fStop->setEnabled(false);
        // Both buttons are checkable and toggle themselves on a click, so their state is set
        // explicitly here: stop looks pressed while nothing plays, start while something does.
        fStop->setChecked(true);
        fStart->setChecked(false);
        fTime->setText("---");
        fBar->setToolTip({});
    } else {
        // A source that is not cueable can still be stopped, but has no position to follow: slider
        // and end button are disabled, the time shows dashes and polling is off.
        const bool cueable = fSource->IsCueable();
        fTrack->setEnabled(cueable);
        fEnd->setEnabled(cueable);
        if (!cueable) fTime->setText("---");
        fStart->setChecked(true);
        fStop->setChecked(false);
        fStop->setEnabled(true);
        const TRef<IPlaylistItem> item = fSource->GetItem();
        fBar->setToolTip(item ? Text(fmt::sprintf("%s - %s", item->GetArtistsString(), item->GetTitle()))
                              : QString());
        SetPolling(cueable);
    }
    fUpdating = false;
}

// The timer's existence is the state, so repeated calls with the same value return at once and do
// not restart it. Destroying the window ends the ticks.
void TDBPrelistenBar::SetPolling(bool iOn) {
    if (iOn == (fTimer != nullptr)) return;
    if (iOn)
        fTimer = MainThreadLoop().CreateWindow([this] { GuardBackgroundGuiCall([this] { TimerTick(); }); },
                                               kPFLBarInterval);
    else
        fTimer.reset();
}

void TDBPrelistenBar::TimerTick() {
    if (!fSource || !fSource->IsCueable()) return;
    const TTimeValue duration = fSource->GetDuration();
    // Without a positive length there is nothing to scale the position against, so the display
    // stays as it is.
    if (duration <= 0) return;
    const TTimeValue position = fSource->GetPosition();
    fUpdating = true;
    fTrack->setValue(PFLBarPosition(position, duration));
    // The second time is what remains, not the total: one minute into a three minute item it shows
    // one minute and then two.
    fTime->setText(Text(FormatTimeValue(kTimePattern, true, position) + " / " +
                        FormatTimeValue(kTimePattern, true, duration - position)));
    fUpdating = false;
}

// Turns thousandths into a time cut to whole units: 250 on a duration of 4321 gives 1080.25, so
// 1080. Play follows, so moving the slider also sets the source playing from there.
void TDBPrelistenBar::Seek(int iPosition) {
    if (!fSource || !fSource->IsCueable()) return;
    const int position = std::min(iPosition, 1000);
    fSource->SetPosition(std::trunc(fSource->GetDuration() * position / 1000));
    fSource->Play();
    Update();
}

} // namespace korvandi
