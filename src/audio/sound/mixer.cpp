#include "audio/sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "audio/sound/channel.h"
#include "audio/sound/mixer_nodes.h"
#include "audio/sound/render_time.h"
#include "audio/sound/sound_error.h"
#include "platform/clock.h"

namespace korvandi {

using namespace render;

namespace {

template <class T> void DeleteList(T*& ioList) {
    while (ioList) {
        T* next = ioList->Next;
        delete ioList;
        ioList = next;
    }
}

// Short enough that a control thread draining the ring is done meanwhile,
// long enough to spare the output a skipped block in that case.
constexpr int kGateSpins = 2000;

// How much later than its block a time reference may be read and still be
// trusted: room for a render thread that is late by some milliseconds.
constexpr uint64_t kReferenceSlackMicros = 50'000;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

TChannelNode::~TChannelNode() {
    DeleteList(Syncs);
    DeleteList(Dsps);
    delete Envelope;
    delete Matrix;
    delete LoopCache;
}

std::shared_ptr<TMixer> TMixer::Create(TAudioFormat iFormat, TMixerOptions iOptions) {
    if (iFormat.SampleRate <= 0 || iFormat.Channels < 1 || iFormat.Channels > kMaxChannels)
        throw ESoundError("Invalid mixer format: " + std::to_string(iFormat.SampleRate) + " Hz, " +
                          std::to_string(iFormat.Channels) + " channels");
    return std::shared_ptr<TMixer>(new TMixer(iFormat, iOptions));
}

TMixer::TMixer(TAudioFormat iFormat, TMixerOptions iOptions)
    : fFormat(iFormat), fOptions(iOptions), fRelay(TSyncRelay::Shared()), fOutbox(iOptions.EventCapacity),
      fCommands(iOptions.CommandCapacity), fScratch(static_cast<size_t>(kMaxBlock) * kMaxChannels) {
    fRelay->Attach(&fOutbox);
}

TMixer::~TMixer() {
    // Nobody renders any more (a renderer holds a reference). Detach first, so
    // the relay no longer touches the outbox; what is retired below the
    // outbox deletes itself.
    fRelay->Detach(&fOutbox);
    DrainCommands();
    DeleteList(fChannels);
    DeleteList(fDsps);
    DeleteList(fTaps);
}

void TMixer::CheckSource(const ISampleSource& iSource) const {
    if (&iSource == this) throw ESoundError("A mixer cannot play itself");
    const TAudioFormat format = iSource.Format();
    if (format.SampleRate != fFormat.SampleRate)
        throw ESoundError("The source's sample rate " + std::to_string(format.SampleRate) +
                          " Hz differs from the mixer's " + std::to_string(fFormat.SampleRate) + " Hz");
    if (format.Channels < 1 || format.Channels > kMaxChannels)
        throw ESoundError("Unsupported channel count " + std::to_string(format.Channels));
}

std::shared_ptr<TChannel> TMixer::AddChannel(std::shared_ptr<ISampleSource> iSource) {
    if (!iSource) throw ESoundError("No source for the channel");
    CheckSource(*iSource);
    const TAudioFormat format = iSource->Format();

    auto node = std::make_unique<TChannelNode>();
    node->Source = iSource;
    node->SourceChannels = format.Channels;
    std::shared_ptr<TChannel> channel(new TChannel(shared_from_this(), iSource, node.get()));
    TCommand command;
    command.Kind = TCommandKind::AddChannel;
    command.Channel = node.release();
    Send(command);
    return channel;
}

void TMixer::Send(const TCommand& iCommand) {
    {
        std::lock_guard lock(fSendMutex);
        while (!fCommands.Push(iCommand)) {
            // Full: nobody renders, or a burst outran the renderer. Apply the
            // queue here; a renderer that comes meanwhile waits briefly or
            // skips a block. A parked one is woken to take it.
            if (!DrainHere()) {
                WakeRenderer();
                std::this_thread::yield();
            }
        }
    }
    WakeRenderer();
}

void TMixer::WakeRenderer() {
    // Pairs with the fence in ParkHere: either the renderer sees what was
    // stored before this call, or this sees the mixer parked.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Acquire: the wake stored before the mixer was marked parked.
    if (fParked.load(std::memory_order_acquire)) fParkWake->Wake();
}

void TMixer::ApplyCommands() {
    while (!DrainHere()) {
        // A parked mixer has nothing of its own to apply; what was queued
        // since has woken its renderer, which takes it at its next block.
        if (fParked.load(std::memory_order_acquire) && fCommands.SizeApprox() == 0) return;
        std::this_thread::yield();
    }
}

bool TMixer::ParkHere(const std::shared_ptr<TParkWake>& iWake, uint64_t iMicros, bool iUnheard) {
    // A mixer that ends when empty ends rather than stays silent.
    if (fOptions.EndWhenEmpty) return false;
    // Acquire: as for a block; a control thread that drains keeps it rendering.
    if (fRenderGate.exchange(true, std::memory_order_acquire)) return false;
    if (fCommands.Available() > 0 || (!iUnheard && (fDsps || fTaps)) || !ParkChannels(iWake, iMicros)) {
        fRenderGate.store(false, std::memory_order_release);
        return false;
    }
    if (fParkWake != iWake) fParkWake = iWake;
    // Release: a thread that finds the mixer parked finds its wake too.
    fParked.store(true, std::memory_order_release);
    // Pairs with the fence in WakeRenderer: a command queued from here on
    // either shows below or finds the mixer parked and wakes the renderer.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (fCommands.Available() > 0) {
        Unpark(0, 0);
        return false;
    }
    const TTimeReference reference = fReference.Load();
    if (reference.Frame != kNoFrame && iMicros) fReference.Store({fRendered, iMicros, 0, true});
    return true;
}

bool TMixer::ParkChannels(const std::shared_ptr<TParkWake>& iWake, uint64_t iMicros) {
    auto still = [](const TChannelNode& iNode) { return !iNode.Volume.Active() && !iNode.Pan.Active(); };
    TChannelNode* node = fChannels;
    for (; node; node = node->Next) {
        if (!still(*node) || node->ChainFrame != kNoFrame || node->State == TChannelState::Waiting) break;
        if (node->State != TChannelState::Playing) continue;
        // Playing: only a mixer that parks too, with nothing that happens on
        // the way (the loop, the end frame, syncs, inserts, kept frames).
        if (node->Syncs || node->Dsps || node->EndAt != kNoFrame || node->LoopArmed ||
            node->SourcePosition != node->Position || node->Source->SourceRate() != 1.0 ||
            !node->Source->Park(iWake, iMicros))
            break;
    }
    if (!node) return true;
    for (TChannelNode* parked = fChannels; parked != node; parked = parked->Next)
        if (parked->State == TChannelState::Playing) parked->Source->Resume(0, 0);
    return false;
}

void TMixer::Resume(TFrames iFrames, uint64_t iMicros) {
    Unpark(std::max<TFrames>(iFrames, 0), iMicros);
}

void TMixer::Unpark(TFrames iFrames, uint64_t iMicros) {
    for (TChannelNode* node = fChannels; node; node = node->Next) {
        if (node->State == TChannelState::Playing) {
            node->Source->Resume(iFrames, iMicros);
            node->Position += iFrames;
            node->SourcePosition += iFrames;
        }
        if (iFrames > 0)
            node->PositionCell.Store({node->SegmentMixerFrame, node->SegmentPosition, fRendered + iFrames,
                                      node->Position, node->Source->SourceRate()});
    }
    fRendered += iFrames;
    // Relaxed: as after a block.
    fPublishedRendered.store(fRendered, std::memory_order_relaxed);
    if (iMicros && (iFrames > 0 || fReference.Load().Frame != kNoFrame))
        fReference.Store({fRendered, iMicros, 0, false});
    fParked.store(false, std::memory_order_relaxed);
    // Release: the next holder of the gate sees the moved time.
    fRenderGate.store(false, std::memory_order_release);
}

bool TMixer::DrainHere() {
    // Acquire: we see all the renderer did before it left the gate.
    if (fRenderGate.exchange(true, std::memory_order_acquire)) return false;
    DrainCommands();
    const bool news = fOutbox.Publish();
    // Release: the next renderer sees what we applied.
    fRenderGate.store(false, std::memory_order_release);
    if (news) fRelay->Kick();
    return true;
}

void TMixer::WaitApplied(const TChannelNode& iNode, uint64_t iSeq) {
    // A running renderer applies the command at its next block; we wait for
    // that rather than take the gate from under it. When rendering has not
    // moved for a while (a stopped device, a mixer nobody pulls) we apply it
    // ourselves.
    constexpr uint64_t kIdleMs = 100;
    constexpr int kIdleYields = 200000;
    IClock& clock = Clock();
    TFrames seen = RenderedFrames();
    uint64_t since = clock.Ticks();
    int yields = 0;
    // Acquire pairs with the renderer's release of AppliedSeq.
    while (iNode.AppliedSeq.load(std::memory_order_acquire) < iSeq) {
        if (const TFrames now = RenderedFrames(); now != seen) {
            seen = now;
            since = clock.Ticks();
            yields = 0;
        } else if ((++yields > kIdleYields || clock.Ticks() - since > kIdleMs) && DrainHere()) {
            continue;
        }
        std::this_thread::yield();
    }
}

void TMixer::DrainCommands() {
    TCommand command;
    while (fCommands.Pop(command))
        Apply(command);
}

void TMixer::Apply(const TCommand& iCommand) {
    switch (iCommand.Kind) {
    case TCommandKind::AddMixerDsp:
        InsertDsp(fDsps, static_cast<TDspNode*>(iCommand.Object));
        return;
    case TCommandKind::RemoveMixerDsp:
        render::RemoveDsp(fDsps, iCommand.SyncId, fOutbox);
        return;
    case TCommandKind::AddTap: {
        auto* tap = static_cast<TTapNode*>(iCommand.Object);
        tap->Next = fTaps;
        fTaps = tap;
        return;
    }
    case TCommandKind::RemoveTap:
        for (TTapNode** link = &fTaps; *link; link = &(*link)->Next)
            if (*link == iCommand.Object) {
                *link = (*link)->Next;
                break;
            }
        fOutbox.Retire(iCommand.Object);
        return;
    default:
        break;
    }
    TChannelNode& node = *iCommand.Channel;
    switch (iCommand.Kind) {
    case TCommandKind::AddChannel: {
        TChannelNode** link = &fChannels;
        while (*link)
            link = &(*link)->Next;
        *link = &node;
        StartSegment(node, fRendered);
        break;
    }
    case TCommandKind::RemoveChannel: {
        DropChains(node);
        for (TChannelNode** link = &fChannels; *link; link = &(*link)->Next)
            if (*link == &node) {
                *link = node.Next;
                break;
            }
        // The control side is gone; nobody reads the node any more.
        fOutbox.Retire(&node);
        return;
    }
    case TCommandKind::DetachChannel:
        DropChains(node);
        for (TChannelNode** link = &fChannels; *link; link = &(*link)->Next)
            if (*link == &node) {
                *link = node.Next;
                break;
            }
        node.Next = nullptr;
        break; // the control side waits for this command's number, below
    case TCommandKind::SetEnvelope:
        Replace(node.Envelope, static_cast<TEnvelopeNode*>(iCommand.Object), fOutbox);
        break;
    case TCommandKind::SetMatrix:
        Replace(node.Matrix, static_cast<TMatrixNode*>(iCommand.Object), fOutbox);
        break;
    case TCommandKind::AddDsp:
        InsertDsp(node.Dsps, static_cast<TDspNode*>(iCommand.Object));
        break;
    case TCommandKind::RemoveDsp:
        render::RemoveDsp(node.Dsps, iCommand.SyncId, fOutbox);
        break;
    case TCommandKind::Chain: {
        Unchain(node);
        TSyncNode* sync = iCommand.Sync;
        TChannelNode* leader = fChannels;
        while (leader && leader != iCommand.Leader)
            leader = leader->Next;
        if (!leader || leader == &node || node.State == TChannelState::Playing ||
            node.State == TChannelState::Waiting) {
            fOutbox.Retire(sync);
            break;
        }
        sync->Armed = sync->Kind != TSyncKind::Position || sync->Frame >= leader->Position;
        TSyncNode** link = &leader->Syncs;
        while (*link)
            link = &(*link)->Next;
        *link = sync;
        node.Chained = true;
        break;
    }
    case TCommandKind::Unchain:
        Unchain(node);
        break;
    case TCommandKind::Play:
    case TCommandKind::PlayAt: {
        Unchain(node);
        if (node.State == TChannelState::Playing) break;
        // The delay of PlayAt only now is known: the frames still to render until its frame.
        const TFrames delay = iCommand.Kind == TCommandKind::PlayAt ? iCommand.A - fRendered : iCommand.A;
        if (delay > 0) {
            node.State = TChannelState::Waiting;
            node.DelayLeft = delay;
        } else {
            node.State = TChannelState::Playing;
            StartSegment(node, fRendered);
        }
        break;
    }
    case TCommandKind::Pause:
        Unchain(node);
        if (node.State == TChannelState::Playing || node.State == TChannelState::Waiting)
            node.State = TChannelState::Paused;
        node.DelayLeft = 0;
        break;
    case TCommandKind::Stop:
        Unchain(node);
        node.State = TChannelState::Stopped;
        node.DelayLeft = 0;
        break;
    case TCommandKind::Seek:
        if (SeekSource(node, iCommand.A)) {
            node.Position = iCommand.A;
            RearmSyncs(node);
            StartSegment(node, fRendered);
        }
        break;
    case TCommandKind::SetTempo:
        // The audio the source prepared ahead, and the loop frames kept, have
        // the old tempo and pitch: start again from the present position.
        if (node.Source->SetTempo(iCommand.Value, iCommand.Value2)) {
            if (node.LoopCache) node.LoopCache->Filled = 0;
            if (SeekSource(node, node.Position)) StartSegment(node, fRendered);
        }
        break;
    case TCommandKind::SetVolume:
    case TCommandKind::SetPan: {
        TSlide& slide = iCommand.Kind == TCommandKind::SetVolume ? node.Volume : node.Pan;
        slide = TSlide{iCommand.Value, iCommand.Value, iCommand.Value, 0, 0};
        break;
    }
    case TCommandKind::SlideVolume:
    case TCommandKind::SlidePan: {
        TSlide& slide = iCommand.Kind == TCommandKind::SlideVolume ? node.Volume : node.Pan;
        StartSlide(node, slide, iCommand.Value, iCommand.A, fRendered, fOutbox);
        break;
    }
    case TCommandKind::SetAmplification:
        node.Amplification = iCommand.Value;
        break;
    case TCommandKind::SetEndAt:
        node.EndAt = iCommand.A;
        break;
    case TCommandKind::SetLoop:
        node.LoopStart = iCommand.A;
        node.LoopEnd = iCommand.B;
        // A new loop brings its own frames to keep (none when it is too long).
        if (iCommand.A != kNoFrame)
            Replace(node.LoopCache, static_cast<TLoopCacheNode*>(iCommand.Object), fOutbox);
        RearmSyncs(node);
        break;
    case TCommandKind::AddSync: {
        TSyncNode* sync = iCommand.Sync;
        sync->Armed = sync->Kind != TSyncKind::Position || sync->Frame >= node.Position;
        TSyncNode** link = &node.Syncs;
        while (*link)
            link = &(*link)->Next;
        *link = sync;
        break;
    }
    case TCommandKind::RemoveSync:
        for (TSyncNode* sync = node.Syncs; sync; sync = sync->Next)
            if (sync->Id == iCommand.SyncId) {
                Unlink(node, sync, fOutbox);
                break;
            }
        break;
    default:
        break;
    }
    // Relaxed: AppliedSeq's release below publishes these with it.
    node.PublishedState.store(node.State, std::memory_order_relaxed);
    node.Sliding.store(node.Volume.Active() || node.Pan.Active(), std::memory_order_relaxed);
    node.PositionCell.Store(
        {node.SegmentMixerFrame, node.SegmentPosition, fRendered, node.Position, node.Source->SourceRate()});
    // Release: a control thread that sees this number sees the state above.
    node.AppliedSeq.store(iCommand.Seq, std::memory_order_release);
}

void TMixer::Unchain(TChannelNode& ioFollower) {
    for (TChannelNode* leader = fChannels; leader; leader = leader->Next)
        for (TSyncNode* sync = leader->Syncs; sync;) {
            TSyncNode* next = sync->Next;
            if (sync->Follower == &ioFollower) Unlink(*leader, sync, fOutbox);
            sync = next;
        }
    ioFollower.Chained = false;
    ioFollower.ChainFrame = kNoFrame;
}

void TMixer::DropChains(TChannelNode& ioNode) {
    Unchain(ioNode);
    for (TSyncNode* sync = ioNode.Syncs; sync;) {
        TSyncNode* next = sync->Next;
        if (sync->Follower) {
            sync->Follower->Chained = false;
            sync->Follower->ChainFrame = kNoFrame;
            Unlink(ioNode, sync, fOutbox);
        }
        sync = next;
    }
}

bool TMixer::AnyActive() const {
    for (const TChannelNode* node = fChannels; node; node = node->Next)
        if (node->State == TChannelState::Playing || node->State == TChannelState::Waiting) return true;
    return false;
}

int TMixer::RenderBlock(float* oSamples, int iFrames) {
    const int channels = fFormat.Channels;
    std::memset(oSamples, 0, sizeof(float) * static_cast<size_t>(iFrames) * channels);
    int activeUntil = 0;
    for (TChannelNode* node = fChannels; node; node = node->Next)
        if (!node->Chained) activeUntil = std::max(activeUntil, MixChannel(*node, oSamples, iFrames));
    // Chained channels after their leaders: one whose leader reached its
    // frame in this block starts at that frame.
    for (TChannelNode* node = fChannels; node; node = node->Next) {
        if (!node->Chained) continue;
        if (node->ChainFrame != kNoFrame) {
            const TFrames delay = std::max<TFrames>(node->ChainFrame - fRendered, 0);
            node->Chained = false;
            node->ChainFrame = kNoFrame;
            if (delay > 0) {
                node->State = TChannelState::Waiting;
                node->DelayLeft = delay;
            } else {
                node->State = TChannelState::Playing;
                StartSegment(*node, fRendered);
            }
        }
        activeUntil = std::max(activeUntil, MixChannel(*node, oSamples, iFrames));
    }
    RunDsps(fDsps, oSamples, iFrames, channels);

    float peaks[kMaxChannels] = {};
    float squares[kMaxChannels] = {};
    for (int i = 0; i < iFrames; ++i)
        for (int c = 0; c < channels; ++c) {
            const float v = oSamples[i * channels + c];
            peaks[c] = std::max(peaks[c], std::fabs(v));
            squares[c] += v * v;
        }
    for (int c = 0; c < channels; ++c)
        fPeaks.Add(c, peaks[c], squares[c], iFrames);

    const size_t samples = static_cast<size_t>(iFrames) * channels;
    for (TTapNode* tap = fTaps; tap; tap = tap->Next) {
        // Whole frames only: the reader never sees half a frame.
        const size_t fits = std::min(samples, tap->Ring.Free() / channels * channels);
        tap->Ring.PushSome(oSamples, fits);
        // Relaxed: a statistic.
        if (fits < samples)
            tap->Dropped.fetch_add(static_cast<TFrames>((samples - fits) / channels),
                                   std::memory_order_relaxed);
    }

    fRendered += iFrames;
    // Relaxed: a plain counter; the position cells carry their own mixer frame.
    fPublishedRendered.store(fRendered, std::memory_order_relaxed);
    return activeUntil;
}

void TMixer::Render(float* oSamples, int iFrames) {
    Read(oSamples, iFrames);
}

TReadResult TMixer::Read(float* oSamples, int iFrames) {
    const size_t samples = static_cast<size_t>(iFrames) * fFormat.Channels;
    // Acquire: we see everything the previous holder of the gate did. A
    // control thread holds it only to drain a few commands: wait a moment.
    bool held = fRenderGate.exchange(true, std::memory_order_acquire);
    for (int spin = 0; held && spin < kGateSpins; ++spin) {
        CpuRelax();
        held = fRenderGate.exchange(true, std::memory_order_acquire);
    }
    if (held) {
        // A control thread is draining a full command ring: skip this block.
        std::memset(oSamples, 0, sizeof(float) * samples);
        fSkippedBlocks.fetch_add(1, std::memory_order_relaxed);
        return {iFrames, false};
    }
    TReadResult result;
    // The time of this read's first frame, from the device or the parent
    // mixer that reads us; restored for the caller when we leave.
    const uint64_t readMicros = render::tReadMicros;
    bool news = false; // for the relay
    while (result.Frames < iFrames) {
        const int frames = std::min(iFrames - result.Frames, kMaxBlock);
        float* out = oSamples + static_cast<size_t>(result.Frames) * fFormat.Channels;
        fBlockMicros = MicrosAfter(readMicros, result.Frames, fFormat.SampleRate);
        if (fBlockMicros) fReference.Store({fRendered, fBlockMicros, frames});
        DrainCommands();
        if (fOptions.EndWhenEmpty && !AnyActive()) {
            news |= fOutbox.Publish();
            result.Ended = true;
            break;
        }
        const int activeUntil = RenderBlock(out, frames);
        news |= fOutbox.Publish();
        if (fOptions.EndWhenEmpty && activeUntil < frames && !AnyActive()) {
            result.Frames += activeUntil;
            result.Ended = true;
            break;
        }
        result.Frames += frames;
    }
    if (result.Ended) {
        const size_t done = static_cast<size_t>(result.Frames) * fFormat.Channels;
        std::memset(oSamples + done, 0, sizeof(float) * (samples - done));
    }
    render::tReadMicros = readMicros;
    // Release: the next holder of the gate sees what this block did.
    fRenderGate.store(false, std::memory_order_release);
    // The relay sleeps until there is something for it: a lock-free wake.
    if (news) fRelay->Kick();
    return result;
}

TFrames TMixer::RenderedFrames() const {
    return fPublishedRendered.load(std::memory_order_relaxed);
}

TFrames TMixer::FrameAt(uint64_t iMicros) const {
    const TTimeReference reference = fReference.Load();
    if (reference.Frame == kNoFrame) return kNoFrame;
    // A mixer rendered without pause has a reference at most a block or so
    // old. An older one means rendering stopped (a device that stopped, a
    // mixer playing in a channel that ended or waits): its frames no longer
    // keep pace with the clock, and reckoning from it would start far too late.
    const uint64_t block = static_cast<uint64_t>(reference.Frames) * 1'000'000ULL / fFormat.SampleRate;
    if (!reference.Parked && MicroTickCount() > reference.Micros + 2 * block + kReferenceSlackMicros)
        return kNoFrame;
    const double seconds = (static_cast<double>(iMicros) - static_cast<double>(reference.Micros)) / 1e6;
    return reference.Frame + SecondsToFrames(seconds, fFormat.SampleRate);
}

void TMixer::SetLatency(TFrames iFrames) {
    fLatency.store(std::max<TFrames>(iFrames, 0), std::memory_order_relaxed);
}

TFrames TMixer::Latency() const {
    return fLatency.load(std::memory_order_relaxed);
}

TLevels TMixer::TakeLevels() {
    return fPeaks.Take(fFormat.Channels);
}

uint64_t TMixer::AddDsp(TDspFunction iFunction, int iPriority) {
    if (!iFunction) throw ESoundError("No function for the insert");
    auto dsp = std::make_unique<TDspNode>();
    dsp->Id = fNextDsp.fetch_add(1, std::memory_order_relaxed) + 1;
    dsp->Priority = iPriority;
    dsp->Function = std::move(iFunction);
    TCommand command;
    command.Kind = TCommandKind::AddMixerDsp;
    command.Object = dsp.get();
    const uint64_t id = dsp->Id;
    dsp.release();
    Send(command);
    return id;
}

void TMixer::RemoveDsp(uint64_t iDsp) {
    TCommand command;
    command.Kind = TCommandKind::RemoveMixerDsp;
    command.SyncId = iDsp;
    Send(command);
}

std::shared_ptr<TMixerTap> TMixer::AddTap(TFrames iCapacity) {
    if (iCapacity <= 0) throw ESoundError("A tap needs room for at least one frame");
    auto node = std::make_unique<TTapNode>(static_cast<size_t>(iCapacity) * fFormat.Channels);
    std::shared_ptr<TMixerTap> tap(new TMixerTap(shared_from_this(), node.get()));
    TCommand command;
    command.Kind = TCommandKind::AddTap;
    command.Object = node.release();
    Send(command);
    return tap;
}

// ---------------------------------------------------------------------------
// Taps

TMixerTap::TMixerTap(std::shared_ptr<TMixer> iMixer, TTapNode* iNode)
    : fMixer(std::move(iMixer)), fNode(iNode) {}

TMixerTap::~TMixerTap() {
    TCommand command;
    command.Kind = TCommandKind::RemoveTap;
    command.Object = fNode;
    fMixer->Send(command);
}

TAudioFormat TMixerTap::Format() const {
    return fMixer->Format();
}

TReadResult TMixerTap::Read(float* oSamples, int iFrames) {
    const size_t channels = static_cast<size_t>(fMixer->Format().Channels);
    const size_t frames = std::min(static_cast<size_t>(iFrames), fNode->Ring.Available() / channels);
    fNode->Ring.PopSome(oSamples, frames * channels);
    return {static_cast<int>(frames), false};
}

TFrames TMixerTap::Queued() const {
    return static_cast<TFrames>(fNode->Ring.SizeApprox() / fMixer->Format().Channels);
}

TFrames TMixerTap::Dropped() const {
    return fNode->Dropped.load(std::memory_order_relaxed);
}

uint64_t TMixer::Underruns() const {
    return fUnderruns.load(std::memory_order_relaxed) + fSkippedBlocks.load(std::memory_order_relaxed);
}

} // namespace korvandi
