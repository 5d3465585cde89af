/*
 * Installs the host script library first, then the hook that adds the control imports.
 */
#include "script/gui/script_gui_library.h"

#include "script/gui/script_forms.h"
#include "script/host/script_host_library.h"

namespace korvandi {

void RegisterScriptGuiLibrary() {
    RegisterScriptHostLibrary();
    SetScriptControlImports(&AddScriptControlImports);
}

} // namespace korvandi
