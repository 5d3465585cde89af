#pragma once

// IInstanceData: the application instance as its objects see it. This is the
// seed of the interface: only what the object model needs so far. The
// instance adds its services here.
//
// Objects hold their instance until they are destroyed, and may be destroyed
// on the dispatcher's thread. The instance's owner therefore keeps its own
// reference until those objects are gone: the instance, and with it the
// dispatcher, must not be destroyed on one of the dispatcher's threads.

#include "core/guid.h"
#include "core/interface.h"

namespace korvandi {

class IFactory;
class IMessageDispatcher;

class IInstanceData : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{B53DF081-12FE-4446-821F-C72D15725906}");
    // The instance's dispatcher; it lives as long as the instance.
    virtual IMessageDispatcher* GetMessageDispatcher() = 0;
    // The instance's factory (factory.h); it lives as long as the instance.
    virtual IFactory* GetFactory() = 0;
};

} // namespace korvandi
