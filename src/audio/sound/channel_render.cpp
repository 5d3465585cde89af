// The render side of a channel: one block of one channel, split at every
// frame where something happens (a sync, the end frame, the loop end, the end
// of a slide, the end of a start delay), so each of those lands exactly.

#include <algorithm>
#include <cmath>

#include "audio/sound/mixer.h"
#include "audio/sound/mixer_nodes.h"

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

void FireSyncs(TChannelNode& ioNode, TSyncKind iKind, TFrames iMixerFrame, TRenderOutbox& ioOutbox) {
    for (TSyncNode** link = &ioNode.Syncs; *link;) {
        TSyncNode* sync = *link;
        if (sync->Kind == iKind) {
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

} // namespace render

namespace {

using namespace render;

// Balance: the side away from the pan is turned down, the other stays.
inline float PanGain(int iOutputChannel, float iPan) {
    if (iOutputChannel % 2 == 0) return iPan > 0.0f ? 1.0f - iPan : 1.0f;
    return iPan < 0.0f ? 1.0f + iPan : 1.0f;
}

struct TSpan {
    float* Out;
    const float* Source;
    int Frames;
    int OutChannels;
    int SourceChannels;
    float* Peaks;
};

// Which source channel feeds an output channel: the same one, a mono source
// feeds all, and outputs beyond a multichannel source's channels get nothing.
inline int SourceChannelFor(int iOutputChannel, int iSourceChannels) {
    if (iOutputChannel < iSourceChannels) return iOutputChannel;
    return iSourceChannels == 1 ? 0 : -1;
}

// Stereo into stereo, the common case, kept simple enough for the compiler to
// vectorise. With kRamp the gain ramps from iStart by iStep a frame.
template <bool kRamp>
void MixStereo(const TSpan& iSpan, float iLeft, float iRight, float iStart, float iStep) {
    float peakLeft = iSpan.Peaks[0], peakRight = iSpan.Peaks[1];
    for (int i = 0; i < iSpan.Frames; ++i) {
        const float gain = kRamp ? iStart + iStep * static_cast<float>(i) : iStart;
        const float l = iSpan.Source[2 * i] * gain * iLeft;
        const float r = iSpan.Source[2 * i + 1] * gain * iRight;
        iSpan.Out[2 * i] += l;
        iSpan.Out[2 * i + 1] += r;
        peakLeft = std::max(peakLeft, std::fabs(l));
        peakRight = std::max(peakRight, std::fabs(r));
    }
    iSpan.Peaks[0] = peakLeft;
    iSpan.Peaks[1] = peakRight;
}

bool IsStereo(const TSpan& iSpan) {
    return iSpan.OutChannels == 2 && iSpan.SourceChannels == 2;
}

void MixConstant(const TSpan& iSpan, const float* iGains) {
    const int outChannels = iSpan.OutChannels;
    const int sourceChannels = iSpan.SourceChannels;
    if (IsStereo(iSpan)) {
        MixStereo<false>(iSpan, iGains[0], iGains[1], 1.0f, 0.0f);
        return;
    }
    for (int c = 0; c < outChannels; ++c) {
        const int from = SourceChannelFor(c, sourceChannels);
        if (from < 0) continue;
        float peak = iSpan.Peaks[c];
        for (int i = 0; i < iSpan.Frames; ++i) {
            const float v = iSpan.Source[i * sourceChannels + from] * iGains[c];
            iSpan.Out[i * outChannels + c] += v;
            peak = std::max(peak, std::fabs(v));
        }
        iSpan.Peaks[c] = peak;
    }
}

// While a slide runs the gains change every frame.
void MixRamp(const TSpan& iSpan, const TChannelNode& iNode) {
    const TSlide& volume = iNode.Volume;
    const TSlide& pan = iNode.Pan;
    const float volumeStart = volume.Active() ? volume.At(volume.Elapsed) : volume.Value;
    const float volumeStep = volume.Active() ? volume.Step() : 0.0f;
    const float panStart = pan.Active() ? pan.At(pan.Elapsed) : pan.Value;
    const float panStep = pan.Active() ? pan.Step() : 0.0f;
    const bool stereo = iSpan.OutChannels >= 2;
    if (!pan.Active() && IsStereo(iSpan)) { // a fade, the common slide
        MixStereo<true>(iSpan, PanGain(0, pan.Value) * iNode.Amplification,
                        PanGain(1, pan.Value) * iNode.Amplification, volumeStart, volumeStep);
        return;
    }
    for (int i = 0; i < iSpan.Frames; ++i) {
        const float gain = (volumeStart + volumeStep * static_cast<float>(i)) * iNode.Amplification;
        const float panNow = panStart + panStep * static_cast<float>(i);
        for (int c = 0; c < iSpan.OutChannels; ++c) {
            const int from = SourceChannelFor(c, iSpan.SourceChannels);
            if (from < 0) continue;
            const float v =
                iSpan.Source[i * iSpan.SourceChannels + from] * gain * (stereo ? PanGain(c, panNow) : 1.0f);
            iSpan.Out[i * iSpan.OutChannels + c] += v;
            iSpan.Peaks[c] = std::max(iSpan.Peaks[c], std::fabs(v));
        }
    }
}

void MixSpan(const TSpan& iSpan, const TChannelNode& iNode) {
    if (iSpan.Frames <= 0) return;
    if (iNode.Volume.Active() || iNode.Pan.Active()) {
        MixRamp(iSpan, iNode);
        return;
    }
    float gains[kMaxChannels];
    const float gain = iNode.Volume.Value * iNode.Amplification;
    for (int c = 0; c < iSpan.OutChannels; ++c)
        gains[c] = iSpan.OutChannels >= 2 ? gain * PanGain(c, iNode.Pan.Value) : gain;
    MixConstant(iSpan, gains);
}

void FirePositionSyncs(TChannelNode& ioNode, TFrames iMixerFrame, TRenderOutbox& ioOutbox) {
    for (TSyncNode** link = &ioNode.Syncs; *link;) {
        TSyncNode* sync = *link;
        // Reached: exactly, or just passed where the source plays at another tempo.
        if (sync->Kind == TSyncKind::Position && sync->Armed && sync->Frame <= ioNode.Position) {
            sync->Armed = false;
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
            if (ioNode.Source->Seek(ioNode.LoopStart)) {
                ioNode.Position = ioNode.LoopStart;
                RearmSyncs(ioNode);
                StartSegment(ioNode, now);
            } else {
                ioNode.LoopArmed = false; // a source that cannot seek cannot loop
            }
            continue;
        }

        const int wanted = static_cast<int>(NextEvent(ioNode, iFrames - done));
        const TReadResult got = ioNode.Source->Read(fScratch.data(), wanted);
        MixSpan({ioSamples + static_cast<size_t>(done) * outChannels, fScratch.data(), got.Frames,
                 outChannels, ioNode.SourceChannels, peaks},
                ioNode);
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

    for (int c = 0; c < outChannels; ++c)
        if (peaks[c] > 0.0f) ioNode.Peaks.Raise(c, peaks[c]);
    // Relaxed: plain values; the position cell is its own sequence lock.
    ioNode.PublishedState.store(ioNode.State, std::memory_order_relaxed);
    ioNode.Sliding.store(ioNode.Volume.Active() || ioNode.Pan.Active(), std::memory_order_relaxed);
    ioNode.PositionCell.Store({ioNode.SegmentMixerFrame, ioNode.SegmentPosition, blockStart + iFrames,
                               ioNode.Position, ioNode.Source->SourceRate()});
    return activeUntil;
}

} // namespace korvandi
