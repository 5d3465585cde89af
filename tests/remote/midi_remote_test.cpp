#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <condition_variable>
#include <deque>

#include <fmt/format.h>

#include "core/base/main_thread.h"
#include "core/object/base_message.h"
#include "fake_midi_ports.h"
#include "remote/hardware/midi_remote.h"
#include "remote/remote_script_plugins.h"
#include "remote_script_host.h"
#include "rest_fixture.h"
#include "support/jack_server.h"

namespace korvandi::test {
namespace {

// Appending one character at a time keeps zero bytes, which a C string would end at.
std::string MidiBytes(std::initializer_list<int> iBytes) {
    std::string text;
    for (int b : iBytes)
        text += char(b);
    return text;
}

// A pattern holds status, first and second data byte. MIDI data bytes use seven bits, so the top
// bits of the last two are free as flags: on the third byte it asks for a greater value, on the
// second for a smaller one. 0x903CC0 is 0x90, 0x3C and 0x40 with the "greater" flag; 0x90BC40
// carries the "less" flag on 0x3C. Both flags together mean unequal, and none means equal.
TEST(MidiPatternTest, TheSecondDataByteFollowsThePatternsRule) {
    struct TCase {
        uint32_t Pattern;
        uint8_t Status, Data1, Data2;
        bool Matches;
    };
    const TCase cases[] = {
        {0x903C40, 0x90, 0x3C, 0x40, true},  {0x903C40, 0x90, 0x3C, 0x41, false}, // exactly 64
        {0x903C40, 0x91, 0x3C, 0x40, false}, {0x903C40, 0x90, 0x3D, 0x40, false}, // other channel, other note
        {0x903CC0, 0x90, 0x3C, 0x41, true},  {0x903CC0, 0x90, 0x3C, 0x7F, true},  // ">" 40h: 65..127
        {0x903CC0, 0x90, 0x3C, 0x40, false}, {0x903CC0, 0x90, 0x3C, 0x00, false},
        {0x90BC40, 0x90, 0x3C, 0x3F, true},  {0x90BC40, 0x90, 0x3C, 0x00, true},  // "<" 40h: 0..63
        {0x90BC40, 0x90, 0x3C, 0x40, false}, {0x90BC40, 0x90, 0x3C, 0x7F, false},
        {0x90BCC0, 0x90, 0x3C, 0x00, true},  {0x90BCC0, 0x90, 0x3C, 0x7F, true},  // both: all but 64
        {0x90BCC0, 0x90, 0x3C, 0x40, false}, {0x90BC40, 0x90, 0xBC, 0x00, false}, // the flag is no data bit
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MidiPatternMatches(c.Pattern, c.Status, c.Data1, c.Data2), c.Matches)
            << std::hex << c.Pattern << " " << int(c.Status) << " " << int(c.Data1) << " " << int(c.Data2);
}

// Placeholders are case-sensitive, so $data2 stays as it is, and $STATUS gives the status byte in
// decimal, 0xB0 as 176.
TEST(MidiPatternTest, PlaceholdersAreReplacedAsWrittenOnly) {
    EXPECT_EQ(ExpandMidiCommand("FADER $DATA1 $DATA2;X $DATA2 $data2 $STATUS", 0xB0, 7, 100),
              "FADER 7 100;X 100 $data2 176");
    // A replacement that itself reads like a placeholder is not replaced again.
    EXPECT_EQ(ExpandMidiCommand("$DATA$DATA22", 0xB0, 1, 2), "$DATA22");
}

class MidiRemoteTest : public RESTTest {
protected:
    // The order matters: the remote stops and drops the observer first, messages still waiting are
    // then delivered while their queue exists, and only after that is the queue deleted. Tests
    // that make their own remotes leave fMidi null.
    ~MidiRemoteTest() override {
        if (fMidi) {
            fMidi->SetActive(false);
            fMidi->RemoveObserver(fHeard);
            fMidi.Reset();
        }
        RunMainThreadUntilIdle();
        Dispatcher().DeleteQueue(fHeard);
    }
    // Makes a new remote with each call and puts it in fMidi. Device, events and both observers
    // are set before activation, so the first message already reaches them.
    TMidiRemote& Midi(std::vector<TMidiEvent> iEvents, int iDevice = 0) {
        fMidi = CreateObject<TMidiRemote>(Instance());
        fMidi->SetDevice(iDevice);
        fMidi->SetEvents(iEvents);
        fMidi->AddObserver(fInstance->fRemote->GetMessageHandle());
        fMidi->AddObserver(fHeard);
        fMidi->SetActive(true);
        return *fMidi;
    }
    void Play(int iDevice, const std::string& iBytes) {
        fPorts.Play(iDevice, iBytes);
        RunMainThreadUntilIdle();
    }
    // Announcements arrive through a queue, so the main thread has to run before the list is
    // copied.
    std::vector<std::string> Heard() {
        RunMainThreadUntilIdle();
        std::lock_guard lock(fMutex);
        return fHeardText;
    }

    TFakeMidiPorts fPorts;
    TRef<TMidiRemote> fMidi;
    std::vector<std::string> fHeardText;
    // Declared after fHeardText, which its handler fills. Other message types the observer
    // receives are skipped.
    TMessageHandle fHeard = Dispatcher().CreateQueue(
        [this](const TRef<IBaseMessage>& m) {
            const std::string type = m->GetMessageType();
            if (type != kMsgMidiMessage && type != kMsgMidiSysEx) return;
            std::string text = type;
            // Numbers are written out, but a system exclusive message shows only its length, which
            // keeps expectations short: "MIDI_SYSEX 0 305 bytes".
            for (int i = 0; i < m->GetDataCount(); ++i)
                text += " " + (type == kMsgMidiSysEx && i == 1 ? std::to_string(m->GetData(i).AsString().size()) + " bytes"
                                                               : std::to_string(m->GetData(i).AsInteger()));
            std::lock_guard lock(fMutex);
            fHeardText.push_back(text);
        },
        true);
};

TEST_F(MidiRemoteTest, MatchingMessagesRunTheirCommandsInListOrderAndEveryMessageIsAnnounced) {
    // Two events share a pattern to show that a match does not end the search. 0xB007C0 asks for a
    // value above 64, so the fader at 100 runs its command and at 64 does not.
    Midi({{0x903C40, "FIRST"}, {0xB007C0, "FADER $DATA2"}, {0x903C40, "SECOND"}, {0x913C40, "OTHER CHANNEL"}}, 1);
    ASSERT_TRUE(fMidi->GetActive());
    EXPECT_EQ(fMidi->GetCaption(), "MIDI (1)");
    Play(1, MidiBytes({0x90, 0x3C, 0x40}));
    Play(1, MidiBytes({0xB0, 0x07, 100}));
    Play(1, MidiBytes({0xB0, 0x07, 64}));
    // A program change has a single data byte; the announcement fills the second with 0.
    Play(1, MidiBytes({0xC0, 0x05}));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"FIRST", "SECOND", "FADER 100"}));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"MIDI_MESSAGE 1 144 60 64", "MIDI_MESSAGE 1 176 7 100",
                                                 "MIDI_MESSAGE 1 176 7 64", "MIDI_MESSAGE 1 192 5 0"}));
}

TEST_F(MidiRemoteTest, ASystemExclusiveMessageIsAnnouncedWholeAndRunsNothing) {
    // The second pattern equals the first three bytes of the message below, so it would match if
    // they were taken for a short message.
    Midi({{0xF00000, "NEVER"}, {0xF07E00, "NEVER"}});
    std::string sysex = MidiBytes({0xF0, 0x7E, 0x00});
    // 3 + 300 + 2 bytes make the 305 expected below. The zero near the end shows that the data is
    // not cut off there.
    sysex += std::string(300, '\x11') + char(0) + char(0xF7);
    Play(0, sysex);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Heard(), (std::vector<std::string>{"MIDI_SYSEX 0 305 bytes"}));
}

TEST_F(MidiRemoteTest, TheStoredPortNameIsPreferredAndInputOfAClosedPortIsNotTaken) {
    TMidiRemote& remote = Midi({{0x903C40, "NOTE"}}, 0);
    // Naming a port while the remote is active moves it at once: input 1 opens and input 0, chosen
    // by index, is closed.
    fMidi->SetPortName("In B");
    EXPECT_EQ(remote.GetCaption(), "MIDI (In B)");
    EXPECT_TRUE(fPorts.InputOpen(1));
    EXPECT_FALSE(fPorts.InputOpen(0));
    // A message on its way when the remote closes its port is dropped: the
    // remote's queue waits for the bracket that closes it.
    fMidi->BeginUpdate();
    fPorts.Play(1, MidiBytes({0x90, 0x3C, 0x40}));
    // The port closes while the note is still queued, so the run below finds a message for a
    // remote that no longer listens.
    remote.SetActive(false);
    fMidi->EndUpdate();
    RunMainThreadUntilIdle();
    EXPECT_TRUE(Commands().empty());
    // A name no port has any more: the index is used.
    fPorts.Inputs = {"In A"};
    // The stored name "In B" no longer matches, so the remote falls back to device index 0, set at
    // its creation.
    remote.SetActive(true);
    EXPECT_TRUE(fPorts.InputOpen(0));
    Play(0, MidiBytes({0x90, 0x3C, 0x40}));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"NOTE"}));
}

TEST_F(MidiRemoteTest, DevicesThatCannotBeOpenedLeaveTheRemoteInactiveAndErrorsAreLogged) {
    // 5 is a valid number without a port, while -1 and 65536 lie outside the accepted range and
    // fail with a different error.
    for (int device : {5, -1, 65536}) {
        SCOPED_TRACE(device);
        Midi({}, device);
        EXPECT_FALSE(fMidi->GetActive());
        // The next call of Midi replaces the remote, and the fixture's destructor detaches fHeard
        // only from the last one.
        fMidi->RemoveObserver(fHeard);
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"E: Error (de-)activating object \"MIDI (5)\": no such input",
                                               "E: Error (de-)activating object \"MIDI (-1)\": Range check error",
                                               "E: Error (de-)activating object \"MIDI (65536)\": Range check error"}));
    Midi({}, 1);
    // An error on an open port is logged under the remote's caption; nothing is thrown into the
    // test.
    fPorts.Fail(1, "port went away");
    EXPECT_EQ(Log().back(), "E: MIDI (1): port went away");
}

TEST_F(MidiRemoteTest, EventsAreStoredAsEightHexDigitsAndReadFromAnyHexText) {
    IConfiguration& config = *fInstance->fConfig;
    TRef<TMidiRemote> remote = CreateObject<TMidiRemote>(Instance());
    remote->SetDevice(2);
    // The empty action is there to show that it is stored too, as "Action1=", so the numbering
    // keeps no gap at which loading would stop.
    remote->SetEvents({{0x903C40, "A;B"}, {0xB007C0, ""}});
    remote->SaveConfig("remote", "Remote0");
    EXPECT_EQ(config.ReadSectionValues("remote", "Remote0"),
              (std::vector<std::string>{"Enabled=on", "Device=2", "Message0=00903C40", "Action0=A;B", "Message1=00B007C0",
                                        "Action1="}));

    TRef<TMidiRemote> loaded = CreateObject<TMidiRemote>(Instance());
    // Six lower-case digits are read as well, although saving writes eight upper-case ones.
    config.WriteString("remote", "Remote1", "Message0", "903c40");
    config.WriteString("remote", "Remote1", "Action0", "LOWER");
    config.WriteString("remote", "Remote1", "Message2", "903C41"); // after the gap: not read
    loaded->LoadConfig("remote", "Remote1");
    EXPECT_EQ(loaded->GetEvents(), (std::vector<TMidiEvent>{{0x903C40, "LOWER"}}));

    // A space, letters that are no hex digits, a "$" prefix and a sign are all refused. Loading
    // then raises instead of skipping the event.
    for (const char* bad : {"90 3C", "xyz", "$903C40", "-1"}) {
        SCOPED_TRACE(bad);
        config.WriteString("remote", "Remote2", "Message0", bad);
        TRef<TMidiRemote> failing = CreateObject<TMidiRemote>(Instance());
        EXPECT_THROW(failing->LoadConfig("remote", "Remote2"), EConvertError);
    }
}

class MidiOutputTest : public RESTTest {
protected:
    // The table outlives the test, so its outputs are closed here, before fPorts is destroyed as a
    // member.
    ~MidiOutputTest() override { TMidiOutputTable::Instance().Clear(); }
    TFakeMidiPorts fPorts;
    TMidiOutputTable& fTable = TMidiOutputTable::Instance();
};

TEST_F(MidiOutputTest, ShortAndSystemExclusiveMessagesGoToTheOpenDevice) {
    fTable.Open(1);
    // The status byte decides how many bytes are sent: three for a note, two for a program change
    // and one for 0xF8, which has no data.
    fTable.Out(1, 0x90, 0x3C, 0x40);
    fTable.Out(1, 0xC2, 0x05, 0x99); // a program change has one data byte
    fTable.Out(1, 0xF8, 0, 0);
    fTable.SysEx(1, MidiBytes({0xF0, 0x01, 0x00, 0xF7}));
    EXPECT_EQ(fPorts.Sent[1], (std::vector<std::string>{MidiBytes({0x90, 0x3C, 0x40}), MidiBytes({0xC2, 0x05}), MidiBytes({0xF8}),
                                                        MidiBytes({0xF0, 0x01, 0x00, 0xF7})}));
    // Counts the devices that exist, not the open ones: only device 1 is open here.
    EXPECT_EQ(fTable.DeviceCount(), 2u);
}

TEST_F(MidiOutputTest, OpeningTwiceClosesTheFirstOutputAndClosedDevicesRaise) {
    fTable.Open(0);
    // The count of open outputs staying at 1 shows that the first one was closed and not left
    // behind.
    fTable.Open(0);
    EXPECT_EQ(fPorts.OpenOutputs, 1);
    fTable.Close(0);
    EXPECT_EQ(fPorts.OpenOutputs, 0);
    // Runs the call and compares the exact message. A call that raises nothing is reported as a
    // failure, and the following checks still run.
    auto raises = [](auto iCall, const std::string& iText) {
        try {
            iCall();
            ADD_FAILURE() << "no error, expected " << iText;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), iText);
        }
    };
    raises([&] { fTable.Close(0); }, "MIDI device 0 is not open");
    raises([&] { fTable.Out(7, 0x90, 1, 2); }, "MIDI device 7 is not open");
    raises([&] { fTable.SysEx(3, "x"); }, "MIDI device 3 is not open");
    // The range check comes before the lookup, so -1 is not reported as a device that is not open.
    raises([&] { fTable.Out(-1, 0x90, 1, 2); }, "Range check error");
    raises([&] { fTable.Open(5); }, "MidiOutOpen (device 5): Error 2");
    // Only the failed open leaves a log line; the errors about devices that are not open are
    // raised but not logged.
    EXPECT_EQ(Log(), (std::vector<std::string>{"E: MIDI output device 5: no such output"}));
}

TEST_F(MidiOutputTest, DevicesAreListedInTheSystemLog) {
    fTable.ListDevices();
    // Without any output a single line says so, instead of an empty list.
    fPorts.Outputs.clear();
    fTable.ListDevices();
    EXPECT_EQ(Log(), (std::vector<std::string>{"I: Device 0: Out A", "I: Device 1: Out B", "I: No MIDI output devices found."}));
}

TEST_F(MidiOutputTest, ScriptsOpenSendAndCloseThroughTheModulesPlugin) {
    TRef<TWindowsMidiModule> module = CreateObject<TWindowsMidiModule>(Instance());
    // Has to come before RunScript: it makes the module's MIDI functions known to scripts.
    module->Initialize();
    auto host = RunScript(Instance(), R"(
function Count: cardinal; begin Result := midiOutGetNumDevs; end;
procedure Send(d: integer; s: string);
begin
  MidiOutOpen(d);
  MidiOut(d, $90, 60, 64);
  MidiOutSysEx(d, s);
  MidiOutListDevices;
  MidiOutClose(d);
end;
procedure Close(d: integer); begin MidiOutClose(d); end;
begin end.)");
    EXPECT_EQ(host->GetProcMethod("Count").Call<int64_t>(), 2);
    // The zero byte in the message shows that script strings carry it through to the device.
    host->GetProcMethod("Send").Call(1, Bytes({0xF0, 0x01, 0x00, 0xF7}));
    EXPECT_EQ(fPorts.Sent[1], (std::vector<std::string>{Bytes({0x90, 60, 64}), Bytes({0xF0, 0x01, 0x00, 0xF7})}));
    EXPECT_EQ(fPorts.OpenOutputs, 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"I: Device 0: Out A", "I: Device 1: Out B"}));
    // The table's errors are run-time errors of the script.
    EXPECT_EQ(RaisedText([&] { host->GetProcMethod("Close").Call(1); }), "Runtime error: (11,36) MIDI device 1 is not open");
    EXPECT_EQ(RaisedText([&] { host->GetProcMethod("Send").Call(4, ""); }), "Runtime error: (5,3) MidiOutOpen (device 4): Error 2");
    EXPECT_EQ(RaisedText([&] { host->GetProcMethod("Send").Call(-1, ""); }), "Runtime error: (5,3) Range check error");
}

// A compiled notification script as the plug-in sees it: the procedures it has, recording their calls.
class TRecordingNotificationScript final : public INotificationScriptHost {
public:
    // An empty routine tells the plug-in that the script lacks the procedure; names are asked for
    // in upper case.
    TEventRoutine GetEventRoutine(const std::string& iName, const TEventParams&) override {
        if (iName != "ONMIDIMESSAGE" && !(iName == "ONMIDISYSEX" && fHasSysEx)) return {};
        // The name is captured by copy, as the reference ends with the call. The captured pointer
        // to this object means that no message may reach the plug-in once the script is gone.
        return [this, iName](const TVariantArray& iArgs) {
            std::string call = iName;
            for (const TVariant& arg : iArgs)
                call += " " + (arg.Kind() == TVariant::TKind::vkInteger ? std::to_string(arg.AsInteger()) : "'" + arg.AsString() + "'");
            fCalls.push_back(call);
        };
    }
    bool fHasSysEx = true;
    std::vector<std::string> fCalls;
};

TEST_F(MidiOutputTest, TheNotificationPluginCallsTheProceduresTheScriptHas) {
    TRef<TWindowsMidiModule> module = CreateObject<TWindowsMidiModule>(Instance());
    module->Initialize();
    // Initialize registered the plug-in's class with the factory, and exactly one is expected
    // there.
    const std::vector<TRef<IFactoryClass>> classes = Factory().GetClasses(INotificationScriptPlugin::IID);
    ASSERT_EQ(classes.size(), 1u);
    const TRef<INotificationScriptPlugin> plugin = Required<INotificationScriptPlugin>(classes[0]->CreateInstance(Instance()));
    for (bool sysEx : {true, false}) {
        TRecordingNotificationScript script;
        script.fHasSysEx = sysEx;
        // The same plug-in is bound again in the second pass, which must replace the routines of
        // the first script. Without ONMIDISYSEX the second message is ignored, and "CHANGE" calls
        // nothing in either pass.
        plugin->BindEvents(script);
        plugin->ReceiveMessage(TBaseMessage::CreateWithData(kMsgMidiMessage, {2, 0x90, 60, 64}, 0));
        plugin->ReceiveMessage(TBaseMessage::CreateWithData(kMsgMidiSysEx, {TVariant(2), TVariant(std::string("F0F7"))}, 0));
        plugin->ReceiveMessage(TBaseMessage::CreateWithData("CHANGE", {1}, 0));
        if (sysEx)
            EXPECT_EQ(script.fCalls, (std::vector<std::string>{"ONMIDIMESSAGE 2 144 60 64", "ONMIDISYSEX 2 'F0F7'"}));
        else
            EXPECT_EQ(script.fCalls, (std::vector<std::string>{"ONMIDIMESSAGE 2 144 60 64"}));
    }
}

TEST(MidiNotificationsTest, AnnouncementsReachTheScriptsProcedures) {
    std::vector<std::string> calls;
    TMidiNotifications notifications;
    notifications.ReceiveMessage(*TBaseMessage::CreateWithData(kMsgMidiMessage, {1, 2, 3, 4}, 0)); // unbound: nothing
    notifications.Bind([&](int32_t d, int32_t s, int32_t a, int32_t b) { calls.push_back(fmt::format("M {} {} {} {}", d, s, a, b)); },
                       [&](int32_t d, const std::string& x) { calls.push_back(fmt::format("S {} {}", d, x.size())); });
    notifications.ReceiveMessage(*TBaseMessage::CreateWithData(kMsgMidiMessage, {2, 0x90, 60, 64}, 0));
    notifications.ReceiveMessage(*TBaseMessage::CreateWithData(kMsgMidiSysEx, {TVariant(2), TVariant(MidiBytes({0xF0, 0, 0xF7}))}, 0));
    notifications.ReceiveMessage(*TBaseMessage::CreateWithData("CHANGE", {1}, 0));
    EXPECT_EQ(calls, (std::vector<std::string>{"M 2 144 60 64", "S 2 3"}));
    // Binding again replaces both callbacks, and a null one is skipped: the note that follows adds
    // no call, so the count stays at 2.
    notifications.Bind(nullptr, [&](int32_t, const std::string&) { calls.push_back("sysex only"); });
    notifications.ReceiveMessage(*TBaseMessage::CreateWithData(kMsgMidiMessage, {2, 0x90, 60, 64}, 0));
    EXPECT_EQ(calls.size(), 2u);
}

// A main-thread loop whose posts wake the test, for input from a real MIDI system.
class TSignalledMainThreadLoop final : public IMainThreadLoop {
public:
    TSignalledMainThreadLoop() { SetMainThreadLoop(this); }
    ~TSignalledMainThreadLoop() override { SetMainThreadLoop(nullptr); }
    // The procedure is kept in the window, and each Post queues a copy of it.
    std::unique_ptr<IMainThreadWindow> CreateWindow(std::function<void()> iWindowProc, uint64_t) override {
        return std::make_unique<TWindow>(*this, std::move(iWindowProc));
    }
    // Runs what is posted until iDone holds; false when iLimit (scaled) passes first.
    bool RunUntil(const std::function<bool()>& iDone, std::chrono::seconds iLimit) {
        // The limit is fixed once for the whole call, so a stream of posts does not extend it.
        const auto limit = std::chrono::steady_clock::now() + ScaledLimit(iLimit);
        while (!iDone()) {
            std::function<void()> proc;
            {
                std::unique_lock lock(fLock);
                if (!fPosted.wait_until(lock, limit, [&] { return !fPending.empty(); })) return false;
                proc = fPending.front();
                fPending.pop_front();
            }
            // Runs without the lock, because the procedure may post again and Post takes the same
            // mutex, which is not recursive.
            proc();
        }
        return true;
    }

private:
    struct TWindow final : IMainThreadWindow {
        TWindow(TSignalledMainThreadLoop& iLoop, std::function<void()> iProc) : Loop(iLoop), Proc(std::move(iProc)) {}
        // Empties the whole queue, so no procedure posted for this window runs after it is gone.
        ~TWindow() override {
            std::lock_guard lock(Loop.fLock);
            Loop.fPending.clear();
        }
        void Post() override {
            std::lock_guard lock(Loop.fLock);
            Loop.fPending.push_back(Proc);
            Loop.fPosted.notify_all();
        }
        bool PostPending() override { return false; }
        // Posts only: this loop polls nothing.
        void PollAt(uint64_t) override {}
        TSignalledMainThreadLoop& Loop;
        std::function<void()> Proc;
    };
    std::mutex fLock;
    std::condition_variable fPosted;
    std::deque<std::function<void()>> fPending;
};

// Over a JACK server's MIDI ports: a controller's message into the remote, a
// script's message out to a device.
TEST_F(RESTTest, MidiTravelsThroughJackBothWays) {
    // Declared first and therefore destroyed last: the loop, the MIDI clients and the remote go
    // before the server they use.
    TJackServer server;
    ASSERT_TRUE(server.Ready());
    TSignalledMainThreadLoop loop;
    // Made before the JACK clients: their process threads, which libjack
    // starts, then see it from their start on.
    struct TReceived {
        std::mutex Lock;
        std::condition_variable Came;
        std::vector<unsigned char> MidiBytes;
    } received;
    RtMidiOut controller(RtMidi::UNIX_JACK, "Controller");
    // The controller's output port is what the remote sees as an input, so it is looked up among
    // the input names below.
    controller.openVirtualPort("keys");
    RtMidiIn device(RtMidi::UNIX_JACK, "Device");
    // The callback runs on a thread of the MIDI library, hence the lock. It can capture nothing
    // because a plain function pointer is needed, so the target comes in through the user pointer.
    device.setCallback(
        +[](double, std::vector<unsigned char>* iMessage, void* iReceived) {
            auto& r = *static_cast<TReceived*>(iReceived);
            std::lock_guard lock(r.Lock);
            // Copied because the vector belongs to the library and may change after the callback
            // returns.
            r.MidiBytes = *iMessage;
            r.Came.notify_all();
        },
        &received);
    device.openVirtualPort("in");

    const std::vector<std::string> inputs = MidiPorts().InputNames();
    // JACK puts the client's name in front of the port's, so only a part of the name is searched
    // for.
    const auto keys = std::find_if(inputs.begin(), inputs.end(), [](const std::string& n) { return n.find("keys") != std::string::npos; });
    ASSERT_NE(keys, inputs.end());
    TRef<TMidiRemote> remote = CreateObject<TMidiRemote>(Instance());
    remote->SetPortName(*keys);
    remote->SetEvents({{0x903CC0, "LOUD $DATA2"}});
    remote->AddObserver(fInstance->fRemote->GetMessageHandle());
    remote->SetActive(true);
    ASSERT_TRUE(remote->GetActive());
    // A connection JACK made takes effect in one of the next cycles: a
    // message sent before that is not delivered, so it is sent again until one is.
    const unsigned char note[3] = {0x90, 0x3C, 0x70};
    // The note's velocity 0x70 is 112, above the pattern's 64, so one delivery gives "LOUD 112".
    // Each attempt runs the posted work on this thread for up to two seconds, scaled, and ends as
    // soon as a command is there.
    bool delivered = false;
    for (int attempt = 0; attempt < 5 && !delivered; ++attempt) {
        controller.sendMessage(note, 3);
        delivered = loop.RunUntil([&] { return !Commands().empty(); }, std::chrono::seconds(2));
    }
    ASSERT_TRUE(delivered);
    EXPECT_EQ(Commands().front(), "LOUD 112");
    remote->SetActive(false);

    const std::vector<std::string> outputs = MidiPorts().OutputNames();
    const auto in = std::find_if(outputs.begin(), outputs.end(), [](const std::string& n) { return n.find("Device") != std::string::npos; });
    ASSERT_NE(in, outputs.end());
    TMidiOutputTable& table = TMidiOutputTable::Instance();
    // The device number is the position of the name in the list just read.
    table.Open(int32_t(in - outputs.begin()));
    // The lock is held whenever MidiBytes is looked at, but released for sending so that the
    // callback can take it; wait_for releases it while waiting.
    std::unique_lock lock(received.Lock);
    for (int attempt = 0; attempt < 5 && received.MidiBytes.empty(); ++attempt) {
        lock.unlock();
        table.Out(int32_t(in - outputs.begin()), 0xB0, 7, 99);
        lock.lock();
        received.Came.wait_for(lock, ScaledLimit(std::chrono::seconds(2)),
                               [&] { return !received.MidiBytes.empty(); });
    }
    EXPECT_EQ(received.MidiBytes, (std::vector<unsigned char>{0xB0, 7, 99}));
    lock.unlock();
    // This test does not use the output fixture, so it has to empty the shared table itself, while
    // the JACK server is still running.
    table.Clear();
}

} // namespace
} // namespace korvandi::test
