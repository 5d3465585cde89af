#pragma once

// Sources that make no sound of their own. A silence source plays "nothing"
// for a duration: a clock thread advances its position in steps of 5 ms,
// reports its cue points, ends its fades and reports its end like any other
// source; while the source does not play, the clock sleeps until a start. A
// slave source is a silence source whose transport the inner sources follow
// (a live stream played for an item's duration): its own clock alone decides
// the position, the cue points and the end. An infinite silence
// source plays until it is stopped or a fade-out has run.

#include <memory>
#include <vector>

#include "audio/audio_source.h"

namespace korvandi {

class TSimpleThread;

class TSilenceAudioSource : public TBaseAudioSource {
public:
    static const TClassInfo ClassInfo;
    explicit TSilenceAudioSource(const TCreateArgs& iArgs);
    ~TSilenceAudioSource() override;

    static TRef<TSilenceAudioSource> Create(const TRef<IInstanceData>& iInstance,
                                            const TRef<IPlaylistItem>& iItem, TTimeValue iDuration);

    TAudioSourceCapabilities GetCapabilities() override { return {ascCueable}; }
    bool CanChangeDevice(const TRef<IAudioDevice>& iDevice,
                         const TRef<IAudioDeviceList>& iRegionDevices) override {
        return true;
    }
    void ChangeDevice(const TRef<IAudioDevice>& iDevice,
                      const TRef<IAudioDeviceList>& iRegionDevices) override {}

    // How often the clock steps.
    static constexpr uint64_t kStepMs = 5;

protected:
    // The second construction step: fixes item and duration and starts the clock.
    void Setup(const TRef<IPlaylistItem>& iItem, TTimeValue iDuration);

    void DoStart() override;
    void DoFadeOut(TTimeValue iDuration) override;
    TTimeValue DoGetDuration() override { return fDuration; }
    TTimeValue DoGetPosition() override { return fPosition; }
    void DoSetPosition(TTimeValue iValue) override;
    void BeforeDestruction() override;

private:
    // One step of the clock; whether the source plays on after it.
    bool ClockStep();

    TTimeValue fDuration = 0;
    TTimeValue fPosition = 0;
    TTimeValue fLastPosition = -1;
    int64_t fStartTick = 0;
    TTimeValue fFadeEnd = -1;
    std::unique_ptr<TSimpleThread> fClockThread;
};

class TSlaveAudioSource : public TSilenceAudioSource {
public:
    static const TClassInfo ClassInfo;
    explicit TSlaveAudioSource(const TCreateArgs& iArgs) : TSilenceAudioSource(iArgs) {}

    static TRef<TSlaveAudioSource> Create(const TRef<IInstanceData>& iInstance,
                                          const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                                          const TRef<IAudioSource>& iSource);
    static TRef<TSlaveAudioSource> CreateForList(const TRef<IInstanceData>& iInstance,
                                                 const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                                                 const std::vector<TRef<IAudioSource>>& iSources);

    TAudioSourceCapabilities GetCapabilities() override;
    void SetOptions(TAudioSourceOptions iValue) override;
    bool CanChangeDevice(const TRef<IAudioDevice>& iDevice,
                         const TRef<IAudioDeviceList>& iRegionDevices) override;
    void ChangeDevice(const TRef<IAudioDevice>& iDevice,
                      const TRef<IAudioDeviceList>& iRegionDevices) override;

protected:
    // Fixes the inner sources (at least one), then runs the silence set-up.
    void SetupSlave(const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                    const std::vector<TRef<IAudioSource>>& iSources);

    void DoStart() override;
    void DoPause() override;
    void DoStop() override;
    void DoFadeOut(TTimeValue iDuration) override;
    void DoSetPosition(TTimeValue iValue) override;
    void ApplyVolume(float iValue) override;
    std::string DoGetDynamicTitle() override;
    void HandleEOF() override;
    void HandleEndOfFade() override;

private:
    template <class F> void ForEach(F&& iCall) {
        for (const TRef<IAudioSource>& source : fSources)
            iCall(*source);
    }
    std::vector<TRef<IAudioSource>> fSources;
};

// The source of a stream item: the item's duration on its own clock over the
// device's URL source, which alone decides whether and how it moves to
// another device.
class TStreamAudioSource final : public TSlaveAudioSource {
public:
    static const TClassInfo ClassInfo;
    explicit TStreamAudioSource(const TCreateArgs& iArgs) : TSlaveAudioSource(iArgs) {}

    static TRef<TStreamAudioSource> Create(const TRef<IInstanceData>& iInstance,
                                           const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                                           const TRef<IAudioSource>& iSource);
};

// The message a fade-out of an infinite silence source posts to itself, due
// when the fade ends; its one value is the fade's token.
inline constexpr const char* kMsgEndOfFade = "ENDOFFADE";

// Silence without an end: no duration, no position, no end of file. A fade-out
// ends it once its time has passed; only the latest fade counts, and a source
// stopped meanwhile stays stopped.
class TInfiniteSilenceAudioSource final : public TBaseAudioSource {
public:
    static const TClassInfo ClassInfo;
    explicit TInfiniteSilenceAudioSource(const TCreateArgs& iArgs);

    static TRef<TInfiniteSilenceAudioSource> Create(const TRef<IInstanceData>& iInstance,
                                                    const TRef<IPlaylistItem>& iItem);

protected:
    // A fade interrupted by a pause or stop is over: its message must not end
    // the next playback.
    void DoStart() override { fFadeToken = kNoFade; }
    // Raises ERangeError for a fade whose milliseconds do not fit 32 bits.
    void DoFadeOut(TTimeValue iDuration) override;
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;

private:
    // Tokens are drawn from 0 .. 0x7FFFFFFE.
    static constexpr int32_t kNoFade = -1;
    int32_t fFadeToken = kNoFade;
};

} // namespace korvandi
