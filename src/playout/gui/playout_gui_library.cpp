#include "playout/gui/playout_gui_library.h"

#include <mutex>

#include "gui/gui_library.h"

namespace korvandi {

std::span<const TInterfaceEntry> PlayoutGuiInterfaces() {
    return {};
}

void RegisterPlayoutGuiLibrary() {
    RegisterGuiLibrary();
    static std::once_flag once;
    std::call_once(once, [] { RegisterInterfaces(PlayoutGuiInterfaces()); });
}

} // namespace korvandi
