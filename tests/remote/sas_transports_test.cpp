/*
 * Runs the SAS remotes over real links and checks, byte for byte, what a console receives from
 * them. The TCP remote talks to a console on loopback, the serial remote to a pty, and both are
 * also reached from scripts. The usual path is a call on the remote, a run of the queues until
 * idle, then a comparison of the bytes taken at the console's end, as hexadecimal text so that a
 * failure can be read. Passes of the connection are driven by stepping the virtual clock, while
 * bytes coming from a console cross real reader threads and are waited for in real time.
 */
#include <gtest/gtest.h>

#include "core/instance/serial_port_manager.h"
#include "playout/engine_fixture.h"
#include "remote/consoles/sas_actions.h"
#include "remote/consoles/sas_script.h"
#include "remote/consoles/sas_transports.h"
#include "remote/desktop/wm_client_remote.h"
#include "remote/remote_library.h"
#include "remote/remote_script_objects.h"
#include "remote/serial_remote.h"
#include "rest_fixture.h"
#include "sas_console.h"
#include "sas_test_support.h"
#include "script/host/script_host.h"
#include "support/pty_pair.h"
#include "support/real_time_wait.h"

namespace korvandi::test {
namespace {

using namespace sas;
using Texts = std::vector<std::string>;

std::string Frame(uint8_t iCommand, const std::string& iData = {}) {
    return BuildFrame(iCommand, iData);
}

const std::string kReset = Frame(SAS_RESET);
// Closes the opening sequence of a TCP connection and is then expected once per connection pass.
const std::string kKeepAlive = Frame(SAS_GET_DEVSTATUS);

std::string Selection(const std::string& iName) {
    return Frame(SAS_SELECT_SOURCE, PaddedSourceName(iName));
}

// The fader goes in as one raw byte after the padded name: Selected("MIC1", 3) carries 03 there,
// not the digit '3'.
std::string Selected(const std::string& iName, uint8_t iFader) {
    return Frame(SAS_SOURCE_SELECTED, PaddedSourceName(iName) + static_cast<char>(iFader));
}

// The TCP remote against a console on loopback, on the engine's virtual clock.
class IPSASRemoteTest : public EngineTest {
protected:
    // MIC1 is a player's source and PHONE one of the other sources. These two names account for
    // the two selections, in this order, that the tests expect after each reset.
    IPSASRemoteTest() {
        RegisterInterfaces(RemoteInterfaces());
        Engine();
        fRemote = CreateObject<TIPSASRemote>(Instance());
        fRemote->SetPlayerSourceName(0, 1, "MIC1");
        TRef<IStrings> others = TStringsAdapter::CreateEmpty();
        others->Add("PHONE");
        fRemote->SetOtherSources(others.Get());
    }
    // Some tests add the remote to the controller, so that list is emptied before the fixture
    // drops its own reference. The last run lets work still queued finish while the fixture
    // exists.
    ~IPSASRemoteTest() override {
        fInstance->fRemote->Clear();
        fRemote.Reset();
        RunUntilIdle();
    }
    // The system completes a loopback connection as soon as the console listens, so the remote can
    // connect during RunUntilIdle and be accepted afterwards. The function returns void because
    // ASSERT_TRUE needs that.
    void Connect() {
        fRemote->SetHost("127.0.0.1");
        fRemote->SetPort(fConsole.Port());
        fRemote->SetActive(true);
        RunUntilIdle();
        ASSERT_TRUE(fConsole.Accept());
        ASSERT_TRUE(fRemote->GetConnected());
    }
    // The console's bytes arrive; the reader wakes for them and hands them on.
    void ConsoleSends(const std::string& iBytes) {
        // The target is worked out before sending. Read afterwards, the counter could already
        // include these bytes, and the wait would be for bytes that never come.
        const uint64_t taken = fRemote->GetBytesTaken() + iBytes.size();
        fConsole.Send(iBytes);
        // The reader works in real time, so stepping the virtual clock would not bring the bytes
        // in. Once they are counted, the run below handles what the reader handed on.
        EXPECT_TRUE(WaitFor([&] { return fRemote->GetBytesTaken() >= taken; }));
        RunUntilIdle();
    }

    TSASConsole fConsole;
    TRef<TIPSASRemote> fRemote;
};

TEST_F(IPSASRemoteTest, WithoutAHostEachPassLogsOneFailure) {
    fRemote->SetActive(true);
    RunUntilIdle();
    EXPECT_EQ(Log("E: "), (Texts{"E: SAS: No host name given"}));
    // One millisecond short of a pass must add nothing, and the next millisecond must add the
    // second failure. Log keeps what it has already returned, so the counts are totals since the
    // start of the test.
    fClock.Step(kSASConnectionPassMs - 1);
    RunUntilIdle();
    EXPECT_EQ(Log("E: ").size(), 1u);
    fClock.Step(1);
    RunUntilIdle();
    EXPECT_EQ(Log("E: ").size(), 2u);
    EXPECT_FALSE(fRemote->GetConnected());
    try {
        // Caught by hand instead of with EXPECT_THROW because the text of the exception is
        // compared too.
        fRemote->SetGPI(1, 1);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kSASNotConnected);
    }
}

TEST_F(IPSASRemoteTest, AConnectionResetsTheConsoleAndKeepsItAlive) {
    Connect();
    // The order matters as much as the content: reset first, then a selection for each configured
    // source, and the keep-alive last.
    EXPECT_EQ(Hex(fConsole.Take()), Hex(kReset + Selection("MIC1") + Selection("PHONE") + kKeepAlive));
    EXPECT_EQ(Log("I: "), (Texts{"I: SAS: Connected to 127.0.0.1:" + std::to_string(fConsole.Port()) + "."}));
    // An answer cut in two, 100 ms apart, is handled once whole.
    const std::string answer = Selected("MIC1", 3);
    // Five bytes are less than the frame, so no ACK may go out yet. The rest completes it and
    // brings exactly one ACK (06), followed by the level and gain queries for fader 3.
    ConsoleSends(answer.substr(0, 5));
    EXPECT_EQ(fConsole.Take(), "");
    ConsoleSends(answer.substr(5));
    EXPECT_EQ(Hex(fConsole.Take()), Hex("\x06" + Frame(SAS_GET_FADER_LEVEL, "\x03") + Frame(SAS_GET_FADER_INPUT_GAIN, "\x03")));
    EXPECT_EQ(fRemote->GetFader("MIC1"), 3);
    // A pass on a standing connection sends the keep-alive alone; the sources are not selected
    // again.
    fClock.Step(kSASConnectionPassMs);
    RunUntilIdle();
    EXPECT_EQ(Hex(fConsole.Take()), Hex(kKeepAlive));
    // Deactivated: reset, hang up, no faders.
    fRemote->SetActive(false);
    RunUntilIdle();
    bool closed = false;
    // The reset has to be written before the socket is closed. Take returns the bytes and reports
    // the end of the link through its argument, so one call checks both.
    EXPECT_EQ(Hex(fConsole.Take(&closed)), Hex(kReset));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(fRemote->GetConnected());
    // Zero stands for a source that is on no fader.
    EXPECT_EQ(fRemote->GetFader("MIC1"), 0);
}

TEST_F(IPSASRemoteTest, ALostLinkEmptiesTheTableAndHalfAFrameAndConnectsAgain) {
    Connect();
    fConsole.Take();
    // One whole frame and the first 6 bytes of a second: MIC1 gets its fader, while the 6 bytes
    // stay pending for a rest that never arrives.
    ConsoleSends(Selected("MIC1", 3) + Selected("PHONE", 4).substr(0, 6));
    fConsole.Take();
    EXPECT_EQ(fRemote->PendingBytes().size(), 6u);
    fConsole.Drop();
    // Reconnected at once: the new link starts clean.
    ASSERT_TRUE(fConsole.Accept(10000));
    RunUntilIdle();
    EXPECT_TRUE(fRemote->GetConnected());
    // Faders learned on the old link no longer hold, and leftover bytes would be joined to the
    // first frame of the new one. Both must be gone before PHONE is reported again below.
    EXPECT_EQ(fRemote->GetFader("MIC1"), 0);
    EXPECT_EQ(fRemote->PendingBytes(), "");
    EXPECT_EQ(Hex(fConsole.Take()), Hex(kReset + Selection("MIC1") + Selection("PHONE") + kKeepAlive));
    ConsoleSends(Selected("PHONE", 9));
    EXPECT_EQ(fRemote->GetFader("PHONE"), 9);
    // The first connection accounts for one of these lines, as the test before this one shows; the
    // loss and the new connection add the other two.
    EXPECT_EQ(Log("I: ").size(), 3u);
}

TEST_F(IPSASRemoteTest, TheEventsThatCameWithTheHangUpAreHandledBeforeTheRemoteConnectsAgain) {
    // GPIs are numbered from 1 here but from 0 in the frames: the data 02 01 means GPI 3 on and
    // gives LAST ON, and 02 00 means GPI 3 off and gives LAST OFF.
    fRemote->SetGPIOnCommand(3, "LAST ON");
    fRemote->SetGPIOffCommand(3, "LAST OFF");
    std::mutex lock;
    Texts commands;
    IMessageDispatcher& dispatcher = *fInstance->GetMessageDispatcher();
    // The handler holds references to the local mutex and list, so the queue has to be deleted
    // before the test returns.
    const TMessageHandle heard = dispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>& m) {
            // An observer may hear other messages of the remote as well; just the commands are
            // collected.
            if (m->GetMessageType() != kMsgRemoteCommand) return;
            std::lock_guard guard(lock);
            commands.push_back(m->GetData(0).AsString());
        },
        true);
    fRemote->AddObserver(heard);
    Connect();
    fConsole.Take();
    // Two events, half a frame and the end of the link in one segment.
    ASSERT_TRUE(fConsole.SendAndHangUp(Frame(SAS_GPI_EVENT, Bytes("02 01")) + Frame(SAS_GPI_EVENT, Bytes("02 00")) +
                                       Selected("MIC1", 3).substr(0, 4)));
    ASSERT_TRUE(fConsole.Accept(10000));
    RunUntilIdle();
    fRemote->RemoveObserver(heard);
    dispatcher.DeleteQueue(heard);
    // Read without the lock, since the queue that filled the list has been deleted. The order
    // proves that the events were handled as they came.
    EXPECT_EQ(commands, (Texts{"LAST ON", "LAST OFF"}));
    // A console that hangs up is not logged as an error, unlike a connection that fails.
    EXPECT_EQ(Log("E: "), Texts{});
    // The new link starts clean: the half frame went with the old one.
    EXPECT_TRUE(fRemote->GetConnected());
    EXPECT_EQ(fRemote->PendingBytes(), "");
    EXPECT_EQ(Hex(fConsole.Take()), Hex(kReset + Selection("MIC1") + Selection("PHONE") + kKeepAlive));
}

TEST_F(IPSASRemoteTest, ARefusingConsoleIsTriedAgainEveryPassAndActionsFail) {
    fConsole.Refuse();
    fRemote->SetHost("127.0.0.1");
    fRemote->SetPort(fConsole.Port());
    // The action is given no remote, so it has to find this one through the controller.
    fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(fRemote.Get())));
    fRemote->SetActive(true);
    RunUntilIdle();
    ASSERT_EQ(Log("E: ").size(), 1u);
    // This is the system's own text for a refused connection; the actual line is printed if it
    // differs.
    EXPECT_NE(Log("E: ")[0].find("Connection refused"), std::string::npos) << Log("E: ")[0];
    TRef<TSASSetGPIOnAction> action = CreateObject<TSASSetGPIOnAction>(Instance());
    action->SetNumber(1);
    EXPECT_THROW(action->Execute(0, 0), Exception);
    fClock.Step(kSASConnectionPassMs);
    RunUntilIdle();
    // Two passes, two errors: the failed action raises to its caller and adds no line to the log.
    EXPECT_EQ(Log("E: ").size(), 2u);
}

TEST_F(IPSASRemoteTest, HostAndPortAreStoredWithTheirDefaults) {
    EXPECT_EQ(fRemote->GetPort(), 18512);
    fRemote->SetHost("console.local");
    fRemote->SaveConfig("remote", "Remote0");
    const Texts saved = Config().ReadSectionValues("remote", "Remote0");
    // Host and port are the last two entries of the section, in that order. The port is written
    // even though it still has its default.
    EXPECT_EQ(saved.back(), "Port=18512");
    EXPECT_EQ(saved[saved.size() - 2], "Host=console.local");
    TRef<TIPSASRemote> loaded = CreateObject<TIPSASRemote>(Instance());
    // The second section holds nothing but a port, so loading it also shows that a missing host
    // becomes an empty string.
    Config().WriteInteger("remote", "Remote1", "Port", 4000);
    loaded->LoadConfig("remote", "Remote1");
    EXPECT_EQ(loaded->GetHost(), "");
    EXPECT_EQ(loaded->GetPort(), 4000);
    EXPECT_EQ(loaded->GetCaption(), "SAS over IP");
}

// The serial link on a pty: the console's side is the pty's primary end.
class SerialSASRemoteTest : public RESTTest {
protected:
    SerialSASRemoteTest() {
        fInstance->fSerial = CreateObject<TSerialPortManager>(Instance());
        // Maps the name COM7 to the pty's device path, so that a remote set to COM7 opens the pty
        // instead of real hardware.
        fInstance->fConfig->WriteString(kSerialCategory, "COM7", kSerialDeviceKey, fPty.Path());
    }
    ~SerialSASRemoteTest() override {
        // The pointer is null if a test ended before creating its remote. Otherwise the remote is
        // deactivated first, so that it lets go of the port while the pty still exists.
        if (fSerialRemote) {
            fSerialRemote->SetActive(false);
            fSerialRemote.Reset();
        }
        RunUntilIdle();
    }
    TPtyPair fPty;
    TRef<TSerialSASRemote> fSerialRemote;
};

TEST_F(SerialSASRemoteTest, ActivationResetsAndSelectsAndTheConsoleIsAnswered) {
    fSerialRemote = CreateObject<TSerialSASRemote>(Instance());
    fSerialRemote->SetPort("COM7");
    TRef<IStrings> others = TStringsAdapter::CreateEmpty();
    others->Add("PHONE");
    fSerialRemote->SetOtherSources(others.Get());
    fSerialRemote->SetActive(true);
    ASSERT_TRUE(fSerialRemote->GetActive());
    // The port writes on the main thread.
    RunMainThreadUntilIdle();
    // No keep-alive follows here, unlike over TCP. Read is asked for exactly the expected length,
    // so a stray byte would turn up at the head of the next comparison.
    const std::string expected = kReset + Selection("PHONE");
    EXPECT_EQ(Hex(fPty.Read(expected.size())), Hex(expected));
    ASSERT_TRUE(fPty.Write(Selected("PHONE", 2)));
    // The fader is set on another thread, hence the wait in real time. Running the main thread
    // afterwards lets the port write whatever is still queued for the console.
    EXPECT_TRUE(WaitFor([&] { return fSerialRemote->GetFader("PHONE") == 2; }));
    RunMainThreadUntilIdle();
    const std::string answer = "\x06" + Frame(SAS_GET_FADER_LEVEL, "\x02") + Frame(SAS_GET_FADER_INPUT_GAIN, "\x02");
    EXPECT_EQ(Hex(fPty.Read(answer.size())), Hex(answer));
    // The remote was the line's only user: the reset still reaches the console before the line closes.
    fSerialRemote->SetActive(false);
    RunMainThreadUntilIdle();
    EXPECT_EQ(Hex(fPty.Read(kReset.size())), Hex(kReset));
    EXPECT_EQ(fSerialRemote->GetFader("PHONE"), 0);
    // With the link down a command raises instead of being dropped silently.
    EXPECT_THROW(fSerialRemote->SetGPI(1, 1), Exception);
}

// Each change of a setting restarts the remote: the console sees the reset
// of the deactivation, then the reset and the selections of the activation,
// change after change, never the resets of two restarts run together.
TEST_F(SerialSASRemoteTest, TwoChangesInARowResetAndSelectInTheOrderTheRemoteWentOffAndOn) {
    fSerialRemote = CreateObject<TSerialSASRemote>(Instance());
    fSerialRemote->SetPort("COM7");
    fSerialRemote->SetActive(true);
    ASSERT_TRUE(fSerialRemote->GetActive());
    RunMainThreadUntilIdle();
    EXPECT_EQ(Hex(fPty.Read(kReset.size())), Hex(kReset));
    for (const char* source : {"PHONE", "LINE"}) {
        TRef<IStrings> others = TStringsAdapter::CreateEmpty();
        others->Add(source);
        // Each call replaces the whole list, so the second restart selects LINE and no longer
        // PHONE.
        fSerialRemote->SetOtherSources(others.Get());
    }
    // The restarts are worked through first; then the main thread writes what they queued for the
    // port.
    RunUntilIdle();
    RunMainThreadUntilIdle();
    // For each change, one reset from going off, then one reset and the selection from going on.
    // The first activation's reset has already been read above. PHONE must still appear, which
    // shows that each activation uses the list as it stood at that change.
    const std::string expected = kReset + kReset + Selection("PHONE") + kReset + kReset + Selection("LINE");
    EXPECT_EQ(Hex(fPty.Read(expected.size())), Hex(expected));
}

// A console waits for the answer to each frame: it goes out from the port's
// reading thread at once, while the GUI thread and the dispatch thread are
// busy; the frame is handled once the remote's queue gets to it.
TEST_F(SerialSASRemoteTest, FramesAreAnsweredAtOnceWhileTheProgramsThreadsAreBusy) {
    fSerialRemote = CreateObject<TSerialSASRemote>(Instance());
    fSerialRemote->SetPort("COM7");
    fSerialRemote->SetGPIOnCommand(2, "GPI TWO ON");
    // Sends the remote's commands to the controller's queue, from where the fixture records them
    // in fCommands.
    fSerialRemote->AddObserver(fInstance->fRemote->GetMessageHandle());
    fSerialRemote->SetActive(true);
    ASSERT_TRUE(fSerialRemote->GetActive());
    RunMainThreadUntilIdle();
    EXPECT_EQ(Hex(fPty.Read(kReset.size())), Hex(kReset));
    // The dispatch thread stays in a long handler; the GUI thread is not run.
    std::mutex lock;
    std::condition_variable released;
    bool busy = false, release = false;
    IMessageDispatcher& dispatcher = *fInstance->GetMessageDispatcher();
    // This handler holds the dispatch thread until the test sets release. It refers to local
    // variables, so the queue is deleted before they go out of scope.
    const TMessageHandle slow = dispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>&) {
            std::unique_lock guard(lock);
            busy = true;
            // Tells the test that the thread is now inside the handler. The wait that follows
            // gives up the lock, so the test can go on.
            released.notify_all();
            released.wait(guard, [&] { return release; });
        },
        false);
    dispatcher.PostMessage(slow, TBaseMessage::Create("SLOW", 0));
    {
        std::unique_lock guard(lock);
        // Without this wait the frames could arrive before the dispatch thread is blocked, and the
        // test would prove nothing.
        released.wait(guard, [&] { return busy; });
    }
    // The length is given because the last frame ends in a zero byte, which would otherwise end
    // the literal early. The event data 01 01 means GPI 2 on.
    const std::string frames = Frame(SAS_GPI_EVENT, Bytes("01 01")) + Frame(SAS_GPI_EVENT, Bytes("01 01")) + std::string("\x02\x01\x01\x00", 4);
    ASSERT_TRUE(fPty.Write(frames));
    // Two ACKs and a NAK (the bad checksum), within the time a console waits.
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(Hex(fPty.Read(3)), Hex("\x06\x06\x15"));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, ScaledLimit(std::chrono::milliseconds(500)));
    {
        // The console has its three answers, yet no command has run. This separates acknowledging
        // a frame from handling it.
        std::lock_guard guard(fMutex);
        EXPECT_EQ(fCommands, Texts{});
    }
    {
        std::lock_guard guard(lock);
        // Set under the lock, so that the change cannot fall between the handler's check of the
        // condition and its going to sleep.
        release = true;
    }
    released.notify_all();
    RunUntilIdle();
    dispatcher.DeleteQueue(slow);
    // The same event twice gives the command twice: equal frames are not merged, and the frame
    // answered with a NAK gives nothing.
    EXPECT_EQ(Commands(), (Texts{"GPI TWO ON", "GPI TWO ON"}));
    fSerialRemote->RemoveObserver(fInstance->fRemote->GetMessageHandle());
}

} // namespace
} // namespace korvandi::test

namespace korvandi::test {
namespace {

// A notification script that declares only the GPI-on procedure.
class TGPIOnScript final : public INotificationScriptHost {
public:
    TEventRoutine GetEventRoutine(const std::string& iName, const TEventParams&) override {
        // An empty routine is the answer for a procedure the script does not declare.
        if (iName != kOnSASGPIOn) return {};
        // The routine holds this object's address, so the script must still exist whenever the
        // plugin is sent an event.
        return [this](const TVariantArray& iArguments) { fCalls.push_back(iArguments); };
    }
    std::vector<TVariantArray> fCalls;
};

class SASScriptTest : public RESTTest {
protected:
    SASScriptTest() {
        RegisterInterfaces(RemoteInterfaces());
        fIP = CreateObject<TIPSASRemote>(Instance());
        fSerial = CreateObject<TSerialSASRemote>(Instance());
        // A plain serial remote comes first on purpose, so that positions among the SAS remotes
        // differ from positions in the controller: the TCP remote is item 1 there but SAS remote
        // 0.
        fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(CreateObject<TSerialRemote>(Instance()).Get())));
        fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(fIP.Get())));
        fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(fSerial.Get())));
    }
    ~SASScriptTest() override {
        fInstance->fRemote->Clear();
        fIP.Reset();
        fSerial.Reset();
        RunUntilIdle();
    }
    TRef<TIPSASRemote> fIP;
    TRef<TSerialSASRemote> fSerial;
};

// Every remote of the controller answers as IRemote, the consoles' and the
// window-message client's too.
TEST_F(SASScriptTest, EveryRemoteAnswersAsIRemote) {
    TRef<TWMClientRemote> partner = CreateObject<TWMClientRemote>(Instance());
    partner->SetWindowName("Partner");
    fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(partner.Get())));
    // Both plugins are registered before the host is created, as the script calls SASRemote and
    // WMClientRemote.
    Instance()->GetFactory()->RegisterClass(IScriptPlugin::IID, TSASScriptPlugin::ClassInfo.GetFactoryClass(), 0);
    Instance()->GetFactory()->RegisterClass(IScriptPlugin::IID, TWMClientScriptPlugin::ClassInfo.GetFactoryClass(), 0);
    TKorvandiScript host(Instance());
    host.SetScript(R"(
function Captions: string;
var i: integer; r: IRemote;
begin
  Result := '';
  for i := 0 to Instance.GetRemoteController.GetCount - 1 do
  begin
    r := Instance.GetRemoteController.GetItem(i);
    Result := Result + r.GetCaption + ';';
  end;
  Result := Result + (SASRemote(1) as IRemote).GetCaption + ';' + (WMClientRemote(0) as IRemote).GetCaption;
end;
begin
end.
)");
    host.CompileOrRaise();
    host.ExecuteOrRaise();
    // The loop gives the four captions in the controller's order, then the two casts repeat those
    // of SASRemote(1), the serial one, and WMClientRemote(0). The first caption is read from the
    // object because it is not what this test is about.
    EXPECT_EQ(host.GetProcMethod("Captions").Call<std::string>(),
              fInstance->fRemote->GetItem(0)->GetCaption() + ";SAS over IP;SAS;Window Message Client (Partner);SAS;"
                                                             "Window Message Client (Partner)");
}

TEST_F(SASScriptTest, SASRemoteCountsOnlyTheSASRemotes) {
    // Index 0 skips the plain serial remote at the head of the list. With two SAS remotes, 2 is
    // the first index that raises.
    EXPECT_EQ(SASRemote(*Instance(), 0).Get(), static_cast<ISASRemote*>(fIP.Get()));
    EXPECT_EQ(SASRemote(*Instance(), 1).Get(), static_cast<ISASRemote*>(fSerial.Get()));
    try {
        SASRemote(*Instance(), 2);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "No such remote (2).");
    }
}

TEST_F(SASScriptTest, ANotificationScriptGetsOnlyTheEventsItDeclares) {
    TRef<TSASNotificationScriptPlugin> plugin = CreateObject<TSASNotificationScriptPlugin>(Instance());
    TGPIOnScript script;
    plugin->BindEvents(script);
    // Messages carry the sender's object ID, not a pointer; the plugin has to turn it back into
    // the remote for the script.
    const TObjectID sender = fSerial->GetObjectID();
    plugin->ReceiveMessage(TBaseMessage::CreateWithData(kMsgSASGPIOn, {TVariant(int32_t(1))}, sender));
    plugin->ReceiveMessage(TBaseMessage::CreateWithData(kMsgSASGPIOff, {TVariant(int32_t(1))}, sender));
    plugin->ReceiveMessage(
        TBaseMessage::CreateWithData(kMsgSASCommand, {TVariant(int32_t(SAS_FADERSTATUS)), TVariant("x")}, sender));
    // Three events were received, but just the GPI-on procedure is declared, so the other two must
    // pass without a call and without an error.
    ASSERT_EQ(script.fCalls.size(), 1u);
    // The cast goes through ISASRemote first because an object with several interfaces can have
    // several IInterface addresses, and the script is handed this one.
    EXPECT_EQ(script.fCalls[0][0].AsInterface().Get(), static_cast<IInterface*>(static_cast<ISASRemote*>(fSerial.Get())));
    EXPECT_EQ(script.fCalls[0][1].AsInteger(), 1);
    // The command event's arguments: the remote, the code, the data.
    const std::optional<TSASScriptEvent> command = SASScriptEvent(
        *Instance(), TBaseMessage::CreateWithData(kMsgSASCommand, {TVariant(int32_t(4)), TVariant("ab")}, 12345));
    ASSERT_TRUE(command);
    EXPECT_STREQ(command->Procedure, kOnSASCommand);
    // No object has the ID 12345, so the remote is null while the code and the data are still
    // delivered.
    EXPECT_EQ(command->Arguments[0].AsInterface().Get(), nullptr);
    EXPECT_EQ(command->Arguments[1].AsInteger(), 4);
    EXPECT_EQ(command->Arguments[2].AsString(), "ab");
    // A message without a script procedure gives an empty result, even with a valid sender.
    EXPECT_FALSE(SASScriptEvent(*Instance(), TBaseMessage::Create(kMsgSASFaderStatus, sender)));
}

// A script reaches the console through SASRemote: the remote by index, its
// transport by cast, and commands that arrive at the console as frames.
constexpr const char* kSASScript = R"(
function Caught(E: Exception): string; begin Result := E.ClassName + ': ' + E.Message; end;
function Host: string; begin Result := (SASRemote(0) as IIPSASRemote).GetHost; end;
function AsSerial: string;
begin
  try
    Result := (SASRemote(0) as ISerialSASRemote).GetPort;
  except
    on E: Exception do Result := Caught(E);
  end;
end;
function Missing: string;
begin
  try
    Result := SASRemote(1).GetPlayerSourceName(0, 1);
  except
    on E: Exception do Result := Caught(E);
  end;
end;
function Operate: string;
var r: ISASRemote;
begin
  r := SASRemote(0);
  r.SetGPI(1, 1);
  r.SendCommand(SAS_SET_DISPLAY, 'Hi');
  Result := r.GetPlayerSourceName(0, 1) + ' ' + r.GetOtherSources.GetItem(0);
end;
function Constants: string;
begin
  Result := IntToStr(SAS_FADERSTATUS) + ' ' + IntToStr(SAS_OUTPUT_KS) + ' ' + IntToStr(DefaultSASPlayerOptions) + ' '
    + IntToStr(Ord(SAS_NAK)) + ' ' + IntToStr(SAS_MAX_GPI) + ' ' + IntToStr(Ord(spoUsePause));
end;
begin
end.
)";

TEST_F(IPSASRemoteTest, ScriptsDriveTheConsoleThroughSASRemote) {
    // This is the controller's sole remote, so the script finds it as SASRemote(0), and
    // SASRemote(1) is the missing one.
    fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(fRemote.Get())));
    Connect();
    // Throws away the opening sequence, so that the comparison at the end sees just the script's
    // own frames.
    fConsole.Take();
    Instance()->GetFactory()->RegisterClass(IScriptPlugin::IID, TSASScriptPlugin::ClassInfo.GetFactoryClass(), 0);
    TKorvandiScript host(Instance());
    host.SetScript(kSASScript);
    host.CompileOrRaise();
    host.ExecuteOrRaise();
    EXPECT_EQ(host.GetProcMethod("Host").Call<std::string>(), "127.0.0.1");
    // The remote is a TCP one, so the cast to the serial interface raises inside the script, where
    // the except block turns it into text.
    EXPECT_EQ(host.GetProcMethod("AsSerial").Call<std::string>(), "EIntfCastError: Interface not supported");
    EXPECT_EQ(host.GetProcMethod("Missing").Call<std::string>(), "Exception: No such remote (1).");
    // The values follow the order in the script's Constants function. The fourth, 21, is the NAK
    // character's code, the byte 15 in hexadecimal.
    EXPECT_EQ(host.GetProcMethod("Constants").Call<std::string>(), "4 129 1 21 64 1");
    EXPECT_EQ(host.GetProcMethod("Operate").Call<std::string>(), "MIC1 PHONE");
    RunUntilIdle();
    // SetGPI(1, 1) arrives as the data 00 01, as the GPI number goes out counted from 0. The
    // explicit length keeps that leading zero byte, at which a plain literal would end.
    EXPECT_EQ(Hex(fConsole.Take()), Hex(Frame(SAS_SET_GPI, std::string("\x00\x01", 2)) + Frame(SAS_SET_DISPLAY, "Hi")));
}

} // namespace
} // namespace korvandi::test
