#include "streaming/gui/streaming_gui_library.h"

#include <mutex>

#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "database/database_library.h"
#include "playout/gui/playout_gui_library.h"
#include "streaming/streaming_library.h"

namespace korvandi {

namespace {

// The streaming and play-log windows, registered with the instance's factory.
void RegisterStreamingWindows(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return;
}

} // namespace

void RegisterStreamingGuiLibrary() {
    RegisterPlayoutGuiLibrary();
    RegisterStreamingLibrary();
    RegisterDatabaseLibrary();
    static std::once_flag once;
    std::call_once(once, [] { RegisterAfterModulesHook(&RegisterStreamingWindows); });
}

} // namespace korvandi
