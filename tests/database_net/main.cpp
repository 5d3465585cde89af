#include <gtest/gtest.h>

#include "database/net/database_net_library.h"

// The tests of the database server and client run with their assembly and the libraries below it.
int main(int argc, char** argv) {
    korvandi::RegisterDatabaseNetLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
