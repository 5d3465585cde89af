#pragma once

// Views that poll on a beat of the main-thread loop and show what follows a
// playing position (countdowns, progress bars, a waveform's cursor) let the
// beats go by on which nothing they show would change: after each pass a view
// looks ahead, beat by beat, at what it would show with the position that far
// on, and has its window woken on the first beat that shows something new.
// What changes without the position moving (a start, a stop, an edit) comes to
// the view as a message, or within the most beats it lets go by.

#include <cstdint>

namespace korvandi {

class IAudioSource;
class IMainThreadWindow;

// How far a source's position moves in a second, rounded up: its tempo
// change, and its pitch when that speeds it up, with room for the jitter of
// the beats.
double PositionRate(IAudioSource& iSource);

// The position a beat is taken to have moved on by: iBeats beats of iBeatMs
// at iRate, plus the time a beat may come late.
double SecondsAhead(int iBeats, uint64_t iBeatMs, double iRate);

// How many of the coming beats would show nothing new: iSame(iSeconds) tells
// whether the view would look as it does now with its position iSeconds
// further on. The first beat that differs is not skipped; at most iMaxBeats.
template <class TSame>
int UnchangedBeats(TSame&& iSame, uint64_t iBeatMs, double iRate, int iMaxBeats) {
    for (int beat = 1; beat <= iMaxBeats; ++beat)
        if (!iSame(SecondsAhead(beat, iBeatMs, iRate))) return beat - 1;
    return iMaxBeats;
}

// Lets iBeats beats of a polling window of iBeatMs go by, counted from the
// beat that runs now; none for 0.
void SkipBeats(IMainThreadWindow& iWindow, int iBeats, uint64_t iBeatMs);

} // namespace korvandi
