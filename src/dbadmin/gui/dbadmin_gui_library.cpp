#include "dbadmin/gui/dbadmin_gui_library.h"

#include <QIcon>
#include <QPixmap>

#include <mutex>

#include "config_gui/config_gui_library.h"
#include "core/contracts/main_window_class.h"
#include "core/object/factory.h"
#include "core/object/factory_class.h"
#include "core/object/instance_data.h"
#include "core/object/module.h"
#include "core/object/module_registry.h"
#include "database/foreign/foreign_sql_databases.h"
#include "database/foreign/misc_databases_module.h"
#include "database/korvandi_db_lite.h"
#include "database/korvandi_db_pro.h"
#include "database/net/db_client_database.h"
#include "database/net/db_server.h"
#include "editors/editors_library.h"
#include "dbadmin/dbadmin_library.h"
#include "dbadmin/gui/db_client_database_config_form.h"
#include "dbadmin/gui/db_edit_playlist_item_page_form.h"
#include "dbadmin/gui/db_generate_playlists_action_config_form.h"
#include "dbadmin/gui/db_lite_config_form.h"
#include "dbadmin/gui/db_main_form_variants.h"
#include "dbadmin/gui/db_main_window_class.h"
#include "dbadmin/gui/db_pro_config_form.h"
#include "dbadmin/gui/db_server_client_config_form.h"
#include "dbadmin/gui/db_server_main_form.h"
#include "dbadmin/gui/db_template_item_config_forms.h"
#include "dbadmin/gui/misc_database_config_forms.h"
#include "dbadmin/gui/script_database_config_form.h"
#include "gui/database_window.h"
#include "gui/gui_categories.h"
#include "gui/image_store.h"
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
    // The setup dialogs of the music database connections, with the modules
    // of their back ends; the configuration program's database page finds
    // them by their score for the connection.
    if (HasModule<TDBLiteModule>(iInstance))
        factory->RegisterClass(kConfigFormCategory, TDBLiteConfigForm::Class.GetFactoryClass(), 0);
    if (HasModule<TDBProModule>(iInstance)) {
        factory->RegisterClass(kConfigFormCategory, TDBProPGConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TDBProMSSQLConfigForm::Class.GetFactoryClass(), 0);
        // The dialogs of the category slots that module brings.
        factory->RegisterClass(kConfigFormCategory, TBaseCategoryDBTemplateItemConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory,
                               TCategoryContainerDBTemplateItemConfigForm::Class.GetFactoryClass(), 0);
    }
    // The database program, the mode "db", with the music database's modules.
    if (HasModule<TDBLiteModule>(iInstance) || HasModule<TDBProModule>(iInstance))
        factory->RegisterClass(kMainWindowClassCategory, MakeRef<TDBMainWindowClass>(), 0);
    // With the local database module: the dialog of its generate-playlists
    // action, and the item properties dialog's page "Database" for items of
    // a music database connection, in the database program and on air.
    if (HasModule<TDBLiteModule>(iInstance)) {
        factory->RegisterClass(kConfigFormCategory, TDBGeneratePlaylistsActionConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kItemPageCategory, TDBEditPlaylistItemPageForm::Class.GetFactoryClass(), 0);
    }
    // The dialogs of the hour template slots the local database module registers.
    factory->RegisterClass(kConfigFormCategory, TRandomDBTemplateItemConfigForm::Class.GetFactoryClass(), 0);
    factory->RegisterClass(kConfigFormCategory, TSpecificDBTemplateItemConfigForm::Class.GetFactoryClass(), 0);
    // The database server's window over its headless mode (the later kind
    // of a mode wins), and its account dialog.
    if (HasModule<TDBServerModule>(iInstance)) {
        factory->RegisterClass(kMainWindowClassCategory, MakeRef<TDBServerWindowMainWindowClass>(), 0);
        factory->RegisterClass(kConfigFormCategory, TDBServerClientConfigForm::Class.GetFactoryClass(), 0);
    }
    // The pages of the other systems' SQL databases (eldoDB's wins over the common one).
    if (HasModule<TSQLDatabasesModule>(iInstance)) {
        factory->RegisterClass(kConfigFormCategory, TEldoDBDatabaseConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TBaseConfigurableZeosDatabaseConfigForm::Class.GetFactoryClass(), 0);
    }
    // The pages of the folder and iTunes library connections.
    if (HasModule<TMiscDatabasesModule>(iInstance)) {
        factory->RegisterClass(kConfigFormCategory, TOnTheFlyDatabaseConfigForm::Class.GetFactoryClass(), 0);
        factory->RegisterClass(kConfigFormCategory, TiTunesDatabaseConfigForm::Class.GetFactoryClass(), 0);
    }
    // The dialog of the script database, with the module that registers its class.
    for (const TRef<IFactoryClass>& databaseClass : factory->GetClasses(IDatabase::IID))
        if (databaseClass->GetClassID() == kScriptDatabaseClassID) {
            factory->RegisterClass(kConfigFormCategory, TScriptDatabaseConfigForm::Class.GetFactoryClass(), 0);
            break;
        }
    // The dialog of the connection that reads a database through a database server.
    if (HasModule<TDBClientModule>(iInstance))
        factory->RegisterClass(kConfigFormCategory, TDBClientDatabaseConfigForm::Class.GetFactoryClass(), 0);
}

} // namespace

void RegisterDBAdminGuiLibrary() {
    RegisterGuiLibrary();
    RegisterConfigGuiLibrary();
    RegisterEditorsLibrary();
    RegisterDBAdminLibrary();
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterAfterModulesHook(&RegisterDBAdminWindows);
        // The on-air program's "Database" command opens this program's main
        // window over each connection that asks for the button.
        SetDatabaseWindowHooks({[](const TRef<IDatabase>& iDatabase) {
                                    const TRef<IKorvandiDB> db = Supports<IKorvandiDB>(iDatabase);
                                    return db && db->GetEnabled() &&
                                           db->GetOptions().Contains(dboDatabaseButtonInPlayoutWindow);
                                },
                                [](const TRef<IDatabase>& iDatabase, const TRef<IInstanceData>& iInstance) -> QWidget* {
                                    const TRef<IKorvandiDB> db = Supports<IKorvandiDB>(iDatabase);
                                    if (!db) return nullptr;
                                    TBaseDBMainForm* window = CreateDBMainForm(db, iInstance, true);
                                    if (const QImage& icon = GetImage(kDBIcon); !icon.isNull())
                                        window->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
                                    return window;
                                }});
    });
}

} // namespace korvandi
