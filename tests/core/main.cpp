#include <gtest/gtest.h>

#include "core/instance/core_library.h"

// The core tests run with the core's assembly: its interfaces and its modules.
int main(int argc, char** argv) {
    korvandi::RegisterCoreLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
