/*
 * Opens the configuration dialogs of the console remotes and their actions and checks the way of a
 * value from the object into the widgets and back. A dialog loads its object when it is created,
 * edits stay in the dialog, and SaveToObject writes them to the object. The instance behind it is
 * a fake with a fixed list of ports and commands, so what the dialogs offer is the same on every
 * machine. Remotes added to the controller decide what the action dialogs list. Screenshots and a
 * layout check are taken along the way.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

#include "core/base/strings_adapter.h"
#include "core/config/ini_file_configuration.h"
#include "core/config/remote_controller.h"
#include "core/object/base_message.h"
#include "core/object/message_queue.h"
#include "remote/consoles/dhd_actions.h"
#include "remote/gui/console_dialogs.h"
#include "remote/serial_remote.h"
#include "support/fake_instance.h"
#include "support/gui_idle.h"
#include "support/idle.h"
#include "support/temp_folder.h"
#include "support/widget_check.h"

namespace korvandi::test {
namespace {

// Offers three port names whatever the machine has. No port can be opened through it, as GetPort
// returns null.
class TConsolePorts final : public TInterfacedObject, public ISerialPortManager {
public:
    TRef<IStrings> GetPortList() override {
        TRef<TStringsAdapter> list = TStringsAdapter::CreateEmpty();
        for (const char* name : {"COM1", "COM2", "COM3"})
            list->Add(name);
        return list;
    }
    TRef<IComPort> GetPort(const std::string&) override { return nullptr; }
};

// Takes dispatcher and factory from an inner fake instance and answers the rest from its own
// members. The configuration and the controller are null until the fixture sets them.
class TConsoleDialogInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    TRef<ISerialPortManager> GetSerialPortManager() override { return fPorts; }
    TRef<IRemoteController> GetRemoteController() override { return fRemote; }
    TRef<IStrings> GetCommandList() override { return fCommands; }
    // Declared before the other members and so destroyed after them: the dispatcher is still there
    // while they are released.
    TRef<TFakeInstance> fInner = TFakeInstance::Create();
    TRef<IConfiguration> fConfig;
    TRef<ISerialPortManager> fPorts = MakeRef<TConsolePorts>();
    TRef<IRemoteController> fRemote;
    TRef<TStringsAdapter> fCommands = TStringsAdapter::CreateEmpty();
};

class ConsoleDialogsTest : public testing::Test {
protected:
    ConsoleDialogsTest() {
        // Set before the controller is created, because the controller is given this instance and
        // may ask it for the configuration.
        fInstance->fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path());
        fInstance->fRemote = CreateObject<TRemoteController>(Instance());
        // These two entries are what the editor in the logic table offers; a test counts them.
        fInstance->fCommands->Add("PLAYER 1-1 START");
        fInstance->fCommands->Add("PLAYER 1-1 STOP");
    }
    // The queue is run after each step, so messages left by the removed remotes are handled while
    // the controller exists, and those left by the controller while the instance does.
    ~ConsoleDialogsTest() override {
        fInstance->fRemote->Clear();
        RunGuiUntilIdle();
        fInstance->fRemote.Reset();
        RunGuiUntilIdle();
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }
    template <class TForm, class TClassOf>
    TFormPtr<TForm> Dialog(const TClassOf& iClass, const TRef<IInterface>& iObject) {
        // The class object returns a plain base form. The cast down is not checked, so TForm has
        // to be the type that iClass creates. The form has no parent, and the returned pointer
        // owns it.
        TFormPtr<TBaseConfigForm> form(iClass.CreateConfigForm(nullptr, Instance(), iObject, nullptr));
        return TFormPtr<TForm>(static_cast<TForm*>(form.release()));
    }
    template <class T> TRef<T> AddRemote() {
        // The order of these calls sets the order of the remotes in the controller, and with it
        // the numbers the action dialogs give them.
        TRef<T> remote = CreateObject<T>(Instance());
        fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(remote.Get())));
        return remote;
    }

    TTempFolder fFolder;
    TRef<TConsoleDialogInstance> fInstance = MakeRef<TConsoleDialogInstance>();
};

TEST_F(ConsoleDialogsTest, TheRM4200DDialogEditsTheLinkAndTheLogicCommands) {
    TRef<TRM4200DRemote> remote = CreateObject<TRM4200DRemote>(Instance());
    remote->SetCommunicationMode(cmTCP);
    remote->SetSerialPort("COM9");
    remote->SetHostname("console.studio");
    remote->SetTCPPort(2010);
    remote->SetLogicOnCommand(5, "PLAYER 1-1 START");
    auto dialog = Dialog<TBaseRM4200DRemoteConfigForm>(TBaseRM4200DRemoteConfigForm::Class, TRef<IInterface>(remote));
    EXPECT_EQ(dialog->windowTitle(), "Configure DHD Remote Control");
    EXPECT_TRUE(dialog->TCPRadio()->isChecked());
    // A port not listed: the first one.
    EXPECT_EQ(dialog->SerialPorts()->currentText(), "COM1");
    // The checked radio button decides which half can be edited: with TCP the port list is locked
    // and the host name is open.
    EXPECT_FALSE(dialog->SerialPorts()->isEnabled());
    EXPECT_TRUE(dialog->HostnameEdit()->isEnabled());
    EXPECT_EQ(dialog->TCPPortEdit()->text(), "2010");
    // One row for each address from 0 to 4095, so row and address are the same number. Column 0
    // shows the address and is read-only, column 1 holds the command for on, column 2 the one for
    // off.
    QAbstractItemModel& logic = *dialog->LogicView()->model();
    ASSERT_EQ(logic.rowCount(), 4096);
    EXPECT_EQ(logic.index(5, 0).data().toInt(), 5);
    EXPECT_EQ(logic.index(5, 1).data().toString(), "PLAYER 1-1 START");
    EXPECT_FALSE(logic.flags(logic.index(5, 0)) & Qt::ItemIsEditable);
    // The in-place editor offers the instance's commands; what it takes goes into the copy.
    QAbstractItemDelegate* link = dialog->LogicView()->itemDelegate();
    QWidget* editor = link->createEditor(dialog->LogicView()->viewport(), QStyleOptionViewItem(), logic.index(0, 1));
    auto* combo = qobject_cast<QComboBox*>(editor);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    combo->setEditText("ZERO");
    // Text typed into the editor reaches the model by this call, which a view makes itself when
    // editing ends.
    link->setModelData(editor, &logic, logic.index(0, 1));
    delete editor;
    logic.setData(logic.index(4095, 2), "LAST", Qt::EditRole);
    // The remote still has its old value, as the edits above went into the dialog's copy.
    EXPECT_EQ(remote->GetLogicOnCommand(0), "");

    dialog->show();
    EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{});
    SaveScreenshot(*dialog, "rm4200d_remote_dialog");
    dialog->findChild<QTabWidget*>("pcMain")->setCurrentIndex(1);
    SaveScreenshot(*dialog, "rm4200d_logic");
    dialog->SerialRadio()->setChecked(true);
    EXPECT_TRUE(dialog->SerialPorts()->isEnabled());
    EXPECT_FALSE(dialog->TCPPortEdit()->isEnabled());
    dialog->SerialPorts()->setCurrentIndex(2);
    // An empty port number is accepted here and leaves the stored 2010 as it was.
    dialog->TCPPortEdit()->setText("");
    dialog->SaveToObject();
    EXPECT_EQ(remote->GetCommunicationMode(), cmSerial);
    EXPECT_EQ(remote->GetSerialPort(), "COM3");
    EXPECT_EQ(remote->GetTCPPort(), 2010);
    // Address 0 is stored like the others.
    EXPECT_EQ(remote->GetLogicOnCommand(0), "ZERO");
    EXPECT_EQ(remote->GetLogicOffCommand(4095), "LAST");
    dialog->TCPPortEdit()->setText("70000");
    dialog->HostnameEdit()->setText("other");
    // 70000 is above 65535, the highest TCP port number. The save fails although the serial link
    // is chosen, and the stored port stays.
    EXPECT_THROW(dialog->SaveToObject(), ERangeError);
    EXPECT_EQ(remote->GetTCPPort(), 2010);
    EXPECT_EQ(remote->GetLogicOnCommand(5), "PLAYER 1-1 START");
}

TEST_F(ConsoleDialogsTest, TheMonitorShowsTheLastFiftyReceivedPackets) {
    // The first two bytes are the address, high byte first, and the third is the state: 00 05 and
    // 01 read as address 5, on. The length is given because the text would otherwise end at its
    // first zero byte.
    EXPECT_EQ(RM4200DMonitorLine(kRM4200DLogicID, std::string("\x00\x05\x01", 3)),
              "receive: 110E0000 00 05 01 (SETLOGIC 5 1)");
    // With two bytes the state is lacking, so the bytes are shown but not interpreted.
    EXPECT_EQ(RM4200DMonitorLine(kRM4200DLogicID, std::string("\x00\x05", 2)), "receive: 110E0000 00 05 (?)");
    // The number is padded with blanks to eight places, and a packet of another kind gets no
    // explanation behind its bytes.
    EXPECT_EQ(RM4200DMonitorLine(0x1234, "A"), "receive:     1234 41");

    TRef<TRM4200DRemote> remote = CreateObject<TRM4200DRemote>(Instance());
    auto dialog = Dialog<TBaseRM4200DRemoteConfigForm>(TBaseRM4200DRemoteConfigForm::Class, TRef<IInterface>(remote));
    // One packet more than the monitor keeps, numbered 0 to 50: number 0 drops out, 1 becomes the
    // first line, and 50, which is 32 in hexadecimal, the last.
    for (int i = 0; i < 51; ++i)
        fInstance->GetMessageDispatcher()->PostMessage(
            dialog->Queue().GetHandle(),
            TBaseMessage::CreateWithData(kMsgRM4200DReceive, {TVariant(static_cast<uint32_t>(i)), TVariant("")}, 0));
    RunGuiUntilIdle();
    const QStringList lines = dialog->Monitor()->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 50);
    // Just the end of the line is compared, since other text stands before it. The closing blank
    // is there because the packet has no data.
    EXPECT_TRUE(lines.front().endsWith(": receive:        1 ")) << lines.front().toStdString();
    EXPECT_TRUE(lines.back().endsWith(": receive:       32 ")) << lines.back().toStdString();
    dialog->show();
    dialog->findChild<QTabWidget*>("pcMain")->setCurrentIndex(2);
    SaveScreenshot(*dialog, "rm4200d_monitor");
}

TEST_F(ConsoleDialogsTest, ActionDialogsListTheRemotesOfTheirFamily) {
    TRef<TRM4200DSetPFLAction> pfl = CreateObject<TRM4200DSetPFLAction>(Instance());
    // Neither number fits what the dialog can show, so loading has to cope with both.
    pfl->SetRemoteID(5);
    pfl->SetChannel(40000);
    {
        // No RM4200D remote: only the default entry.
        auto dialog = Dialog<TRM4200DSetPFLActionConfigForm>(TRM4200DSetPFLActionConfigForm::Class, TRef<IInterface>(pfl));
        ASSERT_EQ(dialog->RemoteCombo()->count(), 1);
        EXPECT_EQ(dialog->RemoteCombo()->itemText(0), "Default remote");
    }
    // Serial remotes stand between the RM4200D ones to show that the list leaves them out. The
    // second RM4200D remote is the fourth in the controller, yet it is number 2 in the list.
    AddRemote<TSerialRemote>();
    AddRemote<TRM4200DRemote>();
    AddRemote<TSerialRemote>();
    AddRemote<TRM4200DRemote>();
    auto dialog = Dialog<TRM4200DSetPFLActionConfigForm>(TRM4200DSetPFLActionConfigForm::Class, TRef<IInterface>(pfl));
    ASSERT_EQ(dialog->RemoteCombo()->count(), 2);
    EXPECT_EQ(dialog->RemoteCombo()->itemText(1), "Remote 2");
    // A number beyond the list selects the last entry; the channel is shown clamped.
    EXPECT_EQ(dialog->RemoteCombo()->currentIndex(), 1);
    EXPECT_EQ(dialog->ChannelEdit()->value(), 32767);
    dialog->show();
    EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{});
    SaveScreenshot(*dialog, "rm4200d_set_pfl_dialog");
    dialog->ChannelEdit()->setValue(12);
    dialog->ValueOn()->setChecked(true);
    dialog->AutoMuteCheck()->setChecked(true);
    dialog->RemoteCombo()->setCurrentIndex(1);
    dialog->SaveToObject();
    // The position in the list is what gets stored: 0 for the default entry, 1 for "Remote 2".
    EXPECT_EQ(pfl->GetRemoteID(), 1);
    EXPECT_EQ(pfl->GetChannel(), 12);
    EXPECT_TRUE(pfl->GetValue());
    EXPECT_TRUE(pfl->GetAutoMute());

    // The dialog with the highest score edits each action.
    const std::vector<const TBaseConfigForm::TClass*> forms = {
        &TBaseRM4200DActionConfigForm::Class, &TBaseRM4200DChannelValueActionConfigForm::Class,
        &TRM4200DSetPFLActionConfigForm::Class, &TRM4200DSetLogicActionConfigForm::Class};
    // Picks the form with the highest score above 0, or null if there is none. On a tie the
    // earlier form wins, and the general forms come first, so a special form has to score higher
    // than its base, not just as high.
    const auto best = [&](const TRef<IInterface>& iAction) {
        const TBaseConfigForm::TClass* found = nullptr;
        int score = 0;
        for (const TBaseConfigForm::TClass* form : forms)
            if (form->SupportsObject(iAction) > score) {
                score = form->SupportsObject(iAction);
                found = form;
            }
        return found;
    };
    EXPECT_EQ(best(TRef<IInterface>(pfl)), &TRM4200DSetPFLActionConfigForm::Class);
    // There is no form for this action alone in the list, so the one for a channel and a value
    // takes it.
    EXPECT_EQ(best(TRef<IInterface>(CreateObject<TRM4200DSetFaderOnAction>(Instance()))),
              &TBaseRM4200DChannelValueActionConfigForm::Class);
    // This action is left to the most general form.
    EXPECT_EQ(best(TRef<IInterface>(CreateObject<TRM4200DSetAllPFLOffAction>(Instance()))),
              &TBaseRM4200DActionConfigForm::Class);
    TRef<TRM4200DSetLogicAction> logic = CreateObject<TRM4200DSetLogicAction>(Instance());
    EXPECT_EQ(best(TRef<IInterface>(logic)), &TRM4200DSetLogicActionConfigForm::Class);
    auto logicDialog =
        Dialog<TRM4200DSetLogicActionConfigForm>(TRM4200DSetLogicActionConfigForm::Class, TRef<IInterface>(logic));
    EXPECT_EQ(logicDialog->AddressEdit()->maximum(), 4095);
    // The highest address is used to show that the limit itself can be entered and stored.
    logicDialog->AddressEdit()->setValue(4095);
    logicDialog->ValueOn()->setChecked(true);
    logicDialog->SaveToObject();
    EXPECT_EQ(logic->GetAddress(), 4095);
    EXPECT_TRUE(logic->GetValue());
}

TEST_F(ConsoleDialogsTest, TheDMAXDialogEditsTheCommandsOfEachKey) {
    TRef<TDMAXRemote> remote = CreateObject<TDMAXRemote>(Instance());
    remote->SetPort("COM2");
    remote->SetCommand(dkPFL, 32, false, "PFL OFF 32");
    // Both dialogs accept the remote. The higher score lets the special one win over the general
    // serial port dialog.
    EXPECT_EQ(TDMAXRemoteConfigForm::Class.SupportsObject(TRef<IInterface>(remote)), 2);
    EXPECT_EQ(TBaseComPortRemoteConfigForm::Class.SupportsObject(TRef<IInterface>(remote)), 1);
    auto dialog = Dialog<TDMAXRemoteConfigForm>(TDMAXRemoteConfigForm::Class, TRef<IInterface>(remote));
    EXPECT_EQ(dialog->windowTitle(), "D.MAX Interface Configuration");
    ASSERT_EQ(dialog->Pages()->count(), 7);
    EXPECT_EQ(dialog->Pages()->tabText(4), "PFL Off");
    QTreeWidget* pflOff = dialog->CommandPage(dkPFL, false);
    ASSERT_EQ(pflOff->topLevelItemCount(), 32);
    // Inputs count from 1 while rows count from 0, so row 31 is input 32, the last one.
    EXPECT_EQ(pflOff->topLevelItem(31)->text(0), "32");
    EXPECT_EQ(pflOff->topLevelItem(31)->text(1), "PFL OFF 32");
    // Row 0 of the page, so after saving the command is found under input 1.
    dialog->CommandPage(dkNext, true)->topLevelItem(0)->setText(1, "NEXT 1");
    dialog->Ports()->setCurrentIndex(2);
    dialog->show();
    EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{});
    dialog->Pages()->setCurrentIndex(1);
    SaveScreenshot(*dialog, "dmax_remote_dialog");
    dialog->SaveToObject();
    EXPECT_EQ(remote->GetCommand(dkNext, 1, true), "NEXT 1");
    // A command nobody touched comes through the save unchanged.
    EXPECT_EQ(remote->GetCommand(dkPFL, 32, false), "PFL OFF 32");
    EXPECT_EQ(remote->GetPort(), "COM3");
}

} // namespace
} // namespace korvandi::test
