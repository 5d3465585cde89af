/*
 * Checks the remote for a mixing console on both of its links: a serial line, played by a
 * pseudo-terminal, and TCP, played by a loopback socket. Bytes from the console pass through a
 * framer or cutter that yields packets of an ID and data; the remote announces them, and logic
 * packets run the commands stored for their address. Sends go the other way, from setters or
 * actions through an announcement to a frame on the link. The fixture shares one remote, its
 * announcements and both fake lines, and lets the threads come to rest before results are
 * compared.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "console_peers.h"
#include "core/base/xml_document.h"
#include "core/object/base_message.h"
#include "remote/consoles/console_script_api.h"
#include "remote/consoles/dhd_actions.h"
#include "remote/consoles/dhd_remote.h"
#include "rest_fixture.h"
#include "support/pty_pair.h"
#include "support/real_time_wait.h"

namespace korvandi::test {
namespace {

// --- frame codecs ----------------------------------------------------------------------

TEST(RM4200DFrames, PacketsTravelAsTheConsoleExpects) {
    struct TCase {
        const char* Name;
        std::string Built;
        std::string Expected;
    };
    // On the serial line a byte below 20h goes as 0Ah and the byte plus 20h: LEN 3 becomes 0A 23,
    // the ID byte 11h becomes 0A 31. The checksum before the end byte 08h is sent as it is. A TCP
    // frame has 16 bytes: LEN, a zero, four ID bytes with the highest first, the data, and zeros
    // up to the end.
    const TCase cases[] = {
        {"fader on, serial", RM4200DSerialFrame(kRM4200DFaderOnID, Bytes({0, 3, 1})),
         Bytes({0x02, 0x0A, 0x23, 0x0A, 0x31, 0x0A, 0x22, 0x0A, 0x20, 0x0A, 0x20, 0x0A, 0x20, 0x0A, 0x23, 0x0A, 0x21,
                0xAA, 0x08})},
        {"all PFL off, serial", RM4200DSerialFrame(kRM4200DPFLID, ""),
         Bytes({0x02, 0x0A, 0x20, 0x0A, 0x31, 0x0A, 0x36, 0x0A, 0x20, 0x0A, 0x20, 0xCC, 0x08})},
        {"all PFL off, TCP", RM4200DTCPFrame(kRM4200DPFLID, ""),
         Bytes({0, 0, 0x11, 0x16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"ID masked to 29 bits, TCP", RM4200DTCPFrame(0xFFFFFFFF, ""),
         Bytes({0, 0, 0x1F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"logic, TCP", RM4200DTCPFrame(kRM4200DLogicID, Bytes({0, 5, 1})),
         Bytes({3, 0, 0x11, 0x0E, 0, 0, 0, 5, 1, 0, 0, 0, 0, 0, 0, 0})},
        // Bytes from 20h on go as they are.
        {"monitor channel, serial", RM4200DSerialFrame(kRM4200DMonitorChannelID, Bytes({0x01, 0x20, 0x07, 0, 0x00, 0x41})),
         Bytes({0x02, 0x0A, 0x26, 0x0A, 0x31, 0x0A, 0x20, 0x0A, 0x20, 0x0A, 0x20, 0x0A, 0x21, 0x20, 0x0A, 0x27, 0x0A,
                0x20, 0x0A, 0x20, 0x41, RM4200DChecksum(RM4200DBody(kRM4200DMonitorChannelID,
                                                                    Bytes({0x01, 0x20, 0x07, 0, 0x00, 0x41}))),
                0x08})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RM4200DHexText(c.Built), RM4200DHexText(c.Expected));
    }
    // The checksum covers the body before escaping, here that of the first case. The fixed value
    // matters because the monitor channel row computes its expected checksum with the function
    // under test.
    EXPECT_EQ(RM4200DChecksum(Bytes({0x03, 0x11, 0x02, 0, 0, 0, 0x03, 0x01})), 0xAA);
}

// What a framer made of a byte stream: the answers and packets in order.
struct TSerialRun {
    // One byte for each frame the framer replied to: 06h for accepted, 05h for refused.
    std::string Answers;
    std::vector<std::string> Packets;
    size_t Dropped = 0;
};

// Starts a new record on each call but keeps the framer's state, so a test can feed one framer
// twice and look at the second part by itself.
TSerialRun FeedSerial(TRM4200DSerialFramer& ioFramer, std::initializer_list<std::string> iChunks) {
    TSerialRun run;
    for (const std::string& chunk : iChunks)
        ioFramer.Add(
            chunk, [&](char iAnswer) { run.Answers += iAnswer; },
            [&](uint32_t iID, const std::string& iData) {
                run.Packets.push_back(fmt::format("{:08X} {}", iID, RM4200DHexText(iData)));
            },
            [&](size_t iDropped) { run.Dropped += iDropped; });
    return run;
}

TEST(RM4200DFrames, TheSerialFramerAnswersAndHandsOnWhatPassed) {
    const std::string fader = RM4200DSerialFrame(kRM4200DFaderOnID, Bytes({0, 3, 1}));
    const std::string logic = RM4200DSerialFrame(kRM4200DLogicID, Bytes({0, 5, 1}));
    std::string badChecksum = logic;
    // The checksum is the last byte but one and is not escaped, so this change leaves the rest of
    // the frame intact.
    badChecksum[badChecksum.size() - 2] ^= 0x40;
    // A body of LEN 0 and ID 0 whose checksum is 0Ah.
    std::string checksum0A;
    uint32_t id0A = 0;
    // Searches 256 neighbouring IDs for one whose checksum equals the escape byte 0Ah; id0A stays
    // 0 if there is none.
    for (uint32_t id = 0x20202020; id < 0x20202120; ++id)
        if (RM4200DChecksum(RM4200DBody(id, "")) == 0x0A) {
            checksum0A = RM4200DSerialFrame(id, "");
            id0A = id;
            break;
        }
    struct TCase {
        const char* Name;
        std::initializer_list<std::string> Chunks;
        std::string Answers;
        std::vector<std::string> Packets;
    };
    // After a bad frame, reading goes on with the next start byte. Some damage gets no answer at
    // all: a frame that is too short, or a bare 0Ah as checksum. In the LEN row the frame claims 8
    // data bytes but holds only the ID 11020000 and a checksum byte.
    const TCase cases[] = {
        {"garbage before the start byte", {Bytes({0x41, 0x06, 0x08}) + fader}, "\x06", {"11020000 00 03 01"}},
        {"two frames in one chunk", {fader + logic}, "\x06\x06", {"11020000 00 03 01", "110E0000 00 05 01"}},
        {"a frame split over chunks", {fader.substr(0, 7), fader.substr(7, 5), fader.substr(12)}, "\x06",
         {"11020000 00 03 01"}},
        {"wrong checksum", {badChecksum, fader}, "\x05\x06", {"11020000 00 03 01"}},
        {"too short: no answer", {Bytes({0x02, 0x41, 0x42, 0x08}), fader}, "\x06", {"11020000 00 03 01"}},
        {"three decoded bytes", {Bytes({0x02, 0x0A, 0x20, 0x0A, 0x20, 0x0A, 0x20, 0x08})}, "\x05", {}},
        {"LEN longer than the frame", {Bytes({0x02, 0x0A, 0x28, 0x0A, 0x31, 0x0A, 0x22, 0x0A, 0x20, 0x0A, 0x20, 0x21, 0x08})},
         "\x05", {}},
        {"checksum 0Ah sent unescaped is dropped unanswered", {checksum0A, fader}, "\x06", {"11020000 00 03 01"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRM4200DSerialFramer framer;
        const TSerialRun run = FeedSerial(framer, c.Chunks);
        EXPECT_EQ(RM4200DHexText(run.Answers), RM4200DHexText(c.Answers));
        EXPECT_EQ(run.Packets, c.Packets);
        // Refused and dropped bytes must leave the buffer too, or they would stand in front of the
        // next frame.
        EXPECT_EQ(framer.Pending(), "");
    }
    // Had the search found nothing, its case would have fed an empty chunk and passed without
    // testing anything.
    EXPECT_NE(id0A, 0u);
}

// A checksum of 08h looks like the end byte; the frame's length tells them apart.
TEST(RM4200DFrames, AChecksumOf08hIsReceived) {
    uint32_t id = 0x00202020;
    while (RM4200DChecksum(RM4200DBody(id, "B")) != 0x08)
        ++id;
    const std::string frame = RM4200DSerialFrame(id, "B");
    // The splits below rely on a frame that ends in two 08h bytes.
    ASSERT_EQ(frame[frame.size() - 2], kRM4200DEnd);
    const std::string expected = fmt::format("{:08X} 42", id);
    // The first split passes the whole frame and then an empty chunk. The second cuts between
    // checksum and end byte, so the chunk ends in an 08h that must not be taken for the end. The
    // full frame that follows shows the framer is still in step.
    for (const size_t split : {frame.size(), frame.size() - 1}) {
        SCOPED_TRACE(split);
        TRM4200DSerialFramer framer;
        const TSerialRun run = FeedSerial(framer, {frame.substr(0, split), frame.substr(split), frame});
        EXPECT_EQ(run.Answers, "\x06\x06");
        EXPECT_EQ(run.Packets, (std::vector<std::string>{expected, expected}));
    }
}

TEST(RM4200DFrames, AnEndlessFrameKeepsTheBufferBounded) {
    TRM4200DSerialFramer framer;
    const std::string fader = RM4200DSerialFrame(kRM4200DFaderOnID, Bytes({0, 3, 1}));
    // A start byte and 100 more bytes without an end: the framer may hold kRM4200DMaxSerialFrame
    // bytes at most and has to give up the rest.
    TSerialRun run = FeedSerial(framer, {std::string(1, kRM4200DStart) + std::string(100, 'x')});
    EXPECT_LE(framer.Pending().size(), kRM4200DMaxSerialFrame);
    EXPECT_GT(run.Dropped, 0u);
    // The same framer goes on, so whatever it still holds of the earlier bytes must not swallow
    // this frame.
    run = FeedSerial(framer, {fader});
    EXPECT_EQ(run.Packets, (std::vector<std::string>{"11020000 00 03 01"}));
}

TEST(RM4200DFrames, TheTCPStreamIsCutIntoSixteenByteFrames) {
    TRM4200DTCPCutter cutter;
    std::vector<std::string> packets;
    const auto add = [&](const std::string& iBytes) {
        cutter.Add(iBytes, [&](uint32_t iID, const std::string& iData) {
            packets.push_back(fmt::format("{:08X} {}", iID, RM4200DHexText(iData)));
        });
    };
    std::string tooLong = RM4200DTCPFrame(0x12345678, "12345678");
    // LEN 9 is above the limit of 8. The cutter skips the full 16 bytes, as a TCP frame has no
    // start byte to search for.
    tooLong[0] = 9;
    // The top three bits of the first ID byte are ignored.
    std::string topBits = RM4200DTCPFrame(kRM4200DLogicID, Bytes({0, 5, 0}));
    // Turns 11h into F1h; cutting the ID to 29 bits brings it back, so the packet still reads
    // 110E0000.
    topBits[2] = static_cast<char>(topBits[2] | 0xE0);
    const std::string stream = tooLong + topBits + RM4200DTCPFrame(7, "");
    // 20 of the 48 bytes are the first frame and 4 bytes of the second. With the remaining 28 they
    // make two more frames of 16.
    add(stream.substr(0, 20));
    EXPECT_EQ(cutter.Pending().size(), 4u);
    add(stream.substr(20));
    EXPECT_EQ(packets, (std::vector<std::string>{"110E0000 00 05 00", "00000007 "}));
    EXPECT_EQ(cutter.Pending(), "");
}

// --- the remote -----------------------------------------------------------------------------

class RM4200DRemoteTest : public RESTTest {
protected:
    // Maps COM7 to the pseudo-terminal before a remote opens it. The handler keeps announcements
    // as text such as "receive 110E0000 00 05 01"; the cast to uint32_t holds an ID like FFFFFFFF
    // to eight digits.
    RM4200DRemoteTest() {
        fInstance->fSerial = CreateObject<TSerialPortManager>(Instance());
        fInstance->fConfig->WriteString(kSerialCategory, "COM7", kSerialDeviceKey, fPty.Path());
        fHeard = Dispatcher().CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                const std::string type = m->GetMessageType();
                if (type != kMsgRM4200DReceive && type != kMsgRM4200DSend) return;
                fAnnounced.push_back(fmt::format("{} {:08X} {}", type == kMsgRM4200DReceive ? "receive" : "send",
                                                 static_cast<uint32_t>(m->GetData(0).AsInteger()),
                                                 RM4200DHexText(m->GetData(1).AsString())));
            },
            true);
    }
    // The remote is detached, stopped and released before the queue is deleted. Running until idle
    // in between lets messages already posted reach the handler while fAnnounced still exists.
    ~RM4200DRemoteTest() override {
        if (fDHD) {
            fDHD->RemoveObserver(fHeard);
            fDHD->SetActive(false);
            fDHD.Reset();
        }
        RunUntilIdle();
        Dispatcher().DeleteQueue(fHeard);
    }
    // Overwrites fDHD, which keeps the remote alive, so the returned reference is good only as
    // long as fDHD holds it. A test that needs a second remote takes the first one down itself.
    TRM4200DRemote& Remote() {
        fDHD = CreateObject<TRM4200DRemote>(Instance());
        fDHD->AddObserver(fHeard);
        // Its threads take their first look before the test goes on.
        RunUntilIdle();
        return *fDHD;
    }
    // A remote in TCP mode, connected to the console.
    TRM4200DRemote& Connected() {
        // Host and port are set before SetActive so that the first attempt finds the console. The
        // attempt can succeed before Accept is called, because the system completes connections to
        // a listening socket on its own.
        TRM4200DRemote& remote = Remote();
        remote.SetCommunicationMode(cmTCP);
        remote.SetHostname("127.0.0.1");
        remote.SetTCPPort(fConsole.Port());
        remote.SetActive(true);
        RunUntilIdle();
        EXPECT_TRUE(fConsole.Accept());
        EXPECT_TRUE(remote.GetTCPConnected());
        return remote;
    }
    // A remote on the serial port COM7.
    TRM4200DRemote& OnSerial() {
        // The communication mode is left alone, as a new remote starts in serial mode.
        TRM4200DRemote& remote = Remote();
        remote.SetSerialPort("COM7");
        remote.SetActive(true);
        RunUntilIdle();
        return remote;
    }
    // The console sends bytes; the reader wakes for them and hands them on.
    void ConsoleSends(const std::string& iBytes) { SendOn(fConsole, iBytes); }
    void SendOn(TFakeTCPConsole& iConsole, const std::string& iBytes) {
        // The target is worked out before sending, since the reader may count the bytes before
        // Send returns. RunUntilIdle comes after the wait, when the packets are there to be
        // handled.
        const uint64_t taken = fDHD->GetBytesTaken() + iBytes.size();
        iConsole.Send(iBytes);
        EXPECT_TRUE(WaitFor([&] { return fDHD->GetBytesTaken() >= taken; }));
        RunUntilIdle();
    }
    // Serial data as the port delivers it.
    void Chunk(const std::string& iData) {
        // Goes round the pseudo-terminal, so the test decides where one chunk ends and the next
        // begins.
        Dispatcher().PostMessage(fDHD->GetMessageHandle(),
                                 TBaseMessage::CreateWithData(kMsgComPortData, {TVariant("COM7"), TVariant(iData)}, 0));
        RunUntilIdle();
    }
    // What the port wrote to the line (it writes on the main thread).
    std::string Written(size_t iSize) {
        RunMainThreadUntilIdle();
        return fPty.Read(iSize);
    }
    std::vector<std::string> Announced() {
        RunUntilIdle();
        return fAnnounced;
    }
    // Returns "sent" when nothing is thrown, so a missing exception shows as a failed comparison
    // of texts.
    std::string SendFailure(const std::function<void()>& iSend) {
        try {
            iSend();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "sent";
    }

    TPtyPair fPty;
    TFakeTCPConsole fConsole;
    TRef<TRM4200DRemote> fDHD;
    TMessageHandle fHeard = 0;
    // Filled by the handler of fHeard until a test clears it. Announced() lets pending messages
    // arrive before it returns a copy.
    std::vector<std::string> fAnnounced;
};

TEST_F(RM4200DRemoteTest, LogicPacketsOverTCPRunTheirCommands) {
    TRM4200DRemote& remote = Connected();
    remote.SetLogicOnCommand(5, "PLAYER 1-1 START");
    remote.SetLogicOffCommand(5, "PLAYER 1-1 STOP");
    // Address 0 can hold a command, but a received packet for it runs nothing.
    remote.SetLogicOnCommand(0, "NEVER");
    remote.SetLogicOnCommand(4095, "LAST;SECOND");
    struct TCase {
        std::string Data;
        std::vector<std::string> Commands;
    };
    // A logic packet needs exactly three bytes: the address, high byte first, and the state. 0F FF
    // is 4095, the last valid address; 10 00 is 4096, one too many. State 1 runs the on command, 0
    // and also 2 the off command. A semicolon separates commands.
    const TCase cases[] = {
        {Bytes({0, 5, 1}), {"PLAYER 1-1 START"}},
        {Bytes({0, 5, 0}), {"PLAYER 1-1 STOP"}},
        {Bytes({0, 5, 2}), {"PLAYER 1-1 STOP"}},
        {Bytes({0x0F, 0xFF, 1}), {"LAST", "SECOND"}},
        {Bytes({0, 0, 1}), {}},
        {Bytes({0x10, 0, 1}), {}},
        {Bytes({0, 5}), {}},
        {Bytes({0, 5, 1, 0}), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(RM4200DHexText(c.Data));
        // Commands() keeps growing over the rows, so only the entries past this count belong to
        // the current packet.
        const size_t before = Commands().size();
        fAnnounced.clear();
        ConsoleSends(RM4200DTCPFrame(kRM4200DLogicID, c.Data));
        const std::vector<std::string> commands = Commands();
        EXPECT_EQ(std::vector<std::string>(commands.begin() + static_cast<long>(before), commands.end()), c.Commands);
        // The packet is announced even when its length or address keeps it from running a command.
        EXPECT_EQ(Announced(), (std::vector<std::string>{"receive 110E0000 " + RM4200DHexText(c.Data)}));
    }
    // A frame with LEN above 8 is dropped; the next 16 bytes are the next frame.
    fAnnounced.clear();
    std::string tooLong = RM4200DTCPFrame(kRM4200DLogicID, Bytes({0, 5, 1}));
    tooLong[0] = 9;
    ConsoleSends(tooLong + RM4200DTCPFrame(0x1234, "x"));
    EXPECT_EQ(Announced(), (std::vector<std::string>{"receive 00001234 78"}));
}

TEST_F(RM4200DRemoteTest, SendsGoOutOverTCPAndFailuresAreRaised) {
    TRM4200DRemote& remote = Remote();
    remote.SetCommunicationMode(cmTCP);
    EXPECT_EQ(SendFailure([&] { remote.SetAllPFLOff(); }), "RM4200D: Cannot send packet: Remote is not active.");
    remote.SetActive(true);
    EXPECT_EQ(SendFailure([&] { remote.SetAllPFLOff(); }), "RM4200D: Cannot send packet: TCP connection is not open.");
    remote.SetActive(false);
    // Connected() would overwrite fDHD without removing the observer, so the first remote is taken
    // down here. Clearing fAnnounced keeps anything left by the failed sends out of the index
    // checks below.
    fDHD->RemoveObserver(fHeard);
    fDHD.Reset();
    RunUntilIdle();
    fAnnounced.clear();

    TRM4200DRemote& connected = Connected();
    connected.SetAllPFLOff();
    EXPECT_EQ(RM4200DHexText(fConsole.Read(16)), RM4200DHexText(RM4200DTCPFrame(kRM4200DPFLID, "")));
    connected.SetPFL(3, true, false);
    connected.SetFaderOn(0x0102, false);
    connected.SetLogic(0, true);
    connected.SetMonitorChannel(9, 0x0A0B, 0x0C0D);
    connected.SendPacket(0xFFFFFFFF, "");
    // 80 bytes are five frames of 16. Numbers go high byte first: channel 0x0102 becomes 01 02.
    // The monitor channel packet starts with the second argument, then come the 9, a zero and the
    // third argument.
    EXPECT_EQ(RM4200DHexText(fConsole.Read(80)),
              RM4200DHexText(RM4200DTCPFrame(kRM4200DPFLID, Bytes({0, 3, 1, 0})) +
                             RM4200DTCPFrame(kRM4200DFaderOnID, Bytes({1, 2, 0})) +
                             RM4200DTCPFrame(kRM4200DLogicID, Bytes({0, 0, 1})) +
                             RM4200DTCPFrame(kRM4200DMonitorChannelID, Bytes({0x0A, 0x0B, 9, 0, 0x0C, 0x0D})) +
                             Bytes({0, 0, 0x1F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    // Announced before it is checked: the ID as given, unmasked.
    EXPECT_EQ(SendFailure([&] { connected.SendPacket(0x110E0000, "123456789"); }),
              "RM4200D: Cannot send packet: Data is too long.");
    // One send, five more and the one refused for its length make seven. An announcement is
    // therefore no sign that anything went out.
    const std::vector<std::string> announced = Announced();
    ASSERT_EQ(announced.size(), 7u);
    EXPECT_EQ(announced[0], "send 11160000 ");
    EXPECT_EQ(announced[5], "send FFFFFFFF ");
    EXPECT_EQ(announced[6], "send 110E0000 31 32 33 34 35 36 37 38 39");
}

TEST_F(RM4200DRemoteTest, TheTCPLinkFollowsTheSettingsAndComesBack) {
    TRM4200DRemote& remote = Connected();
    // A new port is used once the connection is lost; the link stays meanwhile.
    TFakeTCPConsole second;
    remote.SetTCPPort(second.Port());
    RunUntilIdle();
    EXPECT_TRUE(remote.GetTCPConnected());
    // Pending looks without waiting, so the check means something only after the remote has come
    // to rest.
    EXPECT_FALSE(second.Pending());
    // Half a frame of the old link does not shift the frames of the new one.
    ConsoleSends(RM4200DTCPFrame(kRM4200DLogicID, Bytes({0, 5, 1})).substr(0, 7));
    // Seven bytes of a frame have been taken by now. Kept over the reconnect, they would use up
    // nine bytes of the next frame to make 16, and SIX would not run.
    fConsole.Drop();
    EXPECT_TRUE(second.Accept());
    remote.SetLogicOnCommand(6, "SIX");
    SendOn(second, RM4200DTCPFrame(kRM4200DLogicID, Bytes({0, 6, 1})));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"SIX"}));
    // Serial mode closes the connection and opens the port.
    remote.SetCommunicationMode(cmSerial);
    remote.SetSerialPort("COM7");
    RunUntilIdle();
    EXPECT_TRUE(second.ClosedByRemote());
    EXPECT_FALSE(remote.GetTCPConnected());
    remote.SetAllPFLOff();
    // 13 bytes are the start byte, LEN and four ID bytes escaped to two each, the checksum and the
    // end byte. The same setter now writes to the serial line.
    EXPECT_EQ(RM4200DHexText(Written(13)), RM4200DHexText(RM4200DSerialFrame(kRM4200DPFLID, "")));
    const std::vector<std::string> log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "I: DHD: Connection lost."), log.end());
}

TEST_F(RM4200DRemoteTest, ARefusingConsoleIsTriedOncePerPass) {
    TRM4200DRemote& remote = Remote();
    remote.SetCommunicationMode(cmTCP);
    remote.SetHostname("127.0.0.1");
    remote.SetTCPPort(fConsole.Port());
    // Port() still returns the number after the listener is closed, so the attempts go to a port
    // that refuses them.
    fConsole.Refuse();
    remote.SetActive(true);
    RunUntilIdle();
    EXPECT_EQ(Log().size(), 1u);
    // One unit short of a pass nothing is tried. The next unit brings the second attempt and a
    // further full pass the third, so the log grows from 1 to 3 entries.
    fClock.Step(kRM4200DConnectionPass - 1);
    EXPECT_EQ(Log().size(), 1u);
    fClock.Step(1);
    fClock.Step(kRM4200DConnectionPass);
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].rfind("E: DHD: Cannot connect to 127.0.0.1:", 0), 0u) << log[0];
    // An empty host name fails the same way.
    remote.SetHostname("");
    // While there is no connection, a changed host name is tried without a step of the clock.
    RunUntilIdle();
    EXPECT_EQ(Log().back(), "E: DHD: No host name given");
}

TEST_F(RM4200DRemoteTest, SerialFramesAreAnsweredAndRunTheirCommands) {
    TRM4200DRemote& remote = OnSerial();
    remote.SetLogicOnCommand(5, "ON FIVE");
    // Over the real line: the console's frame is answered 06h.
    ASSERT_TRUE(fPty.Write(RM4200DSerialFrame(kRM4200DLogicID, Bytes({0, 5, 1}))));
    // The frame comes through the pseudo-terminal, so its arrival is waited for before the threads
    // are run to idle.
    EXPECT_EQ(WaitForCommands(1), (std::vector<std::string>{"ON FIVE"}));
    RunUntilIdle();
    EXPECT_EQ(RM4200DHexText(Written(1)), "06");
    // Chunks as the port hands them on: answers in order, a bad checksum 05h.
    std::string bad = RM4200DSerialFrame(kRM4200DLogicID, Bytes({0, 5, 1}));
    bad[bad.size() - 2] ^= 1;
    // The first chunk holds garbage, the frame with the changed checksum and 9 bytes of a good
    // one; the second brings the rest. The changed frame gets 05h, the good one 06h once it is
    // complete.
    Chunk("xx" + bad + RM4200DSerialFrame(kRM4200DLogicID, Bytes({0, 5, 1})).substr(0, 9));
    Chunk(RM4200DSerialFrame(kRM4200DLogicID, Bytes({0, 5, 1})).substr(9));
    EXPECT_EQ(RM4200DHexText(Written(2)), "05 06");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"ON FIVE", "ON FIVE"}));
    // More than 8 data bytes are announced, then refused and logged.
    fAnnounced.clear();
    // The framer itself lets 9 data bytes through, so the frame passes its checksum and is
    // answered 06h before the remote refuses the packet. In the logged bytes, 0A 29 is the escaped
    // LEN of 9.
    Chunk(RM4200DSerialFrame(0x42, "123456789"));
    EXPECT_EQ(Announced(), (std::vector<std::string>{"receive 00000042 31 32 33 34 35 36 37 38 39"}));
    EXPECT_EQ(Log().back().rfind("E: RM4200D Error: Packet 00000042 has 9 data bytes, more than 8, Data: 02 0A 29", 0),
              0u)
        << Log().back();
    EXPECT_EQ(RM4200DHexText(Written(1)), "06");
    remote.SetFaderOn(3, true);
    // 19 bytes are the start, eight bytes escaped to two each, the checksum and the end. The
    // earlier answers have been read off; otherwise they would stand in front of this frame.
    EXPECT_EQ(RM4200DHexText(Written(19)), RM4200DHexText(RM4200DSerialFrame(kRM4200DFaderOnID, Bytes({0, 3, 1}))));
}

TEST_F(RM4200DRemoteTest, APortThatDoesNotOpenLeavesTheRemoteActive) {
    TRM4200DRemote& remote = Remote();
    remote.SetSerialPort("COM9");
    remote.SetActive(true);
    // The fixture gives a device to COM7, not COM9. The failure goes to the log instead of the
    // caller, and a later send is what raises an error.
    EXPECT_TRUE(remote.GetActive());
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log()[0].rfind("E: Error opening serial port for DHD RM4200D/Series 52: ", 0), 0u) << Log()[0];
    EXPECT_EQ(SendFailure([&] { remote.SetAllPFLOff(); }), "RM4200D: Cannot send packet: Serial port is not open.");
    EXPECT_EQ(SendFailure([&] { remote.SetLogicOnCommand(4096, "x"); }), "Logic address 4096 is out of range (0..4095)");
}

TEST_F(RM4200DRemoteTest, SettingsAreStoredAndReadBack) {
    IConfiguration& config = *fInstance->fConfig;
    TRM4200DRemote& remote = Remote();
    remote.SetCommunicationMode(cmTCP);
    remote.SetHostname("console");
    remote.SetLogicOnCommand(0, "ZERO");
    remote.SetLogicOffCommand(4095, "LAST");
    remote.SaveConfig("remote", "Remote0");
    // Logic commands that were not set leave no key. COM1 and 2008 are the values of a new remote.
    EXPECT_EQ(config.ReadSectionValues("remote", "Remote0"),
              (std::vector<std::string>{"Enabled=on", "CommunicationMode=TCP", "SerialPort=COM1", "Hostname=console",
                                        "TCPPort=2008", "LogicOn0=ZERO", "LogicOff4095=LAST"}));
    TRef<TRM4200DRemote> loaded = CreateObject<TRM4200DRemote>(Instance());
    // The mode name is matched by case, so "tcp" is not TCP and the new object stays in serial
    // mode.
    config.WriteString("remote", "Remote0", "CommunicationMode", "tcp");
    loaded->LoadConfig("remote", "Remote0");
    EXPECT_EQ(loaded->GetCommunicationMode(), cmSerial);
    EXPECT_EQ(loaded->GetHostname(), "console");
    EXPECT_EQ(loaded->GetLogicOnCommand(0), "ZERO");
    EXPECT_EQ(loaded->GetLogicOffCommand(4095), "LAST");
    EXPECT_EQ(loaded->GetCaption(), "DHD RM4200D/Series 52");
    // 70000 does not fit the 16 bits of a port, and the load raises an error instead of cutting
    // the number down.
    config.WriteString("remote", "Remote0", "TCPPort", "70000");
    EXPECT_THROW(loaded->LoadConfig("remote", "Remote0"), ERangeError);
}

// --- actions ----------------------------------------------------------------------------------

class RM4200DActionTest : public RM4200DRemoteTest {
protected:
    // Runs before the base destructor, so the list of remotes lets go of the remote before the
    // base stops and releases it.
    ~RM4200DActionTest() override {
        fInstance->fRemote->Clear();
        RunUntilIdle();
    }
    template <class T> std::string SavedXML(const TRef<T>& iAction) { return iAction->GetXMLUTF8(ofNone); }
};

TEST_F(RM4200DActionTest, ActionsRoundTripThroughXML) {
    TRef<TRM4200DSetPFLAction> pfl = CreateObject<TRM4200DSetPFLAction>(Instance());
    pfl->SetChannel(12);
    pfl->SetValue(true);
    pfl->SetAutoMute(true);
    pfl->SetRemoteID(1);
    const std::string xml = SavedXML(pfl);
    // A true AutoMute is written as an empty element, while Value carries its state as text.
    EXPECT_NE(xml.find("<RemoteID>1</RemoteID><Channel>12</Channel><Value>on</Value><AutoMute/>"), std::string::npos)
        << xml;
    TRef<TRM4200DSetPFLAction> back = CreateObject<TRM4200DSetPFLAction>(Instance());
    back->LoadFromXML(LoadXMLFromString(xml)->GetDocumentElement());
    EXPECT_EQ(back->GetChannel(), 12);
    EXPECT_TRUE(back->GetValue());
    EXPECT_TRUE(back->GetAutoMute());
    EXPECT_EQ(back->GetRemoteID(), 1);

    struct TCase {
        std::string Children;
        uint16_t Address;
        bool Value;
    };
    // One action is loaded for each row, which shows that a load starts from address 0 and off:
    // the second row follows 4095 and on, and its unreadable texts leave the defaults. In the
    // third row a second, unreadable Value does not undo the first.
    const TCase cases[] = {
        {"<Address>4095</Address><Value>on</Value>", 4095, true},
        {"<Address>x</Address><Value>yes</Value>", 0, false},
        {"<Value>on</Value><Value>maybe</Value>", 0, true},
    };
    TRef<TRM4200DSetLogicAction> logic = CreateObject<TRM4200DSetLogicAction>(Instance());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Children);
        logic->LoadFromXML(LoadXMLFromString("<Action Class=\"RM4200DSetLogic\">" + c.Children + "</Action>")->GetDocumentElement());
        EXPECT_EQ(logic->GetAddress(), c.Address);
        EXPECT_EQ(logic->GetValue(), c.Value);
    }
    // A number beyond 16 bits raises an error, unlike text that is no number, which leaves 0.
    EXPECT_THROW(
        logic->LoadFromXML(LoadXMLFromString("<Action Class=\"RM4200DSetLogic\"><Address>65536</Address></Action>")->GetDocumentElement()),
        ERangeError);
    // Copies go through the interfaces; another kind of action is refused.
    TRef<TRM4200DSetFaderOnAction> fader = CreateObject<TRM4200DSetFaderOnAction>(Instance());
    // PFL and fader actions both have a channel, so it can be copied. A logic action has an
    // address instead and refuses the source.
    fader->Assign(TRef<IPersistentListItem>(pfl));
    EXPECT_EQ(fader->GetChannel(), 12);
    EXPECT_THROW(logic->Assign(TRef<IPersistentListItem>(pfl)), EIntfCastError);
}

TEST_F(RM4200DActionTest, ActionsDriveTheirRemoteByNumber) {
    TRM4200DRemote& remote = Remote();
    remote.SetCommunicationMode(cmTCP);
    remote.SetHostname("127.0.0.1");
    remote.SetTCPPort(fConsole.Port());
    TRef<TRM4200DSetPFLAction> pfl = CreateObject<TRM4200DSetPFLAction>(Instance());
    pfl->SetChannel(3);
    pfl->SetValue(true);
    try {
        // The remote exists but is not in the instance's list of remotes yet, and that list is
        // where actions look.
        pfl->Execute(-1, 0);
        ADD_FAILURE();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "No such item");
    }
    // Becomes entry 0, the number an action uses when no remote ID was set.
    fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(&remote)));
    remote.SetActive(true);
    RunUntilIdle();
    ASSERT_TRUE(fConsole.Accept());
    pfl->Execute(-1, 0);
    TRef<TRM4200DSetAllPFLOffAction> off = CreateObject<TRM4200DSetAllPFLOffAction>(Instance());
    off->Execute(-1, 0);
    TRef<TRM4200DSetLogicAction> logic = CreateObject<TRM4200DSetLogicAction>(Instance());
    // Goes out as 02 03, followed by 0 because the value was not set. The 48 bytes read below are
    // three frames in order of execution.
    logic->SetAddress(0x0203);
    logic->Execute(-1, 0);
    EXPECT_EQ(RM4200DHexText(fConsole.Read(48)),
              RM4200DHexText(RM4200DTCPFrame(kRM4200DPFLID, Bytes({0, 3, 1, 0})) + RM4200DTCPFrame(kRM4200DPFLID, "") +
                             RM4200DTCPFrame(kRM4200DLogicID, Bytes({2, 3, 0}))));
    // Counting starts at 0, so 1 is already past the only entry.
    pfl->SetRemoteID(1);
    EXPECT_THROW(pfl->Execute(-1, 0), EListError);
    // The script lookup counts the same way.
    EXPECT_EQ(RM4200DRemote(*fInstance, 0).Get(), static_cast<IRM4200DRemote*>(&remote));
    try {
        // Fails on the same missing entry, but the message reaches a script with a prefix in front
        // of the list's own text.
        RM4200DRemote(*fInstance, 1);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unable to locate remote: No such item");
    }
    EXPECT_EQ(TRM4200DSetAllPFLOffAction::ClassInfo.GetClassID(), "RM4200DSetAllPFLOff");
    EXPECT_EQ(TRM4200DSetFaderOnAction::ClassInfo.GetClassDescription(), "Set Fader On/Off");
    EXPECT_EQ(TRM4200DSetLogicAction::ClassInfo.GetClassCategory(), "DHD RM4200D/Series 52");
}

} // namespace
} // namespace korvandi::test
