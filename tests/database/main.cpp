#include <gtest/gtest.h>

#include "database/database_library.h"

// The music database's tests run with its assembly and the libraries below it.
int main(int argc, char** argv) {
    korvandi::RegisterDatabaseLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
