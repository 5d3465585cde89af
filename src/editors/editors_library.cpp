#include "editors/editors_library.h"

#include <mutex>

#include "config_gui/config_gui_library.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"

namespace korvandi {

namespace {

// The editing windows' classes, under their factory categories.
void RegisterEditorWindows(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return;
    (void)factory;
}

} // namespace

void RegisterEditorsLibrary() {
    RegisterConfigGuiLibrary();
    static std::once_flag once;
    std::call_once(once, [] { RegisterAfterModulesHook(&RegisterEditorWindows); });
}

} // namespace korvandi
