#pragma once

// A sample source that tells each read it serves: a test whose audio is pulled
// by a real sound server or device waits, woken by every block the server
// takes, until what it looks at holds, instead of polling.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "audio/sound/sample_source.h"

namespace korvandi::test {

class TPulledSource final : public ISampleSource {
public:
    explicit TPulledSource(std::shared_ptr<ISampleSource> iInner) : fInner(std::move(iInner)) {}

    TAudioFormat Format() const override { return fInner->Format(); }
    TFrames Length() const override { return fInner->Length(); }
    TReadResult Read(float* oSamples, int iFrames) override {
        const TReadResult result = fInner->Read(oSamples, iFrames);
        {
            std::lock_guard lock(fMutex);
            ++fReads;
        }
        fPulled.notify_all();
        return result;
    }
    bool Seek(TFrames iFrame) override { return fInner->Seek(iFrame); }
    double SourceRate() const override { return fInner->SourceRate(); }
    bool SetTempo(double iTempoPercent, double iPitchSemitones) override {
        return fInner->SetTempo(iTempoPercent, iPitchSemitones);
    }

    // Looks at iDone now and after each read the server makes; false when it
    // does not hold once iLimit of real time has passed.
    bool WaitUntil(const std::function<bool()>& iDone,
                   std::chrono::milliseconds iLimit = std::chrono::seconds(10)) {
        const auto limit = std::chrono::steady_clock::now() + iLimit;
        std::unique_lock lock(fMutex);
        for (;;) {
            const uint64_t seen = fReads;
            lock.unlock();
            const bool done = iDone();
            lock.lock();
            if (done) return true;
            if (!fPulled.wait_until(lock, limit, [&] { return fReads != seen; })) return false;
        }
    }

private:
    const std::shared_ptr<ISampleSource> fInner;
    std::mutex fMutex;
    std::condition_variable fPulled;
    uint64_t fReads = 0;
};

} // namespace korvandi::test
