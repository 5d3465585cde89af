/*
 * Tests the search for cue-in, fade-out and cue-out points in audio files and the module that
 * holds its settings. The fixture writes WAVE files from stretches of fixed level, so the expected
 * points follow from adding up their lengths. A run goes from configuration text through the
 * module to an engine, which reads the item's file and writes the points into the item. The item
 * records the order of name reads and update brackets, which shows that a failing file is noticed
 * before any bracket opens. The module has to be in the instance's list before an engine is
 * created.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "audio/bass_audio.h"
#include "audio/sound/wave_writer.h"
#include "audio/tools/auto_cue_engine.h"
#include "audio/tools/file_encoders.h"
#include "audio_fixture.h"
#include "core/config/ini_file_configuration.h"
#include "core/object/factory.h"
#include "support/stub_file_item.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Records when its name is read and when its outermost update bracket opens
// and closes.
class TCueFileItem final : public TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
    std::string GetFilename() override {
        // Recording is off while a test prepares the item, so that the events hold just what the
        // engine does.
        if (fRecording) fEvents.Add("name");
        return TStubFileItem::GetFilename();
    }
    void BeginUpdate() override {
        // The counter picks out the outermost bracket: nested calls find a depth above 0 and add
        // nothing. "begin" is noted before the base opens its bracket and "end" after the base has
        // closed it, so the two enclose all of its work.
        if (fDepth++ == 0 && fRecording) fEvents.Add("begin");
        TStubFileItem::BeginUpdate();
    }
    void EndUpdate() override {
        TStubFileItem::EndUpdate();
        if (--fDepth == 0 && fRecording) fEvents.Add("end");
    }
    std::atomic<bool> fRecording{false};
    TRecorder<> fEvents;

private:
    std::atomic<int> fDepth{0};
};
const TClassInfo TCueFileItem::ClassInfo =
    PlaylistItemClassInfo<TCueFileItem>("TCueFileItem", "File", "File");

// At 1000 Hz a frame is a millisecond.
constexpr TAudioFormat kFormat{1000, 2};

struct TStretch {
    double Seconds;
    float Level;
};

class AutoCueTest : public AudioTest {
protected:
    AutoCueTest() {
        std::filesystem::create_directories(fFolder.Path() + "config");
        fInstance->fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path() + "config");
        fInstance->fModules = MakeRef<TModuleList>();
    }
    ~AutoCueTest() override {
        // The fixture drops its module, the module list and the configuration in turn, the users
        // before the settings they were given.
        fModule.Reset();
        fInstance->fModules.Reset();
        fInstance->fConfig.Reset();
    }
    // Settings the module is to start with must be written by Set before this call; the module
    // joins the instance's list after it has been initialised.
    void StartModule() {
        fModule = CreateObject<TAutoCueModule>(Instance());
        fModule->Initialize();
        fInstance->fModules->Add(TRef<IModule>(fModule));
    }
    // As the factory makes it (the test factory binds its objects to an instance of its own).
    TRef<IAutoCueEngine> Engine() {
        EXPECT_FALSE(fInstance->GetFactory()->GetClasses(IAutoCueEngine::IID).empty());
        return Supports<IAutoCueEngine>(TRef<IInterface>(CreateObject<TBassAutoCueEngine>(Instance())));
    }
    // A 16-bit WAVE file of stretches at fixed levels, the right channel negated.
    std::string Wave(const std::string& iName, const std::vector<TStretch>& iStretches) {
        const std::string name = fFolder.File(iName);
        TWaveWriter writer(name, kFormat, TWaveSampleFormat::Int16);
        // The length in frames is the seconds times 1000, so a stretch of 178 s gives 178000
        // frames. Since the right channel is the negative of the left, a search that added the
        // channels up would find silence everywhere.
        for (const TStretch& stretch : iStretches) {
            const std::vector<float> block = {stretch.Level, -stretch.Level};
            for (int i = 0; i < static_cast<int>(stretch.Seconds * kFormat.SampleRate); ++i)
                writer.Write(block.data(), 1);
        }
        // The file must be finished before its name is given out, as the callers read it at once.
        writer.Close();
        return name;
    }
    // Silence, then loud until 180 s, quiet (about -60 dB) until 185 s, then silence.
    std::string Song() { return Wave("song.wav", {{2, 0}, {178, 0.5f}, {5, 0.001f}, {5, 0}}); }
    TRef<TCueFileItem> Item(const std::string& iFile) {
        // A fresh item per run, so points written by an earlier run cannot pass for new ones.
        TRef<TCueFileItem> item = CreateObject<TCueFileItem>(Instance());
        item->SetFilename(iFile);
        return item;
    }
    void Set(const std::string& iSection, const std::string& iKey, const std::string& iValue) {
        fInstance->fConfig->WriteString(kAutoCueCategory, iSection, iKey, iValue);
    }

    TTempFolder fFolder;
    TRef<TAutoCueModule> fModule;
};

} // namespace

TEST_F(AutoCueTest, FindsTheThreePointsOutsideTheBracketAndWritesThemUnderIt) {
    const std::string song = Song();
    // The read steps must not matter: one read for the tail, many small ones,
    // an odd size; sizes that are no size keep the default.
    for (const char* size : {"262144", "2000", "1999", "0", "-5"}) {
        SCOPED_TRACE(size);
        Set("Options", "AutoCueBufferSize", size);
        // The module is started in the first pass, after its buffer size has been written. The
        // later sizes are written while it is already running.
        if (!fModule) StartModule();
        TRef<TCueFileItem> item = Item(song);
        item->fRecording = true;
        Engine()->PerformAutoCue(TRef<IFilePlaylistItem>(item));
        // The song's stretches add up to the points: silence ends at 2 s, the loud part at 2 + 178
        // = 180 s and the quiet part at 180 + 5 = 185 s.
        EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 2.0);
        EXPECT_DOUBLE_EQ(item->GetCuePosition(ptFadeOut), 180.0);
        EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueOut), 185.0);
        // The name is read before the bracket opens, and a single bracket covers all three points.
        EXPECT_EQ(item->fEvents.Items(), (std::vector<std::string>{"name", "begin", "end"}));
    }

    fModule->SetMaxFadeLength(3);
    TRef<TCueFileItem> item = Item(song);
    Engine()->PerformAutoCue(TRef<IFilePlaylistItem>(item));
    // The fade would run from 180 to 185 s; the limit of 3 s moves its end to 183.
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueOut), 183.0);
    // A file that never reaches the fade-out level has no fade to limit.
    TRef<TCueFileItem> quiet = Item(Wave("quiet.wav", {{10, 0.01f}}));
    Engine()->PerformAutoCue(TRef<IFilePlaylistItem>(quiet));
    // A level of 0.01 is -40 dB: enough to count as sound, too low for the fade-out. The point is
    // written as 0, and the cue-out stays at the end of the 10 s although the limit of 3 s is
    // still set.
    EXPECT_EQ(quiet->GetCuePosition(ptFadeOut), 0);
    EXPECT_DOUBLE_EQ(quiet->GetCuePosition(ptCueOut), 10.0);
}

TEST_F(AutoCueTest, WritesZeroForRequestedPointsThatAreDisabledOrAbsentAndNothingWhenTheFileFails) {
    StartModule();
    fModule->SetEnabled(ptFadeOut, false);
    TRef<TCueFileItem> item = Item(Song());
    item->SetCuePosition(ptCueIn, 7);
    item->SetCuePosition(ptFadeOut, 8);
    item->SetCuePosition(ptCueOut, 9);
    // Just the fade-out is requested. Being disabled it is overwritten with 0, while the other two
    // points keep the values set before.
    Engine()->PerformAutoCueSelective(TRef<IFilePlaylistItem>(item), {ptFadeOut});
    EXPECT_EQ(item->GetCuePosition(ptFadeOut), 0);
    EXPECT_EQ(item->GetCuePosition(ptCueIn), 7);
    EXPECT_EQ(item->GetCuePosition(ptCueOut), 9);

    fModule->SetEnabled(ptFadeOut, true);
    TRef<TCueFileItem> silent = Item(Wave("silent.wav", {{3, 0}}));
    // Values other than 0 are set first, so that the zeros below prove a write.
    silent->SetCuePosition(ptCueIn, 1);
    silent->SetCuePosition(ptCueOut, 2);
    Engine()->PerformAutoCue(TRef<IFilePlaylistItem>(silent));
    EXPECT_EQ(silent->GetCuePosition(ptCueIn), 0);
    EXPECT_EQ(silent->GetCuePosition(ptFadeOut), 0);
    EXPECT_EQ(silent->GetCuePosition(ptCueOut), 0);

    TRef<TCueFileItem> missing = Item(fFolder.File("missing.wav"));
    missing->SetCuePosition(ptCueIn, 4);
    missing->fRecording = true;
    EXPECT_THROW(Engine()->PerformAutoCue(TRef<IFilePlaylistItem>(missing)), EBassAudio);
    // The failure comes after the name was read and before a bracket was opened, so the old point
    // survives and no "begin" is recorded.
    EXPECT_EQ(missing->GetCuePosition(ptCueIn), 4);
    EXPECT_EQ(missing->fEvents.Items(), std::vector<std::string>{"name"});
}

TEST_F(AutoCueTest, AnMP3FileIsCuedWithinAFrameOfItsAudio) {
    const std::string name = fFolder.File("song.mp3");
    TEncoderSetup setup;
    setup.Stream = {44100, 2};
    setup.FileName = name;
    setup.Bitrate = 128;
    auto encoder = CreateMP3Encoder(setup);
    std::vector<float> block(2 * 4410);
    for (int tenth = 0; tenth < 120; ++tenth) {
        // Blocks last a tenth of a second. Numbers 20 to 99 are loud, which puts the sound between
        // 2.0 and 10.0 s of a 12 s file. A block holds 44 whole periods of the 440 Hz tone, so
        // restarting the sine in the next one leaves no jump.
        const bool loud = tenth >= 20 && tenth < 100;
        for (int i = 0; i < 4410; ++i)
            block[2 * i] = block[2 * i + 1] = loud ? 0.4f * std::sin(2 * M_PI * 440 * i / 44100.0) : 0.0f;
        encoder->Write(block.data(), 4410);
    }
    encoder->Stop();

    const TAutoCuePoints points = FindAutoCuePoints(name, {true, true, true});
    // An MP3 frame of 1152 samples lasts about 26 ms at 44100 Hz, which the tolerance of 0.03 s
    // just covers.
    EXPECT_NEAR(points.CueIn, 2.0, 0.03);
    EXPECT_NEAR(points.FadeOut, 10.0, 0.03);
    EXPECT_NEAR(points.CueOut, 10.0, 0.05);
}

TEST_F(AutoCueTest, TheModuleReadsThresholdsAsTextInWholeDecibelsAndTheEngineNeedsIt) {
    try {
        // No module has been started yet, so creating the engine has to fail.
        CreateObject<TBassAutoCueEngine>(Instance());
        ADD_FAILURE() << "an engine without its module";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Module not found");
    }

    // The thresholds try three kinds of text: a decimal comma, a decimal point and a word that is
    // no number.
    Set("Threshold", "CueIn", "-12,7");
    Set("Threshold", "FadeOut", "-20.2");
    Set("Threshold", "CueOut", "loud");
    Set("Enabled", "CueOut", "off");
    Set("Options", "MaxFadeLength", "4");
    StartModule();
    // The decimals are dropped and not rounded, with a comma as with a point: "-12,7" gives -12.
    // The word gives -200.
    EXPECT_EQ(fModule->GetThreshold(ptCueIn), -12);
    EXPECT_EQ(fModule->GetThreshold(ptFadeOut), -20);
    EXPECT_EQ(fModule->GetThreshold(ptCueOut), -200);
    // No "Enabled" value was written for the cue-in, so this is the default.
    EXPECT_TRUE(fModule->GetEnabled(ptCueIn));
    EXPECT_FALSE(fModule->GetEnabled(ptCueOut));
    EXPECT_EQ(fModule->GetMaxFadeLength(), 4);
    EXPECT_EQ(fModule->GetDescription(), "Auto Cue");

    // The setting takes whole seconds, so 2.9 is written back as 2, and the threshold once given
    // as "-12,7" is saved as -12.
    fModule->SetMaxFadeLength(2.9);
    fModule->WriteConfig();
    EXPECT_EQ(fInstance->fConfig->ReadString(kAutoCueCategory, "Threshold", "CueIn", ""), "-12");
    EXPECT_EQ(fInstance->fConfig->ReadString(kAutoCueCategory, "Enabled", "CueOut", ""), "off");
    EXPECT_EQ(fInstance->fConfig->ReadString(kAutoCueCategory, "Options", "MaxFadeLength", ""), "2");
}
