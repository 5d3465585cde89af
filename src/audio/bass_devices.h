#pragma once

// Output devices over our sound layer. A native device is one speaker pair
// (or the whole output) of one sound card; its sources play directly in the
// card's mixer, or with software mixing in a mixer of the output. A device's
// options are asked afresh from the manager for every source built, so a
// change applies to the next source.

#include <memory>
#include <string>

#include "audio/bass_audio.h"

namespace korvandi {

class TMixer;

// A counted hold on the mixer of one output of a card.
class IBassMixer : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{E72E375A-C483-4E93-9A1C-CB55F97C0C47}");
    virtual std::shared_ptr<TMixer> GetChannel() = 0;
    virtual int GetChannelCount() = 0;
    virtual int GetSamplerate() = 0;
};

// Holding a reference holds a card open.
class IDeviceLocker : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{F37BC7F5-797B-48C7-AC42-C75FB4323186}");
};

class IBassAudioDevice : public virtual IAudioDevice {
public:
    static constexpr TGUID IID = GUID("{D1D1B42D-06CD-4098-AF72-027412A8DA92}");
    virtual bool UseMixer() = 0;
    virtual TRef<IBassMixer> GetMixer() = 0;
    virtual int GetMixerSpeakers() = 0;
};

class IConfigurableBassAudioDevice : public virtual IBassAudioDevice {
public:
    static constexpr TGUID IID = GUID("{95EBD8E1-818A-416A-BC25-BF75F9E23975}");
    virtual int GetDevice() = 0;
    virtual void SetDevice(int iValue) = 0;
    virtual int GetSpeakers() = 0;
    virtual void SetSpeakers(int iValue) = 0;
};

class IBassMixAudioDevice : public virtual IConfigurableBassAudioDevice {
public:
    static constexpr TGUID IID = GUID("{DC5DBE79-1F1F-48A5-9A14-B7A726270256}");
};

class IBassNativeAudioDevice : public virtual IConfigurableBassAudioDevice {
public:
    static constexpr TGUID IID = GUID("{D81C5522-43A3-4C30-82FE-C1059ACD4D87}");
};

inline constexpr const char* kNoSoftwareMixing = "Device doesn't use software mixing";

class TBassMixer final : public TInterfacedObject, public IBassMixer {
public:
    // Acquires the mixer of the output from the manager.
    TBassMixer(TRef<IBassManager> iManager, int iDevice, int iSpeakers);
    ~TBassMixer() override;
    std::shared_ptr<TMixer> GetChannel() override { return fChannel; }
    int GetChannelCount() override;
    int GetSamplerate() override;

private:
    TRef<IBassManager> fManager;
    std::shared_ptr<TMixer> fChannel;
    int fDevice;
    int fSpeakers;
};

class TBassDeviceLocker final : public TInterfacedObject, public IDeviceLocker {
public:
    TBassDeviceLocker(const TRef<IInstanceData>& iInstance, uint32_t iExtraFlags, int iDevice);
    ~TBassDeviceLocker() override;

private:
    TRef<IBassManager> fManager;
    bool fLocked = false;
    int fDevice;
};

class TBaseBassAudioDevice : public TBaseAudioDevice, public virtual IConfigurableBassAudioDevice {
public:
    int GetDevice() override { return GetLocked(fDevice); }
    void SetDevice(int iValue) override { SetChanged(fDevice, iValue, kAllChangeFlagsOfDevice); }
    int GetSpeakers() override { return GetLocked(fSpeakers); }
    void SetSpeakers(int iValue) override { SetChanged(fSpeakers, iValue, kAllChangeFlagsOfDevice); }
    std::string GetDisplayName() override { return GetLocked(fName); }

    virtual uint32_t GetStreamFlags() = 0;
    virtual bool GetPitching() = 0;

    static constexpr uint32_t kAllChangeFlagsOfDevice = 0xFFFFFFFF;

protected:
    using TBaseAudioDevice::TBaseAudioDevice;
    void Setup(int iDevice, int iSpeakers, std::string iName);

    std::string fName;
    int fDevice = 0;
    int fSpeakers = 0;
};

// A device whose sources always play through its mixer (multichannel outputs).
class TBaseBassMixAudioDevice : public TBaseBassAudioDevice, public virtual IBassMixAudioDevice {
public:
    bool UseMixer() override { return true; }
    int GetMixerSpeakers() override { return 0; }
    TRef<IAudioSource> BuildFileSource(const TRef<IPlaylistItem>& iItem,
                                       const std::string& iFilename) override;
    TRef<IAudioSource> BuildNetworkFileSource(const TRef<IPlaylistItem>& iItem,
                                              const std::string& iURL) override;
    TRef<IAudioSource> BuildURLSource(const TRef<IPlaylistItem>& iItem, const std::string& iURL) override;
    TRef<IAudioSource> BuildStreamSource(const TRef<IPlaylistItem>& iItem,
                                         const TRef<IKorvandiStream>& iStream) override;
    // In multi_audio_source.cpp.
    TRef<IMultiAudioSource> BuildMultiSource(const TRef<IPlaylistItem>& iItem,
                                             const TRef<IMultiPlaylist>& iItems, const TRegions& iRegions,
                                             bool iFailsafe) override;

protected:
    using TBaseBassAudioDevice::TBaseBassAudioDevice;
};

class TBassNativeAudioDevice final : public TBaseBassAudioDevice, public virtual IBassNativeAudioDevice {
public:
    static const TClassInfo ClassInfo;
    explicit TBassNativeAudioDevice(const TCreateArgs& iArgs) : TBaseBassAudioDevice(iArgs) {}
    // iCardName: the card's stable name, which the identity carries.
    static TRef<TBassNativeAudioDevice> Create(const TRef<IInstanceData>& iInstance,
                                               TRef<IBassManager> iManager, int iDevice, int iSpeakers,
                                               std::string iCardName, std::string iName);

    // "BASS:" with the card's stable name and the speaker pair.
    std::string GetID() override;
    bool UseMixer() override;
    TRef<IBassMixer> GetMixer() override;
    int GetMixerSpeakers() override;
    uint32_t GetStreamFlags() override;
    bool GetPitching() override;

    TRef<IAudioSource> BuildFileSource(const TRef<IPlaylistItem>& iItem,
                                       const std::string& iFilename) override;
    TRef<IAudioSource> BuildNetworkFileSource(const TRef<IPlaylistItem>& iItem,
                                              const std::string& iURL) override;
    TRef<IAudioSource> BuildURLSource(const TRef<IPlaylistItem>& iItem, const std::string& iURL) override;
    TRef<IAudioSource> BuildStreamSource(const TRef<IPlaylistItem>& iItem,
                                         const TRef<IKorvandiStream>& iStream) override;
    // In multi_audio_source.cpp.
    TRef<IMultiAudioSource> BuildMultiSource(const TRef<IPlaylistItem>& iItem,
                                             const TRef<IMultiPlaylist>& iItems, const TRegions& iRegions,
                                             bool iFailsafe) override;

private:
    TBassNativeDeviceOptions Options();
    TRef<IAudioSource> Build(const TRef<IPlaylistItem>& iItem, const struct TSourceInput& iInput,
                             bool iPitching);

    TRef<IBassManager> fManager;
    std::string fCardName;
};

} // namespace korvandi
