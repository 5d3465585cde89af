#include "config_gui/config_gui_library.h"

#include <mutex>

#include "audio/audio_library.h"
#include "audio/bass_asio_module.h"
#include "audio/bass_audio_module.h"
#include "audio/tools/audio_tools_library.h"
#include "audio/tools/auto_cue_engine.h"
#include "audio/tools/vst_plugin.h"
#include "config_gui/action_config_forms.h"
#include "config_gui/audio_config_pages.h"
#include "config_gui/auto_cue_config_page.h"
#include "config_gui/cartwall_config_pages.h"
#include "config_gui/config_main_window_class.h"
#include "config_gui/default_directories_page.h"
#include "config_gui/dsp_plugin_forms.h"
#include "config_gui/file_encoder_settings_form.h"
#include "config_gui/file_extensions_config_page.h"
#include "config_gui/gui_config_pages.h"
#include "config_gui/miscellaneous_pages.h"
#include "config_gui/object_list_pages.h"
#include "config_gui/regions_config_page.h"
#include "config_gui/runtime_settings_pages.h"
#include "config_gui/standard_actions_page.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "gui/gui_library.h"
#include "playlist/item_helpers.h"
#include "playout/gui/playout_gui_library.h"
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
    // The object list pages, "Actions" and the pages under "Miscellaneous"
    // (serial ports, passwords, system log, runtime features, attributes,
    // file repository, default directories) and "GUI\Custom Screen Objects".
    // The three live lists are also pages of the control panel.
    for (const TBaseConfigPageForm::TClass* page : std::initializer_list<const TBaseConfigPageForm::TClass*>{
             &TDatabasesConfigPageForm::Class, &TRemotesConfigPageForm::Class,
             &TLogInterfacesConfigPageForm::Class, &TStandardActionsConfigPageForm::Class,
             &TSerialPortsConfigPageForm::Class, &TPasswordsConfigPageForm::Class,
             &TSystemLogConfigPageForm::Class, &TFeaturesConfigPageForm::Class,
             &TAttributesConfigPageForm::Class, &TRepositoryConfigPageForm::Class,
             &TScreenObjectsConfigPageForm::Class, &TDefaultDirectoriesConfigPageForm::Class})
        factory->RegisterClass(kConfigPageCategory, page->GetFactoryClass(), 0);
    for (const TBaseConfigPageForm::TClass* page : std::initializer_list<const TBaseConfigPageForm::TClass*>{
             &TDatabasesConfigPageForm::Class, &TRemotesConfigPageForm::Class,
             &TLogInterfacesConfigPageForm::Class})
        factory->RegisterClass(kRuntimeConfigPageCategory, page->GetFactoryClass(), 0);
    // File Extensions (configuration program and control panel), the four
    // Cartwall pages, and the regions module's Regionalization page.
    factory->RegisterClass(kConfigPageCategory, TFileExtensionsConfigPageForm::Class.GetFactoryClass(), 0);
    RegisterCartwallConfigPages(*factory);
    factory->RegisterClass(kRuntimeConfigPageCategory, TFileExtensionsConfigPageForm::Class.GetFactoryClass(), 0);
    RegisterRegionsConfigPage(iInstance);
    // The runtime settings pages (data folders, file import, file management,
    // settings, options, modules) in both windows, the GUI pages (general,
    // progress bar, browser, cue editor) in the configuration program.
    for (const TBaseConfigPageForm::TClass* page : std::initializer_list<const TBaseConfigPageForm::TClass*>{
             &TGlobalProgressBarConfigPageForm::Class, &TDataFoldersConfigPageForm::Class,
             &TFileImportConfigPageForm::Class, &TFileManagementConfigPageForm::Class,
             &TSettingsConfigPageForm::Class, &TGUIConfigPageForm::Class, &TBrowserConfigPageForm::Class,
             &TOptionsConfigPageForm::Class, &TModulesConfigPageForm::Class,
             &TCueEditorConfigPageForm::Class})
        factory->RegisterClass(kConfigPageCategory, page->GetFactoryClass(), 0);
    for (const TBaseConfigPageForm::TClass* page : std::initializer_list<const TBaseConfigPageForm::TClass*>{
             &TDataFoldersConfigPageForm::Class, &TFileImportConfigPageForm::Class,
             &TFileManagementConfigPageForm::Class, &TSettingsConfigPageForm::Class,
             &TOptionsConfigPageForm::Class, &TModulesConfigPageForm::Class})
        factory->RegisterClass(kRuntimeConfigPageCategory, page->GetFactoryClass(), 0);
}

} // namespace

void RegisterConfigGuiLibrary() {
    RegisterGuiLibrary();
    RegisterAudioLibrary();
    RegisterAudioToolsLibrary();
    RegisterPlayoutLibrary();
    RegisterPlayoutGuiLibrary();
    static std::once_flag once;
    std::call_once(once, [] { RegisterAfterModulesHook(&RegisterConfigWindows); });
}

} // namespace korvandi
