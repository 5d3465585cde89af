#pragma once

// The smallest application instance: it owns a dispatcher and a factory. A test lets go of
// it only once every object bound to it is gone (WaitUntilSoleOwner), so the
// dispatcher is never destroyed on one of its own threads.

#include <chrono>
#include <thread>

#include "core/factory.h"
#include "core/instance_data.h"
#include "core/interfaced_object.h"
#include "core/message_dispatcher.h"

namespace korvandi::test {

class TFakeInstance final : public TInterfacedObject, public IInstanceData {
public:
    static TRef<TFakeInstance> Create() { return MakeRef<TFakeInstance>(); }
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    TMessageDispatcher& Dispatcher() { return fDispatcher; }
    // Objects destroyed on the dispatcher's thread let go of the instance there.
    void WaitUntilSoleOwner() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (RefCount() > 1 && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
    }

private:
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
};

} // namespace korvandi::test
