// Proves that rendering allocates nothing: this binary replaces the global
// allocation functions with ones that count, on threads that ask for it,
// while they render.

#include <gtest/gtest.h>

#include "audio/sound/decoding_stream.h"
#include "audio/sound/push_stream.h"
#include "audio/sound/resampled_source.h"
#include "audio/sound/wave_writer.h"
#include "sound_rig.h"
#include "support/replaced_allocation.h"
#include "support/temp_folder.h"

namespace {

thread_local bool tCounting = false;
thread_local long tAllocations = 0;

// Counts the allocations made by the calling thread in its lifetime.
class TAllocationCounter {
public:
    TAllocationCounter() {
        tAllocations = 0;
        tCounting = true;
    }
    ~TAllocationCounter() { tCounting = false; }
    long Count() const { return tAllocations; }
};

} // namespace

void korvandi::test::OnAllocation() {
    if (tCounting) ++tAllocations;
}

using namespace korvandi;
using namespace korvandi::test;

TEST(RenderAllocation, CounterSeesAllocationsOfTheCountingThread) {
    TAllocationCounter counter;
    auto value = std::make_unique<int>(1);
    EXPECT_EQ(counter.Count(), 1);
}

TEST(RenderAllocation, RenderingWithCommandsSyncsSlidesLoopsSubMixersAndRoutingAllocatesNothing) {
    TSyncLog log;
    TTempFolder folder;
    {
        TWaveWriter writer(folder.File("a.wav"), kMilliFormat, TWaveSampleFormat::Int16);
        const auto samples = StaircaseSamples(3000);
        writer.Write(samples.data(), 3000);
    }
    auto decoded = std::make_shared<TDecodingStream>(TDecoder::OpenFile(folder.File("a.wav")));
    // A ring of four blocks of 64 frames: the reads free room and wake its worker.
    auto refilled = std::make_shared<TDecodingStream>(TDecoder::OpenFile(folder.File("a.wav")),
                                                      TDecodingStreamOptions{.BufferFrames = 256, .BlockFrames = 64});
    auto pushed = std::make_shared<TPushStream>(kMilliFormat, 0, 4000);
    const auto pushedSamples = StaircaseSamples(300);
    pushed->Put(pushedSamples.data(), 300);
    auto mixer = TMixer::Create(kMilliFormat);
    auto sub = TMixer::Create(kMilliFormat, {.EndWhenEmpty = true});
    auto inner = sub->AddChannel(Staircase(300));
    auto subChannel = mixer->AddChannel(sub);
    auto looped = mixer->AddChannel(Staircase(1000));
    auto ending = mixer->AddChannel(Staircase(150, {1000, 1}));
    auto removed = mixer->AddChannel(Constant(1000, 0.5f));
    auto decodedChannel = mixer->AddChannel(decoded);
    auto pushedChannel = mixer->AddChannel(pushed);
    auto refilledChannel = mixer->AddChannel(refilled);
    // Live audio at another rate, converted as it is read.
    auto resampledChannel =
        mixer->AddChannel(std::make_shared<TResampledSource>(Staircase(20000, {1441, 2}), 1000));
    resampledChannel->Play();
    refilledChannel->Play();
    decodedChannel->Play();
    pushedChannel->Play();

    looped->SetLoop(100, 200);
    looped->SetSync(TSyncKind::Position, 150, log.Callback("loop"));
    looped->SetSync(TSyncKind::SlideEnd, 0, log.Callback("slide"), true);
    looped->SlideVolume(0.2f, 250);
    looped->SlidePan(0.5f, 0);
    ending->SetSync(TSyncKind::End, 0, log.Callback("end"));
    ending->SetEndAt(120);
    const uint64_t dropped = ending->SetSync(TSyncKind::Position, 100, log.Callback("dropped"));
    subChannel->SetSync(TSyncKind::End, 0, log.Callback("sub end"));
    inner->Play(50);
    subChannel->Play();
    looped->Play();
    ending->Play(20);
    removed->Play();

    // Envelopes, routing, inserts on channels and on the mix, a tap.
    auto scale = [](float* ioSamples, int iFrames, int iChannels) {
        for (int i = 0; i < iFrames * iChannels; ++i)
            ioSamples[i] *= 0.9f;
    };
    looped->SetEnvelope({{0, 1.0f}, {120, 0.5f}, {180, 1.0f}});
    ending->SetSpeakerPair(1);
    pushedChannel->SetMatrix({0.5f, 0.5f, 0.5f, 0.5f});
    const uint64_t channelDsp = decodedChannel->AddDsp(scale, 2);
    decodedChannel->AddDsp(scale, 1);
    const uint64_t mixerDsp = mixer->AddDsp(scale);
    auto tap = mixer->AddTap(100000);
    auto other = TMixer::Create(kMilliFormat);
    auto moved = other->AddChannel(Staircase(1000));
    moved->SetEnvelope({{0, 0.5f}});
    moved->Play();

    std::vector<float> out(static_cast<size_t>(TMixer::kMaxBlock) * 2);
    mixer->Render(out.data(), 64); // the first block takes the set-up commands
    other->Render(out.data(), 10);
    // Commands taken while counting: seeks, a tempo, a removed sync, a removed channel.
    ending->RemoveSync(dropped);
    looped->SetPosition(50);
    decodedChannel->SetPosition(1000);
    decodedChannel->SetTempo(10, 1);
    removed.reset();
    looped->SetEnvelope({{100, 0.25f}, {300, 1.0f}});
    pushedChannel->SetMatrix({});
    decodedChannel->RemoveDsp(channelDsp);
    mixer->RemoveDsp(mixerDsp);
    moved->MoveTo(mixer);
    auto lateTap = mixer->AddTap(10);
    decoded->WaitReady();
    refilled->WaitReady();
    long allocations;
    {
        TAllocationCounter counter;
        for (int block = 0; block < 20; ++block)
            mixer->Render(out.data(), 37 + block * 13);
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0);

    // The blocks did what the test meant them to do.
    mixer->Relay().Flush();
    EXPECT_FALSE(log.Frames("loop").empty());
    EXPECT_EQ(log.Frames("slide").size(), 1u);
    EXPECT_EQ(log.Frames("end").size(), 1u);
    EXPECT_EQ(log.Frames("sub end").size(), 1u);
    EXPECT_TRUE(log.Frames("dropped").empty());
    EXPECT_GT(pushedChannel->Underruns(), 0u); // ran dry while counting
    EXPECT_GT(moved->Position(), 10);
    EXPECT_GT(resampledChannel->Position(), 3000);
    EXPECT_GT(looped->TakeLevels().Rms[0], 0.0f);
    EXPECT_GT(tap->Queued(), 64);
    EXPECT_GT(lateTap->Dropped(), 0);
}
