/*
 * Pulls audio from an inner source, converts its sample rate and hands it out in whatever block
 * sizes the reader asks for. Each pass of the read loop serves frames left in the output buffer
 * first, and reads and converts another chunk only when these are gone. What one read does not
 * take waits for the next, so the leftover offset and count, the converter's state and the end
 * flag carry over between reads and allow one reader at a time.
 */
#include "audio/sound/resampled_source.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include "audio/sound/mixer.h"
#include "audio/sound/sound_error.h"

namespace korvandi {

struct TResampledSource::TConverter {
    SwrContext* Context = nullptr;
    ~TConverter() { swr_free(&Context); }
};

TResampledSource::TResampledSource(std::shared_ptr<ISampleSource> iInner, int iSampleRate)
    : fInner(std::move(iInner)),
      fInput(fInner ? fInner->Format() : TAudioFormat{}), fFormat{iSampleRate, fInput.Channels},
      fConverter(std::make_unique<TConverter>()) {
    const auto fail = [&] {
        return ESoundError("Cannot convert " + std::to_string(fInput.SampleRate) + " Hz to " +
                               std::to_string(fFormat.SampleRate) + " Hz",
                           secFrequency);
    };
    // A null source got the default format above, which would pass the other checks, so it is
    // tested by itself.
    if (!fInner || fInput.SampleRate <= 0 || fFormat.SampleRate <= 0 || fInput.Channels < 1 ||
        fInput.Channels > kMaxChannels)
        throw fail();
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, fInput.Channels);
    const int ret = swr_alloc_set_opts2(&fConverter->Context, &layout, AV_SAMPLE_FMT_FLT, fFormat.SampleRate,
                                        &layout, AV_SAMPLE_FMT_FLT, fInput.SampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    // The converter member is already built, so a throw from here on still frees the context
    // through its destructor.
    if (ret < 0 || swr_init(fConverter->Context) < 0) throw fail();

    // The most a mixer asks for at once, in source frames, and room for all
    // the converter gives out for that (its filter's delay included).
    const auto channels = static_cast<size_t>(fInput.Channels);
    fChunk = 1 + static_cast<int>(
                     av_rescale_rnd(TMixer::kMaxBlock, fInput.SampleRate, fFormat.SampleRate, AV_ROUND_UP));
    const int room = swr_get_out_samples(fConverter->Context, fChunk) + 256;
    fIn.assign(static_cast<size_t>(fChunk) * channels, 0.0f);
    fOut.assign(static_cast<size_t>(room) * channels, 0.0f);
    // One conversion of a whole chunk (of silence, before the first frame of
    // the source) makes the converter's own buffers as large as they get, so
    // reads never make them grow.
    auto* out = reinterpret_cast<uint8_t*>(fOut.data());
    const auto* in = reinterpret_cast<const uint8_t*>(fIn.data());
    if (swr_convert(fConverter->Context, &out, room, &in, fChunk) < 0) throw fail();
}

TResampledSource::~TResampledSource() = default;

// The unknown length is passed on unscaled: as a plain number, -1 would become -2 at twice the
// rate. A known one is scaled, so 44100 frames at 44100 Hz become 48000 at 48000 Hz.
TFrames TResampledSource::Length() const {
    const TFrames length = fInner->Length();
    return length == kNoFrame
               ? kNoFrame
               : av_rescale_rnd(length, fFormat.SampleRate, fInput.SampleRate, AV_ROUND_NEAR_INF);
}

TReadResult TResampledSource::Read(float* oSamples, int iFrames) {
    const auto channels = static_cast<size_t>(fFormat.Channels);
    int done = 0;
    while (done < iFrames) {
        if (fLeftFrames > 0) {
            const int take = std::min(fLeftFrames, iFrames - done);
            std::memcpy(oSamples + static_cast<size_t>(done) * channels,
                        fOut.data() + static_cast<size_t>(fLeftOffset) * channels,
                        sizeof(float) * static_cast<size_t>(take) * channels);
            done += take;
            fLeftOffset += take;
            fLeftFrames -= take;
            continue;
        }
        if (fEnded) break;
        // Source frames needed for what is still missing, rounded up: 100 frames at 48000 Hz from
        // 44100 Hz take 91.875, so 92. At least 1 keeps the loop moving, and fChunk is all that
        // fIn holds.
        const int want = static_cast<int>(std::clamp<int64_t>(
            av_rescale_rnd(iFrames - done, fInput.SampleRate, fFormat.SampleRate, AV_ROUND_UP), 1, fChunk));
        const TReadResult got = fInner->Read(fIn.data(), want);
        const int frames = std::clamp(got.Frames, 0, want);
        if (frames > 0) {
            auto* out = reinterpret_cast<uint8_t*>(fOut.data());
            const auto* in = reinterpret_cast<const uint8_t*>(fIn.data());
            const int made =
                swr_convert(fConverter->Context, &out, static_cast<int>(fOut.size() / channels), &in, frames);
            fLeftOffset = 0;
            // A failed conversion is negative and counts as no frames.
            fLeftFrames = std::max(made, 0);
        }
        if (frames < want) {
            // No more for now (an underrun), or none at all.
            fEnded = got.Ended;
            // If the short read still yielded converted frames, the loop goes round once more to
            // hand them out before it stops or asks again.
            if (fLeftFrames == 0) break;
        }
    }
    // The end is told only by a read that falls short. One that takes exactly the last frames
    // returns false, and the next returns 0 frames with the end set.
    return {done, fEnded && fLeftFrames == 0 && done < iFrames};
}

// A null source comes back as null, without reaching the constructor that would throw.
std::shared_ptr<ISampleSource> AtSampleRate(std::shared_ptr<ISampleSource> iSource, int iSampleRate) {
    if (!iSource || iSource->Format().SampleRate == iSampleRate) return iSource;
    return std::make_shared<TResampledSource>(std::move(iSource), iSampleRate);
}

} // namespace korvandi
