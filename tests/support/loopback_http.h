#pragma once

// Starts an httplib server on a free loopback port on its own thread.

#include <httplib.h>

#include <thread>

namespace korvandi::test {

// Binds iServer to a free loopback port, listens on oThread and returns the
// port once the accept loop runs: httplib ignores a stop() that comes before
// its loop started, and the join after it would then wait for ever.
inline int ListenOnLoopback(httplib::Server& iServer, std::thread& oThread) {
    const int port = iServer.bind_to_any_port("127.0.0.1");
    oThread = std::thread([&iServer] { iServer.listen_after_bind(); });
    while (!iServer.is_running())
        std::this_thread::yield();
    return port;
}

} // namespace korvandi::test
