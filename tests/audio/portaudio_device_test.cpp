// PortAudio finds no sound card on a machine without one; a JACK server with
// its dummy driver gives it a real-time paced output. The test starts its own
// server under a name of its own and fails when it cannot.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/sound/portaudio_device.h"
#include "audio/sound/portaudio_input.h"
#include "audio/sound/sound_error.h"
#include "sound_rig.h"
#include "support/jack_server.h"
#include "support/test_signal.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kJackOutput = "PortAudio:JACK Audio Connection Kit:system";

} // namespace

TEST(PortAudioDevice, PlaysThroughJackAndReportsTheHeardPosition) {
    TJackServer jack;
    ASSERT_TRUE(jack.Ready()) << "jackd -d dummy did not start";

    bool listed = false;
    for (const TOutputDeviceInfo& info : TPortAudioDevice::List())
        listed = listed || info.Name == kJackOutput;
    EXPECT_TRUE(listed);

    TSignal reached;
    TPortAudioDevice device(kJackOutput, {48000, 2});
    EXPECT_EQ(device.Name(), kJackOutput);
    EXPECT_GT(device.Latency(), 0);
    auto channel = device.Mixer()->AddChannel(Constant(48000 * 10, 0.1f, {48000, 2}));
    channel->SetSync(TSyncKind::Position, 4800, [&](const TSyncEvent&) { reached.Set(); });
    channel->Play();
    device.Start();
    EXPECT_TRUE(device.IsRunning());
    ASSERT_TRUE(reached.Wait(10000)); // a tenth of a second of audio, in real time
    device.Stop();
    EXPECT_FALSE(device.IsRunning());
    const TFrames position = channel->Position();
    EXPECT_GE(position, 4800 - device.Latency());
    EXPECT_LT(position, device.Mixer()->RenderedFrames());
    EXPECT_EQ(device.Mixer()->Underruns(), 0u);
    channel.reset();
}

TEST(PortAudioInput, CapturesThroughJackAsASourceOfAMixer) {
    TJackServer jack;
    ASSERT_TRUE(jack.Ready()) << "jackd -d dummy did not start";
    bool listed = false;
    for (const TOutputDeviceInfo& info : TPortAudioInput::List())
        listed = listed || (info.Name == kJackOutput && info.Channels >= 2);
    EXPECT_TRUE(listed);

    auto input = std::make_shared<TPortAudioInput>(kJackOutput, TAudioFormat{48000, 2}, 256);
    EXPECT_FALSE(input->IsRunning());
    auto mixer = TMixer::Create({48000, 2});
    auto channel = mixer->AddChannel(input);
    channel->Play();
    input->Start();
    EXPECT_TRUE(input->IsRunning());
    // The dummy driver's capture is silence, in real time: pull until a tenth
    // of a second has come through the mixer (the limit only turns a hang
    // into a failure).
    std::vector<float> out(2 * 256);
    const auto limit = std::chrono::steady_clock::now() + ScaledLimit(std::chrono::seconds(10));
    while (channel->Position() < 4800 && std::chrono::steady_clock::now() < limit) {
        mixer->Render(out.data(), 256);
        std::this_thread::yield();
    }
    EXPECT_GE(channel->Position(), 4800);
    EXPECT_EQ(channel->State(), TChannelState::Playing); // live input never ends
    input->Stop();
    EXPECT_FALSE(input->IsRunning());
    EXPECT_THROW(TPortAudioInput("PortAudio:None:nothing here", {48000, 2}), ESoundError);
}

TEST(PortAudioDevice, UnknownNameFailsWithTheName) {
    try {
        TPortAudioDevice device("PortAudio:None:nothing here", {48000, 2});
        ADD_FAILURE() << "opened";
    } catch (const ESoundError& e) {
        EXPECT_NE(e.Message().find("nothing here"), std::string::npos);
    }
}
