#include "remote/gui/remote_gui_library.h"

#include <mutex>

#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "config_gui/config_gui_library.h"
#include "gui/gui_library.h"
#include "remote/gui/hardware_dialogs.h"
#include "remote/gui/remote_dialogs.h"
#include "remote/remote_library.h"

namespace korvandi {

namespace {

// The dialogs of the REST and serial remotes and of the REST actions, under
// the configuration dialog category.
void RegisterRemoteDialogs(IInstanceData& iInstance) {
    if (IFactory* factory = iInstance.GetFactory()) {
        factory->RegisterClass(kConfigFormCategory, TRESTRemoteConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TBaseComPortRemoteConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TBaseRESTActionConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TRESTExecuteCommandActionConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TMixerActionConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TMidiRemoteConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TIOWarriorRemoteConfigForm::Class.GetFactoryClass(), 0);
    }
}

} // namespace

void RegisterRemoteGuiLibrary() {
    RegisterGuiLibrary();
    RegisterConfigGuiLibrary();
    RegisterRemoteLibrary();
    static std::once_flag once;
    std::call_once(once, [] { RegisterAfterModulesHook(&RegisterRemoteDialogs); });
}

} // namespace korvandi
