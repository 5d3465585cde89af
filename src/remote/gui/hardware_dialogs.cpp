/*
 * Builds the dialogs that edit MIDI remotes, IO-Warrior remotes and mixer actions, along with the
 * two-column command table the first two share. LoadFromObject copies the configured object's
 * settings into the widgets and SaveToObject writes them back; edits in between stay in the
 * dialog. Loading has to come first, as it also lists the MIDI ports and IO-Warrior boards. Rows
 * and list entries are tied to their data by position alone: fPatterns runs parallel to the MIDI
 * table and fBoardList to the board list, so each pair must change together. MIDI capture only
 * fills the input fields, while the mixer lists depend on each other from device to destination to
 * source.
 */
#include "remote/gui/hardware_dialogs.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "gui/qt_text.h"
#include "platform/exception.h"
#include "remote/hardware/hid_devices.h"
#include "remote/hardware/sound_mixer.h"

namespace korvandi {

namespace {

constexpr const char* kMidiFormCaption = "MIDI Configuration";
constexpr const char* kIOWarriorFormCaption = "IOWarrior Configuration";
constexpr const char* kAllChannels = "(All channels)";
constexpr const char* kMidiOpenError = "Error opening MIDI device: %s";
// Rows shown without scrolling in the drop-down lists of commands.
constexpr int kVisibleRows = 16;

// Edit for one byte, 00 to FF. The validator also accepts an empty text, so a field can be cleared
// while typing; UpdateAdd keeps such a field from reaching AddClick. The edit owns its validator
// and gets its own parent when it is put into a layout.
QLineEdit* HexEdit() {
    auto* edit = new QLineEdit;
    edit->setMaxLength(2);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]{0,2}"), edit));
    edit->setMaximumWidth(48);
    return edit;
}

} // namespace

// ---- TCommandTable ------------------------------------------------------------

TCommandTable::TCommandTable(const char* iKeyCaption, IInstanceData* iCommandsOf) : fCommandsOf(iCommandsOf) {
    setColumnCount(2);
    setHorizontalHeaderLabels({Translated(iKeyCaption), Translated("Command")});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setColumnWidth(0, 110);
    // Room for about eight rows, the header's height included, before the table has to scroll.
    setMinimumHeight(verticalHeader()->defaultSectionSize() * 8);
}

// The new row always goes to the end, so the returned index equals the former row count. Callers
// with a parallel list rely on this and append to that list in the same step.
int TCommandTable::AddRow(const QString& iKey, const std::string& iCommand) {
    const int row = rowCount();
    insertRow(row);
    auto* key = new QTableWidgetItem(iKey);
    // The key is derived from a pattern or pin number, so it may not be edited; a changed text
    // would no longer match what gets saved.
    key->setFlags(key->flags() & ~Qt::ItemIsEditable);
    setItem(row, 0, key);
    // With an instance the command cell is a combo box laid over the cell, without an item beneath
    // it; otherwise it is an ordinary editable item. Command has to read both kinds.
    if (fCommandsOf) {
        QComboBox* command = NewCommandCombo(this, *fCommandsOf);
        command->setMaxVisibleItems(kVisibleRows);
        // Set as edit text rather than by selecting an entry, so a stored command that is not in
        // the list is shown and saved again unchanged.
        command->setEditText(Text(iCommand));
        setCellWidget(row, 1, command);
    } else {
        setItem(row, 1, new QTableWidgetItem(Text(iCommand)));
    }
    return row;
}

std::string TCommandTable::Command(int iRow) const {
    // The combo box is asked first, because a row made with one has no item in this column. A cell
    // with neither gives an empty command.
    if (auto* combo = qobject_cast<QComboBox*>(cellWidget(iRow, 1))) return combo->currentText().toStdString();
    const QTableWidgetItem* cell = item(iRow, 1);
    return cell ? cell->text().toStdString() : std::string();
}

// ---- TMidiRemoteConfigForm ------------------------------------------------------

const TActionConfigFormClass<TMidiRemoteConfigForm, IMidiRemote, 1> TMidiRemoteConfigForm::Class("TMidiRemoteConfigForm");

TMidiRemoteConfigForm::TMidiRemoteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                             TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated(kMidiFormCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    auto* device = new QGroupBox(Translated("Device"));
    auto* deviceLayout = new QHBoxLayout(device);
    fDevices = new QComboBox;
    fDevices->setMinimumWidth(220);
    fCapture = new QCheckBox(Translated("Capture"));
    deviceLayout->addWidget(fDevices, 1);
    deviceLayout->addWidget(fCapture);
    layout->addWidget(device);

    auto* messages = new QGroupBox(Translated("MIDI Messages"));
    auto* messagesLayout = new QVBoxLayout(messages);
    fEvents = new TCommandTable("Message", iInstance.Get());
    messagesLayout->addWidget(fEvents);
    fDelete = new QPushButton(Translated("Delete"));
    auto* deleteRow = new QHBoxLayout;
    deleteRow->addStretch();
    deleteRow->addWidget(fDelete);
    messagesLayout->addLayout(deleteRow);
    layout->addWidget(messages, 1);

    auto* add = new QGroupBox(Translated("Add MIDI Message (enter values in hexadecimal)"));
    auto* addLayout = new QHBoxLayout(add);
    fStatus = HexEdit();
    fData1 = HexEdit();
    fData2 = HexEdit();
    fModifier = new QComboBox;
    fModifier->addItems({"=", ">", "<"});
    fAdd = new QPushButton(Translated("Add"));
    addLayout->addWidget(new QLabel(Translated("Status:")));
    addLayout->addWidget(fStatus);
    addLayout->addWidget(new QLabel(Translated("Data 1:")));
    addLayout->addWidget(fData1);
    addLayout->addWidget(fModifier);
    addLayout->addWidget(new QLabel(Translated("Data 2:")));
    addLayout->addWidget(fData2);
    addLayout->addStretch();
    addLayout->addWidget(fAdd);
    layout->addWidget(add);
    resize(520, 520);

    // Typing and Learned both change the text, so either way the Add button follows the state of
    // the three fields.
    for (QLineEdit* edit : {fStatus, fData1, fData2})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateAdd(); });
    connect(fAdd, &QPushButton::clicked, this, [this] { AddClick(); });
    // Removes the row and its pattern together. Dropping only one of them would pair every later
    // command with the wrong message on saving.
    connect(fDelete, &QPushButton::clicked, this, [this] {
        const int row = fEvents->currentRow();
        if (row < 0) return;
        fEvents->removeRow(row);
        fPatterns.erase(fPatterns.begin() + row);
    });
    connect(fCapture, &QCheckBox::toggled, this, [this](bool iOn) { iOn ? StartCapture() : StopCapture(); });
    // An open input belongs to the port it was opened on, so a change of device clears the box,
    // whose toggled signal then runs StopCapture. Emptying a filled list in LoadFromObject has the
    // same effect.
    connect(fDevices, &QComboBox::currentIndexChanged, this, [this] {
        if (fCapture->isChecked()) fCapture->setChecked(false);
    });
    UpdateAdd();
}

TMidiRemoteConfigForm::~TMidiRemoteConfigForm() {
    StopCapture();
}

// Splits the pattern into status (bits 16 to 23), data 1 (bits 8 to 15) and data 2 (bits 0 to 7).
// The comparison flags sit in the two data bytes: "less" in data 1, "greater" in data 2, although
// both concern data 2. The mask 0x7F strips the top bit from the numbers shown. If both flags are
// set, "<" wins; with neither, no sign is shown.
QString TMidiRemoteConfigForm::PatternText(uint32_t iPattern) {
    const uint8_t status = uint8_t(iPattern >> 16), data1 = uint8_t(iPattern >> 8), value = uint8_t(iPattern);
    const char* modifier = (data1 & kMidiLessFlag) ? "<" : (value & kMidiGreaterFlag) ? ">" : "";
    // Digits are lower case and padded with a blank, not a zero: a data 2 of 5 reads " 5".
    return Text(fmt::sprintf("%2x, %2x, %s%2x", status, data1 & 0x7F, modifier, value & 0x7F));
}

void TMidiRemoteConfigForm::LoadFromObject() {
    const TRef<IMidiRemote> remote = Supports<IMidiRemote>(ConfiguredObject());
    if (!remote) return;
    fDevices->clear();
    const std::vector<std::string> names = MidiPorts().InputNames();
    for (const std::string& name : names)
        fDevices->addItem(Text(name));
    if (!names.empty()) {
        // The stored index is only the fallback and is limited to the ports present: 3 with two
        // ports gives 1. A port with the stored name takes precedence, so the choice survives a
        // changed port order; among ports of equal name the last one wins.
        int selected = std::min(remote->GetDevice(), int(names.size()) - 1);
        const std::string portName = remote->GetPortName();
        for (size_t i = 0; i < names.size(); ++i)
            if (!portName.empty() && names[i] == portName) selected = int(i);
        // A negative stored index selects the first port.
        fDevices->setCurrentIndex(std::max(selected, 0));
    }
    fCapture->setEnabled(!names.empty());
    // Table and patterns are emptied together and refilled in step, so that row n keeps belonging
    // to fPatterns[n] after a repeated load.
    fEvents->setRowCount(0);
    fPatterns.clear();
    for (const TMidiEvent& event : remote->GetEvents()) {
        fEvents->AddRow(PatternText(event.Pattern), event.Command);
        fPatterns.push_back(event.Pattern);
    }
}

void TMidiRemoteConfigForm::SaveToObject() {
    const TRef<IMidiRemote> remote = Supports<IMidiRemote>(ConfiguredObject());
    if (!remote) return;
    remote->SetDevice(fDevices->currentIndex());
    // The name is stored beside the index because LoadFromObject prefers it. Without a selected
    // port the index is -1 and the name is empty.
    remote->SetPortName(fDevices->currentIndex() >= 0 ? fDevices->currentText().toStdString() : std::string());
    std::vector<TMidiEvent> events;
    // The pattern comes from fPatterns, not from the key text, which is meant for display only.
    for (int row = 0; row < fEvents->rowCount(); ++row)
        events.push_back({fPatterns[size_t(row)], fEvents->Command(row)});
    remote->SetEvents(events);
}

void TMidiRemoteConfigForm::UpdateAdd() {
    fAdd->setEnabled(!fStatus->text().isEmpty() && !fData1->text().isEmpty() && !fData2->text().isEmpty());
}

void TMidiRemoteConfigForm::AddClick() {
    if (!fAdd->isEnabled()) return;
    // Status 90, data 1 3C and data 2 7F give 0x903C7F. The "=" modifier sets no flag.
    uint32_t pattern = fStatus->text().toUInt(nullptr, 16) << 16 | fData1->text().toUInt(nullptr, 16) << 8 |
                       fData2->text().toUInt(nullptr, 16);
    if (fModifier->currentText() == ">") pattern |= kMidiGreaterFlag;
    // The "less" flag is defined relative to the data 1 byte, hence the shift by 8 into its place
    // in the pattern.
    if (fModifier->currentText() == "<") pattern |= uint32_t(kMidiLessFlag) << 8;
    // A pattern already listed is not added twice; its row is selected instead. If it is not
    // found, the search yields the size of fPatterns, which is also the index AddRow will assign.
    int row = int(std::find(fPatterns.begin(), fPatterns.end(), pattern) - fPatterns.begin());
    if (row == int(fPatterns.size())) {
        row = fEvents->AddRow(PatternText(pattern), "");
        fPatterns.push_back(pattern);
    }
    // Puts the user on the command cell, as a new row starts without a command.
    fEvents->setCurrentCell(row, 1);
    fEvents->setFocus();
}

// Shows the first three bytes of a message in the fields and leaves the modifier alone. Missing
// bytes become 00 and further ones are ignored: C0 05 fills in C0, 05 and 00. All fields are then
// filled, so the message can be added at once.
void TMidiRemoteConfigForm::Learned(const std::string& iBytes) {
    QLineEdit* edits[3] = {fStatus, fData1, fData2};
    for (size_t i = 0; i < 3; ++i)
        edits[i]->setText(Text(fmt::format("{:02X}", i < iBytes.size() ? uint8_t(iBytes[i]) : 0)));
}

void TMidiRemoteConfigForm::StartCapture() {
    if (fDevices->currentIndex() < 0) return;
    QPointer<TMidiRemoteConfigForm> self(this);
    TMidiInputHandlers handlers;
    handlers.Message = [self](std::string iBytes) {
        // From the MIDI system's thread to the dialog's.
        QMetaObject::invokeMethod(
            self.data(), [self, iBytes] { if (self) self->Learned(iBytes); }, Qt::QueuedConnection);
    };
    try {
        fLearning = MidiPorts().OpenInput(fDevices->currentIndex(), std::move(handlers));
    } catch (const Exception& e) {
        // Clears the box without its toggled signal, which would call StopCapture although no
        // input was opened.
        QSignalBlocker block(fCapture);
        fCapture->setChecked(false);
        QMessageBox::critical(this, windowTitle(), Text(fmt::sprintf(_(kMidiOpenError), e.Message())));
    }
}

void TMidiRemoteConfigForm::StopCapture() {
    // Destroys the open input; without one this does nothing, so it may be called at any time.
    fLearning.reset();
}

// ---- TIOWarriorRemoteConfigForm ---------------------------------------------------

const TActionConfigFormClass<TIOWarriorRemoteConfigForm, IIOWarriorRemote, 1> TIOWarriorRemoteConfigForm::Class(
    "TIOWarriorRemoteConfigForm");

TIOWarriorRemoteConfigForm::TIOWarriorRemoteConfigForm(const TClass& iClass, QWidget* iOwner,
                                                       const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                                       void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated(kIOWarriorFormCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    auto* device = new QGroupBox(Translated("Device"));
    fBoards = new QComboBox;
    fBoards->setMinimumWidth(240);
    (new QVBoxLayout(device))->addWidget(fBoards);
    layout->addWidget(device);
    auto* pages = new QTabWidget;
    fOn = new TCommandTable("Port", iInstance.Get());
    // Without an instance the "off" commands are plain text cells, whereas the "on" table offers
    // the command list.
    fOff = new TCommandTable("Port", nullptr);
    pages->addTab(fOn, Translated("Port On"));
    pages->addTab(fOff, Translated("Port Off"));
    layout->addWidget(pages, 1);
    resize(460, 480);
    connect(fBoards, &QComboBox::currentIndexChanged, this, [this] { BoardChanged(); });
}

void TIOWarriorRemoteConfigForm::LoadFromObject() {
    const TRef<IIOWarriorRemote> remote = Supports<IIOWarriorRemote>(ConfiguredObject());
    if (!remote) return;
    fStoredOn = remote->GetPortOn();
    fStoredOff = remote->GetPortOff();
    const std::string serial = remote->GetSerial();
    // Refilling the list moves the current index several times. With the signals blocked, the
    // tables are adapted just once, by the direct call of BoardChanged after the selection is
    // settled.
    QSignalBlocker block(fBoards);
    fBoards->clear();
    fBoardList.clear();
    int selected = -1;
    for (const THidDeviceInfo& device : HidDevices().Enumerate()) {
        if (!IsIOWarriorBoard(device)) continue;
        // Each byte of the input report carries eight pins, so a length of 4 gives 32 rows.
        const int pins = device.InputReportLength * 8;
        // The size before the append is the index this board is about to get, in fBoardList as
        // well as in the combo box.
        if (device.Serial == serial) selected = int(fBoardList.size());
        fBoardList.emplace_back(device.Serial, pins);
        fBoards->addItem(Text(fmt::sprintf(kIOWarriorDialogEntry, pins, device.Serial)));
    }
    // Stays -1 if no listed board has the stored serial; BoardChanged then empties both tables.
    fBoards->setCurrentIndex(selected);
    BoardChanged();
}

// Fits both tables to the pin count of the selected board. Rows that exist already keep their
// text, so commands typed for the lower pins carry over to another board. Going from 32 to 16 pins
// drops rows 16 to 31; going back fills them from the commands loaded, not from what was typed
// there.
void TIOWarriorRemoteConfigForm::BoardChanged() {
    const int board = fBoards->currentIndex();
    for (TCommandTable* table : {fOn, fOff}) {
        if (board < 0) {
            table->setRowCount(0);
            continue;
        }
        const int pins = fBoardList[size_t(board)].second;
        const std::vector<std::string>& stored = table == fOn ? fStoredOn : fStoredOff;
        if (table->rowCount() > pins) table->setRowCount(pins);
        // Pins beyond the end of the stored list start with an empty command.
        for (int p = table->rowCount(); p < pins; ++p)
            table->AddRow(QString("%1=").arg(p), size_t(p) < stored.size() ? stored[size_t(p)] : std::string());
    }
}

void TIOWarriorRemoteConfigForm::SaveToObject() {
    const TRef<IIOWarriorRemote> remote = Supports<IIOWarriorRemote>(ConfiguredObject());
    if (!remote) return;
    const int board = fBoards->currentIndex();
    // Without a selected board there are no rows to read, so the remote is left with no commands
    // and an empty serial.
    if (board < 0) {
        remote->SetPortCommands({}, {});
        remote->SetSerial("");
        return;
    }
    remote->SetSerial(fBoardList[size_t(board)].first);
    std::vector<std::string> on, off;
    for (int row = 0; row < fOn->rowCount(); ++row)
        on.push_back(fOn->Command(row));
    for (int row = 0; row < fOff->rowCount(); ++row)
        off.push_back(fOff->Command(row));
    remote->SetPortCommands(on, off);
}

// ---- TMixerActionConfigForm -------------------------------------------------------

const TActionConfigFormClass<TMixerActionConfigForm, IBaseMixerAction, 2> TMixerActionConfigForm::Class(
    "TMixerActionConfigForm");

TMixerActionConfigForm::TMixerActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                               const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                               void* iParams)
    : TBaseActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QWidget* page = AddPage("Mixer", "tsMixer");
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    fDevices = new QComboBox(page);
    fDestinations = new QComboBox(page);
    fSources = new QComboBox(page);
    for (QComboBox* combo : {fDevices, fDestinations, fSources})
        combo->setMinimumWidth(220);
    form->addRow(Translated("Device:"), fDevices);
    form->addRow(Translated("Destination:"), fDestinations);
    form->addRow(Translated("Source:"), fSources);
    layout->addLayout(form);
    layout->addStretch();
    IMixerSystem& mixers = Mixers();
    const int count = mixers.GetDeviceCount();
    for (int d = 0; d < count; ++d) {
        std::string name;
        // A device that cannot be opened is still listed, with an empty name. Leaving it out would
        // shift the later ones, and the list position is used as the device number for Open and
        // SetDevice.
        try {
            name = mixers.Open(d)->GetProductName();
        } catch (const Exception&) {
        }
        fDevices->addItem(Text(name.substr(0, 32)));
    }
    // Adding the first entry selected it; this undoes that, so no device appears chosen before
    // LoadFromObject sets one.
    fDevices->setCurrentIndex(-1);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // LoadFromObject has to call the two build methods itself. The destination must be selected
    // before BuildSources, which reads it. A new device starts with its first destination and
    // "(All channels)".
    connect(fDevices, &QComboBox::activated, this, [this] {
        BuildDestinations();
        fDestinations->setCurrentIndex(fDestinations->count() > 0 ? 0 : -1);
        BuildSources();
        fSources->setCurrentIndex(0);
    });
    connect(fDestinations, &QComboBox::activated, this, [this] {
        BuildSources();
        fSources->setCurrentIndex(0);
    });
}

void TMixerActionConfigForm::BuildDestinations() {
    fDestinations->clear();
    if (fDevices->currentIndex() < 0) return;
    try {
        const std::unique_ptr<IMixerDevice> device = Mixers().Open(fDevices->currentIndex());
        for (int d = 0; d < device->GetDestinationCount(); ++d) {
            try {
                // A source of -1 asks for the name of the destination line itself. The line number
                // goes along as item data, because after a skipped line the list position no
                // longer equals it; BuildSources reads the number from there.
                fDestinations->addItem(Text(device->GetLineName(d, -1).substr(0, 64)), d);
            } catch (const Exception&) {
                // A line that cannot be read is left out.
            }
        }
    } catch (const Exception&) {
    }
}

void TMixerActionConfigForm::BuildSources() {
    fSources->clear();
    // Added before any check, so position 0 exists even without a device and the handlers can
    // select it unconditionally. If the device cannot be opened, this remains the only entry.
    fSources->addItem(Translated(kAllChannels), -1);
    if (fDevices->currentIndex() < 0 || fDestinations->currentIndex() < 0) return;
    try {
        const std::unique_ptr<IMixerDevice> device = Mixers().Open(fDevices->currentIndex());
        const int destination = fDestinations->currentData().toInt();
        for (int s = 0; s < device->GetSourceCount(destination); ++s) {
            try {
                fSources->addItem(Text(device->GetLineName(destination, s).substr(0, 64)), s);
            } catch (const Exception&) {
            }
        }
    } catch (const Exception&) {
    }
}

void TMixerActionConfigForm::LoadFromObject() {
    TBaseActionConfigForm::LoadFromObject();
    const TRef<IBaseMixerAction> action = Supports<IBaseMixerAction>(ConfiguredObject());
    if (!action) return;
    const int device = action->GetDevice();
    fDevices->setCurrentIndex(device >= 0 && device < fDevices->count() ? device : -1);
    // Each list is built from the selection in the one before it, so the order device,
    // destination, source is binding.
    BuildDestinations();
    // A stored destination beyond the end selects the last one: 5 with three entries gives 2. With
    // an empty list the result is -1, no selection.
    fDestinations->setCurrentIndex(std::min(action->GetDestination(), fDestinations->count() - 1));
    BuildSources();
    // "(All channels)" takes position 0, so source -1 maps to 0 and source 0 to 1. A source
    // outside the list leaves nothing selected.
    const int source = action->GetSource() + 1;
    fSources->setCurrentIndex(source >= 0 && source < fSources->count() ? source : -1);
}

void TMixerActionConfigForm::SaveToObject() {
    TBaseActionConfigForm::SaveToObject();
    const TRef<IBaseMixerAction> action = Supports<IBaseMixerAction>(ConfiguredObject());
    if (!action) return;
    action->SetDevice(fDevices->currentIndex());
    action->SetDestination(fDestinations->currentIndex());
    // Reverses the shift made on loading: position 0 gives -1 for all channels. No selection gives
    // -2, which LoadFromObject would show as no selection again.
    action->SetSource(fSources->currentIndex() - 1);
}

} // namespace korvandi
