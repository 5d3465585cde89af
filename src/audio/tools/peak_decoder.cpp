/*
 * Turns a decoded audio file into chunks of absolute maxima at a chosen level. The constructor
 * fixes the sample count, by reading the source through if need be, and the duration and the
 * bounds of each chunk follow from it. ComputeChunk moves the one shared decoder, so calls must
 * not overlap.
 */
#include "audio/tools/peak_decoder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/sound/decoder.h"

namespace korvandi {

namespace {

// Samples per read: 40 KiB of floats.
constexpr int kReadSamples = 10240;

} // namespace

TPeakDecoder::TPeakDecoder(const std::string& iName) : fDecoder(TDecoder::OpenFile(iName)) {
    fFormat = fDecoder->Format();
    TFrames frames = fDecoder->Length();
    if (frames == kNoFrame) {
        // The source does not tell its length: count it once, as the levels
        // need the exact length to cut the data into stretches.
        std::vector<float> buffer(static_cast<size_t>(kReadSamples));
        const int framesPerRead = std::max(1, kReadSamples / fFormat.Channels);
        frames = 0;
        while (const int got = fDecoder->Read(buffer.data(), framesPerRead))
            frames += got;
        if (!fDecoder->Seek(0)) fDecoder = TDecoder::OpenFile(iName);
    }
    fSamples = frames * fFormat.Channels;
}

TPeakDecoder::~TPeakDecoder() = default;

TTimeValue TPeakDecoder::GetDuration() const {
    return static_cast<double>(fSamples / fFormat.Channels) / fFormat.SampleRate;
}

void TPeakDecoder::ComputeChunk(int iLevel, int iIndex, TPeakData& oPeaks,
                                const std::function<bool()>& iStop) {
    oPeaks.fill(0);
    // With 8192000 samples, level 1 has stretches of 4096000 and 1000 samples per peak; chunk 1
    // starts at frame 2048000 in stereo.
    const int64_t chunkSamples = fSamples >> iLevel;
    const int64_t perPeak = std::max<int64_t>(1, (chunkSamples + kPeaksPerChunk - 1) / kPeaksPerChunk);
    const TFrames start = chunkSamples * iIndex / fFormat.Channels;
    // Chunks read in sequence need no seek. When a seek fails, the peaks stay 0.
    if (fDecoder->Position() != start && !fDecoder->Seek(start)) return;

    std::vector<float> buffer(static_cast<size_t>(kReadSamples));
    const int framesPerRead = std::max(1, kReadSamples / fFormat.Channels);
    int peak = 0;
    float maximum = 0;
    int64_t count = 0;
    while (peak < kPeaksPerChunk && !iStop()) {
        const int got = fDecoder->Read(buffer.data(), framesPerRead) * fFormat.Channels;
        if (got == 0) break;
        for (int s = 0; s < got; ++s) {
            maximum = std::max(maximum, std::fabs(buffer[static_cast<size_t>(s)]));
            if (++count == perPeak) {
                oPeaks[static_cast<size_t>(peak)] = maximum;
                maximum = 0;
                count = 0;
                if (++peak == kPeaksPerChunk) break;
            }
        }
    }
    // Data that ends inside a group still yields a peak from the samples read so far.
    if (count != 0 && peak < kPeaksPerChunk) oPeaks[static_cast<size_t>(peak)] = maximum;
}

} // namespace korvandi
