/*
 * Builds the configuration dialogs and moves settings between their widgets and the configured
 * object. The constructors set up the widgets, LoadFromObject fills them and SaveToObject writes
 * them back; both ask the object for the interface they need and skip their part when it has none.
 * The REST remote's form keeps its accounts in fAccounts, where adding, changing and deleting take
 * place until saving hands the whole list over. The two action forms build on each other: each
 * runs its base's load or save before its own part, and the command form adds its group to the
 * page its base has built.
 */
#include "remote/gui/remote_dialogs.h"

#include <fmt/printf.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/object/factory.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"
#include "platform/exception.h"
#include "remote/rest/rest_plugin.h"
#include "remote/rest/rest_server.h"
#include "remote/serial_remote.h"

namespace korvandi {

// --- TRESTEditUserAccountForm ------------------------------------------------

TRESTEditUserAccountForm::TRESTEditUserAccountForm(QWidget* iOwner, const std::string& iName) : QDialog(iOwner) {
    setWindowTitle(Translated(iName.empty() ? kAddRESTUserCaption : kEditRESTUserCaption));
    auto* form = new QFormLayout;
    fName = new QLineEdit(Text(iName));
    // ChangePassword hashes and stores under the name it opened the dialog with, not under the
    // text of this field, so an edit here would have no effect there.
    fName->setReadOnly(!iName.empty());
    fPassword = new QLineEdit;
    fPassword->setEchoMode(QLineEdit::Password);
    fConfirm = new QLineEdit;
    fConfirm->setEchoMode(QLineEdit::Password);
    form->addRow(Translated("User name:"), fName);
    form->addRow(Translated("Password:"), fPassword);
    form->addRow(Translated("Confirm password:"), fConfirm);
    fOk = new QPushButton(Translated("OK"));
    fOk->setDefault(true);
    auto* cancel = new QPushButton(Translated("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(fOk);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    fName->setMinimumWidth(220);
    // Set by hand because textChanged is connected below and reports only later changes: OK starts
    // disabled for a new account and enabled for an existing one.
    fOk->setEnabled(!iName.empty());
    connect(fName, &QLineEdit::textChanged, this, GuardedSlot([this](const QString& iText) {
                fOk->setEnabled(!iText.isEmpty());
            }));
    connect(fOk, &QPushButton::clicked, this, GuardedSlot([this](bool) { OkClick(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TRESTEditUserAccountForm::UserName() const {
    return fName->text().toStdString();
}

std::string TRESTEditUserAccountForm::Password() const {
    return fPassword->text().toStdString();
}

void TRESTEditUserAccountForm::OkClick() {
    // The button is disabled without a name, but OkClick is public and can also be called
    // directly.
    if (UserName().empty()) return;
    if (fPassword->text() != fConfirm->text()) {
        ShowErrorMessage(_(kPasswordsDoNotMatch));
        return;
    }
    accept();
}

// --- TRESTRemoteConfigForm ------------------------------------------------------

const TRESTRemoteConfigForm::TClass TRESTRemoteConfigForm::Class;

int TRESTRemoteConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IRESTRemote>(iObject) ? 1 : 0;
}

TBaseConfigForm* TRESTRemoteConfigForm::TClass::NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                        const TRef<IInterface>& iObject, void* iParams) const {
    return new TRESTRemoteConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TRESTRemoteConfigForm::TRESTRemoteConfigForm(const TClass& iClass, QWidget* iOwner,
                                             const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                             void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // AddUser and ChangePassword go on only when this returns true, which here means that the
    // dialog ended through accept(); Cancel and closing the window both give false.
    RunUserDialog = [](TRESTEditUserAccountForm& iDialog) { return RunModal(iDialog) == QDialog::Accepted; };
    setWindowTitle(Translated(kRESTRemoteFormCaption));
    auto* layout = new QVBoxLayout(MainPanel());

    auto* portRow = new QFormLayout;
    fPort = new QLineEdit;
    fPort->setMaximumWidth(100);
    portRow->addRow(Translated("TCP Port:"), fPort);
    layout->addLayout(portRow);

    auto* accounts = new QGroupBox(Translated("User Accounts"));
    auto* accountsLayout = new QHBoxLayout(accounts);
    fUsers = new QTreeWidget;
    fUsers->setHeaderLabels({Translated("Name")});
    fUsers->setRootIsDecorated(false);
    fUsers->setMinimumHeight(120);
    accountsLayout->addWidget(fUsers, 1);
    auto* accountButtons = new QVBoxLayout;
    fAdd = new QPushButton(Translated("Add User..."));
    fChange = new QPushButton(Translated("Change Password..."));
    fDelete = new QPushButton(Translated("Delete User"));
    for (QPushButton* button : {fAdd, fChange, fDelete}) {
        // Room for the caption and the button's frame in every style.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
        accountButtons->addWidget(button);
    }
    accountButtons->addStretch();
    accountsLayout->addLayout(accountButtons);
    layout->addWidget(accounts);

    fAnonymous = new QCheckBox(Translated("Allow anonymous access (not recommended)"));
    layout->addWidget(fAnonymous);

    auto* plugins = new QGroupBox(Translated("Enabled Plugins"));
    auto* pluginsLayout = new QVBoxLayout(plugins);
    fPlugins = new QListWidget;
    fPlugins->setMinimumHeight(100);
    pluginsLayout->addWidget(fPlugins);
    layout->addWidget(plugins, 1);
    // Every plug-in class registered now, as "ID (description)".
    for (const TRef<IFactoryClass>& plugin : Instance()->GetFactory()->GetClasses(IRESTPlugin::IID)) {
        auto* item = new QListWidgetItem(
            Text(fmt::sprintf("%s (%s)", plugin->GetClassID(), plugin->GetClassDescription())), fPlugins);
        // The bare ID is kept beside the caption, because loading and saving compare and store the
        // ID, while the caption also carries the description.
        item->setData(Qt::UserRole, Text(plugin->GetClassID()));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws the check box only once the item has a check state; the flag alone is not
        // enough. LoadFromObject sets the real value.
        item->setCheckState(Qt::Unchecked);
    }

    connect(fAdd, &QPushButton::clicked, this, GuardedSlot([this](bool) { AddUser(); }));
    connect(fChange, &QPushButton::clicked, this, GuardedSlot([this](bool) { ChangePassword(); }));
    connect(fDelete, &QPushButton::clicked, this, GuardedSlot([this](bool) { DeleteUser(); }));
    connect(fUsers, &QTreeWidget::itemDoubleClicked, this,
            GuardedSlot([this](QTreeWidgetItem*, int) { ChangePassword(); }));
    connect(fUsers, &QTreeWidget::itemSelectionChanged, this, GuardedSlot([this] { UpdateButtons(); }));
    // No row is selected yet, so this turns off the two buttons that need one; later calls come
    // from the selection signal and from FillUsers.
    UpdateButtons();
    resize(460, 480);
}

void TRESTRemoteConfigForm::LoadFromObject() {
    const TRef<IRESTRemote> remote = Supports<IRESTRemote>(ConfiguredObject());
    if (!remote) return;
    fPort->setText(QString::number(remote->GetPort()));
    // Has to come before FillUsers, which builds the rows from fAccounts and not from the remote.
    fAccounts = CopyStrings(remote->GetUsers().Get());
    FillUsers();
    fAnonymous->setChecked(remote->GetAnonymousAccess());
    // Rows are matched by ID, not by position: an ID missing from the remote's list gives a
    // negative index and unchecks the row, so loading again also clears boxes ticked since the
    // last load.
    const TRef<IStrings> enabled = remote->GetEnabledPlugins();
    for (int i = 0; i < fPlugins->count(); ++i) {
        QListWidgetItem* item = fPlugins->item(i);
        item->setCheckState(enabled->IndexOf(item->data(Qt::UserRole).toString().toStdString()) >= 0 ? Qt::Checked
                                                                                                     : Qt::Unchecked);
    }
}

void TRESTRemoteConfigForm::SaveToObject() {
    const TRef<IRESTRemote> remote = Supports<IRESTRemote>(ConfiguredObject());
    if (!remote) return;
    int32_t port = 0;
    if (TryStrToInt(fPort->text().toStdString(), port)) {
        // The check comes before the first setter, so a refused port leaves the remote as it was.
        // The cast below needs it too: 70000 would wrap to 4464 and -1 to 65535.
        if (port < 0 || port > 65535) throw ERangeError(fmt::sprintf("Port %d is out of range (0..65535)", port));
        remote->SetPort(static_cast<uint16_t>(port));
    }
    // Assign is given an IStrings, which the adapter supplies over a copy of fAccounts; the form
    // keeps its own list and can be edited and saved again after Apply.
    const TRef<TStringsAdapter> accounts = TStringsAdapter::CreateCopy(fAccounts);
    remote->GetUsers()->Assign(accounts.Get());
    remote->SetAnonymousAccess(fAnonymous->isChecked());
    // No setter follows: the changes reach the remote through the list object it returned.
    // Clearing first and then adding the ticked rows drops the unticked plug-ins and keeps a
    // second save from adding an ID twice.
    const TRef<IStrings> enabled = remote->GetEnabledPlugins();
    enabled->Clear();
    for (int i = 0; i < fPlugins->count(); ++i)
        if (fPlugins->item(i)->checkState() == Qt::Checked)
            enabled->Add(fPlugins->item(i)->data(Qt::UserRole).toString().toStdString());
}

// Rebuilds the rows from fAccounts. Each new item adds itself to the tree given as its parent,
// which then owns it. clear() takes the selection away with the rows, so the buttons are updated
// by hand at the end.
void TRESTRemoteConfigForm::FillUsers() {
    fUsers->clear();
    for (int i = 0; i < fAccounts.Count(); ++i)
        new QTreeWidgetItem(fUsers, {Text(fAccounts.Name(i))});
    UpdateButtons();
}

void TRESTRemoteConfigForm::UpdateButtons() {
    // Qt keeps the current item and the selection apart: a row can be current without being
    // selected, for instance after Ctrl+click has taken the selection off it. Both are checked, so
    // the buttons follow the selection the user sees.
    const bool selected = fUsers->currentItem() && fUsers->currentItem()->isSelected();
    fChange->setEnabled(selected);
    fDelete->setEnabled(selected);
}

// The name is compared with fAccounts after the account dialog has closed, so a duplicate is
// reported, the typed entry is dropped and the list stays as it was. A new entry is stored as
// name=hash, with both the name and the password going into the hash, and FillUsers then shows it.
void TRESTRemoteConfigForm::AddUser() {
    TRESTEditUserAccountForm dialog(this, {});
    if (!RunUserDialog(dialog)) return;
    const std::string name = dialog.UserName();
    if (fAccounts.IndexOfName(name) >= 0) {
        ShowErrorMessage(fmt::sprintf(_(kUserExists), name));
        return;
    }
    fAccounts.Add(name + "=" + RESTPasswordHash(name, dialog.Password()));
    FillUsers();
}

// Works on the current row and keeps the name it had when the dialog opened. The rows show names
// only, so a new hash needs no FillUsers and the selection stays.
void TRESTRemoteConfigForm::ChangePassword() {
    QTreeWidgetItem* current = fUsers->currentItem();
    if (!current) return;
    const std::string name = current->text(0).toStdString();
    TRESTEditUserAccountForm dialog(this, name);
    if (!RunUserDialog(dialog)) return;
    // The rows carry no list index, so the account is found by its name; a name that is not in the
    // list leaves the accounts untouched.
    const int index = fAccounts.IndexOfName(name);
    if (index >= 0) fAccounts.SetItem(index, name + "=" + RESTPasswordHash(name, dialog.Password()));
}

void TRESTRemoteConfigForm::DeleteUser() {
    QTreeWidgetItem* current = fUsers->currentItem();
    if (!current) return;
    const std::string name = current->text(0).toStdString();
    if (!ConfirmYesNo(fmt::sprintf(_(kDeleteUser), name), false)) return;
    const int index = fAccounts.IndexOfName(name);
    if (index >= 0) fAccounts.Delete(index);
    // After the rebuild nothing is selected, which disables the buttons for changing and deleting
    // until another row is picked.
    FillUsers();
}

// --- TBaseComPortRemoteConfigForm ------------------------------------------------

const TBaseComPortRemoteConfigForm::TClass TBaseComPortRemoteConfigForm::Class;

int TBaseComPortRemoteConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IBaseComPortRemote>(iObject) ? 1 : 0;
}

TBaseConfigForm* TBaseComPortRemoteConfigForm::TClass::NewForm(QWidget* iOwner,
                                                               const TRef<IInstanceData>& iInstance,
                                                               const TRef<IInterface>& iObject,
                                                               void* iParams) const {
    return new TBaseComPortRemoteConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TBaseComPortRemoteConfigForm::TBaseComPortRemoteConfigForm(const TClass& iClass, QWidget* iOwner,
                                                           const TRef<IInstanceData>& iInstance,
                                                           TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated(kComPortFormCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    auto* pages = fPages = new QTabWidget;
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* settings = new QGroupBox(Translated("Settings"));
    auto* form = new QFormLayout(settings);
    fPorts = new QComboBox;
    fPorts->setMinimumWidth(140);
    form->addRow(Translated("COM Port:"), fPorts);
    pageLayout->addWidget(settings);
    pageLayout->addStretch();
    pages->addTab(page, Translated("Serial Port Setup"));
    layout->addWidget(pages);
    resize(340, 200);
}

void TBaseComPortRemoteConfigForm::LoadFromObject() {
    const TRef<IBaseComPortRemote> remote = Supports<IBaseComPortRemote>(ConfiguredObject());
    if (!remote) return;
    // The ports are listed while loading, not in the constructor, because choosing the entry needs
    // the remote's port.
    FillSerialPorts(*fPorts, *Instance(), remote->GetPort());
}

void TBaseComPortRemoteConfigForm::SaveToObject() {
    const TRef<IBaseComPortRemote> remote = Supports<IBaseComPortRemote>(ConfiguredObject());
    // A combo box without entries has the index -1; the remote then keeps its port instead of
    // getting an empty name.
    if (remote && fPorts->currentIndex() >= 0) remote->SetPort(fPorts->currentText().toStdString());
}

// ---- TBaseRESTActionConfigForm --------------------------------------------

const TActionConfigFormClass<TBaseRESTActionConfigForm, IBaseRESTAction, 2> TBaseRESTActionConfigForm::Class(
    "TBaseRESTActionConfigForm");

TBaseRESTActionConfigForm::TBaseRESTActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance,
                                                     TRef<IInterface> iObject, void* iParams)
    : TBaseActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    fActionPage = AddPage("Action", "tsAction");
    auto* layout = new QVBoxLayout(fActionPage);
    auto* server = new QGroupBox(Translated("REST Server"), fActionPage);
    server->setObjectName("gbServer");
    auto* form = new QFormLayout(server);
    fHost = new QLineEdit(server);
    fHost->setObjectName("edHostname");
    fPort = new QLineEdit(server);
    fPort->setObjectName("edPort");
    fUser = new QLineEdit(server);
    fUser->setObjectName("edUser");
    fPassword = new QLineEdit(server);
    fPassword->setObjectName("edPassword");
    fPassword->setEchoMode(QLineEdit::Password);
    form->addRow(Translated("Host name or IP:"), fHost);
    form->addRow(Translated("Port:"), fPort);
    form->addRow(Translated("User:"), fUser);
    form->addRow(Translated("Password:"), fPassword);
    layout->addWidget(server);
    // This stretch has to remain the layout's last item: it pushes the groups to the top, and the
    // command form inserts its own group just in front of it.
    layout->addStretch();
}

void TBaseRESTActionConfigForm::LoadFromObject() {
    TBaseActionConfigForm::LoadFromObject();
    const TRef<IBaseRESTAction> action = Supports<IBaseRESTAction>(ConfiguredObject());
    if (!action) return;
    fHost->setText(Text(action->GetHostname()));
    fPort->setText(QString::number(action->GetPort()));
    fUser->setText(Text(action->GetUser()));
    fPassword->setText(Text(action->GetPassword()));
}

void TBaseRESTActionConfigForm::SaveToObject() {
    TBaseActionConfigForm::SaveToObject();
    const TRef<IBaseRESTAction> action = Supports<IBaseRESTAction>(ConfiguredObject());
    if (!action) return;
    action->SetHostname(fHost->text().toStdString());
    // Spaces around the number are cut off first, so " 8080 " is stored as 8080.
    if (int32_t port = 0; TryStrToInt(fPort->text().trimmed().toStdString(), port)) action->SetPort(port);
    action->SetUser(fUser->text().toStdString());
    action->SetPassword(fPassword->text().toStdString());
}

// ---- TRESTExecuteCommandActionConfigForm ----------------------------------

const TActionConfigFormClass<TRESTExecuteCommandActionConfigForm, IRESTExecuteCommandAction, 3>
    TRESTExecuteCommandActionConfigForm::Class("TRESTExecuteCommandActionConfigForm");

TRESTExecuteCommandActionConfigForm::TRESTExecuteCommandActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                         const TRef<IInstanceData>& iInstance,
                                                                         TRef<IInterface> iObject, void* iParams)
    : TBaseRESTActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // The base constructor has already run, so the page and its layout exist. The cast relies on
    // the layout being the QVBoxLayout created there, since QLayout itself has no insertWidget.
    auto* layout = static_cast<QVBoxLayout*>(ActionPage()->layout());
    auto* group = new QGroupBox(Translated("Command"), ActionPage());
    group->setObjectName("gbCommand");
    fCommand = NewCommandCombo(group, *iInstance);
    (new QVBoxLayout(group))->addWidget(fCommand);
    // The base leaves two items, the server group at 0 and the stretch at 1. The count of 2
    // therefore gives index 1 for the new group, and the stretch moves to 2.
    layout->insertWidget(layout->count() - 1, group);
}

// Sets the edit text instead of looking for an index, so a stored command that is not among the
// offered ones can be shown as well.
void TRESTExecuteCommandActionConfigForm::LoadFromObject() {
    TBaseRESTActionConfigForm::LoadFromObject();
    if (const auto action = Supports<IRESTExecuteCommandAction>(ConfiguredObject()))
        fCommand->setEditText(Text(action->GetCommand()));
}

void TRESTExecuteCommandActionConfigForm::SaveToObject() {
    TBaseRESTActionConfigForm::SaveToObject();
    // The current text covers typed and picked commands alike, so saving needs no separate case
    // for them.
    if (const auto action = Supports<IRESTExecuteCommandAction>(ConfiguredObject()))
        action->SetCommand(fCommand->currentText().toStdString());
}

} // namespace korvandi
