#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/sound/decoding_stream.h"
#include "audio/sound/push_stream.h"
#include "audio/sound/wave_writer.h"
#include "sound_rig.h"
#include "support/idle.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// A staircase in 1/32768 steps, exact in a float file: sample i is i/32768.
std::shared_ptr<TDecodingStream> StaircaseStream(TTempFolder& ioFolder, TFrames iFrames, TAudioFormat iFormat,
                                                 TDecodingStreamOptions iOptions = {}) {
    std::vector<float> samples = StaircaseSamples(iFrames, iFormat.Channels);
    for (float& sample : samples)
        sample /= 32768.0f;
    const std::string file = ioFolder.File("staircase.wav");
    TWaveWriter writer(file, iFormat, TWaveSampleFormat::Float32);
    writer.Write(samples.data(), static_cast<int>(iFrames));
    writer.Close();
    return std::make_shared<TDecodingStream>(TDecoder::OpenFile(file), iOptions);
}

std::vector<float> Scaled(std::vector<float> iValues) {
    for (float& value : iValues)
        value *= 32768.0f;
    return iValues;
}

} // namespace

TEST(DecodingStream, PlaysInTheMixerAndSeeksFrameAccurately) {
    TTempFolder folder;
    TSyncLog log;
    TNullRig rig;
    auto stream = StaircaseStream(folder, 5000, kMilliFormat);
    auto channel = rig.Add(stream);
    channel->SetSync(TSyncKind::End, 0, log.Callback("end"));
    EXPECT_EQ(channel->Length(), 5000);
    stream->WaitReady();
    channel->Play();
    rig.Run(300);
    EXPECT_EQ(Scaled(rig.Left(0, 300)), Steps(0, 300));
    EXPECT_EQ(channel->Underruns(), 0u);

    // Seek while paused, let the worker fill, play on from the new frame.
    // The seek reaches the stream here, before the next block: without it
    // the worker would still hold the old place when the channel plays.
    channel->Pause();
    channel->SetPosition(4321);
    rig.Mixer().ApplyCommands();
    stream->WaitReady();
    channel->Play();
    rig.Run(700);
    EXPECT_EQ(Scaled(rig.Left(300, 979)), Steps(4321, 5000));
    EXPECT_EQ(Scaled(rig.Left(979, 1000)), Repeat(0, 21));
    rig.Flush();
    EXPECT_EQ(log.Frames("end"), (std::vector<TFrames>{979}));
    EXPECT_EQ(channel->Underruns(), 0u);
}

TEST(DecodingStream, RunsAheadInBlocksAndDropsAudioOfAnOlderPosition) {
    TTempFolder folder;
    // A buffer smaller than the file, so the worker has to wait for room.
    auto stream = StaircaseStream(folder, 48000, {48000, 2}, {.BufferFrames = 4096, .BlockFrames = 512});
    std::vector<float> out(2 * 48000);
    auto readAll = [&](int iWanted) {
        int done = 0;
        for (;;) {
            stream->WaitReady();
            const TReadResult got = stream->Read(out.data() + 2 * done, iWanted - done);
            done += got.Frames;
            if (got.Ended || done == iWanted) return std::make_pair(done, got.Ended);
        }
    };
    auto [frames, ended] = readAll(10000);
    EXPECT_EQ(frames, 10000);
    EXPECT_FALSE(ended);
    EXPECT_EQ(out[2 * 9999] * 32768.0f, 9999.0f);

    // Two seeks in a row: only the second one's audio arrives.
    stream->Seek(100);
    stream->Seek(40000);
    std::tie(frames, ended) = readAll(48000);
    EXPECT_EQ(frames, 8000);
    EXPECT_TRUE(ended);
    EXPECT_EQ(out[0] * 32768.0f, 40000.0f);
    EXPECT_EQ(out[2 * 7999] * 32768.0f, 47999.0f);
    EXPECT_EQ(out[2 * 7999 + 1] * 32768.0f, -47999.0f);
    EXPECT_EQ(stream->Length(), 48000);
}

TEST(DecodingStream, ASeekWakesTheWorkerAtOnce) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    TTempFolder folder;
    auto stream = StaircaseStream(folder, 48000, {48000, 2});
    stream->WaitReady();
    // The renderer's seek; no time passes, so only its wake-up brings the
    // worker to the new place before its next look, and the idle point after
    // it only when the seek marks the worker busy.
    stream->Seek(30000);
    RunUntilIdle();
    std::vector<float> out(2 * 64);
    const TReadResult got = stream->Read(out.data(), 64);
    ASSERT_GT(got.Frames, 0);
    EXPECT_EQ(out[0] * 32768.0f, 30000.0f);
}

TEST(DecodingStream, SleepsWhileItsRingIsFullAndTheRendererWakesItOnceHalfIsFree) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    TTempFolder folder;
    // A ring of eight blocks of 512 frames; the file is longer.
    auto stream = StaircaseStream(folder, 48000, {48000, 2}, {.BufferFrames = 4096, .BlockFrames = 512});
    stream->WaitReady();
    RunUntilIdle();
    // A full ring: no time that passes wakes the worker.
    EXPECT_TRUE(WaitsForWorkOnly("snd decoder"));
    clock.Step(10'000);
    EXPECT_TRUE(WaitsForWorkOnly("snd decoder"));

    std::vector<float> out(2 * 8192);
    int at = 0;
    auto read = [&](int iFrames) {
        const TReadResult got = stream->Read(out.data(), iFrames);
        for (int i = 0; i < got.Frames; ++i)
            EXPECT_EQ(out[2 * i] * 32768.0f, static_cast<float>(at + i)) << "frame " << at + i;
        at += got.Frames;
        return got.Frames;
    };
    // Three blocks free: less than half, so the worker sleeps on and what
    // is left is the five blocks it had.
    EXPECT_EQ(read(3 * 512), 3 * 512);
    RunUntilIdle();
    EXPECT_TRUE(WaitsForWorkOnly("snd decoder"));
    EXPECT_EQ(read(8192), 5 * 512);
    // The renderer's read freed the rest: it woke the worker, which filled the
    // whole ring again with no time passing.
    RunUntilIdle();
    EXPECT_EQ(read(8192), 8 * 512);
    RunUntilIdle();
    EXPECT_EQ(read(8192), 8 * 512);
    EXPECT_EQ(at, 24 * 512);
}

TEST(PushStream, PlaysWhatIsPutUnderrunsWhenDryAndEndsAfterPutEnd) {
    TSyncLog log;
    TNullRig rig;
    auto stream = std::make_shared<TPushStream>(kMilliFormat, 0, 1000);
    auto channel = rig.Add(stream);
    channel->SetSync(TSyncKind::End, 0, log.Callback("end"));
    const auto first = StaircaseSamples(30);
    EXPECT_EQ(stream->Put(first.data(), 30), 30);
    channel->Play();
    rig.Run(40);
    EXPECT_EQ(rig.Left(0, 40), Join(Steps(0, 30), Repeat(0, 10)));
    EXPECT_EQ(channel->Underruns(), 1u);
    EXPECT_EQ(channel->Position(), 30);

    const auto second = StaircaseSamples(50);
    stream->Put(second.data() + 2 * 30, 20); // frames 30..49
    stream->PutEnd();
    rig.Run(30);
    EXPECT_EQ(rig.Left(40, 70), Join(Steps(30, 50), Repeat(0, 10)));
    rig.Flush();
    EXPECT_EQ(log.Frames("end"), (std::vector<TFrames>{60}));
}

TEST(PushStream, DropsWhatDoesNotFitAndConvertsTheRate) {
    TPushStream full(kMilliFormat, 0, 16);
    const auto samples = StaircaseSamples(40);
    EXPECT_EQ(full.Put(samples.data(), 40), 16);
    EXPECT_EQ(full.Dropped(), 24);
    EXPECT_EQ(full.Queued(), 16);

    // 2000 Hz put, 1000 Hz played: half the frames, the same tone.
    TPushStream converting({2000, 1}, 1000, 10000);
    std::vector<float> tone;
    for (int i = 0; i < 4000; ++i)
        tone.push_back(std::sin(2 * M_PI * 50.0 * i / 2000.0));
    const TFrames queued = converting.Put(tone.data(), 4000);
    EXPECT_NEAR(queued, 2000, 32);
    std::vector<float> out(2000);
    const TReadResult got = converting.Read(out.data(), 2000);
    EXPECT_EQ(got.Frames, queued);
    EXPECT_FALSE(got.Ended);
    for (int i = 500; i < 1500; i += 97)
        EXPECT_NEAR(out[i], std::sin(2 * M_PI * 50.0 * i / 1000.0), 0.02) << "frame " << i;
}

namespace {

// Sign changes of the left channel over output frames [iFrom, iTo).
int ZeroCrossings(const TNullRig& iRig, TFrames iFrom, TFrames iTo) {
    const std::vector<float> left = iRig.Left(iFrom, iTo);
    int crossings = 0;
    for (size_t i = 1; i < left.size(); ++i)
        crossings += (left[i - 1] < 0) != (left[i] < 0);
    return crossings;
}

} // namespace

TEST(DecodingStream, TempoAndPitchKeepPositionsOnTheSourceTimelineAndZeroPassesUntouched) {
    TTempFolder folder;
    TSyncLog log;
    constexpr TFrames kSecond = 48000;
    TNullRig rig({{48000, 2}, 480, 0}, 6 * kSecond);
    std::vector<float> tone; // 441 Hz, four seconds
    for (TFrames i = 0; i < 4 * kSecond; ++i)
        for (int c = 0; c < 2; ++c)
            tone.push_back(0.5f * static_cast<float>(std::sin(2 * M_PI * 441.0 * i / kSecond)));
    {
        TWaveWriter writer(folder.File("tone.wav"), {48000, 2}, TWaveSampleFormat::Float32);
        writer.Write(tone.data(), static_cast<int>(4 * kSecond));
    }
    auto stream = std::make_shared<TDecodingStream>(TDecoder::OpenFile(folder.File("tone.wav")));
    auto channel = rig.Add(stream);
    channel->SetSync(TSyncKind::End, 0, log.Callback("end"));

    // Twice the tempo, the same pitch: a second of output covers two of the source.
    channel->SetTempo(100, 0);
    rig.Run(1);
    stream->WaitReady();
    channel->Play();
    rig.Run(1000);
    EXPECT_NEAR(channel->Position(), 2 * kSecond, 2);
    EXPECT_NEAR(ZeroCrossings(rig, kSecond / 10, kSecond * 9 / 10), 2 * 441 * 0.8, 10);
    stream->WaitReady();
    rig.Run(1100);
    rig.Flush();
    ASSERT_EQ(log.Frames("end").size(), 1u);
    EXPECT_NEAR(log.Frames("end")[0], 1 + 2 * kSecond, kSecond / 20);
    EXPECT_EQ(channel->Position(), 4 * kSecond);

    // An octave up at the same tempo: the position keeps pace with the output.
    const TFrames start = rig.Device().RenderedFrames();
    channel->SetTempo(0, 12);
    channel->SetPosition(0);
    rig.Run(1);
    stream->WaitReady();
    channel->Play();
    rig.Run(500);
    EXPECT_NEAR(channel->Position(), kSecond / 2, 2);
    EXPECT_NEAR(ZeroCrossings(rig, start + kSecond / 10, start + kSecond / 2), 4 * 441 * 0.4, 10);

    // Back at 0 and 0 the source plays untouched, sample for sample.
    channel->Pause();
    channel->SetTempo(0, 0);
    channel->SetPosition(1000);
    rig.Run(1);
    stream->WaitReady();
    channel->Play();
    const TFrames resumed = rig.Device().RenderedFrames();
    rig.Run(100);
    for (TFrames i : {0, 1, 2399, 4799})
        EXPECT_EQ(rig.At(resumed + i), tone[2 * (1000 + i)]) << "frame " << i;
}
