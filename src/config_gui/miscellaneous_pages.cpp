/*
 * Implements six settings pages on top of the configuration: serial ports, passwords, system log,
 * runtime features, attributes and the file repository. Each page's Class object gives its menu
 * path and creates the page, whose constructor fills widgets from the configuration; edits stay in
 * the page until SaveConfig, or ApplyConfig for the passwords, writes them. The serial page keeps
 * one record per port and shows the selected one in a single set of fields. The attributes page
 * checks each edited cell and then the whole table before it writes. On both, fLoading marks
 * changes made by the code itself, so that the signal handlers ignore them.
 */
#include "config_gui/miscellaneous_pages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <filesystem>

#include <fmt/printf.h>

#include "platform/exception.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/instance/logger.h"
#include "core/instance/serial_port_manager.h"
#include "gui/gui_exceptions.h"
#include "gui/gui_options.h"
#include "gui/modal_prompts.h"
#include "gui/password_form.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

constexpr const char* kGuiCategoryName = "gui";
constexpr const char* kAttributesSection = "Attributes";
constexpr const char* kFeaturesSection = "EnabledFeatures";
constexpr const char* kRepositorySection = "Repository";
// Passed to FromMask as it stands, so its meaning depends on the bit order of TKorvandiFeatures.
// In bits it is 2047 less 128: bits 0 to 10 without bit 7.
constexpr uint32_t kDefaultFeatureMask = 1919;
// A receive or transmit buffer typed as something other than a number.
constexpr int kBufferFallback = 10240;
// Stands in for typed text that is no number and matches the rate LoadPorts uses for a port
// without a stored one.
constexpr int kBaudRateFallback = 9600;

IConfiguration& Config(const TRef<IInstanceData>& iInstance) {
    return ConfigOf(*iInstance);
}

// A page's client area laid out top to bottom.
QVBoxLayout* PageLayout(QWidget& iPanel) {
    auto* layout = new QVBoxLayout(&iPanel);
    layout->setContentsMargins(8, 8, 8, 8);
    return layout;
}

// A check list of every value of E by display name, checked as iValues says.
template <class S> QListWidget* NewSetCheckList(const char* iName, S iValues) {
    auto* box = new QListWidget;
    box->setObjectName(iName);
    using E = typename S::TValue;
    // Row i stands for enum value i. The rows have to exist before OptionsToCheckList runs, as
    // that call sets their check marks.
    for (int i = 0; i < EnumCount<E>; ++i) {
        auto* item = new QListWidgetItem(Text(EnumToDisplayName(static_cast<E>(i))), box);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    }
    OptionsToCheckList(iValues, S::FromMask(static_cast<typename S::TMask>(~0u)), *box);
    return box;
}

// Sets all bits of the mask type, not just those that have an enumerator: for an 8-bit mask the
// cast gives 255. A mask wider than unsigned int would get only its low bits set.
template <class S> S AllOf() {
    return S::FromMask(static_cast<typename S::TMask>(~0u));
}

// The number in the text; iFallback when it is not one.
int NumberOr(const QString& iText, int iFallback) {
    // " 9600 " gives 9600, while "96k", an empty text and a number too large for int all give the
    // fallback.
    bool ok = false;
    const int value = iText.trimmed().toInt(&ok);
    return ok ? value : iFallback;
}

// A number field whose text, when it is not a number, stands for iFallback
// (it shows so once the edit ends).
class TFallbackSpinBox final : public QSpinBox {
public:
    // The range has to be widened, since a plain QSpinBox ends at 99 and would cut buffer sizes
    // such as 1024.
    explicit TFallbackSpinBox(int iFallback) : fFallback(iFallback) { setRange(0, INT_MAX); }
    // QSpinBox calls this when an edit ends with text it does not accept, then reads the replaced
    // text as the value: with a fallback of 10240, an emptied field becomes 10240. Text that is a
    // number stays untouched.
    void fixup(QString& ioInput) const override {
        bool ok = false;
        ioInput.trimmed().toInt(&ok);
        if (!ok) ioInput = QString::number(fFallback);
    }

private:
    int fFallback;
};

// The box comes back without a parent; the form layout it is added to gives it one.
QSpinBox* NewNumberBox(const char* iName, int iFallback) {
    auto* box = new TFallbackSpinBox(iFallback);
    box->setObjectName(iName);
    box->setMinimumWidth(120);
    return box;
}

// "Select File" starting at the edit's file; the chosen file goes into the edit.
void ChooseFileInto(QLineEdit& ioEdit, const std::string& iFilter) {
    TFileDialogRequest request;
    request.Title = _(kSelectFileTitle);
    request.Filter = iFilter;
    const std::string current = ioEdit.text().toStdString();
    request.FileName = current;
    // "/var/log/a.log" starts the dialog in "/var/log"; a bare file name gives an empty folder.
    // With an empty edit the request keeps its own default.
    if (!current.empty()) request.InitialFolder = std::filesystem::path(current).parent_path().string();
    const auto answer = RunFileDialog(request);
    // Without an answer, or with one that names no file, the edit keeps its text. Of several files
    // the first is taken.
    if (answer && !answer->Files.empty()) ioEdit.setText(Text(answer->Files.front()));
}

} // namespace

// ---- Serial ports ------------------------------------------------------------

const TSerialPortsConfigPageForm::TClass TSerialPortsConfigPageForm::Class;

// Joins the untranslated captions; the other pages here use the same first part and so share one
// branch of the menu.
std::string TSerialPortsConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Miscellaneous", "Serial Ports"});
}

// Passes itself on as the new page's iClass, which links the page to the object that made it. The
// other pages' CreatePage methods work the same way.
TBaseConfigPageForm* TSerialPortsConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                    const TRef<IInstanceData>& iInstance,
                                                                    bool iRuntime) const {
    return new TSerialPortsConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TSerialPortsConfigPageForm::TSerialPortsConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                       const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    QVBoxLayout* layout = PageLayout(*MainPanel());
    // A bare tab bar without pages: all ports share the one group of fields below, and choosing a
    // tab loads that port's record into them.
    fTabs = new QTabBar;
    fTabs->setObjectName("tcComPorts");
    fTabs->setExpanding(false);
    layout->addWidget(fTabs);

    fSettings = new QGroupBox(Translated("Settings"));
    fSettings->setObjectName("gbSettings");
    auto* form = new QFormLayout(fSettings);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    fBaudRate = new QComboBox;
    fBaudRate->setObjectName("cbBaudRate");
    // Lets a rate outside the list be typed; the handler below turns the text into a number.
    fBaudRate->setEditable(true);
    for (const char* rate : {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"})
        fBaudRate->addItem(rate);
    form->addRow(Translated("Baud rate:"), fBaudRate);
    fByteSize = new QComboBox;
    fByteSize->setObjectName("cbByteSize");
    fByteSize->addItems({"7", "8"});
    form->addRow(Translated("Byte size:"), fByteSize);
    fParity = new QComboBox;
    fParity->setObjectName("cbParity");
    // The first letter of the entry is what gets stored, so each entry needs a distinct one. Index
    // 0 also serves ShowRecord as the choice for an unknown parity.
    fParity->addItems({"N", "E", "O", "M", "S"});
    form->addRow(Translated("Parity:"), fParity);
    fStopBits = new QComboBox;
    fStopBits->setObjectName("cbStopBits");
    // The order matters: the handler below and ShowRecord both take index 1 for 1.5 and index 2
    // for 2 stop bits.
    fStopBits->addItems({"1", "1.5", "2"});
    form->addRow(Translated("Stop bits:"), fStopBits);
    for (QComboBox* box : {fBaudRate, fByteSize, fParity, fStopBits})
        box->setMinimumWidth(120);
    fRxBuffer = NewNumberBox("edRxBuffer", kBufferFallback);
    form->addRow(Translated("Receive Buffer:"), fRxBuffer);
    fTxBuffer = NewNumberBox("edTxBuffer", kBufferFallback);
    form->addRow(Translated("Transmit Buffer:"), fTxBuffer);
    layout->addWidget(fSettings);
    layout->addStretch(1);

    // Edits go into the record of the selected tab at once.
    connect(fTabs, &QTabBar::currentChanged, this, [this](int) { ShowRecord(); });
    // Runs at each keystroke, so the record follows the text while it is typed: clearing the field
    // makes it 9600 until digits appear. Current returns null while the code fills the fields,
    // which keeps that from counting as an edit.
    connect(fBaudRate, &QComboBox::currentTextChanged, this, [this](const QString& iText) {
        if (TSerialPortRecord* record = Current()) record->BaudRate = NumberOr(iText, kBaudRateFallback);
    });
    connect(fByteSize, &QComboBox::currentTextChanged, this, [this](const QString& iText) {
        if (TSerialPortRecord* record = Current()) record->ByteSize = NumberOr(iText, 0);
    });
    // An empty text is skipped, as its first character would otherwise be stored as a zero
    // character.
    connect(fParity, &QComboBox::currentTextChanged, this, [this](const QString& iText) {
        if (TSerialPortRecord* record = Current(); record && !iText.isEmpty())
            record->Parity = iText.toStdString()[0];
    });
    // Index 0 and the -1 of an empty selection both give 1 stop bit.
    connect(fStopBits, &QComboBox::currentIndexChanged, this, [this](int iIndex) {
        if (TSerialPortRecord* record = Current()) record->StopBits = iIndex == 1 ? 1.5 : iIndex == 2 ? 2 : 1;
    });
    // The editor's text, so that a text that is no number takes the fallback.
    for (QSpinBox* box : {fRxBuffer, fTxBuffer}) {
        // Picks the record field that belongs to this box. Each handler captures its own copy, so
        // the two boxes write to different fields although they share the code.
        int TSerialPortRecord::*field = box == fRxBuffer ? &TSerialPortRecord::RxBuffer : &TSerialPortRecord::TxBuffer;
        // Listens to the line edit inside the spin box. While "abc" is being typed the record
        // already holds 10240, and fixup later brings the display to the same number, so saving
        // before the edit ends stores the fallback too.
        connect(box->findChild<QLineEdit*>(), &QLineEdit::textChanged, this, [this, field](const QString& iText) {
            if (TSerialPortRecord* record = Current()) record->*field = NumberOr(iText, kBufferFallback);
        });
    }

    std::vector<std::string> names;
    // Without a port manager the name list stays empty, and LoadPorts then leaves the page with
    // its settings disabled.
    if (const TRef<ISerialPortManager> manager = iInstance->GetSerialPortManager()) {
        const TRef<IStrings> ports = manager->GetPortList();
        for (int i = 0; i < ports->GetCount(); ++i)
            names.push_back(ports->GetItem(i));
    }
    LoadPorts(names);
}

// Rebuilds tabs and records together from the port names. Tab i and fRecords[i] must describe the
// same port, since Current uses the tab index to find the record.
void TSerialPortsConfigPageForm::LoadPorts(const std::vector<std::string>& iNames) {
    IConfiguration& config = Config(Instance());
    // Removing and adding tabs emits currentChanged. With the flag set Current returns null, so
    // ShowRecord does nothing while tabs and records are out of step.
    fLoading = true;
    while (fTabs->count() > 0)
        fTabs->removeTab(0);
    fRecords.clear();
    for (const std::string& name : iNames) {
        TSerialPortRecord record;
        record.Name = name;
        // The port name serves as the section name, so each port has its own set of keys.
        record.BaudRate = config.ReadInteger(kSerialCategory, name, kSerialBaudRateKey, 9600);
        record.ByteSize = config.ReadInteger(kSerialCategory, name, kSerialByteSizeKey, 8);
        // Only the first character counts: "Even" is read as 'E'. A key stored with an empty value
        // is treated like a missing one.
        const std::string parity = config.ReadString(kSerialCategory, name, kSerialParityKey, "N");
        record.Parity = parity.empty() ? 'N' : parity[0];
        // Compared as text, so "2" and "1.5" are recognised as written and anything else, "2.0"
        // included, becomes 1.
        const std::string stopBits = config.ReadString(kSerialCategory, name, kSerialStopBitsKey, "1");
        record.StopBits = stopBits == "2" ? 2 : stopBits == "1.5" ? 1.5 : 1;
        // A port without stored sizes starts with 1024; the fallback of 10240 applies to typed
        // text that is no number.
        record.RxBuffer = config.ReadInteger(kSerialCategory, name, kSerialRxBufferKey, 1024);
        record.TxBuffer = config.ReadInteger(kSerialCategory, name, kSerialTxBufferKey, 1024);
        fRecords.push_back(record);
        fTabs->addTab(Text(name));
    }
    // Without ports the tab bar disappears and the fields are disabled, as there is no record an
    // edit could go to.
    fTabs->setVisible(!fRecords.empty());
    fSettings->setEnabled(!fRecords.empty());
    if (!fRecords.empty()) fTabs->setCurrentIndex(0);
    fLoading = false;
    // The signals sent during the rebuild were ignored, so the first port has to be shown by an
    // explicit call once the flag is cleared.
    ShowRecord();
}

// The handlers reach a record through this method, so returning null while fLoading is set is what
// separates user edits from values the code puts in. The pointer leads into fRecords and is
// invalid once LoadPorts rebuilds that vector.
TSerialPortRecord* TSerialPortsConfigPageForm::Current() {
    const int index = fTabs->currentIndex();
    if (fLoading || index < 0 || index >= static_cast<int>(fRecords.size())) return nullptr;
    return &fRecords[index];
}

void TSerialPortsConfigPageForm::ShowRecord() {
    // Has to be fetched before fLoading is set below, because Current returns null from then on.
    TSerialPortRecord* record = Current();
    if (!record) return;
    const TSerialPortRecord shown = *record;
    // Setting the widgets fires the edit handlers. Without the flag they would write the displayed
    // values back, replacing a stored value that the lists cannot show.
    fLoading = true;
    fBaudRate->setCurrentText(QString::number(shown.BaudRate));
    // A size missing from the list displays the first entry but leaves the record alone: a stored
    // 5 appears as 7, yet SaveConfig writes 5 unless another size is picked.
    const int byteSize = fByteSize->findText(QString::number(shown.ByteSize));
    fByteSize->setCurrentIndex(byteSize >= 0 ? byteSize : 0);
    const int parity = fParity->findText(QString(QChar::fromLatin1(shown.Parity)), Qt::MatchExactly);
    fParity->setCurrentIndex(parity >= 0 ? parity : 0);
    // The inverse of the stop bits handler. Both 1.5 and 2 have exact floating-point values, so
    // comparing with == is reliable.
    fStopBits->setCurrentIndex(shown.StopBits == 1.5 ? 1 : shown.StopBits != 2 ? 0 : 2);
    fRxBuffer->setValue(shown.RxBuffer);
    fTxBuffer->setValue(shown.TxBuffer);
    fLoading = false;
}

// Saves from the records, not the widgets, so ports whose tab was not opened are written too, with
// defaults where no key existed. Nothing is erased: settings of ports the manager does not list
// stay as they are.
void TSerialPortsConfigPageForm::SaveConfig() {
    IConfiguration& config = Config(Instance());
    for (const TSerialPortRecord& record : fRecords) {
        config.WriteInteger(kSerialCategory, record.Name, kSerialBaudRateKey, record.BaudRate);
        config.WriteInteger(kSerialCategory, record.Name, kSerialByteSizeKey, record.ByteSize);
        config.WriteString(kSerialCategory, record.Name, kSerialParityKey, std::string(1, record.Parity));
        // Writes the same three spellings that LoadPorts compares against; a form such as "2.0"
        // would be read back as 1.
        config.WriteString(kSerialCategory, record.Name, kSerialStopBitsKey,
                           record.StopBits == 2 ? "2" : record.StopBits != 1.5 ? "1" : "1.5");
        config.WriteInteger(kSerialCategory, record.Name, kSerialRxBufferKey, record.RxBuffer);
        config.WriteInteger(kSerialCategory, record.Name, kSerialTxBufferKey, record.TxBuffer);
    }
}

// ---- Passwords ---------------------------------------------------------------

const TPasswordsConfigPageForm::TClass TPasswordsConfigPageForm::Class;

std::string TPasswordsConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Miscellaneous", "Passwords"});
}

TBaseConfigPageForm* TPasswordsConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                  const TRef<IInstanceData>& iInstance,
                                                                  bool iRuntime) const {
    return new TPasswordsConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TPasswordsConfigPageForm::TPasswordsConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                   const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    QVBoxLayout* layout = PageLayout(*MainPanel());
    auto* form = new QFormLayout;
    IConfiguration& config = Config(iInstance);
    // Builds an edit for one password key. The lambda captures by reference, so it must not be
    // kept beyond the constructor.
    auto newEdit = [&](const char* iName, const char* iKey) {
        auto* edit = new QLineEdit;
        edit->setObjectName(iName);
        edit->setEchoMode(QLineEdit::Password);
        // The stored password fills the field, so applying the page without touching it writes the
        // same text back.
        edit->setText(Text(config.ReadPassword(kPasswordsCategory, kPasswordsSection, iKey, "")));
        return edit;
    };
    fConfigPassword = newEdit("edConfigPassword", kConfigPasswordKey);
    form->addRow(Translated("Configuration password:"), fConfigPassword);
    fShutdownPassword = newEdit("edShutdownPassword", kShutdownPasswordKey);
    form->addRow(Translated("Shutdown password:"), fShutdownPassword);
    layout->addLayout(form);
    auto* note = new QLabel(Translated(kPasswordsNote));
    note->setObjectName("lblNote");
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);
}

// Writes in ApplyConfig, where the other pages here use SaveConfig. Both passwords are written
// each time, and an emptied field is passed on as an empty string.
void TPasswordsConfigPageForm::ApplyConfig() {
    IConfiguration& config = Config(Instance());
    config.WritePassword(kPasswordsCategory, kPasswordsSection, kConfigPasswordKey,
                         fConfigPassword->text().toStdString());
    config.WritePassword(kPasswordsCategory, kPasswordsSection, kShutdownPasswordKey,
                         fShutdownPassword->text().toStdString());
}

// ---- System log --------------------------------------------------------------

const TSystemLogConfigPageForm::TClass TSystemLogConfigPageForm::Class;

std::string TSystemLogConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Miscellaneous", "System Log"});
}

TBaseConfigPageForm* TSystemLogConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                  const TRef<IInstanceData>& iInstance,
                                                                  bool iRuntime) const {
    return new TSystemLogConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TSystemLogConfigPageForm::TSystemLogConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                   const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    auto* outer = new QVBoxLayout(MainPanel());
    // The margins are dropped here because the tab's own PageLayout brings its own; otherwise the
    // two would add up.
    outer->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QTabWidget;
    tabs->setObjectName("pcSystemLog");
    outer->addWidget(tabs);
    auto* tab = new QWidget;
    tab->setObjectName("tsSystemLogFile");
    tabs->addTab(tab, Translated("System Log File"));
    QVBoxLayout* layout = PageLayout(*tab);

    IConfiguration& config = Config(iInstance);
    layout->addWidget(new QLabel(Translated("Filename")));
    auto* row = new QHBoxLayout;
    // The log file name and the categories below share one section of ccMain, and SaveConfig
    // writes both back there.
    fFilename = new QLineEdit(Text(config.ReadString(ccMain, kLogFileSection, kLogFileNameKey, "")));
    fFilename->setObjectName("edFilename");
    row->addWidget(fFilename, 1);
    fBrowse = new QPushButton("...");
    fBrowse->setObjectName("btnBrowse");
    fBrowse->setFixedWidth(32);
    connect(fBrowse, &QPushButton::clicked, this, GuardedSlot([this](bool) { btnBrowseClick(); }));
    row->addWidget(fBrowse);
    layout->addLayout(row);

    auto* group = new QGroupBox(Translated("Message Categories (check to include in System Log file)"));
    group->setObjectName("gbCategories");
    auto* groupLayout = new QVBoxLayout(group);
    fCategories = NewSetCheckList("clCategories",
                                  ReadLogCategories(config, ccMain, kLogFileSection, AllOf<TLogCategories>()));
    groupLayout->addWidget(fCategories);
    layout->addWidget(group, 1);
}

// Changes just the edit; the chosen name reaches the configuration when SaveConfig runs.
void TSystemLogConfigPageForm::btnBrowseClick() {
    ChooseFileInto(*fFilename, _(kAnyFileFilter));
}

void TSystemLogConfigPageForm::SaveConfig() {
    IConfiguration& config = Config(Instance());
    config.WriteString(ccMain, kLogFileSection, kLogFileNameKey, fFilename->text().toStdString());
    WriteLogCategories(config, ccMain, kLogFileSection, CheckListToOptions(*fCategories, AllOf<TLogCategories>()));
}

// ---- Runtime features --------------------------------------------------------

const TFeaturesConfigPageForm::TClass TFeaturesConfigPageForm::Class;

std::string TFeaturesConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Miscellaneous", "Runtime Features"});
}

TBaseConfigPageForm* TFeaturesConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                 const TRef<IInstanceData>& iInstance,
                                                                 bool iRuntime) const {
    return new TFeaturesConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TFeaturesConfigPageForm::TFeaturesConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                 const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    QVBoxLayout* layout = PageLayout(*MainPanel());
    auto* note = new QLabel(Translated(kFeaturesNote));
    note->setObjectName("lblNote");
    note->setWordWrap(true);
    layout->addWidget(note);
    // Lists each TKorvandiFeatures value with its display name, so a new enumerator appears here
    // without a change to the page.
    fFeatures = NewSetCheckList(
        "clFeatures", ReadFeatures(Config(iInstance), ccMain, kFeaturesSection,
                                   TKorvandiFeatures::FromMask(kDefaultFeatureMask)));
    layout->addWidget(fFeatures, 1);
}

void TFeaturesConfigPageForm::SaveConfig() {
    WriteFeatures(Config(Instance()), ccMain, kFeaturesSection,
                  CheckListToOptions(*fFeatures, AllOf<TKorvandiFeatures>()));
}

// ---- Attributes --------------------------------------------------------------

const TAttributesConfigPageForm::TClass TAttributesConfigPageForm::Class;

std::string TAttributesConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Miscellaneous", "Attributes"});
}

TBaseConfigPageForm* TAttributesConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                   const TRef<IInstanceData>& iInstance,
                                                                   bool iRuntime) const {
    return new TAttributesConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TAttributesConfigPageForm::TAttributesConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    QVBoxLayout* layout = PageLayout(*MainPanel());
    auto* group = new QGroupBox(Translated("Attribute Names and Values"));
    group->setObjectName("gbAttributes");
    auto* groupLayout = new QVBoxLayout(group);
    fTable = new QTableWidget(0, 2);
    fTable->setObjectName("vleAttributes");
    fTable->setHorizontalHeaderLabels({Translated("Name"), Translated("Values (semicolon-delimited)")});
    fTable->verticalHeader()->setVisible(false);
    fTable->horizontalHeader()->setStretchLastSection(true);
    fTable->horizontalHeader()->resizeSection(0, 160);
    fTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    fTable->setSelectionMode(QAbstractItemView::SingleSelection);
    groupLayout->addWidget(fTable, 1);
    auto* buttons = new QHBoxLayout;
    fAdd = new QPushButton(Translated("Add"));
    fAdd->setObjectName("btnAdd");
    fDelete = new QPushButton(Translated("Delete"));
    fDelete->setObjectName("btnDelete");
    buttons->addWidget(fAdd);
    buttons->addWidget(fDelete);
    buttons->addStretch(1);
    groupLayout->addLayout(buttons);
    layout->addWidget(group, 1);

    fLoading = true;
    for (const std::string& line : Config(iInstance).ReadSectionValues(kGuiCategoryName, kAttributesSection)) {
        // Splits at the first '=' only: "Genre=Rock;Pop" gives "Genre" and "Rock;Pop", and "a=b=c"
        // gives "a" and "b=c". A line without '=' becomes a name with empty values, since substr
        // then takes the whole line.
        const size_t equals = line.find('=');
        const int row = fTable->rowCount();
        fTable->insertRow(row);
        auto* name = new QTableWidgetItem(Text(line.substr(0, equals)));
        // UserRole keeps the last accepted text of a cell. CellChanged restores it when an edit is
        // refused, so each item in the table needs it.
        name->setData(Qt::UserRole, name->text());
        fTable->setItem(row, 0, name);
        auto* values =
            new QTableWidgetItem(equals == std::string::npos ? QString() : Text(line.substr(equals + 1)));
        values->setData(Qt::UserRole, values->text());
        fTable->setItem(row, 1, values);
    }
    fLoading = false;
    // Connected after the rows are filled, so text from the configuration is not checked on
    // loading; SaveConfig checks it instead.
    connect(fTable, &QTableWidget::cellChanged, this,
            GuardedSlot([this](int iRow, int iColumn) { CellChanged(iRow, iColumn); }));
    connect(fAdd, &QPushButton::clicked, this, GuardedSlot([this](bool) { AddRow(); }));
    connect(fDelete, &QPushButton::clicked, this, GuardedSlot([this](bool) { DeleteRow(); }));
}

// Returns the message for the first problem found, or an empty string when both parts are
// acceptable, so callers test the result with empty().
std::string TAttributesConfigPageForm::CheckAttribute(const std::string& iName, const std::string& iValues) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // A '=' in the name would move the split made on loading: "a=b" with values "c" would come
    // back as "a" and "b=c". The test for an empty name has to come first, because front and back
    // need at least one character.
    if (iName.empty() || iName.find_first_of("=;\r\n") != std::string::npos || blank(iName.front()) ||
        blank(iName.back()))
        return fmt::sprintf(_(kInvalidAttributeName), iName);
    // Semicolons and '=' are allowed here, as the first separates the values and the split on
    // loading ignores later equals signs. A line break is refused because each attribute is one
    // line of the section.
    if (iValues.find_first_of("\r\n") != std::string::npos)
        return fmt::sprintf(_(kInvalidAttributeValues), iName);
    return {};
}

void TAttributesConfigPageForm::AddRow() {
    const int row = fTable->rowCount();
    // Inserting the empty name would otherwise reach CellChanged, which refuses empty names, and
    // adding a row would begin with an error message.
    fLoading = true;
    fTable->insertRow(row);
    auto* name = new QTableWidgetItem;
    // The accepted text starts out empty, so a refused first entry goes back to an empty cell.
    name->setData(Qt::UserRole, QString());
    fTable->setItem(row, 0, name);
    auto* values = new QTableWidgetItem;
    values->setData(Qt::UserRole, QString());
    fTable->setItem(row, 1, values);
    fLoading = false;
    fTable->setCurrentCell(row, 0);
    // The editor opens after fLoading is cleared, so the name typed into it goes through
    // CellChanged.
    fTable->editItem(name);
}

void TAttributesConfigPageForm::DeleteRow() {
    const int row = fTable->currentRow();
    // currentRow is -1 when no cell is current, and then nothing happens. A removed row stays in
    // the configuration until SaveConfig rewrites the section.
    if (row >= 0) fTable->removeRow(row);
}

void TAttributesConfigPageForm::CellChanged(int iRow, int iColumn) {
    // Restoring or accepting a text below changes the item and emits cellChanged again; this test
    // ends that second call at once.
    if (fLoading) return;
    QTableWidgetItem* item = fTable->item(iRow, iColumn);
    if (!item) return;
    const std::string text = item->text().toStdString();
    std::string problem;
    if (iColumn == 0) {
        // The values are left out here, so an edited name is judged on its own.
        problem = CheckAttribute(text, {});
        // Stops at the first match and skips the edited row, which would equal itself. The
        // comparison is exact: "Genre" and "genre" count as two names.
        for (int row = 0; problem.empty() && row < fTable->rowCount(); ++row)
            if (row != iRow && fTable->item(row, 0) && fTable->item(row, 0)->text() == item->text())
                problem = fmt::sprintf(_(kDuplicateAttributeName), text);
    } else {
        const QTableWidgetItem* name = fTable->item(iRow, 0);
        // The values may be typed before the name. The "?" then passes the name test, so the empty
        // name is not reported here and only a fault in the values is.
        problem = CheckAttribute(name && !name->text().isEmpty() ? name->text().toStdString() : "?", text);
    }
    // A refused edit returns to the last accepted text, and an accepted one becomes the text to
    // return to. Renaming "Genre" to "a=b" therefore puts "Genre" back.
    fLoading = true;
    if (!problem.empty())
        item->setText(item->data(Qt::UserRole).toString());
    else
        item->setData(Qt::UserRole, item->text());
    fLoading = false;
    // Shown last, so the cell is already restored and the flag cleared while the message is open.
    if (!problem.empty()) ShowErrorMessage(problem);
}

// Works in two passes: the first gathers and checks all rows, the second writes. An exception in
// the first leaves the stored section unchanged.
void TAttributesConfigPageForm::SaveConfig() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int row = 0; row < fTable->rowCount(); ++row) {
        const std::string name = fTable->item(row, 0) ? fTable->item(row, 0)->text().toStdString() : "";
        const std::string values = fTable->item(row, 1) ? fTable->item(row, 1)->text().toStdString() : "";
        // A row added and never filled in is dropped without complaint; one with values but no
        // name goes on to the check and is refused.
        if (name.empty() && values.empty()) continue;
        // Repeats the check because CellChanged sees just edited cells; rows loaded from the
        // configuration or left without a name get their first check here.
        if (std::string problem = CheckAttribute(name, values); !problem.empty()) throw Exception(problem);
        // Compares with the rows gathered so far, so the second of two equal names raises the
        // error. Written as they are, both would go to the same key.
        for (const auto& row : rows)
            if (row.first == name) throw Exception(fmt::sprintf(_(kDuplicateAttributeName), name));
        rows.emplace_back(name, values);
    }
    IConfiguration& config = Config(Instance());
    // Clears the section so that deleted attributes, and the old names of renamed ones, do not
    // remain beside the new entries.
    config.EraseSection(kGuiCategoryName, kAttributesSection);
    for (const auto& [name, values] : rows)
        config.WriteString(kGuiCategoryName, kAttributesSection, name, values);
}

// ---- File repository ---------------------------------------------------------

const TRepositoryConfigPageForm::TClass TRepositoryConfigPageForm::Class;

std::string TRepositoryConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Miscellaneous", "File Repository"});
}

TBaseConfigPageForm* TRepositoryConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                   const TRef<IInstanceData>& iInstance,
                                                                   bool iRuntime) const {
    return new TRepositoryConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TRepositoryConfigPageForm::TRepositoryConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    QVBoxLayout* layout = PageLayout(*MainPanel());
    auto* group = new QGroupBox(Translated("File Repository"));
    group->setObjectName("gbRepository");
    auto* groupLayout = new QVBoxLayout(group);
    // One row per enum value, in enum order. The row number is cast to TRepositoryItem here and in
    // SaveConfig, so rows must not be sorted or moved.
    fTable = new QTableWidget(EnumCount<TRepositoryItem>, 2);
    fTable->setObjectName("vleRepository");
    fTable->horizontalHeader()->setVisible(false);
    fTable->verticalHeader()->setVisible(false);
    fTable->horizontalHeader()->setStretchLastSection(true);
    fTable->horizontalHeader()->resizeSection(0, 140);
    fTable->setSelectionMode(QAbstractItemView::NoSelection);
    IConfiguration& config = Config(iInstance);
    for (int row = 0; row < EnumCount<TRepositoryItem>; ++row) {
        const auto kind = static_cast<TRepositoryItem>(row);
        auto* caption = new QTableWidgetItem(Text(EnumToDisplayName(kind)));
        // Enabled but not editable: the caption comes from the enum, and no change to it would be
        // saved.
        caption->setFlags(Qt::ItemIsEnabled);
        fTable->setItem(row, 0, caption);
        // The value cell: the file, and its ellipsis button at the right.
        auto* cell = new QWidget;
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(0);
        // EnumToStr gives both the configuration key and the object names, while the visible
        // caption uses the display name. Renaming the former would lose stored files.
        auto* edit = new QLineEdit(Text(config.ReadString(ccMain, kRepositorySection, EnumToStr(kind), "")));
        edit->setObjectName(QString::fromStdString("ed" + EnumToStr(kind)));
        edit->setFrame(false);
        cellLayout->addWidget(edit, 1);
        auto* browse = new QToolButton;
        browse->setObjectName(QString::fromStdString("btn" + EnumToStr(kind)));
        browse->setText("...");
        // Captures the row by value, so each button keeps its own number after the loop has moved
        // on.
        connect(browse, &QToolButton::clicked, this, GuardedSlot([this, row](bool) { BrowseRow(row); }));
        cellLayout->addWidget(browse);
        // The table takes ownership of the cell and with it the edit and the button, so the page
        // keeps no pointers to them and finds an edit again through FileEdit.
        fTable->setCellWidget(row, 1, cell);
    }
    groupLayout->addWidget(fTable, 1);
    layout->addWidget(group, 1);
}

// Finds the edit by its type among the cell's children, which works as long as a cell holds a
// single QLineEdit. Gives null for a row without a cell widget.
QLineEdit* TRepositoryConfigPageForm::FileEdit(int iRow) const {
    QWidget* cell = fTable->cellWidget(iRow, 1);
    return cell ? cell->findChild<QLineEdit*>() : nullptr;
}

void TRepositoryConfigPageForm::BrowseRow(int iRow) {
    if (QLineEdit* edit = FileEdit(iRow)) ChooseFileInto(*edit, {});
}

void TRepositoryConfigPageForm::SaveConfig() {
    IConfiguration& config = Config(Instance());
    // Erasing first also removes keys that match no current TRepositoryItem. Each current item is
    // then written, an empty field as an empty string.
    config.EraseSection(ccMain, kRepositorySection);
    // FileEdit's result is used without a null test, which relies on the constructor having put an
    // edit into each of these rows.
    for (int row = 0; row < EnumCount<TRepositoryItem>; ++row)
        config.WriteString(ccMain, kRepositorySection, EnumToStr(static_cast<TRepositoryItem>(row)),
                           FileEdit(row)->text().toStdString());
}

} // namespace korvandi
