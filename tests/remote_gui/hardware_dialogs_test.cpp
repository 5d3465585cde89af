#include <gtest/gtest.h>

#include <QTest>

#include "remote/fake_midi_ports.h"
#include "remote/gui/hardware_dialogs.h"
#include "support/fake_instance.h"
#include "support/gui_idle.h"
#include "support/idle.h"
#include "support/widget_check.h"

namespace korvandi::test {
namespace {

class THardwareDialogsTest : public testing::Test {
protected:
    // Dialog and remote are locals of the test and already gone here; messages they left are run
    // while the instance still exists.
    ~THardwareDialogsTest() override { RunGuiUntilIdle(); }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }
    template <class TForm> TFormPtr<TForm> Dialog(const TRef<IInterface>& iObject) {
        // The form comes back as its base type; the cast below is right because TForm's own class
        // object has created it.
        TFormPtr<TBaseConfigForm> form(TForm::Class.CreateConfigForm(nullptr, Instance(), iObject, nullptr));
        return TFormPtr<TForm>(static_cast<TForm*>(form.release()));
    }
    static std::vector<std::string> Items(const QComboBox& iCombo) {
        std::vector<std::string> items;
        for (int i = 0; i < iCombo.count(); ++i)
            items.push_back(iCombo.itemText(i).toStdString());
        return items;
    }
    // Joins the first column and the command without a separator, so pattern "90, 3c, 40" and its
    // command read as "90, 3c, 40PLAYER 1-1 START".
    static std::vector<std::string> Rows(const TCommandTable& iTable) {
        std::vector<std::string> rows;
        for (int r = 0; r < iTable.rowCount(); ++r)
            rows.push_back(iTable.item(r, 0)->text().toStdString() + iTable.Command(r));
        return rows;
    }
    void Look(QWidget& iDialog, const std::string& iName) {
        iDialog.show();
        // The layout settles while events are run, so the check has to come after this.
        RunGuiUntilIdle();
        EXPECT_EQ(LayoutProblems(iDialog), std::vector<std::string>{});
        SaveScreenshot(iDialog, iName);
    }
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
};

TEST_F(THardwareDialogsTest, TheMidiDialogListsEventsAddsByPatternAndLearnsFromTheDevice) {
    // Comes before the dialog so that its two inputs are there to be listed, and is destroyed
    // after it.
    TFakeMidiPorts ports;
    TRef<TMidiRemote> remote = CreateObject<TMidiRemote>(Instance());
    remote->SetDevice(5);
    // An event packs three bytes: status, first and second data byte. MIDI data bytes use seven
    // bits, so the eighth is free to mark a comparison: C0 is 40 plus 80 and means above 40, while
    // 80 added to the middle byte, 3C to BC, means below 40.
    remote->SetEvents({{0x903C40, "PLAYER 1-1 START"}, {0x903CC0, "LOUD"}, {0x90BC40, "SOFT"}});
    auto dialog = Dialog<TMidiRemoteConfigForm>(TRef<IInterface>(static_cast<IRemote*>(remote.Get())));
    EXPECT_EQ(dialog->windowTitle(), "MIDI Configuration");
    EXPECT_EQ(Items(*dialog->Devices()), (std::vector<std::string>{"In A", "In B"}));
    EXPECT_EQ(dialog->Devices()->currentIndex(), 1); // beyond the list: the last
    EXPECT_EQ(Rows(*dialog->Events()),
              (std::vector<std::string>{"90, 3c, 40PLAYER 1-1 START", "90, 3c, >40LOUD", "90, 3c, <40SOFT"}));
    EXPECT_FALSE(dialog->AddButton()->isEnabled());
    Look(*dialog, "midi_remote_dialog");

    // An existing pattern is selected, a new one appended with no command.
    dialog->StatusEdit()->setText("90");
    dialog->Data1Edit()->setText("3C");
    dialog->Data2Edit()->setText("40");
    dialog->Modifier()->setCurrentText(">");
    ASSERT_TRUE(dialog->AddButton()->isEnabled());
    // The pattern matches row 1, so no row is added. Capital letters in the input make no
    // difference.
    dialog->AddButton()->click();
    EXPECT_EQ(dialog->Events()->currentRow(), 1);
    dialog->Modifier()->setCurrentText("=");
    dialog->Data2Edit()->setText("7f");
    dialog->AddButton()->click();
    EXPECT_EQ(dialog->Events()->rowCount(), 4);
    EXPECT_EQ(dialog->Events()->currentRow(), 3);
    // Only hexadecimal digits go in.
    QTest::keyClicks(dialog->StatusEdit(), "zz");
    EXPECT_EQ(dialog->StatusEdit()->text(), "90");

    dialog->Capture()->setChecked(true);
    // Capture opens the device chosen in the list, here the second. The stored number 5 was
    // already replaced by the last entry on loading.
    ASSERT_TRUE(ports.InputOpen(1));
    ports.Play(1, std::string("\xB1\x07\x64", 3));
    // What was played reaches the fields once the waiting events have been run.
    RunGuiUntilIdle();
    EXPECT_EQ(dialog->StatusEdit()->text(), "B1");
    EXPECT_EQ(dialog->Data1Edit()->text(), "07");
    EXPECT_EQ(dialog->Data2Edit()->text(), "64");
    dialog->Capture()->setChecked(false);
    EXPECT_FALSE(ports.InputOpen(1));

    dialog->Events()->setCurrentCell(0, 0);
    dialog->DeleteButton()->click();
    dialog->Apply();
    EXPECT_EQ(remote->GetDevice(), 1);
    EXPECT_EQ(remote->GetPortName(), "In B");
    // The first event was deleted. The added one has no mark in its bytes, as it asks for an exact
    // value, and is kept although its command is empty.
    EXPECT_EQ(remote->GetEvents(),
              (std::vector<TMidiEvent>{{0x903CC0, "LOUD"}, {0x90BC40, "SOFT"}, {0x903C7F, ""}}));
}

// Answers in place of the system's HID devices for as long as it lives. Boards can be listed but
// not opened.
class TListedBoards final : public IHidDevices {
public:
    TListedBoards() { SetHidDevices(this); }
    ~TListedBoards() override { SetHidDevices(nullptr); }
    std::vector<THidDeviceInfo> Enumerate() override {
        // Four entries make two boards in the dialog: the first two share a serial number and are
        // shown once, and the last is left out. The product number decides between the 24 and the
        // 64 pin board.
        return {{"/dev/hidraw0", 0x07C0, 0x1501, "000012AB", 3, 3},
                {"/dev/hidraw1", 0x07C0, 0x1501, "000012AB", 8, 8}, // the board's second interface
                {"/dev/hidraw2", 0x1234, 0x1503, "0000BEEF", 8, 8},
                {"/dev/hidraw3", 0x046D, 0xC077, "", 5, 0}};
    }
    std::unique_ptr<IHidDevice> Open(const THidDeviceInfo&) override { throw Exception("not here"); }
};

TEST_F(THardwareDialogsTest, TheIOWarriorDialogOffersARowPerPinOfTheChosenBoard) {
    TListedBoards boards;
    TRef<TIOWarriorRemote> remote = CreateObject<TIOWarriorRemote>(Instance());
    // The index is the pin. Pin 30 lies beyond the 24 of the chosen board and shows up when the
    // larger one is selected.
    std::vector<std::string> on(kIOWarriorPins), off(kIOWarriorPins);
    on[3] = "PLAYER 1-1 START";
    off[3] = "PLAYER 1-1 STOP";
    on[30] = "FAR";
    remote->SetSerial("000012AB");
    remote->SetPortCommands(on, off);
    auto dialog = Dialog<TIOWarriorRemoteConfigForm>(TRef<IInterface>(static_cast<IRemote*>(remote.Get())));
    EXPECT_EQ(dialog->windowTitle(), "IOWarrior Configuration");
    EXPECT_EQ(Items(*dialog->Boards()), (std::vector<std::string>{"IO-Warrior24 (000012AB)", "IO-Warrior64 (0000BEEF)"}));
    EXPECT_EQ(dialog->Boards()->currentIndex(), 0);
    ASSERT_EQ(dialog->OnTable()->rowCount(), 24);
    EXPECT_EQ(Rows(*dialog->OnTable())[3], "3=PLAYER 1-1 START");
    EXPECT_EQ(Rows(*dialog->OffTable())[3], "3=PLAYER 1-1 STOP");
    Look(*dialog, "iowarrior_remote_dialog");

    // OK without touching anything keeps the commands of the rows shown.
    dialog->Apply();
    EXPECT_EQ(remote->GetPortOn()[3], "PLAYER 1-1 START");
    EXPECT_EQ(remote->GetPortOff()[3], "PLAYER 1-1 STOP");
    // A larger board keeps the rows and adds the rest from the stored lists.
    dialog->Boards()->setCurrentIndex(1);
    ASSERT_EQ(dialog->OnTable()->rowCount(), 64);
    EXPECT_EQ(Rows(*dialog->OnTable())[30], "30=FAR");
    // Without a board there are no rows, and Apply then stores an empty serial number and empty
    // command lists.
    dialog->Boards()->setCurrentIndex(-1);
    EXPECT_EQ(dialog->OnTable()->rowCount(), 0);
    dialog->Apply();
    EXPECT_EQ(remote->GetSerial(), "");
    EXPECT_TRUE(remote->GetPortOn().empty());
}

// Takes the place of the system's mixers while it lives. It counts two devices, but opening the
// second one fails.
class TTwoCards final : public IMixerSystem {
public:
    TTwoCards() { SetMixers(this); }
    ~TTwoCards() override { SetMixers(nullptr); }
    int GetDeviceCount() override { return 2; }
    std::unique_ptr<IMixerDevice> Open(int iDevice) override {
        if (iDevice == 1) throw Exception("busy");
        return std::make_unique<TCard>();
    }

private:
    struct TCard final : IMixerDevice {
        // Longer than the dialog shows: the list cuts it after 32 characters, behind the word
        // "longer".
        std::string GetProductName() override { return "HDA Intel PCH with a name longer than thirty-two"; }
        int GetDestinationCount() override { return 2; }
        // Source -1 stands for the destination itself, so each list starts with its name and the
        // sources follow one place later: d 1, s 0 gives "Mic".
        std::string GetLineName(int d, int s) override {
            static const std::vector<std::vector<std::string>> kLines = {{"Master", "PCM", "Line"}, {"Capture", "Mic"}};
            return kLines.at(size_t(d)).at(size_t(s + 1));
        }
        int GetSourceCount(int d) override { return d == 0 ? 2 : 1; }
        bool IsMuted(int, int) override { return false; }
        void SetMute(int, int, bool) override {}
        void GetVolume(int, int, int&, int&) override {}
        void SetVolume(int, int, int, int) override {}
    };
};

TEST_F(THardwareDialogsTest, TheMixerDialogBuildsItsListsFromTheChosenDeviceAndLine) {
    TTwoCards cards;
    TRef<TMuteMixerAction> action = CreateObject<TMuteMixerAction>(Instance());
    // Both numbers are out of range: there are two destinations, and the last one, which is
    // selected instead, has a single source, number 0.
    action->SetDestination(7);
    action->SetSource(1);
    const TRef<IInterface> object(static_cast<IAction*>(action.Get()));
    EXPECT_EQ(TMixerActionConfigForm::Class.SupportsObject(object), 2);
    auto dialog = Dialog<TMixerActionConfigForm>(object);
    // The device that cannot be opened keeps its place with an empty name, so position and device
    // number still agree.
    EXPECT_EQ(Items(*dialog->Devices()), (std::vector<std::string>{"HDA Intel PCH with a name longer", ""}));
    EXPECT_EQ(Items(*dialog->Destinations()), (std::vector<std::string>{"Master", "Capture"}));
    EXPECT_EQ(dialog->Destinations()->currentIndex(), 1); // beyond the list: the last
    EXPECT_EQ(Items(*dialog->Sources()), (std::vector<std::string>{"(All channels)", "Mic"}));
    EXPECT_EQ(dialog->Sources()->currentIndex(), -1); // beyond the list: none
    Look(*dialog, "mixer_action_dialog");

    dialog->Destinations()->setCurrentIndex(0);
    // A combo box sends this signal when a user picks an entry and not on setCurrentIndex, so the
    // test sends it to have the sources rebuilt.
    emit dialog->Destinations()->activated(0);
    EXPECT_EQ(Items(*dialog->Sources()), (std::vector<std::string>{"(All channels)", "PCM", "Line"}));
    EXPECT_EQ(dialog->Sources()->currentIndex(), 0);
    dialog->Apply();
    // The entry for all channels stands before the sources, so a source is stored as its position
    // less one: position 0 becomes -1, and loading turns it back into 0.
    EXPECT_EQ(std::make_tuple(action->GetDevice(), action->GetDestination(), action->GetSource()), std::make_tuple(0, 0, -1));
    dialog->LoadFromObject();
    EXPECT_EQ(dialog->Sources()->currentIndex(), 0);
    // A device that cannot be opened leaves only "(All channels)".
    dialog->Devices()->setCurrentIndex(1);
    emit dialog->Devices()->activated(1);
    EXPECT_EQ(dialog->Destinations()->count(), 0);
    EXPECT_EQ(Items(*dialog->Sources()), (std::vector<std::string>{"(All channels)"}));
}

} // namespace
} // namespace korvandi::test
