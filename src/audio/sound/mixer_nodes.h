#pragma once

// Inside the mixer: the render-side state of channels and syncs, and the
// commands that change it. Only mixer.cpp, channel.cpp and channel_render.cpp
// include this.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/sound/channel.h"
#include "audio/sound/dsp.h"
#include "audio/sound/published.h"
#include "audio/sound/sample_source.h"
#include "audio/sound/sync_relay.h"

namespace korvandi {

struct TSyncNode final : TRetired {
    TSyncNode* Next = nullptr;
    uint64_t Id = 0;
    TSyncKind Kind = TSyncKind::Position;
    TFrames Frame = 0;
    bool OneShot = false;
    // A position sync fires when the position reaches its frame while armed;
    // firing disarms it, a jump to or before its frame arms it again.
    bool Armed = true;
    // A chain: instead of reporting, firing starts this channel of the same
    // mixer at that very frame (once). Such a sync has no relay callback.
    TChannelNode* Follower = nullptr;
};

// A volume envelope: gains at frames of the source, in frame order.
struct TEnvelopeNode final : TRetired {
    std::vector<TEnvelopeGain> Points;
};

// The source frames of a short loop as its first pass read them, from the
// loop's start on: a jump back plays them again at once instead of waiting
// for the source to seek. Filled frames are kept; the rest are still to come.
struct TLoopCacheNode final : TRetired {
    TLoopCacheNode(TFrames iStart, TFrames iFrames, int iChannels)
        : Start(iStart), Frames(iFrames), Channels(iChannels),
          Samples(static_cast<size_t>(iFrames) * iChannels) {}
    const TFrames Start;
    const TFrames Frames;
    const int Channels;
    TFrames Filled = 0;
    std::vector<float> Samples;
};

// Routing of a source's channels to the mixer's: Gains[out][in].
struct TMatrixNode final : TRetired {
    float Gains[kMaxChannels][kMaxChannels] = {};
};

// One insert of a channel or a mixer; lists run in priority order.
struct TDspNode final : TRetired {
    TDspNode* Next = nullptr;
    uint64_t Id = 0;
    int Priority = 0;
    TDspFunction Function;
};

// What a tap hands on: the ring its reader empties. The reader (TMixerTap)
// and the mixer's tap list share it; the mixer retires it when the tap goes.
struct TTapNode final : TRetired {
    explicit TTapNode(size_t iSamples) : Ring(iSamples) {}
    TTapNode* Next = nullptr;
    TSpscRing<float> Ring;
    // Relaxed: a statistic.
    std::atomic<TFrames> Dropped{0};
};

// An attribute that can slide linearly from one value to another over a
// number of the mixer's frames. Slides run in mixer time, also while the
// channel waits or is paused, so a fade always reports its end.
struct TSlide {
    float Value = 1.0f;
    float From = 1.0f;
    float Target = 1.0f;
    TFrames Elapsed = 0;
    TFrames Duration = 0; // 0: not sliding

    bool Active() const { return Duration > 0; }
    float At(TFrames iElapsed) const {
        return From + (Target - From) * (static_cast<float>(iElapsed) / static_cast<float>(Duration));
    }
    // The per-frame step of the ramp.
    float Step() const { return (Target - From) / static_cast<float>(Duration); }
};

// The render-side state of one channel. Fields above the published ones are
// touched by the thread rendering the mixer only.
struct TChannelNode final : TRetired {
    ~TChannelNode() override;

    TChannelNode* Next = nullptr;
    std::shared_ptr<ISampleSource> Source;
    int SourceChannels = 2;

    TChannelState State = TChannelState::Stopped;
    TFrames Position = 0;
    // Where the source's next read starts: the position, unless the channel
    // plays kept loop frames meanwhile.
    TFrames SourcePosition = 0;
    TFrames DelayLeft = 0;
    TFrames EndAt = kNoFrame;
    TFrames LoopStart = kNoFrame;
    TFrames LoopEnd = kNoFrame;
    // The loop jumps when playing reaches its end from before it.
    bool LoopArmed = false;
    TSlide Volume;
    TSlide Pan{0.0f, 0.0f, 0.0f, 0, 0};
    float Amplification = 1.0f;
    // Owned here; replaced ones are retired.
    TEnvelopeNode* Envelope = nullptr;
    TMatrixNode* Matrix = nullptr;
    // Kept when the loop is cleared: the channel plays out the kept frames
    // it is in and meets the source where it stands.
    TLoopCacheNode* LoopCache = nullptr;
    TDspNode* Dsps = nullptr;
    TSyncNode* Syncs = nullptr;
    TFrames SegmentMixerFrame = 0;
    TFrames SegmentPosition = 0;
    // Waiting for a leader's chain sync: mixed after the other channels, so
    // that a leader that reaches its frame in this block starts it in this
    // block. ChainFrame: the mixer frame where the leader reached it.
    bool Chained = false;
    TFrames ChainFrame = kNoFrame;

    // Published for the control side.
    // Release by the renderer / acquire by readers: a reader that sees a
    // command's sequence number also sees the state that command produced.
    std::atomic<uint64_t> AppliedSeq{0};
    // Relaxed: each is a value on its own; AppliedSeq orders what needs ordering.
    std::atomic<TChannelState> PublishedState{TChannelState::Stopped};
    std::atomic<bool> Sliding{false};
    std::atomic<uint64_t> Underruns{0};
    TPositionCell PositionCell;
    TLevelMeter Peaks;
};

enum class TCommandKind : uint8_t {
    AddChannel,
    RemoveChannel,
    Play,
    // Play from a frame of the mixer's output (A) on; at once when it has passed.
    PlayAt,
    Pause,
    Stop,
    Seek,
    SetVolume,
    SlideVolume,
    SetPan,
    SlidePan,
    SetAmplification,
    SetEndAt,
    SetLoop,
    SetTempo,
    AddSync,
    RemoveSync,
    SetEnvelope,
    SetMatrix,
    AddDsp,
    RemoveDsp,
    // The channel leaves this mixer but lives on, to join another.
    DetachChannel,
    // Start when another channel reaches a frame (Sync: the chain sync for
    // the leader); Unchain forgets that.
    Chain,
    Unchain,
    // Mixer commands, without a channel.
    AddMixerDsp,
    RemoveMixerDsp,
    AddTap,
    RemoveTap,
};

// A small plain message from a control thread to the renderer.
struct TCommand {
    TCommandKind Kind = TCommandKind::Play;
    TChannelNode* Channel = nullptr;
    uint64_t Seq = 0;    // the channel's command count, published back as AppliedSeq
    TFrames A = 0;       // position, delay, duration, loop start or end frame
    TFrames B = 0;       // loop end
    float Value = 0.0f;  // volume, pan, amplification or tempo
    float Value2 = 0.0f; // pitch
    TSyncNode* Sync = nullptr;
    uint64_t SyncId = 0;            // also the id of a DSP to remove
    TRetired* Object = nullptr;     // an envelope, matrix, loop cache, DSP or tap handed over
    TChannelNode* Leader = nullptr; // of a chain
};

} // namespace korvandi

namespace korvandi::render {

// Render-side steps shared by the command handling and the mixing loop
// (channel_render.cpp).

// Sends the syncs of one kind (End or SlideEnd); one-shot syncs go with it.
void FireSyncs(TChannelNode& ioNode, TSyncKind iKind, TFrames iMixerFrame, TRenderOutbox& ioOutbox);
// A jump, start or stall: from iMixerFrame on the output carries the channel's present position.
void StartSegment(TChannelNode& ioNode, TFrames iMixerFrame);
// After a jump: position syncs at or after the new position fire again, and
// so does the loop when the new position lies before its end.
void RearmSyncs(TChannelNode& ioNode);
// Moves the source to a frame; false when it cannot seek.
bool SeekSource(TChannelNode& ioNode, TFrames iFrame);
// Moves the slides on by iFrames frames of mixer time starting at iMixerFrame,
// reporting any that end at their exact frame.
void AdvanceSlides(TChannelNode& ioNode, TFrames iFrames, TFrames iMixerFrame, TRenderOutbox& ioOutbox);
// Starts a slide; one of zero frames ends at once and says so.
void StartSlide(TChannelNode& ioNode, TSlide& ioSlide, float iTarget, TFrames iDuration, TFrames iMixerFrame,
                TRenderOutbox& ioOutbox);
void Unlink(TChannelNode& ioNode, TSyncNode* iSync, TRenderOutbox& ioOutbox);
// A chain sync that fired: its follower starts at iMixerFrame if it is still stopped.
void TriggerFollower(const TSyncNode& iSync, TFrames iMixerFrame);
// Insert lists: the node goes after those of its priority and above.
void InsertDsp(TDspNode*& ioList, TDspNode* iDsp);
void RemoveDsp(TDspNode*& ioList, uint64_t iId, TRenderOutbox& ioOutbox);
void RunDsps(const TDspNode* iList, float* ioSamples, int iFrames, int iChannels);
// Replaces an owned object, retiring the old one.
template <class T> void Replace(T*& ioSlot, T* iNew, TRenderOutbox& ioOutbox) {
    if (ioSlot) ioOutbox.Retire(ioSlot);
    ioSlot = iNew;
}

} // namespace korvandi::render
