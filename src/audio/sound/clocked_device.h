#pragma once

// Outputs that need no sound card: they render in step with the platform
// clock on a thread of their own. Under a virtual clock a test advances time
// and the device renders exactly the frames of that time, so long scenarios
// run in a fraction of their duration and produce the same samples each run.
// The thread is a registered thread like any other: it waits on the clock
// for its next block, so a test's idle point comes after the block. While
// the mixer would render nothing but silence, a device that may skip it
// parks the mixer and sleeps until a command is queued (TMixer::Park); it
// then moves the mixer's time on over the frames slept through, as if it had
// rendered them, and renders on from there.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound/mixer.h"
#include "audio/sound/output_device.h"
#include "audio/sound/render_wake.h"
#include "audio/sound/wave_writer.h"

namespace korvandi {

class TThreadRecord;

struct TClockedDeviceOptions {
    TAudioFormat Format;
    // The most frames rendered in one step; the thread also wakes this often.
    int BlockFrames = 480;
    // Pretended output latency, subtracted from the positions given out.
    TFrames Latency = 0;
};

class TClockedDevice : public IOutputDevice {
public:
    ~TClockedDevice() override;

    const std::string& Name() const override { return fName; }
    TAudioFormat Format() const override { return fOptions.Format; }
    const std::shared_ptr<TMixer>& Mixer() const override { return fMixer; }
    // Frame 0 of the device is the clock's time at Start.
    void Start() override;
    void Stop() override;
    bool IsRunning() const override;
    TFrames Latency() const override { return fOptions.Latency; }

    // Renders all frames due at the clock's present time before returning;
    // the tests' step after advancing a virtual clock.
    void CatchUp();
    // Frames rendered so far; while the device sleeps through silence, the
    // frames due by the clock count as rendered.
    TFrames RenderedFrames() const;

protected:
    TClockedDevice(std::string iName, TClockedDeviceOptions iOptions);
    // Each rendered block, on the device thread. A final class's destructor
    // must Stop before its own members go.
    virtual void Deliver(const float* iSamples, int iFrames) = 0;
    // Whether the device may sleep through silence, and takes the frames
    // slept through here instead of block by block (on the device thread).
    virtual bool SkipsSilence() const { return false; }
    virtual void DeliverSilence(TFrames /*iFrames*/) {}

private:
    void Run();
    TFrames DueFrames(uint64_t iTicks) const;
    // The clock's time of output frame iFrame, in microseconds.
    uint64_t FrameMicros(TFrames iFrame) const;
    // With the mixer parked: sleeps until woken, then moves on over the
    // silence due by then. Called and returns with iLock held.
    void SleepParked(std::unique_lock<std::mutex>& iLock, uint32_t iSeen);

    const std::string fName;
    const TClockedDeviceOptions fOptions;
    const std::shared_ptr<TMixer> fMixer;
    std::vector<float> fBuffer;

    mutable std::mutex fMutex;
    std::condition_variable fWake;
    std::condition_variable fRenderedChanged;
    bool fRunning = false;
    bool fStopping = false;
    bool fWakeRequested = false;
    // Sleeping with the mixer parked, and no wake since the count fSleepSeen.
    bool fSleeping = false;
    uint32_t fSleepSeen = 0;
    uint64_t fStartTicks = 0;
    TFrames fRendered = 0;
    // The device thread's entry in the thread registry, while it runs.
    std::shared_ptr<TThreadRecord> fRecord;
    // Its wake while it sleeps with the mixer parked: a command queued, a
    // CatchUp, the Stop.
    std::shared_ptr<TParkWake> fParkWake;
    std::thread fThread;
};

// The null device: renders and discards, or keeps the first frames for
// inspection. It has one fixed identity.
class TNullDevice final : public TClockedDevice {
public:
    static constexpr const char* kName = "null";

    // Keeps the first iCaptureFrames frames rendered (none by default).
    explicit TNullDevice(TClockedDeviceOptions iOptions = {}, TFrames iCaptureFrames = 0);
    ~TNullDevice() override;

    // The frames kept so far, interleaved.
    std::vector<float> Captured() const;

protected:
    void Deliver(const float* iSamples, int iFrames) override;
    // Nobody hears it: silence need not be rendered.
    bool SkipsSilence() const override { return true; }
    void DeliverSilence(TFrames iFrames) override;

private:
    std::vector<float> fCapture;
    // Release by the device thread after writing / acquire by readers:
    // samples below the count are complete.
    std::atomic<size_t> fCaptured{0};
};

// Writes what it renders to a WAVE file, in step with the clock.
class TWaveFileDevice final : public TClockedDevice {
public:
    TWaveFileDevice(const std::string& iFileName, TWaveSampleFormat iSampleFormat,
                    TClockedDeviceOptions iOptions = {});
    ~TWaveFileDevice() override;

    // Stops and completes the file; raises ESoundError on a write failure.
    void Close();
    // A write failure on the device thread stops the writing; it is told here.
    std::string Error() const;

protected:
    void Deliver(const float* iSamples, int iFrames) override;

private:
    TWaveWriter fWriter;
    mutable std::mutex fErrorMutex;
    std::string fError;
};

} // namespace korvandi
