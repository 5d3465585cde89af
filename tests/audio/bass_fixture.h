#pragma once

// The engine's devices on null outputs: an instance with the audio module,
// three cards ("null", "Studio" and "Surround", which can vanish) that render
// at 1000 Hz under the virtual clock, and helpers to write files and hear
// what the Studio card played.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "audio/bass_audio_module.h"
#include "audio/bass_devices.h"
#include "audio/sound/clocked_device.h"
#include "audio/sound/memory_source.h"
#include "audio/sound/sound_error.h"
#include "audio/sound/wave_writer.h"
#include "audio_fixture.h"
#include "core/base/strings_adapter.h"
#include "core/config/ini_file_configuration.h"
#include "core/instance/audio_device_list.h"
#include "support/temp_folder.h"

namespace korvandi::test {

// At 1000 Hz one frame is one millisecond of the virtual clock.
inline constexpr TAudioFormat kFormat{1000, 2};

// A null output that can vanish, as a card that is unplugged.
class TVanishingOutput final : public IOutputDevice {
public:
    explicit TVanishingOutput(TAudioFormat iFormat) : fInner(TClockedDeviceOptions{iFormat, 10, 0}, 20000) {
        fInner.Start();
    }
    ~TVanishingOutput() override { fInner.Stop(); }
    const std::string& Name() const override { return fInner.Name(); }
    TAudioFormat Format() const override { return fInner.Format(); }
    const std::shared_ptr<TMixer>& Mixer() const override { return fGone ? fNone : fInner.Mixer(); }
    void Start() override {}
    void Stop() override {}
    bool IsRunning() const override { return !fGone; }
    TFrames Latency() const override { return 0; }
    void CatchUp() { fInner.CatchUp(); }
    std::vector<float> Captured() const { return fInner.Captured(); }
    bool fGone = false;

private:
    TNullDevice fInner;
    std::shared_ptr<TMixer> fNone;
};

class BassFixture : public AudioTest {
protected:
    BassFixture() {
        ProvideModuleServices(fFolder.Path() + "config");
        for (int d = 0; d < 3; ++d)
            fInstance->fConfig->WriteInteger("bass", "Device " + std::to_string(d), "Samplerate",
                                             kFormat.SampleRate);
    }
    ~BassFixture() override {
        if (fModule) {
            fModule->Finalize();
            fModule.Reset();
        }
        fInstance->fDevices.Reset();
        fInstance->fClients.Reset();
        // Written back while its folder is still there.
        fInstance->fConfig.Reset();
    }
    // iComplete: the instance's device list is completed, which probes the cards.
    void Start(bool iComplete = true) {
        fModule = CreateObject<TBassAudioModule>(Instance());
        TSoundCardProvider cards;
        cards.List = [this] {
            ++fListed;
            return fCards;
        };
        cards.Open = [this](const TSoundCard& iCard, TAudioFormat iFormat,
                            int) -> std::unique_ptr<IOutputDevice> {
            ++fOpened;
            if (iCard.Name == fRefused) throw ESoundError("the device is busy");
            if (iCard.Name == "Surround") {
                auto output = std::make_unique<TVanishingOutput>(iFormat);
                fSurround = output.get();
                return output;
            }
            auto device = std::make_unique<TNullDevice>(TClockedDeviceOptions{iFormat, 10, fLatency}, 20000);
            device->Start();
            fOutputs[iCard.Name] = device.get();
            return device;
        };
        cards.ListInputs = [this] { return fInputs; };
        cards.OpenInput = [this](const TSoundCard& iInput) -> std::shared_ptr<ISampleSource> {
            if (iInput.Name == "Broken") throw ESoundError("the device is busy");
            ++fInputsOpened;
            return std::make_shared<TMemorySource>(TAudioFormat{iInput.SampleRate, iInput.Channels},
                                                   std::vector<float>(static_cast<size_t>(iInput.Channels)));
        };
        fModule->SetSoundCards(cards);
        fModule->Initialize();
        if (iComplete) fInstance->fDevices->Complete();
    }
    TRef<IAudioDevice> Device(const std::string& iID) {
        for (int i = 0; i < fInstance->fDevices->GetCount(); ++i)
            if (fInstance->fDevices->GetItem(i)->GetID() == iID) return fInstance->fDevices->GetItem(i);
        return nullptr;
    }
    // A float WAVE file whose left sample i is iValue (or i / 1000 for a ramp).
    std::string File(const std::string& iName, TFrames iFrames, float iValue = -1) {
        const std::string name = fFolder.Path() + iName;
        TWaveWriter writer(name, kFormat, TWaveSampleFormat::Float32);
        std::vector<float> samples;
        for (TFrames i = 0; i < iFrames; ++i) {
            const float v = iValue < 0 ? static_cast<float>(i) / 1000.0f : iValue;
            samples.push_back(v);
            samples.push_back(-v);
        }
        writer.Write(samples.data(), static_cast<int>(iFrames));
        writer.Close();
        return name;
    }
    // Advances the clock at once by iMilliseconds from an idle point; the open
    // cards render exactly that time, and what they set off runs until idle.
    void Play(uint64_t iMilliseconds) {
        RunUntilIdle();
        fClock.Advance(iMilliseconds);
        RunUntilIdle();
    }
    float Heard(TFrames iFrame) {
        const std::vector<float> out = fOutputs["Studio"]->Captured();
        return static_cast<size_t>(iFrame * 2) < out.size() ? out[static_cast<size_t>(iFrame * 2)] : NAN;
    }
    // A source may go on the dispatcher's thread, after its last reference here.
    bool WaitUntilClosed(int iDevice) {
        RunUntilIdle();
        return !fModule->IsDeviceOpen(iDevice);
    }

    TTempFolder fFolder;
    TRef<TBassAudioModule> fModule;
    std::map<std::string, TNullDevice*> fOutputs;
    TVanishingOutput* fSurround = nullptr;
    int fOpened = 0;
    std::vector<TSoundCard> fCards = {{"Studio", 2}, {"Surround", 6}};
    // Probes of the cards.
    int fListed = 0;
    // The card whose opening fails.
    std::string fRefused;
    // The recording devices, and how often one was opened.
    std::vector<TSoundCard> fInputs;
    int fInputsOpened = 0;
    TFrames fLatency = 0;
};

} // namespace korvandi::test
