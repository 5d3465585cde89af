#pragma once

// The sources that play through one channel of our sound layer: a decoded
// file, URL or stream joined to the mixer of an output. The channel's events
// (its end, the end of a fade, a reached cue point) are detected at their
// exact frame while rendering and posted to the source's own queue; the
// source turns them into AUDIOSOURCE_* messages there. Positions given out
// are the ones being heard.
//
// Direct sources play in the mixer of a card and hold the card open; mixer
// sources play in the mixer of one output of a card (software mixing) and
// hold that mixer. The FX kinds play at another tempo and pitch.

#include <map>
#include <memory>
#include <string>

#include "audio/audio_source.h"
#include "audio/bass_audio.h"
#include "audio/sound/sound_types.h"
#include "core/base/korvandi_stream.h"
#include "playlist/items/cue_data.h"

namespace korvandi {

class IKorvandiStream;
class TChannel;
class TDecodingStream;
class TMixer;
class IBassMixer;
class IDeviceLocker;

// Messages the channel's syncs post to their source.
inline constexpr const char* kMsgBassEOF = "BASS_EOF";
inline constexpr const char* kMsgBassEndOfFade = "BASS_ENDOFFADE";
inline constexpr const char* kMsgBassCueSync = "BASS_CUESYNC";

// Where a source's events go: the dispatcher of the instance and the handle of the source's queue.
struct TBassCallbackInfo {
    TRef<IInstanceData> Instance;
    TMessageHandle MessageHandle = 0;
    void Post(const char* iType, TVariantArray iData = {}) const;
};

// Cue data with one position sync per cue point on the source's channel.
// Syncs are placed again for the points that moved whenever the list closes
// its outermost update bracket with changes.
class IBassCueData : public virtual ICueData {
public:
    static constexpr TGUID IID = GUID("{E7384873-40D3-4B37-8EA0-FE3877C8BFBA}");
    virtual void SetChannel(std::shared_ptr<TChannel> iChannel, int iSampleRate) = 0;
    virtual void SetCallbackInfo(const TBassCallbackInfo& iValue) = 0;
    // Seconds subtracted from every cue position; a change places every sync again.
    virtual void SetOffset(TTimeValue iValue) = 0;
    virtual TRef<ICueDataItem> FindItemBySync(uint64_t iSync) = 0;
};

class TBassCueData final : public TCueData, public virtual IBassCueData {
public:
    static const TClassInfo ClassInfo;
    explicit TBassCueData(const TCreateArgs& iArgs) : TCueData(iArgs) {}

    void SetChannel(std::shared_ptr<TChannel> iChannel, int iSampleRate) override;
    void SetCallbackInfo(const TBassCallbackInfo& iValue) override { fCallbackInfo = iValue; }
    void SetOffset(TTimeValue iValue) override;
    TRef<ICueDataItem> FindItemBySync(uint64_t iSync) override;

protected:
    void IncUpdateState() override;
    void BeforeDestruction() override;

private:
    struct TSync {
        TRef<ICueDataItem> Item;
        uint64_t Handle = 0;
        TTimeValue Position = -1;
    };
    void PlaceSyncs();
    void RemoveSyncs();

    std::shared_ptr<TChannel> fChannel;
    int fSampleRate = 0;
    TBassCallbackInfo fCallbackInfo;
    TTimeValue fOffset = 0;
    TTimeValue fAppliedOffset = 0;
    std::map<ICueDataItem*, TSync> fSyncs;
};

// One channel with its volume, amplification and fades.
class TBaseBassSource : public TBaseAudioSource, public virtual IScheduledStartSource {
public:
    // Starts the channel on the frame of its mixer that is rendered at iMicros.
    void StartAt(uint64_t iMicros) override { StartScheduled(iMicros); }

protected:
    explicit TBaseBassSource(const TCreateArgs& iArgs);
    // The last construction step: the channel exists (a null one raises the cause).
    virtual void SetupChannel(std::shared_ptr<TChannel> iChannel);

    void DoStart() override;
    void DoPause() override;
    void DoStop() override;
    void DoFadeOut(TTimeValue iDuration) override;
    void ApplyVolume(float iValue) override;
    void ApplyAmplification(float iValue) override;
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void BeforeDestruction() override;

    // Why the channel ended early, to be logged with its end; empty when it ended normally.
    virtual std::string EndError() { return {}; }
    // Waits until the channel's data for its position is ready.
    virtual void Prebuffer() {}

    TBassCallbackInfo fCallbackInfo;
    std::shared_ptr<TChannel> fChannel;
    uint64_t fFadeSync = 0;
    int fSampleRate = 0;
    int fInitialSleep = 1;
};

// A channel that can be positioned: end and cue syncs, volume envelope, cue mode.
class TBaseBassCueableSource : public TBaseBassSource, public virtual IChainedStart {
public:
    bool StartAfter(const TRef<IAudioSource>& iLeader, TTimeValue iLeaderPosition) override;
    void CancelStartAfter() override;
    bool StartedByChain() override;
    TAudioSourceCapabilities GetCapabilities() override { return {ascCueable, ascCueMode}; }
    bool GetIsPlaying() override;
    // Also end cue mode, which the playing flag does not cover, so the owner's
    // stop silences a pre-listened position.
    void Pause() override;
    void Stop() override;
    void CueModeOn(TTimeValue iPosition) override;
    void CueModeOff() override;

    // How long a cue-mode loop is.
    static constexpr TTimeValue kCueLoop = 0.1;

protected:
    explicit TBaseBassCueableSource(const TCreateArgs& iArgs);
    // Opens the decoder for a file, a URL or a stream at the mixer's rate and
    // plays it there on speaker pair iSpeakers (0: the whole output); the
    // decoder's failure raises EBassAudio with its cause.
    void OpenFile(const std::string& iFileName, const std::shared_ptr<TMixer>& iMixer, int iSpeakers,
                  bool iNeedLength = false);
    void OpenStream(const TRef<IKorvandiStream>& iStream, const std::shared_ptr<TMixer>& iMixer,
                    int iSpeakers);
    void SetupChannel(std::shared_ptr<TChannel> iChannel) override;

    TTimeValue DoGetDuration() override;
    TTimeValue DoGetPosition() override;
    void DoSetPosition(TTimeValue iValue) override;
    void ApplyVolumeEnvelope(const TRef<IEnvelope>& iValue) override;
    // Only the FX kinds play at another tempo and pitch.
    void ApplyTempo(float iValue) override;
    void ApplyPitch(float iValue) override;
    std::string EndError() override;
    void Prebuffer() override;
    void BeforeDestruction() override;

    std::shared_ptr<TDecodingStream> fStreamSource;
    TRef<IKorvandiStream> fStream;
    bool fCueMode = false;
    TTimeValue fCueModeStart = 0;
    bool fVolumeEnvelopeEnabled = true;
    bool fEnvelopeApplied = false;
    bool fPitching = false;
    // Where the channel waited when it was chained (kNoFrame: not chained).
    TFrames fChainedFrom = kNoFrame;

private:
    // Leaves cue mode; a channel that plays only for it is stopped or paused.
    void EndCueMode(bool iStop);
    void Join(std::shared_ptr<TDecodingStream> iSource, const std::shared_ptr<TMixer>& iMixer, int iSpeakers);
};

// What a cueable source plays: a local file, a file by URL or a stream.
struct TSourceInput {
    enum TKind { siFile, siURL, siStream } Kind = siFile;
    std::string Name;
    TRef<IKorvandiStream> Stream;
};

// Whether a channel that plays directly on a card can move to iDevice: a card
// without software mixing.
bool CanMoveDirectChannel(const TRef<IAudioDevice>& iDevice);
// Moves such a channel, playing or not, to the card and speaker pair of
// iDevice; the hold on the card moves with it (the old card stays open until
// the channel has left it). Nothing happens when both are the present ones.
void MoveDirectChannel(const TRef<IInstanceData>& iInstance, TChannel& ioChannel,
                       const TRef<IAudioDevice>& iDevice, TRef<IDeviceLocker>& ioLock, int& ioDevice,
                       int& ioSpeakers);
// Whether a channel that plays in a card's software mixer can move to iDevice:
// a card with one.
bool CanMoveMixChannel(const TRef<IAudioDevice>& iDevice);
// Moves such a channel, playing or not, into the mixer and speaker pair of
// iDevice, which then becomes ioMixer. Nothing happens when both are the
// present ones.
void MoveMixChannel(TChannel& ioChannel, const TRef<IAudioDevice>& iDevice, TRef<IBassMixer>& ioMixer);

// A source that plays directly in the mixer of a card, which it holds open.
class TBassNativeCueableSource : public TBaseBassCueableSource {
public:
    static const TClassInfo ClassInfo;
    explicit TBassNativeCueableSource(const TCreateArgs& iArgs) : TBaseBassCueableSource(iArgs) {}
    static TRef<IAudioSource> Create(const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                                     uint32_t iStreamFlags, int iSpeakers, int iDevice,
                                     const TSourceInput& iInput, bool iPitching);

    bool CanChangeDevice(const TRef<IAudioDevice>& iDevice,
                         const TRef<IAudioDeviceList>& iRegionDevices) override;
    // Moves the channel to the other output while it plays.
    void ChangeDevice(const TRef<IAudioDevice>& iDevice,
                      const TRef<IAudioDeviceList>& iRegionDevices) override;

protected:
    void Open(const TSourceInput& iInput);
    TRef<IDeviceLocker> fDeviceLock;
    int fDevice = 0;
    int fSpeakers = 0;
    uint32_t fStreamFlags = 0;
};

class TBassNativeFXCueableSource final : public TBassNativeCueableSource {
public:
    static const TClassInfo ClassInfo;
    explicit TBassNativeFXCueableSource(const TCreateArgs& iArgs) : TBassNativeCueableSource(iArgs) {
        fPitching = true;
    }
};

// A source that plays in the mixer of one output of a card.
class TBassMixCueableSource : public TBaseBassCueableSource {
public:
    static const TClassInfo ClassInfo;
    explicit TBassMixCueableSource(const TCreateArgs& iArgs) : TBaseBassCueableSource(iArgs) {}
    static TRef<IAudioSource> Create(const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                                     uint32_t iStreamFlags, int iSpeakers, const TRef<IBassMixer>& iMixer,
                                     const TSourceInput& iInput, bool iPitching);

    bool CanChangeDevice(const TRef<IAudioDevice>& iDevice,
                         const TRef<IAudioDeviceList>& iRegionDevices) override;
    // Moves the channel to the other output while it plays.
    void ChangeDevice(const TRef<IAudioDevice>& iDevice,
                      const TRef<IAudioDeviceList>& iRegionDevices) override;

protected:
    TRef<IDeviceLocker> fDeviceLock;
    TRef<IBassMixer> fMixer;
    int fSpeakers = 0;
    uint32_t fStreamFlags = 0;
};

class TBassFxMixCueableSource final : public TBassMixCueableSource {
public:
    static const TClassInfo ClassInfo;
    explicit TBassFxMixCueableSource(const TCreateArgs& iArgs) : TBassMixCueableSource(iArgs) {
        fPitching = true;
    }
};

} // namespace korvandi
