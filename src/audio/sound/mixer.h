#pragma once

// The mixer: sums its channels into one float stream. One thread renders it
// at a time (a device's render thread, a parent mixer's renderer, or any
// caller pulling it offline); control threads change it only through a
// preallocated command ring that the renderer drains at the start of each
// block. Rendering never allocates, locks a mutex, logs or calls the system;
// syncs and retired objects leave through the outbox to the relay thread.
//
// A mixer is itself a sample source, so it can play as a channel of another
// mixer at the same sample rate.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/sound/dsp.h"
#include "audio/sound/published.h"
#include "audio/sound/render_wake.h"
#include "audio/sound/sample_source.h"
#include "audio/sound/spsc_ring.h"
#include "audio/sound/sync_relay.h"

namespace korvandi {

class TChannel;
class TMixerTap;
struct TChannelNode;
struct TCommand;
struct TDspNode;
struct TTapNode;

struct TMixerOptions {
    // As a source, the mixer ends when none of its channels is playing or
    // waiting to play (it starts again when one is).
    bool EndWhenEmpty = false;
    size_t CommandCapacity = 4096;
    size_t EventCapacity = 4096;
};

class TMixer final : public ISampleSource, public std::enable_shared_from_this<TMixer> {
public:
    // The largest block rendered in one step; longer requests are split.
    static constexpr int kMaxBlock = 4096;

    static std::shared_ptr<TMixer> Create(TAudioFormat iFormat, TMixerOptions iOptions = {});
    ~TMixer() override;
    TMixer(const TMixer&) = delete;
    TMixer& operator=(const TMixer&) = delete;

    // A stopped channel over iSource at the source's start. The source must
    // run at the mixer's sample rate and belongs to this channel alone.
    std::shared_ptr<TChannel> AddChannel(std::shared_ptr<ISampleSource> iSource);

    // Render side ---------------------------------------------------------
    // Mixes the next iFrames frames into oSamples (overwritten; silence after
    // the end of a mixer that ends when empty).
    void Render(float* oSamples, int iFrames);
    TAudioFormat Format() const override { return fFormat; }
    TFrames Length() const override { return kNoFrame; }
    TReadResult Read(float* oSamples, int iFrames) override;
    // A mixer has no position of its own to move; the channel that plays it
    // counts from the new frame.
    bool Seek(TFrames) override { return true; }

    // Parking -------------------------------------------------------------
    // A renderer that nobody listens to in real time (a clocked device, the
    // encoder's pull thread) need not render silence block by block. Between
    // blocks it may park the mixer when nothing would change but its time: no
    // channel plays, waits to start, slides or is about to follow a chain, no
    // command is queued, no insert or tap takes the mix, and every playing
    // channel plays a mixer that parks as well (without a sync, end frame,
    // loop or insert of its own). A parked mixer stays held as during a
    // block, so control threads wait for the renderer to take their
    // commands; the first command queued to it or to a mixer it plays wakes
    // iWake, and so does WakeRenderer. iMicros: the clock's time of the next
    // frame (0: unknown); FrameAt reckons on from it while the mixer is
    // parked. True when parked: the renderer must Resume before it renders.
    bool Park(const std::shared_ptr<TParkWake>& iWake, uint64_t iMicros) override {
        return ParkHere(iWake, iMicros, false);
    }
    // The same for a renderer whose mix nobody takes now (no consumer behind
    // the taps): inserts and taps do not keep it from parking.
    bool ParkUnheard(const std::shared_ptr<TParkWake>& iWake, uint64_t iMicros) {
        return ParkHere(iWake, iMicros, true);
    }
    // Moves the parked mixer's time on by iFrames frames of silence, as
    // rendering them would have (its frame count, the positions of playing
    // channels, the mixers they play), and lets it go. iMicros: the clock's
    // time of the frame after them (0: unknown).
    void Resume(TFrames iFrames, uint64_t iMicros) override;
    // Any thread: a renderer that parked the mixer looks at it again, as
    // when a command was queued (a consumer of its mix appeared).
    void WakeRenderer();

    // Any thread -------------------------------------------------------------
    // Applies the queued commands on this thread, so that seeks reach the
    // sources before playing starts (and their decoders can fill from the new
    // place). A renderer that holds the mixer meanwhile is waited for: it
    // holds it for one block at most.
    void ApplyCommands();
    // Frames rendered so far: the mixer's own time.
    TFrames RenderedFrames() const;
    // The frame of the output rendered at iMicros of the process clock
    // (MicroTicks), reckoned from the latest block whose device gave its
    // time; earlier times give earlier frames, also ones already rendered.
    // kNoFrame while no timed block was rendered (offline, not started) or
    // when rendering has stopped since.
    TFrames FrameAt(uint64_t iMicros) const;
    // Frames between rendering and hearing, set by the device that plays it.
    void SetLatency(TFrames iFrames);
    TFrames Latency() const;
    // Peak and RMS levels of the output since the last call.
    TLevels TakeLevels();

    // Insert points on the finished mix, before metering and the taps (see
    // dsp.h). Returns the handle for RemoveDsp.
    uint64_t AddDsp(TDspFunction iFunction, int iPriority = 0);
    void RemoveDsp(uint64_t iDsp);

    // A splitter output: a source that receives a copy of every block this
    // mixer renders from the next block on, for a second consumer (an
    // encoder, another device's mixer). Up to iCapacity frames wait for its
    // reader; what does not fit is dropped and counted. The tap keeps the
    // mixer alive.
    std::shared_ptr<TMixerTap> AddTap(TFrames iCapacity);
    // Underruns of all channels, and blocks skipped while a control thread
    // drained a full command ring.
    uint64_t Underruns() const;
    uint64_t DroppedEvents() const { return fOutbox.DroppedEvents(); }
    TSyncRelay& Relay() const { return *fRelay; }

private:
    friend class TChannel;
    friend class TMixerTap;
    TMixer(TAudioFormat iFormat, TMixerOptions iOptions);

    // Render-side work on a control thread while nobody renders: takes the
    // gate when it is free, drains the commands and leaves. False when a
    // renderer holds the gate.
    bool DrainHere();
    // Waits until the renderer (or, when none runs, this thread) has applied
    // the channel's command iSeq.
    void WaitApplied(const TChannelNode& iNode, uint64_t iSeq);
    // Checks that a channel over iSource can join; raises ESoundError.
    void CheckSource(const ISampleSource& iSource) const;

    // Queues a command. When the ring is full (nobody renders, or a burst)
    // the caller drains it itself while holding the render gate.
    void Send(const TCommand& iCommand);
    bool ParkHere(const std::shared_ptr<TParkWake>& iWake, uint64_t iMicros, bool iUnheard);
    // Whether the channels change nothing over silence; parks the mixers
    // that playing ones play (and lets them go again when one cannot).
    bool ParkChannels(const std::shared_ptr<TParkWake>& iWake, uint64_t iMicros);
    // Lets the mixer go after iFrames frames of silence (render side).
    void Unpark(TFrames iFrames, uint64_t iMicros);
    // Render side (or a control thread holding the gate).
    void DrainCommands();
    void Apply(const TCommand& iCommand);
    bool AnyActive() const;
    // Forgets the chain that would start ioFollower.
    void Unchain(TChannelNode& ioFollower);
    // A channel leaving: its chains as follower and as leader go.
    void DropChains(TChannelNode& ioNode);
    // Mixes one block (commands already drained); returns the frame offset up
    // to which any channel was active.
    int RenderBlock(float* oSamples, int iFrames);
    // Mixes one channel into the block; returns the frame offset up to which
    // it was active (iFrames when it still is). In channel_render.cpp.
    int MixChannel(TChannelNode& ioNode, float* ioSamples, int iFrames);

    const TAudioFormat fFormat;
    const TMixerOptions fOptions;
    std::shared_ptr<TSyncRelay> fRelay;
    TRenderOutbox fOutbox;
    TSpscRing<TCommand> fCommands;
    // Control threads take turns as the ring's one producer.
    std::mutex fSendMutex;
    // Held by whoever runs render-side code: the renderer for a block, or a
    // control thread draining a full ring. Acquire on taking, release on
    // leaving, so each holder sees everything the previous one did.
    std::atomic<bool> fRenderGate{false};

    // Render side.
    TChannelNode* fChannels = nullptr;
    TDspNode* fDsps = nullptr;
    TTapNode* fTaps = nullptr;
    std::vector<float> fScratch;
    TFrames fRendered = 0;
    // The process clock's time of the block being rendered; 0: unknown.
    uint64_t fBlockMicros = 0;
    // The renderer's wake while parked. Written by the render side before
    // fParked is set, and only when another renderer parks the mixer.
    std::shared_ptr<TParkWake> fParkWake;
    // Set by the render side while it sleeps with the mixer held; senders
    // look at it after queueing (seq_cst fences on both sides).
    std::atomic<bool> fParked{false};

    // Published. Relaxed: plain values that order nothing else.
    std::atomic<TFrames> fPublishedRendered{0};
    std::atomic<TFrames> fLatency{0};
    std::atomic<uint64_t> fSkippedBlocks{0};
    std::atomic<uint64_t> fUnderruns{0};
    TLevelMeter fPeaks;
    TTimeReferenceCell fReference;
    std::atomic<uint64_t> fNextDsp{0};
};

// One output of a mixer's splitter (TMixer::AddTap): plays what the mixer
// rendered, as soon as it has rendered it. Not seekable; no length; no data
// is an underrun.
class TMixerTap final : public ISampleSource {
public:
    ~TMixerTap() override;
    TMixerTap(const TMixerTap&) = delete;
    TMixerTap& operator=(const TMixerTap&) = delete;

    TAudioFormat Format() const override;
    TFrames Length() const override { return kNoFrame; }
    TReadResult Read(float* oSamples, int iFrames) override;
    bool Seek(TFrames) override { return false; }

    // Frames waiting for the reader, and frames dropped because it lagged.
    TFrames Queued() const;
    TFrames Dropped() const;
    const std::shared_ptr<TMixer>& Mixer() const { return fMixer; }

private:
    friend class TMixer;
    TMixerTap(std::shared_ptr<TMixer> iMixer, TTapNode* iNode);

    std::shared_ptr<TMixer> fMixer;
    // Owned by the mixer's tap list; alive until our RemoveTap command.
    TTapNode* fNode;
};

} // namespace korvandi
