/*
 * Runs real mixdowns of short constant-valued WAVE files and checks the encoded result, the cue
 * sheet, the reported outcome and the stored settings. The fixture supplies a configuration in a
 * temporary folder and builds playlists from generated files. RunToEnd installs the callbacks,
 * starts the mixdown and runs until idle; the callbacks leave titles, success and message in the
 * fixture for the test to check. Since every sample of an item has one value, a single decoded
 * sample tells which item sounds at that frame.
 */
#include "audio/tools/mixdown.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "audio/sound/decoder.h"
#include "audio/sound/wave_writer.h"
#include "audio_fixture.h"
#include "core/base/value_conversions.h"
#include "core/object/factory.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/playlist.h"
#include "support/constant_wave_item.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// The items have the mixdown's own rate, so a length in seconds times this rate gives the expected
// frames of the output.
constexpr TAudioFormat kFormat{kMixdownSampleRate, 2};

class MixdownTest : public AudioTest {
protected:
    MixdownTest() { ProvideModuleServices(fFolder.Path() + "config"); }
    // The body runs before the members are destroyed, so the configuration is released while its
    // temporary folder still exists.
    ~MixdownTest() override {
        fInstance->fDevices.Reset();
        fInstance->fClients.Reset();
        fInstance->fConfig.Reset();
    }

    // A float WAVE file of iSeconds, every sample iValue; iShared: the file
    // is written once and played by every item that names it.
    TRef<IPlaylistItem> File(const std::string& iTitle, TTimeValue iSeconds, float iValue,
                             const std::string& iShared = {}) {
        return test::ConstantWaveItem(Instance(), fFolder.Path() + (iShared.empty() ? iTitle : iShared) + ".wav",
                                      iTitle, iSeconds, iValue, kFormat);
    }
    TRef<IPlaylist> Playlist(const std::vector<TRef<IPlaylistItem>>& iItems) {
        TRef<IPlaylist> list = fInstance->GetFactory()->CreatePlaylist();
        for (const auto& item : iItems)
            list->Add(TRef<IInterface>(item));
        return list;
    }
    // Starts and runs until idle: the end callback (on the dispatch thread) has come.
    void RunToEnd(TMixdown& ioMixdown) {
        // Both callbacks are set before Start so that no title or end is missed. They write under
        // fMutex because the end arrives on the dispatch thread.
        ioMixdown.SetOnTitle([this](const std::string& iTitle) {
            std::lock_guard lock(fMutex);
            fTitles.push_back(iTitle);
        });
        ioMixdown.SetOnEnd([this](bool iSuccess, const std::string& iMessage) {
            std::lock_guard lock(fMutex);
            fEnded = true;
            fSuccess = iSuccess;
            fMessage = iMessage;
            fChanged.notify_all();
        });
        ioMixdown.Start();
        RunUntilIdle();
        std::lock_guard lock(fMutex);
        // fEnded is not reset here, so call this once per test: after a second call it would still
        // be true from the first run.
        ASSERT_TRUE(fEnded);
    }
    static std::string Read(const std::string& iName) {
        std::ifstream file(iName);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TTempFolder fFolder;
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<std::string> fTitles;
    bool fEnded = false;
    bool fSuccess = false;
    std::string fMessage;
};

TEST_F(MixdownTest, RendersThePlaylistIntoTheFileTheCueSheetNames) {
    TMixdown mixdown(Instance(), Playlist({File("A", 0.5, 0.25f), File("B", 0.3, 0.5f)}));
    EXPECT_NEAR(mixdown.GetDuration(), 0.8, 1e-6);
    // 32-bit samples keep the constants close enough for the 1e-6 tolerance below.
    mixdown.EncoderSettings()->SetAudioFormat(effWAV32);
    mixdown.SetSettings({{0}, true, DefaultCueSheetItemTypes()});
    // Without an extension the encoder adds one; the cue sheet must follow it.
    mixdown.SetFileName(fFolder.Path() + "show");
    RunToEnd(mixdown);
    EXPECT_TRUE(fSuccess) << fMessage;
    EXPECT_EQ(fMessage, kMixdownCompleted);
    EXPECT_FALSE(mixdown.IsRunning());
    EXPECT_EQ(fTitles, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(mixdown.GetCurrentTitle(), "B");
    EXPECT_GE(mixdown.GetProgress(), kMixdownProgressMax - 1);
    // The text drops fractions of a second, so any position within this 0.8 s playlist reads as
    // zero.
    EXPECT_EQ(MixdownPositionText(mixdown.GetPosition()), "0:00:00");

    const std::string output = fFolder.Path() + "show.wav";
    EXPECT_EQ(mixdown.GetOutputFileName(), output);
    auto decoder = TDecoder::OpenFile(output);
    ASSERT_EQ(decoder->Length(), static_cast<TFrames>(0.8 * kFormat.SampleRate));
    std::vector<float> out(static_cast<size_t>(decoder->Length()) * 2);
    decoder->Read(out.data(), static_cast<int>(decoder->Length()));
    EXPECT_NEAR(out[2 * 1000], 0.25f, 1e-6);
    // Samples are interleaved, so frame n of the left channel is at 2 * n. Frame 30000 lies in B,
    // between 0.5 s and 0.8 s, for any rate above 37500 and below 60000 Hz.
    EXPECT_NEAR(out[2 * 30000], 0.5f, 1e-6);

    // The sheet's name is the whole output name plus .cue, giving show.wav.cue rather than
    // show.cue.
    EXPECT_FALSE(std::filesystem::exists(fFolder.Path() + "show.cue"));
    const std::string sheet = Read(output + ".cue");
    EXPECT_NE(sheet.find("FILE \"show.wav\" WAVE"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("TITLE \"B\""), std::string::npos) << sheet;
}

TEST_F(MixdownTest, FailuresOfTheEncoderAreReported) {
    TMixdown mixdown(Instance(), Playlist({File("A", 2, 0.25f)}));
    mixdown.EncoderSettings()->SetAudioFormat(effWAV16);
    mixdown.SetFileName("");
    EXPECT_THROW(mixdown.Start(), Exception);

    // The encoder cannot start: nothing runs, no cue sheet is left behind.
    mixdown.SetSettings({{0}, true, DefaultCueSheetItemTypes()});
    mixdown.SetFileName(fFolder.Path() + "missing/show.wav");
    EXPECT_THROW(mixdown.Start(), Exception);
    EXPECT_FALSE(mixdown.IsRunning());
    EXPECT_FALSE(std::filesystem::exists(fFolder.Path() + "missing/show.wav.cue"));

    // The disk fills up while writing: the end says so instead of success.
    mixdown.SetSettings({{0}, false, DefaultCueSheetItemTypes()});
    const std::string full = fFolder.Path() + "full.wav";
    // On Linux /dev/full opens normally but fails each write with "no space left", so Start
    // succeeds and the error can only come through the end callback.
    std::filesystem::create_symlink("/dev/full", full);
    mixdown.SetFileName(full);
    RunToEnd(mixdown);
    EXPECT_FALSE(fSuccess);
    EXPECT_NE(fMessage, kMixdownCompleted);
    EXPECT_FALSE(mixdown.IsRunning());
}

TEST_F(MixdownTest, StopCancelsAndKeepsWhatWasWritten) {
    std::vector<TRef<IPlaylistItem>> items;
    // Thirty items of 60 s make 1800 s of audio, long enough for Stop to come well before the end.
    // All of them play the one file minute.wav.
    for (int i = 0; i < 30; ++i)
        items.push_back(File("Part" + std::to_string(i), 60, 0.1f, "minute"));
    TMixdown mixdown(Instance(), Playlist(items));
    mixdown.EncoderSettings()->SetAudioFormat(effWAV16);
    mixdown.SetFileName(fFolder.Path() + "cut.wav");
    bool ended = false;
    mixdown.SetOnEnd([&](bool, const std::string&) { ended = true; });
    mixdown.Start();
    EXPECT_TRUE(mixdown.IsRunning());
    mixdown.Stop();
    EXPECT_FALSE(mixdown.IsRunning());
    EXPECT_LT(mixdown.GetPosition(), mixdown.GetDuration());
    // The file is complete up to where the mixdown stopped.
    EXPECT_EQ(TDecoder::OpenFile(fFolder.Path() + "cut.wav")->Format().Channels, 2);
    // A cancelled mixdown has reported no end by the time Stop returns.
    EXPECT_FALSE(ended);
}

TEST_F(MixdownTest, SettingsAndFileNames) {
    IConfiguration& config = *fInstance->fConfig;
    EXPECT_EQ(ReadMixdownSettings(config).Regions, TRegions{0});
    // Bits 0 to 28 are set except bit 4: 0x1FFFFFFF minus 0x10.
    EXPECT_EQ(DefaultCueSheetItemTypes().Mask(), 0x1FFFFFEFu);
    // Text that does not parse as regions gives the default, region 0, instead of an error.
    config.WriteString(kMixdownCategory, kMixdownSection, kMixdownRegionsKey, "zero,x-");
    EXPECT_EQ(ReadMixdownSettings(config).Regions, TRegions{0});

    TMixdownSettings settings{{0, 2, 3, 255}, true, TPlaylistItemTypes{pitMusic, pitJingle}};
    WriteMixdownSettings(config, settings);
    const TMixdownSettings read = ReadMixdownSettings(config);
    EXPECT_EQ(read.Regions, settings.Regions);
    EXPECT_TRUE(read.CueSheet);
    EXPECT_EQ(read.CueSheetItemTypes, settings.CueSheetItemTypes);

    TMixdown mixdown(Instance(), Playlist({File("A", 0.1, 0)}));
    // Region 256 is ignored, while 255 survived the round trip above; 7 joins the default 0.
    mixdown.SetRegionChecked(256, true);
    mixdown.SetRegionChecked(7, true);
    EXPECT_EQ(mixdown.GetSettings().Regions, (TRegions{0, 7}));
    mixdown.SetFileName("/out/show.mp3");
    mixdown.EncoderSettings()->SetAudioFormat(effOggVorbis);
    // Replaces the extension with the chosen format's, so .mp3 becomes .ogg. Nothing is started,
    // so /out need not exist.
    mixdown.FormatChanged();
    EXPECT_EQ(mixdown.GetFileName(), "/out/show.ogg");

    EXPECT_EQ(MixdownPositionText(0), "0:00:00");
    // 3725.9 s is 1 * 3600 + 2 * 60 + 5, with the 0.9 cut off rather than rounded up.
    EXPECT_EQ(MixdownPositionText(3725.9), "1:02:05");
}

} // namespace
