/*
 * Controls one node of a mixer's renderer from other threads by sending it numbered commands. Send
 * stamps each command with the node and the next number, and the queries compare such a number
 * with the one the node has published: until it is reached they answer what was asked for,
 * afterwards what the renderer reports. fMutex keeps the numbers, the remembered requests and the
 * sending in one order. Larger objects such as loop caches, envelopes and matrices are built here
 * and handed over as raw pointers inside a command.
 */
#include "audio/sound/channel.h"

#include <algorithm>

#include "audio/sound/mixer.h"
#include "audio/sound/mixer_nodes.h"
#include "audio/sound/sound_error.h"

namespace korvandi {

// The format is read through fMixer because iMixer has been moved from by then; this needs fMixer
// declared before fOutputChannels.
TChannel::TChannel(std::shared_ptr<TMixer> iMixer, std::shared_ptr<ISampleSource> iSource,
                   TChannelNode* iNode)
    : fMixer(std::move(iMixer)), fSource(std::move(iSource)), fNode(iNode),
      fOutputChannels(fMixer->Format().Channels) {}

TChannel::~TChannel() {
    std::lock_guard lock(fMutex);
    // Callbacks go first, since the renderer may still reach a sync until it takes RemoveChannel.
    for (uint64_t sync : fSyncs)
        fMixer->Relay().RemoveCallback(sync);
    TCommand command;
    command.Kind = TCommandKind::RemoveChannel;
    Send(command);
}

// Numbers start at 1, so a remembered 0 means "never asked" and counts as applied. They run on
// across MoveTo, because the node and its published number move along.
uint64_t TChannel::Send(TCommand iCommand) {
    iCommand.Channel = fNode;
    iCommand.Seq = ++fSeq;
    fMixer->Send(iCommand);
    return iCommand.Seq;
}

// Not an exact match, as the renderer may have gone further: with 2 published, a Play numbered 1
// is applied and a Pause numbered 3 is not, so State answers Paused.
bool TChannel::Applied(uint64_t iSeq) const {
    // Acquire pairs with the renderer's release: its state for that command is visible.
    return fNode->AppliedSeq.load(std::memory_order_acquire) >= iSeq;
}

// State and number change under one lock, so State() cannot pair a new request with an old number.
void TChannel::Transport(TCommandKind iKind, TChannelState iRequested, TFrames iDelay) {
    std::lock_guard lock(fMutex);
    fRequestedState = iRequested;
    fStateSeq = Send({.Kind = iKind, .A = iDelay});
}

void TChannel::Play(TFrames iDelay) {
    iDelay = std::max<TFrames>(iDelay, 0);
    Transport(TCommandKind::Play, iDelay > 0 ? TChannelState::Waiting : TChannelState::Playing, iDelay);
}

void TChannel::PlayAt(TFrames iMixerFrame) {
    // An estimate that serves State() until the command is taken; the renderer gets the frame
    // itself. With 48000 frames rendered, 48000 counts as Playing and 48001 as Waiting.
    const bool ahead = iMixerFrame > fMixer->RenderedFrames();
    Transport(TCommandKind::PlayAt, ahead ? TChannelState::Waiting : TChannelState::Playing,
              std::max<TFrames>(iMixerFrame, 0));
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
    // State() takes fMutex, which is not recursive, so IsActive must not be called with it held.
    const TChannelState state = State();
    return state == TChannelState::Playing || state == TChannelState::Waiting;
}

TFrames TChannel::Position() const {
    std::lock_guard lock(fMutex);
    // The requested frame is answered as it is, without the latency correction, until the seek is
    // applied.
    if (!Applied(fPositionSeq)) return fRequestedPosition;
    return HeardPosition(fNode->PositionCell.Load(), fMixer->Latency());
}

void TChannel::ApplyPosition() {
    uint64_t seq = 0;
    {
        std::lock_guard lock(fMutex);
        // Still 0 if no position was ever set; Applied then holds and the mixer is left alone.
        seq = fPositionSeq;
    }
    // Taking the mixer from its renderer only when a seek waits keeps that
    // rare: a start after a load, not every arming of a chained start.
    if (!Applied(seq)) fMixer->ApplyCommands();
}

void TChannel::SetPosition(TFrames iFrame) {
    std::lock_guard lock(fMutex);
    TCommand command;
    command.Kind = TCommandKind::Seek;
    command.A = std::max<TFrames>(iFrame, 0);
    fRequestedPosition = command.A;
    fPositionSeq = Send(command);
}

// Needs no lock: fSource is not reassigned after construction.
TFrames TChannel::Length() const {
    return fSource->Length();
}

void TChannel::SetVolume(float iVolume) {
    std::lock_guard lock(fMutex);
    TCommand command;
    command.Kind = TCommandKind::SetVolume;
    // Leaves fSlideSeq alone, so IsSliding may still answer true until the renderer takes this
    // command and ends the slide.
    command.Value = fVolume = iVolume;
    Send(command);
}

void TChannel::SlideVolume(float iTarget, TFrames iDuration) {
    std::lock_guard lock(fMutex);
    TCommand command;
    command.Kind = TCommandKind::SlideVolume;
    // The target is remembered at once, so Volume() answers the end value while the slide is still
    // running.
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
    // Volume and pan slides share this number. The later one is the higher, so once it is applied
    // the earlier slide has been taken too.
    fSlideSeq = Send(command);
}

bool TChannel::IsSliding() const {
    std::lock_guard lock(fMutex);
    // A slide asked for but not yet started counts as sliding (unless it is
    // zero frames long, which ends where it starts).
    if (!Applied(fSlideSeq)) return true;
    // Relaxed: ordered by the acquire in Applied.
    return fNode->Sliding.load(std::memory_order_relaxed);
}

// For commands whose effect no query here has to bridge. Calling it with fMutex held would lock
// the mutex twice; use Send there.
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
    std::unique_ptr<TLoopCacheNode> cache;
    // At 44100 Hz the limit is 441000 frames: a loop of that length gets a cache, one frame more
    // does not. Without a cache the command still goes out, with a null Object.
    if (iStart >= 0 && iEnd > iStart && iEnd - iStart <= kLoopCacheSeconds * fSource->Format().SampleRate)
        cache = std::make_unique<TLoopCacheNode>(iStart, iEnd - iStart, fSource->Format().Channels);
    std::lock_guard lock(fMutex);
    TCommand command;
    command.Kind = TCommandKind::SetLoop;
    command.A = iStart;
    command.B = iEnd;
    // Ownership leaves with the command; nothing here frees the node any more.
    command.Object = cache.release();
    Send(command);
}

void TChannel::ClearLoop() {
    SendLocked({.Kind = TCommandKind::SetLoop, .A = kNoFrame, .B = kNoFrame});
}

uint64_t TChannel::SetSync(TSyncKind iKind, TFrames iFrame, TSyncCallback iCallback, bool iOneShot) {
    std::lock_guard lock(fMutex);
    auto sync = std::make_unique<TSyncNode>();
    // Registered before the command is sent, so the callback is known by the time the renderer can
    // reach the sync. The node carries just the id.
    sync->Id = fMixer->Relay().AddCallback(std::move(iCallback), iOneShot);
    sync->Kind = iKind;
    sync->Frame = iFrame;
    sync->OneShot = iOneShot;
    fSyncs.push_back(sync->Id);
    TCommand command;
    command.Kind = TCommandKind::AddSync;
    command.Sync = sync.release();
    // Copied while the node is still ours: after Send the renderer may use or drop it, so the
    // return reads the command's own copy.
    command.SyncId = command.Sync->Id;
    Send(command);
    return command.SyncId;
}

void TChannel::RemoveSync(uint64_t iSync) {
    std::lock_guard lock(fMutex);
    // An unknown or already removed handle ends here, without a command.
    if (std::erase(fSyncs, iSync) == 0) return;
    fMixer->Relay().RemoveCallback(iSync);
    TCommand command;
    command.Kind = TCommandKind::RemoveSync;
    command.SyncId = iSync;
    Send(command);
}

TLevels TChannel::TakeLevels() {
    std::lock_guard lock(fMutex);
    // fOutputChannels follows the mixer in MoveTo, under the same lock.
    return fNode->Peaks.Take(fOutputChannels);
}

TMixer& TChannel::Mixer() const {
    std::lock_guard lock(fMutex);
    // The reference does not keep the mixer alive, and after a later MoveTo it still names the
    // former one.
    return *fMixer;
}

void TChannel::SetEnvelope(std::vector<TEnvelopeGain> iPoints) {
    std::unique_ptr<TEnvelopeNode> envelope;
    if (!iPoints.empty()) {
        envelope = std::make_unique<TEnvelopeNode>();
        // Stable, so two points on one frame keep the caller's order: gain 1 then 0 at frame 1000
        // stays a step down.
        std::stable_sort(iPoints.begin(), iPoints.end(),
                         [](const TEnvelopeGain& a, const TEnvelopeGain& b) { return a.Frame < b.Frame; });
        envelope->Points = std::move(iPoints);
    }
    std::lock_guard lock(fMutex);
    TCommand command;
    command.Kind = TCommandKind::SetEnvelope;
    command.Object = envelope.release();
    Send(command);
}

void TChannel::SendSpeakerPair(int iPair) {
    const int outputs = fMixer->Format().Channels;
    // Six outputs allow pairs up to 3, as 2 * 4 > 6. The minimum of 2 lets a mono mixer accept
    // pair 1.
    if (iPair < 0 || 2 * iPair > std::max(outputs, 2))
        throw ESoundError("Speaker pair " + std::to_string(iPair) + " does not exist on a mixer of " +
                          std::to_string(outputs) + " channels");
    std::unique_ptr<TMatrixNode> matrix;
    // On a stereo (or mono) mixer the first pair is the plain mapping; without
    // a matrix the common case keeps its fast mixing.
    if (iPair > 0 && (iPair > 1 || outputs > 2)) {
        matrix = std::make_unique<TMatrixNode>();
        const int sourceChannels = fSource->Format().Channels;
        // Pair 2 gives left = 2: output 2 takes source channel 0, output 3 channel 1, or channel 0
        // again for a mono source. Further source channels get no gain here.
        const int left = 2 * iPair - 2;
        matrix->Gains[left][0] = 1.0f;
        if (left + 1 < outputs) matrix->Gains[left + 1][sourceChannels > 1 ? 1 : 0] = 1.0f;
    }
    TCommand command;
    command.Kind = TCommandKind::SetMatrix;
    command.Object = matrix.release();
    Send(command);
    // Set last, so a refused pair leaves the remembered one in place.
    fSpeakerPair = iPair;
}

void TChannel::SetSpeakerPair(int iPair) {
    std::lock_guard lock(fMutex);
    SendSpeakerPair(iPair);
}

int TChannel::SpeakerPair() const {
    std::lock_guard lock(fMutex);
    return fSpeakerPair;
}

void TChannel::SetMatrix(std::vector<float> iGains) {
    std::lock_guard lock(fMutex);
    if (iGains.empty()) {
        // A matrix does not change fSpeakerPair, so the pair in force before it can be sent again.
        SendSpeakerPair(fSpeakerPair);
        return;
    }
    const int outputs = fMixer->Format().Channels;
    const int inputs = fSource->Format().Channels;
    if (iGains.size() != static_cast<size_t>(outputs) * inputs)
        throw ESoundError("A routing matrix of " + std::to_string(iGains.size()) + " gains for " +
                          std::to_string(inputs) + " source and " + std::to_string(outputs) +
                          " mixer channels");
    auto matrix = std::make_unique<TMatrixNode>();
    for (int out = 0; out < outputs; ++out)
        for (int in = 0; in < inputs; ++in)
            matrix->Gains[out][in] = iGains[static_cast<size_t>(out) * inputs + in];
    TCommand command;
    command.Kind = TCommandKind::SetMatrix;
    command.Object = matrix.release();
    Send(command);
}

uint64_t TChannel::AddDsp(TDspFunction iFunction, int iPriority) {
    if (!iFunction) throw ESoundError("No function for the insert");
    auto dsp = std::make_unique<TDspNode>();
    dsp->Priority = iPriority;
    dsp->Function = std::move(iFunction);
    std::lock_guard lock(fMutex);
    dsp->Id = ++fNextDsp;
    TCommand command;
    command.Kind = TCommandKind::AddDsp;
    command.Object = dsp.release();
    Send(command);
    return fNextDsp;
}

void TChannel::RemoveDsp(uint64_t iDsp) {
    std::lock_guard lock(fMutex);
    TCommand command;
    command.Kind = TCommandKind::RemoveDsp;
    // The insert's handle travels in SyncId; whether it exists is not checked here.
    command.SyncId = iDsp;
    Send(command);
}

void TChannel::MoveTo(const std::shared_ptr<TMixer>& iMixer, int iPair) {
    if (!iMixer) throw ESoundError("No mixer to move the channel to");
    std::lock_guard lock(fMutex);
    if (iMixer == fMixer) {
        // The same card, maybe another pair: only the routing changes.
        if (iPair != fSpeakerPair) SendSpeakerPair(iPair);
        return;
    }
    iMixer->CheckSource(*fSource);
    const int outputs = iMixer->Format().Channels;
    // SendSpeakerPair would check this as well, but only after the channel has left its old mixer.
    // Checked here, a refusal changes nothing.
    if (iPair < 0 || 2 * iPair > std::max(outputs, 2))
        throw ESoundError("Speaker pair " + std::to_string(iPair) + " does not exist on a mixer of " +
                          std::to_string(outputs) + " channels");

    // The old renderer lets go of the node at its next block; until then it
    // may still read it, so we wait for that before anyone else may.
    TCommand detach;
    detach.Kind = TCommandKind::DetachChannel;
    // fMutex stays held during the wait, so other calls that lock this channel block until the old
    // renderer has let go.
    fMixer->WaitApplied(*fNode, Send(detach));
    // Must come between the two commands: Send goes to fMixer, so the detach reaches the old mixer
    // and the adoption the new one.
    fMixer = iMixer;
    fOutputChannels = outputs;
    TCommand adopt;
    adopt.Kind = TCommandKind::AddChannel;
    Send(adopt);
    SendSpeakerPair(iPair);
}

bool TChannel::PlayAfter(const TChannel& iLeader, TFrames iLeaderFrame) {
    if (&iLeader == this) return false;
    // One channel's lock at a time: two channels may chain to each other.
    std::shared_ptr<TMixer> mixer;
    {
        std::lock_guard lock(fMutex);
        mixer = fMixer;
    }
    TChannelNode* leader;
    {
        std::lock_guard lock(iLeader.fMutex);
        if (iLeader.fMixer != mixer) return false;
        leader = iLeader.fNode;
    }
    std::lock_guard lock(fMutex);
    // A move meanwhile: the renderer also checks that the leader is its own.
    if (fMixer != mixer) return false;
    auto sync = std::make_unique<TSyncNode>();
    // kNoFrame has to be told apart before the clamp, which would turn a negative frame into a
    // start at the leader's frame 0.
    sync->Kind = iLeaderFrame == kNoFrame ? TSyncKind::End : TSyncKind::Position;
    sync->Frame = iLeaderFrame == kNoFrame ? 0 : std::max<TFrames>(iLeaderFrame, 0);
    sync->OneShot = true;
    // The renderer starts this node itself, so no callback is registered and fSyncs gets no entry.
    // fRequestedState is untouched too: State() goes on answering from the last transport command
    // and the published state.
    sync->Follower = fNode;
    TCommand command;
    command.Kind = TCommandKind::Chain;
    command.Sync = sync.release();
    command.Leader = leader;
    Send(command);
    return true;
}

void TChannel::CancelPlayAfter() {
    SendLocked({.Kind = TCommandKind::Unchain});
}

uint64_t TChannel::Underruns() const {
    // Relaxed: a statistic.
    return fNode->Underruns.load(std::memory_order_relaxed);
}

} // namespace korvandi
