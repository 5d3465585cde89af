/*
 * Checks how text from a serial port becomes commands, and what a remote does regardless of its
 * line. The configuration maps the port name to the path of a pseudo terminal, so bytes written
 * there come in through the opened port, while Chunk posts port messages straight to the remote to
 * fix where a chunk ends. Commands then travel to the instance's remote controller, which observes
 * the remote, and the tests read them back with Commands or WaitForCommands. The second fixture
 * puts its own message queue in the controller's place.
 */
#include <gtest/gtest.h>

#include "core/instance/korvandi_instance.h"
#include "core/object/base_message.h"
#include "remote/serial_remote.h"
#include "rest_fixture.h"
#include "support/pty_pair.h"

namespace korvandi::test {
namespace {

class SerialRemoteTest : public RESTTest {
protected:
    SerialRemoteTest() {
        // The device path is looked up when a port is opened, so this entry has to be written
        // before Serial() activates a remote.
        fInstance->fSerial = CreateObject<TSerialPortManager>(Instance());
        fInstance->fConfig->WriteString(kSerialCategory, "COM7", kSerialDeviceKey, fPty.Path());
    }
    // The remote may be null, as a test need not call Serial(). The last run of the queue handles
    // what the remote left behind while the fixture's members still exist.
    ~SerialRemoteTest() override {
        if (fSerialRemote) {
            fSerialRemote->SetActive(false);
            fSerialRemote.Reset();
        }
        RunUntilIdle();
    }
    TSerialRemote& Serial(const std::string& iPort = "COM7") {
        fSerialRemote = CreateObject<TSerialRemote>(Instance());
        fSerialRemote->SetPort(iPort);
        // The controller observes the remote before activation, so a command from a line that is
        // already waiting is not missed.
        fSerialRemote->AddObserver(fInstance->fRemote->GetMessageHandle());
        fSerialRemote->SetActive(true);
        return *fSerialRemote;
    }
    // A chunk as the port delivers it.
    void Chunk(const std::string& iData) {
        // Passes by the terminal, so the test alone decides where a chunk ends. Serial() must have
        // been called, since the remote's handle is the target.
        Dispatcher().PostMessage(fSerialRemote->GetMessageHandle(),
                                 TBaseMessage::CreateWithData(kMsgComPortData, {TVariant("COM7"), TVariant(iData)}, 0));
        RunUntilIdle();
    }
    TPtyPair fPty;
    TRef<TSerialRemote> fSerialRemote;
};

TEST_F(SerialRemoteTest, LinesADeviceSendsBecomeCommands) {
    TSerialRemote& remote = Serial();
    ASSERT_TRUE(remote.GetActive());
    EXPECT_EQ(remote.GetCaption(), "Serial port (COM7)");
    ASSERT_TRUE(fPty.Write("PLAYER 1-1 START\rSECOND;THIRD\r\nPART"));
    EXPECT_EQ(WaitForCommands(3), (std::vector<std::string>{"PLAYER 1-1 START", "SECOND", "THIRD"}));
    RunUntilIdle();
    // A line feed ends no line. It stays at the front of the text that waits for the next carriage
    // return.
    EXPECT_EQ(remote.GetLineBuffer(), "\nPART");
}

TEST_F(SerialRemoteTest, ALineRunsOnceTheChunkWithItsCarriageReturnArrives) {
    TSerialRemote& remote = Serial();
    Chunk("PLAY");
    Chunk("ER 1");
    EXPECT_TRUE(Commands().empty());
    Chunk("-1 START\r");
    // A lone carriage return ends an empty line, which gives no command. The next chunk holds two
    // ends and gives two.
    Chunk("\r");
    Chunk("A\rB\r");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"PLAYER 1-1 START", "A", "B"}));
    // Text left before a deactivation starts the next line after it; chunks
    // that come while the port is let go are not taken.
    Chunk("LEFT");
    remote.SetActive(false);
    Chunk("LOST\r");
    remote.SetActive(true);
    Chunk("OVER\r");
    EXPECT_EQ(Commands().back(), "LEFTOVER");
}

TEST_F(SerialRemoteTest, ALineWithoutEndIsBoundedAndDroppedWhole) {
    TSerialRemote& remote = Serial();
    // Exactly 4096 characters still fit. Two more exceed the limit and empty the buffer, but the
    // line is not over yet: the 10000 characters and "tail" belong to it too and go with it, until
    // a carriage return lets "NEXT" start afresh.
    Chunk(std::string(kMaxSerialLineLength, 'x'));
    EXPECT_EQ(remote.GetLineBuffer().size(), kMaxSerialLineLength);
    Chunk("yy");
    EXPECT_EQ(remote.GetLineBuffer(), "");
    Chunk(std::string(10000, 'z'));
    Chunk("tail\rNEXT\r");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"NEXT"}));
    // One dropped line gives one entry, however many chunks it came in.
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "W: Serial port (COM7): a line longer than 4096 characters was dropped");
}

// A device that sends garbage without end fills no log: the first dropped
// line of a minute is written, the others counted into the next one.
TEST_F(SerialRemoteTest, DroppedLinesAreLoggedOnceAMinuteAndCounted) {
    Serial();
    for (int i = 0; i < 50; ++i)
        Chunk(std::string(kMaxSerialLineLength + 1, 'g') + "\r");
    const std::string dropped = "W: Serial port (COM7): a line longer than 4096 characters was dropped";
    EXPECT_EQ(Log(), (std::vector<std::string>{dropped}));
    // Once the window has passed, the next dropped line is written again and carries the count: 50
    // lines, less the first one written, make 49.
    fClock.Step(kLogThrottleWindowMs);
    Chunk(std::string(kMaxSerialLineLength + 1, 'g') + "\r");
    EXPECT_EQ(Log(), (std::vector<std::string>{dropped, dropped + " (49 more in the last minute)"}));
    // What is left uncounted is written when the remote goes.
    Chunk(std::string(kMaxSerialLineLength + 1, 'g') + "\r");
    fSerialRemote->SetActive(false);
    fSerialRemote.Reset();
    RunUntilIdle();
    EXPECT_EQ(Log().back(), dropped + " (1 more in the last minute)");
}

TEST_F(SerialRemoteTest, AnInvalidPortLeavesTheRemoteInactive) {
    for (const char* port : {"", "LPT1"}) {
        SCOPED_TRACE(port);
        // A port that cannot be used does not throw out of SetActive: the error goes to the log
        // and the remote stays inactive.
        TSerialRemote& remote = Serial(port);
        EXPECT_FALSE(remote.GetActive());
    }
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0], "E: Error (de-)activating object \"Serial port ()\": Invalid port: ");
    EXPECT_EQ(Log()[1], "E: Error (de-)activating object \"Serial port (LPT1)\": Invalid port: LPT1");
}

TEST_F(SerialRemoteTest, AChangedPortReopensAndThePortIsStored) {
    TSerialRemote& remote = Serial();
    TPtyPair second;
    fInstance->fConfig->WriteString(kSerialCategory, "COM8", kSerialDeviceKey, second.Path());
    // Changing the port of an active remote opens the new one at once, so the path for COM8 has to
    // be stored before this call.
    remote.SetPort("COM8");
    EXPECT_TRUE(remote.GetActive());
    EXPECT_EQ(remote.GetCaption(), "Serial port (COM8)");
    ASSERT_TRUE(second.Write("ON EIGHT\r"));
    EXPECT_EQ(WaitForCommands(1), (std::vector<std::string>{"ON EIGHT"}));

    fInstance->fConfig->WriteString("remote", "Remote0", "Port", "COM3");
    TRef<TSerialRemote> loaded = CreateObject<TSerialRemote>(Instance());
    loaded->LoadConfig("remote", "Remote0");
    EXPECT_EQ(loaded->GetPort(), "COM3");
    // The section that was read has no "Enabled" entry, yet "on" is saved: a remote is enabled
    // unless told otherwise.
    loaded->SaveConfig("remote", "Remote1");
    EXPECT_EQ(fInstance->fConfig->ReadSectionValues("remote", "Remote1"),
              (std::vector<std::string>{"Enabled=on", "Port=COM3"}));
}

} // namespace
} // namespace korvandi::test

namespace korvandi::test {
namespace {

// What every remote does, seen on the serial line remote.
class BaseRemoteTest : public RESTTest {
protected:
    BaseRemoteTest() {
        fRemoteUnderTest = CreateObject<TSerialRemote>(Instance());
        fRemoteUnderTest->AddObserver(fHeard);
    }
    ~BaseRemoteTest() override {
        // The order matters: the queue's handler writes to a member of this fixture, so the remote
        // is released and the last messages are run before the queue is deleted.
        fRemoteUnderTest->RemoveObserver(fHeard);
        fRemoteUnderTest.Reset();
        RunUntilIdle();
        Dispatcher().DeleteQueue(fHeard);
    }
    void Post(const char* iType) {
        Dispatcher().PostMessage(fRemoteUnderTest->GetMessageHandle(), TBaseMessage::Create(iType, 0));
        RunUntilIdle();
    }
    TRef<TSerialRemote> fRemoteUnderTest;
    std::vector<std::string> fRemoteCommands;
    // Keeps the text of remote commands and passes over other messages the remote sends to its
    // observers.
    TMessageHandle fHeard = Dispatcher().CreateQueue(
        [this](const TRef<IBaseMessage>& m) {
            if (m->GetMessageType() == kMsgRemoteCommand) fRemoteCommands.push_back(m->GetData(0).AsString());
        },
        true);
};

TEST_F(BaseRemoteTest, ACommandGoesOutWholeAndAnEmptyOneNotAtAll) {
    EXPECT_EQ(fRemoteUnderTest->GetObjectClassID(), "Serial");
    EXPECT_EQ(TSerialRemote::ClassInfo.GetFactoryClass()->GetClassTypeDescription(), "Remote control interface");
    fRemoteUnderTest->ExecuteCommand("");
    // A semicolon does not split the text at this point; the observer gets one message with both
    // commands in it.
    fRemoteUnderTest->ExecuteCommand("A 1;B 2");
    RunUntilIdle();
    EXPECT_EQ(fRemoteCommands, (std::vector<std::string>{"A 1;B 2"}));
}

TEST_F(BaseRemoteTest, ThePreListeningStateIsFollowedAlsoWhileDisabled) {
    fRemoteUnderTest->SetEnabled(false);
    Post(kMsgInstancePFLOn);
    // The second "on" shows that the state is a flag and not a count: a single "off" clears it.
    Post(kMsgInstancePFLOn);
    EXPECT_TRUE(fRemoteUnderTest->GetPFLActive());
    Post(kMsgInstancePFLOff);
    EXPECT_FALSE(fRemoteUnderTest->GetPFLActive());
}

} // namespace
} // namespace korvandi::test
