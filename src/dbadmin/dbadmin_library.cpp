/*
 * Registers the interface table below after the two database libraries, and hands the same table
 * out to callers.
 */
#include "dbadmin/dbadmin_library.h"

#include <mutex>

#include "database/database_library.h"
#include "database/net/database_net_library.h"
#include "dbadmin/database_playlist.h"

namespace korvandi {

namespace {

constexpr TInterfaceEntry kInterfaces[] = {
    // dbadmin/database_playlist.h
    InterfaceEntry<IDatabasePlaylist>(),
};

} // namespace

std::span<const TInterfaceEntry> DBAdminInterfaces() {
    return kInterfaces;
}

void RegisterDBAdminLibrary() {
    RegisterDatabaseLibrary();
    RegisterDatabaseNetLibrary();
    // Guards only this table; the two calls above run each time.
    static std::once_flag once;
    std::call_once(once, [] { RegisterInterfaces(kInterfaces); });
}

} // namespace korvandi
