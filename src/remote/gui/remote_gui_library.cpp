/*
 * Registers the dialogs and the X11 platform that the remotes need in a graphical program.
 * RegisterRemoteGuiLibrary first registers the libraries it builds on and then, once per process,
 * hands over RegisterRemoteDialogs as a hook and sets the platform object for hot keys and window
 * messages. The hook works on the instance it is given and puts the dialog classes into that
 * instance's factory.
 */
#include "remote/gui/remote_gui_library.h"

#include <mutex>

#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "config_gui/config_gui_library.h"
#include "gui/gui_library.h"
#include "remote/gui/console_dialogs.h"
#include "remote/gui/hardware_dialogs.h"
#include "remote/gui/remote_dialogs.h"
#include "remote/gui/sas_dialogs.h"
#include "remote/gui/hardware_remote_dialogs.h"
#include "remote/gui/x11_remote_platform.h"
#include "remote/remote_library.h"

namespace korvandi {

namespace {

// The dialogs of the remotes and of the REST actions, under the
// configuration dialog category.
void RegisterRemoteDialogs(IInstanceData& iInstance) {
    // An instance without a factory gets no dialogs. The registrations stay inside this check,
    // since they call through the pointer and RegisterSASDialogs takes the factory by reference.
    if (IFactory* factory = iInstance.GetFactory()) {
        factory->RegisterClass(kConfigFormCategory, TRESTRemoteConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TBaseComPortRemoteConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TBaseHotkeyRemoteConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TJoystickRemoteConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TWMClientRemoteConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TBaseRESTActionConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TRESTExecuteCommandActionConfigForm::Class.GetFactoryClass(), 0);
        // The consoles' dialogs.
        for (const TBaseConfigForm::TClass* form :
             std::initializer_list<const TBaseConfigForm::TClass*>{
                 &TBaseRM4200DRemoteConfigForm::Class, &TBaseRM4200DActionConfigForm::Class,
                 &TBaseRM4200DChannelValueActionConfigForm::Class, &TRM4200DSetPFLActionConfigForm::Class,
                 &TRM4200DSetLogicActionConfigForm::Class, &TDMAXRemoteConfigForm::Class})
            factory->RegisterClass(kConfigFormCategory, form->GetFactoryClass(), 0);
        RegisterSASDialogs(*factory);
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
    // A hook added twice could register each dialog class twice for one instance. call_once also
    // makes a caller on another thread wait until the first call has finished.
    std::call_once(once, [] {
        // Handed over as a function pointer and not called here, because it needs an instance and
        // its factory, and this function has neither.
        RegisterAfterModulesHook(&RegisterRemoteDialogs);
        // Keys and window messages go through the GUI thread's X connection.
        SetHotkeyPlatform(&TX11RemotePlatform::Instance());
        SetWindowMessagePlatform(&TX11RemotePlatform::Instance());
    });
}

} // namespace korvandi
