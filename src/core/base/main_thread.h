#pragma once

// How work reaches the main (GUI) thread. A GUI queue owns a main-thread
// window: posting to it asks the main thread's event loop to run the window
// procedure once; with a polling interval the loop also runs it every interval.
// The GUI installs a loop on its toolkit's event loop; without one, the
// built-in loop is used, which the caller pumps with ProcessMainThreadMessages
// (tests, modes without a GUI).

#include <cstdint>
#include <functional>
#include <memory>

namespace korvandi {

class IMainThreadWindow {
public:
    // Runs on the main thread. Pending posts are dropped, and the procedure is
    // not called again; it may run while the procedure itself is running, in
    // which case the window must outlive that call.
    virtual ~IMainThreadWindow() = default;
    // Any thread: queue one call of the window procedure.
    virtual void Post() = 0;
    // Main thread: whether a post is waiting, looked at without taking it.
    virtual bool PostPending() = 0;
    // Main thread, for a polling window: its next poll comes at iTick on the
    // process clock or on the first beat after it (at the next beat when iTick
    // has passed), then on its interval again. A view that knows nothing it
    // shows changes before some moment lets the beats until then go by.
    virtual void PollAt(uint64_t iTick) = 0;
};

class IMainThreadLoop {
public:
    virtual ~IMainThreadLoop() = default;
    // iPollingIntervalMs 0 means no polling timer.
    virtual std::unique_ptr<IMainThreadWindow> CreateWindow(std::function<void()> iWindowProc,
                                                            uint64_t iPollingIntervalMs) = 0;
};

// The installed loop, or the built-in one. The caller keeps ownership and
// restores nullptr before the loop dies; windows are made by the loop that was
// current when their queue was created.
IMainThreadLoop& MainThreadLoop();
void SetMainThreadLoop(IMainThreadLoop* iLoop);

// The built-in loop: in the calling thread, which acts as the main thread,
// runs the window procedure for every waiting post, in posting order (also
// posts made meanwhile), then every polling timer that has fallen due on the
// process clock. Answers how many procedure calls ran.
int ProcessMainThreadMessages();

} // namespace korvandi
