/*
 * Plays playlist items as channels of a mixer. A file, URL or stream is opened into a decoder,
 * wrapped in a decoding stream that works ahead, and added to the mixer; start, pause, seek, fade
 * and cue loop then act on that channel. What the channel reports back (end of input, end of fade,
 * a cue point reached) is posted as a message and handled later in HandleMessage. The cue data
 * keeps its position syncs on the same channel, so it must let go of it before the source does.
 * Direct sources take the mixer of a device, mix sources the one they are given, and both can move
 * their channel to another device.
 */
#include "audio/bass_sources.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <cmath>
#include <thread>

#include "audio/bass_devices.h"
#include "audio/silence_stream.h"
#include "audio/sound/channel.h"
#include "audio/sound/decoder.h"
#include "audio/sound/decoding_stream.h"
#include "audio/sound/mixer.h"
#include "audio/sound/sound_error.h"
#include "audio/stream_byte_reader.h"
#include "core/base/korvandi_stream.h"
#include "core/base/system_log.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/base_list.h"
#include "core/object/message_dispatcher.h"
#include "platform/clock.h"
#include "playlist/items/envelope.h"

namespace korvandi {

const TClassInfo TBassCueData::ClassInfo = ListClassInfo<TBassCueData>("TBassCueData");
const TClassInfo TBassNativeCueableSource::ClassInfo =
    TClassInfo::Of<TBassNativeCueableSource>("TBassNativeCueableSource").Queue(TQueueKind::qkDefault);
const TClassInfo TBassNativeFXCueableSource::ClassInfo =
    TClassInfo::Of<TBassNativeFXCueableSource>("TBassNativeFXCueableSource").Queue(TQueueKind::qkDefault);
const TClassInfo TBassMixCueableSource::ClassInfo =
    TClassInfo::Of<TBassMixCueableSource>("TBassMixCueableSource").Queue(TQueueKind::qkDefault);
const TClassInfo TBassFxMixCueableSource::ClassInfo =
    TClassInfo::Of<TBassFxMixCueableSource>("TBassFxMixCueableSource").Queue(TQueueKind::qkDefault);

namespace {

constexpr const char* kBassCategory = "bass";
constexpr const char* kGeneralSection = "General";
constexpr const char* kSetSyncError = "BASS_ChannelSetSync: error %s";
// With the cause's code.
constexpr const char* kGetLengthError = "BASS_ChannelGetLength: error %d";

} // namespace

// Channel callbacks hold a copy of this structure and post to a message handle, so they need no
// pointer to the source or the cue data. Without an instance or a dispatcher the message is
// dropped.
void TBassCallbackInfo::Post(const char* iType, TVariantArray iData) const {
    if (!Instance) return;
    if (IMessageDispatcher* dispatcher = Instance->GetMessageDispatcher())
        dispatcher->PostMessage(MessageHandle,
                                iData.empty() ? TBaseMessage::Create(iType, 0)
                                              : TBaseMessage::CreateWithData(iType, std::move(iData), 0));
}

// ---- Cue data -------------------------------------------------------------

void TBassCueData::SetChannel(std::shared_ptr<TChannel> iChannel, int iSampleRate) {
    TUpdateBracket bracket(*this);
    // The handles belong to the old channel, so they are removed before the pointer to it is
    // replaced.
    if (!iChannel) RemoveSyncs();
    fChannel = std::move(iChannel);
    fSampleRate = iSampleRate;
    Invalidate();
}

void TBassCueData::SetOffset(TTimeValue iValue) {
    TUpdateBracket bracket(*this);
    if (fOffset == iValue) return;
    fOffset = iValue;
    // The points themselves have not moved, but their syncs must: PlaceSyncs sees that fOffset
    // differs from fAppliedOffset and places them all anew.
    AddChangeFlags(kAllChangeFlags);
}

// Turns the handle carried by a cue message back into its cue point. The message arrives later
// than the sync fired, so the point may have been removed or placed anew by then; the result is
// null in that case.
TRef<ICueDataItem> TBassCueData::FindItemBySync(uint64_t iSync) {
    TReadBracket lock(*this);
    for (const auto& [key, sync] : fSyncs)
        if (sync.Handle == iSync) return sync.Item;
    return nullptr;
}

// The syncs are matched to the points here, after the base class has done its part of the update.
void TBassCueData::IncUpdateState() {
    TCueData::IncUpdateState();
    PlaceSyncs();
}

void TBassCueData::BeforeDestruction() {
    RemoveSyncs();
    TCueData::BeforeDestruction();
}

void TBassCueData::RemoveSyncs() {
    // A handle of 0 marks a point that was given no sync. Without a channel only the records are
    // dropped.
    if (fChannel)
        for (auto& [key, sync] : fSyncs)
            if (sync.Handle) fChannel->RemoveSync(sync.Handle);
    fSyncs.clear();
}

// Brings the channel's syncs in line with the points. Records of points that still exist move from
// fSyncs to a new map, keeping their handle where nothing changed; whatever stays behind in fSyncs
// has lost its point and is removed from the channel at the end.
void TBassCueData::PlaceSyncs() {
    if (!fChannel) return;
    std::map<ICueDataItem*, TSync> kept;
    for (int i = 0; i < GetCount(); ++i) {
        TRef<ICueDataItem> point = GetItem(i);
        TSync sync;
        if (auto found = fSyncs.find(point.Get()); found != fSyncs.end()) {
            sync = found->second;
            fSyncs.erase(found);
        }
        sync.Item = point;
        const TTimeValue position = point->GetPosition();
        // A point with the same position and offset keeps its sync, so changing one point does not
        // disturb those of the others.
        if (sync.Position != position || fOffset != fAppliedOffset) {
            if (sync.Handle) fChannel->RemoveSync(sync.Handle);
            sync.Handle = 0;
            sync.Position = position;
            bool wanted = true;
            if (TRef<IMarkerCueDataitem> marker = Supports<IMarkerCueDataitem>(point)) {
                const TCuePositionType type = marker->GetPositionType();
                // Markers get a sync only if they are of these five types and not at position 0.
                // Points that are not markers keep wanted as true, whatever their position.
                wanted = position != 0 && (type == ptHookFade || type == ptHookOut || type == ptStartNext ||
                                           type == ptFadeOut || type == ptCueOut);
            }
            if (wanted) {
                const TBassCallbackInfo info = fCallbackInfo;
                // Points are timed from the start of the item, the channel from the offset. At
                // 48000 frames a second, a point at 5.5 s with an offset of 2 s is placed at frame
                // 168000; one at 1.5 s would fall before the channel's start and is placed at
                // frame 0.
                sync.Handle = fChannel->SetSync(
                    TSyncKind::Position,
                    std::max<TFrames>(SecondsToFrames(position - fOffset, fSampleRate), 0),
                    [info](const TSyncEvent& e) {
                        info.Post(kMsgBassCueSync, {TVariant(static_cast<int64_t>(e.Sync))});
                    });
            }
        }
        kept.emplace(point.Get(), sync);
    }
    // What is left belongs to points that are gone.
    for (auto& [key, sync] : fSyncs)
        if (sync.Handle) fChannel->RemoveSync(sync.Handle);
    fSyncs = std::move(kept);
    // Remembered only once all syncs stand at this offset; the next run compares against it.
    fAppliedOffset = fOffset;
}

// ---- The channel source ---------------------------------------------------

TBaseBassSource::TBaseBassSource(const TCreateArgs& iArgs)
    : TBaseAudioSource(iArgs, TBassCueData::ClassInfo) {
    if (TRef<IConfiguration> config = GetInstance()->GetConfig())
        fInitialSleep = config->ReadInteger(kBassCategory, kGeneralSection, "InitialSleep", 1);
}

void TBaseBassSource::SetupChannel(std::shared_ptr<TChannel> iChannel) {
    // A missing channel is refused here, because most of the methods below use fChannel without
    // checking it.
    if (!iChannel) throw EBassAudio(BassErrorToText(secHandle), secHandle);
    fChannel = std::move(iChannel);
    // Times in seconds are converted at the mixer's rate, not the file's own: the decoders are
    // opened to deliver that rate.
    fSampleRate = fChannel->Mixer().Format().SampleRate;
    fCallbackInfo = {GetInstance(), GetMessageHandle()};
}

void TBaseBassSource::DoStart() {
    fChannel->SetVolume(DBToLinear(VolumeValue()));
    Prebuffer();
    // A scheduled start on the mixer's frame of that moment.
    const uint64_t at = ScheduledStart();
    // A moment of 0 means that nothing is scheduled: no frame is asked for, the comparison with
    // the clock fails and the channel plays at once. If the mixer has no frame for a real moment,
    // the time left becomes a delay: 250000 microseconds at 48000 frames a second are 12000
    // frames. A moment already past then also plays at once.
    const TFrames frame = at ? fChannel->Mixer().FrameAt(at) : kNoFrame;
    if (frame != kNoFrame) {
        fChannel->PlayAt(frame);
    } else if (const uint64_t now = MicroTickCount(); at > now) {
        // No timed block to reckon from (a card not rendering yet, an output
        // mixer that idles): a delay, counted from when the renderer takes
        // the command, so at most a block late.
        fChannel->Play(
            SecondsToFrames(static_cast<double>(at - now) / 1e6, fChannel->Mixer().Format().SampleRate));
    } else {
        fChannel->Play();
    }
}

void TBaseBassSource::DoPause() {
    fChannel->Pause();
}

void TBaseBassSource::DoStop() {
    fChannel->Stop();
    // The sync goes before the volume is set below, so that cutting a fade short is not reported
    // as its end.
    if (fFadeSync) {
        fChannel->RemoveSync(fFadeSync);
        fFadeSync = 0;
    }
    // Setting the volume also ends a running fade.
    fChannel->SetVolume(DBToLinear(VolumeValue()));
    // A stopped source begins from the start of its input when it is started again, whereas
    // DoPause leaves the position alone.
    fChannel->SetPosition(0);
}

void TBaseBassSource::DoFadeOut(TTimeValue iDuration) {
    const TBassCallbackInfo info = fCallbackInfo;
    // The sync is set before the slide begins, so even a very short fade cannot end unnoticed. If
    // it cannot be set, the exception comes before the volume has changed.
    fFadeSync = fChannel->SetSync(
        TSyncKind::SlideEnd, 0, [info](const TSyncEvent&) { info.Post(kMsgBassEndOfFade); }, true);
    if (!fFadeSync) throw EBassAudio(fmt::sprintf(kSetSyncError, BassErrorToText(secHandle)), secHandle);
    // The duration is cut to whole milliseconds first: 1.5004 s becomes 1.5 s, which is 72000
    // frames at 48000 a second.
    fChannel->SlideVolume(0.0f, SecondsToFrames(std::trunc(iDuration * 1000) / 1000, fSampleRate));
}

void TBaseBassSource::ApplyVolume(float iValue) {
    // Before there is a channel nothing is sent; DoStart and StartAfter set the volume again from
    // VolumeValue().
    if (fChannel) fChannel->SetVolume(DBToLinear(iValue));
}

void TBaseBassSource::ApplyAmplification(float iValue) {
    if (fChannel) fChannel->SetAmplification(DBToLinear(iValue));
}

// Receives what the channel's callbacks posted. The callbacks themselves only post, so the
// reactions that change the source's state run here.
void TBaseBassSource::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseAudioSource::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgBassEOF) {
        // Input that broke off ends the channel just as input that played out does. Only the
        // decoder's error text tells them apart: it is logged, and the end is handled the same
        // way.
        const std::string error = EndError();
        if (!error.empty()) SystemLogError(error);
        HandleEOF();
    } else if (type == kMsgBassEndOfFade) {
        HandleEndOfFade();
    } else if (type == kMsgBassCueSync && iMessage->GetDataCount() > 0) {
        if (TRef<IBassCueData> cueData = Supports<IBassCueData>(GetCueData()))
            HandleCueDataSync(
                cueData->FindItemBySync(static_cast<uint64_t>(iMessage->GetData(0).AsInteger())));
    }
}

void TBaseBassSource::BeforeDestruction() {
    MarkDestroying();
    // The points are cleared and the cue data detached while the channel still exists, because
    // removing the syncs needs it. Only then is the channel released.
    GetCueData()->Clear();
    if (TRef<IBassCueData> cueData = Supports<IBassCueData>(GetCueData())) cueData->SetChannel(nullptr, 0);
    // Leaves the mixer at once; syncs of the channel are forgotten with it.
    fChannel.reset();
    fCallbackInfo = {};
    TBaseAudioSource::BeforeDestruction();
}

// ---- Cueable --------------------------------------------------------------

TBaseBassCueableSource::TBaseBassCueableSource(const TCreateArgs& iArgs) : TBaseBassSource(iArgs) {
    if (TRef<IConfiguration> config = GetInstance()->GetConfig())
        fVolumeEnvelopeEnabled = config->ReadOnOff(kBassCategory, kGeneralSection, "VolumeEnvelope", true);
}

// Decodes a named input to two channels at the mixer's rate. Decoder errors leave as the audio
// exception that BassOpenError makes of them.
void TBaseBassCueableSource::OpenFile(const std::string& iFileName, const std::shared_ptr<TMixer>& iMixer,
                                      int iSpeakers, bool iNeedLength) {
    std::unique_ptr<TDecoder> decoder;
    try {
        decoder = TDecoder::OpenFile(iFileName, {iMixer->Format().SampleRate, 2});
    } catch (const ESoundError& e) {
        throw BassOpenError(e, secFileOpen);
    }
    // Both kinds of source ask for this with URLs: input of unknown length is refused before a
    // channel has been added to the mixer.
    if (iNeedLength && decoder->Length() == kNoFrame)
        throw EBassAudio(fmt::sprintf(kGetLengthError, static_cast<int>(secNotAvailable)), secNotAvailable);
    Join(std::make_shared<TDecodingStream>(std::move(decoder)), iMixer, iSpeakers);
}

void TBaseBassCueableSource::OpenStream(const TRef<IKorvandiStream>& iStream,
                                        const std::shared_ptr<TMixer>& iMixer, int iSpeakers) {
    fStream = iStream;
    std::unique_ptr<TDecoder> decoder;
    try {
        // Silence is made at the mixer's rate rather than converted to it.
        if (auto* silence = dynamic_cast<TSilenceStream*>(iStream.Get()))
            decoder = silence->CreateDecoder({iMixer->Format().SampleRate, 2}, GetItem()->GetSummary());
        // Reached by ordinary streams, and by a silence stream that gave no decoder of its own;
        // both are read as bytes.
        if (!decoder)
            decoder = TDecoder::OpenReader(std::make_shared<TStreamByteReader>(iStream),
                                           GetItem()->GetSummary(), {iMixer->Format().SampleRate, 2});
    } catch (const ESoundError& e) {
        throw BassOpenError(e, secFileOpen);
    }
    Join(std::make_shared<TDecodingStream>(std::move(decoder)), iMixer, iSpeakers);
}

// Puts the decoded input on the mixer. The order matters: the source keeps its own reference
// before the pointer is moved into the channel, and the first block is decoded before the mixer
// can ask for it.
void TBaseBassCueableSource::Join(std::shared_ptr<TDecodingStream> iSource,
                                  const std::shared_ptr<TMixer>& iMixer, int iSpeakers) {
    fStreamSource = iSource;
    // Builds run ahead of playing (prebuffering): the first block is ready when the start comes.
    fStreamSource->WaitReady();
    std::shared_ptr<TChannel> channel = iMixer->AddChannel(std::move(iSource));
    try {
        // 0 leaves the channel on the pair it was added with. fChannel is not set until the pair
        // has been accepted, so a refused pair leaves the source without a channel.
        if (iSpeakers != 0) channel->SetSpeakerPair(iSpeakers);
    } catch (const ESoundError& e) {
        throw BassError(e, secSpeaker);
    }
    SetupChannel(std::move(channel));
}

void TBaseBassCueableSource::SetupChannel(std::shared_ptr<TChannel> iChannel) {
    // Runs first because it fills fChannel, fSampleRate and fCallbackInfo, which the syncs and the
    // cue data below take over.
    TBaseBassSource::SetupChannel(std::move(iChannel));
    const TBassCallbackInfo info = fCallbackInfo;
    if (!fChannel->SetSync(TSyncKind::End, 0, [info](const TSyncEvent&) { info.Post(kMsgBassEOF); }))
        throw EBassAudio(fmt::sprintf(kSetSyncError, BassErrorToText(secHandle)), secHandle);
    if (TRef<IBassCueData> cueData = Supports<IBassCueData>(GetCueData())) {
        // The callback information comes before the channel: once the cue data has a channel, each
        // sync it places copies that information into its callback.
        cueData->SetCallbackInfo(fCallbackInfo);
        cueData->SetChannel(fChannel, fSampleRate);
    }
}

bool TBaseBassCueableSource::GetIsPlaying() {
    TReadLock lock(*fLock);
    // A source looping at a cue point counts as playing although its playing flag is not set. Code
    // that must tell the two apart asks IsPlayingFlag() directly.
    return IsPlayingFlag() || fCueMode;
}

TTimeValue TBaseBassCueableSource::DoGetDuration() {
    const TFrames length = fChannel->Length();
    // Input of unknown length reports a duration of 0.
    return length == kNoFrame ? 0 : FramesToSeconds(length, fSampleRate);
}

TTimeValue TBaseBassCueableSource::DoGetPosition() {
    // The channel circles through the loop in cue mode, so the fixed cue point is reported instead
    // of a position that keeps jumping back.
    if (fCueMode) return fCueModeStart;
    return FramesToSeconds(fChannel->Position(), fSampleRate);
}

void TBaseBassCueableSource::DoSetPosition(TTimeValue iValue) {
    // A seek would take the channel out of the cue loop, so it is ignored until cue mode ends.
    if (fCueMode) return;
    fChannel->SetPosition(SecondsToFrames(std::max(iValue, 0.0), fSampleRate));
}

// Repeats a short stretch from iPosition. DoStart is called directly, which sets the channel going
// without marking the source as playing; EndCueMode relies on that difference.
void TBaseBassCueableSource::CueModeOn(TTimeValue iPosition) {
    TUpdateBracket bracket(*this);
    fChannel->ClearLoop();
    SetPosition(iPosition);
    fCueModeStart = iPosition;
    const TFrames start = SecondsToFrames(iPosition, fSampleRate);
    fChannel->SetLoop(start, start + SecondsToFrames(kCueLoop, fSampleRate));
    // Needed when cue mode is already on and only the point changes: DoSetPosition ignores seeks
    // then, so the channel has to be moved directly.
    fChannel->SetPosition(start);
    DoStart();
    fCueMode = true;
}

void TBaseBassCueableSource::Pause() {
    TUpdateBracket bracket(*this);
    // Ends the loop before the ordinary pause, so a channel running only for the cue is paused as
    // well. Stop does the same with its own ending.
    EndCueMode(false);
    TBaseBassSource::Pause();
}

void TBaseBassCueableSource::Stop() {
    TUpdateBracket bracket(*this);
    EndCueMode(true);
    TBaseBassSource::Stop();
}

void TBaseBassCueableSource::EndCueMode(bool iStop) {
    if (!fCueMode) return;
    fChannel->ClearLoop();
    fCueMode = false;
    // A source that is really playing loses only its loop here; the caller's base method deals
    // with the channel. Otherwise the channel was running just for the cue and is halted now, back
    // at 0 for a stop or where it stands for a pause.
    if (IsPlayingFlag()) return;
    if (iStop)
        DoStop();
    else
        DoPause();
}

// Unlike EndCueMode this leaves the channel running, so the sound goes on past the end of the
// loop.
void TBaseBassCueableSource::CueModeOff() {
    TUpdateBracket bracket(*this);
    fChannel->ClearLoop();
    fCueMode = false;
}

void TBaseBassCueableSource::ApplyVolumeEnvelope(const TRef<IEnvelope>& iValue) {
    if (!fVolumeEnvelopeEnabled || !fChannel) return;
    TTimeValueArray positions;
    TSingleArray values;
    if (iValue) iValue->GetSortedPoints(positions, values);
    // No envelope and an envelope without points mean the same: the channel's envelope is removed.
    if (positions.empty()) {
        fChannel->SetEnvelope({});
        return;
    }
    // Full level at the start and at the end, the points in between.
    std::vector<TEnvelopeGain> nodes{{0, 1.0f}};
    // Levels come in decibels and are stored as factors. At 48000 frames a second, a single point
    // of -6 dB at 2 s in a 10 s file gives the nodes (0, 1.0), (96000, about 0.5) and (480000,
    // 1.0).
    for (size_t i = 0; i < positions.size(); ++i)
        nodes.push_back({SecondsToFrames(positions[i], fSampleRate), DBToLinear(values[i])});
    const TFrames length = fChannel->Length();
    // With an unknown length there is no end to place a node at, so the last point closes the
    // list.
    if (length != kNoFrame) nodes.push_back({length, 1.0f});
    fChannel->SetEnvelope(std::move(nodes));
}

// Lets the mixer start this channel from the leader's, without waiting for a message to be
// handled. It returns false, leaving the start to the caller, when the leader is of another kind,
// is this source or is in cue mode, or when this source is already playing.
bool TBaseBassCueableSource::StartAfter(const TRef<IAudioSource>& iLeader, TTimeValue iLeaderPosition) {
    auto* leader = dynamic_cast<TBaseBassCueableSource*>(iLeader.Get());
    if (!leader || leader == this) return false;
    std::shared_ptr<TChannel> leaderChannel;
    {
        // The leader is locked only while its channel is fetched. Its lock is released before this
        // source's own is taken, so two sources chained to each other cannot block one another
        // here.
        TReadBracket lock(*leader);
        if (leader->fCueMode) return false;
        leaderChannel = leader->fChannel;
    }
    TUpdateBracket bracket(*this);
    if (!fChannel || !leaderChannel || fCueMode || GetIsPlaying()) return false;
    fChannel->SetVolume(DBToLinear(VolumeValue()));
    Prebuffer();
    // Read after Prebuffer, which has applied queued seeks, so this is the place the channel
    // really waits at. CancelStartAfter returns to it.
    fChainedFrom = fChannel->Position();
    return fChannel->PlayAfter(
        *leaderChannel, iLeaderPosition < 0 ? kNoFrame : SecondsToFrames(iLeaderPosition, fSampleRate));
}

void TBaseBassCueableSource::CancelStartAfter() {
    TUpdateBracket bracket(*this);
    if (!fChannel) return;
    // The chain is cancelled before the channel's state is checked; otherwise it could still start
    // the channel just after the check.
    fChannel->CancelPlayAfter();
    // Started by the chain but not told to start since: back to where it waited.
    if (fChainedFrom != kNoFrame && !GetIsPlaying() && fChannel->IsActive()) {
        fChannel->Stop();
        fChannel->SetPosition(fChainedFrom);
    }
    // Forgotten in every case, also when the source has been started properly since, so
    // StartedByChain no longer answers true.
    fChainedFrom = kNoFrame;
}

// True between the moment the leader set the channel going and the moment this source is itself
// told to start: the channel is active while the source does not count as playing.
bool TBaseBassCueableSource::StartedByChain() {
    TReadBracket lock(*this);
    return fChannel && fChainedFrom != kNoFrame && !GetIsPlaying() && fChannel->IsActive();
}

void TBaseBassCueableSource::Prebuffer() {
    // Seeks still queued for the renderer (loading sets the position) reach
    // the decoder first; what it then prepares is what the channel reads.
    if (fChannel) fChannel->ApplyPosition();
    if (fStreamSource) fStreamSource->WaitReady();
}

// The channel takes tempo and pitch together, so each of these two methods passes the other's
// present value along. Sources made without pitching ignore both.
void TBaseBassCueableSource::ApplyTempo(float iValue) {
    if (fPitching && fChannel) fChannel->SetTempo(iValue, GetPitch());
}
void TBaseBassCueableSource::ApplyPitch(float iValue) {
    if (fPitching && fChannel) fChannel->SetTempo(GetTempo(), iValue);
}

std::string TBaseBassCueableSource::EndError() {
    return fStreamSource ? fStreamSource->Error() : std::string();
}

void TBaseBassCueableSource::BeforeDestruction() {
    // The base method releases the channel first, then the decoding stream it read from is let go.
    TBaseBassSource::BeforeDestruction();
    fStreamSource.reset();
}

// ---- Direct and mixer sources ---------------------------------------------

TRef<IAudioSource> TBassNativeCueableSource::Create(const TRef<IInstanceData>& iInstance,
                                                    const TRef<IPlaylistItem>& iItem, uint32_t iStreamFlags,
                                                    int iSpeakers, int iDevice, const TSourceInput& iInput,
                                                    bool iPitching) {
    TRef<TBassNativeCueableSource> source =
        iPitching ? TRef<TBassNativeCueableSource>(CreateObject<TBassNativeFXCueableSource>(iInstance))
                  : CreateObject<TBassNativeCueableSource>(iInstance);
    // The item must be set before Open, because OpenStream reads its summary.
    source->SetItem(iItem);
    source->fStreamFlags = iStreamFlags;
    source->fSpeakers = iSpeakers;
    source->fDevice = iDevice;
    // Taken before Open, which asks for this device's mixer; the source then holds the lock as
    // long as it uses the card.
    source->fDeviceLock = MakeRef<TBassDeviceLocker>(iInstance, 0, iDevice);
    source->Open(iInput);
    return TRef<IAudioSource>(source);
}

void TBassNativeCueableSource::Open(const TSourceInput& iInput) {
    const std::shared_ptr<TMixer> mixer = GetBassManager(GetInstance())->GetDeviceMixer(fDevice);
    if (iInput.Kind == TSourceInput::siStream)
        OpenStream(iInput.Stream, mixer, fSpeakers);
    else
        OpenFile(iInput.Name, mixer, fSpeakers, iInput.Kind == TSourceInput::siURL);
}

// The counterpart of CanMoveMixChannel: direct sources accept only devices without a software
// mixer, mix sources only those with one. A playing channel therefore never changes from one kind
// to the other.
bool CanMoveDirectChannel(const TRef<IAudioDevice>& iDevice) {
    TRef<IBassNativeAudioDevice> device = Supports<IBassNativeAudioDevice>(iDevice);
    return device && !device->UseMixer();
}

void MoveDirectChannel(const TRef<IInstanceData>& iInstance, TChannel& ioChannel,
                       const TRef<IAudioDevice>& iDevice, TRef<IDeviceLocker>& ioLock, int& ioDevice,
                       int& ioSpeakers) {
    TRef<IBassNativeAudioDevice> device = Supports<IBassNativeAudioDevice>(iDevice);
    if (!device) throw Exception(kChangeDeviceNotSupported);
    const int d = device->GetDevice();
    const int s = device->GetSpeakers();
    // Nothing to do for the same card and pair. A new pair on the same card needs neither another
    // mixer nor another lock.
    if (d == ioDevice && s == ioSpeakers) return;
    try {
        if (d != ioDevice) {
            // The old card stays open until the channel has left it.
            TRef<IDeviceLocker> lock = MakeRef<TBassDeviceLocker>(iInstance, 0, d);
            ioChannel.MoveTo(GetBassManager(iInstance)->GetDeviceMixer(d), s);
            ioLock = lock;
        } else {
            ioChannel.SetSpeakerPair(s);
        }
    } catch (const ESoundError& e) {
        throw BassError(e, secFormat);
    }
    // Recorded only after the move has succeeded. If it throws, the caller's lock, device and pair
    // still describe the old place.
    ioDevice = d;
    ioSpeakers = s;
}

bool CanMoveMixChannel(const TRef<IAudioDevice>& iDevice) {
    TRef<IBassAudioDevice> device = Supports<IBassAudioDevice>(iDevice);
    return device && device->UseMixer();
}

void MoveMixChannel(TChannel& ioChannel, const TRef<IAudioDevice>& iDevice, TRef<IBassMixer>& ioMixer) {
    TRef<IBassAudioDevice> device = Supports<IBassAudioDevice>(iDevice);
    if (!device) throw Exception(kChangeDeviceNotSupported);
    TRef<IBassMixer> mixer = device->GetMixer();
    // One mixer for the whole card (multichannel software mixing): the
    // device's pair routes the channel there.
    const int speakers = device->GetMixerSpeakers();
    // Compares the mixers behind the two objects, not the objects themselves: different ones may
    // stand for the same card, and then only another speaker pair is a reason to move.
    if (mixer->GetChannel() == ioMixer->GetChannel() && speakers == ioChannel.SpeakerPair()) return;
    try {
        ioChannel.MoveTo(mixer->GetChannel(), speakers);
    } catch (const ESoundError& e) {
        throw BassError(e, secFormat);
    }
    // The old mixer is held until the channel has left it, and is kept if the move fails.
    ioMixer = mixer;
}

bool TBassNativeCueableSource::CanChangeDevice(const TRef<IAudioDevice>& iDevice,
                                               const TRef<IAudioDeviceList>& iRegionDevices) {
    return CanMoveDirectChannel(iDevice);
}

void TBassNativeCueableSource::ChangeDevice(const TRef<IAudioDevice>& iDevice,
                                            const TRef<IAudioDeviceList>& iRegionDevices) {
    TUpdateBracket bracket(*this);
    MoveDirectChannel(GetInstance(), *fChannel, iDevice, fDeviceLock, fDevice, fSpeakers);
}

TRef<IAudioSource> TBassMixCueableSource::Create(const TRef<IInstanceData>& iInstance,
                                                 const TRef<IPlaylistItem>& iItem, uint32_t iStreamFlags,
                                                 int iSpeakers, const TRef<IBassMixer>& iMixer,
                                                 const TSourceInput& iInput, bool iPitching) {
    TRef<TBassMixCueableSource> source =
        iPitching ? TRef<TBassMixCueableSource>(CreateObject<TBassFxMixCueableSource>(iInstance))
                  : CreateObject<TBassMixCueableSource>(iInstance);
    source->SetItem(iItem);
    source->fStreamFlags = iStreamFlags;
    source->fSpeakers = iSpeakers;
    // Device 0 is locked here, not an output card as in the direct source: the sound leaves
    // through the mixer handed in.
    source->fDeviceLock = MakeRef<TBassDeviceLocker>(iInstance, 0, 0);
    source->fMixer = iMixer;
    if (iInput.Kind == TSourceInput::siStream)
        source->OpenStream(iInput.Stream, iMixer->GetChannel(), iSpeakers);
    else
        source->OpenFile(iInput.Name, iMixer->GetChannel(), iSpeakers, iInput.Kind == TSourceInput::siURL);
    return TRef<IAudioSource>(source);
}

bool TBassMixCueableSource::CanChangeDevice(const TRef<IAudioDevice>& iDevice,
                                            const TRef<IAudioDeviceList>& iRegionDevices) {
    return CanMoveMixChannel(iDevice);
}

void TBassMixCueableSource::ChangeDevice(const TRef<IAudioDevice>& iDevice,
                                         const TRef<IAudioDeviceList>& iRegionDevices) {
    TUpdateBracket bracket(*this);
    // fMixer is updated by the call, so the next change compares with the mixer the channel is on
    // by then.
    MoveMixChannel(*fChannel, iDevice, fMixer);
}

} // namespace korvandi
