#include <gtest/gtest.h>

#include "database/database_library.h"

// The exchange filters' tests run with the music database's assembly, whose
// modules register the filters.
int main(int argc, char** argv) {
    korvandi::RegisterDatabaseLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
