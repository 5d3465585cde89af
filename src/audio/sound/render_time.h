#pragma once

// The process clock's time (microseconds) of the first frame of the read
// under way on the calling render thread. A device sets it around each read
// of its source, a mixer hands it on to the sources it reads (offset by where
// each read falls in its block), so a mixer anywhere in the chain knows when
// its block is rendered without the sources in between knowing of it.
// Thread-local and constant-initialised: reading and setting it never
// allocates or locks.

#include <cstdint>

#include "audio/sound/sound_types.h"

namespace korvandi::render {

// 0: no time known (offline rendering, a reader that gives none).
inline thread_local constinit uint64_t tReadMicros = 0;

// The time of the frame iFrames after one dated iMicros, at iSampleRate; 0 stays 0.
inline uint64_t MicrosAfter(uint64_t iMicros, TFrames iFrames, int iSampleRate) {
    if (iMicros == 0) return 0;
    return iMicros + static_cast<uint64_t>(iFrames) * 1'000'000ULL / static_cast<uint64_t>(iSampleRate);
}

// Sets the time for the reads in its scope and restores the previous one.
class TReadTimeScope {
public:
    explicit TReadTimeScope(uint64_t iMicros) : fPrevious(tReadMicros) { tReadMicros = iMicros; }
    ~TReadTimeScope() { tReadMicros = fPrevious; }
    TReadTimeScope(const TReadTimeScope&) = delete;
    TReadTimeScope& operator=(const TReadTimeScope&) = delete;

private:
    uint64_t fPrevious;
};

} // namespace korvandi::render
