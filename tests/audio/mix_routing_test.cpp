// Envelopes, routing, inserts, meters and taps, checked on exact samples.

#include <gtest/gtest.h>

#include <cmath>

#include "audio/sound/sound_error.h"
#include "sound_rig.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Frames [iFrom, iTo) of one output channel of interleaved samples.
std::vector<float> Column(const std::vector<float>& iSamples, int iChannels, int iChannel, TFrames iFrom,
                          TFrames iTo) {
    std::vector<float> column;
    for (TFrames i = iFrom; i < iTo; ++i)
        column.push_back(iSamples[static_cast<size_t>(i) * iChannels + iChannel]);
    return column;
}

std::vector<float> Scaled(std::vector<float> iValues, float iFactor) {
    for (float& value : iValues)
        value *= iFactor;
    return iValues;
}

std::vector<float> Render(TMixer& ioMixer, int iFrames) {
    std::vector<float> out(static_cast<size_t>(iFrames) * ioMixer.Format().Channels);
    ioMixer.Render(out.data(), iFrames);
    return out;
}

} // namespace

TEST(Envelope, ShapesTheGainFrameByFrameAlongTheSourcePosition) {
    TNullRig rig;
    auto channel = rig.Add(Constant(1000, 1.0f));
    channel->SetVolume(0.5f);
    // Unsorted on purpose; flat 1 before the first point, 0 after the last.
    channel->SetEnvelope({{20, 0.0f}, {10, 1.0f}});
    channel->Play();
    rig.Run(30);
    std::vector<float> expected = Repeat(0.5f, 10);
    for (int i = 0; i < 10; ++i)
        expected.push_back(0.5f * (1.0f - i / 10.0f));
    expected = Join(expected, Repeat(0.0f, 10));
    const std::vector<float> got = rig.Left(0, 30);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-6) << "frame " << i;

    // The envelope follows a jump back; a step (two points at one frame) is exact.
    channel->SetEnvelope({{0, 0.25f}, {40, 0.25f}, {40, 2.0f}});
    channel->SetPosition(35);
    rig.Run(10);
    EXPECT_EQ(rig.Left(30, 40), Join(Repeat(0.125f, 5), Repeat(1.0f, 5)));

    // No points: no envelope.
    channel->SetEnvelope({});
    rig.Run(5);
    EXPECT_EQ(rig.Left(40, 45), Repeat(0.5f, 5));
}

TEST(Routing, SpeakerPairsAndMatricesPutTheSourceOnTheRightOutputs) {
    auto mixer = TMixer::Create({1000, 6});
    auto stereo = mixer->AddChannel(Staircase(100));
    auto mono = mixer->AddChannel(Constant(100, 0.5f, {1000, 1}));
    stereo->SetSpeakerPair(3);
    mono->SetSpeakerPair(1);
    stereo->Play();
    mono->Play();
    auto out = Render(*mixer, 10);
    EXPECT_EQ(Column(out, 6, 4, 0, 10), Steps(0, 10));
    EXPECT_EQ(Column(out, 6, 5, 0, 10), Scaled(Steps(0, 10), -1.0f));
    EXPECT_EQ(Column(out, 6, 0, 0, 10), Repeat(0.5f, 10));
    EXPECT_EQ(Column(out, 6, 1, 0, 10), Repeat(0.5f, 10));
    EXPECT_EQ(Column(out, 6, 2, 0, 10), Repeat(0.0f, 10));

    // A region matrix: the stereo source's left to output 5, right to output 6
    // (counting from 1); everything else silent.
    std::vector<float> matrix(6 * 2, 0.0f);
    matrix[4 * 2 + 0] = 1.0f;
    matrix[5 * 2 + 1] = 1.0f;
    mono->Stop();
    stereo->SetMatrix(matrix);
    out = Render(*mixer, 10);
    EXPECT_EQ(Column(out, 6, 4, 0, 10), Steps(10, 20));
    for (int c : {0, 1, 2, 3})
        EXPECT_EQ(Column(out, 6, c, 0, 10), Repeat(0.0f, 10)) << "output " << c;

    EXPECT_THROW(stereo->SetMatrix(std::vector<float>(5, 1.0f)), ESoundError);
    EXPECT_THROW(stereo->SetSpeakerPair(4), ESoundError);
    EXPECT_EQ(stereo->SpeakerPair(), 3);
}

TEST(Inserts, RunByPriorityOnTheChannelThenOnTheMixAndCanBeRemoved) {
    auto mixer = TMixer::Create(kMilliFormat);
    auto channel = mixer->AddChannel(Constant(1000, 1.0f));
    auto other = mixer->AddChannel(Constant(1000, 0.25f));
    auto add = [](float iValue) {
        return [iValue](float* ioSamples, int iFrames, int iChannels) {
            for (int i = 0; i < iFrames * iChannels; ++i)
                ioSamples[i] += iValue;
        };
    };
    auto times = [](float iValue) {
        return [iValue](float* ioSamples, int iFrames, int iChannels) {
            for (int i = 0; i < iFrames * iChannels; ++i)
                ioSamples[i] *= iValue;
        };
    };
    // The channel's inserts see its source before the volume, highest first:
    // (1 * 3 + 1) * 0.5; the other channel is untouched.
    channel->AddDsp(add(1.0f), 1);
    const uint64_t triple = channel->AddDsp(times(3.0f), 5);
    channel->SetVolume(0.5f);
    // The mix's insert sees the sum.
    const uint64_t negate = mixer->AddDsp(times(-1.0f));
    channel->Play();
    other->Play();
    EXPECT_EQ(Render(*mixer, 4), Repeat(-(2.0f + 0.25f), 8));

    channel->RemoveDsp(triple);
    mixer->RemoveDsp(negate);
    EXPECT_EQ(Render(*mixer, 4), Repeat(1.0f + 0.25f, 8));
}

TEST(Meters, GivePeakAndRmsPerChannelOfWhatWasTakenSinceTheLastCall) {
    auto mixer = TMixer::Create(kMilliFormat);
    std::vector<float> samples;
    for (int i = 0; i < 100; ++i) { // left: a square wave of 0.5, right: -0.25 in every other frame
        samples.push_back(i % 2 ? 0.5f : -0.5f);
        samples.push_back(i % 2 ? -0.25f : 0.0f);
    }
    auto channel = mixer->AddChannel(std::make_shared<TMemorySource>(kMilliFormat, samples));
    channel->Play();
    Render(*mixer, 150); // the channel plays 100 of the 150 frames
    const TLevels levels = channel->TakeLevels();
    EXPECT_EQ(levels.Channels, 2);
    EXPECT_FLOAT_EQ(levels.Peak[0], 0.5f);
    EXPECT_FLOAT_EQ(levels.Rms[0], 0.5f);
    EXPECT_FLOAT_EQ(levels.Peak[1], 0.25f);
    EXPECT_NEAR(levels.Rms[1], 0.25f / std::sqrt(2.0f), 1e-6);
    const TLevels mix = mixer->TakeLevels();
    EXPECT_NEAR(mix.Rms[0], 0.5f * std::sqrt(100.0f / 150.0f), 1e-6);
    EXPECT_EQ(channel->TakeLevels().Rms[0], 0.0f);
}

TEST(Taps, CarryTheFinishedMixToFurtherConsumersAndCountWhatTheyMiss) {
    auto mixer = TMixer::Create(kMilliFormat);
    auto channel = mixer->AddChannel(Staircase(1000));
    mixer->AddDsp([](float* ioSamples, int iFrames, int iChannels) {
        for (int i = 0; i < iFrames * iChannels; ++i)
            ioSamples[i] *= 2.0f;
    });
    auto tap = mixer->AddTap(100);
    auto small = mixer->AddTap(30);
    EXPECT_EQ(tap->Format(), kMilliFormat);
    channel->Play();
    const std::vector<float> mixed = Render(*mixer, 50);

    std::vector<float> copy(100);
    EXPECT_EQ(tap->Read(copy.data(), 50).Frames, 50);
    EXPECT_EQ(copy, mixed);
    EXPECT_EQ(tap->Read(copy.data(), 50).Frames, 0); // nothing more yet: an underrun, no end
    EXPECT_GE(small->Queued(), 30);                  // room for at least what was asked
    EXPECT_GT(small->Dropped(), 0);
    EXPECT_EQ(small->Queued() + small->Dropped(), 50);

    // A tap plays as a channel of another mixer: the same mix on a second output.
    auto second = TMixer::Create(kMilliFormat);
    auto relay = second->AddChannel(tap);
    relay->Play();
    Render(*mixer, 10);
    EXPECT_EQ(Column(Render(*second, 10), 2, 0, 0, 10), Scaled(Steps(50, 60), 2.0f));
    EXPECT_THROW(mixer->AddTap(0), ESoundError);
}
