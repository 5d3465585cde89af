/*
 * Enters the interfaces and module classes of the networked music database into the program's
 * registries, after the libraries it builds on.
 */
#include "database/net/database_net_library.h"

#include <mutex>

#include "core/object/module_registry.h"
#include "database/database_library.h"
#include "database/net/db_client_database.h"
#include "database/net/db_server.h"
#include "remote/remote_library.h"

namespace korvandi {

namespace {

constexpr TInterfaceEntry kInterfaces[] = {
    // database/net/db_client_database.h
    InterfaceEntry<IDBClientDatabase>(),
    // database/net/db_server.h
    InterfaceEntry<IDBServerClient>(),
};

} // namespace

std::span<const TInterfaceEntry> DatabaseNetInterfaces() {
    return kInterfaces;
}

void RegisterDatabaseNetLibrary() {
    // The libraries below are registered first and outside the once flag, so these two calls run
    // each time.
    RegisterDatabaseLibrary();
    RegisterRemoteLibrary();
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished, so none returns with the
    // registration half done.
    std::call_once(once, [] {
        RegisterInterfaces(kInterfaces);
        RegisterModule<TDBClientModule>("TDBClientModule");
        RegisterModule<TDBServerModule>("TDBServerModule");
    });
}

} // namespace korvandi
