/*
 * Drives the clocked audio devices, the wave writer and the offline renderer on virtual time, so
 * frame counts can be compared exactly instead of within a tolerance. Time moves when a test
 * advances the clock, and a device then renders the frames that have come due. Most tests use a
 * format of 1000 frames a second, in which one millisecond is one frame and durations read
 * directly as positions. The sleep tests also let pending work settle before asking what the
 * device's clock is waiting for.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "audio/sound/offline_renderer.h"
#include "audio/sound/sound_error.h"
#include "sound_rig.h"
#include "support/idle.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Opens in binary mode so that sample bytes are not translated. A file that cannot be opened
// yields an empty string, which the size assertion catches before a field is read.
std::string ReadBytes(const std::string& iFileName) {
    std::ifstream in(iFileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies the bytes because a header field need not be aligned for T. The value is read in the
// host's byte order, and the caller must keep iOffset plus the size of T within the string.
template <class T> T Field(const std::string& iBytes, size_t iOffset) {
    T value;
    std::memcpy(&value, iBytes.data() + iOffset, sizeof(T));
    return value;
}

} // namespace

TEST(ClockedDevice, RendersExactlyTheFramesOfTheTimeThatPassed) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    TNullDevice device({{44100, 2}, 512, 0});
    EXPECT_EQ(device.Name(), "null");
    device.Start();
    uint64_t elapsed = 0;
    // Uneven steps expose rounding. After 1, 7 and 333 ms the total is 341 ms, or 15038 frames,
    // while cutting each step down separately would give 44 + 308 + 14685 = 15037.
    for (uint64_t step : {1, 7, 333, 1000, 59}) {
        clock.Advance(step);
        elapsed += step;
        device.CatchUp();
        // 44.1 frames a millisecond: the fraction is carried, never lost or doubled.
        EXPECT_EQ(device.RenderedFrames(), static_cast<TFrames>(elapsed * 441 / 10))
            << "after " << elapsed << " ms";
    }
    EXPECT_EQ(device.Mixer()->RenderedFrames(), device.RenderedFrames());
    device.Stop();
    EXPECT_FALSE(device.IsRunning());
}

// With nothing but silence to come the null device sleeps without a
// deadline; the frames slept through count as rendered silence, so the
// output's timeline, the positions and a start on a frame stay exact.
TEST(ClockedDevice, SleepsThroughSilenceWithItsTimelineExact) {
    TNullRig rig({kMilliFormat, 10, 0});
    // Taken before time moves, so t0 corresponds to frame 0 and t0 plus 1,500,000 microseconds to
    // frame 1500.
    const uint64_t t0 = MicroTickCount();
    // As the program plays: a mixer per speaker pair, for good in the device's.
    auto pair = TMixer::Create(kMilliFormat);
    auto link = rig.Add(pair);
    link->Play();
    auto jingle = pair->AddChannel(Constant(5, 1.0f));
    jingle->Play();
    rig.Run(20);
    RunUntilIdle();
    EXPECT_TRUE(WaitsForWorkOnly("snd clock"));
    rig.Run(1000);
    RunUntilIdle();
    EXPECT_TRUE(WaitsForWorkOnly("snd clock"));
    for (TFrames frames : {rig.Device().RenderedFrames(), rig.Mixer().RenderedFrames(),
                           pair->RenderedFrames(), link->Position()})
        EXPECT_EQ(frames, 1020);

    // Reckoned while it sleeps, queued to the inner mixer: it wakes and
    // starts the channel on that very frame.
    EXPECT_EQ(pair->FrameAt(t0 + 1'500'000), 1500);
    // The device has slept since soon after the jingle's five frames, and the timeline now stands
    // at 1020. The song must start 480 frames later, not at the moment it is queued.
    auto song = pair->AddChannel(Constant(100, 2.0f));
    song->PlayAt(pair->FrameAt(t0 + 1'500'000));
    rig.Run(600);
    RunUntilIdle();
    // The whole output adds up to the time run: 5 + 1495 + 100 + 20 = 1620 frames.
    EXPECT_EQ(rig.Left(0, 1620),
              Join(Join(Join(Repeat(1.0f, 5), Repeat(0.0f, 1495)), Repeat(2.0f, 100)), Repeat(0.0f, 20)));
    EXPECT_EQ(song->Position(), 100);
    EXPECT_TRUE(WaitsForWorkOnly("snd clock"));

    // A play queued while it sleeps starts at the frame due when it was queued.
    rig.Run(380);
    // The song has played to its end at position 100, so it is rewound first. The timeline stands
    // at 1620 + 380 = 2000, which puts the start in the middle of the window checked below.
    song->SetPosition(0);
    song->Play();
    rig.Run(50);
    EXPECT_EQ(rig.Left(1995, 2005), Join(Repeat(0.0f, 5), Repeat(2.0f, 5)));
    EXPECT_EQ(rig.Device().RenderedFrames(), rig.Mixer().RenderedFrames());
}

// In each case the device must stay awake for 50 ms while the need lasts, and go to sleep within
// 50 ms of its end.
TEST(ClockedDevice, StaysAwakeWhileAnythingNeedsItsBlocks) {
    struct TCase {
        const char* What;
        // Sets the need up; returns what ends it.
        std::function<std::function<void()>(TNullRig&)> Need;
    };
    const TCase cases[] = {
        {"a start delay",
         [](TNullRig& iRig) {
             // With a delay of 300 frames the channel is still silent at frame 50, yet its start
             // is pending.
             auto channel = iRig.Add(Constant(10, 1.0f));
             channel->Play(300);
             return std::function<void()>([channel] { channel->Stop(); });
         }},
        {"a fade of a stopped channel",
         [](TNullRig& iRig) {
             auto channel = iRig.Add(Constant(10, 1.0f));
             channel->SlideVolume(0.0f, 1000);
             return std::function<void()>([channel] { channel->SetVolume(0.0f); });
         }},
        {"a tap",
         [](TNullRig& iRig) {
             // The local handle dies on return, leaving the one held by the closure. The lambda is
             // mutable because reset changes that captured copy.
             auto tap = iRig.Mixer().AddTap(100);
             return std::function<void()>([tap]() mutable { tap.reset(); });
         }},
        {"an insert",
         [](TNullRig& iRig) {
             const uint64_t dsp = iRig.Mixer().AddDsp([](float*, int, int) {});
             // Holds the rig by reference, which works because the loop declares the rig before
             // the closure and so destroys it afterwards.
             return std::function<void()>([&iRig, dsp] { iRig.Mixer().RemoveDsp(dsp); });
         }},
        {"an inner mixer that plays",
         [](TNullRig& iRig) {
             auto pair = TMixer::Create(kMilliFormat);
             auto link = iRig.Add(pair);
             link->Play();
             auto song = pair->AddChannel(Constant(100'000, 1.0f));
             song->Play();
             // Only the song is stopped. The inner mixer's link goes on playing, so a mixer with
             // nothing left to play must not keep the device awake.
             return std::function<void()>([link, song] { song->Stop(); });
         }},
    };
    for (const TCase& c : cases) {
        TNullRig rig({kMilliFormat, 10, 0});
        const std::function<void()> end = c.Need(rig);
        rig.Run(50);
        RunUntilIdle();
        EXPECT_FALSE(WaitsForWorkOnly("snd clock")) << c.What;
        end();
        rig.Run(50);
        RunUntilIdle();
        EXPECT_TRUE(WaitsForWorkOnly("snd clock")) << c.What;
        EXPECT_EQ(rig.Mixer().RenderedFrames(), 100) << c.What;
    }
}

TEST(WaveFileDevice, WritesWhatItRendersAsFloatOr16Bit) {
    TTempFolder folder;
    struct TCase {
        TWaveSampleFormat Format;
        uint16_t Tag;
        uint16_t Bits;
        // Where the samples begin. In the 16 bit file 44 is the RIFF header of 12 bytes, the
        // format chunk of 24 and the data chunk's header of 8; the float file's header is 14 bytes
        // longer.
        size_t DataOffset;
    };
    for (const TCase& c :
         {TCase{TWaveSampleFormat::Float32, 3, 32, 58}, TCase{TWaveSampleFormat::Int16, 1, 16, 44}}) {
        const std::string file = folder.File(c.Bits == 32 ? "float.wav" : "int16.wav");
        {
            TVirtualClock clock;
            TScopedClock scoped(clock);
            TWaveFileDevice device(file, c.Format, {kMilliFormat, 480, 0});
            // Left 1/32768 steps (exact in both formats), right the negated; full scale clips in 16 bits.
            std::vector<float> samples;
            for (int i = 0; i < 99; ++i) {
                samples.push_back(i / 32768.0f);
                samples.push_back(-i / 32768.0f);
            }
            samples.push_back(1.5f);
            samples.push_back(-1.5f);
            auto channel = device.Mixer()->AddChannel(std::make_shared<TMemorySource>(kMilliFormat, samples));
            channel->Play();
            device.Start();
            // 100 ms are 100 frames here, exactly the length of the source.
            clock.Advance(100);
            device.CatchUp();
            channel.reset();
            device.Close();
        }
        const std::string bytes = ReadBytes(file);
        // 100 stereo frames take 800 bytes as float and 400 as 16 bit, so the files have 858 and
        // 444 bytes. This is an assertion because the reads below index into the string.
        ASSERT_EQ(bytes.size(), c.DataOffset + 100 * 2 * c.Bits / 8);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(Field<uint32_t>(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(Field<uint16_t>(bytes, 20), c.Tag);
        EXPECT_EQ(Field<uint16_t>(bytes, 22), 2);
        EXPECT_EQ(Field<uint32_t>(bytes, 24), 1000u);
        EXPECT_EQ(Field<uint16_t>(bytes, 34), c.Bits);
        EXPECT_EQ(bytes.substr(c.DataOffset - 8, 4), "data");
        EXPECT_EQ(Field<uint32_t>(bytes, c.DataOffset - 4), 100u * 2 * c.Bits / 8);
        auto sample = [&](int frame, int channel) -> double {
            const size_t at = c.DataOffset + (frame * 2 + channel) * c.Bits / 8;
            return c.Bits == 32 ? Field<float>(bytes, at) : Field<int16_t>(bytes, at) / 32768.0;
        };
        EXPECT_EQ(sample(98, 0), 98 / 32768.0);
        EXPECT_EQ(sample(98, 1), -98 / 32768.0);
        // The 16 bit range is uneven: 1.5 is held at 32767, just below full scale, while -1.5
        // reaches -32768, exactly -1.0.
        EXPECT_EQ(sample(99, 0), c.Bits == 32 ? 1.5 : 32767 / 32768.0);
        EXPECT_EQ(sample(99, 1), c.Bits == 32 ? -1.5 : -1.0);
    }
}

TEST(WaveWriter, FailsCleanlyWhenTheFileCannotBeCreated) {
    TTempFolder folder;
    EXPECT_THROW(TWaveWriter(folder.File("missing/x.wav"), kMilliFormat, TWaveSampleFormat::Int16),
                 ESoundError);
}

TEST(OfflineRenderer, MixesOnTheCallersThreadWithoutWaitingForTheClock) {
    TSyncLog log;
    TTempFolder folder;
    TVirtualClock clock; // never advanced: anything that waited for time would hang
    TScopedClock scoped(clock);
    // EndWhenEmpty lets the render finish with the channel, well before the limit of 120 seconds
    // passed to RenderTo.
    auto mixer = TMixer::Create({48000, 2}, {.EndWhenEmpty = true});
    auto channel = mixer->AddChannel(Constant(48000 * 60, 0.25f, {48000, 2}));
    channel->SetSync(TSyncKind::Position, 48000 * 30, log.Callback("half"));
    channel->Play(1000);
    TOfflineRenderer renderer(mixer);
    TWaveWriter writer(folder.File("mix.wav"), {48000, 2}, TWaveSampleFormat::Float32);
    // The start delay counts as output: 2,880,000 frames of sound plus 1000 of silence.
    EXPECT_EQ(renderer.RenderTo(writer, 48000 * 120), 48000 * 60 + 1000);
    // Delivers the queued callback before the log is read. The sync lies at 30 seconds of the
    // channel, which is 1000 frames later on the mixer's timeline.
    mixer->Relay().Flush();
    EXPECT_EQ(log.Frames("half"), (std::vector<TFrames>{48000 * 30 + 1000}));
}
