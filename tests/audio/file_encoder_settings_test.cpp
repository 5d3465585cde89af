/*
 * Checks the encoder settings from stored configuration to finished file. The first tests cover
 * values alone: saving and loading, summaries and command lines. The later ones let SetupEncoder
 * start a real encoder, write a generated tone, stop the encoder and read the file back through
 * the project's decoder, TagLib, libvorbisfile or its raw bytes. SetupEncoder takes the file name
 * by reference and may append an extension, so the tests use the name as it stands after the call.
 * An encoder has to be stopped before its file is read.
 */
#include <gtest/gtest.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "audio/sound/decoder.h"
#include "audio/tools/file_encoder_settings.h"
#include "core/base/system_log.h"
#include "core/config/configuration.h"
#include "support/idle.h"
#include "support/services_instance.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kCategory = "mixdown";
constexpr const char* kSection = "Output";

class FileEncoderSettingsTest : public ::testing::Test {
protected:
    // Releases the settings before the instance they were created with is finalized, then lets the
    // remaining work run out.
    void TearDown() override {
        fSettings.Reset();
        fInstance->Finalize();
        RunUntilIdle();
    }
    // Further objects share the instance and its configuration, so one can load what another
    // saved.
    TRef<TBassFileEncoderSettings> Make() {
        return CreateObject<TBassFileEncoderSettings>(TRef<IInstanceData>(fInstance));
    }

    // Must stay declared ahead of fSettings, whose initializer calls Make and needs the instance.
    TRef<TServicesInstance> fInstance = TServicesInstance::Create();
    TRef<TBassFileEncoderSettings> fSettings = Make();
    TTempFolder fFolder;
};

// One second of a 441 Hz sine at half scale, interleaved.
std::vector<float> Tone(int iRate, int iChannels, double iSeconds) {
    // The length follows iSeconds: 2.5 seconds at 44100 Hz in stereo are 110250 frames, or 220500
    // values. Below, the integer division i / iChannels gives the samples of one frame the same
    // value.
    std::vector<float> samples(static_cast<size_t>(iRate * iSeconds) * iChannels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * static_cast<float>(
                                std::sin(2 * M_PI * 441.0 * static_cast<double>(i / iChannels) / iRate));
    return samples;
}

// oFormat receives the format of the file itself, while the samples are laid out in the decoder's
// output format.
std::vector<float> DecodeAll(const std::string& iFile, TAudioFormat* oFormat = nullptr) {
    auto decoder = TDecoder::OpenFile(iFile);
    if (oFormat) *oFormat = decoder->SourceFormat();
    std::vector<float> result;
    std::vector<float> block(4096 * decoder->Format().Channels);
    // Read counts frames, so the result is multiplied by the channel count; 0 marks the end.
    while (int got = decoder->Read(block.data(), 4096))
        result.insert(result.end(), block.begin(), block.begin() + got * decoder->Format().Channels);
    return result;
}

// The largest magnitude over all channels together, and 0 for no samples.
float Peak(const std::vector<float>& iSamples) {
    float peak = 0;
    for (float x : iSamples)
        peak = std::max(peak, std::fabs(x));
    return peak;
}

} // namespace

TEST_F(FileEncoderSettingsTest, ConfigurationRoundTripsEveryModeAndReadsFormatsExactly) {
    IConfiguration& config = fInstance->Config();
    // Relies on the mode values being consecutive. A fresh object does the loading, so a value
    // that was not stored cannot pass by being left over.
    for (int mode = esmMono; mode <= esmDualMono; ++mode) {
        fSettings->SetAudioFormat(effOggVorbis);
        fSettings->SetBitrate(192);
        fSettings->SetMode(static_cast<TEncoderStereoMode>(mode));
        fSettings->SetEncoderOptions("-q 4");
        fSettings->SaveConfig(kCategory, kSection);
        auto loaded = Make();
        loaded->LoadConfig(kCategory, kSection);
        EXPECT_EQ(loaded->GetMode(), mode);
        EXPECT_EQ(loaded->GetAudioFormat(), effOggVorbis);
        EXPECT_EQ(loaded->GetBitrate(), 192);
        EXPECT_EQ(loaded->GetEncoderOptions(), "-q 4");
    }
    // Names match by exact case: "OGG" falls back to MP3 just as the unknown "flac" does.
    struct {
        const char* Stored;
        TEncoderFileFormat Loaded;
    } formats[] = {{"mp3", effMP3},     {"ogg", effOggVorbis}, {"wav16", effWAV16},
                   {"wav32", effWAV32}, {"OGG", effMP3},       {"flac", effMP3}};
    for (const auto& c : formats) {
        config.WriteString(kCategory, kSection, "Format", c.Stored);
        // Starts from a format other than the fallback, so an MP3 result must come from loading.
        fSettings->SetAudioFormat(effWAV32);
        fSettings->LoadConfig(kCategory, kSection);
        EXPECT_EQ(fSettings->GetAudioFormat(), c.Loaded) << c.Stored;
    }
    // An unknown mode keeps what the object had.
    config.WriteString(kCategory, kSection, "Mode", "surround");
    // Unlike an unknown format, which becomes MP3, an unknown mode changes nothing.
    fSettings->SetMode(esmLRStereo);
    fSettings->LoadConfig(kCategory, kSection);
    EXPECT_EQ(fSettings->GetMode(), esmLRStereo);
}

TEST_F(FileEncoderSettingsTest, SummaryNamesWhatTheEncoderDoes) {
    struct {
        TEncoderFileFormat Format;
        TEncoderStereoMode Mode;
        const char* Summary;
    } cases[] = {
        {effMP3, esmMono, "MP3, 160 kbps, mono"},
        {effMP3, esmStereo, "MP3, 160 kbps, joint stereo"},
        // Mode 2 runs lame with "-m f" (mid/side), mode 3 with "-m s" (left/right).
        {effMP3, esmLRStereo, "MP3, 160 kbps, MS stereo"},
        {effMP3, esmMSStereo, "MP3, 160 kbps, LR stereo"},
        {effMP3, esmDualMono, "MP3, 160 kbps, dual mono"},
        {effOggVorbis, esmStereo, "Ogg Vorbis, 160 kbps, stereo"},
        {effOggVorbis, esmMono, "Ogg Vorbis, 160 kbps, mono"},
        {effWAV16, esmStereo, "WAV (linear PCM, 16 bit)"},
        {effWAV32, esmMono, "WAV (linear PCM, 32 bit)"},
    };
    // Shows up in the MP3 and Ogg Vorbis summaries; the WAV ones leave out both bit rate and mode.
    fSettings->SetBitrate(160);
    for (const auto& c : cases) {
        fSettings->SetAudioFormat(c.Format);
        fSettings->SetMode(c.Mode);
        EXPECT_EQ(fSettings->GetSummary(), c.Summary);
    }
    // The mode indexes kStereoModeTexts directly, so that table must keep the order of the
    // enumeration.
    for (int mode = esmMono; mode <= esmDualMono; ++mode) {
        fSettings->SetAudioFormat(effMP3);
        fSettings->SetMode(static_cast<TEncoderStereoMode>(mode));
        EXPECT_EQ(fSettings->GetSummary(), std::string("MP3, 160 kbps, ") + kStereoModeTexts[mode]);
    }
}

TEST_F(FileEncoderSettingsTest, CommandLinesKeepTheFileNameOneArgument) {
    fSettings->SetBitrate(192);
    fSettings->SetMode(esmMono);
    fSettings->SetEncoderOptions("-q 2");
    // No format has been set, so this also pins MP3 as the default. The name holds a space, a
    // quote and a semicolon and still has to arrive as one element, and the user's options follow
    // the built-in ones.
    EXPECT_EQ(fSettings->GetEncoderCommandLine(44100, "/tmp/a b\";rm x.mp3"),
              (std::vector<std::string>{"lame", "-m", "m", "-a", "-s", "44100", "-b", "192", "-q", "2", "-",
                                        "/tmp/a b\";rm x.mp3"}));
    fSettings->SetAudioFormat(effOggVorbis);
    EXPECT_EQ(
        fSettings->GetEncoderCommandLine(44100, "out.ogg"),
        (std::vector<std::string>{"oggenc", "--downmix", "-b", "192", "-q", "2", "-o", "out.ogg", "-"}));
    fSettings->SetAudioFormat(effWAV16);
    // WAV has no external encoder command, which an empty list expresses.
    EXPECT_TRUE(fSettings->GetEncoderCommandLine(44100, "out.wav").empty());
}

TEST_F(FileEncoderSettingsTest, FileNameGetsTheFormatsExtensionOnlyWhenItHasNone) {
    fSettings->SetAudioFormat(effOggVorbis);
    std::string name = fFolder.File("show");
    // Only the name matters here, so the encoder is stopped without any audio.
    fSettings->SetupEncoder({44100, 2}, name, 0)->Stop();
    EXPECT_EQ(name, fFolder.File("show.ogg"));
    std::string other = fFolder.File("show.mp2");
    fSettings->SetupEncoder({44100, 2}, other, 0)->Stop();
    // An existing extension stays, even one that does not belong to Ogg Vorbis.
    EXPECT_EQ(other, fFolder.File("show.mp2"));
}

TEST_F(FileEncoderSettingsTest, ByteLimitCountsMinutesAndPasses32Bits) {
    std::string name = fFolder.File("limit");
    auto encoder = fSettings->SetupEncoder({44100, 2}, name, 1);
    // One minute at 352800 bytes a second of stereo float, halved because the limit counts 16 bit
    // samples: 10,584,000 bytes.
    EXPECT_EQ(encoder->GetByteLimit(), 60u * 352800u / 2);
    encoder->Stop();
    fSettings->SetAudioFormat(effWAV32);
    encoder = fSettings->SetupEncoder({48000, 2}, name, 200);
    // 4,608,000,000 bytes, above the 32 bit maximum of 4,294,967,295. The ull suffix keeps the
    // expected product itself from overflowing.
    EXPECT_EQ(encoder->GetByteLimit(), 200ull * 60 * 48000 * 2 * 4);
    EXPECT_GT(encoder->GetByteLimit(), UINT32_MAX);
    encoder->Stop();
}

TEST_F(FileEncoderSettingsTest, WaveFormatsWriteTheirSampleSizeAndStopAtTheLimit) {
    // Ten seconds more than the limit of one minute: 560,000 samples go in and 480,000 must come
    // out. The length is a multiple of 4000, so the last block written stays inside the vector.
    const std::vector<float> tone = Tone(8000, 1, 70);
    for (auto [format, bits] : {std::pair{effWAV16, 16}, std::pair{effWAV32, 32}}) {
        fSettings->SetAudioFormat(format);
        std::string name = fFolder.File("wave" + std::to_string(bits));
        auto encoder = fSettings->SetupEncoder({8000, 1}, name, 1);
        for (size_t at = 0; at < tone.size(); at += 4000)
            encoder->Write(tone.data() + at, 4000);
        encoder->Stop();
        const std::string bytes = ReadWholeFile(name);
        // Searches for the chunk rather than assuming its position. Its fields follow 8 bytes of
        // name and size: the tag comes first, and the bits per sample lie 14 bytes further on.
        const size_t fmt = bytes.find("fmt ");
        ASSERT_NE(fmt, std::string::npos);
        uint16_t tag = 0, bitsPerSample = 0;
        std::memcpy(&tag, bytes.data() + fmt + 8, 2);
        std::memcpy(&bitsPerSample, bytes.data() + fmt + 22, 2);
        EXPECT_EQ(tag, 1); // integer PCM
        EXPECT_EQ(bitsPerSample, bits);
        const std::vector<float> decoded = DecodeAll(name);
        ASSERT_EQ(decoded.size(), 60u * 8000);
        // One 16 bit step for the smaller format; for 32 bit only float rounding is allowed.
        const float tolerance = bits == 16 ? 1.0f / 32768 : 1e-7f;
        // A stride of 997 checks about 480 samples spread over the whole minute.
        for (size_t i = 0; i < decoded.size(); i += 997)
            ASSERT_NEAR(decoded[i], tone[i], tolerance) << bits << " bit, sample " << i;
    }
}

TEST_F(FileEncoderSettingsTest, CompressedFormatsEncodeWhatTheModeSays) {
    const std::vector<float> tone = Tone(44100, 2, 2);
    struct {
        TEncoderFileFormat Format;
        TEncoderStereoMode Mode;
        int Channels;
    } cases[] = {{effMP3, esmStereo, 2},   {effMP3, esmMono, 1},         {effMP3, esmLRStereo, 2},
                 {effMP3, esmDualMono, 2}, {effOggVorbis, esmStereo, 2}, {effOggVorbis, esmMono, 1}};
    for (const auto& c : cases) {
        fSettings->SetAudioFormat(c.Format);
        fSettings->SetMode(c.Mode);
        std::string name = fFolder.File("coded");
        auto encoder = fSettings->SetupEncoder({44100, 2}, name, 0);
        // Write counts frames, so the stereo sample count is halved.
        encoder->Write(tone.data(), static_cast<int>(tone.size() / 2));
        encoder->Stop();
        TAudioFormat format;
        const std::vector<float> decoded = DecodeAll(name, &format);
        SCOPED_TRACE(fSettings->GetSummary());
        // The input is stereo in each case, so one channel here means the encoder mixed it down.
        EXPECT_EQ(format.Channels, c.Channels);
        EXPECT_EQ(format.SampleRate, 44100);
        // Two seconds are 88200 frames; the margin allows for the delay and padding of lossy
        // codecs.
        EXPECT_NEAR(static_cast<double>(decoded.size()) / c.Channels, 88200, 2048);
        EXPECT_NEAR(Peak(decoded), 0.5, 0.05);
        std::filesystem::remove(name);
    }
}

TEST_F(FileEncoderSettingsTest, FailuresNameTheFileAndStartNothing) {
    std::string name = fFolder.File("bad.mp3");
    try {
        fSettings->SetupEncoder({0, 2}, name, 0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Error determining stream samplerate for " + name);
    }
    // The sample rate is rejected before a file is created.
    EXPECT_FALSE(std::filesystem::exists(name));
    // One uncompressed and one compressed format, which must report the same failure in the same
    // words.
    for (TEncoderFileFormat format : {effWAV16, effMP3}) {
        fSettings->SetAudioFormat(format);
        std::string missing = fFolder.File("no/such/folder/x");
        try {
            fSettings->SetupEncoder({44100, 2}, missing, 0);
            FAIL();
        } catch (const Exception& e) {
            // Built after the call, so the expected text contains the name as SetupEncoder left
            // it.
            EXPECT_EQ(e.Message(),
                      "Error starting encoder for " + missing + ": couldn't create the file (BASS error 33)");
        }
    }
}

// The options of lame and oggenc that a user stores are applied to the
// encoder's settings of the same meaning; those without one are named in one
// warning, and the encoder starts all the same.
TEST_F(FileEncoderSettingsTest, EveryStoredOptionIsAppliedOrIgnoredWithOneWarning) {
    std::vector<std::pair<TLogCategory, std::string>> log;
    SetSystemLogProc(
        [&](TLogCategory iCategory, const std::string& iText) { log.emplace_back(iCategory, iText); });
    // A tone on the left channel, silence on the right.
    std::vector<float> tone = Tone(44100, 2, 1);
    // Odd indices are the right channel. The peak then tells what was encoded: 0.5 if the left
    // channel was kept, 0.25 if both were averaged.
    for (size_t i = 1; i < tone.size(); i += 2)
        tone[i] = 0;
    struct TCase {
        TEncoderFileFormat Format;
        const char* Options;
        const char* Ignored; // nullptr: no warning
        std::function<void(const std::string& iFile)> Check;
    };
    // The third field is the exact end of the warning: the ignored options in their given order,
    // with their values. A value that is no number ("-q x") and an option lacking its value ("-V")
    // are ignored as well.
    const TCase cases[] = {
        {effMP3, "-V 2 -B 256 --resample 32 --tt \"Morning Show\" --ta Caf\u00e9 -p --priority 2 --bogus",
         "--priority 2 --bogus",
         [](const std::string& iFile) {
             TAudioFormat format;
             DecodeAll(iFile, &format);
             // lame's --resample takes kHz, so 32 means 32000 Hz.
             EXPECT_EQ(format.SampleRate, 32000);
             TagLib::MPEG::File file(iFile.c_str());
             ASSERT_TRUE(file.tag());
             EXPECT_EQ(file.tag()->title().to8Bit(true), "Morning Show");
             EXPECT_EQ(file.tag()->artist().to8Bit(true), "Caf\u00e9");
         }},
        // Letters stand together; "-m l" encodes the left channel alone.
        {effMP3, "-m l -q2 -hc --quiet", nullptr,
         [](const std::string& iFile) {
             TAudioFormat format;
             const std::vector<float> decoded = DecodeAll(iFile, &format);
             EXPECT_EQ(format.Channels, 1);
             // Averaging with the silent right channel would give 0.25, so 0.5 shows that the left
             // one was used alone.
             EXPECT_NEAR(Peak(decoded), 0.5, 0.05);
         }},
        {effMP3, "-q x -V", "-q x -V", nullptr},
        {effOggVorbis, "-q 3 --downmix -c MOOD=calm -t \"Ogg Title\" --resample 22050 -k -Q",
         "--resample 22050 -k",
         [](const std::string& iFile) {
             TAudioFormat format;
             const std::vector<float> decoded = DecodeAll(iFile, &format);
             // --resample was ignored, so the rate stays at 44100, while --downmix leaves one
             // channel.
             EXPECT_EQ(format, (TAudioFormat{44100, 1}));
             EXPECT_NEAR(Peak(decoded), 0.25, 0.05);
             TagLib::Ogg::Vorbis::File file(iFile.c_str());
             ASSERT_TRUE(file.tag());
             EXPECT_EQ(file.tag()->title().to8Bit(true), "Ogg Title");
             EXPECT_EQ(file.tag()->fieldListMap()["MOOD"].toString().to8Bit(true), "calm");
         }},
        {effOggVorbis,
         "-s 1234 -m 96 -M 160 --advanced-encode-option lowpass_frequency=10 "
         "--advanced-encode-option=bitrate_average_damping=1.5 --advanced-encode-option nonsense=1",
         "--advanced-encode-option nonsense=1",
         [](const std::string& iFile) {
             const std::string bytes = ReadWholeFile(iFile);
             uint32_t serial = 0;
             // An Ogg page header holds the stream's serial number at byte 14, which "-s 1234"
             // sets.
             std::memcpy(&serial, bytes.data() + 14, 4);
             EXPECT_EQ(serial, 1234u);
             EXPECT_NEAR(Peak(DecodeAll(iFile)), 0.5, 0.05);
         }},
        // Options the encoder does not take together are all dropped.
        {effOggVorbis, "-t Title -b 5000", "-t Title -b 5000",
         [](const std::string& iFile) {
             TagLib::Ogg::Vorbis::File file(iFile.c_str());
             ASSERT_TRUE(file.tag());
             // The title would be valid by itself but is dropped along with the bit rate.
             EXPECT_EQ(file.tag()->title().to8Bit(true), "");
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Options);
        log.clear();
        fSettings->SetAudioFormat(c.Format);
        fSettings->SetEncoderOptions(c.Options);
        std::string name = fFolder.File("options");
        // Cases share one name, so a file left by an earlier case must not pass for this one's.
        // The extension depends on the format set above.
        std::filesystem::remove(name + "." + fSettings->GetExtension());
        auto encoder = fSettings->SetupEncoder({44100, 2}, name, 0);
        encoder->Write(tone.data(), static_cast<int>(tone.size() / 2));
        encoder->Stop();
        if (c.Ignored) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0], std::pair(lcWarning, "Encoder options ignored for " + name + ": " + c.Ignored));
        } else {
            // The message is evaluated only when the check fails, and log then has a first entry.
            EXPECT_TRUE(log.empty()) << log[0].second;
        }
        if (c.Check) c.Check(name);
    }
    // The installed lambda refers to the local log, so it is taken out before log goes away.
    SetSystemLogProc(nullptr);
}

// A bit rate alone (the encoder then runs without its bit rate manager), with
// limits, with the manager asked for, or a quality: the Ogg Vorbis file holds
// every frame written, in blocks of any size, at the tone's level, as the
// reference Vorbis decoder reads it (FFmpeg's length of a file this short is
// off by a block).
TEST_F(FileEncoderSettingsTest, OggVorbisHoldsTheFramesWrittenAtEveryRateSetting) {
    const std::vector<float> tone = Tone(44100, 2, 2.5);
    // 110250 - 77 = 110173 frames, an odd number, so the end cannot fall on an even block
    // boundary.
    const int frames = static_cast<int>(tone.size() / 2) - 77;
    fSettings->SetAudioFormat(effOggVorbis);
    for (const char* options : {"", "-b 48 --downmix", "-m 96 -M 160", "--managed -b 128", "-q 4"}) {
        SCOPED_TRACE(options);
        fSettings->SetEncoderOptions(options);
        std::string name = fFolder.File("length");
        auto encoder = fSettings->SetupEncoder({44100, 2}, name, 0);
        // Block sizes run 1, 3, 9 up to 2187, then 6561 % 4099 = 2462 and so on. 4099 is prime, so
        // the size never becomes 0 and the loop moves on each time.
        for (int done = 0, block = 1; done < frames; block = block * 3 % 4099) {
            const int count = std::min(block, frames - done);
            encoder->Write(tone.data() + static_cast<size_t>(done) * 2, count);
            done += count;
        }
        encoder->Stop();
        OggVorbis_File file;
        ASSERT_EQ(ov_fopen(name.c_str(), &file), 0);
        int64_t decoded = 0;
        float peak = 0;
        float** pcm = nullptr;
        int section = 0;
        while (const long got = ov_read_float(&file, &pcm, 4096, &section)) {
            // A negative result is an error code, which would also keep the loop going, so it
            // stops the test here.
            ASSERT_GT(got, 0);
            // Looks at the first channel alone, which the downmixed file has too.
            for (long i = 0; i < got; ++i)
                peak = std::max(peak, std::fabs(pcm[0][i]));
            decoded += got;
        }
        // The length the file declares must match the frames actually decoded. It is asked for
        // before ov_clear releases the file.
        EXPECT_EQ(ov_pcm_total(&file, -1), frames);
        ov_clear(&file);
        EXPECT_EQ(decoded, frames);
        EXPECT_NEAR(peak, 0.5, 0.05);
        std::filesystem::remove(name);
    }
}
