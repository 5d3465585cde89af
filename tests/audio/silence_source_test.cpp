/*
 * Plays silence under a clock the tests advance themselves and checks positions, cue points, fades
 * and the end. The fixture creates a source, attaches fObserver and later filters the recorded
 * messages, so a test can state the expected list of events. An inner source that notes its calls
 * then shows what a slave source hands down. The last tests leave the clock aside and treat the
 * silence as a generated WAVE file, comparing its bytes, its ready-made decoder and an ordinary
 * decoding of the same stream.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "audio/silence_source.h"
#include "audio/silence_stream.h"
#include "audio/stream_byte_reader.h"
#include "audio_fixture.h"
#include "playlist/items/cue_data.h"
#include "support/idle.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class SilenceSourceTest : public AudioTest {
protected:
    // The observer is attached before RunUntilIdle, so work queued by creating the source and
    // attaching to it is done before a test advances the clock.
    TRef<TSilenceAudioSource> Silence(TTimeValue iDuration) {
        TRef<TSilenceAudioSource> source = TSilenceAudioSource::Create(Instance(), Item(), iDuration);
        source->AddObserver(fObserver.Handle());
        RunUntilIdle();
        return source;
    }
    // Messages of the AUDIOSOURCE family, each with the position of its moment.
    std::vector<std::string> Events() {
        std::vector<std::string> events;
        // rfind with position 0 is a prefix test, and the 12 characters cut off are
        // "AUDIOSOURCE_", so AUDIOSOURCE_EOF comes out as EOF. Messages of other families are
        // dropped.
        for (const std::string& m : fObserver.Got())
            if (m.rfind("AUDIOSOURCE_", 0) == 0) events.push_back(m.substr(12));
        return events;
    }
};

// An inner source that records what its slave forwards.
class TInnerSource final : public TBaseAudioSource {
public:
    static const TClassInfo ClassInfo;
    explicit TInnerSource(const TCreateArgs& iArgs) : TBaseAudioSource(iArgs, TCueData::ClassInfo) {}
    static TRef<TInnerSource> Create(const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                                     bool iCueable) {
        TRef<TInnerSource> source = CreateObject<TInnerSource>(iInstance);
        source->SetItem(iItem);
        source->fCueable = iCueable;
        return source;
    }
    // One capability or the other, not both: a slave that shows the two together must have merged
    // them from several inner sources.
    TAudioSourceCapabilities GetCapabilities() override {
        return fCueable ? TAudioSourceCapabilities{ascCueable} : TAudioSourceCapabilities{ascDynamicTitle};
    }
    std::vector<std::string> fCalls;
    bool fCueable = true;

protected:
    // The hooks note their names in order of arrival, so a test can compare the sequence as well
    // as the set of calls.
    void DoStart() override { fCalls.push_back("start"); }
    void DoPause() override { fCalls.push_back("pause"); }
    void DoStop() override { fCalls.push_back("stop"); }
    void DoFadeOut(TTimeValue iDuration) override { fCalls.push_back("fade"); }
    void DoSetPosition(TTimeValue iValue) override {
        // The cut to int keeps the text free of decimals: 1.0 is noted as "seek 1", and 1.9 would
        // be too.
        fCalls.push_back("seek " + std::to_string(int(iValue)));
    }
    void ApplyVolume(float iValue) override { fCalls.push_back("volume"); }
    std::string DoGetDynamicTitle() override { return "Now playing"; }
};
const TClassInfo TInnerSource::ClassInfo =
    TClassInfo::Of<TInnerSource>("TInnerSource").Queue(TQueueKind::qkDefault);

} // namespace

TEST_F(SilenceSourceTest, PlaysForItsDurationAndEndsOnce) {
    TRef<TSilenceAudioSource> source = Silence(10);
    source->Start();
    Run(9990);
    EXPECT_TRUE(Events().empty());
    EXPECT_NEAR(source->GetPosition(), 9.99, 0.006);
    // The clock goes to 10.09 s, yet the position has to stand at exactly 10, the duration.
    Run(100);
    EXPECT_EQ(Events(), std::vector<std::string>{"EOF"});
    EXPECT_EQ(source->GetPosition(), 10);
    EXPECT_FALSE(source->GetIsPlaying());
    Run(100);
    EXPECT_EQ(Events().size(), 1u);
}

// The source plays from 1 to 3 s and, after the jump, from 20 to 22 s. The point at 2 and the
// warning at 21 lie inside those stretches; the marker at 10 lies between them, and the one at 1
// is where playing begins, so neither is reported.
TEST_F(SilenceSourceTest, ReportsEachCuePointPassedOnceButNotOneJumpedOverOrStartedOn) {
    TRef<TSilenceAudioSource> source = Silence(60);
    TRef<ICueData> points = CreateObject<TCueData>(Instance());
    points->Add(TMarkerCueDataItem::Create(Instance(), 1, ptCueIn));     // where playing starts
    points->Add(TMarkerCueDataItem::Create(Instance(), 2, ptStartNext)); // passed
    points->Add(TMarkerCueDataItem::Create(Instance(), 10, ptOutro));    // jumped over
    points->Add(TBaseCueDataItem::CreateAt(TEOFWarningCueDataItem::ClassInfo, Instance(), 21));
    source->SetCueData(points);
    source->SetPosition(1);
    source->Start();
    Run(2000);
    source->SetPosition(20);
    Run(2000);
    EXPECT_EQ(Events(), (std::vector<std::string>{"CUEDATA_MARKER " + std::to_string(int(ptStartNext)),
                                                  "CUEDATA_EOFWARNING"}));
}

TEST_F(SilenceSourceTest, AFreshStartReportsNoPointInItsFirstStep) {
    TRef<TSilenceAudioSource> source = Silence(60);
    TRef<ICueData> points = CreateObject<TCueData>(Instance());
    // At 1 ms the point lies inside the first 5 ms step. It is not reported there, and the next
    // 100 ms must not bring it late either.
    points->Add(TMarkerCueDataItem::Create(Instance(), 0.001, ptStartNext));
    source->SetCueData(points);
    source->Start();
    Run(5);
    Run(100);
    EXPECT_TRUE(Events().empty());
}

TEST_F(SilenceSourceTest, AFadeEndsAndStopsAtItsEnd) {
    TRef<TSilenceAudioSource> source = Silence(60);
    source->Start();
    Run(3000);
    // The fade runs from 3 to 5 s. At 4.99 s nothing may have been reported; at 5.09 s there is
    // ENDOFFADE and no EOF, since the 60 s were not played out.
    source->FadeOut(2);
    Run(1990);
    EXPECT_TRUE(Events().empty());
    Run(100);
    EXPECT_EQ(Events(), std::vector<std::string>{"ENDOFFADE"});
    EXPECT_FALSE(source->GetIsPlaying());
}

TEST_F(SilenceSourceTest, APauseKeepsThePosition) {
    TRef<TSilenceAudioSource> source = Silence(60);
    source->Start();
    Run(4000);
    source->Pause();
    // Time that passes while paused does not count: after 4 s played, 5 s paused and 1 s played
    // the position is 5, not 10.
    Run(5000);
    EXPECT_NEAR(source->GetPosition(), 4, 0.006);
    source->Start();
    Run(1000);
    EXPECT_NEAR(source->GetPosition(), 5, 0.006);
}

TEST_F(SilenceSourceTest, ASlaveLeadsItsInnerSourcesAndEndsByItsOwnClock) {
    TRef<TInnerSource> cueable = TInnerSource::Create(Instance(), Item(), true);
    TRef<TInnerSource> live = TInnerSource::Create(Instance(), Item(), false);
    // The slave's own duration is 3 s. Moved to 1, it has 2 s left, which the 2100 ms run covers,
    // and its end stops both inner sources.
    TRef<TSlaveAudioSource> slave = TSlaveAudioSource::CreateForList(
        Instance(), Item(), 3, {TRef<IAudioSource>(live), TRef<IAudioSource>(cueable)});
    slave->AddObserver(fObserver.Handle());
    RunUntilIdle();
    EXPECT_EQ(slave->GetCapabilities(), (TAudioSourceCapabilities{ascCueable, ascDynamicTitle}));
    EXPECT_EQ(slave->GetDynamicTitle(), "Now playing");
    slave->SetOptions({asoLogging});
    EXPECT_EQ(live->GetOptions(), TAudioSourceOptions{asoLogging});
    slave->Start();
    slave->SetVolume(-3);
    slave->SetPosition(1);
    slave->SetAmplification(6); // not forwarded
    Run(2100);
    EXPECT_EQ(Events(), std::vector<std::string>{"EOF"});
    // The seek reaches the cueable source alone; the live one lacks ascCueable and goes on without
    // it.
    EXPECT_EQ(cueable->fCalls, (std::vector<std::string>{"start", "volume", "seek 1", "stop"}));
    EXPECT_EQ(live->fCalls, (std::vector<std::string>{"start", "volume", "stop"}));
    EXPECT_TRUE(slave->CanChangeDevice(nullptr, nullptr) == false); // the inner sources cannot move
}

TEST(SilenceStreamTest, IsAWaveFileOfZeros) {
    TRef<TFakeInstance> instance = TFakeInstance::Create();
    {
        TRef<TSilenceStream> stream = TSilenceStream::Create(TRef<IInstanceData>(instance), 1);
        // One second is 44100 frames of 4 bytes, 176400 in all, behind a 44-byte header.
        EXPECT_EQ(stream->GetSize(), 176400 + 44);
        uint8_t buffer[100];
        // Filled with a non-zero pattern first, so the zeros found below must have been written by
        // Read.
        std::memset(buffer, 0xAA, sizeof buffer);
        ASSERT_EQ(stream->Read(buffer, 100), 100);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "RIFF");
        // Little-endian; three bytes are enough since 176436 is below 2^24. The RIFF size leaves
        // out the first 8 bytes of the file, hence 36 instead of 44.
        EXPECT_EQ(buffer[4] | buffer[5] << 8 | buffer[6] << 16, 176400 + 36);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 36), 4), "data");
        EXPECT_EQ(buffer[40] | buffer[41] << 8 | buffer[42] << 16, 176400);
        for (int i = 44; i < 100; ++i)
            ASSERT_EQ(buffer[i], 0) << i;
        EXPECT_EQ(stream->Seek(0, soEnd), 176444);
        EXPECT_EQ(stream->Read(buffer, 100), 0);
        EXPECT_EQ(stream->Seek(-10, soBeginning), 0);

        // A RIFF size field has 32 bits. 24348 s make 4294987200 bytes, just over 2^32 =
        // 4294967296, so the header changes to RF64 and grows to 76 bytes; 24347 s make 4294810800
        // and still fit.
        TRef<TSilenceStream> longOne = TSilenceStream::Create(TRef<IInstanceData>(instance), 24348);
        longOne->Read(buffer, 4);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "RF64");
        EXPECT_EQ(longOne->GetSize(), int64_t(24348) * 176400 + 76);
        TRef<TSilenceStream> justBelow = TSilenceStream::Create(TRef<IInstanceData>(instance), 24347);
        justBelow->Read(buffer, 4);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "RIFF");
        EXPECT_THROW(TSilenceStream::Create(TRef<IInstanceData>(instance), 0), Exception);
    }
    RunUntilIdle();
}

namespace {

// Every frame read from iDecoder from where it stands, and whether all were zero.
TFrames ReadAll(TDecoder& iDecoder, bool& oAllZero) {
    std::vector<float> block(2 * 4096);
    TFrames total = 0;
    oAllZero = true;
    for (int got; (got = iDecoder.Read(block.data(), 4096)) > 0;) {
        total += got;
        // Just 2 * got samples are fresh; the rest of the block may still hold an earlier read.
        for (int i = 0; i < 2 * got; ++i)
            oAllZero = oAllZero && block[static_cast<size_t>(i)] == 0.0f;
    }
    return total;
}

} // namespace

// The silence decoder stands in for decoding the stream's file: the same
// length, the same frames from the start and after a seek, at every rate
// where a second or more of whole frames come to whole frames; elsewhere it
// declines.
TEST(SilenceStreamTest, ItsDecoderGivesTheFramesDecodingWouldGive) {
    TRef<TFakeInstance> instance = TFakeInstance::Create();
    {
        for (const TTimeValue duration : {0.5, 1.0, 1.2345, 2.5, 3.3, 59.9, 117.3})
            for (const int rate : {1000, 8000, 22050, 44100, 48000, 96000}) {
                SCOPED_TRACE(std::to_string(duration) + " s at " + std::to_string(rate) + " Hz");
                const TAudioFormat format{rate, 2};
                TRef<TSilenceStream> stream = TSilenceStream::Create(TRef<IInstanceData>(instance), duration);
                auto made = stream->CreateDecoder(format, "made");
                const int64_t bytes = stream->GetSize() - 44;
                // 1.2345 s does not end on a 4-byte frame, and 0.5 s is 22050 frames, under a
                // second, so both are declined at each rate. The product is formed in 64 bits:
                // some 5.17 million frames times 96000 would overflow a 32-bit int.
                if (bytes % 4 != 0 || bytes / 4 < 44100 || bytes / 4 * rate % 44100 != 0) {
                    EXPECT_EQ(made, nullptr);
                    continue;
                }
                ASSERT_NE(made, nullptr);
                auto decoded = TDecoder::OpenReader(
                    std::make_shared<TStreamByteReader>(TRef<IKorvandiStream>(stream)), "decoded", {rate, 2});
                EXPECT_EQ(made->Format(), decoded->Format());
                EXPECT_EQ(made->SourceFormat(), decoded->SourceFormat());
                EXPECT_EQ(made->Length(), decoded->Length());
                EXPECT_TRUE(made->CanSeek());
                bool zero = false;
                const TFrames frames = ReadAll(*decoded, zero);
                bool madeZero = false;
                EXPECT_EQ(ReadAll(*made, madeZero), frames);
                EXPECT_TRUE(madeZero);
                EXPECT_EQ(made->Length(), decoded->Length());
                EXPECT_EQ(made->Position(), frames);
                // From a seek into the middle, and past the end.
                ASSERT_TRUE(decoded->Seek(frames / 3));
                ASSERT_TRUE(made->Seek(frames / 3));
                EXPECT_EQ(ReadAll(*made, madeZero), ReadAll(*decoded, zero));
                EXPECT_TRUE(made->Seek(frames + 10));
                EXPECT_EQ(ReadAll(*made, madeZero), 0);
            }
    }
    RunUntilIdle();
}

// Decoded at another rate, a silence keeps its length to the frame, also when
// its data ends part-way through a frame (the partial frame is dropped, what
// the resampler holds is not), when it is shorter than the resampler's filter,
// and without reporting an error.
TEST(SilenceStreamTest, DecodedAtAnotherRateItKeepsItsLength) {
    TRef<TFakeInstance> instance = TFakeInstance::Create();
    for (const TTimeValue duration : {1.2345, 0.5, 3.3, 0.02, 0.005, 0.001})
        for (const int rate : {1000, 22050, 44100, 48000}) {
            SCOPED_TRACE(std::to_string(duration) + " s at " + std::to_string(rate) + " Hz");
            TRef<TSilenceStream> stream = TSilenceStream::Create(TRef<IInstanceData>(instance), duration);
            auto decoded = TDecoder::OpenReader(
                std::make_shared<TStreamByteReader>(TRef<IKorvandiStream>(stream)), "decoded", {rate, 2});
            bool zero = false;
            const TFrames frames = ReadAll(*decoded, zero);
            // One frame of tolerance because the product need not be whole: 1.2345 s at 1000 Hz
            // are 1234.5 frames.
            EXPECT_NEAR(static_cast<double>(frames), duration * rate, 1.0);
            EXPECT_EQ(decoded->Length(), frames);
            EXPECT_EQ(decoded->Error(), "");
        }
    RunUntilIdle();
}
