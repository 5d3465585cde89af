#pragma once

// A source fed by the caller: live audio pushed in as it arrives (a shared
// internet stream, an input). Data at another sample rate is converted while
// it is put, on the caller's thread. Not seekable; no length.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/sound/sample_source.h"
#include "audio/sound/spsc_ring.h"

namespace korvandi {

class TPushStream final : public ISampleSource {
public:
    // iInput: the format of the data put in; the stream plays at iSampleRate
    // (0: the input's). iCapacity frames can wait to be played.
    TPushStream(TAudioFormat iInput, int iSampleRate, TFrames iCapacity);
    ~TPushStream() override;
    TPushStream(const TPushStream&) = delete;
    TPushStream& operator=(const TPushStream&) = delete;

    TAudioFormat Format() const override { return fFormat; }
    TFrames Length() const override { return kNoFrame; }
    // Render side: what is queued; no data is an underrun until PutEnd.
    TReadResult Read(float* oSamples, int iFrames) override;
    bool Seek(TFrames) override { return false; }

    // Caller side (any thread; callers take turns). Queues interleaved frames
    // and returns how many frames (at the stream's rate) were queued; what
    // does not fit is dropped and counted.
    TFrames Put(const float* iSamples, TFrames iFrames);
    // No more data: the stream ends once what is queued has played.
    void PutEnd();
    // Caller side: input frames that can be put now without any being dropped.
    TFrames Free() const;
    TFrames Queued() const;
    TFrames Dropped() const;

private:
    struct TConverter;

    const TAudioFormat fInput;
    const TAudioFormat fFormat;
    TSpscRing<float> fRing;
    std::mutex fPutMutex;
    std::unique_ptr<TConverter> fConverter; // only when the rates differ
    std::vector<float> fConverted;
    // Release by PutEnd after the last Put / acquire by the renderer, which
    // then sees all queued data before it believes the end.
    std::atomic<bool> fEnded{false};
    // Relaxed: a statistic.
    std::atomic<TFrames> fDropped{0};
};

} // namespace korvandi
