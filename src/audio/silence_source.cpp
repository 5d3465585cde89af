/*
 * Times playback that has no sound of its own. While a source plays, a clock thread derives the
 * position from the tick count and then reports cue points, the end of a fade and the end of the
 * source, inside the update bracket. Starting, seeking and fading set the values the next step
 * reads. The slave passes its transport on to inner sources that have no say in the timing, and
 * infinite silence does without a thread, ending its fade by a delayed message to itself.
 */
#include "audio/silence_source.h"

#include <cmath>
#include <limits>

#include "core/base/errors.h"
#include "core/base/random.h"
#include "core/base/simple_thread.h"
#include "core/base/system_log.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/base_list.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"
#include "platform/clock.h"
#include "playlist/items/cue_data.h"

namespace korvandi {

const TClassInfo TSilenceAudioSource::ClassInfo =
    TClassInfo::Of<TSilenceAudioSource>("TSilenceAudioSource").Queue(TQueueKind::qkDefault);
const TClassInfo TSlaveAudioSource::ClassInfo =
    TClassInfo::Of<TSlaveAudioSource>("TSlaveAudioSource").Queue(TQueueKind::qkDefault);
const TClassInfo TStreamAudioSource::ClassInfo =
    TClassInfo::Of<TStreamAudioSource>("TStreamAudioSource").Queue(TQueueKind::qkDefault);
const TClassInfo TInfiniteSilenceAudioSource::ClassInfo =
    TClassInfo::Of<TInfiniteSilenceAudioSource>("TInfiniteSilenceAudioSource").Queue(TQueueKind::qkDefault);

namespace {
int64_t Millis(TTimeValue iSeconds) {
    return static_cast<int64_t>(std::trunc(iSeconds * 1000));
}
int64_t NowTicks() {
    return static_cast<int64_t>(TickCount());
}
} // namespace

TSilenceAudioSource::TSilenceAudioSource(const TCreateArgs& iArgs)
    : TBaseAudioSource(iArgs, TCueData::ClassInfo) {}

// Defined here because the header only declares TSimpleThread, and the unique_ptr needs the
// complete type to delete it.
TSilenceAudioSource::~TSilenceAudioSource() = default;

TRef<TSilenceAudioSource> TSilenceAudioSource::Create(const TRef<IInstanceData>& iInstance,
                                                      const TRef<IPlaylistItem>& iItem,
                                                      TTimeValue iDuration) {
    TRef<TSilenceAudioSource> source = CreateObject<TSilenceAudioSource>(iInstance);
    source->Setup(iItem, iDuration);
    return source;
}

void TSilenceAudioSource::Setup(const TRef<IPlaylistItem>& iItem, TTimeValue iDuration) {
    SetItem(iItem);
    fDuration = iDuration;
    fClockThread = std::make_unique<TSimpleThread>(
        true,
        [this] {
            // Steps keep to one grid of kStepMs from the clock's start, also
            // across the sleeps of a source that does not play.
            const uint64_t origin = TickCount();
            while (!fClockThread->Terminated() && !IsDestroying()) {
                // Nothing moves until a start (DoStart wakes the clock).
                if (!ClockStep()) fClockThread->SleepUntil(kNoDeadline);
                const uint64_t now = TickCount();
                // The next grid point strictly after now: with origin 1000, now 1012 gives 1015
                // and exactly 1015 gives 1020. A step that ran long skips points instead of
                // catching up.
                const uint64_t next = origin + ((now - origin) / kStepMs + 1) * kStepMs;
                // A wake-up meanwhile (a start) does not move the step.
                while (!fClockThread->Terminated() && TickCount() < next)
                    fClockThread->SleepUntil(next);
            }
        },
        "SilenceClock", "TSilenceAudioSource");
    // Started once fClockThread is assigned, as the loop reaches the thread through that member.
    fClockThread->Start();
}

// The thread must be gone before the base class tears down what ClockStep uses. A source whose
// set-up failed early has no thread.
void TSilenceAudioSource::BeforeDestruction() {
    MarkDestroying();
    // The loop sees the flag after at most one step.
    if (fClockThread) fClockThread->TerminateAndWait();
    TBaseAudioSource::BeforeDestruction();
}

bool TSilenceAudioSource::ClockStep() {
    bool playing = false;
    BeginUpdate();
    try {
        if (IsPlayingFlag() && !IsDestroying()) {
            const int64_t now = NowTicks();
            // Computed afresh from the start tick, so late steps add no drift: started at 10000,
            // tick 12345 gives 2.345.
            fPosition = static_cast<double>(now - fStartTick) / 1000.0;
            if (fLastPosition >= 0) {
                const TRef<ICueData>& cueData = GetCueData();
                TReadBracket lock(*cueData);
                for (int i = 0; i < cueData->GetCount(); ++i) {
                    TRef<ICueDataItem> point = cueData->GetItem(i);
                    const TTimeValue p = point->GetPosition();
                    // Open below and closed above, so steady playing reports a point once: in the
                    // step from 1.000 to 1.005 a point at 1.005 fires, while one at 1.000 belonged
                    // to the step before.
                    if (fLastPosition < p && p <= fPosition) HandleCueDataSync(point);
                }
            }
            if (fFadeEnd >= 0 && fPosition > fFadeEnd) HandleEndOfFade();
            // With start tick 10000 and a duration of 2 seconds this first holds at 12001. The
            // position is cut back to the duration before the end is reported, since a step can
            // land past it.
            if (fStartTick + Millis(fDuration) < now) {
                fPosition = fDuration;
                HandleEOF();
            }
            fLastPosition = fPosition;
        }
        // Asked again because the handlers above may have stopped the source; false lets the clock
        // sleep until the next start.
        playing = IsPlayingFlag() && !IsDestroying();
    } catch (const std::exception& e) {
        // A failing step must not end the clock; the next step tries again.
        SystemLogError(e.what());
        playing = true;
    }
    EndUpdate();
    return playing;
}

// Sets the start tick back by the position reached, so a paused source goes on where it was:
// position 1.5 at tick 20000 gives 18500. An unfinished fade is dropped.
void TSilenceAudioSource::DoStart() {
    fStartTick = NowTicks() - Millis(fPosition);
    fFadeEnd = -1;
    // The flag goes up after this, under the same bracket the step takes.
    if (fClockThread) fClockThread->WakeUp();
}

// Notes the end on the position scale and leaves the rest to ClockStep: a fade of 2 seconds begun
// at 3 ends in the first step past 5.
void TSilenceAudioSource::DoFadeOut(TTimeValue iDuration) {
    fFadeEnd = fPosition + iDuration;
}

// Moving the last position along keeps jumped-over cue points from firing. While the source does
// not play the start tick can wait, as DoStart works it out.
void TSilenceAudioSource::DoSetPosition(TTimeValue iValue) {
    fPosition = iValue;
    fLastPosition = iValue;
    if (IsPlayingFlag()) fStartTick = NowTicks() - Millis(iValue);
}

// ---- Slave ------------------------------------------------------------------

TRef<TSlaveAudioSource> TSlaveAudioSource::Create(const TRef<IInstanceData>& iInstance,
                                                  const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                                                  const TRef<IAudioSource>& iSource) {
    return CreateForList(iInstance, iItem, iDuration, {iSource});
}

TRef<TSlaveAudioSource> TSlaveAudioSource::CreateForList(const TRef<IInstanceData>& iInstance,
                                                         const TRef<IPlaylistItem>& iItem,
                                                         TTimeValue iDuration,
                                                         const std::vector<TRef<IAudioSource>>& iSources) {
    TRef<TSlaveAudioSource> source = CreateObject<TSlaveAudioSource>(iInstance);
    source->SetupSlave(iItem, iDuration, iSources);
    return source;
}

// The inner sources must be in place before Setup starts the clock, whose handlers walk them.
// Empty entries are dropped, but one source must remain because the capabilities and the title
// read the first.
void TSlaveAudioSource::SetupSlave(const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                                   const std::vector<TRef<IAudioSource>>& iSources) {
    for (const TRef<IAudioSource>& inner : iSources)
        if (inner) fSources.push_back(inner);
    if (fSources.empty()) throw EAssertionFailed("TSlaveAudioSource");
    Setup(iItem, iDuration);
}

TAudioSourceCapabilities TSlaveAudioSource::GetCapabilities() {
    TReadLock lock(*fLock);
    if (fSources.front()->GetCapabilities().Contains(ascDynamicTitle)) return {ascCueable, ascDynamicTitle};
    return {ascCueable};
}

void TSlaveAudioSource::SetOptions(TAudioSourceOptions iValue) {
    BeginUpdate();
    try {
        TSilenceAudioSource::SetOptions(iValue);
        ForEach([&](IAudioSource& s) { s.SetOptions(iValue); });
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

bool TSlaveAudioSource::CanChangeDevice(const TRef<IAudioDevice>& iDevice,
                                        const TRef<IAudioDeviceList>& iRegionDevices) {
    TReadLock lock(*fLock);
    for (const TRef<IAudioSource>& source : fSources)
        if (!source->CanChangeDevice(iDevice, iRegionDevices)) return false;
    return true;
}

void TSlaveAudioSource::ChangeDevice(const TRef<IAudioDevice>& iDevice,
                                     const TRef<IAudioDeviceList>& iRegionDevices) {
    TReadLock lock(*fLock);
    ForEach([&](IAudioSource& s) { s.ChangeDevice(iDevice, iRegionDevices); });
}

void TSlaveAudioSource::DoStart() {
    TSilenceAudioSource::DoStart();
    ForEach([](IAudioSource& s) { s.Start(); });
}
// The clock needs no call of its own: ClockStep moves nothing once the playing flag is down.
void TSlaveAudioSource::DoPause() {
    ForEach([](IAudioSource& s) { s.Pause(); });
}
void TSlaveAudioSource::DoStop() {
    ForEach([](IAudioSource& s) { s.Stop(); });
}
void TSlaveAudioSource::DoFadeOut(TTimeValue iDuration) {
    TSilenceAudioSource::DoFadeOut(iDuration);
    ForEach([&](IAudioSource& s) { s.FadeOut(iDuration); });
}
// Inner sources that cannot be cued are left as they are; the slave's own position moves
// regardless.
void TSlaveAudioSource::DoSetPosition(TTimeValue iValue) {
    TSilenceAudioSource::DoSetPosition(iValue);
    ForEach([&](IAudioSource& s) {
        if (s.IsCueable()) s.SetPosition(iValue);
    });
}
void TSlaveAudioSource::ApplyVolume(float iValue) {
    ForEach([&](IAudioSource& s) { s.SetVolume(iValue); });
}
std::string TSlaveAudioSource::DoGetDynamicTitle() {
    return fSources.front()->GetDynamicTitle();
}

// The duration was given to the slave alone, so the inner sources are stopped before the end is
// reported; otherwise a live stream would sound on.
void TSlaveAudioSource::HandleEOF() {
    ForEach([](IAudioSource& s) { s.Stop(); });
    TSilenceAudioSource::HandleEOF();
}
void TSlaveAudioSource::HandleEndOfFade() {
    ForEach([](IAudioSource& s) { s.Stop(); });
    TSilenceAudioSource::HandleEndOfFade();
}

// ---- Stream -----------------------------------------------------------------

TRef<TStreamAudioSource> TStreamAudioSource::Create(const TRef<IInstanceData>& iInstance,
                                                    const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                                                    const TRef<IAudioSource>& iSource) {
    TRef<TStreamAudioSource> source = CreateObject<TStreamAudioSource>(iInstance);
    source->SetupSlave(iItem, iDuration, {iSource});
    return source;
}

// ---- Infinite silence -------------------------------------------------------

TInfiniteSilenceAudioSource::TInfiniteSilenceAudioSource(const TCreateArgs& iArgs)
    : TBaseAudioSource(iArgs, TCueData::ClassInfo) {}

TRef<TInfiniteSilenceAudioSource> TInfiniteSilenceAudioSource::Create(const TRef<IInstanceData>& iInstance,
                                                                      const TRef<IPlaylistItem>& iItem) {
    TRef<TInfiniteSilenceAudioSource> source = CreateObject<TInfiniteSilenceAudioSource>(iInstance);
    source->SetItem(iItem);
    return source;
}

// Up to 2147483647 ms, nearly 25 days, fit: 2.5 seconds give 2500, while 30 days (2592000000)
// raise the error. The check comes before the token changes, so a refused fade leaves an earlier
// one valid.
void TInfiniteSilenceAudioSource::DoFadeOut(TTimeValue iDuration) {
    const double delay = std::trunc(iDuration * 1000);
    // NaN fails both comparisons too.
    if (!(delay >= std::numeric_limits<int32_t>::min() && delay <= std::numeric_limits<int32_t>::max()))
        throw ERangeError(kRangeCheckError);
    // A new token makes the messages of earlier fades stale.
    fFadeToken = static_cast<int32_t>(RandomBelow(0x7FFFFFFF));
    GetInstance()->GetMessageDispatcher()->PostMessageDelayed(
        GetMessageHandle(), static_cast<int>(delay),
        TBaseMessage::CreateWithData(kMsgEndOfFade, {TVariant(fFadeToken)}, GetObjectID()));
}

// After a fade with token 17 and then one with 42, the message carrying 17 is ignored and the one
// with 42 ends the playback. A restart sets the token to -1, which is outside the drawn range, so
// messages from before it do nothing.
void TInfiniteSilenceAudioSource::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseAudioSource::HandleMessage(iMessage);
    if (iMessage->GetMessageType() != kMsgEndOfFade || !IsPlayingFlag()) return;
    if (iMessage->GetDataCount() > 0 && iMessage->GetData(0).AsInteger() == fFadeToken) HandleEndOfFade();
}

} // namespace korvandi
