/*
 * Drives the audio source of one playlist item through its states (stopped, playing, fading,
 * paused, end of item) and turns the source's messages into messages of its own. Adopt supplies
 * the source and the item, so it has to succeed before playback methods are called. UpdateCueData
 * gives the item's cue points to the source as markers; one that is reached comes back through
 * HandleMessage to CueMarkerReached, which may fade, loop or end the item. The on-air and
 * pre-listening controls differ in their options and in what they do when playback starts or
 * stops.
 */
#include "playout/source_control.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_source.h"
#include "core/base/enums_system.h"
#include "core/object/base_list.h"
#include "core/object/persistent_list_item.h"
#include "platform/clock.h"
#include "platform/day_constants.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/silence_playlist_item.h"

namespace korvandi {

namespace {

inline constexpr const char* kItemBuiltNoSource = "The item built no audio source";

// Seconds since iStartTick; 0 while a scheduled start has not sounded yet.
TTimeValue DurationSince(uint64_t iStartTick) {
    const uint64_t now = TickCount();
    // The ticks are unsigned, so a start still ahead would wrap to a huge number; min makes it 0.
    // With now at 5000, a start at 3500 gives 1.5 and one at 5200 gives 0.
    return static_cast<double>(now - std::min(now, iStartTick)) / 1000.0;
}

bool IsSounding(TSourceControlState iState) {
    return iState == scsPlaying || iState == scsFading;
}

// The clock correction that makes the local time of day iFixTime: the
// nearest one, so that a fixed time just after midnight seen just before it
// (or the other way round) moves the clock by seconds, not by a day.
TDateTime NearestTimeCorrection(TDateTime iFixTime, TDateTime iNow) {
    // Only the fractions of the day count, and the result lies above -0.5 and at most at 0.5. For
    // a fixed time of 0.001 seen at 0.999 the difference is -0.998, which becomes 0.002, about 173
    // seconds forward.
    const TDateTime fix = iFixTime - std::floor(iFixTime);
    const TDateTime timeOfDay = iNow - std::floor(iNow);
    TDateTime correction = fix - timeOfDay;
    if (correction > 0.5)
        correction -= 1;
    else if (correction <= -0.5)
        correction += 1;
    return correction;
}

} // namespace

TBaseSourceControl::TBaseSourceControl(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {
    SetChangeMessageType(kMsgSourceControlChange);
}

TBaseSourceControl::~TBaseSourceControl() = default;

void TBaseSourceControl::Setup(const TRef<IPlaylistItem>& iItem, const TRef<IAudioDevice>& iDevice,
                               const TRef<IAudioDeviceList>& iRegionDevices) {
    TRef<IAudioSource> source = iItem->BuildSource(iDevice, iRegionDevices);
    Adopt(iItem, source);
}

// The control's own item is a silence item: cue points, fade length and timing are later read from
// that one, while iItem only goes into the building of the source.
void TBaseSourceControl::SetupMulti(const TRef<IPlaylistItem>& iItem, const TRef<IMultiPlaylist>& iItems,
                                    const TRegions& iRegions, const TRef<IAudioDevice>& iDevice) {
    TRef<IPlaylistItem> silence = CreateObject<TSilencePlaylistItem>(GetInstance());
    if (!iDevice) throw Exception(kItemBuiltNoSource);
    TRef<IAudioSource> source = iDevice->BuildMultiSource(iItem, iItems, iRegions, false);
    Adopt(silence, source);
}

void TBaseSourceControl::Adopt(const TRef<IPlaylistItem>& iItem, const TRef<IAudioSource>& iSource) {
    // A device that answers with nothing would leave a control that crashes
    // at its first call: refuse it like any other failure to build.
    if (!iSource) throw Exception(kItemBuiltNoSource);
    TUpdateBracket bracket(*this);
    fState = scsStopped;
    fSource = iSource;
    fItem = iItem;
    fCueable = iItem->IsCueable();
    if (fCueable) {
        // The options are still the initial ones here, because MakeControl sets the requested ones
        // after the setup; SetOptions resets the source again if the hook mode differs.
        fSource->Reset(fOptions.Contains(scoHookMode));
        fDuration = fSource->GetDuration();
        // Done before the control observes the item, so this change does not come back to it as a
        // message.
        fItem->SetDuration(fDuration);
    }
    fEOFWarningItem = TBaseCueDataItem::CreateAt(TEOFWarningCueDataItem::ClassInfo, GetInstance(), 0);
    // The index is the ordinal of the cue position type; UpdateCueData finds the marker for a type
    // by it.
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t)
        fMarkerItems[t] = TMarkerCueDataItem::Create(GetInstance(), 0, static_cast<TCuePositionType>(t));
    fItem->AddObserver(GetMessageHandle());
    fSource->AddObserver(GetMessageHandle());
    UpdateCueData();
}

// The closing PlayStopped has to run here and not in the destructor, where a derived class's
// override could no longer be reached. Marking the object first makes HandleMessage ignore
// whatever still arrives.
void TBaseSourceControl::BeforeDestruction() {
    MarkDestroying();
    {
        TUpdateBracket bracket(*this);
        if (fSource && IsSounding(fState)) PlayStopped();
        if (fItem) fItem->RemoveObserver(GetMessageHandle());
        if (fSource) fSource->RemoveObserver(GetMessageHandle());
        fSource.Reset();
    }
    TUpdateObject::BeforeDestruction();
}

// The source is gone after BeforeDestruction, hence the test; the local reference holds it for the
// length of the call.
bool TBaseSourceControl::IsPlaying() {
    TRef<IAudioSource> source = GetSource();
    return source && source->GetIsPlaying();
}

TTimeValue TBaseSourceControl::GetPosition() {
    TRef<IAudioSource> source = GetSource();
    return fCueable && source ? source->GetPosition() : 0;
}

void TBaseSourceControl::SetPosition(TTimeValue iValue) {
    TUpdateBracket bracket(*this);
    if (fCueable) fSource->SetPosition(iValue);
}

void TBaseSourceControl::SetOptions(TSourceControlOptions iValue) {
    TUpdateBracket bracket(*this);
    if (fOptions == iValue) return;
    const TSourceControlOptions old = fOptions;
    fOptions = iValue;
    auto changed = [&](TSourceControlOption o) { return old.Contains(o) != iValue.Contains(o); };
    // A source that is playing or paused is not moved by a new hook mode: it takes effect at the
    // next reset, such as a stop or the next round of a loop.
    if (changed(scoHookMode) && fState == scsStopped && fSource->IsCueable())
        fSource->Reset(iValue.Contains(scoHookMode));
    // Only these two options are mirrored in the source. The others are read from fOptions when a
    // marker, an end or a fade is handled.
    if (changed(scoLogging) || changed(scoWorkActionLists)) {
        TAudioSourceOptions options = fSource->GetOptions();
        if (changed(scoLogging)) {
            if (iValue.Contains(scoLogging))
                options.Include(asoLogging);
            else
                options.Exclude(asoLogging);
        }
        if (changed(scoWorkActionLists)) {
            if (iValue.Contains(scoWorkActionLists))
                options.Include(asoWorkActionLists);
            else
                options.Exclude(asoWorkActionLists);
        }
        fSource->SetOptions(options);
    }
    AddChangeFlags(kAllChangeFlags);
}

void TBaseSourceControl::SetVolume(float iValue) {
    TUpdateBracket bracket(*this);
    if (fVolume == iValue) return;
    fVolume = iValue;
    // A fade owns the source's level until it ends; the volume is restored then.
    if (fState != scsFading) fSource->SetVolume(iValue);
    AddChangeFlags(kAllChangeFlags);
}

void TBaseSourceControl::SetEOFWarning(TTimeValue iValue) {
    TUpdateBracket bracket(*this);
    if (fEOFWarning == iValue) return;
    fEOFWarning = iValue;
    // The warning is a marker in the source's cue data, so a new time has no effect until the data
    // is built again.
    UpdateCueData();
    AddChangeFlags(kAllChangeFlags);
}

// Counts from the latest start, also the one after a pause, and runs on once playback has stopped.
// Code that already holds the lock uses GetPlaybackDurationLocked.
TTimeValue TBaseSourceControl::GetPlaybackDuration() {
    return DurationSince(GetLocked(fStartTick));
}

void TBaseSourceControl::SetState(TSourceControlState iValue) {
    if (fState == iValue) return;
    fState = iValue;
    AddChangeFlags(kAllChangeFlags);
}

// Starts the source at iMicros, a time on the MicroTickCount clock. A time that is not ahead, or a
// source that cannot schedule its start, means a start at once. The state changes last, so a start
// that throws leaves it as it was.
void TBaseSourceControl::DoPlay(uint64_t iMicros) {
    if (fCueable) fStartPosition = fSource->GetPosition();
    fAfterStartNext = false;
    const uint64_t now = MicroTickCount();
    TRef<IScheduledStartSource> scheduled;
    if (iMicros > now) scheduled = Supports<IScheduledStartSource>(fSource);
    if (scheduled) {
        scheduled->StartAt(iMicros);
        // Everything that counts from the start counts from when it sounds.
        fStartDelay = static_cast<double>(iMicros - now) / kMicrosecondsPerDay;
        // Milliseconds, to be compared with TickCount: this relies on both counters having the
        // same origin. A start 250,000 microseconds ahead leaves the playback duration at 0 for a
        // quarter of a second.
        fStartTick = iMicros / 1000;
    } else {
        fSource->Start();
        fStartDelay = 0;
        fStartTick = TickCount();
    }
    // The delay must be set by now, since PlayStarted of the on-air control reads it too.
    fStartTime = GetInstance()->FakeNow() + fStartDelay;
    PlayStarted();
    SetState(scsPlaying);
}

// Moves the recorded start back to iTime without touching the source. If iTime is 1.5 seconds
// before FakeNow, the start tick drops by 1500 and the playback duration grows by 1.5; an iTime in
// the future moves the tick by nothing, and the tick cannot fall below 0.
void TBaseSourceControl::SoundedSince(TDateTime iTime, TTimeValue iPosition) {
    TUpdateBracket bracket(*this);
    if (fState != scsPlaying) return;
    const auto early = static_cast<uint64_t>(
        std::llround(std::max(0.0, (GetInstance()->FakeNow() - iTime) * kMillisecondsPerDay)));
    fStartTime = iTime;
    if (fCueable) fStartPosition = iPosition;
    fStartTick -= std::min(fStartTick, early);
}

void TBaseSourceControl::Play() {
    TUpdateBracket bracket(*this);
    // After the end of an item (scsEOF) this does nothing: the control must be stopped first,
    // which also rewinds a cueable source.
    if (fState == scsStopped || fState == scsPaused) DoPlay();
}

void TBaseSourceControl::PlayAt(uint64_t iMicros) {
    TUpdateBracket bracket(*this);
    if (fState == scsStopped || fState == scsPaused) DoPlay(iMicros);
}

void TBaseSourceControl::Pause() {
    TUpdateBracket bracket(*this);
    if (!IsSounding(fState)) return;
    fSource->Pause();
    // PlayStopped answers the PlayStarted of the last start. Play goes through DoPlay again, so a
    // resumed control reports a new start.
    PlayStopped();
    SetState(scsPaused);
}

// Also rewinds a control that is paused or at its end. PlayStopped depends on the old state, so it
// comes before SetState; after a pause it has already run and is not repeated.
void TBaseSourceControl::DoStop() {
    if (fState == scsStopped) return;
    {
        TUpdateBracket sourceBracket(*fSource);
        if (fSource->GetIsPlaying()) fSource->Stop();
        if (fCueable) fSource->Reset(fOptions.Contains(scoHookMode));
    }
    if (IsSounding(fState)) PlayStopped();
    SetState(scsStopped);
}

void TBaseSourceControl::Stop() {
    TUpdateBracket bracket(*this);
    DoStop();
}

void TBaseSourceControl::FadeOut() {
    TUpdateBracket bracket(*this);
    // A forced fade ignores the cue-out and hook-out points; only the rest of the item can shorten
    // it.
    StartFade(true);
}

// Plays the last iDuration seconds of the item, or the instance's default length when the value is
// negative. With the playback end at 180 and a length of 10 it starts at 170; an item shorter than
// the length starts at 0.
void TBaseSourceControl::EndMon(TTimeValue iDuration) {
    TUpdateBracket bracket(*this);
    if (!fCueable) return;
    bool playing;
    {
        TUpdateBracket sourceBracket(*fSource);
        const TTimeValue last = iDuration >= 0 ? iDuration : GetInstance()->GetEndMonDuration();
        fSource->SetPosition(std::max<TTimeValue>(0, fItem->GetEffectivePlaybackEnd() - last));
        playing = fSource->GetIsPlaying();
    }
    // A source that does not sound is started whatever the state (also after
    // its end), and the state follows only a start that succeeded.
    if (!playing)
        DoPlay();
    else
        SetState(scsPlaying);
}

// The length is the item's own fade or else the default, cut to what is left of the item. At
// position 180 of 200, with a fade of 8 and a cue-out at 195, an automatic fade lasts 8 seconds,
// or 15 with goFadeOutToCueOut. A looping item has no end to keep to, and an uncueable one has no
// position to measure from.
void TBaseSourceControl::StartFade(bool iForced) {
    if (fState != scsPlaying) return;
    const TTimeValue itemFade = fItem->GetFadeDuration();
    TTimeValue d = itemFade > 0 ? itemFade : GetInstance()->GetDefaultFadeDuration();
    if (fCueable && !fOptions.Contains(scoLoop)) {
        const TTimeValue pos = fSource->GetPosition();
        d = std::min(d, fDuration - pos);
        if (!iForced) {
            if (fOptions.Contains(scoHookMode)) {
                const TTimeValue hookOut = fItem->GetCuePosition(ptHookOut);
                // Ends exactly at the hook-out point, even past the fade duration.
                if (hookOut > pos) d = hookOut - pos;
            } else {
                const TTimeValue cueOut = fItem->GetCuePosition(ptCueOut);
                if (cueOut > pos) {
                    if (GetInstance()->GetOptions().Contains(goFadeOutToCueOut))
                        d = cueOut - pos;
                    else
                        d = std::min(d, cueOut - pos);
                }
            }
        }
    }
    // The position may already lie past the stored duration, which makes the rest negative.
    if (d < 0) d = 0;
    fSource->FadeOut(d);
    SetState(scsFading);
    Notify(kMsgSourceControlFade);
}

// iPauseSource is true when the source may still be running, at a cue-out or after a fade, and
// false when it ended by itself. The message goes out first, while the state still says that the
// item sounds; DoStop needs that old state as well, to call PlayStopped.
void TBaseSourceControl::EndOfItem(bool iPauseSource) {
    NotifyWithData(kMsgSourceControlEOF, {TVariant(GetPlaybackDurationLocked())});
    if (fOptions.Contains(scoAutoRewind)) {
        DoStop();
    } else {
        if (iPauseSource) fSource->Pause();
        SetState(scsEOF);
    }
}

TTimeValue TBaseSourceControl::GetPlaybackDurationLocked() const {
    return DurationSince(fStartTick);
}

// The comparison with hookMode lets only the markers of the current mode act: in hook mode
// ptHookFade fades and ptFadeOut is ignored, otherwise it is the other way round. ptStartNext is
// passed on whatever the mode and state.
void TBaseSourceControl::CueMarkerReached(TCuePositionType iType) {
    const bool hookMode = fOptions.Contains(scoHookMode);
    switch (iType) {
    case ptHookFade:
    case ptFadeOut:
        if (fState == scsPlaying && fOptions.Contains(scoAutoFadeOut) && hookMode == (iType == ptHookFade))
            StartFade(false);
        break;
    case ptStartNext:
        Notify(kMsgSourceControlStartNext);
        // Stays set until the next DoPlay clears it.
        fAfterStartNext = true;
        AddChangeFlags(kAllChangeFlags);
        break;
    case ptHookOut:
    case ptCueOut:
        // A fade under way counts as sounding, so the cue-out ends it early; the volume is then
        // put back because the fade has lowered the source's level.
        if (IsSounding(fState) && fOptions.Contains(scoAutoCueOut) && hookMode == (iType == ptHookOut)) {
            fSource->SetVolume(fVolume);
            if (fCueable && fOptions.Contains(scoLoop)) {
                // A new round goes straight to the source without DoPlay: no start is reported,
                // and the playback duration counts on across the rounds.
                fSource->Reset(hookMode);
                fSource->Start();
            } else {
                EndOfItem(true);
            }
        }
        break;
    default:
        break;
    }
}

void TBaseSourceControl::SourceEOF() {
    // An end reported after a stop, a pause or a cue-out that already ended the item is dropped
    // here, so the item does not end twice.
    if (!IsSounding(fState)) return;
    if (fCueable && fOptions.Contains(scoLoop)) {
        fSource->SetVolume(fVolume);
        fSource->Reset(fOptions.Contains(scoHookMode));
        fSource->Start();
        return;
    }
    EndOfItem(false);
}

// A finished fade ends the item even when it loops. The source may still be running silently, so
// it is paused.
void TBaseSourceControl::SourceEndOfFade() {
    if (!IsSounding(fState)) return;
    EndOfItem(true);
}

// Builds the source's cue data anew from the item's own cue data, the warning and the cue
// positions. The additions go into a fresh list, not into the item's. Called at setup, on each
// message from the item and when the warning time changes.
void TBaseSourceControl::UpdateCueData() {
    if (!fCueable) return;
    const TTimeValue end = fItem->GetEffectivePlaybackEnd();
    // With the end at 200 and a warning of 15 the marker stands at 185; a warning longer than the
    // item puts it at 0.
    fEOFWarningItem->SetPosition(std::max<TTimeValue>(0, end - fEOFWarning));
    TRef<TCueData> cueData = CreateObject<TCueData>(GetInstance());
    if (TRef<ICueData> itemCueData = fItem->GetCueData()) cueData->Assign(itemCueData);
    if (fEOFWarning > 0) cueData->Add(fEOFWarningItem);
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t) {
        const TTimeValue position = fItem->GetCuePosition(static_cast<TCuePositionType>(t));
        // A position of 0 or less counts as not set, so a cue point at the very start gets no
        // marker.
        if (position <= 0) continue;
        fMarkerItems[t]->SetPosition(position);
        cueData->Add(fMarkerItems[t]);
    }
    fSource->SetCueData(cueData);
    // Only a stopped source is rewound, so that editing an item on air does not make it jump.
    if (fState == scsStopped) fSource->Reset(fOptions.Contains(scoHookMode));
    fSource->SetAmplification(fItem->GetAmplification());
    if (fSource->IsCueable()) {
        fSource->SetTempo(fItem->GetTempo());
        fSource->SetPitch(fItem->GetPitch());
        fSource->SetVolumeEnvelope(fItem->GetVolumeEnvelope());
    }
}

void TBaseSourceControl::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TUpdateObject::HandleMessage(iMessage);
    if (IsDestroying() || !fSource) return;
    // The item's messages are not told apart: whichever arrives, the cue data and sound settings
    // are handed over again.
    if (fItem && iMessage->GetSender() == fItem->GetObjectID()) {
        UpdateCueData();
        AddChangeFlags(kAllChangeFlags);
        return;
    }
    if (iMessage->GetSender() != fSource->GetObjectID()) return;
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgAudioSourceEOF)
        SourceEOF();
    else if (type == kMsgAudioSourceEndOfFade)
        SourceEndOfFade();
    else if (type == kMsgAudioSourceCueDataMarker) {
        if (iMessage->GetDataCount() < 1) return;
        const int64_t ordinal = iMessage->GetData(0).AsInteger();
        // The number comes from a message, so its range is checked before the cast to the
        // enumeration.
        if (ordinal >= 0 && ordinal < EnumCount<TCuePositionType>)
            CueMarkerReached(static_cast<TCuePositionType>(ordinal));
    } else if (type == kMsgAudioSourceCueDataEOFWarning)
        Notify(kMsgSourceControlEOFWarning);
}

// The setup comes before SetOptions because SetOptions may call the source, which does not exist
// until Adopt has run. If the setup throws, the caller gets no control.
template <class T, class F>
TRef<T> TBaseSourceControl::MakeControl(const TRef<IInstanceData>& iInstance, TSourceControlOptions iOptions,
                                        F&& iSetup) {
    TRef<T> control = CreateObject<T>(iInstance);
    iSetup(*control);
    control->SetOptions(iOptions);
    return control;
}

// On air.

namespace {
// On air an item stays at its end (scsEOF) until it is stopped. Pre-listening rewinds to stopped
// instead, so Play works again at once, and it does not ask the source to work action lists.
constexpr TSourceControlOptions kOnAirOptions{scoAutoCueOut, scoWorkActionLists};
constexpr TSourceControlOptions kPFLOptions{scoAutoCueOut, scoAutoRewind};
} // namespace

const TClassInfo TOnAirSourceControl::ClassInfo =
    TClassInfo::Of<TOnAirSourceControl>("TOnAirSourceControl").Queue(TQueueKind::qkDefault);

TRef<TOnAirSourceControl> TOnAirSourceControl::Create(const TRef<IInstanceData>& iInstance,
                                                      const TRef<IPlaylistItem>& iItem,
                                                      const TRef<IAudioDevice>& iDevice,
                                                      const TRef<IAudioDeviceList>& iRegionDevices) {
    return MakeControl<TOnAirSourceControl>(
        iInstance, kOnAirOptions, [&](TOnAirSourceControl& c) { c.Setup(iItem, iDevice, iRegionDevices); });
}

TRef<TOnAirSourceControl> TOnAirSourceControl::CreateMulti(const TRef<IInstanceData>& iInstance,
                                                           const TRef<IPlaylistItem>& iItem,
                                                           const TRef<IMultiPlaylist>& iItems,
                                                           const TRegions& iRegions,
                                                           const TRef<IAudioDevice>& iDevice) {
    return MakeControl<TOnAirSourceControl>(iInstance, kOnAirOptions, [&](TOnAirSourceControl& c) {
        c.SetupMulti(iItem, iItems, iRegions, iDevice);
    });
}

// Sets the clock by an item with a fixed time, measured at the moment it sounds. With a fixed time
// of 10:00:00, a clock at 9:59:58 and a start half a second ahead, the correction is 1.5 seconds.
void TOnAirSourceControl::PlayStarted() {
    const TRef<IPlaylistItem>& item = ItemValue();
    const TTiming timing = item->GetTiming();
    if (item->GetOptions().Contains(pioAdjustTime) && (timing == timHard || timing == timSoft))
        GetInstance()->SetTimeCorrection(
            NearestTimeCorrection(item->GetFixTime(), Now() + StartDelayValue()));
}

// Pre-listening.

const TClassInfo TPFLSourceControl::ClassInfo =
    TClassInfo::Of<TPFLSourceControl>("TPFLSourceControl").Queue(TQueueKind::qkDefault);

TRef<TPFLSourceControl> TPFLSourceControl::Create(const TRef<IInstanceData>& iInstance,
                                                  const TRef<IPlaylistItem>& iItem,
                                                  const TRef<IAudioDevice>& iDevice,
                                                  const TRef<IAudioDeviceList>& iRegionDevices) {
    return MakeControl<TPFLSourceControl>(
        iInstance, kPFLOptions, [&](TPFLSourceControl& c) { c.Setup(iItem, iDevice, iRegionDevices); });
}

TRef<TPFLSourceControl> TPFLSourceControl::CreateMulti(const TRef<IInstanceData>& iInstance,
                                                       const TRef<IPlaylistItem>& iItem,
                                                       const TRef<IMultiPlaylist>& iItems,
                                                       const TRegions& iRegions,
                                                       const TRef<IAudioDevice>& iDevice) {
    return MakeControl<TPFLSourceControl>(iInstance, kPFLOptions, [&](TPFLSourceControl& c) {
        c.SetupMulti(iItem, iItems, iRegions, iDevice);
    });
}

// The count belongs to the instance, so all its pre-listening controls share it. Resuming after a
// pause raises it again, as the pause lowered it.
void TPFLSourceControl::PlayStarted() {
    const int count = GetInstance()->IncPFLCount();
    NotifyWithData(kMsgPFLSourceControlStart, {TVariant(ItemValue()), TVariant(count)});
}

// Pause, DoStop and BeforeDestruction call this only from a sounding state, so a pause followed by
// a stop lowers the count once.
void TPFLSourceControl::PlayStopped() {
    const int count = GetInstance()->DecPFLCount();
    NotifyWithData(kMsgPFLSourceControlStop, {TVariant(ItemValue()), TVariant(count)});
}

} // namespace korvandi
