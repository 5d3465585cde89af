#pragma once

// Cells through which the render thread publishes its state to other threads
// without locks: a position snapshot and levels.

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "audio/sound/sound_types.h"

namespace korvandi {

// Where a channel stands, as of the end of the last rendered block. A segment
// is a stretch of uninterrupted playing: frame SegmentMixerFrame of the mixer's
// output carried the channel's frame SegmentPosition.
struct TPositionSnapshot {
    TFrames SegmentMixerFrame = 0;
    TFrames SegmentPosition = 0;
    TFrames MixerFrame = 0;
    TFrames Position = 0;
    // Source frames per mixer frame while playing (not 1 at another tempo).
    double Rate = 1.0;
};

// The position that is being heard when the output's latency is iLatency
// frames: the mixer frame now at the speaker was rendered iLatency frames ago.
TFrames HeardPosition(const TPositionSnapshot& iSnapshot, TFrames iLatency);

// A sequence lock: one writer, any number of readers that retry while a write
// is under way. The value is kept in atomic words, so readers never race on
// plain data; T must be trivially copyable.
template <class T> class TSeqLockCell {
public:
    TSeqLockCell() { Write(T{}); }

    void Store(const T& iValue) {
        // Relaxed: only the render thread writes fSequence.
        const uint32_t sequence = fSequence.load(std::memory_order_relaxed);
        fSequence.store(sequence + 1, std::memory_order_relaxed);
        // Release fence: a reader that sees any word below also sees the odd count.
        std::atomic_thread_fence(std::memory_order_release);
        Write(iValue);
        // Release: the words are written before the even count that vouches for them.
        fSequence.store(sequence + 2, std::memory_order_release);
    }

    T Load() const {
        for (;;) {
            // Acquire pairs with Store's final release: words of that write are visible.
            const uint32_t before = fSequence.load(std::memory_order_acquire);
            uint64_t words[kWords];
            for (size_t i = 0; i < kWords; ++i)
                words[i] = fWords[i].load(std::memory_order_relaxed);
            // Acquire fence: the word reads complete before the second count is read.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (before == fSequence.load(std::memory_order_relaxed) && (before & 1) == 0) {
                T value;
                std::memcpy(&value, words, sizeof value);
                return value;
            }
        }
    }

private:
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr size_t kWords = (sizeof(T) + 7) / 8;

    void Write(const T& iValue) {
        uint64_t words[kWords] = {};
        std::memcpy(words, &iValue, sizeof iValue);
        for (size_t i = 0; i < kWords; ++i)
            fWords[i].store(words[i], std::memory_order_relaxed);
    }

    std::atomic<uint32_t> fSequence{0};
    std::atomic<uint64_t> fWords[kWords];
};

using TPositionCell = TSeqLockCell<TPositionSnapshot>;

// Which frame of a mixer's output was rendered when: the first frame of the
// latest block, the process clock's time of it in microseconds, and the
// block's length. Frame is kNoFrame until a timed block was rendered.
struct TTimeReference {
    TFrames Frame = kNoFrame;
    uint64_t Micros = 0;
    int Frames = 0;
    // The renderer sleeps with the mixer parked (TMixer::Park): its frames go
    // on keeping pace with the clock from Frame at Micros, unrendered.
    bool Parked = false;
};

using TTimeReferenceCell = TSeqLockCell<TTimeReference>;

// Levels per audio channel since they were last taken: the peak (linear, 0 ..
// 1 and above when clipping) and the RMS over the frames measured.
struct TLevels {
    int Channels = 0;
    std::array<float, kMaxChannels> Peak{};
    std::array<float, kMaxChannels> Rms{};
};

// The render thread adds what it measured; any other thread takes the levels
// and starts anew. The sum of squares and its frame count share one atomic
// word, so a reader never pairs the sum of one block with the count of another.
class TLevelMeter {
public:
    void Raise(int iChannel, float iPeak) {
        std::atomic<float>& cell = fPeaks[iChannel];
        // Relaxed throughout: each cell stands alone and carries no other data.
        float old = cell.load(std::memory_order_relaxed);
        while (iPeak > old && !cell.compare_exchange_weak(old, iPeak, std::memory_order_relaxed)) {
        }
    }
    // iSquares: the sum of the squared samples of iFrames frames.
    void Add(int iChannel, float iPeak, float iSquares, int iFrames) {
        Raise(iChannel, iPeak);
        std::atomic<uint64_t>& cell = fEnergy[iChannel];
        uint64_t old = cell.load(std::memory_order_relaxed);
        for (;;) {
            TEnergy energy = Unpack(old);
            // Nobody took the levels for hours: halve the old measure
            // rather than let the count wrap.
            if (energy.Frames > kMaxFrames) energy = {energy.Squares / 2, energy.Frames / 2};
            energy.Squares += iSquares;
            energy.Frames += static_cast<uint32_t>(iFrames);
            if (cell.compare_exchange_weak(old, Pack(energy), std::memory_order_relaxed)) return;
        }
    }
    TLevels Take(int iChannels) {
        TLevels levels;
        levels.Channels = iChannels;
        for (int c = 0; c < iChannels; ++c) {
            levels.Peak[c] = fPeaks[c].exchange(0.0f, std::memory_order_relaxed);
            const TEnergy energy = Unpack(fEnergy[c].exchange(0, std::memory_order_relaxed));
            levels.Rms[c] =
                energy.Frames ? std::sqrt(energy.Squares / static_cast<float>(energy.Frames)) : 0.0f;
        }
        return levels;
    }

private:
    static constexpr uint32_t kMaxFrames = 1u << 30;
    struct TEnergy {
        float Squares = 0.0f;
        uint32_t Frames = 0;
    };
    static uint64_t Pack(TEnergy iEnergy) {
        uint32_t bits;
        static_assert(sizeof(bits) == sizeof(iEnergy.Squares));
        std::memcpy(&bits, &iEnergy.Squares, sizeof(bits));
        return static_cast<uint64_t>(bits) << 32 | iEnergy.Frames;
    }
    static TEnergy Unpack(uint64_t iWord) {
        TEnergy energy;
        const auto bits = static_cast<uint32_t>(iWord >> 32);
        std::memcpy(&energy.Squares, &bits, sizeof(bits));
        energy.Frames = static_cast<uint32_t>(iWord);
        return energy;
    }

    std::array<std::atomic<float>, kMaxChannels> fPeaks{};
    std::array<std::atomic<uint64_t>, kMaxChannels> fEnergy{};
};

// The earlier name, from when only peaks were measured.
using TPeakMeter = TLevelMeter;

} // namespace korvandi
