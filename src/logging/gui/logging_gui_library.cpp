#include "logging/gui/logging_gui_library.h"

#include <mutex>

#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "database/database_library.h"
#include "gui/gui_library.h"
#include "logging/gui/play_log_dialogs.h"
#include "logging/logging_library.h"

namespace korvandi {

namespace {

// The play-log dialogs: the file dialog belongs to the core logging module, the SQL one to the SQL
// databases module, the HTTP and stream-title ones to the HTTP module; those modules sit below the
// windows, so their dialogs are registered with the instance's factory here.
void RegisterPlayLogWindows(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return;
    factory->RegisterClass(kConfigFormCategory, TFileLogInterfaceConfigForm::Class.GetFactoryClass(), 0);
    factory->RegisterClass(kConfigFormCategory, TDatabaseLogInterfaceConfigForm::Class.GetFactoryClass(), 0);
    factory->RegisterClass(kConfigFormCategory, TBaseStreamingLogInterfaceConfigForm::Class.GetFactoryClass(),
                           0);
    factory->RegisterClass(kConfigFormCategory, TIcecast2LogInterfaceConfigForm::Class.GetFactoryClass(), 0);
    factory->RegisterClass(kConfigFormCategory, THTTPLogInterfaceConfigForm::Class.GetFactoryClass(), 0);
}

} // namespace

void RegisterLoggingGuiLibrary() {
    RegisterGuiLibrary();
    RegisterDatabaseLibrary();
    RegisterLoggingLibrary();
    static std::once_flag once;
    std::call_once(once, [] { RegisterAfterModulesHook(&RegisterPlayLogWindows); });
}

} // namespace korvandi
