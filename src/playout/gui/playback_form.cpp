/*
 * Shows a playback control as a form with a button bar, an edit bar, a waveform and the playlist
 * tree. Clicks on the automation buttons go to the control; changes come back as messages on
 * fQueue, and HandleMessage repaints from the control's present state. The edit bar follows the
 * tree's selection through SyncEditBar and SetEditedItem, and its fields write straight back to
 * the item, with their signals blocked while the code fills them. What changes with the clock
 * alone is repainted by a tick that exists only while the form is seen and NeedsTick finds a
 * reason for it.
 */
#include "playout/gui/playback_form.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <fmt/printf.h>

#include "audio/tools/peak_analyzer.h"
#include "core/base/date_time_format.h"
#include "core/base/main_thread.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/message_queue.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/qt_text.h"
#include "gui/waveform_view.h"
#include "platform/clock.h"
#include "platform/day_constants.h"
#include "playlist/item_helpers.h"
#include "playlist/playlist.h"
#include "playout/gui/event_scheduler_hook.h"

namespace korvandi {

namespace {

constexpr int kBarHeight = 36;
constexpr int kButtonHeight = 30;
constexpr int kBarMargin = 3;
constexpr int kWaveformHeight = 100;
constexpr uint64_t kTickMs = 500;

// These values hold blue in the high byte and red in the low one, so 0x0000FF is red and 0x00FFFF,
// green and red together, is yellow.
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clBtnFace = clSystemColor | 15;

// The glyphs of the control bar, in the order the buttons index them.
enum TControlBarGlyph : int { cbgStop, cbgPlay, cbgNext, cbgEditBar, cbgHourly, cbgUp, cbgDown, cbgTrash };

// The names must stand in the order of TControlBarGlyph, whose values serve as indexes into this
// list. It is made at the first call and then kept, which lets the buttons hold a pointer to it.
const std::vector<QImage>& ControlBarGlyphs() {
    static const std::vector<QImage> glyphs = CreatePNGImageList(
        22, nullptr,
        {"automation_stop", "automation_play", "automation_next", "nuvola__22x22__actions__pencil",
         "nuvola__22x22__actions__reload", "nuvola__22x22__actions__up", "nuvola__22x22__actions__down",
         "nuvola__22x22__filesystems__trashcan_full"});
    return glyphs;
}

// Both sizes are made at the first call, whichever is asked for. A size other than 16 gets the
// list of 22.
const std::vector<QImage>& TimingGlyphs(int iSize) {
    static const std::vector<QImage> small = CreateTimingImageList(16);
    static const std::vector<QImage> large = CreateTimingImageList(22);
    return iSize == 16 ? small : large;
}

// A list's glyphs greyed and faded, for disabled buttons.
std::vector<QImage> Greyed(const std::vector<QImage>& iGlyphs) {
    std::vector<QImage> result;
    for (const QImage& glyph : iGlyphs) {
        // Converted first, because the loop reads and writes each scan line as QRgb values. In
        // this format the colour is not multiplied by the alpha, so the alpha can be halved alone:
        // an opaque 255 becomes 127.
        QImage grey = glyph.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < grey.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
            for (int x = 0; x < grey.width(); ++x)
                line[x] = qRgba(qGray(line[x]), qGray(line[x]), qGray(line[x]), qAlpha(line[x]) / 2);
        }
        result.push_back(std::move(grey));
    }
    return result;
}

const std::vector<QImage>& DisabledControlBarGlyphs() {
    static const std::vector<QImage> glyphs = Greyed(ControlBarGlyphs());
    return glyphs;
}

const std::vector<QImage>& DisabledTimingGlyphs() {
    static const std::vector<QImage> glyphs = Greyed(TimingGlyphs(22));
    return glyphs;
}

// iText with each "%d" and "%s" in turn replaced by the next argument.
QString Fill(const std::string& iText, std::initializer_list<QString> iArguments) {
    // The search begins at the start of the text in each round, so the arguments must hold no
    // placeholders of their own; the numbers and clock times passed here have none.
    QString text = Text(iText);
    for (const QString& argument : iArguments) {
        const int d = text.indexOf(QStringLiteral("%d"));
        const int s = text.indexOf(QStringLiteral("%s"));
        // Takes the placeholder that comes first, -1 meaning that a kind is absent. In "%d / %s"
        // the first round finds 0 and 5 and puts "7" at 0; the second finds just the %s, now at 4.
        // Arguments left over once no placeholder remains are dropped.
        const int at = d < 0 ? s : s < 0 ? d : std::min(d, s);
        if (at < 0) break;
        text.replace(at, 2, argument);
    }
    return text;
}

QFont BarFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(19);
    return font;
}

TALGraphicButton* MakeButton(QWidget* iParent, const QString& iCaption, const std::string& iHint, int iWidth,
                             int iGlyph = -1) {
    auto* button = new TALGraphicButton(iParent);
    button->setText(iCaption);
    if (!iHint.empty()) button->setToolTip(Text(_(iHint.c_str())));
    button->setFixedSize(iWidth, kButtonHeight);
    // Without a focus policy of its own a button leaves the keyboard focus where it was, so
    // clicking it does not take the caret out of the comment or the list.
    button->setFocusPolicy(Qt::NoFocus);
    button->SetGlyphs(&ControlBarGlyphs());
    button->SetImageIndex(iGlyph);
    return button;
}

QTimeEdit* MakeTimeEdit(QWidget* iParent) {
    auto* edit = new QTimeEdit(iParent);
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFixedSize(106, kButtonHeight);
    edit->setFont(BarFont());
    return edit;
}

// A fraction of a day as a time of day (the whole days dropped), and back.
QTime TimeOfDay(TDateTime iValue) {
    const double fraction = iValue - std::floor(iValue);
    // The remainder catches a fraction that rounds up to a full day: 0.999999999 gives 86399999.9,
    // rounds to 86400000 and comes out as 0, midnight. Without it Qt would be handed a value
    // outside the day and return an invalid time.
    const auto ms = static_cast<int>(std::llround(fraction * 86400000.0)) % 86400000;
    return QTime::fromMSecsSinceStartOfDay(ms);
}

// The whole day counts as 1, so 06:00:00, with 21600000 ms, gives 0.25.
double DayFraction(const QTime& iTime) {
    return iTime.msecsSinceStartOfDay() / 86400000.0;
}

// The first row of the item at any depth.
TListTreeNode* FindItemRow(TListTreeNode* iParent, const IPlaylistItem* iItem) {
    // Goes depth first, testing a row before its children and those before the next sibling, so an
    // item that stands in several places gives the topmost row. Items are compared by identity,
    // not by content, and null means that the item has no row.
    for (const auto& child : iParent->Children) {
        if (child->Kind == kListNodeKind && child->Item.Get() == static_cast<const IInterface*>(iItem))
            return child.get();
        if (TListTreeNode* found = FindItemRow(child.get(), iItem)) return found;
    }
    return nullptr;
}

} // namespace

// LoadSkins builds settings keys from these names, such as "StopButton", so a changed name no
// longer finds its stored values. The entries must follow the order of the enum; the assertion
// checks their number alone.
std::string ControlBarButtonName(TControlBarButton iButton) {
    static const char* const kNames[] = {"AssistAuto", "Assist",     "Auto",
                                         "Stop",       "Play",       "Next",
                                         "Event",      "EndTime",    "HidePlayedItems",
                                         "EditBar",    "EditTiming", "EditHourlyFixTime",
                                         "EditUp",     "EditDown"};
    static_assert(std::size(kNames) == EnumCount<TControlBarButton>);
    return kNames[iButton];
}

// The order of the steps matters. The view has to exist before the first PaintButton, because
// IsButtonActive asks it for its options, and the queue is subscribed after all the widgets that a
// message may repaint have been made.
TPlaybackForm::TPlaybackForm(QWidget* iOwner, const TRef<IPlaybackControl>& iControl,
                             TRef<IInstanceData> iInstance)
    : QWidget(iOwner), fInstance(std::move(iInstance)), fControl(iControl) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fControlBar = new QWidget(this);
    fControlBar->setFixedHeight(kBarHeight);
    fControlBar->setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* bar = new QHBoxLayout(fControlBar);
    bar->setContentsMargins(kBarMargin, kBarMargin, kBarMargin, kBarMargin);
    bar->setSpacing(kBarMargin);
    // The joint button and the separate pair are both made here; UpdateControlBar then shows one
    // or the other according to cboSeparateAutomationButtons.
    fButtons[cbbAssistAuto] =
        MakeButton(fControlBar, QStringLiteral("ASSIST"), "Switch to Live Assist mode", 100);
    fButtons[cbbAssist] =
        MakeButton(fControlBar, QStringLiteral("ASSIST"), "Switch to Live Assist mode", 100);
    fButtons[cbbAuto] = MakeButton(fControlBar, QStringLiteral("AUTO"), "Switch to Automation mode", 100);
    fButtons[cbbStop] = MakeButton(fControlBar, {}, "Stop playback", 50, cbgStop);
    fButtons[cbbPlay] = MakeButton(fControlBar, {}, "Start playback", 50, cbgPlay);
    fButtons[cbbNext] = MakeButton(fControlBar, {}, "Skip to next item", 50, cbgNext);
    fButtons[cbbEvent] = MakeButton(fControlBar, {}, "", 120);
    fButtons[cbbEndTime] = MakeButton(fControlBar, {}, "", 150);
    fButtons[cbbHidePlayedItems] = MakeButton(fControlBar, {}, "Show/hide Played Items", 50, cbgTrash);
    fButtons[cbbEditBar] = MakeButton(fControlBar, {}, "Show/hide Edit Bar", 50, cbgEditBar);
    for (TControlBarButton button : {cbbAssistAuto, cbbAssist, cbbAuto, cbbStop, cbbPlay, cbbNext})
        bar->addWidget(fButtons[button]);
    bar->addStretch(1);
    for (TControlBarButton button : {cbbEvent, cbbEndTime, cbbHidePlayedItems, cbbEditBar})
        bar->addWidget(fButtons[button]);
    layout->addWidget(fControlBar);

    BuildEditBar(this);
    layout->addWidget(fEditBar);
    fWaveformPane = new QWidget(this);
    fWaveformPane->setFixedHeight(kWaveformHeight);
    fWaveformPane->hide();
    layout->addWidget(fWaveformPane);
    if (fInstance)
        fCueing = Supports<IGraphicalCueingModule>(
            FindModuleByInterface(*fInstance, IGraphicalCueingModule::IID, false));
    // Without a cueing module no waveform view is made, and SetEditBarShown then leaves the pane
    // hidden.
    if (fCueing && (fWaveform = MakeWaveformView(fWaveformPane, fInstance))) {
        auto* waveformLayout = new QVBoxLayout(fWaveformPane);
        waveformLayout->setContentsMargins(3, 3, 3, 3);
        waveformLayout->addWidget(fWaveform->Widget());
    }

    fView = new TPlaybackTreeView(this, fControl, fInstance);
    layout->addWidget(fView, 1);
    fView->SetOnGUIOptionsChange([this](TPlaybackTreeView&) { PaintButton(cbbHidePlayedItems); });
    fView->SetOnMixEditorRequest([this](TPlaybackTreeView&, const TRef<IPlaylist>& iPlaylist) {
        if (fOnMixEditorRequest) fOnMixEditorRequest(*this, iPlaylist);
    });
    connect(fView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { GuardGuiCall([this] { SyncEditBar(); }); });

    connect(fButtons[cbbAssistAuto], &TALGraphicButton::clicked, this,
            GuardedSlot([this](bool) { fControl->SetAutomation(!fControl->GetAutomation()); }));
    connect(fButtons[cbbAssist], &TALGraphicButton::clicked, this,
            GuardedSlot([this](bool) { fControl->SetAutomation(false); }));
    connect(fButtons[cbbAuto], &TALGraphicButton::clicked, this,
            GuardedSlot([this](bool) { fControl->SetAutomation(true); }));
    connect(fButtons[cbbStop], &TALGraphicButton::clicked, this,
            GuardedSlot([this](bool) { fControl->AutomationStop(); }));
    connect(fButtons[cbbPlay], &TALGraphicButton::clicked, this,
            GuardedSlot([this](bool) { fControl->AutomationPlay(); }));
    // Shift counts as it was when NEXT was pressed (see eventFilter).
    fButtons[cbbNext]->installEventFilter(this);
    connect(fButtons[cbbNext], &TALGraphicButton::clicked, this,
            GuardedSlot([this](bool) { Next(fNextShift); }));
    connect(fButtons[cbbEvent], &TALGraphicButton::clicked, this, GuardedSlot([this](bool) {
                ShowEventScheduler(this, fControl->GetIndex(), fControl->GetEventList(), fInstance);
            }));
    connect(fButtons[cbbEndTime], &TALGraphicButton::clicked, this, GuardedSlot([this](bool) {
                // Steps through the three modes in a circle. The tick has to be considered again,
                // since the remaining time needs it to count down while the other two modes do
                // not.
                fStatusMode = static_cast<TPlaybackStatusMode>((fStatusMode + 1) % 3);
                UpdateStatus();
                UpdateTick();
            }));
    connect(fButtons[cbbHidePlayedItems], &TALGraphicButton::clicked, this, GuardedSlot([this](bool) {
                TPlaylistGUIOptions options = fView->GUIOptions();
                if (options.Contains(plgoHidePlayedItems))
                    options.Exclude(plgoHidePlayedItems);
                else
                    options.Include(plgoHidePlayedItems);
                fView->SetGUIOptions(options);
            }));
    connect(fButtons[cbbEditBar], &TALGraphicButton::clicked, this,
            GuardedSlot([this](bool) { SetEditBarShown(!fEditBarShown); }));

    // The section carries the control's index, so each playback control can have a bar of its own:
    // index 0 reads "ControlBar0".
    if (TRef<IConfiguration> config = fInstance ? fInstance->GetConfig() : nullptr)
        fOptions = ReadControlBarOptions(*config, "gui", "ControlBar" + std::to_string(fControl->GetIndex()),
                                         kDefaultControlBarOptions);
    fStatusMode = psmEndTime;
    fControlBar->setVisible(fOptions.Contains(cboVisible));
    // Taking the bar out and adding it again makes it the last widget of the layout, below the
    // list.
    if (fOptions.Contains(cboBottom)) {
        layout->removeWidget(fControlBar);
        layout->addWidget(fControlBar);
    }
    // The bars lie above the list: in a window too low for all of them the
    // list slips under the buttons, not the buttons under the list, and a
    // flashing AUTO is painted alone, without the panels beneath it.
    fEditBar->raise();
    fControlBar->raise();

    LoadSkins();
    for (int index = 0; index < EnumCount<TControlBarButton>; ++index) {
        const auto button = static_cast<TControlBarButton>(index);
        connect(fButtons[button], &TALGraphicButton::SkinStateChanged, this,
                [this, button] { GuardBackgroundGuiCall([this, button] { PaintButton(button); }); });
    }

    fQueue = std::make_unique<TVCLMessageQueue>(fInstance, "TPlaybackForm");
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleMessage(iMessage); });
    fQueue->Subscribe(fControl.Get());
    fEventList = fControl->GetEventList();
    if (fEventList) fQueue->Subscribe(fEventList.Get());
    UpdateControlBar();
    UpdateStatus();
    UpdateNextEvent();
    // Nothing is edited yet, but this call is not idle: it disables and empties the fields that
    // BuildEditBar made.
    SetEditedItem(nullptr, nullptr, nullptr);
    // The tick runs only while the form is seen; back in sight it shows the present state at once.
    fSeenWatch = std::make_unique<TSeenWatch>(*this, [this](bool iSeen) {
        fSeen = iSeen;
        if (fSeen) {
            PaintButton(cbbAuto);
            UpdateStatus();
        }
        UpdateTick();
    });
    fSeen = fSeenWatch->Seen();
    UpdateTick();
}

// Two things on the form change with the clock alone: a flashing AUTO and a remaining time that
// counts down. With a known end but the mode on psmEndTime and the automation stopped, neither
// holds and no tick is needed.
bool TPlaybackForm::NeedsTick() {
    bool automation = false;
    bool playing = false;
    TDateTime end = -1;
    {
        TReadBracket read(*fControl);
        automation = fControl->GetAutomation();
        playing = fControl->GetAutomationPlaying();
        end = fControl->GetEndTime();
    }
    return (automation && playing && fOptions.Contains(cboAutomationFlash)) ||
           (fStatusMode == psmRemaining && end != -1);
}

void TPlaybackForm::UpdateTick() {
    // Called after whatever may change the answer: the form coming into or out of sight, a new
    // status mode or a playlist change. A tick that already runs is left alone, so the moment it
    // has planned still stands.
    const bool wanted = fSeen && NeedsTick();
    if (!wanted) {
        fTick.reset();
        return;
    }
    if (fTick) return;
    // AUTO's flashing and the status box's remaining time follow the clock:
    // the pass runs when one of them turns, not on every beat.
    fTick = MainThreadLoop().CreateWindow(
        [this] {
            GuardBackgroundGuiCall([this] {
                PaintButton(cbbAuto);
                UpdateStatus();
                // Each pass plans the next one from the clock as it stands after the painting, so
                // the delays of single passes do not add up. The interval given at creation covers
                // the time until the first pass.
                if (fTick) fTick->PollAt(TickCount() + NextTurnMs());
            });
        },
        kTickMs);
}

uint64_t TPlaybackForm::NextTurnMs() {
    bool flashing = false;
    TDateTime end = -1;
    {
        TReadBracket read(*fControl);
        flashing = fControl->GetAutomation() && fControl->GetAutomationPlaying() &&
                   fOptions.Contains(cboAutomationFlash);
        end = fControl->GetEndTime();
    }
    const auto milliseconds = [](TDateTime iValue) {
        return std::llround(iValue * static_cast<double>(kMillisecondsPerDay));
    };
    // The longest wait, used when neither case below names an earlier moment.
    int64_t next = kTickMs;
    // AUTO turns on each half second of the day (IsButtonActive).
    if (flashing) {
        const TDateTime now = Now();
        // At 10:00:00.320 the remainder is 320, so the next turn is 180 ms away. Exactly on a
        // boundary the result is a full 500, not 0. Now is used here because IsButtonActive
        // decides the flashing by it too.
        next = 500 - milliseconds(now - std::floor(now)) % 500;
    }
    // The remaining time, in whole seconds, turns as its milliseconds pass a thousand.
    if (fStatusMode == psmRemaining && end != -1 && fInstance) {
        // With 12340 ms left the wait is 341 ms, after which 11999 remain and the seconds have
        // turned; the added 1 carries it past the even 12000. An end that is already reached sets
        // no moment of its own.
        if (const int64_t left = milliseconds(end - fInstance->FakeNow()); left > 0)
            next = std::min<int64_t>(next, left % 1000 + 1);
    }
    // At least 1 ms lies between two passes, and the cast to an unsigned type gets no negative
    // number.
    return static_cast<uint64_t>(std::max<int64_t>(next, 1));
}

// The tick goes first, so that no pass paints a form being taken apart. The control's present
// event list may differ from the one kept in fEventList since construction; both are unsubscribed,
// but one and the same list just once.
TPlaybackForm::~TPlaybackForm() {
    fTick.reset();
    const TRef<IEventList> events = fControl->GetEventList();
    if (events) fQueue->Unsubscribe(events.Get());
    if (fEventList && fEventList.Get() != events.Get()) fQueue->Unsubscribe(fEventList.Get());
    fQueue->Unsubscribe(fControl.Get());
    fQueue.reset();
}

void TPlaybackForm::BuildEditBar(QWidget* iParent) {
    fEditBar = new QWidget(iParent);
    fEditBar->setFixedHeight(kBarHeight);
    auto* bar = new QHBoxLayout(fEditBar);
    bar->setContentsMargins(kBarMargin, kBarMargin, kBarMargin, kBarMargin);
    bar->setSpacing(kBarMargin);
    fButtons[cbbEditTiming] = MakeButton(fEditBar, {}, "Timing", 50);
    // Replaces the control bar glyphs that MakeButton has set, because the image index of this
    // button is the number of a timing.
    fButtons[cbbEditTiming]->SetGlyphs(&TimingGlyphs(22));
    fFixTime = MakeTimeEdit(fEditBar);
    fButtons[cbbEditHourlyFixTime] = MakeButton(fEditBar, {}, "Hourly fixed time", 36, cbgHourly);
    fComment = new QPlainTextEdit(fEditBar);
    fComment->setFixedHeight(kButtonHeight);
    fComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fDuration = MakeTimeEdit(fEditBar);
    fEndType = new QLineEdit(fEditBar);
    fEndType->setFixedSize(56, kButtonHeight);
    fEndType->setFont(BarFont());
    fButtons[cbbEditUp] = MakeButton(fEditBar, {}, "Move item up", 50, cbgUp);
    fButtons[cbbEditDown] = MakeButton(fEditBar, {}, "Move item down", 50, cbgDown);
    bar->addWidget(fButtons[cbbEditTiming]);
    bar->addWidget(fFixTime);
    bar->addWidget(fButtons[cbbEditHourlyFixTime]);
    bar->addWidget(fComment, 1);
    bar->addWidget(fDuration);
    bar->addWidget(fEndType);
    bar->addWidget(fButtons[cbbEditUp]);
    bar->addWidget(fButtons[cbbEditDown]);
    fEditBar->hide();

    fTimingMenu = new QMenu(this);
    auto* group = new QActionGroup(fTimingMenu);
    for (int timing = 0; timing < EnumCount<TTiming>; ++timing) {
        QAction* action = fTimingMenu->addAction(Text(TimingToDisplayName(static_cast<TTiming>(timing))));
        action->setData(timing);
        action->setCheckable(true);
        action->setActionGroup(group);
        // The menu covers every timing of the enum, while the image list may be shorter; a timing
        // beyond its end gets an entry without an icon.
        if (timing < static_cast<int>(TimingGlyphs(16).size()))
            action->setIcon(QIcon(QPixmap::fromImage(TimingGlyphs(16)[timing])));
        connect(action, &QAction::triggered, this, GuardedSlot([this, timing](bool) {
                    if (fEditedItem)
                        SetItemTiming(*fEditedItem, fEditedMetadata.Get(), static_cast<TTiming>(timing));
                }));
    }
    connect(fTimingMenu, &QMenu::aboutToShow, this, [this] {
        // With no edited item the value is -1, which matches no action, since their stored numbers
        // start at 0.
        const int timing = fEditedItem ? static_cast<int>(fEditedItem->GetTiming()) : -1;
        for (QAction* action : fTimingMenu->actions())
            action->setChecked(action->data().toInt() == timing);
    });
    connect(fButtons[cbbEditTiming], &TALGraphicButton::clicked, this, GuardedSlot([this](bool) {
                TALGraphicButton& button = *fButtons[cbbEditTiming];
                fTimingMenu->popup(button.mapToGlobal(button.rect().bottomLeft()));
            }));
    connect(fButtons[cbbEditHourlyFixTime], &TALGraphicButton::clicked, this, GuardedSlot([this](bool) {
                if (!fEditedItem) return;
                TPlaylistItemOptions options = fEditedItem->GetOptions();
                if (options.Contains(pioHourlyFixTime))
                    options.Exclude(pioHourlyFixTime);
                else
                    options.Include(pioHourlyFixTime);
                // The button is not repainted here; its state is read back from the item when
                // RefreshEditBar runs.
                fEditedItem->SetOptions(options);
            }));
    connect(fButtons[cbbEditUp], &TALGraphicButton::clicked, this,
            GuardedSlot([this](bool) { MoveEditedItem(-1); }));
    connect(fButtons[cbbEditDown], &TALGraphicButton::clicked, this,
            GuardedSlot([this](bool) { MoveEditedItem(1); }));

    // Every change of a field goes to the item at once.
    connect(fFixTime, &QTimeEdit::timeChanged, this, GuardedSlot([this](QTime iTime) {
                if (fEditedItem) fEditedItem->SetFixTime(DayFraction(iTime));
            }));
    connect(fDuration, &QTimeEdit::timeChanged, this, GuardedSlot([this](QTime iTime) {
                // The item takes seconds, not a fraction of a day as for the fixed time: 00:03:30
                // is 210000 ms and is passed on as 210.
                if (fEditedItem) fEditedItem->SetDuration(iTime.msecsSinceStartOfDay() / 1000.0);
            }));
    connect(fComment, &QPlainTextEdit::textChanged, this, [this] {
        GuardGuiCall([this] {
            if (fEditedItem) fEditedItem->SetComment(fComment->toPlainText().toStdString());
        });
    });
    connect(fEndType, &QLineEdit::textChanged, this, GuardedSlot([this](const QString& iText) {
                if (fEditedItem) fEditedItem->SetEndType(iText.toStdString());
            }));
}

void TPlaybackForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    const std::string type = iMessage->GetMessageType();
    // The broad case: the mode, the item counts, the end time or the order may have changed, so
    // everything that shows them is brought up to date, including the tick and the move buttons.
    if (type == kMsgPlaylistChange) {
        PaintButtons();
        UpdateControlBar();
        UpdateStatus();
        UpdateTick();
        UpdateNextEvent();
        SyncEditBar();
    } else if (type == kMsgListChange) {
        const TRef<IObservable> events = Supports<IObservable>(fEventList);
        // Other lists can send the same type of message, so the sender must be the event list
        // shown here.
        if (events && iMessage->GetSender() == events->GetObjectID()) UpdateNextEvent();
    } else if (type == kMsgPlaylistListItemChange || type == kMsgPlaylistMetadataChange) {
        // The first value of these messages names the changed object by its id. A message without
        // data cannot be matched to the edited item and is passed over.
        if (!fEditedItem || iMessage->GetDataCount() < 1) return;
        const TRef<IObservable> item = Supports<IObservable>(fEditedItem);
        TObjectID id = -1;
        try {
            id = iMessage->GetData(0).AsInteger();
        } catch (const std::exception&) {
            return; // not an object id
        }
        // The change may come from a field of the edit bar itself while the user is typing;
        // RefreshEditBar allows for that by not setting an unchanged text again.
        if (item && id == item->GetObjectID()) RefreshEditBar();
    }
}

namespace {

// Which control bar buttons show, by the options and the automation state.
std::array<bool, EnumCount<TControlBarButton>> BarButtonsShown(const TControlBarOptions& iOptions, bool iAllow,
                                                              bool iAutomation, bool iEvents) {
    // Starts with everything off, so the buttons of the edit bar, which are not decided here, stay
    // false. FullControlBarWidth uses the same rules with an assumed automation state, which is
    // why the state comes in as parameters.
    std::array<bool, EnumCount<TControlBarButton>> shown{};
    const bool separate = iOptions.Contains(cboSeparateAutomationButtons);
    shown[cbbAssistAuto] = iAllow && !separate;
    shown[cbbAssist] = iAllow && separate;
    shown[cbbAuto] = iAllow && separate;
    shown[cbbStop] = iAutomation;
    shown[cbbPlay] = iAutomation;
    shown[cbbNext] = iAutomation || iOptions.Contains(cboAssistNextButton);
    shown[cbbEvent] = iEvents && iOptions.Contains(cboShowEvents);
    shown[cbbEndTime] = iOptions.Contains(cboShowDuration);
    shown[cbbHidePlayedItems] = true;
    shown[cbbEditBar] = true;
    return shown;
}

} // namespace

void TPlaybackForm::UpdateControlBar() {
    bool allow = false;
    bool automation = false;
    {
        TReadBracket read(*fControl);
        allow = fControl->GetOptions().Contains(plcoAllowAutomation);
        automation = fControl->GetAutomation();
    }
    const auto shown = BarButtonsShown(fOptions, allow, automation, fEventList != nullptr);
    // The buttons for the played items and the edit bar are left out, as they are shown in every
    // state.
    for (TControlBarButton button : {cbbAssistAuto, cbbAssist, cbbAuto, cbbStop, cbbPlay, cbbNext, cbbEvent,
                                     cbbEndTime})
        fButtons[button]->setVisible(shown[button]);
    // The caption of the joint button names the mode that holds now, not the one a click leads to.
    fButtons[cbbAssistAuto]->setText(automation ? QStringLiteral("AUTO") : QStringLiteral("ASSIST"));
    PaintButtons();
}

int TPlaybackForm::FullControlBarWidth() {
    bool allow = false;
    {
        TReadBracket read(*fControl);
        allow = fControl->GetOptions().Contains(plcoAllowAutomation);
    }
    // Where automation is allowed it is also assumed to be on, so Stop, Play and Next are counted
    // even in assist mode. The result is the width for the fullest bar, and a later change of mode
    // does not outgrow it.
    const auto shown = BarButtonsShown(fOptions, allow, allow, fEventList != nullptr);
    int width = 2 * kBarMargin;
    int count = 0;
    for (TControlBarButton button : {cbbAssistAuto, cbbAssist, cbbAuto, cbbStop, cbbPlay, cbbNext, cbbEvent,
                                     cbbEndTime, cbbHidePlayedItems, cbbEditBar})
        if (shown[button]) {
            width += fButtons[button]->width();
            ++count;
        }
    // One gap fewer than there are buttons: widths of 100, 50 and 50 give 6 for the outer margins,
    // 200 for the buttons and 6 for two gaps, 212 in all, plus the form's own margins.
    return width + std::max(0, count - 1) * kBarMargin + contentsMargins().left() + contentsMargins().right();
}

int TPlaybackForm::HeightForRows(int iRows) {
    int height = contentsMargins().top() + contentsMargins().bottom();
    // isHidden rather than isVisible, because in Qt a widget is not visible until its window is
    // shown, while isHidden tells whether it was hidden itself. So the height also comes out right
    // before the form is first shown.
    for (QWidget* part : {fControlBar, fEditBar, fWaveformPane})
        if (!part->isHidden()) height += part->height();
    height += 2 * fView->frameWidth();
    if (!fView->header()->isHidden()) height += fView->header()->sizeHint().height();
    return height + iRows * fView->Look().UsualRowHeight();
}

bool TPlaybackForm::IsButtonActive(TControlBarButton iButton) {
    switch (iButton) {
    case cbbAssistAuto:
    case cbbAuto:
    case cbbAssist:
    case cbbStop:
    case cbbPlay: {
        bool automation = false;
        bool playing = false;
        {
            TReadBracket read(*fControl);
            automation = fControl->GetAutomation();
            playing = fControl->GetAutomationPlaying();
        }
        if (iButton == cbbAssistAuto) return automation;
        if (iButton == cbbAssist) return !automation;
        if (iButton == cbbStop) return !playing;
        if (iButton == cbbPlay) return playing;
        // Reached for AUTO alone, as the other four buttons have returned above.
        if (automation && playing && fOptions.Contains(cboAutomationFlash)) {
            // Blinks with a one-second period: on in the even half-seconds.
            const TDateTime now = Now();
            // Whole milliseconds first, so that a moment on a half-second boundary counts as after it.
            const int64_t ms = std::llround((now - std::floor(now)) * 86400000.0);
            // At 10:00:00.700 the day is 36000700 ms old, which is half-second 72001, an odd one,
            // so AUTO is dark. A day has 172800 half-seconds, an even number, so the rhythm
            // carries on over midnight.
            const int64_t halfSeconds = ms / 500;
            return halfSeconds % 2 == 0;
        }
        return automation;
    }
    case cbbHidePlayedItems:
        return !fView->GUIOptions().Contains(plgoHidePlayedItems);
    case cbbEditBar:
        return fEditBarShown;
    case cbbEditHourlyFixTime:
        return fEditedItem && fEditedItem->GetOptions().Contains(pioHourlyFixTime);
    // The remaining buttons, such as Next and the event box, have no state to show and keep their
    // inactive look.
    default:
        return false;
    }
}

// The edit timing button needs lists of its own, because its image index counts timings and not
// control bar glyphs. IsButtonActive reads the control and the view afresh, so callers need not
// pass any state.
void TPlaybackForm::PaintButton(TControlBarButton iButton) {
    TALGraphicButton& button = *fButtons[iButton];
    const bool timing = iButton == cbbEditTiming;
    fSkins[iButton].ApplyToButton(button, IsButtonActive(iButton),
                                  timing ? &TimingGlyphs(22) : &ControlBarGlyphs(),
                                  timing ? &DisabledTimingGlyphs() : &DisabledControlBarGlyphs());
}

void TPlaybackForm::LoadSkins() {
    for (int index = 0; index < EnumCount<TControlBarButton>; ++index) {
        const auto button = static_cast<TControlBarButton>(index);
        TALButtonSkin& skin = fSkins[button];
        // The built-in colours stand when there is no configuration. For the joint button inactive
        // means assist mode, so it changes between red and lime, whereas the separate Assist
        // button is lime while active and AUTO is red while active.
        skin.SetColor(bsActive, button == cbbAssistAuto || button == cbbAuto ? clRed
                                : button == cbbAssist                        ? clLime
                                                                             : clSkyBlue);
        skin.SetColor(bsInactive, button == cbbAssistAuto ? clLime
                                  : button == cbbEvent    ? clYellow
                                                          : clBtnFace);
    }
    TRef<IConfiguration> config = fInstance ? fInstance->GetConfig() : nullptr;
    if (!config) return;
    const std::vector<std::string> sections = {"Playlist", "Playlist" + std::to_string(fControl->GetIndex())};
    for (int index = 0; index < EnumCount<TControlBarButton>; ++index) {
        const auto button = static_cast<TControlBarButton>(index);
        // The general prefix "Button" is loaded before the button's own, such as "PlayButton", so
        // a setting for all buttons comes first and the particular one after it. The try stands
        // inside both loops, so a bad value under one prefix does not keep the others from
        // loading.
        for (const std::string& prefix : {std::string("Button"), ControlBarButtonName(button) + "Button"}) {
            // A value that does not convert goes to the system log; the window
            // keeps what loaded before it.
            try {
                fSkins[button].LoadFromConfig(*config, "skin", sections, prefix);
            } catch (const std::exception& e) {
                SystemLogError(fmt::sprintf(kPlaybackFormSkinError, prefix, e.what()));
            }
        }
    }
}

void TPlaybackForm::PaintButtons() {
    for (int button = 0; button < EnumCount<TControlBarButton>; ++button)
        PaintButton(static_cast<TControlBarButton>(button));
}

void TPlaybackForm::UpdateStatus() {
    int remaining = 0;
    int count = 0;
    // An end of -1 stands for one that is not known, and is shown as dashes in the two modes that
    // need it.
    TDateTime end = -1;
    TTimeValue duration = 0;
    {
        TReadBracket read(*fControl);
        remaining = fControl->GetRemainingCount();
        count = fControl->GetCount();
        end = fControl->GetEndTime();
        duration = fControl->GetEffectiveDuration();
    }
    const auto clock = [](TDateTime iValue) { return Text(FormatDateTime("hh:nn:ss", iValue)); };
    // The total mode counts all items of the playlist; the other two count those still to come.
    const QString number = QString::number(fStatusMode == psmTotal ? count : remaining);
    QString caption;
    QString hint;
    switch (fStatusMode) {
    case psmEndTime:
        if (end == -1) {
            caption = number + QStringLiteral(" / --:--:--");
            hint = Fill(_("%d items remaining, end of playback unknown"), {number});
        } else {
            caption = Fill("%d / %s", {number, clock(end)});
            hint = Fill(_("%d items remaining, playing until %s"), {number, clock(end)});
        }
        break;
    case psmRemaining:
        if (end == -1) {
            caption = number + QStringLiteral(" / --:--:--");
            hint = Fill(_("%d items remaining, remaining duration unknown"), {number});
        } else {
            // A fraction of a day, which the time pattern turns into hours, minutes and seconds:
            // 0.25 is 06:00:00. NextTurnMs plans by FakeNow as well, and the two must agree for
            // the tick to meet the turn of the seconds.
            const TDateTime left = end - (fInstance ? fInstance->FakeNow() : 0);
            caption = Fill("%d / %s", {number, clock(left)});
            hint = Fill(_("%d items remaining, remaining duration %s"), {number, clock(left)});
        }
        break;
    case psmTotal:
        // The duration is in seconds and the formatter takes days, so 5400 becomes 0.0625 and
        // shows as 01:30:00.
        caption = Fill("%d / %s", {number, clock(duration / 86400.0)});
        hint = Fill(_("%d items, total duration %s"), {number, clock(duration / 86400.0)});
        break;
    }
    fButtons[cbbEndTime]->setText(caption);
    // Set only when it changed: each setting sends the button an event, and
    // this runs on every turn of the remaining time.
    if (fButtons[cbbEndTime]->toolTip() != hint) fButtons[cbbEndTime]->setToolTip(hint);
}

void TPlaybackForm::UpdateNextEvent() {
    // Without an event list the box is not shown either, as BarButtonsShown tests for the same.
    if (!fEventList) return;
    bool automation = false;
    {
        TReadBracket read(*fControl);
        automation = fControl->GetAutomation();
    }
    TRef<IEventListItem> event;
    TDateTime next = -1;
    {
        TReadBracket read(*fEventList);
        // The next event differs between the modes, so the mode is read first. This is also why
        // HandleMessage comes here after a playlist change and not just after a change of the
        // event list.
        event = automation ? fEventList->GetNextItemAutomation() : fEventList->GetNextItemAssist();
        if (event) next = event->GetNextExecution();
    }
    TALGraphicButton& box = *fButtons[cbbEvent];
    if (event) {
        const QString time = Text(FormatDateTime("h:nn:ss", next));
        box.setText(QStringLiteral("E  ") + time);
        box.setToolTip(Fill(_("Next event: %s"), {time}));
    } else {
        box.setText(QStringLiteral("E  --:--:--"));
        box.setToolTip(Text(_("No event")));
    }
}

// The clicked signal carries no modifiers and comes at the release, when Shift may already be up,
// so the state is kept at the press. The event is passed on, or the button would not react to the
// press.
bool TPlaybackForm::eventFilter(QObject* iWatched, QEvent* iEvent) {
    if (iWatched == fButtons[cbbNext] && iEvent->type() == QEvent::MouseButtonPress)
        fNextShift = (static_cast<QMouseEvent*>(iEvent)->modifiers() & Qt::ShiftModifier) != 0;
    return QWidget::eventFilter(iWatched, iEvent);
}

// The force matters in automation alone; in assist mode Shift makes no difference. The mode is
// read inside the same update bracket as the step it decides.
void TPlaybackForm::Next(bool iForce) {
    TUpdateBracket update(*fControl);
    if (!fControl->GetAutomation())
        fControl->AssistNext();
    else if (iForce)
        fControl->AutomationForceNext();
    else
        fControl->AutomationNext();
}

// ---- Edit bar ----------------------------------------------------------------

void TPlaybackForm::SetEditBarShown(bool iShown) {
    // Set before SyncEditBar reads it at the end: hiding the bar lets go of the edited item, and
    // showing it again takes up the present selection.
    fEditBarShown = iShown;
    fEditBar->setVisible(iShown);
    // The waveform pane sits directly below the edit bar and follows it.
    if (fWaveform) fWaveformPane->setVisible(iShown);
    PaintButton(cbbEditBar);
    SyncEditBar();
}

void TPlaybackForm::SyncEditBar() {
    // Just one case leads to an edited item: the bar is shown and exactly one row is selected,
    // which is a list node holding a playlist item. None, several or another kind of row fall
    // through to the end and empty the bar.
    if (fEditBarShown && fView->selectionModel()) {
        const QModelIndexList rows = fView->selectionModel()->selectedRows();
        if (rows.size() == 1) {
            TListTreeNode* node = fView->Model().NodeOf(rows.front());
            TRef<IPlaylistItem> item = node ? Supports<IPlaylistItem>(node->Item) : nullptr;
            TRef<IPlaylistItemMetadata> metadata =
                node ? Supports<IPlaylistItemMetadata>(node->Metadata) : nullptr;
            if (item && node->Kind == kListNodeKind) {
                // The playlist is the one that directly holds the row, which for an item inside a
                // container is the container's and not the control's.
                SetEditedItem(item, metadata, fView->GetNodeParentPlaylist(node));
                return;
            }
        }
    }
    SetEditedItem(nullptr, nullptr, nullptr);
}

// True when the edited item lies directly in the control's own playlist. The timing and the fixed
// time can be edited just there, not for items inside a container.
bool TPlaybackForm::EditingTopLevel() const {
    return fEditedPlaylist && fEditedPlaylist.Get() == static_cast<IPlaylist*>(fControl.Get());
}

void TPlaybackForm::SetEditedItem(const TRef<IPlaylistItem>& iItem,
                                  const TRef<IPlaylistItemMetadata>& iMetadata,
                                  const TRef<IPlaylist>& iPlaylist) {
    const bool same = iItem.Get() == fEditedItem.Get() && iMetadata.Get() == fEditedMetadata.Get() &&
                      iPlaylist.Get() == fEditedPlaylist.Get();
    // An unchanged empty state is not skipped, because the constructor's first call, with three
    // nulls on empty fields, must get through to disable the bar. For an unchanged item the values
    // are left alone; their changes arrive by message.
    if (same && fEditedItem) {
        // The item may have moved meanwhile.
        UpdateMoveButtons();
        return;
    }
    fEditedItem = iItem;
    fEditedMetadata = iMetadata;
    fEditedPlaylist = iPlaylist;
    if (fWaveform) fWaveform->SetItem(fEditedItem && fEditedMetadata ? fEditedItem : nullptr);
    if (fEditedItem && fEditedMetadata) {
        // The fixed time and its hourly button are not enabled here, since they also depend on the
        // item's timing; RefreshEditBar decides on them.
        fButtons[cbbEditTiming]->setEnabled(EditingTopLevel());
        fComment->setEnabled(true);
        fEndType->setEnabled(true);
        fDuration->setEnabled(fEditedItem->GetCapabilities().Contains(picEditDuration));
        UpdateMoveButtons();
        RefreshEditBar();
    } else {
        // An item that came without metadata ends here too and is dropped. The slots of the fields
        // test fEditedItem alone, so keeping it would leave a disabled bar still tied to an item.
        fEditedItem.Reset();
        fEditedMetadata.Reset();
        fEditedPlaylist.Reset();
        for (QWidget* field : std::initializer_list<QWidget*>{
                 fButtons[cbbEditTiming], fFixTime, fButtons[cbbEditHourlyFixTime], fComment, fDuration,
                 fEndType, fButtons[cbbEditUp], fButtons[cbbEditDown]})
            field->setEnabled(false);
        SetTimingGlyph(-1);
        // A field never shows an item that is no longer edited.
        const QSignalBlocker blockFix(fFixTime);
        const QSignalBlocker blockDuration(fDuration);
        const QSignalBlocker blockComment(fComment);
        const QSignalBlocker blockEndType(fEndType);
        fFixTime->setTime(QTime(0, 0));
        fDuration->setTime(QTime(0, 0));
        fComment->clear();
        fEndType->clear();
    }
    // These buttons have just been enabled or disabled and may belong to another item, so their
    // look is worked out anew.
    for (TControlBarButton button : {cbbEditTiming, cbbEditHourlyFixTime, cbbEditUp, cbbEditDown})
        PaintButton(button);
}

void TPlaybackForm::UpdateMoveButtons() {
    int index = -1;
    int count = 0;
    if (fEditedItem && fEditedPlaylist) {
        TReadBracket read(*fEditedPlaylist);
        index = fEditedPlaylist->IndexOf(fEditedItem);
        count = fEditedPlaylist->GetCount();
    }
    // An index of -1, for no item or one no longer in the playlist, disables both buttons. So does
    // a single item: with index 0 and count 1 there is no place above or below.
    fButtons[cbbEditUp]->setEnabled(index > 0);
    fButtons[cbbEditDown]->setEnabled(index >= 0 && index < count - 1);
}

void TPlaybackForm::SetTimingGlyph(int iTiming) {
    fTimingGlyph = iTiming;
    fButtons[cbbEditTiming]->SetImageIndex(iTiming);
}

void TPlaybackForm::RefreshEditBar() {
    if (!fEditedItem) return;
    // The blockers hold until the method returns. Without them each setter below would run the
    // slot that writes to the item, so showing the values could itself change them.
    const QSignalBlocker blockFix(fFixTime);
    const QSignalBlocker blockDuration(fDuration);
    const QSignalBlocker blockComment(fComment);
    const QSignalBlocker blockEndType(fEndType);
    const TTiming timing = fEditedItem->GetTiming();
    SetTimingGlyph(timing);
    // A fixed time has a meaning here just for the hard and soft timings, and at the top level;
    // otherwise it is shown but cannot be edited.
    const bool fixed = EditingTopLevel() && (timing == timHard || timing == timSoft);
    fFixTime->setEnabled(fixed);
    fButtons[cbbEditHourlyFixTime]->setEnabled(fixed);
    fFixTime->setTime(TimeOfDay(fEditedItem->GetFixTime()));
    // Only a changed text is set again, so the caret stays where the presenter types.
    const QString comment = Text(fEditedItem->GetComment());
    if (fComment->toPlainText() != comment) fComment->setPlainText(comment);
    // A negative duration is shown as 0. TimeOfDay would wrap it round into the day before, so
    // that -1 s would read 23:59:59.
    const TTimeValue duration = std::max<TTimeValue>(fEditedItem->GetDuration(), 0);
    fDuration->setTime(TimeOfDay(duration / 86400.0));
    const QString endType = Text(fEditedItem->GetEndType());
    if (fEndType->text() != endType) fEndType->setText(endType);
    PaintButton(cbbEditHourlyFixTime);
}

void TPlaybackForm::MoveEditedItem(int iDelta) {
    if (!fEditedItem || !fEditedPlaylist) return;
    // A reference of its own, because refreshing the view can change the selection and with it
    // fEditedItem, while the item is still needed to find its row.
    const TRef<IPlaylistItem> item = fEditedItem;
    {
        TUpdateBracket update(*fEditedPlaylist);
        const int index = fEditedPlaylist->IndexOf(item);
        // A move past either end, or of an item no longer in the playlist, returns from inside the
        // bracket, which closes it, and leaves the view as it is.
        if (iDelta < 0 && index > 0)
            fEditedPlaylist->Move(index, index - 1);
        else if (iDelta > 0 && index >= 0 && index < fEditedPlaylist->GetCount() - 1)
            fEditedPlaylist->Move(index, index + 1);
        else
            return;
    }
    fView->Refresh();
    // The row is looked up after the refresh, so that it belongs to the tree as it now stands. An
    // item without a row is simply not scrolled to.
    if (TListTreeNode* node = FindItemRow(fView->Model().Root(), item.Get()))
        fView->scrollTo(fView->Model().IndexOf(node));
    // The item may have reached the first or last place, where one of the two buttons must go off.
    UpdateMoveButtons();
}

} // namespace korvandi
