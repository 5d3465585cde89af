/*
 * Runs the hot key, joystick and window message remotes against fakes of the platform, so the
 * tests need no desktop, pad or server window. Remotes made by Make report to the message handle
 * of fRemote; their commands end up in fCommands, which TakeCommands fetches and empties. Each
 * fake is put in place by a global setter, and its fixture turns the remotes off before taking it
 * out again. Much of the work goes through posted messages, so the main thread has to run before
 * results are checked. A failed activation does not throw: it leaves the remote inactive and a
 * line in the log.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <set>

#include "core/base/value_conversions.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/base_message.h"
#include "remote/desktop/hotkey_remote.h"
#include "remote/desktop/wm_client_remote.h"
#include "remote/hardware/joystick_remote.h"
#include "remote/serial_remote.h"
#include "rest_fixture.h"

namespace korvandi::test {
namespace {

// Virtual key codes as Windows numbers them; a shortcut carries the modifiers in the bits above.
constexpr int32_t kF1 = 0x70;
constexpr int32_t kF2 = 0x71;

// The remotes of a test, each handing its commands to the controller.
class HardwareRemoteTest : public RESTTest {
protected:
    // Fixtures with a fake platform turn their remotes off in their own destructors as well,
    // because their members, the fake among them, are already gone when this body runs.
    ~HardwareRemoteTest() override {
        for (const TRef<IRemote>& remote : fMade)
            remote->SetActive(false);
        fMade.clear();
        RunMainThreadUntilIdle();
    }
    template <class T> TRef<T> Make() {
        TRef<T> remote = CreateObject<T>(Instance());
        remote->AddObserver(fInstance->fRemote->GetMessageHandle());
        fMade.emplace_back(remote.Get());
        return remote;
    }
    // The entries come as a list rather than a map because a key may occur more than once, and
    // their order decides the order of the commands. The key code travels as the object attached
    // to the command string.
    template <class T> TRef<T> MakeHotkeys(std::vector<std::pair<int32_t, std::string>> iEntries) {
        TRef<T> remote = Make<T>();
        TRef<TStringsAdapter> table = TStringsAdapter::CreateEmpty();
        for (const auto& [code, command] : iEntries)
            table->AddObject(command, static_cast<uint32_t>(code));
        remote->SetHotkeys(table.Get());
        return remote;
    }
    void Post(TInstanceObject& iRemote, const char* iType) {
        Dispatcher().PostMessage(iRemote.GetMessageHandle(), TBaseMessage::Create(iType, 0));
        RunMainThreadUntilIdle();
    }
    // Commands arrive as messages, so the main thread runs before the list is read. The exchange
    // leaves the list empty, which is why each call returns just what came since the last one.
    std::vector<std::string> TakeCommands() {
        RunMainThreadUntilIdle();
        std::lock_guard lock(fMutex);
        return std::exchange(fCommands, {});
    }
    std::vector<TRef<IRemote>> fMade;
};

// The result of DispatchLocalHotkey tells whether an entry took the key. One press runs every
// matching entry, first by remote and then by place in the table, which gives "A ONE", "A TWO", "B
// ONE". Modifiers have to match exactly: F1 with Alt finds nothing although plain F1 has entries.
TEST_F(HardwareRemoteTest, EveryActiveLocalRemoteHearsTheKeysAndPFLCommandsWaitForAPreListening) {
    TRef<THotkeyRemote> first = MakeHotkeys<THotkeyRemote>({{kF1, "A ONE"},
                                                            {kF1 | kShortcutCtrl, "A CTRL"},
                                                            {kF1, "A TWO"},
                                                            {kF2, "PFL LOAD 1"},
                                                            {kF2 | kShortcutShift, ""}});
    TRef<THotkeyRemote> second = MakeHotkeys<THotkeyRemote>({{kF1, "B ONE"}});
    first->SetActive(true);
    second->SetActive(true);

    EXPECT_TRUE(DispatchLocalHotkey(kF1));
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"A ONE", "A TWO", "B ONE"}));
    EXPECT_TRUE(DispatchLocalHotkey(kF1 | kShortcutCtrl));
    EXPECT_FALSE(DispatchLocalHotkey(kF1 | kShortcutAlt));
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"A CTRL"}));

    // "PFL " entries pass while nothing pre-listens; an empty command runs nothing.
    EXPECT_FALSE(DispatchLocalHotkey(kF2));
    Post(*first, kMsgInstancePFLOn);
    EXPECT_TRUE(DispatchLocalHotkey(kF2));
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"PFL LOAD 1"}));
    Post(*first, kMsgInstancePFLOff);
    EXPECT_FALSE(DispatchLocalHotkey(kF2));

    // Leaving silences only the one that leaves.
    first->SetActive(false);
    EXPECT_TRUE(DispatchLocalHotkey(kF1));
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"B ONE"}));
    second->SetEnabled(false);
    EXPECT_FALSE(DispatchLocalHotkey(kF1));
    EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(HardwareRemoteTest, ALocalRemoteDroppedFromTheActiveRemoteListHearsNoMoreKeys) {
    // In the list, the remote's commands reach the controller through it.
    TRef<THotkeyRemote> remote = CreateObject<THotkeyRemote>(Instance());
    TRef<TStringsAdapter> table = TStringsAdapter::CreateEmpty();
    table->AddObject("ONE", static_cast<uint32_t>(kF1));
    remote->SetHotkeys(table.Get());
    // Nobody activates the remote by hand in this test: it starts to hear keys when it is added to
    // a list that is active.
    fInstance->fRemote->SetActive(true);
    fInstance->fRemote->Add(remote);
    EXPECT_TRUE(DispatchLocalHotkey(kF1));
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"ONE"}));
    fInstance->fRemote->Remove(remote);
    EXPECT_FALSE(remote->GetActive());
    EXPECT_FALSE(DispatchLocalHotkey(kF1));
    EXPECT_TRUE(TakeCommands().empty());
    fInstance->fRemote->SetActive(false);
}

// Loading takes any whole number and the range is checked on activation, so -1 and 65536 load
// without an exception and then fail in SetActive. 65535 is the highest code that passes. Text
// that is no number, such as "F1", already fails while loading.
TEST_F(HardwareRemoteTest, TheHotkeyTableLoadsSavesAndRefusesBadCodes) {
    struct TCase {
        std::string Key;
        std::string Error;
    };
    const TCase cases[] = {
        {"-1", "E: Error (de-)activating object \"Hotkeys (local)\": Shortcut -1 is out of range (0..65535)"},
        {"65536",
         "E: Error (de-)activating object \"Hotkeys (local)\": Shortcut 65536 is out of range (0..65535)"},
        {"65535", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        // The log grows over the cases, so its size is kept to tell a new line from one an earlier
        // case left. Without a new line, the comparison below uses an empty text.
        const size_t logged = Log().size();
        fInstance->fConfig->WriteString("remote", "Remote0", "Key0", c.Key);
        TRef<THotkeyRemote> remote = Make<THotkeyRemote>();
        remote->LoadConfig("remote", "Remote0");
        remote->SetActive(true);
        EXPECT_EQ(remote->GetActive(), c.Error.empty());
        EXPECT_EQ(Log().size() > logged ? Log().back() : "", c.Error);
        remote->SetActive(false);
    }
    fInstance->fConfig->WriteString("remote", "Remote1", "Key0", "F1");
    TRef<THotkeyRemote> broken = Make<THotkeyRemote>();
    EXPECT_THROW(broken->LoadConfig("remote", "Remote1"), EConvertError);

    // "Action%d" missing gives an empty command; the first empty "Key%d" ends the table.
    fInstance->fConfig->WriteSectionValues(
        "remote", "Remote2", {"Key0=16496", "Action0=PLAYER 1-1 START", "Key1=113", "Key3=114"});
    // 16496 is 0x4070, the Ctrl bit 0x4000 with F1 as 0x70, and 113 is 0x71, F2. Key2 is not
    // there, so reading stops before Key3 and 114 is neither loaded nor written by the save below.
    TRef<TSystemHotkeyRemote> loaded = Make<TSystemHotkeyRemote>();
    loaded->LoadConfig("remote", "Remote2");
    EXPECT_EQ(loaded->Entries(),
              (std::vector<TBaseHotkeyRemote::TEntry>{{"PLAYER 1-1 START", kF1 | kShortcutCtrl}, {"", kF2}}));
    loaded->SaveConfig("remote", "Remote3");
    EXPECT_EQ(fInstance->fConfig->ReadSectionValues("remote", "Remote3"),
              (std::vector<std::string>{"Enabled=on", "Key0=16496", "Action0=PLAYER 1-1 START", "Key1=113",
                                        "Action1="}));
}

// Keys registered desktop-wide as a window system would: a key listed in
// fTaken belongs to another program.
class TFakeHotkeyPlatform final : public IHotkeyPlatform {
public:
    void WatchLocalKeys() override {}
    std::string SystemHotkeysUnavailable() override { return fUnavailable; }
    // A key in fTaken is refused by the return value, not by an exception. Grabs are kept by id,
    // so two entries with the same key both get one.
    bool GrabHotkey(int64_t iId, const TShortcutKey& iKey, std::function<void()> iPressed) override {
        if (fTaken.contains(iKey.VirtualKey)) return false;
        fGrabs[iId] = {iKey.VirtualKey, iKey.Modifiers, std::move(iPressed)};
        return true;
    }
    void UngrabHotkey(int64_t iId) override { fGrabs.erase(iId); }
    void Press(uint8_t iKey, uint32_t iModifiers = 0) {
        // Goes through a copy of the grabs, because a handler may grab or release keys and so
        // change fGrabs during the loop. Handlers run in the order of their ids.
        for (const auto& [id, grab] : std::map(fGrabs))
            if (grab.Key == iKey && grab.Modifiers == iModifiers) grab.Pressed();
    }
    struct TGrab {
        uint8_t Key;
        uint32_t Modifiers;
        std::function<void()> Pressed;
    };
    std::map<int64_t, TGrab> fGrabs;
    std::set<uint8_t> fTaken;
    std::string fUnavailable;
};

class SystemHotkeyTest : public HardwareRemoteTest {
protected:
    SystemHotkeyTest() { SetHotkeyPlatform(&fPlatform); }
    // The remotes release their keys through the platform, so they are turned off while the fake
    // is still in place.
    ~SystemHotkeyTest() override {
        for (const TRef<IRemote>& remote : fMade)
            remote->SetActive(false);
        SetHotkeyPlatform(nullptr);
    }
    TFakeHotkeyPlatform fPlatform;
};

TEST_F(SystemHotkeyTest, NormalKeysWorkWhileActiveAndPFLKeysWhileAPreListeningRuns) {
    fPlatform.fTaken = {0x72};
    TRef<TSystemHotkeyRemote> remote = MakeHotkeys<TSystemHotkeyRemote>(
        {{kF1 | kShortcutAlt, "NEXT"}, {kF2, "PFL STOP"}, {0x72, "TAKEN"}, {kF1 | kShortcutAlt, "AGAIN"}});
    // A pre-listening that starts before the activation takes effect with it.
    Post(*remote, kMsgInstancePFLOn);
    remote->SetActive(true);
    ASSERT_TRUE(remote->GetActive());
    // Four entries give three grabs: 0x72 is refused, and the two entries for F1 with Alt each
    // have their own. A refused key does not keep the remote from becoming active.
    EXPECT_EQ(fPlatform.fGrabs.size(), 3u);
    EXPECT_FALSE(remote->NormalKeys().Registered(1));

    // The remote has split the shortcut into key 0x70 and a modifier in the platform's own flags,
    // so the press uses kHotkeyModAlt and not kShortcutAlt.
    fPlatform.Press(0x70, kHotkeyModAlt);
    fPlatform.Press(0x71);
    fPlatform.Press(0x72);
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"NEXT", "AGAIN", "PFL STOP"}));

    Post(*remote, kMsgInstancePFLOff);
    fPlatform.Press(0x71);
    EXPECT_TRUE(TakeCommands().empty());
    // A changed table registers again; a press of the old keys that comes
    // after the change (from the platform's thread) is dropped.
    const std::map<int64_t, TFakeHotkeyPlatform::TGrab> old = fPlatform.fGrabs;
    TRef<TStringsAdapter> table = TStringsAdapter::CreateEmpty();
    table->AddObject("NEW", kF1 | kShortcutAlt);
    remote->SetHotkeys(table.Get());
    for (const auto& [id, grab] : old) grab.Pressed();
    fPlatform.Press(0x70, kHotkeyModAlt);
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"NEW"}));

    remote->SetActive(false);
    EXPECT_TRUE(fPlatform.fGrabs.empty());
}

// An empty table has nothing to register, so it does not matter that the window system cannot be
// used. The log is compared as a whole, which also shows that the first activation left no line.
TEST_F(SystemHotkeyTest, WithoutTheWindowSystemOnlyAnEmptyTableActivates) {
    fPlatform.fUnavailable = "the window system \"wayland\" is no X11 display";
    TRef<TSystemHotkeyRemote> empty = MakeHotkeys<TSystemHotkeyRemote>({});
    empty->SetActive(true);
    EXPECT_TRUE(empty->GetActive());
    TRef<TSystemHotkeyRemote> remote = MakeHotkeys<TSystemHotkeyRemote>({{kF1, "NEXT"}});
    remote->SetActive(true);
    EXPECT_FALSE(remote->GetActive());
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "E: Error (de-)activating object \"Hotkeys (system-wide)\": System-wide "
                         "hot keys are not available: the window system \"wayland\" is no X11 "
                         "display"}));
}

// Game controllers whose buttons the test sets between polls.
class TFakeJoystickBackend final : public IJoystickBackend {
public:
    class TDevice final : public IJoystickDevice {
    public:
        explicit TDevice(TFakeJoystickBackend& iBackend) : fBackend(iBackend) {}
        int ButtonCount() override { return 12; }
        // While unplugged, the buttons stay untouched and the poll is not counted. Otherwise the
        // whole state is handed over, and finding the changes is left to the remote.
        TPoll Poll(TJoystickButtons& oButtons) override {
            if (fBackend.fUnplugged) return TPoll::Gone;
            oButtons = fBackend.fButtons;
            ++fBackend.fPolls;
            return TPoll::Read;
        }
        TFakeJoystickBackend& fBackend;
    };
    void Initialize() override {}
    std::vector<TJoystickData> ListDevices() override {
        // Both pads have the same GUID, so the second one is told apart by the "#2" behind it.
        return {{kPad, "Studio Pad", "USB Pad"}, {std::string(kPad) + "#2", "Studio Pad 2", "USB Pad"}};
    }
    std::unique_ptr<IJoystickDevice> Open(const TJoystickData&) override {
        return std::make_unique<TDevice>(*this);
    }
    static constexpr const char* kPad = "{030000005e0400008e02000014010000}";
    TJoystickButtons fButtons{};
    bool fUnplugged = false;
    int fPolls = 0;
};

class JoystickTest : public HardwareRemoteTest {
protected:
    JoystickTest() {
        SetJoystickBackend(&fBackend);
        TJoystickList::Global().Fill(fBackend);
    }
    ~JoystickTest() override {
        for (const TRef<IRemote>& remote : fMade)
            remote->SetActive(false);
        SetJoystickBackend(nullptr);
        TJoystickList::Global().Fill(fBackend);
    }
    // One polling interval.
    void Tick() {
        // Moving the clock makes the poll due; running the main thread then carries the resulting
        // commands to the controller.
        fClock.Step(kJoystickPollingMs);
        RunMainThreadUntilIdle();
    }
    // The activation may fail, and nothing here checks it, so callers have to ask GetActive()
    // themselves. The test of bad IDs relies on that.
    TRef<TJoystickRemote> Pad(const std::string& iID) {
        fInstance->fConfig->WriteSectionValues("remote", "Remote0",
                                               {"JoystickID=" + iID, "ProductName=Studio Pad",
                                                "Down1=FIRST DOWN", "Down3=THIRD DOWN", "Up3=THIRD UP",
                                                "Down32=LAST"});
        TRef<TJoystickRemote> remote = Make<TJoystickRemote>();
        remote->LoadConfig("remote", "Remote0");
        remote->SetActive(true);
        return remote;
    }
    TFakeJoystickBackend fBackend;
};

TEST_F(JoystickTest, ButtonChangesBecomeCommandsPollByPoll) {
    fBackend.fButtons[2] = 0x80;
    // The fake lists this ID in lower case, so finding the pad does not depend on case. The save
    // at the end writes the ID as it was given here.
    TRef<TJoystickRemote> remote = Pad("{030000005E0400008E02000014010000}");
    ASSERT_TRUE(remote->GetActive());
    EXPECT_EQ(remote->GetCaption(), "Joystick/Gamepad (Studio Pad)");
    // A button held when the device opens is the start state.
    Tick();
    EXPECT_TRUE(TakeCommands().empty());

    // Two changes in one interval: both, in button order.
    fBackend.fButtons[0] = 0x80;
    fBackend.fButtons[2] = 0;
    Tick();
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"FIRST DOWN", "THIRD UP"}));
    // Pressed and released between two polls: not seen.
    fBackend.fButtons[2] = 0x80;
    fBackend.fButtons[2] = 0;
    // Commands count buttons from 1, so index 31 runs "Down32", even though ButtonCount() says 12.
    // The value 1 counts as pressed just as 0x80 does.
    fBackend.fButtons[31] = 1;
    Tick();
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"LAST"}));

    // An unplugged pad is logged once and stays quiet.
    fBackend.fUnplugged = true;
    Tick();
    Tick();
    EXPECT_EQ(Log(), (std::vector<std::string>{"W: Studio Pad: the device was unplugged"}));

    // No polling while no joystick remote is active.
    remote->SetActive(false);
    const int polls = fBackend.fPolls;
    // The pad has to be back before the count is compared: an unplugged one does not raise fPolls,
    // so an unchanged count would prove nothing.
    fBackend.fUnplugged = false;
    Tick();
    EXPECT_EQ(fBackend.fPolls, polls);

    remote->SaveConfig("remote", "Remote1");
    EXPECT_EQ(fInstance->fConfig->ReadSectionValues("remote", "Remote1"),
              (std::vector<std::string>{"Enabled=on", "JoystickID={030000005E0400008E02000014010000}",
                                        "ProductName=Studio Pad", "Down1=FIRST DOWN", "Down3=THIRD DOWN",
                                        "Down32=LAST", "Up3=THIRD UP"}));
}

// The first two IDs fail because they are not well-formed GUIDs. The third one is, but the fake
// lists only the plain ID and "#2", so opening the device fails instead.
TEST_F(JoystickTest, AnIDThatNamesNoListedDeviceFailsTheActivation) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "'' is not a valid GUID value"},
        {"{0300}", "'{0300}' is not a valid GUID value"},
        {"{030000005e0400008e02000014010000}#3", "Create: no such device"},
    };
    for (const auto& [id, error] : cases) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Pad(id)->GetActive());
        EXPECT_EQ(Log().back(),
                  "E: Error (de-)activating object \"Joystick/Gamepad (Studio Pad)\": " + error);
    }
    EXPECT_TRUE(Pad(std::string(TFakeJoystickBackend::kPad) + "#2")->GetActive());
}

// A window system with one server window, "Studio Server", that records what it is sent.
class TFakeWindowMessages final : public IWindowMessagePlatform {
public:
    std::string Unavailable() override { return {}; }
    // A name gets its number on first use, 300 for the first and 301 for the second, and keeps it
    // afterwards. An empty name gives 0 and error 2, the number the activation errors below end
    // with.
    uint32_t RegisterMessage(const std::string& iName, int& oError) override {
        oError = iName.empty() ? 2 : 0;
        if (iName.empty()) return 0;
        const auto [at, added] = fAtoms.try_emplace(iName, static_cast<uint32_t>(300 + fAtoms.size()));
        return at->second;
    }
    // An unknown title gives handle 0 with error 0, which is why the failed search for "Nobody" is
    // logged with a 0 at the end.
    uint64_t FindWindow(const std::string& iTitle, int& oError) override {
        oError = 0;
        return iTitle == "Studio Server" ? 77 : 0;
    }
    // Keeps the input callback so the test can play the server. It is kept even after the window
    // is destroyed, which allows a late input to be tried. The first window is 1001.
    uint64_t CreateClientWindow(uint32_t iInputMessage,
                                std::function<void(uint64_t, int32_t, int32_t)> iInput) override {
        fInput = std::move(iInput);
        fInputMessage = iInputMessage;
        return ++fLastWindow;
    }
    void DestroyClientWindow(uint64_t iWindow) override { fDestroyed.push_back(iWindow); }
    void PostMessage(uint64_t iWindow, uint32_t iMessage, int64_t iFirst, int64_t iSecond) override {
        std::string name;
        // Turns the number back into its name, so the expected posts do not depend on the order of
        // registration.
        for (const auto& [text, atom] : fAtoms)
            if (atom == iMessage) name = text;
        fPosts.push_back(fmt::format("{} {} {} {}", iWindow, name, iFirst, iSecond));
    }
    std::map<std::string, uint32_t> fAtoms;
    std::function<void(uint64_t, int32_t, int32_t)> fInput;
    uint32_t fInputMessage = 0;
    uint64_t fLastWindow = 1000;
    std::vector<uint64_t> fDestroyed;
    std::vector<std::string> fPosts;
};

class WMClientTest : public HardwareRemoteTest {
protected:
    WMClientTest() { SetWindowMessagePlatform(&fPlatform); }
    ~WMClientTest() override {
        for (const TRef<IRemote>& remote : fMade)
            remote->SetActive(false);
        SetWindowMessagePlatform(nullptr);
    }
    // Input keys have the form first value, underscore, second value. "Inputx_5" and "Input3_"
    // lack a number, so they do not make it into the table.
    TRef<TWMClientRemote> Client(const std::string& iWindow) {
        fInstance->fConfig->WriteSectionValues(
            "remote", "Remote0",
            {"WindowName=" + iWindow, "RegisterMessage=STUDIO_REGISTER",
             "UnregisterMessage=STUDIO_UNREGISTER", "SetOutputMessage=STUDIO_OUTPUT",
             "Input2_5=PLAYER 1-1 START", "Inputx_5=NOT READ", "Input3_=NO", "Input12_0=PLAYER 1-1 STOP"});
        TRef<TWMClientRemote> remote = Make<TWMClientRemote>();
        remote->LoadConfig("remote", "Remote0");
        return remote;
    }
    TFakeWindowMessages fPlatform;
};

TEST_F(WMClientTest, RegistersTakesInputsSetsOutputsAndUnregisters) {
    TRef<TWMClientRemote> remote = Client("Studio Server");
    EXPECT_EQ(remote->GetMessages()->GetText(), "2_5=PLAYER 1-1 START\r\n12_0=PLAYER 1-1 STOP\r\n");
    // The inner block checks the text and throws again, so that EXPECT_THROW still sees the
    // exception. Without it, a call that throws nothing would go unnoticed.
    EXPECT_THROW(
        {
            try {
                remote->SetOutput(1, 1);
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "WMClient interface not enabled.");
                throw;
            }
        },
        Exception);
    remote->SetActive(true);
    ASSERT_TRUE(remote->GetActive());
    EXPECT_EQ(remote->GetCaption(), "Window Message Client (Studio Server)");
    EXPECT_EQ(fPlatform.fPosts, (std::vector<std::string>{"77 STUDIO_REGISTER 1001 1024"}));
    EXPECT_EQ(fPlatform.fInputMessage, fPlatform.fAtoms["STUDIO_REGISTER"]);

    fPlatform.fInput(1001, 2, 5);
    // No entry exists for 2_6, so this input runs nothing and the next one is still handled.
    fPlatform.fInput(1001, 2, 6);
    fPlatform.fInput(1001, 12, 0);
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"PLAYER 1-1 START", "PLAYER 1-1 STOP"}));
    remote->SetOutput(4, -1);

    remote->SetActive(false);
    // Inputs on their way to the closed window are not taken; outputs still go out.
    fPlatform.fInput(1001, 2, 5);
    EXPECT_TRUE(TakeCommands().empty());
    // The same call failed before the first activation. After a deactivation it works, as the
    // server window and message number found earlier are still in use.
    remote->SetOutput(4, 0);
    EXPECT_EQ(fPlatform.fPosts,
              (std::vector<std::string>{"77 STUDIO_REGISTER 1001 1024", "77 STUDIO_OUTPUT 4 -1",
                                        "77 STUDIO_UNREGISTER 1001 0", "77 STUDIO_OUTPUT 4 0"}));
    EXPECT_EQ(fPlatform.fDestroyed, (std::vector<uint64_t>{1001}));
}

// Activation looks for the window first, then registers the Register message and then the
// SetOutput message, and stops at the first error. The test repairs one setting at a time to reach
// the next step. A failed attempt leaves the remote inactive, so each SetActive(true) starts over.
TEST_F(WMClientTest, EachFailingActivationStepSaysWhich) {
    TRef<TWMClientRemote> remote = Client("Nobody");
    remote->SetActive(true);
    remote->SetWindowName("Studio Server");
    remote->SetRegisterMessage("");
    remote->SetActive(true);
    remote->SetRegisterMessage("STUDIO_REGISTER");
    remote->SetSetOutputMessage("");
    remote->SetActive(true);
    EXPECT_FALSE(remote->GetActive());
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0],
              "E: Error (de-)activating object \"Window Message Client (Nobody)\": Error determining window "
              "handle: 0");
    EXPECT_EQ(log[1],
              "E: Error (de-)activating object \"Window Message Client (Studio Server)\": Error determining "
              "Register message: 2");
    EXPECT_EQ(log[2],
              "E: Error (de-)activating object \"Window Message Client (Studio Server)\": Error determining "
              "SetOutput message: 2");
}

// The index counts only the window message clients, in list order: the list is serial, client, hot
// keys, client, so index 0 is Remote1 and index 1 is Remote3. Index 2 is one past the last client,
// although the list has an entry at that place.
TEST_F(WMClientTest, ScriptsFindClientsByTheirPlaceAmongTheRemotes) {
    fInstance->fConfig->WriteSectionValues("remote", "Remote0", {"Type=Serial", "Port=COM1", "Enabled=off"});
    fInstance->fConfig->WriteSectionValues("remote", "Remote1", {"Type=WMClient", "WindowName=First"});
    fInstance->fConfig->WriteSectionValues("remote", "Remote2", {"Type=Hotkeys", "Enabled=off"});
    fInstance->fConfig->WriteSectionValues("remote", "Remote3",
                                           {"Type=WMClient", "WindowName=Studio Server",
                                            "RegisterMessage=STUDIO_REGISTER",
                                            "SetOutputMessage=STUDIO_OUTPUT"});
    // LoadConfig creates each remote from its "Type" through the factory, so the classes have to
    // be registered before it runs.
    for (const TClassInfo* info :
         {&TSerialRemote::ClassInfo, &TWMClientRemote::ClassInfo, &THotkeyRemote::ClassInfo})
        Factory().RegisterClass(IRemote::IID, info->GetFactoryClass(), 0);
    fInstance->fRemote->LoadConfig("remote", "Remote%d");
    ASSERT_EQ(fInstance->fRemote->GetCount(), 4);
    EXPECT_EQ(WMClientRemote(*fInstance, 0)->GetWindowName(), "First");
    EXPECT_EQ(WMClientRemote(*fInstance, 1)->GetWindowName(), "Studio Server");
    for (int index : {2, -1}) {
        try {
            SetWMClientOutput(*fInstance, index, 1, 1);
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), fmt::format("No such remote ({}).", index));
        }
    }
    // The client has to be active before an output can be set. This posts its own register
    // message, so only the last post is compared below.
    Supports<IRemote>(WMClientRemote(*fInstance, 1))->SetActive(true);
    SetWMClientOutput(*fInstance, 1, 7, 1);
    EXPECT_EQ(fPlatform.fPosts.back(), "77 STUDIO_OUTPUT 7 1");
    // These remotes were made by the list and are not in fMade, so the fixture would not turn them
    // off. They have to go while the fake platform is still in place.
    fInstance->fRemote->Clear();
}

} // namespace
} // namespace korvandi::test
