#pragma once

// Source controls: the layer between a player and the audio engine. A source
// control builds the audio source of one item on one output, installs the
// item's cue points in it, drives its transport and turns its AUDIOSOURCE_*
// messages into SOURCECONTROL_* messages for its owner. It decides what
// happens at the item's markers: fade out at the fade-out point, announce the
// start-next point, end or loop at the cue-out (hook-out in hook mode) point.
//
//   TBaseSourceControl   the common behaviour
//   TOnAirSourceControl  a player's on-air output (adjusts the clock at fixed-time items)
//   TPFLSourceControl    pre-listening; keeps the instance's pre-listening count

#include <array>
#include <cstdint>

#include "core/base/enums_item.h"
#include "core/base/enums_player.h"
#include "core/contracts/audio_contracts.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/update_object.h"

namespace korvandi {

class IMultiPlaylist;
class ICueDataItem;

// Message types of source controls.
inline constexpr const char* kMsgSourceControlChange = "SOURCECONTROL_CHANGE";
// Data: the playback duration in seconds (double).
inline constexpr const char* kMsgSourceControlEOF = "SOURCECONTROL_EOF";
inline constexpr const char* kMsgSourceControlFade = "SOURCECONTROL_FADE";
inline constexpr const char* kMsgSourceControlStartNext = "SOURCECONTROL_STARTNEXT";
inline constexpr const char* kMsgSourceControlEOFWarning = "SOURCECONTROL_EOFWARNING";
// Data of both: the item (interface), the new pre-listening count (integer).
inline constexpr const char* kMsgPFLSourceControlStart = "PFLSOURCECONTROL_START";
inline constexpr const char* kMsgPFLSourceControlStop = "PFLSOURCECONTROL_STOP";

// Getters read under the read lock; everything that changes runs inside the
// update bracket. Messages reach a source control on the dispatch thread.
class ISourceControl : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{65BD400B-201B-4BBC-AA55-C4DB17655625}");
    virtual TRef<IPlaylistItem> GetItem() = 0;
    virtual TRef<IAudioSource> GetSource() = 0;
    // Fixed at construction from the item.
    virtual bool IsCueable() = 0;
    virtual bool IsPlaying() = 0;
    // 0 for an item that is not cueable.
    virtual TTimeValue GetDuration() = 0;
    virtual TTimeValue GetPosition() = 0;
    // Cueable items only; otherwise nothing.
    virtual void SetPosition(TTimeValue iValue) = 0;
    virtual TSourceControlState GetState() = 0;
    virtual TSourceControlOptions GetOptions() = 0;
    virtual void SetOptions(TSourceControlOptions iValue) = 0;
    // The instance's clock (FakeNow) at the last start.
    virtual TDateTime GetStartTime() = 0;
    virtual TTimeValue GetStartPosition() = 0;
    // dB; not passed to a fading source, restored when the item ends or loops.
    virtual float GetVolume() = 0;
    virtual void SetVolume(float iValue) = 0;
    // Seconds before the effective playback end; 0 installs no warning point.
    virtual TTimeValue GetEOFWarning() = 0;
    virtual void SetEOFWarning(TTimeValue iValue) = 0;
    // Seconds of wall time since the last start.
    virtual TTimeValue GetPlaybackDuration() = 0;
    virtual bool IsAfterStartNext() = 0;
    virtual void Play() = 0;
    // Plays with the first frame sounding at iMicros of the process clock
    // (MicroTickCount) where the source can start at a moment, else at once.
    // Until then the control plays (silently): stop, pause and the rest act
    // as on a playing item, and the start time and playback duration count
    // from the moment it sounds. A moment already past plays at once.
    virtual void PlayAt(uint64_t iMicros) = 0;
    // A playing control whose source sounded before it was told to play (a
    // gapless start that fired at the item before's hand-over): the start
    // time and playback duration count from iTime (FakeNow days), when the
    // source stood at iPosition.
    virtual void SoundedSince(TDateTime iTime, TTimeValue iPosition) = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    // A forced fade (it does not stretch to the cue-out point); playing only.
    virtual void FadeOut() = 0;
    // Plays the last iDuration seconds (the instance's end-monitor duration
    // when negative); cueable items only.
    virtual void EndMon(TTimeValue iDuration) = 0;
};

class TBaseSourceControl : public TUpdateObject, public virtual ISourceControl {
public:
    ~TBaseSourceControl() override;

    TRef<IPlaylistItem> GetItem() override { return GetLocked(fItem); }
    TRef<IAudioSource> GetSource() override { return GetLocked(fSource); }
    bool IsCueable() override { return fCueable; }
    bool IsPlaying() override;
    TTimeValue GetDuration() override { return GetLocked(fDuration); }
    TTimeValue GetPosition() override;
    void SetPosition(TTimeValue iValue) override;
    TSourceControlState GetState() override { return GetLocked(fState); }
    TSourceControlOptions GetOptions() override { return GetLocked(fOptions); }
    void SetOptions(TSourceControlOptions iValue) override;
    TDateTime GetStartTime() override { return GetLocked(fStartTime); }
    void SoundedSince(TDateTime iTime, TTimeValue iPosition) override;
    TTimeValue GetStartPosition() override { return GetLocked(fStartPosition); }
    float GetVolume() override { return GetLocked(fVolume); }
    void SetVolume(float iValue) override;
    TTimeValue GetEOFWarning() override { return GetLocked(fEOFWarning); }
    void SetEOFWarning(TTimeValue iValue) override;
    TTimeValue GetPlaybackDuration() override;
    bool IsAfterStartNext() override { return GetLocked(fAfterStartNext); }
    void Play() override;
    void PlayAt(uint64_t iMicros) override;
    void Pause() override;
    void Stop() override;
    void FadeOut() override;
    void EndMon(TTimeValue iDuration) override;

protected:
    explicit TBaseSourceControl(const TCreateArgs& iArgs);

    // Second construction steps, run by the makers. Whatever the item or the
    // device raises passes on to the maker's caller.
    void Setup(const TRef<IPlaylistItem>& iItem, const TRef<IAudioDevice>& iDevice,
               const TRef<IAudioDeviceList>& iRegionDevices);
    void SetupMulti(const TRef<IPlaylistItem>& iItem, const TRef<IMultiPlaylist>& iItems,
                    const TRegions& iRegions, const TRef<IAudioDevice>& iDevice);

    // Makes a control of class T, runs its second construction step and sets its options.
    template <class T, class F>
    static TRef<T> MakeControl(const TRef<IInstanceData>& iInstance, TSourceControlOptions iOptions,
                               F&& iSetup);

    virtual void PlayStarted() {}
    virtual void PlayStopped() {}
    virtual void CueMarkerReached(TCuePositionType iType);

    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void BeforeDestruction() override;

    // Inside the bracket.
    TSourceControlState StateValue() const { return fState; }
    const TRef<IPlaylistItem>& ItemValue() const { return fItem; }
    void StartFade(bool iForced);
    // Days from the start call to the moment the last start sounds (0 unless scheduled).
    TDateTime StartDelayValue() const { return fStartDelay; }

private:
    void Adopt(const TRef<IPlaylistItem>& iItem, const TRef<IAudioSource>& iSource);
    void UpdateCueData();
    void SetState(TSourceControlState iValue);
    // iMicros: the moment of a scheduled start, 0 for at once.
    void DoPlay(uint64_t iMicros = 0);
    void DoStop();
    // The end of the item, at a marker, at the end of the source or of a fade.
    void EndOfItem(bool iPauseSource);
    void SourceEOF();
    void SourceEndOfFade();
    TTimeValue GetPlaybackDurationLocked() const;

    TRef<IAudioSource> fSource;
    TRef<IPlaylistItem> fItem;
    bool fCueable = false;
    TSourceControlState fState = scsStopped;
    TSourceControlOptions fOptions;
    TTimeValue fEOFWarning = 0;
    TRef<ICueDataItem> fEOFWarningItem;
    std::array<TRef<ICueDataItem>, EnumCount<TCuePositionType>> fMarkerItems;
    TTimeValue fDuration = 0;
    TDateTime fStartTime = 0;
    TTimeValue fStartPosition = 0;
    float fVolume = 0;
    bool fAfterStartNext = false;
    uint64_t fStartTick = 0;
    TDateTime fStartDelay = 0;
};

// The source control of a player's on-air output.
class TOnAirSourceControl : public TBaseSourceControl {
public:
    static const TClassInfo ClassInfo;
    explicit TOnAirSourceControl(const TCreateArgs& iArgs) : TBaseSourceControl(iArgs) {}

    static TRef<TOnAirSourceControl> Create(const TRef<IInstanceData>& iInstance,
                                            const TRef<IPlaylistItem>& iItem,
                                            const TRef<IAudioDevice>& iDevice,
                                            const TRef<IAudioDeviceList>& iRegionDevices);
    static TRef<TOnAirSourceControl> CreateMulti(const TRef<IInstanceData>& iInstance,
                                                 const TRef<IPlaylistItem>& iItem,
                                                 const TRef<IMultiPlaylist>& iItems, const TRegions& iRegions,
                                                 const TRef<IAudioDevice>& iDevice);

protected:
    void PlayStarted() override;
};

// The source control of pre-listening: it ends at the cue-out point and
// rewinds itself, and every start is matched by exactly one stop in the
// instance's pre-listening count.
class TPFLSourceControl : public TBaseSourceControl {
public:
    static const TClassInfo ClassInfo;
    explicit TPFLSourceControl(const TCreateArgs& iArgs) : TBaseSourceControl(iArgs) {}

    static TRef<TPFLSourceControl> Create(const TRef<IInstanceData>& iInstance,
                                          const TRef<IPlaylistItem>& iItem, const TRef<IAudioDevice>& iDevice,
                                          const TRef<IAudioDeviceList>& iRegionDevices);
    static TRef<TPFLSourceControl> CreateMulti(const TRef<IInstanceData>& iInstance,
                                               const TRef<IPlaylistItem>& iItem,
                                               const TRef<IMultiPlaylist>& iItems, const TRegions& iRegions,
                                               const TRef<IAudioDevice>& iDevice);

protected:
    void PlayStarted() override;
    void PlayStopped() override;
};

} // namespace korvandi
