#include <gtest/gtest.h>

#include "app/program_assembly.h"

// The audio tests run with the program's assembly: the tools and the items
// they play stand on every library.
int main(int argc, char** argv) {
    korvandi::RegisterProgram();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
