#pragma once

// What a mixer channel plays: anything that hands out float frames in the
// mixer's format. Decoding streams, push streams, memory sources and mixers
// themselves are sample sources.

#include <memory>

#include "audio/sound/sound_types.h"

namespace korvandi {

// What the time stretcher takes: tempo changes in percent and pitch in
// semitones beyond these are held at them.
inline constexpr double kMinTempoPercent = -90.0;
inline constexpr double kMaxTempoPercent = 400.0;
inline constexpr double kMaxPitchSemitones = 48.0;

class TParkWake;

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

    // A renderer that sleeps while its output is silent (TMixer::Park) asks
    // the sources of playing channels whether they give nothing but silence
    // and change nothing until iWake is woken; true parks the source, and the
    // renderer calls Resume before it reads again. iMicros: the clock's time
    // of the next frame (0: unknown). Most sources play something: no.
    virtual bool Park(const std::shared_ptr<TParkWake>& iWake, uint64_t iMicros) { return false; }
    // Moves a parked source on over iFrames frames of silence, as reading
    // them would have, and ends its parking; iMicros: the clock's time of the
    // frame after them.
    virtual void Resume(TFrames iFrames, uint64_t iMicros) {}
};

} // namespace korvandi
