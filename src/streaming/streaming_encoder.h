#pragma once

// The streaming encoder: the output device "Encoder". Players mapped to it
// play into one float mixer of two channels per region, which renders only
// when pulled: its pull thread renders every block due by the platform clock
// (so under a virtual clock hours of logic run in seconds), measures it for
// the level meter and hands it through the mixer's taps to the local monitor
// output and to every connection. A live input from a recording device can
// join the mix. The encoder's connected state drives its connections, follows
// the on-air state when told to, and obeys the ENCODER commands.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/bass_devices.h"
#include "core/base/simple_thread.h"
#include "streaming/encoder_connection.h"
#include "streaming/streaming_types.h"

namespace korvandi {

class TParkWake;

class IBassDSPPluginList;
class TChannel;
class TDSPInsert;
class TMixer;
class TMixerTap;

inline constexpr const char* kEncoderDeviceID = "Encoder";
inline constexpr const char* kEncoderCategory = "encoder";
inline constexpr const char* kMsgEncoderChange = "ENCODER_CHANGE";
inline constexpr const char* kErrorStartingPlayback =
    "Encoder: Error starting playback on device %d, channel %d: %s";
inline constexpr const char* kErrorRecordStart = "BASS_RecordStart (Device %d): %s";

// The commands the encoder obeys, compared with the whole text.
inline constexpr const char* kCmdEncoderLiveOn = "ENCODER LIVE ON";
inline constexpr const char* kCmdEncoderLiveOff = "ENCODER LIVE OFF";
inline constexpr const char* kCmdEncoderLiveToggle = "ENCODER LIVE ON/OFF";
inline constexpr const char* kCmdEncoderConnect = "ENCODER CONNECT";
inline constexpr const char* kCmdEncoderDisconnect = "ENCODER DISCONNECT";
inline constexpr const char* kCmdEncoderToggle = "ENCODER CONNECT/DISCONNECT";

// Change flags of "ENCODER_CHANGE".
inline constexpr uint32_t cdEncSettings = 0x1;
inline constexpr uint32_t cdEncPlayback = 0x2;
inline constexpr uint32_t cdEncRecordDevice = 0x4;
inline constexpr uint32_t cdEncState = 0x8;
inline constexpr uint32_t cdEncConnections = 0x10;

class IBassStreamingEncoder : public virtual IBassAudioDevice {
public:
    static constexpr TGUID IID = GUID("{E761031C-4833-41C7-918A-858FF6194692}");
    virtual int GetSamplerate() = 0;
    virtual void SetSamplerate(int iValue) = 0;
    virtual int GetRecordSamplerate() = 0;
    virtual void SetRecordSamplerate(int iValue) = 0;
    virtual int GetBufferSize() = 0;
    virtual void SetBufferSize(int iValue) = 0;
    virtual int GetRecordDelay() = 0;
    virtual void SetRecordDelay(int iValue) = 0;
    virtual int GetRecordDevice() = 0;
    virtual void SetRecordDevice(int iValue) = 0;
    virtual bool GetLiveFeedEnabled() = 0;
    virtual void SetLiveFeedEnabled(bool iValue) = 0;
    virtual bool GetLocalOutputEnabled() = 0;
    virtual void SetLocalOutputEnabled(bool iValue) = 0;
    virtual int GetPlaybackDevice() = 0;
    virtual void SetPlaybackDevice(int iValue) = 0;
    virtual int GetPlaybackSpeakers() = 0;
    virtual void SetPlaybackSpeakers(int iValue) = 0;
    virtual TEncoderOptions GetOptions() = 0;
    virtual void SetOptions(TEncoderOptions iValue) = 0;
    virtual TEncoderState GetState() = 0;
    virtual void Connect(bool iAsync) = 0;
    virtual void Disconnect() = 0;
    virtual void GetLevel(float& oLeft, float& oRight) = 0;
    virtual TRef<IEncoderConnectionList> GetConnections() = 0;
    virtual TRef<IBassDSPPluginList> GetDSPPlugins() = 0;
    virtual int GetListeners() = 0;
};

class TBassStreamingEncoder final : public TBaseAudioDevice,
                                    public virtual IBassStreamingEncoder,
                                    public IBassMixer {
public:
    static const TClassInfo ClassInfo;
    explicit TBassStreamingEncoder(const TCreateArgs& iArgs);
    ~TBassStreamingEncoder() override;
    // Made, configured from the "encoder" category and running.
    static TRef<TBassStreamingEncoder> Create(const TRef<IInstanceData>& iInstance);

    // IAudioDevice
    std::string GetID() override { return kEncoderDeviceID; }
    std::string GetDisplayName() override;
    TAudioDeviceCapabilities GetCapabilities() override;
    TRef<IAudioSource> BuildFileSource(const TRef<IPlaylistItem>& iItem,
                                       const std::string& iFilename) override;
    TRef<IAudioSource> BuildNetworkFileSource(const TRef<IPlaylistItem>& iItem,
                                              const std::string& iURL) override;
    TRef<IAudioSource> BuildURLSource(const TRef<IPlaylistItem>& iItem, const std::string& iURL) override;
    TRef<IAudioSource> BuildStreamSource(const TRef<IPlaylistItem>& iItem,
                                         const TRef<IKorvandiStream>& iStream) override;
    TRef<IMultiAudioSource> BuildMultiSource(const TRef<IPlaylistItem>& iItem,
                                             const TRef<IMultiPlaylist>& iItems, const TRegions& iRegions,
                                             bool iFailsafe) override;
    TRef<IMultiAudioSource> BuildMultiRegionSource(const TRef<IPlaylistItem>& iItem,
                                                   const TRef<IMultiPlaylist>& iItems,
                                                   bool iFailsafe) override;
    // IBassAudioDevice
    bool UseMixer() override { return true; }
    TRef<IBassMixer> GetMixer() override { return TRef<IBassMixer>(this); }
    int GetMixerSpeakers() override { return 0; }
    // IBassMixer
    // The mix, made on its first need.
    std::shared_ptr<TMixer> GetChannel() override;
    int GetChannelCount() override { return 2 * fRegionCount; }

    // IBassStreamingEncoder
    int GetSamplerate() override { return GetLocked(fSamplerate); }
    void SetSamplerate(int iValue) override { SetChanged(fSamplerate, iValue, cdEncSettings); }
    int GetRecordSamplerate() override { return GetLocked(fRecordSamplerate); }
    void SetRecordSamplerate(int iValue) override { SetChanged(fRecordSamplerate, iValue, cdEncSettings); }
    int GetBufferSize() override { return GetLocked(fBufferSize); }
    void SetBufferSize(int iValue) override { SetChanged(fBufferSize, iValue, cdEncSettings); }
    int GetRecordDelay() override { return GetLocked(fRecordDelay); }
    void SetRecordDelay(int iValue) override { SetChanged(fRecordDelay, iValue, cdEncSettings); }
    int GetRecordDevice() override { return GetLocked(fRecordDevice); }
    void SetRecordDevice(int iValue) override { SetChanged(fRecordDevice, iValue, cdEncRecordDevice); }
    bool GetLiveFeedEnabled() override;
    void SetLiveFeedEnabled(bool iValue) override;
    bool GetLocalOutputEnabled() override { return GetLocked(fLocalOutputEnabled); }
    void SetLocalOutputEnabled(bool iValue) override;
    int GetPlaybackDevice() override { return GetLocked(fPlaybackDevice); }
    void SetPlaybackDevice(int iValue) override;
    int GetPlaybackSpeakers() override { return GetLocked(fPlaybackSpeakers); }
    void SetPlaybackSpeakers(int iValue) override { SetChanged(fPlaybackSpeakers, iValue, cdEncPlayback); }
    TEncoderOptions GetOptions() override { return GetLocked(fOptions); }
    void SetOptions(TEncoderOptions iValue) override { SetChanged(fOptions, iValue, cdEncSettings); }
    TEncoderState GetState() override { return GetLocked(fState); }
    void Connect(bool iAsync) override;
    void Disconnect() override;
    void GetLevel(float& oLeft, float& oRight) override;
    TRef<IEncoderConnectionList> GetConnections() override;
    TRef<IBassDSPPluginList> GetDSPPlugins() override;
    int GetListeners() override;

    // Frames the pull thread rendered so far.
    TFrames RenderedFrames() const;
    // How often the pull thread renders what is due and hands it on, and how
    // often while a local monitor plays.
    static constexpr uint64_t kPullMs = 100;
    static constexpr uint64_t kMonitorPullMs = 10;
    // Whether a local monitor output plays now.
    bool HasLocalOutput();

    void LoadConfig();
    void SaveConfig();

protected:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void IncUpdateState() override;

private:
    // Makes the mix once, with its level meter and DSP insert, hands it to
    // the connections, starts its pull thread and opens the local monitor.
    void EnsureMix();
    void PullLoop();
    // Whether anything takes the mix: a connection's stream or file, a monitor.
    bool HasConsumer();
    void OpenLocalOutput();
    void CloseLocalOutput();
    void Subscribe(bool iOn);

    int fSamplerate = 44100;
    int fRecordSamplerate = 44100;
    int fBufferSize = 500;
    int fRecordDelay = 0;
    int fRecordDevice = 0;
    int fPlaybackDevice = 0;
    int fPlaybackSpeakers = 0;
    bool fLocalOutputEnabled = true;
    TEncoderOptions fOptions = DefaultEncoderOptions;
    TEncoderState fState = esDisconnected;
    int fRegionCount = 1;

    // Set once by EnsureMix, under the lock; gone only with the encoder.
    std::shared_ptr<TMixer> fMixer;
    std::atomic<bool> fMixReady{false};
    TRef<IBassManager> fManager;
    TRef<IDeviceLocker> fSilentDevice;
    TRef<TEncoderConnectionList> fConnections;
    TRef<IBassDSPPluginList> fDSPPlugins;
    std::shared_ptr<TDSPInsert> fInsert;

    // The local monitor: a tap of the mix playing in a card's mixer.
    TRef<IDeviceLocker> fPlaybackLock;
    std::shared_ptr<TMixer> fLocalMixer;
    int fLocalDevice = 0;
    int fLocalSpeakers = 0;
    std::shared_ptr<TChannel> fLocalOutput;
    std::atomic<bool> fHasLocalOutput{false};

    // The live input: a recording device's capture in the mix.
    std::shared_ptr<TChannel> fRecord;
    int fRecordingDevice = -1;
    // A start of the live input waiting for its device to settle: its number
    // (0 for none), which a stop clears. Starts are numbered from 1.
    uint64_t fLiveFeedStart = 0;
    uint64_t fLiveFeedStarts = 0;

    // Written by the level meter on the render side, read by GetLevel.
    struct TPeaks {
        std::atomic<float> Left{0.0f};
        std::atomic<float> Right{0.0f};
    };
    std::shared_ptr<TPeaks> fPeaks = std::make_shared<TPeaks>();

    uint64_t fStartMicros = 0;
    std::atomic<TFrames> fRendered{0};
    std::vector<float> fBlock;
    std::unique_ptr<TSimpleThread> fPullThread;
    // The pull thread's wake while it sleeps with the mix parked.
    std::shared_ptr<TParkWake> fParkWake;
    std::atomic<bool> fDestroying{false};
};

} // namespace korvandi
