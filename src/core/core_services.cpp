/*
 * Reaches the services interface by a cross cast on the instance's run-time type, so a missing
 * interface shows only when the call is made.
 */
#include "core/core_services.h"

#include "core/errors.h"
#include "core/instance_data.h"

namespace korvandi {

ICoreServices& CoreServices(IInstanceData& iInstance) {
    auto* services = dynamic_cast<ICoreServices*>(&iInstance);
    if (!services) throw EAssertionFailed("core_services");
    return *services;
}

} // namespace korvandi
