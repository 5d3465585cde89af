#include "playout/gui/playback_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "core/base/date_time_format.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/message_queue.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "playlist/playlist.h"

namespace korvandi {

namespace {

constexpr int kBarHeight = 36;
constexpr int kButtonHeight = 30;

QString Text(const std::string& iText) {
    return QString::fromStdString(iText);
}

// iText with each "%d" and "%s" in turn replaced by the next argument.
QString Fill(const std::string& iText, std::initializer_list<QString> iArguments) {
    QString text = Text(iText);
    for (const QString& argument : iArguments) {
        const int d = text.indexOf(QStringLiteral("%d"));
        const int s = text.indexOf(QStringLiteral("%s"));
        const int at = d < 0 ? s : s < 0 ? d : std::min(d, s);
        if (at < 0) break;
        text.replace(at, 2, argument);
    }
    return text;
}

QPushButton* MakeButton(QWidget* iParent, const QString& iCaption, const std::string& iHint, int iWidth) {
    auto* button = new QPushButton(iCaption, iParent);
    button->setToolTip(Text(_(iHint.c_str())));
    button->setFixedSize(iWidth, kButtonHeight);
    button->setFocusPolicy(Qt::NoFocus);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(19);
    button->setFont(font);
    return button;
}

void SetIcon(QPushButton& iButton, const char* iName) {
    const QImage& image = GetImage(iName, 22);
    if (!image.isNull()) {
        iButton.setIcon(QIcon(QPixmap::fromImage(image)));
        iButton.setIconSize(QSize(22, 22));
    }
}

// The colour a control bar button shows for its state: red or lime while
// active, the button face otherwise.
void Paint(QPushButton& iButton, bool iActive, QColor iActiveColor) {
    const QColor color = iActive ? iActiveColor : QApplication::palette().color(QPalette::Button);
    const QString sheet = QStringLiteral("QPushButton { background-color: %1; border: 1px solid #808080; "
                                         "border-radius: 3px; color: black; }")
                              .arg(color.name());
    if (iButton.styleSheet() != sheet) iButton.setStyleSheet(sheet);
}

} // namespace

TPlaybackForm::TPlaybackForm(QWidget* iOwner, const TRef<IPlaybackControl>& iControl,
                             TRef<IInstanceData> iInstance)
    : QWidget(iOwner), fInstance(std::move(iInstance)), fControl(iControl) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fControlBar = new QWidget(this);
    fControlBar->setFixedHeight(kBarHeight);
    auto* bar = new QHBoxLayout(fControlBar);
    bar->setContentsMargins(3, 3, 3, 3);
    bar->setSpacing(3);
    fAssistAuto = MakeButton(fControlBar, QStringLiteral("ASSIST"), "Switch to Live Assist mode", 100);
    fAssist = MakeButton(fControlBar, QStringLiteral("ASSIST"), "Switch to Live Assist mode", 100);
    fAuto = MakeButton(fControlBar, QStringLiteral("AUTO"), "Switch to Automation mode", 100);
    fStop = MakeButton(fControlBar, {}, "Stop playback", 50);
    fPlay = MakeButton(fControlBar, {}, "Start playback", 50);
    fNext = MakeButton(fControlBar, {}, "Skip to next item", 50);
    fStatus = MakeButton(fControlBar, {}, "", 150);
    fHidePlayed = MakeButton(fControlBar, {}, "Show/hide Played Items", 50);
    SetIcon(*fStop, "automation_stop");
    SetIcon(*fPlay, "automation_play");
    SetIcon(*fNext, "automation_next");
    SetIcon(*fHidePlayed, "nuvola__22x22__filesystems__trashcan_full");
    QFont statusFont = fStatus->font();
    statusFont.setPixelSize(15);
    fStatus->setFont(statusFont);
    for (QPushButton* button : {fAssistAuto, fAssist, fAuto, fStop, fPlay, fNext})
        bar->addWidget(button);
    bar->addStretch(1);
    bar->addWidget(fStatus);
    bar->addWidget(fHidePlayed);
    layout->addWidget(fControlBar);

    fView = new TPlaybackTreeView(this, fControl, fInstance);
    layout->addWidget(fView, 1);
    fView->SetOnGUIOptionsChange([this](TPlaybackTreeView&) { PaintButtons(); });
    fView->SetOnMixEditorRequest([this](TPlaybackTreeView&, const TRef<IPlaylist>& iPlaylist) {
        if (fOnMixEditorRequest) fOnMixEditorRequest(*this, iPlaylist);
    });

    connect(fAssistAuto, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { fControl->SetAutomation(!fControl->GetAutomation()); }));
    connect(fAssist, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { fControl->SetAutomation(false); }));
    connect(fAuto, &QPushButton::clicked, this, GuardedSlot([this](bool) { fControl->SetAutomation(true); }));
    connect(fStop, &QPushButton::clicked, this, GuardedSlot([this](bool) { fControl->AutomationStop(); }));
    connect(fPlay, &QPushButton::clicked, this, GuardedSlot([this](bool) { fControl->AutomationPlay(); }));
    // Shift counts as it was when NEXT was pressed.
    connect(fNext, &QPushButton::pressed, this,
            [this] { fNextShift = (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0; });
    connect(fNext, &QPushButton::clicked, this, GuardedSlot([this](bool) { Next(fNextShift); }));
    connect(fStatus, &QPushButton::clicked, this, GuardedSlot([this](bool) {
                fStatusMode = static_cast<TPlaybackStatusMode>((fStatusMode + 1) % 3);
                UpdateStatus();
            }));
    connect(fHidePlayed, &QPushButton::clicked, this, GuardedSlot([this](bool) {
                TPlaylistGUIOptions options = fView->GUIOptions();
                if (options.Contains(plgoHidePlayedItems))
                    options.Exclude(plgoHidePlayedItems);
                else
                    options.Include(plgoHidePlayedItems);
                fView->SetGUIOptions(options);
            }));

    if (TRef<IConfiguration> config = fInstance ? fInstance->GetConfig() : nullptr)
        fOptions = ReadControlBarOptions(*config, "gui", "ControlBar" + std::to_string(fControl->GetIndex()),
                                         kDefaultControlBarOptions);
    fControlBar->setVisible(fOptions.Contains(cboVisible));
    if (fOptions.Contains(cboBottom)) {
        layout->removeWidget(fControlBar);
        layout->addWidget(fControlBar);
    }

    fQueue = std::make_unique<TVCLMessageQueue>(fInstance, "TPlaybackForm");
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleMessage(iMessage); });
    fQueue->Subscribe(fControl.Get());
    UpdateControlBar();
    UpdateStatus();
    connect(&fTimer, &QTimer::timeout, this, [this] {
        GuardGuiCall([this] {
            PaintButtons();
            UpdateStatus();
        });
    });
    fTimer.start(500);
}

TPlaybackForm::~TPlaybackForm() {
    fTimer.stop();
    fQueue->Unsubscribe(fControl.Get());
    fQueue.reset();
}

void TPlaybackForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    if (iMessage->GetMessageType() != kMsgPlaylistChange) return;
    UpdateControlBar();
    UpdateStatus();
}

void TPlaybackForm::UpdateControlBar() {
    bool allow = false;
    bool automation = false;
    {
        TReadBracket read(*fControl);
        allow = fControl->GetOptions().Contains(plcoAllowAutomation);
        automation = fControl->GetAutomation();
    }
    const bool separate = fOptions.Contains(cboSeparateAutomationButtons);
    fAssistAuto->setVisible(allow && !separate);
    fAssist->setVisible(allow && separate);
    fAuto->setVisible(allow && separate);
    fStop->setVisible(automation);
    fPlay->setVisible(automation);
    fNext->setVisible(automation || fOptions.Contains(cboAssistNextButton));
    fStatus->setVisible(fOptions.Contains(cboShowDuration));
    fAssistAuto->setText(automation ? QStringLiteral("AUTO") : QStringLiteral("ASSIST"));
    PaintButtons();
}

void TPlaybackForm::PaintButtons() {
    bool automation = false;
    bool playing = false;
    {
        TReadBracket read(*fControl);
        automation = fControl->GetAutomation();
        playing = fControl->GetAutomationPlaying();
    }
    bool autoActive = automation;
    if (automation && playing && fOptions.Contains(cboAutomationFlash)) {
        const TDateTime now = fInstance ? fInstance->FakeNow() : 0;
        const auto halfSeconds = static_cast<int64_t>(std::floor((now - std::floor(now)) * 86400 * 2));
        autoActive = halfSeconds % 2 == 0;
    }
    const QColor red = ToQColor(0x0000FF);
    const QColor lime = ToQColor(0x00FF00);
    const QColor sky = ToQColor(0xF0CAA6);
    Paint(*fAssistAuto, true, automation ? red : lime);
    Paint(*fAssist, !automation, lime);
    Paint(*fAuto, autoActive, red);
    Paint(*fStop, automation && !playing, sky);
    Paint(*fPlay, playing, sky);
    Paint(*fHidePlayed, !fView->GUIOptions().Contains(plgoHidePlayedItems), sky);
}

void TPlaybackForm::UpdateStatus() {
    int remaining = 0;
    int count = 0;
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
            const TDateTime left = end - (fInstance ? fInstance->FakeNow() : 0);
            caption = Fill("%d / %s", {number, clock(left)});
            hint = Fill(_("%d items remaining, remaining duration %s"), {number, clock(left)});
        }
        break;
    case psmTotal:
        caption = Fill("%d / %s", {number, clock(duration / 86400.0)});
        hint = Fill(_("%d items, total duration %s"), {number, clock(duration / 86400.0)});
        break;
    }
    fStatus->setText(caption);
    fStatus->setToolTip(hint);
}

void TPlaybackForm::Next(bool iForce) {
    TUpdateBracket update(*fControl);
    if (!fControl->GetAutomation())
        fControl->AssistNext();
    else if (iForce)
        fControl->AutomationForceNext();
    else
        fControl->AutomationNext();
}

} // namespace korvandi
