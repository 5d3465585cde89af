/*
 * Three configuration forms are built here on one shared table that pairs an input with a command.
 * A form's TClass says whether it fits an object by asking for the remote's interface, and NewForm
 * then creates the form with its widgets still without the remote's data. LoadFromObject copies
 * the remote's settings into the widgets, the user edits them there, and SaveToObject writes them
 * back; until then the remote is only read. Each table row carries a number beside its text: the
 * shortcut code for hotkeys, the button number for joysticks, and 0 for window messages.
 */
#include "remote/gui/hardware_remote_dialogs.h"

#include <fmt/format.h>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config_gui/action_config_forms.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "remote/desktop/hotkey_remote.h"
#include "remote/desktop/wm_client_remote.h"
#include "remote/gui/hotkey_keys.h"
#include "remote/hardware/joystick_remote.h"

namespace korvandi {

namespace {

// The command cells: the instance's commands to pick from, any text to type.
class TCommandDelegate final : public QStyledItemDelegate {
public:
    // Only a reference to the instance is kept, so the instance has to outlive the table that owns
    // this delegate.
    TCommandDelegate(QObject* iParent, IInstanceData& iInstance)
        : QStyledItemDelegate(iParent), fInstance(iInstance) {}
    // The other two overrides cast the editor to QComboBox without a check, so whatever is created
    // here must be one.
    QWidget* createEditor(QWidget* iParent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        return NewCommandCombo(iParent, fInstance);
    }
    // The cell's text goes into the edit field rather than being looked up in the list, because a
    // command may be free text that matches no entry.
    void setEditorData(QWidget* iEditor, const QModelIndex& iIndex) const override {
        static_cast<QComboBox*>(iEditor)->setEditText(iIndex.data(Qt::EditRole).toString());
    }
    // currentText is what stands in the edit field, so a typed command is stored just like a
    // picked one.
    void setModelData(QWidget* iEditor, QAbstractItemModel* iModel,
                      const QModelIndex& iIndex) const override {
        iModel->setData(iIndex, static_cast<QComboBox*>(iEditor)->currentText(), Qt::EditRole);
    }

private:
    IInstanceData& fInstance;
};

// The width is measured on the translated caption, so a longer translation still fits: a text 40
// pixels wide gives a minimum of 64. The button has no parent until the caller puts it into a
// layout.
QPushButton* NewButton(const char* iCaption) {
    auto* button = new QPushButton(Translated(iCaption));
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
    return button;
}

// A table with "Delete" beside it, in a group.
QGroupBox* TableGroup(const char* iCaption, TRemoteCommandTable* iTable) {
    // The group starts without a parent and gets one when the caller adds it to a layout. Adding
    // iTable to the group's own layout makes the group the table's parent, whatever parent it was
    // constructed with.
    auto* group = new QGroupBox(Translated(iCaption));
    auto* layout = new QHBoxLayout(group);
    layout->addWidget(iTable, 1);
    auto* buttons = new QVBoxLayout;
    QPushButton* remove = NewButton("Delete");
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);
    // With the table as context object the connection ends when the table is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(remove, &QPushButton::clicked, iTable,
                     GuardedSlot([iTable](bool) { iTable->DeleteCurrent(); }));
    return group;
}

} // namespace

// --- TRemoteCommandTable -------------------------------------------------------

TRemoteCommandTable::TRemoteCommandTable(QWidget* iParent, IInstanceData& iInstance,
                                         const QString& iInputCaption)
    : QTreeWidget(iParent) {
    setHeaderLabels({iInputCaption, Translated("Command")});
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    // These triggers include a change of the current cell, so moving to a command cell is enough
    // to start editing it. SelectOrAppend builds on this.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Column 1 alone gets the combo box; column 0 keeps the standard editor. The table is the
    // delegate's parent and deletes it, since setting a delegate does not hand over ownership.
    setItemDelegateForColumn(1, new TCommandDelegate(this, iInstance));
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    header()->setStretchLastSection(true);
    setColumnWidth(0, 130);
    setMinimumSize(360, 180);
}

void TRemoteCommandTable::AddRow(const std::string& iInput, int32_t iData, const std::string& iCommand) {
    auto* item = new QTreeWidgetItem(this, {Text(iInput), Text(iCommand)});
    // The number sits under Qt::UserRole in column 0, out of sight, and Data reads it from the
    // same place. Change both together.
    item->setData(0, Qt::UserRole, iData);
    // Items of a QTreeWidget are not editable by default, and without this flag the edit triggers
    // would do nothing. The flag holds for the whole row, not for one column.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
}

// Rows are matched by the exact input text and the first match wins. A row that is found keeps its
// number and its command, and iData is used only for a new row. Adding the same input twice
// therefore leads back to the existing row instead of making a duplicate.
void TRemoteCommandTable::SelectOrAppend(const std::string& iInput, int32_t iData) {
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < topLevelItemCount() && !row; ++i)
        if (Input(i) == iInput) row = topLevelItem(i);
    if (!row) {
        AddRow(iInput, iData, "");
        // AddRow appends at the end, so the last row is the new one.
        row = topLevelItem(topLevelItemCount() - 1);
    }
    // Column 1 is made current so that the user can go straight on to the command.
    setCurrentItem(row, 1);
    setFocus();
}

void TRemoteCommandTable::DeleteCurrent() {
    // Deleting a QTreeWidgetItem also takes it out of its tree. Without a current row the pointer
    // is null and the delete does nothing.
    delete currentItem();
}

// iRow must be from 0 to topLevelItemCount() - 1, because topLevelItem gives null outside that
// range and the result is used unchecked. The same holds for Data and Command.
std::string TRemoteCommandTable::Input(int iRow) const {
    return topLevelItem(iRow)->text(0).toStdString();
}

int32_t TRemoteCommandTable::Data(int iRow) const {
    return topLevelItem(iRow)->data(0, Qt::UserRole).toInt();
}

std::string TRemoteCommandTable::Command(int iRow) const {
    return topLevelItem(iRow)->text(1).toStdString();
}

void TRemoteCommandTable::Truncate(int iCount) {
    // Working from the end leaves the indexes of the remaining rows alone: with 5 rows and iCount
    // 3, row 4 goes first, then row 3. With iCount at or above the present count nothing happens.
    while (topLevelItemCount() > iCount)
        delete topLevelItem(topLevelItemCount() - 1);
}

// --- TShortcutCaptureEdit -------------------------------------------------------

TShortcutCaptureEdit::TShortcutCaptureEdit(QWidget* iParent) : QLineEdit(iParent) {
    // Read-only keeps typed and pasted text out, so the field shows only what SetShortcut puts
    // there. Key presses still arrive at keyPressEvent.
    setReadOnly(true);
    setMinimumWidth(160);
}

// Code and text are set together so that they cannot drift apart. Code 0 is handled here because
// ShortcutText would turn it into "0" instead of an empty field.
void TShortcutCaptureEdit::SetShortcut(int32_t iCode) {
    fShortcut = iCode;
    setText(iCode ? Text(ShortcutText(iCode)) : QString());
}

// A key without a code, such as Shift on its own, leaves the last captured shortcut in place. The
// base class is not called, so keys are captured and do not act as editing commands.
void TShortcutCaptureEdit::keyPressEvent(QKeyEvent* iEvent) {
    // A modifier alone is no key yet.
    if (const uint16_t code = ShortcutOfKeyEvent(iEvent->key(), iEvent->modifiers()); code != 0)
        SetShortcut(code);
    // Accepting the event even when no key was recognised keeps it from travelling on to the
    // parent widget, which could act on it.
    iEvent->accept();
}

// --- TBaseHotkeyRemoteConfigForm ------------------------------------------------

const TBaseHotkeyRemoteConfigForm::TClass TBaseHotkeyRemoteConfigForm::Class;

// The test is on the interface, not on a concrete class, so one form serves any remote that offers
// IBaseHotkeyRemote.
int TBaseHotkeyRemoteConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IBaseHotkeyRemote>(iObject) ? 1 : 0;
}

TBaseConfigForm* TBaseHotkeyRemoteConfigForm::TClass::NewForm(QWidget* iOwner,
                                                              const TRef<IInstanceData>& iInstance,
                                                              const TRef<IInterface>& iObject,
                                                              void* iParams) const {
    return new TBaseHotkeyRemoteConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TBaseHotkeyRemoteConfigForm::TBaseHotkeyRemoteConfigForm(const TClass& iClass, QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance,
                                                         TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated(kHotkeyFormCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    // The table keeps a reference to *iInstance through its delegate, so iInstance must not be
    // null. The parent given here is replaced by the group in the next step.
    fTable = new TRemoteCommandTable(this, *iInstance, Translated("Shortcut"));
    layout->addWidget(TableGroup("Hotkeys", fTable), 1);
    auto* add = new QGroupBox(Translated("Add Hotkey"));
    auto* addLayout = new QHBoxLayout(add);
    fShortcut = new TShortcutCaptureEdit(add);
    auto* label = new QLabel(Translated("Shortcut:"));
    label->setBuddy(fShortcut);
    addLayout->addWidget(label);
    addLayout->addWidget(fShortcut, 1);
    QPushButton* addButton = NewButton("Add");
    addLayout->addWidget(addButton);
    layout->addWidget(add);
    connect(addButton, &QPushButton::clicked, this, GuardedSlot([this](bool) { AddClick(); }));
    resize(480, 400);
}

// The hotkeys come as a string list in which the string is the command and the number attached to
// it is the shortcut code.
void TBaseHotkeyRemoteConfigForm::LoadFromObject() {
    const TRef<IBaseHotkeyRemote> remote = Supports<IBaseHotkeyRemote>(ConfiguredObject());
    if (!remote) return;
    // Clearing first makes a repeated load replace the rows instead of adding them again.
    fTable->clear();
    const TRef<IStrings> hotkeys = remote->GetHotkeys();
    for (int i = 0; i < hotkeys->GetCount(); ++i) {
        const auto code = static_cast<int32_t>(hotkeys->GetData(i));
        fTable->AddRow(ShortcutText(code), code, hotkeys->GetItem(i));
    }
}

// What is saved for the shortcut is the number kept in the row, not the text shown in column 0.
// The rows go into a new list in table order, which SetHotkeys then takes in one call.
void TBaseHotkeyRemoteConfigForm::SaveToObject() {
    const TRef<IBaseHotkeyRemote> remote = Supports<IBaseHotkeyRemote>(ConfiguredObject());
    if (!remote) return;
    const TRef<TStringsAdapter> hotkeys = TStringsAdapter::CreateEmpty();
    for (int i = 0; i < fTable->topLevelItemCount(); ++i)
        hotkeys->AddObject(fTable->Command(i), static_cast<uint32_t>(fTable->Data(i)));
    remote->SetHotkeys(hotkeys.Get());
}

void TBaseHotkeyRemoteConfigForm::AddClick() {
    if (fShortcut->Shortcut() == 0) {
        ShowErrorMessage(_(kSelectKeyFirst));
        return;
    }
    // The shortcut's text serves as the key for finding an existing row, so it has to be produced
    // by ShortcutText just as in LoadFromObject.
    fTable->SelectOrAppend(ShortcutText(fShortcut->Shortcut()), fShortcut->Shortcut());
}

// --- TWMClientRemoteConfigForm ----------------------------------------------------

const TWMClientRemoteConfigForm::TClass TWMClientRemoteConfigForm::Class;

int TWMClientRemoteConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IWMClientRemote>(iObject) ? 1 : 0;
}

TBaseConfigForm* TWMClientRemoteConfigForm::TClass::NewForm(QWidget* iOwner,
                                                            const TRef<IInstanceData>& iInstance,
                                                            const TRef<IInterface>& iObject,
                                                            void* iParams) const {
    return new TWMClientRemoteConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TWMClientRemoteConfigForm::TWMClientRemoteConfigForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance,
                                                     TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated(kWMClientFormCaption));
    auto* pages = new QTabWidget;
    (new QVBoxLayout(MainPanel()))->addWidget(pages);

    auto* messages = new QWidget;
    auto* messagesLayout = new QVBoxLayout(messages);
    fTable = new TRemoteCommandTable(messages, *iInstance, Translated("Message"));
    messagesLayout->addWidget(TableGroup("Messages", fTable), 1);
    auto* add = new QGroupBox(Translated("Add Message"));
    auto* addLayout = new QHBoxLayout(add);
    fInput = new QLineEdit(add);
    fValue = new QLineEdit(add);
    for (auto [caption, edit] : {std::pair{"Input:", fInput}, std::pair{"Value:", fValue}}) {
        auto* label = new QLabel(Translated(caption));
        label->setBuddy(edit);
        addLayout->addWidget(label);
        addLayout->addWidget(edit, 1);
    }
    fAdd = NewButton("Add");
    // Both fields start out empty, and no textChanged signal has come yet to set the state.
    fAdd->setEnabled(false);
    addLayout->addWidget(fAdd);
    messagesLayout->addWidget(add);
    pages->addTab(messages, Translated("Messages"));

    auto* settings = new QWidget;
    auto* settingsLayout = new QVBoxLayout(settings);
    auto* server = new QGroupBox(Translated("Server Window Name"));
    fWindowName = new QLineEdit(server);
    (new QFormLayout(server))->addRow(Translated("Window name:"), fWindowName);
    auto* names = new QGroupBox(Translated("Window Message Names"));
    auto* namesForm = new QFormLayout(names);
    fRegister = new QLineEdit(names);
    fUnregister = new QLineEdit(names);
    fSetOutput = new QLineEdit(names);
    namesForm->addRow(Translated("Register:"), fRegister);
    namesForm->addRow(Translated("Unregister:"), fUnregister);
    namesForm->addRow(Translated("Set output:"), fSetOutput);
    settingsLayout->addWidget(server);
    settingsLayout->addWidget(names);
    settingsLayout->addStretch();
    pages->addTab(settings, Translated("Settings"));

    // One handler serves both fields and looks at both, so clearing either one disables the button
    // again.
    const auto update = GuardedSlot(
        [this](const QString&) { fAdd->setEnabled(!fInput->text().isEmpty() && !fValue->text().isEmpty()); });
    connect(fInput, &QLineEdit::textChanged, this, update);
    connect(fValue, &QLineEdit::textChanged, this, update);
    connect(fAdd, &QPushButton::clicked, this, GuardedSlot([this](bool) { AddClick(); }));
    resize(500, 420);
}

// Each message is a name=value string: the name becomes the input and the value the command. The
// row number has no use here and stays 0.
void TWMClientRemoteConfigForm::LoadFromObject() {
    const TRef<IWMClientRemote> remote = Supports<IWMClientRemote>(ConfiguredObject());
    if (!remote) return;
    fTable->clear();
    const TRef<IStrings> messages = remote->GetMessages();
    for (int i = 0; i < messages->GetCount(); ++i)
        fTable->AddRow(messages->GetName(i), 0, messages->GetValueFromIndex(i));
    fWindowName->setText(Text(remote->GetWindowName()));
    fRegister->setText(Text(remote->GetRegisterMessage()));
    fUnregister->setText(Text(remote->GetUnregisterMessage()));
    fSetOutput->setText(Text(remote->GetSetOutputMessage()));
}

void TWMClientRemoteConfigForm::SaveToObject() {
    const TRef<IWMClientRemote> remote = Supports<IWMClientRemote>(ConfiguredObject());
    if (!remote) return;
    const TRef<TStringsAdapter> messages = TStringsAdapter::CreateEmpty();
    // This is the reverse of the split in LoadFromObject: input "273_5" with command "Play"
    // becomes "273_5=Play". Here the input comes from the cell's text, so an edit in column 0 is
    // saved.
    for (int i = 0; i < fTable->topLevelItemCount(); ++i)
        messages->Add(fTable->Input(i) + "=" + fTable->Command(i));
    // Unlike the hotkeys, the messages have no setter call here; the list that GetMessages returns
    // is filled instead.
    remote->GetMessages()->Assign(messages.Get());
    remote->SetWindowName(fWindowName->text().toStdString());
    remote->SetRegisterMessage(fRegister->text().toStdString());
    remote->SetUnregisterMessage(fUnregister->text().toStdString());
    remote->SetSetOutputMessage(fSetOutput->text().toStdString());
}

void TWMClientRemoteConfigForm::AddClick() {
    // The button is disabled in this case, but the method is public and can also be called
    // directly.
    if (fInput->text().isEmpty() || fValue->text().isEmpty()) return;
    // Input "273" and value "5" give the row "273_5", the form in which the messages are listed
    // and saved.
    fTable->SelectOrAppend(fmt::format("{}_{}", fInput->text().toStdString(), fValue->text().toStdString()),
                           0);
}

// --- TJoystickRemoteConfigForm ------------------------------------------------------

const TJoystickRemoteConfigForm::TClass TJoystickRemoteConfigForm::Class;

int TJoystickRemoteConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IJoystickRemote>(iObject) ? 1 : 0;
}

TBaseConfigForm* TJoystickRemoteConfigForm::TClass::NewForm(QWidget* iOwner,
                                                            const TRef<IInstanceData>& iInstance,
                                                            const TRef<IInterface>& iObject,
                                                            void* iParams) const {
    return new TJoystickRemoteConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TJoystickRemoteConfigForm::TJoystickRemoteConfigForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance,
                                                     TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated(kJoystickFormCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    auto* device = new QGroupBox(Translated("Device"));
    fDevices = new QComboBox(device);
    (new QVBoxLayout(device))->addWidget(fDevices);
    // The user sees the instance name, while the GUID travels along as item data. Loading, saving
    // and DeviceChanged identify the device by that GUID alone.
    for (const TJoystickData& item : TJoystickList::Global().Items())
        fDevices->addItem(Text(item.InstanceName), Text(item.GUID));
    // A combo box selects its first item by itself when it is filled, which would look like a
    // choice the user never made.
    fDevices->setCurrentIndex(-1);
    layout->addWidget(device);
    auto* pages = new QTabWidget;
    fPressed = new TRemoteCommandTable(pages, *iInstance, Translated("Button"));
    fReleased = new TRemoteCommandTable(pages, *iInstance, Translated("Button"));
    pages->addTab(fPressed, Translated("Button Pressed"));
    pages->addTab(fReleased, Translated("Button Released"));
    layout->addWidget(pages, 1);
    // Connected last on purpose: filling the combo box changes its index, and DeviceChanged uses
    // both tables, which do not exist at that point.
    connect(fDevices, &QComboBox::currentIndexChanged, this, GuardedSlot([this](int) { DeviceChanged(); }));
    resize(480, 440);
}

void TJoystickRemoteConfigForm::LoadFromObject() {
    const TRef<IJoystickRemote> remote = Supports<IJoystickRemote>(ConfiguredObject());
    if (!remote) return;
    const QString id = Text(remote->GetJoystickID());
    // The value -1 remains when the saved joystick is not in the list, and the combo box then
    // shows no selection.
    int found = -1;
    for (int i = 0; i < fDevices->count() && found < 0; ++i)
        if (fDevices->itemData(i).toString().compare(id, Qt::CaseInsensitive) == 0) found = i;
    fDevices->setCurrentIndex(found);
    // setCurrentIndex emits its signal only when the index really changes, so the call is made
    // explicitly for the case where it stays the same, such as -1. After a change this is a second
    // run, which finds the row count already right and adds nothing.
    DeviceChanged();
}

void TJoystickRemoteConfigForm::DeviceChanged() {
    const TRef<IJoystickRemote> remote = Supports<IJoystickRemote>(ConfiguredObject());
    // The count stays 0 without a selection or when the GUID is not found, and both tables are
    // then emptied.
    int buttons = 0;
    TJoystickData device;
    // Find looks the device up by GUID and hands it back in device. The button count is capped at
    // kJoystickButtons.
    if (fDevices->currentIndex() >= 0 &&
        TJoystickList::Global().Find(fDevices->currentData().toString().toStdString(), device))
        buttons = std::min(JoystickBackend().Open(device)->ButtonCount(), kJoystickButtons);
    for (auto [table, commands] :
         {std::pair{fPressed, remote ? remote->GetDownCommands() : TRef<IStrings>()},
          std::pair{fReleased, remote ? remote->GetUpCommands() : TRef<IStrings>()}}) {
        // Rows that the new device also has are kept with whatever the user typed. Going from 6
        // buttons to 2 and back to 4 keeps rows 1 and 2, while rows 3 and 4 are filled from the
        // remote again.
        table->Truncate(buttons);
        // Lists count from 0 and buttons from 1, so index 4 is shown as button 5. Buttons beyond
        // the end of the remote's list get an empty command.
        for (int n = table->topLevelItemCount(); n < buttons; ++n)
            table->AddRow(std::to_string(n + 1), n + 1,
                          commands && n < commands->GetCount() ? commands->GetItem(n) : std::string());
    }
}

void TJoystickRemoteConfigForm::SaveToObject() {
    const TRef<IJoystickRemote> remote = Supports<IJoystickRemote>(ConfiguredObject());
    if (!remote) return;
    TJoystickData device;
    // A device that is selected but can no longer be found counts as not chosen, the same as no
    // selection.
    const bool chosen =
        fDevices->currentIndex() >= 0 &&
        TJoystickList::Global().Find(fDevices->currentData().toString().toStdString(), device);
    remote->SetJoystickID(chosen ? device.GUID : std::string());
    remote->SetProductName(chosen ? device.InstanceName : std::string());
    for (auto [table, commands] :
         {std::pair{fPressed, remote->GetDownCommands()}, std::pair{fReleased, remote->GetUpCommands()}}) {
        // The lists are emptied in either case, so saving without a device also drops the commands
        // stored before.
        commands->Clear();
        if (chosen)
            for (int i = 0; i < table->topLevelItemCount(); ++i)
                commands->Add(table->Command(i));
    }
}

} // namespace korvandi
