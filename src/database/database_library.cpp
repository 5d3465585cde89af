/*
 * Assembles the music database's share of the program: one compile-time table lists its
 * interfaces, and one function registers that table, the script objects and the modules. The lower
 * libraries are registered first on each call, then a once_flag guards the database's own entries.
 * DatabaseInterfaces hands out the same table that is registered, so the two cannot differ.
 */
#include "database/database_library.h"

#include <mutex>

#include "core/object/module_registry.h"
#include "database/base_database.h"
#include "database/db_actions.h"
#include "database/db_template.h"
#include "database/exchange/db_exchange.h"
#include "database/exchange/library_importers.h"
#include "database/exchange/powergold_filters.h"
#include "database/foreign/foreign_sql_databases.h"
#include "database/foreign/itunes_database.h"
#include "database/foreign/misc_databases_module.h"
#include "database/foreign/playlist_database.h"
#include "database/korvandi_db.h"
#include "database/korvandi_db_lite.h"
#include "database/korvandi_db_pro.h"
#include "database/script_database.h"
#include "database/script_database_objects.h"
#include "database/sql_connection.h"
#include "database/sql_database.h"
#include "database/sql_play_log.h"
#include "logging/logging_library.h"
#include "playout/playout_library.h"

namespace korvandi {

namespace {

// An interface declared in one of these headers reaches RegisterInterfaces through its entry here,
// so a new one needs a line under its header's name. The array has static storage, which keeps the
// span returned by DatabaseInterfaces valid for the whole run.
constexpr TInterfaceEntry kInterfaces[] = {
    // database/db_actions.h
    InterfaceEntry<IDBAction>(),
    InterfaceEntry<IDBGeneratePlaylistsAction>(),
    // database/db_template.h
    InterfaceEntry<IDBTemplate>(),
    InterfaceEntry<IRandomDBTemplateItem>(),
    InterfaceEntry<ISpecificDBTemplateItem>(),
    InterfaceEntry<ICategoryDBTemplateItem>(),
    InterfaceEntry<ICategoryContainerDBTemplateItem>(),
    InterfaceEntry<INextFromCategoryDBTemplateItem>(),
    InterfaceEntry<IAllFromCategoryDBTemplateItem>(),
    // database/foreign/playlist_database.h
    InterfaceEntry<IOnTheFlyDatabase>(),
    // database/exchange/db_exchange.h
    InterfaceEntry<IDBStorage>(),
    InterfaceEntry<IDBExporter>(),
    InterfaceEntry<IDBImporter>(),
    InterfaceEntry<IDBPlaylistImporter>(),
    // database/foreign/foreign_sql_databases.h
    InterfaceEntry<IConfigurableZeosDatabase>(),
    InterfaceEntry<IEldoDBDatabase>(),
    // database/foreign/itunes_database.h
    InterfaceEntry<IiTunesDatabase>(),
    // database/korvandi_db.h
    InterfaceEntry<IKorvandiDB>(),
    // database/korvandi_db_lite.h
    InterfaceEntry<IKorvandiDBLite>(),
    // database/korvandi_db_pro.h
    InterfaceEntry<IKorvandiDBPro>(),
    InterfaceEntry<IKorvandiDBProPG>(),
    InterfaceEntry<IKorvandiDBProMSSQL>(),
    // database/script_database.h
    InterfaceEntry<IScriptDatabase>(),
    // database/sql_connection.h
    InterfaceEntry<ISQLResultSet>(),
    InterfaceEntry<ISQLPreparedStatement>(),
    InterfaceEntry<ISQLStatement>(),
    InterfaceEntry<ISQLConnection>(),
    // database/sql_database.h
    InterfaceEntry<ISQLDatabase>(),
    // database/sql_play_log.h
    InterfaceEntry<IDatabaseLogInterface>(),
};

} // namespace

std::span<const TInterfaceEntry> DatabaseInterfaces() {
    return kInterfaces;
}

void RegisterDatabaseLibrary() {
    // Both calls stand outside the once_flag, so they run again on a repeated call and must
    // tolerate repetition themselves.
    RegisterPlayoutLibrary();
    RegisterLoggingLibrary();
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished, so none returns with half the
    // entries made. If a registration throws, the flag stays unset and the next call runs the
    // whole lambda again from its first line.
    std::call_once(once, [] {
        RegisterInterfaces(kInterfaces);
        RegisterDatabaseScriptObjects();
        RegisterModule<TSQLDatabasesModule>("TSQLDatabasesModule");
        RegisterModule<TDBLiteModule>("TDBLiteModule");
        RegisterModule<TDBProModule>("TDBProModule");
        RegisterModule<TMiscDatabasesModule>("TMiscDatabasesModule");
        RegisterModule<TPowergoldModule>("TPowergoldModule");
        RegisterModule<TDRS2006Module>("TDRS2006Module");
    });
}

} // namespace korvandi
