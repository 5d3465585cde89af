#include <gtest/gtest.h>

#include "dbadmin/dbadmin_library.h"

// The database program's logic is tested with its assembly: the music
// database, its network side and the core below them.
int main(int argc, char** argv) {
    korvandi::RegisterDBAdminLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
