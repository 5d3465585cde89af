// The render side of a channel: one block of one channel, split at every
// frame where something happens (a sync, the end frame, the loop end, the end
// of a slide, the end of a start delay), so each of those lands exactly.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "audio/sound/mixer.h"
#include "audio/sound/mixer_nodes.h"
#include "audio/sound/render_time.h"

namespace korvandi {

namespace render {

void Unlink(TChannelNode& ioNode, TSyncNode* iSync, TRenderOutbox& ioOutbox) {
    for (TSyncNode** link = &ioNode.Syncs; *link; link = &(*link)->Next)
        if (*link == iSync) {
            *link = iSync->Next;
            ioOutbox.Retire(iSync);
            return;
        }
}

void TriggerFollower(const TSyncNode& iSync, TFrames iMixerFrame) {
    TChannelNode& follower = *iSync.Follower;
    if ((follower.State == TChannelState::Stopped || follower.State == TChannelState::Paused) &&
        follower.ChainFrame == kNoFrame)
        follower.ChainFrame = iMixerFrame;
}

void FireSyncs(TChannelNode& ioNode, TSyncKind iKind, TFrames iMixerFrame, TRenderOutbox& ioOutbox) {
    for (TSyncNode** link = &ioNode.Syncs; *link;) {
        TSyncNode* sync = *link;
        if (sync->Kind == iKind) {
            if (sync->Follower)
                TriggerFollower(*sync, iMixerFrame);
            else
                ioOutbox.Post({sync->Id, iKind, ioNode.Position, iMixerFrame});
            if (sync->OneShot) {
                *link = sync->Next;
                ioOutbox.Retire(sync);
                continue;
            }
        }
        link = &sync->Next;
    }
}

void StartSegment(TChannelNode& ioNode, TFrames iMixerFrame) {
    ioNode.SegmentMixerFrame = iMixerFrame;
    ioNode.SegmentPosition = ioNode.Position;
}

void RearmSyncs(TChannelNode& ioNode) {
    for (TSyncNode* sync = ioNode.Syncs; sync; sync = sync->Next)
        if (sync->Kind == TSyncKind::Position) sync->Armed = sync->Frame >= ioNode.Position;
    ioNode.LoopArmed = ioNode.LoopEnd != kNoFrame && ioNode.LoopStart >= 0 &&
                       ioNode.LoopEnd > ioNode.LoopStart && ioNode.Position < ioNode.LoopEnd;
}

bool SeekSource(TChannelNode& ioNode, TFrames iFrame) {
    if (!ioNode.Source->Seek(iFrame)) return false;
    ioNode.SourcePosition = iFrame;
    return true;
}

void StartSlide(TChannelNode& ioNode, TSlide& ioSlide, float iTarget, TFrames iDuration, TFrames iMixerFrame,
                TRenderOutbox& ioOutbox) {
    if (iDuration <= 0) {
        ioSlide = TSlide{iTarget, iTarget, iTarget, 0, 0};
        FireSyncs(ioNode, TSyncKind::SlideEnd, iMixerFrame, ioOutbox);
        return;
    }
    ioSlide.From = ioSlide.Value;
    ioSlide.Target = iTarget;
    ioSlide.Elapsed = 0;
    ioSlide.Duration = iDuration;
}

void AdvanceSlides(TChannelNode& ioNode, TFrames iFrames, TFrames iMixerFrame, TRenderOutbox& ioOutbox) {
    for (TSlide* slide : {&ioNode.Volume, &ioNode.Pan}) {
        if (!slide->Active()) continue;
        const TFrames left = slide->Duration - slide->Elapsed;
        if (iFrames >= left) {
            *slide = TSlide{slide->Target, slide->Target, slide->Target, 0, 0};
            FireSyncs(ioNode, TSyncKind::SlideEnd, iMixerFrame + left, ioOutbox);
        } else {
            slide->Elapsed += iFrames;
            slide->Value = slide->At(slide->Elapsed);
        }
    }
}

void InsertDsp(TDspNode*& ioList, TDspNode* iDsp) {
    TDspNode** link = &ioList;
    while (*link && (*link)->Priority >= iDsp->Priority)
        link = &(*link)->Next;
    iDsp->Next = *link;
    *link = iDsp;
}

void RemoveDsp(TDspNode*& ioList, uint64_t iId, TRenderOutbox& ioOutbox) {
    for (TDspNode** link = &ioList; *link; link = &(*link)->Next)
        if ((*link)->Id == iId) {
            TDspNode* dsp = *link;
            *link = dsp->Next;
            ioOutbox.Retire(dsp);
            return;
        }
}

void RunDsps(const TDspNode* iList, float* ioSamples, int iFrames, int iChannels) {
    if (iFrames <= 0) return;
    for (const TDspNode* dsp = iList; dsp; dsp = dsp->Next)
        dsp->Function(ioSamples, iFrames, iChannels);
}

} // namespace render

namespace {

using namespace render;

// Balance: the side away from the pan is turned down, the other stays.
inline float PanGain(int iOutputChannel, float iPan) {
    if (iOutputChannel % 2 == 0) return iPan > 0.0f ? 1.0f - iPan : 1.0f;
    return iPan < 0.0f ? 1.0f + iPan : 1.0f;
}

// A gain that runs in a straight line over a span: Start at its first frame,
// Step more at each following one.
struct TRamp {
    float Start = 1.0f;
    float Step = 0.0f;

    float At(int iFrame) const { return Start + Step * static_cast<float>(iFrame); }
};

struct TSpan {
    float* Out;
    const float* Source;
    int Frames;
    int OutChannels;
    int SourceChannels;
    float* Peaks;
    float* Squares;
};

// Which source channel feeds an output channel: the same one, a mono source
// feeds all, and outputs beyond a multichannel source's channels get nothing.
inline int SourceChannelFor(int iOutputChannel, int iSourceChannels) {
    if (iOutputChannel < iSourceChannels) return iOutputChannel;
    return iSourceChannels == 1 ? 0 : -1;
}

// Stereo into stereo without routing, the common case, kept simple enough for
// the compiler to vectorise. With kRamp the gain is the product of two ramps
// (volume slide and envelope).
// Four floats in one vector register (GCC's and Clang's vector extension).
using TVector = float __attribute__((vector_size(16)));
using TBits = uint32_t __attribute__((vector_size(16)));

inline TVector Load(const float* iFrom) {
    TVector v;
    std::memcpy(&v, iFrom, sizeof v);
    return v;
}

inline void Store(float* oTo, TVector iValue) {
    std::memcpy(oTo, &iValue, sizeof iValue);
}

inline TVector Magnitude(TVector iValue) {
    TBits bits;
    std::memcpy(&bits, &iValue, sizeof bits);
    bits &= 0x7fffffffu;
    std::memcpy(&iValue, &bits, sizeof bits);
    return iValue;
}

template <bool kRamp>
void MixStereo(const TSpan& iSpan, float iLeft, float iRight, TRamp iVolume, TRamp iEnvelope) {
    // Two frames (left, right, left, right) per vector, four frames a step;
    // each lane keeps its own peak and sum of squares.
    const TVector side = {iLeft, iRight, iLeft, iRight};
    const TVector first = {0.0f, 0.0f, 1.0f, 1.0f}, second = {2.0f, 2.0f, 3.0f, 3.0f};
    TVector peaks = {}, squares = {};
    const float* in = iSpan.Source;
    float* out = iSpan.Out;
    int i = 0;
    for (; i + 4 <= iSpan.Frames; i += 4) {
        TVector a = Load(in + 2 * i) * side, b = Load(in + 2 * i + 4) * side;
        if constexpr (kRamp) {
            const float volume = iVolume.At(i), envelope = iEnvelope.At(i);
            a *= (volume + iVolume.Step * first) * (envelope + iEnvelope.Step * first);
            b *= (volume + iVolume.Step * second) * (envelope + iEnvelope.Step * second);
        }
        Store(out + 2 * i, Load(out + 2 * i) + a);
        Store(out + 2 * i + 4, Load(out + 2 * i + 4) + b);
        const TVector ma = Magnitude(a), mb = Magnitude(b);
        peaks = peaks < ma ? ma : peaks;
        peaks = peaks < mb ? mb : peaks;
        squares += a * a + b * b;
    }
    float peak[2] = {std::max(peaks[0], peaks[2]), std::max(peaks[1], peaks[3])};
    float square[2] = {squares[0] + squares[2], squares[1] + squares[3]};
    for (; i < iSpan.Frames; ++i)
        for (int c = 0; c < 2; ++c) {
            const float gain = kRamp ? iVolume.At(i) * iEnvelope.At(i) : 1.0f;
            const float v = in[2 * i + c] * gain * side[c];
            out[2 * i + c] += v;
            peak[c] = std::max(peak[c], std::fabs(v));
            square[c] += v * v;
        }
    for (int c = 0; c < 2; ++c) {
        iSpan.Peaks[c] = std::max(iSpan.Peaks[c], peak[c]);
        iSpan.Squares[c] += square[c];
    }
}

// Any layout, routing and ramps: frame by frame.
void MixGeneral(const TSpan& iSpan, const TChannelNode& iNode, TRamp iVolume, TRamp iEnvelope, TRamp iPan) {
    const bool balance = iSpan.OutChannels >= 2;
    const TMatrixNode* matrix = iNode.Matrix;
    for (int i = 0; i < iSpan.Frames; ++i) {
        const float gain = iVolume.At(i) * iEnvelope.At(i) * iNode.Amplification;
        const float pan = iPan.At(i);
        const float* in = iSpan.Source + static_cast<size_t>(i) * iSpan.SourceChannels;
        for (int c = 0; c < iSpan.OutChannels; ++c) {
            float sample;
            if (matrix) {
                sample = 0.0f;
                for (int k = 0; k < iSpan.SourceChannels; ++k)
                    sample += matrix->Gains[c][k] * in[k];
            } else {
                const int from = SourceChannelFor(c, iSpan.SourceChannels);
                if (from < 0) continue;
                sample = in[from];
            }
            const float v = sample * gain * (balance ? PanGain(c, pan) : 1.0f);
            iSpan.Out[static_cast<size_t>(i) * iSpan.OutChannels + c] += v;
            iSpan.Peaks[c] = std::max(iSpan.Peaks[c], std::fabs(v));
            iSpan.Squares[c] += v * v;
        }
    }
}

TRamp SlideRamp(const TSlide& iSlide) {
    return iSlide.Active() ? TRamp{iSlide.At(iSlide.Elapsed), iSlide.Step()} : TRamp{iSlide.Value, 0.0f};
}

// The envelope from the present position on, up to its next point (the span
// ends there, see NextEvent).
TRamp EnvelopeRamp(const TChannelNode& iNode) {
    if (!iNode.Envelope || iNode.Envelope->Points.empty()) return {};
    const std::vector<TEnvelopeGain>& points = iNode.Envelope->Points;
    const TFrames position = iNode.Position;
    const auto next =
        std::upper_bound(points.begin(), points.end(), position,
                         [](TFrames iFrame, const TEnvelopeGain& iPoint) { return iFrame < iPoint.Frame; });
    if (next == points.begin()) return {points.front().Gain, 0.0f};
    if (next == points.end()) return {points.back().Gain, 0.0f};
    const TEnvelopeGain& previous = *(next - 1);
    const double slope =
        (static_cast<double>(next->Gain) - previous.Gain) / static_cast<double>(next->Frame - previous.Frame);
    return {static_cast<float>(previous.Gain + slope * static_cast<double>(position - previous.Frame)),
            static_cast<float>(slope * iNode.Source->SourceRate())};
}

void MixSpan(const TSpan& iSpan, const TChannelNode& iNode) {
    if (iSpan.Frames <= 0) return;
    const TRamp volume = SlideRamp(iNode.Volume);
    const TRamp envelope = EnvelopeRamp(iNode);
    const TRamp pan = SlideRamp(iNode.Pan);
    if (iSpan.OutChannels == 2 && iSpan.SourceChannels == 2 && !iNode.Matrix && pan.Step == 0.0f) {
        const float left = PanGain(0, pan.Start) * iNode.Amplification;
        const float right = PanGain(1, pan.Start) * iNode.Amplification;
        if (volume.Step == 0.0f && envelope.Step == 0.0f) {
            const float gain = volume.Start * envelope.Start;
            MixStereo<false>(iSpan, left * gain, right * gain, {}, {});
        } else {
            MixStereo<true>(iSpan, left, right, volume, envelope);
        }
        return;
    }
    MixGeneral(iSpan, iNode, volume, envelope, pan);
}

void FirePositionSyncs(TChannelNode& ioNode, TFrames iMixerFrame, TRenderOutbox& ioOutbox) {
    for (TSyncNode** link = &ioNode.Syncs; *link;) {
        TSyncNode* sync = *link;
        // Reached: exactly, or just passed where the source plays at another tempo.
        if (sync->Kind == TSyncKind::Position && sync->Armed && sync->Frame <= ioNode.Position) {
            sync->Armed = false;
            if (sync->Follower)
                TriggerFollower(*sync, iMixerFrame);
            else
                ioOutbox.Post({sync->Id, TSyncKind::Position, ioNode.Position, iMixerFrame});
            if (sync->OneShot) {
                *link = sync->Next;
                ioOutbox.Retire(sync);
                continue;
            }
        }
        link = &sync->Next;
    }
}

// Kept loop frames that play from the present position on: only while the
// source stands elsewhere (after a jump back into the loop) and plays at its
// own tempo.
TFrames KeptFrames(const TChannelNode& iNode) {
    const TLoopCacheNode* cache = iNode.LoopCache;
    if (!cache || iNode.Position == iNode.SourcePosition || iNode.Position < cache->Start ||
        iNode.Source->SourceRate() != 1.0)
        return 0;
    return std::max<TFrames>(cache->Start + cache->Filled - iNode.Position, 0);
}

// Copies iFrames kept frames from the present position on.
void PlayKept(TChannelNode& ioNode, float* oSamples, int iFrames) {
    const TLoopCacheNode& cache = *ioNode.LoopCache;
    std::memcpy(oSamples, cache.Samples.data() + (ioNode.Position - cache.Start) * cache.Channels,
                sizeof(float) * static_cast<size_t>(iFrames) * cache.Channels);
    // A loop whose frames are not all kept yet: the source goes ahead to
    // where they end, so that it is there when playing gets there.
    const TFrames end = cache.Start + cache.Filled;
    if (cache.Filled < cache.Frames && ioNode.SourcePosition != end) SeekSource(ioNode, end);
}

// Keeps what a read from the source brought, where it continues the loop's
// kept frames.
void Keep(TChannelNode& ioNode, const float* iSamples, int iFrames) {
    TLoopCacheNode* cache = ioNode.LoopCache;
    if (!cache || iFrames <= 0 || cache->Filled == cache->Frames ||
        ioNode.SourcePosition != ioNode.Position || ioNode.Source->SourceRate() != 1.0)
        return;
    const TFrames end = cache->Start + cache->Filled;
    if (ioNode.Position > end || ioNode.Position + iFrames <= end) return;
    const TFrames skip = end - ioNode.Position;
    const TFrames frames = std::min<TFrames>(iFrames - skip, cache->Frames - cache->Filled);
    std::memcpy(cache->Samples.data() + cache->Filled * cache->Channels, iSamples + skip * cache->Channels,
                sizeof(float) * static_cast<size_t>(frames) * cache->Channels);
    cache->Filled += frames;
}

// How many frames the channel may play before the next frame where something
// happens. Syncs, the end frame and the loop end lie on the source's timeline,
// slides on the mixer's.
TFrames NextEvent(const TChannelNode& iNode, TFrames iLimit) {
    TFrames sourceFrames = iLimit;
    if (iNode.EndAt != kNoFrame) sourceFrames = std::min(sourceFrames, iNode.EndAt - iNode.Position);
    if (iNode.LoopArmed) sourceFrames = std::min(sourceFrames, iNode.LoopEnd - iNode.Position);
    for (const TSyncNode* sync = iNode.Syncs; sync; sync = sync->Next)
        if (sync->Kind == TSyncKind::Position && sync->Armed && sync->Frame > iNode.Position)
            sourceFrames = std::min(sourceFrames, sync->Frame - iNode.Position);
    // The envelope bends at its points: each span has one straight piece.
    if (iNode.Envelope) {
        const std::vector<TEnvelopeGain>& points = iNode.Envelope->Points;
        const auto next = std::upper_bound(
            points.begin(), points.end(), iNode.Position,
            [](TFrames iFrame, const TEnvelopeGain& iPoint) { return iFrame < iPoint.Frame; });
        if (next != points.end()) sourceFrames = std::min(sourceFrames, next->Frame - iNode.Position);
    }
    TFrames frames = sourceFrames;
    if (const double rate = iNode.Source->SourceRate(); rate != 1.0)
        frames = std::min(iLimit, std::max<TFrames>(static_cast<TFrames>(std::ceil(sourceFrames / rate)), 1));
    for (const TSlide* slide : {&iNode.Volume, &iNode.Pan})
        if (slide->Active()) frames = std::min(frames, slide->Duration - slide->Elapsed);
    return frames;
}

} // namespace

int TMixer::MixChannel(TChannelNode& ioNode, float* ioSamples, int iFrames) {
    const TFrames blockStart = fRendered;
    const int outChannels = fFormat.Channels;
    float peaks[kMaxChannels] = {};
    float squares[kMaxChannels] = {};
    int played = 0;
    int done = 0;
    int activeUntil = 0;

    auto end = [&] {
        ioNode.State = TChannelState::Ended;
        FireSyncs(ioNode, TSyncKind::End, blockStart + done, fOutbox);
        activeUntil = done;
    };

    while (done < iFrames) {
        const TFrames now = blockStart + done;
        if (ioNode.State == TChannelState::Waiting) {
            const int wait = static_cast<int>(std::min<TFrames>(ioNode.DelayLeft, iFrames - done));
            AdvanceSlides(ioNode, wait, now, fOutbox);
            ioNode.DelayLeft -= wait;
            done += wait;
            activeUntil = done;
            if (ioNode.DelayLeft == 0) {
                ioNode.State = TChannelState::Playing;
                StartSegment(ioNode, blockStart + done);
            }
            continue;
        }
        if (ioNode.State != TChannelState::Playing) {
            AdvanceSlides(ioNode, iFrames - done, now, fOutbox);
            break;
        }

        FirePositionSyncs(ioNode, now, fOutbox);
        if (ioNode.EndAt != kNoFrame && ioNode.Position >= ioNode.EndAt) {
            end();
            continue;
        }
        if (ioNode.LoopArmed && ioNode.Position >= ioNode.LoopEnd) {
            // Back to kept frames needs no seek; the source stays where it is.
            const TLoopCacheNode* cache = ioNode.LoopCache;
            const bool kept = cache && cache->Start == ioNode.LoopStart && cache->Filled > 0 &&
                              ioNode.Source->SourceRate() == 1.0;
            if (kept || SeekSource(ioNode, ioNode.LoopStart)) {
                ioNode.Position = ioNode.LoopStart;
                RearmSyncs(ioNode);
                StartSegment(ioNode, now);
            } else {
                ioNode.LoopArmed = false; // a source that cannot seek cannot loop
            }
            continue;
        }

        int wanted = static_cast<int>(NextEvent(ioNode, iFrames - done));
        TReadResult got;
        if (const TFrames kept = KeptFrames(ioNode); kept > 0) {
            wanted = static_cast<int>(std::min<TFrames>(wanted, kept));
            PlayKept(ioNode, fScratch.data(), wanted);
            got.Frames = wanted;
        } else {
            // Kept frames played up to where the source does not stand.
            if (ioNode.SourcePosition != ioNode.Position && !SeekSource(ioNode, ioNode.Position))
                ioNode.SourcePosition = ioNode.Position;
            // A mixer playing here dates its blocks from ours.
            tReadMicros = MicrosAfter(fBlockMicros, done, fFormat.SampleRate);
            got = ioNode.Source->Read(fScratch.data(), wanted);
            Keep(ioNode, fScratch.data(), got.Frames);
            ioNode.SourcePosition += got.SourceFrames >= 0 ? got.SourceFrames : got.Frames;
        }
        RunDsps(ioNode.Dsps, fScratch.data(), got.Frames, ioNode.SourceChannels);
        MixSpan({ioSamples + static_cast<size_t>(done) * outChannels, fScratch.data(), got.Frames,
                 outChannels, ioNode.SourceChannels, peaks, squares},
                ioNode);
        played += got.Frames;
        AdvanceSlides(ioNode, got.Frames, now, fOutbox);
        ioNode.Position += got.SourceFrames >= 0 ? got.SourceFrames : got.Frames;
        done += got.Frames;
        activeUntil = done;
        if (got.Ended) {
            FirePositionSyncs(ioNode, blockStart + done, fOutbox);
            end();
        } else if (got.Frames < wanted) {
            // Not ready: silence for the rest of the block, the position waits.
            // Relaxed: statistics.
            ioNode.Underruns.fetch_add(1, std::memory_order_relaxed);
            fUnderruns.fetch_add(1, std::memory_order_relaxed);
            AdvanceSlides(ioNode, iFrames - done, blockStart + done, fOutbox);
            done = iFrames;
            activeUntil = iFrames;
            StartSegment(ioNode, blockStart + iFrames);
        }
    }

    if (played > 0)
        for (int c = 0; c < outChannels; ++c)
            ioNode.Peaks.Add(c, peaks[c], squares[c], played);
    // Relaxed: plain values; the position cell is its own sequence lock.
    ioNode.PublishedState.store(ioNode.State, std::memory_order_relaxed);
    ioNode.Sliding.store(ioNode.Volume.Active() || ioNode.Pan.Active(), std::memory_order_relaxed);
    ioNode.PositionCell.Store({ioNode.SegmentMixerFrame, ioNode.SegmentPosition, blockStart + iFrames,
                               ioNode.Position, ioNode.Source->SourceRate()});
    return activeUntil;
}

} // namespace korvandi
