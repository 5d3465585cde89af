/*
 * Shows the instance's on-air flag as one of two panels, lets a switch variant set it, and
 * supplies the settings page for both. The flag lives in the instance alone. A click on the switch
 * only asks the instance to change; the instance's message then comes back through the window's
 * queue to HandleMessage, and UpdateState reads the flag and swaps the panels. In this way all
 * displays of one instance follow the same path, whoever made the change. The settings page copies
 * looks and texts from the window and back, while the window itself reads and writes the
 * configuration.
 */
#include "playout/gui/on_air_status.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

// The prefixes and caption keys name stored settings and are shared by loading and saving. If one
// is renamed, values saved under the old name are no longer found.
constexpr const char* kOnAirPrefix = "OnAir";
constexpr const char* kOffAirPrefix = "OffAir";
constexpr const char* kOnAirCaptionKey = "OnAirCaption";
constexpr const char* kOffAirCaptionKey = "OffAirCaption";
// Has to equal the type of the message the instance sends, since HandleMessage compares against
// it.
constexpr const char* kOnAirChangeMessage = "INSTANCE_ONAIRCHANGE";
// The red component is in the low byte and blue in the high one, so 0x0000FF is red.
constexpr TColor clRed = 0x0000FF;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBlack = 0x000000;

// Null when the instance cannot be observed, so callers test the result before they subscribe or
// unsubscribe.
IObservable* InstanceObservable(const TRef<IInstanceData>& iInstance) {
    return dynamic_cast<IObservable*>(iInstance.Get());
}

// Only the two colours are replaced; the rest of the look keeps its defaults.
TTextLook Look(TColor iFont, TColor iBackground) {
    TTextLook look = DefaultTextLook();
    look.Font.Color = iFont;
    look.Background = iBackground;
    return look;
}

} // namespace

// ---- TOnAirStatusToolWindowForm ---------------------------------------------

const TOnAirStatusToolWindowForm::TClass TOnAirStatusToolWindowForm::Class;

std::string TOnAirStatusToolWindowForm::TClass::GetClassDescription() const {
    return _("On Air Status");
}

TBaseToolWindowForm*
TOnAirStatusToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance) const {
    return new TOnAirStatusToolWindowForm(*this, iOwner, iInstance);
}

TOnAirStatusToolWindowForm::TOnAirStatusToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                                       const TRef<IInstanceData>& iInstance)
    : TBaseTextToolWindowForm(iClass, iOwner, iInstance), fOffAirLook(Look(clRed, clBlack)) {
    // The prefix is set before any configuration is loaded, because the base class's part of
    // loading and saving uses it for the on-air look.
    SetKeyPrefix(kOnAirPrefix);
    SetLook(Look(clWhite, clRed));
    SetPanelText(_(kOnAirCaption));
    // The off-air panel stands where the main panel does, inside the same frame.
    fOffAir = NewTextPanel("pnlOffAir");
    layout()->addWidget(fOffAir);
    // The field already holds this look from the initializer list; the call puts it on the panel,
    // which did not exist until now.
    SetOffAirLook(fOffAirLook);
    SetOffAirText(_(kOffAirCaption));
    fOffAir->setVisible(false);
    // Subscribing comes before the first reading of the flag, so a change between the two steps
    // still arrives as a message.
    if (IObservable* instance = InstanceObservable(iInstance)) Queue().Subscribe(instance);
    UpdateState();
}

TOnAirStatusToolWindowForm::~TOnAirStatusToolWindowForm() {
    // Done in the destructor body, while the base class's queue and instance reference still
    // exist.
    if (IObservable* instance = InstanceObservable(Instance())) Queue().Unsubscribe(instance);
}

// The look is kept in a field as well as applied, because GetOffAirLook and SaveToConfig return
// and store the field, not what the label shows.
void TOnAirStatusToolWindowForm::SetOffAirLook(const TTextLook& iLook) {
    fOffAirLook = iLook;
    ApplyTextLook(*fOffAir, fOffAirLook);
}

// The label is the only place the off-air text is kept, so what is shown and what is saved cannot
// differ.
std::string TOnAirStatusToolWindowForm::GetOffAirText() const {
    return fOffAir->text().toStdString();
}

void TOnAirStatusToolWindowForm::SetOffAirText(const std::string& iText) {
    fOffAir->setText(QString::fromStdString(iText));
}

// Both panels are set from a single reading of the flag, so they get opposite states: off air
// hides the main panel and shows fOffAir.
void TOnAirStatusToolWindowForm::UpdateState() {
    const bool onAir = Instance()->GetOnAir();
    MainPanel()->setVisible(onAir);
    fOffAir->setVisible(!onAir);
}

void TOnAirStatusToolWindowForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseTextToolWindowForm::HandleMessage(iMessage);
    // The message serves only as a signal. The flag is read again from the instance, so a message
    // handled late still leads to the present state.
    if (iMessage->GetMessageType() == kOnAirChangeMessage) UpdateState();
}

TBaseConfigForm* TOnAirStatusToolWindowForm::CreateConfigForm(QWidget* iOwner) {
    return TOnAirStatusToolWindowConfigForm::Class.CreateForWindow(iOwner, Instance(), this);
}

void TOnAirStatusToolWindowForm::LoadFromConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseTextToolWindowForm::LoadFromConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    // The present text is the default, so a missing key leaves the panel as it was. The same holds
    // for the off-air text below.
    SetPanelText(config.ReadString(iCategory, iSection, kOnAirCaptionKey, GetPanelText()));
    // Reading goes into a copy, and SetOffAirLook then changes the field and the panel together.
    TTextLook look = fOffAirLook;
    ReadTextLook(config, iCategory, iSection, kOffAirPrefix, look);
    SetOffAirLook(look);
    SetOffAirText(config.ReadString(iCategory, iSection, kOffAirCaptionKey, GetOffAirText()));
}

// Has to write the same keys and prefix that LoadFromConfig reads, or a saved window would not
// come back as it was.
void TOnAirStatusToolWindowForm::SaveToConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseTextToolWindowForm::SaveToConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    config.WriteString(iCategory, iSection, kOnAirCaptionKey, GetPanelText());
    WriteTextLook(config, iCategory, iSection, kOffAirPrefix, fOffAirLook);
    config.WriteString(iCategory, iSection, kOffAirCaptionKey, GetOffAirText());
}

// ---- TOnAirSwitchToolWindowForm ---------------------------------------------

const TOnAirSwitchToolWindowForm::TClass TOnAirSwitchToolWindowForm::Class;

std::string TOnAirSwitchToolWindowForm::TClass::GetClassDescription() const {
    return _("On Air Switch");
}

TBaseToolWindowForm*
TOnAirSwitchToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance) const {
    return new TOnAirSwitchToolWindowForm(*this, iOwner, iInstance);
}

TOnAirSwitchToolWindowForm::TOnAirSwitchToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                                       const TRef<IInstanceData>& iInstance)
    : TOnAirStatusToolWindowForm(iClass, iOwner, iInstance) {
    // A plain label has no click signal, so the window filters the mouse events of its panels.
    // Both are watched because either may be the one on show; the base constructor has already
    // made them.
    TextPanel()->installEventFilter(this);
    OffAirPanel()->installEventFilter(this);
    TextPanel()->setCursor(Qt::PointingHandCursor);
    OffAirPanel()->setCursor(Qt::PointingHandCursor);
}

bool TOnAirSwitchToolWindowForm::eventFilter(QObject* iObject, QEvent* iEvent) {
    // The type is tested first because the cast to QMouseEvent is valid only for mouse events.
    if (iEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(iEvent)->button() == Qt::LeftButton &&
        (iObject == TextPanel() || iObject == OffAirPanel())) {
        // The display changes when the instance's change message comes back.
        const bool onAir = iObject == OffAirPanel();
        // The new state comes from the panel clicked, not from inverting the flag. If the instance
        // went on air a moment ago and "OFF AIR" is still showing, a click sends true again and
        // does not take it off air.
        GuardGuiCall([this, onAir] { Instance()->SetOnAir(onAir); });
        return true;
    }
    return TOnAirStatusToolWindowForm::eventFilter(iObject, iEvent);
}

// ---- TOnAirStatusToolWindowConfigForm ---------------------------------------

const TOnAirStatusToolWindowConfigForm::TClass TOnAirStatusToolWindowConfigForm::Class;

// The switch derives from the status window, so one page can serve both.
int TOnAirStatusToolWindowConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return ScoreFor<TOnAirStatusToolWindowForm>(iObject, 3);
}

TBaseToolWindowConfigForm*
TOnAirStatusToolWindowConfigForm::TClass::NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                        TBaseToolWindowForm* iWindow) const {
    return new TOnAirStatusToolWindowConfigForm(*this, iOwner, iInstance, iWindow);
}

TOnAirStatusToolWindowConfigForm::TOnAirStatusToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                   const TRef<IInstanceData>& iInstance,
                                                                   TBaseToolWindowForm* iWindow)
    : TBaseTextToolWindowConfigForm(iClass, iOwner, iInstance, iWindow) {
    // The inherited page already edits the on-air look, so only its text is added here.
    auto* onAir = new QWidget;
    auto* onAirLayout = new QFormLayout(onAir);
    onAirLayout->setContentsMargins(0, 0, 0, 0);
    fOnAirText = new QLineEdit;
    fOnAirText->setObjectName(QStringLiteral("edOnAirCaption"));
    onAirLayout->addRow(Translated("On air text:"), fOnAirText);
    AddToAppearance(onAir);

    auto* offAir = new QGroupBox(Translated("Off Air"));
    auto* offAirLayout = new QVBoxLayout(offAir);
    fOffAirLook = new TTextLookEditor;
    fOffAirLook->setObjectName(QStringLiteral("edOffAirLook"));
    offAirLayout->addWidget(fOffAirLook);
    // This layout starts without a parent; addLayout below hands it and its widgets to the group
    // box.
    auto* textRow = new QFormLayout;
    fOffAirText = new QLineEdit;
    fOffAirText->setObjectName(QStringLiteral("edOffAirCaption"));
    textRow->addRow(Translated("Off air text:"), fOffAirText);
    offAirLayout->addLayout(textRow);
    AddToAppearance(offAir);

    // textChanged also fires for setText, so the preview follows loading as well as typing.
    connect(fOnAirText, &QLineEdit::textChanged, this,
            [this](const QString& iText) { LookEditor()->SetPreviewText(iText.toStdString()); });
    connect(fOffAirText, &QLineEdit::textChanged, this,
            [this](const QString& iText) { fOffAirLook->SetPreviewText(iText.toStdString()); });
}

void TOnAirStatusToolWindowConfigForm::LoadFromObject() {
    TBaseTextToolWindowConfigForm::LoadFromObject();
    // If the page has no window of this kind, only the inherited fields are filled.
    if (auto* window = dynamic_cast<TOnAirStatusToolWindowForm*>(Window())) {
        fOnAirText->setText(Text(window->GetPanelText()));
        fOffAirLook->SetLook(window->GetOffAirLook());
        fOffAirText->setText(Text(window->GetOffAirText()));
        // Set directly because textChanged stays silent when the text is unchanged, as when an
        // empty text is loaded into a new edit.
        fOffAirLook->SetPreviewText(window->GetOffAirText());
    }
}

// The setters change the window's panels at once; storing the values is left to the window's
// SaveToConfig.
void TOnAirStatusToolWindowConfigForm::SaveToObject() {
    TBaseTextToolWindowConfigForm::SaveToObject();
    if (auto* window = dynamic_cast<TOnAirStatusToolWindowForm*>(Window())) {
        window->SetPanelText(fOnAirText->text().toStdString());
        window->SetOffAirLook(fOffAirLook->GetLook());
        window->SetOffAirText(fOffAirText->text().toStdString());
    }
}

} // namespace korvandi
