#pragma once

// Waits in real time for a condition that a real peer (a server, another
// process, a request thread against a real server) brings about: the only
// place tests wait by the wall clock.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/sanitizer_time.h"

namespace korvandi::test {

// True as soon as iDone holds; false if it still does not after iSeconds
// (scaled as ScaledLimit scales).
inline bool WaitFor(const std::function<bool()>& iDone, int iSeconds = 10) {
    const auto end = std::chrono::steady_clock::now() + ScaledLimit(std::chrono::seconds(iSeconds));
    while (std::chrono::steady_clock::now() < end) {
        if (iDone()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return iDone();
}

// True as soon as iDone holds, asked again whenever a file in iFile's folder
// is written, made or moved there (another process writes iFile); false if
// it still does not after iLimit (scaled as ScaledLimit scales).
inline bool WaitForFile(const std::string& iFile, const std::function<bool()>& iDone,
                        std::chrono::milliseconds iLimit) {
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const std::string folder = iFile.substr(0, iFile.find_last_of('/') + 1);
    if (watch < 0 || inotify_add_watch(watch, folder.empty() ? "." : folder.c_str(),
                                       IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) < 0) {
        if (watch >= 0) close(watch);
        return WaitFor(iDone, static_cast<int>(std::chrono::ceil<std::chrono::seconds>(iLimit).count()));
    }
    const auto end = std::chrono::steady_clock::now() + ScaledLimit(iLimit);
    bool done = iDone();
    while (!done) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd changed{watch, POLLIN, 0};
        if (left <= 0 || poll(&changed, 1, static_cast<int>(left)) == 0) break;
        alignas(inotify_event) char events[4096];
        while (read(watch, events, sizeof events) > 0) {
        }
        done = iDone();
    }
    close(watch);
    return done || iDone();
}

} // namespace korvandi::test
