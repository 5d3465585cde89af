#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "audio/sound/offline_renderer.h"
#include "audio/sound/sound_error.h"
#include "platform/clock.h"
#include "sound_rig.h"
#include "support/idle.h"

using namespace korvandi;
using namespace korvandi::test;

TEST(Mixer, PlaysTheSourceSampleExactInStepWithTheClock) {
    TNullRig rig;
    auto channel = rig.Add(Staircase(1000));
    channel->Play();
    rig.Run(100);
    EXPECT_EQ(rig.Device().RenderedFrames(), 100);
    EXPECT_EQ(rig.Left(0, 100), Steps(0, 100));
    EXPECT_EQ(rig.At(99, 1), -99.0f);
    EXPECT_EQ(channel->Position(), 100);

    // Pause and stop hold the position; Play goes on from it.
    channel->Pause();
    rig.Run(10);
    channel->Stop();
    rig.Run(10);
    EXPECT_EQ(channel->State(), TChannelState::Stopped);
    EXPECT_EQ(rig.Left(100, 120), Repeat(0, 20));
    channel->Play();
    rig.Run(10);
    EXPECT_EQ(rig.Left(120, 130), Steps(100, 110));
    EXPECT_EQ(channel->Position(), 110);
}

TEST(Mixer, AppliesVolumeAmplificationAndPanAndFeedsMonoToBothSides) {
    TNullRig rig;
    auto stereo = rig.Add(Constant(100, 1.0f));
    stereo->SetVolume(0.5f);
    stereo->SetAmplification(0.5f);
    stereo->SetPan(0.5f); // right stays, left turned down by half
    auto mono = rig.Add(Constant(100, 1.0f, {1000, 1}));
    stereo->Play();
    mono->Play();
    rig.Run(10);
    EXPECT_FLOAT_EQ(rig.At(5, 0), 0.125f + 1.0f);
    EXPECT_FLOAT_EQ(rig.At(5, 1), 0.25f + 1.0f);
}

TEST(Mixer, VolumeSlideRampsAndReportsItsEndAtTheExactFrame) {
    TSyncLog log;
    TNullRig rig;
    auto channel = rig.Add(Constant(1000, 1.0f));
    channel->SetSync(TSyncKind::SlideEnd, 0, log.Callback("slide"));
    channel->Play();
    rig.Run(10);
    channel->SlideVolume(0.0f, 100); // from mixer frame 10 to 110
    EXPECT_TRUE(channel->IsSliding());
    rig.Run(150);
    for (TFrames i = 0; i <= 100; i += 25)
        EXPECT_NEAR(rig.At(10 + i), 1.0f - i / 100.0f, 1e-6) << "frame " << i << " of the slide";
    EXPECT_EQ(rig.Left(110, 160), Repeat(0, 50));
    EXPECT_FALSE(channel->IsSliding());
    EXPECT_EQ(channel->Volume(), 0.0f);

    // A zero-length slide sets the value at once and still reports its end,
    // even on a channel that does not play.
    channel->Stop();
    channel->SlideVolume(1.0f, 0);
    rig.Run(5);
    rig.Flush();
    EXPECT_EQ(log.Frames("slide"), (std::vector<TFrames>{110, 160}));
}

TEST(Mixer, PanSlideMovesTheSignalBetweenTheSides) {
    TNullRig rig;
    auto channel = rig.Add(Constant(1000, 1.0f));
    channel->SetPan(-1.0f);
    channel->SlidePan(1.0f, 100);
    channel->Play();
    rig.Run(120);
    EXPECT_FLOAT_EQ(rig.At(0, 1), 0.0f);
    EXPECT_NEAR(rig.At(50, 0), 1.0f, 1e-6);
    EXPECT_NEAR(rig.At(50, 1), 1.0f, 1e-6);
    EXPECT_NEAR(rig.At(75, 0), 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(rig.At(110, 0), 0.0f);
    EXPECT_FLOAT_EQ(rig.At(110, 1), 1.0f);
}

TEST(Mixer, StartDelayEndFrameAndSourceEndLandOnTheirFrames) {
    TSyncLog log;
    TNullRig rig;
    auto delayed = rig.Add(Staircase(1000));
    delayed->SetEndAt(50);
    delayed->SetSync(TSyncKind::End, 0, log.Callback("end at"));
    auto shortSource = rig.Add(Staircase(40, {1000, 1})); // mono: adds i to both sides
    shortSource->SetVolume(1000.0f);
    shortSource->SetSync(TSyncKind::End, 0, log.Callback("source end"));
    delayed->Play(30);
    shortSource->Play();
    EXPECT_EQ(delayed->State(), TChannelState::Waiting);
    rig.Run(100);

    // Left: the short source's 1000 i over frames 0..39, the delayed staircase from frame 30 to 80.
    for (TFrames f : {0, 29, 30, 39, 40, 79, 80, 99}) {
        const float expected = (f < 40 ? 1000.0f * f : 0.0f) + (f >= 30 && f < 80 ? f - 30.0f : 0.0f);
        EXPECT_EQ(rig.At(f), expected) << "frame " << f;
    }
    rig.Flush();
    const auto events = log.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Name, "source end");
    EXPECT_EQ(events[0].Event.MixerFrame, 40);
    EXPECT_EQ(events[0].Event.Position, 40);
    EXPECT_EQ(events[1].Name, "end at");
    EXPECT_EQ(events[1].Event.MixerFrame, 80);
    EXPECT_EQ(events[1].Event.Position, 50);
    EXPECT_EQ(delayed->State(), TChannelState::Ended);
    EXPECT_EQ(shortSource->State(), TChannelState::Ended);

    // An ended channel plays again from a new position.
    shortSource->SetPosition(30);
    shortSource->Play();
    rig.Run(20);
    EXPECT_EQ(rig.At(100), 30000.0f);
    EXPECT_EQ(rig.At(110), 0.0f);
}

namespace {

// A source that counts the seeks made on it.
class TSeekCounter final : public ISampleSource {
public:
    explicit TSeekCounter(std::shared_ptr<ISampleSource> iInner) : fInner(std::move(iInner)) {}
    TAudioFormat Format() const override { return fInner->Format(); }
    TFrames Length() const override { return fInner->Length(); }
    TReadResult Read(float* oSamples, int iFrames) override { return fInner->Read(oSamples, iFrames); }
    bool Seek(TFrames iFrame) override {
        ++fSeeks;
        return fInner->Seek(iFrame);
    }
    std::atomic<int> fSeeks{0};

private:
    std::shared_ptr<ISampleSource> fInner;
};

} // namespace

TEST(Mixer, LoopRegionRepeatsAndRearmsItsSyncs) {
    TSyncLog log;
    TNullRig rig;
    auto source = std::make_shared<TSeekCounter>(Staircase(1000));
    auto channel = rig.Add(source);
    channel->SetLoop(10, 20);
    channel->SetSync(TSyncKind::Position, 15, log.Callback("in loop"));
    channel->Play();
    rig.Run(45);
    EXPECT_EQ(rig.Left(0, 45), Join(Join(Join(Steps(0, 20), Steps(10, 20)), Steps(10, 20)), Steps(10, 15)));
    rig.Flush();
    EXPECT_EQ(log.Frames("in loop"), (std::vector<TFrames>{15, 25, 35}));

    // Cleared, it plays through.
    channel->ClearLoop();
    rig.Run(15);
    EXPECT_EQ(rig.Left(45, 60), Steps(15, 30));
    // The later passes played what the first one read, and so did the way out.
    EXPECT_EQ(source->fSeeks, 0);
}

TEST(Mixer, ALoopWhoseFirstPassSkippedFramesKeepsThemOnTheNextPass) {
    TNullRig rig;
    auto source = std::make_shared<TSeekCounter>(Staircase(1000));
    auto channel = rig.Add(source);
    channel->SetLoop(10, 20);
    channel->Play();
    rig.Run(13);
    channel->SetPosition(17); // 13 to 16 not read on the first pass
    rig.Run(33);
    const std::vector<float> pass = Steps(10, 20);
    EXPECT_EQ(rig.Left(0, 46), Join(Join(Join(Join(Steps(0, 13), Steps(17, 20)), pass), pass), pass));
    // The position set, and one seek ahead to the frames still missing while the kept ones played.
    EXPECT_EQ(source->fSeeks, 2);
}

TEST(Mixer, PositionSyncsFireAtExactFramesAgainAfterSeekingBack) {
    TSyncLog log;
    TNullRig rig;
    auto channel = rig.Add(Staircase(1000));
    channel->SetSync(TSyncKind::Position, 25, log.Callback("every"));
    channel->SetSync(TSyncKind::Position, 25, log.Callback("once"), true);
    channel->SetSync(TSyncKind::Position, 0, log.Callback("start"));
    channel->Play(10);
    rig.Run(50); // plays frames 0..39 of the source over mixer frames 10..49
    channel->SetPosition(20);
    EXPECT_EQ(channel->Position(), 20); // the new position, before the renderer took it
    rig.Run(10);
    // A sync added behind the position waits for a jump back.
    const uint64_t behind = channel->SetSync(TSyncKind::Position, 5, log.Callback("behind"));
    rig.Run(20);
    channel->RemoveSync(behind);
    channel->SetPosition(0);
    rig.Run(10);
    rig.Flush();
    EXPECT_EQ(log.Frames("start"), (std::vector<TFrames>{10, 80}));
    EXPECT_EQ(log.Frames("every"), (std::vector<TFrames>{35, 55}));
    EXPECT_EQ(log.Frames("once"), (std::vector<TFrames>{35}));
    EXPECT_TRUE(log.Frames("behind").empty());
}

TEST(Mixer, ABlockThatPostsWakesTheRelayWhichOtherwiseSleeps) {
    // Pulled on this thread, as a sound server's callback pulls: nobody but
    // the mixer itself tells the relay, and no time passes.
    TVirtualClock clock;
    TScopedClock scoped(clock);
    TSyncLog log;
    auto mixer = TMixer::Create(kMilliFormat);
    auto channel = mixer->AddChannel(Staircase(100));
    channel->SetSync(TSyncKind::Position, 30, log.Callback("position"));
    channel->SetSync(TSyncKind::End, 0, log.Callback("end"));
    channel->Play();
    std::vector<float> out(2 * 64);
    mixer->Render(out.data(), 20);
    RunUntilIdle();
    EXPECT_TRUE(WaitsForWorkOnly("snd relay"));
    EXPECT_TRUE(log.Events().empty());
    mixer->Render(out.data(), 20);
    RunUntilIdle();
    EXPECT_EQ(log.Frames("position"), (std::vector<TFrames>{30}));
    for (int i = 0; i < 4; ++i)
        mixer->Render(out.data(), 20);
    RunUntilIdle();
    EXPECT_EQ(log.Frames("end"), (std::vector<TFrames>{100}));
    EXPECT_TRUE(WaitsForWorkOnly("snd relay"));
}

TEST(Mixer, MixerPlaysAsAChannelOfAnotherAndEndsWhenEmpty) {
    TSyncLog log;
    TNullRig rig;
    auto sub = TMixer::Create(kMilliFormat, {.EndWhenEmpty = true});
    auto inner = sub->AddChannel(Staircase(60));
    inner->Play(20);
    auto outer = rig.Add(sub);
    outer->SetVolume(0.5f);
    outer->SetSync(TSyncKind::End, 0, log.Callback("sub end"));
    outer->Play();
    rig.Run(100);
    EXPECT_EQ(rig.Left(0, 20), Repeat(0, 20));
    EXPECT_EQ(rig.At(20), 0.0f);
    EXPECT_EQ(rig.At(79), 29.5f);
    EXPECT_EQ(rig.At(80), 0.0f);
    rig.Flush();
    EXPECT_EQ(log.Frames("sub end"), (std::vector<TFrames>{80}));
    EXPECT_EQ(outer->State(), TChannelState::Ended);
}

// Frames dated by the device's blocks: PlayAt lands on its frame of the
// output inside the next block or blocks ahead, and one already rendered
// starts at once, with the next block.
TEST(Mixer, PlayAtStartsOnTheExactFrameOfTheOutput) {
    TNullRig rig({kMilliFormat, 10, 0});
    const uint64_t t0 = MicroTickCount(); // the device's frame 0
    EXPECT_EQ(rig.Mixer().FrameAt(t0), kNoFrame);
    rig.Run(20);
    EXPECT_EQ(rig.Mixer().FrameAt(t0 + 25'000), 25);
    EXPECT_EQ(rig.Mixer().FrameAt(t0 + 5'400), 5);
    auto within = rig.Add(Constant(1000, 1.0f));
    auto ahead = rig.Add(Constant(1000, 10.0f));
    auto past = rig.Add(Constant(1000, 100.0f));
    within->PlayAt(rig.Mixer().FrameAt(t0 + 25'000));
    ahead->PlayAt(47);
    past->PlayAt(5);
    EXPECT_EQ(within->State(), TChannelState::Waiting);
    EXPECT_EQ(past->State(), TChannelState::Playing);
    rig.Run(40);
    for (TFrames f : {19, 20, 24, 25, 46, 47, 59}) {
        const float expected = (f >= 20 ? 100.0f : 0.0f) + (f >= 25 ? 1.0f : 0.0f) + (f >= 47 ? 10.0f : 0.0f);
        EXPECT_EQ(rig.At(f), expected) << "frame " << f;
    }
    EXPECT_EQ(within->Position(), 35);

    // Once rendering stops, its frames no longer keep pace with the clock.
    rig.Device().Stop();
    rig.Run(1000);
    EXPECT_EQ(rig.Mixer().FrameAt(MicroTickCount()), kNoFrame);
}

// A mixer playing inside another dates its frames by its parent's blocks,
// from where its reads fall in them.
TEST(Mixer, MixerInsideAnotherDatesItsFramesFromItsParent) {
    TNullRig rig({kMilliFormat, 10, 0});
    const uint64_t t0 = MicroTickCount();
    auto sub = TMixer::Create(kMilliFormat);
    auto inner = sub->AddChannel(Constant(1000, 1.0f));
    auto outer = rig.Add(sub);
    rig.Run(20);
    outer->Play(5); // the sub mixer's frame 0 is the output's frame 25
    rig.Run(10);
    EXPECT_EQ(sub->FrameAt(t0 + 33'000), 8);
    inner->PlayAt(sub->FrameAt(t0 + 33'000));
    rig.Run(20);
    EXPECT_EQ(rig.At(32), 0.0f);
    EXPECT_EQ(rig.At(33), 1.0f);
}

// A source whose data comes only when the test says so.
class TGatedSource final : public ISampleSource {
public:
    TAudioFormat Format() const override { return kMilliFormat; }
    TFrames Length() const override { return kNoFrame; }
    TReadResult Read(float* oSamples, int iFrames) override {
        const TFrames allowed = fAllowed.load();
        const int frames = static_cast<int>(std::min<TFrames>(iFrames, allowed - fPosition));
        for (int i = 0; i < frames * 2; ++i)
            oSamples[i] = static_cast<float>(fPosition + i / 2);
        fPosition += frames;
        return {frames, false};
    }
    bool Seek(TFrames) override { return false; }
    std::atomic<TFrames> fAllowed{0};

private:
    TFrames fPosition = 0;
};

TEST(Mixer, SourceNotReadyYieldsSilenceCountsAnUnderrunAndResumesWhereItWas) {
    TNullRig rig;
    auto source = std::make_shared<TGatedSource>();
    source->fAllowed = 15;
    auto channel = rig.Add(source);
    channel->Play();
    rig.Run(20);
    EXPECT_EQ(rig.Left(0, 20), Join(Steps(0, 15), Repeat(0, 5)));
    EXPECT_EQ(channel->Underruns(), 1u);
    EXPECT_EQ(channel->Position(), 15);
    source->fAllowed = 1000;
    rig.Run(10);
    EXPECT_EQ(rig.Left(20, 30), Steps(15, 25));
    EXPECT_EQ(rig.Mixer().Underruns(), 1u);
}

TEST(Mixer, HeardPositionLagsByTheOutputLatency) {
    TNullRig rig({kMilliFormat, 480, 30});
    auto channel = rig.Add(Staircase(1000));
    channel->Play();
    rig.Run(100);
    EXPECT_EQ(channel->Position(), 70);
    channel->SetPosition(500);
    rig.Run(10);
    EXPECT_EQ(channel->Position(), 500); // the jump is not heard yet: answer its target
    rig.Run(40);
    EXPECT_EQ(channel->Position(), 520);
}

TEST(Mixer, MetersPeaksPerChannel) {
    TNullRig rig;
    auto samples = StaircaseSamples(100);
    auto channel = rig.Add(std::make_shared<TMemorySource>(kMilliFormat, samples));
    channel->SetVolume(0.01f);
    channel->Play();
    rig.Run(50);
    const TLevels levels = channel->TakeLevels();
    ASSERT_EQ(levels.Channels, 2);
    EXPECT_FLOAT_EQ(levels.Peak[0], 0.49f);
    EXPECT_FLOAT_EQ(levels.Peak[1], 0.49f);
    EXPECT_FLOAT_EQ(rig.Mixer().TakeLevels().Peak[1], 0.49f);
    EXPECT_EQ(channel->TakeLevels().Peak[0], 0.0f); // taken: nothing since
}

TEST(Mixer, RemovedChannelIsSilentAndItsSourceFreedOffTheRenderThread) {
    TNullRig rig;
    auto channel = rig.Add(Constant(1000, 1.0f));
    std::weak_ptr<ISampleSource> source = channel->Source();
    channel->Play();
    rig.Run(10);
    channel.reset();
    rig.Run(10);
    EXPECT_EQ(rig.Left(10, 20), Repeat(0, 10));
    rig.Flush(); // the relay deletes what the renderer retired
    EXPECT_TRUE(source.expired());
}

TEST(Mixer, FullCommandRingIsDrainedByTheSenderWhenNobodyRenders) {
    auto mixer = TMixer::Create(kMilliFormat, {.CommandCapacity = 4});
    auto channel = mixer->AddChannel(Staircase(1000));
    for (int i = 0; i < 50; ++i)
        channel->SetPosition(i);
    channel->Play();
    TOfflineRenderer renderer(mixer);
    float out[2 * 4];
    renderer.Pull(out, 4);
    EXPECT_EQ(out[0], 49.0f);
    EXPECT_EQ(out[6], 52.0f);
}

TEST(Mixer, RefusesSourcesOfAnotherRateAndItself) {
    auto mixer = TMixer::Create(kMilliFormat);
    EXPECT_THROW(mixer->AddChannel(Staircase(10, {44100, 2})), ESoundError);
    EXPECT_THROW(mixer->AddChannel(mixer), ESoundError);
}

TEST(Mixer, ChainedChannelStartsOnTheFrameItsLeaderReaches) {
    // The follower starts where the leader reaches its frame (or ends), in
    // the same block, whichever of the two the mixer renders first.
    struct TCase {
        std::string Name;
        bool FollowerFirst;
        TFrames LeaderFrame; // kNoFrame: the leader's end
        TFrames Expected;    // output frame of the follower's first
    };
    const std::vector<TCase> cases = {
        {"mid-block, leader mixed first", false, 205, 205},
        {"mid-block, follower mixed first", true, 205, 205},
        {"on a block's first frame", true, 480, 480},
        {"on a block's last frame", false, 479, 479},
        {"at the leader's end", true, kNoFrame, 300},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TNullRig rig;
        std::shared_ptr<TChannel> leader, follower;
        if (c.FollowerFirst) follower = rig.Add(Constant(100, 1.0f));
        leader = rig.Add(Constant(c.LeaderFrame == kNoFrame ? 300 : 1000, 1000.0f));
        if (!c.FollowerFirst) follower = rig.Add(Constant(100, 1.0f));
        ASSERT_TRUE(follower->PlayAfter(*leader, c.LeaderFrame));
        leader->Play();
        rig.Run(1000);
        const float overlap = c.LeaderFrame == kNoFrame ? 0.0f : 1000.0f;
        EXPECT_EQ(rig.At(c.Expected - 1), 1000.0f);
        EXPECT_EQ(rig.At(c.Expected), overlap + 1.0f);
        EXPECT_EQ(rig.At(c.Expected + 99), overlap + 1.0f);
        EXPECT_EQ(rig.At(c.Expected + 100), overlap);
        EXPECT_EQ(follower->State(), TChannelState::Ended);
    }
}

TEST(Mixer, ChainIsForgottenWhenTheFollowerIsToldOtherwiseOrTheLeaderStops) {
    enum TStep { Cancel, StopFollower, PlayFollower, StopLeader, RemoveLeader };
    for (TStep step : {Cancel, StopFollower, PlayFollower, StopLeader, RemoveLeader}) {
        SCOPED_TRACE(step);
        TNullRig rig;
        auto leader = rig.Add(Constant(1000, 1000.0f));
        auto follower = rig.Add(Constant(2000, 1.0f));
        ASSERT_TRUE(follower->PlayAfter(*leader, 500));
        leader->Play();
        rig.Run(100);
        switch (step) {
        case Cancel:
            follower->CancelPlayAfter();
            break;
        case StopFollower:
            follower->Stop();
            break;
        case PlayFollower:
            // Started by hand at 100: it plays once from there, not again at 500.
            follower->Play();
            break;
        case StopLeader:
            leader->Stop();
            break;
        case RemoveLeader:
            leader.reset();
            break;
        }
        rig.Run(900);
        const bool playing = step == PlayFollower;
        const float leaderPart = step == StopLeader || step == RemoveLeader ? 0.0f : 1000.0f;
        EXPECT_EQ(rig.At(499), leaderPart + (playing ? 1.0f : 0.0f));
        EXPECT_EQ(rig.At(500), leaderPart + (playing ? 1.0f : 0.0f));
        EXPECT_EQ(follower->State(), playing ? TChannelState::Playing : TChannelState::Stopped);
        if (playing) {
            EXPECT_EQ(follower->Position(), 900);
        }
    }
}

TEST(Mixer, ChainNeedsAnotherChannelOfTheSameMixer) {
    TNullRig rig;
    auto a = rig.Add(Constant(100, 1.0f));
    auto b = TMixer::Create(kMilliFormat)->AddChannel(Constant(100, 1.0f));
    EXPECT_FALSE(a->PlayAfter(*a, 10));
    EXPECT_FALSE(a->PlayAfter(*b, 10));
}
