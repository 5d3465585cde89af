#pragma once

// The smallest instance for benchmarks: it owns a dispatcher.

#include "core/instance_data.h"
#include "core/interfaced_object.h"
#include "core/message_dispatcher.h"

namespace korvandi::bench {

class TBenchInstance final : public TInterfacedObject, public IInstanceData {
public:
    static TRef<TBenchInstance> Create() { return MakeRef<TBenchInstance>(); }
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }

private:
    TMessageDispatcher fDispatcher;
};

} // namespace korvandi::bench
