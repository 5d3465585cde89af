/*
 * Implements the transport, settings and messages that audio sources share. Setters and transport
 * calls run inside an update bracket, where they change the state fields and then drive the sound
 * through the Do* and Apply* hooks. Brackets nest: StartScheduled calls Start, and Finish calls
 * QueueMessage, each opening one inside another. Events of the back end enter through the Handle*
 * methods, which put messages in a queue that NotifyChange empties. The playing flag keeps starts
 * and stops paired, and with them the log entries and action lists.
 */
#include "audio/audio_source.h"

#include <algorithm>

#include "core/base/value_conversions.h"
#include "core/contracts/playout_contracts.h"
#include "core/instance/logger.h"
#include "platform/clock.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/playlist_item.h"

namespace korvandi {

namespace {

// The entry a track inside an item writes to the play log: the track's title
// and artists with the kind and options of the item that carries it.
class TTrackLogItem final : public TPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItem::TPlaylistItem;
};
const TClassInfo TTrackLogItem::ClassInfo =
    PlaylistItemClassInfo<TTrackLogItem>("TTrackLogItem", "Dummy", "Dummy");

} // namespace

TBaseAudioSource::TBaseAudioSource(const TCreateArgs& iArgs, const TClassInfo& iCueDataClass)
    : TUpdateObject(iArgs) {
    fCueData = Supports<ICueData>(iCueDataClass.CreateWithLock(GetInstance(), GetLock()));
}

// Closes the bracket on both paths, so that a throwing hook cannot leave it open. A return inside
// iWork leaves the work only; EndUpdate still follows.
template <class F> void TBaseAudioSource::InUpdate(F&& iWork) {
    BeginUpdate();
    try {
        iWork();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TRef<IPlaylistItem> TBaseAudioSource::GetItem() {
    TReadLock lock(*fLock);
    return fItem;
}

void TBaseAudioSource::SetRegion(TRegion iValue) {
    InUpdate([&] {
        if (fRegion == iValue) return;
        fRegion = iValue;
        AddChangeFlags(kAllChangeFlags);
    });
}

void TBaseAudioSource::SetOptions(TAudioSourceOptions iValue) {
    InUpdate([&] { fOptions = iValue; });
}

// The four level setters differ only in the field and the hook they pass. The field is written
// before the hook runs, so a hook that reads it back sees the new value. An unchanged value
// reaches no hook: the fields begin at 0, so SetVolume(0) on a new source does not call
// ApplyVolume.
void TBaseAudioSource::SetLevel(float& ioField, float iValue, void (TBaseAudioSource::*iApply)(float)) {
    InUpdate([&] {
        if (ioField == iValue) return;
        ioField = iValue;
        (this->*iApply)(iValue);
    });
}

void TBaseAudioSource::SetAmplification(float iValue) {
    SetLevel(fAmplification, iValue, &TBaseAudioSource::ApplyAmplification);
}
void TBaseAudioSource::SetVolume(float iValue) {
    SetLevel(fVolume, iValue, &TBaseAudioSource::ApplyVolume);
}
void TBaseAudioSource::SetPitch(float iValue) {
    SetLevel(fPitch, iValue, &TBaseAudioSource::ApplyPitch);
}
void TBaseAudioSource::SetTempo(float iValue) {
    SetLevel(fTempo, iValue, &TBaseAudioSource::ApplyTempo);
}

void TBaseAudioSource::Start() {
    InUpdate([&] {
        if (fPlaying) return;
        // Made anew for each playback and kept until the next start, so that StopLogging passes
        // the same id that StartLog was given.
        fUniqueID = CreateGUIDString();
        if (fOptions.Contains(asoLogging))
            if (TRef<INotifyItemStarted> notify = Supports<INotifyItemStarted>(fItem))
                notify->ItemStarted(TRef<IAudioSource>(this));
        // If this throws, fPlaying stays false and no log entry or action list has begun, so a
        // later Stop has nothing to undo.
        DoStart();
        fPlaying = true;
        // A scheduled start counts from when it sounds.
        fStartTick = std::max(TickCount(), fScheduledStart / 1000);
        if (fOptions.Contains(asoLogging))
            if (TRef<ILogger> logger = GetInstance()->GetLogger())
                logger->StartLog(fItem, fRegion, fUniqueID);
        if (fOptions.Contains(asoWorkActionLists))
            if (TRef<IActionList> actions = fItem->GetStartActions()) actions->ExecuteAsync(0, 0);
    });
}

// The moment lives in the field only while the nested Start runs, for DoStart to read. It is
// cleared on both paths, or a later plain Start would be taken for a scheduled one. If the source
// already plays, Start returns at once and the moment is dropped.
void TBaseAudioSource::StartScheduled(uint64_t iMicros) {
    InUpdate([&] {
        fScheduledStart = iMicros;
        try {
            Start();
        } catch (...) {
            fScheduledStart = 0;
            throw;
        }
        fScheduledStart = 0;
    });
}

// Goes by the options as they stand at the stop, not as they stood at the start.
void TBaseAudioSource::StopLogging() {
    if (fOptions.Contains(asoLogging))
        if (TRef<ILogger> logger = GetInstance()->GetLogger()) {
            // Stopped before a scheduled start sounded: it played for no time.
            const uint64_t now = TickCount();
            // The minimum keeps the unsigned difference from wrapping. With a start tick of 5250,
            // a stop at 5100 gives 0 and a stop at 7750 gives 2.5 seconds.
            logger->StopLog(fItem, fRegion, fUniqueID,
                            static_cast<double>(now - std::min(now, fStartTick)) / 1000.0);
        }
    if (fOptions.Contains(asoWorkActionLists))
        if (TRef<IActionList> actions = fItem->GetStopActions()) actions->ExecuteAsync(0, 0);
}

// Ends the log entry just as Stop does; the next Start opens another under a new id.
void TBaseAudioSource::Pause() {
    InUpdate([&] {
        if (!fPlaying) return;
        fPlaying = false;
        DoPause();
        StopLogging();
    });
}

void TBaseAudioSource::Stop() {
    InUpdate([&] {
        if (!fPlaying) return;
        // Cleared before the hook, so that an end reported from within DoStop finds the source
        // stopped and does not stop or log it twice.
        fPlaying = false;
        DoStop();
        StopLogging();
    });
}

void TBaseAudioSource::FadeOut(TTimeValue iDuration) {
    InUpdate([&] {
        if (fPlaying) DoFadeOut(iDuration);
    });
}

void TBaseAudioSource::Reset(bool iHookMode) {
    InUpdate([&] { DoReset(iHookMode); });
}

// An item that is absent or not cueable is left alone, which also keeps the throwing default of
// DoSetPosition from being reached.
void TBaseAudioSource::DoReset(bool iHookMode) {
    if (!fItem || !fItem->IsCueable()) return;
    DoSetPosition(fItem->GetCuePosition(iHookMode ? ptHookIn : ptCueIn));
}

void TBaseAudioSource::ChangeDevice(const TRef<IAudioDevice>& iDevice,
                                    const TRef<IAudioDeviceList>& iRegionDevices) {
    throw Exception(kChangeDeviceNotSupported);
}

// The list object of the source is kept and only its content is brought in line, so references
// obtained from GetCueData stay good.
void TBaseAudioSource::SetCueData(const TRef<ICueData>& iValue) {
    InUpdate([&] {
        // No list means no cue points.
        if (iValue)
            fCueData->Sync(iValue, true);
        else
            fCueData->Clear();
    });
}

TTimeValue TBaseAudioSource::GetDuration() {
    TReadLock lock(*fLock);
    return DoGetDuration();
}

TTimeValue TBaseAudioSource::GetPosition() {
    TReadLock lock(*fLock);
    return DoGetPosition();
}

void TBaseAudioSource::SetPosition(TTimeValue iValue) {
    InUpdate([&] { DoSetPosition(iValue); });
}

void TBaseAudioSource::SetVolumeEnvelope(const TRef<IEnvelope>& iValue) {
    InUpdate([&] { ApplyVolumeEnvelope(iValue); });
}

std::string TBaseAudioSource::GetDynamicTitle() {
    TReadLock lock(*fLock);
    return DoGetDynamicTitle();
}

// This and the next three defaults throw, so a subclass overrides those it can serve. The public
// callers let the exception pass once their lock or bracket is closed.
TTimeValue TBaseAudioSource::DoGetDuration() {
    throw Exception(kSourceNotCueable);
}
TTimeValue TBaseAudioSource::DoGetPosition() {
    throw Exception(kSourceNotCueable);
}
void TBaseAudioSource::DoSetPosition(TTimeValue iValue) {
    throw Exception(kSourceNotCueable);
}
std::string TBaseAudioSource::DoGetDynamicTitle() {
    throw Exception(kSourceNoDynamicTitle);
}

void TBaseAudioSource::QueueMessage(TRef<IBaseMessage> iMessage) {
    InUpdate([&] { fPendingMessages.push_back(std::move(iMessage)); });
}

void TBaseAudioSource::HandleEOF() {
    Finish(kMsgAudioSourceEOF);
}
void TBaseAudioSource::HandleEndOfFade() {
    Finish(kMsgAudioSourceEndOfFade);
}

// The message is queued even if the source no longer plays; only the stop and its logging depend
// on the flag.
void TBaseAudioSource::Finish(const char* iMessageType) {
    InUpdate([&] {
        if (fPlaying) {
            fPlaying = false;
            DoStop();
            StopLogging();
        }
        QueueMessage(TBaseMessage::Create(iMessageType, GetObjectID()));
    });
}

// The first matching kind wins: marker, then end warning, then track. The first two become
// messages, while a track only writes a log entry.
void TBaseAudioSource::HandleCueDataSync(const TRef<ICueDataItem>& iItem) {
    if (IsDestroying() || !iItem) return;
    if (TRef<IMarkerCueDataitem> marker = Supports<IMarkerCueDataitem>(iItem)) {
        QueueMessage(TBaseMessage::CreateWithData(kMsgAudioSourceCueDataMarker,
                                                  {TVariant(static_cast<int32_t>(marker->GetPositionType()))},
                                                  GetObjectID()));
    } else if (Supports<IEOFWarningCueDataItem>(iItem)) {
        QueueMessage(TBaseMessage::Create(kMsgAudioSourceCueDataEOFWarning, GetObjectID()));
    } else if (TRef<ITrackCueDataItem> track = Supports<ITrackCueDataItem>(iItem)) {
        InUpdate([&] {
            if (!fOptions.Contains(asoLogging)) return;
            TRef<ILogger> logger = GetInstance()->GetLogger();
            if (!logger) return;
            TRef<IPlaylistItem> entry =
                Supports<IPlaylistItem>(TTrackLogItem::ClassInfo.Create(GetInstance()));
            entry->SetTitle(track->GetTitle());
            entry->GetArtists()->Assign(track->GetArtists().Get());
            entry->SetItemType(fItem->GetItemType());
            entry->SetOptions(fItem->GetOptions());
            // The id is not stored: fUniqueID stays that of the item, whose own entry is the one
            // StopLogging ends.
            logger->StartLog(entry, fRegion, CreateGUIDString());
        });
    }
}

void TBaseAudioSource::NotifyChange() {
    TUpdateObject::NotifyChange();
    // Each message leaves the queue before it is sent, so a nested call cannot send it again, and
    // one queued meanwhile is sent by this same loop.
    while (!fPendingMessages.empty()) {
        TRef<IBaseMessage> message = std::move(fPendingMessages.front());
        fPendingMessages.erase(fPendingMessages.begin());
        SendToObservers(message);
    }
}

} // namespace korvandi
