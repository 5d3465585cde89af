#include "audio/sound/decoding_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/platform.h"

namespace korvandi {

namespace {

size_t BlockCount(const TDecoder& iDecoder, const TDecodingStreamOptions& iOptions, int iBlockFrames) {
    const TFrames buffer =
        iOptions.BufferFrames > 0 ? iOptions.BufferFrames : 2 * iDecoder.Format().SampleRate;
    return static_cast<size_t>(std::max<TFrames>((buffer + iBlockFrames - 1) / iBlockFrames, 4));
}

} // namespace

TDecodingStream::TDecodingStream(std::unique_ptr<TDecoder> iDecoder, TDecodingStreamOptions iOptions)
    : fDecoder(std::move(iDecoder)), fFormat(fDecoder->Format()),
      fBlockFrames(std::max(iOptions.BlockFrames, 64)), fCanSeek(fDecoder->CanSeek()),
      fRing(BlockCount(*fDecoder, iOptions, fBlockFrames)),
      fData(fRing.Capacity() * static_cast<size_t>(fBlockFrames) * fFormat.Channels),
      fLength(fDecoder->Length()) {
    fThread = std::thread([this] { Run(); });
}

TDecodingStream::~TDecodingStream() {
    {
        std::lock_guard lock(fMutex);
        fStopping = true;
        fWake.notify_all();
    }
    fThread.join();
}

TFrames TDecodingStream::Length() const {
    return fLength.load(std::memory_order_relaxed);
}

std::string TDecodingStream::Error() const {
    std::lock_guard lock(fMutex);
    return fError;
}

// ---------------------------------------------------------------------------
// Worker

void TDecodingStream::Run() {
    SetCurrentThreadName("snd decoder");
    std::unique_lock lock(fMutex);
    while (!fStopping) {
        lock.unlock();
        const bool worked = Work();
        lock.lock();
        if (worked) continue;
        ++fIdleCount;
        fIdleGeneration = fWorkGeneration;
        fIdle.notify_all();
        IClock& clock = Clock();
        clock.WaitUntil(fWake, lock, clock.Ticks() + kPollMs, [this] { return fStopping || fWakeRequested; });
        fWakeRequested = false;
    }
    fIdle.notify_all();
}

bool TDecodingStream::Work() {
    // Acquire pairs with Seek's release: the frame stored before it is visible.
    const uint32_t generation = fRequestGeneration.load(std::memory_order_acquire);
    if (generation != fWorkGeneration) {
        // Relaxed: ordered by the acquire above.
        const TFrames frame = fRequestFrame.load(std::memory_order_relaxed);
        fWorkGeneration = generation;
        fWorkEnded = !fDecoder->Seek(frame);
        return true;
    }
    if (fWorkEnded) return false;
    TBlock* block = fRing.BeginWrite();
    if (!block) return false;
    const int frames = fDecoder->Read(BlockData(block), fBlockFrames);
    const bool end = frames < fBlockFrames;
    *block = {generation, frames, end};
    fRing.CommitWrite();
    if (end) {
        fWorkEnded = true;
        fLength.store(fDecoder->Length(), std::memory_order_relaxed);
        std::string error = fDecoder->Error();
        std::lock_guard lock(fMutex);
        fError = std::move(error);
    }
    return true;
}

void TDecodingStream::WaitReady() {
    // Acquire: the request generation as the renderer last left it.
    const uint32_t generation = fRequestGeneration.load(std::memory_order_acquire);
    std::unique_lock lock(fMutex);
    const uint64_t wanted = fIdleCount + 1;
    fWakeRequested = true;
    fWake.notify_all();
    fIdle.wait(lock, [&] {
        return fStopping || (fIdleCount >= wanted && static_cast<int32_t>(fIdleGeneration - generation) >= 0);
    });
}

// ---------------------------------------------------------------------------
// Renderer

TReadResult TDecodingStream::Read(float* oSamples, int iFrames) {
    const size_t channels = static_cast<size_t>(fFormat.Channels);
    int done = 0;
    while (done < iFrames && !fReadEnded) {
        TBlock* block = fRing.Front();
        if (!block) break;                          // not decoded yet
        if (block->Generation != fReadGeneration) { // audio of an older position
            fRing.PopFront();
            fReadOffset = 0;
            continue;
        }
        const int frames = std::min(block->Frames - fReadOffset, iFrames - done);
        std::memcpy(oSamples + done * channels, BlockData(block) + fReadOffset * channels,
                    sizeof(float) * channels * static_cast<size_t>(frames));
        fReadOffset += frames;
        done += frames;
        if (fReadOffset == block->Frames) {
            fReadEnded = block->End;
            fRing.PopFront();
            fReadOffset = 0;
        }
    }
    return {done, fReadEnded};
}

bool TDecodingStream::Seek(TFrames iFrame) {
    if (!fCanSeek) return false;
    ++fReadGeneration;
    // Relaxed: published by the release store of the generation.
    fRequestFrame.store(std::max<TFrames>(iFrame, 0), std::memory_order_relaxed);
    fRequestGeneration.store(fReadGeneration, std::memory_order_release);
    // Free the room that older audio takes, so the worker can fill it at once
    // (stopping at the first block that already answers this request).
    while (TBlock* block = fRing.Front()) {
        if (block->Generation == fReadGeneration) break;
        fRing.PopFront();
    }
    fReadOffset = 0;
    fReadEnded = false;
    return true;
}

} // namespace korvandi
