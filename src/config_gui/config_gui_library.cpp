#include "config_gui/config_gui_library.h"

#include <mutex>

#include "audio/audio_library.h"
#include "audio/tools/audio_tools_library.h"
#include "audio/tools/auto_cue_engine.h"
#include "audio/tools/vst_plugin.h"
#include "config_gui/auto_cue_config_page.h"
#include "config_gui/dsp_plugin_forms.h"
#include "config_gui/file_encoder_settings_form.h"
#include "config_gui/action_config_forms.h"
#include "config_gui/config_main_window_class.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "gui/gui_library.h"
#include "playout/playout_library.h"

namespace korvandi {

namespace {

template <class T> bool HasModule(IInstanceData& iInstance) {
    if (TRef<IModuleList> modules = iInstance.GetModules())
        for (int i = 0; i < modules->GetCount(); ++i)
            if (Supports<T>(TRef<IInterface>(modules->GetItem(i)))) return true;
    return false;
}

// The configuration windows' classes, under their factory categories.
void RegisterConfigWindows(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return;
    // The action dialogs, which every editor of an action list finds.
    RegisterActionConfigForms(*factory);
    // The audio tools' windows: the output file format dialog, the LV2 effect
    // dialog with the effect plug-in module, the Auto Cue page with the auto
    // cue module.
    factory->RegisterClass(kConfigFormCategory, TBassFileEncoderSettingsConfigForm::Class.GetFactoryClass(), 0);
    if (HasModule<TBassVSTModule>(iInstance))
        factory->RegisterClass(kConfigFormCategory, TBassVSTPluginConfigForm::Class.GetFactoryClass(), 0);
    if (HasModule<IAutoCueModule>(iInstance))
        factory->RegisterClass(kConfigPageCategory, TAutoCueConfigPageForm::Class.GetFactoryClass(), 0);
    // The configuration program: the mode "config".
    factory->RegisterClass(kMainWindowClassCategory, MakeRef<TConfigMainWindowClass>(), 0);
}

} // namespace

void RegisterConfigGuiLibrary() {
    RegisterGuiLibrary();
    RegisterAudioLibrary();
    RegisterAudioToolsLibrary();
    RegisterPlayoutLibrary();
    static std::once_flag once;
    std::call_once(once, [] { RegisterAfterModulesHook(&RegisterConfigWindows); });
}

} // namespace korvandi
