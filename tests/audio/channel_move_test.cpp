// Moving a channel while it plays: between mixers, and between the speaker
// pairs of one mixer.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio/sound/sound_error.h"
#include "sound_rig.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

std::vector<float> Render(TMixer& ioMixer, int iFrames) {
    std::vector<float> out(static_cast<size_t>(iFrames) * ioMixer.Format().Channels);
    ioMixer.Render(out.data(), iFrames);
    return out;
}

std::vector<float> Scaled(std::vector<float> iValues, float iFactor) {
    for (float& value : iValues)
        value *= iFactor;
    return iValues;
}

std::vector<float> Channel(const std::vector<float>& iSamples, int iChannels, int iChannel) {
    std::vector<float> column;
    for (size_t i = iChannel; i < iSamples.size(); i += iChannels)
        column.push_back(iSamples[i]);
    return column;
}

} // namespace

TEST(ChannelMove, GoesOnAtTheNextFrameInTheOtherMixerWithItsSyncsAndEnvelope) {
    TSyncLog log;
    auto from = TMixer::Create(kMilliFormat);
    auto to = TMixer::Create({1000, 4});
    auto channel = from->AddChannel(Staircase(100));
    channel->SetSync(TSyncKind::Position, 15, log.Callback("at 15"));
    channel->SetEnvelope({{0, 0.5f}});
    channel->Play();
    EXPECT_EQ(Channel(Render(*from, 10), 2, 0), Scaled(Steps(0, 10), 0.5f));

    channel->MoveTo(to, 2);
    EXPECT_EQ(&channel->Mixer(), to.get());
    EXPECT_EQ(channel->SpeakerPair(), 2);
    EXPECT_EQ(Render(*from, 10), Repeat(0.0f, 20));
    const std::vector<float> out = Render(*to, 10);
    EXPECT_EQ(Channel(out, 4, 2), Scaled(Steps(10, 20), 0.5f));
    EXPECT_EQ(Channel(out, 4, 0), Repeat(0.0f, 10));
    EXPECT_EQ(channel->Position(), 20);
    to->Relay().Flush();
    EXPECT_EQ(log.Frames("at 15"), std::vector<TFrames>{5}); // the new mixer's frame

    // A mixer at another rate cannot take it; the channel stays.
    EXPECT_THROW(channel->MoveTo(TMixer::Create({48000, 2})), ESoundError);
    EXPECT_EQ(&channel->Mixer(), to.get());
}

TEST(ChannelMove, BetweenPairsOfOneMixerReallyMovesTheSound) {
    auto mixer = TMixer::Create({1000, 4});
    auto channel = mixer->AddChannel(Constant(100, 1.0f));
    channel->MoveTo(mixer, 1);
    channel->Play();
    EXPECT_EQ(Render(*mixer, 1), (std::vector<float>{1, 1, 0, 0}));
    channel->MoveTo(mixer, 2);
    EXPECT_EQ(Render(*mixer, 1), (std::vector<float>{0, 0, 1, 1}));
    channel->MoveTo(mixer, 2); // nothing to do
    EXPECT_EQ(Render(*mixer, 1), (std::vector<float>{0, 0, 1, 1}));
}

// Two renderers run freely while the channel hops between their mixers: every
// frame of the source is heard once, none lost, none twice, none torn.
TEST(ChannelMove, HopsBetweenRunningMixersWithoutLosingOrRepeatingAFrame) {
    constexpr TFrames kFrames = 12000;
    auto a = TMixer::Create(kMilliFormat);
    auto b = TMixer::Create(kMilliFormat);
    std::vector<float> samples;
    for (TFrames i = 1; i <= kFrames; ++i) { // from 1: a heard frame is never 0
        samples.push_back(static_cast<float>(i));
        samples.push_back(static_cast<float>(i));
    }
    auto channel = a->AddChannel(std::make_shared<TMemorySource>(kMilliFormat, samples));
    channel->Play();

    // The renderers take at most 16 blocks between them per hop, so the
    // channel hops many times however the threads are scheduled; one that is
    // ahead waits for the next hop.
    std::mutex mutex;
    std::condition_variable hopped;
    bool done = false;
    std::atomic<int> moves{0}, blocks{0};
    auto run = [&](TMixer& iMixer, std::vector<float>& oHeard) {
        for (;;) {
            {
                std::unique_lock lock(mutex);
                hopped.wait(lock, [&] { return done || blocks.load() < 16 * (moves.load() + 1); });
                if (done) return;
            }
            for (float value : Channel(Render(iMixer, 64), 2, 0))
                if (value != 0.0f) oHeard.push_back(value);
            ++blocks;
        }
    };
    std::vector<float> heardA, heardB;
    std::thread renderA(run, std::ref(*a), std::ref(heardA));
    std::thread renderB(run, std::ref(*b), std::ref(heardB));
    while (channel->State() != TChannelState::Ended) {
        channel->MoveTo(moves % 2 ? a : b);
        {
            std::lock_guard lock(mutex);
            ++moves;
        }
        hopped.notify_all();
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    hopped.notify_all();
    renderA.join();
    renderB.join();

    std::vector<float> heard = heardA;
    heard.insert(heard.end(), heardB.begin(), heardB.end());
    std::sort(heard.begin(), heard.end());
    ASSERT_EQ(heard.size(), static_cast<size_t>(kFrames));
    for (TFrames i = 0; i < kFrames; ++i)
        ASSERT_EQ(heard[static_cast<size_t>(i)], static_cast<float>(i + 1));
    EXPECT_GT(moves.load(), 2);
}
