#pragma once

// Decodes one file (or HTTP(S) URL) into chunks of peaks for the peak
// analyzer: level L cuts the decoded samples into 2^L equal stretches, and a
// chunk holds 4096 peaks of its stretch, each the largest absolute sample of
// its group (channels interleaved, all channels together).

#include <functional>
#include <memory>
#include <string>

#include "audio/sound/sound_types.h"
#include "audio/tools/peak_analyzer.h"

namespace korvandi {

class TDecoder;

class TPeakDecoder {
public:
    // Raises ESoundError when the file cannot be opened or decoded.
    explicit TPeakDecoder(const std::string& iName);
    ~TPeakDecoder();
    TPeakDecoder(const TPeakDecoder&) = delete;
    TPeakDecoder& operator=(const TPeakDecoder&) = delete;

    TTimeValue GetDuration() const;

    // Fills oPeaks with chunk iIndex of level iLevel; peaks past the end of
    // the data stay 0. Stops early when iStop answers true.
    void ComputeChunk(int iLevel, int iIndex, TPeakData& oPeaks, const std::function<bool()>& iStop);

private:
    std::unique_ptr<TDecoder> fDecoder;
    TAudioFormat fFormat;
    int64_t fSamples = 0;
};

} // namespace korvandi
