/*
 * Registers everything the scripting module builds on, and then the maker of the module itself.
 */
#include "script/scripting/scripting_library.h"

#include <mutex>

#include "core/object/module_registry.h"
#include "database/database_library.h"
#include "playout/playout_library.h"
#include "script/host/script_host_library.h"
#include "script/scripting/script_playout_objects.h"
#include "script/scripting/scripting_module.h"

namespace korvandi {

void RegisterScriptingLibrary() {
    RegisterScriptHostLibrary();
    RegisterDatabaseLibrary();
    RegisterPlayoutLibrary();
    RegisterPlayoutScriptObjects();
    // Guards the module's maker only; the calls above are made each time, and
    // RegisterPlayoutScriptObjects has its own flag.
    static std::once_flag once;
    std::call_once(once, [] { RegisterModule<TScriptingModule>("TScriptingModule"); });
}

} // namespace korvandi
