#include "audio/sound/clocked_device.h"

#include <algorithm>
#include <cstring>

#include "audio/sound/render_time.h"
#include "audio/sound/sound_error.h"
#include "platform/clock.h"
#include "platform/thread_registry.h"

namespace korvandi {

// ---------------------------------------------------------------------------
// TClockedDevice

TClockedDevice::TClockedDevice(std::string iName, TClockedDeviceOptions iOptions)
    : fName(std::move(iName)), fOptions(iOptions), fMixer(TMixer::Create(iOptions.Format)) {
    if (fOptions.BlockFrames < 1) throw ESoundError("Invalid block size for \"" + fName + "\"");
    fBuffer.resize(static_cast<size_t>(fOptions.BlockFrames) * fOptions.Format.Channels);
    fMixer->SetLatency(fOptions.Latency);
}

TClockedDevice::~TClockedDevice() {
    Stop();
}

void TClockedDevice::Start() {
    std::lock_guard lock(fMutex);
    if (fRunning) return;
    fRunning = true;
    fStopping = false;
    fStartTicks = Clock().Ticks();
    fRendered = 0;
    fRecord = std::make_shared<TThreadRecord>("snd clock", fName);
    fParkWake = std::make_shared<TParkWake>(fRecord);
    fThread = StartRegisteredThread(fRecord, [this] { Run(); });
}

void TClockedDevice::Stop() {
    std::thread thread;
    {
        std::lock_guard lock(fMutex);
        if (!fRunning) return;
        fStopping = true;
        fRecord->Wake();
        fWake.notify_all();
        fParkWake->Wake();
        thread = std::move(fThread);
    }
    thread.join();
    std::lock_guard lock(fMutex);
    fRunning = false;
    fRenderedChanged.notify_all();
}

bool TClockedDevice::IsRunning() const {
    std::lock_guard lock(fMutex);
    return fRunning;
}

TFrames TClockedDevice::DueFrames(uint64_t iTicks) const {
    // From the start rather than summed per step, so no rounding accumulates.
    return static_cast<TFrames>((iTicks - fStartTicks) * static_cast<uint64_t>(fOptions.Format.SampleRate) /
                                1000);
}

uint64_t TClockedDevice::FrameMicros(TFrames iFrame) const {
    // Frame n is due n / rate seconds after the start.
    return fStartTicks * 1000 +
           static_cast<uint64_t>(iFrame) * 1'000'000ULL / static_cast<uint64_t>(fOptions.Format.SampleRate);
}

void TClockedDevice::Run() {
    const int rate = fOptions.Format.SampleRate;
    std::unique_lock lock(fMutex);
    while (!fStopping) {
        const TFrames due = DueFrames(Clock().Ticks());
        while (fRendered < due && !fStopping) {
            const int frames = static_cast<int>(std::min<TFrames>(due - fRendered, fOptions.BlockFrames));
            // The block's own time on the clock that drives us.
            const uint64_t micros = FrameMicros(fRendered);
            lock.unlock();
            render::TReadTimeScope time(micros);
            fMixer->Render(fBuffer.data(), frames);
            Deliver(fBuffer.data(), frames);
            lock.lock();
            fRendered += frames;
        }
        fRenderedChanged.notify_all();
        if (fStopping) break;
        if (fWakeRequested) {
            // A CatchUp while we rendered: its frames may be due by now.
            fWakeRequested = false;
            continue;
        }
        // Nothing to render but silence: sleep until something changes. A
        // wake from here on (a command, CatchUp, Stop) ends the sleep.
        fParkWake->TakeFirstTicks();
        if (const uint32_t seen = fParkWake->Count();
            SkipsSilence() && fMixer->Park(fParkWake, FrameMicros(fRendered))) {
            SleepParked(lock, seen);
            continue;
        }
        // Wake when the next block is due (rounded up to a whole tick), or when asked.
        const uint64_t next =
            fStartTicks +
            static_cast<uint64_t>(((fRendered + fOptions.BlockFrames) * 1000 + rate - 1) / rate);
        Clock().WaitUntil(fWake, lock, next, [this] { return fStopping || fWakeRequested; });
        fWakeRequested = false;
    }
}

void TClockedDevice::SleepParked(std::unique_lock<std::mutex>& iLock, uint32_t iSeen) {
    fSleeping = true;
    fSleepSeen = iSeen;
    iLock.unlock();
    fParkWake->WaitPast(iSeen);
    iLock.lock();
    fSleeping = false;
    // The frames due when the wake came were silence: the mixer's time
    // moves over them at once, and rendering goes on from there as usual (a
    // command that woke us is taken at the next block, as a running device
    // would take it).
    const uint64_t woken = std::min(fParkWake->TakeFirstTicks(), Clock().Ticks());
    const TFrames silent = std::max<TFrames>(DueFrames(woken) - fRendered, 0);
    const uint64_t micros = FrameMicros(fRendered + silent);
    iLock.unlock();
    fMixer->Resume(silent, micros);
    DeliverSilence(silent);
    iLock.lock();
    fRendered += silent;
}

void TClockedDevice::CatchUp() {
    std::unique_lock lock(fMutex);
    if (!fRunning) return;
    const TFrames due = DueFrames(Clock().Ticks());
    fWakeRequested = true;
    fRecord->Wake();
    fWake.notify_all();
    fParkWake->Wake();
    fRenderedChanged.wait(lock, [&] { return fRendered >= due || !fRunning || fStopping; });
}

TFrames TClockedDevice::RenderedFrames() const {
    std::lock_guard lock(fMutex);
    // Asleep and not woken since: nothing but silence came up to now.
    if (fSleeping && fParkWake->Count() == fSleepSeen) return std::max(fRendered, DueFrames(Clock().Ticks()));
    return fRendered;
}

// ---------------------------------------------------------------------------
// TNullDevice

TNullDevice::TNullDevice(TClockedDeviceOptions iOptions, TFrames iCaptureFrames)
    : TClockedDevice(kName, iOptions),
      fCapture(static_cast<size_t>(std::max<TFrames>(iCaptureFrames, 0)) * iOptions.Format.Channels) {}

TNullDevice::~TNullDevice() {
    Stop();
}

void TNullDevice::Deliver(const float* iSamples, int iFrames) {
    // Relaxed: only this thread writes the count.
    const size_t done = fCaptured.load(std::memory_order_relaxed);
    const size_t count = std::min(fCapture.size() - done, static_cast<size_t>(iFrames) * Format().Channels);
    if (count == 0) return;
    std::memcpy(fCapture.data() + done, iSamples, count * sizeof(float));
    // Release: the samples are written before a reader sees them counted.
    fCaptured.store(done + count, std::memory_order_release);
}

void TNullDevice::DeliverSilence(TFrames iFrames) {
    // The kept frames start as zeros: silence only moves the count on.
    const size_t done = fCaptured.load(std::memory_order_relaxed);
    const size_t count = std::min(fCapture.size() - done, static_cast<size_t>(iFrames) * Format().Channels);
    if (count == 0) return;
    // Release: as in Deliver.
    fCaptured.store(done + count, std::memory_order_release);
}

std::vector<float> TNullDevice::Captured() const {
    // Acquire pairs with Deliver's release. Frames slept through are silence,
    // as the kept frames beyond the count are.
    const size_t count =
        std::max(fCaptured.load(std::memory_order_acquire),
                 std::min(fCapture.size(), static_cast<size_t>(RenderedFrames()) * Format().Channels));
    return std::vector<float>(fCapture.begin(), fCapture.begin() + static_cast<std::ptrdiff_t>(count));
}

// ---------------------------------------------------------------------------
// TWaveFileDevice

TWaveFileDevice::TWaveFileDevice(const std::string& iFileName, TWaveSampleFormat iSampleFormat,
                                 TClockedDeviceOptions iOptions)
    : TClockedDevice("file:" + iFileName, iOptions), fWriter(iFileName, iOptions.Format, iSampleFormat) {}

TWaveFileDevice::~TWaveFileDevice() {
    Stop();
}

void TWaveFileDevice::Close() {
    Stop();
    fWriter.Close();
    if (std::string error = Error(); !error.empty()) throw ESoundError(error, secCreate);
}

std::string TWaveFileDevice::Error() const {
    std::lock_guard lock(fErrorMutex);
    return fError;
}

void TWaveFileDevice::Deliver(const float* iSamples, int iFrames) {
    std::lock_guard lock(fErrorMutex);
    if (!fError.empty()) return;
    try {
        fWriter.Write(iSamples, iFrames);
    } catch (const ESoundError& e) {
        fError = e.Message();
    }
}

} // namespace korvandi
