#include "gui/gui_library.h"

#include <mutex>

#include "gui/form_base.h"
#include "playout/playout_library.h"

namespace korvandi {

std::span<const TInterfaceEntry> GuiInterfaces() {
    return {};
}

void RegisterGuiLibrary() {
    RegisterPlayoutLibrary();
    static std::once_flag once;
    std::call_once(once, [] { RegisterInterfaces(GuiInterfaces()); });
    RegisterFormBases();
}

} // namespace korvandi
