/*
 * Enters the GUI foundation's interfaces and core GUI module in the program's registries and
 * routes title changes to the GUI thread. The playlist library is registered before the
 * once-guarded block, so that call is made every time, not just the first.
 */
#include "gui/gui_library.h"

#include <mutex>

#include <QCoreApplication>

#include "core/base/application_title.h"
#include "core/object/module_registry.h"
#include "gui/core_gui_module.h"
#include "gui/drag_data.h"
#include "gui/form_base.h"
#include "gui/gui_startup.h"
#include "playlist/playlist_library.h"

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
    RegisterPlaylistLibrary();
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterInterfaces(GuiInterfaces());
        RegisterModule<TCoreGUIModule>("TCoreGUIModule");
        // A title set from another thread (a script) reaches the GUI thread.
        SetApplicationTitleProc([](const std::string& iTitle) {
            QCoreApplication* application = QCoreApplication::instance();
            // With no application object there is no event loop to post to, so the title is
            // dropped.
            if (!application) return;
            // The title is captured by value because the queued call runs after this procedure has
            // returned.
            QMetaObject::invokeMethod(application, [iTitle] { SetApplicationTitle(iTitle); }, Qt::QueuedConnection);
        });
    });
}

} // namespace korvandi
