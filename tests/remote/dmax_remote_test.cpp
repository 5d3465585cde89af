/*
 * Checks how the serial byte stream of a D.MAX console is cut into messages and how those messages
 * turn into commands. The framer tests call TDMAXFramer directly. The remote tests open port COM7
 * on a pty where the test plays the console: bytes reach the remote over the pty or, through
 * Chunk, as a posted port data message. The remote's commands go by way of fRemote to the list
 * that Ran and WaitForCommands read. Remote() has to be called first, because it creates the
 * object the other helpers work on.
 */
#include <gtest/gtest.h>

#include "console_peers.h"
#include "core/object/base_message.h"
#include "remote/consoles/console_script_api.h"
#include "remote/consoles/dmax_remote.h"
#include "rest_fixture.h"
#include "support/pty_pair.h"

namespace korvandi::test {
namespace {

// Messages are expected without the 02h in front and the 03h behind. "M" has a fixed length of
// three bytes, so in 2 'M' 3 3 9 3 the end byte would have to stand where the 9 is. The framer
// then falls back to the first 03h, gives out "M" alone and drops the rest, which holds no 02h.
TEST(DMAXFrames, TheStreamIsCutIntoMessages) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Chunks;
        std::vector<std::string> Messages;
        std::string Pending;
    };
    const TCase cases[] = {
        {"two in one chunk", {Bytes({2, 'M', 3, 7, 3, 2, 'I', 1, 0, 1, 0, 0, 3})},
         {Bytes({'M', 3, 7}), Bytes({'I', 1, 0, 1, 0, 0})}, ""},
        {"split over chunks", {Bytes({2, 0x01, 0, 3, 0}), Bytes({0x10, 0, 0, 3})}, {Bytes({0x01, 0, 3, 0, 0x10, 0, 0})}, ""},
        {"bytes before 02h dropped", {Bytes({'x', 3, 'y', 2, '?', 3, 3})}, {Bytes({'?', 3})}, ""},
        // A 03h inside the data does not end a message of known length.
        {"03h as data", {Bytes({2, 'M', 3, 3, 3})}, {Bytes({'M', 3, 3})}, ""},
        {"end byte not where the length says", {Bytes({2, 'M', 3, 3, 9, 3})}, {Bytes({'M'})}, ""},
        {"no 02h at all once a 03h came", {Bytes({'a', 'b', 3})}, {}, ""},
        {"unknown type ends at the first 03h", {Bytes({2, 'Z', 1, 2, 3, 2, '!', 0x05, 1, 2, 3})},
         {Bytes({'Z', 1, 2}), Bytes({'!', 5, 1, 2})}, ""},
        {"incomplete waits", {Bytes({2, 'K', 1, 0, 3})}, {}, Bytes({2, 'K', 1, 0, 3})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDMAXFramer framer;
        std::vector<std::string> messages;
        for (const std::string& chunk : c.Chunks)
            framer.Add(chunk, [&](const std::string& m) { messages.push_back(m); }, [](size_t) {});
        EXPECT_EQ(messages, c.Messages);
        EXPECT_EQ(framer.Pending(), c.Pending);
    }
}

// "Z" has no known length and no 03h follows, so nothing can be given out. Of the 2 + 1000 bytes,
// kDMAXMaxBuffer stay pending and the others are reported as dropped.
TEST(DMAXFrames, TheBufferIsBounded) {
    TDMAXFramer framer;
    size_t dropped = 0;
    framer.Add(Bytes({2, 'Z'}) + std::string(1000, 'x'), [](const std::string&) {}, [&](size_t n) { dropped += n; });
    EXPECT_EQ(framer.Pending().size(), kDMAXMaxBuffer);
    EXPECT_EQ(dropped, 1002 - kDMAXMaxBuffer);
}

class DMAXRemoteTest : public RESTTest {
protected:
    DMAXRemoteTest() {
        fInstance->fSerial = CreateObject<TSerialPortManager>(Instance());
        fInstance->fConfig->WriteString(kSerialCategory, "COM7", kSerialDeviceKey, fPty.Path());
    }
    // The list may hold the remote too, so it lets go first. The port is closed in this body
    // because fPty is destroyed after it, and the last run handles what is still queued.
    ~DMAXRemoteTest() override {
        fInstance->fRemote->Clear();
        if (fDMAX) {
            fDMAX->SetActive(false);
            fDMAX.Reset();
        }
        RunUntilIdle();
    }
    // Only channels 7 and 9 get commands, so a key or fader taken for another channel shows up as
    // a command that does not run. The returned reference is good while fDMAX holds the object.
    TDMAXRemote& Remote() {
        fDMAX = CreateObject<TDMAXRemote>(Instance());
        fDMAX->SetPort("COM7");
        fDMAX->AddObserver(fInstance->fRemote->GetMessageHandle());
        for (const int channel : {7, 9}) {
            const std::string n = std::to_string(channel);
            fDMAX->SetCommand(dkFader, channel, true, "FADER ON " + n);
            fDMAX->SetCommand(dkFader, channel, false, "FADER OFF " + n);
            fDMAX->SetCommand(dkPFL, channel, true, "PFL ON " + n);
            fDMAX->SetCommand(dkPFL, channel, false, "PFL OFF " + n);
            fDMAX->SetCommand(dkNext, channel, true, "NEXT ON " + n);
        }
        fDMAX->SetActive(true);
        RunUntilIdle();
        return *fDMAX;
    }
    void Chunk(const std::string& iData) {
        Dispatcher().PostMessage(fDMAX->GetMessageHandle(),
                                 TBaseMessage::CreateWithData(kMsgComPortData, {TVariant("COM7"), TVariant(iData)}, 0));
        RunUntilIdle();
    }
    // The commands run since the last call.
    std::vector<std::string> Ran() {
        // Commands() returns the whole list, and fSeen is an index into it: with two entries
        // handed out and three in the list, only the third is returned. The list must not shrink
        // in between.
        std::vector<std::string> all = Commands();
        std::vector<std::string> recent(all.begin() + static_cast<long>(fSeen), all.end());
        fSeen = all.size();
        return recent;
    }
    std::string Written(size_t iSize) {
        RunMainThreadUntilIdle();
        return fPty.Read(iSize);
    }
    // The level goes high byte first, so 0x130 becomes 1, 0x30. The two zeros after it are the
    // second level. The 3 of fader 3 does not end the message, as this type has a known length.
    static std::string Level(int iFader, int iLevel) {
        return Bytes({2, 0x01, 0, iFader, iLevel >> 8, iLevel & 0xFF, 0, 0, 3});
    }
    TPtyPair fPty;
    TRef<TDMAXRemote> fDMAX;
    size_t fSeen = 0;
};

// The console on the line answers each "N" with "M": fader n carries channel n + 6.
TEST_F(DMAXRemoteTest, ActivationAsksForTheChannelOfEachFader) {
    Remote();
    std::string requests;
    for (int fader = 1; fader <= kDMAXFaders; ++fader) {
        // The first request goes out at once, the others 10 ms apart.
        if (fader > 1) fClock.Step(kDMAXRequestGap);
        const std::string request = Written(4);
        requests += request;
        ASSERT_TRUE(fPty.Write(Bytes({2, 'M', request[2], request[2] + 6, 3})));
    }
    std::string expected;
    for (int fader = 1; fader <= kDMAXFaders; ++fader)
        expected += Bytes({2, 'N', fader, 3});
    EXPECT_EQ(requests, expected);
    // The PFL key of fader 3 runs the command of channel 9, once the answers came.
    ASSERT_TRUE(fPty.Write(Bytes({2, '3', 1, 0, 4, 0, 0, 3})));
    // The bytes come over the pty, so the test waits for the command instead of taking an idle
    // queue as proof. Mask 4 is bit 2, which is fader 3.
    EXPECT_EQ(WaitForCommands(1), (std::vector<std::string>{"PFL ON 9"}));
    RunUntilIdle();
    EXPECT_EQ(fDMAX->GetChannelOfFader(1), 7);
    EXPECT_EQ(fDMAX->GetChannelOfFader(12), 18);
    EXPECT_THROW(fDMAX->GetChannelOfFader(13), ERangeError);
    EXPECT_THROW(fDMAX->GetChannelOfFader(0), ERangeError);
}

TEST_F(DMAXRemoteTest, FadersRunTheirCommandsOnlyWithGoStatus) {
    Remote();
    Chunk(Bytes({2, 'M', 3, 7, 3}));
    struct TStep {
        const char* Name;
        std::string Message;
        std::vector<std::string> Ran;
    };
    // The steps share one remote, and each builds on the state left by the one before. A command
    // runs when "open and go status on" changes as a whole, whichever half changed. The go status
    // report is a mask of faders: 4 is fader 3, so the 1 in the last step also clears fader 3,
    // which runs nothing because that fader is closed by then.
    const TStep steps[] = {
        {"go status on while closed", Bytes({2, 'K', 1, 0, 4, 0, 4, 3}), {}},
        {"opens", Level(3, 0x10), {"FADER ON 7"}},
        {"moves", Level(3, 0x20), {}},
        {"closes", Level(3, 0), {"FADER OFF 7"}},
        {"go status off", Bytes({2, 'K', 1, 0, 0, 0, 0, 3}), {}},
        {"opens without go status", Level(3, 0x10), {}},
        {"go status set while open", Bytes({2, 'K', 1, 0, 4, 0, 4, 3}), {"FADER ON 7"}},
        {"go status report unchanged", Bytes({2, 'K', 1, 0, 4, 0, 4, 3}), {}},
        {"go status cleared while open", Bytes({2, 'K', 1, 0, 0, 0, 0, 3}), {"FADER OFF 7"}},
        {"fader 13 ignored", Level(13, 5), {}},
        {"go status set again while open", Bytes({2, 'K', 1, 0, 4, 0, 4, 3}), {"FADER ON 7"}},
        // The greater of the two levels counts.
        {"only the second level up: still open", Bytes({2, 0x01, 0, 3, 0, 0, 0, 0x30, 3}), {}},
        {"both levels 0: closes", Level(3, 0), {"FADER OFF 7"}},
        {"fader 1 before its channel is known: channel 0", Bytes({2, 'K', 1, 0, 1, 0, 1, 3}) + Level(1, 9), {}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        Chunk(step.Message);
        EXPECT_EQ(Ran(), step.Ran);
    }
}

TEST_F(DMAXRemoteTest, KeysRunTheirCommandsOnChange) {
    Remote();
    Chunk(Bytes({2, 'M', 1, 9, 3}) + Bytes({2, 'M', 2, 7, 3}));
    struct TStep {
        const char* Name;
        std::string Message;
        std::vector<std::string> Ran;
    };
    // Going from mask 1 to mask 2 clears bit 0 and sets bit 1, hence one command for each of the
    // two faders, in fader order. The step "not a key report" has an empty mask: taken as a
    // report, it would run "PFL OFF 9".
    const TStep steps[] = {
        {"PFL of fader 1", Bytes({2, '3', 1, 0, 1, 0, 0, 3}), {"PFL ON 9"}},
        {"the same again", Bytes({2, '3', 1, 0, 1, 0, 0, 3}), {}},
        {"not a key report", Bytes({2, '3', 2, 0, 0, 0, 0, 3}), {}},
        {"PFL of fader 1 off, fader 2 on", Bytes({2, '3', 1, 0, 2, 0, 0, 3}), {"PFL OFF 9", "PFL ON 7"}},
        // "Nextoff" of channel 9 is empty: nothing runs.
        {"next keys", Bytes({2, 'I', 0, 0, 1, 0, 0, 3}) + Bytes({2, 'I', 0, 0, 0, 0, 0, 3}), {"NEXT ON 9"}},
        {"framed and ignored", Bytes({2, '?', 1, 3}) + Bytes({2, '!', 3, 1, 2, 3}), {}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        Chunk(step.Message);
        EXPECT_EQ(Ran(), step.Ran);
    }
}

TEST_F(DMAXRemoteTest, GoStatusIsSentAndSettingsStored) {
    TDMAXRemote& remote = Remote();
    // Takes the first channel request, 2 'N' 1 3, off the line; otherwise the next read would
    // begin with it.
    Written(4);
    remote.SetGoStatus(1, true);
    remote.SetGoStatus(12, true);
    // Each call sends the go status of all faders. Fader 12 is bit 11, so together with fader 1
    // the mask is 0x801, sent as 8, 1 and then repeated.
    EXPECT_EQ(Written(16), Bytes({2, 'K', 1, 0, 1, 0, 1, 3}) + Bytes({2, 'K', 1, 8, 1, 8, 1, 3}));
    EXPECT_THROW(remote.SetGoStatus(13, true), ERangeError);
    // The stored go status matches what the console reports back: nothing runs.
    Chunk(Bytes({2, 'K', 1, 8, 1, 8, 1, 3}));
    EXPECT_TRUE(Ran().empty());

    remote.SaveConfig("remote", "Remote0");
    const std::vector<std::string> saved = fInstance->fConfig->ReadSectionValues("remote", "Remote0");
    EXPECT_EQ(saved.size(), 12u);
    EXPECT_NE(std::find(saved.begin(), saved.end(), "Faderon7=FADER ON 7"), saved.end());
    EXPECT_NE(std::find(saved.begin(), saved.end(), "PFLoff9=PFL OFF 9"), saved.end());
    TRef<TDMAXRemote> loaded = CreateObject<TDMAXRemote>(Instance());
    // Added after the save, so the load finds these next to the saved entries. Channel 32 is the
    // last one read; 33 is passed over.
    fInstance->fConfig->WriteString("remote", "Remote0", "Nextoff32", "LAST");
    fInstance->fConfig->WriteString("remote", "Remote0", "Nextoff33", "BEYOND");
    loaded->LoadConfig("remote", "Remote0");
    EXPECT_EQ(loaded->GetCommand(dkNext, 9, true), "NEXT ON 9");
    EXPECT_EQ(loaded->GetCommand(dkNext, 32, false), "LAST");
    EXPECT_EQ(loaded->GetCommand(dkNext, 33, false), "");
    EXPECT_EQ(loaded->GetCaption(), "Barth D.MAX Serial Interface (COM7)");
    // Without an open port the go status cannot be sent.
    EXPECT_THROW(loaded->SetGoStatus(1, true), Exception);

    fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(fDMAX.Get())));
    EXPECT_EQ(DMAXRemote(*fInstance, 0).Get(), static_cast<IDMAXRemote*>(fDMAX.Get()));
    try {
        DMAXRemote(*fInstance, 1);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unable to locate remote: No such item");
    }
}

} // namespace
} // namespace korvandi::test
