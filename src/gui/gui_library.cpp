#include "gui/gui_library.h"

#include <mutex>

#include "gui/drag_data.h"
#include "gui/form_base.h"
#include "playout/playout_library.h"

namespace korvandi {

namespace {

constexpr TInterfaceEntry kInterfaces[] = {
    // gui/form_base.h
    InterfaceEntry<IConfigForm>(),
    InterfaceEntry<IConfigFormAdapter>(),
    InterfaceEntry<IConfigPage>(),
    InterfaceEntry<IConfigPageAdapter>(),
    InterfaceEntry<IInstanceFormClass>(),
    // gui/drag_data.h
    InterfaceEntry<IDragDataProvider>(),
};

} // namespace

std::span<const TInterfaceEntry> GuiInterfaces() {
    return kInterfaces;
}

void RegisterGuiLibrary() {
    RegisterPlayoutLibrary();
    static std::once_flag once;
    std::call_once(once, [] { RegisterInterfaces(GuiInterfaces()); });
}

} // namespace korvandi
