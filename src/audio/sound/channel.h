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

#include "audio/sound/published.h"
#include "audio/sound/sample_source.h"
#include "audio/sound/sync_relay.h"

namespace korvandi {

class TMixer;
struct TChannelNode;
struct TCommand;
enum class TCommandKind : uint8_t;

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
    TFrames Length() const;

    // Attributes. Setting a value ends a running slide of it without a
    // slide-end sync; a slide of zero frames sets the value and still
    // reports its end.
    void SetVolume(float iVolume);
    void SlideVolume(float iTarget, TFrames iDuration);
    float Volume() const;
    void SetPan(float iPan);
    void SlidePan(float iTarget, TFrames iDuration);
    float Pan() const;
    bool IsSliding() const;
    // A fixed gain on top of the volume (the level correction of an item).
    void SetAmplification(float iGain);
    // Tempo change in percent and pitch in semitones, where the source can
    // (decoding streams); both 0 plays the source untouched. Positions stay
    // on the source's timeline. A change while playing restarts the source's
    // read-ahead, which may cost a block of silence.
    void SetTempo(float iTempoPercent, float iPitchSemitones);

    // The channel ends when its position reaches iFrame (kNoFrame: no end
    // frame), as if its source ended there.
    void SetEndAt(TFrames iFrame);
    // On reaching iEnd the channel jumps back to iStart within the same block.
    void SetLoop(TFrames iStart, TFrames iEnd);
    void ClearLoop();

    // Syncs: a Position sync fires when playing reaches iFrame (again after
    // every jump back before it); End and SlideEnd ignore iFrame. The callback
    // runs on the relay thread. Returns the handle for RemoveSync.
    uint64_t SetSync(TSyncKind iKind, TFrames iFrame, TSyncCallback iCallback, bool iOneShot = false);
    void RemoveSync(uint64_t iSync);

    // Peak levels of what the channel added to the mix since the last call.
    TLevels TakeLevels();
    // Blocks in which the source had no data ready.
    uint64_t Underruns() const;

    const std::shared_ptr<ISampleSource>& Source() const { return fSource; }
    TMixer& Mixer() const { return *fMixer; }

private:
    friend class TMixer;
    TChannel(std::shared_ptr<TMixer> iMixer, std::shared_ptr<ISampleSource> iSource, TChannelNode* iNode);
    // Sends a command with the channel's next sequence number; fMutex held.
    uint64_t Send(TCommand iCommand);
    // The same for commands that need no bookkeeping here; takes fMutex.
    void SendLocked(const TCommand& iCommand);
    void Transport(TCommandKind iKind, TChannelState iRequested, TFrames iDelay = 0);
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
    std::vector<uint64_t> fSyncs;
};

} // namespace korvandi
