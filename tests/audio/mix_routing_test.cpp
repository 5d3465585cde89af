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

std::vector<float> Negated(std::vector<float> iValues) {
    for (float& value : iValues)
        value = -value;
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
    EXPECT_EQ(Column(out, 6, 5, 0, 10), Negated(Steps(0, 10)));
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
