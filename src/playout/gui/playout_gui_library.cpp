#include "playout/gui/playout_gui_library.h"

#include <mutex>

#include "core/object/module_registry.h"
#include "gui/gui_library.h"
#include "playout/gui/playout_module.h"
#include "playout/gui/tool_window.h"
#include "playout/playout_library.h"

namespace korvandi {

namespace {

constexpr TInterfaceEntry kInterfaces[] = {
    // playout/gui/tool_window.h
    InterfaceEntry<IToolWindowWrapper>(),
};

} // namespace

std::span<const TInterfaceEntry> PlayoutGuiInterfaces() {
    return kInterfaces;
}

void RegisterPlayoutGuiLibrary() {
    RegisterPlayoutLibrary();
    RegisterGuiLibrary();
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterInterfaces(PlayoutGuiInterfaces());
        // The playout module registers the main window kind "playout"; it
        // lives here so that the engine's library holds no window.
        RegisterModule<TPlayoutModule>("TPlayoutModule");
    });
}

} // namespace korvandi
