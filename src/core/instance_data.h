#pragma once

// IInstanceData: the application instance as its objects see it. This is the
// seed of the interface: only what the object model needs so far. The
// instance adds its services here.

#include "core/guid.h"
#include "core/interface.h"

namespace korvandi {

class IMessageDispatcher;

class IInstanceData : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{B53DF081-12FE-4446-821F-C72D15725906}");
    // The instance's dispatcher; it lives as long as the instance.
    virtual IMessageDispatcher* GetMessageDispatcher() = 0;
};

} // namespace korvandi
