/*
 * Builds the surroundings of an encoder in the constructor and takes them down in a fixed order in
 * the destructor. StartEncoder brings up the audio module over null devices and then the encoder;
 * PlayInRegion and AddTestConnection use that encoder and so have to come after it. Samples go
 * from a memory source into the encoder's mix, and a connection's sink collects what arrives for
 * its regions. The instance ties the parts together: they are created from it, and it holds
 * several of them in turn.
 */
#pragma once

// The streaming encoder on null cards: an instance with the audio module, a
// configuration, regions and a recording logger, the virtual clock, and a
// test connection that keeps every frame its pull thread hands on. The mix
// runs at 1000 Hz, so one frame is one millisecond of the virtual clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_fixture.h"
#include "audio/bass_audio_module.h"
#include "audio/sound/channel.h"
#include "audio/sound/clocked_device.h"
#include "audio/sound/memory_source.h"
#include "audio/sound/mixer.h"
#include "core/base/string_list.h"
#include "core/base/strings_adapter.h"
#include "core/config/ini_file_configuration.h"
#include "core/instance/audio_device_list.h"
#include "core/object/client_list.h"
#include "core/object/module.h"
#include "streaming/encoder_connection.h"
#include "streaming/streaming_encoder.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace korvandi::test {

inline constexpr int kRate = 1000;

// Answers from public fields, so a test can change the on-air state, the options or the regions
// directly. The dispatcher and the factory come from an inner fake instance; the references
// without an initializer are null until StreamingTest fills them.
class TStreamingInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TRef<ILogger> GetLogger() override { return fLogger; }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    TRef<IClientList> GetClients() override { return fClients; }
    TRef<IAudioDeviceList> GetAudioDevices() override { return fDevices; }
    TRef<IStrings> GetSupportedFileExtensions() override { return fExtensions; }
    TRef<IStrings> GetRegions() override { return TStringsAdapter::Create(fRegions); }
    TRef<IModuleList> GetModules() override { return fModules; }
    bool GetOnAir() override { return fOnAir; }
    TGlobalOptions GetOptions() override { return fOptions; }
    std::string GetRootFolder() override { return fRoot; }

    TRef<TFakeInstance> fInner = TFakeInstance::Create();
    TRef<TRecordingLogger> fLogger;
    TRef<IConfiguration> fConfig;
    TRef<IClientList> fClients;
    TRef<IAudioDeviceList> fDevices;
    TRef<IStrings> fExtensions;
    TRef<IModuleList> fModules;
    TStringList fRegions;
    std::string fRoot;
    bool fOnAir = true;
    TGlobalOptions fOptions;
};

// Keeps what the pull thread hands on.
class TCapturingSink final : public IEncoderSink {
public:
    // Samples are interleaved stereo, so iFrames frames are twice as many floats: 10 frames append
    // 20. The lock is needed because the test reads while the pull thread writes.
    void Write(const float* iSamples, int iFrames) override {
        std::lock_guard lock(fMutex);
        fSamples.insert(fSamples.end(), iSamples, iSamples + 2 * iFrames);
    }
    // Returns a copy, so the caller can look through it without the lock while more blocks arrive.
    std::vector<float> Samples() {
        std::lock_guard lock(fMutex);
        return fSamples;
    }

private:
    std::mutex fMutex;
    std::vector<float> fSamples;
};

// A connection kind that only keeps its downmix.
class TTestConnection final : public TBaseEncoderConnection {
public:
    static const TClassInfo ClassInfo;
    explicit TTestConnection(const TCreateArgs& iArgs) : TBaseEncoderConnection(iArgs) {}
    void AfterConstruction() override {
        TBaseEncoderConnection::AfterConstruction();
        SetSink(fSink);
    }
    // Shared, so a test that keeps its own pointer can read the samples after the connection is
    // gone.
    std::shared_ptr<TCapturingSink> fSink = std::make_shared<TCapturingSink>();
};
// Inline, as several test files may include this header and the static member may have only one
// definition.
inline const TClassInfo TTestConnection::ClassInfo =
    TClassInfo::Of<TTestConnection>("TestConnection").Description("Test").Queue(TQueueKind::qkDefault);

class StreamingTest : public testing::Test {
protected:
    // iVirtual: the virtual clock drives the threads; otherwise they run in
    // real time, for tests against a real server.
    explicit StreamingTest(bool iVirtual = true, int iRate = kRate) {
        // The clock is put in place before anything else is created, so that the objects below
        // start out on it.
        if (iVirtual) fScoped = std::make_unique<TScopedClock>(fClock);
        // The instance has to exist first: the logger and the device list are created from it.
        fInstance = MakeRef<TStreamingInstance>();
        fInstance->fRoot = fFolder.Path();
        fInstance->fLogger = CreateObject<TRecordingLogger>(Instance());
        const std::string config = fFolder.Path() + "config";
        std::filesystem::create_directories(config);
        fInstance->fConfig = MakeRef<TIniFileConfiguration>(config);
        fInstance->fClients = TRef<IClientList>(MakeRef<TClientList>());
        fInstance->fDevices = CreateObject<TAudioDeviceList>(Instance());
        fInstance->fExtensions = TStringsAdapter::CreateEmpty();
        // The rates are in the configuration before a test can start the module or the encoder.
        for (int d = 0; d < 2; ++d)
            fInstance->fConfig->WriteInteger("bass", "Device " + std::to_string(d), "Samplerate", iRate);
        fInstance->fConfig->WriteInteger(kEncoderCategory, "General", "SampleRate", iRate);
        // Region 0; regions a test adds follow from index 1.
        fInstance->fRegions.Add("Common");
    }
    // Takes things down from the user to the used: the encoder, then the module it plays through,
    // then what the instance holds. The idle runs let work still queued finish while its targets
    // exist. The instance's references are dropped by hand because objects created from it may
    // refer back to it, and such a ring would not free itself. The module is null when a test
    // started no encoder.
    ~StreamingTest() override {
        fEncoder.Reset();
        RunUntilIdle();
        if (fModule) {
            fModule->Finalize();
            fModule.Reset();
        }
        fInstance->fDevices.Reset();
        fInstance->fClients.Reset();
        fInstance->fLogger.Reset();
        fInstance->fConfig.Reset();
        RunUntilIdle();
        fInstance.Reset();
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }

    void StartModule() {
        fModule = CreateObject<TBassAudioModule>(Instance());
        TSoundCardProvider cards;
        cards.List = [] { return std::vector<TSoundCard>{{"Monitor", 2}}; };
        // The caller owns the returned device, so the pointer kept in fOutputs is valid only as
        // long as the caller keeps the device.
        cards.Open = [this](const TSoundCard& iCard, TAudioFormat iFormat,
                            int) -> std::unique_ptr<IOutputDevice> {
            auto device = std::make_unique<TNullDevice>(TClockedDeviceOptions{iFormat, 10, 0}, 20000);
            device->Start();
            fOutputs[iCard.Name] = device.get();
            return device;
        };
        // Reads fInputs at each call, so a test can fill the list after the module has started.
        cards.ListInputs = [this] { return fInputs; };
        // The source holds 600,000 frames: ten minutes at 1000 Hz, but less than 14 seconds at
        // 44100.
        cards.OpenInput = [](const TSoundCard& iInput) -> std::shared_ptr<ISampleSource> {
            // A line input that holds a level of 0.25 on both sides.
            return std::make_shared<TMemorySource>(TAudioFormat{iInput.SampleRate, 2},
                                                   std::vector<float>(2 * 600'000, 0.25f));
        };
        // The cards are set before Initialize so that it finds these and not the machine's own.
        fModule->SetSoundCards(cards);
        fModule->Initialize();
    }
    void StartEncoder() {
        // A test may have started the module itself, to work with it before the encoder exists.
        if (!fModule) StartModule();
        fEncoder = TBassStreamingEncoder::Create(Instance());
        RunUntilIdle();
    }
    TRef<TTestConnection> AddTestConnection(const TRegions& iRegions) {
        TRef<TTestConnection> connection = CreateObject<TTestConnection>(Instance());
        connection->SetRegions(iRegions);
        fEncoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.Get())));
        return connection;
    }
    // A source of the mix's rate: frame i of channel c is iValue(i, c).
    template <class F> std::shared_ptr<TChannel> PlayInRegion(int iRegion, TFrames iFrames, F iValue) {
        // Frame i fills places 2i and 2i + 1, so 120,000 frames make 240,000 samples.
        std::vector<float> samples;
        for (TFrames i = 0; i < iFrames; ++i)
            for (int c = 0; c < 2; ++c)
                samples.push_back(iValue(i, c));
        // Taking the rate from the mix keeps one source frame to one mix frame, whatever rate the
        // fixture was built with.
        const int rate = fEncoder->GetChannel()->Format().SampleRate;
        auto channel = fEncoder->GetChannel()->AddChannel(
            std::make_shared<TMemorySource>(TAudioFormat{rate, 2}, std::move(samples)));
        // Regions count from 0 and speaker pairs from 1, so region 0 plays on pair 1.
        channel->SetSpeakerPair(iRegion + 1);
        channel->Play();
        return channel;
    }
    // Posts the command to the encoder's message handle as the program's messages travel, then
    // runs until idle, so its effect can be checked on return.
    void Execute(const std::string& iCommand) {
        fInstance->GetMessageDispatcher()->PostMessage(
            fEncoder->GetMessageHandle(), TBaseMessage::CreateWithData("EXECUTE", {TVariant(iCommand)}, 0));
        RunUntilIdle();
    }

    TTempFolder fFolder;
    TVirtualClock fClock;
    // Declared after fClock and so destroyed before it: the scope ends while the clock it refers
    // to still exists.
    std::unique_ptr<TScopedClock> fScoped;
    TRef<TStreamingInstance> fInstance;
    TRef<TBassAudioModule> fModule;
    std::map<std::string, TNullDevice*> fOutputs;
    std::vector<TSoundCard> fInputs;
    TRef<TBassStreamingEncoder> fEncoder;
};

} // namespace korvandi::test
