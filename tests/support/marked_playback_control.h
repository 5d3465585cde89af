#pragma once

// The base of the tests' playback controls: made and set up as the program
// makes its playlists. A test knows that every message posted to one was
// handled once the system is idle (support/idle.h).

#include "playout/playback_control.h"

namespace korvandi::test {

class TMarkedPlaybackControl : public TPlaybackControl {
public:
    using TPlaybackControl::TPlaybackControl;

protected:
    template <class T> static TRef<T> CreateMarked(const TRef<IInstanceData>& iInstance, int iIndex) {
        TRef<T> result = CreateObject<T>(iInstance);
        result->Setup(iIndex);
        return result;
    }
};

} // namespace korvandi::test
