#include "config_gui/config_gui_library.h"

#include <mutex>

#include "audio/audio_library.h"
#include "audio/bass_asio_module.h"
#include "audio/bass_audio_module.h"
#include "config_gui/audio_config_pages.h"
#include "config_gui/action_config_forms.h"
#include "config_gui/config_main_window_class.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "gui/gui_library.h"
#include "playlist/item_helpers.h"
#include "playout/playout_library.h"

namespace korvandi {

namespace {

// The configuration windows' classes, under their factory categories.
void RegisterConfigWindows(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return;
    // The action dialogs, which every editor of an action list finds.
    RegisterActionConfigForms(*factory);
    // The audio modules' pages "Audio Library" and "Sound Cards" (configuration
    // program and control panel) and "JACK Audio" (configuration program),
    // each where its module was made.
    if (FindModuleByInterface(iInstance, IBassAudioModule::IID, false)) {
        for (const TBaseConfigPageForm::TClass* page :
             {static_cast<const TBaseConfigPageForm::TClass*>(&TBassAudioConfigPageForm::Class),
              static_cast<const TBaseConfigPageForm::TClass*>(&TBassWDMConfigPageForm::Class)}) {
            factory->RegisterClass(kConfigPageCategory, page->GetFactoryClass(), 0);
            factory->RegisterClass(kRuntimeConfigPageCategory, page->GetFactoryClass(), 0);
        }
    }
    if (FindModuleByInterface(iInstance, IBassASIOModule::IID, false))
        factory->RegisterClass(kConfigPageCategory, TBassASIOConfigPageForm::Class.GetFactoryClass(), 0);
    // The configuration program: the mode "config".
    factory->RegisterClass(kMainWindowClassCategory, MakeRef<TConfigMainWindowClass>(), 0);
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
