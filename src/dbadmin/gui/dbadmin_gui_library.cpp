#include "dbadmin/gui/dbadmin_gui_library.h"

#include <mutex>

#include "config_gui/config_gui_library.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "database/korvandi_db_lite.h"
#include "database/korvandi_db_pro.h"
#include "dbadmin/dbadmin_library.h"
#include "dbadmin/gui/db_main_window_class.h"
#include "gui/gui_categories.h"
#include "gui/gui_library.h"

namespace korvandi {

namespace {

template <class T> bool HasModule(IInstanceData& iInstance) {
    if (TRef<IModuleList> modules = iInstance.GetModules())
        for (int i = 0; i < modules->GetCount(); ++i)
            if (Supports<T>(TRef<IInterface>(modules->GetItem(i)))) return true;
    return false;
}

// The database program's windows and dialogs; the modules that own the
// objects they edit sit below the windows, so they are entered into the
// instance's factory here.
void RegisterDBAdminWindows(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return;
    // The database program, the mode "db", with the music database's modules.
    if (HasModule<TDBLiteModule>(iInstance) || HasModule<TDBProModule>(iInstance))
        factory->RegisterClass(kMainWindowClassCategory, MakeRef<TDBMainWindowClass>(), 0);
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
