/*
 * Builds the configuration dialogs for two console remotes and for the RM4200D actions:
 * constructors create the widgets, LoadFromObject fills them and SaveToObject writes them back
 * through the interface the configured object supports. The RM4200D remote dialog edits its logic
 * commands in a working copy behind a table model, so the remote gets them only on saving. From
 * its first load until its destructor it also observes the remote and lists received packets on a
 * monitor page. The action dialogs are layered: base constructors add their rows first, and load
 * and save run the base part first. The DMAX dialog keeps its commands in the list rows
 * themselves, found by channel offset.
 */
#include "remote/gui/console_dialogs.h"

#include <fmt/printf.h>

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/remote_controller.h"
#include "core/object/base_list.h"
#include "core/object/message_queue.h"
#include "gui/combo_box_edit_link.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "remote/consoles/dhd_actions.h"

namespace korvandi {

namespace {

// Gives the text as UTF-8, the encoding toStdString produces.
std::string S(const QString& iText) {
    return iText.toStdString();
}

// Only the caption is translated; the object name stays the same in every language, so lookups by
// name do not depend on it. iParent owns the group.
QGroupBox* NewGroup(QWidget* iParent, const char* iCaption, const char* iName) {
    auto* group = new QGroupBox(Translated(iCaption), iParent);
    group->setObjectName(iName);
    return group;
}

// The in-place command editor of the console dialogs, with iRows rows dropped down.
class TCommandEditLink final : public TComboBoxEditLink {
public:
    TCommandEditLink(IInstanceData& iInstance, int iRows, QObject* iParent)
        : TComboBoxEditLink(iInstance.GetCommandList().Get(), iParent), fRows(iRows) {}
    QWidget* createEditor(QWidget* iParent, const QStyleOptionViewItem& iOption,
                          const QModelIndex& iIndex) const override {
        QWidget* editor = TComboBoxEditLink::createEditor(iParent, iOption, iIndex);
        // The cast yields null for an editor that is not a combo box, and for no editor at all;
        // both are then returned as they came.
        if (auto* combo = qobject_cast<QComboBox*>(editor)) combo->setMaxVisibleItems(fRows);
        return editor;
    }

private:
    int fRows;
};

// A click on a row opens the editor at once, in the column clicked.
void EditOnRowChange(QTreeView& iView) {
    // Needs a view whose model is already set: setModel creates the selection model connected
    // here, and setting another model later would replace it and leave this connection behind.
    QObject::connect(iView.selectionModel(), &QItemSelectionModel::currentChanged, &iView,
                     [&iView](const QModelIndex& iCurrent) {
                         // Skips cells that cannot be edited, such as the address column of the
                         // logic grid, and the invalid index reported when no cell is current any
                         // more.
                         if (!iCurrent.isValid() || !(iView.model()->flags(iCurrent) & Qt::ItemIsEditable)) return;
                         // After the click is through, as a posted message would.
                         QTimer::singleShot(0, &iView, [&iView, index = QPersistentModelIndex(iCurrent)] {
                             // The persistent index turns invalid if the model is reset before the
                             // timer fires, and the comparison drops the request if the current
                             // cell has moved on meanwhile, so just the latest cell opens.
                             if (index.isValid() && iView.currentIndex() == index) iView.edit(index);
                         });
                     });
}

} // namespace

// ---- TBaseRM4200DRemoteConfigForm ---------------------------------------------------------------

// The logic grid over the dialog's working copy: address, on and off command.
class TRM4200DLogicModel final : public QAbstractTableModel {
public:
    // The form is the model's QObject parent and so deletes it; the reference kept here therefore
    // needs no ownership of its own.
    explicit TRM4200DLogicModel(TBaseRM4200DRemoteConfigForm& iForm) : QAbstractTableModel(&iForm), fForm(iForm) {}
    int rowCount(const QModelIndex& iParent) const override {
        // A table has rows under the invisible root only, so a valid parent has none. The root has
        // 4096, one for each address from 0 to 4095.
        return iParent.isValid() ? 0 : kRM4200DMaxAddress + 1;
    }
    int columnCount(const QModelIndex&) const override { return 3; }
    QVariant data(const QModelIndex& iIndex, int iRole) const override {
        if (iRole != Qt::DisplayRole && iRole != Qt::EditRole) return {};
        // The row number is the logic address itself. Column 1 then reads the command for "on" and
        // column 2 the one for "off", so row 12, column 2 is the off command of address 12.
        if (iIndex.column() == 0) return iIndex.row();
        return Text(fForm.LogicCommand(iIndex.column() == 1, iIndex.row()));
    }
    bool setData(const QModelIndex& iIndex, const QVariant& iValue, int iRole) override {
        if (iRole != Qt::EditRole || iIndex.column() == 0) return false;
        // LogicCommand returns a reference, so the assignment changes the form's working copy in
        // place. The remote keeps its old command until SaveToObject runs.
        fForm.LogicCommand(iIndex.column() == 1, iIndex.row()) = S(iValue.toString());
        emit dataChanged(iIndex, iIndex);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& iIndex) const override {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // EditOnRowChange and the view's own edit triggers both go by this flag, which keeps the
        // address column read-only.
        if (iIndex.column() > 0) flags |= Qt::ItemIsEditable;
        return flags;
    }
    QVariant headerData(int iSection, Qt::Orientation iOrientation, int iRole) const override {
        static const char* const kCaptions[] = {"Address", "On", "Off"};
        // The section test also keeps the index within the three captions.
        if (iOrientation != Qt::Horizontal || iRole != Qt::DisplayRole || iSection > 2) return {};
        return Translated(kCaptions[iSection]);
    }
    // To be called after the working copy was changed without setData, as a load does. The reset
    // makes attached views fetch everything again and invalidates persistent indexes, including
    // one waiting in EditOnRowChange.
    void Reload() {
        beginResetModel();
        endResetModel();
    }

private:
    TBaseRM4200DRemoteConfigForm& fForm;
};

const TBaseRM4200DRemoteConfigForm::TClass TBaseRM4200DRemoteConfigForm::Class;

int TBaseRM4200DRemoteConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IRM4200DRemote>(iObject) ? 1 : 0;
}

TBaseConfigForm* TBaseRM4200DRemoteConfigForm::TClass::NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                               const TRef<IInterface>& iObject, void* iParams) const {
    return new TBaseRM4200DRemoteConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

// Creates the pages General, Logic and Monitor with empty controls; values arrive with
// LoadFromObject. fRemote is null if the object does not offer IRM4200DRemote, which is why load
// and save test it first.
TBaseRM4200DRemoteConfigForm::TBaseRM4200DRemoteConfigForm(const TClass& iClass, QWidget* iOwner,
                                                           const TRef<IInstanceData>& iInstance,
                                                           TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams),
      fRemote(Supports<IRM4200DRemote>(ConfiguredObject())) {
    setWindowTitle(Translated(kRM4200DRemoteFormCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    auto* pages = new QTabWidget(MainPanel());
    pages->setObjectName("pcMain");
    layout->addWidget(pages);

    // Created without a parent: addTab hands the page over to the tab widget, which then owns it.
    // The same goes for the other two pages.
    auto* general = new QWidget;
    general->setObjectName("tsGeneral");
    auto* generalLayout = new QVBoxLayout(general);
    QGroupBox* link = NewGroup(general, "Communication", "gbCommunication");
    auto* grid = new QGridLayout(link);
    // This button and fTCP share the parent "link", which makes Qt treat them as exclusive:
    // checking one unchecks the other. Placing them in different parents would break that, and
    // SaveToObject, which looks at fSerial alone, with it.
    fSerial = new QRadioButton(Translated("Serial Port:"), link);
    fSerial->setObjectName("rbSerialPort");
    fSerialPorts = new QComboBox(link);
    fSerialPorts->setObjectName("cbSerialPort");
    fSerialPorts->setMinimumWidth(140);
    fTCP = new QRadioButton(Translated("TCP/IP"), link);
    fTCP->setObjectName("rbTCP");
    fHostname = new QLineEdit(link);
    fHostname->setObjectName("edHostname");
    fTCPPort = new QLineEdit(link);
    fTCPPort->setObjectName("edTCPPort");
    fTCPPort->setMaximumWidth(80);
    grid->addWidget(fSerial, 0, 0);
    grid->addWidget(fSerialPorts, 0, 1, 1, 2);
    grid->addWidget(fTCP, 1, 0);
    auto* hostLabel = new QLabel(Translated("Hostname or IP:"), link);
    hostLabel->setBuddy(fHostname);
    grid->addWidget(hostLabel, 2, 0);
    grid->addWidget(fHostname, 2, 1, 1, 2);
    auto* portLabel = new QLabel(Translated("Port:"), link);
    portLabel->setBuddy(fTCPPort);
    grid->addWidget(portLabel, 3, 0);
    grid->addWidget(fTCPPort, 3, 1);
    grid->setColumnStretch(2, 1);
    generalLayout->addWidget(link);
    generalLayout->addStretch();
    pages->addTab(general, Translated("General"));
    // A change of mode toggles both buttons and so updates the controls twice; the later call sees
    // both in their final state.
    connect(fSerial, &QRadioButton::toggled, this, [this] { UpdateLinkControls(); });
    connect(fTCP, &QRadioButton::toggled, this, [this] { UpdateLinkControls(); });

    auto* logicPage = new QWidget;
    logicPage->setObjectName("tsLogic");
    auto* logicLayout = new QVBoxLayout(logicPage);
    fLogic = new QTreeView(logicPage);
    fLogic->setObjectName("tvLogic");
    fLogic->setRootIsDecorated(false);
    // With 4096 rows this matters: the view can take one row's height for all instead of measuring
    // each.
    fLogic->setUniformRowHeights(true);
    fLogic->setAllColumnsShowFocus(true);
    fLogicModel = new TRM4200DLogicModel(*this);
    // Has to come before the resizeSection calls and EditOnRowChange below, since the header
    // sections and the selection model come with the model.
    fLogic->setModel(fLogicModel);
    // setItemDelegate does not take ownership, so the view is passed as the delegate's parent to
    // have it deleted along with the view.
    fLogic->setItemDelegate(new TCommandEditLink(*Instance(), TEditLinkComboBox::kVisibleRows, fLogic));
    fLogic->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    fLogic->header()->resizeSection(0, 70);
    fLogic->header()->resizeSection(1, 220);
    EditOnRowChange(*fLogic);
    logicLayout->addWidget(fLogic);
    pages->addTab(logicPage, Translated("Logic"));

    auto* monitorPage = new QWidget;
    monitorPage->setObjectName("tsMonitor");
    auto* monitorLayout = new QVBoxLayout(monitorPage);
    fMonitor = new QPlainTextEdit(monitorPage);
    fMonitor->setObjectName("memMonitor");
    fMonitor->setReadOnly(true);
    fMonitor->setLineWrapMode(QPlainTextEdit::NoWrap);
    monitorLayout->addWidget(fMonitor);
    pages->addTab(monitorPage, Translated("Monitor"));
    resize(560, 420);
}

TBaseRM4200DRemoteConfigForm::~TBaseRM4200DRemoteConfigForm() {
    // fObserving is set only after a load that found a remote, so fRemote is not null here. The
    // handle must be the one given to AddObserver.
    if (fObserving) fRemote->RemoveObserver(Queue().GetHandle());
}

void TBaseRM4200DRemoteConfigForm::UpdateLinkControls() {
    fSerialPorts->setEnabled(fSerial->isChecked());
    fHostname->setEnabled(fTCP->isChecked());
    fTCPPort->setEnabled(fTCP->isChecked());
}

// Can run more than once: it overwrites controls and working copy with the remote's present
// settings, dropping edits not yet saved, but registers the observer just once.
void TBaseRM4200DRemoteConfigForm::LoadFromObject() {
    if (!fRemote) return;
    (fRemote->GetCommunicationMode() == cmTCP ? fTCP : fSerial)->setChecked(true);
    FillSerialPorts(*fSerialPorts, *Instance(), fRemote->GetSerialPort());
    fHostname->setText(Text(fRemote->GetHostname()));
    fTCPPort->setText(QString::number(fRemote->GetTCPPort()));
    for (int i = 0; i <= kRM4200DMaxAddress; ++i) {
        fLogicOn[i] = fRemote->GetLogicOnCommand(i);
        fLogicOff[i] = fRemote->GetLogicOffCommand(i);
    }
    // The loop above filled the arrays directly, so the model has to be told before the grid shows
    // the new commands.
    fLogicModel->Reload();
    // Checking a button that is already checked emits no toggled signal, so the update is not left
    // to the signals alone.
    UpdateLinkControls();
    // Without the flag a second load would register the queue again, while the destructor removes
    // it with a single call. Packets received before the first load do not show up on the monitor
    // page.
    if (!fObserving) {
        fRemote->AddObserver(Queue().GetHandle());
        fObserving = true;
    }
}

// Writes the settings of both links whatever mode is chosen, so the hostname and TCP port survive
// a switch to serial and the serial port one to TCP.
void TBaseRM4200DRemoteConfigForm::SaveToObject() {
    if (!fRemote) return;
    fRemote->SetCommunicationMode(fSerial->isChecked() ? cmSerial : cmTCP);
    fRemote->SetSerialPort(S(fSerialPorts->currentText()));
    fRemote->SetHostname(S(fHostname->text()));
    int64_t port = 0;
    // Text that is not a number leaves the remote's TCP port as it was. A number outside 0..65535
    // raises instead, since the cast below would wrap it: 65536 would become port 0.
    if (TryStrToInt64(S(fTCPPort->text()), port)) {
        if (port < 0 || port > 65535) throw ERangeError(fmt::sprintf(kRM4200DBadTCPPort, port));
        fRemote->SetTCPPort(static_cast<uint16_t>(port));
    }
    for (int i = 0; i <= kRM4200DMaxAddress; ++i) {
        fRemote->SetLogicOnCommand(i, fLogicOn[i]);
        fRemote->SetLogicOffCommand(i, fLogicOff[i]);
    }
}

// Renders one packet for the monitor page. Only an ID equal to kRM4200DLogicID gets an
// explanation; its first two bytes are the address, high byte first, and the third is the state.
// Data 01 02 01 gives address 1 * 256 + 2 = 258 and state 1. With fewer than three bytes the
// explanation is "?", so no missing byte is read.
std::string RM4200DMonitorLine(uint32_t iID, const std::string& iData) {
    const std::string hex = RM4200DHexText(iData);
    if (iID != kRM4200DLogicID) return fmt::sprintf(kRM4200DMonitorLineWithoutText, iID, hex);
    const std::string text =
        iData.size() < 3 ? std::string("?")
                         : fmt::sprintf(kRM4200DSetLogicText,
                                        static_cast<uint8_t>(iData[0]) * 256 + static_cast<uint8_t>(iData[1]),
                                        static_cast<uint8_t>(iData[2]));
    return fmt::sprintf(kRM4200DMonitorLine, iID, hex, text);
}

void TBaseRM4200DRemoteConfigForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    // Packets the system itself sends are announced under another message type and are not listed.
    // The count test covers the two GetData calls below: item 0 is the packet ID, item 1 the data
    // bytes.
    if (iMessage->GetMessageType() != kMsgRM4200DReceive || iMessage->GetDataCount() < 2) return;
    const std::string line =
        RM4200DMonitorLine(static_cast<uint32_t>(iMessage->GetData(0).AsInteger()), iMessage->GetData(1).AsString());
    const TFormatSettings& format = LocaleFormatSettings();
    // The time shown is when this message is handled, not a time carried in the packet.
    fMonitor->appendPlainText(
        Text(FormatDateTime(format.ShortDateFormat + " " + format.LongTimeFormat, Now()) + ": " + line));
    QTextDocument* document = fMonitor->document();
    // Drops the oldest lines until the limit is met, normally one per packet.
    while (document->blockCount() > kRM4200DMonitorLines) {
        QTextCursor cursor(document->firstBlock());
        cursor.select(QTextCursor::BlockUnderCursor);
        // For the first block the selection ends with its text. Extending it to the start of the
        // next block takes in the separator as well; without that the emptied block would remain,
        // the count would not fall and the loop would never end.
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // Scrolls to the newest line after every packet, even if the user had scrolled up.
    fMonitor->verticalScrollBar()->setValue(fMonitor->verticalScrollBar()->maximum());
}

// ---- RM4200D action dialogs ---------------------------------------------------------------------

const TActionConfigFormClass<TBaseRM4200DActionConfigForm, IRM4200DAction, 3> TBaseRM4200DActionConfigForm::Class(
    "TBaseRM4200DActionConfigForm");

TBaseRM4200DActionConfigForm::TBaseRM4200DActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                           const TRef<IInstanceData>& iInstance,
                                                           TRef<IInterface> iObject, void* iParams)
    : TBaseRemoteActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams, IRM4200DRemote::IID) {}

// Creates the page and its group on the first call and returns the same group afterwards.
// AddNumber, AddOnOff and derived constructors all append to it, so the order of their calls is
// the order of the rows.
QWidget* TBaseRM4200DActionConfigForm::SettingsGroup() {
    if (fSettings) return fSettings;
    QWidget* page = AddPage("General", "tsGeneral");
    auto* layout = new QVBoxLayout(page);
    QGroupBox* group = NewGroup(page, "Settings", "gbSettings");
    // The form layout installs itself on the group. The callers cast group->layout() to
    // QFormLayout without a check, so it must stay of this type.
    new QFormLayout(group);
    layout->addWidget(group);
    layout->addStretch();
    fSettings = group;
    return fSettings;
}

// Appends a spin box for 0 to iMaximum, both included. The group owns it; the pointer returned is
// for loading and saving its value.
QSpinBox* TBaseRM4200DActionConfigForm::AddNumber(const char* iCaption, const char* iName, int iMaximum) {
    QWidget* group = SettingsGroup();
    auto* number = new QSpinBox(group);
    number->setObjectName(iName);
    number->setRange(0, iMaximum);
    // Text that is no number keeps the last position.
    number->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    number->setKeyboardTracking(true);
    static_cast<QFormLayout*>(group->layout())->addRow(Translated(iCaption), number);
    return number;
}

void TBaseRM4200DActionConfigForm::AddOnOff() {
    QWidget* group = SettingsGroup();
    // The two buttons get a row widget of their own as parent, which makes them exclusive with
    // each other and independent of other radio buttons in the group.
    auto* row = new QWidget(group);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    fOn = new QRadioButton(Translated("On"), row);
    fOn->setObjectName("rbOn");
    fOff = new QRadioButton(Translated("Off"), row);
    fOff->setObjectName("rbOff");
    // One of the two is checked from the start, so a save finds a definite value even if no load
    // has set one.
    fOff->setChecked(true);
    rowLayout->addWidget(fOn);
    rowLayout->addWidget(fOff);
    rowLayout->addStretch();
    static_cast<QFormLayout*>(group->layout())->addRow(Translated("Value:"), row);
}

const TActionConfigFormClass<TBaseRM4200DChannelValueActionConfigForm, IRM4200DChannelValueAction, 5>
    TBaseRM4200DChannelValueActionConfigForm::Class("TBaseRM4200DChannelValueActionConfigForm");

TBaseRM4200DChannelValueActionConfigForm::TBaseRM4200DChannelValueActionConfigForm(
    const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
    void* iParams)
    : TBaseRM4200DActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // Runs before the constructor body of a derived form, so channel and value come above the rows
    // that form adds.
    fChannel = AddNumber("Channel:", "edChannel", 32767);
    AddOnOff();
}

void TBaseRM4200DChannelValueActionConfigForm::LoadFromObject() {
    TBaseRM4200DActionConfigForm::LoadFromObject();
    if (const TRef<IRM4200DChannelValueAction> action = Supports<IRM4200DChannelValueAction>(ConfiguredObject())) {
        // Limits the value to the top of the spin box's range: a channel of 40000 would show as
        // 32767.
        fChannel->setValue(std::min<int>(action->GetChannel(), 32767));
        (action->GetValue() ? OnRadio() : OffRadio())->setChecked(true);
    }
}

void TBaseRM4200DChannelValueActionConfigForm::SaveToObject() {
    TBaseRM4200DActionConfigForm::SaveToObject();
    if (const TRef<IRM4200DChannelValueAction> action = Supports<IRM4200DChannelValueAction>(ConfiguredObject())) {
        // The spin box keeps the value within 0..32767, so the narrowing cast loses nothing.
        action->SetChannel(static_cast<uint16_t>(fChannel->value()));
        action->SetValue(OnRadio()->isChecked());
    }
}

const TActionConfigFormClass<TRM4200DSetPFLActionConfigForm, IRM4200DSetPFLAction, 6>
    TRM4200DSetPFLActionConfigForm::Class("TRM4200DSetPFLActionConfigForm");

TRM4200DSetPFLActionConfigForm::TRM4200DSetPFLActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                               const TRef<IInstanceData>& iInstance,
                                                               TRef<IInterface> iObject, void* iParams)
    : TBaseRM4200DChannelValueActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // The base constructor has already created the group, so this returns it and the check box
    // lands below channel and value.
    QWidget* group = SettingsGroup();
    fAutoMute = new QCheckBox(Translated(kRM4200DAutoMuteCaption), group);
    fAutoMute->setObjectName("cbAutoMute");
    static_cast<QFormLayout*>(group->layout())->addRow(fAutoMute);
}

// The base version loads channel and value first; this level adds the auto-mute state alone. If
// the object lacks IRM4200DSetPFLAction, the box keeps its state.
void TRM4200DSetPFLActionConfigForm::LoadFromObject() {
    TBaseRM4200DChannelValueActionConfigForm::LoadFromObject();
    if (const TRef<IRM4200DSetPFLAction> action = Supports<IRM4200DSetPFLAction>(ConfiguredObject()))
        fAutoMute->setChecked(action->GetAutoMute());
}

void TRM4200DSetPFLActionConfigForm::SaveToObject() {
    TBaseRM4200DChannelValueActionConfigForm::SaveToObject();
    if (const TRef<IRM4200DSetPFLAction> action = Supports<IRM4200DSetPFLAction>(ConfiguredObject()))
        action->SetAutoMute(fAutoMute->isChecked());
}

const TActionConfigFormClass<TRM4200DSetLogicActionConfigForm, IRM4200DSetLogicAction, 5>
    TRM4200DSetLogicActionConfigForm::Class("TRM4200DSetLogicActionConfigForm");

TRM4200DSetLogicActionConfigForm::TRM4200DSetLogicActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                   const TRef<IInstanceData>& iInstance,
                                                                   TRef<IInterface> iObject, void* iParams)
    : TBaseRM4200DActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // The limit is the highest logic address of the remote, 4095, which is also the last row of
    // the remote dialog's logic grid.
    fAddress = AddNumber("Address:", "edAddress", kRM4200DMaxAddress);
    AddOnOff();
}

void TRM4200DSetLogicActionConfigForm::LoadFromObject() {
    TBaseRM4200DActionConfigForm::LoadFromObject();
    if (const TRef<IRM4200DSetLogicAction> action = Supports<IRM4200DSetLogicAction>(ConfiguredObject())) {
        // An address above the range is shown as the highest one: 5000 would appear as 4095.
        fAddress->setValue(std::min<int>(action->GetAddress(), kRM4200DMaxAddress));
        (action->GetValue() ? OnRadio() : OffRadio())->setChecked(true);
    }
}

void TRM4200DSetLogicActionConfigForm::SaveToObject() {
    TBaseRM4200DActionConfigForm::SaveToObject();
    if (const TRef<IRM4200DSetLogicAction> action = Supports<IRM4200DSetLogicAction>(ConfiguredObject())) {
        action->SetAddress(static_cast<uint16_t>(fAddress->value()));
        action->SetValue(OnRadio()->isChecked());
    }
}

// ---- TDMAXRemoteConfigForm ----------------------------------------------------------------------

const TDMAXRemoteConfigForm::TClass TDMAXRemoteConfigForm::Class;

int TDMAXRemoteConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IDMAXRemote>(iObject) ? 2 : 0;
}

TBaseConfigForm* TDMAXRemoteConfigForm::TClass::NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                        const TRef<IInterface>& iObject, void* iParams) const {
    return new TDMAXRemoteConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

// Adds one list per command kind to the pages of the base form. The captions are indexed by page
// number, so their order must agree with the page CommandPage picks for a key and state, and
// fPages must not outgrow them.
TDMAXRemoteConfigForm::TDMAXRemoteConfigForm(const TClass& iClass, QWidget* iOwner,
                                             const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                             void* iParams)
    : TBaseComPortRemoteConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated(kDMAXRemoteFormCaption));
    static const char* const kCaptions[] = {"Fader On", "Fader Off", "PFL On", "PFL Off", "Next On", "Next Off"};
    // The form is the parent and deletes the delegate, as the lists do not take ownership of it.
    auto* link = new TCommandEditLink(*Instance(), kDMAXCommandRows, this);
    for (size_t i = 0; i < fPages.size(); ++i) {
        auto* list = new QTreeWidget;
        list->setObjectName(QString("lv%1").arg(i));
        list->setRootIsDecorated(false);
        list->setHeaderLabels({Translated("Channel"), Translated("Command")});
        list->header()->resizeSection(0, 70);
        list->setItemDelegateForColumn(1, link);
        list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        // Adds the rows in channel order without gaps, so channel c sits at index c -
        // kDMAXInputMin. Load and save find their rows by that offset; sorting the list or leaving
        // out a channel would assign commands to the wrong channels.
        for (int channel = kDMAXInputMin; channel <= kDMAXInputMax; ++channel) {
            auto* row = new QTreeWidgetItem(list, {QString::number(channel), QString()});
            row->setFlags(row->flags() | Qt::ItemIsEditable);
        }
        fPages[i] = list;
        Pages()->addTab(list, Translated(kCaptions[i]));
    }
    resize(640, 460);
}

void TDMAXRemoteConfigForm::LoadFromObject() {
    TBaseComPortRemoteConfigForm::LoadFromObject();
    const TRef<IDMAXRemote> remote = Supports<IDMAXRemote>(ConfiguredObject());
    if (!remote) return;
    // Walks the keys as integers, which relies on the values from dkFader to dkNext being
    // consecutive. Every combination of key, state and channel is read, so commands left from an
    // earlier load are overwritten.
    for (int key = dkFader; key <= dkNext; ++key)
        for (const bool on : {true, false})
            for (int channel = kDMAXInputMin; channel <= kDMAXInputMax; ++channel)
                CommandPage(static_cast<TDMAXKey>(key), on)
                    ->topLevelItem(channel - kDMAXInputMin)
                    ->setText(1, Text(remote->GetCommand(static_cast<TDMAXKey>(key), channel, on)));
}

// Writes every command back, empty ones included, so clearing a cell clears the command. Unlike in
// the action forms, the base part is saved last, and it is saved even if the object does not offer
// IDMAXRemote.
void TDMAXRemoteConfigForm::SaveToObject() {
    if (const TRef<IDMAXRemote> remote = Supports<IDMAXRemote>(ConfiguredObject()))
        for (int key = dkFader; key <= dkNext; ++key)
            for (const bool on : {true, false})
                for (int channel = kDMAXInputMin; channel <= kDMAXInputMax; ++channel)
                    remote->SetCommand(
                        static_cast<TDMAXKey>(key), channel, on,
                        S(CommandPage(static_cast<TDMAXKey>(key), on)->topLevelItem(channel - kDMAXInputMin)->text(1)));
    TBaseComPortRemoteConfigForm::SaveToObject();
}

} // namespace korvandi
