/*
 * Implements the frameless tool windows of the playout screen, the objects that carry them in a
 * configurable list and the dialog that edits them. A window class hands out an adapter, which
 * creates a wrapper, which in turn has the class create the window and passes loading and saving
 * of settings on to it. The list then numbers, places and shows the windows. The dialog copies a
 * window's state into its fields and writes it back on saving. The capabilities a window class
 * reports decide whether auto hide and remote control settings are stored and whether remote
 * commands are taken.
 */
#include "playout/gui/tool_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

// LoadFromConfig and SaveToConfig share these key names. After renaming one, stored entries are no
// longer found and the window keeps its current value.
constexpr const char* kAlignKey = "Align";
constexpr const char* kBorderWidthKey = "BorderWidth";
constexpr const char* kBorderColorKey = "BorderColor";
constexpr const char* kAutoHideKey = "AutoHide";
constexpr const char* kRemoteIDKey = "RemoteID";
// Stored words for the alignment. They stay untranslated, unlike the entries of the dialog's box,
// so that a configuration reads the same in each language.
constexpr const char* kAlignTop = "Top";
constexpr const char* kAlignBottom = "Bottom";
constexpr const char* kExecuteMessage = "EXECUTE";

// Null without an instance, without a remote controller or when the controller is not observable;
// callers then skip the subscription. The result is a plain pointer that holds no reference, so
// something else must keep the controller alive.
IObservable* RemoteController(const TRef<IInstanceData>& iInstance) {
    if (!iInstance) return nullptr;
    const TRef<IRemoteController> remotes = iInstance->GetRemoteController();
    return dynamic_cast<IObservable*>(remotes.Get());
}

// The program's own panel colours, set explicitly so that the panel does not
// take the frame colour from its form.
QPalette PanelPalette() {
    QPalette colours = QApplication::palette();
    // Writing a role's own colour back still has an effect: Qt marks the role as set in this
    // palette, and a widget inherits from its parent just the roles that are not marked.
    for (QPalette::ColorRole role :
         {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
        colours.setColor(role, colours.color(role));
    return colours;
}

} // namespace

// The words here are also what StrToAlignment compares with, so a changed word changes what can be
// read back.
std::string AlignmentToStr(TTextAlignment iAlignment) {
    switch (iAlignment) {
    case TTextAlignment::Left:
        return "Left";
    case TTextAlignment::Right:
        return "Right";
    case TTextAlignment::Center:
        return "Center";
    }
    // Reached just for a value outside the three enumerators.
    return "Left";
}

// The inverse of AlignmentToStr, by exact comparison: "Center" gives Center, while "center" or an
// empty text gives iDefault.
TTextAlignment StrToAlignment(const std::string& iText, TTextAlignment iDefault) {
    for (TTextAlignment value : {TTextAlignment::Left, TTextAlignment::Right, TTextAlignment::Center})
        if (iText == AlignmentToStr(value)) return value;
    return iDefault;
}

// The swatch has no parent yet; the caller must add it to a layout or otherwise take ownership.
QFrame* NewColorSwatch(const char* iName) {
    auto* swatch = new QFrame;
    swatch->setObjectName(QString::fromLatin1(iName));
    swatch->setFrameShape(QFrame::Box);
    swatch->setFixedSize(40, 20);
    // Without this the frame would not paint its Window colour, which is the role that carries the
    // swatch's colour.
    swatch->setAutoFillBackground(true);
    return swatch;
}

// Changes the Window role alone and keeps the rest of the swatch's palette.
void ShowSwatchColor(QFrame& ioSwatch, TColor iColor) {
    QPalette colours = ioSwatch.palette();
    colours.setColor(QPalette::Window, ToQColor(iColor));
    ioSwatch.setPalette(colours);
}

// ---- TBaseToolWindowForm ----------------------------------------------------

const TBaseToolWindowForm::TClass TBaseToolWindowForm::Class("TBaseToolWindowForm");

// The adapter refers back to this class object, so its CreateInstance ends in the CreateToolWindow
// of the class it was asked from.
TRef<IFactoryClass> TBaseToolWindowForm::TClass::GetFactoryClass() const {
    return MakeRef<TToolWindowAdapter>(*this);
}

TBaseToolWindowForm*
TBaseToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const {
    return new TBaseToolWindowForm(*this, iOwner, iInstance);
}

TBaseToolWindowForm::TBaseToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                         const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(iClass, iOwner, iInstance) {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(false);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    resize(305, 151);
    setAutoFillBackground(true);
    // Runs before the panel exists, which is why SetBorderColor tests fMainPanel.
    SetBorderColor(Qt::black);

    // The panel keeps the program's own colours; the form's colour shows
    // around it as the frame.
    fMainPanel = new QWidget(this);
    fMainPanel->setObjectName(QStringLiteral("pnlMain"));
    fMainPanel->setAutoFillBackground(true);
    fMainPanel->setPalette(PanelPalette());
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // No margin means no visible frame until SetBorderWidth widens it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fMainPanel);

    // Each tool window subscribes, whatever its capabilities; HandleMessage sorts out the messages
    // that do not concern it.
    if (IObservable* remotes = RemoteController(iInstance)) Queue().Subscribe(remotes);
}

TBaseToolWindowForm::~TBaseToolWindowForm() {
    // Looks the controller up again instead of keeping it, so the instance must still return the
    // one subscribed to in the constructor.
    if (IObservable* remotes = RemoteController(Instance())) Queue().Unsubscribe(remotes);
}

// Needs the layout made in the constructor. The margins uncover the form around the panel: a width
// of 3 shows a frame of 3 pixels on each side, and a negative width counts as 0.
void TBaseToolWindowForm::SetBorderWidth(int iWidth) {
    fBorderWidth = std::max(0, iWidth);
    layout()->setContentsMargins(fBorderWidth, fBorderWidth, fBorderWidth, fBorderWidth);
}

// Colours the whole form; the panel covers all of it but the margins, so with a border width of 0
// the colour is kept but not seen.
void TBaseToolWindowForm::SetBorderColor(const QColor& iColor) {
    fBorderColor = iColor;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, iColor);
    setPalette(colours);
    // The panel keeps its own colours whatever the frame's.
    if (fMainPanel) fMainPanel->setPalette(PanelPalette());
}

std::string TBaseToolWindowForm::GetCaption() {
    return FormClass().GetClassDescription();
}

// The height at the time of the call, so a resize before it changes the answer.
int TBaseToolWindowForm::GetDefaultHeight() {
    return height();
}

// The form comes back already filled from this window, since CreateForWindow loads it.
TBaseConfigForm* TBaseToolWindowForm::CreateConfigForm(QWidget* iOwner) {
    return TBaseToolWindowConfigForm::Class.CreateForWindow(iOwner, Instance(), this);
}

// Needs an instance. Current values serve as defaults, so a missing key leaves its setting as it
// is; an alignment other than the two stored words does the same.
void TBaseToolWindowForm::LoadFromConfig(const std::string& iCategory, const std::string& iSection) {
    IConfiguration& config = ConfigOf(*Instance());
    const std::string align = config.ReadString(iCategory, iSection, kAlignKey, "");
    if (align == kAlignTop)
        fAlign = TToolWindowAlign::Top;
    else if (align == kAlignBottom)
        fAlign = TToolWindowAlign::Bottom;
    // Goes through the setters so that the margins and the palette follow the loaded values at
    // once.
    SetBorderWidth(config.ReadInteger(iCategory, iSection, kBorderWidthKey, fBorderWidth));
    SetBorderColor(
        ToQColor(config.ReadColor(iCategory, iSection, kBorderColorKey, FromQColor(fBorderColor))));
    // Keys of a capability the class lacks are neither read here nor written by SaveToConfig.
    const TToolWindowCapabilities capabilities = ToolWindowClass().GetCapabilities();
    if (capabilities.Contains(twcAutoHide))
        fAutoHide = config.ReadOnOff(iCategory, iSection, kAutoHideKey, fAutoHide);
    if (capabilities.Contains(twcRemoteControl))
        fRemoteID = config.ReadString(iCategory, iSection, kRemoteIDKey, fRemoteID);
}

void TBaseToolWindowForm::SaveToConfig(const std::string& iCategory, const std::string& iSection) {
    IConfiguration& config = ConfigOf(*Instance());
    config.WriteString(iCategory, iSection, kAlignKey,
                       fAlign == TToolWindowAlign::Bottom ? kAlignBottom : kAlignTop);
    config.WriteInteger(iCategory, iSection, kBorderWidthKey, fBorderWidth);
    config.WriteColor(iCategory, iSection, kBorderColorKey, FromQColor(fBorderColor));
    const TToolWindowCapabilities capabilities = ToolWindowClass().GetCapabilities();
    if (capabilities.Contains(twcAutoHide)) config.WriteOnOff(iCategory, iSection, kAutoHideKey, fAutoHide);
    if (capabilities.Contains(twcRemoteControl))
        config.WriteString(iCategory, iSection, kRemoteIDKey, fRemoteID);
}

// Does nothing until a handler is set, which TToolWindowList::Place does.
void TBaseToolWindowForm::RequestConfigPage(const TGUID& iPage) {
    if (OnRequestConfigPage) OnRequestConfigPage(this, iPage);
}

void TBaseToolWindowForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseInstanceForm::HandleMessage(iMessage);
    // An empty ID would leave a prefix of one space, so a window without an ID takes no commands.
    if (!ToolWindowClass().GetCapabilities().Contains(twcRemoteControl) || fRemoteID.empty()) return;
    // The count is tested first because the command text is read from entry 0.
    if (iMessage->GetMessageType() != kExecuteMessage || iMessage->GetDataCount() < 1) return;
    const QString text = QString::fromStdString(iMessage->GetData(0).AsString());
    // The space is part of the prefix, so that the ID "CLOCK" does not answer to "CLOCK2 SHOW".
    const QString prefix = QString::fromStdString(fRemoteID) + QLatin1Char(' ');
    if (text.size() < prefix.size() || text.left(prefix.size()).toUpper() != prefix) return;
    // With the ID "CLOCK" the text "clock show" passes on "show", in the case it was sent. "CLOCK
    // " alone passes an empty command.
    ExecuteCommand(text.mid(prefix.size()).trimmed().toStdString());
}

// ---- TToolWindowAdapter -----------------------------------------------------

TRef<IInterface> TToolWindowAdapter::CreateInstance(const TRef<IInstanceData>& iInstance) {
    TRef<TToolWindowWrapper> wrapper = TToolWindowWrapper::Create(iInstance, fToolClass);
    // The cast settles which interface the wrapper is handed out through; users get back to the
    // window by asking for IToolWindowWrapper.
    return TRef<IInterface>(static_cast<IToolWindowWrapper*>(wrapper.Get()));
}

TRef<IInterface> TToolWindowAdapter::CreateInstanceWithParameters(const TRef<IInstanceData>&,
                                                                  const TVariantArray&) {
    // Raised for any call, even with an empty array; tool windows have to be made through
    // CreateInstance.
    throw Exception(kToolWindowNotImplemented);
}

// ---- TToolWindowWrapper -----------------------------------------------------

const TClassInfo TToolWindowWrapper::ClassInfo = TClassInfo::Of<TToolWindowWrapper>("TToolWindowWrapper");

TRef<TToolWindowWrapper> TToolWindowWrapper::Create(const TRef<IInstanceData>& iInstance,
                                                    const TBaseToolWindowForm::TClass& iClass) {
    TRef<TToolWindowWrapper> wrapper = CreateObject<TToolWindowWrapper>(iInstance);
    // The window gets no Qt parent, so the wrapper has to delete it. If the creation raises, the
    // wrapper is released without a window, a case its destructor allows for.
    wrapper->fWindow = iClass.CreateToolWindow(nullptr, iInstance);
    return wrapper;
}

TToolWindowWrapper::~TToolWindowWrapper() {
    if (fWindow.isNull()) return;
    // Windows belong to the GUI thread; a wrapper let go elsewhere hands its
    // window to that thread.
    if (QThread::currentThread() == fWindow->thread())
        delete fWindow;
    else
        fWindow->deleteLater();
}

// The window's class ID stands for the wrapper, so one wrapper class serves all kinds of tool
// window. Without a window the inherited ID is used.
std::string TToolWindowWrapper::GetObjectClassID() {
    return fWindow ? fWindow->FormClass().GetClassID() : TConfigObject::GetObjectClassID();
}

// The window reads from the same category and section as the wrapper itself, so their key names
// must not clash.
void TToolWindowWrapper::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoLoadConfig(iCategory, iSection);
    if (fWindow) fWindow->LoadFromConfig(iCategory, iSection);
}

void TToolWindowWrapper::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoSaveConfig(iCategory, iSection);
    if (fWindow) fWindow->SaveToConfig(iCategory, iSection);
}

std::string TToolWindowWrapper::DoGetCaption() {
    return fWindow ? fWindow->GetCaption() : TConfigObject::DoGetCaption();
}

// ---- TToolWindowList --------------------------------------------------------

const TClassInfo TToolWindowList::ClassInfo = TClassInfo::Of<TToolWindowList>("TToolWindowList");

// Null for an entry that is no tool window wrapper or has lost its window; callers must test the
// result.
TBaseToolWindowForm* TToolWindowList::GetToolWindow(int iIndex) {
    const TRef<IToolWindowWrapper> wrapper = Supports<IToolWindowWrapper>(GetListItem(iIndex));
    return wrapper ? wrapper->GetToolWindow() : nullptr;
}

void TToolWindowList::Place(
    const std::function<void(TBaseToolWindowForm&)>& iPlace,
    const std::function<void(TBaseToolWindowForm*, const TGUID&)>& iRequestConfigPage) {
    // Runs from the last entry to the first. The tag is the list index: of three entries the tags
    // are given as 2, 1, 0, and if the middle one has no window, as 2 and 0.
    for (int i = GetCount() - 1; i >= 0; --i) {
        TBaseToolWindowForm* window = GetToolWindow(i);
        if (!window) continue;
        window->SetTag(i);
        if (iPlace) iPlace(*window);
        // Set after iPlace, so a page request made during placing does not reach this handler yet.
        window->OnRequestConfigPage = iRequestConfigPage;
        // Must come before show, so that the window already counts as placed when it becomes
        // visible.
        window->SetPlaced(true);
        window->show();
    }
}

// ---- TBaseToolWindowConfigForm ----------------------------------------------

const TBaseToolWindowConfigForm::TClass TBaseToolWindowConfigForm::Class("TBaseToolWindowConfigForm");

// 1 is the general match for any wrapper that has a window. Config classes for special windows
// answer higher, such as 3 for clocks and countdowns and 4 for the player countdown.
int TBaseToolWindowConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    const TRef<IToolWindowWrapper> wrapper = Supports<IToolWindowWrapper>(iObject);
    return wrapper && wrapper->GetToolWindow() ? 1 : 0;
}

// Unlike CreateForWindow this does not load the fields. An object without a tool window gives a
// form without one, which loads and saves nothing of a window.
TBaseConfigForm* TBaseToolWindowConfigForm::TClass::NewForm(QWidget* iOwner,
                                                            const TRef<IInstanceData>& iInstance,
                                                            const TRef<IInterface>& iObject, void*) const {
    const TRef<IToolWindowWrapper> wrapper = Supports<IToolWindowWrapper>(iObject);
    return NewWindowForm(iOwner, iInstance, wrapper ? wrapper->GetToolWindow() : nullptr);
}

TBaseToolWindowConfigForm*
TBaseToolWindowConfigForm::TClass::CreateForWindow(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                   TBaseToolWindowForm* iWindow) const {
    TBaseToolWindowConfigForm* form = NewWindowForm(iOwner, iInstance, iWindow);
    form->LoadFromObject();
    return form;
}

TBaseToolWindowConfigForm*
TBaseToolWindowConfigForm::TClass::NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                 TBaseToolWindowForm* iWindow) const {
    return new TBaseToolWindowConfigForm(*this, iOwner, iInstance, iWindow);
}

TBaseToolWindowConfigForm::TBaseToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance,
                                                     TBaseToolWindowForm* iWindow)
    : TBaseConfigForm(iClass, iOwner, iInstance, nullptr, nullptr), fWindow(iWindow) {
    setWindowTitle(Translated(kToolWindowConfigCaption));
    if (fWindow)
        setWindowTitle(QString::fromStdString(_(fWindow->FormClass().GetClassDescription().c_str())));
    // Held in a replaceable function so that a colour can be supplied without the dialog. Qt
    // returns an invalid colour on cancel, which becomes an empty result here.
    ChooseColor = [this](const QColor& iStart) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(iStart, this);
        if (!chosen.isValid()) return std::nullopt;
        return chosen;
    };

    auto* mainLayout = new QVBoxLayout(MainPanel());
    fPages = new QTabWidget;
    mainLayout->addWidget(fPages);
    auto* advanced = new QWidget;
    advanced->setObjectName(QStringLiteral("tsAdvanced"));
    fPages->addTab(advanced, Translated("Advanced"));
    auto* layout = new QVBoxLayout(advanced);

    auto* position = new QGroupBox(Translated("Position"));
    auto* positionLayout = new QFormLayout(position);
    fAlign = new QComboBox;
    fAlign->setObjectName(QStringLiteral("cbAlign"));
    // The order matters: loading and saving go by index, 0 for top and 1 for bottom, because the
    // texts are translated.
    fAlign->addItems({Translated("Top"), Translated("Bottom")});
    positionLayout->addRow(Translated("Alignment:"), fAlign);
    fAutoHide = new QCheckBox(Translated("Automatically hide or minimize"));
    fAutoHide->setObjectName(QStringLiteral("cbAutoHide"));
    positionLayout->addRow(fAutoHide);
    layout->addWidget(position);

    auto* border = new QGroupBox(Translated("Border"));
    auto* borderLayout = new QHBoxLayout(border);
    borderLayout->addWidget(new QLabel(Translated("Width:")));
    fBorderWidth = new QSpinBox;
    fBorderWidth->setObjectName(QStringLiteral("edBorderWidth"));
    // The box limits what it is given: a window with a border of 150 shows 100 here, and saving
    // then sets 100.
    fBorderWidth->setRange(0, 100);
    borderLayout->addWidget(fBorderWidth);
    borderLayout->addSpacing(12);
    borderLayout->addWidget(new QLabel(Translated("Color:")));
    fBorderColorSwatch = NewColorSwatch("shBorderColor");
    borderLayout->addWidget(fBorderColorSwatch);
    fSelectBorderColor = new QPushButton(Translated("Select..."));
    fSelectBorderColor->setObjectName(QStringLiteral("btnSelectBorderColor"));
    connect(fSelectBorderColor, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { btnSelectBorderColorClick(); }));
    borderLayout->addWidget(fSelectBorderColor);
    borderLayout->addStretch(1);
    layout->addWidget(border);

    fRemoteGroup = new QGroupBox(Translated("Remote Control"));
    auto* remoteLayout = new QFormLayout(fRemoteGroup);
    fRemoteID = new QLineEdit;
    fRemoteID->setObjectName(QStringLiteral("edRemoteID"));
    remoteLayout->addRow(Translated("Remote ID:"), fRemoteID);
    // Hidden until LoadFromObject knows whether the window's class supports remote control.
    fRemoteGroup->setVisible(false);
    layout->addWidget(fRemoteGroup);
    layout->addStretch(1);
    SetSwatchColor(Qt::black);
}

// fSwatchColor is the value that gets saved; the swatch just displays it. Setting both here keeps
// them equal.
void TBaseToolWindowConfigForm::SetSwatchColor(const QColor& iColor) {
    fSwatchColor = iColor;
    QPalette colours = fBorderColorSwatch->palette();
    colours.setColor(QPalette::Window, iColor);
    fBorderColorSwatch->setPalette(colours);
}

void TBaseToolWindowConfigForm::LoadFromObject() {
    TBaseConfigForm::LoadFromObject();
    if (!fWindow) return;
    const TToolWindowCapabilities capabilities = fWindow->ToolWindowClass().GetCapabilities();
    fAlign->setCurrentIndex(fWindow->GetAlign() == TToolWindowAlign::Bottom ? 1 : 0);
    fAutoHide->setEnabled(capabilities.Contains(twcAutoHide));
    // For a class without auto hide the box is disabled and unchecked, whatever the window holds.
    fAutoHide->setChecked(capabilities.Contains(twcAutoHide) && fWindow->GetAutoHide());
    fRemoteID->setText(QString::fromStdString(fWindow->GetRemoteID()));
    fRemoteGroup->setVisible(capabilities.Contains(twcRemoteControl));
    fBorderWidth->setValue(fWindow->GetBorderWidth());
    SetSwatchColor(fWindow->GetBorderColor());
}

void TBaseToolWindowConfigForm::SaveToObject() {
    TBaseConfigForm::SaveToObject();
    if (!fWindow) return;
    fWindow->SetAlign(fAlign->currentIndex() == 1 ? TToolWindowAlign::Bottom : TToolWindowAlign::Top);
    // Guarded so that the unchecked box of a class without auto hide does not overwrite the
    // window's value.
    if (fWindow->ToolWindowClass().GetCapabilities().Contains(twcAutoHide))
        fWindow->SetAutoHide(fAutoHide->isChecked());
    fWindow->SetBorderWidth(fBorderWidth->value());
    fWindow->SetBorderColor(fSwatchColor);
    // Needs no such guard: the field was loaded whatever the capabilities, so an ID in a hidden
    // group goes back as it came.
    fWindow->SetRemoteID(fRemoteID->text().toStdString());
}

// A cancelled choice keeps the colour. A chosen one stays in the form until SaveToObject hands it
// to the window.
void TBaseToolWindowConfigForm::btnSelectBorderColorClick() {
    if (!ChooseColor) return;
    if (const std::optional<QColor> chosen = ChooseColor(fSwatchColor)) SetSwatchColor(*chosen);
}

} // namespace korvandi
