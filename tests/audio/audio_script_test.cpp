/*
 * Runs a Pascal script against the audio module and compares its answers with what the same module
 * tells C++ directly. SetUp registers the audio script objects, starts the module with one refused
 * card, puts it into the instance's module list and then compiles and executes the script, so its
 * routines can be called by name through Call. The routines turn failures into strings, which lets
 * a test check both the class and the message of an exception raised inside the script. The
 * encoder test also follows a stream from its script handle to the written file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/sound/channel.h"
#include "audio/sound/decoder.h"
#include "audio/sound/memory_source.h"
#include "audio/sound/mixer.h"
#include "audio/tools/audio_script_plugin.h"
#include "bass_fixture.h"
#include "core/object/factory.h"
#include "script/host/script_host.h"

namespace korvandi::test {
namespace {

// Each routine answers what the test checks; a failure inside comes back as
// "<handler> ClassName: Message".
constexpr const char* kAudioScript = R"(
function Acquire(iDevice: integer): string;
var m: IBassAudioModule;
begin
  m := Instance.GetModules.GetItem(0) as IBassAudioModule;
  try
    try
      m.AcquireDevice(iDevice, 0);
      Result := 'acquired';
      m.ReleaseDevice(iDevice);
    except
      on E: EBassAudio do Result := 'audio ' + E.ClassName + ': ' + E.Message;
    end;
  except
    on E: Exception do Result := 'other ' + E.ClassName + ': ' + E.Message;
  end;
end;
function AsException(iDevice: integer): string;
begin
  try
    (Instance.GetModules.GetItem(0) as IBassAudioModule).AcquireDevice(iDevice, 0);
    Result := 'acquired';
  except
    on E: Exception do Result := IntToStr(Ord(E is EBassAudio)) + ' ' + E.ClassName;
  end;
end;
function NotAudio: string;
var m: IModule;
begin
  try
    try
      m := Instance.GetModules.GetItem(7);
    except
      on E: EBassAudio do Result := 'audio';
    end;
  except
    on E: Exception do Result := 'other ' + E.ClassName;
  end;
end;
function ModuleAnswers: string;
var m: IModule;
begin
  m := Instance.GetModules.GetItem(0);
  Result := m.GetDescription + ' ' + IntToStr((m as IBassAudioModule).GetMaxDevice) + ' '
    + IntToStr((m as IBassManager).GetDeviceList.GetCount);
end;
function Raised: string;
begin
  try raise EBassAudio.Create('by the script');
  except on E: EBassAudio do Result := E.ClassName + ': ' + E.Message; end;
end;
function Encode(iSettings: IBassFileEncoderSettings; iStream: HSTREAM; var ioName: string; iLimit: TTimeValue): string;
var h: cardinal;
begin
  try
    h := iSettings.SetupEncoder(iStream, ioName, iLimit);
    Result := IntToStr(Ord(h <> 0));
  except
    on E: Exception do Result := E.ClassName + ': ' + E.Message;
  end;
end;
begin
end.
)";

// Every sample of a file, interleaved.
std::vector<float> DecodeTake(const std::string& iFile) {
    auto decoder = TDecoder::OpenFile(iFile);
    std::vector<float> result;
    // Read counts in frames while the vectors hold single samples, so the block has room for 1024
    // times the channels, and got is multiplied by the channels before the copy. A read of 0
    // frames ends the loop.
    std::vector<float> block(static_cast<size_t>(1024 * decoder->Format().Channels));
    while (int got = decoder->Read(block.data(), 1024))
        result.insert(result.end(), block.begin(), block.begin() + got * decoder->Format().Channels);
    return result;
}

class AudioScript : public BassFixture {
protected:
    void SetUp() override {
        RegisterAudioScriptObjects();
        fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID,
                                               TBassAudioScriptPlugin::ClassInfo.GetFactoryClass(), 0);
        // Set before Start so that opening device 1 fails; the tests below need a failure that the
        // script and C++ can both provoke.
        fRefused = "Studio";
        Start();
        fInstance->fModules = MakeRef<TModuleList>();
        // The script fetches the audio module as item 0, so it has to be the first entry. It is
        // also the single entry, which makes the script's item 7 an index out of range.
        fInstance->fModules->Add(TRef<IModule>(static_cast<IModule*>(fModule.Get())));
        fHost = std::make_unique<TKorvandiScript>(Instance());
        fHost->SetScript(kAudioScript);
        fHost->CompileOrRaise();
        fHost->ExecuteOrRaise();
    }
    void TearDown() override {
        // The script host goes first, while the module list its routines reach through the
        // instance still exists.
        fHost.reset();
        fInstance->fModules.Reset();
    }
    // Arguments are forwarded with their value category, so a string variable arrives as a
    // reference and the script's var parameter can write back into it. A temporary or a constant
    // can serve just the value parameters.
    template <class R, class... A> R Call(const std::string& iName, A&&... iArgs) {
        return fHost->GetProcMethod(iName).Call<R>(std::forward<A>(iArgs)...);
    }

    std::unique_ptr<TKorvandiScript> fHost;
};

TEST_F(AudioScript, TheSoundLayersFailuresAreCaughtAsEBassAudio) {
    // The message of the direct call is taken first and becomes the expected text, so the
    // comparison holds whatever wording the sound layer uses after the BASS_Init part.
    const std::string refused = ErrorOf([&] { fModule->AcquireDevice(1, 0); });
    ASSERT_NE(refused.find("BASS_Init(1,"), std::string::npos) << refused;
    EXPECT_EQ(Call<std::string>("Acquire", 1), "audio EBassAudio: " + refused);
    // The leading 1 is Ord(True): caught as a plain Exception, the object is still recognised as
    // an EBassAudio.
    EXPECT_EQ(Call<std::string>("AsException", 1), "1 EBassAudio");
    // Another failure passes the EBassAudio handler by.
    EXPECT_EQ(Call<std::string>("NotAudio").rfind("other ", 0), 0u);
    EXPECT_EQ(Call<std::string>("NotAudio").find("EBassAudio"), std::string::npos);
    EXPECT_EQ(Call<std::string>("Raised"), "EBassAudio: by the script");
}

// The module is the manager of the devices too: it answers as a module, as
// the audio module and as the manager.
TEST_F(AudioScript, TheModuleAnswersAsModuleAudioModuleAndManager) {
    // The script builds one string from three interfaces of the same object, and the C++ side
    // builds its counterpart from the module itself.
    EXPECT_EQ(Call<std::string>("ModuleAnswers"), fModule->GetDescription() + " " +
                                                      std::to_string(fModule->GetMaxDevice()) + " " +
                                                      std::to_string(fModule->GetDeviceList()->GetCount()));
}

TEST_F(AudioScript, AnEncoderOnAStreamWritesWhatTheStreamRendersUpToTheLimit) {
    auto stream = TMixer::Create(kFormat);
    // The 4000 samples are 2000 stereo frames, more than the 1500 frames rendered below, so the
    // encoder stops because of its limit and not because the source ran out.
    std::shared_ptr<TChannel> channel =
        stream->AddChannel(std::make_shared<TMemorySource>(kFormat, std::vector<float>(4000, 0.5f)));
    channel->Play();
    auto settings = CreateObject<TBassFileEncoderSettings>(Instance());
    settings->SetAudioFormat(effWAV16);
    const uint32_t handle = TScriptChannelHandles::Instance().HandleOf(stream);
    const TNativeRef scriptSettings = ScriptObjectOf(TRef<IBassFileEncoderSettings>(settings.Get()));

    std::string name = fFolder.Path() + "take";
    // 0.01 minutes: 600 frames at 1000 Hz.
    EXPECT_EQ(Call<std::string>("Encode", scriptSettings, handle, name, 0.01), "1");
    // The script's var parameter brought back the name with the extension of the chosen format
    // added.
    EXPECT_EQ(name, fFolder.Path() + "take.wav");
    std::vector<float> block(2 * 500);
    // Three blocks of 500 frames pass the limit of 600 inside the second block; the third shows
    // that nothing more is written.
    for (int i = 0; i < 3; ++i) {
        stream->Render(block.data(), 500);
        RunUntilIdle();
    }
    const std::vector<float> decoded = DecodeTake(name);
    ASSERT_EQ(decoded.size(), 2u * 600);
    // The tolerance is one step of a 16-bit sample.
    EXPECT_NEAR(decoded.front(), 0.5f, 1.0f / 32768);
    EXPECT_NEAR(decoded.back(), 0.5f, 1.0f / 32768);

    // Without a limit the file is complete once the stream is gone.
    std::string open = fFolder.Path() + "open.wav";
    EXPECT_EQ(Call<std::string>("Encode", scriptSettings, handle, open, 0.0), "1");
    EXPECT_EQ(open, fFolder.Path() + "open.wav");
    stream->Render(block.data(), 300);
    // Both references must go before the stream can end. The handle is a mere number and does not
    // keep it alive, as the refused call further down shows.
    channel.reset();
    stream.reset();
    RunUntilIdle();
    EXPECT_EQ(DecodeTake(open).size(), 2u * 300);

    // A stream that is gone, or a number that never stood for one, has no
    // sample rate.
    const std::string never = fFolder.Path() + "never";
    // A copy is passed as the var parameter: the error names the file with .wav added, yet the
    // variable must come back as it was.
    std::string unchanged = never;
    EXPECT_EQ(Call<std::string>("Encode", scriptSettings, handle, unchanged, 0.0),
              "Exception: Error determining stream samplerate for " + never + ".wav");
    EXPECT_EQ(Call<std::string>("Encode", scriptSettings, 0u, unchanged, 0.0),
              "Exception: Error determining stream samplerate for " + never + ".wav");
    EXPECT_EQ(unchanged, never);
    EXPECT_FALSE(std::filesystem::exists(never + ".wav"));
}

} // namespace
} // namespace korvandi::test
