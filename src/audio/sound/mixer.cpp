#include "audio/sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "audio/sound/channel.h"
#include "audio/sound/mixer_nodes.h"
#include "audio/sound/sound_error.h"

namespace korvandi {

using namespace render;

TChannelNode::~TChannelNode() {
    while (Syncs) {
        TSyncNode* next = Syncs->Next;
        delete Syncs;
        Syncs = next;
    }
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
    while (fChannels) {
        TChannelNode* next = fChannels->Next;
        delete fChannels;
        fChannels = next;
    }
}

std::shared_ptr<TChannel> TMixer::AddChannel(std::shared_ptr<ISampleSource> iSource) {
    if (!iSource) throw ESoundError("No source for the channel");
    if (iSource.get() == this) throw ESoundError("A mixer cannot play itself");
    const TAudioFormat format = iSource->Format();
    if (format.SampleRate != fFormat.SampleRate)
        throw ESoundError("The source's sample rate " + std::to_string(format.SampleRate) +
                          " Hz differs from the mixer's " + std::to_string(fFormat.SampleRate) + " Hz");
    if (format.Channels < 1 || format.Channels > kMaxChannels)
        throw ESoundError("Unsupported channel count " + std::to_string(format.Channels));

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
    std::lock_guard lock(fSendMutex);
    while (!fCommands.Push(iCommand)) {
        // Full: nobody renders, or a burst outran the renderer. Take the gate
        // and apply the queue here; the renderer skips a block meanwhile.
        // Acquire: we see all the renderer did before it left the gate.
        if (!fRenderGate.exchange(true, std::memory_order_acquire)) {
            DrainCommands();
            fOutbox.Publish();
            // Release: the next renderer sees what we applied.
            fRenderGate.store(false, std::memory_order_release);
        } else {
            std::this_thread::yield();
        }
    }
}

void TMixer::DrainCommands() {
    TCommand command;
    while (fCommands.Pop(command))
        Apply(command);
}

void TMixer::Apply(const TCommand& iCommand) {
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
        for (TChannelNode** link = &fChannels; *link; link = &(*link)->Next)
            if (*link == &node) {
                *link = node.Next;
                break;
            }
        // The control side is gone; nobody reads the node any more.
        fOutbox.Retire(&node);
        return;
    }
    case TCommandKind::Play:
        if (node.State == TChannelState::Playing) break;
        if (iCommand.A > 0) {
            node.State = TChannelState::Waiting;
            node.DelayLeft = iCommand.A;
        } else {
            node.State = TChannelState::Playing;
            StartSegment(node, fRendered);
        }
        break;
    case TCommandKind::Pause:
        if (node.State == TChannelState::Playing || node.State == TChannelState::Waiting)
            node.State = TChannelState::Paused;
        node.DelayLeft = 0;
        break;
    case TCommandKind::Stop:
        node.State = TChannelState::Stopped;
        node.DelayLeft = 0;
        break;
    case TCommandKind::Seek:
        if (node.Source->Seek(iCommand.A)) {
            node.Position = iCommand.A;
            RearmSyncs(node);
            StartSegment(node, fRendered);
        }
        break;
    case TCommandKind::SetTempo:
        // The audio the source prepared ahead has the old tempo: start again
        // from the present position.
        if (node.Source->SetTempo(iCommand.Value, iCommand.Value2) && node.Source->Seek(node.Position))
            StartSegment(node, fRendered);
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
    }
    // Relaxed: AppliedSeq's release below publishes these with it.
    node.PublishedState.store(node.State, std::memory_order_relaxed);
    node.Sliding.store(node.Volume.Active() || node.Pan.Active(), std::memory_order_relaxed);
    node.PositionCell.Store(
        {node.SegmentMixerFrame, node.SegmentPosition, fRendered, node.Position, node.Source->SourceRate()});
    // Release: a control thread that sees this number sees the state above.
    node.AppliedSeq.store(iCommand.Seq, std::memory_order_release);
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
        activeUntil = std::max(activeUntil, MixChannel(*node, oSamples, iFrames));

    float peaks[kMaxChannels] = {};
    for (int i = 0; i < iFrames; ++i)
        for (int c = 0; c < channels; ++c)
            peaks[c] = std::max(peaks[c], std::fabs(oSamples[i * channels + c]));
    for (int c = 0; c < channels; ++c)
        fPeaks.Raise(c, peaks[c]);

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
    // Acquire: we see everything the previous holder of the gate did.
    if (fRenderGate.exchange(true, std::memory_order_acquire)) {
        // A control thread is draining a full command ring: skip this block.
        std::memset(oSamples, 0, sizeof(float) * samples);
        fSkippedBlocks.fetch_add(1, std::memory_order_relaxed);
        return {iFrames, false};
    }
    TReadResult result;
    while (result.Frames < iFrames) {
        const int frames = std::min(iFrames - result.Frames, kMaxBlock);
        float* out = oSamples + static_cast<size_t>(result.Frames) * fFormat.Channels;
        DrainCommands();
        if (fOptions.EndWhenEmpty && !AnyActive()) {
            fOutbox.Publish();
            result.Ended = true;
            break;
        }
        const int activeUntil = RenderBlock(out, frames);
        fOutbox.Publish();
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
    // Release: the next holder of the gate sees what this block did.
    fRenderGate.store(false, std::memory_order_release);
    return result;
}

TFrames TMixer::RenderedFrames() const {
    return fPublishedRendered.load(std::memory_order_relaxed);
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

uint64_t TMixer::Underruns() const {
    return fUnderruns.load(std::memory_order_relaxed) + fSkippedBlocks.load(std::memory_order_relaxed);
}

} // namespace korvandi
