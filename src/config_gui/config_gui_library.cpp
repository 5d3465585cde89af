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
#include "config_gui/button_tool_window_config.h"
#include "config_gui/cartwall_config_pages.h"
#include "config_gui/config_main_window_class.h"
#include "config_gui/default_directories_page.h"
#include "config_gui/edit_event_list_form.h"
#include "config_gui/dsp_plugin_forms.h"
#include "config_gui/file_encoder_settings_form.h"
#include "config_gui/file_extensions_config_page.h"
#include "config_gui/gui_config_pages.h"
#include "config_gui/miscellaneous_pages.h"
#include "config_gui/notification_scripts_page.h"
#include "config_gui/object_list_pages.h"
#include "config_gui/regions_config_page.h"
#include "config_gui/runtime_settings_pages.h"
#include "config_gui/standard_actions_page.h"
#include "core/contracts/scripting_contracts.h"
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
    const auto registerPages = [factory](const TGUID& iCategory,
                                         std::initializer_list<const TBaseConfigPageForm::TClass*> iPages) {
        for (const TBaseConfigPageForm::TClass* page : iPages)
            factory->RegisterClass(iCategory, page->GetFactoryClass(), 0);
    };
    // The action dialogs, which every editor of an action list finds.
    RegisterActionConfigForms(*factory);
    // The dialogs of the button screen objects, which embed the action list editor.
    RegisterButtonToolWindowConfigForms(*factory);
    // The configuration program: the mode "config".
    factory->RegisterClass(kMainWindowClassCategory, MakeRef<TConfigMainWindowClass>(), 0);
    // The built-in pages of the configuration program, in the order they are
    // created and their menu nodes added.
    registerPages(kConfigPageCategory,
                  {&TDatabasesConfigPageForm::Class, &TRemotesConfigPageForm::Class,
                   &TLogInterfacesConfigPageForm::Class, &TStandardActionsConfigPageForm::Class,
                   &TSerialPortsConfigPageForm::Class, &TPasswordsConfigPageForm::Class,
                   &TGlobalProgressBarConfigPageForm::Class, &TSystemLogConfigPageForm::Class,
                   &TDataFoldersConfigPageForm::Class, &TFileImportConfigPageForm::Class,
                   &TFileManagementConfigPageForm::Class, &TSettingsConfigPageForm::Class,
                   &TFileExtensionsConfigPageForm::Class, &TCartwallGeneralConfigPageForm::Class,
                   &TCartwallOptionsConfigPageForm::Class, &TCartwallWindowConfigPageForm::Class,
                   &TCartwallFavoritesConfigPageForm::Class, &TGUIConfigPageForm::Class,
                   &TBrowserConfigPageForm::Class, &TOptionsConfigPageForm::Class,
                   &TFeaturesConfigPageForm::Class, &TModulesConfigPageForm::Class,
                   &TAttributesConfigPageForm::Class, &TRepositoryConfigPageForm::Class,
                   &TScreenObjectsConfigPageForm::Class, &TCueEditorConfigPageForm::Class,
                   &TDefaultDirectoriesConfigPageForm::Class});
    // The ten pages the running program changes live: the control panel's.
    registerPages(kRuntimeConfigPageCategory,
                  {&TDatabasesConfigPageForm::Class, &TRemotesConfigPageForm::Class,
                   &TLogInterfacesConfigPageForm::Class, &TDataFoldersConfigPageForm::Class,
                   &TFileImportConfigPageForm::Class, &TFileManagementConfigPageForm::Class,
                   &TSettingsConfigPageForm::Class, &TFileExtensionsConfigPageForm::Class,
                   &TOptionsConfigPageForm::Class, &TModulesConfigPageForm::Class});
    // The pages of the modules made after the core GUI module, each with its
    // module and in the modules' order: "Audio Library" and "Sound Cards"
    // (both windows) and "JACK Audio" of the audio modules, the audio tools'
    // dialogs and Auto Cue page, the regions module's Regionalization page
    // (the music database's setup dialogs are the database program's windows).
    if (FindModuleByInterface(iInstance, IBassAudioModule::IID, false)) {
        registerPages(kConfigPageCategory, {&TBassAudioConfigPageForm::Class, &TBassWDMConfigPageForm::Class});
        registerPages(kRuntimeConfigPageCategory, {&TBassAudioConfigPageForm::Class, &TBassWDMConfigPageForm::Class});
    }
    if (FindModuleByInterface(iInstance, IBassASIOModule::IID, false))
        registerPages(kConfigPageCategory, {&TBassASIOConfigPageForm::Class});
    factory->RegisterClass(kConfigFormCategory, TBassFileEncoderSettingsConfigForm::Class.GetFactoryClass(), 0);
    if (HasModule<TBassVSTModule>(iInstance))
        factory->RegisterClass(kConfigFormCategory, TBassVSTPluginConfigForm::Class.GetFactoryClass(), 0);
    if (HasModule<IAutoCueModule>(iInstance)) registerPages(kConfigPageCategory, {&TAutoCueConfigPageForm::Class});
    RegisterRegionsConfigPage(iInstance);
    // The scripting module's notification scripts: their page in both places and their dialog.
    if (FindModuleByInterface(iInstance, IScriptingModule::IID, false)) {
        factory->RegisterClass(kConfigFormCategory, TNotificationScriptConfigForm::Class.GetFactoryClass(), 0);
        registerPages(kConfigPageCategory, {&TNotificationScriptsConfigPageForm::Class});
        registerPages(kRuntimeConfigPageCategory, {&TNotificationScriptsConfigPageForm::Class});
    }
}

} // namespace

void RegisterConfigGuiLibrary() {
    RegisterGuiLibrary();
    RegisterAudioLibrary();
    RegisterAudioToolsLibrary();
    RegisterPlayoutLibrary();
    RegisterPlayoutGuiLibrary();
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterAfterModulesHook(&RegisterConfigWindows);
        // The event scheduler dialogs (TEditEventListForm, TEditEventForm),
        // which the on-air windows open.
        InstallEventSchedulerDialog();
    });
}

} // namespace korvandi
