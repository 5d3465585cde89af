#pragma once

// Basic units of the audio layer. Audio is 32-bit float, interleaved; a
// position or a length is a count of frames (one sample per channel).

#include <cmath>
#include <cstdint>

namespace korvandi {

using TFrames = int64_t;

// "No such frame": no length known, no end frame, no loop.
inline constexpr TFrames kNoFrame = -1;

// The most channels one stream or mixer carries.
inline constexpr int kMaxChannels = 8;

struct TAudioFormat {
    int SampleRate = 48000;
    int Channels = 2;

    friend bool operator==(const TAudioFormat&, const TAudioFormat&) = default;
};

inline double FramesToSeconds(TFrames iFrames, int iSampleRate) {
    return static_cast<double>(iFrames) / iSampleRate;
}

// Rounded to the nearest frame, so a position converted back and forth stays put.
inline TFrames SecondsToFrames(double iSeconds, int iSampleRate) {
    return static_cast<TFrames>(std::llround(iSeconds * iSampleRate));
}

} // namespace korvandi
