#pragma once

// The smallest application instance: it owns a dispatcher. Tests keep their
// reference until every object bound to it is gone, so the dispatcher is never
// destroyed from one of its own threads.

#include "core/instance_data.h"
#include "core/interfaced_object.h"
#include "core/message_dispatcher.h"

namespace korvandi::test {

class TFakeInstance final : public TInterfacedObject, public IInstanceData {
public:
    static TRef<TFakeInstance> Create() { return MakeRef<TFakeInstance>(); }
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    TMessageDispatcher& Dispatcher() { return fDispatcher; }

private:
    TMessageDispatcher fDispatcher;
};

} // namespace korvandi::test
