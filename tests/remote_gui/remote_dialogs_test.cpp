/*
 * Checks the dialogs for the REST remote and its accounts, for a serial port and for the action
 * that sends a REST command. A form is created from its Class with the object it edits, loads its
 * widgets from that object and writes back when Apply is called; until then the object must keep
 * its old values. The fixture supplies a REST remote with two accounts and two enabled plugins,
 * and the fake instance supplies a fixed list of ports. Prompts and the nested account dialog are
 * answered by scripted values, so no test waits for a user.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "core/base/strings_adapter.h"
#include "core/object/factory.h"
#include "gui/window_helpers.h"
#include "remote/gui/remote_dialogs.h"
#include "remote/rest/rest_routes.h"
#include "remote/rest/rest_server.h"
#include "remote/serial_remote.h"
#include "support/fake_instance.h"
#include "support/gui_idle.h"
#include "support/idle.h"
#include "support/scripted_prompts.h"
#include "support/widget_check.h"

namespace korvandi::test {
namespace {

// Three ports whatever the machine has.
class TListedPorts final : public TInterfacedObject, public ISerialPortManager {
public:
    TRef<IStrings> GetPortList() override {
        TRef<TStringsAdapter> list = TStringsAdapter::CreateEmpty();
        for (const char* name : {"COM1", "COM2", "COM3"})
            list->Add(name);
        return list;
    }
    TRef<IComPort> GetPort(const std::string&) override { return nullptr; }
};

class TDialogInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    std::string GetProductName() override { return "Korvandi"; }
    TRef<ISerialPortManager> GetSerialPortManager() override { return fPorts; }
    TRef<TFakeInstance> fInner = TFakeInstance::Create();
    TRef<ISerialPortManager> fPorts = MakeRef<TListedPorts>();
};

class RemoteDialogsTest : public testing::Test {
protected:
    RemoteDialogsTest() {
        // Three plugins are registered in the factory but only two are named as enabled below,
        // which gives the dialog one row that starts unchecked.
        for (const TClassInfo* info : {&TExecuteCommandRESTPlugin::ClassInfo, &TGeneralReadRESTPlugin::ClassInfo,
                                       &TPlaylistReadRESTPlugin::ClassInfo})
            fInstance->GetFactory()->RegisterClass(IRESTPlugin::IID, info->GetFactoryClass(), 0);
        fRemote = CreateObject<TRESTRemote>(Instance());
        fRemote->SetPort(9412);
        // An account is kept as name=hash, and the hash is made from the name as well as the
        // password, so both are needed to work out an expected value.
        fRemote->GetUsers()->Add("admin=" + RESTPasswordHash("admin", "secret"));
        fRemote->GetUsers()->Add("studio=" + RESTPasswordHash("studio", "pw"));
        fRemote->GetEnabledPlugins()->SetCommaText("ExecuteCommand,PlaylistRead");
    }
    // The dialogs go with deleteLater; they hold the instance, whose
    // dispatcher thread must end with the test.
    ~RemoteDialogsTest() override {
        // As a member, fRemote would be released only after this body, and so after the idle run.
        // Letting it go first means that whatever its release posts is still handled.
        fRemote.Reset();
        RunGuiUntilIdle();
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }
    TFormPtr<TRESTRemoteConfigForm> RESTDialog() {
        // The factory call returns the form under its base type. release() gives up that ownership
        // and the typed pointer takes it over, so the form has one owner throughout.
        TFormPtr<TBaseConfigForm> form(
            TRESTRemoteConfigForm::Class.CreateConfigForm(nullptr, Instance(), TRef<IInterface>(fRemote), nullptr));
        return TFormPtr<TRESTRemoteConfigForm>(static_cast<TRESTRemoteConfigForm*>(form.release()));
    }
    // The account dialog answered with these values and OK.
    static std::function<bool(TRESTEditUserAccountForm&)> Answer(const std::string& iName, const std::string& iPassword,
                                                                const std::string& iConfirm) {
        // The values are captured by copy because the function is stored in the dialog and called
        // after Answer has returned. A read-only name marks the edit mode and is left alone, so a
        // name passed for a password change has no effect. If OkClick refuses the input, the
        // result is not Accepted and the caller gets false, as if the dialog had been cancelled.
        return [=](TRESTEditUserAccountForm& iDialog) {
            if (!iDialog.NameEdit()->isReadOnly()) iDialog.NameEdit()->setText(QString::fromStdString(iName));
            iDialog.PasswordEdit()->setText(QString::fromStdString(iPassword));
            iDialog.ConfirmEdit()->setText(QString::fromStdString(iConfirm));
            iDialog.OkClick();
            return iDialog.result() == QDialog::Accepted;
        };
    }

    TRef<TDialogInstance> fInstance = MakeRef<TDialogInstance>();
    TRef<TRESTRemote> fRemote;
};

TEST_F(RemoteDialogsTest, TheRESTDialogShowsTheRemotesSettingsAndLooksRight) {
    auto dialog = RESTDialog();
    EXPECT_EQ(dialog->windowTitle(), "Configure REST Remote");
    EXPECT_EQ(dialog->PortEdit()->text(), "9412");
    ASSERT_EQ(dialog->Users()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog->Users()->topLevelItem(1)->text(0), "studio");
    EXPECT_FALSE(dialog->Anonymous()->isChecked());
    ASSERT_EQ(dialog->Plugins()->count(), 3);
    // A row shows the plugin's name with its description in parentheses; the inner pair belongs to
    // the description itself.
    EXPECT_EQ(dialog->Plugins()->item(1)->text(), "GeneralRead (General status (read only))");
    EXPECT_EQ(dialog->Plugins()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(dialog->Plugins()->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog->Plugins()->item(2)->checkState(), Qt::Checked);
    // Change and Delete only while a name is selected.
    EXPECT_FALSE(dialog->ChangeButton()->isEnabled());
    dialog->Users()->setCurrentItem(dialog->Users()->topLevelItem(0));
    EXPECT_TRUE(dialog->ChangeButton()->isEnabled());
    EXPECT_TRUE(dialog->DeleteButton()->isEnabled());
    dialog->show();
    EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{});
    SaveScreenshot(*dialog, "rest_remote_dialog");
}

TEST_F(RemoteDialogsTest, AccountsAreAddedChangedAndDeletedOnACopyUntilOK) {
    TScriptedPrompts prompts;
    auto dialog = RESTDialog();
    // Passwords that differ keep the account dialog open; an existing name adds nothing.
    prompts.MessageAnswers = {0, 0};
    // "a" and "b" differ, so OkClick shows the first message and the answer is false. The second
    // attempt passes the account dialog, but ADMIN equals the existing admin when case is ignored,
    // so AddUser refuses it. Neither attempt adds a row.
    dialog->RunUserDialog = Answer("new", "a", "b");
    dialog->AddUser();
    dialog->RunUserDialog = Answer("ADMIN", "x", "x");
    dialog->AddUser();
    ASSERT_EQ(prompts.Messages.size(), 2u);
    EXPECT_EQ(prompts.Messages[0].Text, "Passwords do not match.");
    EXPECT_EQ(prompts.Messages[1].Text, "The user ADMIN already exists.");
    dialog->RunUserDialog = Answer("new", "pw2", "pw2");
    dialog->AddUser();
    dialog->Users()->setCurrentItem(dialog->Users()->topLevelItem(0));
    // Row 0 is admin, whose name cannot be edited, so the empty name is ignored and only the hash
    // changes. Row 1 is studio, and the queued answer 0 confirms its deletion. The dialog's copy
    // now holds admin and new, while the remote still has its two old accounts.
    dialog->RunUserDialog = Answer("", "changed", "changed");
    dialog->ChangePassword();
    dialog->Users()->setCurrentItem(dialog->Users()->topLevelItem(1));
    prompts.MessageAnswers = {0};
    dialog->DeleteUser();
    EXPECT_EQ(prompts.Messages.back().Text, "Delete user studio?");
    EXPECT_EQ(fRemote->GetUsers()->GetCount(), 2);
    EXPECT_EQ(fRemote->GetUsers()->GetValue("studio"), RESTPasswordHash("studio", "pw"));

    dialog->Anonymous()->setChecked(true);
    dialog->Plugins()->item(1)->setCheckState(Qt::Checked);
    dialog->Plugins()->item(2)->setCheckState(Qt::Unchecked);
    // A port that is not a number does not stop Apply: the accounts, the anonymous flag and the
    // plugins are stored and the port stays at 9412.
    dialog->PortEdit()->setText("x");
    dialog->Apply();
    EXPECT_EQ(fRemote->GetUsers()->GetText(), "admin=" + RESTPasswordHash("admin", "changed") + "\r\nnew=" +
                                                  RESTPasswordHash("new", "pw2") + "\r\n");
    EXPECT_TRUE(fRemote->GetAnonymousAccess());
    EXPECT_EQ(fRemote->GetEnabledPlugins()->GetCommaText(), "ExecuteCommand,GeneralRead");
    EXPECT_EQ(fRemote->GetPort(), 9412);
    // 65535 is the highest TCP port, so 65536 is a number but out of range, and Apply throws where
    // plain text was passed over. The dialog stays usable, and the next Apply stores 9500.
    dialog->PortEdit()->setText("65536");
    EXPECT_THROW(dialog->Apply(), ERangeError);
    dialog->PortEdit()->setText("9500");
    dialog->Apply();
    EXPECT_EQ(fRemote->GetPort(), 9500);
}

TEST_F(RemoteDialogsTest, TheAccountDialogNeedsANameAndLooksRight) {
    // An empty user name opens the dialog for adding and a given one for editing, where the name
    // is fixed. When adding, a name alone enables OK; the passwords may still be empty.
    TRESTEditUserAccountForm add(nullptr, "");
    EXPECT_EQ(add.windowTitle(), "Add REST User");
    EXPECT_FALSE(add.OkButton()->isEnabled());
    add.NameEdit()->setText("someone");
    EXPECT_TRUE(add.OkButton()->isEnabled());
    EXPECT_EQ(add.PasswordEdit()->echoMode(), QLineEdit::Password);
    add.show();
    EXPECT_EQ(LayoutProblems(add), std::vector<std::string>{});
    SaveScreenshot(add, "rest_user_dialog");
    TRESTEditUserAccountForm edit(nullptr, "admin");
    EXPECT_EQ(edit.windowTitle(), "Edit REST User");
    EXPECT_TRUE(edit.NameEdit()->isReadOnly());
}

TEST_F(RemoteDialogsTest, TheSerialPortDialogOffersTheListedPorts) {
    TRef<TSerialRemote> remote = CreateObject<TSerialRemote>(Instance());
    remote->SetPort("COM2");
    TFormPtr<TBaseConfigForm> dialog(
        TBaseComPortRemoteConfigForm::Class.CreateConfigForm(nullptr, Instance(), TRef<IInterface>(remote), nullptr));
    auto& form = static_cast<TBaseComPortRemoteConfigForm&>(*dialog);
    EXPECT_EQ(form.windowTitle(), "Serial Port Configuration");
    EXPECT_EQ(form.Ports()->count(), 3);
    EXPECT_EQ(form.Ports()->currentText(), "COM2");
    form.show();
    EXPECT_EQ(LayoutProblems(form), std::vector<std::string>{});
    SaveScreenshot(form, "serial_port_dialog");
    // A port not in the list shows the first, and saving stores it.
    remote->SetPort("COM9");
    form.LoadFromObject();
    EXPECT_EQ(form.Ports()->currentText(), "COM1");
    form.Apply();
    EXPECT_EQ(remote->GetPort(), "COM1");
    // SupportsObject gives a score, with 0 for an object the form cannot edit. The serial form
    // accepts the serial remote and turns down the REST remote.
    EXPECT_EQ(TBaseComPortRemoteConfigForm::Class.SupportsObject(TRef<IInterface>(remote)), 1);
    EXPECT_EQ(TBaseComPortRemoteConfigForm::Class.SupportsObject(TRef<IInterface>(fRemote)), 0);
    EXPECT_EQ(TRESTRemoteConfigForm::Class.SupportsObject(TRef<IInterface>(fRemote)), 1);
    remote.Reset();
}

TEST_F(RemoteDialogsTest, TheRESTCommandActionOpensItsDialogWhichKeepsAPortThatIsNoNumber) {
    IFactory& factory = *fInstance->GetFactory();
    // The general REST form is registered beside the specific one, and the lookup has to come back
    // with the specific one for this action.
    RegisterActionConfigForms(factory);
    factory.RegisterClass(kConfigFormCategory, TBaseRESTActionConfigForm::Class.GetFactoryClass(), 0);
    factory.RegisterClass(kConfigFormCategory, TRESTExecuteCommandActionConfigForm::Class.GetFactoryClass(), 0);
    TRef<TRESTExecuteCommandAction> action = CreateObject<TRESTExecuteCommandAction>(Instance());
    const TRef<IInterface> object(static_cast<IAction*>(action.Get()));
    action->SetHostname("studio2");
    action->SetPort(9400);
    action->SetUser("admin");
    action->SetPassword("secret");
    action->SetCommand("AUTOMATION ON");
    TRef<IConfigFormAdapter> adapter = FindConfigForm(Instance(), object);
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->GetClassID(), "TRESTExecuteCommandActionConfigForm");

    TFormPtr<TBaseConfigForm> dialog(
        TRESTExecuteCommandActionConfigForm::Class.CreateConfigForm(nullptr, Instance(), object, nullptr));
    auto& form = static_cast<TRESTExecuteCommandActionConfigForm&>(*dialog);
    EXPECT_EQ(form.HostEdit()->text(), "studio2");
    EXPECT_EQ(form.PortEdit()->text(), "9400");
    EXPECT_EQ(form.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.CommandCombo()->currentText(), "AUTOMATION ON");
    form.show();
    EXPECT_EQ(LayoutProblems(form), std::vector<std::string>{});
    SaveScreenshot(form, "rest_command_action_dialog");

    // "nine" is no number, so 9400 is kept while the user and the command from the same Apply are
    // stored.
    form.PortEdit()->setText("nine");
    form.UserEdit()->setText("studio");
    form.CommandCombo()->setEditText("PLAYLIST 1 NEXT");
    form.Apply();
    EXPECT_EQ(action->GetPort(), 9400);
    EXPECT_EQ(action->GetUser(), "studio");
    EXPECT_EQ(action->GetCommand(), "PLAYLIST 1 NEXT");
    // A leading blank does not make the text invalid: " 9401" is read as 9401.
    form.PortEdit()->setText(" 9401");
    form.Apply();
    EXPECT_EQ(action->GetPort(), 9401);
}

} // namespace
} // namespace korvandi::test
