#include <gtest/gtest.h>

#include "app/program_assembly.h"

// The program's tests run with its own assembly, as `main` has it.
int main(int argc, char** argv) {
    korvandi::RegisterProgram();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
