#pragma once

// Test fixtures for the audio layer: generated signals, the null device under
// a virtual clock, and a recorder of sync events.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/sound/channel.h"
#include "audio/sound/clocked_device.h"
#include "audio/sound/memory_source.h"
#include "audio/sound/mixer.h"
#include "platform/clock.h"
#include "platform/thread_registry.h"
#include "support/idle.h"

namespace korvandi::test {

// At 1000 Hz one frame is one millisecond of the virtual clock.
inline constexpr TAudioFormat kMilliFormat{1000, 2};

// Sample i of the left channel is i, of the right channel -i: every frame is
// recognisable, and swapped or mixed channels show.
inline std::vector<float> StaircaseSamples(TFrames iFrames, int iChannels = 2) {
    std::vector<float> samples;
    samples.reserve(static_cast<size_t>(iFrames) * iChannels);
    for (TFrames i = 0; i < iFrames; ++i)
        for (int c = 0; c < iChannels; ++c)
            samples.push_back(c % 2 ? -static_cast<float>(i) : static_cast<float>(i));
    return samples;
}

inline std::shared_ptr<TMemorySource> Staircase(TFrames iFrames, TAudioFormat iFormat = kMilliFormat) {
    return std::make_shared<TMemorySource>(iFormat, StaircaseSamples(iFrames, iFormat.Channels));
}

// Every sample the same value.
inline std::shared_ptr<TMemorySource> Constant(TFrames iFrames, float iValue,
                                               TAudioFormat iFormat = kMilliFormat) {
    return std::make_shared<TMemorySource>(
        iFormat, std::vector<float>(static_cast<size_t>(iFrames) * iFormat.Channels, iValue));
}

// The null device on a virtual clock: Run(n) advances n milliseconds and
// returns once the device has rendered them.
class TNullRig {
public:
    explicit TNullRig(TClockedDeviceOptions iOptions = {kMilliFormat, 480, 0}, TFrames iCaptureFrames = 10000)
        : fDevice(iOptions, iCaptureFrames) {
        fDevice.Start();
    }
    ~TNullRig() { fDevice.Stop(); }

    void Run(uint64_t iMilliseconds) {
        fClock.Advance(iMilliseconds);
        fDevice.CatchUp();
    }
    TMixer& Mixer() { return *fDevice.Mixer(); }
    std::shared_ptr<TChannel> Add(std::shared_ptr<ISampleSource> iSource) {
        return Mixer().AddChannel(iSource);
    }
    // Sample of one channel at one output frame.
    float At(TFrames iFrame, int iChannel = 0) const {
        const std::vector<float> out = fDevice.Captured();
        const size_t index = static_cast<size_t>(iFrame) * fDevice.Format().Channels + iChannel;
        EXPECT_LT(index, out.size()) << "frame " << iFrame << " was not rendered";
        return index < out.size() ? out[index] : NAN;
    }
    // Left samples of output frames [iFrom, iTo).
    std::vector<float> Left(TFrames iFrom, TFrames iTo) const {
        const std::vector<float> out = fDevice.Captured();
        const int channels = fDevice.Format().Channels;
        EXPECT_LE(static_cast<size_t>(iTo * channels), out.size())
            << "frame " << iTo - 1 << " was not rendered";
        std::vector<float> left;
        for (TFrames i = iFrom; i < iTo && static_cast<size_t>(i * channels) < out.size(); ++i)
            left.push_back(out[static_cast<size_t>(i * channels)]);
        return left;
    }
    // Delivers every sync posted so far.
    void Flush() { Mixer().Relay().Flush(); }
    TNullDevice& Device() { return fDevice; }

private:
    TVirtualClock fClock;
    TScopedClock fScoped{fClock};
    TNullDevice fDevice;
};

// Expected samples: the values iFrom .. iTo - 1 of a staircase.
inline std::vector<float> Steps(TFrames iFrom, TFrames iTo) {
    std::vector<float> steps;
    for (TFrames i = iFrom; i < iTo; ++i)
        steps.push_back(static_cast<float>(i));
    return steps;
}

inline std::vector<float> Repeat(float iValue, TFrames iCount) {
    return std::vector<float>(static_cast<size_t>(iCount), iValue);
}

inline std::vector<float> Join(std::vector<float> iA, const std::vector<float>& iB) {
    iA.insert(iA.end(), iB.begin(), iB.end());
    return iA;
}

// Collects sync events from the relay thread.
class TSyncLog {
public:
    TSyncCallback Callback(std::string iName) {
        return [this, iName](const TSyncEvent& e) {
            std::lock_guard lock(fMutex);
            fEvents.push_back({iName, e});
        };
    }
    struct TEntry {
        std::string Name;
        TSyncEvent Event;
    };
    std::vector<TEntry> Events() {
        std::lock_guard lock(fMutex);
        return fEvents;
    }
    // Mixer frames at which the named sync fired.
    std::vector<TFrames> Frames(const std::string& iName) {
        std::vector<TFrames> frames;
        for (const TEntry& entry : Events())
            if (entry.Name == iName) frames.push_back(entry.Event.MixerFrame);
        return frames;
    }

private:
    std::mutex fMutex;
    std::vector<TEntry> fEvents;
};

} // namespace korvandi::test
