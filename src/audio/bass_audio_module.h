#pragma once

// The audio module: finds the sound cards, makes one output device per card
// and speaker pair, reads the "bass" settings and publishes itself as the
// device manager, the one place that opens and closes cards and the mixers
// of their outputs, counting their users. Card 0 is the null output, which
// renders in step with the platform clock and needs no sound card; the
// others are PortAudio's outputs. Numbers are positions in this run's card
// list; devices are known to the mapping by the card's stable name. The
// outputs of the default card lead the instance's device list, so that a
// player without a mapping plays there: the system's default output when it
// opens, else the null output, with one warning.
//
// The null output is there from Initialize on; the other cards are probed
// (PortAudio with its ALSA and JACK look-ups, which takes tens of
// milliseconds) on their first need: a call about a card other than the null
// output, or the instance's device list being completed (a player's device,
// the device mapping; the on-air program does it at start, beside making its
// window). An instance that plays nothing probes nothing.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/bass_audio.h"
#include "audio/sound/portaudio_device.h"
#include "audio/sound/sound_types.h"
#include "core/object/module.h"

namespace korvandi {

class IConfiguration;
class IOutputDevice;
class ISampleSource;
class TChannel;

// A sound card (or a recording device) as the module finds it.
struct TSoundCard {
    // Stable across runs ("null", "PortAudio:<host API>:<device>").
    std::string Name;
    int Channels = 2;
    // The device's own rate; 0 when it does not tell.
    int SampleRate = 0;
    // The system's default output: players without a mapping play on it.
    bool Default = false;
};

// Where the cards come from and how one is opened (started, playing its
// mixer); where the recording devices come from and how one is opened: its
// capture, started, read as a source.
struct TSoundCardProvider {
    // The cards besides the null output.
    std::function<std::vector<TSoundCard>()> List;
    std::function<std::unique_ptr<IOutputDevice>(const TSoundCard&, TAudioFormat iFormat, int iBufferMs)>
        Open;
    std::function<std::vector<TSoundCard>()> ListInputs;
    std::function<std::shared_ptr<ISampleSource>(const TSoundCard&)> OpenInput;
    // What the system tells of a card, without opening it; may be empty.
    std::function<TOutputDeviceFacts(const TSoundCard&)> Describe;
};
// PortAudio's outputs, its default output marked (the null output is the
// module's own); PortAudio's inputs. A
// card renders its mixer every update period of the audio configuration
// (BassLibraryConfig), or as often as PortAudio chooses without one.
TSoundCardProvider DefaultSoundCards();

class IBassAudioModule : public virtual IModule {
public:
    static constexpr TGUID IID = GUID("{C288F77F-5697-49BA-8144-E156E999FCC3}");
    virtual int GetMaxDevice() = 0;
    virtual int GetDeviceSamplerate(int iDevice) = 0;
    virtual void SetDeviceSamplerate(int iDevice, int iValue) = 0;
    virtual int GetDeviceBufferSize(int iDevice) = 0;
    virtual void SetDeviceBufferSize(int iDevice, int iValue) = 0;
    virtual TBassNativeDeviceOptions GetDeviceOptions(int iDevice) = 0;
    virtual void SetDeviceOptions(int iDevice, TBassNativeDeviceOptions iValue) = 0;
    virtual TRef<IStrings> GetPlugins() = 0;
    virtual void AcquireDevice(int iDevice, uint32_t iExtraFlags) = 0;
    virtual void ReleaseDevice(int iDevice) = 0;
};

inline constexpr const char* kInvalidDevice = "Invalid BASS device: %d";
inline constexpr const char* kInvalidSpeakerIndex = "Invalid speaker index: %d";
inline constexpr const char* kInvalidRecordDevice = "Invalid BASS record device: %d";
inline constexpr const char* kInitError = "BASS_Init(%d,%d): %s";
inline constexpr const char* kMixerChannelError = "Error creating BASS mixer channel %d/%d: %s";
inline constexpr const char* kRecordInitError = "BASS_RecordInit(%d): %s";
// With the cause's code and the device.
inline constexpr const char* kSetDeviceError = "BASS_SetDevice: error %d (device %d)";
inline constexpr const char* kRecordSetDeviceError = "BASS_RecordSetDevice: error %d (device %d)";
// The version text follows.
inline constexpr const char* kUserAgentPrefix = "Korvandi/";
// Logged once at start when players without a mapping play on the null output.
inline constexpr const char* kNoDefaultOutput = "No sound card found: the players play on the null output.";
// With the card and the cause.
inline constexpr const char* kDefaultOutputFailed =
    "The default output %s does not open (%s): the players play on the null output.";

// The audio engine's script plug-in lives with the audio tools, whose
// interfaces it declares; their library sets this while the program is
// assembled, and the module's Initialize registers the plug-in in the factory.
using TBassAudioScriptRegistrar = void (*)(IFactory& iFactory);
void SetBassAudioScriptRegistrar(TBassAudioScriptRegistrar iRegistrar);

class TBassAudioModule final : public TUpdateObject,
                               public virtual IBassAudioModule,
                               public virtual IBassManager {
public:
    static const TClassInfo ClassInfo;
    explicit TBassAudioModule(const TCreateArgs& iArgs);
    ~TBassAudioModule() override;
    // Tests and headless set-ups choose the cards; before Initialize.
    void SetSoundCards(TSoundCardProvider iProvider) { fProvider = std::move(iProvider); }

    std::string GetID() override { return "BassAudio"; }
    std::string GetDescription() override;
    std::string GetAuthor() override { return {}; }
    std::string GetVersion() override;
    TRef<IStrings> GetCommandList() override;
    void Initialize() override;
    void Finalize() override;

    int GetMaxDevice() override;
    int GetDeviceSamplerate(int iDevice) override;
    void SetDeviceSamplerate(int iDevice, int iValue) override;
    int GetDeviceBufferSize(int iDevice) override;
    void SetDeviceBufferSize(int iDevice, int iValue) override;
    TBassNativeDeviceOptions GetDeviceOptions(int iDevice) override;
    void SetDeviceOptions(int iDevice, TBassNativeDeviceOptions iValue) override;
    TRef<IStrings> GetPlugins() override;
    TRef<IStrings> GetDeviceList() override;
    void AcquireDevice(int iDevice, uint32_t iExtraFlags) override;
    void ReleaseDevice(int iDevice) override;
    void AcquireRecordDevice(int iDevice) override;
    void ReleaseRecordDevice(int iDevice) override;
    std::shared_ptr<TMixer> AcquireMixer(int iDevice, int iSpeakers) override;
    void ReleaseMixer(int iDevice, int iSpeakers) override;
    std::shared_ptr<TMixer> GetDeviceMixer(int iDevice) override;

    // The capture of a recording device while it is acquired; raises otherwise.
    std::shared_ptr<ISampleSource> GetRecordInput(int iDevice) override;

    // The highest recording device number, -1 when there is none; their names.
    int GetMaxRecordDevice();
    TRef<IStrings> GetRecordDeviceList();
    // A card's stable name ("PortAudio:<host API>:<device>"), as this run found it.
    std::string GetDeviceName(int iDevice);
    // What the system tells of a card, asked without opening it; raises when
    // the card is gone or the system tells nothing.
    TOutputDeviceFacts DescribeDevice(int iDevice);
    // Users of a card, and of one output's mixer; for the configuration pages and tests.
    int GetDeviceUsers(int iDevice);
    int GetMixerUsers(int iDevice, int iSpeakers);
    bool IsDeviceOpen(int iDevice);
    int GetRecordDeviceUsers(int iDevice);

private:
    struct TPairMixer {
        std::shared_ptr<TMixer> Mixer;
        std::shared_ptr<TChannel> Link; // the mixer playing in the card's mixer
        int Users = 0;
    };
    struct TCard {
        TSoundCard Info;
        int Speakers = 2;
        int Users = 0;
        TBassNativeDeviceOptions Options;
        int Samplerate = 44100;
        int BufferSize = 500;
        std::unique_ptr<IOutputDevice> Output;
        std::vector<TPairMixer> Mixers;
    };
    struct TRecordDevice {
        TSoundCard Info;
        int Users = 0;
        std::shared_ptr<ISampleSource> Input;
    };
    TCard& Card(int iDevice);
    // Probes the cards once and adds their outputs to the instance's device
    // list; returns at once after that, after Finalize, and on the thread
    // that probes. Called without the module's lock.
    void EnsureCards();
    void ProbeCards();
    // EnsureCards unless the card is the null output, there from the start.
    void NeedCard(int iDevice) {
        if (iDevice != 0) EnsureCards();
    }
    // A card as read from its "Device <n>" section.
    TCard ConfiguredCard(const TSoundCard& iInfo, int iNumber, IConfiguration* iConfig);
    void OpenCard(int iDevice);
    void CloseCard(int iDevice);
    TRecordDevice& RecordDevice(int iDevice);
    void CheckSpeakers(const TCard& iCard, int iSpeakers);
    // The "General" section, for the whole sound layer.
    void ApplyGeneralConfig(const TRef<IConfiguration>& iConfig);
    // The card unmapped players play on: the default output when it opens,
    // else the null output (card 0), logged.
    int ChooseDefaultCard();

    TSoundCardProvider fProvider;
    // Held while the cards are probed and their outputs join the instance's
    // list; taken before fMutex.
    TDeviceProbe fProbe;
    std::recursive_mutex fMutex;
    std::vector<TCard> fCards;
    std::vector<TRecordDevice> fRecordDevices;
    TRef<IStrings> fDeviceList;
    TRef<IStrings> fPlugins;
    bool fPublished = false;
};

} // namespace korvandi
