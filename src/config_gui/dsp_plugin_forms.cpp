/*
 * Builds the settings dialogs for sound effects: a priority page for any effect, and in front of
 * it a page that embeds an LV2 plug-in's own X11 editor through suil. A new LV2 effect gets its
 * plug-in URI from a picker and shows no dialog. Otherwise the first show opens the editor, which
 * needs a running effect, so a plug-in without one is attached to a private insert for as long as
 * the dialog lives. Values flow from the editor through the host object into the plug-in object,
 * and are sent back to the editor once when it opens. The editor must be closed before its effect
 * is detached or re-created.
 */
#include "config_gui/dsp_plugin_forms.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <suil/suil.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

// Upper end of the priority box, whose range starts at 0. QSpinBox clamps what it is given, so a
// stored priority of 120 would show as 100.
constexpr int kMaxPriority = 100;
// How often an open editor gets its idle call: the frame rate its own
// drawing and event handling run at.
constexpr int kEditorIdleMs = 33;

// URIs mapped to numbers for the editors, one table for the process.
LV2_URID MapURI(LV2_URID_Map_Handle, const char* iURI) {
    // The mutex lets MapURI be called from any thread, and the function-local statics live until
    // the process ends, so a number once given stays valid across editors.
    static std::mutex lock;
    static std::unordered_map<std::string, LV2_URID> ids;
    std::lock_guard guard(lock);
    // The new number is worked out before the insertion: the first URI gets 1, the second 2, and 0
    // stays free because LV2 reserves it for "not mapped". A URI already in the table keeps its
    // number, since try_emplace then changes nothing.
    return ids.try_emplace(iURI, static_cast<LV2_URID>(ids.size() + 1)).first->second;
}

} // namespace

// One plug-in editor, an X11 window inside a native child window of ours.
// Its values go to the plug-in object, which passes them to whatever effect
// runs at the time.
class TLv2EditorHost {
public:
    // Opens the editor at once. Failure raises nothing here: fInstance stays null and the caller
    // must ask Opened(). iContainer must outlive the host, as the editor's window is created
    // inside it.
    TLv2EditorHost(TRef<IBassVSTPlugin> iPlugin, const std::string& iPluginURI, const TLv2EditorInfo& iEditor,
                   QWidget& iContainer, std::function<void(int, int)> iResized)
        : fPlugin(std::move(iPlugin)), fResized(std::move(iResized)) {
        // The two null arguments are the port subscription callbacks; an editor gets no later
        // notifications from us beyond the values sent below.
        fHost = suil_host_new(&TLv2EditorHost::Write, &TLv2EditorHost::PortIndex, nullptr, nullptr);
        // winId() is the X11 window the editor uses as its parent, passed by value inside the
        // feature's data pointer.
        fParent = {LV2_UI__parent, reinterpret_cast<void*>(iContainer.winId())};
        fMap = {this, &MapURI};
        fMapFeature = {LV2_URID__map, &fMap};
        fResize = {this, &TLv2EditorHost::Resize};
        fResizeFeature = {LV2_UI__resize, &fResize};
        // A zeroed entry ends an LV2 options array, so this one is an empty list: the feature is
        // offered, but with no options in it.
        fOptions[0] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        fOptionsFeature = {LV2_OPTIONS__options, fOptions};
        // We call the editor's idle interface (below).
        fIdleFeature = {LV2_UI__idleInterface, nullptr};
        // The array ends with a null pointer, as LV2 requires. What it points to are members, so
        // the feature data stays in place while the editor runs.
        const LV2_Feature* features[] = {&fParent,         &fMapFeature,  &fResizeFeature,
                                         &fOptionsFeature, &fIdleFeature, nullptr};
        // The container type and the editor's type are both X11, so suil has no toolkit to bridge.
        // The third-last arguments on are the editor's own paths, while iPluginURI names the
        // effect it belongs to.
        fInstance = suil_instance_new(fHost, this, LV2_UI__X11UI, iPluginURI.c_str(), iEditor.URI.c_str(),
                                      LV2_UI__X11UI, iEditor.BundlePath.c_str(), iEditor.BinaryPath.c_str(),
                                      features);
        if (!fInstance) return;
        // Brings the fresh editor to the plug-in's current values; without it the controls would
        // show the editor's own defaults. Protocol 0 marks a plain float for a control port.
        for (const auto& [port, value] : fPlugin->GetPortValues())
            suil_instance_port_event(fInstance, port, sizeof(float), 0, &value);
        // The idle interface is optional. An editor without it gets no timer.
        if (const auto* idle =
                static_cast<const LV2UI_Idle_Interface*>(suil_instance_extension_data(fInstance, LV2_UI__idleInterface))) {
            fIdle.setInterval(kEditorIdleMs);
            // A result other than 0 means that the editor's window was closed, after which it must
            // not be idled again.
            QObject::connect(&fIdle, &QTimer::timeout, [this, idle] {
                if (idle->idle(suil_instance_get_handle(fInstance)) != 0) fIdle.stop();
            });
            fIdle.start();
        }
    }
    // The order matters: the timer stops first because its handler uses the instance, then the
    // instance goes, and last the suil host it was created from.
    ~TLv2EditorHost() {
        fIdle.stop();
        if (fInstance) suil_instance_free(fInstance);
        suil_host_free(fHost);
    }
    // False when suil could not load or start the editor; the object may then only be destroyed.
    bool Opened() const { return fInstance != nullptr; }

private:
    // Called by suil when the user moves a control. iController is the `this` handed to
    // suil_instance_new. The size check guards the float read from iBuffer.
    static void Write(SuilController iController, uint32_t iPort, uint32_t iSize, uint32_t iProtocol,
                      const void* iBuffer) {
        // Control values only: the effects here have no event ports.
        if (iProtocol != 0 || iSize != sizeof(float)) return;
        static_cast<TLv2EditorHost*>(iController)->fPlugin->SetPortValue(iPort, *static_cast<const float*>(iBuffer));
    }
    // Port lookup by symbol is not offered: every symbol gets the "invalid" answer, so an editor
    // has to use port numbers.
    static uint32_t PortIndex(SuilController, const char*) { return LV2UI_INVALID_PORT_INDEX; }
    // Called by the editor to ask for a size. It may come while suil_instance_new is still
    // running, which works because fResized is set in the initializer list. Returning 0 reports
    // success.
    static int Resize(LV2UI_Feature_Handle iHandle, int iWidth, int iHeight) {
        auto* self = static_cast<TLv2EditorHost*>(iHandle);
        if (self->fResized) self->fResized(iWidth, iHeight);
        return 0;
    }

    TRef<IBassVSTPlugin> fPlugin;
    std::function<void(int, int)> fResized;
    SuilHost* fHost = nullptr;
    SuilInstance* fInstance = nullptr;
    // The feature records point to their neighbours (fMapFeature to fMap, fResizeFeature to
    // fResize), so the host must stay at one address; the form holds it by unique_ptr.
    LV2_Feature fParent{};
    LV2_URID_Map fMap{};
    LV2_Feature fMapFeature{};
    LV2UI_Resize fResize{};
    LV2_Feature fResizeFeature{};
    LV2_Options_Option fOptions[1]{};
    LV2_Feature fOptionsFeature{};
    LV2_Feature fIdleFeature{};
    QTimer fIdle;
};

// ---- TBaseBassDSPPluginConfigForm ---------------------------------------------

const TBaseBassDSPPluginConfigForm::TClass TBaseBassDSPPluginConfigForm::Class;

TBaseConfigForm* TBaseBassDSPPluginConfigForm::TClass::NewForm(QWidget* iOwner,
                                                               const TRef<IInstanceData>& iInstance,
                                                               const TRef<IInterface>& iObject,
                                                               void* iParams) const {
    return new TBaseBassDSPPluginConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TBaseBassDSPPluginConfigForm::TBaseBassDSPPluginConfigForm(const TClass& iClass, QWidget* iOwner,
                                                           const TRef<IInstanceData>& iInstance,
                                                           TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated("Sound Processing Configuration"));
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    fPages = new QTabWidget;
    layout->addWidget(fPages);
    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("tsGeneral"));
    auto* generalLayout = new QVBoxLayout(general);
    auto* settings = new QGroupBox(Translated("Settings"));
    auto* form = new QFormLayout(settings);
    fPriority = new QSpinBox;
    fPriority->setObjectName(QStringLiteral("edPriority"));
    fPriority->setRange(0, kMaxPriority);
    // Changed with the arrows only, so it never holds text that is not a number.
    if (auto* text = fPriority->findChild<QLineEdit*>()) text->setReadOnly(true);
    form->addRow(Translated("Priority:"), fPriority);
    generalLayout->addWidget(settings);
    generalLayout->addStretch(1);
    fPages->addTab(general, Translated("General"));
}

// An object that is not a DSP plug-in is passed over and leaves the box as it is.
void TBaseBassDSPPluginConfigForm::LoadFromObject() {
    if (const TRef<IBassDSPPlugin> plugin = Supports<IBassDSPPlugin>(ConfiguredObject()))
        fPriority->setValue(plugin->GetPriority());
}

void TBaseBassDSPPluginConfigForm::SaveToObject() {
    if (const TRef<IBassDSPPlugin> plugin = Supports<IBassDSPPlugin>(ConfiguredObject()))
        plugin->SetPriority(fPriority->value());
}

// ---- TLv2PluginPickerDialog -----------------------------------------------------

TLv2PluginPickerDialog::TLv2PluginPickerDialog(QWidget* iOwner, const std::vector<TLv2PluginInfo>& iPlugins)
    : QDialog(iOwner) {
    setWindowTitle(Translated("Select LV2 Plugin"));
    auto* layout = new QVBoxLayout(this);
    fList = new QListWidget;
    fList->setObjectName(QStringLiteral("lbPlugins"));
    for (const TLv2PluginInfo& plugin : iPlugins) {
        auto* item = new QListWidgetItem(QString::fromStdString(plugin.Name), fList);
        item->setData(Qt::UserRole, QString::fromStdString(plugin.URI));
        item->setToolTip(QString::fromStdString(plugin.URI));
    }
    layout->addWidget(fList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK starts disabled and follows the current row, where -1 means that none is current, so the
    // dialog is not accepted through the button without a choice.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(fList, &QListWidget::currentRowChanged, this,
            [buttons](int iRow) { buttons->button(QDialogButtonBox::Ok)->setEnabled(iRow >= 0); });
    connect(fList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 360);
}

std::string TLv2PluginPickerDialog::SelectedURI() const {
    const QListWidgetItem* item = fList->currentItem();
    return item ? item->data(Qt::UserRole).toString().toStdString() : std::string();
}

// ---- TBassVSTPluginConfigForm -----------------------------------------------------

const TBassVSTPluginConfigForm::TClass TBassVSTPluginConfigForm::Class;

int TBassVSTPluginConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IBassVSTPlugin>(iObject) ? 2 : 0;
}

// Returns a reference to the one stored function, so assigning to the result replaces the picker
// for the whole process. Cancel, and OK without a URI, both come back as nullopt.
TBassVSTPluginConfigForm::TChoosePlugin& TBassVSTPluginConfigForm::ChoosePlugin() {
    static TChoosePlugin choose = [](const std::vector<TLv2PluginInfo>& iPlugins) -> std::optional<std::string> {
        TLv2PluginPickerDialog dialog(nullptr, iPlugins);
        if (RunModal(dialog) != QDialog::Accepted || dialog.SelectedURI().empty()) return std::nullopt;
        return dialog.SelectedURI();
    };
    return choose;
}

// False, with the object unchanged, when it is no LV2 effect or nothing was picked. The "filename"
// stored is the plug-in's URI, which OpenEditor later uses to find the editor.
bool TBassVSTPluginConfigForm::TClass::ExecuteFor(const TRef<IInstanceData>&, const TRef<IInterface>& iObject,
                                                 void*) const {
    const TRef<IBassVSTPlugin> plugin = Supports<IBassVSTPlugin>(iObject);
    if (!plugin) return false;
    const std::optional<std::string> uri = ChoosePlugin()(InstalledLv2Plugins());
    if (!uri) return false;
    plugin->SetFilename(*uri);
    return true;
}

TBaseConfigForm* TBassVSTPluginConfigForm::TClass::NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                           const TRef<IInterface>& iObject, void* iParams) const {
    return new TBassVSTPluginConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TBassVSTPluginConfigForm::TBassVSTPluginConfigForm(const TClass& iClass, QWidget* iOwner,
                                                   const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                                   void* iParams)
    : TBaseBassDSPPluginConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams),
      fPlugin(Supports<IBassVSTPlugin>(ConfiguredObject())) {
    setWindowTitle(Translated("LV2 Plugin Configuration"));
    fEditorPanel = new QWidget;
    fEditorPanel->setObjectName(QStringLiteral("pnlVST"));
    auto* layout = new QVBoxLayout(fEditorPanel);
    fMessage = new QLabel;
    fMessage->setObjectName(QStringLiteral("lblMessage"));
    fMessage->setAlignment(Qt::AlignCenter);
    fMessage->setWordWrap(true);
    fMessage->hide();
    layout->addWidget(fMessage);
    fEditorContainer = new QWidget;
    fEditorContainer->setObjectName(QStringLiteral("pnlEditor"));
    fEditorContainer->hide();
    layout->addWidget(fEditorContainer, 1);
    Pages()->insertTab(0, fEditorPanel, Translated("LV2"));
    Pages()->setCurrentIndex(0);
    resize(440, 320);
}

// The editor goes first, while the plug-in still has its effect and the container widget still
// exists; Qt deletes the child widgets only after this destructor. Only a plug-in attached by this
// dialog is detached.
TBassVSTPluginConfigForm::~TBassVSTPluginConfigForm() {
    CloseEditor();
    // Detaching keeps what the editor set in the plug-in's values.
    if (fPrivateInsert && fPlugin) fPlugin->Detach();
}

void TBassVSTPluginConfigForm::showEvent(QShowEvent* iEvent) {
    TBaseBassDSPPluginConfigForm::showEvent(iEvent);
    // Showing the dialog again after hiding it does not open the editor a second time.
    if (fShown) return;
    fShown = true;
    GuardGuiCall([this] { OpenEditor(); });
}

void TBassVSTPluginConfigForm::ShowMessage(const char* iText) {
    fEditorContainer->hide();
    fMessage->setText(Translated(iText));
    fMessage->show();
}

// Can be called repeatedly: an open editor or an existing private insert is kept. Each failure
// ends in a message in place of the editor.
void TBassVSTPluginConfigForm::OpenEditor() {
    if (!fPlugin || fEditor) return;
    if (!fPlugin->GetVSTHandle() && !fPrivateInsert) {
        // Not running anywhere: run it here while the dialog is open. An
        // attached plug-in without effect is one that failed to load.
        auto insert = std::make_shared<TDSPInsert>(TAudioFormat{});
        // fPrivateInsert is set only once Attach has returned, so the destructor detaches only
        // after a successful attach. The exception itself is dropped because the missing handle,
        // tested next, leads to the message.
        try {
            fPlugin->Attach(insert);
            fPrivateInsert = insert;
        } catch (const std::exception&) {
        }
    }
    if (!fPlugin->GetVSTHandle()) return ShowMessage(kErrorLoadingVSTPlugin);
    const TLv2EditorInfo editor = FindLv2X11Editor(fPlugin->GetFilename());
    // X11 editors need the X11 display our windows are on.
    if (editor.URI.empty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return ShowMessage(kPluginCannotBeEdited);
    // The container needs an X11 window of its own to serve as the editor's parent, and is shown
    // before the host asks for its id.
    fEditorContainer->setAttribute(Qt::WA_NativeWindow);
    fEditorContainer->show();
    fMessage->hide();
    auto host = std::make_unique<TLv2EditorHost>(fPlugin, fPlugin->GetFilename(), editor, *fEditorContainer,
                                                 [this](int iWidth, int iHeight) { FitToEditor(iWidth, iHeight); });
    // A host that did not open is destroyed on return and fEditor stays null, so a later call can
    // try again.
    if (!host->Opened()) return ShowMessage(kPluginCannotBeEdited);
    fEditor = std::move(host);
}

// Grows or shrinks the dialog by the difference between the container and the editor. With a
// dialog of 440x320, a container of 416x250 and an editor of 600x400, the result is 624x470,
// unless the layout's minimum is larger. The old container size is read before the minimum
// changes.
void TBassVSTPluginConfigForm::FitToEditor(int iWidth, int iHeight) {
    if (iWidth <= 0 || iHeight <= 0) return;
    const QSize panel = fEditorContainer->size();
    fEditorContainer->setMinimumSize(iWidth, iHeight);
    const QSize wanted(width() - panel.width() + iWidth, height() - panel.height() + iHeight);
    resize(wanted.expandedTo(minimumSizeHint()));
}

void TBassVSTPluginConfigForm::CloseEditor() {
    fEditor.reset();
}

void TBassVSTPluginConfigForm::SaveToObject() {
    // A new priority re-creates the effect: the editor goes first and comes
    // back for the new one.
    const bool reopen = fEditor && fPlugin && fPlugin->GetPriority() != PriorityEdit()->value();
    // The comparison above has to come before the base class saves, because afterwards both
    // priorities are equal. With the timer bound to this form, the reopening is dropped if the
    // form is destroyed first.
    if (reopen) CloseEditor();
    TBaseBassDSPPluginConfigForm::SaveToObject();
    // After the update bracket, which re-creates the effect, has closed.
    if (reopen) QTimer::singleShot(0, this, [this] { GuardGuiCall([this] { OpenEditor(); }); });
}

} // namespace korvandi
