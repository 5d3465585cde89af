#pragma once

// A source over samples held in memory: pre-decoded audio, generated test
// signals, the benchmark's sources.

#include <vector>

#include "audio/sound/sample_source.h"

namespace korvandi {

class TMemorySource final : public ISampleSource {
public:
    // iSamples is interleaved; its size must be a multiple of the channel count.
    TMemorySource(TAudioFormat iFormat, std::vector<float> iSamples);

    TAudioFormat Format() const override { return fFormat; }
    TFrames Length() const override { return fLength; }
    TReadResult Read(float* oSamples, int iFrames) override;
    bool Seek(TFrames iFrame) override;

private:
    TAudioFormat fFormat;
    std::vector<float> fSamples;
    TFrames fLength;
    TFrames fPosition = 0;
};

} // namespace korvandi
