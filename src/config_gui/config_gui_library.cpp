#include "config_gui/config_gui_library.h"

#include <mutex>

#include "audio/audio_library.h"
#include "config_gui/action_config_forms.h"
#include "config_gui/cartwall_config_pages.h"
#include "config_gui/config_main_window_class.h"
#include "config_gui/file_extensions_config_page.h"
#include "config_gui/regions_config_page.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "gui/gui_library.h"
#include "playout/playout_library.h"

namespace korvandi {

namespace {

// The configuration windows' classes, under their factory categories.
void RegisterConfigWindows(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return;
    // The action dialogs, which every editor of an action list finds.
    RegisterActionConfigForms(*factory);
    // The configuration program: the mode "config".
    factory->RegisterClass(kMainWindowClassCategory, MakeRef<TConfigMainWindowClass>(), 0);
    // File Extensions (configuration program and control panel), the four
    // Cartwall pages, and the regions module's Regionalization page.
    factory->RegisterClass(kConfigPageCategory, TFileExtensionsConfigPageForm::Class.GetFactoryClass(), 0);
    RegisterCartwallConfigPages(*factory);
    factory->RegisterClass(kRuntimeConfigPageCategory, TFileExtensionsConfigPageForm::Class.GetFactoryClass(), 0);
    RegisterRegionsConfigPage(iInstance);
}

} // namespace

void RegisterConfigGuiLibrary() {
    RegisterGuiLibrary();
    RegisterAudioLibrary();
    RegisterPlayoutLibrary();
    static std::once_flag once;
    std::call_once(once, [] { RegisterAfterModulesHook(&RegisterConfigWindows); });
}

} // namespace korvandi
