#include "playout/gui/playout_gui_library.h"

#include <mutex>

#include <QAccessible>

#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "gui/gui_library.h"
#include "playout/gui/browser_form.h"
#include "playout/gui/cart_wall_notification_plugin.h"
#include "playout/gui/file_browsers.h"
#include "playout/gui/layout_skin_module.h"
#include "playout/gui/playback_tree_view_accessible.h"
#include "playout/gui/playout_module.h"
#include "playout/gui/screen_object_classes.h"
#include "playout/gui/tool_window.h"
#include "playout/playout_library.h"

namespace korvandi {

namespace {

constexpr TInterfaceEntry kInterfaces[] = {
    // playout/gui/tool_window.h
    InterfaceEntry<IToolWindowWrapper>(),
    // playout/gui/browser_form.h, file_browsers.h: the browser panes
    InterfaceEntry<IBrowser>(),
    InterfaceEntry<IRecycleBinBrowser>(),
    InterfaceEntry<IBrowserClass>(),
    InterfaceEntry<IDirectoryBrowserClass>(),
};

// The cart wall's notification script plug-in (TCoreGUINotificationScriptPlugin),
// then the screen objects (clocks, countdowns, LED clock, on-air status and
// switch) and their dialogs. The core GUI module that offers them lives below
// these windows, so they are entered once the modules are made, in its order.
void RegisterOnAirClasses(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return;
    RegisterCoreGUINotificationScriptPlugin(*factory);
    RegisterScreenObjectClasses(*factory);
    // The browser panes (folder, folder tree, playlist file, recycle bin).
    RegisterBrowserClasses(*factory);
}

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
        // The modes "layout" and "designer" (TLayoutSkinModule).
        RegisterModule<TLayoutSkinModule>("TLayoutSkinModule");
        RegisterAfterModulesHook(&RegisterOnAirClasses);
        // Screen readers read the on-air playlist views through
        // TPlaybackTreeViewAccessible and TPlaybackTreeViewItemAccessible.
        QAccessible::installFactory(&CreatePlaybackTreeViewAccessible);
    });
}

} // namespace korvandi
