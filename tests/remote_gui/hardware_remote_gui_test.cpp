/*
 * Runs hotkey, WM client and joystick remotes and their settings dialogs against a fake instance,
 * with simulated key presses, typed text and a pretend joystick as input. A command sent by a
 * hotkey remote travels as a message to a queue owned by the fixture, which collects the texts
 * until a test takes them. The dialog tests fill a remote, open its form, change the widgets
 * directly and call SaveToObject before they compare the remote. Messages are handled while the
 * GUI runs until idle, so that run has to come before a check that depends on one.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include "core/base/strings_adapter.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/base_message.h"
#include "core/object/message_dispatcher.h"
#include "gui/window_helpers.h"
#include "remote/desktop/hotkey_remote.h"
#include "remote/desktop/wm_client_remote.h"
#include "remote/gui/hardware_remote_dialogs.h"
#include "remote/gui/hotkey_keys.h"
#include "remote/hardware/joystick_remote.h"
#include "support/fake_instance.h"
#include "support/gui_idle.h"
#include "support/scripted_prompts.h"
#include "support/widget_check.h"

namespace korvandi::test {
namespace {

class TCommandsInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    std::string GetProductName() override { return "Korvandi"; }
    TRef<IStrings> GetCommandList() override {
        TRef<TStringsAdapter> list = TStringsAdapter::CreateEmpty();
        list->SetText("PLAYER 1-1 START\nPLAYER 1-1 STOP\nPFL LOAD 1\n");
        return list;
    }
    TRef<TFakeInstance> fInner = TFakeInstance::Create();
};

class HardwareRemoteGuiTest : public testing::Test {
protected:
    HardwareRemoteGuiTest() {
        // The remotes made by Local all report to this one queue. The callback ignores other
        // message types and stores the first data item, the command text. It writes to the fixture
        // through this, so the queue must be gone before the fixture's members are.
        fHeard = fInstance->GetMessageDispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                if (m->GetMessageType() == kMsgRemoteCommand) fCommands.push_back(m->GetData(0).AsString());
            },
            true);
    }
    ~HardwareRemoteGuiTest() override {
        // Each remote is switched off and loses its observer before the queue behind fHeard is
        // deleted, so none is left reporting to a dead handle. The idle run in between lets work
        // already posted finish while the queue still exists.
        for (const TRef<THotkeyRemote>& remote : fRemotes) {
            remote->SetActive(false);
            remote->RemoveObserver(fHeard);
        }
        fRemotes.clear();
        RunGuiUntilIdle();
        fInstance->GetMessageDispatcher()->DeleteQueue(fHeard);
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }
    // Builds an active remote from pairs of key code and command. The table keeps the command as
    // the string and the code as its attached object, so one key may have several rows. The
    // returned reference stays valid because fRemotes holds the remote until the fixture is
    // destroyed.
    THotkeyRemote& Local(std::vector<std::pair<int32_t, std::string>> iEntries) {
        TRef<THotkeyRemote> remote = CreateObject<THotkeyRemote>(Instance());
        TRef<TStringsAdapter> table = TStringsAdapter::CreateEmpty();
        for (const auto& [code, command] : iEntries)
            table->AddObject(command, static_cast<uint32_t>(code));
        remote->SetHotkeys(table.Get());
        remote->AddObserver(fHeard);
        remote->SetActive(true);
        fRemotes.push_back(remote);
        return *remote;
    }
    std::vector<std::string> TakeCommands() {
        RunGuiUntilIdle();
        return std::exchange(fCommands, {});
    }
    TRef<TCommandsInstance> fInstance = MakeRef<TCommandsInstance>();
    std::vector<TRef<THotkeyRemote>> fRemotes;
    std::vector<std::string> fCommands;
    TMessageHandle fHeard = 0;
};

TEST_F(HardwareRemoteGuiTest, KeysInTheProgramsWindowsReachEveryActiveLocalRemote) {
    constexpr int32_t kF1 = 0x70;
    // The codes are Windows virtual keys with modifier bits added by OR: 0x41 is A, 0x31 the 1
    // above the letters and 0x61 the 1 on the keypad. F1 has two rows here and one in the second
    // remote, so a single press gives three commands, in table order and then remote by remote.
    THotkeyRemote& first = Local({{kF1, "FIRST"},
                                  {kF1, "SECOND"},
                                  {0x41, "PFL LOAD 1"},
                                  {0x31 | kShortcutShift, "SHIFTED ONE"},
                                  {0x61, "KEYPAD ONE"}});
    Local({{kF1, "OTHER"}});
    QWidget window;
    auto* edit = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    window.show();
    edit->setFocus();
    RunGuiUntilIdle();

    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"FIRST", "SECOND", "OTHER"}));
    // "A" goes to the control while nothing pre-listens, to the remote while something does.
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(edit->text(), "a");
    // The message goes to the first remote's own handle, and the idle run lets it arrive before
    // the next key press. From then on the remote consumes A, so the text stays at one letter.
    fInstance->GetMessageDispatcher()->PostMessage(first.GetMessageHandle(),
                                                   TBaseMessage::Create(kMsgInstancePFLOn, 0));
    RunGuiUntilIdle();
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(edit->text(), "a");
    // On a US layout Shift and 1 arrive from Qt as an exclamation mark, yet they have to match the
    // row for 0x31 with Shift. The plain 1 has no row and is typed into the control; the keypad 1
    // matches 0x61 and is not, which leaves "a1".
    QTest::keyClick(edit, Qt::Key_Exclam, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_1);
    QTest::keyClick(edit, Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"PFL LOAD 1", "SHIFTED ONE", "KEYPAD ONE"}));
    EXPECT_EQ(edit->text(), "a1");
}

TEST_F(HardwareRemoteGuiTest, TheKeyTableNamesKeysAsThePlatformWritesThem) {
    // The last two codes have no key name and are written as decimal numbers: 0x70 | 0x10000 is
    // 112 + 65536 = 65648.
    const std::pair<int32_t, std::string> cases[] = {
        {0x70 | kShortcutCtrl, "Ctrl+F1"},
        {0x41 | kShortcutShift | kShortcutAlt, "Alt+Shift+A"},
        {0x61, "Num+1"},
        {0xBA, ";"},
        {0x07, "7"},
        {0x70 | 0x10000, "65648"},
    };
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ShortcutText(code), text);
        // A code without a key sequence has nothing to convert back. The others must come through
        // the trip to a Qt key and back unchanged.
        if (KeySequenceOfShortcut(code).isEmpty()) continue;
        const QKeyCombination key = KeySequenceOfShortcut(code)[0];
        EXPECT_EQ(ShortcutOfKeyEvent(key.key(), key.keyboardModifiers()), code);
    }
}

TEST_F(HardwareRemoteGuiTest, TheHotkeyDialogCapturesKeysAndKeepsTheTableInOrder) {
    TScriptedPrompts prompts;
    THotkeyRemote& remote = Local({{0x70, "PLAYER 1-1 START"}, {0x71 | kShortcutCtrl, "PFL LOAD 1"}});
    TFormPtr<TBaseConfigForm> form(TBaseHotkeyRemoteConfigForm::Class.CreateConfigForm(
        nullptr, Instance(), TRef<IInterface>(static_cast<IRemote*>(&remote)), nullptr));
    auto* dialog = static_cast<TBaseHotkeyRemoteConfigForm*>(form.get());
    ASSERT_EQ(dialog->Table()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog->Table()->Input(1), "Ctrl+F2");

    // The answer is queued beforehand because AddClick with no key captured opens a message. No
    // row is added, as the count of three further down shows.
    prompts.MessageAnswers = {0};
    dialog->AddClick();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text, "Select a key first.");
    // A key in the table is selected; a new one is appended with no command.
    QTest::keyClick(dialog->ShortcutEdit(), Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(dialog->ShortcutEdit()->text(), "Ctrl+F2");
    dialog->AddClick();
    EXPECT_EQ(dialog->Table()->currentIndex().row(), 1);
    QTest::keyClick(dialog->ShortcutEdit(), Qt::Key_Space, Qt::AltModifier);
    dialog->AddClick();
    ASSERT_EQ(dialog->Table()->topLevelItemCount(), 3);
    dialog->Table()->topLevelItem(2)->setText(1, "PLAYER 1-1 STOP");
    dialog->Table()->setCurrentItem(dialog->Table()->topLevelItem(0));
    dialog->Table()->DeleteCurrent();
    dialog->show();
    EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{});
    SaveScreenshot(*dialog, "hotkey_remote_dialog");
    dialog->SaveToObject();
    // Entries puts the command before the code, the reverse of the pairs given to Local.
    EXPECT_EQ(remote.Entries(),
              (std::vector<TBaseHotkeyRemote::TEntry>{{"PFL LOAD 1", 0x71 | kShortcutCtrl},
                                                      {"PLAYER 1-1 STOP", 0x20 | kShortcutAlt}}));
}

TEST_F(HardwareRemoteGuiTest, TheWMClientDialogAddsMessagesOnlyWithInputAndValue) {
    TRef<TWMClientRemote> remote = CreateObject<TWMClientRemote>(Instance());
    remote->GetMessages()->SetText("2_5=PLAYER 1-1 START\n");
    remote->SetWindowName("Studio Server");
    TFormPtr<TBaseConfigForm> form(TWMClientRemoteConfigForm::Class.CreateConfigForm(
        nullptr, Instance(), TRef<IInterface>(static_cast<IRemote*>(remote.Get())), nullptr));
    auto* dialog = static_cast<TWMClientRemoteConfigForm*>(form.get());
    EXPECT_EQ(dialog->WindowNameEdit()->text(), "Studio Server");
    EXPECT_FALSE(dialog->AddButton()->isEnabled());
    dialog->InputEdit()->setText("2");
    EXPECT_FALSE(dialog->AddButton()->isEnabled());
    dialog->ValueEdit()->setText("5");
    EXPECT_TRUE(dialog->AddButton()->isEnabled());
    // 2_5 is in the table already, so the count stays at 1. The input field keeps its 2, and the
    // next add, with the value "on", therefore makes the row 2_on with an empty command.
    dialog->AddClick();
    EXPECT_EQ(dialog->Table()->topLevelItemCount(), 1);
    dialog->ValueEdit()->setText("on");
    dialog->AddClick();
    dialog->RegisterEdit()->setText("STUDIO_REGISTER");
    dialog->show();
    EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{});
    SaveScreenshot(*dialog, "wm_client_remote_dialog");
    dialog->findChild<QTabWidget*>()->setCurrentIndex(1);
    EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{});
    SaveScreenshot(*dialog, "wm_client_remote_settings");
    dialog->SaveToObject();
    // A row that is not digits joined by "_" is kept, though loading will not read it back.
    EXPECT_EQ(remote->GetMessages()->GetText(), "2_5=PLAYER 1-1 START\r\n2_on=\r\n");
    EXPECT_EQ(remote->GetRegisterMessage(), "STUDIO_REGISTER");
}

class TTwelveButtons final : public IJoystickBackend {
public:
    class TDevice final : public IJoystickDevice {
    public:
        int ButtonCount() override { return 12; }
        TPoll Poll(TJoystickButtons&) override { return TPoll::Nothing; }
    };
    void Initialize() override {}
    std::vector<TJoystickData> ListDevices() override {
        return {{"{030000005e0400008e02000014010000}", "Studio Pad", "USB Pad"}};
    }
    std::unique_ptr<IJoystickDevice> Open(const TJoystickData&) override {
        return std::make_unique<TDevice>();
    }
};

TEST_F(HardwareRemoteGuiTest, TheJoystickDialogShowsOneRowPerButtonOfTheDevice) {
    TTwelveButtons backend;
    SetJoystickBackend(&backend);
    TJoystickList::Global().Fill(backend);
    TRef<TJoystickRemote> remote = CreateObject<TJoystickRemote>(Instance());
    // The stored ID has capitals where the device reports small letters. It still matches, and
    // saving replaces it with the device's spelling.
    remote->SetJoystickID("{030000005E0400008E02000014010000}");
    // Both lists get 32 entries, more than the device has buttons. Just twelve rows are shown, so
    // saving cuts the list at 12 and the command for button 20 is lost. Buttons count from 1 and
    // rows from 0, which puts button 12 in row 11.
    for (int n = 1; n <= 32; ++n) {
        remote->GetDownCommands()->Add(n == 1 ? "PLAYER 1-1 START" : n == 20 ? "BEYOND" : "");
        remote->GetUpCommands()->Add(n == 12 ? "PLAYER 1-1 STOP" : "");
    }
    {
        TFormPtr<TBaseConfigForm> form(TJoystickRemoteConfigForm::Class.CreateConfigForm(
            nullptr, Instance(), TRef<IInterface>(static_cast<IRemote*>(remote.Get())), nullptr));
        auto* dialog = static_cast<TJoystickRemoteConfigForm*>(form.get());
        EXPECT_EQ(dialog->Devices()->currentText(), "Studio Pad");
        ASSERT_EQ(dialog->Pressed()->topLevelItemCount(), 12);
        EXPECT_EQ(dialog->Pressed()->Command(0), "PLAYER 1-1 START");
        EXPECT_EQ(dialog->Released()->Command(11), "PLAYER 1-1 STOP");
        dialog->show();
        EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{});
        SaveScreenshot(*dialog, "joystick_remote_dialog");
        dialog->SaveToObject();
        EXPECT_EQ(remote->GetDownCommands()->GetCount(), 12);
        EXPECT_EQ(remote->GetProductName(), "Studio Pad");
        EXPECT_EQ(remote->GetJoystickID(), "{030000005e0400008e02000014010000}");
        // Index -1 leaves no device chosen, so there are no rows, and saving then clears the ID
        // and the commands.
        dialog->Devices()->setCurrentIndex(-1);
        EXPECT_EQ(dialog->Pressed()->topLevelItemCount(), 0);
        dialog->SaveToObject();
        EXPECT_EQ(remote->GetJoystickID(), "");
        EXPECT_EQ(remote->GetDownCommands()->GetCount(), 0);
    }
    RunGuiUntilIdle();
    // The backend lives on this function's stack, so the pointer to it is withdrawn before it goes
    // out of scope, after the idle run has dealt with the closed dialog.
    SetJoystickBackend(nullptr);
    TJoystickList::Global().Fill(backend);
}

} // namespace
} // namespace korvandi::test
