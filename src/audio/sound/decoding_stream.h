#pragma once

// A decoder playing as a sample source: a worker thread decodes ahead into a
// preallocated lock-free ring of blocks, which the renderer reads without
// waiting. The worker sleeps while the ring is full; the renderer wakes it
// once half the ring is free again, so it decodes in bursts of half a ring.
// A seek from the renderer is a request that wakes the worker; until data for
// the new position arrives the renderer gets none and counts an underrun.
// Control threads prebuffer with WaitReady.
// At another tempo or pitch the worker runs the audio through SoundTouch;
// at tempo 0 and pitch 0 it is passed on untouched.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound/decoder.h"
#include "audio/sound/render_wake.h"
#include "audio/sound/sample_source.h"
#include "audio/sound/spsc_ring.h"

namespace korvandi {

class TThreadRecord;

struct TDecodingStreamOptions {
    // How far the worker runs ahead; 0: two seconds.
    TFrames BufferFrames = 0;
    int BlockFrames = 1024;
};

class TDecodingStream final : public ISampleSource {
public:
    explicit TDecodingStream(std::unique_ptr<TDecoder> iDecoder, TDecodingStreamOptions iOptions = {});
    ~TDecodingStream() override;
    TDecodingStream(const TDecodingStream&) = delete;
    TDecodingStream& operator=(const TDecodingStream&) = delete;

    TAudioFormat Format() const override { return fFormat; }
    TFrames Length() const override;
    // Render side.
    TReadResult Read(float* oSamples, int iFrames) override;
    bool Seek(TFrames iFrame) override;
    double SourceRate() const override { return fReadRate; }
    // Takes effect with the next Seek.
    bool SetTempo(double iTempoPercent, double iPitchSemitones) override;

    // Control side: wakes the worker and returns once it has buffered all it
    // can for the present position (its ring is full, or the end is reached).
    void WaitReady();
    // Why decoding stopped early (a read failure); empty when it did not.
    std::string Error() const;

private:
    struct TBlock {
        uint32_t Generation; // the seek request the block answers
        int Frames;
        int SourceFrames; // of the source's timeline: Frames unless the tempo differs
        bool End;         // nothing follows this block
    };
    struct TStretch;

    void Run();
    // Worker: one step of work; false when there is nothing to do.
    bool Work();
    // Worker, about to sleep: whether there is work after all (room, a seek,
    // a prebuffer or the end).
    bool HasWork();
    // Renderer, after freeing blocks: wakes a worker that waits for room once
    // there is enough of it.
    void NoteRoom();
    // Worker: fills a block at another tempo or pitch; returns its frames.
    int Stretch(float* oSamples);
    float* BlockData(const TBlock* iBlock) {
        return fData.data() + fRing.SlotIndex(iBlock) * static_cast<size_t>(fBlockFrames) * fFormat.Channels;
    }

    const std::unique_ptr<TDecoder> fDecoder;
    const TAudioFormat fFormat;
    const int fBlockFrames;
    const bool fCanSeek;
    TSpscRing<TBlock> fRing;
    // Free blocks that wake a worker waiting for room: half the ring.
    const size_t fRefillBlocks;
    std::vector<float> fData;

    // Seek requests, renderer to worker. The frame is stored before the
    // generation (release) and read after it (acquire), so a worker that sees a
    // generation sees its frame or a later one, and blocks tagged with a
    // generation never carry audio of an older request.
    std::atomic<uint32_t> fRequestGeneration{0};
    std::atomic<TFrames> fRequestFrame{0};
    // Tempo and pitch for the next request, published with its generation.
    std::atomic<double> fRequestTempo{0.0};
    std::atomic<double> fRequestPitch{0.0};
    // Relaxed: a value on its own, read by any thread.
    std::atomic<TFrames> fLength;
    // The worker sleeps until the ring has room (set before it looks at the
    // room, taken by the renderer that wakes it).
    std::atomic<bool> fWantsRoom{false};

    // Renderer only.
    uint32_t fReadGeneration = 0;
    int fReadOffset = 0;
    bool fReadEnded = false;
    double fReadRate = 1.0;

    // Worker only.
    uint32_t fWorkGeneration = 0;
    bool fWorkEnded = false;
    std::unique_ptr<TStretch> fStretch; // set while the tempo or pitch differs
    TFrames fWorkStart = 0;             // the frame the present request started at
    TFrames fWorkOutput = 0;            // frames given out since

    // The worker's wake-ups and idle reports.
    mutable std::mutex fMutex;
    std::condition_variable fIdle;
    bool fWakeRequested = false;
    bool fStopping = false;
    uint64_t fIdleCount = 0;
    uint32_t fIdleGeneration = 0; // the request the worker had served when it last went idle
    std::string fError;
    // The worker's sleep; its thread record makes a seek, a refill, a
    // prebuffer or the end mark it busy at once.
    TRenderWake fWake;
    std::thread fThread;
};

} // namespace korvandi
