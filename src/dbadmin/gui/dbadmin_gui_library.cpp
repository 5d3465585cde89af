#include "dbadmin/gui/dbadmin_gui_library.h"

#include <mutex>

#include "config_gui/config_gui_library.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "dbadmin/dbadmin_library.h"
#include "dbadmin/gui/db_template_item_config_forms.h"
#include "gui/gui_library.h"

namespace korvandi {

namespace {

// The database program's windows and dialogs; the modules that own the
// objects they edit sit below the windows, so they are entered into the
// instance's factory here.
void RegisterDBAdminWindows(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return;
    // The dialogs of the hour template slots the local database module registers.
    factory->RegisterClass(kConfigFormCategory, TRandomDBTemplateItemConfigForm::Class.GetFactoryClass(), 0);
    factory->RegisterClass(kConfigFormCategory, TSpecificDBTemplateItemConfigForm::Class.GetFactoryClass(), 0);
}

} // namespace

void RegisterDBAdminGuiLibrary() {
    RegisterGuiLibrary();
    RegisterConfigGuiLibrary();
    RegisterDBAdminLibrary();
    static std::once_flag once;
    std::call_once(once, [] { RegisterAfterModulesHook(&RegisterDBAdminWindows); });
}

} // namespace korvandi
