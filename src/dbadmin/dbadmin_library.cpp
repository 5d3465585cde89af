#include "dbadmin/dbadmin_library.h"

#include "database/database_library.h"
#include "database/net/database_net_library.h"

namespace korvandi {

void RegisterDBAdminLibrary() {
    RegisterDatabaseLibrary();
    RegisterDatabaseNetLibrary();
}

} // namespace korvandi
