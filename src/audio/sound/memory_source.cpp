/*
 * Serves interleaved samples held in memory, or endless silence, as a sample source. Read and Seek
 * of the memory source share one unguarded position, so they must not run at once.
 */
#include "audio/sound/memory_source.h"

#include <algorithm>
#include <cstring>

#include "audio/sound/sound_error.h"

namespace korvandi {

TMemorySource::TMemorySource(TAudioFormat iFormat, std::vector<float> iSamples)
    : fFormat(iFormat), fSamples(std::move(iSamples)) {
    // The channel range is tested first, so the remainder never divides by zero.
    if (fFormat.Channels < 1 || fFormat.Channels > kMaxChannels || fSamples.size() % fFormat.Channels != 0)
        throw ESoundError("Invalid sample layout");
    fLength = static_cast<TFrames>(fSamples.size() / fFormat.Channels);
}

TReadResult TMemorySource::Read(float* oSamples, int iFrames) {
    const TFrames frames = std::clamp<TFrames>(fLength - fPosition, 0, iFrames);
    std::memcpy(oSamples, fSamples.data() + fPosition * fFormat.Channels,
                static_cast<size_t>(frames * fFormat.Channels) * sizeof(float));
    fPosition += frames;
    // With 30 frames left and 64 asked for, this returns 30 and the end; reading exactly the last
    // frames reports the end only at the next read.
    return {static_cast<int>(frames), frames < iFrames};
}

bool TMemorySource::Seek(TFrames iFrame) {
    fPosition = std::clamp<TFrames>(iFrame, 0, fLength);
    return true;
}

TReadResult TSilentSource::Read(float* oSamples, int iFrames) {
    std::memset(oSamples, 0, sizeof(float) * static_cast<size_t>(iFrames) * fFormat.Channels);
    return {iFrames, false};
}

} // namespace korvandi
