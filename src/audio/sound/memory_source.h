#pragma once

// Sources over samples held in memory: pre-decoded audio, generated test
// signals, the benchmark's sources; and silence.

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

// Endless silence: keeps a mixer that ends when empty going; its channel's
// end frame says until when.
class TSilentSource final : public ISampleSource {
public:
    explicit TSilentSource(TAudioFormat iFormat) : fFormat(iFormat) {}

    TAudioFormat Format() const override { return fFormat; }
    TFrames Length() const override { return kNoFrame; }
    TReadResult Read(float* oSamples, int iFrames) override;
    bool Seek(TFrames) override { return true; }

private:
    TAudioFormat fFormat;
};

} // namespace korvandi
