#include "streaming/gui/streaming_gui_library.h"

#include <mutex>

#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "playout/gui/playout_gui_library.h"
#include "streaming/gui/encoder_config_pages.h"
#include "streaming/gui/encoder_connection_dialogs.h"
#include "streaming/gui/encoder_tool_window.h"
#include "streaming/streaming_library.h"

namespace korvandi {

namespace {

constexpr TInterfaceEntry kInterfaces[] = {
    // streaming/gui/encoder_config_pages.h
    InterfaceEntry<IBassStreamingConfigPage>(),
};

// The encoder's windows, in the streaming module's order: its configuration
// page (configuration program and control panel), its tool window, then the
// dialogs of the tool window and of the three connection kinds. The module
// lives below the windows' library, so they are entered here once the
// modules are made.
void RegisterEncoderWindows(IFactory& iFactory) {
    iFactory.RegisterClass(kConfigPageCategory, TBassStreamingConfigPageForm::Class.GetFactoryClass(), 0);
    iFactory.RegisterClass(kRuntimeConfigPageCategory, TBassStreamingConfigPageForm::Class.GetFactoryClass(),
                           0);
    iFactory.RegisterClass(kToolWindowCategory, TBassStreamingToolWindowForm::Class.GetFactoryClass(), 0);
    for (const TBaseConfigForm::TClass* dialog :
         {static_cast<const TBaseConfigForm::TClass*>(&TBassStreamingToolWindowConfigForm::Class),
          static_cast<const TBaseConfigForm::TClass*>(&TShoutcastEncoderConnectionConfigForm::Class),
          static_cast<const TBaseConfigForm::TClass*>(&TIcecastEncoderConnectionConfigForm::Class),
          static_cast<const TBaseConfigForm::TClass*>(&TAircheckEncoderConnectionConfigForm::Class)})
        iFactory.RegisterClass(kConfigFormCategory, dialog->GetFactoryClass(), 0);
}

// The streaming windows, registered with the instance's factory.
void RegisterStreamingWindows(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return;
    RegisterEncoderWindows(*factory);
}

} // namespace

std::span<const TInterfaceEntry> StreamingGuiInterfaces() {
    return kInterfaces;
}

void RegisterStreamingGuiLibrary() {
    RegisterPlayoutGuiLibrary();
    RegisterStreamingLibrary();
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterInterfaces(kInterfaces);
        RegisterAfterModulesHook(&RegisterStreamingWindows);
    });
}

} // namespace korvandi
