#include "audio/sound/decoding_stream.h"

#include <algorithm>
#include <cstring>

#include <soundtouch/SoundTouch.h>

#include "platform/clock.h"
#include "platform/thread_registry.h"

namespace korvandi {

namespace {

size_t BlockCount(const TDecoder& iDecoder, const TDecodingStreamOptions& iOptions, int iBlockFrames) {
    const TFrames buffer =
        iOptions.BufferFrames > 0 ? iOptions.BufferFrames : 2 * iDecoder.Format().SampleRate;
    return static_cast<size_t>(std::max<TFrames>((buffer + iBlockFrames - 1) / iBlockFrames, 4));
}

// SoundTouch takes tempo changes from -95 % and pitch within +-60 semitones.
constexpr double kMinTempo = kMinTempoPercent;
constexpr double kMaxTempo = kMaxTempoPercent;
constexpr double kMaxPitch = kMaxPitchSemitones;

} // namespace

// The worker's time stretcher for one request, with the decoded input it feeds.
struct TDecodingStream::TStretch {
    soundtouch::SoundTouch Touch;
    std::vector<float> Input;
    double Rate = 1.0; // source frames per output frame
    bool InputEnded = false;
};

TDecodingStream::TDecodingStream(std::unique_ptr<TDecoder> iDecoder, TDecodingStreamOptions iOptions)
    : fDecoder(std::move(iDecoder)), fFormat(fDecoder->Format()),
      fBlockFrames(std::max(iOptions.BlockFrames, 64)), fCanSeek(fDecoder->CanSeek()),
      fRing(BlockCount(*fDecoder, iOptions, fBlockFrames)), fRefillBlocks(fRing.Capacity() / 2),
      fData(fRing.Capacity() * static_cast<size_t>(fBlockFrames) * fFormat.Channels),
      fLength(fDecoder->Length()), fWake(std::make_shared<TThreadRecord>("snd decoder", "TDecodingStream")) {
    fThread = StartRegisteredThread(fWake.Record(), [this] { Run(); });
}

TDecodingStream::~TDecodingStream() {
    // A worker waiting on a silent server would hold us up to its time-out.
    fDecoder->Abort();
    {
        std::lock_guard lock(fMutex);
        fStopping = true;
    }
    fWake.Wake();
    fThread.join();
}

bool TDecodingStream::SetTempo(double iTempoPercent, double iPitchSemitones) {
    const double tempo = std::clamp(iTempoPercent, kMinTempo, kMaxTempo);
    // Relaxed: published by the release of the Seek that follows.
    fRequestTempo.store(tempo, std::memory_order_relaxed);
    fRequestPitch.store(std::clamp(iPitchSemitones, -kMaxPitch, kMaxPitch), std::memory_order_relaxed);
    fReadRate = 1.0 + tempo / 100.0;
    return true;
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
    std::unique_lock lock(fMutex);
    while (!fStopping) {
        lock.unlock();
        const bool worked = Work();
        lock.lock();
        if (worked) continue;
        ++fIdleCount;
        fIdleGeneration = fWorkGeneration;
        fIdle.notify_all();
        lock.unlock();
        // Until a renderer frees half the ring, seeks, or a control thread
        // asks: nothing to look at before.
        fWake.WaitFor([this] { return HasWork(); });
        fWantsRoom.store(false, std::memory_order_relaxed);
        lock.lock();
        fWakeRequested = false;
    }
    fIdle.notify_all();
}

bool TDecodingStream::HasWork() {
    if (!fWorkEnded) {
        // The wish for room is stored before the room is looked at, and the
        // renderer frees room before it looks at the wish: with a full fence
        // on both sides, one of the two sees the other.
        fWantsRoom.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (fRing.Free() >= fRefillBlocks) return true;
    }
    // Acquire pairs with Seek's release.
    if (fRequestGeneration.load(std::memory_order_acquire) != fWorkGeneration) return true;
    std::lock_guard lock(fMutex);
    return fStopping || fWakeRequested;
}

bool TDecodingStream::Work() {
    // Acquire pairs with Seek's release: the frame, tempo and pitch stored before it are visible.
    const uint32_t generation = fRequestGeneration.load(std::memory_order_acquire);
    if (generation != fWorkGeneration) {
        // Relaxed: ordered by the acquire above.
        const TFrames frame = fRequestFrame.load(std::memory_order_relaxed);
        const double tempo = fRequestTempo.load(std::memory_order_relaxed);
        const double pitch = fRequestPitch.load(std::memory_order_relaxed);
        fWorkGeneration = generation;
        fWorkEnded = !fDecoder->Seek(frame);
        fWorkStart = frame;
        fWorkOutput = 0;
        fStretch.reset();
        if (tempo != 0.0 || pitch != 0.0) {
            fStretch = std::make_unique<TStretch>();
            fStretch->Touch.setSampleRate(static_cast<unsigned>(fFormat.SampleRate));
            fStretch->Touch.setChannels(static_cast<unsigned>(fFormat.Channels));
            fStretch->Touch.setTempoChange(tempo);
            fStretch->Touch.setPitchSemiTones(pitch);
            fStretch->Input.resize(static_cast<size_t>(fBlockFrames) * fFormat.Channels);
            fStretch->Rate = 1.0 + tempo / 100.0;
        }
        return true;
    }
    if (fWorkEnded) return false;
    TBlock* block = fRing.BeginWrite();
    if (!block) return false;
    const int frames = fStretch ? Stretch(BlockData(block)) : fDecoder->Read(BlockData(block), fBlockFrames);
    const bool end = frames < fBlockFrames;
    // The source frames a stretched block covers follow from the tempo; the
    // last one reaches the source's true end.
    const double rate = fStretch ? fStretch->Rate : 1.0;
    const TFrames from = fWorkStart + std::llround(static_cast<double>(fWorkOutput) * rate);
    fWorkOutput += frames;
    TFrames to = fWorkStart + std::llround(static_cast<double>(fWorkOutput) * rate);
    if (end && fStretch && fDecoder->Length() != kNoFrame) to = std::max(from, fDecoder->Length());
    *block = {generation, frames, static_cast<int>(to - from), end};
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

int TDecodingStream::Stretch(float* oSamples) {
    TStretch& stretch = *fStretch;
    const size_t channels = static_cast<size_t>(fFormat.Channels);
    int frames = 0;
    for (;;) {
        frames += static_cast<int>(stretch.Touch.receiveSamples(
            oSamples + frames * channels, static_cast<unsigned>(fBlockFrames - frames)));
        if (frames == fBlockFrames || stretch.InputEnded) return frames;
        const int decoded = fDecoder->Read(stretch.Input.data(), fBlockFrames);
        stretch.Touch.putSamples(stretch.Input.data(), static_cast<unsigned>(decoded));
        if (decoded < fBlockFrames) {
            stretch.Touch.flush(); // what it still holds comes out now
            stretch.InputEnded = true;
        }
    }
}

void TDecodingStream::WaitReady() {
    // Acquire: the request generation as the renderer last left it.
    const uint32_t generation = fRequestGeneration.load(std::memory_order_acquire);
    std::unique_lock lock(fMutex);
    const uint64_t wanted = fIdleCount + 1;
    fWakeRequested = true;
    fWake.Wake();
    fIdle.wait(lock, [&] {
        return fStopping || (fIdleCount >= wanted && static_cast<int32_t>(fIdleGeneration - generation) >= 0);
    });
}

// ---------------------------------------------------------------------------
// Renderer

TReadResult TDecodingStream::Read(float* oSamples, int iFrames) {
    const size_t channels = static_cast<size_t>(fFormat.Channels);
    TReadResult result;
    result.SourceFrames = 0;
    bool freed = false;
    while (result.Frames < iFrames && !fReadEnded) {
        TBlock* block = fRing.Front();
        if (!block) break;                          // not decoded yet
        if (block->Generation != fReadGeneration) { // audio of an older position
            fRing.PopFront();
            freed = true;
            fReadOffset = 0;
            continue;
        }
        const int frames = std::min(block->Frames - fReadOffset, iFrames - result.Frames);
        std::memcpy(oSamples + result.Frames * channels, BlockData(block) + fReadOffset * channels,
                    sizeof(float) * channels * static_cast<size_t>(frames));
        // The block's source frames shared out in proportion, adding up to all of them.
        auto sourceAt = [block](int iOffset) {
            return static_cast<int>(static_cast<int64_t>(iOffset) * block->SourceFrames /
                                    std::max(block->Frames, 1));
        };
        const int end = fReadOffset + frames;
        result.SourceFrames +=
            (end == block->Frames ? block->SourceFrames : sourceAt(end)) - sourceAt(fReadOffset);
        fReadOffset = end;
        result.Frames += frames;
        if (fReadOffset == block->Frames) {
            fReadEnded = block->End;
            fRing.PopFront();
            freed = true;
            fReadOffset = 0;
        }
    }
    if (freed) NoteRoom();
    result.Ended = fReadEnded;
    return result;
}

void TDecodingStream::NoteRoom() {
    // See HasWork: the room freed before the wish is looked at.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!fWantsRoom.load(std::memory_order_relaxed)) return;
    // Our count of the blocks may be stale by blocks the worker added since,
    // which only shows more room: the worker looks again itself.
    if (fRing.Capacity() - fRing.SizeApprox() < fRefillBlocks) return;
    if (fWantsRoom.exchange(false, std::memory_order_relaxed)) fWake.Wake();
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
    // The worker starts on the new place now, and counts as busy from here
    // (no lock, no allocation).
    fWake.Wake();
    return true;
}

} // namespace korvandi
