/*
 * Pulls a mixer on the calling thread and hands what it yields to a wave writer, in blocks of at
 * most kMaxBlock frames.
 */
#include "audio/sound/offline_renderer.h"

#include <algorithm>

namespace korvandi {

TOfflineRenderer::TOfflineRenderer(std::shared_ptr<TMixer> iMixer)
    : fMixer(std::move(iMixer)), fBuffer(static_cast<size_t>(TMixer::kMaxBlock) * fMixer->Format().Channels) {
}

TReadResult TOfflineRenderer::Pull(float* oSamples, int iFrames) {
    return fMixer->Read(oSamples, iFrames);
}

TFrames TOfflineRenderer::RenderTo(TWaveWriter& ioWriter, TFrames iMaxFrames) {
    TFrames written = 0;
    while (written < iMaxFrames) {
        const int frames = static_cast<int>(std::min<TFrames>(iMaxFrames - written, TMixer::kMaxBlock));
        const TReadResult result = Pull(fBuffer.data(), frames);
        ioWriter.Write(fBuffer.data(), result.Frames);
        written += result.Frames;
        // Tested after the write, so the frames of a short last block still reach the writer and
        // the count.
        if (result.Ended) break;
    }
    return written;
}

} // namespace korvandi
