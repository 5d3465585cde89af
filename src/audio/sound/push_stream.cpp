/*
 * Carries audio from the threads that put it to the one that reads it, through a ring of
 * interleaved samples. A put takes the mutex, converts the block if the rates differ, then pushes
 * the whole frames that fit; a read pops them without that mutex. The ring holds samples already
 * at the stream's rate, so its counts are divided by the channels to give frames.
 */
#include "audio/sound/push_stream.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "audio/sound/sound_error.h"

namespace korvandi {

struct TPushStream::TConverter {
    SwrContext* Context = nullptr;
    ~TConverter() { swr_free(&Context); }
};

// The ring is made before the body checks the format, so capacity and channels are raised to at
// least 1 for its size: 4800 stereo frames ask for 9600 samples.
TPushStream::TPushStream(TAudioFormat iInput, int iSampleRate, TFrames iCapacity)
    : fInput(iInput), fFormat{iSampleRate > 0 ? iSampleRate : iInput.SampleRate, iInput.Channels},
      fRing(static_cast<size_t>(std::max<TFrames>(iCapacity, 1)) * std::max(iInput.Channels, 1)) {
    if (fInput.SampleRate <= 0 || fInput.Channels < 1 || fInput.Channels > kMaxChannels)
        throw ESoundError("Invalid push stream format", secFormat);
    // No converter means equal rates: Put then queues the caller's samples as they are, and Free
    // needs no rescaling.
    if (fFormat.SampleRate == fInput.SampleRate) return;
    fConverter = std::make_unique<TConverter>();
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, fInput.Channels);
    int ret = swr_alloc_set_opts2(&fConverter->Context, &layout, AV_SAMPLE_FMT_FLT, fFormat.SampleRate,
                                  &layout, AV_SAMPLE_FMT_FLT, fInput.SampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (ret < 0 || swr_init(fConverter->Context) < 0)
        throw ESoundError("Cannot convert " + std::to_string(fInput.SampleRate) + " Hz to " +
                              std::to_string(fFormat.SampleRate) + " Hz",
                          secFrequency);
}

// Defined here, where TConverter is complete, as the unique_ptr needs to delete it.
TPushStream::~TPushStream() = default;

TFrames TPushStream::Put(const float* iSamples, TFrames iFrames) {
    std::lock_guard lock(fPutMutex);
    const size_t channels = static_cast<size_t>(fFormat.Channels);
    const float* samples = iSamples;
    TFrames frames = iFrames;
    if (fConverter) {
        // An upper bound that counts what the converter still holds from earlier puts; an error is
        // negative and leaves the buffer empty.
        const int capacity = swr_get_out_samples(fConverter->Context, static_cast<int>(iFrames));
        fConverted.resize(static_cast<size_t>(std::max(capacity, 0)) * channels);
        auto* out = reinterpret_cast<uint8_t*>(fConverted.data());
        auto* in = reinterpret_cast<const uint8_t*>(iSamples);
        frames =
            std::max(swr_convert(fConverter->Context, &out, capacity, &in, static_cast<int>(iFrames)), 0);
        samples = fConverted.data();
    }
    // Only whole frames go in, so channels never shift. The mutex keeps other puts out and a read
    // only makes room, so what fits now still fits at the push. With 5 frames free and 8 offered,
    // 5 are queued and 3 counted as dropped.
    const TFrames fits = std::min<TFrames>(frames, static_cast<TFrames>(fRing.Free() / channels));
    fRing.PushSome(samples, static_cast<size_t>(fits) * channels);
    if (fits < frames) fDropped.fetch_add(frames - fits, std::memory_order_relaxed);
    return fits;
}

void TPushStream::PutEnd() {
    std::lock_guard lock(fPutMutex);
    fEnded.store(true, std::memory_order_release);
}

TReadResult TPushStream::Read(float* oSamples, int iFrames) {
    const size_t channels = static_cast<size_t>(fFormat.Channels);
    // Read the end flag first: if it is set, everything put before it is in the ring.
    const bool ended = fEnded.load(std::memory_order_acquire);
    const size_t frames = std::min(static_cast<size_t>(iFrames), fRing.Available() / channels);
    fRing.PopSome(oSamples, frames * channels);
    return {static_cast<int>(frames), ended && fRing.Available() == 0};
}

TFrames TPushStream::Free() const {
    const auto room = static_cast<TFrames>(fRing.Free() / fFormat.Channels);
    if (!fConverter) return room;
    // The converter may hold back a few frames and give them out with the next put.
    constexpr TFrames kConverterDelay = 256;
    // Room is in frames at the stream's rate, the answer in input frames: 4800 free at 48000 Hz,
    // fed at 44100 Hz, give 4410 - 256 = 4154.
    return std::max<TFrames>(room * fInput.SampleRate / fFormat.SampleRate - kConverterDelay, 0);
}

TFrames TPushStream::Queued() const {
    return static_cast<TFrames>(fRing.SizeApprox() / fFormat.Channels);
}

TFrames TPushStream::Dropped() const {
    return fDropped.load(std::memory_order_relaxed);
}

} // namespace korvandi
