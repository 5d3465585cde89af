#include "config_gui/config_gui_library.h"

#include <mutex>

#include "audio/audio_library.h"
#include "config_gui/action_config_forms.h"
#include "config_gui/config_main_window_class.h"
#include "config_gui/gui_config_pages.h"
#include "config_gui/runtime_settings_pages.h"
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
    RegisterPlayoutLibrary();
    static std::once_flag once;
    std::call_once(once, [] { RegisterAfterModulesHook(&RegisterConfigWindows); });
}

} // namespace korvandi
