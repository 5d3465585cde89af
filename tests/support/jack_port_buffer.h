#pragma once

// Reads what a JACK port holds in this period, for test clients that listen on
// the ports of a JACK client of ours in the same process.

#include <jack/jack.h>

#include <algorithm>
#include <cstddef>

namespace korvandi::test {

// Copies iCount samples of iPort's buffer in this period (of iFrames) to oOut.
// Connected to one output, an input port's buffer is that output's: our JACK
// client writes it on its own process thread, and the server runs the
// listening client only once that has finished, an order ThreadSanitizer
// cannot see through libjack and the server. The suppression of that report
// (tests/tsan-suppressions.txt) names this function.
inline void CopyJackPortBuffer(jack_port_t* iPort, jack_nframes_t iFrames, size_t iCount, float* oOut) {
    const auto* in = static_cast<const float*>(jack_port_get_buffer(iPort, iFrames));
    std::copy(in, in + std::min<size_t>(iCount, iFrames), oOut);
}

} // namespace korvandi::test
