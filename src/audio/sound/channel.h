#pragma once

// A channel: one source playing in one mixer, with its transport, position,
// attributes, slides and syncs. Every change travels as a command to the
// mixer's renderer and takes effect at the start of its next block; what the
// channel reports is what the renderer has published, or what was asked for
// while the renderer has not yet taken the command.
//
// Positions and lengths are frames of the source (at the mixer's rate).
// Volume, pan and amplification are linear factors; pan runs from -1 (left
// only) to +1 (right only) and reduces the opposite side.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/sound/dsp.h"
#include "audio/sound/published.h"
#include "audio/sound/sample_source.h"
#include "audio/sound/sync_relay.h"

namespace korvandi {

class TMixer;
struct TChannelNode;
struct TCommand;
enum class TCommandKind : uint8_t;

// A point of a volume envelope: at frame Frame of the source the gain is Gain
// (linear). Between points the gain runs in a straight line; before the
// first point it is the first point's, after the last the last's.
struct TEnvelopeGain {
    TFrames Frame = 0;
    float Gain = 1.0f;

    friend bool operator==(const TEnvelopeGain&, const TEnvelopeGain&) = default;
};

enum class TChannelState : uint8_t {
    Stopped,
    Waiting, // Play was given with a delay that has not run out yet
    Playing,
    Paused,
    Ended, // the source ran out or the end frame was reached
};

class TChannel {
public:
    // Removes the channel from its mixer; its syncs are forgotten at once.
    ~TChannel();
    TChannel(const TChannel&) = delete;
    TChannel& operator=(const TChannel&) = delete;

    // Transport. Play starts after iDelay frames of the mixer's output, at the
    // exact frame. Pause and Stop keep the position; a stopped or paused
    // channel plays on from there. Play on an ended channel tries again from
    // where it stands (after a SetPosition, from there).
    void Play(TFrames iDelay = 0);
    // Starts at exactly frame iMixerFrame of the mixer's output (see
    // TMixer::FrameAt); a frame already rendered when the renderer takes the
    // command starts it at once.
    void PlayAt(TFrames iMixerFrame);
    void Pause();
    void Stop();
    TChannelState State() const;
    // Playing or waiting to play.
    bool IsActive() const;

    // The position being heard (rendered less the output's latency). Right
    // after SetPosition it answers the new position.
    TFrames Position() const;
    // Frame accurate where the source can seek; ignored where it cannot.
    void SetPosition(TFrames iFrame);
    // A position set and not yet taken by the renderer reaches the source
    // now (TMixer::ApplyCommands), so that its decoder can fill from there
    // before the channel plays. Nothing to do when none is pending.
    void ApplyPosition();
    TFrames Length() const;

    // Attributes. Setting a value ends a running slide of it without a
    // slide-end sync; a slide of zero frames sets the value and still
    // reports its end.
    void SetVolume(float iVolume);
    void SlideVolume(float iTarget, TFrames iDuration);
    float Volume() const;
    void SetPan(float iPan);
    void SlidePan(float iTarget, TFrames iDuration);
    bool IsSliding() const;
    // A fixed gain on top of the volume (the level correction of an item).
    void SetAmplification(float iGain);
    // Tempo change in percent and pitch in semitones, where the source can
    // (decoding streams); both 0 plays the source untouched. Positions stay
    // on the source's timeline. A change while playing restarts the source's
    // read-ahead, which may cost a block of silence.
    void SetTempo(float iTempoPercent, float iPitchSemitones);

    // A volume envelope over the source's timeline, on top of volume and
    // amplification, applied frame by frame; it follows jumps and loops. No
    // points: no envelope. Points need not come sorted.
    void SetEnvelope(std::vector<TEnvelopeGain> iPoints);

    // Routing. A speaker pair n >= 1 plays the source on the mixer's output
    // channels 2n-2 and 2n-1 only (a mono source on both); pair 0 is the
    // plain mapping (channel to channel, a mono source on all). A matrix
    // gives the gain from each source channel to each output channel, row by
    // row (one row per output channel, Format().Channels columns); an empty
    // one goes back to the speaker pair. Raise ESoundError when the pair or
    // the matrix does not fit the mixer.
    void SetSpeakerPair(int iPair);
    int SpeakerPair() const;
    void SetMatrix(std::vector<float> iGains);

    // Insert points on the source's frames, before volume and routing (see
    // dsp.h). Returns the handle for RemoveDsp.
    uint64_t AddDsp(TDspFunction iFunction, int iPriority = 0);
    void RemoveDsp(uint64_t iDsp);

    // Moves the channel, playing or not, to another mixer at the same sample
    // rate, on speaker pair iPair there; state, position, attributes, syncs,
    // envelope and inserts go with it and playing goes on at the next frame
    // (a routing matrix does not: the pair replaces it). Nothing happens when
    // both the mixer and the pair are the present ones; a new pair on the
    // same mixer only changes the routing. Returns once the old mixer has let
    // go of the channel (within a block of its renderer). Raise ESoundError
    // when the mixer does not fit (the channel then stays where it is).
    void MoveTo(const std::shared_ptr<TMixer>& iMixer, int iPair = 0);

    // The channel ends when its position reaches iFrame (kNoFrame: no end
    // frame), as if its source ended there.
    void SetEndAt(TFrames iFrame);
    // On reaching iEnd the channel jumps back to iStart within the same block.
    // A loop of up to kLoopCacheSeconds keeps the frames of its first pass
    // and plays them again from there, so the source need not seek and no
    // jump waits for it (unless the tempo or pitch differs).
    void SetLoop(TFrames iStart, TFrames iEnd);
    // Playing on from inside a kept loop needs no seek either.
    void ClearLoop();
    static constexpr TFrames kLoopCacheSeconds = 10;

    // Syncs: a Position sync fires when playing reaches iFrame (again after
    // every jump back before it); End and SlideEnd ignore iFrame. The callback
    // runs on the relay thread. Returns the handle for RemoveSync.
    uint64_t SetSync(TSyncKind iKind, TFrames iFrame, TSyncCallback iCallback, bool iOneShot = false);
    void RemoveSync(uint64_t iSync);

    // Chained start: this stopped (or paused) channel starts at the very frame
    // where iLeader, playing in the same mixer, reaches iLeaderFrame of its
    // source (kNoFrame: where it ends), as one gapless step of the renderer.
    // It fires once, and only if the leader plays through that frame. Play,
    // Pause, Stop and CancelPlayAfter on this channel forget it, as does the
    // leader leaving the mixer. False (nothing changes) when the leader is
    // this channel or plays in another mixer.
    bool PlayAfter(const TChannel& iLeader, TFrames iLeaderFrame);
    void CancelPlayAfter();

    // Peak and RMS levels of what the channel added to the mix since the
    // last call (RMS over the frames it played).
    TLevels TakeLevels();
    // Blocks in which the source had no data ready.
    uint64_t Underruns() const;

    const std::shared_ptr<ISampleSource>& Source() const { return fSource; }
    // The mixer the channel plays in now (MoveTo changes it).
    TMixer& Mixer() const;

private:
    friend class TMixer;
    TChannel(std::shared_ptr<TMixer> iMixer, std::shared_ptr<ISampleSource> iSource, TChannelNode* iNode);
    // Sends a command with the channel's next sequence number; fMutex held.
    uint64_t Send(TCommand iCommand);
    // The same for commands that need no bookkeeping here; takes fMutex.
    void SendLocked(const TCommand& iCommand);
    void Transport(TCommandKind iKind, TChannelState iRequested, TFrames iDelay = 0);
    // Sends the routing of a speaker pair; fMutex held.
    void SendSpeakerPair(int iPair);
    bool Applied(uint64_t iSeq) const;

    std::shared_ptr<TMixer> fMixer;
    std::shared_ptr<ISampleSource> fSource;
    // Owned by the mixer's render list; alive until our RemoveChannel command.
    TChannelNode* fNode;
    int fOutputChannels;

    // Control-side state; guards the command order of this channel too.
    mutable std::mutex fMutex;
    uint64_t fSeq = 0;
    TChannelState fRequestedState = TChannelState::Stopped;
    uint64_t fStateSeq = 0;
    TFrames fRequestedPosition = 0;
    uint64_t fPositionSeq = 0;
    uint64_t fSlideSeq = 0;
    float fVolume = 1.0f;
    float fPan = 0.0f;
    int fSpeakerPair = 0;
    uint64_t fNextDsp = 0;
    std::vector<uint64_t> fSyncs;
};

} // namespace korvandi
