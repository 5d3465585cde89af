#pragma once

// Waits in real time for a condition that a real peer (a server, another
// process, a request thread against a real server) brings about: the only
// place tests wait by the wall clock.

#include <chrono>
#include <functional>
#include <thread>

namespace korvandi::test {

// True as soon as iDone holds; false if it still does not after iSeconds.
inline bool WaitFor(const std::function<bool()>& iDone, int iSeconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(iSeconds);
    while (std::chrono::steady_clock::now() < end) {
        if (iDone()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return iDone();
}

} // namespace korvandi::test
