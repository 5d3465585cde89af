#pragma once

// Waits until the dispatcher has delivered what was queued, rounds deep (each
// round covers the messages the previous round's handlers sent): items that
// follow other objects, such as a container following its content, are then
// up to date.

#include <future>

#include "core/message_dispatcher.h"

namespace korvandi::test {

inline void SettleDispatcher(IMessageDispatcher& iDispatcher, int iRounds = 6) {
    for (int i = 0; i < iRounds; ++i) {
        std::promise<void> done;
        std::future<void> delivered = done.get_future();
        iDispatcher.RunOnDispatchThread([&done] { done.set_value(); });
        delivered.wait();
    }
}

} // namespace korvandi::test
