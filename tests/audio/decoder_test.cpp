#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include <sys/resource.h>

#include "audio/sound/decoder.h"
#include "audio/sound/sound_error.h"
#include "audio/sound/wave_writer.h"
#include "encode_fixture.h"
#include "sound_rig.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// A signal whose every sample is exact in 16 bits and tells its frame apart
// from its neighbours'.
float Signal(TFrames iFrame, int iChannel) {
    return static_cast<float>((iFrame * 7 + iChannel * 3) % 20000 - 10000) / 32768.0f;
}

std::vector<float> SignalSamples(TFrames iFrames, int iChannels = 2) {
    std::vector<float> samples;
    for (TFrames i = 0; i < iFrames; ++i)
        for (int c = 0; c < iChannels; ++c)
            samples.push_back(Signal(i, c));
    return samples;
}

void WriteWave(const std::string& iFile, TAudioFormat iFormat, const std::vector<float>& iSamples,
               TWaveSampleFormat iSampleFormat = TWaveSampleFormat::Int16) {
    TWaveWriter writer(iFile, iFormat, iSampleFormat);
    writer.Write(iSamples.data(), static_cast<int>(iSamples.size() / iFormat.Channels));
    writer.Close();
}

// Bytes in memory behind the reader interface; optionally unseekable, or
// failing after a number of bytes.
class TMemoryReader final : public IByteReader {
public:
    explicit TMemoryReader(std::string iBytes, bool iSeekable = true, int64_t iFailAfter = -1)
        : fBytes(std::move(iBytes)), fSeekable(iSeekable), fFailAfter(iFailAfter) {}
    int64_t Read(void* oBuffer, int64_t iCount) override {
        if (fFailAfter >= 0 && fPosition >= fFailAfter) return -1;
        const int64_t count = std::min<int64_t>(iCount, static_cast<int64_t>(fBytes.size()) - fPosition);
        std::memcpy(oBuffer, fBytes.data() + fPosition, static_cast<size_t>(count));
        fPosition += count;
        return count;
    }
    bool Seek(int64_t iOffset) override {
        if (!fSeekable || iOffset > static_cast<int64_t>(fBytes.size())) return false;
        fPosition = iOffset;
        return true;
    }
    int64_t Size() override { return fSeekable ? static_cast<int64_t>(fBytes.size()) : -1; }

private:
    std::string fBytes;
    bool fSeekable;
    int64_t fFailAfter;
    int64_t fPosition = 0;
};

// The frames [iFrom, iFrom + iCount) expected on the left channel mismatch at: -1 when none do.
TFrames FirstMismatch(TDecoder& ioDecoder, TFrames iFrom, int iCount) {
    std::vector<float> out(static_cast<size_t>(iCount) * 2);
    const int got = ioDecoder.Read(out.data(), iCount);
    for (int i = 0; i < iCount; ++i)
        if (i >= got || out[2 * i] != Signal(iFrom + i, 0) || out[2 * i + 1] != Signal(iFrom + i, 1))
            return iFrom + i;
    return -1;
}

constexpr TFrames kFrames = 48000 * 3 + 123;

class DecoderFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto samples = SignalSamples(kFrames);
        WriteWave(fFolder.File("int16.wav"), {48000, 2}, samples);
        WriteWave(fFolder.File("float.wav"), {48000, 2}, samples, TWaveSampleFormat::Float32);
        EncodeFile(fFolder.File("lossless.flac"), 48000, 2, samples);
    }
    std::string Bytes(const std::string& iName) { return fFolder.Read(iName); }
    TTempFolder fFolder;
};

} // namespace

TEST_F(DecoderFiles, ReadsEveryFormatSampleExactFromFilesAndReaders) {
    for (const std::string name : {"int16.wav", "float.wav", "lossless.flac"}) {
        for (bool reader : {false, true}) {
            SCOPED_TRACE(name + (reader ? " through a reader" : " from the file"));
            auto decoder = reader ? TDecoder::OpenReader(std::make_shared<TMemoryReader>(Bytes(name)), name)
                                  : TDecoder::OpenFile(fFolder.File(name));
            EXPECT_EQ(decoder->Format(), (TAudioFormat{48000, 2}));
            EXPECT_EQ(decoder->Length(), kFrames);
            EXPECT_EQ(FirstMismatch(*decoder, 0, kFrames), -1);
            float rest[2 * 16];
            EXPECT_EQ(decoder->Read(rest, 16), 0);
            EXPECT_EQ(decoder->Length(), kFrames);
            EXPECT_EQ(decoder->Error(), "");
        }
    }
}

TEST_F(DecoderFiles, SeeksFrameAccuratelyForwardAndBack) {
    for (const std::string name : {"int16.wav", "lossless.flac"}) {
        SCOPED_TRACE(name);
        auto decoder = TDecoder::OpenFile(fFolder.File(name));
        // Block edges of the formats, a far jump, back to the start, the last frames.
        for (TFrames target :
             std::initializer_list<TFrames>{4095, 4096, 4097, 100001, 0, 13, kFrames - 100}) {
            ASSERT_TRUE(decoder->Seek(target));
            EXPECT_EQ(decoder->Position(), target);
            EXPECT_EQ(FirstMismatch(*decoder, target, 100), -1) << "after seeking to " << target;
        }
        // Past the end: nothing more, the length unchanged.
        ASSERT_TRUE(decoder->Seek(kFrames + 500));
        float out[2 * 8];
        EXPECT_EQ(decoder->Read(out, 8), 0);
        EXPECT_EQ(decoder->Length(), kFrames);
    }
}

TEST(Decoder, ConvertsToTheRequestedRateAndSeeksOnThatTimeline) {
    TTempFolder folder;
    const TFrames frames = 44100 * 2;
    std::vector<float> tone;
    for (TFrames i = 0; i < frames; ++i)
        tone.push_back(0.5f * std::sin(2 * M_PI * 441.0 * i / 44100.0)); // 441 Hz, mono
    WriteWave(folder.File("tone.wav"), {44100, 1}, tone, TWaveSampleFormat::Float32);

    auto decoder = TDecoder::OpenFile(folder.File("tone.wav"), {48000, 2});
    EXPECT_EQ(decoder->SourceFormat(), (TAudioFormat{44100, 1}));
    EXPECT_EQ(decoder->Format(), (TAudioFormat{48000, 2}));
    EXPECT_EQ(decoder->Length(), 96000);
    std::vector<float> all(2 * 96000 + 2000);
    const int got = decoder->Read(all.data(), 96000 + 1000);
    EXPECT_NEAR(got, 96000, 1);
    // The tone at the new rate, on both sides.
    for (int i : {1000, 50000, 90000}) {
        EXPECT_NEAR(all[2 * i], 0.5f * std::sin(2 * M_PI * 441.0 * i / 48000.0), 2e-3) << "frame " << i;
        EXPECT_EQ(all[2 * i], all[2 * i + 1]);
    }
    // After a seek the output lies on the same timeline as a decode from the start.
    for (TFrames target : std::initializer_list<TFrames>{1, 50000, 95990}) {
        ASSERT_TRUE(decoder->Seek(target));
        float out[2 * 4];
        ASSERT_EQ(decoder->Read(out, 4), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[2 * i], all[2 * (target + i)], 1e-6) << "frame " << target + i;
    }
}

TEST(Decoder, FailsCleanlyOnFilesThatHoldNoAudio) {
    TTempFolder folder;
    folder.Write("empty.mp3", "");
    folder.Write("noise.wav", std::string(5000, '\x5a'));
    folder.Write("text.flac", "This is not audio at all, only a few words of text.\n");
    // A named pipe nobody writes: refused at once instead of holding the player.
    ASSERT_EQ(::mkfifo(folder.File("pipe.wav").c_str(), 0600), 0);
    for (const std::string name : {"empty.mp3", "noise.wav", "text.flac", "missing.wav", "pipe.wav"}) {
        try {
            TDecoder::OpenFile(folder.File(name));
            ADD_FAILURE() << name << " opened";
        } catch (const ESoundError& e) {
            EXPECT_NE(e.Message().find(folder.File(name)), std::string::npos) << e.Message();
        }
    }
    EXPECT_THROW(TDecoder::OpenReader(std::make_shared<TMemoryReader>(""), "empty"), ESoundError);
}

namespace {

// A RIFF or AIFF chunk: its name, the size its header claims, its bytes.
std::string ClaimedChunk(std::string_view iId, uint32_t iClaim, std::string_view iBytes, bool iBigEndian = false) {
    std::string chunk(iId);
    for (int i = 0; i < 4; ++i)
        chunk += static_cast<char>(iClaim >> (iBigEndian ? 24 - 8 * i : 8 * i) & 0xFF);
    chunk += iBytes;
    if (iBytes.size() % 2) chunk += '\0';
    return chunk;
}

std::string ClaimedChunk(std::string_view iId, std::string_view iBytes) {
    return ClaimedChunk(iId, static_cast<uint32_t>(iBytes.size()), iBytes);
}

// An 8 kHz mono WAV of 400 silent frames; iBefore stands between its format
// and its audio, iAfter after the audio, whose chunk claims iDataClaim bytes.
std::string SmallWave(std::string_view iBefore, std::string_view iAfter = "", uint32_t iDataClaim = 800) {
    const std::string format("\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00", 16);
    const std::string body = "WAVE" + ClaimedChunk("fmt ", format) + std::string(iBefore) +
                             ClaimedChunk("data", iDataClaim, std::string(800, '\0')) + std::string(iAfter);
    return ClaimedChunk("RIFF", static_cast<uint32_t>(body.size()), body);
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// A metadata chunk's size is what the demuxer allocates and fills before it
// reads the chunk: a header that claims gigabytes is refused with its name
// before anything is allocated, while the audio's own chunk may claim more
// than the file holds and plays what there is.
TEST(Decoder, AHeaderClaimingMoreThanTheFileHoldsIsRefusedBeforeAnyAllocation) {
    TTempFolder folder;
    // AIFF's demuxer takes memory only for the bytes a text chunk holds and
    // then finds no audio behind the text: it opens and plays nothing.
    const std::string common("\x00\x01\x00\x00\x01\x90\x00\x10\x40\x0B\xFA\x00\x00\x00\x00\x00\x00\x00", 18);
    const std::string aiffBody = "AIFF" + ClaimedChunk("COMM", 18, common, true) +
                                 ClaimedChunk("NAME", 0x7FF00000, "Title", true) +
                                 ClaimedChunk("SSND", 808, std::string(808, '\0'), true);
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Refusal; // empty: the file plays
        int Frames = 400;
    } cases[] = {
        {"info.wav", SmallWave("LIST" + std::string("\xf0\xff\xff\xff", 4) + "INFO" +
                               ClaimedChunk("INAM", 0x7FF00000, "x")),
         "its \"LIST\" chunk claims 4294967280 bytes"},
        {"bext.wav", SmallWave(ClaimedChunk("bext", 0xC4000000, std::string(700, '\0'))),
         "its \"bext\" chunk claims 3288334336 bytes"},
        {"id3.wav", SmallWave(ClaimedChunk("id3 ", 0x40000000, "ID3\x03")), "its \"id3 \" chunk claims"},
        {"after.wav", SmallWave("", "LIST" + std::string("\xf0\xff\xff\x7f", 4) + "INFO" +
                                        ClaimedChunk("INAM", 0x7FF00000, "x")),
         "its \"LIST\" chunk claims 2147483632 bytes"},
        {"name.aiff", ClaimedChunk("FORM", static_cast<uint32_t>(aiffBody.size()), aiffBody, true), "", 0},
        {"tagged.wav", SmallWave(ClaimedChunk("LIST", "INFO" + ClaimedChunk("INAM", "Title"))), ""},
        {"growing.wav", SmallWave("", "", 0xFFFFFFFF), ""},
        {"id3v1.wav", SmallWave("", "TAG" + std::string("Title of the song") + std::string(108, ' ')), ""},
    };
    const long before = PeakKilobytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        folder.Write(c.Name, c.Bytes);
        for (const bool fromReader : {false, true}) {
            try {
                auto decoder = fromReader
                                   ? TDecoder::OpenReader(std::make_shared<TMemoryReader>(c.Bytes), c.Name)
                                   : TDecoder::OpenFile(folder.File(c.Name));
                std::vector<float> out(2 * 1000);
                EXPECT_EQ(std::string(c.Refusal), "") << "opened";
                EXPECT_EQ(decoder->Read(out.data(), 1000), c.Frames);
            } catch (const ESoundError& e) {
                EXPECT_NE(std::string(c.Refusal), "") << e.Message();
                EXPECT_NE(e.Message().find(c.Refusal), std::string::npos) << e.Message();
                EXPECT_NE(e.Message().find(c.Name), std::string::npos) << e.Message();
                EXPECT_EQ(e.ErrorCode(), secFileFormat);
            }
        }
    }
    // A reader of unknown size is bounded by the largest block FFmpeg may
    // allocate at all, far below the 2 GB the INFO text claims.
    EXPECT_THROW(TDecoder::OpenReader(std::make_shared<TMemoryReader>(cases[0].Bytes, false), "live"),
                 ESoundError);
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024);
}

TEST(Decoder, TruncatedFilePlaysWhatItHasAndCorrectsItsLength) {
    TTempFolder folder;
    WriteWave(folder.File("whole.wav"), {48000, 2}, SignalSamples(48000));
    const std::string whole = folder.Read("whole.wav");
    folder.Write("cut.wav", whole.substr(0, 44 + 4 * 10000 + 2)); // 10000 frames and half a frame
    auto decoder = TDecoder::OpenFile(folder.File("cut.wav"));
    EXPECT_EQ(FirstMismatch(*decoder, 0, 10000), -1);
    float out[2 * 8];
    EXPECT_EQ(decoder->Read(out, 8), 0);
    EXPECT_EQ(decoder->Length(), 10000);
}

TEST(Decoder, ReaderThatCannotSeekOrThatFailsIsHandled) {
    TTempFolder folder;
    WriteWave(folder.File("a.wav"), {48000, 2}, SignalSamples(20000));
    const std::string bytes = folder.Read("a.wav");

    auto unseekable = TDecoder::OpenReader(std::make_shared<TMemoryReader>(bytes, false), "live");
    EXPECT_FALSE(unseekable->CanSeek());
    EXPECT_FALSE(unseekable->Seek(100));
    EXPECT_EQ(FirstMismatch(*unseekable, 0, 20000), -1);

    auto failing = TDecoder::OpenReader(std::make_shared<TMemoryReader>(bytes, true, 40000), "failing");
    std::vector<float> out(2 * 20000);
    const int got = failing->Read(out.data(), 20000);
    EXPECT_GT(got, 0);
    EXPECT_LT(got, 20000);
    EXPECT_NE(failing->Error().find("failing"), std::string::npos) << failing->Error();
}

TEST(Decoder, LossyFileSeeksOntoTheTimelineOfADecodeFromTheStart) {
    TTempFolder folder;
    std::vector<float> tone;
    for (int i = 0; i < 48000 * 2; ++i) {
        tone.push_back(0.4f * std::sin(2 * M_PI * 440.0 * i / 48000.0));
        tone.push_back(0.3f * std::sin(2 * M_PI * 660.0 * i / 48000.0));
    }
    EncodeFile(folder.File("tone.mp3"), 48000, 2, tone);
    auto decoder = TDecoder::OpenFile(folder.File("tone.mp3"));
    std::vector<float> all(2 * 48000 * 3);
    const int got = decoder->Read(all.data(), 48000 * 3);
    EXPECT_EQ(got, decoder->Length());
    for (TFrames target : std::initializer_list<TFrames>{1, 1152, 20000, 70001}) {
        ASSERT_TRUE(decoder->Seek(target));
        float out[2 * 4];
        ASSERT_EQ(decoder->Read(out, 4), 4);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(out[i], all[2 * target + i], 1e-6) << "frame " << target + i / 2;
    }
}

// An MP3 lasts the frames it decodes to from its opening on: the encoder's
// delay and padding that its info tag tells are not part of it, whatever
// wrote the file and whatever rate the decoder converts it to.
TEST(Decoder, AnMP3LastsExactlyTheFramesItDecodesTo) {
    struct TCase {
        bool Lame;
        int Rate;
        int Channels;
        TFrames Frames;
        bool VBR;
        int OutputRate;
    };
    const TCase cases[] = {
        {true, 44100, 2, 44100 * 3 + 123, false, 44100},  {true, 44100, 2, 44100 * 3 + 123, false, 48000},
        {true, 48000, 1, 48000 * 2 + 7, true, 48000},     {true, 22050, 2, 22050 * 2 + 999, false, 22050},
        {true, 44100, 2, 44100 * 2 + 321, false, 48000},  {true, 32000, 2, 1000, false, 48000},
        {false, 44100, 2, 44100 * 2 + 500, false, 44100}, {false, 48000, 2, 48000 + 1, false, 44100},
    };
    TTempFolder folder;
    for (const TCase& c : cases) {
        const std::string name = folder.File("tone.mp3");
        std::vector<float> samples;
        for (TFrames i = 0; i < c.Frames; ++i)
            for (int channel = 0; channel < c.Channels; ++channel)
                samples.push_back(0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / c.Rate)));
        if (c.Lame)
            EncodeWithLame(name, c.Rate, c.Channels, samples, c.VBR);
        else
            EncodeFile(name, c.Rate, c.Channels, samples, {{"title", "An ID3v2 tag in front"}});
        const TFrames expected = (c.Frames * c.OutputRate + c.Rate / 2) / c.Rate;
        for (bool reader : {false, true}) {
            SCOPED_TRACE(testing::Message() << (c.Lame ? "LAME " : "FFmpeg ") << c.Rate << " Hz, "
                                            << c.Channels << " channels, " << c.Frames << " frames to "
                                            << c.OutputRate << (reader ? " Hz through a reader" : " Hz"));
            auto decoder =
                reader ? TDecoder::OpenReader(std::make_shared<TMemoryReader>(folder.Read("tone.mp3")), name,
                                              {c.OutputRate, 0})
                       : TDecoder::OpenFile(name, {c.OutputRate, 0});
            const TFrames length = decoder->Length();
            std::vector<float> block(static_cast<size_t>(4096) * c.Channels);
            TFrames decoded = 0;
            while (const int got = decoder->Read(block.data(), 4096))
                decoded += got;
            EXPECT_EQ(length, decoded);
            EXPECT_EQ(decoded, expected);
            EXPECT_EQ(decoder->Length(), decoded);
        }
    }
}

// An MPEG stream whose channel mode changes half-way (two files spliced, or a
// damaged frame header) goes on with the new frames: the mono half plays on
// both channels, and nothing reads a channel the frame does not have.
TEST(Decoder, AnMPEGStreamThatTurnsMonoMidwayPlaysOnBothChannels) {
    TTempFolder folder;
    std::vector<float> stereo(2 * 44100), mono(44100);
    for (size_t i = 0; i < mono.size(); ++i) {
        const float value = 0.5f * static_cast<float>(std::sin(2 * 3.14159265 * 440 * i / 44100.0));
        stereo[2 * i] = stereo[2 * i + 1] = mono[i] = value;
    }
    EncodeFile(folder.File("stereo.mp2"), 44100, 2, stereo);
    EncodeFile(folder.File("mono.mp2"), 44100, 1, mono);
    folder.Write("spliced.mp2", folder.Read("stereo.mp2") + folder.Read("mono.mp2"));

    auto decoder = TDecoder::OpenFile(folder.File("spliced.mp2"));
    ASSERT_EQ(decoder->Format().Channels, 2);
    std::vector<float> out(2 * 4096);
    TFrames total = 0;
    double leftEnergy = 0, rightEnergy = 0;
    while (const int got = decoder->Read(out.data(), 4096)) {
        for (int i = 0; i < got; ++i)
            if (total + i > 60000) { // well inside the mono half
                leftEnergy += out[2 * i] * out[2 * i];
                rightEnergy += out[2 * i + 1] * out[2 * i + 1];
            }
        total += got;
    }
    EXPECT_GT(total, 2 * 44100 - 4000);
    EXPECT_GT(leftEnergy, 1000.0);
    EXPECT_NEAR(leftEnergy, rightEnergy, leftEnergy * 1e-6);
}
