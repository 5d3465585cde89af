#pragma once

// What a mixer channel plays: anything that hands out float frames in the
// mixer's format. Decoding streams, push streams, memory sources and mixers
// themselves are sample sources.

#include "audio/sound/sound_types.h"

namespace korvandi {

struct TReadResult {
    // Frames written, at most the number asked for.
    int Frames = 0;
    // True when fewer frames came because the source has no more; fewer frames
    // without Ended means the data is not ready yet (an underrun).
    bool Ended = false;
    // Frames of the source's own timeline that the read covered, where they
    // differ from Frames (a source playing at another tempo); -1: the same.
    int SourceFrames = -1;
};

class ISampleSource {
public:
    virtual ~ISampleSource() = default;

    // Sample rate and channel count; fixed for the life of the source.
    virtual TAudioFormat Format() const = 0;
    // Length in frames, kNoFrame when unknown or endless. Any thread may ask.
    virtual TFrames Length() const = 0;

    // Render side: one consumer at a time calls these. They never allocate,
    // lock or wait.
    // Writes up to iFrames interleaved frames to oSamples.
    virtual TReadResult Read(float* oSamples, int iFrames) = 0;
    // Moves to a frame; the next Read starts there. False when the source
    // cannot seek (the position is then unchanged).
    virtual bool Seek(TFrames iFrame) = 0;
    // Source frames that one played frame covers: 1 unless the tempo differs.
    virtual double SourceRate() const { return 1.0; }
    // Plays at another tempo (change in percent) and pitch (semitones);
    // false when the source cannot. Audio already prepared keeps the old
    // tempo until the next Seek, which the caller makes.
    virtual bool SetTempo(double iTempoPercent, double iPitchSemitones) { return false; }
};

} // namespace korvandi
