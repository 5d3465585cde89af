#pragma once

// Insert points: callbacks that process audio in place on the render thread,
// on a channel (its source's frames, before volume and routing) or on a mixer
// (the finished mix, before metering and its taps). Several on one point run
// from the highest priority down; equal priorities in the order added.

#include <functional>

namespace korvandi {

// Processes iFrames interleaved frames of iChannels channels in place. It runs
// on the render thread: it must not allocate, lock, wait, log or call the
// system. It may run until the removal reaches the renderer; the function
// object itself is destroyed later on the relay thread, so what it captures
// should be held by it (shared pointers), not borrowed.
using TDspFunction = std::function<void(float* ioSamples, int iFrames, int iChannels)>;

} // namespace korvandi
