#pragma once

// The sources of live internet streams. Each plays the shared stream of its
// URL (one connection however many players use it) through a push stream of
// its own on a channel that runs, muted, from its creation on: starting
// unmutes it, pausing and stopping mute it again, so a started stream is
// always live. The title comes from the stream's metadata; a stream item
// ends once its connection has been lost for longer than the item's time-out.

#include <memory>
#include <string>

#include "audio/bass_http_shared_stream.h"
#include "audio/bass_sources.h"

namespace korvandi {

class TPushStream;

class TBaseBassURLSource : public TBaseBassSource {
public:
    TAudioSourceCapabilities GetCapabilities() override { return {ascDynamicTitle}; }

protected:
    explicit TBaseBassURLSource(const TCreateArgs& iArgs) : TBaseBassSource(iArgs) {}
    // Shares the URL's stream (raising EBassAudio when it cannot be reached)
    // and plays it on a channel of iMixer, on speaker pair iSpeakers.
    void Open(const std::string& iURL, const std::shared_ptr<TMixer>& iMixer, int iSpeakers);
    void SetupChannel(std::shared_ptr<TChannel> iChannel) override;

    void DoStart() override;
    void DoPause() override;
    void DoStop() override;
    // A stopped or paused stream stays muted whatever its volume.
    void ApplyVolume(float iValue) override;
    std::string DoGetDynamicTitle() override;
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void BeforeDestruction() override;

    TRef<IBassHTTPSharedStream> fSharedStream;
    std::shared_ptr<TPushStream> fPushStream;
    // Set once a connection loss ended the item.
    bool fEnded = false;
};

// A stream in the mixer of one output of a card (software mixing).
class TBassMixURLSource final : public TBaseBassURLSource {
public:
    static const TClassInfo ClassInfo;
    explicit TBassMixURLSource(const TCreateArgs& iArgs) : TBaseBassURLSource(iArgs) {}
    static TRef<IAudioSource> Create(const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                                     const std::string& iURL, const TRef<IBassMixer>& iMixer, int iSpeakers);

    bool CanChangeDevice(const TRef<IAudioDevice>& iDevice,
                         const TRef<IAudioDeviceList>& iRegionDevices) override;
    void ChangeDevice(const TRef<IAudioDevice>& iDevice,
                      const TRef<IAudioDeviceList>& iRegionDevices) override;

private:
    TRef<IDeviceLocker> fDeviceLock;
    TRef<IBassMixer> fMixer;
};

// A stream played directly in the mixer of a card, which it holds open.
class TBassNativeURLSource final : public TBaseBassURLSource {
public:
    static const TClassInfo ClassInfo;
    explicit TBassNativeURLSource(const TCreateArgs& iArgs) : TBaseBassURLSource(iArgs) {}
    static TRef<IAudioSource> Create(const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                                     int iSpeakers, int iDevice, const std::string& iURL);

    bool CanChangeDevice(const TRef<IAudioDevice>& iDevice,
                         const TRef<IAudioDeviceList>& iRegionDevices) override;
    void ChangeDevice(const TRef<IAudioDevice>& iDevice,
                      const TRef<IAudioDeviceList>& iRegionDevices) override;

private:
    TRef<IDeviceLocker> fDeviceLock;
    int fDevice = 0;
    int fSpeakers = 0;
};

} // namespace korvandi
