#include "script/gui/script_gui_library.h"

#include <mutex>

#include "script/gui/script_forms.h"
#include "script/host/script_host_library.h"

namespace korvandi {

void RegisterScriptGuiLibrary() {
    RegisterScriptHostLibrary();
    static std::once_flag once;
    std::call_once(once, [] { SetScriptControlImports(&AddScriptControlImports); });
}

} // namespace korvandi
