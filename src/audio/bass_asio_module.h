#pragma once

// Multichannel pro-audio outputs through JACK. Each JACK server is one
// device; its playback ports are taken in pairs, and one or more neighbouring
// pairs ("MultiChannelPair%d") form one output device of the system. Every
// such group plays one mixer, which JACK pulls from its process callback, so
// sources on these devices always play through a mixer. The first mixer of
// any group starts the whole server connection with all its groups; the last
// one stops it and lets go of the mixers.
//
// The mixers run at the server's sample rate: a JACK client cannot choose
// it, and sources decode at their mixer's rate. "Samplerate" is kept for the
// configuration page; "BufferSize" asks the server for that period length.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/bass_audio_module.h"
#include "audio/bass_devices.h"
#include "core/base/enum_set.h"
#include "core/object/module.h"

namespace korvandi {

class TJackClient;
class TSimpleThread;

enum TBassASIODeviceOption : uint8_t {
    badoStreamPrescan,
    badoPitching,
};
template <> inline constexpr int EnumCount<TBassASIODeviceOption> = badoPitching + 1;
using TBassASIODeviceOptions = TSet<TBassASIODeviceOption, 8>;

// The display text, translated.
std::string BassASIODeviceOptionText(TBassASIODeviceOption iOption);
// The configuration key: the value's name without "bado".
std::string BassASIODeviceOptionKey(TBassASIODeviceOption iOption);
// The stream flags of an option set (prescan).
uint32_t BassASIODeviceOptionsToFlags(TBassASIODeviceOptions iOptions);

inline constexpr const char* kASIOInvalidDevice = "Invalid BASSASIO device: %d";
inline constexpr const char* kASIOInitError = "BASS_ASIO_Init(%d): Error %d";
inline constexpr const char* kASIOSetDeviceError = "BASS_ASIO_SetDevice(%d): Error %d";
inline constexpr const char* kASIOMixerError = "Error creating BASS mixer channel %d/%d: BASS error %d";
inline constexpr const char* kASIOChannelEnableError = "BASS_ASIO_ChannelEnable(%d): Error %d";
inline constexpr const char* kASIOChannelJoinError = "BASS_ASIO_ChannelJoin(%d): Error %d";
inline constexpr const char* kASIOStartError = "BASS_ASIO_Start: Error %d";
inline constexpr const char* kASIOMixerChannelError =
    "Error creating BASSASIO mixer channel, device %d, speakers %d";
inline constexpr const char* kBassAudioModuleNotFound = "BassAudio module not found";

class IBassASIOModule : public virtual IModule {
public:
    static constexpr TGUID IID = GUID("{911E150B-CFA9-4843-BEF1-22F7BD916414}");
    // The highest device number; -1 when there is none.
    virtual int GetMaxDevice() = 0;
    // The setters only store: sample rate and period apply when the device
    // next starts, the options to the next source built on it.
    virtual int GetDeviceSamplerate(int iDevice) = 0;
    virtual void SetDeviceSamplerate(int iDevice, int iValue) = 0;
    virtual int GetDeviceBufferSize(int iDevice) = 0;
    virtual void SetDeviceBufferSize(int iDevice, int iValue) = 0;
    virtual TBassASIODeviceOptions GetDeviceOptions(int iDevice) = 0;
    virtual void SetDeviceOptions(int iDevice, TBassASIODeviceOptions iValue) = 0;
    // Counted connection to the device's server.
    virtual void AcquireDevice(int iDevice) = 0;
    virtual void ReleaseDevice(int iDevice) = 0;
    // The mixer of the group that begins at iPair, the device started. A
    // device whose server shut down connects again first; raises EBassAudio
    // while the server does not answer.
    virtual std::shared_ptr<TMixer> AcquireMixer(int iDevice, int iPair) = 0;
    virtual void ReleaseMixer(int iDevice, int iPair) = 0;
};

// A counted hold on the mixer of one group.
class TBassASIOMixer final : public TInterfacedObject, public IBassMixer {
public:
    TBassASIOMixer(TRef<IBassASIOModule> iModule, int iDevice, int iPair);
    ~TBassASIOMixer() override;
    std::shared_ptr<TMixer> GetChannel() override { return fChannel; }
    int GetChannelCount() override;
    int GetSamplerate() override;

private:
    TRef<IBassASIOModule> fModule;
    std::shared_ptr<TMixer> fChannel;
    int fDevice;
    int fPair;
};

class TBassASIOAudioDevice final : public TBaseBassMixAudioDevice {
public:
    static const TClassInfo ClassInfo;
    explicit TBassASIOAudioDevice(const TCreateArgs& iArgs) : TBaseBassMixAudioDevice(iArgs) {}
    static TRef<TBassASIOAudioDevice> Create(const TRef<IInstanceData>& iInstance, std::string iName,
                                             int iPair, int iDevice, TRef<IBassASIOModule> iModule);

    // "BASSASIO:" with the device number and the first pair of the group.
    std::string GetID() override;
    std::string GetDisplayName() override;
    TRef<IBassMixer> GetMixer() override;
    uint32_t GetStreamFlags() override;
    bool GetPitching() override;

private:
    TRef<IBassASIOModule> fModule;
};

// What a device's server tells, for the configuration page's information.
struct TJackDeviceFacts {
    std::string Server;
    int SampleRate = 0;
    // The period, in frames.
    int BufferFrames = 0;
    // Physical playback ports.
    int Outputs = 0;
};

// Where the devices come from: the JACK servers to offer, by name ("" for
// the default server), and how a connection to one is opened.
struct TJackServerProvider {
    std::function<std::vector<std::string>()> List;
    std::function<std::unique_ptr<TJackClient>(const std::string& iServer)> Open;
};
// The default server, when it runs.
TJackServerProvider DefaultJackServers();

class TBassASIOModule final : public TBaseModule, public virtual IBassASIOModule {
public:
    static const TClassInfo ClassInfo;
    explicit TBassASIOModule(const TCreateArgs& iArgs);
    ~TBassASIOModule() override;
    // Tests choose the servers; before Initialize.
    void SetServers(TJackServerProvider iProvider) { fProvider = std::move(iProvider); }

    std::string GetDescription() override;
    void Initialize() override;
    void Finalize() override;

    int GetMaxDevice() override;
    int GetDeviceSamplerate(int iDevice) override;
    void SetDeviceSamplerate(int iDevice, int iValue) override;
    int GetDeviceBufferSize(int iDevice) override;
    void SetDeviceBufferSize(int iDevice, int iValue) override;
    TBassASIODeviceOptions GetDeviceOptions(int iDevice) override;
    void SetDeviceOptions(int iDevice, TBassASIODeviceOptions iValue) override;
    void AcquireDevice(int iDevice) override;
    void ReleaseDevice(int iDevice) override;
    std::shared_ptr<TMixer> AcquireMixer(int iDevice, int iPair) override;
    void ReleaseMixer(int iDevice, int iPair) override;

    // "JACK", or "JACK (<server>)" for a server other than the default.
    std::string GetDeviceName(int iDevice);
    // Connects to the device's server (or uses the connection open) and asks
    // it; raises EBassAudio when the server does not answer.
    TJackDeviceFacts DescribeDevice(int iDevice);
    // For tests and the configuration page.
    bool IsDeviceOpen(int iDevice);
    bool IsDeviceStarted(int iDevice);
    // Logs what the devices' process callbacks and mixers counted since the
    // last call (blocks played partly as silence, gaps of sources without
    // data, a server that went away). The module's monitor thread calls it
    // every second.
    void ReportOutputProblems();

private:
    struct TDevice;
    TDevice& Device(int iDevice);
    // A device's setting under the lock.
    template <class T> T Get(int iDevice, T TDevice::*iField);
    template <class T> void Set(int iDevice, T TDevice::*iField, T iValue);
    void CheckPair(const TDevice& iDevice, int iPair);
    void ListDevice(int iDevice);
    void StartDevice(int iDevice);
    // A started device whose server went away: connects again with the same
    // mixers, or raises EBassAudio when the server does not answer.
    void ReconnectDevice(TDevice& ioDevice);
    void StopDevice(TDevice& ioDevice);

    // Connects to the servers once and adds their devices to the instance's
    // device list: on the first call about a device or the list's
    // completion, not at Initialize (a server that does not run costs a
    // connection attempt). Returns at once after that, after Finalize, and on
    // the thread that probes.
    void EnsureDevices();
    void ProbeDevices();

    TJackServerProvider fProvider;
    // Held while the servers are probed and their devices join the list;
    // taken before fLock.
    TDeviceProbe fProbe;
    TRef<IBassAudioModule> fBassAudioModule;
    std::recursive_mutex fLock;
    std::vector<std::unique_ptr<TDevice>> fDevices;
    std::unique_ptr<TSimpleThread> fMonitor;
};

} // namespace korvandi
