#include "gui/beat_skip.h"

#include <algorithm>
#include <cmath>

#include "core/base/main_thread.h"
#include "core/contracts/audio_contracts.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

// How late a beat may run (the loop's slack) and a little more.
constexpr double kLateSeconds = 0.03;
// Room for a position that moves a little faster than its tempo says.
constexpr double kRateMargin = 1.05;

} // namespace

double PositionRate(IAudioSource& iSource) {
    const double tempo = 1.0 + std::max(0.0f, iSource.GetTempo()) / 100.0;
    const double pitch = std::max(1.0, std::exp2(iSource.GetPitch() / 12.0));
    return tempo * pitch * kRateMargin;
}

double SecondsAhead(int iBeats, uint64_t iBeatMs, double iRate) {
    return (static_cast<double>(iBeats) * static_cast<double>(iBeatMs) / 1000.0 + kLateSeconds) * iRate;
}

void SkipBeats(IMainThreadWindow& iWindow, int iBeats, uint64_t iBeatMs) {
    if (iBeats <= 0) return;
    // The loop wakes the window on the first beat at or after this tick: the
    // beat after the skipped ones, the present beat having run up to a
    // quarter of a beat late.
    iWindow.PollAt(TickCount() + static_cast<uint64_t>(iBeats) * iBeatMs + 1);
}

} // namespace korvandi
