/*
 * Shows a streaming encoder's state, listener count and audio level in a tool window, lets the
 * user connect it and switch its live feed, and supplies the options page for that window. State
 * reaches the widgets by two paths: an encoder change message leads to Refresh, which rereads the
 * encoder and its connections, while a polling timer moves the level bars. Clicks change the
 * encoder, and the display is then read back from it rather than kept in the buttons. The options
 * page works on the window's option set, whose one entry lets the bars move while the encoder is
 * offline.
 */
#include "streaming/gui/encoder_tool_window.h"

#include <fmt/printf.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/base/main_thread.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "core/object/message_queue.h"
#include "gui/gui_exceptions.h"
#include "gui/gui_options.h"
#include "gui/image_store.h"
#include "gui/qt_text.h"
#include "streaming/streaming_module.h"

namespace korvandi {

namespace {

constexpr const char* kConnectedImage = "encoder_state_connected";
constexpr const char* kDisconnectedImage = "encoder_state_disconnected";
// Red sits in the low byte of a TColor, so 255 (0x0000FF) is pure red.
constexpr TColor kRed = 255;
constexpr TColor kWhite = 0xFFFFFF;
// Steps of a level bar. The bar is linear in amplitude, not in dB: a linear value of 1.0 is the
// full 6000 and 0.5 is 3000.
constexpr int kLevelRange = 6000;

// Cross-casts to the interface the message queue subscribes to. Constructor and destructor both go
// through it, so that the same pointer is subscribed and unsubscribed.
IObservable* Observable(IInterface* iObject) {
    return dynamic_cast<IObservable*>(iObject);
}

QProgressBar* NewLevelBar() {
    auto* bar = new QProgressBar;
    bar->setRange(0, kLevelRange);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(10);
    return bar;
}

} // namespace

std::string StreamingToolWindowOptionText(TStreamingToolWindowOption iOption) {
    switch (iOption) {
    case stwoAlwaysShowLevel:
        return _("Show audio level when offline");
    }
    return "???";
}

// Builds one tooltip line, such as "Main - connected - 12 listeners". The enabled flag is tested
// before the state, so a disabled connection reads "disabled" whatever state it reports. A
// translation of the connected text must keep its %d for the listener count.
std::string ConnectionHintLine(IEncoderConnection& iConnection) {
    std::string line = iConnection.GetCaption() + " - ";
    if (!iConnection.GetEnabled()) return line + _("disabled");
    switch (iConnection.GetState()) {
    case ecsConnected:
        return line + fmt::sprintf(_("connected - %d listeners"), iConnection.GetListeners());
    case ecsConnecting:
        return line + _("connecting...");
    case ecsDisconnected:
        return line + _("disconnected");
    case ecsError:
        return line + _("Error");
    }
    return line;
}

// ---- TBassStreamingToolWindowForm -------------------------------------------

const TBassStreamingToolWindowForm::TClass TBassStreamingToolWindowForm::Class;

std::string TBassStreamingToolWindowForm::TClass::GetClassDescription() const {
    return _(kStreamingStatusCaption);
}

TBaseToolWindowForm*
TBassStreamingToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner,
                                                       const TRef<IInstanceData>& iInstance) const {
    return new TBassStreamingToolWindowForm(*this, iOwner, iInstance);
}

// Builds the widgets and the skin first, then subscribes to the encoder and starts the level
// timer, and fills in the state last. Refresh touches the label, the button, the images and the
// skin, so it can't be called earlier. The fall per tick comes from the timer interval in
// milliseconds: with 50 ms and 20 dB per second, for example, it would be 50 / 1000 * 20 = 1 dB.
TBassStreamingToolWindowForm::TBassStreamingToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                                           const TRef<IInstanceData>& iInstance)
    : TBaseToolWindowForm(iClass, iOwner, iInstance), fEncoder(FindStreamingEncoder(iInstance)),
      fFallPerTick(static_cast<float>(kLevelMeterInterval / 1000.0 * kLevelFallPerSecond)) {
    fConnectedImage = GetImage(kConnectedImage);
    fDisconnectedImage = GetImage(kDisconnectedImage);

    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    fLiveButton = new TALGraphicButton;
    fLiveButton->setObjectName(QStringLiteral("btnLive"));
    fLiveButton->setText(Translated("LIVE"));
    fLiveButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(fLiveButton, &QAbstractButton::clicked, this,
            [this] { GuardGuiCall([this] { LiveButtonClick(); }); });
    // The skin is applied for the button's state at that moment, so it has to be applied again
    // whenever that state changes.
    connect(fLiveButton, &TALGraphicButton::SkinStateChanged, this, [this] { ApplyLiveSkin(); });
    layout->addWidget(fLiveButton, 1);

    fStatePanel = new QWidget;
    fStatePanel->setObjectName(QStringLiteral("pnlState"));
    auto* state = new QHBoxLayout(fStatePanel);
    state->setContentsMargins(0, 0, 0, 0);
    fStateImage = new QLabel;
    fStateImage->setObjectName(QStringLiteral("imgState"));
    fStateImage->setFixedSize(24, 24);
    state->addWidget(fStateImage);
    fStateLabel = new QLabel(Translated("Disconnected"));
    fStateLabel->setObjectName(QStringLiteral("lblState"));
    // A narrow window breaks the state into lines rather than cutting off
    // its end (the listener count).
    fStateLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fStateLabel->setWordWrap(true);
    // QLabel has no double-click signal; eventFilter picks the event up instead.
    fStateLabel->installEventFilter(this);
    state->addWidget(fStateLabel, 1);
    fConnectButton = new QPushButton(Translated("Connect"));
    fConnectButton->setObjectName(QStringLiteral("btnConnect"));
    connect(fConnectButton, &QPushButton::clicked, this,
            [this] { GuardGuiCall([this] { ConnectButtonClick(); }); });
    state->addWidget(fConnectButton);
    layout->addWidget(fStatePanel);

    // Each pair holds the address of a member pointer, so the assignment in the loop fills
    // fLeftBar and fRightBar themselves.
    for (auto [name, bar] : {std::pair{"L", &fLeftBar}, std::pair{"R", &fRightBar}}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        auto* label = new QLabel(QString::fromLatin1(name));
        label->setFixedWidth(10);
        row->addWidget(label);
        *bar = NewLevelBar();
        row->addWidget(*bar, 1);
        layout->addLayout(row);
    }

    // Live feed on: white text on red, the same under the mouse so that hovering doesn't hide the
    // state. Live feed off: red text, with the background colour left as it is.
    fLiveSkin.SetColor(bsActive, kRed);
    fLiveSkin.SetColor(bsActiveHover, kRed);
    fLiveSkin.GetFont(bsActive).Color = kWhite;
    fLiveSkin.GetFont(bsActiveHover).Color = kWhite;
    fLiveSkin.GetFont(bsInactive).Color = kRed;

    Queue().Subscribe(Observable(fEncoder.Get()));
    // Only while it is seen.
    fTimer = std::make_unique<TSeenPolling>(*this, [this] { LevelTimer(); }, kLevelMeterInterval);
    Refresh();
}

// The timer goes first, since its callback uses the encoder and the bars. Unsubscribing then ends
// the encoder's messages to this window before its members are destroyed.
TBassStreamingToolWindowForm::~TBassStreamingToolWindowForm() {
    fTimer.reset();
    if (fEncoder) Queue().Unsubscribe(Observable(fEncoder.Get()));
}

TBaseConfigForm* TBassStreamingToolWindowForm::CreateConfigForm(QWidget* iOwner) {
    return TBassStreamingToolWindowConfigForm::Class.CreateForWindow(iOwner, Instance(), this);
}

// The option's present state is handed over as the default for the read, and the result is then
// put into the set or taken out of it, leaving other options alone.
void TBassStreamingToolWindowForm::LoadFromConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::LoadFromConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    const bool always =
        config.ReadOnOff(iCategory, iSection, "AlwaysShowLevel", fOptions.Contains(stwoAlwaysShowLevel));
    if (always)
        fOptions.Include(stwoAlwaysShowLevel);
    else
        fOptions.Exclude(stwoAlwaysShowLevel);
}

void TBassStreamingToolWindowForm::SaveToConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::SaveToConfig(iCategory, iSection);
    ConfigOf(*Instance())
        .WriteOnOff(iCategory, iSection, "AlwaysShowLevel", fOptions.Contains(stwoAlwaysShowLevel));
}

// Collects texts and counts while the encoder is held for reading, and touches the widgets after
// the bracket has closed. Runs at construction, on each encoder change message and after a click
// on the connect button.
void TBassStreamingToolWindowForm::Refresh() {
    QStringList hint;
    std::string text;
    bool connected = false;
    {
        TReadBracket encoderLock(*fEncoder);
        connected = fEncoder->GetState() == esConnected;
        const TRef<IEncoderConnectionList> connections = fEncoder->GetConnections();
        int enabled = 0;
        int online = 0;
        int listeners = 0;
        if (connections) {
            // The list is locked inside the encoder's bracket; keep this order, encoder before
            // list, wherever both are needed.
            TReadBracket listLock(*connections);
            for (int i = 0; i < connections->GetCount(); ++i) {
                const TRef<IEncoderConnection> connection = connections->GetItem(i);
                if (!connection) continue;
                hint << QString::fromStdString(ConnectionHintLine(*connection));
                // A disabled connection has its line in the tooltip by now but stays out of the
                // counts, so it can't hold the state at "connecting".
                if (!connection->GetEnabled()) continue;
                ++enabled;
                if (connection->GetState() == ecsConnected) {
                    ++online;
                    listeners += connection->GetListeners();
                }
            }
        }
        // Example: of three connections one is disabled, one is connected with 12 listeners and
        // one is still connecting. That gives online 1 and enabled 2, so the connecting text is
        // chosen and gets 1, 2 and 12. Once both are connected, 2 < 2 fails and the online text is
        // used. Translations must take the values in this order.
        if (!connected)
            text = _(kEncoderOffline);
        else if (enabled == 0)
            text = _(kEncoderNoConnections);
        else
            text = fmt::sprintf(_(online < enabled ? kEncoderConnectingState : kEncoderOnlineState), online,
                                enabled, listeners);
    }
    fStateLabel->setText(QString::fromStdString(text));
    fConnectButton->setText(connected ? Translated("Disconnect") : Translated("Connect"));
    fStatePanel->setToolTip(hint.join(QLatin1Char('\r')));
    const QImage& image = connected ? fConnectedImage : fDisconnectedImage;
    fStateImage->setPixmap(QPixmap::fromImage(image));
    ApplyLiveSkin();
}

// Reads the live feed flag from the encoder each time, so the button shows what the encoder has
// and not what was last clicked.
void TBassStreamingToolWindowForm::ApplyLiveSkin() {
    fLiveSkin.ApplyToButton(*fLiveButton, fEncoder->GetLiveFeedEnabled(), nullptr, nullptr);
    fLiveButton->update();
}

// Moves the bars by one tick. When the level isn't to be shown, both inputs stay at silence, so
// the bars sink gradually instead of dropping to zero at once.
void TBassStreamingToolWindowForm::LevelTimer() {
    float left = kSilenceDB;
    float right = kSilenceDB;
    if (fOptions.Contains(stwoAlwaysShowLevel) || fEncoder->GetState() == esConnected)
        fEncoder->GetLevel(left, right);
    const auto step = [this](float iLevel, float& ioShown, QProgressBar& iBar) {
        // A louder level shows at once, a quieter one sinks by at most fFallPerTick. With 1 dB per
        // tick, -10 dB shown and -30 dB coming in, the result is -11 dB. The floor at kSilenceDB
        // stops the shown value from falling further during long silence, which would be a delay
        // of its own to climb out of.
        ioShown = std::max({iLevel, ioShown - fFallPerTick, kSilenceDB});
        const double position = std::round(kLevelRange * double(DBToLinear(ioShown)));
        // Levels above 0 dB would give more than 6000, which is outside the bar's range, so they
        // are held at full.
        iBar.setValue(static_cast<int>(std::clamp(position, 0.0, double(kLevelRange))));
    };
    step(left, fShownLeft, *fLeftBar);
    step(right, fShownRight, *fRightBar);
}

void TBassStreamingToolWindowForm::LiveButtonClick() {
    fEncoder->SetLiveFeedEnabled(!fEncoder->GetLiveFeedEnabled());
}

// The state is tested and acted on within one update bracket. Whatever state isn't esDisconnected
// leads to Disconnect, so a click also ends a connection attempt. The inner block closes the
// bracket before Refresh opens its read bracket on the same encoder.
void TBassStreamingToolWindowForm::ConnectButtonClick() {
    {
        TUpdateBracket bracket(*fEncoder);
        if (fEncoder->GetState() == esDisconnected)
            fEncoder->Connect(false);
        else
            fEncoder->Disconnect();
    }
    Refresh();
}

// Receives what the subscription made in the constructor delivers. The base class sees each
// message first; an encoder change then rereads everything, as no details are taken from the
// message.
void TBassStreamingToolWindowForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseToolWindowForm::HandleMessage(iMessage);
    if (iMessage->GetMessageType() == kMsgEncoderChange) Refresh();
}

// A double click on the state text asks for the streaming configuration page and is consumed by
// returning true. Other events take the base class's path.
bool TBassStreamingToolWindowForm::eventFilter(QObject* iObject, QEvent* iEvent) {
    if (iObject == fStateLabel && iEvent->type() == QEvent::MouseButtonDblClick) {
        RequestConfigPage(kBassStreamingConfigPageID);
        return true;
    }
    return TBaseToolWindowForm::eventFilter(iObject, iEvent);
}

// ---- TBassStreamingToolWindowConfigForm -------------------------------------

const TBassStreamingToolWindowConfigForm::TClass TBassStreamingToolWindowConfigForm::Class;

// Answers 2 for a wrapper that holds this kind of tool window and 0 otherwise. The wrapper is
// tested first, so an object without that interface is never asked for its window.
int TBassStreamingToolWindowConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    const TRef<IToolWindowWrapper> wrapper = Supports<IToolWindowWrapper>(iObject);
    return wrapper && dynamic_cast<TBassStreamingToolWindowForm*>(wrapper->GetToolWindow()) ? 2 : 0;
}

TBaseToolWindowConfigForm* TBassStreamingToolWindowConfigForm::TClass::NewWindowForm(
    QWidget* iOwner, const TRef<IInstanceData>& iInstance, TBaseToolWindowForm* iWindow) const {
    return new TBassStreamingToolWindowConfigForm(*this, iOwner, iInstance, iWindow);
}

TBassStreamingToolWindowConfigForm::TBassStreamingToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                       const TRef<IInstanceData>& iInstance,
                                                                       TBaseToolWindowForm* iWindow)
    : TBaseToolWindowConfigForm(iClass, iOwner, iInstance, iWindow) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsOptions"));
    auto* layout = new QVBoxLayout(page);
    fOptions = new QListWidget;
    fOptions->setObjectName(QStringLiteral("clbOptions"));
    layout->addWidget(fOptions);
    // Inserting a tab in front leaves the previously current one selected, so the new first page
    // has to be selected explicitly.
    Pages()->insertTab(0, page, Translated("Options"));
    Pages()->setCurrentIndex(0);
}

// Row i stands for enum value i, and SaveToObject relies on that, so the list must not be sorted
// or filtered. Clearing first keeps a second load from doubling the rows. Without a matching
// window the boxes are shown unchecked.
void TBassStreamingToolWindowConfigForm::LoadFromObject() {
    TBaseToolWindowConfigForm::LoadFromObject();
    auto* window = dynamic_cast<TBassStreamingToolWindowForm*>(Window());
    fOptions->clear();
    for (int i = 0; i < EnumCount<TStreamingToolWindowOption>; ++i) {
        const auto option = static_cast<TStreamingToolWindowOption>(i);
        auto* item =
            new QListWidgetItem(QString::fromStdString(StreamingToolWindowOptionText(option)), fOptions);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(window && window->GetOptions().Contains(option) ? Qt::Checked : Qt::Unchecked);
    }
}

// Builds a new set from the checked rows and replaces the window's set as a whole, so unchecked
// options drop out. LoadFromObject must have run before: an empty list would save an empty set.
void TBassStreamingToolWindowConfigForm::SaveToObject() {
    TBaseToolWindowConfigForm::SaveToObject();
    auto* window = dynamic_cast<TBassStreamingToolWindowForm*>(Window());
    if (!window) return;
    TStreamingToolWindowOptions options;
    for (int i = 0; i < fOptions->count() && i < EnumCount<TStreamingToolWindowOption>; ++i)
        if (fOptions->item(i)->checkState() == Qt::Checked)
            options.Include(static_cast<TStreamingToolWindowOption>(i));
    window->SetOptions(options);
}

} // namespace korvandi
