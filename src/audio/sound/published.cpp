#include "audio/sound/published.h"

#include <algorithm>

namespace korvandi {

TFrames HeardPosition(const TPositionSnapshot& iSnapshot, TFrames iLatency) {
    const TFrames heardFrame = iSnapshot.MixerFrame - std::max<TFrames>(iLatency, 0);
    // Within the latency after a jump the speaker still plays what came before
    // it; we answer the jump's target rather than a position from before it.
    if (heardFrame <= iSnapshot.SegmentMixerFrame) return iSnapshot.SegmentPosition;
    const double played = static_cast<double>(heardFrame - iSnapshot.SegmentMixerFrame) * iSnapshot.Rate;
    return std::min(iSnapshot.SegmentPosition + static_cast<TFrames>(played), iSnapshot.Position);
}

} // namespace korvandi
