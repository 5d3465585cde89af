#pragma once

// The offline path: a mixer pulled on the calling thread as fast as it goes,
// for analysis, mixdown and outputs that pull (JACK). Syncs still travel
// through the relay, which the mixer wakes when a pull posted any.

#include <memory>
#include <vector>

#include "audio/sound/mixer.h"
#include "audio/sound/wave_writer.h"

namespace korvandi {

class TOfflineRenderer {
public:
    explicit TOfflineRenderer(std::shared_ptr<TMixer> iMixer);

    // The next iFrames frames; fewer, with Ended, when a mixer that ends when
    // empty has ended.
    TReadResult Pull(float* oSamples, int iFrames);
    // Writes until the mixer ends or iMaxFrames frames are written; returns the frames written.
    TFrames RenderTo(TWaveWriter& ioWriter, TFrames iMaxFrames);

    const std::shared_ptr<TMixer>& Mixer() const { return fMixer; }

private:
    std::shared_ptr<TMixer> fMixer;
    std::vector<float> fBuffer;
};

} // namespace korvandi
