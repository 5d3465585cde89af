#pragma once

// TBaseAudioSource: what every audio source shares. It holds the item, the
// region, the options, the level and speed settings and its own cue data; it
// runs the transport bracket (play log entries, the item's start and stop
// action lists, a unique id per playback) and turns the events of its back end
// into AUDIOSOURCE_* messages, which leave after the change message of the
// bracket in which they arose. Subclasses make the sound through the Do* and
// Apply* hooks.

#include <string>
#include <vector>

#include "core/contracts/audio_contracts.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/base_message.h"
#include "core/object/update_object.h"

namespace korvandi {

class ICueData;
class ICueDataItem;

inline constexpr const char* kSourceNotCueable = "Source is not cueable";
inline constexpr const char* kSourceNoDynamicTitle = "Source does not support dynamic titles.";
inline constexpr const char* kChangeDeviceNotSupported = "ChangeDevice: not supported";

// Told when a source of the item starts with logging on.
class INotifyItemStarted : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{98DC4C2A-3431-428B-BA0A-AF07C4BCFA59}");
    virtual void ItemStarted(const TRef<IAudioSource>& iSource) = 0;
};

// A source that can start at an exact moment rather than at once: its first
// frame sounds at iMicros of the process clock (MicroTickCount). Until then it
// plays (silently) as a started source does; one whose moment has passed
// starts at once. Sources without a channel of their own lack it.
class IScheduledStartSource : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{E29B7863-16F0-4938-AEC9-C591BF07018E}");
    virtual void StartAt(uint64_t iMicros) = 0;
};

class TBaseAudioSource : public TUpdateObject, public virtual IAudioSource {
public:
    TRef<IPlaylistItem> GetItem() override;
    TRegion GetRegion() override { return GetLocked(fRegion); }
    void SetRegion(TRegion iValue) override;
    TAudioSourceCapabilities GetCapabilities() override { return {}; }
    TAudioSourceOptions GetOptions() override { return GetLocked(fOptions); }
    void SetOptions(TAudioSourceOptions iValue) override;
    float GetAmplification() override { return GetLocked(fAmplification); }
    void SetAmplification(float iValue) override;
    float GetVolume() override { return GetLocked(fVolume); }
    void SetVolume(float iValue) override;
    bool GetIsPlaying() override { return GetLocked(fPlaying); }
    void Start() override;
    void Pause() override;
    void Stop() override;
    void FadeOut(TTimeValue iDuration) override;
    void Reset(bool iHookMode) override;
    bool CanChangeDevice(const TRef<IAudioDevice>& iDevice,
                         const TRef<IAudioDeviceList>& iRegionDevices) override {
        return false;
    }
    void ChangeDevice(const TRef<IAudioDevice>& iDevice,
                      const TRef<IAudioDeviceList>& iRegionDevices) override;
    void SetCueData(const TRef<ICueData>& iValue) override;
    TTimeValue GetDuration() override;
    TTimeValue GetPosition() override;
    void SetPosition(TTimeValue iValue) override;
    float GetPitch() override { return GetLocked(fPitch); }
    void SetPitch(float iValue) override;
    float GetTempo() override { return GetLocked(fTempo); }
    void SetTempo(float iValue) override;
    void SetVolumeEnvelope(const TRef<IEnvelope>& iValue) override;
    std::string GetDynamicTitle() override;
    bool IsCueable() override { return GetCapabilities().Contains(ascCueable); }
    void CueModeOn(TTimeValue iPosition) override {}
    void CueModeOff() override {}

    // The source's own cue data (shares the source's lock).
    const TRef<ICueData>& GetCueData() const { return fCueData; }
    // The id of the present playback; empty before the first start.
    std::string GetUniqueID() { return GetLocked(fUniqueID); }

protected:
    // iCueDataClass: the class of the source's own cue data, a TCueData kind.
    TBaseAudioSource(const TCreateArgs& iArgs, const TClassInfo& iCueDataClass);
    // The second construction step of every maker: the item is fixed from here on.
    void SetItem(const TRef<IPlaylistItem>& iItem) { fItem = iItem; }

    virtual void DoStart() {}
    virtual void DoPause() {}
    virtual void DoStop() {}
    virtual void DoFadeOut(TTimeValue iDuration) {}
    // Places a cueable item's source at its cue-in (hook-in in hook mode).
    virtual void DoReset(bool iHookMode);
    virtual void ApplyVolume(float iValue) {}
    virtual void ApplyAmplification(float iValue) {}
    virtual void ApplyTempo(float iValue) {}
    virtual void ApplyPitch(float iValue) {}
    virtual TTimeValue DoGetDuration();
    virtual TTimeValue DoGetPosition();
    virtual void DoSetPosition(TTimeValue iValue);
    virtual std::string DoGetDynamicTitle();
    virtual void ApplyVolumeEnvelope(const TRef<IEnvelope>& iValue) {}
    // The back end reached the end / a fade ended: stops (once) and queues the message.
    virtual void HandleEOF();
    virtual void HandleEndOfFade();
    // A cue point was reached.
    void HandleCueDataSync(const TRef<ICueDataItem>& iItem);

    // Start for a moment of the process clock (microseconds); DoStart reads
    // it through ScheduledStart.
    void StartScheduled(uint64_t iMicros);
    // Inside DoStart: the moment of a scheduled start, 0 to start at once.
    uint64_t ScheduledStart() const { return fScheduledStart; }

    // Sends the change message, then the queued AUDIOSOURCE_* messages in order.
    void NotifyChange() override;

    // Inside the bracket.
    bool IsPlayingFlag() const { return fPlaying; }
    float VolumeValue() const { return fVolume; }

private:
    void StopLogging();
    // Stops once and queues the message of the end.
    void Finish(const char* iMessageType);
    void QueueMessage(TRef<IBaseMessage> iMessage);
    template <class F> void InUpdate(F&& iWork);
    void SetLevel(float& ioField, float iValue, void (TBaseAudioSource::*iApply)(float));

    TRef<IPlaylistItem> fItem;
    TAudioSourceOptions fOptions;
    uint64_t fStartTick = 0;
    uint64_t fScheduledStart = 0;
    std::vector<TRef<IBaseMessage>> fPendingMessages;
    TRef<ICueData> fCueData;
    bool fPlaying = false;
    float fVolume = 0;
    float fAmplification = 0;
    float fTempo = 0;
    float fPitch = 0;
    TRegion fRegion = 0;
    std::string fUniqueID;
};

} // namespace korvandi
