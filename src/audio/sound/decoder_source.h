#pragma once

// A decoder playing as a sample source on the thread that renders it: the
// offline path (mixdown, analysis) pulls faster than real time and must never
// meet an underrun, so it decodes right where it reads. Reading may allocate
// and block on the file: never use it under a real-time output.

#include <memory>

#include "audio/sound/decoder.h"
#include "audio/sound/sample_source.h"

namespace korvandi {

class TDecoderSource final : public ISampleSource {
public:
    explicit TDecoderSource(std::unique_ptr<TDecoder> iDecoder) : fDecoder(std::move(iDecoder)) {}
    TAudioFormat Format() const override { return fDecoder->Format(); }
    TFrames Length() const override { return fDecoder->Length(); }
    TReadResult Read(float* oSamples, int iFrames) override {
        const int got = fDecoder->Read(oSamples, iFrames);
        return {got, got < iFrames};
    }
    bool Seek(TFrames iFrame) override { return fDecoder->Seek(iFrame); }
    const TDecoder& Decoder() const { return *fDecoder; }

private:
    std::unique_ptr<TDecoder> fDecoder;
};

} // namespace korvandi
