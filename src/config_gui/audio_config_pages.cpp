/*
 * Builds the settings pages for the audio library, the sound cards and the JACK outputs. The
 * library page fills its boxes from the library's configuration, writes back the fields that hold
 * a chosen value on ApplyConfig, and stores what the library then holds on SaveConfig, so applying
 * has to come before saving. The two device pages share one form, which keeps a set of values per
 * device, shows those of the selected one and writes user edits into them. In both kinds of page
 * fLoading marks the time when code, not the user, changes the controls, and the change handlers
 * ignore what happens then.
 */
#include "config_gui/audio_config_pages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

#include "audio/bass_asio_module.h"
#include "audio/bass_audio_module.h"
#include "audio/bass_http_shared_stream.h"
#include "audio/sound/sound_library_info.h"
#include "core/base/translate.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "playlist/item_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kGeneralSection = "General";
constexpr const char* kCardSection = "Device %d";
constexpr const char* kJackSection = "ASIO Device %d";
// Upper limit of the boxes that have none of their own. QSpinBox cuts a larger value to its range,
// so 40000 would be shown as 32767.
constexpr int kMaxUpDown = 32767;

// The spin box of an up-down: typing a text that is not a number keeps the
// old position, and the range holds what is typed.
QSpinBox* NewUpDown(const char* iName, int iMinimum, int iMaximum, int iStep) {
    // Created without a parent; the layout that the caller adds the box to gives it one.
    auto* box = new QSpinBox;
    box->setObjectName(iName);
    box->setRange(iMinimum, iMaximum);
    box->setSingleStep(iStep);
    return box;
}

// A field followed by its unit.
QWidget* WithUnit(QWidget* iField, const char* iUnit) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(iField);
    layout->addWidget(new QLabel(Translated(iUnit)));
    // The stretch takes up the spare width, so the unit stays next to its field.
    layout->addStretch(1);
    return row;
}

std::string YesNo(bool iValue) {
    return iValue ? _("yes") : _("no");
}

// Rounds to the nearest millisecond: 0.0116 s gives 11.6 and so 12, where a plain cast would give
// 11.
int Milliseconds(double iSeconds) {
    return static_cast<int>(std::lround(iSeconds * 1000));
}

// The module of the instance that implements iIID, as its class; "Module not
// found" without one.
template <class T> TRef<T> FindModule(const TRef<IInstanceData>& iInstance, const TGUID& iIID) {
    // A missing module and one of another class both end in the exception, because dynamic_cast
    // passes null through. iInstance itself must not be null.
    const TRef<IModule> module = FindModuleByInterface(*iInstance, iIID, true);
    T* found = dynamic_cast<T*>(module.Get());
    if (!found) throw Exception(kModuleNotFound);
    return TRef<T>(found);
}

} // namespace

// Puts the device number into the format: "Device %d" with 2 gives "Device 2". The format must
// hold exactly one integer placeholder.
std::string SectionName(const char* iFormat, int iDevice) {
    return fmt::sprintf(iFormat, iDevice);
}

// ---- TBassAudioConfigPageForm --------------------------------------------

const TBassAudioConfigPageForm::TClass TBassAudioConfigPageForm::Class;

std::string TBassAudioConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Modules", "Audio Library"});
}

TBaseConfigPageForm* TBassAudioConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                  const TRef<IInstanceData>& iInstance,
                                                                  bool iRuntime) const {
    return new TBassAudioConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TBassAudioConfigPageForm::TBassAudioConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                   const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    // Called only for its exception: without the module the page cannot be created. The result is
    // not kept, as the page reads and writes its settings through BassLibraryConfig and
    // SetBassLibraryConfig.
    FindModule<TBassAudioModule>(iInstance, IBassAudioModule::IID);
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QTabWidget;
    tabs->setObjectName("pcMain");
    layout->addWidget(tabs);

    auto* performance = new QWidget;
    auto* performanceLayout = new QVBoxLayout(performance);
    auto* group = new QGroupBox(Translated("Performance"));
    auto* form = new QFormLayout(group);
    struct TRow {
        const char* Label;
        const char* Name;
        int Minimum, Step;
    };
    // The order of the rows is a contract: fFields, the defaults and values in Load and the
    // targets in ApplyConfig use the same index, and rows 3 and 4 are the time-outs converted
    // between seconds and milliseconds. A row that is added or moved has to change in all of these
    // places.
    constexpr TRow kRows[] = {
        {"Update period (ms):", "edBassUpdatePeriod", 5, 1},
        {"Network buffer size (ms):", "edNetworkBuffer", 0, 100},
        {"Network pre-buffer amount (%):", "edPreBufferAmount", 0, 1},
        {"Network connection timeout (seconds):", "edNetworkConnectionTimeout", 0, 1},
        {"Network read timeout (seconds):", "edNetworkReadTimeout", 0, 1},
    };
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const TRow& row = kRows[i];
        // Only the update period, row 0, has a limit of 500.
        QSpinBox* box = NewUpDown(row.Name, row.Minimum, i == 0 ? 500 : kMaxUpDown, row.Step);
        box->setMaximumWidth(100);
        form->addRow(Translated(row.Label), box);
        fFields[i].Box = box;
        // Set marks a field whose value ApplyConfig has to write. A change by the user raises it,
        // even when the box shows a default that the library never had as a setting. i is captured
        // by value because the loop goes on counting.
        connect(box, &QSpinBox::valueChanged, this, [this, i] {
            if (!fLoading) fFields[i].Set = true;
        });
    }
    performanceLayout->addWidget(group);
    performanceLayout->addStretch(1);
    tabs->addTab(performance, Translated("Performance"));

    fInfo = new QListWidget;
    fInfo->setObjectName("lbInfo");
    tabs->addTab(fInfo, Translated("Info"));
    // Comes last because Load fills both the boxes and the info list.
    Load();
}

// Shows the library's own value where there is one and the default otherwise. With no update
// period set, the box shows 100 but Set stays false, so applying the untouched page leaves the
// period unset.
void TBassAudioConfigPageForm::Load() {
    const TBassLibraryConfig library = BassLibraryConfig();
    // What the layer uses when it has no value of its own.
    const int defaults[] = {100, kSharedStreamBufferSeconds * 1000, 0,
                            static_cast<int>(kSharedStreamConnectTimeoutMs),
                            static_cast<int>(kSharedStreamStallTimeoutMs)};
    const std::optional<int> values[] = {library.UpdatePeriod, library.NetworkBuffer, library.NetworkPreBuffer,
                                         library.NetworkConnectionTimeout, library.NetworkReadTimeout};
    fLoading = true;
    for (size_t i = 0; i < std::size(fFields); ++i) {
        // For the two time-outs the division below gives whole seconds: 5000 ms appears as 5.
        int value = values[i].value_or(defaults[i]);
        // The time-outs are kept in milliseconds and shown in seconds.
        if (i >= 3) value /= 1000;
        fFields[i].Box->setValue(value);
        // Assigned after setValue, so the flag depends only on whether the library has a value of
        // its own.
        fFields[i].Set = values[i].has_value();
    }
    fLoading = false;

    // Cleared first, so that loading again replaces the version lines instead of adding to them.
    fInfo->clear();
    for (const TSoundLibraryVersion& library : SoundLibraryVersions())
        fInfo->addItem(Text(fmt::sprintf(_("%s Version %s"), library.Name, library.Version)));
    fInfo->addItem(QString());
}

// Starts from the library's present configuration, so fields without Set, and settings this page
// does not show, go back as they were.
void TBassAudioConfigPageForm::ApplyConfig() {
    TBassLibraryConfig library = BassLibraryConfig();
    // Pointers into the local copy, in the order of the rows. Writing through them changes nothing
    // in the library until SetBassLibraryConfig.
    std::optional<int>* targets[] = {&library.UpdatePeriod, &library.NetworkBuffer, &library.NetworkPreBuffer,
                                     &library.NetworkConnectionTimeout, &library.NetworkReadTimeout};
    // The time-outs go back to milliseconds: 20 in the box becomes 20000.
    for (size_t i = 0; i < std::size(fFields); ++i)
        if (fFields[i].Set) *targets[i] = fFields[i].Box->value() * (i >= 3 ? 1000 : 1);
    SetBassLibraryConfig(std::move(library));
}

// Stores what the library holds, not what the boxes show, so an edit that was not applied is not
// saved. An instance without a configuration saves nothing.
void TBassAudioConfigPageForm::SaveConfig() {
    const TRef<IConfiguration> config = Instance()->GetConfig();
    if (!config) return;
    const TBassLibraryConfig library = BassLibraryConfig();
    // The time-outs are written in milliseconds, as the library keeps them, and not in the seconds
    // shown on the page.
    const std::pair<const char*, std::optional<int>> keys[] = {
        {"UpdatePeriod", library.UpdatePeriod},
        {"NetworkBuffer", library.NetworkBuffer},
        {"NetworkPreBuffer", library.NetworkPreBuffer},
        {"NetworkConnectionTimeout", library.NetworkConnectionTimeout},
        {"NetworkReadTimeout", library.NetworkReadTimeout},
    };
    // A setting without a value is skipped rather than written as its default; an entry already
    // stored under that key is not touched.
    for (const auto& [key, value] : keys)
        if (value) config->WriteInteger(kAudioCategory, kGeneralSection, key, *value);
}

// ---- TBassDeviceConfigPageForm -------------------------------------------

TBassDeviceConfigPageForm::TBassDeviceConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance, bool iRuntime,
                                                     const TLayout& iLayout)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime), fLayout(iLayout) {
    // The controls are built once and stay empty until Fill brings the devices. What differs
    // between sound cards and JACK comes from iLayout: the texts, the unit and step of the buffer
    // field, and which fields have an effect.
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    fTabs = new QTabWidget;
    fTabs->setObjectName("pcMain");
    layout->addWidget(fTabs);
    auto* sheet = new QWidget;
    auto* sheetLayout = new QVBoxLayout(sheet);

    fNoDevice = new QLabel(Translated(iLayout.NoDeviceText));
    fNoDevice->setObjectName("lblNoDevice");
    fNoDevice->setWordWrap(true);
    // Hidden until Fill knows whether there is a device.
    fNoDevice->hide();
    sheetLayout->addWidget(fNoDevice);

    fDeviceRow = new QWidget;
    auto* deviceLayout = new QHBoxLayout(fDeviceRow);
    deviceLayout->setContentsMargins(0, 0, 0, 0);
    fDevice = new QComboBox;
    fDevice->setObjectName("cbDevice");
    // Keeps long device names from widening the page: the box asks for room for 24 characters,
    // whatever its entries are.
    fDevice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fDevice->setMinimumContentsLength(24);
    deviceLayout->addWidget(fDevice, 1);
    fInfoButton = new QPushButton(Translated("Info..."));
    fInfoButton->setObjectName("btnDeviceInfo");
    deviceLayout->addWidget(fInfoButton);
    sheetLayout->addWidget(fDeviceRow);

    fParameters = new QGroupBox(Translated("Parameters"));
    auto* form = new QFormLayout(fParameters);
    fSampleRate = new QLineEdit;
    fSampleRate->setObjectName("edDeviceSampleRate");
    fSampleRate->setMaximumWidth(100);
    form->addRow(Translated("Output sample rate:"), fSampleRate);
    // The step follows the unit of the page: 100 for milliseconds, 32 for samples.
    fBufferSize = NewUpDown("edDeviceBufferSize", 0, kMaxUpDown, iLayout.BufferStep);
    form->addRow(Translated("Buffer size:"), WithUnit(fBufferSize, iLayout.BufferUnit));
    sheetLayout->addWidget(fParameters);

    fOptionGroup = new QGroupBox(Translated("Options"));
    auto* optionLayout = new QVBoxLayout(fOptionGroup);
    fOptions = new QListWidget;
    fOptions->setObjectName("clbDeviceOptions");
    optionLayout->addWidget(fOptions);
    sheetLayout->addWidget(fOptionGroup, 1);
    fTabs->addTab(sheet, Translated("Device Options"));

    // The handlers below write to the values of the selected device and do nothing when Selected
    // returns null.
    connect(fDevice, &QComboBox::currentIndexChanged, this, [this] { ShowDevice(); });
    connect(fInfoButton, &QPushButton::clicked, this, [this] { ShowInfo(); });
    // textEdited reports typing only, not the setText in ShowDevice. A text that is no whole
    // number, an empty one included, leaves the stored rate as it was; a number is stored and
    // applied at once.
    connect(fSampleRate, &QLineEdit::textEdited, this, [this](const QString& iText) {
        bool ok = false;
        const int value = iText.trimmed().toInt(&ok);
        TDeviceValues* values = Selected();
        if (fLoading || !ok || !values) return;
        values->Samplerate = value;
        ApplyConfig();
    });
    connect(fBufferSize, &QSpinBox::valueChanged, this, [this](int iValue) {
        TDeviceValues* values = Selected();
        if (fLoading || !values) return;
        values->BufferSize = iValue;
        // Where the layout does not apply the length at once, the new value waits in fValues for
        // the next ApplyConfig.
        if (fLayout.BufferAppliesAtOnce) ApplyConfig();
    });
    // Qt sends itemChanged for new flags as well as for a new check state, so the fLoading test
    // also covers the enabling and disabling done in ShowDevice.
    connect(fOptions, &QListWidget::itemChanged, this, [this](QListWidgetItem* iItem) {
        TDeviceValues* values = Selected();
        if (fLoading || !values) return;
        // The row is the number of the option's bit, so the texts must be listed in bit order, and
        // 32 bits set the limit. With Options at 5, unchecking row 2 clears bit 4 and leaves 1.
        const uint32_t bit = 1u << fOptions->row(iItem);
        values->Options = iItem->checkState() == Qt::Checked ? values->Options | bit : values->Options & ~bit;
        ApplyConfig();
    });
}

// Replaces all devices, values and options. iNames and iValues belong together by index; a name
// without a value can be selected, but it shows as empty and disabled.
void TBassDeviceConfigPageForm::Fill(const std::vector<std::string>& iNames, std::vector<TDeviceValues> iValues,
                                     const std::vector<std::string>& iOptionTexts, uint32_t iEffectiveOptions) {
    // Without this, unchecking the new items would reach the itemChanged handler while an earlier
    // device is still selected, and would clear option bits in the values just stored.
    fLoading = true;
    fValues = std::move(iValues);
    fEffectiveOptions = iEffectiveOptions;
    fOptions->clear();
    for (const std::string& text : iOptionTexts) {
        // Passing the list as parent inserts the item and makes the list its owner, so the clear
        // above deletes the items of an earlier Fill.
        auto* item = new QListWidgetItem(Text(text), fOptions);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    fDevice->clear();
    for (const std::string& name : iNames)
        fDevice->addItem(Text(name));
    // Lowered before the selection is made, because ShowDevice returns at once while it is raised.
    fLoading = false;
    const bool none = iNames.empty();
    fNoDevice->setVisible(none);
    fDevice->setCurrentIndex(none ? -1 : 0);
    // Called directly because Qt selects the first name as soon as it is added, while fLoading was
    // still raised; setCurrentIndex(0) then changes nothing and sends no signal.
    ShowDevice();
}

// Null when nothing is selected or the device has no values. The pointer leads into fValues, so it
// holds only until the next Fill.
TBassDeviceConfigPageForm::TDeviceValues* TBassDeviceConfigPageForm::Selected() {
    const int index = fDevice->currentIndex();
    return index >= 0 && index < static_cast<int>(fValues.size()) ? &fValues[static_cast<size_t>(index)]
                                                                   : nullptr;
}

// Copies the selected device's values into the controls. With no device it empties and disables
// them, so the page never shows the values of a device that is gone.
void TBassDeviceConfigPageForm::ShowDevice() {
    if (fLoading) return;
    const TDeviceValues* values = Selected();
    fInfoButton->setEnabled(values);
    fSampleRate->setEnabled(values && fLayout.SampleRateTakesEffect);
    fBufferSize->setEnabled(values && fLayout.BufferSizeTakesEffect);
    fOptions->setEnabled(values);
    // Keeps the handlers from taking these changes for edits and applying them. It also protects
    // the stored value: a buffer size of 40000 appears as 32767 but stays 40000 in fValues until
    // the user changes it.
    fLoading = true;
    fSampleRate->setText(values ? QString::number(values->Samplerate) : QString());
    fBufferSize->setValue(values ? values->BufferSize : 0);
    for (int i = 0; i < fOptions->count(); ++i) {
        QListWidgetItem* item = fOptions->item(i);
        // The same numbering as in the itemChanged handler: item 3 stands for bit 8.
        const uint32_t bit = 1u << i;
        item->setCheckState(values && (values->Options & bit) ? Qt::Checked : Qt::Unchecked);
        // An option without effect here keeps its value, unchangeable.
        item->setFlags((fEffectiveOptions & bit) ? item->flags() | Qt::ItemIsEnabled
                                                 : item->flags() & ~Qt::ItemIsEnabled);
    }
    fLoading = false;
}

// DescribeDevice gets the row in the device box, counted from 0; each page turns it into its own
// device number.
void TBassDeviceConfigPageForm::ShowInfo() {
    const int index = fDevice->currentIndex();
    if (!Selected()) return;
    std::vector<std::string> lines;
    // A device that cannot be described ends in an error message, and the page stays usable.
    try {
        lines = DescribeDevice(index);
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
        return;
    }
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    ModalPrompts().ShowMessage({text, TPromptType::Information, fDevice->currentText().toStdString(), 0, 0,
                                {_("OK")}});
}

// ---- TBassWDMConfigPageForm ----------------------------------------------

namespace {

// The options the sound cards' outputs act on: software mixing (single or
// multichannel link), pitch and tempo, keeping the card open. The others
// select library paths this sound layer does not have.
constexpr uint32_t kEffectiveCardOptions = 1u << bdoSoftwareMixing | 1u << bdoMultichannelSoftwareMixing |
                                           1u << bdoPitching | 1u << bdoKeepOpen;
// A mask by option number, like the one for the cards. Options outside it show their stored value
// but cannot be changed.
constexpr uint32_t kEffectiveJackOptions = 1u << badoPitching;

} // namespace

const TBassWDMConfigPageForm::TClass TBassWDMConfigPageForm::Class;

std::string TBassWDMConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Modules", "Sound Cards"});
}

TBaseConfigPageForm* TBassWDMConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                const TRef<IInstanceData>& iInstance,
                                                                bool iRuntime) const {
    return new TBassWDMConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

// FindModule runs after the base has built the controls and before any device is listed; without
// the module it throws and no page comes into being.
TBassWDMConfigPageForm::TBassWDMConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                               const TRef<IInstanceData>& iInstance, bool iRuntime)
    // A card's buffer length sizes nothing here: sources decode ahead by a
    // fixed stretch and the mixer applies volumes as it renders.
    : TBassDeviceConfigPageForm(iClass, iOwner, iInstance, iRuntime,
                                {100, "ms", kNoSoundCardText, true, false, true}),
      fModule(FindModule<TBassAudioModule>(iInstance, IBassAudioModule::IID)) {
    // Card 0 is the null output, which has no settings of its own here.
    FillFrom<TBassDeviceOption>(*fModule, 1, &BassDeviceOptionText, kEffectiveCardOptions);
}

// The 1 is the number of the first card shown and has to match the constructor, SaveConfig and
// DescribeDevice; otherwise the values would go to a neighbouring card.
void TBassWDMConfigPageForm::ApplyConfig() {
    ApplyTo(*fModule, 1);
}

void TBassWDMConfigPageForm::SaveConfig() {
    SaveFrom<TBassDeviceOption>(*fModule, 1, kCardSection, &BassDeviceOptionKey);
}

std::vector<std::string> TBassWDMConfigPageForm::DescribeDevice(int iIndex) {
    // Row 0 of the box is card 1, since the null output is left out.
    const int device = iIndex + 1;
    const TOutputDeviceFacts facts = fModule->DescribeDevice(device);
    return {
        fmt::sprintf(_("Device name: %s"), fModule->GetDeviceName(device)),
        fmt::sprintf(_("Host API: %s"), facts.HostApi),
        fmt::sprintf(_("Output channels: %d"), facts.Channels),
        fmt::sprintf(_("Default sample rate: %d"), facts.DefaultSampleRate),
        fmt::sprintf(_("Low latency: %d ms"), Milliseconds(facts.LowLatency)),
        fmt::sprintf(_("High latency: %d ms"), Milliseconds(facts.HighLatency)),
        fmt::sprintf(_("System default output: %s"), YesNo(facts.Default)),
    };
}

// ---- TBassASIOConfigPageForm ---------------------------------------------

const TBassASIOConfigPageForm::TClass TBassASIOConfigPageForm::Class;

std::string TBassASIOConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Modules", "JACK Audio"});
}

TBaseConfigPageForm* TBassASIOConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                 const TRef<IInstanceData>& iInstance,
                                                                 bool iRuntime) const {
    return new TBassASIOConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

// As on the sound card page, a missing module throws here, after the base has built the shared
// controls.
TBassASIOConfigPageForm::TBassASIOConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                 const TRef<IInstanceData>& iInstance, bool iRuntime)
    // The server sets the sample rate; the buffer length asks it for a period.
    : TBassDeviceConfigPageForm(iClass, iOwner, iInstance, iRuntime,
                                {32, "samples (0=default)", kNoJackServerText, false, true, false}),
      fModule(FindModule<TBassASIOModule>(iInstance, IBassASIOModule::IID)) {
    // Stays disabled for good; the tooltip tells the user why there is nothing to open.
    fControlPanel = new QPushButton(Translated("Config..."));
    fControlPanel->setObjectName("btnControlPanel");
    fControlPanel->setEnabled(false);
    fControlPanel->setToolTip(Translated("A JACK server is set up where it is started."));
    // The base constructor has already given the row its layout, so the button lands behind the
    // Info button.
    DeviceRow()->layout()->addWidget(fControlPanel);

    // The question mark remains when the list of libraries has no entry named JACK.
    std::string jack = "?";
    for (const TSoundLibraryVersion& library : SoundLibraryVersions())
        if (library.Name == "JACK") jack = library.Version;
    fVersion = new QLabel(Text(fmt::sprintf(_("JACK Version %s"), jack)));
    fVersion->setObjectName("lblVersion");
    // Added to the main panel's layout, so the version stands below the tabs.
    MainPanel()->layout()->addWidget(fVersion);

    // Devices count from 0 here, so a row in the box is the device number itself. The same 0 goes
    // to ApplyTo and SaveFrom, and the three must agree.
    FillFrom<TBassASIODeviceOption>(*fModule, 0, &BassASIODeviceOptionText, kEffectiveJackOptions);
}

void TBassASIOConfigPageForm::ApplyConfig() {
    ApplyTo(*fModule, 0);
}

void TBassASIOConfigPageForm::SaveConfig() {
    SaveFrom<TBassASIODeviceOption>(*fModule, 0, kJackSection, &BassASIODeviceOptionKey);
}

// iIndex is passed on unchanged, unlike on the sound card page, because no device is left out in
// front.
std::vector<std::string> TBassASIOConfigPageForm::DescribeDevice(int iIndex) {
    const TJackDeviceFacts facts = fModule->DescribeDevice(iIndex);
    return {
        fmt::sprintf(_("Server: %s"), facts.Server),
        fmt::sprintf(_("Sample rate: %d"), facts.SampleRate),
        fmt::sprintf(_("Outputs: %d"), facts.Outputs),
        fmt::sprintf(_("Buffer length: %d samples"), facts.BufferFrames),
    };
}

} // namespace korvandi
