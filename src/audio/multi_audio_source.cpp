/*
 * Plays a container as one cueable source: a multiplexer feeds the sub-items into an inner mixer,
 * which is a single channel of the output. Container time is the channel's own time plus the
 * position the multiplexer last started from, so a seek lays the sub-items out anew and puts the
 * channel back to 0. Sub-item starts and stops are reported back for the title and the play log.
 * The devices at the end choose the output mixer, the speaker pair and what is held open.
 */
#include "audio/multi_audio_source.h"

#include <fmt/printf.h>

#include "audio/bass_devices.h"
#include "audio/sound/channel.h"
#include "audio/sound/mixer.h"
#include "audio/sound/sound_error.h"
#include "core/base/korvandi_stream.h"
#include "core/instance/logger.h"
#include "playlist/items/silence_playlist_item.h"

namespace korvandi {

const TClassInfo TBassMultiAudioSource::ClassInfo =
    TClassInfo::Of<TBassMultiAudioSource>("TBassMultiAudioSource").Queue(TQueueKind::qkDefault);

namespace {
constexpr const char* kMixerStreamCreateError = "BASS_Mixer_StreamCreate: %s";
} // namespace

TRef<TBassMultiAudioSource>
TBassMultiAudioSource::Create(const TRef<IInstanceData>& iInstance, TRef<IPlaylistItem> iItem,
                              const TMultiEntries& iItems, const TRegions& iRegions,
                              const std::shared_ptr<TMixer>& iOutput, int iSpeakers, TRef<IInterface> iHold,
                              bool iRegionRouting, bool iFailsafe) {
    TRef<TBassMultiAudioSource> source = CreateObject<TBassMultiAudioSource>(iInstance);
    if (!iItem) iItem = TRef<IPlaylistItem>(CreateObject<TSilencePlaylistItem>(iInstance));
    source->SetItem(iItem);
    source->fHold = std::move(iHold);
    source->fDeviceLock = MakeRef<TBassDeviceLocker>(iInstance, 0, 0);
    if (!iOutput) throw EBassAudio(fmt::sprintf(kMixerStreamCreateError, BassErrorToText(secInit)), secInit);
    // The inner mixer runs at the output's rate. On a 6-channel output, region routing gives it 6
    // channels so that regions can sound on their own pairs; otherwise it has 2.
    const TAudioFormat format{iOutput->Format().SampleRate, iRegionRouting ? iOutput->Format().Channels : 2};
    // The container's mixer ends when none of its sub-items plays or waits to play.
    std::shared_ptr<TMixer> mixer = TMixer::Create(format, {.EndWhenEmpty = true});
    source->fMultiplexer = TBassStreamMultiplexer::Create(iInstance, mixer, iItems, iRegions, iRegionRouting,
                                                          iFailsafe, source->GetLock());
    // The callbacks hold a plain pointer: the source owns the multiplexer, so a counted reference
    // here would keep both alive for good.
    TBassMultiAudioSource* self = source.Get();
    source->fMultiplexer->SetOnItemStart(
        [self](TBassStreamMultiplexer&, const TRef<IPlaylistItem>& iItem, const std::string& iLogID,
               TRegion iRegion) { self->ItemStarted(iItem, iLogID, iRegion); });
    source->fMultiplexer->SetOnItemStop(
        [self](TBassStreamMultiplexer&, const TRef<IPlaylistItem>& iItem, TTimeValue iPlayed,
               const std::string& iLogID,
               TRegion iRegion) { self->ItemStopped(iItem, iPlayed, iLogID, iRegion); });
    std::shared_ptr<TChannel> channel;
    try {
        channel = iOutput->AddChannel(mixer);
        if (iSpeakers) channel->SetSpeakerPair(iSpeakers);
    } catch (const ESoundError& e) {
        throw EBassAudio(fmt::sprintf(kMixerStreamCreateError, BassErrorText(e, secFormat)),
                         BassErrorCode(e, secFormat));
    }
    source->SetupChannel(std::move(channel));
    // The channel counts from 0, so the cue data needs the container time at which the channel
    // begins.
    if (TRef<IBassCueData> cueData = Supports<IBassCueData>(source->GetCueData()))
        cueData->SetOffset(source->fMultiplexer->GetMinCueIn());
    return source;
}

// With overlapping sub-items the one started last gives the title. ItemStopped leaves it in place,
// so the title holds through a gap until the next start, a stop or a position change.
void TBassMultiAudioSource::ItemStarted(const TRef<IPlaylistItem>& iItem, const std::string& iLogID,
                                        TRegion iRegion) {
    TUpdateBracket bracket(*this);
    fCurrentItem = iItem;
    if (GetOptions().Contains(asoLogging))
        if (TRef<ILogger> logger = GetInstance()->GetLogger()) logger->StartLog(iItem, iRegion, iLogID);
}

void TBassMultiAudioSource::ItemStopped(const TRef<IPlaylistItem>& iItem, TTimeValue iPlayed,
                                        const std::string& iLogID, TRegion iRegion) {
    TUpdateBracket bracket(*this);
    if (GetOptions().Contains(asoLogging))
        if (TRef<ILogger> logger = GetInstance()->GetLogger())
            logger->StopLog(iItem, iRegion, iLogID, iPlayed);
}

TTimeValue TBassMultiAudioSource::GetMinCueIn() {
    TReadLock lock(*fLock);
    return fMultiplexer->GetMinCueIn();
}

// Finds the latest sub-item start before the position and steps back from it by iBefore, but not
// below the earliest cue-in. With starts at 0, 60 and 120 and iBefore 5, position 130 gives 115;
// at exactly 120 the strict comparison picks 60 and gives 55.
TTimeValue TBassMultiAudioSource::FindPreviousOffset(TTimeValue iFrom, TTimeValue iBefore) {
    TUpdateBracket bracket(*this);
    const TTimeValue position = DoGetPosition();
    const TTimeValue minCueIn = fMultiplexer->GetMinCueIn();
    TTimeValue result = minCueIn;
    for (int i = 0; i < fMultiplexer->GetItemCount(); ++i) {
        const TMultiplexerItemInfo info = fMultiplexer->GetItemInfo(i);
        const TTimeValue start = info.Offset + info.CueIn;
        if (start > result && start < position) result = start;
    }
    return std::max(result - iBefore, minCueIn);
}

// Takes the earliest start after the position, or the container's end when none is left. With
// starts at 0, 60 and 120, an end of 180 and iBefore 5, position 70 gives 115 and position 130
// gives 175.
TTimeValue TBassMultiAudioSource::FindNextOffset(TTimeValue iFrom, TTimeValue iBefore) {
    TUpdateBracket bracket(*this);
    const TTimeValue position = DoGetPosition();
    TTimeValue result = fMultiplexer->GetEndTime();
    for (int i = 0; i < fMultiplexer->GetItemCount(); ++i) {
        const TMultiplexerItemInfo info = fMultiplexer->GetItemInfo(i);
        const TTimeValue start = info.Offset + info.CueIn;
        if (start > position && start < result) result = start;
    }
    return std::max(result - iBefore, fMultiplexer->GetMinCueIn());
}

TTimeValue TBassMultiAudioSource::GetItemOffset(int iIndex) {
    TReadLock lock(*fLock);
    return fMultiplexer->GetItemInfo(iIndex).Offset;
}

void TBassMultiAudioSource::SyncPlaylist(const TRef<IMultiPlaylist>& iPlaylist) {
    SyncEntries(ReadMultiEntries(iPlaylist));
}

// The position has to be read first, since the seek restarts the channel at 0. The sub-items are
// recalculated while paused and laid out again at the same container time; fCurrentItem stays,
// unlike in DoSetPosition.
void TBassMultiAudioSource::SyncEntries(const TMultiEntries& iItems) {
    TUpdateBracket bracket(*this);
    const TTimeValue position = DoGetPosition();
    const bool playing = IsPlayingFlag();
    if (playing) DoPause();
    fMultiplexer->Recalculate(iItems);
    SeekTo(position);
    if (playing) DoStart();
}

// These three belong together. After a seek to 30 the channel restarts at 0, so 2 seconds of
// playing read as 32, and the cue data is shifted by the same 30; leaving one out would make
// position, sound and cue points disagree.
void TBassMultiAudioSource::SeekTo(TTimeValue iPosition) {
    fMultiplexer->Seek(iPosition);
    fChannel->SetPosition(0);
    if (TRef<IBassCueData> cueData = Supports<IBassCueData>(GetCueData())) cueData->SetOffset(iPosition);
}

void TBassMultiAudioSource::DoStart() {
    fMultiplexer->Resume();
    TBaseBassCueableSource::DoStart();
}

void TBassMultiAudioSource::DoPause() {
    fMultiplexer->Pause();
    TBaseBassCueableSource::DoPause();
}

// Rewinds to the earliest cue-in, so the next start plays the container from its beginning.
void TBassMultiAudioSource::DoStop() {
    fMultiplexer->Pause();
    // Stops the channel and ends a fade.
    TBaseBassCueableSource::DoStop();
    fCurrentItem.Reset();
    SeekTo(fMultiplexer->GetMinCueIn());
}

// Goes through DoSetPosition rather than DoStop, so a playing source carries on from the earliest
// cue-in.
void TBassMultiAudioSource::DoReset(bool iHookMode) {
    DoSetPosition(fMultiplexer->GetMinCueIn());
}

// The end in container time, not a length: with an earliest cue-in of 2 and an end at 180 it is
// 180, on the same scale as DoGetPosition.
TTimeValue TBassMultiAudioSource::DoGetDuration() {
    return fMultiplexer->GetEndTime();
}

TTimeValue TBassMultiAudioSource::DoGetPosition() {
    return FramesToSeconds(fChannel->Position(), fSampleRate) + fMultiplexer->GetStartPosition();
}

void TBassMultiAudioSource::DoSetPosition(TTimeValue iValue) {
    const bool playing = IsPlayingFlag();
    if (playing) DoPause();
    fCurrentItem.Reset();
    SeekTo(iValue);
    if (playing) DoStart();
}

std::string TBassMultiAudioSource::DoGetDynamicTitle() {
    return fCurrentItem ? fCurrentItem->GetTitle() : std::string();
}

void TBassMultiAudioSource::Prebuffer() {
    fMultiplexer->Prebuffer();
}

// The multiplexer may be empty because Create can throw before making it. fHold goes after the
// base class and the multiplexer are done, as the channel plays in the mixer it keeps.
void TBassMultiAudioSource::BeforeDestruction() {
    // The sub-items' stop entries are written while the source is still whole.
    if (fMultiplexer) fMultiplexer->Close();
    TBaseBassCueableSource::BeforeDestruction();
    fMultiplexer.Reset();
    fHold.Reset();
    fDeviceLock.Reset();
}

// ---- Devices --------------------------------------------------------------

TRef<IMultiAudioSource> TBaseBassMixAudioDevice::BuildMultiSource(const TRef<IPlaylistItem>& iItem,
                                                                  const TRef<IMultiPlaylist>& iItems,
                                                                  const TRegions& iRegions, bool iFailsafe) {
    TRef<IBassMixer> mixer = GetMixer();
    return TBassMultiAudioSource::Create(GetInstance(), iItem, ReadMultiEntries(iItems), iRegions,
                                         mixer->GetChannel(), 0, mixer, false, iFailsafe);
}

TRef<IMultiAudioSource> TBassNativeAudioDevice::BuildMultiSource(const TRef<IPlaylistItem>& iItem,
                                                                 const TRef<IMultiPlaylist>& iItems,
                                                                 const TRegions& iRegions, bool iFailsafe) {
    const TMultiEntries entries = ReadMultiEntries(iItems);
    if (UseMixer()) {
        TRef<IBassMixer> mixer = GetMixer();
        return TBassMultiAudioSource::Create(GetInstance(), iItem, entries, iRegions, mixer->GetChannel(),
                                             GetMixerSpeakers(), mixer, false, iFailsafe);
    }
    // Directly in the card's mixer, which stays open while the source lives.
    const int device = GetDevice();
    // Made before GetDeviceMixer is asked, so the card is already held when its mixer is fetched;
    // the source then takes over the hold.
    TRef<IDeviceLocker> card = MakeRef<TBassDeviceLocker>(GetInstance(), 0, device);
    return TBassMultiAudioSource::Create(GetInstance(), iItem, entries, iRegions,
                                         fManager->GetDeviceMixer(device), GetSpeakers(), card, false,
                                         iFailsafe);
}

} // namespace korvandi
