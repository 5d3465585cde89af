#include "core/config/configuration.h"

#include "core/base/errors.h"
#include "core/object/instance_data.h"

namespace korvandi {

IConfiguration& ConfigOf(IInstanceData& iInstance) {
    const TRef<IConfiguration> config = iInstance.GetConfig();
    if (!config) throw EAssertionFailed("instance_data");
    // The instance holds its store until Finalize, and objects that read it are gone by then.
    return *config;
}

} // namespace korvandi
