#pragma once

// A source played at another sample rate than its own: live audio whose
// rate its device sets (an input, another mixer's splitter output) joining a
// mixer that runs at the rate of its own device. Converted as it is read, on
// the render side, into buffers made up front: reading never allocates.
// Files need none of this: their decoders convert to the mixer's rate.

#include <memory>
#include <vector>

#include "audio/sound/sample_source.h"

namespace korvandi {

class TResampledSource final : public ISampleSource {
public:
    // Raises ESoundError when the conversion cannot be made.
    TResampledSource(std::shared_ptr<ISampleSource> iInner, int iSampleRate);
    ~TResampledSource() override;
    TResampledSource(const TResampledSource&) = delete;
    TResampledSource& operator=(const TResampledSource&) = delete;

    TAudioFormat Format() const override { return fFormat; }
    TFrames Length() const override;
    TReadResult Read(float* oSamples, int iFrames) override;
    // Live audio has no place to move to.
    bool Seek(TFrames) override { return false; }

    const std::shared_ptr<ISampleSource>& Inner() const { return fInner; }

private:
    struct TConverter;

    const std::shared_ptr<ISampleSource> fInner;
    const TAudioFormat fInput;
    const TAudioFormat fFormat;
    std::unique_ptr<TConverter> fConverter;
    // Frames of the source read at a time, and what the converter made of
    // them beyond what the reader asked for, kept for the next read.
    int fChunk = 0;
    std::vector<float> fIn;
    std::vector<float> fOut;
    int fLeftOffset = 0;
    int fLeftFrames = 0;
    bool fEnded = false;
};

// iSource as it is, when it runs at iSampleRate; else converted to it.
std::shared_ptr<ISampleSource> AtSampleRate(std::shared_ptr<ISampleSource> iSource, int iSampleRate);

} // namespace korvandi
