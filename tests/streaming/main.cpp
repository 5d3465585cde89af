#include <gtest/gtest.h>

#include "app/program_assembly.h"

// The streaming tests run with the program's assembly: the encoder plays the
// instance's items and stands on every audio library.
int main(int argc, char** argv) {
    korvandi::RegisterProgram();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
