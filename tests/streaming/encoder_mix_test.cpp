/*
 * Plays known tones or a steady input into an encoder's mix and compares what test connections,
 * the meter and the local output get from it. Time moves when a test steps fClock, one unit for
 * each frame at the fixture's rate, and RunUntilIdle then lets the threads catch up before results
 * are read. A connection takes its regions out of the mix through a matrix, with two mix channels
 * to a region. Tests that need particular devices write fConfig or fInputs before StartEncoder, so
 * that the encoder starts with them.
 */
#include <gtest/gtest.h>

#include "streaming_fixture.h"
#include "support/registered_task.h"

namespace korvandi::test {
namespace {

class EncoderMix : public StreamingTest {
protected:
    // With these two the encoder has three regions and so six mix channels: region r lies on
    // channels 2r and 2r + 1, which puts region 2 on channels 4 and 5.
    EncoderMix() {
        fInstance->fRegions.Add("Studio B");
        fInstance->fRegions.Add("Studio C");
    }
    // The frames a connection received from the first frame where region 1
    // or 2 sound on (their ramps start at 1/1024).
    static std::vector<float> FromStart(const std::vector<float>& iSamples) {
        // Moves by whole stereo frames so that even indices stay left samples. Only the left
        // sample is looked at: a frame with sound on the right alone would be skipped too. The
        // input must hold whole frames, and one with no sound on the left gives an empty result.
        size_t at = 0;
        while (at < iSamples.size() && iSamples[at] == 0.0f)
            at += 2;
        return {iSamples.begin() + static_cast<std::ptrdiff_t>(at), iSamples.end()};
    }
};

TEST_F(EncoderMix, RegionsOneAndTwoCarryExactlyTheirSumAndRegionZeroIsNotHeard) {
    StartEncoder();
    // Region 2 needs channels 4 and 5, so the tones below rest on this count.
    ASSERT_EQ(fEncoder->GetChannelCount(), 6);
    TRef<TTestConnection> both = AddTestConnection({1, 2});
    // Region 5 lies beyond the three regions. The connection is still served, but with silence.
    TRef<TTestConnection> none = AddTestConnection({5});
    TRef<TTestConnection> first = AddTestConnection({0});
    // The connections are in place before a tone starts, so each receives its region's tone from
    // frame 0 and the loops below can count from there.
    RunUntilIdle();

    // One tone per region, exact in binary fractions: region r's left frame i
    // is (i + 1) · (r + 1) / 1024, its right the negative half of that.
    const auto tone = [](int r) {
        return [r](TFrames i, int c) {
            const float left = static_cast<float>((i + 1) * (r + 1)) / 1024.0f;
            return c == 0 ? left : -left / 2;
        };
    };
    auto r0 = PlayInRegion(0, 400, tone(0));
    auto r1 = PlayInRegion(1, 400, tone(1));
    auto r2 = PlayInRegion(2, 400, tone(2));
    // The tones last 400 frames, so none has ended after 300. A tone that ran out would put zeros
    // at the end of the samples and fail the loops, which check each frame received.
    fClock.Step(300);
    RunUntilIdle();

    const std::vector<float> sum = FromStart(both->fSink->Samples());
    ASSERT_GE(sum.size(), 2u * 250);
    for (size_t i = 0; i < sum.size() / 2; ++i) {
        // For frame 0 this is 2/1024 + 3/1024 = 5/1024 on the left and -5/2048 on the right. Sums
        // of such fractions have no rounding error in a float, so the comparison can be exact.
        const float left =
            static_cast<float>((i + 1) * 2) / 1024.0f + static_cast<float>((i + 1) * 3) / 1024.0f;
        ASSERT_EQ(sum[2 * i], left) << "frame " << i;
        ASSERT_EQ(sum[2 * i + 1], -left / 2) << "frame " << i;
    }
    // Region 0 played at the same time as the others, so the bare 1/1024, 2/1024 and so on also
    // show that regions 1 and 2 do not leak into it.
    const std::vector<float> zero = FromStart(first->fSink->Samples());
    ASSERT_GE(zero.size(), 2u * 250);
    for (size_t i = 0; i < zero.size() / 2; ++i)
        ASSERT_EQ(zero[2 * i], static_cast<float>(i + 1) / 1024.0f) << "frame " << i;
    for (float sample : none->fSink->Samples())
        ASSERT_EQ(sample, 0.0f);
    // Silence is pulled at the same pace as sound: a connection without a valid region does not
    // fall behind.
    EXPECT_EQ(none->PulledFrames(), both->PulledFrames());

    // The meter: the largest left and right over every region of the last block.
    float left = 0;
    float right = 0;
    // The meter gives -999 for silence, so anything above it means that sound was measured on that
    // side.
    fEncoder->GetLevel(left, right);
    EXPECT_GT(left, -999.0f);
    EXPECT_GT(right, -999.0f);
}

TEST_F(EncoderMix, ThePullThreadRendersExactlyTheFramesDueAndConnectionsTakeEachOne) {
    StartEncoder();
    // Counts are taken relative to this value, since the encoder need not stand at frame 0 when
    // the test begins.
    const TFrames start = fEncoder->RenderedFrames();
    TRef<TTestConnection> connection = AddTestConnection({0});
    RunUntilIdle();
    // Nothing plays here: the connection alone keeps the mix running, and it gets a full 60,000
    // frames of silence.
    fClock.Step(60'000);
    RunUntilIdle();
    EXPECT_EQ(fEncoder->RenderedFrames() - start, 60'000);
    EXPECT_EQ(connection->PulledFrames(), 60'000);
    float left = 0;
    float right = 0;
    fEncoder->GetLevel(left, right);
    EXPECT_EQ(left, -999.0f);
    EXPECT_EQ(right, -999.0f);
}

// Nobody takes the mix and nothing plays into it: the pull thread sleeps
// without a deadline. What plays into the mix still moves on in time, and a
// connection that comes finds the mix's time where the clock is.
TEST_F(EncoderMix, ThePullThreadSleepsWhileNobodyTakesTheMixAndNothingPlaysIntoIt) {
    StartEncoder();
    // The mix is made for the first player; its first pass takes what the
    // making queued (the meter, the inserts).
    fEncoder->GetChannel();
    // Time has to pass with the mix made but unused before the thread can be expected to have gone
    // to sleep.
    fClock.Step(100);
    RunUntilIdle();
    EXPECT_TRUE(WaitsForWorkOnly("EncoderPullThread"));
    const TFrames start = fEncoder->RenderedFrames();
    // The player alone must wake the thread. After 300 units its position and the rendered frames
    // have both moved by 300, though no connection takes them.
    auto tone = PlayInRegion(0, 500, [](TFrames, int) { return 0.5f; });
    fClock.Step(300);
    RunUntilIdle();
    EXPECT_EQ(tone->Position(), 300);
    EXPECT_EQ(fEncoder->RenderedFrames() - start, 300);
    // The tone has 200 of its 500 frames left, so it ends early in this step and the thread goes
    // back to its sleep without a deadline.
    fClock.Step(10'000);
    RunUntilIdle();
    EXPECT_EQ(tone->State(), TChannelState::Ended);
    EXPECT_TRUE(WaitsForWorkOnly("EncoderPullThread"));

    TRef<TTestConnection> connection = AddTestConnection({0});
    RunUntilIdle();
    // 300 + 10,000: the time slept through counts as rendered once the connection has come.
    EXPECT_EQ(fEncoder->RenderedFrames() - start, 10'300);
    EXPECT_FALSE(WaitsForWorkOnly("EncoderPullThread"));
    fClock.Step(1'000);
    RunUntilIdle();
    // The connection's own count begins where it joined, so it gets the 1,000 new frames and none
    // of the 10,300 before them.
    EXPECT_EQ(connection->PulledFrames(), 1'000);
    EXPECT_EQ(fEncoder->RenderedFrames() - start, 11'300);
}

// An encoder nobody streams from nor plays into has no mix, no pull thread
// and no hold on the null output; the first connection or player makes them,
// and every connection gets the mix.
TEST_F(EncoderMix, TheMixIsMadeForTheFirstConnectionOrPlayer) {
    struct TCase {
        std::string Name;
        std::function<void()> Need;
    };
    const std::vector<TCase> cases = {
        {"a connection", [this] { AddTestConnection({0}); }},
        {"a player", [this] { PlayInRegion(0, 10, [](TFrames, int) { return 0.5f; }); }},
    };
    // Counts the threads by their registered name; each comparison adds 1 or 0.
    const auto pullThreads = [] {
        int count = 0;
        for (const TThreadInfo& thread : RegisteredThreads())
            count += thread.Name == "EncoderPullThread";
        return count;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case needs an encoder that has not made its mix yet, so one is started here and
        // released at the end of the pass.
        StartEncoder();
        EXPECT_EQ(pullThreads(), 0);
        // One user holds device 0 even without a mix. The mix adds a second, which must be gone
        // again after the encoder is released.
        EXPECT_EQ(fModule->GetDeviceUsers(0), 1);
        EXPECT_EQ(fEncoder->GetConnections()->GetEncoderStream(), nullptr);

        c.Need();
        RunUntilIdle();
        EXPECT_EQ(pullThreads(), 1);
        EXPECT_EQ(fModule->GetDeviceUsers(0), 2);
        EXPECT_NE(fEncoder->GetChannel(), nullptr);
        EXPECT_EQ(fEncoder->GetConnections()->GetEncoderStream(), fEncoder->GetChannel());
        // A connection that is added when the mix already exists must get the same stream as one
        // that caused it to be made.
        const TRef<TTestConnection> later = AddTestConnection({0});
        EXPECT_EQ(later->GetEncoderStream(), fEncoder->GetChannel());
        // The reference in "later" is still alive here, so the thread and the device must be let
        // go although a connection outlives the encoder.
        fEncoder.Reset();
        RunUntilIdle();
        EXPECT_EQ(pullThreads(), 0);
        EXPECT_EQ(fModule->GetDeviceUsers(0), 1);
    }
}

TEST(EncoderRegions, MatrixAndStoredText) {
    // The matrix has a row for the left output and then one for the right, with a column for each
    // mix channel. Regions 1 and 2 set columns 2 and 4 in the left row, 3 and 5 in the right.
    EXPECT_EQ(RegionMatrix(6, {1, 2}), (std::vector<float>{0, 0, 1, 0, 1, 0, /**/ 0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(RegionMatrix(2, {0}), (std::vector<float>{1, 0, 0, 1}));
    // Region 5 would need columns 10 and 11, which six channels do not have, so it is left out and
    // the matrix stays zero.
    EXPECT_EQ(RegionMatrix(6, {5}), std::vector<float>(12, 0.0f));
    struct TCase {
        std::string Text;
        TRegions Regions;
    };
    // Lists and ranges are both read. Text with a part that is no number falls back to region 0 as
    // a whole: "1,x" does not keep its 1.
    for (const TCase& c : {TCase{"0", {0}}, TCase{"1,2", {1, 2}}, TCase{"0-3", {0, 1, 2, 3}},
                           TCase{"abc", {0}}, TCase{"1,x", {0}}})
        EXPECT_EQ(ReadRegionsText(c.Text), c.Regions) << c.Text;
    // Neighbouring regions are written as a range, so {1, 2} comes out as "1-2" and the lone 5
    // follows after a comma.
    EXPECT_EQ(RegionsText({1, 2, 5}), "1-2, 5");
}

TEST_F(EncoderMix, ARegionsSetOfZeroIsNotWrittenAndOthersAre) {
    StartEncoder();
    TRef<TTestConnection> connection = AddTestConnection({0});
    connection->SaveConfig(kEncoderCategory, "Connection0");
    // Getting the fallback "none" back shows that the key is absent, not that it holds a "0".
    EXPECT_EQ(fInstance->fConfig->ReadString(kEncoderCategory, "Connection0", "Regions", "none"), "none");
    connection->SetRegions({1, 2});
    connection->SaveConfig(kEncoderCategory, "Connection0");
    EXPECT_EQ(fInstance->fConfig->ReadString(kEncoderCategory, "Connection0", "Regions", "none"), "1-2");
    connection->SetCustomCaption("Main");
    EXPECT_EQ(connection->GetCaption(), "Main");
    // An empty custom caption takes the connection back to its own caption, "Test".
    connection->SetCustomCaption("");
    EXPECT_EQ(connection->GetCaption(), "Test");
}

TEST_F(EncoderMix, CommandsConnectAndDisconnectTheConnections) {
    StartEncoder();
    TRef<TTestConnection> connection = AddTestConnection({0});
    EXPECT_EQ(fEncoder->GetState(), esDisconnected);
    // The command has to match exactly: with a space at its end it does nothing.
    Execute("ENCODER CONNECT ");
    EXPECT_EQ(fEncoder->GetState(), esDisconnected);
    Execute("ENCODER CONNECT");
    EXPECT_EQ(fEncoder->GetState(), esConnected);
    // The encoder counts as connected as soon as it is told to connect, while its connection is
    // still on the way.
    EXPECT_EQ(connection->GetState(), ecsConnecting);
    // Connecting twice leaves the encoder connected; only the combined command below toggles.
    Execute("ENCODER CONNECT");
    EXPECT_EQ(fEncoder->GetState(), esConnected);
    Execute("ENCODER CONNECT/DISCONNECT");
    EXPECT_EQ(fEncoder->GetState(), esDisconnected);
    EXPECT_EQ(connection->GetState(), ecsDisconnected);
    Execute("ENCODER CONNECT/DISCONNECT");
    EXPECT_EQ(fEncoder->GetState(), esConnected);
    Execute("ENCODER DISCONNECT");
    EXPECT_EQ(fEncoder->GetState(), esDisconnected);
}

TEST_F(EncoderMix, OnAirLinkConnectsOnlyWithTheOption) {
    StartEncoder();
    const auto onAir = [&](bool iValue) {
        // The message is posted, not handled on the spot, so the state may be read only after
        // RunUntilIdle.
        fInstance->GetMessageDispatcher()->PostMessage(
            fEncoder->GetMessageHandle(),
            TBaseMessage::CreateWithData("INSTANCE_ONAIRCHANGE", {TVariant(iValue)}, 0));
        RunUntilIdle();
    };
    onAir(true);
    EXPECT_EQ(fEncoder->GetState(), esDisconnected);
    fEncoder->SetOptions({eoLinkOnAir});
    onAir(true);
    EXPECT_EQ(fEncoder->GetState(), esConnected);
    onAir(false);
    EXPECT_EQ(fEncoder->GetState(), esDisconnected);
}

TEST_F(EncoderMix, LiveCommandWithoutRecordDeviceDoesNothing) {
    // Device -1 stands for no record device: the command then leaves the live feed off and raises
    // no error.
    fInstance->fConfig->WriteInteger(kEncoderCategory, "Record", "Device", -1);
    StartEncoder();
    Execute("ENCODER LIVE ON");
    EXPECT_FALSE(fEncoder->GetLiveFeedEnabled());
}

TEST_F(EncoderMix, TheLiveInputJoinsRegionZeroOfTheMixAndLeavesAgain) {
    fInputs = {{"Line", 2, kRate}};
    StartEncoder();
    TRef<TTestConnection> first = AddTestConnection({0});
    TRef<TTestConnection> second = AddTestConnection({1});
    RunUntilIdle();
    Execute("ENCODER LIVE ON/OFF");
    EXPECT_TRUE(fEncoder->GetLiveFeedEnabled());
    fClock.Step(1'000);
    RunUntilIdle();
    const std::vector<float> heard = first->fSink->Samples();
    ASSERT_GE(heard.size(), 2u);
    // The input delivers a steady 0.25, which must arrive unchanged in region 0 and not at all in
    // region 1.
    EXPECT_EQ(heard.back(), 0.25f);
    for (float sample : second->fSink->Samples())
        ASSERT_EQ(sample, 0.0f);
    Execute("ENCODER LIVE OFF");
    EXPECT_FALSE(fEncoder->GetLiveFeedEnabled());
    const size_t before = first->fSink->Samples().size();
    fClock.Step(100);
    RunUntilIdle();
    EXPECT_EQ(first->fSink->Samples().back(), 0.0f);
    // The growth shows that the connection goes on receiving frames, now silent ones, after the
    // input has left.
    EXPECT_GT(first->fSink->Samples().size(), before);
}

TEST_F(EncoderMix, TheLiveInputSettlesOutsideTheEncodersLockAndAStopMeanwhileCancelsIt) {
    fInstance->fConfig->WriteInteger(kEncoderCategory, "Record", "ExtraSleep", 500);
    fInputs = {{"Line", 2, kRate}};
    StartEncoder();
    {
        // Switching the input on blocks for the 500 ms of ExtraSleep, so it runs on a thread of
        // its own while the test moves the clock.
        TRegisteredTask live([&] { fEncoder->SetLiveFeedEnabled(true); }, "live on");
        RunUntilIdle();
        ASSERT_FALSE(live.Done());
        EXPECT_EQ(fModule->GetRecordDeviceUsers(0), 1);
        // While the device settles, a setting under the encoder's lock goes through at once.
        TRegisteredTask setting([&] { fEncoder->SetLocalOutputEnabled(false); }, "setting");
        // If the setting had to wait for the encoder's lock, the threads would not come to rest
        // and this would return false after five seconds.
        const bool free = RunUntilIdle(std::chrono::seconds(5));
        EXPECT_TRUE(setting.Done());
        if (!free) fClock.Advance(500); // so that a failing run ends
        // One millisecond short of the 500: the call must still be waiting and the feed still be
        // reported as off. The single step after it completes the wait.
        fClock.Step(499);
        EXPECT_FALSE(live.Done());
        EXPECT_FALSE(fEncoder->GetLiveFeedEnabled());
        fClock.Step(1);
        RunUntilIdle();
        ASSERT_TRUE(live.Done());
        live.Get();
        EXPECT_TRUE(fEncoder->GetLiveFeedEnabled());
    }
    fEncoder->SetLiveFeedEnabled(false);
    EXPECT_EQ(fModule->GetRecordDeviceUsers(0), 0);

    // A stop while the device settles: the start ends without the input and lets the device go.
    {
        TRegisteredTask live([&] { fEncoder->SetLiveFeedEnabled(true); }, "live on");
        RunUntilIdle();
        // The waiting start must notice this when its 500 ms are over: it returns normally, but
        // the feed stays off and the record device has no user left.
        fEncoder->SetLiveFeedEnabled(false);
        fClock.Step(500);
        RunUntilIdle();
        ASSERT_TRUE(live.Done());
        live.Get();
    }
    EXPECT_FALSE(fEncoder->GetLiveFeedEnabled());
    EXPECT_EQ(fModule->GetRecordDeviceUsers(0), 0);
}

TEST_F(EncoderMix, TheLocalOutputPlaysTheMixOnItsCardAndMutingKeepsTheStreamGoing) {
    fInstance->fConfig->WriteInteger(kEncoderCategory, "Playback", "Device", 1);
    fInputs = {{"Line", 2, kRate}};
    StartEncoder();
    ASSERT_TRUE(fEncoder->HasLocalOutput());
    TRef<TTestConnection> connection = AddTestConnection({0});
    Execute("ENCODER LIVE ON");
    fClock.Step(1'000);
    RunUntilIdle();
    ASSERT_TRUE(fOutputs.count("Monitor"));
    EXPECT_EQ(fOutputs["Monitor"]->Captured().back(), 0.25f);
    // Muting silences the card but keeps the output open, and the connection's samples stay at
    // 0.25, so it acts behind the point where connections take the mix.
    fEncoder->SetLocalOutputEnabled(false);
    fClock.Step(1'000);
    RunUntilIdle();
    EXPECT_TRUE(fEncoder->HasLocalOutput());
    EXPECT_EQ(fOutputs["Monitor"]->Captured().back(), 0.0f);
    EXPECT_EQ(connection->fSink->Samples().back(), 0.25f);
}

// A card and an input run at the rates of their devices (a JACK server's),
// the stream at its own: the input is converted into the mix, the mix into
// the card, and the level comes through both.
TEST_F(EncoderMix, ALiveInputAndALocalOutputAtOtherRatesThanTheStreamAreConverted) {
    fInstance->fConfig->WriteInteger("bass", "Device 1", "Samplerate", 2 * kRate);
    fInstance->fConfig->WriteInteger(kEncoderCategory, "Playback", "Device", 1);
    // The input runs at four times the stream's rate and the card at twice, so sound goes down by
    // 4 into the mix and up by 2 out of it.
    fInputs = {{"Line", 2, 4 * kRate}};
    StartEncoder();
    ASSERT_TRUE(fEncoder->HasLocalOutput());
    TRef<TTestConnection> connection = AddTestConnection({0});
    Execute("ENCODER LIVE ON");
    EXPECT_TRUE(fEncoder->GetLiveFeedEnabled());
    fClock.Step(1'000);
    RunUntilIdle();
    ASSERT_TRUE(fOutputs.count("Monitor"));
    EXPECT_EQ(fOutputs["Monitor"]->Format().SampleRate, 2 * kRate);
    // Rate conversion does not return exact values, so the level is compared with a tolerance
    // here, unlike in the tests at equal rates.
    EXPECT_NEAR(connection->fSink->Samples().back(), 0.25f, 1e-3);
    EXPECT_NEAR(fOutputs["Monitor"]->Captured().back(), 0.25f, 1e-3);
}

TEST_F(EncoderMix, ALiveInputThatCannotStartRaisesTheRecordError) {
    fInstance->fConfig->WriteInteger(kEncoderCategory, "Record", "Device", 3);
    StartEncoder();
    try {
        fEncoder->SetLiveFeedEnabled(true);
        ADD_FAILURE() << "no error";
    } catch (const EBassAudio& e) {
        // rfind with position 0 can match only at the start, so this tests for a prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(std::string(e.what()).rfind("BASS_RecordStart (Device 3): ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(fEncoder->GetLiveFeedEnabled());
}

TEST_F(EncoderMix, ABadSpeakerPairLeavesNoLocalOutputAndLogsTheError) {
    // The capture has to exist before StartEncoder, since the error is logged while the encoder
    // starts.
    TLogCapture log;
    fInstance->fConfig->WriteInteger(kEncoderCategory, "Playback", "Device", 1);
    fInstance->fConfig->WriteInteger(kEncoderCategory, "Playback", "Speakers", 7);
    StartEncoder();
    EXPECT_FALSE(fEncoder->HasLocalOutput());
    ASSERT_EQ(log.fEntries.Items().size(), 1u);
    EXPECT_EQ(log.fEntries.Items()[0].rfind("Encoder: Error starting playback on device 1, channel 7: ", 0),
              0u);
    // Setting a valid pair starts the output on the running encoder, without a restart.
    fEncoder->SetPlaybackSpeakers(0);
    EXPECT_TRUE(fEncoder->HasLocalOutput());
}

} // namespace
} // namespace korvandi::test
