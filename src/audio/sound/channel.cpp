#include "audio/sound/channel.h"

#include <algorithm>

#include "audio/sound/mixer.h"
#include "audio/sound/mixer_nodes.h"

namespace korvandi {

TChannel::TChannel(std::shared_ptr<TMixer> iMixer, std::shared_ptr<ISampleSource> iSource,
                   TChannelNode* iNode)
    : fMixer(std::move(iMixer)), fSource(std::move(iSource)), fNode(iNode),
      fOutputChannels(fMixer->Format().Channels) {}

TChannel::~TChannel() {
    std::lock_guard lock(fMutex);
    for (uint64_t sync : fSyncs)
        fMixer->Relay().RemoveCallback(sync);
    TCommand command;
    command.Kind = TCommandKind::RemoveChannel;
    Send(command);
}

uint64_t TChannel::Send(TCommand iCommand) {
    iCommand.Channel = fNode;
    iCommand.Seq = ++fSeq;
    fMixer->Send(iCommand);
    return iCommand.Seq;
}

bool TChannel::Applied(uint64_t iSeq) const {
    // Acquire pairs with the renderer's release: its state for that command is visible.
    return fNode->AppliedSeq.load(std::memory_order_acquire) >= iSeq;
}

void TChannel::Transport(TCommandKind iKind, TChannelState iRequested, TFrames iDelay) {
    std::lock_guard lock(fMutex);
    fRequestedState = iRequested;
    fStateSeq = Send({.Kind = iKind, .A = iDelay});
}

void TChannel::Play(TFrames iDelay) {
    iDelay = std::max<TFrames>(iDelay, 0);
    Transport(TCommandKind::Play, iDelay > 0 ? TChannelState::Waiting : TChannelState::Playing, iDelay);
}

void TChannel::Pause() {
    Transport(TCommandKind::Pause, TChannelState::Paused);
}

void TChannel::Stop() {
    Transport(TCommandKind::Stop, TChannelState::Stopped);
}

TChannelState TChannel::State() const {
    std::lock_guard lock(fMutex);
    if (!Applied(fStateSeq)) return fRequestedState;
    // Relaxed: ordered by the acquire in Applied.
    return fNode->PublishedState.load(std::memory_order_relaxed);
}

bool TChannel::IsActive() const {
    const TChannelState state = State();
    return state == TChannelState::Playing || state == TChannelState::Waiting;
}

TFrames TChannel::Position() const {
    std::lock_guard lock(fMutex);
    if (!Applied(fPositionSeq)) return fRequestedPosition;
    return HeardPosition(fNode->PositionCell.Load(), fMixer->Latency());
}

void TChannel::SetPosition(TFrames iFrame) {
    std::lock_guard lock(fMutex);
    TCommand command;
    command.Kind = TCommandKind::Seek;
    command.A = std::max<TFrames>(iFrame, 0);
    fRequestedPosition = command.A;
    fPositionSeq = Send(command);
}

TFrames TChannel::Length() const {
    return fSource->Length();
}

void TChannel::SetVolume(float iVolume) {
    std::lock_guard lock(fMutex);
    TCommand command;
    command.Kind = TCommandKind::SetVolume;
    command.Value = fVolume = iVolume;
    Send(command);
}

void TChannel::SlideVolume(float iTarget, TFrames iDuration) {
    std::lock_guard lock(fMutex);
    TCommand command;
    command.Kind = TCommandKind::SlideVolume;
    command.Value = fVolume = iTarget;
    command.A = iDuration;
    fSlideSeq = Send(command);
}

float TChannel::Volume() const {
    std::lock_guard lock(fMutex);
    return fVolume;
}

void TChannel::SetPan(float iPan) {
    std::lock_guard lock(fMutex);
    TCommand command;
    command.Kind = TCommandKind::SetPan;
    command.Value = fPan = std::clamp(iPan, -1.0f, 1.0f);
    Send(command);
}

void TChannel::SlidePan(float iTarget, TFrames iDuration) {
    std::lock_guard lock(fMutex);
    TCommand command;
    command.Kind = TCommandKind::SlidePan;
    command.Value = fPan = std::clamp(iTarget, -1.0f, 1.0f);
    command.A = iDuration;
    fSlideSeq = Send(command);
}

float TChannel::Pan() const {
    std::lock_guard lock(fMutex);
    return fPan;
}

bool TChannel::IsSliding() const {
    std::lock_guard lock(fMutex);
    // A slide asked for but not yet started counts as sliding (unless it is
    // zero frames long, which ends where it starts).
    if (!Applied(fSlideSeq)) return true;
    // Relaxed: ordered by the acquire in Applied.
    return fNode->Sliding.load(std::memory_order_relaxed);
}

void TChannel::SendLocked(const TCommand& iCommand) {
    std::lock_guard lock(fMutex);
    Send(iCommand);
}

void TChannel::SetAmplification(float iGain) {
    SendLocked({.Kind = TCommandKind::SetAmplification, .Value = iGain});
}

void TChannel::SetTempo(float iTempoPercent, float iPitchSemitones) {
    SendLocked({.Kind = TCommandKind::SetTempo, .Value = iTempoPercent, .Value2 = iPitchSemitones});
}

void TChannel::SetEndAt(TFrames iFrame) {
    SendLocked({.Kind = TCommandKind::SetEndAt, .A = iFrame < 0 ? kNoFrame : iFrame});
}

void TChannel::SetLoop(TFrames iStart, TFrames iEnd) {
    SendLocked({.Kind = TCommandKind::SetLoop, .A = iStart, .B = iEnd});
}

void TChannel::ClearLoop() {
    SetLoop(kNoFrame, kNoFrame);
}

uint64_t TChannel::SetSync(TSyncKind iKind, TFrames iFrame, TSyncCallback iCallback, bool iOneShot) {
    std::lock_guard lock(fMutex);
    auto sync = std::make_unique<TSyncNode>();
    sync->Id = fMixer->Relay().AddCallback(std::move(iCallback), iOneShot);
    sync->Kind = iKind;
    sync->Frame = iFrame;
    sync->OneShot = iOneShot;
    fSyncs.push_back(sync->Id);
    TCommand command;
    command.Kind = TCommandKind::AddSync;
    command.Sync = sync.release();
    command.SyncId = command.Sync->Id;
    Send(command);
    return command.SyncId;
}

void TChannel::RemoveSync(uint64_t iSync) {
    std::lock_guard lock(fMutex);
    if (std::erase(fSyncs, iSync) == 0) return;
    fMixer->Relay().RemoveCallback(iSync);
    TCommand command;
    command.Kind = TCommandKind::RemoveSync;
    command.SyncId = iSync;
    Send(command);
}

TLevels TChannel::TakeLevels() {
    return fNode->Peaks.Take(fOutputChannels);
}

uint64_t TChannel::Underruns() const {
    // Relaxed: a statistic.
    return fNode->Underruns.load(std::memory_order_relaxed);
}

} // namespace korvandi
