#pragma once

// The smallest application instance: it owns a dispatcher and a factory and
// has no other service (null_instance.h). A test lets go of it only once every object bound to
// it is gone (run until idle), so the dispatcher is never destroyed on one
// of its own threads.

#include <chrono>
#include <functional>
#include <thread>

#include "core/instance/instance_factory.h"
#include "core/object/message_dispatcher.h"
#include "null_instance.h"

namespace korvandi::test {

class TFakeInstance final : public TNullInstanceData {
public:
    static TRef<TFakeInstance> Create() { return MakeRef<TFakeInstance>(); }
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    TMessageDispatcher& Dispatcher() { return fDispatcher; }
    // Asked on every call, so a test can answer with a new item each time as
    // the real instance does. Cleared before the instance goes.
    TRef<IPlaylistItem> GetRepositoryItem(TRepositoryItem iItem) override {
        return RepositoryItems ? RepositoryItems(iItem) : nullptr;
    }
    std::function<TRef<IPlaylistItem>(TRepositoryItem)> RepositoryItems;

private:
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
};

} // namespace korvandi::test
