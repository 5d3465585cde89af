#include <gtest/gtest.h>

#include <cstdio>

#include "database/database_library.h"
#include "sqlserver_fixture.h"

// The SQL Server suite runs with the music database's assembly; without a
// server named in the environment it says so once and every test skips.
int main(int argc, char** argv) {
    korvandi::RegisterDatabaseLibrary();
    testing::InitGoogleTest(&argc, argv);
    if (!korvandi::test::SQLServerFromEnvironment()) std::fprintf(stderr, "%s\n", korvandi::test::kNoSQLServer);
    return RUN_ALL_TESTS();
}
